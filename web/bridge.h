// The design page's side of the engine: the form's values in, as a query string (the same text
// that the page keeps in its URL), and everything the page shows or saves out, as one JSON
// object. It runs nkdesign itself on the form's values, so the page shows and saves what
// nkdesign writes. The same code runs in the browser (compiled to WebAssembly) and natively.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nk::web {

// `query`: name=value pairs joined by '&', URL-encoded ("f1=1M&q=100&c1d=5n&yg=0%2C0&order=3").
// Names are those of nkdesign's options without the dashes: f1 q c1d rt rh ki2d a b yg l1 l3
// l5 c2 c4 c6, order, c1, harmonics source_harmonics vswr_max band, series_c series_l best tol_c
// tol_l tol_q samples seed distribution; and search=1 with c1d_range objective top for nkdesign
// --search (the order and the C1 choice are then the search's, not the form's). A field that
// is missing or empty is an option not given; the last value counts when a field comes twice.
//
// `files`: the export files wanted besides the JSON, "svg", "spice", "touchstone" joined by
// commas (the page asks for the picture on every edit and for the other two when they are
// saved).
//
// The answer: {"errors": [{"field": NAME, "message": TEXT}, ...], "warnings": [the same],
// "json": TEXT or null, and
// "svg", "spice", "touchstone": TEXT or null for those asked}. "json" is what nkdesign
// --format json writes for the data set (its line with the newline; for a search, a line for
// each candidate ranked); the other texts are the
// files that nkdesign writes for --svg, --spice and --touchstone (null for a design not met).
// An error is the first message of a run that failed, in the page's words (no option names:
// "--rh: \"50x\" is not a number" is "\"50x\" is not a number" at rh), once for every field it
// is about ("" when it names none); a data set's problems each at its own quantity; a
// quantity that a design needs and that was left empty "F1 is needed for a design". A
// warning is a value read that may not be what was meant, nkdesign's warning at its field: "7m"
// for F1 or C1D (milli, where mega is likely), "milli? 7m is 7.00 mHz; M is mega". A tolerance run of more samples than
// max_table_samples (below) is not run: it is an error at the samples field.
std::string answer(std::string_view query, std::string_view files = "");

// The yield in pieces, for a page that spreads the samples of a tolerance run over workers,
// each with its own instance of the engine, and puts their figures together.
//
// tolerance_figures: the figures of the share from / of ... to / of of the samples of the
// query's tolerance run (0 <= from < to <= of <= 2^32): samples begin = N from / of ... end - 1
// = N to / of - 1 of its N, row f of sample begin + i at figures[f * (end - begin) + i]
// (parts::evaluate_samples; parts::figure_table_rows rows). `samples` is 0
// (and nothing is evaluated) when the query has no tolerance run that can be taken apart: none
// asked for, no design, settings in error, or more than max_table_samples.
//
// answer(query, files, figures): answer(query, files) with the figures of every sample of
// the query's tolerance run given (figure f of sample i at figures[f * N + i]), the parts
// of tolerance_figures for the same query put together. The same text as answer(query,
// files); figures that are not N samples' are not used (the run is made here).
inline constexpr std::uint64_t max_table_samples = std::uint64_t{1} << 21;
struct FigureRange {
  std::uint64_t samples = 0, begin = 0, end = 0;
  std::vector<float> figures;
};
FigureRange tolerance_figures(std::string_view query, std::uint64_t from, std::uint64_t to, std::uint64_t of);
std::string answer(std::string_view query, std::string_view files, std::span<const float> figures);

// The built-in example (the data set the dialogue starts with) as the form's fifteen quantity
// fields, in the form of `query` above ("f1=1&q=100&c1d=0.159&...&yg=1%2C0&l1=0&..."), each
// value the shortest decimal that reads back to the example's float: the page's first values.
std::string example_query();

// Whether the engine gives "svg", "spice", "touchstone" or "standard" (the standard values and
// the yield): every build of the tree gives all four; the page asks before it offers one.
bool supports(std::string_view what);

}  // namespace nk::web
