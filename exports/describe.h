// What every export says of the design it comes from: the data set, the path (order and
// variant) and the figures of the exported circuit at the design frequency.
#pragma once

#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "analysis/design.h"
#include "analysis/element_set.h"

namespace nk::exports {

// "second-order design" or "third-order design, variant 3".
std::string design_title(const Design& design);

// The data set as "name = value" groups in plain ASCII, a few to a line, values with nine
// significant digits (each single-precision value reads back exactly).
std::vector<std::string> data_set_lines(const DataSet& data);

// The evaluation of `circuit` at the design frequency W1 of the design, with the generator.
LadderResult evaluate_at_W1(const Design& design, const ElementSet& circuit);

// KPD of `circuit` at W1.
float circuit_efficiency(const Design& design, const ElementSet& circuit);

// printf into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nk::exports
