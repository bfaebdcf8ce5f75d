// Micro-benchmarks of the program's larger pieces: the results record, the read of one data
// set, one accepted exercise through the analysis sequence, and whole runs in memory.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/design.h"
#include "analysis/engine.h"
#include "analysis/run_state.h"
#include "analysis/synthesis_steps.h"
#include "catalogue/catalogue.h"
#include "catalogue/statement_writer.h"
#include "channels/channels.h"
#include "channels/cp866.h"
#include "dialogue/data_set.h"
#include "dialogue/dialogue.h"
#include "dialogue/outcome.h"
#include "format/format.h"
#include "testing/memory_platform.h"
#include "testing/record_fakes.h"
#include "testing/texts.h"

namespace {

using nk::testing::CountingSink;

// Hands out the same lines again and again, one record each.
// With held true it tells the rest of the record as held in one piece, as the program's file
// units and console do; else every byte goes through next_byte.
class CyclingSource : public nk::RecordSource {
 public:
  explicit CyclingSource(std::vector<std::string> lines, bool held = false) : lines_(std::move(lines)), held_(held) {}
  nk::IoError next_record() override {
    current_ = &lines_[next_++ % lines_.size()];
    position_ = 0;
    return nk::IoError::none;
  }
  int next_byte() override {
    if (position_ >= current_->size()) return end_of_record;
    return static_cast<unsigned char>((*current_)[position_++]);
  }
  std::string_view held_bytes() override {
    if (!held_ || position_ >= current_->size()) return {};
    return std::string_view(*current_).substr(position_);
  }
  void take_held(std::size_t count) override { position_ += count; }

 private:
  std::vector<std::string> lines_;
  bool held_ = false;
  const std::string* current_ = nullptr;
  std::size_t next_ = 0;
  std::size_t position_ = 0;
};

// The layout of a catalogue statement, parsed as the program parses it.
nk::Layout catalogue_layout(nk::StatementId id) {
  for (const nk::CatalogueEntry& entry : nk::catalogue()) {
    if (entry.id == id) return nk::parse_layout(nk::cp866_from_utf8(entry.layout));
  }
  return {};
}

const std::string& example_line = nk::testing::example_record;
const std::string third_order_line = "1.0E6 100 5.0E-9 50 200 0.005 1.1 1.1 (0.0,0.0) 6*0";

// One results record (13 G10.3 and F8.3 fields between its texts) per iteration, with the
// elements of the example's second-order design and of a variant-4 design in turn.
void BM_ResultsRecord(benchmark::State& state) {
  const nk::Layout layout = catalogue_layout(nk::StatementId::results_file);
  const float designs[2][13] = {
      {0.0f, 4.838e-2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4696f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9705f},
      {0.0f, 7.95e-6f, 0.0f, 2.066e-5f, 0.0f, 1.631e-5f, 5.0e-9f, 0.0f, 5.829e-9f, 0.0f, 1.553e-9f, 0.0f, 0.9632f},
  };
  nk::Item items[2][13];
  for (int d = 0; d < 2; ++d)
    for (int v = 0; v < 13; ++v) items[d][v] = nk::Item::real(designs[d][v]);
  CountingSink sink;
  std::size_t i = 0;
  for (auto _ : state) nk::write_with_layout(layout, items[i++ % 2], sink);
  if (sink.records() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("records lost");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ResultsRecord);

// One list-directed read of a data set (fifteen quantities, YG complex), the example's line
// and the worked third-order line with its repeat count in turn.
// Argument 1: the bytes held in one piece, as the program's units hold them; 0: byte by byte.
void BM_ReadDataSet(benchmark::State& state) {
  CyclingSource source({example_line, third_order_line}, state.range(0) != 0);
  nk::DataSet d;
  const nk::Target targets[] = {nk::Target::of(d.F1), nk::Target::of(d.Q),  nk::Target::of(d.C1D),
                                nk::Target::of(d.RT), nk::Target::of(d.RH), nk::Target::of(d.KI2D),
                                nk::Target::of(d.A),  nk::Target::of(d.B),  nk::Target::of(d.YG.re, d.YG.im),
                                nk::Target::of(d.L1), nk::Target::of(d.L3), nk::Target::of(d.L5),
                                nk::Target::of(d.C2), nk::Target::of(d.C4), nk::Target::of(d.C6)};
  for (auto _ : state) {
    if (nk::read_list_directed(targets, source) != nk::IoError::none) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadDataSet)->Arg(0)->Arg(1);

// The channels of a run held in memory, renewed now and then so that what the run writes
// does not pile up.
class MemoryRun {
 public:
  MemoryRun() { renew(); }
  void renew() {
    writer_.reset();
    channels_.reset();
    platform_ = std::make_unique<nk::MemoryPlatform>();
    channels_ = std::make_unique<nk::Channels>(*platform_);
    writer_ = std::make_unique<nk::StatementWriter>(*channels_);
  }
  nk::StatementWriter& out() { return *writer_; }

 private:
  std::unique_ptr<nk::MemoryPlatform> platform_;
  std::unique_ptr<nk::Channels> channels_;
  std::unique_ptr<nk::StatementWriter> writer_;
};

bool read_line_into(const std::string& line, nk::DataSet& d) {
  CyclingSource source({line});
  const nk::Target targets[] = {nk::Target::of(d.F1), nk::Target::of(d.Q),  nk::Target::of(d.C1D),
                                nk::Target::of(d.RT), nk::Target::of(d.RH), nk::Target::of(d.KI2D),
                                nk::Target::of(d.A),  nk::Target::of(d.B),  nk::Target::of(d.YG.re, d.YG.im),
                                nk::Target::of(d.L1), nk::Target::of(d.L3), nk::Target::of(d.L5),
                                nk::Target::of(d.C2), nk::Target::of(d.C4), nk::Target::of(d.C6)};
  return nk::read_list_directed(targets, source) == nk::IoError::none;
}

// One accepted exercise without its questions: the exercise start (report echo, console
// echoes, title, stars), the synthesis, every evaluation with its tick, the results block,
// the eighteen table rows on the console and in VYHOD with their pauses, the closing stars.
// Arg 0: the example with C1 chosen freely (one check); arg 1: the worked third-order example
// with KI2D 0.005 (kept-C1 computation, variants 1 to 4, four checks).
void BM_AcceptedExercise(benchmark::State& state) {
  using S = nk::StatementId;
  const bool third_order = state.range(0) == 1;
  nk::RunState run;
  if (!read_line_into(third_order ? third_order_line : example_line, run.data)) {
    state.SkipWithError("data set not read");
    return;
  }
  MemoryRun memory;
  std::int64_t in_platform = 0;
  bool ok = true;
  for (auto _ : state) {
    if (++in_platform == 1024) {  // about 2.5 MB written by then
      state.PauseTiming();
      memory.renew();
      in_platform = 1;
      state.ResumeTiming();
    }
    nk::StatementWriter& out = memory.out();
    nk::DataSet& d = run.data;
    nk::ElementSet& e = run.elements;
    ok = ok && !out.connect(S::open_report) && !nk::echo_file(out, d);
    nk::start_exercise(run);
    ok = ok && !nk::echo_console(out, d, e.C1) && !out.write(S::title) && !nk::echo_console(out, d, e.C1) &&
         !out.write(S::stars);
    nk::AnalysisEntry entry = nk::AnalysisEntry::third_order;
    if (!third_order) {
      ok = ok && !out.write(S::msg_c1_free) && !nk::dump_data(out, d, e.C1);
      const nk::FreeC1Start start = nk::run_free_c1_start(run);
      ok = ok && start.fault == nullptr && !start.sd_negative && !out.write(S::show_sd, {nk::Item::real(run.SD)}) &&
           !out.pause() && nk::run_free_c1_design(run) == nullptr;
      entry = nk::AnalysisEntry::second_order_design;
    }
    const nk::DesignOutcome outcome = nk::run_analysis(run, entry);
    ok = ok && outcome.result == nk::DesignOutcome::Result::accepted && !nk::show_outcome(out, outcome, d) &&
         !out.write(S::stars);
    if (!ok) break;
  }
  if (!ok) state.SkipWithError("exercise not accepted");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AcceptedExercise)->Arg(0)->Arg(1);

// Whole runs in memory, from the mode question to the stop: the example (arg 0), and work
// mode with arg exercises, each the example's data set with C1 chosen freely. The cost of one
// more exercise is (time(99) - time(1)) / 98.
void BM_WholeRun(benchmark::State& state) {
  const int exercises = static_cast<int>(state.range(0));
  std::string answers;
  std::string vhod;
  const std::string free_c1 = "2\n0\n" + std::string(10, '\n');
  if (exercises == 0) {
    answers = "0\n" + free_c1;
  } else {
    answers = "1\n" + std::to_string(exercises) + "\n";
    for (int i = 0; i < exercises; ++i) {
      answers += free_c1;
      vhod += example_line + "\n";
    }
  }
  std::size_t records = 0;
  for (auto _ : state) {
    nk::MemoryPlatform platform(answers);
    if (exercises > 0) platform.put_file("VHOD", vhod);
    nk::Channels channels(platform);
    if (nk::run_program(channels) != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    const std::string* vyhod = platform.file("VYHOD");
    records = 0;
    for (std::size_t at = 0; vyhod != nullptr && (at = vyhod->find("\r\n", at)) != std::string::npos; at += 2)
      ++records;
  }
  const std::size_t expected = 21u * static_cast<std::size_t>(exercises == 0 ? 1 : exercises) + 1u;
  if (records != expected) state.SkipWithError("wrong number of VYHOD records");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (exercises == 0 ? 1 : exercises));
}
BENCHMARK(BM_WholeRun)->Arg(0)->Arg(1)->Arg(99)->Unit(benchmark::kMicrosecond);

}  // namespace
