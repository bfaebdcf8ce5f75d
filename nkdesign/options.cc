#include "nkdesign/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "exports/spice.h"
#include "parts/parse.h"
#include "units/si.h"

namespace nk::nkdesign {
namespace {

using Error = std::optional<std::string>;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A number with an optional SI prefix: a double, or a quantity's float, rounded once to single
// precision as FILE's reader rounds it.
// `unit`: the quantity's ("Hz", "F", "H", "Ω", "S"), which may follow the prefix, spaces
// between ("7 MHz"); "" for a pure number.
template <class T>
Error number(std::string_view text, T& out, std::string_view unit = "") {
  if (text.empty()) return "an empty value is not a number";
  std::optional<T> value;
  if constexpr (std::is_same_v<T, float>)
    value = parse_quantity_float(text, unit);
  else
    value = parse_quantity(text, unit);
  if (!value)
    return quoted(text) + " is not a number (an SI prefix p n u µ m k M G may follow it" +
           (unit.empty() ? std::string(")") : ", then " + std::string(unit) + ")");
  out = *value;
  return std::nullopt;
}

Error count(std::string_view text, std::int64_t& out, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    return quoted(text) + " is not a whole number";
  if (value < low || value > high)
    return quoted(text) + " is not between " + std::to_string(low) + " and " + std::to_string(high);
  out = value;
  return std::nullopt;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The message for a number too small for single precision, which would become 0.
std::string below_single(std::string_view text) {
  return std::string(text) + " is below 1.4e-45, the least magnitude above 0 a data set holds (it would be 0)";
}

// A value as a data set holds it: a number with the quantity's unit, in single precision
// (neither beyond it nor so small that it would become 0).
Error single_value(std::string_view text, std::string_view unit, float& value) {
  if (Error e = number(text, value, unit)) return e;
  const std::optional<double> wide = parse_quantity(text, unit);
  // A number that is finite as written but not in single precision is named for what it is.
  if (!std::isfinite(value) && wide && std::isfinite(*wide)) return beyond_single(text, *wide < 0);
  if (value == 0 && wide && *wide != 0) return below_single(text);
  return std::nullopt;
}

// The name of a file a run writes beside its report: not empty, and not "-", as standard
// output always carries the report (the file's contents would fall between its lines).
Error output_name(std::string_view name) {
  if (name.empty()) return std::string("an empty file name");
  if (name == "-") return std::string("standard output carries the report: give a file name");
  return std::nullopt;
}

Error quantity(Options& o, Slot slot, std::string_view text) {
  float value = 0;
  const std::string_view unit = slot_unit(slot);
  // KI2D, a current ratio, also as a level in dB: "-40 dB" is 0.01.
  if (slot == Slot::KI2D && text.ends_with("dB")) {
    const std::optional<double> level = parse_decibels(text);
    if (!level) return quoted(text) + " is not a level in dB (-40dB)";
    o.given[static_cast<std::size_t>(slot)] = static_cast<float>(std::pow(10.0, *level / 20.0));
    return std::nullopt;
  }
  if (Error e = single_value(text, unit, value)) return e;
  if (milli_doubt(text, unit))
    o.doubts.push_back(std::string(slot_name(slot)) + ": milli? " + std::string(text) + " is " + format_si(value, unit) +
                       "; M is mega");
  o.given[static_cast<std::size_t>(slot)] = value;
  return std::nullopt;
}

Error generator(Options& o, std::string_view text) {
  const std::vector<std::string_view> parts = split(text, ',');
  if (parts.size() != 2) return quoted(text) + " is not RE,IM";
  float re = 0, im = 0;
  if (Error e = number(parts[0], re, "S")) return e;
  if (Error e = number(parts[1], im, "S")) return e;
  o.given[static_cast<std::size_t>(Slot::YG_re)] = re;
  o.given[static_cast<std::size_t>(Slot::YG_im)] = im;
  return std::nullopt;
}

constexpr std::int64_t max_grid_points = 1'000'000;
constexpr std::int64_t max_sweep_points = std::int64_t{1} << 62;

Error grid(Options& o, std::string_view text) {
  const std::vector<std::string_view> parts = split(text, ':');
  if (parts.size() != 3) return quoted(text) + " is not START:STOP:N";
  Grid g;
  if (Error e = number(parts[0], g.start)) return e;
  if (Error e = number(parts[1], g.stop)) return e;
  if (Error e = count(parts[2], g.points, 1, max_grid_points)) return "N: " + *e;
  if (!(g.start > 0) || !std::isfinite(g.stop)) return "START and STOP must be finite and above 0";
  if (g.stop < g.start) return "STOP is below START";
  // The points are START * (STOP/START)^t: beyond the range of double, every point inside
  // would be undefined.
  if (!std::isfinite(g.stop / g.start)) return "STOP/START is beyond the range of numbers";
  o.grid = g;
  return std::nullopt;
}

Error sweep(Options& o, std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return quoted(text) + " is not NAME=START:STOP:N[:log]";
  const std::optional<Slot> slot = real_quantity(text.substr(0, equals));
  if (!slot) return quoted(text.substr(0, equals)) + " is not a quantity (F1, Q, C1D, RT, RH, KI2D, A, B, L1 ... C6)";
  const std::vector<std::string_view> parts = split(text.substr(equals + 1), ':');
  if (parts.size() != 3 && parts.size() != 4) return quoted(text) + " is not NAME=START:STOP:N[:log]";
  // A second sweep of it would give its points two values (and the JSON's "sweep" one key twice).
  for (const Sweep& other : o.sweeps)
    if (other.slot == *slot) return std::string(slot_name(*slot)) + " is swept twice";
  Sweep s;
  s.slot = *slot;
  if (Error e = number(parts[0], s.start, slot_unit(*slot))) return e;
  if (Error e = number(parts[1], s.stop, slot_unit(*slot))) return e;
  if (Error e = count(parts[2], s.points, 1, max_sweep_points)) return "N: " + *e;
  if (!std::isfinite(s.start) || !std::isfinite(s.stop)) return "START and STOP must be finite";
  if (!std::isfinite(static_cast<float>(s.start))) return beyond_single(parts[0], s.start < 0);
  if (!std::isfinite(static_cast<float>(s.stop))) return beyond_single(parts[1], s.stop < 0);
  if (s.start != 0 && static_cast<float>(s.start) == 0) return below_single(parts[0]);
  if (s.stop != 0 && static_cast<float>(s.stop) == 0) return below_single(parts[1]);
  if (parts.size() == 4) {
    if (parts[3] != "log") return quoted(parts[3]) + " is not \"log\"";
    s.log = true;
    if (!(s.start * s.stop > 0)) return "a log sweep needs START and STOP of one sign, not 0";
    if (!std::isfinite(s.stop / s.start)) return "STOP/START is beyond the range of numbers";
  }
  o.sweeps.push_back(s);
  if (!sweep_points(o.sweeps)) return "the sweeps together have more than 2^62 points";
  return std::nullopt;
}

// A level in dB: a number, "dB" after it or not.
Error decibels(std::string_view text, double& out) {
  const std::optional<double> value = parse_decibels(text);
  if (!value) return quoted(text) + " is not a level in dB (40dB)";
  out = *value;
  return std::nullopt;
}

// LEVEL for every harmonic 2 ... 9, N=LEVEL for harmonic N, several joined by commas (a later
// one replaces an earlier one); `preset`, when given, is set by the item "part97".
Error harmonic_levels(std::string_view text, std::array<std::optional<double>, harmonic_count>& out,
                      bool* preset = nullptr) {
  std::array<std::optional<double>, harmonic_count> levels = out;
  for (const std::string_view item : split(text, ',')) {
    if (preset != nullptr && item == "part97") {
      *preset = true;
      continue;
    }
    const std::size_t equals = item.find('=');
    double level = 0;
    if (Error e = decibels(equals == std::string_view::npos ? item : item.substr(equals + 1), level)) return e;
    if (equals == std::string_view::npos) {
      levels.fill(level);
      continue;
    }
    std::int64_t n = 0;
    if (Error e = count(item.substr(0, equals), n, first_harmonic, last_harmonic)) return "harmonic " + *e;
    levels[static_cast<std::size_t>(n - first_harmonic)] = level;
  }
  out = levels;
  return std::nullopt;
}

Error band(Options& o, std::string_view text) {
  const std::vector<std::string_view> parts = split(text, ':');
  if (parts.size() != 2) return quoted(text) + " is not FLO:FHI";
  Band b;
  if (Error e = number(parts[0], b.low, "Hz")) return e;
  if (Error e = number(parts[1], b.high, "Hz")) return e;
  if (!(b.low > 0) || !std::isfinite(b.high)) return "FLO and FHI must be finite and above 0";
  if (b.high < b.low) return "FHI is below FLO";
  o.requirements.band = b;
  return std::nullopt;
}

// PART=lower|upper for designed parts, joined by commas ("C1=lower,L2=upper").
Error neighbour_sides(Options& o, std::string_view text) {
  parts::SideChoice sides{};
  std::array<bool, parts::designed_parts.size()> named{};
  for (const std::string_view item : split(text, ',')) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return quoted(item) + " is not PART=lower or PART=upper";
    const std::string_view name = item.substr(0, equals), side = item.substr(equals + 1);
    std::optional<parts::Part> part;
    for (const parts::Part p : parts::designed_parts)
      if (name == parts::part_name(p)) part = p;
    if (!part) return quoted(name) + " is not a designed part (C1, L2, C3, L4, C5, L6)";
    const auto k = static_cast<std::size_t>(*part);
    if (named[k]) return std::string(name) + " is named twice";
    named[k] = true;
    if (side == "lower")
      sides[k] = parts::Side::lower;
    else if (side == "upper")
      sides[k] = parts::Side::upper;
    else
      return std::string(name) + ": " + quoted(side) + " is not lower or upper";
  }
  o.neighbours = sides;
  return std::nullopt;
}

// The least yield: a percentage with its sign (99%, 0 to 100), or a fraction without it (0.99,
// above 0 and at most 1). A number above 1 without the sign is neither: "99" could be meant as
// 99 % or be a slip for 0.99, and read either way it would pass or fail candidates unasked.
Error least_yield(Options& o, std::string_view text) {
  const bool percent = text.ends_with("%");
  const std::string_view digits = percent ? text.substr(0, text.size() - 1) : text;
  const std::string forms = ": a yield is a fraction or a percentage, 0.99 or 99%";
  double x = 0;
  if (number(digits, x)) return quoted(text) + " is not a yield" + forms;
  if (percent) {
    if (!(x >= 0 && x <= 100)) return quoted(text) + " is not a percentage of 0 to 100" + forms;
    o.yield_min = x / 100;
  } else {
    if (!(x > 0 && x <= 1)) return quoted(text) + " is not a fraction above 0 and at most 1" + forms;
    o.yield_min = x;
  }
  return std::nullopt;
}

void add_quantity(std::vector<OptionSpec>& table, std::string_view name, Slot slot, std::string_view help) {
  table.push_back({name, "X", help, [slot](Options& o, std::string_view v) { return quantity(o, slot, v); }});
}

}  // namespace

double Grid::multiple(std::int64_t i) const {
  if (i == points - 1 && points > 1) return stop;
  const double t = points == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(points - 1);
  return start * std::pow(stop / start, t);
}

float Sweep::at(std::int64_t i) const {
  if (points == 1) return static_cast<float>(start);
  const double t = static_cast<double>(i) / static_cast<double>(points - 1);
  if (i == points - 1) return static_cast<float>(stop);
  if (log) return static_cast<float>(start * std::pow(stop / start, t));
  return static_cast<float>(start + (stop - start) * t);
}

DataSet with_given(DataSet d, const Options& options) {
  for (const Slot slot : all_slots)
    if (const auto& v = options.given[static_cast<std::size_t>(slot)]) slot_value(d, slot) = *v;
  return d;
}

std::optional<std::int64_t> sweep_points(const std::vector<Sweep>& sweeps) {
  std::int64_t total = 1;
  for (const Sweep& s : sweeps) {
    if (s.points > max_sweep_points / total) return std::nullopt;
    total *= s.points;
  }
  return total;
}

std::vector<OptionSpec> option_table() {
  std::vector<OptionSpec> t;
  add_quantity(t, "--f1", Slot::F1, "design frequency F1, Hz (14M)");
  add_quantity(t, "--q", Slot::Q, "quality factor Q of the inductors");
  add_quantity(t, "--c1d", Slot::C1D, "given first capacitor C1D, F (100p)");
  add_quantity(t, "--rt", Slot::RT, "required input resistance RT, ohm");
  add_quantity(t, "--rh", Slot::RH, "load resistance RH, ohm");
  add_quantity(t, "--ki2d", Slot::KI2D, "allowed second-harmonic current transfer KI2D");
  add_quantity(t, "--a", Slot::A, "link coefficient A (default 0)");
  add_quantity(t, "--b", Slot::B, "link coefficient B of variant 3");
  t.push_back({"--yg", "RE,IM", "generator output admittance YG, S (default 0,0)", generator});
  add_quantity(t, "--l1", Slot::L1, "parasitic inductance L1 in series with C1, H (default 0)");
  add_quantity(t, "--l3", Slot::L3, "parasitic inductance L3 in series with C3, H (default 0)");
  add_quantity(t, "--l5", Slot::L5, "parasitic inductance L5 in series with C5, H (default 0)");
  add_quantity(t, "--c2", Slot::C2, "parasitic capacitance C2 across L2, F (default 0)");
  add_quantity(t, "--c4", Slot::C4, "parasitic capacitance C4 across L4, F (default 0)");
  add_quantity(t, "--c6", Slot::C6, "parasitic capacitance C6 across L6, F (default 0)");
  t.push_back({"--order", "2|3", "circuit order; 2 goes on to the third order when it must (default 2)",
               [](Options& o, std::string_view v) -> Error {
                 if (v == "2" || v == "3") {
                   o.choices.order = v == "2" ? 2 : 3;
                   return std::nullopt;
                 }
                 return quoted(v) + " is not 2 or 3";
               }});
  t.push_back({"--variant", "1|2|3|4", "that variant of the third order alone, taken or not met (implies --order 3)",
               [](Options& o, std::string_view v) -> Error {
                 std::int64_t n = 0;
                 if (Error e = count(v, n, 1, 4)) return e;
                 o.choices.variant = static_cast<std::int32_t>(n);
                 return std::nullopt;
               }});
  t.push_back({"--c1", "free|fixed", "C1 chosen freely, or kept at C1D (default free)",
               [](Options& o, std::string_view v) -> Error {
                 if (v == "free" || v == "fixed") {
                   o.choices.c1 = v == "free" ? DesignChoices::C1::free : DesignChoices::C1::fixed;
                   return std::nullopt;
                 }
                 return quoted(v) + " is not free or fixed";
               }});
  t.push_back({"--method", "matched|legacy|both",
               "matched: every design presents RT at F1 or is passed over, with W1 = 2 pi F1, the generator's "
               "susceptance absorbed and the parasitics refined out; legacy: the method of nk204, bit for bit "
               "(default matched); both: the search tries both",
               [](Options& o, std::string_view v) -> Error {
                 if (v == "matched" || v == "legacy") {
                   o.choices.method = v == "matched" ? Method::matched : Method::legacy;
                   return std::nullopt;
                 }
                 if (v == "both") {
                   o.both_methods = true;
                   return std::nullopt;
                 }
                 return quoted(v) + " is not matched or legacy";
               }});
  t.push_back({"--format", "text|json|csv", "output form (default text; json is one object per line)",
               [](Options& o, std::string_view v) -> Error {
                 if (v == "text")
                   o.format = Format::text;
                 else if (v == "json")
                   o.format = Format::json;
                 else if (v == "csv")
                   o.format = Format::csv;
                 else
                   return quoted(v) + " is not text, json or csv";
                 return std::nullopt;
               }});
  t.push_back(
      {"--harmonics", "LEVEL|N=LEVEL|part97,...",
       "least suppression of harmonics 2..9 at the load, dB below the fundamental (40dB; 3=50dB; "
       "part97: 43 dB below 30 MHz, 60 dB to 225 MHz, US 47 CFR 97.307(d), (e))",
       [](Options& o, std::string_view v) -> Error {
         if (Error e = harmonic_levels(v, o.requirements.suppression_dB, &o.part97)) return e;
         // A suppression is a level below the fundamental: -40dB, the harmonic's level as dBc
         // are written, is the same limit as 40dB (a limit below 0 dB would pass every design).
         for (std::optional<double>& level : o.requirements.suppression_dB)
           if (level) *level = std::fabs(*level);
         return std::nullopt;
       }});
  t.push_back({"--source-harmonics", "N=LEVEL,...",
               "the generator's own harmonic currents, dB relative to its fundamental (2=-10dB,3=-15dB)",
               [](Options& o, std::string_view v) -> Error {
                 std::array<std::optional<double>, harmonic_count> levels{};
                 if (Error e = harmonic_levels(v, levels)) return e;
                 for (std::size_t i = 0; i < levels.size(); ++i)
                   if (levels[i]) o.requirements.source_dB[i] = *levels[i];
                 return std::nullopt;
               }});
  t.push_back({"--vswr-max", "V", "the VSWR at F1 against RT a design and a Monte Carlo sample may have (default 1.5)",
               [](Options& o, std::string_view v) -> Error {
                 const auto x = parts::parse_vswr_max(v);
                 if (!x) return x.error;
                 o.requirements.vswr_max = *x;
                 return std::nullopt;
               }});
  t.push_back({"--band", "FLO:FHI", "hold the VSWR limit over this band as well, Hz (7M:7.3M)", band});
  t.push_back({"--grid", "START:STOP:N", "response at N log-spaced points, START..STOP times F1", grid});
  t.push_back({"--power", "P", "stress at the output power P, W into RH (100, 1.5k, 100 W)", [](Options& o, std::string_view v) -> Error {
                 double p = 0;
                 if (Error e = number(v, p, "W")) return e;
                 if (!(p > 0) || !std::isfinite(p)) return quoted(v) + " is not a power above 0";
                 o.power = p;
                 return std::nullopt;
               }});
  t.push_back({"--load-vswr", "S",
               "with --power: the worst stress over every phase of a load of VSWR S, P into that load",
               [](Options& o, std::string_view v) -> Error {
                 double s = 0;
                 if (Error e = number(v, s)) return e;
                 if (!(s >= 1) || !std::isfinite(s)) return quoted(v) + " is not a VSWR (a finite number of 1 or more)";
                 o.load_vswr = s;
                 return std::nullopt;
               }});
  t.push_back({"--sweep", "NAME=START:STOP:N[:log]", "design at N values of a quantity (repeat for a grid)", sweep});
  t.push_back({"--series", "E6|E12|E24|E48|E96|E192|none", "build C and L from the standard values of this series",
               [](Options& o, std::string_view v) -> Error {
                 const auto s = parts::parse_series(v);
                 if (!s) return s.error;
                 o.series_c = o.series_l = *s;
                 return std::nullopt;
               }});
  t.push_back(
      {"--series-c", "SERIES", "the series of the capacitors alone", [](Options& o, std::string_view v) -> Error {
         const auto s = parts::parse_series(v);
         if (!s) return s.error;
         o.series_c = *s;
         return std::nullopt;
       }});
  t.push_back({"--series-l", "SERIES", "the series of the inductors alone (none: wound to measure)",
               [](Options& o, std::string_view v) -> Error {
                 const auto s = parts::parse_series(v);
                 if (!s) return s.error;
                 o.series_l = *s;
                 return std::nullopt;
               }});
  t.push_back({"--best", "", "the best of the lower and upper standard neighbours (least VSWR meeting KI2D)",
               [](Options& o, std::string_view) -> Error {
                 o.best = true;
                 return std::nullopt;
               }});
  t.push_back({"--neighbours", "PART=lower|upper,...",
               "those parts at that standard neighbour, the others at the nearest (C1=lower,L2=upper; not with --best)",
               neighbour_sides});
  t.push_back({"--tolerance", "C=2%,L=5%[,Q=20%]", "Monte Carlo yield over the part tolerances",
               [](Options& o, std::string_view v) -> Error {
                 const auto given = parts::parse_tolerance(without_spaces(v));
                 if (!given) return given.error;
                 o.tolerance = *given;
                 return std::nullopt;
               }});
  t.push_back(
      {"--samples", "N", "Monte Carlo samples, 1 to 10^9 (default 10000)", [](Options& o, std::string_view v) -> Error {
         const auto n = parts::parse_samples(v);
         if (!n) return n.error;
         o.samples = *n;
         return std::nullopt;
       }});
  t.push_back({"--seed", "S", "seed of the counter-based SplitMix64 generator (default 60063)",
               [](Options& o, std::string_view v) -> Error {
                 const auto n = parts::parse_seed(v);
                 if (!n) return n.error;
                 o.seed = *n;
                 return std::nullopt;
               }});
  t.push_back({"--distribution", "uniform|normal", "part values within their tolerance (normal: tolerance = 3 sigma)",
               [](Options& o, std::string_view v) -> Error {
                 const auto d = parts::parse_distribution(v);
                 if (!d) return d.error;
                 o.distribution = *d;
                 return std::nullopt;
               }});

  t.push_back({"--samples-csv", "FILE", "one CSV row per Monte Carlo sample (FILE-N with several designs)",
               [](Options& o, std::string_view v) -> Error {
                 if (Error e = output_name(v)) return e;
                 o.samples_csv = std::string(v);
                 return std::nullopt;
               }});
  // A range of a quantity: each end read and checked as the quantity's own value (with its
  // unit), kept in double precision for the grid.
  const auto range = [](std::optional<std::array<double, 2>> Options::*member, Slot slot) {
    return [member, slot](Options& o, std::string_view v) -> Error {
      const std::vector<std::string_view> ends = split(v, ':');
      if (ends.size() != 2) return quoted(v) + " is not LO:HI";
      const std::string_view unit = slot_unit(slot);
      float single = 0;
      if (Error e = single_value(ends[0], unit, single)) return e;
      if (Error e = single_value(ends[1], unit, single)) return e;
      double lo = 0, hi = 0;
      if (Error e = number(ends[0], lo, unit)) return e;
      if (Error e = number(ends[1], hi, unit)) return e;
      if (!(lo > 0) || !(lo <= hi) || !std::isfinite(hi) || hi >= 3e38)
        return quoted(v) + " is not a range LO:HI with 0 < LO <= HI within single precision";
      o.*member = std::array<double, 2>{lo, hi};
      return std::nullopt;
    };
  };
  t.push_back({"--search", "",
               "search the free choices (method with --method both, order and variant, C1D and B over their "
               "ranges, the standard neighbours, the yield) and rank the candidates",
               [](Options& o, std::string_view) -> Error {
                 o.search = true;
                 return std::nullopt;
               }});
  t.push_back({"--c1d-range", "LO:HI", "search C1D over this range (log grid, then golden section)",
               range(&Options::c1d_range, Slot::C1D)});
  t.push_back({"--c1d-series", "E6|E12|E24|E48|E96|E192", "search C1D over this series' members in --c1d-range",
               [](Options& o, std::string_view v) -> Error {
                 const auto series = parts::series_from_name(v);
                 if (!series || *series == parts::Series::none) return quoted(v) + " is not a series E6 ... E192";
                 o.c1d_series = *series;
                 return std::nullopt;
               }});
  t.push_back({"--b-range", "LO:HI", "search B (variant 3) over this range", range(&Options::b_range, Slot::B)});
  t.push_back({"--objective", "efficiency|parts|margin|yield",
               "rank by efficiency at F1 with every loss (default), fewest parts, worst harmonic margin, or yield",
               [](Options& o, std::string_view v) -> Error {
                 if (v != "efficiency" && v != "parts" && v != "margin" && v != "yield")
                   return quoted(v) + " is not efficiency, parts, margin or yield";
                 o.objective = std::string(v);
                 return std::nullopt;
               }});
  t.push_back(
      {"--top", "K", "the K best candidates of the search (default 5)", [](Options& o, std::string_view v) -> Error {
         std::int64_t n = 0;
         if (Error e = count(v, n, 1, 1000000)) return e;
         o.top = static_cast<int>(n);
         return std::nullopt;
       }});
  t.push_back({"--yield-min", "P%|F", "a candidate meets only with a yield of at least P % (99%) or the fraction F (0.99)",
               least_yield});
  t.push_back({"--pareto", "", "the Pareto fronts of efficiency against margin and against parts",
               [](Options& o, std::string_view) -> Error {
                 o.pareto = true;
                 return std::nullopt;
               }});
  t.push_back(
      {"--bom", "FILE", "the parts list of the best candidate (CSV)", [](Options& o, std::string_view v) -> Error {
         if (Error e = output_name(v)) return e;
         o.bom = std::string(v);
         return std::nullopt;
       }});
  t.push_back({"--jobs", "N", "threads for sweeps and the Monte Carlo (default: one per core)",
               [](Options& o, std::string_view v) -> Error {
                 std::int64_t n = 0;
                 if (Error e = count(v, n, 1, 1024)) return e;
                 o.jobs = static_cast<int>(n);
                 return std::nullopt;
               }});
  const auto file = [](std::optional<std::string> ExportRequest::*member) {
    return [member](Options& o, std::string_view v) -> Error {
      if (Error e = output_name(v)) return e;
      o.exports.*member = std::string(v);
      return std::nullopt;
    };
  };
  t.push_back({"--spice", "FILE", "write a SPICE deck of each accepted design (FILE-N with several)",
               file(&ExportRequest::spice)});
  t.push_back({"--touchstone", "FILE", "write its S-parameters on the grid, Touchstone 2.0 (FILE-N with several)",
               file(&ExportRequest::touchstone)});
  t.push_back(
      {"--svg", "FILE", "write its schematic and response as SVG (FILE-N with several)", file(&ExportRequest::svg)});
  t.push_back({"--spice-subckt", "NAME", "the SPICE file holds the ladder alone as .subckt NAME in out, to include",
               [](Options& o, std::string_view v) -> Error {
                 if (!spice_name(v))
                   return quoted(v) + " is not a subcircuit name (a letter or _, then letters, digits or _)";
                 o.exports.spice_subckt = std::string(v);
                 return std::nullopt;
               }});
  t.push_back({"--touchstone-version", "2.0|1.1",
               "2.0 (default: references RT and RH) or 1.1 (one reference for both ports, RH by default)",
               [](Options& o, std::string_view v) -> Error {
                 if (v == "2.0")
                   o.exports.touchstone_version = TouchstoneVersion::v2_0;
                 else if (v == "1.1")
                   o.exports.touchstone_version = TouchstoneVersion::v1_1;
                 else
                   return quoted(v) + " is not a Touchstone version this program writes (2.0 or 1.1)";
                 return std::nullopt;
               }});
  t.push_back({"--z0", "R", "one reference resistance for both Touchstone ports (default RT and RH; 1.1: RH)",
               [](Options& o, std::string_view v) -> Error {
                 double r = 0;
                 if (Error e = number(v, r)) return e;
                 if (!(r > 0) || !std::isfinite(r)) return quoted(v) + " is not a resistance above 0";
                 o.exports.z0 = r;
                 return std::nullopt;
               }});
  t.push_back({"--help", "", "this text", [](Options& o, std::string_view) -> Error {
                 o.help = true;
                 return std::nullopt;
               }});
  t.push_back({"--version", "", "the program's version", [](Options& o, std::string_view) -> Error {
                 o.version = true;
                 return std::nullopt;
               }});
  return t;
}

namespace {

// An option that only shapes what another one asks for, and that other one.
struct Needs {
  std::string_view option, partner, what;
};
constexpr Needs option_needs[] = {
    {"--z0", "--touchstone", "it sets the reference of the Touchstone file"},
    {"--spice-subckt", "--spice", "it shapes the SPICE file"},
    {"--touchstone-version", "--touchstone", "it chooses the form of the Touchstone file"},
    {"--samples", "--tolerance", "no samples are drawn"},
    {"--seed", "--tolerance", "no samples are drawn"},
    {"--distribution", "--tolerance", "no part values are drawn"},
    {"--load-vswr", "--power", "there is no power to find the stress at"},
    {"--c1d-range", "--search", "it is a range of the search"},
    {"--c1d-series", "--c1d-range", "it takes the series' members in the range"},
    {"--b-range", "--search", "it is a range of the search"},
    {"--objective", "--search", "it ranks the candidates of the search"},
    {"--top", "--search", "it counts the candidates of the search"},
    {"--yield-min", "--tolerance", "no yield is computed"},
    {"--pareto", "--search", "it shows the candidates of the search"},
    {"--bom", "--search", "it lists the parts of the search's best candidate"},
};

}  // namespace

ParseResult parse_command_line(std::span<const std::string_view> args) {
  ParseResult r;
  const std::vector<OptionSpec> table = option_table();
  std::vector<std::string_view> named;  // the options given, in order
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      if (r.options.file) {
        r.error = "more than one FILE: " + quoted(*r.options.file) + " and " + quoted(arg);
        return r;
      }
      r.options.file = std::string(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const OptionSpec* row = nullptr;
    for (const OptionSpec& s : table)
      if (s.name == name) row = &s;
    if (row == nullptr) {
      r.error = "unknown option " + quoted(name);
      return r;
    }
    named.push_back(row->name);
    std::string_view value;
    if (row->value.empty()) {
      if (equals != std::string_view::npos) {
        r.error = std::string(name) + " takes no value";
        return r;
      }
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      r.error = std::string(name) + ": the value " + std::string(row->value) + " is missing";
      return r;
    }
    if (Error e = row->apply(r.options, value)) {
      r.error = std::string(name) + ": " + *e;
      return r;
    }
  }
  const auto given = [&named](std::string_view option) {
    return std::find(named.begin(), named.end(), option) != named.end();
  };
  // A file asked for that the run would never write.
  if (r.options.samples_csv && !r.options.tolerance)
    r.error = "--samples-csv: no samples are drawn without --tolerance";
  // --best chooses among standard neighbours: without a series there is only the design.
  const auto rounds = [](const std::optional<parts::Series>& s) { return s && *s != parts::Series::none; };
  if (r.options.best && !rounds(r.options.series_c) && !rounds(r.options.series_l))
    r.error = "--best: no standard series to choose from (give --series, --series-c or --series-l)";
  if (!r.error && r.options.best && r.options.neighbours)
    r.error = "--neighbours: --best chooses the neighbours itself (give one of them)";
  if (!r.error && r.options.neighbours) {
    // A part named must be one that is rounded to a series.
    for (const parts::Part p : parts::designed_parts) {
      const bool chosen = (*r.options.neighbours)[static_cast<std::size_t>(p)] != parts::Side::nearest;
      const std::optional<parts::Series>& series = parts::is_capacitor(p) ? r.options.series_c : r.options.series_l;
      if (chosen && !rounds(series)) {
        r.error = std::string("--neighbours: ") + parts::part_name(p) + ": the " +
                  (parts::is_capacitor(p) ? "capacitors take no series (give --series or --series-c)"
                                          : "inductors take no series (give --series or --series-l)");
        break;
      }
    }
  }
  if (!r.error && r.options.choices.variant != 0) {
    if (given("--order") && r.options.choices.order != 3)
      r.error = "--variant: a variant is of the third order (give --order 3, or no --order)";
    r.options.choices.order = 3;
  }
  if (!r.error && r.options.search && (r.options.choices.variant != 0 || r.options.neighbours))
    r.error = std::string(r.options.neighbours ? "--neighbours" : "--variant") +
              ": the search tries every one already (its candidates name theirs)";
  if (!r.error && r.options.both_methods && !r.options.search)
    r.error = "--method both: only the search tries both methods (give --search)";
  if (!r.error && r.options.search && !r.options.sweeps.empty())
    r.error = "--search: the search takes no --sweep (its ranges are --c1d-range and --b-range)";
  if (!r.error && r.options.yield_min && !r.options.search)
    r.error = "--yield-min: it is a limit of the search (give --search)";
  if (!r.error && r.options.search && r.options.best)
    r.error = "--best: the search tries every combination of the standard neighbours already";
  if (!r.error && r.options.search && r.options.objective == "yield" && !r.options.tolerance)
    r.error = "--objective yield: no yield is computed without --tolerance";
  // An option that has no effect without its partner is a usage error, not silently taken.
  for (const Needs& n : option_needs)
    if (!r.error && given(n.option) && !given(n.partner))
      r.error = std::string(n.option) + ": " + std::string(n.what) + " without " + std::string(n.partner);
  return r;
}

std::string help_text() {
  std::string out =
      "Usage: nkdesign [OPTIONS] [FILE]\n"
      "Designs the output matching ladder of a generator for every data set of FILE (the VHOD form;\n"
      "- is standard input), or for the one data set the options give. Values may carry an SI\n"
      "prefix: p n u µ m k M G (m milli, M mega). With FILE an option replaces its quantity in\n"
      "every data set; without it --f1 --q --c1d --rt --rh --ki2d --b are required.\n\n";
  std::size_t width = 0;
  const std::vector<OptionSpec> table = option_table();
  for (const OptionSpec& s : table) width = std::max(width, s.name.size() + 1 + s.value.size());
  for (const OptionSpec& s : table) {
    std::string left = "  " + std::string(s.name);
    if (!s.value.empty()) left += " " + std::string(s.value);
    left.resize(width + 4, ' ');
    out += left + std::string(s.help) + "\n";
  }
  out +=
      "\nExample:\n"
      "  nkdesign --f1 1M --q 100 --c1d 5n --rt 50 --rh 200 --ki2d 0.01 --b 1.1 --format json\n"
      "\nA tolerance run draws its samples with SplitMix64 used as a counter-based generator (sample\n"
      "and part index with the seed give each number), so the same --seed gives the same figures\n"
      "for any --jobs. Job arrays split it in two rounds: nkdesign OPTIONS --part K/N > A-K on each\n"
      "of N jobs (the counts of range K of every design), then nkdesign --part K/N --after A-1 ... A-N\n"
      "> B-K on each (range K counted again by the sums of round one), then nkdesign --merge A-1 ...\n"
      "A-N B-1 ... B-N writes what nkdesign OPTIONS writes. Without --tolerance, --part K/N designs\n"
      "range K of the run's points (of a sweep or of FILE) in one round, and nkdesign --merge P-1 ...\n"
      "P-N writes what the one run writes.\n"
      "\nA design meets its requirements when MKI(2*F1) is within KI2D, every harmonic given by\n"
      "--harmonics is suppressed that much at the load (less the generator's own level from\n"
      "--source-harmonics), the VSWR at F1 against RT (and over --band) is at most --vswr-max,\n"
      "every designed element is above 0 and KPD is in (0, 1]. A Monte Carlo sample passes by the\n"
      "same harmonics, VSWR at F1 and KPD.\n"
      "\nExit status: 0 every data set designed and meeting its requirements, 1 a data set in error\n"
      "or an output failure, 2 a usage error, 3 no error but a design that does not meet its\n"
      "requirements (or a data set for which no design was found).\n";
  return out;
}

std::string version_text() { return "nkdesign " NK_VERSION "\n"; }

}  // namespace nk::nkdesign
