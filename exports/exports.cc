#include "exports/exports.h"

#include "exports/files.h"
#include "exports/spice.h"
#include "exports/touchstone.h"

namespace nk {
namespace {

// The picture's extras with the circuit it shows named, unless they name one already.
SvgExtras named(SvgExtras extras, std::string_view name_of_circuit) {
  if (extras.circuit.empty()) extras.circuit = name_of_circuit;
  return extras;
}

}  // namespace

std::optional<std::string> write_exports(const ExportRequest& request, const Design& design, const ElementSet& circuit,
                                         const std::vector<double>& frequencies_Hz, const SvgExtras& extras, int index,
                                         int count, std::string_view name_of_circuit,
                                         std::vector<std::string>* written) {
  const auto write = [written](const std::string& path, std::string_view text) {
    std::optional<std::string> error = write_file_atomically(path, text);
    if (!error && written != nullptr) written->push_back(path);
    return error;
  };
  if (request.spice) {
    const std::string text = request.spice_subckt
                                 ? spice_subcircuit(design, circuit, *request.spice_subckt, name_of_circuit)
                                 : spice_deck(design, circuit, name_of_circuit);
    if (auto error = write(numbered_path(*request.spice, index, count), text)) return error;
  }
  if (request.touchstone) {
    const std::string path = numbered_path(*request.touchstone, index, count);
    const std::optional<std::string> text = touchstone(design, circuit, frequencies_Hz, request.z0, request.touchstone_version, name_of_circuit);
    if (!text) return "cannot write " + path + ": the S-parameters are beyond double precision at every frequency";
    if (auto error = write(path, *text)) return error;
  }
  if (request.svg) {
    if (auto error = write(numbered_path(*request.svg, index, count), svg_picture(design, circuit, named(extras, name_of_circuit))))
      return error;
  }
  return std::nullopt;
}

}  // namespace nk
