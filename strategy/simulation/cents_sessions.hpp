// The simulator's sessions with the balance, the stake and the high-water mark
// held as integer cents: the same results as NativeArith (bets/native_arith.hpp)
// for figures of its native range, with no double on the way from spin to spin.
// No Python.h.
//
// Why integers give the interpreter's answers here:
// - Every balance, stake and high is a result of round(., 2) (or twice one), so
//   the interpreter's double is the one nearest to the cents; two of them
//   compare as their cents do, and a sum or difference of two rounds back to
//   the sum or difference of the cents.
// - A win brings back round(7 S / 3, 2) or round(4 S / 3, 2): a fraction with
//   denominator 3 is never a tie, and the double lies within a thousandth of a
//   cent of it, so it rounds to floor((7 s + 1) / 3) cents (s > 0), and the
//   recovery test's round(B + 2 (2 S / 3), 2) to b + floor((4 s + 1) / 3).
// - The stop tests compare a balance with a sum of doubles that are not
//   rounded (the floor plus the stake, the target): cents apart by a cent or
//   more compare as the cents do, and only equal cents need the doubles.
// - The recovery stake is worked out in the interpreter's doubles.
// When the base unit is a whole number of cents u, every stake is 3 u times
// an integer (the base stake, doubled, or ceil(difference / (3 x base_unit))
// times 3 x base_unit, whose rounding error is far below half a cent), and the
// stake is kept in threes of cents: the wins bring back 7 and 4 times it. That
// integer is ceil(d / (3 u)) for a difference of d cents that is not a multiple
// of 3 u: the doubles' quotient is within 4.5e-16 of d / (3 u) relatively, and
// d / (3 u) is at least 1 / (3 u) from an integer, which is more for any d
// below 2^51. At a multiple, the doubles decide (an int base unit's are exact).
#pragma once

#include "bets/native_round.hpp"

#include <cmath>
#include <cstdint>

namespace vx {

struct CentsFigures {
  int64_t start = 0;         // the rounded initial balance, in cents
  int64_t floor = 0;         // start - max_loss
  int64_t target = 0;        // start + goal
  int64_t base_stake = 0;    // round(3 x base_unit, 2)
  int64_t unit = 0;          // the base unit in cents when whole, else 0
  double floor_d = 0.0;      // initial_balance - max_loss as the interpreter holds it
  double precision = 0.0;    // 3 x base_unit, unrounded: the recovery's step
  bool past_target = false;  // a balance of exactly `target` cents is below the double target
  bool whole_step = false;   // precision is an integer: d / precision is exact at its multiples
};

// The cents of round(x, 2), where x is an int (exact) or a float of the native
// range; false if the rounding is not exact there.
inline bool cents_of(double x, bool is_int, int64_t& cents, double& rounded) {
  if (is_int) {
    cents = static_cast<int64_t>(x) * 100;
    rounded = x;
    return true;
  }
  const DecimalRounding r = round_decimal_with_numerator<2>(x);
  cents = static_cast<int64_t>(r.k);
  rounded = r.value;
  return r.exact;
}

// The figures in cents, from the unrounded base_unit, initial_balance, goal
// and max_loss (as doubles, and which were ints), of the native range and
// already checked playable. False when they are not exact in cents.
inline bool cents_figures(const double* value, const bool* is_int, CentsFigures& out) {
  int64_t ib, gl, ml, bu;
  double ib_d, gl_d, ml_d, bu_d;
  if (!cents_of(value[1], is_int[1], ib, ib_d) || !cents_of(value[2], is_int[2], gl, gl_d) ||
      !cents_of(value[3], is_int[3], ml, ml_d)) {
    return false;
  }
  out.precision = 3.0 * value[0];
  int64_t stake;
  double stake_d;
  if (!cents_of(out.precision, is_int[0], stake, stake_d) || stake <= 0) return false;
  out.start = ib;
  out.floor = ib - ml;
  out.target = ib + gl;
  out.base_stake = stake;
  out.floor_d = ib_d - ml_d;
  out.past_target = static_cast<double>(out.target) / 100.0 < ib_d + gl_d;
  // A whole number of cents: an int, or a float that round(., 2) leaves as it is.
  out.unit = 0;
  out.whole_step = is_int[0];
  if (cents_of(value[0], is_int[0], bu, bu_d) && bu_d == value[0] && bu > 0 &&
      out.base_stake == 3 * bu) {
    out.unit = bu;
  }
  return true;
}

// Plays `sessions` sessions on the numbers of `draws` (a BlockDraws, or one
// like it that also has kSpinsBetweenChecks and check(), which may replace the
// state); the number that reached the goal. Thirds: the stake is kept in
// threes of cents (only with figures.unit > 0).
template <bool Thirds, class Draws>
long cents_sessions_reached(const CentsFigures& c, long sessions, Draws& draws) {
  constexpr int64_t kGrain = Thirds ? 3 : 1;  // cents in a unit of the stake
  const int64_t base = c.base_stake / kGrain, unit = c.unit;
  const int64_t start = c.start, floor = c.floor, target = c.target;
  const double floor_d = c.floor_d, precision = c.precision;
  const bool past_target = c.past_target, whole_step = c.whole_step;
  const int64_t step = 3 * unit;  // 3 x base_unit in cents
  // What a win of the half alone, or of both bets, brings back, in cents.
  auto back4 = [](int64_t s) { return Thirds ? 4 * s : (4 * s + 1) / 3; };
  auto back7 = [](int64_t s) { return Thirds ? 7 * s : (7 * s + 1) / 3; };
  // The draws' cursor lives here, in a register, while the loop runs.
  const uint8_t* number = draws.numbers();
  int count = draws.count(), cursor = draws.cursor();
  long unchecked = Draws::kSpinsBetweenChecks;
  long reached = 0;
  for (long n = 0; n < sessions; ++n) {
    int64_t b = start, s = base, h = start;
    for (;;) {
      const int64_t stake = kGrain * s;
      // balance >= (initial_balance - max_loss) + stake; balance < initial_balance + goal
      const int64_t room = b - stake - floor;
      if (room <= 0 && (room < 0 || !(static_cast<double>(b) / 100.0 >=
                                      floor_d + static_cast<double>(stake) / 100.0))) {
        break;
      }
      if (b >= target && (b > target || !past_target)) break;
      if (--unchecked == 0) {
        unchecked = Draws::kSpinsBetweenChecks;
        draws.set_cursor(cursor);
        draws.check();
        number = draws.numbers();
        count = draws.count();
        cursor = draws.cursor();
      }
      if (cursor == count) {
        draws.set_cursor(cursor);
        draws.next_block();
        number = draws.numbers();
        count = draws.count();
        cursor = 0;
      }
      const unsigned k = static_cast<unsigned>(number[cursor++]) - 1u;  // 0..17 win, 0..11 dozen
      b -= stake;
      int64_t next, recover;
      if constexpr (Thirds) {
        // A spin is a coin toss: masks rather than branches. All ones on a win,
        // on a dozen, on a new high.
        const int64_t win = -static_cast<int64_t>(k < 18u);
        const int64_t dozen = -static_cast<int64_t>(k < 12u);
        const int64_t four = back4(s);
        const int64_t back = (four + ((back7(s) - four) & dozen)) & win;
        // A new high: balance + back >= high.
        const int64_t new_high = win & ((h - b - back - 1) >> 63);
        b += back;
        // A loss doubles the stake, a win keeps it, a new high starts from the base.
        next = 2 * s - (s & win);
        next ^= (next ^ base) & new_high;
        h ^= (h ^ b) & new_high;
        // A win below the high whose half win would pass it: one test of a mask
        // (as two tests, the compiler's first would often pass on a loss).
        recover = win & ~new_high & ((h - b - four) >> 63);
      } else {
        // Here a division by 3 waits on each sum: branches, which the
        // processor runs ahead of, do better than masks.
        const bool win = k < 18u;
        const int64_t four = back4(s);
        b += win ? (k < 12u ? back7(s) : four) : 0;
        const bool high = b >= h;
        next = win ? (high ? base : s) : 2 * s;
        h = win && high ? b : h;
        recover = static_cast<int64_t>(win && !high && b + four > h);
      }
      if (recover != 0) {
        // ceil_to_precision(round(high - balance, 2), 3 x base_unit), rounded to cents.
        if constexpr (Thirds) {
          // ceil(d / (3 u)), exact; only at a multiple of 3 u can the
          // interpreter's doubles say otherwise (d > 0).
          const int64_t d = h - b, whole = d / step;
          if (whole * step != d) {
            next = unit * (whole + 1);
          } else if (whole_step) {
            next = unit * whole;
          } else {
            const double q = std::ceil((static_cast<double>(d) / 100.0) / precision);
            next = unit * static_cast<int64_t>(q);
          }
        } else {
          const double q = std::ceil((static_cast<double>(h - b) / 100.0) / precision);
          // Exact: the figures' range keeps the stake far below 2^52 cents.
          next = static_cast<int64_t>(round_decimal_with_numerator<2>(round10(q * precision)).k);
        }
      }
      s = next;
    }
    reached += b > target || (b == target && !past_target);
  }
  draws.set_cursor(cursor);
  return reached;
}

}  // namespace vx
