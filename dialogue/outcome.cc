#include "dialogue/outcome.h"

namespace nk {
namespace {

using S = StatementId;

// One table row: the tick of its evaluation, then the row on the console and in the report
// file. A row whose evaluation faulted shows asterisks in its undefined fields.
Status show_row(StatementWriter& out, const TableRow& row) {
  const LadderResult& r = row.ladder;
  if (Status failure = out.write(S::tick)) return failure;
  const Item items[] = {Item::real(row.F), Item::complex(r.ZO1.re, r.ZO1.im), Item::real(r.MKI), Item::real(row.FAZA)};
  if (Status failure = out.write(S::table_head_console)) return failure;
  if (Status failure = out.write(S::table_row_console, items)) return failure;
  return out.write(S::table_row_file, items);
}

}  // namespace

Status show_fault(StatementWriter& out, const char* quantity) {
  if (Status failure = out.write(S::msg_fault, {Item::character(quantity)})) return failure;
  return out.write(S::msg_infeasible);
}

Status show_outcome(StatementWriter& out, const DesignOutcome& outcome, const DataSet& d) {
  for (const Evaluation& evaluation : outcome.evaluations) {
    if (!evaluation.evaluated()) continue;
    if (Status failure = out.write(S::tick)) return failure;
  }
  switch (outcome.result) {
    case DesignOutcome::Result::ki2_not_met:
      if (Status failure = out.write(S::msg_ki2_report, {Item::real(d.KI2D), Item::real(outcome.last_MKI)})) {
        return failure;
      }
      return out.write(S::msg_infeasible);
    case DesignOutcome::Result::fault:
      if (outcome.design_frequency_evaluated) {
        if (Status failure = out.write(S::tick)) return failure;
      }
      return show_fault(out, outcome.fault);
    case DesignOutcome::Result::accepted:
      break;
  }

  // The evaluation at W1, KPD and the results block.
  if (Status failure = out.write(S::tick)) return failure;
  const ElementSet& e = outcome.elements;
  const std::initializer_list<Item> results = {
      Item::real(e.L1), Item::real(e.L2), Item::real(e.L3),       Item::real(e.L4), Item::real(e.L5),
      Item::real(e.L6), Item::real(e.C1), Item::real(e.C2),       Item::real(e.C3), Item::real(e.C4),
      Item::real(e.C5), Item::real(e.C6), Item::real(outcome.KPD)};
  if (Status failure = out.write(S::results_console, results)) return failure;
  if (Status failure = out.write(S::results_file, results)) return failure;
  if (Status failure = out.write(S::table_head_file)) return failure;

  // The sweep rows with a pause between two of them, then the harmonic rows.
  for (int i = 0; i < table_rows; ++i) {
    if (Status failure = show_row(out, outcome.table[static_cast<std::size_t>(i)])) return failure;
    if (i + 1 < sweep_rows) {
      if (Status failure = out.pause()) return failure;
    }
  }
  return Status{};
}

}  // namespace nk
