// The matched method against the legacy one, per design, on the same data sets in the same
// run. Argument 0: RH swept from 10 mohm to 500 mohm over the built-in example (second order,
// C1 free); 1: RH from 100 to 300 ohm over the worked third-order example with KI2D 0.01 (C1
// free, then kept, then variants 1 to 3 or 4); 2: the 7 MHz task 50 ohm into RH from 5 to 20 ohm
// with every parasitic and a generator of 300 pF (C1 free: the refinement of C1 and L2); 3: the
// same with P = 3 (the refinement of L2 and C3).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/design.h"

namespace {

using namespace nk;

constexpr int points = 200;

std::vector<DataSet> data_sets(std::int64_t which) {
  std::vector<DataSet> out;
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / (points - 1);
    DataSet d;
    d.B = 1.1f;
    if (which == 0) {
      d.F1 = 1.0f;
      d.Q = 100.0f;
      d.C1D = 0.159f;
      d.RT = 1.0f;
      d.RH = static_cast<float>(0.01 + 0.49 * t);
      d.KI2D = 10.1f;
    } else if (which == 1) {
      d.F1 = 1e6f;
      d.Q = 100.0f;
      d.C1D = 5e-9f;
      d.RT = 50.0f;
      d.RH = static_cast<float>(100 + 200 * t);
      d.KI2D = 0.01f;
    } else {
      d.F1 = 7e6f;
      d.Q = 150.0f;
      d.C1D = 2.2e-9f;
      d.RT = 50.0f;
      d.RH = static_cast<float>(5 + 15 * t);
      d.KI2D = which == 2 ? 1.0f : 0.1f;
      d.YG = {0.002f, static_cast<float>(2 * std::numbers::pi * 7e6 * 300e-12)};
      d.L1 = 3e-9f;
      d.L3 = 4e-9f;
      d.L5 = 5e-9f;
      d.C2 = 8e-12f;
      d.C4 = 6e-12f;
      d.C6 = 4e-12f;
    }
    out.push_back(d);
  }
  return out;
}

template <Method method>
void PerDesign(benchmark::State& state) {
  const std::vector<DataSet> data = data_sets(state.range(0));
  const DesignChoices choices{state.range(0) == 3 ? 3 : 2, DesignChoices::C1::free, method};
  std::int64_t accepted = 0;
  for (auto _ : state) {
    for (const DataSet& d : data) {
      const Design r = design(d, choices);
      accepted += r.outcome.result == DesignOutcome::Result::accepted;
      benchmark::DoNotOptimize(r.outcome.KPD);
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.counters["accepted"] = static_cast<double>(accepted) / static_cast<double>(state.iterations() * points);
}

void Legacy(benchmark::State& state) { PerDesign<Method::legacy>(state); }
void Matched(benchmark::State& state) { PerDesign<Method::matched>(state); }

BENCHMARK(Legacy)->DenseRange(0, 3);
BENCHMARK(Matched)->DenseRange(0, 3);

}  // namespace
