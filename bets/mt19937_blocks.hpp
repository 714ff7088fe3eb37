// The generator's state a whole block at a time: the twist of the 624 words and
// the sieve of a block into the roulette numbers randint(0, 36) draws from it,
// left-packed. Each has a portable scalar kernel and an AVX2 one, taken only
// where the processor and the system run AVX2 (cpu_runs_avx2). Both give the
// same words and numbers as Mt19937 and RouletteDraws. No Python.h.
#pragma once

#include "bets/mt19937.hpp"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define VX_X86_64 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// MSVC takes every intrinsic without a flag; only the call is guarded.
#define VX_TARGET_AVX2
#else
#include <cpuid.h>
// GCC and Clang compile these functions alone for AVX2: the rest of the module
// stays at the baseline and runs on any x86-64.
#define VX_TARGET_AVX2 __attribute__((target("avx2")))
#endif
#else
#define VX_X86_64 0
#endif

namespace vx {

// The processor has AVX2 and the system saves its registers (OSXSAVE, XCR0).
inline bool cpu_runs_avx2() {
#if VX_X86_64
  unsigned r1[4] = {0, 0, 0, 0}, r7[4] = {0, 0, 0, 0};
#if defined(_MSC_VER) && !defined(__clang__)
  int a[4];
  __cpuid(a, 0);
  const int top = a[0];
  __cpuid(a, 1);
  for (int i = 0; i < 4; ++i) r1[i] = static_cast<unsigned>(a[i]);
  if (top >= 7) {
    __cpuidex(a, 7, 0);
    for (int i = 0; i < 4; ++i) r7[i] = static_cast<unsigned>(a[i]);
  }
#else
  const unsigned top = __get_cpuid_max(0, nullptr);
  if (!__get_cpuid(1, &r1[0], &r1[1], &r1[2], &r1[3])) return false;
  if (top >= 7) __cpuid_count(7, 0, r7[0], r7[1], r7[2], r7[3]);
#endif
  const bool osxsave = ((r1[2] >> 27) & 1u) != 0, avx = ((r1[2] >> 28) & 1u) != 0,
             avx2 = ((r7[1] >> 5) & 1u) != 0;
  if (!osxsave || !avx || !avx2) return false;
#if defined(_MSC_VER) && !defined(__clang__)
  const unsigned long long xcr0 = _xgetbv(0);
#else
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
  const unsigned long long xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
#endif
  return (xcr0 & 6u) == 6u;  // the SSE and AVX halves of the registers
#else
  return false;
#endif
}

namespace mt_blocks {

constexpr int kWords = Mt19937::kWords;
constexpr int kShift = 397;
constexpr int kFirst = kWords - kShift;  // 227: words whose far word is still old
// Room past the numbers of a block for the last 8-byte store of the packing.
constexpr int kPackSlack = 8;

inline uint32_t mix(uint32_t upper, uint32_t lower, uint32_t far) {
  const uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
  return far ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
}

inline void twist_scalar(uint32_t* s) {
  for (int i = 0; i < kFirst; ++i) s[i] = mix(s[i], s[i + 1], s[i + kShift]);
  for (int i = kFirst; i < kWords - 1; ++i) s[i] = mix(s[i], s[i + 1], s[i - kFirst]);
  s[kWords - 1] = mix(s[kWords - 1], s[0], s[kShift - 1]);
}

// The numbers of the words from..623 below kNumbers, in order; their count.
// `out` holds kWords + kPackSlack bytes.
inline int sieve_scalar(const uint32_t* s, int from, uint8_t* out) {
  int n = 0;
  for (int i = from; i < kWords; ++i) {
    const uint32_t r = Mt19937::temper(s[i]) >> 26;
    out[n] = static_cast<uint8_t>(r);
    n += r < static_cast<uint32_t>(kNumbers);
  }
  return n;
}

// The index after the `taken`-th number sieved from `from` (from itself for none).
inline int index_after(const uint32_t* s, int from, int taken) {
  int i = from;
  for (; taken > 0; ++i) taken -= (Mt19937::temper(s[i]) >> 26) < static_cast<uint32_t>(kNumbers);
  return i;
}

#if VX_X86_64

// For each 8-bit mask of accepted lanes: the lanes' indices packed low, as the
// control of a byte shuffle, and how many there are.
struct PackTable {
  uint64_t control[256];
  uint8_t count[256];
  constexpr PackTable() : control(), count() {
    for (int m = 0; m < 256; ++m) {
      uint64_t c = 0;
      int n = 0;
      for (int lane = 0; lane < 8; ++lane) {
        if (m & (1 << lane)) c |= static_cast<uint64_t>(lane) << (8 * n++);
      }
      // The lanes left over pick byte 15, which is zero: nothing stale is shown.
      for (int k = n; k < 8; ++k) c |= static_cast<uint64_t>(0x0f) << (8 * k);
      control[m] = c;
      count[m] = static_cast<uint8_t>(n);
    }
  }
};
inline constexpr PackTable kPackTable{};

VX_TARGET_AVX2 inline __m256i mix8(__m256i upper, __m256i lower, __m256i far) {
  const __m256i y = _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi32(INT32_MIN)),
                                    _mm256_and_si256(lower, _mm256_set1_epi32(0x7fffffff)));
  const __m256i odd =
      _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(y, _mm256_set1_epi32(1)));
  const __m256i magic = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(0x9908b0dfu)));
  return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi32(y, 1)), magic);
}

VX_TARGET_AVX2 inline __m256i load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight words at a time where no lane reads a word the same step writes; the
// words at the seams one by one, as the scalar twist does them.
VX_TARGET_AVX2 inline void twist_avx2(uint32_t* s) {
  int i = 0;
  for (; i + 8 <= kFirst; i += 8) {
    const __m256i next = mix8(load8(s + i), load8(s + i + 1), load8(s + i + kShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), next);
  }
  for (; i < kFirst; ++i) s[i] = mix(s[i], s[i + 1], s[i + kShift]);
  for (; i + 8 <= kWords - 1; i += 8) {
    const __m256i next = mix8(load8(s + i), load8(s + i + 1), load8(s + i - kFirst));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), next);
  }
  for (; i < kWords - 1; ++i) s[i] = mix(s[i], s[i + 1], s[i - kFirst]);
  s[kWords - 1] = mix(s[kWords - 1], s[0], s[kShift - 1]);
  _mm256_zeroupper();  // no AVX-to-SSE switch penalty for the baseline code after
}

VX_TARGET_AVX2 inline __m256i temper8(__m256i y) {
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7),
                                           _mm256_set1_epi32(static_cast<int>(0x9d2c5680u))));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15),
                                           _mm256_set1_epi32(static_cast<int>(0xefc60000u))));
  return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

// The scalar sieve up to a multiple of 8, then eight words a step: their
// numbers gathered into 8 bytes, the accepted ones shuffled to the front and
// stored where the last step's ended.
VX_TARGET_AVX2 inline int sieve_avx2(const uint32_t* s, int from, uint8_t* out) {
  int i = from, n = 0;
  for (; i < kWords && (i & 7) != 0; ++i) {
    const uint32_t r = Mt19937::temper(s[i]) >> 26;
    out[n] = static_cast<uint8_t>(r);
    n += r < static_cast<uint32_t>(kNumbers);
  }
  // Byte 0 of each dword to bytes 0..3 of its 128-bit half; the rest zero.
  const __m256i gather =
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i halves = _mm256_setr_epi32(0, 4, 1, 2, 3, 5, 6, 7);
  const __m256i bound = _mm256_set1_epi32(kNumbers);
  for (; i < kWords; i += 8) {
    const __m256i r = _mm256_srli_epi32(temper8(load8(s + i)), 26);
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, r)));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(r, gather), halves);
    const __m128i low = _mm256_castsi256_si128(bytes);  // the 8 numbers, then zeros
    const __m128i control = _mm_cvtsi64_si128(static_cast<long long>(kPackTable.control[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(low, control));
    n += kPackTable.count[mask];
  }
  _mm256_zeroupper();
  return n;
}

#endif  // VX_X86_64

}  // namespace mt_blocks

// A generator's state and the numbers sieved from its current block, taken in
// order. The twist of the next block happens only when a number is asked past
// this block's last, as the interpreter's randint reaches it. A hot loop may
// keep the cursor itself (numbers(), count(), cursor(), next_block(),
// set_cursor()): in a register it stays off the loop's chain through memory.
class BlockDraws {
 public:
  static constexpr int kWords = Mt19937::kWords;

  // With avx2 the processor must run it (cpu_runs_avx2).
  explicit BlockDraws(bool avx2) : avx2_(avx2 && VX_X86_64) {}

  // Takes a state (624 words and the index of the next output) and sieves it.
  void set_state(const uint32_t* words, int index) {
    std::memcpy(state_, words, sizeof state_);
    from_ = index;
    sieve();
  }

  // The state after the numbers taken: the words and the index of the next
  // output, just after the last output taken.
  int get_state(uint32_t* words) const {
    std::memcpy(words, state_, sizeof state_);
    return mt_blocks::index_after(state_, from_, cursor_);
  }

  int next() {
    if (cursor_ == count_) next_block();
    return number_[cursor_++];
  }

  const uint8_t* numbers() const { return number_; }
  int count() const { return count_; }
  int cursor() const { return cursor_; }
  void set_cursor(int cursor) { cursor_ = cursor; }

  // The block after this one, which has a number (cursor 0): only once every
  // number of this one was taken.
  void next_block() {
    do {
      twist();
      from_ = 0;
      sieve();
    } while (count_ == 0);
  }

 private:
  void twist() {
#if VX_X86_64
    if (avx2_) return mt_blocks::twist_avx2(state_);
#endif
    mt_blocks::twist_scalar(state_);
  }

  void sieve() {
    cursor_ = 0;
#if VX_X86_64
    if (avx2_) {
      count_ = mt_blocks::sieve_avx2(state_, from_, number_);
      return;
    }
#endif
    count_ = mt_blocks::sieve_scalar(state_, from_, number_);
  }

  uint32_t state_[kWords];  // loaded unaligned: no padding for an alignment
  uint8_t number_[kWords + mt_blocks::kPackSlack];
  int count_ = 0, cursor_ = 0, from_ = kWords;
  bool avx2_;
};

}  // namespace vx
