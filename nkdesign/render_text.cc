// The report as readable UTF-8 text.
#include "nkdesign/render.h"

#include <cmath>
#include <cstdio>

#include "parts/render.h"
#include "units/si.h"

namespace nk::nkdesign {
namespace {

using Result = DesignOutcome::Result;

std::string figure(double x) {
  if (!std::isfinite(x)) return "undefined";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%#.3g", x);
  std::string out = buffer;
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string complex_si(Complex z, std::string_view unit) {
  if (!std::isfinite(z.re) || !std::isfinite(z.im)) return "undefined";
  std::string out = format_si(z.re, unit);
  out += z.im < 0 ? " - j" : " + j";
  out += format_si(std::fabs(z.im), unit);
  return out;
}

// The phase in degrees, wrapped to (-180, 180]: FAZA is a sum of seven principal angles, so
// not reduced to one turn (-9.25 rad is -170 degrees).
std::string degrees(float FAZA) {
  if (!std::isfinite(FAZA)) return "undefined";
  double d = std::remainder(static_cast<double>(FAZA) * 180 / 3.14159265358979323846, 360.0);
  if (d <= -180) d += 360;
  return figure(d) + "°";
}

// A return loss as far as single precision can tell it. ZO1 is stored in single precision, from
// elements stored so: take it as known to one unit in its last place, |dZO1| <= 2^-23 |ZO1|,
// so that the reflection against R is known to within |dGamma| <= 2 R |dZO1| / |ZO1 + R|^2. A
// reflection below that cannot be told from a perfect match: the return loss is then shown as
// "> N dB", N the loss of that bound (about 144 dB at a match).
std::string return_loss(double dB, Complex ZO1, double R) {
  const double re = ZO1.re, im = ZO1.im;
  const double dZ = std::ldexp(std::hypot(re, im), -23);
  const double bound = 2 * R * dZ / ((re + R) * (re + R) + im * im);
  const double limit = -20 * std::log10(bound);
  if (std::isinf(dB) || (std::isfinite(limit) && dB > limit)) return "> " + figure(std::floor(limit)) + " dB";
  return figure(dB) + " dB";
}

void pad(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  // The width counts characters, not bytes (µ and Ω are two bytes each).
  std::size_t shown = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++shown;
  if (shown < width) out.append(width - shown, ' ');
}

// A section of parts/ under the report's two-space indent.
std::string indented(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out += "  " + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string describe_path(const Design& d) {
  std::string out;
  for (std::int32_t i = 0; i < d.path_length; ++i) {
    if (i > 0) out += " → ";
    switch (d.path[static_cast<std::size_t>(i)]) {
      case PathStep::free:
        out += "C1 free";
        break;
      case PathStep::kept:
        out += "C1 kept at C1D";
        break;
      case PathStep::third:
        out += "third order";
        break;
    }
  }
  return out;
}

void text_data(std::string& out, const DataSet& d) {
  out += "  Data: F1 " + format_si(d.F1, "Hz") + ", Q " + figure(d.Q) + ", C1D " + format_si(d.C1D, "F") + ", RT " +
         format_si(d.RT, "Ω") + ", RH " + format_si(d.RH, "Ω") + ", KI2D " + figure(d.KI2D) + ", A " + figure(d.A) +
         ", B " + figure(d.B) + ", YG " + complex_si(d.YG, "S") + "\n";
  out += "        L1 " + format_si(d.L1, "H") + ", L3 " + format_si(d.L3, "H") + ", L5 " + format_si(d.L5, "H") +
         ", C2 " + format_si(d.C2, "F") + ", C4 " + format_si(d.C4, "F") + ", C6 " + format_si(d.C6, "F") + "\n";
}

void text_circuit(std::string& out, const ElementSet& e, int order) {
  out += "  Circuit (generator to load):\n";
  out += "    shunt 1: C1 " + format_si(e.C1, "F") + " in series with L1 " + format_si(e.L1, "H") + "\n";
  out += "    arm 2:   L2 " + format_si(e.L2, "H") + " with RL2 " + format_si(e.RL2, "Ω") + ", across it C2 " +
         format_si(e.C2, "F") + "\n";
  if (order < 3) return;
  out += "    shunt 3: C3 " + format_si(e.C3, "F") + " in series with L3 " + format_si(e.L3, "H") + "\n";
  if (e.L4 != 0.0f)
    out += "    arm 4:   L4 " + format_si(e.L4, "H") + " with RL4 " + format_si(e.RL4, "Ω") + ", across it C4 " +
           format_si(e.C4, "F") + "\n";
  if (e.C5 != 0.0f)
    out += "    shunt 5: C5 " + format_si(e.C5, "F") + " in series with L5 " + format_si(e.L5, "H") + "\n";
  if (e.L6 != 0.0f)
    out += "    arm 6:   L6 " + format_si(e.L6, "H") + " with RL6 " + format_si(e.RL6, "Ω") + ", across it C6 " +
           format_si(e.C6, "F") + "\n";
}

void text_stress(std::string& out, const Stress& s) {
  out += "  Stress at " + format_si(s.P, "W") + " into RH, at F1: the network takes " + format_si(s.P_in, "W") +
         "; efficiency with every loss " + figure(s.efficiency) + " (KPD " + figure(s.KPD) +
         " leaves out the losses of the shunt branches)\n";
  std::string line;
  for (int n = 1; n <= 6; ++n)
    if (const auto& v = s.V_C[static_cast<std::size_t>(n - 1)])
      line += std::string(line.empty() ? "" : ", ") + std::string(capacitor_name(n)) + " " + format_si(*v, "V");
  if (!line.empty()) out += "    RMS voltage: " + line + "\n";
  line.clear();
  for (int n = 1; n <= 6; ++n)
    if (const auto& i = s.I_L[static_cast<std::size_t>(n - 1)])
      line += std::string(line.empty() ? "" : ", ") + std::string(inductor_name(n)) + " " + format_si(*i, "A");
  if (!line.empty()) out += "    RMS current: " + line + "\n";
  line.clear();
  for (int n = 1; n <= 6; ++n)
    if (const auto& p = s.P_loss[static_cast<std::size_t>(n - 1)])
      line += std::string(line.empty() ? "" : ", ") + std::string(loss_name(n)) + " " + format_si(*p, "W");
  if (!line.empty()) out += "    power lost: " + line + "\n";
}

}  // namespace

void render_text(const Report& r, const Options& options, std::string& out) {
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  out += "Data set " + std::to_string(r.index);
  if (r.line > 0) out += " (line " + std::to_string(r.line) + ")";
  if (!r.sweep.empty()) {
    out += ", sweep";
    for (const SweepValue& s : r.sweep) {
      const std::string_view unit = slot_unit(s.slot);
      out += " " + std::string(slot_name(s.slot)) + " " + (unit.empty() ? figure(s.value) : format_si(s.value, unit));
    }
  }
  if (!r.error.empty()) {
    out += ": error: " + r.error + "\n\n";
    return;
  }
  out += ": ";
  switch (o.result) {
    case Result::accepted: {
      out += verdict_text(r.verdict);
      out += d.order() == 2 ? " (accepted, second order)\n"
                            : " (accepted, third order, variant " + std::to_string(o.variant) + ")\n";
      break;
    }
    case Result::ki2_not_met: {
      if (d.choices.method == Method::matched) {
        out += "cannot be met: every design was passed over\n";
        break;
      }
      const auto [MKI, KI2D] = compared_figures(o.last_MKI, r.data.KI2D);
      out += "cannot be met: MKI " + MKI + " at 2·F1 with the last variant is above KI2D " + KI2D + "\n";
      break;
    }
    case Result::fault:
      out += "cannot be met: the value " + std::string(o.fault == nullptr ? "?" : o.fault) + " is not defined\n";
      break;
  }
  text_data(out, r.data);
  out += "  Path: " + describe_path(d) + "\n";
  if (!o.evaluations.empty() && d.choices.method == Method::legacy) {
    out += "  Checks at 2·F1:";
    for (const Evaluation& e : o.evaluations) {
      out += " variant " + std::to_string(e.variant) + " ";
      if (e.kind == Evaluation::Kind::check && e.fault == nullptr)
        out += "|KI| (MKI) " + figure(e.MKI) + ";";
      else
        out += std::string(e.fault) + " not defined;";
    }
    out.back() = '\n';
  }
  if (d.choices.method == Method::matched) text_matched(out, r);
  if (!r.accepted()) {
    out += "\n";
    return;
  }
  text_circuit(out, o.elements, d.order());
  out += "  Efficiency KPD " + figure(o.KPD) +
         " (of the power entering arm 2, the share that reaches RH; the losses of the shunt branches are not counted)\n";
  out += "  Input at F1 against RT: ZO1 " + complex_si(o.at_W1.ZO1, "Ω");
  // The matched method's match is of the input the generator sees.
  if (d.choices.method == Method::matched && r.data.YG.im != 0.0f) {
    const std::complex<double> Z = input_seen(o.at_W1.ZO1, r.data.YG);
    out += ", with Im(YG) across it " + complex_si(store(ExtComplex(Z.real(), Z.imag())), "Ω");
  }
  out += ", return loss " + return_loss(r.input.return_loss_dB, o.at_W1.ZO1, r.data.RT) + ", VSWR " +
         figure(r.input.VSWR) + "\n";
  out += "  Requirements:\n";
  for (const Criterion& c : r.verdict.criteria)
    out += (c.met ? "    met: " : "    NOT met: ") + criterion_text(c) + "\n";
  if (r.stress) text_stress(out, *r.stress);
  if (r.standard) out += indented(parts::standard_text(*r.standard));
  if (r.tolerance) out += indented(parts::tolerance_text(*r.tolerance));
  if (!r.files.empty()) {
    out += "  Files written:";
    for (const std::string& file : r.files) out += " " + file;
    out += "\n";
  }
  for (const std::string& w : r.warnings) out += "  Warning: " + w + "\n";
  out += "  Table: the input impedance ZO1, the current transfer KI (load current over source current)\n  ";
  pad(out, "F", 12);
  pad(out, "ReZO1", 12);
  pad(out, "ImZO1", 12);
  pad(out, "|KI| (MKI)", 12);
  pad(out, "FAZA rad", 10);
  out += "phase\n";
  for (const TableRow& row : o.table) {
    out += "  ";
    pad(out, format_si(row.F, "Hz"), 12);
    pad(out, format_si(row.ladder.ZO1.re, "Ω"), 12);
    pad(out, format_si(row.ladder.ZO1.im, "Ω"), 12);
    pad(out, figure(row.ladder.MKI), 12);
    pad(out, figure(row.FAZA), 10);
    out += degrees(row.FAZA) + "\n";
  }
  if (options.grid) {
    out += "  Grid:\n  ";
    pad(out, "F", 12);
    pad(out, "ReZO1", 12);
    pad(out, "ImZO1", 12);
    pad(out, "|KI| (MKI)", 12);
    pad(out, "|KI| dB", 10);
    pad(out, "RL", 12);
    pad(out, "VSWR", 10);
    pad(out, "FAZA rad", 10);
    out += "phase\n";
    for (const GridRow& g : r.grid) {
      out += "  ";
      pad(out, format_si(g.F, "Hz"), 12);
      pad(out, format_si(g.ladder.ZO1.re, "Ω"), 12);
      pad(out, format_si(g.ladder.ZO1.im, "Ω"), 12);
      pad(out, figure(g.ladder.MKI), 12);
      pad(out, figure(g.MKI_dB), 10);
      pad(out, return_loss(g.input.return_loss_dB, g.ladder.ZO1, r.data.RT), 12);
      pad(out, figure(g.input.VSWR), 10);
      pad(out, figure(g.FAZA), 10);
      out += degrees(g.FAZA) + "\n";
    }
  }
  out += "\n";
}

}  // namespace nk::nkdesign
