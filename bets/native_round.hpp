// round(x, 2) and round(x, 10) on doubles, bit for bit as the interpreter's
// built-in round: the exact binary value rounded to n decimals, ties to even,
// then the nearest double to that decimal. No decimal conversion, no Python.h.
#pragma once

#include <cmath>

namespace vx {

template <int Digits>
struct DecimalScale;
template <>
struct DecimalScale<2> {
  static constexpr double value = 100.0;
};
template <>
struct DecimalScale<10> {
  static constexpr double value = 1e10;
};

// x * 10^Digits - p exactly, for p = x * 10^Digits rounded and |p| >= 0.5:
// Dekker's product, x split into halves of at most 26 bits (Veltkamp). 10^Digits
// is 2^Digits * 5^Digits with 5^Digits below 2^26, so every partial product is
// exact, and so is each sum (Sterbenz, then a representable total). No fma: the
// software fma of mingw-w64 and of some C runtimes is not correctly rounded.
template <int Digits>
inline double product_error(double x, double p) {
  static_assert(Digits <= 11, "5^Digits must stay below 2^26");
  constexpr double scale = DecimalScale<Digits>::value;
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  const double c = splitter * x;
  const double high = c - (c - x);
  const double low = x - high;
  return (high * scale - p) + low * scale;
}

// Nearest integer, ties to even, for |p| < 2^52: adding and removing 2^52 makes
// the default rounding mode do the work (kept apart by -ffp-contract=off and no
// fast-math; faster than nearbyint, which guards the floating-point flags).
inline double nearest_even(double p) {
  constexpr double two52 = 4503599627370496.0;
  return p >= 0 ? (p + two52) - two52 : (p - two52) + two52;
}

// round(x, Digits) with the decimal's integer numerator: the result is k / 10^Digits.
struct DecimalRounding {
  double value;
  double k;    // integral; meaningful when exact
  bool exact;  // false only where ulp(x) exceeds 10^-Digits (value is x itself)
};

template <int Digits>
inline DecimalRounding round_decimal_with_numerator(double x) {
  constexpr double scale = DecimalScale<Digits>::value;  // exact in binary
  constexpr double two52 = 4503599627370496.0;
  constexpr double two53 = 9007199254740992.0;
  if (!std::isfinite(x)) return {x, 0.0, false};
  const double p = x * scale;
  const double ap = std::fabs(p);
  double k;
  if (ap < two52) {
    // p - k0 is exact (Sterbenz) and a multiple of p's ulp, as is 0.5, so only
    // an apparent tie |d| == 0.5 can be moved by the rounding error e of p;
    // x * scale is exactly p + e.
    const double k0 = nearest_even(p);
    const double d = p - k0;
    k = k0;
    if (std::fabs(d) == 0.5) {
      const double e = product_error<Digits>(x, p);
      if (d > 0 && e > 0) k = k0 + 1;
      if (d < 0 && e < 0) k = k0 - 1;
    }
  } else if (ap < two53) {
    // p is an integer and |e| <= 0.5: only an exact half moves it, to the even side.
    k = p;
    const double e = product_error<Digits>(x, p);
    if (std::fabs(e) == 0.5 && std::fmod(p, 2.0) != 0.0) k = p + (e > 0 ? 1.0 : -1.0);
  } else {
    // Here ulp(x) exceeds 10^-Digits, so the rounded decimal lies within half an
    // ulp of x and converts back to x itself.
    return {x, 0.0, false};
  }
  const double r = k / scale;  // correctly rounded: k and scale are exact
  return {r == 0.0 ? std::copysign(0.0, x) : r, k, true};
}

template <int Digits>
inline double round_decimal(double x) {
  return round_decimal_with_numerator<Digits>(x).value;
}

inline double round2(double x) { return round_decimal<2>(x); }
inline double round10(double x) { return round_decimal<10>(x); }

}  // namespace vx
