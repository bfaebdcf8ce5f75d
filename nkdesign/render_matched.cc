// What the matched method adds to a report: why each design was passed over, the refinement,
// the generator's share, the closest design and the values that would meet, in JSON and text.
// A design of the legacy method has none of it (its JSON and text are those of before).
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/matched.h"
#include "nkdesign/render.h"
#include "units/si.h"

namespace nk::nkdesign {
namespace {

// VSWR with the digits that tell 1.0001 from 1.
std::string vswr_figure(double x) {
  // The change of format comes at 1.01: 1.0001 prints as 1.000100, while 1.25 takes the
  // three-digit form and prints as 1.25. Infinity and NaN are turned into a word before either
  // format is tried.
  if (!std::isfinite(x)) return "undefined";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, x < 1.01 ? "%.6f" : "%#.3g", x);
  return buffer;
}


// The design a check judged, as the text names it.
std::string steps(std::int32_t n) { return std::to_string(n) + (n == 1 ? " Newton step" : " Newton steps"); }

// The second order needs no number, since its two designs differ in whether C1 is free or kept.
// The third order is told apart by its variant, with 0 worded as the kept-C1 circuit.
std::string design_name(const Evaluation& e) {
  if (e.step == PathStep::third) return e.variant == 0 ? "the kept-C1 circuit of the third order" : "variant " + std::to_string(e.variant);
  return e.step == PathStep::free ? "the free-C1 design" : "the kept-C1 second order";
}

}  // namespace

// These strings become the JSON value of "passed", so renaming one changes the output. The switch
// has no default: an enumerator added without a case would end at the last return and look like a
// design that was not passed over.
const char* passed_over_name(PassedOver p) {
  switch (p) {
    case PassedOver::no:
      return nullptr;
    case PassedOver::fault:
      return "fault";
    case PassedOver::sd_negative:
      return "sd_negative";
    case PassedOver::rh2s:
      return "rh2s";
    case PassedOver::element:
      return "element";
    case PassedOver::refinement:
      return "refinement";
    case PassedOver::match:
      return "match";
    case PassedOver::kpd:
      return "kpd";
    case PassedOver::ki2:
      return "ki2";
  }
  return nullptr;
}

// Returns one phrase without indent or line end; text_matched adds both. The evaluation gives the
// reason and the figures reached, the report gives the limits they are set against, so the two
// must belong to the same data set.
std::string passed_over_text(const Evaluation& e, const Report& r) {
  const DataSet& d = r.data;
  std::string name = design_name(e);
  switch (e.passed) {
    case PassedOver::no:
      return name + " taken";
    case PassedOver::fault:
      return name + ": " + std::string(e.fault == nullptr ? "a value" : e.fault) + " is not defined";
    case PassedOver::sd_negative:
      return name + ": none exists (SD is negative: RH " + format_si(d.RH, "Ω") + " is above RT)";
    case PassedOver::rh2s:
      return name + ": RH2S " + format_si(r.design.RH2S, "Ω") +
             " is not above 0 (u = W1*C1D*RT is not between 1/Q and Q), so no kept-C1 design can be built";
    case PassedOver::element: {
      std::string why = name + ": " + std::string(e.element) + " is not above 0";
      // Im(YG)/W1 is a capacitance already standing at node 1: 0.01 S at W1 = 1e8 rad/s is 100 pF.
      // The remark is added for a positive Im(YG), since a zero or negative one takes nothing away
      // from the C1 left to buy.
      if (std::string_view(e.element) == "C1" && d.YG.im > 0.0f)
        why += " (the generator's own capacitance Im(YG)/W1 = " +
               format_si(static_cast<double>(d.YG.im) / static_cast<double>(r.design.W1), "F") +
               " is at least the designed shunt at node 1)";
      return why;
    }
    case PassedOver::refinement:
      return name + ": the refinement for the parasitics and YG did not converge (VSWR " + vswr_figure(e.VSWR) +
             " after " + steps(e.iterations) + ")";
    case PassedOver::match: {
      std::string why = name + ": VSWR at F1 " + vswr_figure(e.VSWR) + " against RT";
      // A kept second-order design has no free element to bring its input to RT, so its mismatch
      // is explained by RH differing from RH2S. For the other steps the VSWR alone is given.
      if (e.step == PathStep::kept)
        why += " (its one designed element, L2, is not adjusted to RH " + format_si(d.RH, "Ω") +
               "; it presents RT only at RH = RH2S = " + format_si(r.design.RH2S, "Ω") + ")";
      return why;
    }
    case PassedOver::kpd:
      return name + ": KPD " + figure(e.KPD) + " is not in (0, 1]";
    case PassedOver::ki2:
      return name + ": MKI " + figure(e.MKI) + " at 2·F1 is above KI2D " + figure(d.KI2D);
  }
  return name;
}

// Writes one complete object, with the same keys whatever became of the design; a figure that was
// not obtained is null, so it cannot be read as a real zero.
void write_matched_check(json::Writer& w, const Evaluation& e) {
  w.begin_object().member("step", step_name(e.step)).member("variant", e.variant);
  w.member("passed", passed_over_name(e.passed));
  // MKI of every design evaluated at 2*F1; VSWR and KPD of those evaluated at F1 too.
  const bool evaluated = e.kind == Evaluation::Kind::check && e.fault == nullptr &&
                         e.passed != PassedOver::sd_negative && e.passed != PassedOver::rh2s;
  if (evaluated)
    w.member("MKI", e.MKI);
  else
    w.key("MKI").null();
  // A non-finite VSWR also turns KPD to null, even where MKI has been written as a number: the two
  // are written or withheld together.
  if (evaluated && std::isfinite(e.VSWR))
    w.member("VSWR", e.VSWR).member("KPD", e.KPD);
  else
    w.key("VSWR").null().key("KPD").null();
  w.member("element", e.element);
  w.member("fault", e.fault);
  // A negative count marks an evaluation without a number of steps; 0 is a real count and is
  // written as such.
  if (e.iterations >= 0)
    w.member("iterations", e.iterations);
  else
    w.key("iterations").null();
  w.end_object();
}

// Adds members to an object the caller has already opened and must close. Every key appears on
// every path, holding null or an empty array when there is nothing to tell.
void write_matched(json::Writer& w, const Report& r) {
  const Design& d = r.design;
  w.member("method", "matched");
  w.key("refinement");
  // Having run is not enough: the refinement is reported for an accepted design, and null stands
  // for the other cases.
  if (r.accepted() && d.refinement.ran) {
    const Refinement& f = d.refinement;
    w.begin_object().key("elements").begin_array().value(f.first).value(f.second).end_array();
    w.member("iterations", f.iterations).member("converged", f.converged);
    w.member("VSWR_before", f.VSWR_before).member("VSWR_after", f.VSWR_after).end_object();
  } else {
    w.null();
  }
  w.key("generator");
  if (r.accepted()) {
    // C1_designed is the whole shunt capacitance at node 1, C1_part what remains to be bought once
    // the generator's own share is taken off. The power share is a fraction here, whereas the text
    // shows it in percent.
    w.begin_object().member("C1_designed", d.C1_designed).member("C1_part", d.outcome.elements.C1);
    w.member("conductance", d.data.YG.re).member("power_share", d.generator_share).end_object();
  } else {
    w.null();
  }
  w.key("closest");
  if (d.closest) {
    const Candidate& c = *d.closest;
    w.begin_object().member("step", step_name(c.step)).member("variant", c.variant);
    w.member("passed", passed_over_name(c.passed));
    w.member("MKI", c.MKI).member("VSWR", c.VSWR).member("KPD", c.KPD);
    w.key("elements");
    write_elements(w, c.elements);
    w.end_object();
  } else {
    w.null();
  }
  w.key("would_meet").begin_array();
  for (const MeetingValue& m : r.would_meet) {
    w.begin_object().member("name", m.name).member("given", m.given);
    // When no value was found, the name and the given value still stand and the four result keys
    // are null, so both kinds of entry have the same shape.
    if (m.found) {
      w.member("at_least", m.at_least).member("value", m.value);
      w.member("step", step_name(m.step)).member("variant", m.variant);
    } else {
      w.key("at_least").null().key("value").null().key("step").null().key("variant").null();
    }
    w.end_object();
  }
  w.end_array();
}

void text_matched(std::string& out, const Report& r) {
  const Design& d = r.design;
  out += "  Method: matched (W1 = 2π·F1; every design taken presents RT at F1)\n";
  // This runs before the test for acceptance, so an accepted report also lists the designs tried
  // and rejected on the way.
  for (const Evaluation& e : d.outcome.evaluations)
    if (e.passed != PassedOver::no) out += "  Passed over: " + passed_over_text(e, r) + "\n";
  if (r.accepted()) {
    if (d.refinement.ran) {
      const Refinement& f = d.refinement;
      out += "  Refined " + std::string(f.first) + " and " + f.second + " for the parasitics and YG: " +
             steps(f.iterations) + ", VSWR " + vswr_figure(f.VSWR_before) + " → " +
             vswr_figure(f.VSWR_after) + "\n";
    }
    if (d.data.YG.re != 0.0f || d.data.YG.im != 0.0f) {
      out += "  Generator: the shunt at node 1 is C1 " + format_si(d.C1_designed, "F") + ", of which the part to buy is " +
             format_si(d.outcome.elements.C1, "F") + "; Re(YG) " + format_si(d.data.YG.re, "S") + " takes " +
             figure(100 * d.generator_share) + " % of the power\n";
    }
    // The closest design and the values that would meet are printed for a report without an
    // accepted design; the JSON writer makes no such distinction.
    return;
  }
  if (d.closest) {
    const Candidate& c = *d.closest;
    const std::string which = c.step == PathStep::third   ? "third order, variant " + std::to_string(c.variant)
                              : c.step == PathStep::kept ? std::string("second order, C1 kept")
                                                          : std::string("second order, C1 free");
    out += "  Closest: " + which + ": MKI " + figure(c.MKI) + " at 2·F1 (KI2D " + figure(d.data.KI2D) + "), VSWR " +
           vswr_figure(c.VSWR) + ", KPD " + figure(c.KPD) + "\n";
    out += "    C1 " + format_si(c.elements.C1, "F") + ", L2 " + format_si(c.elements.L2, "H");
    // Each variant adds one element to the one before it: 0 prints C1 and L2 alone, 2 goes on to
    // C3 and L4, and 4 prints all six.
    if (c.variant >= 1) out += ", C3 " + format_si(c.elements.C3, "F");
    if (c.variant >= 2) out += ", L4 " + format_si(c.elements.L4, "H");
    if (c.variant >= 3) out += ", C5 " + format_si(c.elements.C5, "F");
    if (c.variant >= 4) out += ", L6 " + format_si(c.elements.L6, "H");
    out += "\n";
  }
  for (const MeetingValue& m : r.would_meet) {
    const std::string_view name(m.name);
    // C1D is the one name here that carries a unit; the values of the others are printed as plain
    // figures.
    const auto value = [&](float x) { return name == "C1D" ? format_si(x, "F") : figure(x); };
    if (m.found) {
      out += "  Met with " + std::string(name) + (m.at_least ? " ≥ " : " ≤ ") + value(m.value) + " (given " +
             value(m.given) + "; " + (m.step == PathStep::third ? "variant " + std::to_string(m.variant) : "second order") +
             ")\n";
    } else {
      // The range named is a factor of 100 to each side of the given value: a given 0.1 reads
      // "from 0.00100 to 10.0".
      out += "  Not met along " + std::string(name) + " from " + value(m.given / 100) + " to " + value(m.given * 100) +
             "\n";
    }
  }
}

}  // namespace nk::nkdesign
