#include "parts/render.h"

#include <cmath>
#include <cstdio>

#include "rf/network.h"
#include "units/si.h"

namespace nk::parts {
namespace {

std::string number(double x, const char* format = "%.4g") {
  if (!std::isfinite(x)) return std::isnan(x) ? "undefined" : (x > 0 ? "infinite" : "-infinite");
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

}  // namespace

void write_elements(json::Writer& w, const ElementSet& e) {
  w.text(elements_room,
         [&e](char* p) { return put_elements(p, e, [](char* at, float x) { return json::Writer::put(at, x); }); });
}

void write_standard(json::Writer& w, const StandardDesign& s) {
  w.begin_object();
  w.member("series_c", series_name(s.series.c)).member("series_l", series_name(s.series.l));
  w.key("elements");
  write_elements(w, s.elements);
  w.member("VSWR", s.figures.input.VSWR)
      .member("return_loss_dB", s.figures.input.return_loss_dB)
      .member("KPD", s.figures.KPD)
      .member("MKI2", s.figures.MKI2)
      .member("meets_KI2D", s.figures.meets_KI2D)
      .member("best", s.best);
  w.key("S21").begin_array().value(s.S21.real()).value(s.S21.imag()).end_array();
  w.member("insertion_loss_dB", insertion_loss_dB(s.S21));
  // The neighbours asked: each used part's side, "nearest" for one not named.
  if (s.sides) {
    w.key("neighbours").begin_object();
    const UsedParts used = used_parts(s.elements);
    for (int i = 0; i < used.count; ++i) {
      const Part p = used.parts[static_cast<std::size_t>(i)];
      w.member(part_name(p), side_name((*s.sides)[static_cast<std::size_t>(p)]));
    }
    w.end_object();
  }
  w.end_object();
}

void write_tolerance(json::Writer& w, const ToleranceReport& r) {
  w.begin_object();
  w.member("samples", static_cast<std::int64_t>(r.samples))
      .member("seed", static_cast<std::int64_t>(r.seed))
      .member("distribution", distribution_name(r.distribution))
      .member("yield", r.yield);
  w.key("yield_ci95").begin_array().value(r.yield_ci95[0]).value(r.yield_ci95[1]).end_array();
  w.key("percentiles").begin_object();
  for (int f = 0; f < figure_count; ++f) {
    w.key(figure_names[static_cast<std::size_t>(f)]).begin_object();
    for (std::size_t p = 0; p < percentile_points.size(); ++p)
      w.member(std::to_string(percentile_points[p]), r.percentiles[static_cast<std::size_t>(f)][p]);
    w.end_object();
  }
  w.end_object();
  w.key("worst")
      .begin_object()
      .member("VSWR", r.worst.figures[0])
      .member("KPD", r.worst.figures[1])
      .member("MKI2_dB", r.worst.figures[2])
      .end_object();
  w.end_object();
}

std::string standard_text(const StandardDesign& s) {
  std::string out = "Standard values (C: " + std::string(series_name(s.series.c)) +
                    ", L: " + std::string(series_name(s.series.l)) + ")";
  if (s.best)
    out += ", best of " + std::to_string(s.combinations) + " neighbour combinations" +
           (s.any_meets ? "" : " (none meets KI2D: the least VSWR is shown)");
  if (s.sides) {
    bool nearest = false;
    const UsedParts used = used_parts(s.elements);
    for (int i = 0; i < used.count; ++i)
      nearest = nearest || (*s.sides)[static_cast<std::size_t>(used.parts[static_cast<std::size_t>(i)])] == Side::nearest;
    out += ", the neighbours asked: " + sides_asked(*s.sides) + (nearest ? ", the others nearest" : "");
  }
  out += "\n";
  const UsedParts used = used_parts(s.elements);
  for (int i = 0; i < used.count; ++i) {
    const Part p = used.parts[static_cast<std::size_t>(i)];
    out += "  " + std::string(part_name(p)) + " = " + format_si(value_of(s.elements, p), is_capacitor(p) ? "F" : "H");
    if (!is_capacitor(p)) out += ", loss " + format_si(loss_of(s.elements, p), "Ω");
    out += "\n";
  }
  const CircuitFigures& f = s.figures;
  out += "  VSWR at F1 " + number(f.input.VSWR) + ", return loss " + number(f.input.return_loss_dB, "%.2f") +
         " dB, insertion loss " + number(insertion_loss_dB(s.S21), "%.3f") + " dB, KPD " + number(f.KPD, "%.3f") + ", MKI(2*F1) " + number(f.MKI2) +
         (f.meets_KI2D ? " meets KI2D\n" : " does not meet KI2D\n");
  return out;
}

std::string tolerance_text(const ToleranceReport& r) {
  std::string out = "Tolerances: " + std::to_string(r.samples) + " samples, " +
                    std::string(distribution_name(r.distribution)) + ", seed " + std::to_string(r.seed) +
                    " (SplitMix64, counter-based)\n";
  out += "  yield " + number(100 * r.yield, "%.2f") + " % (95 % interval " + number(100 * r.yield_ci95[0], "%.2f") +
         " ... " + number(100 * r.yield_ci95[1], "%.2f") +
         " %): the samples that meet the requirements (VSWR <= " + number(r.vswr_max) + ")\n";
  out += "  percentile      1        5       50       95       99\n";
  for (int f = 0; f < figure_count; ++f) {
    char line[160];
    const auto& p = r.percentiles[static_cast<std::size_t>(f)];
    std::snprintf(line, sizeof line, "  %-8s %8.4g %8.4g %8.4g %8.4g %8.4g\n",
                  figure_names[static_cast<std::size_t>(f)], static_cast<double>(p[0]), static_cast<double>(p[1]),
                  static_cast<double>(p[2]), static_cast<double>(p[3]), static_cast<double>(p[4]));
    out += line;
  }
  out += "  worst (highest VSWR): sample " + std::to_string(r.worst.index) + ", VSWR " + number(r.worst.figures[0]) +
         ", KPD " + number(r.worst.figures[1], "%.3f") + ", MKI(2*F1) " + number(r.worst.figures[2], "%.2f") + " dB\n";
  return out;
}

}  // namespace nk::parts
