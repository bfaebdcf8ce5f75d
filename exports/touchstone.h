// The designed ladder as a two-port in Touchstone 2.0 or 1.1: port 1 is node 1 without the
// generator's admittance, port 2 the load end with RH taken away. S-parameters in double from
// the element values (the chain matrix of every branch and arm, losses and parasitics
// included), real and imaginary parts, one line per frequency.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/design.h"
#include "analysis/element_set.h"

namespace nk {

// 2.0 has a reference resistance for each port ([Reference]); 1.1 has one for both, in its
// option line, and no keywords, so that every reader of the older form takes it.
enum class TouchstoneVersion : unsigned char { v2_0, v1_1 };

// The file for `circuit` at `frequencies_Hz` (each > 0, ascending). In 2.0 the reference
// resistances are RT at port 1 and RH at port 2, so that S11 is the input reflection against RT
// with port 2 loaded by RH; in 1.1 both ports have RH, the resistance of the load the filter
// drives. `z0` (> 0) gives both ports that reference instead. A frequency that is not
// above the one before is written once, and one where the S-parameters are beyond double
// precision is left out (a comment says how many of each); nullopt when no frequency is left.
// `name_of_circuit` says in the header which circuit it holds, as the SPICE deck's does.
std::optional<std::string> touchstone(const Design& design, const ElementSet& circuit,
                                      const std::vector<double>& frequencies_Hz, std::optional<double> z0,
                                      TouchstoneVersion version = TouchstoneVersion::v2_0,
                                      std::string_view name_of_circuit = "nominal values, as designed");

}  // namespace nk
