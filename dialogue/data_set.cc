#include "dialogue/data_set.h"

namespace nk {

Status read_data(StatementWriter& out, DataSet& d) {
  return out.read(StatementId::read_data,
                  {Target::of(d.F1), Target::of(d.Q), Target::of(d.C1D), Target::of(d.RT), Target::of(d.RH),
                   Target::of(d.KI2D), Target::of(d.A), Target::of(d.B), Target::of(d.YG.re, d.YG.im), Target::of(d.L1),
                   Target::of(d.L3), Target::of(d.L5), Target::of(d.C2), Target::of(d.C4), Target::of(d.C6)});
}

Status echo_file(StatementWriter& out, const DataSet& d) {
  return out.write(StatementId::echo_file, {Item::real(d.F1), Item::real(d.Q), Item::real(d.C1D), Item::real(d.RT),
                                            Item::real(d.RH), Item::real(d.KI2D), Item::real(d.A), Item::real(d.B),
                                            Item::complex(d.YG.re, d.YG.im), Item::real(d.L1), Item::real(d.L3),
                                            Item::real(d.L5), Item::real(d.C2), Item::real(d.C4), Item::real(d.C6)});
}

namespace {

Status show_data(StatementWriter& out, StatementId id, const DataSet& d, float C1) {
  return out.write(id, {Item::real(d.F1), Item::real(d.Q), Item::real(C1), Item::real(d.RT), Item::real(d.RH),
                        Item::real(d.KI2D), Item::real(d.A), Item::real(d.B), Item::complex(d.YG.re, d.YG.im)});
}

}  // namespace

Status echo_console(StatementWriter& out, const DataSet& data, float C1) {
  return show_data(out, StatementId::echo_console, data, C1);
}

Status dump_data(StatementWriter& out, const DataSet& data, float C1) {
  return show_data(out, StatementId::dump_data, data, C1);
}

}  // namespace nk
