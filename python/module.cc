// nk204._engine: the engine and nkdesign's reports for Python. The package nk204 (nk204/
// beside this file) gives it its signatures, units and docstrings; here every call takes
// nkdesign's own command line (a list of texts, the options of `nkdesign --help`), so that a
// design, its checks and its messages are those of nkdesign whatever the front end.
//
// Values go back as Python objects: a float of the engine as the float of the same value, the
// table and the batches as numpy arrays of the engine's own types (float32, complex64).
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "analysis/figures.h"
#include "nkdesign/options.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"
#include "nkdesign/search_run.h"
#include "parts/render.h"
#include "parts/standard.h"
#include "parts/tolerance.h"
#include "parts/tolerance_counts.h"
#include "rf/match.h"
#include "rf/network.h"
#include "units/si.h"

namespace py = pybind11;

namespace nk::python {
namespace {

using nkdesign::Options;
using nkdesign::Report;
using Result = DesignOutcome::Result;

// What nkdesign reports as an error: a usage error of the options, or a data set in error.
// Raised as nk204.Error with nkdesign's message.
struct Failure : std::runtime_error {
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

Options parse(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  nkdesign::ParseResult parsed = nkdesign::parse_command_line(views);
  if (parsed.error) throw Failure(*parsed.error);
  if (parsed.options.file) throw Failure("no FILE here: \"" + *parsed.options.file + "\"");
  // One data set a call: many are design_many's, and the files of a design nkdesign's.
  if (!parsed.options.sweeps.empty()) throw Failure("--sweep: design_many designs many data sets");
  if (parsed.options.exports.any()) throw Failure("the export files are nkdesign's to write (to_network gives the network)");
  return std::move(parsed.options);
}

// The report of the one data set the options give, as nkdesign makes it; a data set in error
// is a Failure. The GIL is released while the engine runs.
void make(Report& r, const Options& options, const parts::ToleranceRun* run = nullptr) {
  r.index = 1;
  r.data = nkdesign::with_given(DataSet{}, options);
  {
    py::gil_scoped_release free;
    nkdesign::make_report(r, options, run);
  }
  if (!r.error.empty()) throw Failure(r.error);
}

py::object number_or_none(bool present, float x) { return present ? py::object(py::float_(x)) : py::none(); }

py::dict elements_dict(const ElementSet& e) {
  py::dict out;
  const std::pair<const char*, float> members[] = {
      {"C1", e.C1}, {"L1", e.L1}, {"L2", e.L2}, {"RL2", e.RL2}, {"C2", e.C2}, {"C3", e.C3}, {"L3", e.L3}, {"L4", e.L4},
      {"RL4", e.RL4}, {"C4", e.C4}, {"C5", e.C5}, {"L5", e.L5}, {"L6", e.L6}, {"RL6", e.RL6}, {"C6", e.C6}};
  for (const auto& [name, value] : members) out[name] = py::float_(value);
  return out;
}

py::dict data_dict(const DataSet& d) {
  py::dict out;
  for (const nkdesign::Slot slot : nkdesign::all_slots) {
    if (slot == nkdesign::Slot::YG_im) continue;
    if (slot == nkdesign::Slot::YG_re)
      out["YG"] = std::complex<double>(d.YG.re, d.YG.im);
    else
      out[py::str(std::string(nkdesign::slot_name(slot)))] = py::float_(nkdesign::slot_value(d, slot));
  }
  return out;
}

// The input at F1 against RT, and the transmission S21 at F1 (RT at port 1, RH at port 2) with
// its insertion loss, as nkdesign's "input".
py::dict match_dict(const InputMatch& m, std::complex<double> S21) {
  py::dict out;
  out["gamma"] = m.gamma;
  out["return_loss_dB"] = m.return_loss_dB;
  out["VSWR"] = m.VSWR;
  out["S21"] = S21;
  out["insertion_loss_dB"] = insertion_loss_dB(S21);
  return out;
}


// One row of the table or of the grid, as numpy holds it.
struct TableEntry {
  float F;
  std::complex<float> ZO1;
  float MKI;
  float FAZA;
};

struct GridEntry {
  float F;
  std::complex<float> ZO1;
  float MKI;
  double MKI_dB;
  double return_loss_dB;
  double VSWR;
  float FAZA;
};

std::complex<float> complex_of(Complex z) { return {z.re, z.im}; }

// The report as the members of nk204.Design (the names of the JSON line).
py::dict report_dict(const Report& r, const Options& options) {
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  const bool accepted = r.accepted();
  py::dict out;
  out["data"] = data_dict(r.data);
  out["status"] = accepted ? "accepted" : "infeasible";
  out["order"] = d.order();
  out["variant"] = accepted ? py::object(py::int_(o.variant)) : py::none();
  py::list path;
  for (std::int32_t i = 0; i < d.path_length; ++i) path.append(step_name(d.path[static_cast<std::size_t>(i)]));
  out["path"] = path;
  py::list checks;
  for (const Evaluation& e : o.evaluations) {
    py::dict c;
    c["variant"] = e.variant;
    if (e.kind == Evaluation::Kind::check && e.fault == nullptr)
      c["MKI"] = py::float_(e.MKI);
    else
      c["fault"] = e.fault;
    checks.append(c);
  }
  out["checks"] = checks;
  if (o.result == Result::accepted) {
    out["reason"] = py::none();
  } else {
    py::dict reason;
    if (o.result == Result::ki2_not_met) {
      reason["kind"] = "ki2";
      reason["MKI"] = py::float_(o.last_MKI);
    } else {
      reason["kind"] = "fault";
      reason["quantity"] = o.fault;
    }
    out["reason"] = reason;
  }
  const bool w1 = d.path_length > 0;
  const bool kept = d.took(PathStep::kept) || d.took(PathStep::third);
  out["W1"] = number_or_none(w1, d.W1);
  out["R0"] = number_or_none(w1, d.R0);
  out["SD"] = number_or_none(d.took(PathStep::free), d.SD);
  out["RH2S"] = number_or_none(kept, d.RH2S);
  out["L2S"] = number_or_none(kept, d.L2S);
  if (accepted) {
    out["elements"] = elements_dict(o.elements);
    out["KPD"] = py::float_(o.KPD);
    py::array_t<TableEntry> table(static_cast<py::ssize_t>(o.table.size()));
    auto t = table.mutable_unchecked<1>();
    for (std::size_t i = 0; i < o.table.size(); ++i) {
      const TableRow& row = o.table[i];
      t(static_cast<py::ssize_t>(i)) = {row.F, complex_of(row.ladder.ZO1), row.ladder.MKI, row.FAZA};
    }
    out["table"] = table;
    out["input"] = match_dict(r.input, r.S21);
    out["at_W1"] = complex_of(o.at_W1.ZO1);
  } else {
    for (const char* name : {"elements", "KPD", "table", "input", "at_W1"}) out[name] = py::none();
  }
  if (options.grid && accepted) {
    py::array_t<GridEntry> grid(static_cast<py::ssize_t>(r.grid.size()));
    auto g = grid.mutable_unchecked<1>();
    for (std::size_t i = 0; i < r.grid.size(); ++i) {
      const nkdesign::GridRow& row = r.grid[i];
      g(static_cast<py::ssize_t>(i)) = {row.F,      complex_of(row.ladder.ZO1), row.ladder.MKI, row.MKI_dB,
                                        row.input.return_loss_dB, row.input.VSWR,  row.FAZA};
    }
    out["grid"] = grid;
  }
  py::list warnings;
  for (const std::string& w : r.warnings) warnings.append(w);
  out["warnings"] = warnings;
  // nkdesign's JSON line of this report, byte for byte: whatever nkdesign adds to it (a
  // verdict, the stress, the parts) reaches Python through it.
  std::string line;
  nkdesign::render_json(r, options, line);
  out["json"] = line;
  return out;
}

py::dict design(const std::vector<std::string>& args) {
  const Options options = parse(args);
  Report r;
  make(r, options);
  return report_dict(r, options);
}

// --- Many designs at once -------------------------------------------------------------------

// The float of a quantity given as a double, as nkdesign reads the double's shortest text
// (rounded once from the decimal). Rounding the double itself gives the same float except when
// the double lies exactly halfway between two floats: then the text decides.
float quantity_of(double x) {
  const float f = static_cast<float>(x);
  const double back = static_cast<double>(f);
  if (back == x || !std::isfinite(x)) return f;
  const double other = std::nextafter(f, x > back ? HUGE_VALF : -HUGE_VALF);
  if (x - back != static_cast<double>(other) - x) return f;  // not a tie
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  return parse_si_float(std::string_view(text, static_cast<std::size_t>(end - text))).value_or(f);
}

enum Status : std::int8_t { accepted = 0, infeasible = 1, error = 2 };

// Without padding, so that numpy keeps the layout through concatenation and pickling.
struct ManyEntry {
  std::int8_t status;  // Status
  std::int8_t order;
  std::int8_t variant;  // -1 unless accepted
  std::int8_t meets;    // the verdict against the run's requirements: 1 when met
  float C1, L1, L2, RL2, C2, C3, L3, L4, RL4, C4, C5, L5, L6, RL6, C6;
  float KPD;
  float W1, R0;
  float MKI2;  // MKI(2*F1) of the accepted circuit (its table row), or the last one computed
  std::complex<float> ZO1;
  double return_loss_dB;
  double VSWR;
};
static_assert(sizeof(ManyEntry) == 4 + 19 * 4 + 8 + 2 * 8);

ManyEntry many_entry(const DataSet& data, const Options& options) {
  ManyEntry m{};
  m.variant = -1;
  if (!nkdesign::validate(data).empty()) {
    m.status = error;
    return m;
  }
  const Requirements requirements = nkdesign::requirements_for(options, data);
  const Design d = nk::design(data, options.choices, requirements.vswr_max);
  const DesignOutcome& o = d.outcome;
  m.meets = judge(d, requirements).meets ? 1 : 0;
  m.order = static_cast<std::int8_t>(d.order());
  m.W1 = d.W1;
  m.R0 = d.R0;
  m.MKI2 = o.result == Result::ki2_not_met ? o.last_MKI : std::numeric_limits<float>::quiet_NaN();
  if (o.result != Result::accepted) {
    m.status = infeasible;
    m.ZO1 = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    m.KPD = std::numeric_limits<float>::quiet_NaN();
    m.return_loss_dB = m.VSWR = std::numeric_limits<double>::quiet_NaN();
    return m;
  }
  m.status = accepted;
  m.variant = static_cast<std::int8_t>(o.variant);
  static_assert(sizeof(ElementSet) == 15 * sizeof(float));
  std::memcpy(&m.C1, &o.elements, sizeof(ElementSet));
  m.KPD = o.KPD;
  m.MKI2 = o.table[sweep_rows].ladder.MKI;  // the row at 2*F1: the check's evaluation of the circuit
  m.ZO1 = complex_of(o.at_W1.ZO1);
  const InputMatch match = design_input_match(d, o.at_W1.ZO1, d.W1);
  m.return_loss_dB = match.return_loss_dB;
  m.VSWR = match.VSWR;
  return m;
}

int job_count(int jobs) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return jobs > 0 ? jobs : cores;
}

// Runs body(i) for every i below n on `jobs` threads, in chunks taken in turn.
template <class Body>
void for_each_index(std::size_t n, int jobs, Body&& body) {
  constexpr std::size_t chunk = 256;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t first = next.fetch_add(chunk);
      if (first >= n) return;
      const std::size_t last = std::min(n, first + chunk);
      for (std::size_t i = first; i < last; ++i) body(i);
    }
  };
  const auto threads = static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(jobs), n / chunk + 1));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// columns: the sixteen slots in the order of the data set (YG as its two parts), each a
// contiguous float64 array of n values; args: the choices as nkdesign options.
py::array_t<ManyEntry> design_many(const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>>& columns,
                                   const std::vector<std::string>& args, int jobs) {
  const Options options = parse(args);
  if (columns.size() != nkdesign::slot_count) throw Failure("design_many: sixteen columns expected");
  const auto n = static_cast<std::size_t>(columns[0].size());
  std::vector<const double*> in;
  for (const auto& c : columns) {
    if (static_cast<std::size_t>(c.size()) != n) throw Failure("design_many: the columns differ in length");
    in.push_back(c.data());
  }
  py::array_t<ManyEntry> result(static_cast<py::ssize_t>(n));
  ManyEntry* out = result.mutable_data();
  {
    py::gil_scoped_release free;
    for_each_index(n, job_count(jobs), [&](std::size_t i) {
      DataSet d;
      for (std::size_t k = 0; k < nkdesign::all_slots.size(); ++k)
        nkdesign::slot_value(d, nkdesign::all_slots[k]) = quantity_of(in[k][i]);
      out[i] = many_entry(d, options);
    });
  }
  return result;
}

// --- The response and the two-port -----------------------------------------------------------

struct ResponseEntry {
  double f;
  std::complex<float> ZO1;
  std::complex<float> KI;
  float MKI;
  float FAZA;
  double return_loss_dB;
  double VSWR;
};

const Report& accepted_report(Report& r, const std::vector<std::string>& args) {
  const Options options = parse(args);
  make(r, options);
  if (!r.accepted()) throw Failure("the design is infeasible: there is no circuit to evaluate");
  return r;
}

// The ladder at f (Hz) evaluated by the engine at W = f * 2pi (the program's 2pi, 6.28318, as
// W1 is formed from F1), the figures against RT.
py::array_t<ResponseEntry> response(const std::vector<std::string>& args,
                                    const py::array_t<double, py::array::c_style | py::array::forcecast>& f) {
  Report r;
  const Design& d = accepted_report(r, args).design;
  const auto n = static_cast<std::size_t>(f.size());
  py::array_t<ResponseEntry> result(static_cast<py::ssize_t>(n));
  ResponseEntry* out = result.mutable_data();
  const double* F = f.data();
  {
    py::gil_scoped_release free;
    std::vector<float> W(n);
    std::vector<LadderResult> ladder(n);
    std::vector<float> FAZA(n);
    // W = 2 pi f with the design method's 2 pi (6.28318 for legacy).
    const ext two_pi_f = two_pi_of(d.choices.method);
    for (std::size_t i = 0; i < n; ++i) W[i] = store(static_cast<ext>(F[i]) * two_pi_f).value();
    evaluate_ladder(W, d.R0, d.outcome.elements, d.data.RH, d.data.YG, ladder);
    phases(ladder, d.data.RH, d.data.YG, FAZA);
    for (std::size_t i = 0; i < n; ++i) {
      const InputMatch m = design_input_match(d, ladder[i].ZO1, W[i]);
      out[i] = {F[i],         complex_of(ladder[i].ZO1), complex_of(ladder[i].KI), ladder[i].MKI, FAZA[i],
                m.return_loss_dB, m.VSWR};
    }
  }
  return result;
}

// S11 S12 S21 S22 of the designed two-port at f (Hz), as the Touchstone export computes them,
// as an n x 2 x 2 array; the references RT and RH, or z0 at both ports.
py::array_t<std::complex<double>> s_parameters(const std::vector<std::string>& args,
                                               const py::array_t<double, py::array::c_style | py::array::forcecast>& f,
                                               std::optional<double> z0) {
  Report r;
  const Design& d = accepted_report(r, args).design;
  const double Z1 = z0 ? *z0 : static_cast<double>(d.data.RT);
  const double Z2 = z0 ? *z0 : static_cast<double>(d.data.RH);
  const auto n = static_cast<py::ssize_t>(f.size());
  py::array_t<std::complex<double>> result({n, py::ssize_t{2}, py::ssize_t{2}});
  auto s = result.mutable_unchecked<3>();
  const double* F = f.data();
  for (py::ssize_t i = 0; i < n; ++i) {
    const SParameters p = ladder_s_parameters(d.outcome.elements, d.R0, F[i], Z1, Z2);
    s(i, 0, 0) = p.S11;
    s(i, 0, 1) = p.S12;
    s(i, 1, 0) = p.S21;
    s(i, 1, 1) = p.S22;
  }
  return result;
}

// --- Standard values and tolerances -----------------------------------------------------------

std::string json_of(const auto& write) {
  std::string out;
  {
    json::Writer w(out);
    write(w);
  }
  return out;
}

// The "standard" object of nkdesign's JSON line (args with --series ... [--best]), as text;
// the warnings of the run beside it.
py::tuple standard(const std::vector<std::string>& args) {
  const Options options = parse(args);
  Report r;
  make(r, options);
  if (!r.accepted() && !r.standard) throw Failure("the design is infeasible: there is no circuit to round");
  py::list warnings;
  for (const std::string& w : r.warnings) warnings.append(w);
  if (!r.standard) return py::make_tuple(py::none(), warnings);
  return py::make_tuple(json_of([&](json::Writer& w) { parts::write_standard(w, *r.standard); }), warnings);
}

// --- The search ---------------------------------------------------------------------------

// The search of one data set's free choices (args with --search and its options): nkdesign's
// JSON line of every candidate it shows, ranked, and the search's counts (designs, circuits,
// meeting). The parts list is nkdesign's to write.
py::tuple search(const std::vector<std::string>& args) {
  Options options = parse(args);
  if (!options.search) throw Failure("the search's options need --search");
  if (options.bom)
    throw Failure("--bom: the parts list is nkdesign's to write (the best candidate's stress is in its dict)");
  options.format = nkdesign::Format::json;
  Report base;
  base.index = 1;
  base.data = nkdesign::with_given(DataSet{}, options);
  if (std::string bad = nkdesign::validate(base.data); !bad.empty()) throw Failure(bad);
  const int jobs =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string lines, error;
  std::uint64_t designs = 0, circuits = 0, meeting = 0;
  {
    py::gil_scoped_release free;
    const nkdesign::SearchRun run = nkdesign::run_search(base, options, jobs, {});
    error = run.result.error;
    if (error.empty()) nkdesign::render_search(run, options, lines);
    designs = run.result.designs;
    circuits = run.result.circuits;
    meeting = run.result.meeting;
  }
  if (!error.empty()) throw Failure(error);
  return py::make_tuple(lines, designs, circuits, meeting);
}

// A tolerance run's plan: what a range of samples needs to be evaluated anywhere.
struct Plan {
  parts::Nominal nominal;
  parts::ToleranceSettings settings;
};
static_assert(std::is_trivially_copyable_v<Plan>);

py::bytes plan_bytes(const parts::Nominal& nominal, const parts::ToleranceSettings& settings) {
  const Plan plan{nominal, settings};
  return py::bytes(reinterpret_cast<const char*>(&plan), sizeof plan);
}

Plan plan_of(const py::bytes& bytes) {
  const std::string text = bytes;
  if (text.size() != sizeof(Plan)) throw Failure("a tolerance plan of another build of the module");
  Plan plan;
  std::memcpy(&plan, text.data(), sizeof plan);
  return plan;
}

// The "tolerance" object of nkdesign's JSON line (args with --tolerance ...), as text, and the
// warnings. With `runner`, the samples' figures come from runner(plan, samples), which gives
// either the figure table of every sample as a (figure_table_rows, samples) float32 array, or
// the sums of both rounds of counts over every sample (first_counts, second_counts: a pair of
// bytes) (Dask).
py::tuple tolerance(const std::vector<std::string>& args, const py::object& runner) {
  const Options options = parse(args);
  Report r;
  parts::ToleranceRun hook = [&runner](const parts::Nominal& nominal, const parts::ToleranceSettings& settings,
                                       const parts::TextSink*) {
    using Out = parts::Outcome<parts::ToleranceReport>;
    py::gil_scoped_acquire held;
    const py::object given = runner(plan_bytes(nominal, settings), settings.samples);
    if (py::isinstance<py::tuple>(given)) {
      const auto pair = given.cast<py::tuple>();
      if (pair.size() != 2) return Out::fail("the counts are not a pair of rounds");
      const std::string first_text = pair[0].cast<py::bytes>(), second_text = pair[1].cast<py::bytes>();
      py::gil_scoped_release free;
      const auto first = parts::first_of_bytes(first_text);
      const auto second = parts::second_of_bytes(second_text);
      if (!first || !second) return Out::fail("the counts are not those of a tolerance run");
      return parts::report_of_counts(nominal, settings, *first, *second);
    }
    const auto figures = py::array_t<float, py::array::c_style | py::array::forcecast>(given);
    const auto expected = static_cast<std::size_t>(parts::figure_table_rows) * settings.samples;
    if (static_cast<std::size_t>(figures.size()) != expected) return Out::fail("the figure table has the wrong size");
    // The report from the runner's array itself (no copy of it), the GIL free meanwhile.
    py::gil_scoped_release free;
    return parts::tolerance_report(nominal, settings, std::span<const float>(figures.data(), expected));
  };
  make(r, options, runner.is_none() ? nullptr : &hook);
  py::list warnings;
  for (const std::string& w : r.warnings) warnings.append(w);
  if (!r.tolerance) return py::make_tuple(py::none(), warnings);
  return py::make_tuple(json_of([&](json::Writer& w) { parts::write_tolerance(w, *r.tolerance); }), warnings);
}

void check_range(const Plan& plan, std::uint64_t begin, std::uint64_t end) {
  if (end < begin || end > plan.settings.samples) throw Failure("the sample range is not within the run");
}

// The first round of counts of samples begin ... end - 1 of a plan, as bytes.
py::bytes first_counts(const py::bytes& plan_text, std::uint64_t begin, std::uint64_t end, int jobs) {
  const Plan plan = plan_of(plan_text);
  check_range(plan, begin, end);
  std::string bytes;
  {
    py::gil_scoped_release free;
    bytes = parts::counts_bytes(parts::count_first(plan.nominal, plan.settings, begin, end, job_count(jobs)));
  }
  return py::bytes(bytes);
}

// The second round of samples begin ... end - 1, by the plan of `first` (the first round's
// counts of every sample), as bytes.
py::bytes second_counts(const py::bytes& plan_text, const py::bytes& first_text, std::uint64_t begin,
                        std::uint64_t end, int jobs) {
  const Plan plan = plan_of(plan_text);
  check_range(plan, begin, end);
  const std::string first_bytes = first_text;
  std::string bytes;
  {
    py::gil_scoped_release free;
    const auto first = parts::first_of_bytes(first_bytes);
    if (!first || first->samples != plan.settings.samples) {
      bytes.clear();
    } else {
      bytes = parts::counts_bytes(parts::count_second(plan.nominal, plan.settings, parts::second_plan(*first), begin,
                                                      end, job_count(jobs)));
    }
  }
  if (bytes.empty()) throw Failure("the first counts are not those of every sample of the run");
  return py::bytes(bytes);
}

// The sum of two rounds' counts of other samples (both first or both second), as bytes.
py::bytes add_counts(const py::bytes& a_text, const py::bytes& b_text) {
  const std::string a_bytes = a_text, b_bytes = b_text;
  std::string sum;
  bool ok = false;
  {
    py::gil_scoped_release free;
    if (auto a = parts::first_of_bytes(a_bytes)) {
      const auto b = parts::first_of_bytes(b_bytes);
      ok = b && a->add(*b);
      if (ok) sum = parts::counts_bytes(*a);
    } else if (auto a2 = parts::second_of_bytes(a_bytes)) {
      const auto b = parts::second_of_bytes(b_bytes);
      ok = b && a2->add(*b);
      if (ok) sum = parts::counts_bytes(*a2);
    }
  }
  if (!ok) throw Failure("the counts are not of one round of one run");
  return py::bytes(sum);
}

// The figure table of samples begin ... end - 1 of a plan: (figure_table_rows, end - begin).
py::array_t<float> evaluate_samples(const py::bytes& plan_text, std::uint64_t begin, std::uint64_t end, int jobs) {
  const Plan plan = plan_of(plan_text);
  if (end < begin || end > plan.settings.samples) throw Failure("the sample range is not within the run");
  const std::size_t n = end - begin;
  py::array_t<float> result({static_cast<py::ssize_t>(parts::figure_table_rows), static_cast<py::ssize_t>(n)});
  float* out = result.mutable_data();
  bool ok = true;
  {
    py::gil_scoped_release free;
    // Ranges of the run on the threads, each writing its own columns.
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(job_count(jobs)), n / 4096 + 1);
    std::vector<std::thread> pool;
    std::vector<char> done(threads, 0);
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        const std::size_t first = n * t / threads, last = n * (t + 1) / threads;
        // evaluate_samples writes figure f of sample first + i at out[f * stride + first + i]
        // when given the table from `first` on with the stride of the whole.
        const std::span<float> view(out + first, parts::figure_table_rows * n - first);
        done[t] = parts::evaluate_samples(plan.nominal, plan.settings, begin + first, begin + last, view, n) ? 1 : 0;
      });
    }
    for (std::thread& t : pool) t.join();
    for (const char d : done) ok = ok && d != 0;
  }
  if (!ok) throw Failure("the samples could not be evaluated");
  return result;
}

}  // namespace
}  // namespace nk::python

PYBIND11_MODULE(_engine, m) {
  using namespace nk::python;
  PYBIND11_NUMPY_DTYPE(nk::python::TableEntry, F, ZO1, MKI, FAZA);
  PYBIND11_NUMPY_DTYPE(nk::python::GridEntry, F, ZO1, MKI, MKI_dB, return_loss_dB, VSWR, FAZA);
  PYBIND11_NUMPY_DTYPE(nk::python::ManyEntry, status, order, variant, meets, C1, L1, L2, RL2, C2, C3, L3, L4, RL4, C4, C5, L5,
                         L6, RL6, C6, KPD, W1, R0, MKI2, ZO1, return_loss_dB, VSWR);
  PYBIND11_NUMPY_DTYPE(nk::python::ResponseEntry, f, ZO1, KI, MKI, FAZA, return_loss_dB, VSWR);
  m.doc() = "The nk204 engine and nkdesign's reports (the package nk204 is its interface).";
  py::register_exception<Failure>(m, "Error", PyExc_ValueError);
  m.def("design", &design, py::arg("args"));
  m.def("design_many", &design_many, py::arg("columns"), py::arg("args"), py::arg("jobs") = 0);
  m.def("response", &response, py::arg("args"), py::arg("f"));
  m.def("s_parameters", &s_parameters, py::arg("args"), py::arg("f"), py::arg("z0") = py::none());
  m.def("standard", &standard, py::arg("args"));
  m.def("tolerance", &tolerance, py::arg("args"), py::arg("runner") = py::none());
  m.def("search", &search, py::arg("args"));
  m.def("evaluate_samples", &evaluate_samples, py::arg("plan"), py::arg("begin"), py::arg("end"),
        py::arg("jobs") = 0);
  m.def("first_counts", &first_counts, py::arg("plan"), py::arg("begin"), py::arg("end"), py::arg("jobs") = 0);
  m.def("second_counts", &second_counts, py::arg("plan"), py::arg("first"), py::arg("begin"), py::arg("end"),
        py::arg("jobs") = 0);
  m.def("add_counts", &add_counts, py::arg("a"), py::arg("b"));
  m.attr("stored_limit") = nk::parts::default_stored_limit;
  m.attr("figure_table_rows") = nk::parts::figure_table_rows;
  m.attr("status_names") = py::make_tuple("accepted", "infeasible", "error");
}
