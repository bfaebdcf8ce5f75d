#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "numeric/fast_path.h"
#include "synthesis/second_order.h"
#include "synthesis/third_order.h"
#include "testing/designs.h"

namespace {

// A ladder with all six elements and a parasitic in every position.
nk::ElementSet all_six_elements() { return nk::testing::full_ladder(); }
// The same ladder without its parasitics, as a design gives it where the user gives none and as
// every sample of its tolerance run keeps it.
nk::ElementSet all_six_bare() {
  nk::ElementSet e = all_six_elements();
  e.L1 = e.L3 = e.L5 = e.C2 = e.C4 = e.C6 = 0.0f;
  return e;
}
// The same with one parasitic only, L1 (the inductance of C1's leads, say).
nk::ElementSet all_six_one_parasitic() {
  nk::ElementSet e = all_six_bare();
  e.L1 = 2.0e-9f;
  return e;
}
constexpr nk::Complex kYG = nk::testing::full_ladder_point.YG;
constexpr float kW1 = nk::testing::full_ladder_point.W1, kR0 = nk::testing::full_ladder_point.R0,
                kRH = nk::testing::full_ladder_point.RH;

// One evaluation of that ladder (the fast path, with the extended one where it cannot decide).
void one_ladder(benchmark::State& state, nk::ElementSet e) {
  float W = 2.0f * kW1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(W);
    benchmark::DoNotOptimize(e);
    const nk::LadderResult r = nk::evaluate_ladder(W, kR0, e, kRH, kYG);
    benchmark::DoNotOptimize(r);
  }
}
void BM_LadderAllSixElements(benchmark::State& state) { one_ladder(state, all_six_elements()); }
BENCHMARK(BM_LadderAllSixElements)->Unit(benchmark::kNanosecond);
// The same without parasitics.
void BM_LadderAllSixBare(benchmark::State& state) { one_ladder(state, all_six_bare()); }
BENCHMARK(BM_LadderAllSixBare)->Unit(benchmark::kNanosecond);

// The same evaluation in extended precision only (the definition; before the fast path, every
// evaluation).
void BM_LadderAllSixElementsExtended(benchmark::State& state) {
  nk::ElementSet e = all_six_elements();
  float W = 2.0f * kW1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(W);
    benchmark::DoNotOptimize(e);
    const nk::LadderResult r = nk::ladder_paths::evaluate_extended(W, kR0, e, kRH, kYG);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LadderAllSixElementsExtended)->Unit(benchmark::kNanosecond);

// One sample of a yield analysis: the element set with each designed value moved within about
// +-5 % (a small generator, the same sequence every run), evaluated at nine frequencies, 0.6 to
// 1.4 times W1.
void BM_YieldSample(benchmark::State& state) {
  const nk::ElementSet nominal = all_six_elements();
  std::uint32_t seed = 12345u;
  const auto jitter = [&seed](float x) {
    seed = seed * 1664525u + 1013904223u;
    return x * (0.95f + static_cast<float>(seed >> 8) * (0.1f / 16777216.0f));
  };
  float worst = 0.0f;
  for (auto _ : state) {
    nk::ElementSet e = nominal;
    e.C1 = jitter(e.C1), e.L2 = jitter(e.L2), e.C3 = jitter(e.C3);
    e.L4 = jitter(e.L4), e.C5 = jitter(e.C5), e.L6 = jitter(e.L6);
    for (int k = 6; k <= 14; ++k) {
      const float W = kW1 * (static_cast<float>(k) * 0.1f);
      const nk::LadderResult r = nk::evaluate_ladder(W, kR0, e, kRH, kYG);
      worst = r.MKI > worst ? r.MKI : worst;
    }
    benchmark::DoNotOptimize(worst);
  }
}
BENCHMARK(BM_YieldSample)->Unit(benchmark::kNanosecond);

// The same samples with their nine evaluations in one call (the lanes side by side).
void yield_samples_batched(benchmark::State& state, const nk::ElementSet nominal) {
  std::uint32_t seed = 12345u;
  const auto jitter = [&seed](float x) {
    seed = seed * 1664525u + 1013904223u;
    return x * (0.95f + static_cast<float>(seed >> 8) * (0.1f / 16777216.0f));
  };
  float W[9];
  for (int k = 6; k <= 14; ++k) W[k - 6] = kW1 * (static_cast<float>(k) * 0.1f);
  nk::LadderResult r[9];
  float worst = 0.0f;
  for (auto _ : state) {
    nk::ElementSet e = nominal;
    e.C1 = jitter(e.C1), e.L2 = jitter(e.L2), e.C3 = jitter(e.C3);
    e.L4 = jitter(e.L4), e.C5 = jitter(e.C5), e.L6 = jitter(e.L6);
    nk::evaluate_ladder(W, kR0, e, kRH, kYG, r);
    for (const nk::LadderResult& x : r) worst = x.MKI > worst ? x.MKI : worst;
    benchmark::DoNotOptimize(worst);
  }
}
void BM_YieldSampleBatched(benchmark::State& state) { yield_samples_batched(state, all_six_elements()); }
BENCHMARK(BM_YieldSampleBatched)->Unit(benchmark::kNanosecond);
// The same without parasitics (as the tolerance run's samples are).
void BM_YieldSampleBatchedBare(benchmark::State& state) { yield_samples_batched(state, all_six_bare()); }
BENCHMARK(BM_YieldSampleBatchedBare)->Unit(benchmark::kNanosecond);

// Evaluations in batches of state.range(0) cases, each with its own element set (eight samples'
// nine frequencies make 72, the tolerance run's batch; four make 36): the time per evaluation.
void ladder_batch(benchmark::State& state, const nk::ElementSet& nominal) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<nk::ElementSet> sets(count, nominal);
  std::vector<nk::LadderCase> cases(count);
  std::uint32_t seed = 12345u;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    sets[i].L4 *= 0.95f + static_cast<float>(seed >> 8) * (0.1f / 16777216.0f);
    cases[i] = nk::LadderCase{kW1 * (0.6f + 0.1f * static_cast<float>(i % 9)), kR0, &sets[i], kRH, kYG};
  }
  std::vector<nk::LadderResult> out(count);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cases.data());
    nk::evaluate_ladders(cases, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
void BM_LadderBatch(benchmark::State& state) { ladder_batch(state, all_six_elements()); }
BENCHMARK(BM_LadderBatch)->Arg(4)->Arg(9)->Arg(36)->Arg(72)->Unit(benchmark::kNanosecond);
// The same without parasitics.
void BM_LadderBatchBare(benchmark::State& state) { ladder_batch(state, all_six_bare()); }
BENCHMARK(BM_LadderBatchBare)->Arg(4)->Arg(9)->Arg(36)->Arg(72)->Unit(benchmark::kNanosecond);
// The same with L1 alone.
void BM_LadderBatchOneParasitic(benchmark::State& state) { ladder_batch(state, all_six_one_parasitic()); }
BENCHMARK(BM_LadderBatchOneParasitic)->Arg(9)->Arg(72)->Unit(benchmark::kNanosecond);

// FAZA of one evaluation (seven angles), fast and extended.
void BM_Phase(benchmark::State& state) {
  const nk::LadderResult r = nk::evaluate_ladder(2.0f * kW1, kR0, all_six_elements(), kRH, kYG);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(nk::phase(r, kRH, kYG));
  }
}
BENCHMARK(BM_Phase)->Unit(benchmark::kNanosecond);

// The fast path FAZA had before its own arctangent (the peer of BM_Phase, kept here only to be
// measured beside it): the four factors decided one by one, glibc's atan2 of each of the seven,
// a 2-ulp bound, the extended path where it does not decide.
bool phase_fast_with_atan2(const nk::LadderResult& r, float rh, nk::Complex yg, float& out) {
  const nk::fast::ComplexDecision generator_share = nk::fast::decide_one_plus_product(yg, r.ZO1);
  const nk::fast::ComplexDecision arm2 = nk::fast::decide_sum(r.Z2, r.ZA3);
  const nk::fast::ComplexDecision arm4 = nk::fast::decide_sum(r.Z4, r.ZA5);
  const nk::fast::ComplexDecision arm6 = nk::fast::decide_sum(nk::Complex{rh, 0.0f}, r.Z6);
  const auto angle = [](nk::Complex z) { return std::atan2(static_cast<double>(z.im), static_cast<double>(z.re)); };
  const double t[7] = {angle(r.ZO1),      angle(r.ZA3),      angle(r.ZA5),     angle(generator_share.value),
                       angle(arm2.value), angle(arm4.value), angle(arm6.value)};
  double sum = t[0];
  sum += t[1];
  sum += t[2];
  sum -= t[3];
  sum -= t[4];
  sum -= t[5];
  sum -= t[6];
  double magnitudes = 0.0;
  for (const double a : t) magnitudes += std::fabs(a);
  const nk::fast::Decision d = nk::fast::decide(sum, 20.01 * nk::fast::u * magnitudes * (1 + 0x1p-40));
  out = d.value;
  return d.decided && generator_share.decided && arm2.decided && arm4.decided && arm6.decided;
}

void BM_PhaseWithAtan2(benchmark::State& state) {
  const nk::LadderResult r = nk::evaluate_ladder(2.0f * kW1, kR0, all_six_elements(), kRH, kYG);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    float FAZA = 0.0f;
    if (!phase_fast_with_atan2(r, kRH, kYG, FAZA)) FAZA = nk::figure_paths::phase_extended(r, kRH, kYG);
    benchmark::DoNotOptimize(FAZA);
  }
}
BENCHMARK(BM_PhaseWithAtan2)->Unit(benchmark::kNanosecond);

// FAZA of the eighteen rows of a table (that ladder at 0.6 to 2.3 times W1): phases, one call
// for the table, beside phase row by row and the atan2 path row by row; per row.
std::vector<nk::LadderResult> table_rows() {
  std::vector<nk::LadderResult> rows;
  for (int k = 0; k < 18; ++k)
    rows.push_back(nk::evaluate_ladder(kW1 * (0.6f + 0.1f * static_cast<float>(k)), kR0, all_six_elements(), kRH, kYG));
  return rows;
}

void BM_PhasesTable(benchmark::State& state) {
  const std::vector<nk::LadderResult> rows = table_rows();
  std::vector<float> FAZA(rows.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.data());
    nk::phases(rows, kRH, kYG, FAZA);
    benchmark::DoNotOptimize(FAZA.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_PhasesTable)->Unit(benchmark::kNanosecond);

void BM_PhaseTableRowByRow(benchmark::State& state) {
  const std::vector<nk::LadderResult> rows = table_rows();
  std::vector<float> FAZA(rows.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.data());
    for (std::size_t k = 0; k < rows.size(); ++k) FAZA[k] = nk::phase(rows[k], kRH, kYG);
    benchmark::DoNotOptimize(FAZA.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_PhaseTableRowByRow)->Unit(benchmark::kNanosecond);

void BM_PhaseTableWithAtan2(benchmark::State& state) {
  const std::vector<nk::LadderResult> rows = table_rows();
  std::vector<float> FAZA(rows.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.data());
    for (std::size_t k = 0; k < rows.size(); ++k)
      if (!phase_fast_with_atan2(rows[k], kRH, kYG, FAZA[k]))
        FAZA[k] = nk::figure_paths::phase_extended(rows[k], kRH, kYG);
    benchmark::DoNotOptimize(FAZA.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_PhaseTableWithAtan2)->Unit(benchmark::kNanosecond);

void BM_PhaseExtended(benchmark::State& state) {
  const nk::LadderResult r = nk::evaluate_ladder(2.0f * kW1, kR0, all_six_elements(), kRH, kYG);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(nk::figure_paths::phase_extended(r, kRH, kYG));
  }
}
BENCHMARK(BM_PhaseExtended)->Unit(benchmark::kNanosecond);

// One synthesis of variant 4 from the kept-C1 values of a 1 MHz, 50 ohm data set.
void BM_Variant4Synthesis(benchmark::State& state) {
  const nk::KeptC1Design kept = nk::kept_c1(1.0e6f, 100.0f, 5.0e-9f, 50.0f, 200.0f);
  nk::VariantInputs in{200.0f, 100.0f, 1.1f, kept.W1, kept.R0, kept.RH2S, kept.L2S};
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    const nk::VariantDesign v = nk::design_variant(4, in);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Variant4Synthesis)->Unit(benchmark::kNanosecond);

}  // namespace
