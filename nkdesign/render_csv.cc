// The report as CSV: one layout whatever the options. Every data set or sweep point has its
// rows, designed or not: the data set, the status and its reason, the design's elements, KPD and
// the match at F1, the yield of a tolerance run, then one frequency row each (the eighteen table
// rows, or the grid's with --grid), with the row's number in `row`. A point that was not
// designed has one row, its frequency columns empty. Units are in the column names; numbers are
// the shortest decimals that read back to the same value, as the JSON line has them.
#include <cmath>
#include <string_view>

#include "json/shortest.h"
#include "nkdesign/render.h"

namespace nk::nkdesign {
namespace {

void csv_number(std::string& out, float x) {
  out += ',';
  if (!std::isfinite(x)) return;
  char buffer[json::shortest_float_room];
  out.append(buffer, json::write_shortest(buffer, x));
}
void csv_number(std::string& out, double x) {
  out += ',';
  if (!std::isfinite(x)) return;
  char buffer[json::shortest_double_room];
  out.append(buffer, json::write_shortest(buffer, x));
}
void csv_empty(std::string& out, int fields) { out.append(static_cast<std::size_t>(fields), ','); }

// A text field, quoted when it holds a comma, a quote or a line end (a quote doubled).
void csv_text(std::string& out, std::string_view text) {
  out += ',';
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

constexpr std::string_view head =
    "index,status,reason,"
    "F1_Hz,Q,C1D_F,RT_ohm,RH_ohm,KI2D,A,B,ReYG_S,ImYG_S,L1_H,L3_H,L5_H,C2_F,C4_F,C6_F,"
    "order,variant,C1_F,L2_H,RL2_ohm,C3_F,L4_H,RL4_ohm,C5_F,L6_H,RL6_ohm,KPD,VSWR_F1,return_loss_F1_dB,meets,fails,"
    "yield,yield_low,yield_high,samples,"
    "row,F_Hz,ReZO1_ohm,ImZO1_ohm,MKI,FAZA_rad,MKI_dB,return_loss_dB,VSWR\n";
constexpr int data_fields = 16, design_fields = 16, yield_fields = 4, row_fields = 9;

// The reason a point has no design, in words (the legacy method's as it always was).
std::string reason(const Report& r) {
  if (!r.error.empty()) return r.error;
  const DesignOutcome& o = r.design.outcome;
  switch (o.result) {
    case DesignOutcome::Result::accepted:
      return {};
    case DesignOutcome::Result::ki2_not_met: {
      // The matched method passes each design over for a reason of its own, as the text
      // report's "Passed over" lines and the JSON's checks give them.
      if (r.design.choices.method == Method::matched) {
        std::string why = "every design was passed over";
        const char* join = ": ";
        for (const Evaluation& e : o.evaluations) {
          if (e.passed == PassedOver::no) continue;
          why += join + passed_over_text(e, r);
          join = "; ";
        }
        return why;
      }
      char buffer[json::shortest_float_room];
      return "MKI(2*F1) = " + std::string(buffer, json::write_shortest(buffer, o.last_MKI)) +
             " is above KI2D for every variant";
    }
    case DesignOutcome::Result::fault:
      return std::string(o.fault == nullptr ? "a quantity" : o.fault) + " is not defined";
  }
  return {};
}

void frequency_row(std::string& out, const std::string& lead, std::size_t row, float F, const LadderResult& ladder,
                   float FAZA, double MKI_dB, const InputMatch& input) {
  out += lead;
  out += ',';
  out += std::to_string(row);
  csv_number(out, F);
  csv_number(out, ladder.ZO1.re);
  csv_number(out, ladder.ZO1.im);
  csv_number(out, ladder.MKI);
  csv_number(out, FAZA);
  csv_number(out, MKI_dB);
  csv_number(out, input.return_loss_dB);
  csv_number(out, input.VSWR);
  out += '\n';
}

}  // namespace

std::string csv_header(const Options&) { return std::string(head); }

void render_csv(const Report& r, const Options& options, std::string& out) {
  std::string lead = std::to_string(r.index);
  const bool error = !r.error.empty();
  const bool accepted = r.accepted();
  lead += error ? ",error" : accepted ? ",accepted" : ",infeasible";
  csv_text(lead, reason(r));
  if (r.unread) {
    csv_empty(lead, data_fields);
  } else {
    const DataSet& d = r.data;
    for (const float x : {d.F1, d.Q, d.C1D, d.RT, d.RH, d.KI2D, d.A, d.B, d.YG.re, d.YG.im, d.L1, d.L3, d.L5, d.C2,
                          d.C4, d.C6})
      csv_number(lead, x);
  }
  if (error) {
    csv_empty(lead, design_fields);
  } else {
    const Design& d = r.design;
    lead += ',' + std::to_string(d.order());
    lead += ',';
    if (accepted) {
      lead += std::to_string(d.outcome.variant);
      const ElementSet& e = d.outcome.elements;
      for (const float x : {e.C1, e.L2, e.RL2, e.C3, e.L4, e.RL4, e.C5, e.L6, e.RL6}) csv_number(lead, x);
      csv_number(lead, d.outcome.KPD);
      csv_number(lead, r.input.VSWR);
      csv_number(lead, r.input.return_loss_dB);
      // The verdict: met or not, and the criteria it fails by name (harmonic n as harmonic2).
      lead += r.verdict.meets ? ",true" : ",false";
      std::string fails;
      for (const Criterion& c : r.verdict.criteria) {
        if (c.met) continue;
        if (!fails.empty()) fails += ' ';
        fails += criterion_name(c.kind);
        if (c.kind == Criterion::Kind::harmonic) fails += std::to_string(c.n);
      }
      csv_text(lead, fails);
    } else {
      csv_empty(lead, design_fields - 2);
    }
  }
  if (r.tolerance) {
    csv_number(lead, r.tolerance->yield);
    csv_number(lead, r.tolerance->yield_ci95[0]);
    csv_number(lead, r.tolerance->yield_ci95[1]);
    lead += ',' + std::to_string(r.tolerance->samples);
  } else {
    csv_empty(lead, yield_fields);
  }
  if (!accepted) {
    out += lead;
    csv_empty(out, row_fields);
    out += '\n';
    return;
  }
  if (options.grid) {
    std::size_t row = 0;
    for (const GridRow& g : r.grid) frequency_row(out, lead, ++row, g.F, g.ladder, g.FAZA, g.MKI_dB, g.input);
    return;
  }
  std::size_t row = 0;
  for (const TableRow& t : r.design.outcome.table) {
    const InputMatch input = input_match(t.ladder.ZO1, r.data.RT);
    frequency_row(out, lead, ++row, t.F, t.ladder, t.FAZA, 20 * std::log10(static_cast<double>(t.ladder.MKI)), input);
  }
}

}  // namespace nk::nkdesign
