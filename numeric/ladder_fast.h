// The ladder evaluation at one frequency in double (analysis/ladder.cc's evaluate_fast): the
// expressions of the extended path (ladder_paths::evaluate_extended), each with its error bound
// (numeric/fast_path.h). Everything here has internal linkage and is inlined into its caller.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/ladder.h"
#include "numeric/fast_path.h"
#include "numeric/rule.h"

namespace nk {
namespace {

// The same expressions in double, each with its error bound (numeric/fast_path.h), in the
// same operations and order, but for the shunt branch's products: C W, then L C W, formed once,
// give W^2 L C as W (L C W) and W L C R0 as (L C W) R0 (the same exact products, each of them
// three roundings deep as before; exact in both paths, a product has the same value, its sign
// that of its factors in any order). Why no product underflows (each stored input is 0 or of magnitude
// at least 2^-149; a sum of values that are multiples of 2^-k is 0 or at least 2^-k, and
// 1 - x is 0 or at least 2^-53, exact by Sterbenz' lemma when x lies in [1/2, 2]):
// - branch and arm: W L C R0 >= 2^-597, C W and L W >= 2^-299, L C W >= 2^-447,
//   1 - W^2 L C is 0 or >= 2^-53;
//   the products of the quotient are >= 2^-900;
// - node: beyond (a sum of two stored values) >= 2^-149, beyond * Y >= 2^-298, its parts
//   (sums) >= 2^-350, 1 + product.re >= 2^-53: the products of the quotient are >= 2^-500;
// - KI needs its inputs (YG, ZO1, ZA3, ZA5, Z2, Z4, Z6, RH) at 0 or above 2^-64, which the
//   evaluation checks: with 2^-64 the numerator's parts are >= 2^-300, the denominator's
//   >= 2^-540 and the products of the quotient >= 2^-845.
// The squares of each quotient's denominator may underflow; they carry an absolute term.
namespace fast_path {

using fast::Cplx;
using fast::cplx;
using fast::exact;
using fast::one;
using fast::zero;

NK_FAST_INLINE fast::ComplexDecision shunt_branch(float w, float c, float l, float r0) {
  const auto W = exact(w), C = exact(c), L = exact(l), R0 = exact(r0);
  const auto CW = C * W;
  const auto LCW = L * CW;
  const auto numerator = cplx(zero, CW);
  const auto denominator = cplx(one - W * LCW, LCW * R0);
  return fast::decide_division(numerator, denominator);
}

NK_FAST_INLINE fast::ComplexDecision series_arm(float w, float l, float rl, float c) {
  const auto W = exact(w), L = exact(l), RL = exact(rl), C = exact(c);
  const auto numerator = cplx(RL, L * W);
  const auto denominator = cplx(one - W * W * L * C, W * RL * C);
  return fast::decide_division(numerator, denominator);
}

// A shunt branch without its inductance and an arm without its capacitance (every parasitic
// +0): their values are exact, (+0, C W + the zero of R0's sign) and (RL + the zero of the sign
// of RL^L, L W - the zero of W's sign); the reasoning is at bare_branch in
// numeric/ladder_lanes.h. The sums with a zero are written as such so that the signs of zero
// come out as the extended path's.
NK_FAST_INLINE Complex bare_branch(double W, float c, double r0_zero) {
  return {0.0f, static_cast<float>(static_cast<double>(c) * W + r0_zero)};
}

NK_FAST_INLINE Complex bare_arm(double W, double w_zero, float l, float rl) {
  const float rl_zero =
      std::bit_cast<float>((std::bit_cast<std::uint32_t>(rl) ^ std::bit_cast<std::uint32_t>(l)) & 0x80000000u);
  return {rl + rl_zero, static_cast<float>(static_cast<double>(l) * W - w_zero)};
}

template <int K>
NK_FAST_INLINE fast::ComplexDecision node(Cplx<K> beyond, Complex y) {
  const auto product = beyond * exact(y);
  return fast::decide_division(beyond, cplx(one + product.re, product.im));
}

// The ladder at w in double: true when every stored value of `out` is decided (the extended
// path's); otherwise `out` is not to be used.
NK_FAST_INLINE bool evaluate(float w, float r0, const ElementSet& e, float rh, Complex yg, LadderResult& out) {
  using fast::exact;
  bool decided = true;
  const auto take = [&decided](fast::ComplexDecision d) {
    decided &= d.decided;
    return d.value;
  };
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  if ((bits(e.L1) | bits(e.L3) | bits(e.L5) | bits(e.C2) | bits(e.C4) | bits(e.C6)) == 0) {
    // No parasitic: the exact values of bare_branch and bare_arm, decided where every
    // one and R0 are finite.
    const double W = w, w_zero = std::copysign(0.0, W), r0_zero = std::copysign(0.0, static_cast<double>(r0));
    out.Y1 = bare_branch(W, e.C1, r0_zero);
    out.Y3 = bare_branch(W, e.C3, r0_zero);
    out.Y5 = bare_branch(W, e.C5, r0_zero);
    out.Z2 = bare_arm(W, w_zero, e.L2, e.RL2);
    out.Z4 = bare_arm(W, w_zero, e.L4, e.RL4);
    out.Z6 = bare_arm(W, w_zero, e.L6, e.RL6);
    const std::uint32_t largest =
        std::max({bits(out.Y1.im) & 0x7fffffffu, bits(out.Y3.im) & 0x7fffffffu, bits(out.Y5.im) & 0x7fffffffu,
                  bits(out.Z2.re) & 0x7fffffffu, bits(out.Z2.im) & 0x7fffffffu, bits(out.Z4.re) & 0x7fffffffu,
                  bits(out.Z4.im) & 0x7fffffffu, bits(out.Z6.re) & 0x7fffffffu, bits(out.Z6.im) & 0x7fffffffu,
                  bits(r0) & 0x7fffffffu});
    decided = largest < 0x7f800000u;
  } else {
    out.Y1 = take(shunt_branch(w, e.C1, e.L1, r0));
    out.Y3 = take(shunt_branch(w, e.C3, e.L3, r0));
    out.Y5 = take(shunt_branch(w, e.C5, e.L5, r0));
    out.Z2 = take(series_arm(w, e.L2, e.RL2, e.C2));
    out.Z4 = take(series_arm(w, e.L4, e.RL4, e.C4));
    out.Z6 = take(series_arm(w, e.L6, e.RL6, e.C6));
  }

  const auto arm6_load = fast::cplx(exact(rh), fast::zero) + exact(out.Z6);
  out.ZA5 = take(node(arm6_load, out.Y5));
  const auto arm4_beyond = exact(out.Z4) + exact(out.ZA5);
  out.ZA3 = take(node(arm4_beyond, out.Y3));
  const auto arm2_beyond = exact(out.Z2) + exact(out.ZA3);
  out.ZO1 = take(node(arm2_beyond, out.Y1));

  const auto YG_ZO1 = exact(yg) * exact(out.ZO1);
  const auto generator_share = fast::cplx(fast::one + YG_ZO1.re, YG_ZO1.im);
  const auto numerator = exact(out.ZO1) * exact(out.ZA3) * exact(out.ZA5);
  const auto denominator = arm6_load * (arm4_beyond * (arm2_beyond * generator_share));
  out.KI = take(fast::decide_division(numerator, denominator));
  const fast::Decision MKI = fast::decide_modulus(out.KI);
  out.MKI = MKI.value;
  out.fault = nullptr;

  // The guard, four values at a time: Z2, Z4, Z6, ZA5, ZA3 and ZO1 lie one after another in
  // the result (twelve floats), YG and RH make the fourth group.
  static_assert(offsetof(LadderResult, Z4) == offsetof(LadderResult, Z2) + sizeof(Complex) &&
                offsetof(LadderResult, Z6) == offsetof(LadderResult, Z4) + sizeof(Complex) &&
                offsetof(LadderResult, ZA5) == offsetof(LadderResult, Z6) + sizeof(Complex) &&
                offsetof(LadderResult, ZA3) == offsetof(LadderResult, ZA5) + sizeof(Complex) &&
                offsetof(LadderResult, ZO1) == offsetof(LadderResult, ZA3) + sizeof(Complex) &&
                sizeof(Complex) == 2 * sizeof(float));
  fast::FourBits group[4];
  std::memcpy(group, &out.Z2, 3 * sizeof group[0]);
  group[3] = fast::FourBits{bits(yg.re), bits(yg.im), bits(rh), bits(rh)};
  // All four tests, without a branch between them.
  const unsigned in_range = unsigned{fast::above_guard4(group[0])} & unsigned{fast::above_guard4(group[1])} &
                            unsigned{fast::above_guard4(group[2])} & unsigned{fast::above_guard4(group[3])};
  return decided && MKI.decided && in_range != 0;
}

}  // namespace fast_path

}  // namespace
}  // namespace nk
