// The figures of one evaluation in double with their bounds, the fast paths of analysis/figures.cc:
// KPD and FAZA (the sum of the angles of the factors of KI). FAZA is built twice like the
// ladder's lanes: in analysis/figures.cc for the baseline instruction set and in
// analysis/figures_wide.cc for processors with 256-bit vectors (the same operations on the same
// lanes, so the same bits: contraction is off and nothing here asks for a fused operation, in
// half the instructions). Everything here has internal linkage and is inlined, so the two builds
// never share a function.
#pragma once

#include <cstddef>
#include <span>

#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "numeric/fast_angle.h"
#include "numeric/fast_path.h"
#include "numeric/rule.h"

namespace nk::figure_paths {

// phase_fast and phases (analysis/figures.h) as built for 256-bit vectors.
bool phase_fast_wide(const LadderResult& r, float rh, Complex yg, float& out);
void phases_wide(std::span<const LadderResult> rows, float rh, Complex yg, std::span<float> FAZA);

namespace {

// KPD in double: the quotient of efficiency_extended (numeric/fast_path.h). Its inputs are
// stored values, 0 or of magnitude at least 2^-149: the sums are 0 or at least 2^-149 and the
// products at least 2^-447, so none underflows.
inline bool efficiency_in_double(const LadderResult& r, float rh, float& out) {
  using fast::exact;
  const auto RH = exact(rh);
  const auto numerator = (exact(r.ZA3.re) * exact(r.ZA5.re)) * RH;
  const auto denominator =
      ((RH + exact(r.Z6.re)) * (exact(r.Z2.re) + exact(r.ZA3.re))) * (exact(r.Z4.re) + exact(r.ZA5.re));
  const fast::Decision d = fast::decide_quotient(numerator, denominator, 0.0);
  out = d.value;
  return d.decided;
}

using fast::Bits8;
using fast::Doubles8;
using fast::Floats8;

// FAZA in double, phase_extended's sum of angles. The four factors are stored values. The arms are sums of two stored
// values, a + b, |a| >= |b|, a in [2^e, 2^(e+1)), and their float sum is the stored value: either
// b is at least 2^(e-39) in magnitude and a + b, spanning at most 64 bits, is exact in the
// extended format (and then rounded once, to single); or b is smaller, a + b lies within 2^(e-38)
// of the float a, hence at least 2^(e-25) - 2^(e-38) from every rounding boundary of single
// (midpoints and the overflow threshold), which the extended rounding (at most 2^(e-63)) cannot
// cross. Either way store(a + b) is a + b rounded to single once, which is the float sum, ties,
// signed zeros and overflow included (the same holds with binary128 and with double). The
// generator share 1 + YG ZO1 takes two roundings of its own and is decided (fast_path.h). The
// seven angles are of stored values, computed side by side, each R_k within E_k of the exact
// angle and at most A_k in magnitude (numeric/fast_angle.h; an eighth lane holds the angle of
// 1, exactly 0 with E = A = 0). The six additions and subtractions, in the extended path's
// order, each add at most u times the magnitude of a partial sum, at most (1 + 6u) sum A_k:
//   |sum - exact| <= sum E_k + 6.0001 u sum A_k = B.
// The extended path's own error B' is at most 1 ulp of atan2l (2^-63 relative) per angle and
// 2^-64 relative per addition: below 21 * 2^-64 sum A_k, under 0.011 u sum A_k, far below B. The
// test takes 2 B, with a factor 1 + 2^-40 for the rounding of the bound's own arithmetic.
NK_FAST_INLINE bool phase_fast_inline(const LadderResult& r, float rh, Complex yg, float& out) {
  const fast::ComplexDecision generator_share = fast::decide_one_plus_product(yg, r.ZO1);
  if (!generator_share.decided) {
    out = 0.0f;
    return false;
  }
  using Floats4 = float __attribute__((vector_size(16)));
  const Floats4 arms_re = Floats4{r.Z2.re, r.Z4.re, rh, 0.0f} + Floats4{r.ZA3.re, r.ZA5.re, r.Z6.re, 0.0f};
  const Floats4 arms_im = Floats4{r.Z2.im, r.Z4.im, 0.0f, 0.0f} + Floats4{r.ZA3.im, r.ZA5.im, r.Z6.im, 0.0f};
  // The angles' lanes: ZO1, ZA3, ZA5, the generator share, arms 2, 4 and 6, and 1.
  const Floats8 im{r.ZO1.im, r.ZA3.im, r.ZA5.im, generator_share.value.im, arms_im[0], arms_im[1], arms_im[2], 0.0f};
  const Floats8 re{r.ZO1.re, r.ZA3.re, r.ZA5.re, generator_share.value.re, arms_re[0], arms_re[1], arms_re[2], 1.0f};
  fast::Angles8 t;
  fast::angles8(im, re, t);
  double sum = t.angle[0];
  sum += t.angle[1];
  sum += t.angle[2];
  sum -= t.angle[3];
  sum -= t.angle[4];
  sum -= t.angle[5];
  sum -= t.angle[6];
  // sum E_k + 6.0001 u sum |R_k| <= u sum (2.0001 |K| + 6.001 |S| + 6.0001 (|K| + 1.0005 |S|)).
  const Doubles8 terms = (8.0003 * fast::u) * t.K_size + (12.0041 * fast::u) * t.S_size;
  using Doubles4 = double __attribute__((vector_size(32)));
  const Doubles4 four =
      __builtin_shufflevector(terms, terms, 0, 1, 2, 3) + __builtin_shufflevector(terms, terms, 4, 5, 6, 7);
  const fast::Pair two = __builtin_shufflevector(four, four, 0, 1) + __builtin_shufflevector(four, four, 2, 3);
  const fast::Decision d = fast::decide(sum, 2 * (two[0] + two[1]) * (1 + 0x1p-40));
  out = d.value;
  return d.decided;
}

NK_FAST_INLINE void phases_inline(std::span<const LadderResult> rows, float rh, Complex yg, std::span<float> FAZA) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (!phase_fast_inline(rows[k], rh, yg, FAZA[k])) FAZA[k] = phase_extended(rows[k], rh, yg);
  }
}

}  // namespace
}  // namespace nk::figure_paths
