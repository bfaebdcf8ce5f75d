// The ladder evaluation for four cases side by side (numeric/fast_lanes.h): the expressions
// of the one-evaluation fast path (numeric/ladder_fast.h), in the same order, lane by lane (in the
// build for 256-bit vectors with products and sums fused, fast_lanes.h's mul_add). Built twice:
// in analysis/ladder.cc for the baseline instruction set and in analysis/ladder_wide.cc for
// processors with 256-bit vectors and fused multiply-add. Everything here has internal linkage
// and is inlined, so the two builds never share a function; the cases and results are plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "analysis/ladder.h"
#include "numeric/fast_lanes.h"

// The vectors of the lanes stay inside the inlined functions below; no calling convention ever
// passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace nk::ladder_paths {

// Cases [0, count) (count > 0) in blocks of four, results in `out`; a lane that the bound does
// not decide takes evaluate_extended.
void evaluate_blocks_portable(const LadderCase* cases, std::size_t count, LadderResult* out);
void evaluate_blocks_wide(const LadderCase* cases, std::size_t count, LadderResult* out);

}  // namespace nk::ladder_paths

namespace nk {
namespace {
// The same evaluation for N cases side by side (numeric/fast_lanes.h): the operations of
// fast_path::evaluate (numeric/ladder_fast.h), in the same order, lane by lane.
namespace lane_path {

namespace lanes = fast::lanes;

template <int N>
using Floats = lanes::Floats<N>;
template <int N>
using Mask = lanes::Mask<N>;
template <int N>
using Stored = lanes::StoredComplex<N>;

template <int N>
NK_FAST_INLINE lanes::Quotients<N> shunt_branch(Floats<N> w, Floats<N> c, Floats<N> l, Floats<N> r0) {
  const auto W = lanes::exact<N>(w), C = lanes::exact<N>(c), L = lanes::exact<N>(l), R0 = lanes::exact<N>(r0);
  const auto CW = C * W;
  const auto LCW = L * CW;
  const auto numerator = lanes::parts(lanes::Zero<N>{}, CW);
  const auto denominator = lanes::parts(lanes::constant<N>(1.0) - W * LCW, LCW * R0);
  return lanes::division(numerator, denominator);
}

template <int N>
NK_FAST_INLINE lanes::Quotients<N> series_arm(Floats<N> w, Floats<N> l, Floats<N> rl, Floats<N> c) {
  const auto W = lanes::exact<N>(w), L = lanes::exact<N>(l), RL = lanes::exact<N>(rl), C = lanes::exact<N>(c);
  const auto numerator = lanes::parts(RL, L * W);
  const auto denominator = lanes::parts(lanes::constant<N>(1.0) - W * W * L * C, W * RL * C);
  return lanes::division(numerator, denominator);
}

template <int K, int N>
NK_FAST_INLINE lanes::Quotients<N> node(lanes::Cplx<K, N> beyond, Stored<N> y) {
  const auto product = beyond * lanes::exact<N>(y);
  return lanes::division(beyond, lanes::parts(lanes::constant<N>(1.0) + product.re, product.im));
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

// W and R0 open a case, RH and YG lie within its last four floats (so that both runs of four
// below stay inside the case, whatever the size of the pointer between them).
inline constexpr std::size_t case_tail = sizeof(LadderCase) - 4 * sizeof(float);
static_assert(offsetof(LadderCase, W) == 0 && offsetof(LadderCase, R0) == sizeof(float) &&
              sizeof(LadderCase) >= 4 * sizeof(float) && offsetof(LadderCase, RH) >= case_tail &&
              offsetof(LadderCase, RH) % sizeof(float) == 0 &&
              offsetof(LadderCase, YG) == offsetof(LadderCase, RH) + sizeof(float) &&
              offsetof(LadderCase, YG) + sizeof(Complex) <= sizeof(LadderCase));

// The inputs of four cases, turned from the cases' floats into one vector per quantity.
NK_FAST_INLINE Inputs<4> read_block(const LadderCase* cases) {
  constexpr int N = 4;
  Inputs<N> in;
  // The first four and the last four floats' room of each case (W, R0 and the pointer's bytes;
  // RH and YG with the bytes before or after them), turned like the members; the columns of
  // the other bytes are not used.
  constexpr std::size_t rh = (offsetof(LadderCase, RH) - case_tail) / sizeof(float);
  Floats<N> heads[4], tails[4], head_columns[4], tail_columns[4];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    std::memcpy(&heads[i], reinterpret_cast<const char*>(&cases[i]), sizeof heads[i]);
    std::memcpy(&tails[i], reinterpret_cast<const char*>(&cases[i]) + case_tail, sizeof tails[i]);
  }
  lanes::transpose4(heads, head_columns);
  lanes::transpose4(tails, tail_columns);
  in.W = head_columns[0], in.R0 = head_columns[1];
  in.RH = tail_columns[rh], in.YG.re = tail_columns[rh + 1], in.YG.im = tail_columns[rh + 2];
  // The fifteen members of the four element sets, four at a time (members 0-3, 4-7, 8-11 and
  // 11-14), turned into one vector per member.
  constexpr std::size_t starts[4] = {0, 4, 8, 11};
  Floats<N> members[4][4];
#pragma GCC unroll 4
  for (std::size_t g = 0; g < 4; ++g) {
    Floats<N> rows[4];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < N; ++i)
      std::memcpy(&rows[i], reinterpret_cast<const char*>(cases[i].elements) + starts[g] * sizeof(float),
                  sizeof rows[i]);
    lanes::transpose4(rows, members[g]);
  }
  in.C1 = members[0][0], in.L1 = members[0][1], in.L2 = members[0][2], in.RL2 = members[0][3];
  in.C2 = members[1][0], in.C3 = members[1][1], in.L3 = members[1][2], in.L4 = members[1][3];
  in.RL4 = members[2][0], in.C4 = members[2][1], in.C5 = members[2][2], in.L5 = members[2][3];
  in.L6 = members[3][1], in.RL6 = members[3][2], in.C6 = members[3][3];
  return in;
}

// The branches and arms of a ladder without parasitics (L1 = L3 = L5 = C2 = C4 = C6 = +0, their
// bits all zero), where the extended path's quotients are exact. With L = +0 and finite W, C and
// R0 a shunt branch's divisor is
//   re: 1 - ((W W) L) C = 1 - (a zero) = 1,   im: ((W L) C) R0 = z, a zero of sign W^C^R0,
// (W W >= 0, and a finite value times a zero is a zero whose sign is the exclusive or of the
// factors' signs), its squared divisor 1 1 + z z = 1, and over the numerator 0 + j C W
//   re = (1 (+0) + z (C W)) / 1 = +0 + (a zero of sign R0) = +0,
//   im = (1 (C W) - z (+0)) / 1 = C W - (a zero of sign W^C^R0).
// C W is exact in both formats (a product of two floats has 48 significant bits and lies in
// [2^-298, 2^256]). Where it is not 0, im is C W. Where it is, its sign is that of C^W, and
// x - y of two zeros is -0 only for x = -0, y = +0: here for C^W = 1 and W^C^R0 = 0, that is
// C W = -0 and R0 of sign bit set. So im is C W + (the zero of R0's sign) in every case (x + y of
// two zeros is -0 only when both are). With C2 = +0 an arm's divisor is
//   re: 1 - (((W W) L) C) = 1,   im: (W RL) C = z, a zero of sign W^RL,
// and over RL + j L W
//   re = (1 RL + z (L W)) / 1 = RL + (a zero of sign W^RL^L^W = RL^L),
//   im = (1 (L W) - z RL) / 1 = L W - (a zero of sign W^RL^RL = W).
// Both are computed so here, RL + zero in floats (exact: RL is a float, the sum is RL or a zero
// by the rule for two zeros), L W - zero in doubles (exact), and the stored value is the one
// rounding of that exact value to float, which the conversion from double does correctly
// (subnormal results and the overflow to infinity included) as the extended store does. The
// above needs finite inputs, and a fault is the extended path's to name (with the non-finite
// values that follow it): so a lane is decided only where every one of these floats and R0 is
// finite (gather_finite in evaluate_inputs), else it takes evaluate_extended. That covers every
// non-finite input: a non-finite W or C makes C W infinite or undefined (0 times infinity
// included), a non-finite L makes L W so, a non-finite RL is Z.re itself, and R0 is tested
// itself (it enters only the zero of its sign here). A parasitic of -0 changes the signs of the
// zeros above; it takes the general quotients with the others.
template <int N>
NK_FAST_INLINE Stored<N> bare_branch(lanes::Doubles<N> W, Floats<N> c, lanes::Doubles<N> r0_zero) {
  return {Floats<N>{}, __builtin_convertvector(lanes::widen<N>(c) * W + r0_zero, Floats<N>)};
}

template <int N>
NK_FAST_INLINE Stored<N> bare_arm(lanes::Doubles<N> W, lanes::Doubles<N> w_zero, Floats<N> l, Floats<N> rl) {
  using Bits = typename lanes::V<N>::Bits;
  const Floats<N> zero =
      __builtin_bit_cast(Floats<N>, (__builtin_bit_cast(Bits, rl) ^ __builtin_bit_cast(Bits, l)) & 0x80000000u);
  return {rl + zero, __builtin_convertvector(lanes::widen<N>(l) * W - w_zero, Floats<N>)};
}

// The positions whose parasitic is +0 in every lane of every block, bit k for position k of
// L1, L3, L5, C2, C4, C6 (so bit 0 for Y1 ... bit 5 for Z6); all six: every_position.
inline constexpr unsigned every_position = 63;
template <std::size_t B>
NK_FAST_INLINE unsigned bare_positions(const Inputs<4> (&in)[B]) {
  using Bits = lanes::V<4>::Bits;
  using Halves = std::uint64_t __attribute__((vector_size(16)));
  const auto bits = [](Floats<4> x) NK_FAST_LAMBDA { return __builtin_bit_cast(Bits, x); };
  Bits any[6] = {};
#pragma GCC unroll 3
  for (std::size_t g = 0; g < B; ++g) {
    any[0] |= bits(in[g].L1), any[1] |= bits(in[g].L3), any[2] |= bits(in[g].L5);
    any[3] |= bits(in[g].C2), any[4] |= bits(in[g].C4), any[5] |= bits(in[g].C6);
  }
  unsigned positions = 0;
#pragma GCC unroll 6
  for (unsigned k = 0; k < 6; ++k) {
    const Halves halves = __builtin_bit_cast(Halves, any[k]);
    positions |= unsigned{(halves[0] | halves[1]) == 0} << k;
  }
  return positions;
}

// f(0), ..., f(G - 1), each index a constant.
template <int G, typename F>
NK_FAST_INLINE void each(F f) {
  [&f]<int... g>(std::integer_sequence<int, g...>) NK_FAST_LAMBDA { (f(std::integral_constant<int, g>{}), ...); }
  (std::make_integer_sequence<int, G>{});
}

// G blocks of four cases (cases[g][0, 4) into out[g][0, 4)), evaluated step by step side by side: the load-to-input
// reduction ZA5 -> ZA3 -> ZO1 -> KI -> MKI is a chain of divisions, each waiting for the one
// before; with the chains of G blocks interleaved the processor runs them at the same time.
// With Bare, every lane of the G blocks has all six parasitics +0 and the branches and arms take
// bare_branch and bare_arm; else, for two blocks, those of the positions in `bare`
// (bare_positions) do, the others their quotients. One or three blocks (short batches and the
// ends of long ones) take the quotients at every position when a parasitic is given somewhere:
// the mixed code for those sizes as well made a batch of nine with one parasitic faster (380
// against 463 ns) but more than doubled the time the sanitizer build takes for this file, and the
// tolerance run's batches of 72 are pairs of blocks.
template <int G, bool Bare>
NK_FAST_INLINE void evaluate_inputs(const Inputs<4> (&in)[std::size_t{G}],
                                    const LadderCase* const (&cases)[std::size_t{G}],
                                    LadderResult* const (&out)[std::size_t{G}], unsigned bare) {
  constexpr int N = 4;
  constexpr std::size_t B = G;
  Mask<N> decided[B];
  lanes::Settled<N> settled[B];
  Stored<N> Y1[B], Y3[B], Y5[B], Z2[B], Z4[B], Z6[B], ZA5[B], ZA3[B], ZO1[B], KI[B];
  lanes::Cplx<1, N> arm6_load[B], arm4_beyond[B], arm2_beyond[B];
  lanes::Floats<N> MKI[B];
  // The tests of the quotients wait: each is placed a step or two after its values, where it
  // fills the time the next division of the chain takes.
  enum Test { y1, y3, y5, z2, z4, z6, za5, za3, zo1, ki, tests };
  lanes::PendingQuotients<N> pending[B][tests];
  const auto take = [&pending](int g, Test t, const lanes::Quotients<N>& q) NK_FAST_LAMBDA {
    pending[g][t] = q.pending;
    return q.value;
  };
  const auto settle = [&pending, &settled](int g, Test t)
                          NK_FAST_LAMBDA { lanes::gather<N>(settled[g], pending[g][t]); };

  each<G>([&](auto g) NK_FAST_LAMBDA {
    decided[g] = Mask<N>{} - 1;
    settled[g] = lanes::Settled<N>{};
  });
  if constexpr (Bare) {
    each<G>([&](auto g) NK_FAST_LAMBDA {
      const Inputs<N>& x = in[g];
      const lanes::Doubles<N> W = lanes::widen<N>(x.W);
      const lanes::Doubles<N> w_zero = lanes::sign_of<N>(W);
      const lanes::Doubles<N> r0_zero = lanes::sign_of<N>(lanes::widen<N>(x.R0));
      Y1[g] = bare_branch<N>(W, x.C1, r0_zero);
      Y3[g] = bare_branch<N>(W, x.C3, r0_zero);
      Y5[g] = bare_branch<N>(W, x.C5, r0_zero);
      Z2[g] = bare_arm<N>(W, w_zero, x.L2, x.RL2);
      Z4[g] = bare_arm<N>(W, w_zero, x.L4, x.RL4);
      Z6[g] = bare_arm<N>(W, w_zero, x.L6, x.RL6);
      // Every one finite, and R0 (see bare_branch); a non-finite W makes C1 W so.
      const Floats<N> values[] = {Y1[g].im, Y3[g].im, Y5[g].im, Z2[g].re, Z2[g].im,
                                  Z4[g].re, Z4[g].im, Z6[g].re, Z6[g].im, x.R0};
#pragma GCC unroll 10
      for (const Floats<N>& v : values) lanes::gather_finite<N>(settled[g], v);
    });
  } else if (G != 2 || bare == 0) {
    each<G>([&](auto g) NK_FAST_LAMBDA {
      const Inputs<N>& x = in[g];
      Y1[g] = take(g, y1, shunt_branch<N>(x.W, x.C1, x.L1, x.R0));
      Y3[g] = take(g, y3, shunt_branch<N>(x.W, x.C3, x.L3, x.R0));
      Y5[g] = take(g, y5, shunt_branch<N>(x.W, x.C5, x.L5, x.R0));
      Z2[g] = take(g, z2, series_arm<N>(x.W, x.L2, x.RL2, x.C2));
      Z4[g] = take(g, z4, series_arm<N>(x.W, x.L4, x.RL4, x.C4));
      Z6[g] = take(g, z6, series_arm<N>(x.W, x.L6, x.RL6, x.C6));
    });
  } else if constexpr (G == 2) {
    // Some positions without their parasitic: those exact, the others by their quotients (the
    // tests of both gathered as above; the finiteness of R0 as well, which a quotient with a
    // non-finite R0 leaves undecided anyway).
    each<G>([&](auto g) NK_FAST_LAMBDA {
      const Inputs<N>& x = in[g];
      const lanes::Doubles<N> W = lanes::widen<N>(x.W);
      const lanes::Doubles<N> w_zero = lanes::sign_of<N>(W);
      const lanes::Doubles<N> r0_zero = lanes::sign_of<N>(lanes::widen<N>(x.R0));
      lanes::gather_finite<N>(settled[g], x.R0);
      const auto branch = [&](Test t, Floats<N> c, Floats<N> l) NK_FAST_LAMBDA {
        if ((bare >> t & 1u) == 0) return take(g, t, shunt_branch<N>(x.W, c, l, x.R0));
        pending[g][t] = lanes::PendingQuotients<N>{};  // never tested (settle_taken); set for the compiler's sake
        const Stored<N> y = bare_branch<N>(W, c, r0_zero);
        lanes::gather_finite<N>(settled[g], y.im);
        return y;
      };
      const auto arm = [&](Test t, Floats<N> l, Floats<N> rl, Floats<N> c) NK_FAST_LAMBDA {
        if ((bare >> t & 1u) == 0) return take(g, t, series_arm<N>(x.W, l, rl, c));
        pending[g][t] = lanes::PendingQuotients<N>{};
        const Stored<N> z = bare_arm<N>(W, w_zero, l, rl);
        lanes::gather_finite<N>(settled[g], z.re), lanes::gather_finite<N>(settled[g], z.im);
        return z;
      };
      Y1[g] = branch(y1, x.C1, x.L1);
      Y3[g] = branch(y3, x.C3, x.L3);
      Y5[g] = branch(y5, x.C5, x.L5);
      Z2[g] = arm(z2, x.L2, x.RL2, x.C2);
      Z4[g] = arm(z4, x.L4, x.RL4, x.C4);
      Z6[g] = arm(z6, x.L6, x.RL6, x.C6);
    });
  }
  // The tests of the quotients taken.
  const auto settle_taken = [&](int g, Test t) NK_FAST_LAMBDA {
    if (G != 2 || (bare >> t & 1u) == 0) settle(g, t);
  };

  // Reduction from the load towards the input; each node is stored before the next.
  each<G>([&](auto g) NK_FAST_LAMBDA {
    arm6_load[g] = lanes::cplx(lanes::exact<N>(in[g].RH) + lanes::exact<N>(Z6[g]).re,
                               lanes::constant<N>(0.0) + lanes::exact<N>(Z6[g]).im);
    ZA5[g] = take(g, za5, node(arm6_load[g], Y5[g]));
  });
  if constexpr (!Bare)
    each<G>([&](auto g) NK_FAST_LAMBDA { settle_taken(g, y1), settle_taken(g, y3), settle_taken(g, y5); });
  each<G>([&](auto g) NK_FAST_LAMBDA {
    arm4_beyond[g] = lanes::exact<N>(Z4[g]) + lanes::exact<N>(ZA5[g]);
    ZA3[g] = take(g, za3, node(arm4_beyond[g], Y3[g]));
  });
  if constexpr (!Bare)
    each<G>([&](auto g) NK_FAST_LAMBDA { settle_taken(g, z2), settle_taken(g, z4), settle_taken(g, z6); });
  each<G>([&](auto g) NK_FAST_LAMBDA {
    arm2_beyond[g] = lanes::exact<N>(Z2[g]) + lanes::exact<N>(ZA3[g]);
    ZO1[g] = take(g, zo1, node(arm2_beyond[g], Y1[g]));
  });
  each<G>([&](auto g) NK_FAST_LAMBDA { settle(g, za5); });
  each<G>([&](auto g) NK_FAST_LAMBDA {
    const auto YG_ZO1 = lanes::exact<N>(in[g].YG) * lanes::exact<N>(ZO1[g]);
    const auto generator_share = lanes::parts(lanes::constant<N>(1.0) + YG_ZO1.re, YG_ZO1.im);
    const auto numerator = lanes::exact<N>(ZO1[g]) * lanes::exact<N>(ZA3[g]) * lanes::exact<N>(ZA5[g]);
    const auto denominator = arm6_load[g] * (arm4_beyond[g] * (arm2_beyond[g] * generator_share));
    KI[g] = take(g, ki, lanes::division(numerator, denominator));
  });
  each<G>([&](auto g) NK_FAST_LAMBDA { settle(g, za3), settle(g, zo1); });
  each<G>([&](auto g) NK_FAST_LAMBDA {
    const lanes::Decided<N> modulus = lanes::decide_modulus<N>(KI[g]);
    MKI[g] = modulus.value;
    decided[g] &= modulus.decided;
  });
  each<G>([&](auto g) NK_FAST_LAMBDA { settle(g, ki); });

  each<G>([&](auto g) NK_FAST_LAMBDA {
    // The guard of KI's inputs (see above).
    using lanes::above_guard;
    decided[g] &= lanes::all_settled<N>(settled[g]);
    decided[g] &= above_guard<N>(Z2[g].re) & above_guard<N>(Z2[g].im) & above_guard<N>(Z4[g].re) &
                  above_guard<N>(Z4[g].im) & above_guard<N>(Z6[g].re) & above_guard<N>(Z6[g].im) &
                  above_guard<N>(ZA5[g].re) & above_guard<N>(ZA5[g].im) & above_guard<N>(ZA3[g].re) &
                  above_guard<N>(ZA3[g].im) & above_guard<N>(ZO1[g].re) & above_guard<N>(ZO1[g].im) &
                  above_guard<N>(in[g].YG.re) & above_guard<N>(in[g].YG.im) & above_guard<N>(in[g].RH);

    // The twenty floats of Y1 ... KI lie one after another in a result: five groups of four,
    // each turned from four vectors of the lanes into the four results' floats.
    const Floats<N> parts[5][4] = {{Y1[g].re, Y1[g].im, Y3[g].re, Y3[g].im},
                                   {Y5[g].re, Y5[g].im, Z2[g].re, Z2[g].im},
                                   {Z4[g].re, Z4[g].im, Z6[g].re, Z6[g].im},
                                   {ZA5[g].re, ZA5[g].im, ZA3[g].re, ZA3[g].im},
                                   {ZO1[g].re, ZO1[g].im, KI[g].re, KI[g].im}};
    LadderResult* block_out = out[g];
#pragma GCC unroll 5
    for (std::size_t k = 0; k < 5; ++k) {
      Floats<N> rows[4];
      lanes::transpose4(parts[k], rows);
#pragma GCC unroll 4
      for (std::size_t i = 0; i < N; ++i)
        std::memcpy(reinterpret_cast<char*>(&block_out[i]) + k * sizeof rows[i], &rows[i], sizeof rows[i]);
    }
    for (std::size_t i = 0; i < N; ++i) {
      block_out[i].MKI = MKI[g][i];
      block_out[i].fault = nullptr;
    }
    // One test for the whole block (the lanes' masks as two words), then lane by lane.
    using Halves = std::uint64_t __attribute__((vector_size(16)));
    const Halves halves = __builtin_bit_cast(Halves, decided[g]);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0}) [[unlikely]]
      for (std::size_t i = 0; i < N; ++i)
        if (decided[g][i] == 0) {
          const LadderCase& c = cases[g][i];
          block_out[i] = ladder_paths::evaluate_extended(c.W, c.R0, *c.elements, c.RH, c.YG);
        }
  });
}

// G blocks of four cases (cases[g][0, 4) into out[g][0, 4)): their inputs read, then the bare
// evaluation where no lane of any block has a parasitic, else the general one with the positions
// that have none in any lane taken exactly.
template <int G>
NK_FAST_INLINE void evaluate_group(const LadderCase* const (&cases)[std::size_t{G}],
                                   LadderResult* const (&out)[std::size_t{G}]) {
  Inputs<4> in[std::size_t{G}];
  each<G>([&](auto g) NK_FAST_LAMBDA { in[g] = read_block(cases[g]); });
  const unsigned bare = bare_positions(in);
  if (bare == every_position)
    evaluate_inputs<G, true>(in, cases, out, bare);
  else
    evaluate_inputs<G, false>(in, cases, out, bare);
}

inline constexpr int lane_count = 4;

// Room for n objects of a trivially copyable T, not initialised until constructed one by one:
// a few cases or results at a time, where zeroing whole arrays first measured a fifth of a short
// batch's time.
template <typename T, std::size_t n>
union Uninitialised {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  Uninitialised() {}  // NOLINT(modernize-use-equals-default): = default would zero the items in a value-initialisation
  T items[n];
};

// Every case of cases[0, count) (count > 0) in blocks of four, two blocks side by side (three
// or four side by side measured no faster in long batches); three side by side at the end where
// the number of blocks is odd (a block alone takes almost as long as two, bound by its chain of
// divisions: nine cases measured 0.54 against 0.60 µs as two and one), one alone only where
// there is one. The last cases are filled up to a block with copies of the last one, whose
// results are dropped.
NK_FAST_INLINE void evaluate_cases(const LadderCase* cases, std::size_t count, LadderResult* out) {
  constexpr auto n = static_cast<std::size_t>(lane_count);
  const std::size_t whole = count / n, blocks = (count + n - 1) / n;
  Uninitialised<LadderCase, n> tail;
  Uninitialised<LadderResult, n> tail_out;
  if (whole != blocks) {
    for (std::size_t k = 0; k < n; ++k)
      std::construct_at(&tail.items[k], cases[whole * n + k < count ? whole * n + k : count - 1]);
    for (std::size_t k = 0; k < n; ++k) std::construct_at(&tail_out.items[k]);
  }
  const auto in = [&](std::size_t b) { return b < whole ? cases + n * b : tail.items; };
  const auto to = [&](std::size_t b) { return b < whole ? out + n * b : tail_out.items; };
  const std::size_t pairs_end = blocks % 2 == 1 && blocks >= 3 ? blocks - 3 : blocks - blocks % 2;
  std::size_t b = 0;
  for (; b < pairs_end; b += 2) evaluate_group<2>({in(b), in(b + 1)}, {to(b), to(b + 1)});
  if (blocks - b == 3) evaluate_group<3>({in(b), in(b + 1), in(b + 2)}, {to(b), to(b + 1), to(b + 2)});
  if (blocks - b == 1) evaluate_group<1>({in(b)}, {to(b)});
  for (std::size_t k = 0; whole * n + k < count; ++k) out[whole * n + k] = tail_out.items[k];
}

}  // namespace lane_path
}  // namespace
}  // namespace nk
