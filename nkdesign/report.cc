#include "nkdesign/report.h"

#include "nkdesign/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#include "analysis/figures.h"
#include "exports/files.h"
#include "parts/csv_file.h"
#include "rf/network.h"
#include "units/si.h"

namespace nk::nkdesign {
namespace {

std::string shortest(float x) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
  return std::string(buffer, end);
}

// `digits` significant figures, as the text report writes a plain figure (0.0300, 100).
std::string figure(double x, int digits) {
  if (!std::isfinite(x)) return "undefined";
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%#.*g", digits, x);
  std::string out = buffer;
  if (out.back() == '.') out.pop_back();
  return out;
}

void problem(std::string& out, std::string_view text) {
  if (!out.empty()) out += "; ";
  out += text;
}

struct Member {
  const char* name;
  float ElementSet::*value;
  const char* unit;
};

constexpr Member members[] = {
    {"C1", &ElementSet::C1, "F"},   {"L1", &ElementSet::L1, "H"},   {"L2", &ElementSet::L2, "H"},
    {"RL2", &ElementSet::RL2, "Ω"}, {"C2", &ElementSet::C2, "F"},   {"C3", &ElementSet::C3, "F"},
    {"L3", &ElementSet::L3, "H"},   {"L4", &ElementSet::L4, "H"},   {"RL4", &ElementSet::RL4, "Ω"},
    {"C4", &ElementSet::C4, "F"},   {"C5", &ElementSet::C5, "F"},   {"L5", &ElementSet::L5, "H"},
    {"L6", &ElementSet::L6, "H"},   {"RL6", &ElementSet::RL6, "Ω"}, {"C6", &ElementSet::C6, "F"}};

// Why the third order came when the second was asked: the second-order design missed KI2D
// at 2*F1, or RH is above RH2S.
std::string third_order_reason(const Report& r) {
  const DesignOutcome& o = r.design.outcome;
  if (r.design.choices.method == Method::matched) {
    std::string why;
    for (const Evaluation& e : o.evaluations) {
      if (e.step == PathStep::third) break;
      why += (why.empty() ? "" : "; ") + passed_over_text(e, r);
    }
    return why;
  }
  if (!o.evaluations.empty() && o.evaluations.front().variant == 0) {
    const Evaluation& e = o.evaluations.front();
    if (e.evaluated() && e.fault == nullptr) {
      const auto [MKI, KI2D] = compared_figures(e.MKI, r.data.KI2D);
      return "the second-order design's MKI " + MKI + " at 2·F1 is above KI2D " + KI2D;
    }
    return "the second-order design's check at 2·F1 could not be computed";
  }
  // Made in one buffer (this warning comes with every point of a third-order sweep).
  static constexpr char head[] = "RH = ";
  static constexpr char middle[] = " is above RH2S = ";
  char text[sizeof head + sizeof middle + 2 * (si_room + 2)];
  const auto RH = static_cast<double>(r.data.RH), RH2S = static_cast<double>(r.design.RH2S);
  // Three figures, more where three would write the two the same.
  for (int digits = 3;; ++digits) {
    char* p = std::copy(head, head + sizeof head - 1, text);
    char* const first = p;
    p = write_si(p, RH, "Ω", digits);
    const std::string_view RH_text(first, static_cast<std::size_t>(p - first));
    p = std::copy(middle, middle + sizeof middle - 1, p);
    char* const second = p;
    p = write_si(p, RH2S, "Ω", digits);
    if (RH_text != std::string_view(second, static_cast<std::size_t>(p - second)) || RH == RH2S ||
        digits == si_digits_max)
      return std::string(text, p);
  }
}

void add_warnings(Report& r) {
  const ElementSet& e = r.design.outcome.elements;
  for (const Member& m : members) {
    const float v = e.*m.value;
    if (v < 0.0f) r.warnings.push_back("negative element: " + std::string(m.name) + " = " + format_si(v, m.unit));
  }
  if (!(r.input.VSWR <= 1.1)) {
    std::string why;
    const Design& d = r.design;
    // The kept-C1 circuit (C1 = C1D, L2S) is the input of the kept second order and of every
    // third-order variant, whose section presents RH2S to it.
    const bool kept_second_order = d.order() == 2 && d.took(PathStep::kept);
    if (kept_second_order || d.order() == 3) {
      const double u = static_cast<double>(d.W1) * static_cast<double>(d.data.C1D) * static_cast<double>(d.data.RT);
      if (u < 1) {
        why = "u = W1*C1D*RT = " + compared_figures(u, 1.0).first +
              " is below 1, so the kept-C1 circuit presents RT/u^2 = " +
              format_si(static_cast<double>(d.data.RT) / (u * u), "Ω");
      }
    }
    if (kept_second_order && d.data.RH < d.RH2S) {
      why += std::string(why.empty() ? "" : "; ") + "RH is below RH2S, and the kept-C1 circuit is not adjusted to it";
    }
    if (!why.empty()) why = " (" + why + ")";
    // The VSWR with the figures that tell it from 1.1 (1.1000001 is not "1.10").
    r.warnings.push_back("VSWR at F1 against RT is " + compared_figures(r.input.VSWR, 1.1).first + ", above 1.1" + why);
  }
  if (r.design.choices.order == 2 && r.design.order() == 3)
    r.warnings.push_back("the third order was designed although the second was asked: " + third_order_reason(r));
}

// The per-sample CSV of report r: FILE itself for one design, FILE-N (N before the
// extension) when FILE or sweeps give several.
std::string samples_csv_name(const Report& r, const Options& options) {
  const std::string& name = *options.samples_csv;
  if (name == "-") return name;
  return numbered_path(name, static_cast<int>(std::min<std::int64_t>(r.index, std::numeric_limits<int>::max())),
                       r.one_of_several ? 2 : 1);
}

void add_parts(Report& r, const Options& options, const parts::ToleranceRun* tolerance_run) {
  if (options.standard_values()) {
    const parts::SeriesChoice series{options.series_c.value_or(parts::Series::none),
                                     options.series_l.value_or(parts::Series::none)};
    if (options.neighbours) {
      // A part named that this design does not use is the command line's error.
      const parts::UsedParts used = parts::used_parts(r.design.outcome.elements);
      const auto* const in_use = used.parts.begin() + used.count;
      for (const parts::Part p : parts::designed_parts) {
        if ((*options.neighbours)[static_cast<std::size_t>(p)] == parts::Side::nearest ||
            std::find(used.parts.begin(), in_use, p) != in_use)
          continue;
        std::string uses;
        for (const auto* u = used.parts.begin(); u != in_use; ++u)
          uses += std::string(uses.empty() ? "" : ", ") + parts::part_name(*u);
        r.usage_error = std::string("--neighbours: ") + parts::part_name(p) + ": the design does not use it (it uses " +
                        uses + ")";
        return;
      }
    }
    auto s = options.best         ? parts::best_standard(r.design, series)
             : options.neighbours ? parts::chosen_standard(r.design, series, *options.neighbours)
                                  : parts::round_to_standard(r.design, series);
    if (s) {
      r.standard = *s;
      if (options.best && !s->any_meets)
        r.warnings.push_back("no combination of standard neighbours meets KI2D: the least VSWR is given");
    } else {
      r.warnings.push_back("standard values: " + s.error);
    }
  }
  if (!options.tolerance) return;
  const auto nominal = parts::tolerance_nominal(r.design, r.standard ? &*r.standard : nullptr);
  if (!nominal) return r.warnings.push_back("tolerances: " + nominal.error);
  parts::ToleranceSettings settings;
  settings.tolerances = *options.tolerance;
  settings.samples = options.samples;
  settings.seed = options.seed;
  settings.distribution = options.distribution;
  settings.requirements = requirements_for(options, r.data);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  settings.jobs = std::min(options.jobs > 0 ? options.jobs : cores, parts::max_jobs);
  // A per-sample CSV that cannot be written is an output failure; the yield is still given.
  const auto csv_failed = [&r](const std::string& message) {
    r.warnings.push_back("tolerances: " + message);
    r.output_failures.push_back("the per-sample CSV: " + message);
  };
  std::unique_ptr<parts::CsvFile> csv;
  parts::TextSink sink;
  if (options.samples_csv) {
    auto file = parts::CsvFile::open(samples_csv_name(r, options));
    if (file) {
      csv = std::move(*file.value);
      // A file that fails takes no more rows, but the run goes on: its yield is reported.
      sink = [rows = csv->sink()](std::string_view text) {
        rows(text);
        return true;
      };
    } else {
      csv_failed(file.error);
    }
  }
  const auto report = tolerance_run != nullptr ? (*tolerance_run)(*nominal, settings, csv ? &sink : nullptr)
                                               : parts::run_tolerance(*nominal, settings, csv ? &sink : nullptr);
  if (csv) {
    // Only a run that ended well puts its file in place.
    if (!report) {
      csv.reset();
    } else if (const auto done = csv->commit(); !done) {
      csv_failed(done.error);
    } else if (*options.samples_csv != "-") {
      r.files.push_back(samples_csv_name(r, options));
    }
  }
  if (!report) return r.warnings.push_back("tolerances: " + report.error);
  r.tolerance = *report;
  if (report->threads < report->threads_asked)
    r.warnings.push_back("tolerances: the run had " + std::to_string(report->threads) + " of the " +
                         std::to_string(report->threads_asked) + " threads asked: the system would start no more");
}

}  // namespace

std::pair<std::string, std::string> compared_figures(double a, double b) {
  // Seventeen significant figures tell any two doubles apart.
  for (int digits = 3;; ++digits) {
    std::pair<std::string, std::string> out{figure(a, digits), figure(b, digits)};
    if (out.first != out.second || a == b || digits == 17) return out;
  }
}

Requirements requirements_for(const Options& options, const DataSet& data) {
  Requirements r = options.requirements;
  if (options.part97)
    if (const std::optional<double> least = part97_suppression_dB(static_cast<double>(data.F1)))
      for (std::optional<double>& level : r.suppression_dB)
        if (!level) level = least;
  return r;
}

// A criterion of the verdict in words, with its figure and its limit: "VSWR 3.31 at F1 is above
// 1.5" when it is not met, "VSWR 1.00 at F1, at most 1.5" when it is. Two figures compared are
// written with the digits that tell them apart.
std::string criterion_text(const Criterion& c) {
  const auto [value, limit] = compared_figures(c.value, c.limit);
  switch (c.kind) {
    case Criterion::Kind::ki2d:
      return "MKI " + value + " at 2·F1 " + (c.met ? "within" : "is above") + " KI2D " + limit;
    case Criterion::Kind::harmonic:
      return "harmonic " + std::to_string(c.n) + " " + value + " dB below the fundamental at the load" +
             (c.met ? ", at least " : ", less than ") + limit + " dB";
    case Criterion::Kind::match:
      return "VSWR " + value + " at F1" + (c.met ? ", at most " : " is above ") + limit;
    case Criterion::Kind::band:
      return "VSWR " + value + " at " + format_si(c.F, "Hz") + ", the most in the band " + format_si(c.low, "Hz") +
             " to " + format_si(c.high, "Hz") + (c.met ? ", at most " : ", is above ") + limit;
    case Criterion::Kind::elements: {
      if (c.met) return "every designed element above 0";
      std::string names;
      for (const char* name : c.failing) names += std::string(names.empty() ? "" : ", ") + name;
      return names + " not above 0";
    }
    case Criterion::Kind::kpd:
      return "KPD " + compared_figures(c.value, c.value > 0 ? 1.0 : 0.0).first + (c.met ? " in" : " is not in") +
             " (0, 1]";
  }
  return "";
}

std::string verdict_text(const Verdict& v) {
  if (v.meets) return "meets its requirements";
  std::string out = "does not meet its requirements";
  bool first = true;
  for (const Criterion& c : v.criteria) {
    if (c.met) continue;
    out += (first ? ": " : "; ") + criterion_text(c);
    first = false;
  }
  return out;
}

std::string validate(const DataSet& d) {
  // The common case first, on the fields themselves: nothing to say.
  bool fine =
      d.F1 > 0.0f && d.Q > 0.0f && d.C1D > 0.0f && d.RT > 0.0f && d.RH > 0.0f && d.KI2D > 0.0f && !(d.YG.re < 0.0f);
  for (const float v : {d.L1, d.L3, d.L5, d.C2, d.C4, d.C6}) fine = fine && !(v < 0.0f);
  for (const float v :
       {d.F1, d.Q, d.C1D, d.RT, d.RH, d.KI2D, d.A, d.B, d.YG.re, d.YG.im, d.L1, d.L3, d.L5, d.C2, d.C4, d.C6})
    fine = fine && std::isfinite(v);
  if (fine) return {};
  std::string out;
  for (const Slot slot : all_slots) {
    if (!std::isfinite(slot_value(d, slot))) problem(out, std::string(slot_name(slot)) + " is not a finite number");
  }
  for (const Slot slot : {Slot::F1, Slot::Q, Slot::C1D, Slot::RT, Slot::RH}) {
    const float v = slot_value(d, slot);
    if (std::isfinite(v) && !(v > 0.0f))
      problem(out, std::string(slot_name(slot)) + " = " + shortest(v) + " is not above 0");
  }
  if (std::isfinite(d.KI2D) && !(d.KI2D > 0.0f))
    problem(out, "KI2D = " + shortest(d.KI2D) + ": KI2D is a current ratio above 0; for dB use --harmonics");
  // A value that is not finite is named once, above, not as negative too.
  for (const Slot slot : {Slot::L1, Slot::L3, Slot::L5, Slot::C2, Slot::C4, Slot::C6}) {
    const float v = slot_value(d, slot);
    if (std::isfinite(v) && v < 0.0f) problem(out, std::string(slot_name(slot)) + " = " + shortest(v) + " is negative");
  }
  if (std::isfinite(d.YG.re) && d.YG.re < 0.0f) problem(out, "Re(YG) = " + shortest(d.YG.re) + " is below 0");
  return out;
}

void make_report(Report& r, const Options& options, const parts::ToleranceRun* tolerance_run) {
  r.error = validate(r.data);
  if (!r.error.empty()) return;
  const Requirements requirements = requirements_for(options, r.data);
  r.design = design(r.data, options.choices, requirements.vswr_max);
  r.verdict = judge(r.design, requirements);
  complete_report(r, options, requirements, tolerance_run, options.sweeps.empty());
}

void complete_report(Report& r, const Options& options, const Requirements& requirements,
                     const parts::ToleranceRun* tolerance_run, bool seek_meeting) {
  const bool matched = r.design.choices.method == Method::matched;
  if (!r.accepted()) {
    // A sweep is itself a search along a quantity: the values that would meet are not sought
    // at each of its points.
    if (matched && r.design.outcome.result == DesignOutcome::Result::ki2_not_met && seek_meeting)
      r.would_meet = meeting_values(r.design, requirements.vswr_max,
                                    [&requirements](const Design& d) { return judge(d, requirements).meets; });
    return;
  }
  const DesignOutcome& o = r.design.outcome;
  // The input the generator sees: in the matched method with its susceptance across ZO1.
  r.input = design_input_match(r.design, o.at_W1.ZO1, r.design.W1);
  r.S21 = ladder_s_parameters(o.elements, r.design.R0, r.data.F1, r.data.RT, r.data.RH).S21;
  if (options.grid) {
    const Grid& g = *options.grid;
    // The grid's ends at this F1 must be single-precision frequencies, neither infinite nor 0.
    for (const double k : {g.start, g.stop}) {
      const float F = store(static_cast<ext>(k) * r.data.F1).value();
      const float W = store(static_cast<ext>(k) * r.design.W1).value();
      const bool F_bad = !std::isfinite(F) || F == 0.0f;
      if (F_bad || !std::isfinite(W) || W == 0.0f) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6g",
                      k * static_cast<double>(F_bad ? r.data.F1 : r.design.W1));
        const std::string end = k == g.start ? "START" : "STOP";
        r.error = (F_bad ? "the --grid frequency " + std::string(text) + " Hz (" + end + "·F1)"
                         : "the --grid angular frequency " + std::string(text) + " rad/s (" + end + "·W1)") +
                  " is " + (F == 0.0f || W == 0.0f ? "below" : "beyond") + " the range of single precision";
        return;
      }
    }
    const auto points = static_cast<std::size_t>(g.points);
    r.grid.resize(points);
    // The points in chunks: their frequencies, then their evaluations together.
    constexpr std::size_t chunk = 64;
    float W[chunk];
    LadderResult ladder[chunk];
    for (std::size_t first = 0; first < points; first += chunk) {
      const std::size_t n = std::min(chunk, points - first);
      for (std::size_t j = 0; j < n; ++j) {
        const double k = g.multiple(static_cast<std::int64_t>(first + j));
        r.grid[first + j].F = store(static_cast<ext>(k) * r.data.F1).value();
        W[j] = store(static_cast<ext>(k) * r.design.W1).value();
      }
      float FAZA[chunk];
      response(r.design, o.elements, {W, n}, ladder, FAZA);
      for (std::size_t j = 0; j < n; ++j) {
        GridRow& row = r.grid[first + j];
        row.ladder = ladder[j];
        row.FAZA = FAZA[j];
        row.input = design_input_match(r.design, row.ladder.ZO1, W[j]);
        row.MKI_dB = 20 * std::log10(static_cast<double>(row.ladder.MKI));
      }
    }
  }
  if (options.part97 && !part97_suppression_dB(static_cast<double>(r.data.F1)))
    r.warnings.push_back("--harmonics part97: 47 CFR 97.307 gives no limit above 225 MHz; none is applied");
  add_warnings(r);
  add_parts(r, options, tolerance_run);
  // The circuit of standard values judged as the design is: what its files say of it.
  if (r.standard) r.standard_verdict = judge(parts::with_circuit(r.design, r.standard->elements), requirements);
  if (options.power) {
    r.stress = stress_at_power(r.design, r.circuit(), *options.power);
    r.stress->KPD = r.standard ? r.standard->figures.KPD : o.KPD;
    if (options.load_vswr)
      r.mismatch = stress_under_mismatch(r.design, r.circuit(), *options.power, *options.load_vswr);
  }
}

}  // namespace nk::nkdesign
