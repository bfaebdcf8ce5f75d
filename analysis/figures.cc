#include "analysis/figures.h"

#include <cmath>

#include "synthesis/fast_angle.h"
#include "synthesis/fast_path.h"

namespace nk {
namespace figure_paths {

float efficiency_extended(const LadderResult& r, float rh) {
  const Single RH = rh;
  const ExtComplex Z2 = r.Z2, Z4 = r.Z4, Z6 = r.Z6, ZA3 = r.ZA3, ZA5 = r.ZA5;
  const ext numerator = (ZA3.re * ZA5.re) * RH;
  const ext denominator = ((RH + Z6.re) * (Z2.re + ZA3.re)) * (Z4.re + ZA5.re);
  return store(numerator / denominator).value();
}

// The same quotient in double (synthesis/fast_path.h). Its inputs are stored values, 0 or of
// magnitude at least 2^-149: the sums are 0 or at least 2^-149 and the products at least 2^-447,
// so none underflows.
bool efficiency_fast(const LadderResult& r, float rh, float& out) {
  using fast::exact;
  const auto RH = exact(rh);
  const auto numerator = (exact(r.ZA3.re) * exact(r.ZA5.re)) * RH;
  const auto denominator =
      ((RH + exact(r.Z6.re)) * (exact(r.Z2.re) + exact(r.ZA3.re))) * (exact(r.Z4.re) + exact(r.ZA5.re));
  const fast::Decision d = fast::decide_quotient(numerator, denominator, 0.0);
  out = d.value;
  return d.decided;
}

float phase_extended(const LadderResult& r, float rh, Complex YG) {
  const Single RH = rh;
  const Complex generator_share = store(ExtComplex{1.0L, 0.0L} + YG * r.ZO1);
  const Complex arm2 = store(r.Z2 + r.ZA3);
  const Complex arm4 = store(r.Z4 + r.ZA5);
  const Complex arm6 = store(ExtComplex{RH, 0.0L} + r.Z6);
  ext sum = angle(r.ZO1);
  sum += angle(r.ZA3);
  sum += angle(r.ZA5);
  sum -= angle(generator_share);
  sum -= angle(arm2);
  sum -= angle(arm4);
  sum -= angle(arm6);
  return store(sum).value();
}

// The same in double. The four factors are stored values, each decided on its own (their
// products are of two stored values, exact in double; the sums are checked for exactness). The
// seven angles are of stored values, computed side by side with their bounds E_k
// (synthesis/fast_angle.h; an eighth lane holds the angle of 1, exactly 0). The six additions
// and subtractions, in the extended path's order, each add at most u times the sum of the
// magnitudes of the seven computed angles, A: |sum - exact| <= sum E_k + 6.0001 u A = B. The
// extended path's own error B' is at most 1 ulp of atan2l per angle and 2^-64 per addition,
// below 8 * 2^-64 A, far below B: the test takes 2 B, with a factor 1 + 2^-40 for the rounding
// of the bound's own arithmetic.
bool phase_fast(const LadderResult& r, float rh, Complex yg, float& out) {
  const fast::ComplexDecision generator_share = fast::decide_one_plus_product(yg, r.ZO1);
  const fast::ComplexDecision arm2 = fast::decide_sum(r.Z2, r.ZA3);
  const fast::ComplexDecision arm4 = fast::decide_sum(r.Z4, r.ZA5);
  const fast::ComplexDecision arm6 = fast::decide_sum(Complex{rh, 0.0f}, r.Z6);
  const fast::Floats8 im{r.ZO1.im,      r.ZA3.im,      r.ZA5.im,      generator_share.value.im,
                         arm2.value.im, arm4.value.im, arm6.value.im, 0.0f};
  const fast::Floats8 re{r.ZO1.re,      r.ZA3.re,      r.ZA5.re,      generator_share.value.re,
                         arm2.value.re, arm4.value.re, arm6.value.re, 1.0f};
  fast::Angles8 t;
  fast::angles8(im, re, t);
  double sum = t.angle[0];
  sum += t.angle[1];
  sum += t.angle[2];
  sum -= t.angle[3];
  sum -= t.angle[4];
  sum -= t.angle[5];
  sum -= t.angle[6];
  double magnitudes = 0.0, bounds = 0.0;
  for (int k = 0; k < 7; ++k) magnitudes += std::fabs(t.angle[k]), bounds += t.bound[k];
  const fast::Decision d = fast::decide(sum, 2 * (bounds + 6.0001 * fast::u * magnitudes) * (1 + 0x1p-40));
  out = d.value;
  return d.decided && generator_share.decided && arm2.decided && arm4.decided && arm6.decided;
}

}  // namespace figure_paths

float efficiency(const LadderResult& r, float RH) {
  float KPD = 0.0f;
  if (figure_paths::efficiency_fast(r, RH, KPD)) return KPD;
  return figure_paths::efficiency_extended(r, RH);
}

float phase(const LadderResult& r, float RH, Complex YG) {
  float FAZA = 0.0f;
  if (figure_paths::phase_fast(r, RH, YG, FAZA)) return FAZA;
  return figure_paths::phase_extended(r, RH, YG);
}

}  // namespace nk
