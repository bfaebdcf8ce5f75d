// The angles of eight stored complex values at once, in double, each with a bound on its
// distance from the exact angle: the fast path of FAZA (numeric/figures_fast.h), which sums seven
// of them and decides the stored sum with numeric/fast_path.h.
//
// The method. For z = x + jy (x, y stored floats, so exact in double) let n = min(|x|, |y|) and
// d = max(|x|, |y|); the angle is built from a = atan(n / d) in [0, pi/4]:
//   |y| <= |x|, x >= 0:  a            |y| > |x|, x >= 0:  pi/2 - a
//   |y| <= |x|, x <  0:  pi - a       |y| > |x|, x <  0:  pi/2 + a
// with the sign of y (x < 0 is the sign bit of x, so that x = -0 counts as negative, as for
// atan2). With c = i/16 the nearest sixteenth to t = n/d (i from 0 to 16),
//   atan(t) = atan(c) + atan(s),  s = (t - c) / (1 + t c) = (n - c d) / (d + c n),
// so each angle is K + sigma atan(s), where K (one of the constant quarter-turn combinations
// of atan(c), correctly rounded to double, `angle_constants`) and the sign sigma depend only
// on the case and on i, and |s| <= |t - c| is small.
//
// Reduction. c d and c n are exact (a float times i/16 needs at most 29 bits), so
// N = fl(n - c d) and D = fl(d + c n) are each one rounding, and S = fl(N / D) is
//   S = s (1 + e1)(1 + e3) / (1 + e2), |ek| <= u,  so  |S - s| <= 3.0001 u |s| <= 3.0002 u |S|.
// i comes from the float quotient n/d, t (1 + e) with |e| <= 2^-24 (or below 2^-126, and then
// i = 0 and |t - c| = t), times 16 and rounded to an integer in float; so |t - c| <= 1/32 + 2^-24
// and |S| <= sigma_max = 0.03126. None of these underflows: n, d and c n, c d are 0 or multiples of
// 2^-153 at most 2^129, so a nonzero N or D is at least 2^-153, a nonzero S at least 2^-282.
//
// Polynomial. atan(S) = S - S^3/3 + S^5/5 - ..., an alternating series with decreasing terms for
// |S| < 1: stopped after S^9/9, its error is at most |S|^11/11 <= (sigma_max^10 / 11) |S|
// <= 0.73 u |S|. Evaluated as P = S + (S z) h, z = S^2, h = a1 + z (a2 + z (a3 + z a4)), with
// a_k = (-1)^k / (2k + 1) rounded to double: the part after a1 in h is below
// z_max (1/5 + z_max) <= 2.1e-4, so |h| is in [0.3331, 0.3336] and the rounding of the
// coefficients and of the six operations of h leaves |h - h*| <= 0.67 u, 2.02 u relative; with
// the two roundings of S z and the one of (S z) h, the product is within 5.1 u of S^3 h*, which
// is at most 3.3e-4 |S|: 0.0017 u |S|. The last addition adds u |S + (S z) h| <= 1.0004 u |S|.
// The products stay normal (S z and (S z) h at least 2^-848). In all,
//   |P - atan(s)| <= (1.0004 + 0.0017 + 0.73 + 3.0002) u |S| <= 4.74 u |S|.
//
// The angle R = fl(K + sigma P), K within u K of its exact value (K >= 0, exact for K = 0):
//   |R - angle| <= u |R| + u K + 4.74 u |S| <= u (|R| + K + 5 |S|),
// and |R| <= (K + |P|)(1 + u) <= (K + 1.0004 |S|)(1 + u) (|P| <= |S| (1 + 3.3e-4)(1 + u)), so
//   |R| <= K + 1.0005 |S|  and  |R - angle| <= u (2.0001 K + 6.001 |S|).
// (The table holds K negated for y < 0, and sigma then carries the sign of y too: the addition
// rounds symmetrically, so the result is sign(y) fl(K + sigma P), the same bound.)
//
// When n = d = 0 (the angle of 0, whose sign rules differ) or an input is not finite, S comes
// out undefined (0/0, 0 * inf, inf - inf), and so do the angle and its bound: the caller's test
// never decides on it. An undefined quotient n/d may pick any column of the table, past 16
// included (undefined entries): no conversion to integer is made, only bits are masked.

#pragma once

#include <cstdint>

#include "numeric/fast_path.h"

namespace nk::fast {

using Doubles8 = double __attribute__((vector_size(64)));
using Floats8 = float __attribute__((vector_size(32)));
using Bits8 = std::uint64_t __attribute__((vector_size(64)));

// K for the four cases q = (|y| > |x|) + 2 (x < 0) and the seventeen sixteenths c = i / 16
// (row q, column i): atan(c), pi/2 - atan(c), pi - atan(c), pi/2 + atan(c), each the double
// nearest to the exact value (computed to 300 bits; tests/numeric_fast_angle_test.cc checks
// them against the extended arctangent).
inline constexpr double angle_constants[4][17] = {
    {0x0.0p+0, 0x1.ff55bb72cfdeap-5, 0x1.fd5ba9aac2f6ep-4, 0x1.7b97b4bce5b02p-3, 0x1.f5b75f92c80ddp-3,
     0x1.362773707ebccp-2, 0x1.6f61941e4def1p-2, 0x1.a64eec3cc23fdp-2, 0x1.dac670561bb4fp-2, 0x1.0657e94db30d0p-1,
     0x1.1e00babdefeb4p-1, 0x1.345f01cce37bbp-1, 0x1.4978fa3269ee1p-1, 0x1.5d58987169b18p-1, 0x1.700a7c5784634p-1,
     0x1.819d0b7158a4dp-1, 0x1.921fb54442d18p-1},
    {0x1.921fb54442d18p+0, 0x1.82250768ac529p+0, 0x1.7249faa996a21p+0, 0x1.62acbeaca61b8p+0, 0x1.5368c951e9cfdp+0,
     0x1.4495d86823225p+0, 0x1.3647503caf55cp+0, 0x1.288bfa3512419p+0, 0x1.1b6e192ebbe44p+0, 0x1.0ef3c09d694b0p+0,
     0x1.031f57e54adbep+0, 0x1.efe068bba2275p-1, 0x1.dac670561bb4fp-1, 0x1.c6e6d2171bf18p-1, 0x1.b434ee31013fdp-1,
     0x1.a2a25f172cfe4p-1, 0x1.921fb54442d18p-1},
    {0x1.921fb54442d18p+1, 0x1.8a225e5677921p+1, 0x1.8234d7f6ecb9dp+1, 0x1.7a6639f874768p+1, 0x1.72c43f4b1650ap+1,
     0x1.6b5ac6d632f9fp+1, 0x1.643382c07913ap+1, 0x1.5d55d7bcaa899p+1, 0x1.56c6e7397f5aep+1, 0x1.5089baf0d60e4p+1,
     0x1.4a9f8694c6d6bp+1, 0x1.4507f4d109f29p+1, 0x1.3fc176b7a8560p+1, 0x1.3ac98f27e8652p+1, 0x1.361d162e61b8bp+1,
     0x1.31b87267eca85p+1, 0x1.2d97c7f3321d2p+1},
    {0x1.921fb54442d18p+0, 0x1.a21a631fd9508p+0, 0x1.b1f56fdeef00fp+0, 0x1.c192abdbdf879p+0, 0x1.d0d6a1369bd34p+0,
     0x1.dfa992206280bp+0, 0x1.edf81a4bd64d4p+0, 0x1.fbb3705373617p+0, 0x1.0468a8ace4df6p+1, 0x1.0aa5d4f58e2c0p+1,
     0x1.109009519d639p+1, 0x1.16279b155a47bp+1, 0x1.1b6e192ebbe44p+1, 0x1.206600be7bd52p+1, 0x1.251279b802819p+1,
     0x1.29771d7e7791fp+1, 0x1.2d97c7f3321d2p+1},
};

// The eight angles and what bounds them (above), undefined where the angle is.
// The lookup table of K: 256 entries, index = k + 32 (|y| > |x|) + 64 (x < 0) + 128 (y < 0),
// the rows for y < 0 negated (so that the angle takes the sign of y in the same addition, which
// rounds symmetrically: fl(-a - b) = -fl(a + b)) and the columns past 16 undefined (only an
// undefined quotient reaches them).
struct AngleTable {
  double K[256];
};
inline constexpr AngleTable angle_table = [] {
  AngleTable t{};
  for (int row = 0; row < 8; ++row)
    for (int k = 0; k < 32; ++k)
      t.K[32 * row + k] = k > 16 ? __builtin_nan("") : (row >= 4 ? -1.0 : 1.0) * angle_constants[row % 4][k];
  return t;
}();

// (Vectors of 32 and 64 bytes are passed by reference and converted with __builtin_bit_cast:
// the product builds without -m flags, where passing them by value has no fixed ABI. The case
// masks are formed in the float lanes, with 32-bit integer operations that every target has.)
// |angle - exact| <= u (2.0001 K_size + 6.001 S_size) (angle_error_bounds) and
// |angle| <= K_size + 1.0005 S_size, so that a sum of angles can be bounded from |K| and |S|,
// which are known before the angle is.
struct Angles8 {
  Doubles8 angle;
  Doubles8 K_size;  // |K|
  Doubles8 S_size;  // |S|
};

NK_FAST_INLINE void angles8(const Floats8& yf, const Floats8& xf, Angles8& out) {
  using Signed8 = std::int32_t __attribute__((vector_size(32)));
  const Signed8 x_bits = __builtin_bit_cast(Signed8, xf), y_bits = __builtin_bit_cast(Signed8, yf);
  const Signed8 ax = x_bits & 0x7fffffff, ay = y_bits & 0x7fffffff;
  // Nonnegative floats order as their bits do. All ones where |y| > |x| (a difference of two
  // values below 2^31, negative just then; a subtraction and a shift, where a vector comparison
  // this wide would be split into scalar ones), where x < 0, where y < 0.
  const Signed8 swap = (ax - ay) >> 31;
  const Signed8 x_negative = x_bits >> 31, y_negative = y_bits >> 31;
  const Floats8 nf = __builtin_bit_cast(Floats8, (ax & swap) | (ay & ~swap));
  const Floats8 df = __builtin_bit_cast(Floats8, (ay & swap) | (ax & ~swap));

  // The nearest sixteenth: 16 n/d rounded to an integer k by the addition of 1.5 * 2^23 (whose
  // ulp is 1), which leaves k in the low bits; 0 <= k <= 16 for a defined quotient.
  const Floats8 rounded = (nf / df) * 16.0f + 0x1.8p23f;
  const Floats8 kf = rounded - 0x1.8p23f;
  const Signed8 index =
      (__builtin_bit_cast(Signed8, rounded) & 31) | (swap & 32) | (x_negative & 64) | (y_negative & 128);
  // sigma, times the sign of y: -1 where an odd number of swap, x < 0 and y < 0 hold.
  const Signed8 sigma_bits = ((swap ^ x_negative ^ y_negative) & static_cast<std::int32_t>(0x80000000u)) | 0x3f800000;

  const Doubles8 n = __builtin_convertvector(nf, Doubles8), d = __builtin_convertvector(df, Doubles8);
  const Doubles8 c = __builtin_convertvector(kf * 0.0625f, Doubles8);
  const Doubles8 S = (n - c * d) / (d + c * n);
  const Doubles8 z = S * S;
  Doubles8 h = -1.0 / 7 + z * (1.0 / 9);
  h = 1.0 / 5 + z * h;
  h = -1.0 / 3 + z * h;
  const Doubles8 P = S + (S * z) * h;

  const double* const table = angle_table.K;
  const Doubles8 K{table[index[0]], table[index[1]], table[index[2]], table[index[3]],
                   table[index[4]], table[index[5]], table[index[6]], table[index[7]]};
  const Doubles8 sigma = __builtin_convertvector(__builtin_bit_cast(Floats8, sigma_bits), Doubles8);
  out.angle = K + sigma * P;
  constexpr std::uint64_t magnitude = 0x7fffffffffffffffu;
  out.K_size = __builtin_bit_cast(Doubles8, __builtin_bit_cast(Bits8, K) & magnitude);
  out.S_size = __builtin_bit_cast(Doubles8, __builtin_bit_cast(Bits8, S) & magnitude);
}

// The bound on each angle's error (above), u (|R| + |K| + 5 |S|), in |K| and |S| alone.
NK_FAST_INLINE void angle_error_bounds(const Angles8& a, Doubles8& bound) {
  bound = (2.0001 * u) * a.K_size + (6.001 * u) * a.S_size;
}

}  // namespace nk::fast
