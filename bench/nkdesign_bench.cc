// nkdesign per point: the engine alone against the whole point as the sweep does it (the
// design, the input match and warnings, the JSON line, with the texts of the numbers repeated
// from the point before kept), on the same points. Argument 0: RH
// swept from 10 mohm to 500 mohm over the built-in example (second order, C1 free: the
// cheapest design), as `bench/nkdesign_jobs` runs it; argument 1: RH swept from 100 to 300 ohm
// over the worked third-order example with KI2D 0.01 (C1 free, C1 kept, variants 1 to 3).
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "bench/text_loops.h"
#include "json/shortest.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"

namespace {

using namespace nk;

constexpr int points = 1000;

std::vector<DataSet> sweep_points(std::int64_t which) {
  nkdesign::Sweep sweep;
  sweep.slot = nkdesign::Slot::RH;
  sweep.start = which == 0 ? 0.01 : 100.0;
  sweep.stop = which == 0 ? 0.5 : 300.0;
  sweep.points = points;
  std::vector<DataSet> out;
  for (int i = 0; i < points; ++i) {
    DataSet d;
    if (which == 0) {
      d.F1 = 1.0f;
      d.Q = 100.0f;
      d.C1D = 0.159f;
      d.RT = 1.0f;
      d.KI2D = 10.1f;
    } else {
      d.F1 = 1e6f;
      d.Q = 100.0f;
      d.C1D = 5e-9f;
      d.RT = 50.0f;
      d.KI2D = 0.01f;
    }
    d.B = 1.1f;
    d.RH = sweep.at(i);
    out.push_back(d);
  }
  return out;
}

void EngineAlone(benchmark::State& state) {
  const std::vector<DataSet> data = sweep_points(state.range(0));
  for (auto _ : state) {
    for (const DataSet& d : data) {
      Design r = design(d, {});
      benchmark::DoNotOptimize(r.outcome.KPD);
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(EngineAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PointAsJson(benchmark::State& state) {
  const std::vector<DataSet> data = sweep_points(state.range(0));
  nkdesign::Options options;
  options.format = nkdesign::Format::json;
  std::string out;
  for (auto _ : state) {
    // As a sweep renders its points in order: the texts of repeated numbers kept.
    nkdesign::RepeatedNumbers repeated;
    for (int i = 0; i < points; ++i) {
      nkdesign::Report report;
      report.index = i + 1;
      report.data = data[static_cast<std::size_t>(i)];
      nkdesign::make_report(report, options);
      out.clear();
      nkdesign::render(report, options, out, &repeated);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(PointAsJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The point without its JSON line: validation, design(), the input match and the warnings.
void PointWithoutJson(benchmark::State& state) {
  const std::vector<DataSet> data = sweep_points(state.range(0));
  nkdesign::Options options;
  options.format = nkdesign::Format::json;
  for (auto _ : state) {
    for (int i = 0; i < points; ++i) {
      nkdesign::Report report;
      report.index = i + 1;
      report.data = data[static_cast<std::size_t>(i)];
      nkdesign::make_report(report, options);
      benchmark::DoNotOptimize(report.input.VSWR);
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(PointWithoutJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The JSON lines alone, of the points' reports made beforehand (the part of PointAsJson that
// PointWithoutJson leaves out).
void LineAlone(benchmark::State& state) {
  const std::vector<DataSet> data = sweep_points(state.range(0));
  nkdesign::Options options;
  options.format = nkdesign::Format::json;
  std::vector<nkdesign::Report> reports(points);
  for (int i = 0; i < points; ++i) {
    nkdesign::Report& report = reports[static_cast<std::size_t>(i)];
    report.index = i + 1;
    report.data = data[static_cast<std::size_t>(i)];
    nkdesign::make_report(report, options);
  }
  std::string out;
  for (auto _ : state) {
    nkdesign::RepeatedNumbers repeated;
    for (const nkdesign::Report& report : reports) {
      out.clear();
      nkdesign::render(report, options, out, &repeated);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(LineAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floats of the JSON lines of the points (the data set, the design's values, the table),
// in line order: the mix that write_shortest meets in a sweep.
std::vector<float> floats_of_lines(std::int64_t which) {
  std::vector<float> out;
  for (const DataSet& d : sweep_points(which)) {
    const Design r = design(d, {});
    for (const float x : {d.F1, d.Q,  d.C1D, d.RT, d.RH, d.KI2D, d.A,  d.B,  d.YG.re, d.YG.im, d.L1,
                          d.L3, d.L5, d.C2,  d.C4, d.C6, r.W1,   r.R0, r.SD, r.RH2S,  r.L2S,   r.outcome.KPD})
      out.push_back(x);
    const ElementSet& e = r.outcome.elements;
    for (const float x : {e.C1, e.L1, e.L2, e.RL2, e.C2, e.C3, e.L3, e.L4, e.RL4, e.C4, e.C5, e.L5, e.L6, e.RL6, e.C6})
      out.push_back(x);
    for (const TableRow& row : r.outcome.table)
      for (const float x : {row.F, row.ladder.ZO1.re, row.ladder.ZO1.im, row.ladder.MKI, row.FAZA}) out.push_back(x);
  }
  return out;
}

void LineFloatsStdToChars(benchmark::State& state) {
  nk::bench::write_each(state, floats_of_lines(state.range(0)), nk::bench::std_to_chars);
}
BENCHMARK(LineFloatsStdToChars)->Arg(0)->Arg(1);

void LineFloatsWriteShortest(benchmark::State& state) {
  nk::bench::write_each(state, floats_of_lines(state.range(0)), nk::bench::shortest);
}
BENCHMARK(LineFloatsWriteShortest)->Arg(0)->Arg(1);

// The same floats, the digits of each line's floats found together (json::shortest_digits),
// then each written from them.
void LineFloatsWriteShortestBatched(benchmark::State& state) {
  const std::vector<float> values = floats_of_lines(state.range(0));
  nk::bench::write_in_groups(state, values, values.size() / points);
}
BENCHMARK(LineFloatsWriteShortestBatched)->Arg(0)->Arg(1);

}  // namespace
