#include "analysis/engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "analysis/figures.h"
#include "analysis/synthesis_steps.h"

namespace nk {
namespace {

LadderResult evaluate(const RunState& state, float W) {
  const DataSet& d = state.data;
  return evaluate_ladder(W, state.R0, state.elements, d.RH, d.YG);
}

// Prepares variant IVAR. Before variant 1 the kept-C1 computation runs silently when it has
// not run for the current data since C1 last changed, so that the variants build on the
// current data; its fault ends the exercise.
struct Preparation {
  const char* variant_fault = nullptr;  // the variant could not be computed
  const char* fatal_fault = nullptr;    // the silent kept-C1 computation faulted
};

Preparation prepare_variant(RunState& state, std::int32_t IVAR) {
  Preparation p;
  if (IVAR == 1 && !state.kept_c1_current) {
    p.fatal_fault = run_kept_c1(state).fault;
    if (p.fatal_fault != nullptr) return p;
  }
  p.variant_fault = run_variant(state, IVAR);
  return p;
}

DesignOutcome ended_by_fault(DesignOutcome out, const char* quantity, bool design_frequency_evaluated) {
  out.result = DesignOutcome::Result::fault;
  out.fault = quantity;
  out.design_frequency_evaluated = design_frequency_evaluated;
  return out;
}

// The second-harmonic check of the element set in `state` as variant IVAR, one evaluation
// appended to `out`; true when MKI(2*W1) is within KI2D. A check that gives an MKI sets
// `have_MKI` and out.last_MKI, one that faults sets `last_fault`.
bool check_second_harmonic(const RunState& state, std::int32_t IVAR, DesignOutcome& out, bool& have_MKI,
                           const char*& last_fault) {
  FaultWatch watch;
  const float W = watch.keep("W", Single(state.W1) * 2).value();
  if (watch.fault() != nullptr) {
    last_fault = "W";
    out.evaluations.push_back({Evaluation::Kind::check_skipped, IVAR, 0.0f, "W"});
    return false;
  }
  const LadderResult r = evaluate(state, W);
  out.evaluations.push_back({Evaluation::Kind::check, IVAR, r.MKI, r.fault});
  if (r.fault != nullptr) {
    last_fault = r.fault;
    return false;
  }
  have_MKI = true;
  out.last_MKI = r.MKI;
  return meets_KI2D(r.MKI, state.data.KI2D);
}

}  // namespace

TableFrequencies table_frequencies(float W1, float F1) {
  TableFrequencies out;
  std::size_t row = 0;
  for (std::int32_t K = 6; K <= 15; ++K, ++row) {
    out.W[row] = store((K * Single(W1)) * one_tenth).value();
    out.F[row] = store((K * Single(F1)) * one_tenth).value();
  }
  for (std::int32_t NH = 2; NH <= 9; ++NH, ++row) {
    out.W[row] = harmonic_W(W1, NH);
    out.F[row] = store(NH * Single(F1)).value();
  }
  return out;
}

float harmonic_W(float W1, std::int32_t NH) { return store(NH * Single(W1)).value(); }

bool meets_KI2D(float MKI, float KI2D) { return std::isfinite(MKI) && Single(KI2D) - MKI >= 0; }

DesignOutcome run_analysis(RunState& state, AnalysisEntry entry) {
  DesignOutcome out;
  out.evaluations.reserve(9);
  std::int32_t IVAR = 0;             // the variant under check
  bool have_MKI = false;             // a check has given an MKI
  const char* last_fault = nullptr;  // the latest fault of a check or a variant
  bool design_ready = true;

  const auto advance = [&]() -> bool {  // false: the silent kept-C1 computation faulted
    IVAR += 1;
    const Preparation p = prepare_variant(state, IVAR);
    if (p.fatal_fault != nullptr) {
      last_fault = p.fatal_fault;
      return false;
    }
    design_ready = p.variant_fault == nullptr;
    if (!design_ready) {
      last_fault = p.variant_fault;
      out.evaluations.push_back({Evaluation::Kind::variant_fault, IVAR, 0.0f, p.variant_fault});
    }
    return true;
  };

  if (entry == AnalysisEntry::third_order && !advance()) return ended_by_fault(std::move(out), last_fault, false);

  // Second-harmonic check, and the next variant after every failure.
  for (;;) {
    if (design_ready && check_second_harmonic(state, IVAR, out, have_MKI, last_fault)) break;  // accepted
    if (IVAR + 1 <= 4) {
      if (!advance()) return ended_by_fault(std::move(out), last_fault, false);
      continue;
    }
    if (!have_MKI) return ended_by_fault(std::move(out), last_fault, false);
    out.result = DesignOutcome::Result::ki2_not_met;
    return out;
  }

  complete_design(state, IVAR, out);
  return out;
}

DesignOutcome run_third_order_variant(RunState& state, std::int32_t variant) {
  DesignOutcome out;
  out.evaluations.reserve(1);
  if (!state.kept_c1_current)
    if (const char* fault = run_kept_c1(state).fault) return ended_by_fault(std::move(out), fault, false);
  if (const char* fault = run_variant(state, variant)) {
    out.evaluations.push_back({Evaluation::Kind::variant_fault, variant, 0.0f, fault});
    return ended_by_fault(std::move(out), fault, false);
  }
  bool have_MKI = false;
  const char* last_fault = nullptr;
  if (!check_second_harmonic(state, variant, out, have_MKI, last_fault)) {
    if (!have_MKI) return ended_by_fault(std::move(out), last_fault, false);
    out.result = DesignOutcome::Result::ki2_not_met;
    return out;
  }
  complete_design(state, variant, out);
  return out;
}

void complete_design(const RunState& state, std::int32_t variant, DesignOutcome& out, const LadderResult* at_W1) {
  const DataSet& d = state.data;
  const std::int32_t IVAR = variant;
  // The design frequency (KPD), the sweep rows from 0.6*F1 to 1.5*F1 and the harmonic rows
  // from 2*F1 to 9*F1: nineteen evaluations of the accepted ladder, made together.
  constexpr auto rows = static_cast<std::size_t>(table_rows);
  const TableFrequencies at = table_frequencies(state.W1, d.F1);
  float W[rows + 1];
  W[0] = state.W1;
  std::copy(at.W.begin(), at.W.end(), W + 1);
  LadderResult ladder[rows + 1];
  if (at_W1 != nullptr) {
    ladder[0] = *at_W1;
    evaluate_ladder(std::span<const float>(W + 1, rows), state.R0, state.elements, d.RH, d.YG,
                    std::span<LadderResult>(ladder + 1, rows));
  } else {
    evaluate_ladder(W, state.R0, state.elements, d.RH, d.YG, ladder);
  }

  out.variant = IVAR;
  out.at_W1 = ladder[0];
  if (const char* fault = out.at_W1.fault; fault != nullptr) {
    out = ended_by_fault(std::move(out), fault, true);
    return;
  }
  out.KPD = efficiency(out.at_W1, d.RH);
  if (!std::isfinite(out.KPD)) {
    out = ended_by_fault(std::move(out), "KPD", true);
    return;
  }
  out.result = DesignOutcome::Result::accepted;
  out.elements = state.elements;
  float FAZA[rows];
  phases(std::span<const LadderResult>(ladder + 1, rows), d.RH, d.YG, FAZA);
  for (std::size_t row = 0; row < rows; ++row) {
    TableRow& r = out.table[row];
    r.F = at.F[row];
    r.W = W[row + 1];
    r.ladder = ladder[row + 1];
    r.FAZA = FAZA[row];
  }
}

}  // namespace nk
