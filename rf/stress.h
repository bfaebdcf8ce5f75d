// The stress on the elements of a design at a given output power: the voltage across every
// capacitor, the current through every inductor, the power lost in every loss resistance, the
// power the network takes from the generator and the efficiency with every loss included.
//
// Computed in double from the node voltages and branch currents of the ladder (rf/network.h)
// at the design frequency, w = W1, with the load voltage chosen so that RH takes the power P.
// Every voltage and current here is an RMS value, and the phasors of `at` are RMS phasors: a
// power is Re(V conj(I)) and |I|^2 R without a factor 1/2.
//
// The generator's output admittance YG is outside the network: P_in is the power that enters
// node 1, Re(V1 conj(I_in)), whatever part of the generator's current YG takes. The power
// balance P_in = P + the sum of the losses holds to rounding.
//
// The losses are those of the evaluation: R0*Ln in series with the inductor of every shunt
// branch (n = 1, 3, 5), RLn in series with the inductor of every arm (n = 2, 4, 6); the
// capacitors are lossless. `efficiency` = P / P_in counts them all. KPD, as the program
// defines it, is the product of the shares of active power that pass arms 2, 4 and 6 on their
// way to the load: it leaves out the losses of the shunt branches, so `efficiency` <= KPD, and
// the two agree (up to KPD's single precision) when no shunt branch has an inductance.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "analysis/design.h"
#include "analysis/element_set.h"
#include "rf/network.h"

namespace nk {

struct Stress {
  double P = 0;           // into RH, W
  double P_in = 0;        // taken by the network at node 1 from the generator, W
  double efficiency = 0;  // P / P_in
  float KPD = 0;          // the design's KPD; NaN when the stress was not computed from a design
  double w = 0;           // the angular frequency, rad/s

  // Index n - 1 holds element n (C1 ... C6, L1 ... L6, and the loss in series with Ln); empty
  // for an element absent from the circuit: a shunt branch without Cn (none of its elements),
  // a zero Ln or loss resistance, an arm capacitor across a through connection (an arm with
  // Ln = RLn = 0).
  std::array<std::optional<double>, 6> V_C;     // RMS voltage across Cn, V
  std::array<std::optional<double>, 6> I_L;     // RMS current through Ln, A
  std::array<std::optional<double>, 6> P_loss;  // power in R0*Ln (shunt) or RLn (arm), W

  LadderSolution at;  // the RMS phasors of the ladder at this power
};

// The names of element n (1 to 6) as the program writes them: "C1", "L1", and the loss in
// series with Ln, "R0*L1" for a shunt branch, "RL2" for an arm.
std::string_view capacitor_name(int n);
std::string_view inductor_name(int n);
std::string_view loss_name(int n);

// The stress of the ladder `e` (losses from R0 and its RLn) loaded by RH, at the angular
// frequency w, for the power P into RH. P must be positive and finite; otherwise every figure
// is NaN and every element is absent.
Stress stress_at_power(const ElementSet& e, double R0, double RH, double w, double P);

// The stress of a design at its W1, with its elements, R0, RH and KPD.
Stress stress_at_power(const Design& d, double P);

}  // namespace nk
