// The SVG picture: well-formed, rendered without a message, every element labelled, and the
// response points where their values put them on the axes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "exports/svg.h"
#include "rf/match.h"
#include "tests/exports_support.h"
#include "tests/nodal.h"
#include "units/si.h"

namespace nk {
namespace {

using namespace nk::testing;

struct XY {
  double x, y;
};

// The centres of the circles of class `style` (exactly), in order.
std::vector<XY> circles(const std::string& svg, const std::string& style) {
  std::vector<XY> out;
  const std::regex pattern("<circle class=\"" + style + "\" cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator(); ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return out;
}

std::vector<XY> polyline_points(const std::string& svg, const std::string& style) {
  std::vector<XY> out;
  const std::regex line("<polyline class=\"" + style + "\" points=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string points = (*it)[1];
    const char* p = points.c_str();
    char* end;
    while (*p != '\0') {
      const double x = std::strtod(p, &end);
      const double y = std::strtod(end + 1, &end);
      out.push_back({x, y});
      p = end;
      while (*p == ' ') ++p;
    }
  }
  return out;
}

// The position of (f, dB) from the axes' frame: log in frequency, linear in dB, the top of the
// axis on top: the transfer's (dB relative to F1) on the left, the return loss's on the right.
XY expected_at(const ResponseAxes& a, double f, double dB) {
  return {a.left + (a.right - a.left) * std::log10(f / a.f_min) / std::log10(a.f_max / a.f_min),
          a.top + (a.bottom - a.top) * (a.dB_max - dB) / (a.dB_max - a.dB_min)};
}
XY expected_rl_at(const ResponseAxes& a, double f, double dB) {
  return {a.left + (a.right - a.left) * std::log10(f / a.f_min) / std::log10(a.f_max / a.f_min),
          a.top + (a.bottom - a.top) * (a.rl_max - dB) / (a.rl_max - a.rl_min)};
}

bool has_vertex_at(const std::vector<XY>& points, XY at) {
  for (const XY& p : points)
    if (std::abs(p.x - at.x) < 0.011 && std::abs(p.y - at.y) < 0.011) return true;
  return false;
}

void expect_valid_and_renders(const std::string& svg) {
  ScratchDirectory dir;
  write_text(dir.file("picture.svg"), svg);
  const CommandRun lint = run("xmllint --noout " + dir.file("picture.svg"));
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output, "");
  const CommandRun render = run("rsvg-convert -o " + dir.file("picture.png") + " " + dir.file("picture.svg"));
  EXPECT_EQ(render.status, 0) << render.output;
  EXPECT_EQ(render.output, "");
  EXPECT_EQ(read_text(dir.file("picture.png")).substr(1, 3), "PNG");
}

TEST(ExportsSvg, WellFormedRenderedAndSelfContained) {
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    const std::string svg = svg_picture(design, design.outcome.elements, {});
    expect_valid_and_renders(svg);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("<image"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
    EXPECT_EQ(svg.find("@font-face"), std::string::npos);
    // SVG 1.1 requires a style sheet to name its language.
    EXPECT_EQ(svg.find("<style"), svg.find("<style type=\"text/css\">"));
  }
}

TEST(ExportsSvg, EveryElementOfTheCircuitIsLabelledWithItsValue) {
  // All fifteen elements and the losses of the shunt branches: variant 4 with parasitics.
  const Design design = nk::design(worked_example(0.005f, true, {0.002f, -0.001f}), {3, {}});
  ASSERT_EQ(design.outcome.variant, 4);
  const ElementSet& e = design.outcome.elements;
  const std::string svg = svg_picture(design, e, {});
  const double R0 = design.R0;
  const std::pair<std::string, std::string> labels[] = {
      {"C1", format_si(e.C1, "F")},
      {"L1", format_si(e.L1, "H")},
      {"RL1", format_si(R0 * static_cast<double>(e.L1), "Ω")},
      {"L2", format_si(e.L2, "H")},
      {"RL2", format_si(e.RL2, "Ω")},
      {"C2", format_si(e.C2, "F")},
      {"C3", format_si(e.C3, "F")},
      {"L3", format_si(e.L3, "H")},
      {"RL3", format_si(R0 * static_cast<double>(e.L3), "Ω")},
      {"L4", format_si(e.L4, "H")},
      {"RL4", format_si(e.RL4, "Ω")},
      {"C4", format_si(e.C4, "F")},
      {"C5", format_si(e.C5, "F")},
      {"L5", format_si(e.L5, "H")},
      {"RL5", format_si(R0 * static_cast<double>(e.L5), "Ω")},
      {"L6", format_si(e.L6, "H")},
      {"RL6", format_si(e.RL6, "Ω")},
      {"C6", format_si(e.C6, "F")},
      {"RH", format_si(200, "Ω")},
      {"YG", "2.00 mS - j1.00 mS"},
  };
  for (const auto& [name, value] : labels)
    EXPECT_NE(svg.find(">" + name + " = " + value + "<"), std::string::npos) << name;
  for (const char* node : {">in<", ">n3<", ">n5<", ">load<"}) EXPECT_NE(svg.find(node), std::string::npos) << node;
  // A second-order design shows only what it has.
  const Design second = nk::design(built_in_example(), {});
  const std::string small = svg_picture(second, second.outcome.elements, {});
  EXPECT_NE(small.find(">L2 = 48.4 mH<"), std::string::npos);
  EXPECT_NE(small.find(">YG = 1.00 S<"), std::string::npos);
  for (const char* absent : {">C3 = ", ">L4 = ", ">C5 = ", ">L6 = ", ">L1 = ", ">n5<", ">load<"})
    EXPECT_EQ(small.find(absent), std::string::npos) << absent;
}

TEST(ExportsSvg, ResponsePointsSitWhereTheirValuesPutThem) {
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    const std::string svg = svg_picture(design, design.outcome.elements, {});
    const ResponseAxes a = response_axes(design, design.outcome.elements);
    EXPECT_DOUBLE_EQ(a.f_min, 0.5 * static_cast<double>(c.data.F1));
    EXPECT_DOUBLE_EQ(a.f_max, 10 * static_cast<double>(c.data.F1));
    const auto inside = [&a](double dB) { return dB >= a.dB_min && dB <= a.dB_max; };
    // The transfer relative to the design's at F1: 0 dB there, each axis covering its data.
    const double at_F1 = 20 * std::log10(static_cast<double>(design.outcome.at_W1.MKI));
    EXPECT_NEAR(a.reference_dB, at_F1, 1e-9);
    EXPECT_LE(a.dB_min, 20 * std::log10(static_cast<double>(design.outcome.table.back().ladder.MKI)) - at_F1);
    EXPECT_GE(a.dB_max, 0.0);

    // The table rows as dots on the MKI curve, at the engine's MKI.
    const std::vector<XY> dots = circles(svg, "table-point");
    const std::vector<XY> mki = polyline_points(svg, "mki");
    ASSERT_EQ(dots.size(), static_cast<std::size_t>(table_rows));
    int checked = 0;
    for (int i = 0; i < table_rows; ++i) {
      const TableRow& row = design.outcome.table[static_cast<std::size_t>(i)];
      const double dB = 20 * std::log10(static_cast<double>(row.ladder.MKI)) - at_F1;
      if (!inside(dB)) continue;
      const XY at = expected_at(a, row.F, dB);
      EXPECT_NEAR(dots[static_cast<std::size_t>(i)].x, at.x, 0.011) << row.F;
      EXPECT_NEAR(dots[static_cast<std::size_t>(i)].y, at.y, 0.011) << row.F;
      EXPECT_TRUE(has_vertex_at(mki, at)) << row.F;
      ++checked;
    }
    EXPECT_GE(checked, 8);

    // The return loss against RT at the rows of the sweep.
    const std::vector<XY> return_loss = polyline_points(svg, "return-loss");
    for (int i = 0; i < sweep_rows; ++i) {
      const TableRow& row = design.outcome.table[static_cast<std::size_t>(i)];
      const double dB = input_match(row.ladder.ZO1, c.data.RT).return_loss_dB;
      if (dB >= a.rl_min && dB <= a.rl_max) {
        EXPECT_TRUE(has_vertex_at(return_loss, expected_rl_at(a, row.F, dB))) << row.F;
      }
    }
  }
}

// The Smith chart: F1 and the harmonics at the reflection of ZO1 against RT, (ZO1 - RT) /
// (ZO1 + RT), on a unit circle of 130 px about (250, 940), the real part to the right and the
// imaginary part up; the curve inside the circle.
TEST(ExportsSvg, SmithChartPutsTheReflectionWhereItIs) {
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    const std::string svg = svg_picture(design, design.outcome.elements, {});
    const std::vector<XY> f1 = circles(svg, "smith-point f1");
    const std::vector<XY> harmonics = circles(svg, "smith-point");
    ASSERT_EQ(f1.size(), 1u);
    EXPECT_EQ(harmonics.size(), 8u);  // 2F1 ... 9F1
    const TableRow& row = design.outcome.table[4];  // F1
    ASSERT_NEAR(static_cast<double>(row.F), static_cast<double>(c.data.F1), 1e-3 * static_cast<double>(c.data.F1));
    const std::complex<double> Z(row.ladder.ZO1.re, row.ladder.ZO1.im), RT(c.data.RT, 0);
    const std::complex<double> gamma = (Z - RT) / (Z + RT);
    EXPECT_NEAR(f1[0].x, 250 + 130 * gamma.real(), 0.011);
    EXPECT_NEAR(f1[0].y, 940 - 130 * gamma.imag(), 0.011);
    for (const XY& p : polyline_points(svg, "smith-curve"))
      EXPECT_LE(std::hypot(p.x - 250, p.y - 940), 130.02);
  }
}

// On hover, each table row's dot gives its frequency and |S21| from RT into RH (the Touchstone
// file's references), here against the nodal solution of the circuit driven by a source of
// resistance RT: S21 = 2 sqrt(RH/RT) I(RH) / I(source). Each harmonic's point on the Smith chart
// gives its ZO1, the table's.
TEST(ExportsSvg, HoverTitlesGiveThePointsFigures) {
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    const std::string svg = svg_picture(design, design.outcome.elements, {});
    const std::regex dot(
        R"re(<circle class="table-point" [^>]*><title>([^<:]*): MKI [-0-9.]+ dB re F1, \|S21\| ([-0-9.]+) dB, return loss)re");
    std::vector<std::pair<std::string, double>> titles;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), dot); it != std::sregex_iterator(); ++it)
      titles.emplace_back((*it)[1], std::stod((*it)[2]));
    ASSERT_EQ(titles.size(), static_cast<std::size_t>(table_rows));
    const long double RT = c.data.RT, RH = c.data.RH;
    for (int i = 0; i < table_rows; ++i) {
      const TableRow& row = design.outcome.table[static_cast<std::size_t>(i)];
      const NodalInput n =
          nodal_input(design.outcome.elements, design.R0, RH, {1 / RT, 0}, 2 * std::numbers::pi_v<long double> * row.F);
      const double S21_dB = 20 * std::log10(static_cast<double>(2 * std::sqrt(RH / RT) * std::abs(n.KI)));
      EXPECT_EQ(titles[static_cast<std::size_t>(i)].first, format_si(row.F, "Hz"));
      EXPECT_NEAR(titles[static_cast<std::size_t>(i)].second, S21_dB, 0.0051) << row.F;
    }
    const std::regex point(
        R"re(<circle class="smith-point( f1)?" [^>]*><title>(\d*)F1 = [^:]*: ZO1 = ([-0-9.e+]+) ([-+]) j([0-9.e+-]+) Ω)re");
    int points = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), point); it != std::sregex_iterator(); ++it, ++points) {
      const int n = (*it)[2].str().empty() ? 1 : std::stoi((*it)[2]);
      EXPECT_EQ((*it)[1].matched, n == 1);
      for (const TableRow& row : design.outcome.table) {
        if (std::abs(static_cast<double>(row.F) - n * static_cast<double>(c.data.F1)) >
            1e-3 * static_cast<double>(c.data.F1))
          continue;
        const double re = std::stod((*it)[3]), im = ((*it)[4] == "-" ? -1 : 1) * std::stod((*it)[5]);
        const std::complex<double> Z = of(row.ladder.ZO1);  // shown with four figures
        EXPECT_NEAR(re, Z.real(), 5e-4 * std::abs(Z.real())) << n;
        EXPECT_NEAR(im, Z.imag(), 5e-4 * std::abs(Z.imag())) << n;
      }
    }
    EXPECT_EQ(points, 9);  // F1 ... 9F1
  }
}

// A verdict longer than the picture is wide is cut at a criterion's end, whole in its title.
TEST(ExportsSvg, ALongVerdictIsCutWithinTheWidth) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  SvgExtras extras;
  extras.verdict = "Does not meet its requirements: harmonic 2 35.7 dB below the fundamental at the load, less than "
                   "40.0 dB; harmonic 3 56.7 dB below the fundamental at the load, less than 70.0 dB";
  const std::string svg = svg_picture(design, design.outcome.elements, extras);
  expect_valid_and_renders(svg);
  EXPECT_NE(svg.find(">Does not meet its requirements: harmonic 2 35.7 dB below the fundamental at the load, less "
                     "than 40.0 dB \u2026<title>" + extras.verdict + "</title>"),
            std::string::npos);
}

// The harmonic limits at n·F1 on the transfer's axis; a harmonic above its limit is ringed
// with by how much, one below it is not.
TEST(ExportsSvg, HarmonicLimitsAndTheFailingOnesAreMarked) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  const TableRow& second = design.outcome.table[10];  // 2·F1
  const double rel = 20 * std::log10(static_cast<double>(second.ladder.MKI) /
                                     static_cast<double>(design.outcome.at_W1.MKI));
  SvgExtras extras;
  extras.harmonic_limits = {{2, rel - 3}, {3, 0.0}};
  const std::string svg = svg_picture(design, design.outcome.elements, extras);
  expect_valid_and_renders(svg);
  EXPECT_NE(svg.find(">2F1 fails by 3.0 dB<"), std::string::npos);
  EXPECT_EQ(svg.find(">3F1 fails by"), std::string::npos);
  const std::vector<XY> ring = circles(svg, "fail");
  const ResponseAxes a = response_axes(design, design.outcome.elements);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_NEAR(ring[0].y, expected_at(a, second.F, rel).y, 0.011);
}

TEST(ExportsSvg, HistogramsMakeAPanel) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  SvgExtras extras;
  extras.histograms.push_back({"MKI at 2F1 <yield>", "dB", {-60, -55, -50, -45, -40}, {3, 10, 6, 1}, -50.0});
  extras.histograms.push_back({"KPD", "", {0.90, 0.92, 0.94}, {4, 16}, std::nullopt});
  extras.yield = 0.9353;
  extras.samples = 20;
  const std::string svg = svg_picture(design, design.outcome.elements, extras);
  expect_valid_and_renders(svg);
  EXPECT_NE(svg.find(">Yield 93.53 % of 20 samples<"), std::string::npos);
  EXPECT_NE(svg.find(">MKI at 2F1 &lt;yield&gt;<"), std::string::npos);
  EXPECT_NE(svg.find(">KPD<"), std::string::npos);
  // One bar a bin, the fullest bin the height of the plot; the limit marked in its panel.
  const std::regex bar("<rect class=\"bar\" x=\"[-0-9.]+\" y=\"[-0-9.]+\" width=\"[-0-9.]+\" height=\"([-0-9.]+)\"");
  std::vector<double> heights;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator(); ++it)
    heights.push_back(std::stod((*it)[1]));
  ASSERT_EQ(heights.size(), 6u);
  EXPECT_NEAR(heights[0] / heights[1], 0.3, 1e-3);
  EXPECT_NEAR(heights[4] / heights[5], 0.25, 1e-3);
  EXPECT_NE(svg.find(">limit -50.0 dB<"), std::string::npos);
  // The axes' ends as numbers with their unit; a ratio or a level in dB takes no SI prefix.
  for (const char* end : {">-60.0 dB<", ">-40.0 dB<", ">0.900<", ">0.940<"})
    EXPECT_NE(svg.find(end), std::string::npos) << end;
  // The samples each panel holds, and ticks at the quarters between the ends.
  EXPECT_NE(svg.find(">20 samples<"), std::string::npos);
  for (const char* tick : {">-55.0 dB<", ">-50.0 dB<", ">-45.0 dB<", ">0.910<", ">0.920<", ">0.930<"})
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  // A limit near the right end is labelled inside the panel.
  SvgExtras right;
  right.histograms.push_back({"VSWR", "", {1.0, 1.5, 2.0}, {5, 5}, 1.99});
  EXPECT_NE(svg_picture(design, design.outcome.elements, right).find("text-anchor=\"end\">limit 1.99<"),
            std::string::npos);
  SvgExtras near_one;
  near_one.histograms.push_back({"VSWR", "", {0.995, 1.0, 1.005}, {0, 7}, 2.0});
  near_one.histograms.push_back({"MKI", "dB", {-0.5, 0.0, 0.25}, {1, 2}, std::nullopt});
  const std::string labels = svg_picture(design, design.outcome.elements, near_one);
  for (const char* end : {">0.995<", ">1.00<", ">-0.500 dB<", ">0.250 dB<"})
    EXPECT_NE(labels.find(end), std::string::npos) << end;
  // A limit beyond the bins is still marked, at the edge it lies past.
  near_one.histograms[1].limit = -40.0;
  const std::string beyond = svg_picture(design, design.outcome.elements, near_one);
  expect_valid_and_renders(beyond);
  EXPECT_NE(beyond.find(">limit 2.00 →<"), std::string::npos);
  EXPECT_NE(beyond.find(">← limit -40.0 dB<"), std::string::npos);
  // Without histograms there is no panel.
  EXPECT_EQ(svg_picture(design, design.outcome.elements, {}).find("class=\"bar\""), std::string::npos);
}

}  // namespace
}  // namespace nk
