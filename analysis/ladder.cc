#include "analysis/ladder.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "synthesis/fast_lanes.h"
#include "synthesis/fast_path.h"
#include "synthesis/numeric.h"

// The vectors of the lanes (synthesis/fast_lanes.h) stay inside the inlined functions of this
// file; no calling convention ever passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// The same expressions in double, each with its error bound (synthesis/fast_path.h), in the
// same operations and order. Why no product underflows (each stored input is 0 or of magnitude
// at least 2^-149; a sum of values that are multiples of 2^-k is 0 or at least 2^-k, and
// 1 - x is 0 or at least 2^-53, exact by Sterbenz' lemma when x lies in [1/2, 2]):
// - branch and arm: W L C R0 >= 2^-597, C W and L W >= 2^-299, 1 - W^2 L C is 0 or >= 2^-53;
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
  const auto numerator = cplx(zero, C * W);
  const auto denominator = cplx(one - W * W * L * C, W * L * C * R0);
  return fast::decide_division(numerator, denominator);
}

NK_FAST_INLINE fast::ComplexDecision series_arm(float w, float l, float rl, float c) {
  const auto W = exact(w), L = exact(l), RL = exact(rl), C = exact(c);
  const auto numerator = cplx(RL, L * W);
  const auto denominator = cplx(one - W * W * L * C, W * RL * C);
  return fast::decide_division(numerator, denominator);
}

template <int K>
NK_FAST_INLINE fast::ComplexDecision node(Cplx<K> beyond, Complex y) {
  const auto product = beyond * exact(y);
  return fast::decide_division(beyond, cplx(one + product.re, product.im));
}

}  // namespace fast_path

// The same evaluation for N cases side by side (synthesis/fast_lanes.h): the operations of
// evaluate_fast, in the same order, lane by lane.
namespace lane_path {

namespace lanes = fast::lanes;

// Inlined like everything that handles the lanes' vectors.
#define NK_FAST_LAMBDA __attribute__((always_inline))
template <int N>
using Floats = lanes::Floats<N>;
template <int N>
using Mask = lanes::Mask<N>;
template <int N>
using Stored = lanes::StoredComplex<N>;

template <int N>
NK_FAST_INLINE lanes::DecidedComplex<N> shunt_branch(Floats<N> w, Floats<N> c, Floats<N> l, Floats<N> r0) {
  const auto W = lanes::exact<N>(w), C = lanes::exact<N>(c), L = lanes::exact<N>(l), R0 = lanes::exact<N>(r0);
  const auto numerator = lanes::cplx(lanes::constant<N>(0.0), C * W);
  const auto denominator = lanes::cplx(lanes::constant<N>(1.0) - W * W * L * C, W * L * C * R0);
  return lanes::decide_division(numerator, denominator);
}

template <int N>
NK_FAST_INLINE lanes::DecidedComplex<N> series_arm(Floats<N> w, Floats<N> l, Floats<N> rl, Floats<N> c) {
  const auto W = lanes::exact<N>(w), L = lanes::exact<N>(l), RL = lanes::exact<N>(rl), C = lanes::exact<N>(c);
  const auto numerator = lanes::cplx(RL, L * W);
  const auto denominator = lanes::cplx(lanes::constant<N>(1.0) - W * W * L * C, W * RL * C);
  return lanes::decide_division(numerator, denominator);
}

template <int K, int N>
NK_FAST_INLINE lanes::DecidedComplex<N> node(lanes::Cplx<K, N> beyond, Stored<N> y) {
  const auto product = beyond * lanes::exact<N>(y);
  return lanes::decide_division(beyond, lanes::cplx(lanes::constant<N>(1.0) + product.re, product.im));
}

// The inputs of N cases, one vector per quantity.
template <int N>
struct Inputs {
  Floats<N> W, R0, RH;
  Stored<N> YG;
  Floats<N> C1, L1, L2, RL2, C2, C3, L3, L4, RL4, C4, C5, L5, L6, RL6, C6;
};

// The members of an element set and the stored values of a result are read and written as runs
// of floats.
static_assert(sizeof(ElementSet) == 15 * sizeof(float) && offsetof(ElementSet, C6) == 14 * sizeof(float));
static_assert(offsetof(LadderResult, Y3) == 2 * sizeof(float) && offsetof(LadderResult, Y5) == 4 * sizeof(float) &&
              offsetof(LadderResult, Z2) == 6 * sizeof(float) && offsetof(LadderResult, Z4) == 8 * sizeof(float) &&
              offsetof(LadderResult, Z6) == 10 * sizeof(float) && offsetof(LadderResult, ZA5) == 12 * sizeof(float) &&
              offsetof(LadderResult, ZA3) == 14 * sizeof(float) && offsetof(LadderResult, ZO1) == 16 * sizeof(float) &&
              offsetof(LadderResult, KI) == 18 * sizeof(float) && offsetof(LadderResult, Y1) == 0);

template <int N>
NK_FAST_INLINE void evaluate_block(const LadderCase* cases, LadderResult* out) {
  static_assert(N == 4, "the cases are read and the results written four at a time");
  Inputs<N> in;
  for (std::size_t i = 0; i < N; ++i) {
    const LadderCase& c = cases[i];
    in.W[i] = c.W, in.R0[i] = c.R0, in.RH[i] = c.RH, in.YG.re[i] = c.YG.re, in.YG.im[i] = c.YG.im;
  }
  // The fifteen members of the four element sets, four at a time (members 0-3, 4-7, 8-11 and
  // 11-14), turned into one vector per member.
  constexpr std::size_t starts[4] = {0, 4, 8, 11};
  Floats<N> members[4][4];
  for (std::size_t g = 0; g < 4; ++g) {
    Floats<N> rows[4];
    for (std::size_t i = 0; i < N; ++i)
      std::memcpy(&rows[i], reinterpret_cast<const char*>(cases[i].elements) + starts[g] * sizeof(float),
                  sizeof rows[i]);
    lanes::transpose4(rows, members[g]);
  }
  in.C1 = members[0][0], in.L1 = members[0][1], in.L2 = members[0][2], in.RL2 = members[0][3];
  in.C2 = members[1][0], in.C3 = members[1][1], in.L3 = members[1][2], in.L4 = members[1][3];
  in.RL4 = members[2][0], in.C4 = members[2][1], in.C5 = members[2][2], in.L5 = members[2][3];
  in.L6 = members[3][1], in.RL6 = members[3][2], in.C6 = members[3][3];
  Mask<N> decided = Mask<N>{} - 1;
  const auto take = [&decided](lanes::DecidedComplex<N> d) NK_FAST_LAMBDA {
    decided &= d.decided;
    return d.value;
  };
  const Stored<N> Y1 = take(shunt_branch<N>(in.W, in.C1, in.L1, in.R0));
  const Stored<N> Y3 = take(shunt_branch<N>(in.W, in.C3, in.L3, in.R0));
  const Stored<N> Y5 = take(shunt_branch<N>(in.W, in.C5, in.L5, in.R0));
  const Stored<N> Z2 = take(series_arm<N>(in.W, in.L2, in.RL2, in.C2));
  const Stored<N> Z4 = take(series_arm<N>(in.W, in.L4, in.RL4, in.C4));
  const Stored<N> Z6 = take(series_arm<N>(in.W, in.L6, in.RL6, in.C6));

  const auto arm6_load = lanes::cplx(lanes::exact<N>(in.RH), lanes::constant<N>(0.0)) + lanes::exact<N>(Z6);
  const Stored<N> ZA5 = take(node(arm6_load, Y5));
  const auto arm4_beyond = lanes::exact<N>(Z4) + lanes::exact<N>(ZA5);
  const Stored<N> ZA3 = take(node(arm4_beyond, Y3));
  const auto arm2_beyond = lanes::exact<N>(Z2) + lanes::exact<N>(ZA3);
  const Stored<N> ZO1 = take(node(arm2_beyond, Y1));

  const auto YG_ZO1 = lanes::exact<N>(in.YG) * lanes::exact<N>(ZO1);
  const auto generator_share = lanes::cplx(lanes::constant<N>(1.0) + YG_ZO1.re, YG_ZO1.im);
  const auto numerator = lanes::exact<N>(ZO1) * lanes::exact<N>(ZA3) * lanes::exact<N>(ZA5);
  const auto denominator = arm6_load * (arm4_beyond * (arm2_beyond * generator_share));
  const Stored<N> KI = take(lanes::decide_division(numerator, denominator));
  const lanes::Decided<N> MKI = lanes::decide_modulus<N>(KI);
  decided &= MKI.decided;

  // The guard of KI's inputs (see above).
  using lanes::above_guard;
  decided &= above_guard<N>(Z2.re) & above_guard<N>(Z2.im) & above_guard<N>(Z4.re) & above_guard<N>(Z4.im) &
             above_guard<N>(Z6.re) & above_guard<N>(Z6.im) & above_guard<N>(ZA5.re) & above_guard<N>(ZA5.im) &
             above_guard<N>(ZA3.re) & above_guard<N>(ZA3.im) & above_guard<N>(ZO1.re) & above_guard<N>(ZO1.im) &
             above_guard<N>(in.YG.re) & above_guard<N>(in.YG.im) & above_guard<N>(in.RH);

  // The twenty floats of Y1 ... KI lie one after another in a result: five groups of four,
  // each turned from four vectors of the lanes into the four results' floats.
  const Floats<N> parts[5][4] = {{Y1.re, Y1.im, Y3.re, Y3.im},
                                 {Y5.re, Y5.im, Z2.re, Z2.im},
                                 {Z4.re, Z4.im, Z6.re, Z6.im},
                                 {ZA5.re, ZA5.im, ZA3.re, ZA3.im},
                                 {ZO1.re, ZO1.im, KI.re, KI.im}};
  for (std::size_t g = 0; g < 5; ++g) {
    Floats<N> rows[4];
    lanes::transpose4(parts[g], rows);
    for (std::size_t i = 0; i < N; ++i)
      std::memcpy(reinterpret_cast<char*>(&out[i]) + g * sizeof rows[i], &rows[i], sizeof rows[i]);
  }
  for (std::size_t i = 0; i < N; ++i) {
    out[i].MKI = MKI.value[i];
    out[i].fault = nullptr;
    if (decided[i] == 0) {
      const LadderCase& c = cases[i];
      out[i] = ladder_paths::evaluate_extended(c.W, c.R0, *c.elements, c.RH, c.YG);
    }
  }
}

// Blocks of N cases; the last one filled up with copies of the last case, whose results are
// dropped.
template <int N>
NK_FAST_INLINE void evaluate_all(const LadderCase* cases, std::size_t count, LadderResult* out) {
  constexpr auto n = static_cast<std::size_t>(N);
  std::size_t i = 0;
  for (; i + n <= count; i += n) evaluate_block<N>(cases + i, out + i);
  if (i == count) return;
  LadderCase tail[n];
  LadderResult results[n];
  for (std::size_t k = 0; k < n; ++k) tail[k] = cases[i + k < count ? i + k : count - 1];
  evaluate_block<N>(tail, results);
  for (std::size_t k = 0; i + k < count; ++k) out[i + k] = results[k];
}

constexpr int lane_count = 4;

void evaluate_portable(const LadderCase* cases, std::size_t count, LadderResult* out) {
  evaluate_all<lane_count>(cases, count, out);
}

#if defined(__x86_64__)
// The same code for processors with 256-bit vectors: the same operations on the same lanes, so
// the same bits (the instruction set adds no fused operations: contraction is off).
[[gnu::target("avx2")]] void evaluate_wide(const LadderCase* cases, std::size_t count, LadderResult* out) {
  evaluate_all<lane_count>(cases, count, out);
}
bool have_wide() { return __builtin_cpu_supports("avx2") != 0; }
#endif

}  // namespace lane_path
}  // namespace

namespace ladder_paths {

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
  using fast::exact;
  bool decided = true;
  const auto take = [&decided](fast::ComplexDecision d) {
    decided &= d.decided;
    return d.value;
  };
  out.Y1 = take(fast_path::shunt_branch(w, e.C1, e.L1, r0));
  out.Y3 = take(fast_path::shunt_branch(w, e.C3, e.L3, r0));
  out.Y5 = take(fast_path::shunt_branch(w, e.C5, e.L5, r0));
  out.Z2 = take(fast_path::series_arm(w, e.L2, e.RL2, e.C2));
  out.Z4 = take(fast_path::series_arm(w, e.L4, e.RL4, e.C4));
  out.Z6 = take(fast_path::series_arm(w, e.L6, e.RL6, e.C6));

  const auto arm6_load = fast::cplx(exact(rh), fast::zero) + exact(out.Z6);
  out.ZA5 = take(fast_path::node(arm6_load, out.Y5));
  const auto arm4_beyond = exact(out.Z4) + exact(out.ZA5);
  out.ZA3 = take(fast_path::node(arm4_beyond, out.Y3));
  const auto arm2_beyond = exact(out.Z2) + exact(out.ZA3);
  out.ZO1 = take(fast_path::node(arm2_beyond, out.Y1));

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
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  group[3] = fast::FourBits{bits(yg.re), bits(yg.im), bits(rh), bits(rh)};
  const bool in_range = fast::above_guard4(group[0]) & fast::above_guard4(group[1]) & fast::above_guard4(group[2]) &
                        fast::above_guard4(group[3]);
  return decided && MKI.decided && in_range;
}

void evaluate_ladders_portable(std::span<const LadderCase> cases, std::span<LadderResult> out) {
  const std::size_t count = cases.size() < out.size() ? cases.size() : out.size();
  if (count != 0) lane_path::evaluate_portable(cases.data(), count, out.data());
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
#if defined(__x86_64__)
  if (lane_path::have_wide())
    lane_path::evaluate_wide(cases.data(), count, out.data());
  else
    lane_path::evaluate_portable(cases.data(), count, out.data());
#else
  // Elsewhere (WebAssembly) one at a time: there the lanes, even with WebAssembly's SIMD
  // extension, measured no faster than single evaluations.
  for (std::size_t i = 0; i < count; ++i) {
    const LadderCase& c = cases[i];
    out[i] = evaluate_ladder(c.W, c.R0, *c.elements, c.RH, c.YG);
  }
#endif
}

void evaluate_ladder(std::span<const float> W, float R0, const ElementSet& elements, float RH, Complex YG,
                     std::span<LadderResult> out) {
  constexpr std::size_t chunk = 32;
  LadderCase cases[chunk];
  for (std::size_t start = 0; start < W.size() && start < out.size(); start += chunk) {
    std::size_t n = 0;
    for (; n < chunk && start + n < W.size() && start + n < out.size(); ++n)
      cases[n] = LadderCase{W[start + n], R0, &elements, RH, YG};
    evaluate_ladders(std::span<const LadderCase>(cases, n), out.subspan(start, n));
  }
}

}  // namespace nk
