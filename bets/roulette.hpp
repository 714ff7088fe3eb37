// The single-zero wheel the strategy plays: the numbers 0 to 36, its two halves
// with the dozen at the outer end of each, and the ways of each hit among the
// numbers. Written once for the bets, the host's number ranges, the spins drawn
// and the exact chain's odds. No Python.h.
#pragma once

namespace vx {

constexpr int kLastNumber = 36;            // the wheel holds 0 to kLastNumber
constexpr int kNumbers = kLastNumber + 1;  // the ways a spin falls

struct NumberRange {
  int first, last;
  constexpr int count() const { return last - first + 1; }
  constexpr bool holds(long r) const { return r >= first && r <= last; }
};

// A half (paid 1 to 1), its dozen at the outer end (2 to 1) and the rest of it.
struct Half {
  NumberRange numbers, dozen, rest;
};
constexpr Half kLowHalf = {{1, 18}, {1, 12}, {13, 18}};
constexpr Half kHighHalf = {{19, 36}, {25, 36}, {19, 24}};

// Where a spin fell relative to the played half. Zero is a miss that a la
// partage table half refunds; the other misses are the other half.
enum class Hit { dozen, rest_of_half, zero, miss };

inline bool wins(Hit hit) { return hit == Hit::dozen || hit == Hit::rest_of_half; }

// The hit of the number r on the low half.
inline Hit low_hit(long r) {
  if (r == 0) return Hit::zero;
  if (!kLowHalf.numbers.holds(r)) return Hit::miss;
  return kLowHalf.dozen.holds(r) ? Hit::dozen : Hit::rest_of_half;
}

// The numbers of the wheel that give `hit` on a half: 12, 6, 1 and 18.
constexpr int ways_of(Hit hit) {
  switch (hit) {
    case Hit::dozen:
      return kLowHalf.dozen.count();
    case Hit::rest_of_half:
      return kLowHalf.rest.count();
    case Hit::zero:
      return 1;
    case Hit::miss:
      break;
  }
  return kNumbers - 1 - kLowHalf.numbers.count();
}

static_assert(kLowHalf.dozen.count() + kLowHalf.rest.count() == kLowHalf.numbers.count() &&
                  kHighHalf.dozen.count() + kHighHalf.rest.count() == kHighHalf.numbers.count() &&
                  kLowHalf.numbers.count() + kHighHalf.numbers.count() + 1 == kNumbers,
              "the halves and their parts cover the wheel");

}  // namespace vx
