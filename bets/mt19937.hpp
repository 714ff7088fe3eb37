// The Mersenne Twister MT19937 as the interpreter's random module runs it, and
// randint(0, 36) drawn exactly as random.randint draws it: getrandbits(6), the
// top 6 bits of one 32-bit output, redrawn while 37 or more. No Python.h.
#pragma once

#include "bets/roulette.hpp"

#include <cstdint>

namespace vx {

class Mt19937 {
 public:
  static constexpr int kWords = 624;

  // The state as the generator's getstate() gives it: 624 words and the index
  // of the next output.
  uint32_t state[kWords];
  int index = kWords;

  static uint32_t temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  // Seeded as the interpreter's random.seed(n) seeds it for an int n: the
  // reference init_by_array over the 32-bit words of |n|, lowest first.
  void seed_by_key(const uint32_t* key, int length) {
    state[0] = 19650218u;
    for (int i = 1; i < kWords; ++i) {
      const uint32_t prev = state[i - 1];
      state[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    int i = 1, j = 0;
    for (int k = kWords > length ? kWords : length; k > 0; --k) {
      const uint32_t prev = state[i - 1];
      state[i] =
          (state[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
      ++i;
      ++j;
      if (i >= kWords) {
        state[0] = state[kWords - 1];
        i = 1;
      }
      if (j >= length) j = 0;
    }
    for (int k = kWords - 1; k > 0; --k) {
      const uint32_t prev = state[i - 1];
      state[i] = (state[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
      ++i;
      if (i >= kWords) {
        state[0] = state[kWords - 1];
        i = 1;
      }
    }
    state[0] = 0x80000000u;
    index = kWords;
  }

  uint32_t next32() {
    if (index >= kWords) twist();
    return temper(state[index++]);
  }

  void twist() {
    constexpr int kShift = 397;
    // Branch-free so that the loops vectorise.
    auto mix = [](uint32_t upper, uint32_t lower, uint32_t far) {
      const uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
      return far ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
    };
    int i = 0;
    for (; i < kWords - kShift; ++i) state[i] = mix(state[i], state[i + 1], state[i + kShift]);
    for (; i < kWords - 1; ++i) {
      state[i] = mix(state[i], state[i + 1], state[i + (kShift - kWords)]);
    }
    state[kWords - 1] = mix(state[kWords - 1], state[0], state[kShift - 1]);
    index = 0;
  }
};

// Roulette numbers (randint(0, kLastNumber): getrandbits(6) below kNumbers)
// from a generator, sieved a whole state at a time without a branch per output; each number
// remembers the output it came from, so the generator's index afterwards is exactly where the draws
// stopped.
class RouletteDraws {
 public:
  explicit RouletteDraws(Mt19937& mt) : mt_(mt) { sieve(); }

  // Draws on from the generator's state as it is now, after it was replaced.
  void restart() { sieve(); }

  int next() {
    while (cursor_ == count_) {
      mt_.twist();
      sieve();
    }
    mt_.index = position_[cursor_] + 1;
    return number_[cursor_++];
  }

 private:
  void sieve() {
    count_ = 0;
    cursor_ = 0;
    for (int i = mt_.index; i < Mt19937::kWords; ++i) {
      const uint32_t r = Mt19937::temper(mt_.state[i]) >> 26;
      number_[count_] = static_cast<uint8_t>(r);
      position_[count_] = static_cast<uint16_t>(i);
      count_ += r < kNumbers;
    }
    // Outputs sieved but not yet drawn stay unconsumed until next() reaches them.
  }

  Mt19937& mt_;
  int count_ = 0;
  int cursor_ = 0;
  uint8_t number_[Mt19937::kWords];
  uint16_t position_[Mt19937::kWords];
};

}  // namespace vx
