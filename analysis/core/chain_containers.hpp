// Steps of the exact chain's containers that cost a bounded amount of work
// however large the containers grow: a large container grows, fills, rehashes
// and sorts a chunk at a time, with a check for a stop between two chunks,
// while a small one grows as it always has. No Python.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// VX_SELDOM: a step taken seldom, kept out of the loop it serves, where it
// would crowd out what the loop needs inlined. VX_FLATTEN: a hot step with
// everything it calls inlined into it (GCC and Clang; MSVC inlines by its own
// measure).
#if defined(_MSC_VER)
#define VX_SELDOM __declspec(noinline)
#define VX_FLATTEN
#else
#define VX_SELDOM __attribute__((noinline))
#define VX_FLATTEN __attribute__((flatten))
#endif

namespace vx::analysis {

// The elements of one chunk.
constexpr size_t kChunk = size_t{1} << 12;

// The work of a chunk, for check(work), in the units of a sweep (a state
// visited is one): an element copied or written in order costs about one, one
// placed at random about sixteen.
constexpr uint64_t kInOrder = kChunk;
constexpr uint64_t kAtRandom = 16 * kChunk;

// Below this many elements a container grows at once: it takes well under a
// millisecond.
constexpr size_t kSmall = size_t{1} << 16;

// Moves v into a buffer with room for `more`, a chunk between two calls of
// check(work). False when check said stop (v is then as it was).
template <class T, class Check>
VX_SELDOM bool grow(std::vector<T>& v, size_t more, Check&& check) {
  std::vector<T> larger;
  larger.reserve(std::max({size_t{64}, 2 * v.capacity(), v.size() + more}));
  for (size_t begin = 0; begin < v.size(); begin += kChunk) {
    const auto first = v.begin() + static_cast<std::ptrdiff_t>(begin);
    larger.insert(larger.end(), first,
                  first + static_cast<std::ptrdiff_t>(std::min(kChunk, v.size() - begin)));
    if (!check(kInOrder)) return false;
  }
  v.swap(larger);
  return true;
}

// Room in a large v for `more` pushes, so that none of them moves it at once.
template <class T, class Check>
bool make_room(std::vector<T>& v, size_t more, Check&& check) {
  return v.capacity() < kSmall || v.size() + more <= v.capacity() || grow(v, more, check);
}

// v holds n copies of `value`, written a chunk between two calls of check(work);
// false when check said stop. Its old elements are never moved.
template <class T, class Check>
bool fill(std::vector<T>& v, size_t n, const T& value, Check&& check) {
  v.clear();
  v.reserve(n);
  while (v.size() < n) {
    const size_t chunk = std::min(n - v.size(), kChunk);
    v.insert(v.end(), chunk, value);
    if (!check(kInOrder)) return false;
  }
  return true;
}

// Empties an open-addressing table whose taken slots `taken` lists, a chunk
// between two calls of check(work); false when check said stop. Only the slots
// taken are cleared, so that many small groups after a large one cost what
// they hold.
template <class Slot, class Place, class Check>
bool clear_taken(std::vector<Slot>& slots, std::vector<Place>& taken, Check&& check) {
  if (slots.empty()) slots.assign(64, Slot{});
  for (size_t begin = 0; begin < taken.size(); begin += kChunk) {
    const size_t end = std::min(taken.size(), begin + kChunk);
    for (size_t i = begin; i < end; ++i) slots[taken[i]] = Slot{};
    if (!check(kAtRandom)) return false;
  }
  taken.clear();
  return true;
}

// Open addressing over keys of two words, each to a value, at most half full.
// A small table grows by itself; a large one only through make_room, a chunk
// between checks. Emptied at the cost of what it holds.
class KeyIndex {
 public:
  // Empties the table (clear_taken).
  template <class Check>
  VX_SELDOM bool reset(Check&& check) {
    return clear_taken(slots_, taken_, check);
  }

  // Room in a large table for `more` keys; false when check said stop, and
  // the table is then of no further use.
  template <class Check>
  bool make_room(size_t more, Check&& check) {
    return slots_.size() < kSmall || 2 * (taken_.size() + more) <= slots_.size() ||
           grow(more, check);
  }

  // The value of the key, or `fresh` after recording it there.
  int32_t find_or_add(uint64_t first, uint64_t second, int32_t fresh) {
    if (2 * (taken_.size() + 1) > slots_.size()) grow(1, [](uint64_t) { return true; });
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(first, second) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.value < 0) {
        s = {first, second, fresh};
        taken_.push_back(i);
        return fresh;
      }
      if (s.first == first && s.second == second) return s.value;
    }
  }

  size_t bytes() const {
    return slots_.capacity() * sizeof(Slot) + taken_.capacity() * sizeof(size_t);
  }

 private:
  struct Slot {
    uint64_t first = 0, second = 0;
    int32_t value = -1;
  };

  static size_t hash(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull + (a >> 29));
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h);
  }

  // Doubles the table until `more` keys fit, reading the old one in order, a
  // chunk between checks; taken_ gets room for every key the new table holds.
  template <class Check>
  VX_SELDOM bool grow(size_t more, Check&& check) {
    while (2 * (taken_.size() + more) > slots_.size()) {
      std::vector<Slot> old;
      old.swap(slots_);
      taken_.clear();
      if (!fill(slots_, std::max<size_t>(64, 2 * old.size()), Slot{}, check)) return false;
      if (taken_.capacity() < slots_.size() / 2 &&
          !vx::analysis::grow(taken_, slots_.size() / 2, check)) {
        return false;
      }
      for (size_t begin = 0; begin < old.size(); begin += kChunk) {
        const size_t end = std::min(old.size(), begin + kChunk);
        for (size_t i = begin; i < end; ++i) {
          if (old[i].value >= 0) find_or_add(old[i].first, old[i].second, old[i].value);
        }
        if (!check(kAtRandom)) return false;
      }
    }
    return true;
  }

  std::vector<Slot> slots_;
  std::vector<size_t> taken_;  // the slots taken
};

// Sorts v by `less`, v[0, sorted) being in order already: the rest a run of a
// chunk at a time, its runs merged, then merged with the sorted part through
// `buffer`, with a check between two chunks. False when check said stop (v is
// then in no useful order).
template <class T, class Less, class Check>
bool sort_in_steps(std::vector<T>& v, size_t sorted, std::vector<T>& buffer, Less less,
                   Check&& check) {
  const size_t n = v.size();
  for (size_t begin = sorted; begin < n; begin += kChunk) {
    std::sort(v.begin() + static_cast<std::ptrdiff_t>(begin),
              v.begin() + static_cast<std::ptrdiff_t>(std::min(n, begin + kChunk)), less);
    if (!check(kAtRandom)) return false;
  }
  if (!fill(buffer, n, T{}, check)) return false;
  size_t unchecked = 0;
  // Merges v[a, a_end) and v[a_end, b_end) into buffer[a, b_end).
  auto merge = [&](size_t a, size_t a_end, size_t b_end) {
    size_t b = a_end, out = a;
    while (a < a_end || b < b_end) {
      buffer[out++] = (b == b_end || (a < a_end && !less(v[b], v[a]))) ? v[a++] : v[b++];
      if (++unchecked == kChunk) {
        unchecked = 0;
        if (!check(4 * kInOrder)) return false;
      }
    }
    return true;
  };
  for (size_t width = kChunk; sorted + width < n; width *= 2) {
    for (size_t begin = sorted; begin < n; begin += 2 * width) {
      if (!merge(begin, std::min(n, begin + width), std::min(n, begin + 2 * width))) return false;
    }
    for (size_t begin = sorted; begin < n; begin += kChunk) {
      const size_t end = std::min(n, begin + kChunk);
      std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(begin),
                buffer.begin() + static_cast<std::ptrdiff_t>(end),
                v.begin() + static_cast<std::ptrdiff_t>(begin));
      if (!check(kInOrder)) return false;
    }
  }
  if (!merge(0, sorted, n)) return false;
  v.swap(buffer);
  return true;
}

}  // namespace vx::analysis
