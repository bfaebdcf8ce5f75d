// The exports a front end asks for, written for one design: each requested file under its
// numbered name (design.cir -> design-1.cir when there are several designs).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/design.h"
#include "analysis/element_set.h"
#include "exports/svg.h"
#include "exports/touchstone.h"

namespace nk {

struct ExportRequest {
  std::optional<std::string> spice;       // FILE of --spice
  std::optional<std::string> spice_subckt;  // --spice-subckt NAME: the file holds the ladder as .subckt NAME
  std::optional<std::string> touchstone;  // FILE of --touchstone
  std::optional<std::string> svg;         // FILE of --svg
  std::optional<double> z0;               // --z0: one reference for both ports of the Touchstone file
  TouchstoneVersion touchstone_version = TouchstoneVersion::v2_0;  // --touchstone-version
  bool any() const { return spice || touchstone || svg; }
};

// Writes the requested files of `circuit` for the accepted design `design`, number `index`
// (1-based) of `count`, the Touchstone file at `frequencies_Hz`; `name_of_circuit` says in the
// files which circuit they hold (nominal or standard values). Each file is written whole
// or not at all; nullopt when all were written, else the message of the first that was not
// (the ones after it are not attempted). The names of the files written go to `written`.
std::optional<std::string> write_exports(const ExportRequest& request, const Design& design, const ElementSet& circuit,
                                         const std::vector<double>& frequencies_Hz, const SvgExtras& extras, int index,
                                         int count, std::string_view name_of_circuit = "nominal values, as designed",
                                         std::vector<std::string>* written = nullptr);

}  // namespace nk
