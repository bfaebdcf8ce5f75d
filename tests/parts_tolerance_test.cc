// The tolerance run: the draws, the yield and its interval, the percentiles (both ways of
// counting them, directly and in a run) and the worst sample, the same figures for any number
// of jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "analysis/ladder.h"
#include "json/writer.h"
#include "jobs/pool.h"
#include "parts/counter_rng.h"
#include "parts/percentiles.h"
#include "parts/render.h"
#include "parts/standard.h"
#include "parts/tolerance.h"
#include "parts/tolerance_counts.h"
#include "rf/match.h"
#include "testing/designs.h"

namespace nk::parts {
namespace {

Design worked_example(float KI2D) { return design(testing::worked_example(KI2D), {3, DesignChoices::C1::free}); }

Nominal nominal_of(const Design& d) { return {d.data, d.W1, d.R0, d.outcome.elements}; }

Nominal variant4() { return nominal_of(worked_example(0.005f)); }

ToleranceSettings settings_of(Tolerances t, std::uint64_t samples, Distribution d = Distribution::uniform) {
  ToleranceSettings s;
  s.tolerances = t;
  s.samples = samples;
  s.distribution = d;
  return s;
}

ToleranceReport run(const Nominal& n, const ToleranceSettings& s, const TextSink* csv = nullptr) {
  auto r = run_tolerance(n, s, csv);
  EXPECT_TRUE(r) << r.error;
  return *r;
}

void expect_same(const ToleranceReport& a, const ToleranceReport& b) {
  EXPECT_EQ(a.passed, b.passed);
  for (std::size_t f = 0; f < figure_count; ++f)
    for (std::size_t p = 0; p < percentile_points.size(); ++p) {
      const float x = a.percentiles[f][p], y = b.percentiles[f][p];
      EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << figure_names[f] << " " << percentile_points[p];
    }
  EXPECT_EQ(a.worst.index, b.worst.index);
  EXPECT_EQ(a.worst.figures, b.worst.figures);
  EXPECT_EQ(a.vswr_histogram.edges, b.vswr_histogram.edges);
  EXPECT_EQ(a.vswr_histogram.counts, b.vswr_histogram.counts);
  EXPECT_EQ(a.mki2_histogram.counts, b.mki2_histogram.counts);
}

// The SplitMix64 reference: the first outputs of the stream seeded with 0, as the generator's
// authors' sequential form gives them (state += gamma, then the mix).
TEST(Tolerance, GeneratorIsSplitMix64ByIndex) {
  std::uint64_t state = 1234567;
  for (std::uint64_t n = 0; n < 5; ++n) {
    state += splitmix64_gamma;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    EXPECT_EQ(splitmix64(1234567, n), z ^ (z >> 31));
  }
  EXPECT_EQ(splitmix64(0, 0), 0xE220A8397B1DCDAFull);  // the published first output for seed 0
}

TEST(Tolerance, ZeroToleranceGivesTheNominalFiguresAndAYieldOfOneOrZero) {
  const Design d = worked_example(0.005f);
  const Nominal n = nominal_of(d);
  ToleranceSettings s;
  s.samples = 500;
  const ToleranceReport pass = run(n, s);
  const double VSWR = input_match(d.outcome.at_W1.ZO1, 50.0).VSWR;
  ASSERT_LT(VSWR, 2.0);
  EXPECT_EQ(pass.yield, 1.0);
  EXPECT_GT(pass.yield_ci95[0], 0.99);
  EXPECT_EQ(pass.yield_ci95[1], 1.0);
  for (std::size_t p = 0; p < percentile_points.size(); ++p) {
    EXPECT_EQ(pass.percentiles[0][p], static_cast<float>(VSWR));
    EXPECT_EQ(pass.percentiles[1][p], d.outcome.KPD);
    for (std::size_t NH = 2; NH <= 9; ++NH) {
      const float MKI = d.outcome.table[sweep_rows + NH - 2].ladder.MKI;
      EXPECT_EQ(pass.percentiles[NH][p], static_cast<float>(20 * std::log10(static_cast<double>(MKI))));
    }
  }
  EXPECT_EQ(pass.worst.elements.C3, d.outcome.elements.C3);
  EXPECT_EQ(pass.worst.elements.RL4, d.outcome.elements.RL4);
  // Every sample ties for the worst: the lowest index is given, however the jobs share them.
  EXPECT_EQ(pass.worst.index, 0u);
  s.jobs = 8;
  EXPECT_EQ(run(n, s).worst.index, 0u);
  s.jobs = 1;

  s.requirements.vswr_max = 1.0;  // the nominal VSWR is above 1
  const ToleranceReport fail = run(n, s);
  EXPECT_EQ(fail.yield, 0.0);
  EXPECT_EQ(fail.yield_ci95[0], 0.0);
  EXPECT_LT(fail.yield_ci95[1], 0.01);
}

// A design of the matched method with the generator's 300 pF absorbed: its samples' VSWR is of
// the input the generator sees (the nominal presents RT to it), and a drawn Q gives
// R0 = 2 pi F1 / Q with 2 pi in extended precision.
TEST(Tolerance, MatchedDesignWithTheGeneratorsCapacitance) {
  DataSet data = testing::worked_example(0.05f);
  data.YG = {0.0f, static_cast<float>(2 * std::numbers::pi * 1e6 * 300e-12)};
  const Design d = design(data, {3, DesignChoices::C1::free, Method::matched});
  ASSERT_EQ(d.outcome.result, DesignOutcome::Result::accepted);
  const auto n = tolerance_nominal(d);
  ASSERT_TRUE(n) << n.error;
  ToleranceSettings s;
  s.samples = 200;
  const ToleranceReport nominal = run(*n, s);
  EXPECT_EQ(nominal.yield, 1.0);
  EXPECT_LT(nominal.percentiles[0][0], 1.0001f);
  EXPECT_GT(input_match(d.outcome.at_W1.ZO1, 50.0).VSWR, 1.05);  // ZO1 alone is not RT

  s.tolerances.Q = 0.2;
  const ToleranceReport drawn = run(*n, s);
  ASSERT_NE(drawn.worst.Q, data.Q);
  EXPECT_EQ(drawn.worst.R0,
            static_cast<float>(static_cast<long double>(data.F1) * 2 * std::numbers::pi_v<long double> /
                               static_cast<long double>(drawn.worst.Q)));
}

// A sample passes by the design's requirements, each criterion from its definition: MKI(2*F1)
// within KI2D, the suppression 20 log10(MKI(F1) / MKI(n*F1)) less the generator's level at least
// its limit, VSWR at F1 at most the limit, KPD in (0, 1]. The limits sit inside the samples'
// spread, so that every criterion passes some samples and fails others.
TEST(Tolerance, ASamplePassesByTheRequirements) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.1, 0.1, 0.2}, 3000);
  const ToleranceReport spread = run(n, s);
  s.requirements.vswr_max = static_cast<double>(spread.percentiles[0][3]);  // 95th percentile
  const double median_MKI3_dB = static_cast<double>(spread.percentiles[3][2]);
  s.requirements.suppression_dB[1] = -median_MKI3_dB - 7.0;  // harmonic 3, about the fundamental's spread
  s.requirements.source_dB[1] = -1.5;
  s.requirements.suppression_dB[4] = 20.0;  // harmonic 6: every sample
  std::uint64_t passed = 0, failed_on_harmonic = 0;
  for (std::uint64_t i = 0; i < s.samples; ++i) {
    const Sample smp = draw_sample(n, s, i);
    const LadderResult at_W1 = evaluate_ladder(n.W1, smp.R0, smp.elements, n.data.RH, n.data.YG);
    const double MKI_F1 = static_cast<double>(at_W1.MKI);
    // The sample's figures give MKI(NH*F1) in dB.
    const auto dB = [&](int NH, double source) {
      return 20 * std::log10(MKI_F1) - static_cast<double>(smp.figures[static_cast<std::size_t>(NH)]) - source;
    };
    const bool harmonics = dB(3, -1.5) >= *s.requirements.suppression_dB[1] && dB(6, 0.0) >= 20.0;
    const bool within_KI2D = static_cast<double>(smp.figures[2]) <= 20 * std::log10(static_cast<double>(n.data.KI2D));
    const bool expected = within_KI2D && harmonics && static_cast<double>(smp.figures[0]) <= s.requirements.vswr_max &&
                          smp.figures[1] > 0.0f && smp.figures[1] <= 1.0f;
    EXPECT_EQ(smp.passed, expected) << i;
    passed += expected ? 1u : 0u;
    failed_on_harmonic += harmonics ? 0u : 1u;
  }
  EXPECT_GT(passed, s.samples / 10);
  EXPECT_GT(failed_on_harmonic, s.samples / 10);
  EXPECT_LT(failed_on_harmonic, s.samples * 9 / 10);
  EXPECT_EQ(run(n, s).passed, passed);
}

// The E6 circuit of variant 2 is mismatched (VSWR about 2): its VSWR spreads about evenly on
// both sides. With the limit at the median, half the samples pass.
TEST(Tolerance, LimitAtTheMedianGivesHalf) {
  Design d = worked_example(0.019f);
  d.data.KI2D = 1.0f;  // only the VSWR decides
  const auto e6 = round_to_standard(d, {Series::E6, Series::E6});
  ASSERT_TRUE(e6);
  Nominal n{d.data, d.W1, d.R0, e6->elements};
  ToleranceSettings s = settings_of({0.05, 0.05, 0.0}, 4000);
  const ToleranceReport first = run(n, s);
  s.requirements.vswr_max = static_cast<double>(first.percentiles[0][2]);
  const ToleranceReport at_median = run(n, s);
  EXPECT_NEAR(at_median.yield, 0.5, 1.0 / 4000);
  EXPECT_LE(at_median.yield_ci95[0], 0.5);
  EXPECT_GE(at_median.yield_ci95[1], 0.5);
  EXPECT_NEAR(at_median.yield_ci95[1] - at_median.yield_ci95[0], 2 * 1.96 * std::sqrt(0.25 / 4000), 1e-3);
}

TEST(Tolerance, SameFiguresForOneAndEightJobs) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.1, 0.1, 0.3}, 20000, Distribution::normal);
  const ToleranceReport one = run(n, s);
  s.jobs = 8;
  const ToleranceReport eight = run(n, s);
  expect_same(one, eight);
  EXPECT_GT(one.yield, 0.0);
  EXPECT_LT(one.yield, 1.0);
}

// A run whose figure table is at least one huge page (60,000 samples: 2.6 MB), mapped where the
// platform has huge pages and first touched by the jobs side by side, gives the report of the
// same samples' table in ordinary memory.
TEST(Tolerance, RunWithALargeTableGivesTheReportOfItsTable) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.05, 0.1, 0.3}, 60000, Distribution::normal);
  std::vector<float> table(figure_table_rows * s.samples);
  ASSERT_TRUE(evaluate_samples(n, s, 0, s.samples, table, s.samples));
  for (int jobs : {1, 8}) {
    s.jobs = jobs;
    const auto of_table = tolerance_report(n, s, table);
    ASSERT_TRUE(of_table) << of_table.error;
    const ToleranceReport whole = run(n, s);
    expect_same(whole, *of_table);
    EXPECT_EQ(whole.yield_ci95, of_table->yield_ci95);
  }
}

TEST(Tolerance, TwoPassPercentilesEqualTheStoredOnes) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.1, 0.1, 0.3}, 3001);
  const ToleranceReport stored = run(n, s);
  EXPECT_FALSE(stored.two_pass);
  s.stored_limit = 1000;
  s.jobs = 3;
  const ToleranceReport two = run(n, s);
  EXPECT_TRUE(two.two_pass);
  expect_same(stored, two);
  s.jobs = 20;  // more jobs than the second pass takes
  expect_same(stored, run(n, s));
}

// The run in pieces: ranges of samples evaluated apart (out of order, of uneven sizes, each
// into a table of its own) and put together give run_tolerance's report.
TEST(Tolerance, RangesEvaluatedApartGiveTheRunsReport) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.1, 0.1, 0.3}, 5003, Distribution::normal);
  const std::uint64_t cuts[] = {0, 1, 2500, 2501, 5003};
  std::vector<float> table(figure_table_rows * s.samples);
  for (std::size_t piece : {3u, 0u, 2u, 1u}) {
    const std::uint64_t begin = cuts[piece], end = cuts[piece + 1], count = end - begin;
    std::vector<float> own(figure_table_rows * count);
    ASSERT_TRUE(evaluate_samples(n, s, begin, end, own, count));
    for (std::size_t f = 0; f < figure_table_rows; ++f)
      std::copy_n(own.begin() + static_cast<std::ptrdiff_t>(f * count), count,
                  table.begin() + static_cast<std::ptrdiff_t>(f * s.samples + begin));
  }
  for (int jobs : {1, 3}) {
    s.jobs = jobs;
    const ToleranceReport whole = run(n, s);
    const auto pieces = tolerance_report(n, s, table);
    ASSERT_TRUE(pieces) << pieces.error;
    expect_same(whole, *pieces);
    EXPECT_EQ(pieces->yield, whole.yield);
    EXPECT_EQ(pieces->yield_ci95, whole.yield_ci95);
    EXPECT_EQ(pieces->worst.elements.L4, whole.worst.elements.L4);
    EXPECT_EQ(pieces->vswr_histogram.edges, whole.vswr_histogram.edges);
    EXPECT_EQ(pieces->mki2_histogram.edges, whole.mki2_histogram.edges);
  }
  // A sample's figures are its own, whichever range holds it, with MKI(2*F1) in dB and
  // whether it passes after them.
  for (std::uint64_t i : {0u, 2u, 2500u, 5002u}) {
    const Sample x = draw_sample(n, s, i);
    for (std::size_t f = 0; f < 2; ++f) EXPECT_EQ(table[f * s.samples + i], x.figures[f]);
    EXPECT_EQ(table[figure_count * s.samples + i], x.figures[2]);
    EXPECT_EQ(table[(figure_count + 1) * s.samples + i], x.passed ? 1.0f : 0.0f);
  }

  // Ranges and tables that do not fit are refused.
  std::vector<float> small(figure_table_rows * 10);
  EXPECT_FALSE(evaluate_samples(n, s, 5000, 5004, small, 10));  // beyond the last sample
  EXPECT_FALSE(evaluate_samples(n, s, 0, 11, small, 10));       // a row longer than the stride
  EXPECT_FALSE(evaluate_samples(n, s, 0, 10, {small.data(), small.size() - 1}, 10));
  EXPECT_FALSE(evaluate_samples(n, s, 4, 3, small, 10));
  EXPECT_FALSE(tolerance_report(n, s, {table.data(), table.size() - figure_table_rows}));
  s.samples = 0;
  EXPECT_FALSE(tolerance_report(n, s, {}));
}

// The counts of ranges (out of order, of uneven sizes, each through its bytes) added up give
// the report of one run, stored or in two passes; counts that do not make the run are refused.
TEST(Tolerance, CountsOfRangesAddUpToTheRunsReport) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.1, 0.1, 0.3}, 5003, Distribution::normal);
  const std::vector<std::vector<std::uint64_t>> partitions = {{0, 5003}, {0, 1, 2500, 2501, 5003}, {0, 700, 5003}};
  const auto added = [&](const std::vector<std::uint64_t>& cuts) {
    FirstCounts first;
    for (std::size_t k = cuts.size() - 1; k-- > 0;) {
      const auto c = first_of_bytes(counts_bytes(count_first(n, s, cuts[k], cuts[k + 1], static_cast<int>(k) + 1)));
      EXPECT_TRUE(c && first.add(*c));
    }
    SecondCounts second;
    second.plan = second_plan(first);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const auto c = second_of_bytes(counts_bytes(count_second(n, s, second.plan, cuts[k], cuts[k + 1], 3)));
      EXPECT_TRUE(c && second.add(*c));
    }
    return std::pair{first, second};
  };
  for (const std::uint64_t limit : {default_stored_limit, std::uint64_t{1000}}) {
    s.stored_limit = limit;
    const ToleranceReport whole = run(n, s);
    for (const auto& cuts : partitions) {
      const auto [first, second] = added(cuts);
      const auto merged = report_of_counts(n, s, first, second);
      ASSERT_TRUE(merged) << merged.error;
      expect_same(whole, *merged);
      EXPECT_EQ(merged->two_pass, whole.two_pass);
      EXPECT_EQ(merged->yield, whole.yield);
      EXPECT_EQ(merged->yield_ci95, whole.yield_ci95);
      EXPECT_EQ(merged->worst.elements.L4, whole.worst.elements.L4);
      EXPECT_EQ(merged->mki2_histogram.edges, whole.mki2_histogram.edges);
    }
  }
  // A range missing, a range twice, the second round of another plan, a count changed.
  auto [first, second] = added({0, 2500, 5003});
  const FirstCounts part = count_first(n, s, 0, 2500, 1);
  EXPECT_FALSE(report_of_counts(n, s, part, second));
  FirstCounts twice = first;
  ASSERT_TRUE(twice.add(part));
  EXPECT_FALSE(report_of_counts(n, s, twice, second));
  SecondCounts other = count_second(n, s, second_plan(part), 0, 5003, 2);
  EXPECT_FALSE(second.add(other));
  EXPECT_FALSE(report_of_counts(n, s, first, other));
  SecondCounts changed = second;
  *std::find_if(changed.low.begin(), changed.low.end(), [](std::uint32_t c) { return c != 0; }) += 1;
  EXPECT_FALSE(report_of_counts(n, s, first, changed));
  std::string bytes = counts_bytes(first);
  EXPECT_FALSE(first_of_bytes(bytes.substr(0, bytes.size() - 1)));
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] + 1);  // a count: no longer the samples'
  EXPECT_FALSE(first_of_bytes(bytes));
}

// The values of a percentile by definition: the nearest rank of the values sorted, a NaN above
// every number and -0 just below +0.
std::array<float, percentile_points.size()> sorted_percentiles(std::vector<float> values) {
  std::sort(values.begin(), values.end(), [](float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
  });
  std::array<float, percentile_points.size()> out{};
  for (std::size_t p = 0; p < percentile_points.size(); ++p) {
    const std::size_t rank =
        std::max<std::size_t>(1, (static_cast<std::size_t>(percentile_points[p]) * values.size() + 99) / 100);
    out[p] = values[rank - 1];
  }
  return out;
}

bool same_value(float a, float b) {
  return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Both ways of counting the percentiles against the sorted values and against each other, on
// tables with ties, signed zeros and faults among them (few values: gathered at once; many:
// counted), and tables whose ranks need more than one count: a cluster of 50000 neighbouring
// floats beside faults and a huge outlier, two clusters twenty decades apart (counted side by
// side), one value throughout, and every bit pattern. The two passes take the values in chunks
// of uneven sizes, each job its own, side by side.
TEST(Percentiles, BothCountsGiveTheNearestRanksOfTheSortedValues) {
  enum class Values { ties, several_counts };
  struct Case {
    Values values;
    std::uint64_t N;
    int jobs;
  } cases[] = {
      {Values::ties, 1, 1},      {Values::ties, 7, 1},           {Values::ties, 1001, 1},
      {Values::ties, 70001, 1},  {Values::ties, 70001, 4},       {Values::several_counts, 200003, 1},
      {Values::several_counts, 200003, 6}, {Values::several_counts, 200003, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.N << " values, jobs " << c.jobs);
    const auto N = static_cast<std::size_t>(c.N);
    std::vector<std::vector<float>> table(figure_count, std::vector<float>(N));
    for (std::size_t f = 0; f < figure_count; ++f)
      for (std::uint64_t i = 0; i < N; ++i) {
        float& v = table[f][i];
        if (c.values == Values::ties) {
          const std::uint64_t r = splitmix64(f, i);
          v = static_cast<float>(1.0 + static_cast<double>(r % 997) / 64.0);  // many ties
          if (f < 2 && r % 11 == 0) v = r % 2 == 0 ? -0.0f : 0.0f;
          if (f < 2 && r % 13 == 0) v = -v;
          if (r % 101 == 0) v = std::numeric_limits<float>::quiet_NaN();
          continue;
        }
        const std::uint64_t r = splitmix64(100 + f, i);
        switch (f % 4) {
          case 0:
            v = std::bit_cast<float>(std::bit_cast<std::uint32_t>(1.0f) + static_cast<std::uint32_t>(r % 50000));
            if (r % 211 == 0) v = std::numeric_limits<float>::quiet_NaN();
            if (r % 997 == 0) v = -3e38f;
            break;
          case 1:
            v = (r % 2 == 0 ? 1e-20f : 1e20f) * static_cast<float>(1.0 + static_cast<double>(r % 40000) * 1e-6);
            break;
          case 2:
            v = 0.25f;
            break;
          default:
            v = std::bit_cast<float>(static_cast<std::uint32_t>(r >> 32));
            break;
        }
      }
    FigureRows rows{};
    KeyRange range;
    for (std::size_t f = 0; f < figure_count; ++f) {
      rows[f] = table[f].data();
      range.least[f] = 0xFFFFFFFFu;
      range.greatest[f] = 0;
      for (float x : table[f]) {
        range.least[f] = std::min(range.least[f], key_of(x));
        range.greatest[f] = std::max(range.greatest[f], key_of(x));
      }
    }
    jobs::Pool pool(c.jobs);
    const auto in_memory = count_in_memory(rows, N, range, pool);
    while (in_memory->next_pass()) {
    }
    const auto two = count_in_two_passes(N, c.jobs);
    int passes = 0;
    while (two->next_pass()) {
      ++passes;
      const int jobs = two->jobs();
      pool.each([&](int t) {
        // Job j takes chunks j, j + jobs, ... of sizes 1, 2, 4, ... 4096, 1, 2, ...
        std::size_t chunk = 0;
        for (std::size_t at = 0, size = 1; at < N; at += size, size = size >= 4096 ? 1 : size * 2, ++chunk) {
          const int job = static_cast<int>(chunk % static_cast<std::size_t>(jobs));
          if (job % pool.threads() != t) continue;
          FigureRows part{};
          for (std::size_t f = 0; f < figure_count; ++f) part[f] = rows[f] + at;
          two->take(job, part, std::min(size, N - at));
        }
      });
    }
    EXPECT_EQ(passes, 2);
    const PercentileKeys counted = in_memory->keys(), passed_twice = two->keys();
    for (std::size_t f = 0; f < figure_count; ++f) {
      const auto want = sorted_percentiles(table[f]);
      for (std::size_t p = 0; p < percentile_points.size(); ++p) {
        SCOPED_TRACE(::testing::Message() << "figure " << f << ", percentile " << percentile_points[p]);
        EXPECT_TRUE(same_value(value_of_key(counted[f][p]), want[p])) << value_of_key(counted[f][p]) << " " << want[p];
        EXPECT_EQ(counted[f][p], passed_twice[f][p]);
      }
    }
  }
}

// The percentiles of a run by their definition: the nearest rank of each figure over the
// samples drawn one by one and sorted. Narrow and wide spreads, few samples and more than are
// gathered at once, stored and in two passes.
TEST(Tolerance, PercentilesAreTheNearestRanksOfTheSortedSamples) {
  const Nominal n = variant4();
  struct Case {
    Tolerances tolerances;
    std::uint64_t samples;
    Distribution distribution;
    int jobs;
    std::uint64_t stored_limit;
  } cases[] = {
      {{0.1, 0.1, 0.3}, 2000, Distribution::uniform, 4, default_stored_limit},
      {{0.6, 0.6, 0.9}, 3000, Distribution::uniform, 3, default_stored_limit},
      {{0.6, 0.6, 0.9}, 40000, Distribution::normal, 5, default_stored_limit},
      {{0.05, 0.05, 0.1}, 40000, Distribution::uniform, 8, default_stored_limit},
      {{0.6, 0.6, 0.9}, 3000, Distribution::normal, 3, 1000},
      {{0.05, 0.05, 0.1}, 40000, Distribution::uniform, 20, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " samples, jobs " << c.jobs << ", stored up to " << c.stored_limit);
    ToleranceSettings s;
    s.tolerances = c.tolerances;
    s.samples = c.samples;
    s.distribution = c.distribution;
    s.jobs = c.jobs;
    s.stored_limit = c.stored_limit;
    const ToleranceReport r = run(n, s);
    EXPECT_EQ(r.two_pass, c.samples > c.stored_limit);
    std::vector<Sample> drawn;
    for (std::uint64_t i = 0; i < s.samples; ++i) drawn.push_back(draw_sample(n, s, i));
    for (std::size_t f = 0; f < figure_count; ++f) {
      std::vector<float> values;
      for (const Sample& x : drawn) values.push_back(x.figures[f]);
      const auto want = sorted_percentiles(values);
      for (std::size_t p = 0; p < percentile_points.size(); ++p)
        EXPECT_TRUE(same_value(r.percentiles[f][p], want[p])) << figure_names[f] << " " << percentile_points[p];
    }
  }
}

TEST(Tolerance, DrawsStayWithinTheirToleranceAndQCarriesR0AndTheLosses) {
  const Nominal n = variant4();
  for (Distribution dist : {Distribution::uniform, Distribution::normal}) {
    ToleranceSettings s;
    s.tolerances = {0.1, 0.05, 0.2};
    s.distribution = dist;
    double sum = 0, sum2 = 0;
    const int N = 20000;
    for (int i = 0; i < N; ++i) {
      const Sample x = draw_sample(n, s, static_cast<std::uint64_t>(i));
      const double c = static_cast<double>(x.elements.C3) / static_cast<double>(n.elements.C3);
      const double l = static_cast<double>(x.elements.L4) / static_cast<double>(n.elements.L4);
      const double q = static_cast<double>(x.Q) / static_cast<double>(n.data.Q);
      ASSERT_LE(std::abs(c - 1), 0.1 + 1e-6);
      ASSERT_LE(std::abs(l - 1), 0.05 + 1e-6);
      ASSERT_LE(std::abs(q - 1), 0.2 + 1e-6);
      sum += c - 1;
      sum2 += (c - 1) * (c - 1);
      // R0 = W1 / Q with the drawn Q, and every loss R0 * L.
      EXPECT_NEAR(static_cast<double>(x.R0), 6.28318e6 / static_cast<double>(x.Q), 1e-6 * static_cast<double>(x.R0));
      const double RL6 = static_cast<double>(x.elements.RL6);
      EXPECT_NEAR(RL6, static_cast<double>(x.R0) * static_cast<double>(x.elements.L6), 1e-6 * RL6);
      EXPECT_EQ(x.elements.L1, n.elements.L1);  // the parasitics are not drawn
    }
    const double mean = sum / N, sigma = std::sqrt(sum2 / N - mean * mean);
    // Uniform on +-t: sigma t / sqrt(3); normal with t = 3 sigma, truncated at 3 sigma: 0.9866 t / 3.
    const double expected = dist == Distribution::uniform ? 0.1 / std::sqrt(3.0) : 0.9866 * 0.1 / 3;
    EXPECT_NEAR(sigma, expected, 0.03 * expected) << distribution_name(dist);
    EXPECT_NEAR(mean, 0.0, 4 * expected / std::sqrt(N));
  }
}

TEST(Tolerance, SeedChangesTheSamples) {
  const Nominal n = variant4();
  ToleranceSettings s;
  s.tolerances = {0.05, 0.05, 0.0};
  const Sample a = draw_sample(n, s, 7);
  s.seed = 1;
  const Sample b = draw_sample(n, s, 7);
  EXPECT_NE(a.elements.C1, b.elements.C1);
}

TEST(Tolerance, CsvHasAHeadAndOneRowASampleInOrderForAnyJobs) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.02, 0.05, 0.0}, 10000);
  std::string one, eight;
  TextSink to_one = [&](std::string_view t) { return one.append(t), true; };
  TextSink to_eight = [&](std::string_view t) { return eight.append(t), true; };
  run(n, s, &to_one);
  s.jobs = 8;
  run(n, s, &to_eight);
  EXPECT_EQ(one, eight);
  EXPECT_EQ(one.rfind(csv_head(), 0), 0u);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 10001);
  EXPECT_NE(one.find("\n9999,"), std::string::npos);

  TextSink refuses = [](std::string_view) { return false; };
  const auto failed = run_tolerance(n, s, &refuses);
  EXPECT_FALSE(failed);
  EXPECT_NE(failed.error.find("CSV"), std::string::npos);
}

// The values drawn in a run (eight samples a batch, some samples of a batch decided together)
// are each the float of the extended product of the nominal value and its factor, the factor
// 1 + t (2u - 1) with u from number 64 s + 8 k of the seed's stream (k = 0 ... 5 for C1 L2 C3 L4
// C5 L6, 6 for Q), and R0 follows Q: from the run's CSV, against that computed here.
TEST(Tolerance, DrawnValuesOfARunAreTheRoundedProductsOfTheirFactors) {
  const Nominal n = variant4();
  ToleranceSettings s;
  s.tolerances = {0.1, 0.05, 0.2};
  s.samples = 67;  // eight batches and three samples
  s.seed = 4242;
  std::string text;
  TextSink sink = [&](std::string_view t) { return text.append(t), true; };
  run(n, s, &sink);
  const ElementSet& e = n.elements;
  const std::array<float, 7> nominal = {e.C1, e.L2, e.C3, e.L4, e.C5, e.L6, n.data.Q};
  const std::array<double, 7> t = {0.1, 0.05, 0.1, 0.05, 0.1, 0.05, 0.2};
  std::size_t at = text.find('\n') + 1, rows = 0;
  for (std::uint64_t i = 0; i < s.samples; ++i, ++rows) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::vector<float> field;
    for (std::size_t from = at; from < end;) {
      const std::size_t comma = std::min(text.find(',', from), end);
      field.push_back(std::strtof(text.substr(from, comma - from).c_str(), nullptr));
      from = comma + 1;
    }
    ASSERT_GE(field.size(), 12u);
    EXPECT_EQ(field[0], static_cast<float>(i));
    for (std::size_t k = 0; k < nominal.size(); ++k) {
      ASSERT_NE(nominal[k], 0.0f);
      const double u = unit_interval(splitmix64(s.seed, 64 * i + 8 * k));
      const double factor = 1.0 + t[k] * (2.0 * u - 1.0);
      const auto expected = static_cast<float>(static_cast<long double>(nominal[k]) * static_cast<long double>(factor));
      // The CSV's columns: sample, C1 L2 C3 L4 C5 L6, RL2 RL4 RL6, Q.
      EXPECT_EQ(field[k < 6 ? k + 1 : 10], expected) << "sample " << i << " slot " << k;
    }
    // R0 = (F1 * 6.28318) / Q of the drawn Q, extended and rounded once.
    const long double R0 =
        static_cast<long double>(n.data.F1) * static_cast<long double>(6.28318f) / static_cast<long double>(field[10]);
    EXPECT_EQ(field[11], static_cast<float>(R0)) << "sample " << i;
    at = end + 1;
  }
  EXPECT_EQ(rows, s.samples);
}

TEST(Tolerance, WorstIsTheHighestVSWR) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.1, 0.1, 0.0}, 2000);
  const ToleranceReport r = run(n, s);
  for (std::uint64_t i = 0; i < s.samples; ++i) ASSERT_LE(draw_sample(n, s, i).figures[0], r.worst.figures[0]);
  EXPECT_EQ(draw_sample(n, s, r.worst.index).figures, r.worst.figures);
}

TEST(Tolerance, WilsonInterval) {
  const auto half = wilson95(50, 100);
  EXPECT_NEAR(half[0], 0.4038, 1e-4);
  EXPECT_NEAR(half[1], 0.5962, 1e-4);
  const auto none = wilson95(0, 10);
  EXPECT_EQ(none[0], 0.0);
  EXPECT_NEAR(none[1], 0.2775, 1e-4);
}

TEST(Tolerance, BadSettingsAreRefused) {
  const Nominal n = variant4();
  const auto refused = [&](auto change) {
    ToleranceSettings s;
    change(s);
    return run_tolerance(n, s).error;
  };
  EXPECT_NE(refused([](ToleranceSettings& s) { s.tolerances.C = -0.01; }), "");
  EXPECT_NE(refused([](ToleranceSettings& s) { s.tolerances.Q = 1.0; }), "");
  EXPECT_NE(refused([](ToleranceSettings& s) { s.samples = 0; }), "");
  EXPECT_NE(refused([](ToleranceSettings& s) { s.samples = max_samples + 1; }), "");
  EXPECT_NE(refused([](ToleranceSettings& s) { s.requirements.vswr_max = 0.5; }), "");
  EXPECT_NE(refused([](ToleranceSettings& s) { s.jobs = 0; }), "");
}

TEST(Tolerance, JsonHasTheKeysInOrder) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.02, 0.05, 0.2}, 100);
  const ToleranceReport r = run(n, s);
  std::string out;
  json::Writer w(out);
  write_tolerance(w, r);
  EXPECT_EQ(w.depth(), 0);
  const char* keys[] = {"{\"samples\":100", "\"seed\":60063",   "\"distribution\":\"uniform\"",
                        "\"yield\":",       "\"yield_ci95\":[", "\"percentiles\":{\"VSWR\":{\"1\":",
                        "\"5\":",           "\"50\":",          "\"95\":",
                        "\"99\":",          "\"KPD\":{",        "\"MKI2_dB\":{",
                        "\"MKI3_dB\":{",    "\"MKI9_dB\":{",    "\"worst\":{\"VSWR\":",
                        "\"KPD\":",         "\"MKI2_dB\":",     "}}"};
  std::size_t at = 0;
  for (const char* k : keys) {
    const std::size_t found = out.find(k, at);
    ASSERT_NE(found, std::string::npos) << k << " in " << out;
    at = found;
  }
}

}  // namespace
}  // namespace nk::parts

namespace nk::parts {
namespace {

// The drawn values are the extended product (or quotient) rounded once to a float, also where
// the double product lies on or next to a rounding boundary of single precision.
TEST(DrawnValues, FollowTheNumericRule) {
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  const auto extended_product = [](float nominal, double factor) {
    return store(static_cast<ext>(nominal) * static_cast<ext>(factor)).value();
  };
  struct Case {
    float nominal;
    double factor;
  } cases[] = {
      {1.0f, 1.0 + 0x1p-24},             // exactly the midpoint between 1 and the next float
      {1.0f, 1.0 + 0x1p-24 + 0x1p-52},   // just above it
      {1.0f, 1.0 + 0x1p-24 - 0x1p-53},   // just below it
      {1.0f + 0x1p-23f, 1.0 - 0x1p-24},  // near the midpoint from the other side
      {4.7e-9f, 1.02},                   // a capacitor at +2 %
      {8.0e-6f, 0.95},                   // an inductor at -5 %
      {-2.5e-6f, 1.0 + 0x1p-30},         // a negative element
      {0.0f, 1.3},                       // a zero
      {3.0e38f, 1.9},                    // beyond the largest float
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    EXPECT_EQ(bits(drawn_value(c.nominal, c.factor)), bits(extended_product(c.nominal, c.factor)));
  }
  // Random factors within +-20 % of nominals over twelve decades.
  std::uint64_t n = 0;
  for (int i = 0; i < 20000; ++i) {
    const float nominal = static_cast<float>(std::pow(10.0, -15.0 + 12.0 * unit_interval(splitmix64(7, n++))));
    const double factor = 0.8 + 0.4 * unit_interval(splitmix64(7, n++));
    ASSERT_EQ(bits(drawn_value(nominal, factor)), bits(extended_product(nominal, factor))) << nominal << " " << factor;
    const float Q = static_cast<float>(1.0 + 999.0 * unit_interval(splitmix64(7, n++)));
    ASSERT_EQ(bits(loss_per_henry(nominal * 1e20f, Q)),
              bits(store((static_cast<ext>(nominal * 1e20f) * two_pi) / static_cast<ext>(Q)).value()));
    ASSERT_EQ(bits(loss_of_inductor(Q, nominal)), bits(store(static_cast<ext>(Q) * static_cast<ext>(nominal)).value()));
  }
}

}  // namespace
}  // namespace nk::parts

namespace nk::parts {
namespace {

// VSWR at F1 is the float of input_match's VSWR: on real inputs k RT or RT / k it is k; a
// reactive input (|gamma| = 1) or one with a negative real part gives infinity, an undefined
// one NaN; and random inputs over many decades, near the match and near |gamma| = 1 alike,
// agree with input_match bit for bit.
TEST(SampleFigures, VswrIsInputMatchsFloat) {
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Complex ZO1;
    float RT;
    float VSWR;
  } cases[] = {
      {{50.0f, 0.0f}, 50.0f, 1.0f}, {{100.0f, 0.0f}, 50.0f, 2.0f}, {{12.5f, 0.0f}, 50.0f, 4.0f},
      {{0.0f, 30.0f}, 50.0f, inf},  {{-5.0f, 1.0f}, 50.0f, inf},   {{300.0f, 0.0f}, 75.0f, 4.0f},
      {{0.25f, 0.0f}, 1.0f, 4.0f},  {{4e30f, 0.0f}, 1e30f, 4.0f},  {{2e-30f, 0.0f}, 1e-30f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ZO1.re);
    EXPECT_EQ(bits(vswr_of(c.ZO1, c.RT)), bits(c.VSWR));
  }
  EXPECT_TRUE(std::isnan(vswr_of({std::numeric_limits<float>::quiet_NaN(), 0.0f}, 50.0f)));
  EXPECT_TRUE(std::isnan(vswr_of({inf, 1.0f}, 50.0f)));
  std::uint64_t n = 0;
  const auto uniform = [&n] { return unit_interval(splitmix64(11, n++)); };
  for (int i = 0; i < 300000; ++i) {
    const float RT = static_cast<float>(std::pow(10.0, -2.0 + 5.0 * uniform()));
    const auto R = static_cast<double>(RT);
    // Re ZO1 from RT 10^-12 (|gamma| next to 1) to RT 10^12; Im ZO1 0 (every fourth) or
    // anywhere in +-RT 10^6, or within RT 10^-6 of the match.
    const double spread = std::pow(10.0, -12.0 + 24.0 * uniform());
    const double re = i % 3 == 0 ? R * (1.0 + 1e-6 * (2.0 * uniform() - 1.0)) : R * spread;
    const double im = i % 4 == 0 ? 0.0 : R * std::pow(10.0, -6.0 + 12.0 * uniform()) * (uniform() < 0.5 ? -1 : 1);
    const Complex ZO1{static_cast<float>(re), static_cast<float>(im)};
    ASSERT_EQ(bits(vswr_of(ZO1, RT)), bits(static_cast<float>(input_match(ZO1, static_cast<double>(RT)).VSWR)))
        << ZO1.re << " " << ZO1.im;
  }
}

}  // namespace
}  // namespace nk::parts

namespace nk::parts {
namespace {

// The VSWR panel by its definition: forty equal bins from the least to the greatest VSWR (the
// limit far beyond one span, so not taken in), each sample in bin floor((x - lo) / (hi - lo) 40),
// the greatest in the last; for one job and several.
TEST(Tolerance, VswrPanelCountsEachSampleInItsBin) {
  const Nominal n = variant4();
  ToleranceSettings s = settings_of({0.05, 0.1, 0.3}, 30000);
  s.requirements.vswr_max = 1000.0;
  std::vector<double> vswr;
  for (std::uint64_t i = 0; i < s.samples; ++i) vswr.push_back(static_cast<double>(draw_sample(n, s, i).figures[0]));
  const double lo = *std::min_element(vswr.begin(), vswr.end());
  const double hi = *std::max_element(vswr.begin(), vswr.end());
  std::vector<std::uint64_t> want(40, 0);
  for (double x : vswr) ++want[static_cast<std::size_t>(std::min(39.0, std::floor((x - lo) / (hi - lo) * 40)))];
  for (int jobs : {1, 7}) {
    s.jobs = jobs;
    const ToleranceReport r = run(n, s);
    EXPECT_EQ(r.vswr_histogram.counts, want) << jobs;
    EXPECT_EQ(r.vswr_histogram.edges.front(), lo);
  }
}

}  // namespace
}  // namespace nk::parts
