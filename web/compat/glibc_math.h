// Two functions of the C library as the native one (glibc, x86-64) computes them, so that the
// RF terms in double (|gamma| through std::abs, the return loss through log10) have the same
// bits in WebAssembly, whose C library (musl) computes them differently in the last place of
// about one value in eight (hypot) and one in thirty (log10). The wasm build links them in
// place of its own (libm.cc); the tests compare them with the native functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace nk_compat {

// a * b + c rounded once, as a fused multiply-add gives it, from double operations alone
// (WebAssembly has none, and its C library's fma works on integers, some three times slower
// there): the exact product as the sum of two doubles (Veltkamp's split, Dekker's product),
// the exact sums of its parts with c, and the last part rounded to odd before the one rounding
// that counts (Boldo and Melquiond's emulation). Operands far from 1 in magnitude, where a part
// could overflow or fall below the least normal double, go to std::fma.
inline double exact_fma(double a, double b, double c) {
  const double aa = std::fabs(a), ab = std::fabs(b), ac = std::fabs(c);
  if (!(aa >= 0x1p-400 && aa <= 0x1p400 && ab >= 0x1p-400 && ab <= 0x1p400 && ac <= 0x1p800 &&
        (ac >= 0x1p-800 || c == 0.0)))
    return std::fma(a, b, c);
  const auto split = [](double x, double& hi, double& lo) {
    const double t = 134217729.0 * x;  // 2^27 + 1
    hi = t - (t - x);
    lo = x - hi;
  };
  const auto two_sum = [](double x, double y, double& sum, double& error) {
    sum = x + y;
    const double y_part = sum - x;
    error = (x - (sum - y_part)) + (y - y_part);
  };
  const double uh = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  const double ul = ((ah * bh - uh) + ah * bl + al * bh) + al * bl;  // uh + ul = a b
  double th, tl, vh, vl, z, ze;
  two_sum(c, ul, th, tl);   // th + tl = c + ul
  two_sum(uh, th, vh, vl);  // vh + vl = uh + th
  two_sum(tl, vl, z, ze);   // z + ze = tl + vl
  if (ze != 0.0) {
    std::uint64_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    if ((bits & 1) == 0) {  // rounded to odd: the neighbour of z towards ze
      bits = (ze > 0.0) == (z > 0.0) ? bits + 1 : bits - 1;
      std::memcpy(&z, &bits, sizeof z);
    }
  }
  return vh + z;
}

// hypot: the scaling of the native library around one kernel that corrects the square root
// of ax^2 + ay^2 by its rounding error (without fused multiply-adds).
inline double glibc_hypot_kernel(double ax, double ay) {
  double t1, t2;
  double h = std::sqrt(ax * ax + ay * ay);
  if (h <= 2.0 * ay) {
    const double delta = h - ay;
    t1 = ax * (2.0 * delta - ax);
    t2 = (delta - 2.0 * (ax - ay)) * delta;
  } else {
    const double delta = h - ax;
    t1 = 2.0 * delta * (ax - 2.0 * ay);
    t2 = (4.0 * delta - ay) * ay + delta * delta;
  }
  h -= (t1 + t2) / (2.0 * h);
  return h;
}

inline double glibc_hypot(double x, double y) {
  constexpr double scale = 0x1p-600, large = 0x1p+511, tiny = 0x1p-459, eps = 0x1p-54;
  if (!std::isfinite(x) || !std::isfinite(y)) {
    if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
    return x + y;
  }
  x = std::fabs(x);
  y = std::fabs(y);
  double ax = x < y ? y : x;
  const double ay = x < y ? x : y;
  if (ax > large) {
    if (ay <= ax * eps) return ax + ay;
    return glibc_hypot_kernel(ax * scale, ay * scale) / scale;
  }
  if (ay < tiny) {
    if (ax >= ay / eps) return ax + ay;
    ax = glibc_hypot_kernel(ax / scale, ay / scale) * scale;
    return ax;
  }
  if (ay <= ax * eps) return ax + ay;
  return glibc_hypot_kernel(ax, ay);
}

// log10 as the native library derives it from log: x = 2^k m with m in [1, 2) (or [0.5, 1)
// for k < 0), log10 x = k log10(2) + log(m) / ln(10), with log10(2) in two parts.
inline double glibc_log10(double x, double (*natural_log)(double)) {
  constexpr double two54 = 0x1p54, ivln10 = 4.34294481903251816668e-01, log10_2hi = 3.01029995663611771306e-01,
                   log10_2lo = 3.69423907715893078616e-13;
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  std::int32_t hx = static_cast<std::int32_t>(bits >> 32);
  const std::uint32_t lx = static_cast<std::uint32_t>(bits);
  std::int32_t k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022: zero, negative or subnormal
    if (((hx & 0x7fffffff) | static_cast<std::int32_t>(lx)) == 0) return -two54 / std::fabs(x - x);  // -inf
    if (hx < 0) return std::numeric_limits<double>::quiet_NaN();
    k -= 54;
    x *= two54;
    std::memcpy(&bits, &x, sizeof bits);
    hx = static_cast<std::int32_t>(bits >> 32);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  const std::int32_t i = static_cast<std::int32_t>((static_cast<std::uint32_t>(k) & 0x80000000u) >> 31);
  hx = (hx & 0x000fffff) | ((0x3ff - i) << 20);
  const double y = static_cast<double>(k + i);
  bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hx)) << 32) | (bits & 0xffffffffu);
  std::memcpy(&x, &bits, sizeof x);
  const double z = y * log10_2lo + ivln10 * natural_log(x);
  return z + y * log10_2hi;
}

}  // namespace nk_compat
