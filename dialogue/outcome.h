// The analysis of one exercise as the dialogue shows it: the ticks of the evaluations, the
// results block, the table rows with their pauses, or the reason the task cannot be met.
#pragma once

#include "analysis/data_set.h"
#include "analysis/engine.h"
#include "catalogue/statement_writer.h"

namespace nk {

// Shows the outcome of the analysis in the order in which the run computed it.
Status show_outcome(StatementWriter& out, const DesignOutcome& outcome, const DataSet& data);

// Shows that a computation could not be carried out (the named quantity is not defined) and
// that the task cannot be met; the exercise then ends.
Status show_fault(StatementWriter& out, const char* quantity);

}  // namespace nk
