#include "search/search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "analysis/matched.h"
#include "jobs/pool.h"
#include "parts/circuit.h"
#include "rf/stress.h"

namespace nk {
namespace {

double minus_inf() { return -std::numeric_limits<double>::infinity(); }

// The bits of the fifteen members of an element set: two sets are one circuit when these are
// equal.
using ElementBits = std::array<std::uint32_t, 15>;
ElementBits bits_of(const ElementSet& e) {
  const float members[] = {e.C1, e.L1, e.L2, e.RL2, e.C2, e.C3, e.L3, e.L4, e.RL4, e.C4, e.C5, e.L5, e.L6, e.RL6, e.C6};
  ElementBits out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::bit_cast<std::uint32_t>(members[i]);
  return out;
}

// One point of the search: a design and every circuit made from it.
struct Point {
  std::vector<SearchCandidate> circuits;
  std::uint64_t designs = 0;
  std::uint64_t judged = 0;  // circuits judged on the way here
};

double worst_of(const Verdict& v, bool harmonics_only) {
  double w = std::numeric_limits<double>::infinity();
  bool any = false;
  for (const Criterion& c : v.criteria) {
    if (harmonics_only && c.kind != Criterion::Kind::ki2d && c.kind != Criterion::Kind::harmonic) continue;
    any = true;
    const double m = std::isnan(c.margin) || !std::isfinite(c.value) ? minus_inf() : c.margin;
    w = std::min(w, m);
  }
  return any ? w : minus_inf();
}

double objective_of(const SearchCandidate& c, Objective o) {
  switch (o) {
    case Objective::efficiency:
      return c.efficiency;
    case Objective::parts:
      return c.parts;
    case Objective::margin:
      return c.margin_dB;
    case Objective::yield:
      return c.yield ? *c.yield : minus_inf();
  }
  return 0.0;
}

// True when a is better than b (the ranking of the search).
bool better(const SearchCandidate& a, const SearchCandidate& b, Objective o) {
  if (a.meets != b.meets) return a.meets;
  const auto num = [](double x) { return std::isnan(x) ? minus_inf() : x; };
  if (!a.meets) {
    if (a.verdict.designed != b.verdict.designed) return a.verdict.designed;
    if (a.missed != b.missed) return a.missed < b.missed;
    // Met but for a least yield: the nearest to it first.
    if (a.yield.has_value() != b.yield.has_value()) return a.yield.has_value();
    if (a.yield && *a.yield != *b.yield) return *a.yield > *b.yield;
    return num(a.worst_margin) > num(b.worst_margin);
  }
  if (o == Objective::yield && a.yield.has_value() != b.yield.has_value()) return a.yield.has_value();
  const double fa = num(objective_of(a, o)), fb = num(objective_of(b, o));
  if (fa != fb) return o == Objective::parts ? fa < fb : fa > fb;
  return num(a.efficiency) > num(b.efficiency);
}

// The score a continuous choice is refined by: meets first, then the objective's figure
// (margin for the yield), then efficiency; the closest by the worst margin.
struct Score {
  bool meets = false;
  double first = minus_inf(), second = minus_inf();
  bool operator>(const Score& o) const {
    if (meets != o.meets) return meets;
    if (first != o.first) return first > o.first;
    return second > o.second;
  }
};

Score score_of(const Point& p, Objective o) {
  Score best;
  const auto num = [](double x) { return std::isnan(x) ? minus_inf() : x; };
  for (const SearchCandidate& c : p.circuits) {
    Score s;
    s.meets = c.meets;
    if (!c.meets) {
      s.first = c.verdict.designed ? num(c.worst_margin) - 1e6 * c.missed : minus_inf();
    } else if (o == Objective::parts) {
      s.first = -c.parts;
      s.second = num(c.efficiency);
    } else if (o == Objective::margin || o == Objective::yield) {
      s.first = num(c.margin_dB);
      s.second = num(c.efficiency);
    } else {
      s.first = num(c.efficiency);
    }
    if (s > best) best = s;
  }
  return best;
}

struct Job {
  Method method;
  PathStep step;
  std::int32_t variant;
  std::optional<float> C1D;  // a member of the series: fixed
};

class Searcher {
 public:
  // `ran(n)`: called (from any thread) as n steps of the screening are done (screening_runs
  // of them for each discrete choice in all).
  Searcher(const DataSet& task, const Requirements& r, const SearchSpace& s, std::function<void(std::size_t)> ran)
      : task_(task), req_(r), space_(s), ran_(std::move(ran)) {}

  // The continuous choices one discrete choice has free, and whether its yield is screened.
  struct Free {
    bool C1D = false, B = false, screened = false;
  };
  Free free_of(const Job& job) const {
    const bool uses_B = job.step == PathStep::third && job.variant == 3;
    Free f;
    f.C1D = job.step != PathStep::free && !job.C1D && space_.C1D.has_value();
    f.B = uses_B && space_.B.has_value();
    f.screened = space_.tolerance && (space_.yield_min || space_.objective == Objective::yield) && (f.C1D || f.B);
    return f;
  }
  // The tolerance runs of a discrete choice's screening, at most: the grids through the best
  // point, the best point itself and the bisection.
  std::size_t screening_runs(const Job& job) const {
    const Free f = free_of(job);
    if (!f.screened) return 0;
    return (f.C1D ? log_grid(*space_.C1D, space_.grid_per_decade).size() : 0) +
           (f.B ? log_grid(*space_.B, space_.grid_per_decade).size() : 0) + 1 + bisection_steps;
  }

  // The circuits of one design.
  Point point(const Job& job, float C1D, float B) const {
    DataSet d = task_;
    d.C1D = C1D;
    d.B = B;
    Design design;
    if (job.method == Method::matched) {
      design = design_matched_path(d, req_.vswr_max, job.step, job.variant);
    } else {
      DesignChoices ch;
      ch.method = Method::legacy;
      ch.order = job.step == PathStep::third ? 3 : 2;
      ch.c1 = job.step == PathStep::free ? DesignChoices::C1::free : DesignChoices::C1::fixed;
      ch.variant = job.step == PathStep::third ? job.variant : 0;
      design = nk::design(d, ch);
    }
    Point p;
    p.designs = 1;
    const auto shared = std::make_shared<const Design>(std::move(design));
    const Design& D = *shared;
    SearchChoices choices;
    choices.method = job.method;
    choices.step = job.step;
    choices.asked = job.step;
    choices.C1D = C1D;
    choices.B = B;
    const bool taken = D.outcome.result == DesignOutcome::Result::accepted;
    choices.variant = taken ? D.outcome.variant : job.variant;
    if (job.method == Method::legacy && taken && D.order() == 3) choices.step = PathStep::third;
    if (!taken) {
      // The closest circuit the method judged, as the reason it is not met.
      SearchCandidate c;
      c.choices = choices;
      c.design = shared;
      if (D.closest) {
        c.elements = D.closest->elements;
        const Design circuit = parts::with_circuit(D, c.elements);
        c.verdict = judge(circuit, req_);
        c.verdict.meets = false;
        fill(c, D);
        p.judged = 1;
      } else {
        // No circuit: no figures.
        c.worst_margin = minus_inf();
        c.efficiency = std::numeric_limits<double>::quiet_NaN();
        c.margin_dB = std::numeric_limits<double>::quiet_NaN();
      }
      p.circuits.push_back(std::move(c));
      return p;
    }
    const bool standard = space_.series.c != parts::Series::none || space_.series.l != parts::Series::none;
    if (!standard) {
      SearchCandidate c;
      c.choices = choices;
      c.design = shared;
      c.taken = true;
      c.elements = D.outcome.elements;
      c.verdict = judge(D, req_);
      c.meets = c.verdict.meets;
      fill(c, D);
      p.circuits.push_back(std::move(c));
      p.judged = 1;
      return p;
    }
    const parts::UsedParts used = parts::used_parts(D.outcome.elements);
    std::array<parts::Neighbours, 6> nb{};
    for (int i = 0; i < used.count; ++i) {
      const parts::Part part = used.parts[static_cast<std::size_t>(i)];
      nb[static_cast<std::size_t>(i)] =
          parts::neighbours(parts::value_of(D.outcome.elements, part), space_.series.of(part));
    }
    for (std::uint32_t mask = 0; mask < (1u << used.count); ++mask) {
      bool repeat = false;
      ElementSet e = D.outcome.elements;
      for (int i = 0; i < used.count; ++i) {
        const parts::Neighbours n = nb[static_cast<std::size_t>(i)];
        const bool up = (mask >> i & 1u) != 0;
        if (up && n.lower == n.upper) repeat = true;
        parts::set_part(e, used.parts[static_cast<std::size_t>(i)], up ? n.upper : n.lower, D.R0);
      }
      if (repeat) continue;
      SearchCandidate c;
      c.choices = choices;
      c.choices.standard = true;
      c.choices.combination = mask;
      c.design = shared;
      c.taken = true;
      c.elements = e;
      const Design circuit = parts::with_circuit(D, e);
      c.verdict = judge(circuit, req_);
      c.meets = c.verdict.meets;
      fill(c, circuit);
      p.circuits.push_back(std::move(c));
      ++p.judged;
    }
    return p;
  }

  void fill(SearchCandidate& c, const Design& D) const {
    c.efficiency = stress_at_power(c.elements, D.R0, D.data.RH, D.W1, 1.0).efficiency;
    c.parts = parts::used_parts(c.elements).count;
    c.margin_dB = worst_of(c.verdict, true);
    c.worst_margin = worst_of(c.verdict, false);
    c.missed = 0;
    for (const Criterion& k : c.verdict.criteria) c.missed += k.met ? 0 : 1;
  }

  // The best point along one continuous coordinate between lo and hi (log scale), by golden
  // section to adjacent floats; `best` is replaced only by a better one, and then
  // `better_at(x)` is called with its value.
  template <typename At, typename BetterAt>
  void golden(double lo, double hi, Objective by, const At& at, const BetterAt& better_at, Point& best,
              Score& best_score) const {
    const double phi = 0.6180339887498949;
    double a = std::log(lo), b = std::log(hi);
    const auto eval = [&](double t, Point& out) {
      const float x = static_cast<float>(std::exp(t));
      out = at(x);
      const Score s = score_of(out, by);
      if (s > best_score) {
        best_score = s;
        best = out;
        better_at(x);
      }
      return s;
    };
    double c = b - phi * (b - a), d = a + phi * (b - a);
    Point pc, pd;
    Score sc = eval(c, pc), sd = eval(d, pd);
    for (int i = 0; i < 80; ++i) {
      if (static_cast<float>(std::exp(a)) == static_cast<float>(std::exp(b))) break;
      if (std::nextafter(static_cast<float>(std::exp(a)), 3e38f) >= static_cast<float>(std::exp(b))) break;
      if (sc > sd || (!(sd > sc) && i % 2 == 0)) {
        b = d;
        d = c;
        sd = sc;
        c = b - phi * (b - a);
        sc = eval(c, pc);
      } else {
        a = c;
        c = d;
        sc = sd;
        d = a + phi * (b - a);
        sd = eval(d, pd);
      }
    }
  }

  static std::vector<float> log_grid(ValueRange r, int per_decade) {
    std::vector<float> g;
    if (r.high <= r.low) return {static_cast<float>(r.low)};
    const double decades = std::log10(r.high / r.low);
    const int n = std::max(2, static_cast<int>(std::ceil(decades * per_decade)) + 1);
    for (int i = 0; i < n; ++i) g.push_back(static_cast<float>(r.low * std::pow(r.high / r.low, double(i) / (n - 1))));
    return g;
  }

  // The best point of one discrete choice by `by`, its continuous choices on their grid and
  // refined; with the designs made and the circuits judged on the way. With C1D and B both
  // free, nested: at each C1D the best over B (on B's grid, then refined between the best grid
  // point's neighbours), that best over C1D's grid, then C1D refined between the best grid
  // point's neighbours, each C1D tried with its own best B. The best often sits where
  // MKI(2*F1) = KI2D runs through both choices together, and refining one choice at a time
  // stops there.
  struct Refined {
    Point point;
    float C1D = 0.0f, B = 0.0f;
  };
  Refined refine(const Job& job, Objective by) const {
    const Free f = free_of(job);
    const bool c1d_free = f.C1D, b_free = f.B;
    const float C1D0 = job.C1D ? *job.C1D : task_.C1D;
    std::vector<float> gc = c1d_free ? log_grid(*space_.C1D, space_.grid_per_decade) : std::vector<float>{C1D0};
    std::vector<float> gb = b_free ? log_grid(*space_.B, space_.grid_per_decade) : std::vector<float>{task_.B};
    std::uint64_t designs = 0, judged = 0;
    const auto at = [&](float x, float y) {
      Point p = point(job, x, y);
      designs += 1;
      judged += p.judged;
      return p;
    };
    // The best over B at one C1D, its B into `B_at`.
    const auto best_over_B = [&](float x, float& B_at, Score& score) {
      Point best;
      bool have = false;
      std::size_t bj = 0;
      for (std::size_t j = 0; j < gb.size(); ++j) {
        Point p = at(x, gb[j]);
        const Score s = score_of(p, by);
        if (!have || s > score) {
          have = true;
          score = s;
          best = std::move(p);
          bj = j;
        }
      }
      B_at = gb[bj];
      const double lo = bj > 0 ? gb[bj - 1] : gb[bj], hi = bj + 1 < gb.size() ? gb[bj + 1] : gb[bj];
      if (b_free && lo < hi)
        golden(
            lo, hi, by, [&](float y) { return at(x, y); }, [&](float y) { B_at = y; }, best, score);
      return best;
    };
    Point best;
    Score best_score;
    std::size_t bi = 0;
    float C1D = gc[0], B = gb[0];
    for (std::size_t i = 0; i < gc.size(); ++i) {
      float B_at = 0.0f;
      Score s;
      Point p = best_over_B(gc[i], B_at, s);
      if (i == 0 || s > best_score) {
        best_score = s;
        best = std::move(p);
        bi = i;
        C1D = gc[i];
        B = B_at;
      }
    }
    const double lo = bi > 0 ? gc[bi - 1] : gc[bi], hi = bi + 1 < gc.size() ? gc[bi + 1] : gc[bi];
    if (c1d_free && lo < hi) {
      float B_last = B;
      golden(
          lo, hi, by,
          [&](float x) {
            Score ignored;
            return best_over_B(x, B_last, ignored);
          },
          [&](float x) {
            C1D = x;
            B = B_last;
          },
          best, best_score);
    }
    best.designs = designs;
    best.judged = judged;
    return {std::move(best), C1D, B};
  }

  // The yield of a point: that of its circuit that meets and ranks first by efficiency, with
  // that circuit's efficiency (no yield when no circuit meets or the run fails); the circuit
  // keeps its yield.
  struct PointYield {
    std::optional<double> yield;
    double efficiency = minus_inf();
  };
  PointYield yield_of(Point& p) const {
    SearchCandidate* first = nullptr;
    for (SearchCandidate& c : p.circuits)
      if (c.meets && (!first || better(c, *first, Objective::efficiency))) first = &c;
    if (!first) return {};
    parts::ToleranceSettings settings = *space_.tolerance;
    settings.requirements = req_;
    settings.jobs = 1;
    const Design& D = *first->design;
    const parts::Nominal nominal{D.data, D.W1, D.R0, first->elements, first->choices.method == Method::matched};
    const parts::Outcome<parts::ToleranceReport> r = parts::run_tolerance(nominal, settings);
    if (!r) return {};
    first->yield = r->yield;
    return {r->yield, std::isnan(first->efficiency) ? minus_inf() : first->efficiency};
  }

  // One discrete choice with its continuous ones at their best by the objective (the yield:
  // by margin). With tolerances, a least yield or the yield objective, and a continuous choice,
  // the yield is screened along each grid through that point (C1D's at its B, B's at its C1D),
  // for the circuit of each grid point that ranks first by efficiency: the point of the
  // highest yield (the more efficient of equal ones) joins; with a least yield, so does the
  // most efficient grid point that reaches it and, when the best point misses it, the point on
  // the line between the two (log scale) nearest the best that reaches it, by bisection to
  // 2^-20 of the line. Every point's circuits are candidates; the yields that rank them are
  // computed after, by the same run.
  Point run(const Job& job) const {
    const Objective by = space_.objective == Objective::yield ? Objective::margin : space_.objective;
    Refined best = refine(job, by);
    const Free f = free_of(job);
    const bool c1d_free = f.C1D, b_free = f.B;
    if (!f.screened) return std::move(best.point);
    Point out = std::move(best.point);
    const auto counted = [&](float x, float y) {
      Point p = point(job, x, y);
      out.designs += 1;
      out.judged += p.judged;
      return p;
    };
    std::size_t steps = 0;
    const auto screened = [&](Point& p) {
      ++steps;
      if (ran_) ran_(1);
      return yield_of(p);
    };
    std::vector<std::pair<float, float>> cross;
    if (c1d_free)
      for (const float x : log_grid(*space_.C1D, space_.grid_per_decade)) cross.emplace_back(x, best.B);
    if (b_free)
      for (const float y : log_grid(*space_.B, space_.grid_per_decade)) cross.emplace_back(best.C1D, y);
    const auto reaches = [&](const PointYield& y) { return y.yield && *y.yield >= *space_.yield_min; };
    Point highest, reaching;
    double highest_yield = -1.0, highest_efficiency = minus_inf(), reaching_efficiency = minus_inf();
    bool any_reaching = false;
    std::pair<float, float> reaching_at{};
    for (const auto& [x, y] : cross) {
      Point p = counted(x, y);
      const PointYield py = screened(p);
      if (!py.yield) continue;
      if (*py.yield > highest_yield || (*py.yield == highest_yield && py.efficiency > highest_efficiency)) {
        highest_yield = *py.yield;
        highest_efficiency = py.efficiency;
        highest = p;
      }
      if (space_.yield_min && reaches(py) && (!any_reaching || py.efficiency > reaching_efficiency)) {
        any_reaching = true;
        reaching_efficiency = py.efficiency;
        reaching = p;
        reaching_at = {x, y};
      }
    }
    if (any_reaching && !reaches(screened(out))) {
      const double c0 = std::log(best.C1D), c1 = std::log(reaching_at.first);
      const double b0 = std::log(best.B), b1 = std::log(reaching_at.second);
      double lo = 0.0, hi = 1.0;
      Point nearest;
      for (int i = 0; i < bisection_steps; ++i) {
        const double t = 0.5 * (lo + hi);
        Point p =
            counted(static_cast<float>(std::exp(c0 + t * (c1 - c0))), static_cast<float>(std::exp(b0 + t * (b1 - b0))));
        if (reaches(screened(p))) {
          hi = t;
          nearest = std::move(p);
        } else {
          lo = t;
        }
      }
      for (SearchCandidate& c : nearest.circuits) out.circuits.push_back(std::move(c));
    }
    for (Point* p : {&reaching, &highest})
      for (SearchCandidate& c : p->circuits) out.circuits.push_back(std::move(c));
    if (ran_) ran_(screening_runs(job) - steps);  // the steps not taken
    return out;
  }

 private:
  static constexpr int bisection_steps = 20;
  const DataSet& task_;
  const Requirements& req_;
  const SearchSpace& space_;
  std::function<void(std::size_t)> ran_;
};

void rank(std::vector<SearchCandidate>& c, Objective o) {
  std::stable_sort(c.begin(), c.end(),
                   [o](const SearchCandidate& a, const SearchCandidate& b) { return better(a, b, o); });
}

}  // namespace

const char* objective_name(Objective o) {
  switch (o) {
    case Objective::efficiency:
      return "efficiency";
    case Objective::parts:
      return "parts";
    case Objective::margin:
      return "margin";
    case Objective::yield:
      return "yield";
  }
  return "?";
}

std::optional<Objective> objective_from_name(const std::string& name) {
  for (const Objective o : {Objective::efficiency, Objective::parts, Objective::margin, Objective::yield})
    if (name == objective_name(o)) return o;
  return std::nullopt;
}

std::string check_space(const SearchSpace& s) {
  const auto bad = [](const std::optional<ValueRange>& r) {
    // Each end a value a data set holds: in single precision, and not so small it would be 0.
    return r && !(static_cast<float>(r->low) > 0 && std::isfinite(r->high) && r->low <= r->high && r->high < 3e38);
  };
  if (bad(s.C1D)) return "the C1D range must be LO:HI with 0 < LO <= HI within single precision";
  if (bad(s.B)) return "the B range must be LO:HI with 0 < LO <= HI within single precision";
  if (s.C1D_series != parts::Series::none && !s.C1D) return "C1D over a series needs a C1D range";
  if (s.top < 1) return "the number of candidates shown must be at least 1";
  if (s.jobs < 1 || s.jobs > parts::max_jobs) return "the number of jobs must be 1 to 256";
  if (s.grid_per_decade < 2 || s.grid_per_decade > 10000) return "the grid must have 2 to 10000 points a decade";
  if (s.yield_min && !(*s.yield_min >= 0 && *s.yield_min <= 1)) return "the least yield must be 0 to 100 %";
  if ((s.yield_min || s.objective == Objective::yield) && !s.tolerance)
    return "the yield needs the tolerances of the parts";
  if (s.methods.empty()) return "no method to search";
  return {};
}

SearchResult search(const DataSet& task, const Requirements& requirements, const SearchSpace& space) {
  if (std::string bad = check_space(space); !bad.empty()) {
    SearchResult r;
    r.error = std::move(bad);
    return r;
  }
  std::vector<Job> jobs;
  std::vector<std::optional<float>> c1ds{std::nullopt};
  if (space.C1D && space.C1D_series != parts::Series::none) {
    c1ds.clear();
    float x = parts::neighbours(static_cast<float>(space.C1D->low), space.C1D_series).upper;
    while (static_cast<double>(x) <= space.C1D->high && x > 0) {
      c1ds.push_back(x);
      const float next = parts::neighbours(std::nextafter(x, 3e38f), space.C1D_series).upper;
      if (!(next > x)) break;
      x = next;
    }
    if (c1ds.empty()) c1ds.push_back(static_cast<float>(space.C1D->low));
  }
  for (const Method m : space.methods) {
    if (space.free_c1) jobs.push_back({m, PathStep::free, 0, std::nullopt});
    for (const auto& c : c1ds) {
      if (space.kept_c1) jobs.push_back({m, PathStep::kept, 0, c});
      for (std::int32_t v = 1; v <= 4; ++v)
        if (space.variants[static_cast<std::size_t>(v - 1)]) jobs.push_back({m, PathStep::third, v, c});
    }
  }

  // The share of the work done: the discrete choices and the screening's tolerance runs (which,
  // when there are any, take most of the time) up to 0.9, the yields of the ranking after.
  std::atomic<std::size_t> done{0}, screening{0};
  std::mutex report;
  std::size_t runs_at_most = 0;
  const auto first_part = [&] {
    if (!space.progress) return;
    const std::lock_guard lock(report);
    const double work = static_cast<double>(done.load() + std::min(screening.load(), runs_at_most));
    space.progress(0.9 * work / static_cast<double>(jobs.size() + runs_at_most));
  };
  const Searcher searcher(task, requirements, space, [&](std::size_t n) {
    screening.fetch_add(n);
    first_part();
  });
  for (const Job& job : jobs) runs_at_most += searcher.screening_runs(job);
  std::vector<Point> points(jobs.size());
  // One pool of threads for the search: the discrete choices one at a time to the next free
  // thread, each point into its own place (the result does not depend on the threads).
  jobs::Pool threads(std::min<int>(space.jobs, static_cast<int>(std::max<std::size_t>(1, jobs.size()))));
  threads.blocks(jobs.size(), 1, [&](int, std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      points[i] = searcher.run(jobs[i]);
      done.fetch_add(1);
      first_part();
    }
  });

  SearchResult result;
  for (Point& p : points) {
    result.designs += p.designs;
    result.circuits += p.judged;
    for (SearchCandidate& c : p.circuits) result.candidates.push_back(std::move(c));
  }
  auto& cs = result.candidates;
  const Objective by = space.objective == Objective::yield ? Objective::efficiency : space.objective;
  rank(cs, by);
  // One circuit of one method is one candidate, however many choices led to it (the legacy
  // method's free-C1 and kept-C1 paths can both end in the same third-order design): the
  // best-ranked stands for it.
  {
    // A yield screened for one of them is the circuit's.
    std::map<std::pair<ElementBits, Method>, std::size_t> seen;
    std::vector<SearchCandidate> unique;
    unique.reserve(cs.size());
    for (SearchCandidate& c : cs) {
      if (c.taken) {
        const auto [at, first] = seen.try_emplace({bits_of(c.elements), c.choices.method}, unique.size());
        if (!first) {
          SearchCandidate& kept = unique[at->second];
          if (!kept.yield) kept.yield = c.yield;
          continue;
        }
      }
      unique.push_back(std::move(c));
    }
    cs = std::move(unique);
  }

  if (space.tolerance) {
    parts::ToleranceSettings settings = *space.tolerance;
    settings.requirements = requirements;
    // The yield of the best that meet, as many as shown or yield_candidates; with a least
    // yield, on down the ranking until `top` pass it (or every one that meets is tried). The
    // candidates of a batch run side by side, the jobs shared among them (a run's samples and
    // figures are the same for any number of jobs).
    int evaluated = 0, passing = 0;
    const int pool = std::max(space.top, yield_candidates);
    std::size_t upto = 0;
    for (;;) {
      const int wanted = evaluated < pool ? pool - evaluated : space.yield_min ? space.top - passing : 0;
      std::vector<std::size_t> batch;
      while (upto < cs.size() && cs[upto].meets && static_cast<int>(batch.size()) < wanted) batch.push_back(upto++);
      if (batch.empty()) break;
      const int runners = std::min<int>(threads.threads(), static_cast<int>(batch.size()));
      settings.jobs = std::max(1, space.jobs / runners);
      std::vector<std::optional<double>> yields(batch.size());
      threads.blocks(batch.size(), 1, [&](int, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t k = begin; k < end; ++k) {
          const SearchCandidate& c = cs[batch[k]];
          const Design& D = *c.design;
          const parts::Nominal nominal{D.data, D.W1, D.R0, c.elements, c.choices.method == Method::matched};
          const parts::Outcome<parts::ToleranceReport> r = parts::run_tolerance(nominal, settings);
          if (r) yields[k] = r->yield;
          const std::size_t n = done.fetch_add(1) + 1;
          if (space.progress) {
            const std::lock_guard lock(report);
            const double runs = static_cast<double>(n - jobs.size());
            space.progress(0.9 + 0.1 * std::min(1.0, runs / static_cast<double>(std::max(pool, evaluated + wanted))));
          }
        }
      });
      for (std::size_t k = 0; k < batch.size(); ++k) {
        SearchCandidate& c = cs[batch[k]];
        ++evaluated;
        c.yield = yields[k];
        if (!c.yield) continue;
        if (space.yield_min && *c.yield < *space.yield_min)
          c.meets = false;
        else
          ++passing;
      }
      if (!space.yield_min || passing >= space.top) break;
    }
    // Without a yield computed, a candidate cannot be shown to pass a least yield; one
    // screened along a continuous choice has its yield from there.
    if (space.yield_min)
      for (SearchCandidate& c : cs)
        if (!c.yield || *c.yield < *space.yield_min) c.meets = false;
    rank(cs, space.objective);
  }
  for (SearchCandidate& c : cs) {
    c.objective = objective_of(c, space.objective);
    if (c.meets) ++result.meeting;
  }
  if (space.progress) space.progress(1.0);
  return result;
}

Design candidate_design(const SearchCandidate& c) {
  return c.taken ? parts::with_circuit(*c.design, c.elements) : *c.design;
}

ParetoMarks pareto(const std::vector<SearchCandidate>& ranked) {
  ParetoMarks m;
  m.margin_front.assign(ranked.size(), false);
  m.parts_front.assign(ranked.size(), false);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const SearchCandidate& a = ranked[i];
    if (!a.meets) continue;
    bool dm = false, dp = false;
    for (std::size_t j = 0; j < ranked.size() && !(dm && dp); ++j) {
      const SearchCandidate& b = ranked[j];
      if (j == i || !b.meets) continue;
      const bool e_ge = b.efficiency >= a.efficiency, e_gt = b.efficiency > a.efficiency;
      if (e_ge && b.margin_dB >= a.margin_dB && (e_gt || b.margin_dB > a.margin_dB)) dm = true;
      if (e_ge && b.parts <= a.parts && (e_gt || b.parts < a.parts)) dp = true;
      // Equal in both: the earlier in the ranking stands for them.
      if (j < i && b.efficiency == a.efficiency && b.margin_dB == a.margin_dB) dm = true;
      if (j < i && b.efficiency == a.efficiency && b.parts == a.parts) dp = true;
    }
    m.margin_front[i] = !dm;
    m.parts_front[i] = !dp;
  }
  return m;
}

}  // namespace nk
