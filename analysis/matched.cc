#include "analysis/matched.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "analysis/synthesis_steps.h"
#include "analysis/variant_store.h"
#include "synthesis/third_order.h"

namespace nk {

std::complex<double> input_seen(Complex ZO1, Complex YG) {
  const std::complex<double> Y = 1.0 / std::complex<double>(ZO1.re, ZO1.im) + std::complex<double>(0.0, YG.im);
  return 1.0 / Y;
}

double generator_susceptance(float YG_im, double W, double W1) {
  const double B = YG_im;
  return B >= 0 ? B * (W / W1) : B * (W1 / W);
}

std::complex<double> input_seen(std::complex<double> ZO1, double B) {
  return 1.0 / (1.0 / ZO1 + std::complex<double>(0.0, B));
}

double seen_VSWR(Complex ZO1, Complex YG, double RT) {
  const std::complex<double> Y = 1.0 / std::complex<double>(ZO1.re, ZO1.im) + std::complex<double>(0.0, YG.im);
  // gamma = (Z - RT) / (Z + RT) = (1 - Y RT) / (1 + Y RT)
  const double m = std::abs((1.0 - Y * RT) / (1.0 + Y * RT));
  if (!std::isfinite(m)) return std::numeric_limits<double>::quiet_NaN();
  return m < 1 ? (1 + m) / (1 - m) : std::numeric_limits<double>::infinity();
}

namespace {

constexpr double gamma_of(double VSWR) { return (VSWR - 1) / (VSWR + 1); }
constexpr double refinement_target = 1.00001;  // the VSWR at which the refinement stops
constexpr int refinement_steps = 12;

bool any_parasitic(const DataSet& d) {
  return d.L1 != 0.0f || d.L3 != 0.0f || d.L5 != 0.0f || d.C2 != 0.0f || d.C4 != 0.0f || d.C6 != 0.0f ||
         d.YG.re != 0.0f || d.YG.im != 0.0f;
}

// The designed elements of a design of `variant` (0: second order) in their order.
struct Named {
  const char* name;
  float ElementSet::*member;
};
constexpr Named designed[] = {{"C1", &ElementSet::C1}, {"L2", &ElementSet::L2}, {"C3", &ElementSet::C3},
                              {"L4", &ElementSet::L4}, {"C5", &ElementSet::C5}, {"L6", &ElementSet::L6}};

const char* first_not_above_zero(const ElementSet& e, std::int32_t variant) {
  for (std::int32_t i = 0; i < 2 + variant; ++i) {
    const float v = e.*designed[i].member;
    if (!(v > 0.0f) || !std::isfinite(v)) return designed[i].name;
  }
  return nullptr;
}

// How near a judged design came: the fewer criteria missed the nearer, then the smaller
// MKI / KI2D, then the smaller VSWR. A fault is farthest.
struct Nearness {
  int missed = 0;
  double ki2_ratio = 0.0, VSWR = 0.0;
  bool nearer_than(const Nearness& o) const {
    if (missed != o.missed) return missed < o.missed;
    if (ki2_ratio != o.ki2_ratio) return ki2_ratio < o.ki2_ratio || std::isnan(o.ki2_ratio);
    return VSWR < o.VSWR || (std::isnan(o.VSWR) && !std::isnan(VSWR));
  }
};

class MatchedDesigner {
 public:
  MatchedDesigner(const DataSet& data, const DesignChoices& choices, double vswr_max)
      : limit_(std::min(vswr_max, matched_vswr)), refine_(any_parasitic(data)) {
    result_.data = data;
    result_.choices = choices;
    state_.data = data;
    start_exercise(state_);
  }

  Design run() {
    if (result_.choices.order >= 3 && result_.choices.variant != 0) return run_path(PathStep::third, result_.choices.variant);
    if (result_.choices.order >= 3) {
      take(PathStep::third);
      if (!kept(false)) return finish();
      if (!refine_) return judged_together(false) ? taken() : finish();
      return third() ? taken() : finish();
    }
    if (result_.choices.c1 == DesignChoices::C1::free) {
      take(PathStep::free);
      if (free()) return taken();
    }
    take(PathStep::kept);
    if (!refine_) {
      if (!kept(false, PathStep::kept)) return finish();
      return judged_together(true) ? taken() : finish();
    }
    const bool buildable = kept(true);
    if (result_.outcome.result == DesignOutcome::Result::accepted) return taken();
    if (!buildable) return finish();
    take(PathStep::third);
    return third() ? taken() : finish();
  }

  // One path alone: the free-C1 second order, the kept-C1 second order, or variant `variant` of
  // the third order on the kept-C1 computation (a variant's elements do not depend on those
  // tried before it).
  Design run_path(PathStep step, std::int32_t variant) {
    take(step);
    if (step == PathStep::free) return free() ? taken() : finish();
    if (step == PathStep::kept) {
      kept(true);
      return result_.outcome.result == DesignOutcome::Result::accepted ? taken() : finish();
    }
    if (!kept(false)) return finish();
    if (const char* fault = run_variant(state_, variant)) {
      passed(PathStep::third, variant, PassedOver::fault, fault);
      return finish();
    }
    return judge(PathStep::third, variant, &ElementSet::L2, &ElementSet::C3) ? taken() : finish();
  }

 private:
  void take(PathStep step) { result_.path[static_cast<std::size_t>(result_.path_length++)] = step; }

  // The free-C1 candidate; true when taken.
  bool free() {
    const FreeC1Start start = run_free_c1_start(state_, Method::matched);
    if (start.fault != nullptr) return passed(PathStep::free, 0, PassedOver::fault, start.fault);
    if (start.sd_negative) return passed(PathStep::free, 0, PassedOver::sd_negative, nullptr);
    if (const char* fault = run_free_c1_design(state_)) return passed(PathStep::free, 0, PassedOver::fault, fault);
    designed_C1_ = state_.elements.C1;
    return judge(PathStep::free, 0, &ElementSet::C1, &ElementSet::L2);
  }

  // The kept-C1 computation, and with `candidate` its second-order circuit as a candidate
  // (result accepted when taken). False when no kept-C1 circuit can be built (a fault, or RH2S
  // not above 0), so that no variant can be either.
  bool kept(bool candidate, PathStep step_of_fault = PathStep::third) {
    const KeptC1Design k = run_kept_c1(state_, Method::matched);
    const PathStep step = candidate ? PathStep::kept : step_of_fault;
    if (k.fault != nullptr) {
      passed(step, 0, PassedOver::fault, k.fault);
      return false;
    }
    if (!(k.RH2S.value() > 0.0f)) {
      passed(step, 0, PassedOver::rh2s, nullptr);
      return false;
    }
    designed_C1_ = state_.elements.C1;
    absorb_susceptance();
    if (candidate && judge(PathStep::kept, 0, nullptr, nullptr)) result_.outcome.result = DesignOutcome::Result::accepted;
    return true;
  }

  // Variants 1 to 4 on the kept-C1 computation; true when one is taken.
  bool third() {
    for (std::int32_t n = 1; n <= 4; ++n) {
      if (const char* fault = run_variant(state_, n)) {
        passed(PathStep::third, n, PassedOver::fault, fault);
        continue;
      }
      if (judge(PathStep::third, n, &ElementSet::L2, &ElementSet::C3)) return true;
    }
    return false;
  }

  // Without a refinement, the kept-C1 second order (with `kept_candidate`) and variants 1 to 4
  // judged in order from one batch of evaluations (the ladders side by side are several times
  // faster than one after another); true when one is taken, its elements in the state.
  bool judged_together(bool kept_candidate) {
    const DataSet& d = state_.data;
    const VariantInputs inputs{d.RH, d.Q, d.B, state_.W1, state_.R0, state_.RH2S, state_.L2S};
    ElementSet sets[5];
    const char* faults[5] = {};
    sets[0] = state_.elements;
    for (std::int32_t n = 1; n <= 4; ++n) {
      const VariantDesign v = design_variant(n, inputs);
      sets[n] = sets[n - 1];
      faults[n] = v.fault;
      if (v.fault == nullptr) store_variant(v, sets[n]);
    }
    const float W2 = store(Single(state_.W1) * 2).value();
    LadderCase cases[6];
    std::size_t count = 0;
    // The kept-C1 second order at W1 and 2*W1, every variant at 2*W1 (judge() adds W1 where
    // it decides).
    if (kept_candidate) cases[count++] = {state_.W1, state_.R0, &sets[0], d.RH, d.YG};
    for (std::size_t n = kept_candidate ? 0 : 1; n <= 4; ++n)
      if (faults[n] == nullptr) cases[count++] = {W2, state_.R0, &sets[n], d.RH, d.YG};
    LadderResult x[6];
    evaluate_ladders({cases, count}, {x, count});
    std::size_t at = kept_candidate ? 1 : 0;
    for (std::int32_t n = kept_candidate ? 0 : 1; n <= 4; ++n) {
      const auto k = static_cast<std::size_t>(n);
      if (n == 1 && kept_candidate) take(PathStep::third);
      if (faults[k] != nullptr) {
        passed(PathStep::third, n, PassedOver::fault, faults[k]);
        continue;
      }
      state_.elements = sets[k];
      const bool taken_here =
          judge(n == 0 ? PathStep::kept : PathStep::third, n, nullptr, nullptr, x + at, n == 0 ? x : nullptr);
      at += 1;
      if (taken_here) return true;
    }
    return false;
  }

  // The element set holds the part to buy: the designed C1 less the generator's susceptance.
  void absorb_susceptance() {
    if (state_.data.YG.im == 0.0f) return;
    state_.elements.C1 = store(Single(designed_C1_) - Single(state_.data.YG.im) / Single(state_.W1)).value();
  }

  bool passed(PathStep step, std::int32_t variant, PassedOver why, const char* fault) {
    Evaluation e;
    e.kind = why == PassedOver::fault ? Evaluation::Kind::variant_fault : Evaluation::Kind::check;
    e.step = step;
    e.variant = variant;
    e.passed = why;
    e.fault = fault;
    e.VSWR = std::numeric_limits<double>::quiet_NaN();
    result_.outcome.evaluations.push_back(e);
    if (fault != nullptr) last_fault_ = fault;
    return false;
  }

  // The VSWR at F1 of the element set in the state, and the evaluation there.
  LadderResult at_W1_of(const ElementSet& e) const {
    const DataSet& d = state_.data;
    return evaluate_ladder(state_.W1, state_.R0, e, d.RH, d.YG);
  }

  // Newton's method on the logarithms of the members a and b of the element set (RL2 follows
  // L2); returns the refinement's record.
  Refinement refine(float ElementSet::*a, float ElementSet::*b) {
    const DataSet& d = state_.data;
    ElementSet& e = state_.elements;
    Refinement r;
    r.ran = true;
    r.first = name_of(a);
    r.second = name_of(b);
    const double RT = d.RT;
    const auto residual = [&](const LadderResult& x) {
      return (1.0 / std::complex<double>(x.ZO1.re, x.ZO1.im) + std::complex<double>(0.0, d.YG.im)) * RT - 1.0;
    };
    const auto follow = [&](ElementSet& s) {
      s.RL2 = store(Single(state_.R0) * Single(s.L2)).value();
    };
    LadderResult base = at_W1_of(e);
    std::complex<double> F = residual(base);
    r.VSWR_before = seen_VSWR(base.ZO1, d.YG, RT);
    const double target = gamma_of(refinement_target);
    const auto size = [](std::complex<double> f) { return std::sqrt(f.real() * f.real() + f.imag() * f.imag()); };
    const auto gamma = [&size](std::complex<double> f) { return size(f / (2.0 + f)); };  // f = Y RT - 1
    while (r.iterations < refinement_steps && std::isfinite(size(F)) && gamma(F) > target) {
      if (!(e.*a > 0.0f) || !(e.*b > 0.0f)) break;
      // The Jacobian by forward differences in the relative changes, the two ladders at once.
      // (Only the basic operations and sqrt, rounded as IEEE 754 prescribes: the same iterates
      // in every build, WebAssembly too.)
      constexpr double h = 1.0 / 4096;
      ElementSet sa = e, sb = e;
      sa.*a = static_cast<float>(static_cast<double>(e.*a) * (1 + h));
      sb.*b = static_cast<float>(static_cast<double>(e.*b) * (1 + h));
      follow(sa);
      follow(sb);
      const LadderCase cases[2] = {{state_.W1, state_.R0, &sa, d.RH, d.YG}, {state_.W1, state_.R0, &sb, d.RH, d.YG}};
      LadderResult out[2];
      evaluate_ladders(cases, out);
      const double ha = static_cast<double>(sa.*a) / static_cast<double>(e.*a) - 1;
      const double hb = static_cast<double>(sb.*b) / static_cast<double>(e.*b) - 1;
      const std::complex<double> Ja = (residual(out[0]) - F) / ha, Jb = (residual(out[1]) - F) / hb;
      // Solve [Re Ja Re Jb; Im Ja Im Jb] [da db] = -[Re F; Im F].
      const double det = Ja.real() * Jb.imag() - Jb.real() * Ja.imag();
      if (!std::isfinite(det) || det == 0.0) break;
      double da = -(F.real() * Jb.imag() - Jb.real() * F.imag()) / det;
      double db = -(Ja.real() * F.imag() - F.real() * Ja.imag()) / det;
      const double largest = std::max(std::fabs(da), std::fabs(db));
      if (largest > 0.5) {  // at most half the value a step: the values stay above 0
        da *= 0.5 / largest;
        db *= 0.5 / largest;
      }
      bool lowered = false;
      for (int halving = 0; halving < 6 && !lowered; ++halving, da /= 2, db /= 2) {
        ElementSet next = e;
        next.*a = static_cast<float>(static_cast<double>(e.*a) * (1 + da));
        next.*b = static_cast<float>(static_cast<double>(e.*b) * (1 + db));
        follow(next);
        const LadderResult x = at_W1_of(next);
        const std::complex<double> G = residual(x);
        if (size(G) < size(F)) {
          e = next;
          base = x;
          F = G;
          lowered = true;
        }
      }
      if (!lowered) break;
      ++r.iterations;
    }
    r.VSWR_after = seen_VSWR(base.ZO1, d.YG, RT);
    r.converged = r.VSWR_after <= matched_vswr;
    return r;
  }

  static const char* name_of(float ElementSet::*m) {
    for (const Named& n : designed)
      if (n.member == m) return n.name;
    return "";
  }

  // Judges the element set in the state as the design of `step` and `variant`, refining a and b
  // first when there are parasitics; true when taken.
  // `at_2W1` (and `at_W1`): the evaluations already made (no refinement then). A closed-form
  // design presents RT by construction, so its evaluation at W1 (the costlier one: its input is
  // RT to the last bits, which the fast path of the evaluation rarely decides) is made only for
  // a design that meets KI2D with its elements above 0; a refined design and the kept-C1 second
  // order (which presents RT only at RH = RH2S) are always evaluated there. A check without it
  // has no VSWR and KPD (NaN).
  bool judge(PathStep step, std::int32_t variant, float ElementSet::*a, float ElementSet::*b,
             const LadderResult* at_2W1 = nullptr, const LadderResult* at_W1 = nullptr) {
    const DataSet& d = state_.data;
    if (step == PathStep::free) absorb_susceptance();
    Refinement refinement;
    if (refine_ && a != nullptr) refinement = refine(a, b);
    const bool W1_first = refinement.ran || step == PathStep::kept;

    const float W2 = store(Single(state_.W1) * 2).value();
    LadderResult x[2];
    bool have_W1 = false;
    if (at_2W1 != nullptr) {
      x[1] = *at_2W1;
      if (at_W1 != nullptr) {
        x[0] = *at_W1;
        have_W1 = true;
      }
    } else if (W1_first) {
      const LadderCase cases[2] = {{state_.W1, state_.R0, &state_.elements, d.RH, d.YG},
                                   {W2, state_.R0, &state_.elements, d.RH, d.YG}};
      evaluate_ladders(cases, x);
      have_W1 = true;
    } else {
      x[1] = evaluate_ladder(W2, state_.R0, state_.elements, d.RH, d.YG);
    }
    const char* element = first_not_above_zero(state_.elements, variant);
    const bool elements_fine = element == nullptr;
    const bool ki2_fine = x[1].fault == nullptr && Single(d.KI2D) - Single(x[1].MKI) >= 0;
    if (!have_W1 && (W1_first || (elements_fine && ki2_fine))) {
      x[0] = at_W1_of(state_.elements);
      have_W1 = true;
    }
    Evaluation e;
    e.kind = Evaluation::Kind::check;
    e.step = step;
    e.variant = variant;
    e.MKI = x[1].MKI;
    e.VSWR = have_W1 ? seen_VSWR(x[0].ZO1, d.YG, d.RT) : std::numeric_limits<double>::quiet_NaN();
    e.KPD = have_W1 ? efficiency(x[0], d.RH) : std::numeric_limits<float>::quiet_NaN();
    e.iterations = refinement.ran ? refinement.iterations : -1;
    Nearness near;
    near.ki2_ratio = static_cast<double>(e.MKI) / static_cast<double>(d.KI2D);
    near.VSWR = e.VSWR;
    const bool converged = !refinement.ran || refinement.converged;
    const bool matched = !have_W1 || e.VSWR <= limit_;
    const bool kpd_fine = !have_W1 || (e.KPD > 0.0f && e.KPD <= 1.0f);
    near.missed = !elements_fine + !(converged && matched) + !kpd_fine + !ki2_fine;
    const char* fault = have_W1 && x[0].fault != nullptr ? x[0].fault : x[1].fault;
    if (fault != nullptr) {
      e.passed = PassedOver::fault;
      e.fault = fault;
      last_fault_ = e.fault;
    } else if (!elements_fine) {
      e.passed = PassedOver::element;
      e.element = element;
    } else if (!converged) {
      e.passed = PassedOver::refinement;
    } else if (!matched) {
      e.passed = PassedOver::match;
    } else if (!kpd_fine) {
      e.passed = PassedOver::kpd;
    } else if (!ki2_fine) {
      e.passed = PassedOver::ki2;
    }
    if (x[1].fault == nullptr) {
      have_MKI_ = true;
      result_.outcome.last_MKI = e.MKI;
    }
    result_.outcome.evaluations.push_back(e);
    if (e.passed != PassedOver::fault && (!closest_ || near.nearer_than(nearest_))) {
      nearest_ = near;
      closest_ = Candidate{step, variant, state_.elements, e.MKI, e.VSWR, e.KPD, e.passed};
    }
    if (e.passed != PassedOver::no) return false;
    result_.refinement = refinement;
    result_.C1_designed = store(Single(state_.elements.C1) + Single(d.YG.im) / Single(state_.W1)).value();
    if (d.YG.im == 0.0f) result_.C1_designed = state_.elements.C1;
    taken_variant_ = variant;
    taken_at_W1_ = x[0];
    return true;
  }

  Design taken() {
    DesignOutcome& o = result_.outcome;
    complete_design(state_, taken_variant_, o, &taken_at_W1_);
    if (o.result == DesignOutcome::Result::accepted) {
      const double G = state_.data.YG.re;
      const std::complex<double> Y = 1.0 / std::complex<double>(o.at_W1.ZO1.re, o.at_W1.ZO1.im);
      result_.generator_share = G == 0 ? 0.0 : G / (G + Y.real());
    }
    return copy_state();
  }

  // No design taken: infeasible when a design was judged (the closest is given), else the
  // fault that ended the last one.
  Design finish() {
    DesignOutcome& o = result_.outcome;
    if (have_MKI_ || last_fault_ == nullptr) {
      o.result = DesignOutcome::Result::ki2_not_met;
      if (closest_ && std::isnan(closest_->VSWR)) {  // judged without its evaluation at W1
        const LadderResult x = at_W1_of(closest_->elements);
        closest_->VSWR = seen_VSWR(x.ZO1, state_.data.YG, state_.data.RT);
        closest_->KPD = efficiency(x, state_.data.RH);
      }
      result_.closest = closest_;
    } else {
      o.result = DesignOutcome::Result::fault;
      o.fault = last_fault_;
      o.design_frequency_evaluated = false;
    }
    o.elements = state_.elements;
    return copy_state();
  }

  Design copy_state() {
    take_run_values(result_, state_);
    return std::move(result_);
  }

  RunState state_;
  Design result_;
  double limit_;
  bool refine_;
  float designed_C1_ = 0.0f;
  std::int32_t taken_variant_ = 0;
  LadderResult taken_at_W1_;
  bool have_MKI_ = false;
  const char* last_fault_ = nullptr;
  std::optional<Candidate> closest_;
  Nearness nearest_;
};

}  // namespace

Design design_matched(const DataSet& data, const DesignChoices& choices, double vswr_max) {
  return MatchedDesigner(data, choices, vswr_max).run();
}

Design design_matched_path(const DataSet& data, double vswr_max, PathStep step, std::int32_t variant) {
  DesignChoices choices;
  choices.order = step == PathStep::third ? 3 : 2;
  choices.c1 = step == PathStep::free ? DesignChoices::C1::free : DesignChoices::C1::fixed;
  if (step != PathStep::third) variant = 0;
  if (step == PathStep::third && (variant < 1 || variant > 4)) variant = 1;
  choices.variant = variant;
  return MatchedDesigner(data, choices, vswr_max).run_path(step, variant);
}

}  // namespace nk

namespace nk {
namespace {

struct Choice {
  const char* name;
  float DataSet::*member;
};

bool judged_variant_3(const Design& d) {
  for (const Evaluation& e : d.outcome.evaluations)
    if (e.step == PathStep::third && e.variant == 3) return true;
  return false;
}

}  // namespace

std::vector<MeetingValue> meeting_values(const Design& not_met, double vswr_max, const MeetsTest& meets) {
  const auto test = [&](const Design& d) {
    return meets ? meets(d) : d.outcome.result == DesignOutcome::Result::accepted;
  };
  std::vector<Choice> choices;
  if (not_met.took(PathStep::kept) || not_met.took(PathStep::third)) choices.push_back({"C1D", &DataSet::C1D});
  if (judged_variant_3(not_met)) choices.push_back({"B", &DataSet::B});

  std::vector<MeetingValue> out;
  for (const Choice& c : choices) {
    MeetingValue m;
    m.name = c.name;
    const float given = not_met.data.*c.member;
    m.given = given;
    DataSet d = not_met.data;
    const auto at = [&](double value, Design* kept) {
      d.*c.member = static_cast<float>(value);
      Design r = design(d, not_met.choices, vswr_max);
      const bool ok = test(r);
      if (ok && kept != nullptr) *kept = std::move(r);
      return ok;
    };
    if (!(given > 0.0f) || !std::isfinite(given)) {
      out.push_back(m);
      continue;
    }
    constexpr int steps = 27;  // 2^(27/4) > 100
    // given * 2^(k/4): the power of two exact, its quarter powers as constants (no libm: the
    // same values in every build).
    const auto grid = [given](int k) {
      constexpr double quarter[4] = {1.0, 1.189207115002721, 1.4142135623730951, 1.681792830507429};
      const int whole = k >= 0 ? k / 4 : -((-k + 3) / 4);
      return std::ldexp(static_cast<double>(given) * quarter[k - 4 * whole], whole);
    };
    int found_k = 0;
    for (int i = 1; i <= steps && found_k == 0; ++i) {
      for (const int k : {i, -i}) {
        if (at(grid(k), nullptr)) {
          found_k = k;
          break;
        }
      }
    }
    if (found_k != 0) {
      // Bisection, by geometric means, between the neighbour towards the given value (not met)
      // and the point that meets, to a ratio of 1 + 1e-6.
      double outside = grid(found_k - (found_k > 0 ? 1 : -1));
      double inside = grid(found_k);
      Design taken;
      at(inside, &taken);
      while (std::max(inside / outside, outside / inside) > 1 + 1e-6) {
        const double middle = std::sqrt(inside * outside);
        Design r;
        if (at(middle, &r)) {
          inside = middle;
          taken = std::move(r);
        } else {
          outside = middle;
        }
      }
      m.found = true;
      m.at_least = found_k > 0;
      m.value = taken.data.*c.member;
      m.step = taken.order() == 3 ? PathStep::third : taken.took(PathStep::kept) ? PathStep::kept : PathStep::free;
      m.variant = taken.outcome.variant;
    }
    out.push_back(m);
  }
  return out;
}

}  // namespace nk
