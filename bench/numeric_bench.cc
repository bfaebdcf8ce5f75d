#include <benchmark/benchmark.h>

#include "analysis/ladder.h"
#include "synthesis/second_order.h"
#include "synthesis/third_order.h"

namespace {

// One evaluation of a ladder with all six elements and a parasitic in every position.
void BM_LadderAllSixElements(benchmark::State& state) {
  nk::ElementSet e;
  e.C1 = 5.0e-9f, e.L1 = 2.0e-9f;
  e.L2 = 7.95e-6f, e.RL2 = 0.4995f, e.C2 = 3.0e-12f;
  e.C3 = 5.829e-9f, e.L3 = 3.0e-9f;
  e.L4 = 2.066e-5f, e.RL4 = 1.298f, e.C4 = 4.0e-12f;
  e.C5 = 1.553e-9f, e.L5 = 4.0e-9f;
  e.L6 = 1.631e-5f, e.RL6 = 1.025f, e.C6 = 5.0e-12f;
  float W = 2.0f * 6283180.0f;
  const nk::Complex YG{0.02f, -0.005f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(W);
    benchmark::DoNotOptimize(e);
    const nk::LadderResult r = nk::evaluate_ladder(W, 62831.8f, e, 200.0f, YG);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LadderAllSixElements)->Unit(benchmark::kNanosecond);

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
