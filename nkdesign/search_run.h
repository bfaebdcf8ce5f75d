// nkdesign --search: the search space from the options, the ranked candidates in text, JSON
// Lines and CSV, and the parts list of the best (--bom).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nkdesign/options.h"
#include "nkdesign/report.h"
#include "search/search.h"

namespace nk::nkdesign {

struct SearchRun {
  Requirements requirements;
  SearchSpace space;
  SearchResult result;
  ParetoMarks marks;
  std::vector<std::size_t> shown;  // the candidates shown, in rank order (indices into result)
  std::vector<Report> reports;     // their reports, as shown
};

// Searches the data set of `report` (already validated) with the options' space; `jobs`
// threads; `progress` as search() takes it.
SearchRun run_search(const Report& base, const Options& options, int jobs, const std::function<void(double)>& progress);

// The choices of a candidate in words: "matched, third order variant 3, C1D 2.32 nF, B 1.1,
// parts of E24 (C1 lower, L2 upper)".
std::string choices_text(const SearchCandidate& c);

// The options that make candidate `c` alone in one nkdesign call, with the data set and the
// requirements of the search (and its --tolerance for the yield): its method, its path
// (--order 2 --c1 free or fixed, or --variant N), the C1D and B it was designed with, and with
// standard parts the series and each part's neighbour ("--method matched --variant 4 --c1d
// 1.3e-09 --series E24 --neighbours C1=lower,L2=upper,...").
std::string replay_options(const SearchCandidate& c, const SearchSpace& space);

// The CSV head of a search (the search's columns, then the design's).
std::string search_csv_header(const Options& options);
void render_search(const SearchRun& run, const Options& options, std::string& out);

// The parts list of candidate `c` (its report `r`): reference, kind, designed value, standard
// value and series, tolerance, the rating it needs at --power (the voltage across a capacitor,
// the current through an inductor, RMS and peak; with --load-vswr the worst over every phase of
// that mismatch) and the power lost in it (an inductor's RLn; a capacitor's parasitic
// inductance's R0*Ln, 0 without one; with --load-vswr its worst).
std::string bom_csv(const SearchCandidate& c, const Report& r, const Options& options);

}  // namespace nk::nkdesign
