// The bridge as the page's module sees it: answer(query, files) -> JSON text, example_query() ->
// the built-in example as the form's query, and the values with SI prefixes as the reports
// write them: format_si(4.838e-6, "H") -> "4.84 µH". For a page that spreads a tolerance run
// over workers: tolerance_figures(query, from, to, of) -> {samples, begin, end, per_sample,
// figures (a Float32Array)}, and answer_with_figures(query, files, figures) with the parts'
// figures put together (figure f of sample i at f * samples + i).
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <cmath>

#include <string>
#include <vector>

#include "parts/tolerance.h"
#include "units/si.h"
#include "web/bridge.h"

namespace {
std::string answer_for_page(std::string query, std::string files) { return nk::web::answer(query, files); }
std::string format_for_page(double x, std::string unit) { return nk::format_si(x, unit); }
bool supports_for_page(std::string what) { return nk::web::supports(what); }
std::string example_for_page() { return nk::web::example_query(); }

emscripten::val figures_for_page(std::string query, double from, double to, double of) {
  // Whole numbers from 0 to 2^32 only (tested before any conversion to an integer).
  const auto whole_number = [](double x) { return x >= 0 && x <= 0x1p32 && std::floor(x) == x; };
  const bool whole = whole_number(from) && whole_number(to) && whole_number(of);
  const nk::web::FigureRange r =
      whole ? nk::web::tolerance_figures(query, static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to),
                                         static_cast<std::uint64_t>(of))
            : nk::web::FigureRange{};
  emscripten::val out = emscripten::val::object();
  out.set("samples", static_cast<double>(r.samples));
  out.set("begin", static_cast<double>(r.begin));
  out.set("end", static_cast<double>(r.end));
  out.set("per_sample", nk::parts::figure_table_rows);
  // A copy that the page owns (and may hand to another thread), not a view of this memory.
  out.set(
      "figures",
      emscripten::val::global("Float32Array").new_(emscripten::typed_memory_view(r.figures.size(), r.figures.data())));
  return out;
}

std::string answer_with_figures_for_page(std::string query, std::string files, emscripten::val figures) {
  const std::vector<float> table = emscripten::convertJSArrayToNumberVector<float>(figures);
  return nk::web::answer(query, files, table);
}
}  // namespace

EMSCRIPTEN_BINDINGS(nk_web) {
  emscripten::function("answer", &answer_for_page);
  emscripten::function("format_si", &format_for_page);
  emscripten::function("supports", &supports_for_page);
  emscripten::function("example_query", &example_for_page);
  emscripten::function("tolerance_figures", &figures_for_page);
  emscripten::function("answer_with_figures", &answer_with_figures_for_page);
}
