// Tolerances and yield: a Monte Carlo over a circuit. The samples are drawn (parts/draws.h) and
// evaluated eight at a time (parts/sample_batch.h); their figures give the yield, exact
// percentiles (parts/percentiles.h), the worst sample and two histogram panels
// (parts/histogram.h), on the threads of one pool (jobs/pool.h).
//
// Yield: passed / samples, with the Wilson score interval at 95 % (z = 1.959964).
// Percentiles: up to stored_limit samples (default 2^21) every figure is kept in a figure table
// (44 bytes a sample in run_tolerance; the table of evaluate_samples below has 48) and counted in
// memory; above it, the samples are drawn twice (the generator repeats them) and counted in two
// passes, memory bounded whatever N. The figures are the same either way, and for any jobs.
// Worst sample: the one with the highest VSWR at F1 (a non-finite VSWR counts highest), the
// lowest index on a tie.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "parts/histogram.h"
#include "parts/outcome.h"
#include "parts/percentiles.h"
#include "parts/sample_batch.h"
#include "parts/tolerance_settings.h"

namespace nk::parts {

struct ToleranceReport {
  std::uint64_t samples = 0;
  std::uint64_t seed = 0;
  Distribution distribution = Distribution::uniform;
  double vswr_max = 0.0;
  std::uint64_t passed = 0;
  double yield = 0.0;
  std::array<double, 2> yield_ci95{};
  std::array<std::array<float, percentile_points.size()>, figure_count> percentiles{};
  Sample worst;
  HistogramData vswr_histogram;  // VSWR at F1, the limit marked
  HistogramData mki2_histogram;  // MKI(2*F1) in dB, 20 log10 KI2D marked
  bool two_pass = false;
  // The threads the run asked for (the jobs, at most one a sample) and those it had: fewer when
  // the system would start no more. The figures are the same.
  int threads_asked = 1;
  int threads = 1;
};

// The per-sample CSV: the head line, then one line a sample in index order. A sink returns
// false when it could not take the text; the run then ends with an error.
using TextSink = std::function<bool(std::string_view)>;
std::string csv_head();
void append_csv_row(std::string& out, const Sample& s);

Outcome<ToleranceReport> run_tolerance(const Nominal& nominal, const ToleranceSettings& settings,
                                       const TextSink* csv = nullptr);

// The run in pieces, so that ranges of samples can be evaluated anywhere (another thread,
// another instance of the engine) and the report built from all of them: here from the figure
// table of every sample; in bounded memory from counts that add up (parts/tolerance_counts.h).
// A figure table has figure_table_rows rows of one value a sample: the figures in the order
// of figure_names, MKI(NH*F1) linear as evaluated (the report writes it in dB); then MKI(2*F1) in dB as its panel takes
// it, and 1 for a sample that passes, 0 for one that does not.
inline constexpr int figure_table_rows = figure_count + 2;
//
// evaluate_samples: samples begin ... end - 1 (end <= settings.samples) into `out`, figure f
// of sample begin + i at out[f * stride + i]; false (nothing written) when the range or the
// table does not fit.
bool evaluate_samples(const Nominal& nominal, const ToleranceSettings& settings, std::uint64_t begin, std::uint64_t end,
                      std::span<float> out, std::size_t stride);
// tolerance_report: the report from the table of every sample, row f of sample i at
// figures[f * settings.samples + i]. run_tolerance gives this report for up to stored_limit
// samples (and the same figures by its two passes above).
Outcome<ToleranceReport> tolerance_report(const Nominal& nominal, const ToleranceSettings& settings,
                                          std::span<const float> figures);

// What a front end may put in run_tolerance's place (the figures computed elsewhere), called
// with run_tolerance's arguments.
using ToleranceRun = std::function<Outcome<ToleranceReport>(const Nominal&, const ToleranceSettings&, const TextSink*)>;

// The worse of two samples: the higher VSWR key (parts/percentiles.h), then the lower index.
inline bool worse_sample(std::uint32_t key_a, std::uint64_t index_a, std::uint32_t key_b, std::uint64_t index_b) {
  return key_a != key_b ? key_a > key_b : index_a < index_b;
}
// The report's last steps, the same for every way of counting: the worst sample and the
// percentiles of MKI in dB, and the panels' histograms (their limits vswr_max and
// mki2_limit_dB).
Outcome<ToleranceReport> finish_report(ToleranceReport rep, const Panel& vswr_panel, const Panel& mki2_panel,
                                       double vswr_max, double mki2_limit_dB);

// The Wilson score interval of `passed` out of `n` at 95 %.
std::array<double, 2> wilson95(std::uint64_t passed, std::uint64_t n);

}  // namespace nk::parts
