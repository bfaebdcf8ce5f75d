#include "rf/stress.h"

#include <cmath>
#include <limits>

namespace nk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The slot of element n (1 to 6) in a figure array.
constexpr std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }

// Shunt branch n: Cn in series with Ln and R0*Ln, carrying I; absent without Cn.
void shunt_branch(Stress& s, int n, double C, double L, double R0, cdouble I) {
  if (C == 0) return;
  const double current = std::abs(I);
  s.V_C[slot(n)] = current / std::abs(s.w * C);  // an RMS value, for a negative Cn too
  if (L != 0) s.I_L[slot(n)] = current;
  const double R = R0 * L;
  if (R != 0) s.P_loss[slot(n)] = std::norm(I) * R;
}

// Arm n: Ln and RLn carrying I_L, shunted by Cn, with `across` between its ends.
void arm(Stress& s, int n, double L, double RL, double C, cdouble across, cdouble I_L) {
  if (L == 0 && RL == 0) return;  // a through connection: Cn is shorted
  if (C != 0) s.V_C[slot(n)] = std::abs(across);
  if (L != 0) s.I_L[slot(n)] = std::abs(I_L);
  if (RL != 0) s.P_loss[slot(n)] = std::norm(I_L) * RL;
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
  // |V_load|^2 / RH = P for an RMS load voltage.
  s.at = solve_ladder(e, R0, RH, w, cdouble{std::sqrt(P * RH)});
  const LadderSolution& a = s.at;

  shunt_branch(s, 1, e.C1, e.L1, R0, a.I_shunt1);
  arm(s, 2, e.L2, e.RL2, e.C2, a.V1 - a.V3, a.I_L2);
  shunt_branch(s, 3, e.C3, e.L3, R0, a.I_shunt3);
  arm(s, 4, e.L4, e.RL4, e.C4, a.V3 - a.V5, a.I_L4);
  shunt_branch(s, 5, e.C5, e.L5, R0, a.I_shunt5);
  arm(s, 6, e.L6, e.RL6, e.C6, a.V5 - a.V_load, a.I_L6);

  s.P_in = (a.V1 * std::conj(a.I_in)).real();
  s.efficiency = s.P / s.P_in;
  return s;
}

Stress stress_at_power(const Design& d, double P) {
  Stress s = stress_at_power(d.outcome.elements, d.R0, d.data.RH, d.W1, P);
  s.KPD = d.outcome.KPD;
  return s;
}

void write_stress_json(json::Writer& out, const Stress& s) {
  out.begin_object();
  out.member("P", s.P).member("P_in", s.P_in).member("efficiency", s.efficiency).member("KPD", s.KPD);
  const auto group = [&out](std::string_view key, const std::array<std::optional<double>, 6>& values,
                            std::string_view (*name)(int)) {
    out.key(key).begin_object();
    for (int n = 1; n <= 6; ++n)
      if (values[slot(n)]) out.member(name(n), *values[slot(n)]);
    out.end_object();
  };
  group("V", s.V_C, capacitor_name);
  group("I", s.I_L, inductor_name);
  group("P_loss", s.P_loss, loss_name);
  out.end_object();
}

}  // namespace nk
