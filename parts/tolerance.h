// Tolerances and yield: a Monte Carlo over a circuit. In every sample each used designed part
// (C1, L2, C3, L4, C5, L6) and Q are drawn independently around their nominal values; R0
// follows Q as the synthesis forms it, R0 = (F1 * 6.28318) / Q, and every loss follows its
// inductor and R0 (RLn = R0 * Ln; a loss whose inductor and R0 both keep their nominal
// values stays as designed). Each sample is evaluated at W1 and at NH*W1, NH = 2 ... 9.
//
// Draws: SplitMix64 as a counter-based generator (parts/counter_rng.h); sample s, part slot
// k (C1 L2 C3 L4 C5 L6 Q = 0 ... 6) takes numbers 64s + 8k ... 64s + 8k + 7 of the stream of
// the seed, so the samples and every figure are the same for any number of jobs.
//   uniform: factor 1 + t(2u - 1), u from number 64s + 8k.
//   normal:  the tolerance is 3 sigma, truncated there (a part outside its tolerance is not
//            shipped): Box-Muller pairs from numbers 64s + 8k + 2i, 2i + 1 (i = 0 ... 3), the
//            first of z = r cos, r sin within |z| <= 3 taken; after eight misses (about 1 in
//            10^20) the last is clamped to +-3. factor 1 + (t/3) z.
// A drawn value is store(nominal * factor); a tolerance of 0 draws nothing (factor exactly 1).
//
// Figures of a sample: VSWR at F1 (against RT), KPD, and MKI at NH*F1 in dB (20 log10 MKI),
// each as a float. A sample passes when it meets the run's requirements by its figures
// (rf/verdict.h figures_meet): MKI(2*F1) within KI2D (as the design engine tests it), the
// suppression of each harmonic given in dB, the VSWR at F1 at most the limit and KPD in (0, 1].
// The band and the signs of the elements are the design's own (a drawn part keeps the sign of its
// nominal value). Yield: passed / samples, with the Wilson score interval
// at 95 % (z = 1.959964).
//
// Percentiles: the nearest-rank method: percentile p of N values is the value of rank
// ceil(p N / 100) (at least 1) in ascending order; a non-finite figure (a fault) ranks above
// every number, so it shows only when more than (100 - p) % of the samples fault. Exact in
// both ways of computing it:
//   N <= stored_limit (default 2^21): every figure is kept in a figure table (44 bytes a
//     sample in run_tolerance; the table of evaluate_samples below has 48) and the ranks are
//     found by counting each figure's ordered keys in 4096 bins between its least and
//     greatest key, each pass split over the jobs, until a rank's bin is few enough to gather
//     and select among (usually one count and one gathering).
//   above: two passes over the same samples (the generator repeats them): the first counts
//     each figure by the top 16 bits of its ordered bit pattern, the second by the low 16 bits
//     within the bins that hold the ranks. Memory is bounded (about 16 MB a job, the second
//     pass on at most 16 jobs) whatever N.
// Worst sample: the one with the highest VSWR at F1 (a non-finite VSWR counts highest), the
// lowest index on a tie.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "analysis/data_set.h"
#include "analysis/element_set.h"
#include "analysis/requirements.h"
#include "parts/histogram.h"
#include "parts/outcome.h"

namespace nk::parts {

enum class Distribution : unsigned char { uniform, normal };
std::string_view distribution_name(Distribution d);

struct Tolerances {
  double C = 0.0, L = 0.0, Q = 0.0;  // fractions of the nominal value (0.02 for 2 %), 0 <= t < 1
};

inline constexpr std::uint64_t default_seed = 60063;
inline constexpr std::uint64_t default_samples = 10000;
inline constexpr std::uint64_t max_samples = 1000000000;
inline constexpr std::uint64_t default_stored_limit = std::uint64_t{1} << 21;
inline constexpr int max_jobs = 256;

struct ToleranceSettings {
  Tolerances tolerances;
  std::uint64_t samples = default_samples;
  std::uint64_t seed = default_seed;
  Distribution distribution = Distribution::uniform;
  Requirements requirements;  // what a sample must meet to pass
  int jobs = 1;
  std::uint64_t stored_limit = default_stored_limit;  // above it: the two-pass percentiles
};

// The figures of a sample, in this order.
inline constexpr int figure_count = 10;
inline constexpr std::array<const char*, figure_count> figure_names = {
    "VSWR", "KPD", "MKI2_dB", "MKI3_dB", "MKI4_dB", "MKI5_dB", "MKI6_dB", "MKI7_dB", "MKI8_dB", "MKI9_dB"};
inline constexpr std::array<int, 5> percentile_points = {1, 5, 50, 95, 99};

// The circuit the run draws around: the data set (F1, Q, RT, RH, KI2D, YG), the design's W1
// and R0, and its element set (the rounded one when standard values are used).
struct Nominal {
  DataSet data;
  float W1 = 0.0f;
  float R0 = 0.0f;
  ElementSet elements;
  // A design of the matched method: its R0 follows a drawn Q as 2 pi F1 / Q with 2 pi in
  // extended precision, and its VSWR at F1 is of the input the generator sees (ZO1 with
  // j Im(YG) across it; the generator's susceptance is part of its design).
  bool matched = false;
};

struct Sample {
  std::uint64_t index = 0;
  ElementSet elements;  // as drawn, with the losses that follow
  float Q = 0.0f, R0 = 0.0f;
  std::array<float, figure_count> figures{};
  bool passed = false;
};

// The drawn value of a stored quantity: nominal * factor under the numeric rule (the extended
// product rounded once to a float); and R0 = F1 2 pi / Q and RL = R0 L the same way.
float drawn_value(float nominal, double factor);
float loss_per_henry(float F1, float Q);
float loss_of_inductor(float R0, float L);

// VSWR at F1 as a figure of a sample: the float of input_match(ZO1, RT).VSWR, found without
// its return loss and mostly without hypot.
float vswr_of(Complex ZO1, float RT);

// Draws and evaluates sample `index`.
Sample draw_sample(const Nominal& nominal, const ToleranceSettings& settings, std::uint64_t index);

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
};

// The per-sample CSV: the head line, then one line a sample in index order. A sink returns
// false when it could not take the text; the run then ends with an error.
using TextSink = std::function<bool(std::string_view)>;
std::string csv_head();
void append_csv_row(std::string& out, const Sample& s);

// The checks of the settings, as a message (empty when they are good).
std::string check_settings(const ToleranceSettings& settings);

// Where a run's wall time went, in seconds, when asked for (the stored way; above the stored
// limit all of it is evaluation and report together, in `evaluation`): setting up the figure
// table, the evaluation, the report, handing the table back.
struct RunPhases {
  double table = 0.0, evaluation = 0.0, report = 0.0, release = 0.0;
};

Outcome<ToleranceReport> run_tolerance(const Nominal& nominal, const ToleranceSettings& settings,
                                       const TextSink* csv = nullptr, RunPhases* phases = nullptr);

// The run in pieces, so that ranges of samples can be evaluated anywhere (another thread,
// another instance of the engine) and the report built from all of them. A figure table has
// figure_table_rows rows of one value a sample: the figures in the order of figure_names, MKI(NH*F1)
// linear as evaluated (the report writes it in dB); then MKI(2*F1) in dB as its panel takes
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

// The Wilson score interval of `passed` out of `n` at 95 %.
std::array<double, 2> wilson95(std::uint64_t passed, std::uint64_t n);

}  // namespace nk::parts
