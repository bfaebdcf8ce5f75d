#include "rf/stress.h"

#include <cmath>
#include <limits>

namespace nk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The slot of element n (1 to 6) in a figure array.
constexpr std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }

// The figures of a branch come from the solution for 1 W into RH (`I` its current there) and
// are scaled to the power P: a voltage or a current by root = sqrt(P), a power by P.

// Shunt branch n: Cn in series with Ln and R0*Ln, carrying I; absent without Cn.
void shunt_branch(Stress& s, int n, double C, double L, double R0, cdouble I, double root) {
  if (C == 0) return;
  const double current = std::abs(I);
  s.V_C[slot(n)] = root * (current / std::abs(s.w * C));  // an RMS value, for a negative Cn too
  if (L != 0) s.I_L[slot(n)] = root * current;
  const double R = R0 * L;
  if (R != 0) s.P_loss[slot(n)] = s.P * (std::norm(I) * R);
}

// Arm n: Ln and RLn carrying I_L, shunted by Cn, with `across` between its ends.
void arm(Stress& s, int n, double L, double RL, double C, cdouble across, cdouble I_L, double root) {
  if (L == 0 && RL == 0) return;  // a through connection: Cn is shorted
  if (C != 0) s.V_C[slot(n)] = root * std::abs(across);
  if (L != 0) s.I_L[slot(n)] = root * std::abs(I_L);
  if (RL != 0) s.P_loss[slot(n)] = s.P * (std::norm(I_L) * RL);
}

LadderSolution scaled(const LadderSolution& a, double k) {
  LadderSolution s = a;
  for (cdouble* z : {&s.V1, &s.V3, &s.V5, &s.V_load, &s.I_shunt1, &s.I_shunt3, &s.I_shunt5, &s.I_arm2, &s.I_arm4,
                     &s.I_arm6, &s.I_L2, &s.I_L4, &s.I_L6, &s.I_C2, &s.I_C4, &s.I_C6, &s.I_in, &s.I_load})
    *z *= k;
  return s;
}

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
  if (!(P > 0) || !std::isfinite(P)) {
    s.P = s.P_in = s.efficiency = nan;
    return s;
  }
  // Solved for 1 W into RH (|V_load|^2 / RH = 1 for an RMS load voltage) and scaled: the
  // network is linear, and a figure in range stays so on the way for any P (1e308 W, where
  // P*RH overflows, or a denormal P, whose losses would underflow).
  const LadderSolution a = solve_ladder(e, R0, RH, w, cdouble{std::sqrt(RH)});
  const double root = std::sqrt(P);
  s.at = scaled(a, root);

  shunt_branch(s, 1, e.C1, e.L1, R0, a.I_shunt1, root);
  arm(s, 2, e.L2, e.RL2, e.C2, a.V1 - a.V3, a.I_L2, root);
  shunt_branch(s, 3, e.C3, e.L3, R0, a.I_shunt3, root);
  arm(s, 4, e.L4, e.RL4, e.C4, a.V3 - a.V5, a.I_L4, root);
  shunt_branch(s, 5, e.C5, e.L5, R0, a.I_shunt5, root);
  arm(s, 6, e.L6, e.RL6, e.C6, a.V5 - a.V_load, a.I_L6, root);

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

}  // namespace nk
