#include "parts/standard.h"

#include <cmath>

#include "numeric/rule.h"
#include "rf/network.h"

namespace nk::parts {
namespace {

StandardDesign finish(const Design& d, SeriesChoice series, const ElementSet& e) {
  StandardDesign s;
  s.series = series;
  s.elements = e;
  s.figures = evaluate_circuit(d, e);
  s.table = table_of(d, e);
  s.S21 = ladder_s_parameters(e, d.R0, d.data.F1, d.data.RT, d.data.RH).S21;
  return s;
}

// Orders two candidates: true when `a` is better than `b` (finite VSWR before non-finite,
// then the least VSWR, then the higher KPD).
bool better(const CircuitFigures& a, const CircuitFigures& b) {
  const double va = a.input.VSWR, vb = b.input.VSWR;
  const bool fa = !std::isnan(va), fb = !std::isnan(vb);
  if (fa != fb) return fa;
  if (!fa) return false;
  if (va != vb) return va < vb;
  const bool ka = std::isfinite(a.KPD), kb = std::isfinite(b.KPD);
  if (ka != kb) return ka;
  return ka && a.KPD > b.KPD;
}

}  // namespace

Outcome<ElementSet> designed_circuit(const Design& d) {
  using Result = DesignOutcome::Result;
  if (d.outcome.result == Result::fault)
    return Outcome<ElementSet>::fail(std::string("the design has no circuit to build from parts: ") +
                                     (d.outcome.fault != nullptr ? d.outcome.fault : "?") + " is not defined");
  return Outcome<ElementSet>::ok(d.outcome.elements);
}

void set_part(ElementSet& e, Part part, float value, float R0) {
  float& v = value_of(e, part);
  if (v == value) return;
  v = value;
  if (!is_capacitor(part)) loss_of(e, part) = store(static_cast<ext>(R0) * value).value();
}

Outcome<StandardDesign> round_to_standard(const Design& d, SeriesChoice series) {
  const Outcome<ElementSet> base = designed_circuit(d);
  if (!base) return Outcome<StandardDesign>::fail(base.error);
  ElementSet e = *base;
  const UsedParts used = used_parts(e);
  for (int i = 0; i < used.count; ++i) {
    const Part p = used.parts[static_cast<std::size_t>(i)];
    set_part(e, p, nearest(value_of(e, p), series.of(p)), d.R0);
  }
  return Outcome<StandardDesign>::ok(finish(d, series, e));
}

const char* side_name(Side side) {
  switch (side) {
    case Side::nearest:
      return "nearest";
    case Side::lower:
      return "lower";
    case Side::upper:
      return "upper";
  }
  return "";
}

std::string sides_asked(const SideChoice& sides) {
  std::string out;
  for (const Part p : designed_parts)
    if (const Side side = sides[static_cast<std::size_t>(p)]; side != Side::nearest)
      out += std::string(out.empty() ? "" : ", ") + part_name(p) + " " + side_name(side);
  return out;
}

Outcome<StandardDesign> chosen_standard(const Design& d, SeriesChoice series, const SideChoice& sides) {
  const Outcome<ElementSet> base = designed_circuit(d);
  if (!base) return Outcome<StandardDesign>::fail(base.error);
  ElementSet e = *base;
  const UsedParts used = used_parts(e);
  for (int i = 0; i < used.count; ++i) {
    const Part p = used.parts[static_cast<std::size_t>(i)];
    const float x = value_of(e, p);
    const Neighbours n = neighbours(x, series.of(p));
    const Side side = sides[static_cast<std::size_t>(p)];
    set_part(e, p, side == Side::lower ? n.lower : side == Side::upper ? n.upper : nearest(x, series.of(p)), d.R0);
  }
  StandardDesign s = finish(d, series, e);
  s.sides = sides;
  return Outcome<StandardDesign>::ok(s);
}

Outcome<StandardDesign> best_standard(const Design& d, SeriesChoice series) {
  const Outcome<ElementSet> base = designed_circuit(d);
  if (!base) return Outcome<StandardDesign>::fail(base.error);
  const UsedParts used = used_parts(*base);
  std::array<Neighbours, 6> choices{};
  for (int i = 0; i < used.count; ++i) {
    const Part p = used.parts[static_cast<std::size_t>(i)];
    choices[static_cast<std::size_t>(i)] = neighbours(value_of(*base, p), series.of(p));
  }

  bool have = false, have_meeting = false;
  ElementSet chosen = *base;
  CircuitFigures chosen_figures;
  std::int32_t combinations = 0;
  for (unsigned mask = 0; mask < (1u << used.count); ++mask) {
    // A part with one value (lower == upper) is tried once: skip the masks that repeat it.
    bool repeat = false;
    for (int i = 0; i < used.count; ++i) {
      const Neighbours n = choices[static_cast<std::size_t>(i)];
      if ((mask >> i & 1u) != 0 && n.lower == n.upper) repeat = true;
    }
    if (repeat) continue;
    ++combinations;
    ElementSet e = *base;
    for (int i = 0; i < used.count; ++i) {
      const Neighbours n = choices[static_cast<std::size_t>(i)];
      set_part(e, used.parts[static_cast<std::size_t>(i)], (mask >> i & 1u) != 0 ? n.upper : n.lower, d.R0);
    }
    const CircuitFigures f = evaluate_circuit(d, e);
    const bool take =
        !have || (f.meets_KI2D && !have_meeting) || (f.meets_KI2D == have_meeting && better(f, chosen_figures));
    if (take) {
      have = true;
      have_meeting = f.meets_KI2D;
      chosen = e;
      chosen_figures = f;
    }
  }
  StandardDesign s = finish(d, series, chosen);
  s.best = true;
  s.any_meets = have_meeting;
  s.combinations = combinations;
  return Outcome<StandardDesign>::ok(s);
}

Outcome<Nominal> tolerance_nominal(const Design& d, const StandardDesign* rounded) {
  const bool matched = d.choices.method == Method::matched;
  if (rounded != nullptr) return Outcome<Nominal>::ok({d.data, d.W1, d.R0, rounded->elements, matched});
  const Outcome<ElementSet> base = designed_circuit(d);
  if (!base) return Outcome<Nominal>::fail(base.error);
  return Outcome<Nominal>::ok({d.data, d.W1, d.R0, *base, matched});
}

}  // namespace nk::parts
