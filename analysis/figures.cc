#include "analysis/figures.h"

#include <cmath>
#include <cstdint>

#include "numeric/cpu.h"
#include "numeric/fast_path.h"
#include "numeric/figures_fast.h"

namespace nk {
namespace figure_paths {

float efficiency_extended(const LadderResult& r, float rh) {
  const Single RH = rh;
  const ExtComplex Z2 = r.Z2, Z4 = r.Z4, Z6 = r.Z6, ZA3 = r.ZA3, ZA5 = r.ZA5;
  const ext numerator = (ZA3.re * ZA5.re) * RH;
  const ext denominator = ((RH + Z6.re) * (Z2.re + ZA3.re)) * (Z4.re + ZA5.re);
  return store(numerator / denominator).value();
}

bool efficiency_fast(const LadderResult& r, float rh, float& out) { return efficiency_in_double(r, rh, out); }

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

bool phase_fast_portable(const LadderResult& r, float rh, Complex yg, float& out) {
  return phase_fast_inline(r, rh, yg, out);
}

bool phase_fast(const LadderResult& r, float rh, Complex yg, float& out) {
#if NK_WIDE_VECTORS
  if (cpu::wide_vectors()) return phase_fast_wide(r, rh, yg, out);
#endif
  return phase_fast_inline(r, rh, yg, out);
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

void phases(std::span<const LadderResult> rows, float RH, Complex YG, std::span<float> FAZA) {
#if NK_WIDE_VECTORS
  if (cpu::wide_vectors()) return figure_paths::phases_wide(rows, RH, YG, FAZA);
#endif
  figure_paths::phases_inline(rows, RH, YG, FAZA);
}

}  // namespace nk
