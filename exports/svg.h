// One self-contained SVG 1.1 picture of a design: the schematic of the ladder with every
// element present and its value, the response (MKI and the input return loss against RT, in
// dB, over 0.5*F1 to 10*F1 on a log axis) with the table rows as dots, and a caption; below
// them, when given, a panel of histograms (e.g. of a yield analysis). No script, no external
// font or image; text is text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "analysis/element_set.h"

namespace nk {

struct Histogram {
  std::string title;
  std::string unit;                   // of the edges, for their labels ("dB", "F", ...)
  std::vector<double> edges;          // bin edges, ascending: one more than counts
  std::vector<std::uint64_t> counts;  // per bin
  std::optional<double> limit;        // a limit drawn across the bins
};

struct SvgExtras {
  std::vector<Histogram> histograms;  // drawn side by side in a panel below the response
  // The design's verdict in words ("Meets its requirements"), under the title, green when it
  // is met and amber when not; nothing when empty.
  std::string verdict;
  bool meets = false;
  // The harmonic limits of the requirements, drawn at n·F1 on the transfer's axis: the most
  // the transfer relative to F1 may be there (-limit - S(n), S(n) the generator's own
  // harmonic), and a harmonic above its limit marked as failing.
  struct HarmonicLimit {
    int n = 0;
    double level_dB = 0;
  };
  std::vector<HarmonicLimit> harmonic_limits;
  // The yield of a tolerance run (a fraction) and its samples, written with the histograms.
  std::optional<double> yield;
  std::uint64_t samples = 0;
  // Which circuit the picture shows ("nominal values, as designed", "standard values: C E12,
  // L E12"), after the verdict; nothing when empty.
  std::string circuit;
};

// Where the response is drawn: the plot area in px (x to the right, y down), the frequency
// axis (log, Hz), the transfer's axis on the left (linear, dB relative to the transfer at F1,
// dB_max at the top) and the return loss's on the right (linear, dB, rl_max at the top). Each
// covers its data in whole steps; a value beyond its axis (an infinite return loss) is drawn on
// its edge.
struct ResponseAxes {
  double left = 0, right = 0, top = 0, bottom = 0;
  double f_min = 0, f_max = 0;
  double dB_min = 0, dB_max = 0;
  double rl_min = 0, rl_max = 0;
  double reference_dB = 0;  // 20 log10 MKI at F1: the transfer's 0 dB
  double x(double f_Hz) const;
  double y(double dB) const;     // on the transfer's axis
  double y_rl(double dB) const;  // on the return loss's axis
};

// The axes of the response of `circuit` for `design`: the transfer relative to F1 (KI2D's
// level among it) and the return loss, each in steps of 10 dB (20 or 50 for a wide span).
ResponseAxes response_axes(const Design& design, const ElementSet& circuit);

std::string svg_picture(const Design& design, const ElementSet& circuit, const SvgExtras& extras = {});

}  // namespace nk
