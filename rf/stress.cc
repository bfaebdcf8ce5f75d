#include "rf/stress.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace nk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The slot of element n (1 to 6) in a figure array.
constexpr std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }

// A figure of an element as a phasor of the ladder and a factor: a voltage or a current is
// k |X|, a power k |X|^2 (X a current, k a resistance).
struct Term {
  cdouble X;
  double k = 0;
};

// The terms of every element present, from one solution of the ladder.
struct Terms {
  PerElement<Term> V_C, I_C, I_L, V_L, P_loss;
};

// Shunt branch n: Cn in series with Ln and R0*Ln, carrying I; absent without Cn.
void shunt_branch(Terms& t, int n, double w, double C, double L, double R0, cdouble I) {
  if (C == 0) return;
  const std::size_t i = slot(n);
  t.V_C[i] = Term{I, 1 / std::abs(w * C)};  // an RMS value, for a negative Cn too
  t.I_C[i] = Term{I, 1};
  const double R = R0 * L;
  if (L != 0) {
    t.I_L[i] = Term{I, 1};
    t.V_L[i] = Term{I, std::abs(cdouble{R, w * L})};
  }
  if (R != 0) t.P_loss[i] = Term{I, R};
}

// Arm n: Ln and RLn carrying I_L, shunted by Cn, with `across` between its ends. Cn's current
// is w Cn times the voltage, not the arm's current less I_L, which loses its digits when Cn
// takes a small share.
void arm(Terms& t, int n, double w, double L, double RL, double C, cdouble across, cdouble I_L) {
  if (L == 0 && RL == 0) return;  // a through connection: Cn is shorted
  const std::size_t i = slot(n);
  if (C != 0) {
    t.V_C[i] = Term{across, 1};
    t.I_C[i] = Term{across, std::abs(w * C)};
  }
  if (L != 0) {
    t.I_L[i] = Term{I_L, 1};
    t.V_L[i] = Term{across, 1};
  }
  if (RL != 0) t.P_loss[i] = Term{I_L, RL};
}

Terms terms_of(const ElementSet& e, double R0, double w, const LadderSolution& a) {
  Terms t;
  shunt_branch(t, 1, w, e.C1, e.L1, R0, a.I_shunt1);
  arm(t, 2, w, e.L2, e.RL2, e.C2, a.V1 - a.V3, a.I_L2);
  shunt_branch(t, 3, w, e.C3, e.L3, R0, a.I_shunt3);
  arm(t, 4, w, e.L4, e.RL4, e.C4, a.V3 - a.V5, a.I_L4);
  shunt_branch(t, 5, w, e.C5, e.L5, R0, a.I_shunt5);
  arm(t, 6, w, e.L6, e.RL6, e.C6, a.V5 - a.V_load, a.I_L6);
  return t;
}

LadderSolution scaled(const LadderSolution& a, double k) {
  LadderSolution s = a;
  for (cdouble* z : {&s.V1, &s.V3, &s.V5, &s.V_load, &s.I_shunt1, &s.I_shunt3, &s.I_shunt5, &s.I_arm2, &s.I_arm4,
                     &s.I_arm6, &s.I_L2, &s.I_L4, &s.I_L6, &s.I_C2, &s.I_C4, &s.I_C6, &s.I_in, &s.I_load})
    *z *= k;
  return s;
}

bool usable_power(double P) { return P > 0 && std::isfinite(P); }

// An angle in (-pi, pi], 0 for -0.
double principal(double phase) { return (phase <= -std::numbers::pi ? phase + 2 * std::numbers::pi : phase) + 0.0; }

}  // namespace

std::string_view capacitor_name(int n) {
  static constexpr std::string_view names[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
  return names[n - 1];
}

std::string_view inductor_name(int n) {
  static constexpr std::string_view names[] = {"L1", "L2", "L3", "L4", "L5", "L6"};
  return names[n - 1];
}

std::string_view loss_name(int n) {
  static constexpr std::string_view names[] = {"R0*L1", "RL2", "R0*L3", "RL4", "R0*L5", "RL6"};
  return names[n - 1];
}

Stress stress_at_power(const ElementSet& e, double R0, double RH, double w, double P) {
  Stress s;
  s.P = P;
  s.w = w;
  s.KPD = std::numeric_limits<float>::quiet_NaN();
  if (!usable_power(P)) {
    s.P = s.P_in = s.efficiency = nan;
    return s;
  }
  // Solved for 1 W into RH (|V_load|^2 / RH = 1 for an RMS load voltage) and scaled: the
  // network is linear, and a figure in range stays so on the way for any P (1e308 W, where
  // P*RH overflows, or a denormal P, whose losses would underflow).
  const LadderSolution a = solve_ladder(e, R0, RH, w, cdouble{std::sqrt(RH)});
  const double root = std::sqrt(P);
  s.at = scaled(a, root);

  const Terms t = terms_of(e, R0, w, a);
  const auto magnitudes = [root](const PerElement<Term>& terms, PerElement<double>& out) {
    for (std::size_t i = 0; i < 6; ++i)
      if (terms[i]) out[i] = root * (terms[i]->k * std::abs(terms[i]->X));
  };
  magnitudes(t.V_C, s.V_C);
  magnitudes(t.I_C, s.I_C);
  magnitudes(t.I_L, s.I_L);
  magnitudes(t.V_L, s.V_L);
  for (std::size_t i = 0; i < 6; ++i)
    if (t.P_loss[i]) s.P_loss[i] = P * (std::norm(t.P_loss[i]->X) * t.P_loss[i]->k);

  const double P_in_per_watt = (a.V1 * std::conj(a.I_in)).real();
  s.P_in = s.P * P_in_per_watt;
  s.efficiency = 1 / P_in_per_watt;
  return s;
}

Stress stress_at_power(const Design& d, double P) {
  Stress s = stress_at_power(d.outcome.elements, d.R0, d.data.RH, d.W1, P);
  s.KPD = d.outcome.KPD;
  return s;
}

Stress stress_at_power(const Design& d, const ElementSet& circuit, double P) {
  return stress_at_power(circuit, d.R0, d.data.RH, d.W1, P);
}

MismatchStress stress_under_mismatch(const ElementSet& e, double R0, double RH, double w, double P, double S) {
  MismatchStress m;
  m.VSWR = S;
  m.P = P;
  m.w = w;
  if (!usable_power(P) || !(S >= 1) || !std::isfinite(S)) {
    m.VSWR = m.gamma = m.P = nan;
    m.P_in = m.efficiency = Worst{nan, nan};
    return m;
  }
  m.gamma = (S - 1) / (S + 1);
  const double rho = m.gamma;
  // 1 - |G|^2 = 4S / (S + 1)^2, without its cancellation near |G| = 1 or an overflow for any S.
  const double transmitted = (2 / (S + 1)) * (2 / (1 + 1 / S));
  // The waves at the load against RH: the forward wave of 1 W (the load voltage sqrt(RH), its
  // current 1/sqrt(RH)) and the reflected wave of 1 W (sqrt(RH), -1/sqrt(RH): the ladder
  // solved as if the load were -RH). A load of reflection G with the forward wave a is
  // a (f + G r), and it takes |a|^2 (1 - |G|^2): a = sqrt(P / (1 - |G|^2)) for P into it.
  const LadderSolution f = solve_ladder(e, R0, RH, w, cdouble{std::sqrt(RH)});
  const LadderSolution r = solve_ladder(e, R0, -RH, w, cdouble{std::sqrt(RH)});
  const Terms tf = terms_of(e, R0, w, f);
  const Terms tr = terms_of(e, R0, w, r);
  const double a = std::sqrt(P) / std::sqrt(transmitted);
  const auto phase_of = [rho](cdouble X_f, cdouble X_r) {
    return rho == 0 ? 0.0 : principal(std::arg(X_f * std::conj(X_r)));
  };
  const auto worst = [&](const PerElement<Term>& forward, const PerElement<Term>& reflected, PerElement<Worst>& out) {
    for (std::size_t i = 0; i < 6; ++i)
      if (forward[i]) {
        const Term& tf_i = *forward[i];
        const Term& tr_i = *reflected[i];
        out[i] = Worst{a * (tf_i.k * (std::abs(tf_i.X) + rho * std::abs(tr_i.X))), phase_of(tf_i.X, tr_i.X)};
      }
  };
  worst(tf.V_C, tr.V_C, m.V_C);
  worst(tf.I_C, tr.I_C, m.I_C);
  worst(tf.I_L, tr.I_L, m.I_L);
  worst(tf.V_L, tr.V_L, m.V_L);
  for (std::size_t i = 0; i < 6; ++i)
    if (tf.P_loss[i]) {
      const Term& tf_i = *tf.P_loss[i];
      const Term& tr_i = *tr.P_loss[i];
      const double sum = std::abs(tf_i.X) + rho * std::abs(tr_i.X);
      m.P_loss[i] = Worst{P * (sum * sum * tf_i.k / transmitted), phase_of(tf_i.X, tr_i.X)};
    }

  // P_in = |a|^2 Re((V1_f + G V1_r) conj(I_f + G I_r))
  //      = |a|^2 (Re(V1_f conj I_f) + |G|^2 Re(V1_r conj I_r) + Re(G K)),
  // K = V1_r conj(I_f) + conj(V1_f) I_r; Re(G K) is greatest, |G| |K|, at arg G = -arg K.
  const double A = (f.V1 * std::conj(f.I_in)).real();
  const double C = (r.V1 * std::conj(r.I_in)).real();
  const cdouble K = r.V1 * std::conj(f.I_in) + std::conj(f.V1) * r.I_in;
  const double P_in_per_watt = (A + rho * rho * C + rho * std::abs(K)) / transmitted;
  const double phase = rho == 0 ? 0.0 : principal(-std::arg(K));
  m.P_in = Worst{P * P_in_per_watt, phase};
  m.efficiency = Worst{1 / P_in_per_watt, phase};
  return m;
}

MismatchStress stress_under_mismatch(const Design& d, double P, double S) {
  return stress_under_mismatch(d.outcome.elements, d.R0, d.data.RH, d.W1, P, S);
}

MismatchStress stress_under_mismatch(const Design& d, const ElementSet& circuit, double P, double S) {
  return stress_under_mismatch(circuit, d.R0, d.data.RH, d.W1, P, S);
}

}  // namespace nk
