// The designed ladder as a linear network, in double from its element values: the chain
// (ABCD) matrix of the two-port between node 1 and the load end, its S-parameters, and the
// voltages and currents of every node and branch for a given load voltage. The losses are
// those of the evaluation: R0*Ln in series with every inductor of a shunt branch, RLn in
// series with the inductor of every arm.
#pragma once

#include <complex>

#include "analysis/element_set.h"

namespace nk {

using cdouble = std::complex<double>;

// Shunt branch n: C in series with L and R0*L; zero when C is zero (the branch is absent).
cdouble shunt_admittance(double w, double C, double L, double R0);
// Series arm n: L with its loss RL, shunted by C; zero when L and RL are both zero (a
// through connection).
cdouble arm_impedance(double w, double L, double RL, double C);

struct ChainMatrix {
  cdouble A{1}, B{0}, C{0}, D{1};
};

// The two-port from node 1 (port 1, without the generator's YG) to the load end (port 2,
// without RH), at the angular frequency w (rad/s).
ChainMatrix ladder_chain(const ElementSet& e, double R0, double w);

struct SParameters {
  cdouble S11, S12, S21, S22;
};

// The S-parameters of a two-port against the real reference resistances Z1 at port 1 and Z2
// at port 2 (power waves).
SParameters s_parameters(const ChainMatrix& m, double Z1, double Z2);

// The S-parameters of the ladder `e` (losses from R0 and its RLn) at the frequency f (Hz,
// w = 2 pi f) against Z1 and Z2, with S12 = S21: every branch and arm has a chain matrix of
// determinant 1, so the ladder's is 1 and the two-port is reciprocal. Formed from AD - BC of the
// product instead, S12 loses every digit where the ladder attenuates strongly (the entries grow
// large and cancel).
SParameters ladder_s_parameters(const ElementSet& e, double R0, double f, double Z1, double Z2);

// The insertion loss of a transmission S21, dB: -20 log10 |S21| (infinite where S21 is 0).
double insertion_loss_dB(cdouble S21);

// Every voltage and current of the ladder loaded by RH, for the load voltage V_load. Voltages
// are node to ground; a branch current flows from the generator side towards the load (an
// arm) or into ground (a shunt branch).
struct LadderSolution {
  cdouble V1, V3, V5, V_load;
  cdouble I_shunt1, I_shunt3, I_shunt5;  // through Cn, Ln and R0*Ln of shunt branch n
  cdouble I_arm2, I_arm4, I_arm6;        // the whole current of arm n
  cdouble I_L2, I_L4, I_L6;              // through Ln and RLn of arm n
  cdouble I_C2, I_C4, I_C6;              // through the capacitor Cn across arm n
  cdouble I_in;                          // into node 1 from the generator, past YG
  cdouble I_load;                        // through RH
};

LadderSolution solve_ladder(const ElementSet& e, double R0, double RH, double w, cdouble V_load);

}  // namespace nk
