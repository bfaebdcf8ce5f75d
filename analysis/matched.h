// The matched method: every design it takes presents RT at F1.
//
// The candidates come in the order free C1 -> C1 kept -> third order, variants 1 to 4 (C1 kept
// and the third order only with C1 kept at C1D; the third order only with P = 3), each with
// W1 = 2 pi F1 and the kept-C1 root that presents RT (synthesis/second_order.h). Each one is
// judged on the whole ladder with every parasitic and YG, and passed over (the next one
// tried) when, in this order:
//   - its synthesis faults, SD is negative (free C1) or RH2S is not above 0 (C1 kept: then no
//     variant can be built either);
//   - a designed element is not above 0: C1 (the part to buy, C1_designed - Im(YG)/W1: not
//     above 0 when the generator's own capacitance exceeds the designed shunt), L2, C3, L4,
//     C5, L6 as the variant uses them;
//   - the refinement did not converge;
//   - the VSWR at F1 of the input the generator sees (ZO1 with j Im(YG) across it) against RT
//     is above the limit, the smaller of vswr_max and matched_vswr (the kept-C1 second order,
//     which has one designed element, presents RT only when RH is RH2S);
//   - KPD is not in (0, 1];
//   - MKI at 2*F1 is above KI2D.
// Each judgement is one Evaluation of the outcome, with its reason.
//
// The generator's susceptance: the shunt at node 1 is the designed C1, so the element set holds
// the part C1 - Im(YG)/W1 and the ladder with YG presents at node 1 what the closed form does.
//
// The refinement: with a parasitic (L1, C2, L3, C4, L5, C6) or YG not zero, two designed
// elements are refined by Newton's method from the closed-form design until the whole ladder
// presents RT at F1: C1 and L2 for the free-C1 design (its two elements: C1 sets the
// susceptance at node 1, L2 the transformation of RH), L2 and C3 for the third order (C1 is
// kept; they are the two elements next to the input, so they move the input's reactance and
// resistance most directly and independently). The unknowns are the logarithms of the two
// values (they stay above 0), the residual is Y RT - 1 with Y the admittance at node 1 the
// generator sees, the Jacobian is by differences of the engine's own evaluation, and a step
// that does not lower the residual is halved. It stops at a VSWR of 1 + 1e-5 or after 12 steps;
// it has converged when the stored design is within matched_vswr. The kept-C1 second order is
// not refined (one element for two conditions).
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "analysis/design.h"

namespace nk {

// Designs one data set by the matched method.
Design design_matched(const DataSet& data, const DesignChoices& choices, double vswr_max);

// One design of the matched method along one path, judged as design_matched judges it: `step`
// free (the second order with C1 free), kept (the second order with C1 = C1D) or third with
// `variant` 1 to 4 (that variant alone on the kept-C1 computation; out of range: 1). Taken, or
// not met with that one as the closest. design_matched takes the first of these that is taken,
// in the order free, kept, third 1 ... 4; this one lets a search judge each of them.
Design design_matched_path(const DataSet& data, double vswr_max, PathStep step, std::int32_t variant);

// The impedance the generator's source current sees at node 1 apart from the generator's
// conductance: ZO1 with j Im(YG) across it. Non-finite when ZO1 is not defined.
std::complex<double> input_seen(Complex ZO1, Complex YG);
// The generator's susceptance at W (rad/s): Im(YG) is given at W1, and at another frequency it
// is that of the capacitance Im(YG)/W1 or, when negative, of the inductance -1/(Im(YG) W1) (as
// the SPICE deck's CG or LG).
double generator_susceptance(float YG_im, double W, double W1);
// ZO1 with the susceptance B across it.
std::complex<double> input_seen(std::complex<double> ZO1, double B);

// The VSWR of input_seen against RT: the matched method's match figure.
double seen_VSWR(Complex ZO1, Complex YG, double RT);

// When no design meets: along each free choice of the data set, the value nearest to the given
// one at which a design would meet ("met with C1D >= 1.82 nF"). The choices: C1D (the kept C1
// of the kept-C1 circuit and of every variant, when the design went that way) and B (variant
// 3's W1 C5 RH, when variant 3 was judged). Each is searched alone, the others as given: its value times
// 2^(k/4) for k = 1, -1, 2, -2, ... up to a factor of 100 either way, the first that meets
// taken, then the boundary between it and its neighbour towards the given value found by
// bisection of the logarithm to a relative 1e-6. Deterministic; a window of meeting values
// narrower than a step of the grid can be missed.
struct MeetingValue {
  const char* name = nullptr;  // "C1D", "B"
  float given = 0.0f;
  bool found = false;
  bool at_least = true;  // met with name >= value (false: name <= value)
  float value = 0.0f;    // the boundary, the meeting side of it
  PathStep step = PathStep::free;  // the design that meets at `value`
  std::int32_t variant = 0;
};

// `meets` says whether a design meets (by default: the engine took a design).
using MeetsTest = std::function<bool(const Design&)>;
std::vector<MeetingValue> meeting_values(const Design& not_met, double vswr_max, const MeetsTest& meets = {});

}  // namespace nk
