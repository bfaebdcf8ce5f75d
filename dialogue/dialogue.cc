#include "dialogue/dialogue.h"

#include <cstdint>

#include "analysis/design.h"
#include "analysis/engine.h"
#include "analysis/synthesis_steps.h"
#include "dialogue/data_set.h"
#include "dialogue/outcome.h"

namespace nk {
namespace {

using S = StatementId;

// Where the questions of one exercise lead.
enum class Next {
  second_order,  // a second-order design is ready for analysis
  third_order,   // the third-order synthesis is to start
  ended,         // the exercise has ended with a fault report
};

class Dialogue {
 public:
  Dialogue(StatementWriter& out, RunState& state) : out_(out), state_(state) {}

  Status run() {
    if (Status f = out_.write(S::menu_mode)) return f;
    if (Status f = out_.read(S::read_mode, {Target::of(MODE_)})) return f;
    if (MODE_ < 1) {
      state_.data = built_in_example();
      if (Status f = exercise()) return f;
    } else {
      if (Status f = out_.write(S::ask_ku)) return f;
      if (Status f = out_.read(S::read_ku, {Target::of(KU_)})) return f;
      const std::int32_t exercise_count = KU_;
      for (std::int32_t IEX = 1; IEX <= exercise_count; ++IEX) {
        if (Status f = out_.connect(S::open_data)) return f;
        if (Status f = read_data(out_, state_.data)) return f;
        if (Status f = exercise()) return f;
      }
    }
    return out_.write(S::legend_file);
  }

 private:
  // One exercise, from its start to its closing stars line.
  Status exercise() {
    const DataSet& d = state_.data;
    const ElementSet& e = state_.elements;
    if (Status f = out_.connect(S::open_report)) return f;
    if (Status f = echo_file(out_, d)) return f;
    start_exercise(state_);
    if (Status f = echo_console(out_, d, e.C1)) return f;
    if (Status f = out_.write(S::title)) return f;
    if (Status f = echo_console(out_, d, e.C1)) return f;
    if (Status f = out_.write(S::stars)) return f;

    for (;;) {
      if (Status f = out_.write(S::ask_order)) return f;
      if (Status f = out_.read(S::read_order, {Target::of(P_)})) return f;
      if (P_ >= 2) break;
      if (Status f = out_.write(S::msg_order_below_2)) return f;
    }

    Next next = Next::third_order;
    if (P_ == 2) {
      if (Status f = second_order(next)) return f;
    }
    if (next != Next::ended) {
      const AnalysisEntry entry =
          next == Next::second_order ? AnalysisEntry::second_order_design : AnalysisEntry::third_order;
      if (Status f = show_outcome(out_, run_analysis(state_, entry), d)) return f;
    }
    return out_.write(S::stars);
  }

  // The C1 question and the second-order computations, with the remedy question when the
  // load is too large; repeated while the remedy answer is 1.
  Status second_order(Next& next) {
    for (;;) {
      if (Status f = out_.write(S::ask_c1_mode)) return f;
      if (Status f = out_.read(S::read_c1_mode, {Target::of(C1MODE_)})) return f;
      if (C1MODE_ < 1) {
        bool sd_negative = false;
        if (Status f = free_c1(next, sd_negative)) return f;
        if (!sd_negative) return Status{};
      }
      if (Status f = out_.write(S::msg_c1_kept)) return f;
      const KeptC1Design kept = run_kept_c1(state_);
      if (kept.fault != nullptr) return end_with_fault(next, kept.fault);
      if (Status f = out_.write(S::msg_rh_limit)) return f;
      if (Status f = out_.write(S::show_rh2s, {Item::real(state_.RH2S)})) return f;
      if (Status f = out_.pause()) return f;
      if (!kept.rh2s_minus_rh_negative) {
        next = Next::second_order;
        return Status{};
      }
      if (Status f = out_.write(S::ask_remedy)) return f;
      if (Status f = out_.read(S::read_remedy, {Target::of(P_)})) return f;
      if (P_ != 1) {
        next = Next::third_order;
        return Status{};
      }
    }
  }

  // The free-C1 computation; when SD is negative, RO2S and the messages that lead on to the
  // kept-C1 computation.
  Status free_c1(Next& next, bool& sd_negative) {
    if (Status f = out_.write(S::msg_c1_free)) return f;
    if (Status f = dump_data(out_, state_.data, state_.elements.C1)) return f;
    const FreeC1Start start = run_free_c1_start(state_);
    if (start.fault != nullptr) {
      sd_negative = false;
      return end_with_fault(next, start.fault);
    }
    if (Status f = out_.write(S::show_sd, {Item::real(state_.SD)})) return f;
    if (Status f = out_.pause()) return f;
    sd_negative = start.sd_negative;
    if (!sd_negative) {
      if (const char* fault = run_free_c1_design(state_)) return end_with_fault(next, fault);
      next = Next::second_order;
      return Status{};
    }
    if (const char* fault = run_free_c1_limit(state_)) {
      sd_negative = false;
      return end_with_fault(next, fault);
    }
    if (Status f = out_.write(S::show_ro2s, {Item::real(state_.RO2S)})) return f;
    if (Status f = out_.write(S::msg_rh_too_big)) return f;
    return out_.pause();
  }

  Status end_with_fault(Next& next, const char* quantity) {
    next = Next::ended;
    return show_fault(out_, quantity);
  }

  StatementWriter& out_;
  RunState& state_;
  // The answers, signed 32-bit; each keeps its value until it is answered again.
  std::int32_t MODE_ = 0;
  std::int32_t KU_ = 0;
  std::int32_t P_ = 0;
  std::int32_t C1MODE_ = 0;
};

}  // namespace

Status run_dialogue(StatementWriter& out, RunState& state) { return Dialogue(out, state).run(); }

int run_program(Channels& channels) {
  StatementWriter out(channels);
  RunState state;
  if (Status failure = run_dialogue(out, state)) return out.fail(*failure);
  return out.stop();
}

}  // namespace nk
