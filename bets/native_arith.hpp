// Native arithmetic for the bet rules, used only where it provably equals the
// interpreter's: plain ints and floats within the native range (kNativeLimit).
// No Python.h.
//
// Every Amount carries `d`, the double the interpreter would hold, computed by
// the same operations in the same order. Beside it, where known, the exact
// value as a fraction of cents, num / (100 * den). Rounding to cents a fraction
// with den 1 or 3 needs no double: the interpreter's double lies within a
// thousandth of a cent of the fraction in the native range, while a fraction
// with an odd den is at least 1/(2 den) cent away from any tie, so both round to
// the same cents. That keeps the divisions off the chain from spin to spin.
#pragma once

#include "bets/bet_rules.hpp"
#include "bets/native_round.hpp"

#include <cmath>
#include <cstdint>

namespace vx {

// Every figure within 2^36 keeps all amounts of a session below 2^43 (stakes
// are bounded by the loss room, credits by 7/3 of the stake): every int is
// exact in a double, true division of exact ints is correctly rounded either
// way, round(x, 2) is idempotent (cents below 2^51), and the doubles of a spin
// stay within a thousandth of a cent of their exact values.
constexpr double kNativeLimit = 68719476736.0;  // 2^36

struct Amount {
  double d = 0.0;
  int64_t num = 0;     // exact value num / (100 * den) when den > 0
  int64_t den = 0;     // 0: only d is known
  bool cents = false;  // d is the double nearest to num / 100 (den == 1)

  static Amount unknown(double d) { return {d, 0, 0, false}; }
  // An amount that is a whole number of cents, as the double nearest to it.
  static Amount of_cents(double d, int64_t cents) { return {d, cents, 1, true}; }
};

struct NativeArith {
  using Value = Amount;

  static Amount copy(const Amount& v) { return v; }

  // A figure as passed: an int is an exact number of cents, a float only a double.
  static Amount figure(double d, bool is_int) {
    return is_int ? Amount::of_cents(d, static_cast<int64_t>(d) * 100) : Amount::unknown(d);
  }

  static Amount round2(const Amount& x) {
    int64_t k;
    if (x.den == 1) {
      k = x.num;
    } else if (x.den == 3) {
      k = floor_div(x.num + 1, 3);  // nearest: a third rounds down, two thirds up
    } else {
      const DecimalRounding r = round_decimal_with_numerator<2>(x.d);
      if (!r.exact) return Amount::unknown(r.value);
      return Amount::of_cents(r.value, static_cast<int64_t>(r.k));
    }
    // Zero keeps the sign of what was rounded, as round(-0.001, 2) is -0.0.
    const double value = k == 0 ? std::copysign(0.0, x.d) : static_cast<double>(k) / 100.0;
    return Amount::of_cents(value, k);
  }

  // round2 is idempotent on its own results and on twice one (an exact
  // doubling of the nearest double is the nearest double of twice the cents).
  static Amount round2_of_cents(const Amount& x) {
    Amount r = x;
    r.cents = x.den == 1;
    return r;
  }

  static Amount mul(const Amount& a, const Amount& b) {
    Amount r = Amount::unknown(a.d * b.d);
    // Exact only for a small factor of whole cents: (a/100)(b/100) = (a b / 100) / 100.
    if (a.den > 0 && b.den > 0 && (small(a) || small(b)) && (a.num * b.num) % 100 == 0) {
      r.num = a.num * b.num / 100;
      r.den = a.den * b.den;
    }
    return r;
  }

  static Amount div(const Amount& a, const Amount& b) {
    Amount r = Amount::unknown(a.d / b.d);
    // Exact by a whole divisor: (a / (100 den)) / (b / 100) = a / (100 den (b / 100)).
    if (a.den > 0 && b.den == 1 && b.num > 0 && b.num % 100 == 0 && small(b)) {
      r.num = a.num;
      r.den = a.den * (b.num / 100);
    }
    return r;
  }

  static Amount add(const Amount& a, const Amount& b) { return sum(a, b, a.d + b.d, 1); }
  static Amount sub(const Amount& a, const Amount& b) { return sum(a, b, a.d - b.d, -1); }

  // Whole cents nearest their doubles compare as the doubles do.
  static bool lt(const Amount& a, const Amount& b) {
    return both_cents(a, b) ? a.num < b.num : a.d < b.d;
  }
  static bool le(const Amount& a, const Amount& b) {
    return both_cents(a, b) ? a.num <= b.num : a.d <= b.d;
  }
  static bool gt(const Amount& a, const Amount& b) {
    return both_cents(a, b) ? a.num > b.num : a.d > b.d;
  }
  static bool ge(const Amount& a, const Amount& b) {
    return both_cents(a, b) ? a.num >= b.num : a.d >= b.d;
  }
  static bool finite(const Amount& x) { return std::isfinite(x.d); }

  // ceil(value / precision) * precision, then round(m, 10). An int m is
  // returned unchanged by the interpreter, and round10 of an integral double is
  // the same value, so ints and floats need no separate handling.
  static Amount ceil_to_precision(const Amount& value, const Amount& precision) {
    return Amount::unknown(vx::round10(std::ceil(value.d / precision.d) * precision.d));
  }

 private:
  // Small enough that a product with any amount of the native range fits 64 bits.
  static bool small(const Amount& a) { return a.num >= -1000 && a.num <= 1000; }
  static bool both_cents(const Amount& a, const Amount& b) { return a.cents && b.cents; }

  static int64_t floor_div(int64_t n, int64_t m) {
    const int64_t q = n / m;
    return (n % m != 0 && (n < 0) != (m < 0)) ? q - 1 : q;
  }

  static Amount sum(const Amount& a, const Amount& b, double d, int64_t sign) {
    Amount r = Amount::unknown(d);
    if (a.den > 0 && b.den > 0 && a.den <= 3 && b.den <= 3) {
      r.num = a.num * b.den + sign * b.num * a.den;
      r.den = a.den * b.den;
    }
    return r;
  }
};

inline Literals<NativeArith> native_literals() {
  return {Amount::of_cents(2.0, 200), Amount::of_cents(3.0, 300), Amount::of_cents(4.0, 400),
          Amount::of_cents(7.0, 700), Amount::of_cents(0.5, 50)};
}

}  // namespace vx
