// The report as readable UTF-8 text.
#include "nkdesign/render.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "parts/render.h"
#include "rf/network.h"
#include "units/si.h"

namespace nk::nkdesign {

// The # flag keeps trailing zeros, so 2 prints as 2.00, but it also leaves a bare point after
// three whole digits: 123.4 becomes "123." and the point is then dropped. From 1000 up the
// exponent form appears, as in 1.23e+03.
std::string figure(double x) {
  if (!std::isfinite(x)) return "undefined";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%#.3g", x);
  std::string out = buffer;
  if (out.back() == '.') out.pop_back();
  return out;
}

namespace {

using Result = DesignOutcome::Result;

// The sign is written before the j and the imaginary part follows as a magnitude, so a negative
// part does not give "+ j-". One non-finite part makes the whole value undefined.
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
  // std::remainder rounds the number of turns to the nearest, which gives -180 to 180 with both
  // ends possible; the next line moves -180 to 180 so that one angle has one spelling.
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
  // ldexp by -23 multiplies the magnitude by 2^-23. With ZO1 = R = 50 Ω this is about 5.96e-6 Ω,
  // the bound below becomes 5.96e-8 and its loss 144.49 dB, shown as "> 144 dB".
  const double dZ = std::ldexp(std::hypot(re, im), -23);
  const double bound = 2 * R * dZ / ((re + R) * (re + R) + im * im);
  const double limit = -20 * std::log10(bound);
  // An infinite loss is an exact match in the stored digits and so takes the limit as well. The
  // limit itself must be finite to replace a figure: a ZO1 of 0 gives a bound of 0 and an infinite
  // limit, and the figure is then kept.
  if (std::isinf(dB) || (std::isfinite(limit) && dB > limit)) return "> " + figure(std::floor(limit)) + " dB";
  return figure(dB) + " dB";
}

// Appends the text and then spaces up to the width. Text that fills or exceeds the width is
// neither cut nor followed by a space, so a column must be wider than its longest entry.
void pad(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  // The width counts characters, not bytes (µ and Ω are two bytes each).
  std::size_t shown = 0;
  // In UTF-8 the bytes after the first of a character have 10 as their top bits. Skipping them
  // counts Ω, the bytes CE A9, as one.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++shown;
  // The test also guards the subtraction, which is unsigned and would wrap to a huge count for
  // text longer than the width.
  if (shown < width) out.append(width - shown, ' ');
}

// A section of parts/ under the report's two-space indent.
std::string indented(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  // Each line gets the indent and its own line end, so "a\nb" becomes two complete lines. A final
  // newline adds no empty line, because start then equals the size and the loop ends.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further newline, end is npos and the length is far too large; substr cuts it at
    // the end of the text.
    out += "  " + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string describe_path(const Design& d) {
  std::string out;
  // path_length says how many entries of the path are in use; the ones beyond it are not read.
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
  // A second-order circuit ends with arm 2, so the later members of the element set are not looked
  // at.
  if (order < 3) return;
  out += "    shunt 3: C3 " + format_si(e.C3, "F") + " in series with L3 " + format_si(e.L3, "H") + "\n";
  // From L4 on, a zero value means that the branch is absent. Its loss resistance and fixed
  // companion element are left out with it, even if they hold values.
  if (e.L4 != 0.0f)
    out += "    arm 4:   L4 " + format_si(e.L4, "H") + " with RL4 " + format_si(e.RL4, "Ω") + ", across it C4 " +
           format_si(e.C4, "F") + "\n";
  if (e.C5 != 0.0f)
    out += "    shunt 5: C5 " + format_si(e.C5, "F") + " in series with L5 " + format_si(e.L5, "H") + "\n";
  if (e.L6 != 0.0f)
    out += "    arm 6:   L6 " + format_si(e.L6, "H") + " with RL6 " + format_si(e.RL6, "Ω") + ", across it C6 " +
           format_si(e.C6, "F") + "\n";
}

// "12.3 V RMS, 17.4 V peak"
std::string rms_and_peak(double rms, std::string_view unit) {
  return format_si(rms, unit) + " RMS, " + format_si(peak_of(rms), unit) + " peak";
}

// " (arg Γ 37.2°)": where a worst figure occurs.
std::string at_phase(double phase) { return " (arg Γ " + figure(phase * (180 / std::numbers::pi)) + "°)"; }

// The figures of the elements and how each kind is written.
template <typename Figure>
struct TextFigures {
  // The arrays are held by reference, so the stress they come from must outlive this object; the
  // callers build it as a temporary for one call. The writers below are plain function pointers,
  // which accept lambdas without captures.
  const PerElement<Figure>&V_C, &I_C, &I_L, &V_L, &P_loss;
  std::string (*voltage)(const Figure&);
  std::string (*current)(const Figure&);
  std::string (*power)(const Figure&);
};

// One line per element present: each capacitor with its voltage and current, each inductor
// with its current, its voltage and its loss.
template <typename Figure>
void element_lines(std::string& out, const TextFigures<Figure>& f) {
  // Elements are numbered from 1 in the names and from 0 in the arrays. The order of the lines
  // follows the ladder from generator to load, with the capacitor of a position before its
  // inductor.
  for (int n = 1; n <= 6; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (f.V_C[i] || f.I_C[i]) {
      out += "    " + std::string(capacitor_name(n)) + ":";
      if (f.V_C[i]) out += " " + f.voltage(*f.V_C[i]);
      // The semicolon depends on a voltage having been written before it, so a lone current
      // follows the colon directly.
      if (f.I_C[i]) out += std::string(f.V_C[i] ? "; " : " ") + f.current(*f.I_C[i]);
      out += "\n";
    }
    if (f.I_L[i] || f.V_L[i] || f.P_loss[i]) {
      // With a loss alone there is no inductor figure to head the line, and the name of the loss
      // resistance is used instead.
      out += "    " + std::string(f.I_L[i] || f.V_L[i] ? inductor_name(n) : loss_name(n)) + ":";
      std::string sep = " ";
      // The comma operator puts both assignments under the one if: the separator changes from a
      // space to a semicolon once something has been printed.
      if (f.I_L[i]) out += sep + f.current(*f.I_L[i]), sep = "; ";
      if (f.V_L[i]) out += sep + f.voltage(*f.V_L[i]), sep = "; ";
      if (f.P_loss[i]) out += sep + std::string(loss_name(n)) + " loses " + f.power(*f.P_loss[i]);
      out += "\n";
    }
  }
}

// The flag chooses the wording and nothing else. It must agree with the circuit the stress was
// computed on.
void text_stress(std::string& out, const Stress& s, bool standard) {
  out += "  Stress at " + format_si(s.P, "W") + " into RH, at F1, on the circuit " +
         (standard ? "of standard values" : "as designed") + ": the network takes " + format_si(s.P_in, "W") +
         "; efficiency with every loss " + figure(s.efficiency) + " (KPD " + figure(s.KPD) +
         " leaves out the losses of the shunt branches)\n";
  element_lines(out, TextFigures<double>{
                         s.V_C, s.I_C, s.I_L, s.V_L, s.P_loss, [](const double& v) { return rms_and_peak(v, "V"); },
                         [](const double& i) { return rms_and_peak(i, "A"); },
                         [](const double& p) { return format_si(p, "W"); }});
}

void text_mismatch(std::string& out, const MismatchStress& m) {
  out += "  The worst over every phase of a load of VSWR " + figure(m.VSWR) + " (|Γ| " + figure(m.gamma) +
         ") taking " + format_si(m.P, "W") + ", each with the phase of the load's reflection Γ where it occurs:\n";
  // Each figure is a maximum of its own with its own phase, so the values on one line need not
  // occur together.
  element_lines(out, TextFigures<Worst>{m.V_C, m.I_C, m.I_L, m.V_L, m.P_loss,
                                        [](const Worst& v) { return rms_and_peak(v.value, "V") + at_phase(v.phase); },
                                        [](const Worst& i) { return rms_and_peak(i.value, "A") + at_phase(i.phase); },
                                        [](const Worst& p) { return format_si(p.value, "W") + at_phase(p.phase); }});
  out += "    the network takes up to " + format_si(m.P_in.value, "W") + at_phase(m.P_in.phase) +
         ", efficiency with every loss down to " + figure(m.efficiency.value) + "\n";
}

// The head of the table's or the grid's columns; the grid has |KI| in dB, the return loss and
// the VSWR against RT besides.
void text_head(std::string& out, bool grid) {
  // The widths here are repeated in text_row and must be changed in both, or the columns no longer
  // line up.
  out += "  ";
  pad(out, "F", 12);
  pad(out, "ReZO1", 12);
  pad(out, "ImZO1", 12);
  pad(out, "|KI| (MKI)", 12);
  if (grid) {
    pad(out, "|KI| dB", 10);
    pad(out, "RL", 12);
    pad(out, "VSWR", 10);
  }
  pad(out, "FAZA rad", 10);
  out += "phase\n";
}

// One row of the table (grid null) or of the grid.
void text_row(std::string& out, float F, const LadderResult& ladder, float FAZA, const GridRow* grid, double RT) {
  out += "  ";
  pad(out, format_si(F, "Hz"), 12);
  pad(out, format_si(ladder.ZO1.re, "Ω"), 12);
  pad(out, format_si(ladder.ZO1.im, "Ω"), 12);
  pad(out, figure(ladder.MKI), 12);
  // The grid columns must be present exactly when text_head was called with grid true. RT is
  // needed for the return loss alone, so the table's rows pass it without using it.
  if (grid != nullptr) {
    pad(out, figure(grid->MKI_dB), 10);
    pad(out, return_loss(grid->input.return_loss_dB, ladder.ZO1, RT), 12);
    pad(out, figure(grid->input.VSWR), 10);
  }
  pad(out, figure(FAZA), 10);
  out += degrees(FAZA) + "\n";
}

}  // namespace

// Appends one report to out, keeping what is there. Each way out leaves an empty line at the end,
// which separates data sets. A failed set stops after its error, and one without an accepted
// design stops before the circuit and its results.
void render_text(const Report& r, const Options& options, std::string& out) {
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  out += "Data set " + std::to_string(r.index);
  if (r.line > 0) out += " (line " + std::to_string(r.line) + ")";
  if (!r.sweep.empty()) {
    out += ", sweep";
    for (const SweepValue& s : r.sweep) {
      // An empty unit marks a dimensionless slot, whose value is written without an SI prefix.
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
      // No single figure explains a failure of the matched method, since each design may fall for
      // its own reason; the reasons follow from text_matched further down.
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
  // For the matched method the evaluations are told by text_matched instead, so they are not
  // listed twice.
  if (!o.evaluations.empty() && d.choices.method == Method::legacy) {
    out += "  Checks at 2·F1:";
    for (const Evaluation& e : o.evaluations) {
      out += " variant " + std::to_string(e.variant) + " ";
      if (e.kind == Evaluation::Kind::check && e.fault == nullptr)
        out += "|KI| (MKI) " + figure(e.MKI) + ";";
      else
        out += std::string(e.fault) + " not defined;";
    }
    // Replaces the last semicolon by the line end. The test for a non-empty list makes sure that
    // there is one to replace.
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
    // The result is narrowed to the stored precision so that complex_si can print it. The plain
    // ZO1 is still printed before it, as the ladder's own input.
    const std::complex<double> Z = input_seen(o.at_W1.ZO1, r.data.YG);
    out += ", with Im(YG) across it " + complex_si(store(ExtComplex(Z.real(), Z.imag())), "Ω");
  }
  out += ", return loss " + return_loss(r.input.return_loss_dB, o.at_W1.ZO1, r.data.RT) + ", VSWR " +
         figure(r.input.VSWR) + "\n";
  out += "  Insertion loss at F1: " + figure(insertion_loss_dB(r.S21)) + " dB (S21 from RT into RH, as the Touchstone file)\n";
  out += "  Requirements:\n";
  for (const Criterion& c : r.verdict.criteria)
    out += (c.met ? "    met: " : "    NOT met: ") + criterion_text(c) + "\n";
  if (r.stress) text_stress(out, *r.stress, r.standard.has_value());
  if (r.mismatch) text_mismatch(out, *r.mismatch);
  // The sections from parts come without the report's indent, which is added here line by line.
  if (r.standard) out += indented(parts::standard_text(*r.standard));
  if (r.tolerance) out += indented(parts::tolerance_text(*r.tolerance));
  if (!r.files.empty()) {
    out += "  Files written:";
    for (const std::string& file : r.files) out += " " + file;
    out += "\n";
  }
  for (const std::string& w : r.warnings) out += "  Warning: " + w + "\n";
  out += "  Table: the input impedance ZO1, the current transfer KI (load current over source current)\n";
  text_head(out, false);
  // The null pointer selects the short row, matching the head written with grid false.
  for (const TableRow& row : o.table) text_row(out, row.F, row.ladder, row.FAZA, nullptr, r.data.RT);
  if (options.grid) {
    out += "  Grid:\n";
    text_head(out, true);
    for (const GridRow& g : r.grid) text_row(out, g.F, g.ladder, g.FAZA, &g, r.data.RT);
  }
  out += "\n";
}

}  // namespace nk::nkdesign
