// The ladder evaluation for four cases side by side (synthesis/fast_lanes.h): the operations
// of the one-evaluation fast path (analysis/ladder.cc), in the same order, lane by lane. Built
// twice: in analysis/ladder.cc for the baseline instruction set and in analysis/ladder_wide.cc
// for processors with 256-bit vectors. Everything here has internal linkage and is inlined, so
// the two builds never share a function; the cases and results are plain data.
#pragma once

#include <cstddef>
#include <cstring>

#include "analysis/ladder.h"
#include "synthesis/fast_lanes.h"

// The vectors of the lanes stay inside the inlined functions below; no calling convention ever
// passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace nk::ladder_paths {

// Cases [0, count) in blocks of four (count a multiple of four), results in `out`; a lane that
// the bound does not decide takes evaluate_extended.
void evaluate_blocks_portable(const LadderCase* cases, std::size_t count, LadderResult* out);
void evaluate_blocks_wide(const LadderCase* cases, std::size_t count, LadderResult* out);

}  // namespace nk::ladder_paths

namespace nk {
namespace {
// The same evaluation for N cases side by side (synthesis/fast_lanes.h): the operations of
// evaluate_fast, in the same order, lane by lane.
namespace lane_path {

namespace lanes = fast::lanes;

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

inline constexpr int lane_count = 4;

// Whole blocks of lane_count cases (count a multiple of it).
NK_FAST_INLINE void evaluate_blocks(const LadderCase* cases, std::size_t count, LadderResult* out) {
  for (std::size_t i = 0; i < count; i += lane_count) evaluate_block<lane_count>(cases + i, out + i);
}

}  // namespace lane_path
}  // namespace
}  // namespace nk
