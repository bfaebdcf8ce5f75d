#include "analysis/design.h"

#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "analysis/matched.h"
#include "analysis/synthesis_steps.h"

namespace nk {
namespace {

class Designer {
 public:
  Designer(const DataSet& data, const DesignChoices& choices) {
    result_.data = data;
    result_.choices = choices;
    state_.data = data;
    start_exercise(state_);
  }

  Design run() {
    if (result_.choices.order >= 3 && result_.choices.variant != 0) {
      take(PathStep::third);
      result_.outcome = run_third_order_variant(state_, result_.choices.variant);
      return finish();
    }
    if (result_.choices.order >= 3) return analyse(AnalysisEntry::third_order);
    if (result_.choices.c1 == DesignChoices::C1::free) {
      take(PathStep::free);
      const FreeC1Start start = run_free_c1_start(state_);
      if (start.fault != nullptr) return ended(start.fault);
      if (!start.sd_negative) {
        if (const char* fault = run_free_c1_design(state_)) return ended(fault);
        return analyse(AnalysisEntry::second_order_design);
      }
      if (const char* fault = run_free_c1_limit(state_)) return ended(fault);
    }
    take(PathStep::kept);
    const KeptC1Design kept = run_kept_c1(state_);
    if (kept.fault != nullptr) return ended(kept.fault);
    if (!kept.rh2s_minus_rh_negative) return analyse(AnalysisEntry::second_order_design);
    return analyse(AnalysisEntry::third_order);
  }

 private:
  void take(PathStep step) { result_.path[static_cast<std::size_t>(result_.path_length++)] = step; }

  Design analyse(AnalysisEntry entry) {
    if (entry == AnalysisEntry::third_order) take(PathStep::third);
    result_.outcome = run_analysis(state_, entry);
    if (entry == AnalysisEntry::second_order_design && went_on_to_variants(result_.outcome)) take(PathStep::third);
    return finish();
  }

  // A second-order design that misses KI2D at 2*W1 goes on to the third-order variants: a
  // check or fault of variant 1 or later, or the run ended on its way to variant 1 (the
  // kept-C1 computation before it faulted: a fault before any evaluation at W1).
  static bool went_on_to_variants(const DesignOutcome& o) {
    for (const Evaluation& e : o.evaluations)
      if (e.variant >= 1) return true;
    return !o.evaluations.empty() && o.result == DesignOutcome::Result::fault && !o.design_frequency_evaluated;
  }

  Design ended(const char* quantity) {
    result_.outcome.result = DesignOutcome::Result::fault;
    result_.outcome.fault = quantity;
    result_.outcome.design_frequency_evaluated = false;
    return finish();
  }

  Design finish() {
    take_run_values(result_, state_);
    if (result_.outcome.result != DesignOutcome::Result::accepted) result_.outcome.elements = state_.elements;
    return result_;
  }

  RunState state_;
  Design result_;
};

}  // namespace

void start_exercise(RunState& state) {
  const DataSet& d = state.data;
  ElementSet& e = state.elements;
  e.L1 = d.L1;
  e.L3 = d.L3;
  e.L5 = d.L5;
  e.C2 = d.C2;
  e.C4 = d.C4;
  e.C6 = d.C6;
  e.C1 = d.C1D;
  e.C3 = e.L4 = e.C5 = e.L6 = e.RL4 = e.RL6 = 0.0f;
  state.kept_c1_current = false;
}

Design design(const DataSet& data, const DesignChoices& choices, double vswr_max) {
  if (choices.method == Method::matched) return design_matched(data, choices, vswr_max);
  return Designer(data, choices).run();
}

void response(const Design& design, const ElementSet& circuit, std::span<const float> W, std::span<LadderResult> ladder,
              std::span<float> FAZA) {
  const DataSet& d = design.data;
  evaluate_ladder(W, design.R0, circuit, d.RH, d.YG, ladder);
  if (!FAZA.empty()) phases(ladder.first(W.size()), d.RH, d.YG, FAZA);
}

void take_run_values(Design& design, const RunState& state) {
  design.W1 = state.W1;
  design.R0 = state.R0;
  design.SD = state.SD;
  design.RO2S = state.RO2S;
  design.RH2S = state.RH2S;
  design.L2S = state.L2S;
}

const char* step_name(PathStep step) {
  switch (step) {
    case PathStep::free:
      return "free";
    case PathStep::kept:
      return "kept";
    case PathStep::third:
      return "third";
  }
  return "";
}

const char* method_name(Method method) { return method == Method::matched ? "matched" : "legacy"; }

}  // namespace nk
