/*
 * Solves a ladder of shunt branches 1, 3, 5 and series arms 2, 4, 6 in two ways built on the same
 * branch formulas. One multiplies chain matrices from node 1 to the load and converts the product
 * to S-parameters. The other starts from a known load voltage and works back to the input current.
 */
#include "rf/network.h"

#include <cmath>
#include <numbers>

namespace nk {
namespace {

// The current through the inductor of an arm and through its capacitor, for the voltage
// across the arm and the arm's whole current. A through connection carries the whole
// current in its (absent) inductor.
void split_arm(double w, double L, double RL, cdouble across, cdouble whole, cdouble& I_L, cdouble& I_C) {
  const cdouble inductor{RL, w * L};
  if (inductor == cdouble{0}) {
    I_L = whole;
    I_C = 0;
    return;
  }
  I_L = across / inductor;
  // The capacitor takes the remainder by Kirchhoff's current law, so its value is not needed here.
  I_C = whole - I_L;
}

}  // namespace

cdouble shunt_admittance(double w, double C, double L, double R0) {
  if (C == 0) return 0;
  // 1 / (1/(jwC) + jwL + R0 L) = jwC / (1 - w^2 L C + j w L C R0)
  return cdouble{0, w * C} / cdouble{1 - w * w * L * C, w * L * C * R0};
}

cdouble arm_impedance(double w, double L, double RL, double C) {
  const cdouble inductor{RL, w * L};
  if (inductor == cdouble{0}) return 0;
  return inductor / (1.0 + cdouble{0, w * C} * inductor);
}

ChainMatrix ladder_chain(const ElementSet& e, double R0, double w) {
  ChainMatrix m;
  const auto shunt = [&m](cdouble Y) {  // m * [[1, 0], [Y, 1]]
    // Each update reads only the column it leaves unchanged, so the product needs no temporary
    // copy.
    m.A += m.B * Y;
    m.C += m.D * Y;
  };
  const auto series = [&m](cdouble Z) {  // m * [[1, Z], [0, 1]]
    m.B += m.A * Z;
    m.D += m.C * Z;
  };
  // The lambdas multiply on the right, so the calls must run from node 1 towards the load.
  shunt(shunt_admittance(w, e.C1, e.L1, R0));
  series(arm_impedance(w, e.L2, e.RL2, e.C2));
  shunt(shunt_admittance(w, e.C3, e.L3, R0));
  series(arm_impedance(w, e.L4, e.RL4, e.C4));
  shunt(shunt_admittance(w, e.C5, e.L5, R0));
  series(arm_impedance(w, e.L6, e.RL6, e.C6));
  return m;
}

SParameters s_parameters(const ChainMatrix& m, double Z1, double Z2) {
  // The identity matrix with Z1 = Z2 = 50 gives a denominator of 100, S11 = 0 and S21 = 1.
  const cdouble denominator = m.A * Z2 + m.B + m.C * Z1 * Z2 + m.D * Z1;
  const double root = std::sqrt(Z1 * Z2);
  SParameters s;
  s.S11 = (m.A * Z2 + m.B - m.C * Z1 * Z2 - m.D * Z1) / denominator;
  s.S12 = 2.0 * (m.A * m.D - m.B * m.C) * root / denominator;
  s.S21 = 2.0 * root / denominator;
  s.S22 = (-m.A * Z2 + m.B - m.C * Z1 * Z2 + m.D * Z1) / denominator;
  return s;
}

double insertion_loss_dB(cdouble S21) { return -20 * std::log10(std::abs(S21)); }

SParameters ladder_s_parameters(const ElementSet& e, double R0, double f, double Z1, double Z2) {
  SParameters s = s_parameters(ladder_chain(e, R0, 2 * std::numbers::pi * f), Z1, Z2);
  s.S12 = s.S21;
  return s;
}

LadderSolution solve_ladder(const ElementSet& e, double R0, double RH, double w, cdouble V_load) {
  LadderSolution s;
  s.V_load = V_load;
  // RH may be negative: stress_under_mismatch passes -RH to get the reflected wave.
  s.I_load = V_load / RH;

  s.I_arm6 = s.I_load;
  // Each stage needs the arm current first, then the node voltage it produces, then the shunt
  // current at that node, which adds to the next arm's current.
  s.V5 = s.V_load + s.I_arm6 * arm_impedance(w, e.L6, e.RL6, e.C6);
  split_arm(w, e.L6, e.RL6, s.V5 - s.V_load, s.I_arm6, s.I_L6, s.I_C6);
  s.I_shunt5 = s.V5 * shunt_admittance(w, e.C5, e.L5, R0);

  s.I_arm4 = s.I_arm6 + s.I_shunt5;
  s.V3 = s.V5 + s.I_arm4 * arm_impedance(w, e.L4, e.RL4, e.C4);
  split_arm(w, e.L4, e.RL4, s.V3 - s.V5, s.I_arm4, s.I_L4, s.I_C4);
  s.I_shunt3 = s.V3 * shunt_admittance(w, e.C3, e.L3, R0);

  s.I_arm2 = s.I_arm4 + s.I_shunt3;
  s.V1 = s.V3 + s.I_arm2 * arm_impedance(w, e.L2, e.RL2, e.C2);
  split_arm(w, e.L2, e.RL2, s.V1 - s.V3, s.I_arm2, s.I_L2, s.I_C2);
  s.I_shunt1 = s.V1 * shunt_admittance(w, e.C1, e.L1, R0);

  s.I_in = s.I_arm2 + s.I_shunt1;
  return s;
}

}  // namespace nk
