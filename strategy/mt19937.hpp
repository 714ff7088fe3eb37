// The Mersenne Twister MT19937 as the interpreter's random module runs it, and
// randint(0, 36) drawn exactly as random.randint draws it: getrandbits(6), the
// top 6 bits of one 32-bit output, redrawn while 37 or more. No Python.h.
#pragma once

#include <cstdint>

namespace vx {

class Mt19937 {
 public:
  static constexpr int kWords = 624;

  // The state as the generator's getstate() gives it: 624 words and the index.
  uint32_t state[kWords];
  int index = kWords;

  uint32_t next32() {
    if (index >= kWords) twist();
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  // randint(0, 36): rejection sampling on 6 bits.
  int roulette_number() {
    for (;;) {
      const uint32_t r = next32() >> 26;
      if (r < 37) return static_cast<int>(r);
    }
  }

 private:
  void twist() {
    constexpr int kShift = 397;
    constexpr uint32_t kMatrix = 0x9908b0dfu;
    constexpr uint32_t kUpper = 0x80000000u;
    constexpr uint32_t kLower = 0x7fffffffu;
    int i = 0;
    for (; i < kWords - kShift; ++i) {
      const uint32_t y = (state[i] & kUpper) | (state[i + 1] & kLower);
      state[i] = state[i + kShift] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    for (; i < kWords - 1; ++i) {
      const uint32_t y = (state[i] & kUpper) | (state[i + 1] & kLower);
      state[i] = state[i + (kShift - kWords)] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    const uint32_t y = (state[kWords - 1] & kUpper) | (state[0] & kLower);
    state[kWords - 1] = state[kShift - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    index = 0;
  }
};

}  // namespace vx
