// The numeric rule of the program: every named quantity is stored as a single-precision
// float, every expression is evaluated in extended precision (x87 long double) from the
// stored values, and the result is rounded once, when it is stored.
#pragma once

#include <cmath>

namespace nk {

using ext = long double;

static_assert(sizeof(long double) > sizeof(double), "x87 extended precision is required");

// The program's value of 2*pi and the sweep factor, both single-precision constants.
inline constexpr float two_pi = 6.28318f;
inline constexpr float one_tenth = 0.1f;

// Rounds an extended-precision result to the stored single-precision value.
inline float store(ext value) { return static_cast<float>(value); }

// A stored complex value: two single-precision reals, real part first.
struct Complex {
  float re = 0.0f;
  float im = 0.0f;
  friend bool operator==(const Complex&, const Complex&) = default;
};

// A complex value under evaluation, in extended precision.
struct ExtComplex {
  ext re = 0.0L;
  ext im = 0.0L;
};

inline ExtComplex widen(Complex z) { return {z.re, z.im}; }
inline Complex store(ExtComplex z) { return {store(z.re), store(z.im)}; }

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
inline ext angle(Complex z) { return std::atan2(static_cast<ext>(z.im), static_cast<ext>(z.re)); }

// Stores values and remembers the name of the first one that came out non-finite
// (a zero divisor, the root of a negative number, an overflow on rounding to single).
// Arithmetic never traps; a computation reports its first fault as a value.
class FaultWatch {
 public:
  float keep(const char* name, ext value) {
    const float stored = store(value);
    if (first_ == nullptr && !std::isfinite(stored)) first_ = name;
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
