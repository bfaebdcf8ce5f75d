// An independent solution of the ladder for the tests: nodal analysis of the circuit as an
// engineer would draw it, in long double, by Gaussian elimination on the node admittance
// matrix. It shares no code with the engine's evaluation (the reduction from the load) nor with
// the chain matrices of rf/.
//
// Circuit: node 1 (the generator) - arm 2 - node 3 - arm 4 - node 5 - arm 6 - node 7 - RH to
// ground; shunt branch n from node n to ground (Cn in series with its parasitic Ln and the loss
// R0 Ln), arm n between its nodes (Ln in series with RLn, shunted by the parasitic Cn). An arm
// with Ln = RLn = 0 is a wire: its two nodes are one. The generator's YG across node 1.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>

#include "analysis/element_set.h"

namespace nk::testing {

using lcomplex = std::complex<long double>;

struct NodalInput {
  lcomplex Z;  // at node 1, without the generator's YG
  lcomplex Z_seen;  // with j Im(YG) across it: what the generator's source sees apart from Re(YG)
  lcomplex KI;      // the load current over the generator's source current
};

inline NodalInput nodal_input(const ElementSet& e, long double R0, long double RH, std::complex<long double> YG,
                              long double w) {
  const lcomplex j{0, 1};
  // Node numbers 0..3 for nodes 1, 3, 5, 7, merged where an arm is a wire.
  std::array<std::size_t, 4> node{0, 1, 2, 3};
  const std::array<std::pair<long double, long double>, 3> arm_L{
      {{e.L2, e.RL2}, {e.L4, e.RL4}, {e.L6, e.RL6}}};
  std::size_t count = 1;
  for (std::size_t k = 0; k < 3; ++k) {
    const bool wire = arm_L[k].first == 0 && arm_L[k].second == 0;
    node[k + 1] = wire ? node[k] : count++;
  }
  std::array<std::array<lcomplex, 4>, 4> Y{};
  const auto shunt = [&](std::size_t n, long double C, long double L) {
    if (C == 0) return;
    Y[n][n] += 1.0L / (1.0L / (j * w * C) + j * w * L + R0 * L);
  };
  const auto arm = [&](std::size_t a, std::size_t b, long double L, long double RL, long double C) {
    if (a == b) return;
    const lcomplex y = 1.0L / (RL + j * w * L) + j * w * C;
    Y[a][a] += y;
    Y[b][b] += y;
    Y[a][b] -= y;
    Y[b][a] -= y;
  };
  shunt(node[0], e.C1, e.L1);
  shunt(node[1], e.C3, e.L3);
  shunt(node[2], e.C5, e.L5);
  arm(node[0], node[1], e.L2, e.RL2, e.C2);
  arm(node[1], node[2], e.L4, e.RL4, e.C4);
  arm(node[2], node[3], e.L6, e.RL6, e.C6);
  Y[node[3]][node[3]] += 1.0L / RH;
  // A current of 1 A into node 1: V = Y^-1 (1, 0, ...); Z = V1.
  std::array<lcomplex, 4> I{};
  I[0] = 1;
  const std::size_t n = count;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(Y[r][c]) > std::abs(Y[pivot][c])) pivot = r;
    std::swap(Y[c], Y[pivot]);
    std::swap(I[c], I[pivot]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const lcomplex f = Y[r][c] / Y[c][c];
      for (std::size_t k = c; k < n; ++k) Y[r][k] -= f * Y[c][k];
      I[r] -= f * I[c];
    }
  }
  std::array<lcomplex, 4> V{};
  for (std::size_t r = n; r-- > 0;) {
    lcomplex s = I[r];
    for (std::size_t k = r + 1; k < n; ++k) s -= Y[r][k] * V[k];
    V[r] = s / Y[r][r];
  }
  NodalInput out;
  out.Z = V[0];
  out.Z_seen = 1.0L / (1.0L / V[0] + j * YG.imag());
  // The source current is the 1 A into the network and what YG takes: KI = I(RH) / that.
  out.KI = V[node[3]] / RH / (1.0L + YG * V[0]);
  return out;
}

// The VSWR of Z against the real R.
inline long double vswr_of(lcomplex Z, long double R) {
  const long double m = std::abs((Z - R) / (Z + R));
  return (1 + m) / (1 - m);
}

// At F1, 2 pi F1 and R0 = 2 pi F1 / Q computed here.
inline NodalInput nodal_at_F1(const ElementSet& e, float F1, float Q, float RH, std::complex<float> YG,
                              long double harmonic = 1) {
  const long double w = 2 * std::numbers::pi_v<long double> * F1;
  return nodal_input(e, w / Q, RH, {YG.real(), YG.imag()}, harmonic * w);
}

}  // namespace nk::testing
