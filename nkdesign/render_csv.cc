// The report as CSV rows: one per row of the table, or of the grid when there is one.
#include "nkdesign/render.h"

#include <charconv>
#include <cmath>

namespace nk::nkdesign {
namespace {

// A float value in CSV: the shortest exact decimal, empty when not finite.
void csv_number(std::string& out, float x) {
  out += ',';
  if (!std::isfinite(x)) return;
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}
void csv_number(std::string& out, double x) {
  out += ',';
  if (!std::isfinite(x)) return;
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

}  // namespace

std::string csv_header(const Options& options) {
  std::string out = "index";
  for (const Sweep& s : options.sweeps) out += "," + std::string(slot_name(s.slot));
  out += ",variant,F,ReZO1,ImZO1,MKI,FAZA";
  if (options.grid) out += ",MKI_dB,return_loss_dB,VSWR";
  return out + "\n";
}

void render_csv(const Report& r, const Options& options, std::string& out) {
  if (!r.accepted()) return;
  std::string lead = std::to_string(r.index);
  for (const SweepValue& s : r.sweep) csv_number(lead, s.value);
  lead += "," + std::to_string(r.design.outcome.variant);
  if (options.grid) {
    for (const GridRow& g : r.grid) {
      out += lead;
      csv_number(out, g.F);
      csv_number(out, g.ladder.ZO1.re);
      csv_number(out, g.ladder.ZO1.im);
      csv_number(out, g.ladder.MKI);
      csv_number(out, g.FAZA);
      csv_number(out, g.MKI_dB);
      csv_number(out, g.input.return_loss_dB);
      csv_number(out, g.input.VSWR);
      out += '\n';
    }
    return;
  }
  for (const TableRow& row : r.design.outcome.table) {
    out += lead;
    csv_number(out, row.F);
    csv_number(out, row.ladder.ZO1.re);
    csv_number(out, row.ladder.ZO1.im);
    csv_number(out, row.ladder.MKI);
    csv_number(out, row.FAZA);
    out += '\n';
  }
}

}  // namespace nk::nkdesign
