#include "exports/svg.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string_view>

#include "analysis/ladder.h"
#include "synthesis/second_order.h"
#include "exports/describe.h"
#include "numeric/rule.h"
#include "rf/match.h"
#include "rf/network.h"
#include "units/si.h"

namespace nk {
namespace {

using exports::format;

constexpr double width = 960;
constexpr double top_rail = 110, ground_rail = 270, bridge = 70;  // schematic, px
constexpr double x_generator = 50, x_YG = 130, x_RH = 860;
constexpr double x_node[4] = {220, 400, 580, 760};  // in, n3, n5, load
constexpr double plot_left = 80, plot_right = 900, plot_top = 350, plot_bottom = 670;
constexpr double caption_top = 735;
// The Smith chart of ZO1 against RT below the caption: centre and radius in px.
constexpr double smith_top = 790, smith_x = 250, smith_y = smith_top + 150, smith_r = 130;
constexpr double panel_top = smith_top + 310, panel_height = 230;
constexpr int curve_points = 400;

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string num(double x) { return format("%.2f", x); }

double dB(double ratio) { return 20 * std::log10(ratio); }

// The response of the circuit at one frequency as the program evaluates it (W = 2 pi F with the
// method's 2 pi: 6.28318 for legacy).
struct Point {
  double F;       // Hz
  double MKI_dB;  // 20 log10 MKI, with the generator
  double RL_dB;   // input return loss against RT
  std::complex<double> gamma;  // the input reflection against RT (NaN where not defined)
};

// The points at the frequencies F (Hz) and W (rad/s), evaluated together.
std::vector<Point> response_at(const Design& design, const ElementSet& circuit, const std::vector<float>& F,
                               const std::vector<float>& W) {
  std::vector<LadderResult> r(W.size());
  response(design, circuit, W, r);
  std::vector<Point> out;
  out.reserve(W.size());
  for (std::size_t i = 0; i < W.size(); ++i) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Point p{F[i], nan, nan, {nan, nan}};
    if (r[i].fault == nullptr) {
      p.MKI_dB = dB(r[i].MKI);
      const InputMatch m = design_input_match(design, r[i].ZO1, W[i]);
      p.RL_dB = m.return_loss_dB;
      p.gamma = m.gamma;
    }
    out.push_back(p);
  }
  return out;
}

// The curve from 0.5*F1 to 10*F1, log-spaced, with the frequencies of the table rows among
// its points.
std::vector<Point> response_curve(const Design& design, const ElementSet& circuit) {
  const double F1 = design.data.F1;
  const ext two_pi_F = two_pi_of(design.choices.method);
  std::vector<float> F, W;
  for (int i = 0; i < curve_points; ++i) {
    F.push_back(static_cast<float>(0.5 * F1 * std::pow(20.0, i / static_cast<double>(curve_points - 1))));
    W.push_back(store(two_pi_F * F.back()).value());
  }
  for (const TableRow& row : design.outcome.table) F.push_back(row.F), W.push_back(row.W);
  std::vector<Point> out = response_at(design, circuit, F, W);
  std::sort(out.begin(), out.end(), [](const Point& a, const Point& b) { return a.F < b.F; });
  return out;
}

std::vector<Point> table_points(const Design& design, const ElementSet& circuit) {
  std::vector<float> F, W;
  for (const TableRow& row : design.outcome.table) F.push_back(row.F), W.push_back(row.W);
  return response_at(design, circuit, F, W);
}

// A span of whole steps from lo to hi, at least 20 dB, in steps of 10 dB (20 or 50 when wide).
void span(double lo, double hi, double fallback_lo, double fallback_hi, double& min, double& max) {
  if (!std::isfinite(lo)) lo = fallback_lo, hi = fallback_hi;
  const double step = hi - lo > 300 ? 50 : hi - lo > 120 ? 20 : 10;
  min = std::floor(lo / step) * step;
  max = std::ceil(hi / step) * step;
  if (max - min < 20) min = max - 20;
}

double axis_step(double min, double max) { return max - min > 300 ? 50 : max - min > 120 ? 20 : 10; }

ResponseAxes axes_for(const Design& design, const ElementSet& circuit, const std::vector<Point>& curve,
                      const std::vector<SvgExtras::HarmonicLimit>& limits = {}) {
  ResponseAxes a;
  a.left = plot_left;
  a.right = plot_right;
  a.top = plot_top;
  a.bottom = plot_bottom;
  a.f_min = 0.5 * static_cast<double>(design.data.F1);
  a.f_max = 10 * static_cast<double>(design.data.F1);
  const LadderResult at_F1 = exports::evaluate_at_W1(design, circuit);
  a.reference_dB = at_F1.fault == nullptr && at_F1.MKI > 0 ? dB(at_F1.MKI) : 0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, rl_lo = lo, rl_hi = -lo;
  const auto take = [](double v, double& l, double& h) {
    if (!std::isfinite(v)) return;
    l = std::min(l, v);
    h = std::max(h, v);
  };
  for (const Point& p : curve) {
    take(p.MKI_dB - a.reference_dB, lo, hi);
    take(p.RL_dB, rl_lo, rl_hi);
  }
  if (design.data.KI2D > 0) take(dB(design.data.KI2D) - a.reference_dB, lo, hi);
  for (const SvgExtras::HarmonicLimit& l : limits) take(l.level_dB, lo, hi);
  span(lo, hi, -40, 0, a.dB_min, a.dB_max);
  span(std::min(rl_lo, 0.0), rl_hi, 0, 40, a.rl_min, a.rl_max);
  return a;
}

class Svg {
 public:
  void add(const std::string& text) {
    out_ += text;
    out_ += '\n';
  }
  void line(double x1, double y1, double x2, double y2, std::string_view style = "wire") {
    add(format(R"(<line class="%.*s" x1="%s" y1="%s" x2="%s" y2="%s"/>)", static_cast<int>(style.size()), style.data(),
               num(x1).c_str(), num(y1).c_str(), num(x2).c_str(), num(y2).c_str()));
  }
  void text(double x, double y, std::string_view content, std::string_view anchor = "start",
            std::string_view style = "label") {
    add(format(R"(<text class="%.*s" x="%s" y="%s" text-anchor="%.*s">%s</text>)", static_cast<int>(style.size()),
               style.data(), num(x).c_str(), num(y).c_str(), static_cast<int>(anchor.size()), anchor.data(),
               escaped(content).c_str()));
  }
  // A white patch that cuts the wire drawn under a symbol.
  void gap(double x, double y, double w, double h) {
    add(format(R"(<rect class="gap" x="%s" y="%s" width="%s" height="%s"/>)", num(x).c_str(), num(y).c_str(),
               num(w).c_str(), num(h).c_str()));
  }
  void path(const std::string& d, std::string_view style = "symbol") {
    add(format(R"(<path class="%.*s" d="%s"/>)", static_cast<int>(style.size()), style.data(), d.c_str()));
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Symbols centred on (x, y), along the wire (vertical or horizontal).
void capacitor(Svg& svg, double x, double y, bool vertical) {
  if (vertical) {
    svg.gap(x - 13, y - 4, 26, 8);
    svg.line(x - 12, y - 4, x + 12, y - 4, "symbol");
    svg.line(x - 12, y + 4, x + 12, y + 4, "symbol");
  } else {
    svg.gap(x - 4, y - 13, 8, 26);
    svg.line(x - 4, y - 12, x - 4, y + 12, "symbol");
    svg.line(x + 4, y - 12, x + 4, y + 12, "symbol");
  }
}

void inductor(Svg& svg, double x, double y, bool vertical) {
  std::string d;
  if (vertical) {
    svg.gap(x - 11, y - 20, 22, 40);
    d = "M" + num(x) + " " + num(y - 20);
    for (int i = 0; i < 4; ++i) d += " a5 5 0 0 1 0 10";
  } else {
    svg.gap(x - 20, y - 11, 40, 12);
    d = "M" + num(x - 20) + " " + num(y);
    for (int i = 0; i < 4; ++i) d += " a5 5 0 0 1 10 0";
  }
  svg.path(d);
}

void resistor(Svg& svg, double x, double y, bool vertical) {
  std::string d;
  if (vertical) {
    svg.gap(x - 7, y - 15, 14, 30);
    d = "M" + num(x) + " " + num(y - 15);
    for (int k = 1; k <= 5; ++k) d += " L" + num(x + (k % 2 == 1 ? 6 : -6)) + " " + num(y - 15 + 5 * k);
    d += " L" + num(x) + " " + num(y + 15);
  } else {
    svg.gap(x - 15, y - 7, 30, 14);
    d = "M" + num(x - 15) + " " + num(y);
    for (int k = 1; k <= 5; ++k) d += " L" + num(x - 15 + 5 * k) + " " + num(y + (k % 2 == 1 ? -6 : 6));
    d += " L" + num(x + 15) + " " + num(y);
  }
  svg.path(d);
}

void box(Svg& svg, double x, double y) {
  svg.gap(x - 8, y - 20, 16, 40);
  svg.add(format(R"(<rect class="symbol" x="%s" y="%s" width="16" height="40"/>)", num(x - 8).c_str(),
                 num(y - 20).c_str()));
}

std::string label(std::string_view name, double value, std::string_view unit) {
  return std::string(name) + " = " + format_si(value, unit);
}

enum class Kind { C, L, R };

struct Part {
  Kind kind;
  std::string text;
};

void draw(Svg& svg, Kind kind, double x, double y, bool vertical) {
  switch (kind) {
    case Kind::C:
      capacitor(svg, x, y, vertical);
      break;
    case Kind::L:
      inductor(svg, x, y, vertical);
      break;
    case Kind::R:
      resistor(svg, x, y, vertical);
      break;
  }
}

// Shunt branch n at node x: its parts spread evenly between the rails, labels to the right.
void shunt_branch(Svg& svg, int n, double x, float C, float L, double R0) {
  if (C == 0.0f) return;
  const std::string N = std::to_string(n);
  std::vector<Part> parts{{Kind::C, label("C" + N, C, "F")}};
  if (L != 0.0f) {
    parts.push_back({Kind::L, label("L" + N, L, "H")});
    const double RL = R0 * static_cast<double>(L);
    if (RL != 0) parts.push_back({Kind::R, label("RL" + N, RL, "Ω")});
  }
  svg.line(x, top_rail, x, ground_rail);
  // Below the labels of the arms' losses.
  const double first = top_rail + 30;
  const double step = (ground_rail - first) / static_cast<double>(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const double y = first + step * (static_cast<double>(i) + 0.5);
    draw(svg, parts[i].kind, x, y, true);
    svg.text(x + 14, y + 4, parts[i].text);
  }
}

// Arm n between nodes xa and xb: the inductor (label above) and its loss (label below) on the
// rail, the capacitor on a bridge above them.
void series_arm(Svg& svg, int n, double xa, double xb, float L, float RL, float C) {
  svg.line(xa, top_rail, xb, top_rail);
  if (L == 0.0f && RL == 0.0f) return;  // a through connection
  const std::string N = std::to_string(n);
  const double middle = (xa + xb) / 2;
  const bool both = L != 0.0f && RL != 0.0f;
  if (L != 0.0f) {
    const double x = both ? xa + 55 : middle;
    inductor(svg, x, top_rail, false);
    svg.text(x, top_rail - 14, label("L" + N, L, "H"), "middle");
  }
  if (RL != 0.0f) {
    const double x = both ? xb - 65 : middle;
    resistor(svg, x, top_rail, false);
    svg.text(x, top_rail + 22, label("RL" + N, RL, "Ω"), "middle");
  }
  if (C != 0.0f) {
    svg.line(xa + 15, top_rail, xa + 15, bridge);
    svg.line(xa + 15, bridge, xb - 15, bridge);
    svg.line(xb - 15, bridge, xb - 15, top_rail);
    capacitor(svg, middle, bridge, false);
    svg.text(middle, bridge - 16, label("C" + N, C, "F"), "middle");
  }
}

std::string admittance_text(Complex YG) {
  std::string out = "YG = " + format_si(YG.re, "S");
  if (YG.im != 0.0f) out += (YG.im > 0 ? " + j" : " - j") + format_si(std::fabs(YG.im), "S");
  return out;
}

void schematic(Svg& svg, const Design& design, const ElementSet& e) {
  const DataSet& d = design.data;
  const double middle = (top_rail + ground_rail) / 2;
  // The rails: node 1 from the generator, the load end to RH, and the ground.
  svg.line(x_generator, top_rail, x_node[0], top_rail);
  svg.line(x_node[3], top_rail, x_RH, top_rail);
  svg.line(x_generator, ground_rail, x_RH, ground_rail);
  const double xg = (x_generator + x_RH) / 2;
  svg.line(xg, ground_rail, xg, ground_rail + 8);
  svg.line(xg - 10, ground_rail + 8, xg + 10, ground_rail + 8);
  svg.line(xg - 6, ground_rail + 12, xg + 6, ground_rail + 12);
  svg.line(xg - 2, ground_rail + 16, xg + 2, ground_rail + 16);

  // The generator: a current source into node 1, its admittance YG beside it.
  svg.line(x_generator, top_rail, x_generator, ground_rail);
  svg.add(format(R"(<circle class="source" cx="%s" cy="%s" r="18"/>)", num(x_generator).c_str(), num(middle).c_str()));
  svg.path("M" + num(x_generator) + " " + num(middle + 11) + " L" + num(x_generator) + " " + num(middle - 9));
  svg.path("M" + num(x_generator - 5) + " " + num(middle - 3) + " L" + num(x_generator) + " " + num(middle - 11) +
           " L" + num(x_generator + 5) + " " + num(middle - 3));
  svg.text(x_generator - 22, middle + 4, "IG", "end");
  if (d.YG.re != 0.0f || d.YG.im != 0.0f) {
    svg.line(x_YG, top_rail, x_YG, ground_rail);
    box(svg, x_YG, middle);
    svg.text(x_YG, ground_rail + 30, admittance_text(d.YG), "middle");
  }

  const double R0 = design.R0;
  shunt_branch(svg, 1, x_node[0], e.C1, e.L1, R0);
  series_arm(svg, 2, x_node[0], x_node[1], e.L2, e.RL2, e.C2);
  shunt_branch(svg, 3, x_node[1], e.C3, e.L3, R0);
  series_arm(svg, 4, x_node[1], x_node[2], e.L4, e.RL4, e.C4);
  shunt_branch(svg, 5, x_node[2], e.C5, e.L5, R0);
  series_arm(svg, 6, x_node[2], x_node[3], e.L6, e.RL6, e.C6);

  svg.line(x_RH, top_rail, x_RH, ground_rail);
  resistor(svg, x_RH, middle, true);
  svg.text(x_RH + 14, middle + 4, label("RH", d.RH, "Ω"));

  // The nodes the ladder has: n5 with arm 4, the load end with arm 6 (a second-order design
  // ends at n3, its wire going through to RH).
  static constexpr const char* names[4] = {"in", "n3", "n5", "load"};
  const bool arm4 = e.L4 != 0.0f || e.RL4 != 0.0f, arm6 = e.L6 != 0.0f || e.RL6 != 0.0f;
  const bool present[4] = {true, true, arm4 || e.C5 != 0.0f, arm6};
  for (int i = 0; i < 4; ++i) {
    if (!present[i]) continue;
    svg.add(format(R"(<circle class="node" cx="%s" cy="%s" r="3"/>)", num(x_node[i]).c_str(), num(top_rail).c_str()));
    svg.text(x_node[i], top_rail - 6, names[i], "middle", "node-name");
  }
}

// The polyline(s) of one curve, broken where it is not defined.
void curve(Svg& svg, const ResponseAxes& a, const std::vector<Point>& points, double Point::*value,
           std::string_view style) {
  std::string run;
  const auto flush = [&] {
    if (!run.empty())
      svg.add(
          format(R"(<polyline class="%.*s" points="%s"/>)", static_cast<int>(style.size()), style.data(), run.c_str()));
    run.clear();
  };
  for (const Point& p : points) {
    const double v = p.*value;
    if (std::isnan(v) || p.F < a.f_min || p.F > a.f_max) {
      flush();
      continue;
    }
    if (!run.empty()) run += ' ';
    run += num(a.x(p.F)) + "," + num(a.y(v));
  }
  flush();
}

void response(Svg& svg, const Design& design, const ElementSet& circuit, const std::vector<Point>& points,
              const ResponseAxes& a, const std::vector<SvgExtras::HarmonicLimit>& limits) {
  const DataSet& d = design.data;
  const double F1 = d.F1;
  svg.add(format(R"(<rect class="plot" x="%s" y="%s" width="%s" height="%s"/>)", num(a.left).c_str(),
                 num(a.top).c_str(), num(a.right - a.left).c_str(), num(a.bottom - a.top).c_str()));
  // The transfer's axis on the left, with the grid; the return loss's on the right.
  const double step = axis_step(a.dB_min, a.dB_max);
  const int ticks = static_cast<int>(std::floor((a.dB_max - a.dB_min) / step + 1e-9));
  for (int i = 0; i <= ticks; ++i) {
    const double v = a.dB_min + step * i;
    svg.line(a.left, a.y(v), a.right, a.y(v), "grid");
    svg.text(a.left - 6, a.y(v) + 4, format("%g", v), "end", "tick");
  }
  const double rl_step = axis_step(a.rl_min, a.rl_max);
  const int rl_ticks = static_cast<int>(std::floor((a.rl_max - a.rl_min) / rl_step + 1e-9));
  for (int i = 0; i <= rl_ticks; ++i) {
    const double v = a.rl_min + rl_step * i;
    svg.line(a.right, a.y_rl(v), a.right + 5, a.y_rl(v), "return-loss-tick");
    svg.text(a.right + 8, a.y_rl(v) + 4, format("%g", v), "start", "tick rl");
  }
  // The frequency axis, and F1 with its harmonics.
  for (const double k : {0.5, 1.0, 2.0, 5.0, 10.0}) {
    svg.line(a.x(k * F1), a.bottom, a.x(k * F1), a.bottom + 5);
    svg.text(a.x(k * F1), a.bottom + 18, format_si(k * F1, "Hz"), "middle", "tick");
  }
  for (int n = 1; n <= 9; ++n) {
    svg.line(a.x(n * F1), a.top, a.x(n * F1), a.bottom, "harmonic");
    svg.text(a.x(n * F1), a.top - 5, n == 1 ? std::string("F1") : format("%dF1", n), "middle", "tick");
  }
  svg.text((a.left + a.right) / 2, a.bottom + 38, "Frequency (log scale)", "middle", "axis-title");
  svg.add(format(
      R"svg(<text class="axis-title" x="%s" y="%s" text-anchor="middle" transform="rotate(-90 %s %s)">transfer relative to F1 (dB)</text>)svg",
      num(a.left - 48).c_str(), num((a.top + a.bottom) / 2).c_str(), num(a.left - 48).c_str(),
      num((a.top + a.bottom) / 2).c_str()));
  svg.add(format(
      R"svg(<text class="axis-title rl" x="%s" y="%s" text-anchor="middle" transform="rotate(90 %s %s)">return loss (dB)</text>)svg",
      num(a.right + 40).c_str(), num((a.top + a.bottom) / 2).c_str(), num(a.right + 40).c_str(),
      num((a.top + a.bottom) / 2).c_str()));

  // The curves, each on its axis (the transfer relative to F1; an infinite return loss, a
  // match, at the top of its axis): y in the axes' dB, mapped by curve() with y().
  std::vector<Point> placed = points;
  for (Point& p : placed) {
    if (!std::isnan(p.MKI_dB)) p.MKI_dB = std::clamp(p.MKI_dB - a.reference_dB, a.dB_min, a.dB_max);
    // The return loss in the transfer axis's dB at the same height.
    if (!std::isnan(p.RL_dB))
      p.RL_dB = a.dB_max - (a.dB_max - a.dB_min) * (a.rl_max - std::clamp(p.RL_dB, a.rl_min, a.rl_max)) /
                               (a.rl_max - a.rl_min);
  }
  curve(svg, a, placed, &Point::RL_dB, "return-loss");
  curve(svg, a, placed, &Point::MKI_dB, "mki");
  // KI2D at the second harmonic, relative to the transfer at F1 as the curve.
  if (d.KI2D > 0) {
    const double x = a.x(2 * F1), y = a.y(std::clamp(dB(d.KI2D) - a.reference_dB, a.dB_min, a.dB_max));
    svg.line(x - 12, y, x + 12, y, "limit");
    svg.line(x, y - 6, x, y + 6, "limit");
    svg.text(x + 15, y - 4, format("KI2D = %.3g", static_cast<double>(d.KI2D)), "start", "limit-label");
  }
  // The harmonic limits at n·F1; a harmonic of the circuit above its limit ringed, with by how
  // much.
  for (const SvgExtras::HarmonicLimit& l : limits) {
    const double x = a.x(l.n * F1), y = a.y(std::clamp(l.level_dB, a.dB_min, a.dB_max));
    svg.line(x - 9, y, x + 9, y, "limit");
    svg.path("M" + num(x - 4) + " " + num(y + 5) + " L" + num(x) + " " + num(y) + " L" + num(x + 4) + " " + num(y + 5),
             "limit");
    for (const Point& p : table_points(design, circuit)) {
      if (std::abs(p.F - l.n * F1) > 1e-3 * F1 || std::isnan(p.MKI_dB)) continue;
      const double rel = p.MKI_dB - a.reference_dB;
      if (!(rel > l.level_dB)) continue;
      const double yp = a.y(std::clamp(rel, a.dB_min, a.dB_max));
      svg.add(format(R"(<circle class="fail" cx="%s" cy="%s" r="7"/>)", num(x).c_str(), num(yp).c_str()));
      svg.text(x + 9, yp + 18, format("%dF1 fails by %.1f dB", l.n, rel - l.level_dB), "start", "limit-label");
    }
  }
  // The table rows as dots, each with its values, which a viewer shows on hover (with |S21|, from
  // RT into RH as in the Touchstone file); drawn over the limits, so that the pointer finds them.
  for (const Point& p : table_points(design, circuit)) {
    if (std::isnan(p.MKI_dB)) continue;
    const double S21_dB = dB(std::abs(ladder_s_parameters(circuit, design.R0, p.F, d.RT, d.RH).S21));
    const std::string values = format_si(p.F, "Hz") + ": MKI " + format("%.2f", p.MKI_dB - a.reference_dB) +
                               " dB re F1, |S21| " + format("%.2f dB", S21_dB) + ", return loss " +
                               (std::isfinite(p.RL_dB) ? format("%.2f dB", p.RL_dB) : std::string("> 144 dB"));
    svg.add(format(R"(<circle class="table-point" cx="%s" cy="%s" r="3"><title>%s</title></circle>)",
                   num(a.x(p.F)).c_str(), num(a.y(std::clamp(p.MKI_dB - a.reference_dB, a.dB_min, a.dB_max))).c_str(),
                   escaped(values).c_str()));
  }
  // The legend, above the plot.
  const double y = a.top - 24;
  svg.line(a.left, y, a.left + 24, y, "mki");
  svg.text(a.left + 30, y + 4, "MKI re F1 (left)");
  svg.line(a.left + 120, y, a.left + 144, y, "return-loss");
  svg.text(a.left + 150, y + 4, "return loss against RT (right)");
  svg.add(format(R"(<circle class="table-point legend" cx="%s" cy="%s" r="3"/>)", num(a.left + 370).c_str(),
                 num(y).c_str()));
  svg.text(a.left + 380, y + 4, "table rows");
  svg.line(a.left + 460, y, a.left + 484, y, "limit");
  svg.text(a.left + 490, y + 4, "KI2D at 2F1");
}

void caption(Svg& svg, const Design& design, const ElementSet& circuit) {
  const DataSet& d = design.data;
  const LadderResult at_W1 = exports::evaluate_at_W1(design, circuit);
  const InputMatch match = design_input_match(design, at_W1.ZO1, design.W1);
  double y = caption_top;
  const auto row = [&](const std::string& text) {
    svg.text(plot_left, y, text, "start", "caption");
    y += 18;
  };
  row("Data set: F1 = " + format_si(d.F1, "Hz") + ", Q = " + format("%g", static_cast<double>(d.Q)) +
      ", C1D = " + format_si(d.C1D, "F") + ", RT = " + format_si(d.RT, "Ω") + ", RH = " + format_si(d.RH, "Ω") +
      ", KI2D = " + format("%g", static_cast<double>(d.KI2D)) + ", A = " + format("%g", static_cast<double>(d.A)) +
      ", B = " + format("%g", static_cast<double>(d.B)) + ", " + admittance_text(d.YG));
  row("Parasitics: L1 = " + format_si(d.L1, "H") + ", L3 = " + format_si(d.L3, "H") + ", L5 = " + format_si(d.L5, "H") +
      ", C2 = " + format_si(d.C2, "F") + ", C4 = " + format_si(d.C4, "F") + ", C6 = " + format_si(d.C6, "F"));
  std::string title = exports::design_title(design);
  title[0] = static_cast<char>(title[0] - 'a' + 'A');
  row(title + ", KPD = " + format("%.3f", static_cast<double>(exports::circuit_efficiency(design, circuit))) +
      ", VSWR at F1 = " + format("%.3f", match.VSWR) + " (against RT)");
}

// The Smith chart: the reflection of ZO1 against RT over the curve's frequencies, F1 and the
// harmonics marked; circles of constant resistance and arcs of constant reactance (r, x in
// units of RT), clipped to the unit circle.
void smith_chart(Svg& svg, const Design& design, const ElementSet& circuit, const std::vector<Point>& points) {
  const auto px = [](std::complex<double> g) { return std::pair{smith_x + smith_r * g.real(), smith_y - smith_r * g.imag()}; };
  svg.text(smith_x, smith_top - 4, "Smith chart of ZO1 against RT (0.5·F1 to 10·F1)", "middle", "axis-title");
  svg.add(R"(<clipPath id="smith-clip"><circle cx=")" + num(smith_x) + "\" cy=\"" + num(smith_y) + "\" r=\"" +
          num(smith_r) + R"("/></clipPath>)");
  svg.add(format(R"(<circle class="smith" cx="%s" cy="%s" r="%s"/>)", num(smith_x).c_str(), num(smith_y).c_str(),
                 num(smith_r).c_str()));
  svg.line(smith_x - smith_r, smith_y, smith_x + smith_r, smith_y, "grid");
  for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
    // Resistance r: centre r/(1+r), radius 1/(1+r).
    svg.add(format(R"(<circle class="grid" cx="%s" cy="%s" r="%s"/>)", num(smith_x + smith_r * r / (1 + r)).c_str(),
                   num(smith_y).c_str(), num(smith_r / (1 + r)).c_str()));
    svg.text(smith_x + smith_r * (r - 1) / (r + 1) + 2, smith_y + 11, format("%g", r), "start", "tick");
  }
  for (const double x : {0.2, 0.5, 1.0, 2.0, 5.0})
    for (const double sign : {1.0, -1.0}) {
      // Reactance x: centre (1, 1/x), radius 1/|x|, inside the unit circle only.
      svg.add(format(R"svg(<circle class="grid" clip-path="url(#smith-clip)" cx="%s" cy="%s" r="%s"/>)svg",
                     num(smith_x + smith_r).c_str(), num(smith_y - sign * smith_r / x).c_str(),
                     num(smith_r / x).c_str()));
      const std::complex<double> at = (std::complex<double>(0, sign * x) - 1.0) / (std::complex<double>(0, sign * x) + 1.0);
      const auto [lx, ly] = px(at * 1.08);
      svg.text(lx, ly + 4, format("%+gj", sign * x), "middle", "tick");
    }
  std::string run;
  for (const Point& p : points) {
    if (!std::isfinite(p.gamma.real()) || !std::isfinite(p.gamma.imag()) || std::abs(p.gamma) > 1.0001) {
      if (!run.empty()) svg.add(R"(<polyline class="smith-curve" points=")" + run + "\"/>"), run.clear();
      continue;
    }
    const auto [x, y] = px(p.gamma);
    run += (run.empty() ? "" : " ") + num(x) + "," + num(y);
  }
  if (!run.empty()) svg.add(R"(<polyline class="smith-curve" points=")" + run + "\"/>");
  // F1 and the harmonics, at the table's frequencies.
  for (const TableRow& row : design.outcome.table) {
    const double k = static_cast<double>(row.F) / static_cast<double>(design.data.F1);
    const int n = static_cast<int>(std::lround(k));
    if (std::abs(k - n) > 1e-3 || n < 1) continue;
    if (row.ladder.fault != nullptr) continue;
    const InputMatch m = design_input_match(design, row.ladder.ZO1, row.W);
    if (!(std::abs(m.gamma) <= 1.0001)) continue;
    const auto [x, y] = px(m.gamma);
    // With its figures, which a viewer shows on hover.
    const std::string values =
        (n == 1 ? std::string("F1") : format("%dF1", n)) + " = " + format_si(row.F, "Hz") + ": ZO1 = " +
        format("%.4g %s j%.4g", static_cast<double>(row.ladder.ZO1.re), row.ladder.ZO1.im < 0 ? "-" : "+",
               std::fabs(static_cast<double>(row.ladder.ZO1.im))) +
        " Ω, VSWR " + (std::isfinite(m.VSWR) ? format("%.4g", m.VSWR) : std::string("infinite"));
    svg.add(format(R"(<circle class="smith-point%s" cx="%s" cy="%s" r="%s"><title>%s</title></circle>)",
                   n == 1 ? " f1" : "", num(x).c_str(), num(y).c_str(), n == 1 ? "4" : "2.5", escaped(values).c_str()));
    if (n <= 3) svg.text(x + 6, y - 5, n == 1 ? std::string("F1") : format("%dF1", n), "start", "tick");
  }
  // The figures at F1 beside the chart.
  const LadderResult at_W1 = exports::evaluate_at_W1(design, circuit);
  const InputMatch m = design_input_match(design, at_W1.ZO1, design.W1);
  const double tx = smith_x + smith_r + 120;
  svg.text(tx, smith_y - 40, "At F1 against RT:", "start", "caption");
  svg.text(tx, smith_y - 20,
           format("Γ = %.4f %s j%.4f", m.gamma.real(), m.gamma.imag() < 0 ? "-" : "+", std::fabs(m.gamma.imag())),
           "start", "caption");
  svg.text(tx, smith_y, std::isfinite(m.return_loss_dB) ? format("return loss %.2f dB", m.return_loss_dB)
                                                      : std::string("return loss > 144 dB (matched)"),
           "start", "caption");
  svg.text(tx, smith_y + 20, format("VSWR %.4f", m.VSWR), "start", "caption");
  (void)circuit;
}

// A value on a histogram's axis: three significant figures with the unit, SI prefixes only for
// a unit that takes them (a VSWR of 0.995 is not "995 m", nor -0.5 dB "-500 mdB").
std::string axis_value(double x, const std::string& unit) {
  if (!unit.empty() && unit != "dB") return format_si(x, unit);
  const double size = std::fabs(x);
  std::string text;
  if (size == 0) {
    text = "0";
  } else if (size >= 1e-3 && size < 1e6) {
    const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(size))));
    text = format("%.*f", decimals, x);
  } else {
    text = format("%.2e", x);
  }
  return unit.empty() ? text : text + " " + unit;
}

void histograms(Svg& svg, const std::vector<Histogram>& all) {
  const double margin = 20, gap = 30;
  const double each =
      (width - 2 * margin - gap * static_cast<double>(all.size() - 1)) / static_cast<double>(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Histogram& h = all[i];
    const double left = margin + static_cast<double>(i) * (each + gap) + 40, right = left + each - 50;
    const double top = panel_top + 30, bottom = panel_top + panel_height - 40;
    svg.text((left + right) / 2, panel_top + 14, h.title, "middle", "axis-title");
    svg.add(format(R"(<rect class="plot" x="%s" y="%s" width="%s" height="%s"/>)", num(left).c_str(), num(top).c_str(),
                   num(right - left).c_str(), num(bottom - top).c_str()));
    const std::size_t bins = std::min(h.counts.size(), h.edges.empty() ? 0 : h.edges.size() - 1);
    if (bins == 0) continue;
    const double lo = h.edges.front(), hi = h.edges[bins];
    std::uint64_t most = 1;
    for (std::size_t b = 0; b < bins; ++b) most = std::max(most, h.counts[b]);
    const auto x = [&](double v) { return hi > lo ? left + (right - left) * (v - lo) / (hi - lo) : left; };
    for (std::size_t b = 0; b < bins; ++b) {
      const double height = (bottom - top) * static_cast<double>(h.counts[b]) / static_cast<double>(most);
      svg.add(format(R"(<rect class="bar" x="%s" y="%s" width="%s" height="%s"/>)", num(x(h.edges[b])).c_str(),
                     num(bottom - height).c_str(), num(std::max(0.0, x(h.edges[b + 1]) - x(h.edges[b]))).c_str(),
                     num(height).c_str()));
    }
    svg.text(left - 4, top + 4, std::to_string(most), "end", "tick");
    svg.text(left - 4, bottom, "0", "end", "tick");
    // The samples the bins hold, and ticks at the ends and the quarters of the axis.
    std::uint64_t samples = 0;
    for (std::size_t b = 0; b < bins; ++b) samples += h.counts[b];
    svg.text(right, top - 4, std::to_string(samples) + " samples", "end", "tick");
    for (int q = 0; q <= 4; ++q) {
      const double v = lo + (hi - lo) * q / 4.0, xv = left + (right - left) * q / 4.0;
      svg.line(xv, bottom, xv, bottom + 4);
      svg.text(xv, bottom + 16, axis_value(q == 0 ? lo : q == 4 ? hi : v, h.unit), "middle", "tick");
    }
    if (h.limit && *h.limit >= lo && *h.limit <= hi) {
      svg.line(x(*h.limit), top, x(*h.limit), bottom, "limit");
      // Its label inside the panel, whichever end of the axis the limit is near.
      const double at = x(*h.limit);
      const std::string_view anchor = at > right - 45 ? "end" : at < left + 45 ? "start" : "middle";
      svg.text(at, bottom + 30, "limit " + axis_value(*h.limit, h.unit), anchor, "limit-label");
    } else if (h.limit && std::isfinite(*h.limit)) {
      // A limit beyond the bins: an arrow at the edge it lies past, pointing to it.
      const bool above = *h.limit > hi;
      const double edge = above ? right : left, tip = above ? right + 8 : left - 8;
      const double y = top + 12;
      svg.line(edge, y, tip, y, "limit");
      svg.path("M" + num(tip + (above ? -4 : 4)) + " " + num(y - 4) + " L" + num(tip) + " " + num(y) + " L" +
                   num(tip + (above ? -4 : 4)) + " " + num(y + 4),
               "limit");
      const std::string text = "limit " + axis_value(*h.limit, h.unit);
      svg.text(edge, bottom + 30, above ? text + " →" : "← " + text, above ? "end" : "start", "limit-label");
    }
  }
}

}  // namespace

double ResponseAxes::x(double f_Hz) const {
  return left + (right - left) * std::log(f_Hz / f_min) / std::log(f_max / f_min);
}
double ResponseAxes::y(double dB) const { return top + (bottom - top) * (dB_max - dB) / (dB_max - dB_min); }
double ResponseAxes::y_rl(double dB) const { return top + (bottom - top) * (rl_max - dB) / (rl_max - rl_min); }

ResponseAxes response_axes(const Design& design, const ElementSet& circuit) {
  return axes_for(design, circuit, response_curve(design, circuit));
}

std::string svg_picture(const Design& design, const ElementSet& circuit, const SvgExtras& extras) {
  const std::vector<Point> points = response_curve(design, circuit);
  const ResponseAxes axes = axes_for(design, circuit, points, extras.harmonic_limits);
  const double height = extras.histograms.empty() ? panel_top - 10 : panel_top + panel_height;
  Svg svg;
  svg.add(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  svg.add(format(R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%g" height="%g" viewBox="0 0 %g %g">)",
                 width, height, width, height));
  svg.add("<title>" + escaped("Output matching filter, " + exports::design_title(design)) + "</title>");
  svg.add(
      "<style type=\"text/css\">"
      "text{font-family:sans-serif;font-size:11px;fill:#000}"
      ".title{font-size:15px;font-weight:bold}.axis-title{font-size:12px}.tick{font-size:10px}"
      ".node-name{font-size:10px;font-style:italic;fill:#444}.caption{font-size:12px}"
      ".limit-label{fill:#c00000}"
      "line,path,polyline,rect,circle{fill:none;stroke:#000;stroke-width:1.2}"
      ".gap{fill:#fff;stroke:none}.node{fill:#000}.source{fill:#fff}"
      ".plot{stroke:#000;stroke-width:1}.grid{stroke:#ccc;stroke-width:0.6}"
      ".harmonic{stroke:#999;stroke-width:0.8;stroke-dasharray:4 3}"
      ".mki{stroke:#1f4e9c;stroke-width:1.8}.return-loss{stroke:#d46a00;stroke-width:1.8}"
      ".return-loss-tick{stroke:#d46a00}.rl{fill:#a04f00}"
      ".fail{stroke:#c00000;stroke-width:2}.smith{stroke:#000;stroke-width:1}.smith-curve{stroke:#d46a00;stroke-width:1.6}"
      ".smith-point{fill:#1f4e9c;stroke:#fff;stroke-width:0.6}.smith-point.f1{fill:#c00000}"
      ".table-point{fill:#1f4e9c;stroke:#fff;stroke-width:0.8}"
      ".verdict{font-size:13px;font-weight:600}.circuit{font-size:13px;font-style:italic}"
      ".meets{fill:#075e07}.unmet{fill:#9a5b00}"
      ".limit{stroke:#c00000;stroke-width:1.6}.bar{fill:#8fa8d6;stroke:#1f4e9c;stroke-width:0.6}"
      "</style>");
  svg.add(format(R"(<rect class="gap" x="0" y="0" width="%g" height="%g"/>)", width, height));
  svg.text(20, 24, "Output matching filter, " + exports::design_title(design), "start", "title");
  if (!extras.verdict.empty()) {
    // Within the width (13 px semibold, about 7.2 px a character): a longer verdict is cut at a
    // criterion's end, "…" after it, and kept whole in its title, which a viewer shows on hover.
    constexpr std::size_t room = 124;
    std::string shown = extras.verdict;
    if (shown.size() > room) {
      std::size_t cut = shown.rfind("; ", room - 2);
      if (cut == std::string::npos || cut <= 20) {
        cut = room - 2;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // a whole character
      }
      shown = shown.substr(0, cut) + " …";
    }
    svg.add(format(R"(<text class="verdict %s" x="20.00" y="46.00" text-anchor="start">%s<title>%s</title></text>)",
                   extras.meets ? "meets" : "unmet", escaped(shown).c_str(), escaped(extras.verdict).c_str()));
  }
  if (!extras.circuit.empty()) {
    std::string name = extras.circuit;
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    // On the title's line, at its right end (the verdict's line may be long).
    svg.text(width - 20, 24, name, "end", "circuit");
  }
  schematic(svg, design, circuit);
  response(svg, design, circuit, points, axes, extras.harmonic_limits);
  caption(svg, design, circuit);
  smith_chart(svg, design, circuit, points);
  if (!extras.histograms.empty()) histograms(svg, extras.histograms);
  if (extras.yield)
    svg.text(smith_x + smith_r + 120, smith_y + 60,
             format("Yield %.2f %% of %llu samples", 100 * *extras.yield, static_cast<unsigned long long>(extras.samples)),
             "start", "verdict");
  svg.add("</svg>");
  return svg.take();
}

}  // namespace nk
