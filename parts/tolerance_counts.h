// A tolerance run as counts that add up: the figures of any range of samples, evaluated
// anywhere (another thread, process or machine), summed into what the report takes, so that
// ranges merge into exactly the report of one run (the same yield, interval, percentiles, worst
// sample and histograms, bit for bit, whatever the ranges), in memory bounded whatever the
// samples. The counter-based generator gives sample s the same figures wherever it is drawn, so
// a range is counted in two rounds over the same samples:
//   round one (FirstCounts): the samples, those that pass, the worst (the highest VSWR key, the
//     lowest index on a tie), the ranges of the two panels, and every figure counted by the top
//     16 bits of its ordered key (parts/percentiles.h);
//   the sum of every range's first round gives the plan of round two (SecondPlan): the bins of
//     the panels and, for each percentile, the top-16 bin its nearest rank lies in;
//   round two (SecondCounts): the panels' bin counts and, for each percentile, the low 16 bits
//     of the keys within its top-16 bin.
// The sums of both rounds give the report (report_of_counts). Counts are 32-bit: a run has at
// most 10^9 samples. A round's bytes (counts_bytes) hold only its nonzero counts: about 2.6 MB
// at most for round one, 13 MB for round two, whatever the samples.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parts/histogram.h"
#include "parts/outcome.h"
#include "parts/percentiles.h"
#include "parts/sample_batch.h"
#include "parts/tolerance.h"
#include "parts/tolerance_settings.h"

namespace nk::parts {

inline constexpr std::size_t key_bins = 65536;
inline constexpr std::size_t percentile_slots = figure_count * percentile_points.size();  // f * 5 + p

struct FirstCounts {
  std::uint64_t samples = 0;
  std::uint64_t passed = 0;
  std::uint64_t worst_index = 0;  // with worst_key: meaningful when samples > 0
  std::uint32_t worst_key = 0;
  std::array<PanelRange, 2> ranges{};  // VSWR at F1, MKI(2*F1) in dB
  std::vector<std::uint32_t> high = std::vector<std::uint32_t>(figure_count * key_bins, 0);  // [f * key_bins + key / 2^16]
  // Adds the counts of other samples (false, nothing changed: the sum would pass max_samples).
  bool add(const FirstCounts& o);
};

struct SecondPlan {
  std::uint64_t samples = 0;
  std::array<PanelRange, 2> ranges{};
  std::array<std::uint32_t, percentile_slots> high{};         // the top-16 bin of each percentile
  std::array<std::uint64_t, percentile_slots> rank_in_bin{};  // its rank within that bin, 1 ...
  bool operator==(const SecondPlan&) const = default;
};
// The plan of the second round from the first round of every sample (samples > 0).
SecondPlan second_plan(const FirstCounts& all);

struct SecondCounts {
  SecondPlan plan;
  std::uint64_t samples = 0;
  std::array<std::array<std::uint64_t, panel_bins>, 2> panels{};
  std::vector<std::uint32_t> low = std::vector<std::uint32_t>(percentile_slots * key_bins, 0);  // [slot * key_bins + key % 2^16]
  // False, nothing changed: counts of another plan, or the sum would pass max_samples.
  bool add(const SecondCounts& o);
};

// The rounds of samples begin ... end - 1 (end <= settings.samples) on up to `jobs` threads (the
// second round on at most 16: its counts take 13 MB a thread).
FirstCounts count_first(const Nominal& nominal, const ToleranceSettings& settings, std::uint64_t begin,
                        std::uint64_t end, int jobs);
SecondCounts count_second(const Nominal& nominal, const ToleranceSettings& settings, const SecondPlan& plan,
                          std::uint64_t begin, std::uint64_t end, int jobs);

// The report from the sums of both rounds over every sample of the run; a failure when they
// are not of every sample once, or the second is not of the first's plan.
Outcome<ToleranceReport> report_of_counts(const Nominal& nominal, const ToleranceSettings& settings,
                                          const FirstCounts& first, const SecondCounts& second);

// The bytes of a round (native byte order, the nonzero counts only) and back: nullopt for
// bytes that are not a round's, or whose counts do not add up to their samples.
std::string counts_bytes(const FirstCounts& c);
std::string counts_bytes(const SecondCounts& c);
std::optional<FirstCounts> first_of_bytes(std::string_view bytes);
std::optional<SecondCounts> second_of_bytes(std::string_view bytes);

}  // namespace nk::parts
