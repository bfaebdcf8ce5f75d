// The forms of a report: a readable text, one JSON object per line, CSV rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/data_set.h"
#include "analysis/element_set.h"
#include "json/writer.h"
#include "nkdesign/options.h"
#include "nkdesign/report.h"
#include "parts/render.h"
#include "rf/stress.h"

namespace nk::nkdesign {

// The fifteen members of an element set as one JSON object, C1 L1 L2 RL2 C2 C3 L3 L4 RL4 C4 C5
// L5 L6 RL6 C6, each the shortest decimal that reads back to the same float (the standard-value
// design writes its circuit the same way).
using parts::write_elements;
// The texts of the numbers that lines in a row repeat: the data set (in a sweep, all but the
// swept values) and the table's frequencies (the same from point to point unless F1 changes),
// kept from one line to the next by what renders the lines in order. A line rendered with it
// has the bytes of one rendered without it.
class RepeatedNumbers {
 public:
  // The data set's sixteen numbers (F1 Q C1D RT RH KI2D A B, YG's two, L1 L3 L5 C2 C4 C6),
  // the table's eighteen frequencies, W1 and R0.
  static constexpr std::size_t data = 0, table = 16, W1 = 34, R0 = 35, slots = 36;

  // Writes x at p as json::Writer writes a float (json::Writer::number_room of room), from the
  // text kept in `slot` when that is the text of the same float.
  char* put(char* p, std::size_t slot, float x);

 private:
  struct Text {
    std::uint32_t bits = 0;
    std::uint32_t size = 0;  // 0: none kept
    char chars[16] = {};     // the longest, "-1.17549435e-38", has 15
  };
  Text texts_[slots];
};

// The fifteen quantities of a data set as one JSON object, YG as [re, im]; their texts kept in
// `repeated` when given.
void write_data(json::Writer& w, const DataSet& data, RepeatedNumbers* repeated = nullptr);

// The stress at a power as one JSON object (RMS values unless named peak; absent elements
// omitted): {"P": x, "P_in": x, "efficiency": x, "KPD": x, "V": {"C1": x, ...}, "I": {"L1": x,
// ...}, "P_loss": {"R0*L1": x, "RL2": x, ...}, "circuit": "designed" or "standard", "V_peak":
// {"C1": x, ...}, "I_C" and "I_C_peak" (through the capacitors), "I_peak", "V_L" and "V_L_peak"
// (the inductors)}, and with `mismatch` "load_vswr": {"VSWR": S, "gamma": |G|, "P": x, "V",
// "I_C", "I", "V_L": {"C1": {"rms": x, "peak": x, "phase_deg": x}, ...}, "P_loss": {"RL2":
// {"value": x, "phase_deg": x}, ...}, "P_in": {"value": x, "phase_deg": x}, "efficiency":
// {"value": x, "phase_deg": x}} (the worst of each, the least efficiency).
void write_stress(json::Writer& w, const Stress& s, std::string_view circuit = "designed",
                  const MismatchStress* mismatch = nullptr);

// Appends the report as one JSON line (`repeated`: the texts kept from the line before).
void render_json(const Report& report, const Options& options, std::string& out, RepeatedNumbers* repeated = nullptr);
// Appends the report as readable UTF-8 text, ending with a blank line.
void render_text(const Report& report, const Options& options, std::string& out);
// The CSV header line, and the rows of one report (none unless accepted).
std::string csv_header(const Options& options);
void render_csv(const Report& report, const Options& options, std::string& out);

void render(const Report& report, const Options& options, std::string& out, RepeatedNumbers* repeated = nullptr);

// The matched method's part of a report (render_matched.cc). The name of why a design was
// passed over (nullptr when it was taken), and the text of it.
const char* passed_over_name(PassedOver passed);
std::string passed_over_text(const Evaluation& check, const Report& report);
// One check of the matched method as a JSON object: step, variant, passed, MKI, VSWR, KPD,
// element, fault, iterations.
void write_matched_check(json::Writer& w, const Evaluation& check);
// The members method, refinement, generator, closest and would_meet.
void write_matched(json::Writer& w, const Report& report);
// The text lines of the method, the designs passed over, the refinement and the generator, or
// the closest design and the values that would meet.
void text_matched(std::string& out, const Report& report);

// A figure of the text report: three significant digits ("0.970", "1.10"), "undefined" when not
// finite.
std::string figure(double x);

}  // namespace nk::nkdesign
