/*
 * Turns one data set and its command-line options into a ranked list of candidate designs and
 * prints that list as text, JSON or CSV. run_search builds the search space from the options, runs
 * the search, marks the Pareto fronts and completes a report for each candidate to be shown.
 * render_search then walks those reports, and bom_csv writes the parts list of a single candidate.
 * The SearchRun carries the state between the two stages, so run_search has to come first. The
 * helpers word a candidate's choices, among them as options that ask for the same design alone.
 */
#include "nkdesign/search_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/shortest.h"
#include "json/writer.h"
#include "nkdesign/render.h"
#include "parts/circuit.h"
#include "rf/stress.h"
#include "units/si.h"

namespace nk::nkdesign {
namespace {

// An infinite or NaN value gives an empty string, which leaves a blank CSV field where the callers
// write one.
std::string shortest(double x) {
  if (!std::isfinite(x)) return {};
  char b[json::shortest_double_room];
  return std::string(b, json::write_shortest(b, x));
}
// The float overload works on the float itself: 0.1f widened to double would be
// 0.10000000149011612 and show digits the value never had.
std::string shortest(float x) {
  if (!std::isfinite(x)) return {};
  char b[json::shortest_float_room];
  return std::string(b, json::write_shortest(b, x));
}

// A candidate's figures as the text shows them: the objective's first, then the others, each
// once, with the text report's three significant digits (the JSON has every digit).
std::string figures_text(const SearchCandidate& c, Objective objective) {
  // Both arguments are evaluated before the test, so the text of a non-finite figure is built too
  // and then dropped in favour of "none".
  const auto or_none = [](double x, const std::string& shown) { return std::isfinite(x) ? shown : "none"; };
  const std::string efficiency = "efficiency at F1 with every loss " + or_none(c.efficiency, figure(c.efficiency));
  // A margin is a difference in dB: to a hundredth, not to three figures of a margin near 0.
  char dB[32];
  // snprintf cuts at the buffer's size, so a margin with very many digits is shortened and never
  // overruns it.
  std::snprintf(dB, sizeof dB, "%.2f dB", c.margin_dB);
  const std::string margin = "worst harmonic margin " + or_none(c.margin_dB, dB);
  const std::string parts = std::to_string(c.parts) + (c.parts == 1 ? " part" : " parts");
  // The yield is held as a fraction: 0.95 is shown as 95 %. It is absent when the candidate has no
  // yield figure, which the text gives as "none".
  const std::string yield = "yield " + (c.yield ? figure(100 * *c.yield) + " %" : std::string("none"));
  std::vector<std::string> shown;
  switch (objective) {
    case Objective::efficiency:
      shown = {efficiency, margin, parts};
      break;
    case Objective::parts:
      shown = {parts, efficiency, margin};
      break;
    case Objective::margin:
      shown = {margin, efficiency, parts};
      break;
    case Objective::yield:
      shown = {yield, efficiency, margin, parts};
      break;
  }
  // Under the yield objective the figure already stands first, so it is added at the end only for
  // the other objectives, and only when there is one.
  if (c.yield && objective != Objective::yield) shown.push_back(yield);
  std::string out;
  for (const std::string& s : shown) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// The Pareto fronts a candidate is on, in words ("" on none).
std::string fronts_text(bool margin, bool parts) {
  if (!margin && !parts) return {};
  if (margin && parts)
    return "on the Pareto fronts of efficiency against the worst harmonic margin and against the number of parts";
  return std::string("on the Pareto front of efficiency against ") +
         (margin ? "the worst harmonic margin" : "the number of parts");
}

// The used parts of a design with the side each standard one took.
struct Side {
  parts::Part part;
  bool upper;
};
// Bit i of the combination is the side of the i-th used part, in the order used_parts gives for
// the designed elements. With combination 5 (binary 101), parts 0 and 2 took the upper value and
// part 1 the lower. Counting the parts from another element set or in another order would pair
// bits with the wrong parts. The candidate must have a design, and the callers ask only when
// choices.standard is set.
std::vector<Side> sides_of(const SearchCandidate& c) {
  std::vector<Side> out;
  const parts::UsedParts used = parts::used_parts(c.design->outcome.elements);
  for (int i = 0; i < used.count; ++i)
    out.push_back({used.parts[static_cast<std::size_t>(i)], (c.choices.combination >> i & 1u) != 0});
  return out;
}

// These two tests decide wherever C1D and B are printed, so a value the step does not use is left
// out, blank or null in every format alike.
bool uses_C1D(const SearchCandidate& c) { return c.choices.step != PathStep::free; }
bool uses_B(const SearchCandidate& c) { return c.choices.step == PathStep::third && c.choices.variant == 3; }

// The options for a candidate's own report: what belongs to the search as a whole (series,
// tolerance, exports, parts list) is cleared. run_search, search_csv_header and render_search all
// derive their options here, so the CSV header and the rows below it are made from the same
// settings; a change made in only one of them could shift the columns.
Options candidate_options(const Options& o) {
  Options c = o;
  c.series_c.reset();
  c.series_l.reset();
  c.best = false;
  c.tolerance.reset();
  c.samples_csv.reset();
  c.exports = {};
  c.bom.reset();
  return c;
}

// Adds a "choices" member to an object the caller has already opened. The keys C1D, B and standard
// are written in any case, with null for what does not apply, so a reader can count on finding
// them.
void write_choices(json::Writer& w, const SearchCandidate& c, const SearchSpace& space) {
  w.key("choices").begin_object();
  w.member("options", replay_options(c, space));
  w.member("method", method_name(c.choices.method));
  w.member("step", step_name(c.choices.step));
  w.member("variant", static_cast<std::int64_t>(c.choices.variant));
  w.key("C1D");
  if (uses_C1D(c))
    w.value(c.choices.C1D);
  else
    w.null();
  w.key("B");
  if (uses_B(c))
    w.value(c.choices.B);
  else
    w.null();
  w.key("standard");
  if (c.choices.standard) {
    w.begin_object();
    w.member("C", std::string(parts::series_name(space.series.c)));
    w.member("L", std::string(parts::series_name(space.series.l)));
    w.key("neighbours").begin_object();
    for (const Side& s : sides_of(c)) w.member(parts::part_name(s.part), s.upper ? "upper" : "lower");
    w.end_object();
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace

std::string replay_options(const SearchCandidate& c, const SearchSpace& space) {
  std::string out = std::string("--method ") + method_name(c.choices.method);
  // The order or variant follows choices.asked, the step requested, while C1D and B below follow
  // choices.step. The two may differ, and a replay has to repeat the request.
  out += c.choices.asked == PathStep::free   ? " --order 2 --c1 free"
         : c.choices.asked == PathStep::kept ? " --order 2 --c1 fixed"
                                             : " --variant " + std::to_string(c.choices.variant);
  if (uses_C1D(c)) out += " --c1d " + shortest(c.choices.C1D);
  if (uses_B(c)) out += " --b " + shortest(c.choices.B);
  if (c.choices.standard) {
    const parts::SeriesChoice& series = space.series;
    // One --series serves when both kinds of part share a series; otherwise each kind gets its own
    // option.
    out += series.c == series.l ? " --series " + std::string(parts::series_name(series.c))
                                : " --series-c " + std::string(parts::series_name(series.c)) + " --series-l " +
                                      std::string(parts::series_name(series.l));
    std::string sides;
    // A part whose kind has no series has no standard neighbour to pick, so it is left out here,
    // although choices_text lists every used part.
    for (const Side& s : sides_of(c))
      if (space.series.of(s.part) != parts::Series::none)
        sides += std::string(sides.empty() ? "" : ",") + parts::part_name(s.part) + (s.upper ? "=upper" : "=lower");
    if (!sides.empty()) out += " --neighbours " + sides;
  }
  return out;
}

// Words the choices for a reader. Unlike replay_options it goes by choices.step and not by
// choices.asked, so it tells the step of the design and not the one requested.
std::string choices_text(const SearchCandidate& c) {
  std::string out = method_name(c.choices.method);
  out += c.choices.step == PathStep::free   ? ", second order with C1 free"
         : c.choices.step == PathStep::kept ? ", second order with C1 = C1D"
                                            : ", third order variant " + std::to_string(c.choices.variant);
  if (uses_C1D(c)) out += ", C1D " + format_si(c.choices.C1D, "F");
  if (uses_B(c)) out += ", B " + shortest(c.choices.B);
  if (c.choices.standard) {
    out += ", standard parts (";
    bool first = true;
    for (const Side& s : sides_of(c)) {
      out += std::string(first ? "" : ", ") + parts::part_name(s.part) + (s.upper ? " upper" : " lower");
      first = false;
    }
    out += ")";
  }
  return out;
}

// Searches the base report's data and fills the SearchRun. run.shown holds indices into
// result.candidates and run.reports the matching reports, entry for entry, whereas the Pareto
// marks are indexed by candidate.
SearchRun run_search(const Report& base, const Options& options, int jobs,
                     const std::function<void(double)>& progress) {
  SearchRun run;
  run.requirements = requirements_for(options, base.data);
  SearchSpace& s = run.space;
  s.methods = options.both_methods ? std::vector<Method>{Method::matched, Method::legacy}
                                   : std::vector<Method>{options.choices.method};
  if (options.c1d_range) s.C1D = ValueRange{(*options.c1d_range)[0], (*options.c1d_range)[1]};
  if (options.c1d_series) s.C1D_series = *options.c1d_series;
  if (options.b_range) s.B = ValueRange{(*options.b_range)[0], (*options.b_range)[1]};
  // A kind of part with no series given becomes Series::none, so one kind can be standard while
  // the other keeps its designed values.
  s.series = {options.series_c.value_or(parts::Series::none), options.series_l.value_or(parts::Series::none)};
  // Without a tolerance option the space's tolerance stays as it was constructed, and the sample
  // count, seed and distribution are not passed on.
  if (options.tolerance) {
    parts::ToleranceSettings t;
    t.tolerances = *options.tolerance;
    t.samples = options.samples;
    t.seed = options.seed;
    t.distribution = options.distribution;
    s.tolerance = t;
  }
  s.yield_min = options.yield_min;
  // The result is dereferenced directly, so options.objective must already be a name that
  // objective_from_name knows.
  s.objective = *objective_from_name(options.objective);
  s.top = options.top;
  s.jobs = std::min(jobs, parts::max_jobs);
  s.progress = progress;
  run.result = search(base.data, run.requirements, s);
  run.marks = pareto(run.result.candidates);
  const Options shown_options = candidate_options(options);
  const auto& cs = run.result.candidates;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    // Candidates come in rank order, so the first options.top are shown. With the pareto option
    // those on a front are shown however low they rank: with top 3 and the eighth candidate on a
    // front, shown is 0, 1, 2, 7.
    const bool top = static_cast<int>(i) < options.top;
    const bool front = options.pareto && (run.marks.margin_front[i] || run.marks.parts_front[i]);
    if (!top && !front) continue;
    run.shown.push_back(i);
    // The report keeps the place of the base data set in the input (index, line), but takes its
    // data, design and verdict from the candidate.
    Report r;
    r.index = base.index;
    r.line = base.line;
    r.one_of_several = base.one_of_several;
    r.data = cs[i].design->data;
    r.design = candidate_design(cs[i]);
    r.verdict = cs[i].verdict;
    complete_report(r, shown_options, run.requirements, nullptr, false);
    // Pushed in the same pass as the index above, which keeps shown and reports the same length
    // and in step.
    run.reports.push_back(std::move(r));
  }
  return run;
}

// The sixteen columns named here stand before the ordinary ones. They must match, in number and
// order, the lead that render_search puts before each row.
std::string search_csv_header(const Options& options) {
  return "rank,search_meets,method,step,search_variant,search_C1D,search_B,standard,objective,objective_value,"
         "efficiency,margin_dB,parts,search_yield,pareto,options," +
         csv_header(candidate_options(options));
}

// Appends to out and leaves what is already there. Text gets a summary first, JSON gets one object
// on a line per candidate, and CSV gets rows without a header, which search_csv_header supplies.
void render_search(const SearchRun& run, const Options& options, std::string& out) {
  const Options shown_options = candidate_options(options);
  const auto& cs = run.result.candidates;
  const char* objective = objective_name(run.space.objective);
  if (options.format == Format::text) {
    out += "Search: " + std::to_string(run.result.designs) + " designs, " + std::to_string(run.result.circuits) +
           " circuits judged, " + std::to_string(run.result.meeting) + " meet the requirements; ranked by " +
           objective + "\n";
    if (run.result.meeting == 0) out += "No candidate meets the requirements. The closest:\n";
    out += "\n";
  }
  for (std::size_t k = 0; k < run.shown.size(); ++k) {
    // k counts the shown candidates and picks the report; i is the candidate's place in the whole
    // ranking and picks its marks. The printed rank is i + 1, so it can jump where a front
    // candidate follows the top ones.
    const std::size_t i = run.shown[k];
    const SearchCandidate& c = cs[i];
    const Report& r = run.reports[k];
    std::string front;
    if (run.marks.margin_front[i]) front += "margin";
    if (run.marks.parts_front[i]) front += std::string(front.empty() ? "" : ",") + "parts";
    if (options.format == Format::text) {
      out += "Candidate " + std::to_string(i + 1) + (c.meets ? " (meets)" : " (does not meet)") + ": " +
             choices_text(c) + "\n";
      out += "  alone: nkdesign ... " + replay_options(c, run.space) + "\n";
      out += "  " + figures_text(c, run.space.objective);
      if (options.pareto) {
        const std::string fronts = fronts_text(run.marks.margin_front[i], run.marks.parts_front[i]);
        if (!fronts.empty()) out += "; " + fronts;
      }
      out += "\n";
      render_text(r, shown_options, out);
    } else if (options.format == Format::json) {
      std::string line;
      render_json(r, shown_options, line);
      // Reopens the finished object so that members can be added: the trailing newline goes, then
      // exactly one closing brace. From {"a":{"b":1}} this leaves {"a":{"b":1}, and stopping at
      // the first brace keeps the nested object closed.
      while (!line.empty() && (line.back() == '\n' || line.back() == '}')) {
        const bool brace = line.back() == '}';
        line.pop_back();
        if (brace) break;
      }
      out += line;
      std::string extra;
      {
        // The extra members are written as an object of their own, in a block that ends the
        // writer's life before the string is read.
        json::Writer w(extra);
        w.begin_object();
        w.member("rank", static_cast<std::int64_t>(i + 1));
        w.member("meets", c.meets);
        write_choices(w, c, run.space);
        w.key("objective").begin_object().member("name", objective);
        w.key("value");
        // JSON has no infinity or NaN, so a figure that is not finite is written as null, here and
        // for the efficiency and the margin.
        if (std::isfinite(c.objective))
          w.value(c.objective);
        else
          w.null();
        w.end_object();
        w.key("efficiency");
        if (std::isfinite(c.efficiency))
          w.value(c.efficiency);
        else
          w.null();
        w.key("margin_dB");
        if (std::isfinite(c.margin_dB))
          w.value(c.margin_dB);
        else
          w.null();
        w.member("parts", static_cast<std::int64_t>(c.parts));
        w.key("yield");
        if (c.yield)
          w.value(*c.yield);
        else
          w.null();
        w.key("pareto").begin_array();
        if (run.marks.margin_front[i]) w.value("margin");
        if (run.marks.parts_front[i]) w.value("parts");
        w.end_array();
        w.end_object();
      }
      // Dropping the opening brace of the extra object joins its members to the reopened one, and
      // its closing brace now closes the whole.
      out += "," + extra.substr(1) + "\n";
    } else {
      std::string rows;
      render_csv(r, shown_options, rows);
      // A report that renders no row still gets a line, so the candidate's rank and choices are
      // not lost from the CSV.
      if (rows.empty()) {
        rows = std::to_string(r.index) + ",infeasible\n";
      }
      std::string lead = std::to_string(i + 1) + (c.meets ? ",yes," : ",no,") + method_name(c.choices.method) + "," +
                         step_name(c.choices.step) + "," + std::to_string(c.choices.variant) + "," +
                         (uses_C1D(c) ? shortest(c.choices.C1D) : "") + "," + (uses_B(c) ? shortest(c.choices.B) : "") +
                         ",";
      if (c.choices.standard) {
        std::string st;
        // Sides are joined by spaces, with + for upper and - for lower, so the field holds no
        // comma and needs no quotes.
        for (const Side& s : sides_of(c))
          st += std::string(st.empty() ? "" : " ") + parts::part_name(s.part) + (s.upper ? "+" : "-");
        lead += st;
      }
      // The front and the options are quoted because both can hold commas, as in margin,parts or a
      // list after --neighbours.
      lead += std::string(",") + objective + "," + shortest(c.objective) + "," + shortest(c.efficiency) + "," +
              shortest(c.margin_dB) + "," + std::to_string(c.parts) + "," + (c.yield ? shortest(*c.yield) : "") + "," +
              (front.empty() ? "" : "\"" + front + "\"") + ",\"" + replay_options(c, run.space) + "\",";
      std::size_t at = 0;
      // A report may give several rows, and each gets the same lead. If the last has no newline,
      // find returns npos, substr stops at the end of the text and the loop ends.
      while (at < rows.size()) {
        const std::size_t end = rows.find('\n', at);
        out += lead + rows.substr(at, end - at) + "\n";
        at = end == std::string::npos ? rows.size() : end + 1;
      }
    }
  }
}

// Writes a header and one row for each used part. A field that does not apply is left empty but
// keeps its comma, so each row has the ten columns of the header.
std::string bom_csv(const SearchCandidate& c, const Report& r, const Options& options) {
  std::string out = "reference,kind,designed,standard,series,tolerance,rating_rms,rating_peak,rating_unit,loss_W\n";
  const ElementSet& designed = c.design->outcome.elements;
  const parts::UsedParts used = parts::used_parts(c.elements);
  for (int i = 0; i < used.count; ++i) {
    const parts::Part p = used.parts[static_cast<std::size_t>(i)];
    const bool cap = parts::is_capacitor(p);
    const std::string name = parts::part_name(p);
    // The slot in the per-element figures comes from the digit in the part's name: a name ending
    // in 3 gives 2. This relies on names of one letter and one digit from 1 up.
    const auto k = static_cast<std::size_t>(name[1] - '1');
    out += name + (cap ? ",capacitor," : ",inductor,") + shortest(parts::value_of(designed, p)) + ",";
    // The designed value is given for each part; the standard value and series are filled only
    // when the candidate uses standard parts and this kind has a series.
    const parts::Series series = c.choices.standard
                                     ? (cap ? options.series_c : options.series_l).value_or(parts::Series::none)
                                     : parts::Series::none;
    if (series != parts::Series::none)
      out += shortest(parts::value_of(c.elements, p)) + "," + std::string(parts::series_name(series));
    else
      out += ",";
    out += ",";
    if (options.tolerance) out += shortest(cap ? options.tolerance->C : options.tolerance->L);
    out += ",";
    // The rating: at --power into RH, or with --load-vswr the worst over every phase of that
    // mismatch; the voltage across a capacitor, the current through an inductor. The loss: in
    // an inductor its RLn, in a capacitor the R0*Ln of its parasitic inductance Ln.
    std::optional<double> rating, loss;
    // The mismatch figures, when present, take precedence over the stress figures. With neither,
    // rating and loss stay empty.
    if (r.mismatch) {
      // This local name hides the figure() function that formats numbers elsewhere in the file. An
      // entry may be unset, hence the test before its value is read.
      const PerElement<Worst>& figure = cap ? r.mismatch->V_C : r.mismatch->I_L;
      if (figure[k]) rating = figure[k]->value;
      if (r.mismatch->P_loss[k]) loss = r.mismatch->P_loss[k]->value;
    } else if (r.stress) {
      rating = (cap ? r.stress->V_C : r.stress->I_L)[k];
      loss = r.stress->P_loss[k];
    }
    if (rating)
      out += shortest(*rating) + "," + shortest(peak_of(*rating));
    else
      out += ",";
    out += cap ? ",V," : ",A,";
    // A capacitor's loss is that of its parasitic inductance's R0*Ln (0 without one).
    if (r.stress || r.mismatch) out += loss ? shortest(*loss) : cap ? "0" : "";
    out += "\n";
  }
  return out;
}

}  // namespace nk::nkdesign
