// The numeric rule of the program: every named quantity is stored as a single-precision
// float, every expression is evaluated in extended precision (long double: the x87 format
// natively, binary128 in WebAssembly) from the stored values, and the result is rounded once,
// when it is stored.
//
// The rule is carried by two types. `Single` is a stored quantity: it takes part in an
// expression only widened to `ext` (its one implicit conversion), so whatever its operands an
// expression over stored values is evaluated in extended precision, and it comes into being
// only from a float that is already stored (an input) or by rounding through `store` (or
// `FaultWatch::keep`, which also watches for faults). A value used before its rounding is an
// `ext` and reads as one. `Complex` and `ExtComplex` are the same pair for complex values.
#pragma once

#include <cmath>
#include <limits>

namespace nk {

using ext = long double;

// The fast paths' proofs (numeric/fast_path.h) bound the extended path's rounding by 2^-64
// relative: a significand of at least 64 bits.
static_assert(std::numeric_limits<ext>::digits >= 64, "the extended format needs a significand of 64 bits or more");

// A stored single-precision quantity.
class Single {
 public:
  constexpr Single() = default;
  // A float is a stored value: inputs and the values kept in the run state.
  constexpr Single(float stored) : value_(stored) {}  // NOLINT(google-explicit-constructor)
  // An extended value becomes a stored one only through store(); so does a double.
  Single(ext) = delete;
  Single(double) = delete;

  // Every use of a stored value in an expression is the extended value.
  constexpr operator ext() const { return value_; }  // NOLINT(google-explicit-constructor)
  // The stored float itself, for the records and structures that hold floats.
  constexpr float value() const { return value_; }

 private:
  float value_ = 0.0f;
};

// The program's value of 2*pi and the sweep factor, both single-precision constants.
inline constexpr Single two_pi = 6.28318f;
inline constexpr Single one_tenth = 0.1f;

// Rounds an extended-precision result to the stored single-precision value.
inline Single store(ext value) { return static_cast<float>(value); }

// A stored complex value: two single-precision reals, real part first.
struct Complex {
  float re = 0.0f;
  float im = 0.0f;
  friend bool operator==(const Complex&, const Complex&) = default;
};

// A complex value under evaluation, in extended precision. A stored Complex widens to it
// implicitly.
struct ExtComplex {
  ext re = 0.0L;
  ext im = 0.0L;
  constexpr ExtComplex() = default;
  constexpr ExtComplex(ext real, ext imaginary) : re(real), im(imaginary) {}
  constexpr ExtComplex(Complex z) : re(z.re), im(z.im) {}  // NOLINT(google-explicit-constructor)
};

inline Complex store(ExtComplex z) { return {store(z.re).value(), store(z.im).value()}; }

inline ExtComplex operator+(ExtComplex a, ExtComplex b) { return {a.re + b.re, a.im + b.im}; }
inline ExtComplex operator-(ExtComplex a, ExtComplex b) { return {a.re - b.re, a.im - b.im}; }

// (a + jb)(c + jd) = (ac - bd) + j(ad + bc)
inline ExtComplex operator*(ExtComplex x, ExtComplex y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// (c + jd) / (a + jb) = ((ac + bd) + j(ad - bc)) / (a^2 + b^2), without scaling.
inline ExtComplex operator/(ExtComplex numerator, ExtComplex denominator) {
  const ext a = denominator.re, b = denominator.im;
  const ext c = numerator.re, d = numerator.im;
  const ext q = a * a + b * b;
  return {(a * c + b * d) / q, (a * d - b * c) / q};
}

// |z| = sqrt(re^2 + im^2), without scaling.
inline ext modulus(ExtComplex z) { return std::sqrt(z.re * z.re + z.im * z.im); }

// arg z = atan2(im, re), in (-pi, pi].
inline ext angle(ExtComplex z) { return std::atan2(z.im, z.re); }

// Stores values and remembers the name of the first one that came out non-finite
// (a zero divisor, the root of a negative number, an overflow on rounding to single).
// Arithmetic never traps; a computation reports its first fault as a value.
class FaultWatch {
 public:
  Single keep(const char* name, ext value) {
    const Single stored = store(value);
    if (first_ == nullptr && !std::isfinite(stored.value())) first_ = name;
    return stored;
  }
  Complex keep(const char* name, ExtComplex value) {
    const Complex stored = store(value);
    if (first_ == nullptr && !(std::isfinite(stored.re) && std::isfinite(stored.im))) first_ = name;
    return stored;
  }
  // The name of the first non-finite stored quantity, or nullptr when there was none.
  const char* fault() const { return first_; }

 private:
  const char* first_ = nullptr;
};

}  // namespace nk
