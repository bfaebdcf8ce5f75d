// The stress of one design: at a power into RH, and its worst over every phase of a load of
// VSWR 2, against the design itself as the peer (the worked third-order example, KI2D 0.005:
// variant 4, every parasitic).
#include <benchmark/benchmark.h>

#include "analysis/design.h"
#include "rf/stress.h"
#include "testing/designs.h"

namespace {

using namespace nk;

DataSet variant4() { return testing::worked_example(0.005f, true, {0.002f, -0.001f}); }

void StressDesignPeer(benchmark::State& state) {
  const DataSet data = variant4();
  for (auto _ : state) {
    Design d = design(data, {3, {}});
    benchmark::DoNotOptimize(d.outcome.KPD);
  }
}
BENCHMARK(StressDesignPeer);

void StressAtPower(benchmark::State& state) {
  const Design d = design(variant4(), {3, {}});
  double P = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P);
    Stress s = stress_at_power(d, P);
    benchmark::DoNotOptimize(s.P_in);
  }
}
BENCHMARK(StressAtPower);

void StressUnderMismatch(benchmark::State& state) {
  const Design d = design(variant4(), {3, {}});
  double P = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P);
    MismatchStress m = stress_under_mismatch(d, P, 2.0);
    benchmark::DoNotOptimize(m.P_in.value);
  }
}
BENCHMARK(StressUnderMismatch);

}  // namespace
