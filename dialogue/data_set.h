// The exercise data set: the next data set of VHOD, and its echoes.
#pragma once

#include "analysis/data_set.h"
#include "catalogue/statement_writer.h"

namespace nk {

// Reads the next data set of VHOD (list-directed); a quantity left without a value keeps
// its previous one.
Status read_data(StatementWriter& out, DataSet& data);

// The data set as one labelled record in VYHOD.
Status echo_file(StatementWriter& out, const DataSet& data);

// The data set on the console, with C1 in place of C1D and without the parasitic elements:
// as echo_console, or in list-directed form as dump_data.
Status echo_console(StatementWriter& out, const DataSet& data, float C1);
Status dump_data(StatementWriter& out, const DataSet& data, float C1);

}  // namespace nk
