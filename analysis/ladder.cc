#include "analysis/ladder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

#include "numeric/cpu.h"
#include "numeric/fast_path.h"
#include "numeric/ladder_fast.h"
#include "numeric/ladder_lanes.h"
#include "numeric/rule.h"

namespace nk {
namespace {

// Admittance of a shunt branch, C in series with L and its loss R0 * L:
//   j W C / ((1 - W^2 L C) + j W L C R0).
// The numerator is 0 + j C W, so a branch with C = 0 gives exactly zero whatever L is.
ExtComplex shunt_branch(Single W, Single C, Single L, Single R0) {
  const ExtComplex numerator{0, C * W};
  const ExtComplex denominator{1 - W * W * L * C, W * L * C * R0};
  return numerator / denominator;
}

// Impedance of a series arm, L with its loss RL, shunted by C:
//   (RL + j W L) / ((1 - W^2 L C) + j W RL C).
// An arm with L = RL = 0 gives exactly zero whatever C is.
ExtComplex series_arm(Single W, Single L, Single RL, Single C) {
  const ExtComplex numerator{RL, L * W};
  const ExtComplex denominator{1 - W * W * L * C, W * RL * C};
  return numerator / denominator;
}

// The impedance at a shunt node towards the load: the admittance Y in parallel with the
// impedance `beyond` (an arm plus what lies behind it), as beyond / (1 + beyond * Y).
ExtComplex node(ExtComplex beyond, ExtComplex Y) {
  const ExtComplex product = beyond * Y;
  return beyond / ExtComplex{1 + product.re, product.im};
}

}  // namespace

namespace ladder_paths {

void evaluate_blocks_portable(const LadderCase* cases, std::size_t count, LadderResult* out) {
  lane_path::evaluate_cases(cases, count, out);
}

LadderResult evaluate_extended(float w, float r0, const ElementSet& e, float rh, Complex yg) {
  const Single W = w, R0 = r0, RH = rh;
  const ExtComplex YG = yg;
  FaultWatch watch;
  LadderResult out;

  out.Y1 = watch.keep("Y1", shunt_branch(W, e.C1, e.L1, R0));
  out.Y3 = watch.keep("Y3", shunt_branch(W, e.C3, e.L3, R0));
  out.Y5 = watch.keep("Y5", shunt_branch(W, e.C5, e.L5, R0));
  out.Z2 = watch.keep("Z2", series_arm(W, e.L2, e.RL2, e.C2));
  out.Z4 = watch.keep("Z4", series_arm(W, e.L4, e.RL4, e.C4));
  out.Z6 = watch.keep("Z6", series_arm(W, e.L6, e.RL6, e.C6));

  // Reduction from the load towards the input; each node is stored before the next.
  const ExtComplex arm6_load = ExtComplex{RH, 0} + out.Z6;
  out.ZA5 = watch.keep("ZA5", node(arm6_load, out.Y5));
  const ExtComplex arm4_beyond = out.Z4 + out.ZA5;
  out.ZA3 = watch.keep("ZA3", node(arm4_beyond, out.Y3));
  const ExtComplex arm2_beyond = out.Z2 + out.ZA3;
  out.ZO1 = watch.keep("ZO1", node(arm2_beyond, out.Y1));

  // KI = (ZO1 ZA3) ZA5 / ((RH + Z6) ((Z4 + ZA5) ((Z2 + ZA3) (1 + YG ZO1)))), in extended
  // precision throughout, one quotient at the end.
  const ExtComplex YG_ZO1 = YG * out.ZO1;
  const ExtComplex generator_share{1 + YG_ZO1.re, YG_ZO1.im};
  const ExtComplex numerator = out.ZO1 * out.ZA3 * out.ZA5;
  const ExtComplex denominator = arm6_load * (arm4_beyond * (arm2_beyond * generator_share));
  out.KI = watch.keep("KI", numerator / denominator);
  out.MKI = watch.keep("MKI", modulus(out.KI)).value();

  out.fault = watch.fault();
  return out;
}

bool evaluate_fast(float w, float r0, const ElementSet& e, float rh, Complex yg, LadderResult& out) {
  return fast_path::evaluate(w, r0, e, rh, yg, out);
}

void evaluate_ladders_portable(std::span<const LadderCase> cases, std::span<LadderResult> out) {
  const std::size_t count = cases.size() < out.size() ? cases.size() : out.size();
  if (count != 0) evaluate_blocks_portable(cases.data(), count, out.data());
}

}  // namespace ladder_paths

LadderResult evaluate_ladder(float w, float r0, const ElementSet& e, float rh, Complex yg) {
  LadderResult out;
  if (ladder_paths::evaluate_fast(w, r0, e, rh, yg, out)) return out;
  return ladder_paths::evaluate_extended(w, r0, e, rh, yg);
}

void evaluate_ladders(std::span<const LadderCase> cases, std::span<LadderResult> out) {
  const std::size_t count = cases.size() < out.size() ? cases.size() : out.size();
  if (count == 0) return;
#if NK_WIDE_VECTORS
  if (cpu::wide_vectors()) return ladder_paths::evaluate_blocks_wide(cases.data(), count, out.data());
#endif
#if defined(__x86_64__)
  ladder_paths::evaluate_blocks_portable(cases.data(), count, out.data());
#else
  // Elsewhere (WebAssembly) one at a time: there the lanes, even with WebAssembly's SIMD
  // extension, measured no faster than single evaluations.
  for (std::size_t i = 0; i < count; ++i) {
    const LadderCase& c = cases[i];
    if (!ladder_paths::evaluate_fast(c.W, c.R0, *c.elements, c.RH, c.YG, out[i]))
      out[i] = ladder_paths::evaluate_extended(c.W, c.R0, *c.elements, c.RH, c.YG);
  }
#endif
}

void evaluate_ladder(std::span<const float> W, float R0, const ElementSet& elements, float RH, Complex YG,
                     std::span<LadderResult> out) {
  constexpr std::size_t chunk = 32;
  lane_path::Uninitialised<LadderCase, chunk> cases;
  for (std::size_t start = 0; start < W.size() && start < out.size(); start += chunk) {
    std::size_t n = 0;
    for (; n < chunk && start + n < W.size() && start + n < out.size(); ++n)
      std::construct_at(&cases.items[n], LadderCase{W[start + n], R0, &elements, RH, YG});
    evaluate_ladders(std::span<const LadderCase>(cases.items, n), out.subspan(start, n));
  }
}

}  // namespace nk
