// The JSON of standard values and of the tolerance run: each function writes one object value
// into the writer (the caller writes its key, "standard" or "tolerance").
//   standard:  {"series_c", "series_l", "elements": {C1 L1 L2 RL2 C2 C3 L3 L4 RL4 C4 C5 L5
//               L6 RL6 C6}, "VSWR", "return_loss_dB", "KPD", "MKI2", "meets_KI2D", "best",
//               "S21": [re, im], "insertion_loss_dB", with the neighbours asked also
//               "neighbours": {each used part: "nearest", "lower" or "upper"}}
//   tolerance: {"samples", "seed", "distribution", "yield", "yield_ci95": [lo, hi],
//               "percentiles": {"VSWR": {"1" "5" "50" "95" "99"}, "KPD", "MKI2_dB" ...
//               "MKI9_dB"}, "worst": {"VSWR", "KPD", "MKI2_dB"}}
#pragma once

#include <cstddef>
#include <string>

#include "analysis/element_set.h"
#include "json/writer.h"
#include "parts/standard.h"
#include "parts/tolerance.h"

namespace nk::parts {

// The fifteen members of an element set as one JSON object, in the order of `elements`.
void write_elements(json::Writer& w, const ElementSet& e);

// The room that put_elements needs: the keys, the braces and fifteen numbers.
inline constexpr std::size_t elements_room = 64 + 15 * (json::Writer::number_room + 8);

// The same object as JSON text at p (for json::Writer::text), each member's value written by
// put(at, x) -> end (json::Writer::put, or from digits found ahead); returns the end.
template <typename Put>
char* put_elements(char* p, const ElementSet& e, Put&& put) {
  using W = json::Writer;
  p = put(W::put(p, "{\"C1\":"), e.C1);
  p = put(W::put(p, ",\"L1\":"), e.L1);
  p = put(W::put(p, ",\"L2\":"), e.L2);
  p = put(W::put(p, ",\"RL2\":"), e.RL2);
  p = put(W::put(p, ",\"C2\":"), e.C2);
  p = put(W::put(p, ",\"C3\":"), e.C3);
  p = put(W::put(p, ",\"L3\":"), e.L3);
  p = put(W::put(p, ",\"L4\":"), e.L4);
  p = put(W::put(p, ",\"RL4\":"), e.RL4);
  p = put(W::put(p, ",\"C4\":"), e.C4);
  p = put(W::put(p, ",\"C5\":"), e.C5);
  p = put(W::put(p, ",\"L5\":"), e.L5);
  p = put(W::put(p, ",\"L6\":"), e.L6);
  p = put(W::put(p, ",\"RL6\":"), e.RL6);
  p = put(W::put(p, ",\"C6\":"), e.C6);
  return W::put(p, "}");
}
void write_standard(json::Writer& w, const StandardDesign& s);
void write_tolerance(json::Writer& w, const ToleranceReport& r);

// A short text section of each, lines ending in '\n'.
std::string standard_text(const StandardDesign& s);
std::string tolerance_text(const ToleranceReport& r);

}  // namespace nk::parts
