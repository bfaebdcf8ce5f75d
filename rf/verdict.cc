#include "rf/verdict.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/matched.h"
#include "rf/match.h"
#include "rf/network.h"

namespace nk {
namespace {

constexpr double not_defined = std::numeric_limits<double>::quiet_NaN();

// MKI at 2*F1 as the engine compared it with KI2D: the latest check of the design's variant;
// the table's row 2*F1 when there is none.
double checked_MKI(const DesignOutcome& o) {
  for (auto it = o.evaluations.rbegin(); it != o.evaluations.rend(); ++it)
    if (it->evaluated() && it->fault == nullptr && it->variant == o.variant) return it->MKI;
  return o.table[sweep_rows].ladder.MKI;
}

// The VSWR against RT of the ladder's input (node 1, without YG) at w, in double.
// With the matched method, as the generator sees it: with the generator's susceptance across it
// (analysis/matched.h), `YG_im` at W1; 0 for the legacy method.
double vswr_at(const ElementSet& e, double R0, double RH, double RT, double w, float YG_im, double W1) {
  const ChainMatrix m = ladder_chain(e, R0, w);
  cdouble Z = (m.A * RH + m.B) / (m.C * RH + m.D);
  if (YG_im != 0.0f) Z = input_seen(Z, generator_susceptance(YG_im, w, W1));
  return input_match(Z, RT).VSWR;
}

// Not met unless the figure is a number within its limit: a NaN fails every comparison.
Criterion at_most(Criterion::Kind kind, double value, double limit) {
  Criterion c;
  c.kind = kind;
  c.value = value;
  c.limit = limit;
  c.margin = limit - value;
  c.met = value <= limit;
  return c;
}

bool kpd_sane(double KPD) { return KPD > 0 && KPD <= 1; }

}  // namespace

double suppression_dB(const Requirements& r, int n, double MKI_F1, double MKI_n) {
  if (!std::isfinite(MKI_F1) || !std::isfinite(MKI_n) || !(MKI_F1 > 0)) return not_defined;
  return 20 * std::log10(MKI_F1 / MKI_n) - r.source_of(n);
}

bool figures_meet(const Requirements& r, const SampleFigures& f) {
  if (r.ki2d && !meets_KI2D(f.MKI_n[0], f.KI2D)) return false;
  for (int n = first_harmonic; n <= last_harmonic; ++n) {
    const std::optional<double> least = r.suppression_of(n);
    if (least && !(suppression_dB(r, n, f.MKI_F1, f.MKI_n[static_cast<std::size_t>(n - first_harmonic)]) >= *least))
      return false;
  }
  return f.VSWR <= r.vswr_max && kpd_sane(f.KPD);
}

const char* criterion_name(Criterion::Kind kind) {
  switch (kind) {
    case Criterion::Kind::ki2d:
      return "KI2D";
    case Criterion::Kind::harmonic:
      return "harmonic";
    case Criterion::Kind::match:
      return "match";
    case Criterion::Kind::band:
      return "band";
    case Criterion::Kind::elements:
      return "elements";
    case Criterion::Kind::kpd:
      return "KPD";
  }
  return "";
}

std::vector<DesignedElement> designed_elements(const ElementSet& e, int variant) {
  std::vector<DesignedElement> out{{"C1", e.C1}, {"L2", e.L2}};
  const DesignedElement third[] = {{"C3", e.C3}, {"L4", e.L4}, {"C5", e.C5}, {"L6", e.L6}};
  for (int i = 0; i < variant && i < 4; ++i) out.push_back(third[i]);
  return out;
}

Verdict judge(const Design& d, const Requirements& r) {
  Verdict v;
  const DesignOutcome& o = d.outcome;
  if (o.result != DesignOutcome::Result::accepted) return v;
  v.designed = true;

  if (r.ki2d) {
    const double MKI = checked_MKI(o);
    Criterion c = at_most(Criterion::Kind::ki2d, MKI, d.data.KI2D);
    // The engine's own comparison, of the stored floats.
    c.met = meets_KI2D(static_cast<float>(MKI), d.data.KI2D);
    c.margin = 20 * std::log10(static_cast<double>(d.data.KI2D) / MKI);
    v.criteria.push_back(c);
  }

  const double fundamental = o.at_W1.MKI;
  for (int n = first_harmonic; n <= last_harmonic; ++n) {
    const std::optional<double> least = r.suppression_of(n);
    if (!least) continue;
    const double MKI = o.table[static_cast<std::size_t>(sweep_rows + n - first_harmonic)].ladder.MKI;
    Criterion c;
    c.kind = Criterion::Kind::harmonic;
    c.n = n;
    c.value = suppression_dB(r, n, fundamental, MKI);
    c.limit = *least;
    c.margin = c.value - c.limit;
    c.met = c.value >= c.limit;
    v.criteria.push_back(c);
  }

  // The matched method presents RT to the generator with its susceptance absorbed.
  const bool matched = d.choices.method == Method::matched;
  // The reports' input match at F1 (rf/match.h), so that the verdict's figure is the input's.
  const double match_VSWR = design_input_match(d, o.at_W1.ZO1, d.W1).VSWR;
  const float YG_im = matched ? d.data.YG.im : 0.0f;
  v.criteria.push_back(at_most(Criterion::Kind::match, match_VSWR, r.vswr_max));

  if (r.band) {
    Criterion c = at_most(Criterion::Kind::band, not_defined, r.vswr_max);
    c.low = r.band->low;
    c.high = r.band->high;
    const auto at = [&](double F) {
      return vswr_at(o.elements, d.R0, d.data.RH, d.data.RT, 2 * std::numbers::pi * F, YG_im, d.W1);
    };
    const auto point = [&c](int i) {
      return i == band_points - 1 ? c.high : c.low + (c.high - c.low) * i / (band_points - 1);
    };
    double worst = -1, worst_F = c.low;
    int worst_i = 0;
    for (int i = 0; i < band_points; ++i) {
      const double F = point(i);
      const double s = at(F);
      if (!(s <= worst)) {  // a NaN is the worst of all
        worst = s;
        worst_F = F;
        worst_i = i;
        if (std::isnan(s)) break;
      }
    }
    // Between the neighbours of the greatest sample the VSWR has one peak: golden-section search
    // finds it, so that a peak between two samples is not missed.
    if (std::isfinite(worst) && c.high > c.low) {
      constexpr double g = 0.6180339887498949;  // (sqrt 5 - 1) / 2
      double a = point(std::max(worst_i - 1, 0)), b = point(std::min(worst_i + 1, band_points - 1));
      double x1 = b - g * (b - a), x2 = a + g * (b - a), s1 = at(x1), s2 = at(x2);
      for (int k = 0; k < band_refinements; ++k) {
        if (s1 >= s2) {
          b = x2, x2 = x1, s2 = s1, x1 = b - g * (b - a), s1 = at(x1);
        } else {
          a = x1, x1 = x2, s1 = s2, x2 = a + g * (b - a), s2 = at(x2);
        }
      }
      for (const auto& [F, s] : {std::pair{x1, s1}, std::pair{x2, s2}})
        if (!(s <= worst)) worst = s, worst_F = F;
    }
    c.value = worst;
    c.F = worst_F;
    c.margin = c.limit - worst;
    c.met = worst <= c.limit;
    v.criteria.push_back(c);
  }

  {
    Criterion c;
    c.kind = Criterion::Kind::elements;
    c.value = std::numeric_limits<double>::infinity();
    for (const DesignedElement& e : designed_elements(o.elements, o.variant)) {
      if (!(e.value > 0) || !std::isfinite(e.value)) c.failing.push_back(e.name);
      if (!(static_cast<double>(e.value) >= c.value)) c.value = e.value;
    }
    c.limit = 0;
    c.margin = c.value;
    c.met = c.failing.empty();
    v.criteria.push_back(c);
  }

  {
    Criterion c;
    c.kind = Criterion::Kind::kpd;
    c.value = o.KPD;
    c.limit = 1;
    c.margin = std::min(c.value, 1 - c.value);
    c.met = kpd_sane(c.value);
    v.criteria.push_back(c);
  }

  v.meets = std::all_of(v.criteria.begin(), v.criteria.end(), [](const Criterion& c) { return c.met; });
  return v;
}

}  // namespace nk
