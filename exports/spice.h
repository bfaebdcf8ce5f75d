// The designed ladder as a SPICE3 deck for ngspice: the generator (1 A into node 1 with the
// generator's admittance), the branches and arms with their losses, the load RH, an AC
// analysis at F1 and its harmonics and from 0.5*F1 to 10*F1, and a print of V(in) and of the
// load current.
#pragma once

#include <string>
#include <string_view>

#include "analysis/design.h"
#include "analysis/element_set.h"

namespace nk {

// The deck of `circuit` (normally design.outcome.elements) for the data set and the values
// (W1, R0) of `design`. Nodes: 0, in (node 1), n3, n5, load (the end of arm 6); element
// values in exponent notation with nine significant digits. With the 1 A source, V(in) is
// ZO1 in parallel with the generator's admittance, and I(VIH), the current of the 0 V source
// in series with RH, is KI.
// `circuit` names the circuit in the header ("nominal values, as designed", "standard values:
// C E12, L E24"). Values are the shortest decimals that read back to the circuit's values,
// with SPICE's scale factors (330n).
std::string spice_deck(const Design& design, const ElementSet& circuit,
                       std::string_view name_of_circuit = "nominal values, as designed");

// The ladder alone as `.subckt NAME in out` (in = node 1, out = the end of arm 6; the generator,
// YG and RH outside), for a deck that includes it.
std::string spice_subcircuit(const Design& design, const ElementSet& circuit, std::string_view name,
                             std::string_view name_of_circuit = "nominal values, as designed");

// A name SPICE takes for a subcircuit: a letter or '_', then letters, digits or '_' (at most 64).
bool spice_name(std::string_view name);

}  // namespace nk
