// The command line of nkdesign: one table of options, each with its own parsing, so that a
// new option is one more row (and, where it needs one, one more member of Options).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/design.h"
#include "analysis/requirements.h"
#include "exports/exports.h"
#include "nkdesign/quantities.h"
#include "parts/series.h"
#include "parts/standard.h"
#include "parts/tolerance.h"

namespace nk::nkdesign {

enum class Format : unsigned char { text, json, csv };

// Points log-spaced from start to stop (multiples of F1), both ends included.
struct Grid {
  double start = 0, stop = 0;
  std::int64_t points = 0;

  // The multiple of F1 at point i (0 ... points - 1): start * (stop/start)^(i/(points - 1)),
  // the last point stop itself.
  double multiple(std::int64_t i) const;
};

// One swept quantity: `points` values from start to stop, linear or log-spaced.
struct Sweep {
  Slot slot = Slot::F1;
  double start = 0, stop = 0;
  std::int64_t points = 0;
  bool log = false;
  // The value of point i (0-based), rounded to single precision.
  float at(std::int64_t i) const;
};

struct Options {
  std::optional<std::string> file;                       // "-" is standard input
  std::array<std::optional<float>, slot_count> given{};  // quantities set by options
  DesignChoices choices;
  Requirements requirements;  // --harmonics, --source-harmonics, --vswr-max, --band
  // --harmonics part97: the limit of 47 CFR 97.307 at each data set's F1, for every harmonic
  // that the option does not give a level of its own.
  bool part97 = false;
  Format format = Format::text;
  std::optional<Grid> grid;
  std::optional<double> power;  // watts into RH
  // --load-vswr: the worst stress at --power over every phase of a load of this VSWR.
  std::optional<double> load_vswr;
  std::vector<Sweep> sweeps;
  int jobs = 0;           // 0: one per core
  ExportRequest exports;  // --spice, --touchstone, --svg, --z0
  // Standard values and tolerances (parts/).
  std::optional<parts::Series> series_c, series_l;
  bool best = false;
  // --neighbours: the neighbour each part named takes (the others: the nearest).
  std::optional<parts::SideChoice> neighbours;
  std::optional<parts::Tolerances> tolerance;
  std::uint64_t samples = parts::default_samples;
  std::uint64_t seed = parts::default_seed;
  parts::Distribution distribution = parts::Distribution::uniform;
  std::optional<std::string> samples_csv;
  bool standard_values() const { return series_c || series_l || best || neighbours; }
  // --search: the ranked candidates of the task's free choices (search/search.h).
  bool search = false;
  bool both_methods = false;  // --method both
  std::optional<std::array<double, 2>> c1d_range, b_range;
  std::optional<parts::Series> c1d_series;
  std::string objective = "efficiency";
  int top = 5;
  std::optional<double> yield_min;  // a fraction
  bool pareto = false;
  std::optional<std::string> bom;
  bool help = false;
  bool version = false;
  // Values read that may not be what was meant, a warning each ("F1: milli? 7m is 7.00 mHz;
  // M is mega": milli where mega is likely, for a frequency or a capacitance).
  std::vector<std::string> doubts;
};

// One row of the option table. `value` names the option's argument in the help ("" for a
// flag); `apply` takes the argument and returns an error message, or nothing on success.
struct OptionSpec {
  std::string_view name;  // "--f1"
  std::string_view value;
  std::string_view help;
  std::function<std::optional<std::string>(Options&, std::string_view)> apply;
};

std::vector<OptionSpec> option_table();

struct ParseResult {
  Options options;
  std::optional<std::string> error;  // a usage error, naming the option and what is wrong
};

// Parses the arguments after the program name. `--name value` and `--name=value` both work;
// `--` ends the options.
ParseResult parse_command_line(std::span<const std::string_view> args);

// Whether the run writes files of its own (exports, a per-sample CSV other than "-").
inline bool has_file_outputs(const Options& o) {
  return o.exports.any() || (o.samples_csv && *o.samples_csv != "-") || o.bom.has_value();
}

// The help text: a synopsis, every option on one line, an example.
std::string help_text();
std::string version_text();

// The data set `d` with the quantities the options give.
DataSet with_given(DataSet d, const Options& options);

// The number of points of the sweeps together (1 without sweeps); nullopt beyond 2^62.
std::optional<std::int64_t> sweep_points(const std::vector<Sweep>& sweeps);

}  // namespace nk::nkdesign
