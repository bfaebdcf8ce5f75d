// A second solution of the ladder for the stress tests, by nodal analysis and nothing of
// rf/network: every element its own branch between two nodes (a capacitor; a coil, its
// inductance with its loss resistance in series; the load), the node voltages by Gaussian
// elimination of the admittance matrix for a unit current into node 1, then scaled so that the
// load, of any impedance, takes the power P. Every figure an RMS value.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/element_set.h"

namespace nk::testing {

using cplx = std::complex<double>;
using NodalFigures = std::array<std::optional<double>, 6>;

struct NodalStress {
  NodalFigures V_C, I_C, I_L, V_L, P_loss;  // index n - 1: element n, as in rf/stress.h
  double P_in = 0;                          // into node 1
  double P_load = 0;                        // into the load: P, as asked
};

// The stress of the ladder `e` (R0*Ln in series with each shunt inductance, RLn with each arm's)
// at w, loaded by ZL taking P.
inline NodalStress nodal_stress(const ElementSet& e, double R0, cplx ZL, double w, double P) {
  // Nodes: 0 ground, 1 node 1, 2 node 3, 3 node 5, 4 the load end, 5 6 7 inside shunt branches
  // 1 3 5 (between Cn and its coil). A coil of zero impedance joins its two nodes into one.
  std::array<int, 8> same{0, 1, 2, 3, 4, 5, 6, 7};
  const auto root = [&same](int n) {
    while (same[static_cast<std::size_t>(n)] != n) n = same[static_cast<std::size_t>(n)];
    return n;
  };
  const auto join = [&](int a, int b) {
    const int ra = root(a), rb = root(b);
    if (ra != rb) same[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
  };
  struct Branch {
    int a, b;
    cplx Y;
  };
  std::vector<Branch> branches;
  struct Shunt {
    double C, L;
  };
  struct Arm {
    double L, RL, C;
  };
  const std::array<Shunt, 3> shunts{{{e.C1, e.L1}, {e.C3, e.L3}, {e.C5, e.L5}}};
  const std::array<Arm, 3> arms{{{e.L2, e.RL2, e.C2}, {e.L4, e.RL4, e.C4}, {e.L6, e.RL6, e.C6}}};
  for (int k = 0; k < 3; ++k) {
    const Shunt& s = shunts[static_cast<std::size_t>(k)];
    if (s.C != 0 && cplx{R0 * s.L, w * s.L} == cplx{0}) join(5 + k, 0);
    const Arm& a = arms[static_cast<std::size_t>(k)];
    if (cplx{a.RL, w * a.L} == cplx{0}) join(1 + k, 2 + k);
  }
  for (int k = 0; k < 3; ++k) {
    const Shunt& s = shunts[static_cast<std::size_t>(k)];
    if (s.C != 0) {
      branches.push_back({1 + k, 5 + k, cplx{0, w * s.C}});
      const cplx coil{R0 * s.L, w * s.L};
      if (coil != cplx{0}) branches.push_back({5 + k, 0, 1.0 / coil});
    }
    const Arm& a = arms[static_cast<std::size_t>(k)];
    const cplx coil{a.RL, w * a.L};
    if (coil != cplx{0}) {
      branches.push_back({1 + k, 2 + k, 1.0 / coil});
      if (a.C != 0) branches.push_back({1 + k, 2 + k, cplx{0, w * a.C}});
    }
  }
  branches.push_back({4, 0, 1.0 / ZL});

  // The unknowns: the nodes that some branch meets and that are their own root, ground left out.
  std::array<bool, 8> met{};
  for (const Branch& b : branches) met[static_cast<std::size_t>(root(b.a))] = met[static_cast<std::size_t>(root(b.b))] = true;
  std::array<int, 8> index{};
  int count = 0;
  for (int n = 1; n < 8; ++n) index[static_cast<std::size_t>(n)] = root(n) == n && met[static_cast<std::size_t>(n)] ? count++ : -1;
  const auto unknown = [&](int n) { return root(n) == 0 ? -1 : index[static_cast<std::size_t>(root(n))]; };
  const auto size = static_cast<std::size_t>(count);
  std::vector<std::vector<cplx>> A(size, std::vector<cplx>(size + 1, 0.0));
  for (const Branch& b : branches) {
    const int i = unknown(b.a), j = unknown(b.b);
    if (i >= 0) A[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] += b.Y;
    if (j >= 0) A[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)] += b.Y;
    if (i >= 0 && j >= 0) {
      A[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] -= b.Y;
      A[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] -= b.Y;
    }
  }
  A[static_cast<std::size_t>(unknown(1))][size] = 1.0;  // 1 A into node 1
  for (std::size_t c = 0; c < size; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < size; ++r)
      if (std::abs(A[r][c]) > std::abs(A[pivot][c])) pivot = r;
    std::swap(A[c], A[pivot]);
    for (std::size_t r = 0; r < size; ++r)
      if (r != c) {
        const cplx k = A[r][c] / A[c][c];
        for (std::size_t j = c; j <= size; ++j) A[r][j] -= k * A[c][j];
      }
  }
  const auto V = [&](int n) {
    const int i = unknown(n);
    return i < 0 ? cplx{0} : A[static_cast<std::size_t>(i)][size] / A[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
  };
  // Scaled so that the load takes P.
  const cplx I_load = V(4) / ZL;
  const double scale = std::sqrt(P / (std::norm(I_load) * ZL.real()));

  NodalStress out;
  out.P_in = (V(1) * scale).real() * scale;  // Re(V1 conj(I)), I = scale A into node 1
  out.P_load = std::norm(I_load * scale) * ZL.real();
  for (int k = 0; k < 3; ++k) {
    const Shunt& s = shunts[static_cast<std::size_t>(k)];
    const std::size_t n = 2 * static_cast<std::size_t>(k);  // shunt branch 2k + 1
    if (s.C != 0) {
      const cplx across = (V(1 + k) - V(5 + k)) * scale;
      out.V_C[n] = std::abs(across);
      out.I_C[n] = std::abs(across * cplx{0, w * s.C});
      if (s.L != 0) {
        const cplx coil{R0 * s.L, w * s.L};
        const cplx I = V(5 + k) * scale / coil;
        out.I_L[n] = std::abs(I);
        out.V_L[n] = std::abs(V(5 + k) * scale);
        out.P_loss[n] = std::norm(I) * coil.real();
      }
    }
    const Arm& a = arms[static_cast<std::size_t>(k)];
    const std::size_t m = n + 1;  // arm 2k + 2
    const cplx coil{a.RL, w * a.L};
    if (coil == cplx{0}) continue;
    const cplx across = (V(1 + k) - V(2 + k)) * scale;
    if (a.C != 0) {
      out.V_C[m] = std::abs(across);
      out.I_C[m] = std::abs(across * cplx{0, w * a.C});
    }
    const cplx I = across / coil;
    if (a.L != 0) {
      out.I_L[m] = std::abs(I);
      out.V_L[m] = std::abs(across);
    }
    if (a.RL != 0) out.P_loss[m] = std::norm(I) * a.RL;
  }
  return out;
}

// The load of reflection G against RH.
inline cplx load_of(double RH, cplx G) { return RH * (1.0 + G) / (1.0 - G); }

}  // namespace nk::testing
