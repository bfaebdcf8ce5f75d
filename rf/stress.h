// The stress on the elements of a design at a given output power: the voltage across every
// capacitor and the current through it, the current through every inductor and the voltage
// across it, the power lost in every loss resistance, the power the network takes from the
// generator and the efficiency with every loss included; into RH, or the worst of each over
// every phase of a mismatched load.
//
// Computed in double from the node voltages and branch currents of the ladder (rf/network.h)
// at the design frequency, w = W1, with the load voltage chosen so that the load takes the
// power P. Every voltage and current here is an RMS value, and the phasors of `at` are RMS
// phasors: a power is Re(V conj(I)) and |I|^2 R without a factor 1/2. At one frequency a
// figure's peak is sqrt(2) times its RMS value (peak_of).
//
// The generator's output admittance YG is outside the network: P_in is the power that enters
// node 1, Re(V1 conj(I_in)), whatever part of the generator's current YG takes. The power
// balance P_in = P + the sum of the losses holds to rounding.
//
// The losses are those of the evaluation: R0*Ln in series with the inductor of every shunt
// branch (n = 1, 3, 5), RLn in series with the inductor of every arm (n = 2, 4, 6); the
// capacitors are lossless. An inductor and its loss resistance are one coil: the voltage
// "across Ln" is the voltage at the coil's terminals, (RLn + j w Ln) times its current (in an
// arm, the voltage across the arm). `efficiency` = P / P_in counts every loss. KPD, as the
// program defines it, is the product of the shares of active power that pass arms 2, 4 and 6
// on their way to the load: it leaves out the losses of the shunt branches, so `efficiency` <=
// KPD, and the two agree (up to KPD's single precision) when no shunt branch has an inductance.
#pragma once

#include <array>
#include <numbers>
#include <optional>
#include <string_view>

#include "analysis/design.h"
#include "analysis/element_set.h"
#include "rf/network.h"

namespace nk {

// The peak of a sinusoidal figure of RMS value `rms`.
constexpr double peak_of(double rms) { return std::numbers::sqrt2 * rms; }

// Figures of the elements: index n - 1 holds element n (C1 ... C6, L1 ... L6, and the loss in
// series with Ln); empty for an element absent from the circuit: a shunt branch without Cn
// (none of its elements), a zero Ln or loss resistance, an arm capacitor across a through
// connection (an arm with Ln = RLn = 0).
template <typename Figure>
using PerElement = std::array<std::optional<Figure>, 6>;

struct Stress {
  double P = 0;           // into RH, W
  double P_in = 0;        // taken by the network at node 1 from the generator, W
  double efficiency = 0;  // P / P_in
  float KPD = 0;          // the design's KPD; NaN when the stress was not computed from a design
  double w = 0;           // the angular frequency, rad/s

  PerElement<double> V_C;     // RMS voltage across Cn, V
  PerElement<double> I_C;     // RMS current through Cn, A
  PerElement<double> I_L;     // RMS current through Ln, A
  PerElement<double> V_L;     // RMS voltage across Ln with its loss resistance, V
  PerElement<double> P_loss;  // power in R0*Ln (shunt) or RLn (arm), W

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

// The stress of another circuit of a design (one built from standard values, say) at the
// design's W1 with its R0 and RH. KPD is NaN: it is the design's, not this circuit's.
Stress stress_at_power(const Design& d, const ElementSet& circuit, double P);

// A load mismatched to VSWR S: instead of RH the load is ZL = RH (1 + G) / (1 - G) with
// |G| = (S - 1)/(S + 1) at every phase of G, and it takes the power P whatever the phase (P
// into Re(ZL), the power a generator rated "P into VSWR S" delivers). Each figure of the
// network is then a fixed phasor plus G times another, both in closed form from two solutions
// of the ladder, so its worst over the phase and the phase where it occurs are exact:
// |X| = sqrt(P / (1 - |G|^2)) |X_f + G X_r| is greatest at arg G = arg X_f - arg X_r. The worst
// over every load within VSWR S (|G| <= (S - 1)/(S + 1)) is the same: for P into the load, a
// figure at a fixed Re(ZL) is a convex function of Im(ZL), greatest on the circle |G| = const.

// The worst of a figure over the phase of G.
struct Worst {
  double value = 0;  // the greatest (for the efficiency, the least)
  double phase = 0;  // arg G where it occurs, rad, in (-pi, pi]; 0 where the figure is the same at every phase
};

struct MismatchStress {
  double VSWR = 0;   // S
  double gamma = 0;  // |G| = (S - 1)/(S + 1)
  double P = 0;      // into the load at every phase, W
  double w = 0;      // the angular frequency, rad/s

  // The elements present as in Stress, each figure's worst.
  PerElement<Worst> V_C, I_C, I_L, V_L, P_loss;
  Worst P_in;        // the greatest power the network takes at node 1
  Worst efficiency;  // the least P / P_in, where P_in is greatest
};

// The worst stress of the ladder `e` under a load of VSWR S against RH, for P into the load at
// w. P must be positive and finite and S at least 1 and finite; otherwise every figure is NaN
// and every element is absent. S = 1 gives the figures of stress_at_power, every phase 0.
MismatchStress stress_under_mismatch(const ElementSet& e, double R0, double RH, double w, double P, double S);

// The same for a design (at its W1, with its R0 and RH) or another circuit of it.
MismatchStress stress_under_mismatch(const Design& d, double P, double S);
MismatchStress stress_under_mismatch(const Design& d, const ElementSet& circuit, double P, double S);

}  // namespace nk
