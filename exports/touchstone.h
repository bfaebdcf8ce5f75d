// The designed ladder as a two-port in Touchstone 2.0: port 1 is node 1 without the
// generator's admittance, port 2 the load end with RH taken away. S-parameters in double from
// the element values (the chain matrix of every branch and arm, losses and parasitics
// included), real and imaginary parts, one line per frequency.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "analysis/element_set.h"

namespace nk {

// The file for `circuit` at `frequencies_Hz` (each > 0, ascending). The reference resistances
// are RT at port 1 and RH at port 2, so that S11 is the input reflection against RT with port 2
// loaded by RH; `z0` (> 0) gives both ports that reference instead. A frequency that is not
// above the one before is written once, and one where the S-parameters are beyond double
// precision is left out (a comment says how many of each); nullopt when no frequency is left.
std::optional<std::string> touchstone(const Design& design, const ElementSet& circuit,
                                      const std::vector<double>& frequencies_Hz, std::optional<double> z0);

}  // namespace nk
