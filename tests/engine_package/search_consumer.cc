// Searches a task's free choices through the installed package and checks the answer against
// a brute force of its own over a finer grid of C1D, built from the engine's single designs:
// the best candidate meets its requirements, its figures are those of its circuit as one
// design, and no design of the brute force that meets is more efficient. Exit status 0 when
// every check holds, 1 (with the reasons on standard error) when one does not.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "search/search.h"

namespace {

int failures = 0;
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "search_consumer: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  // 7 MHz into 50 ohm from 12.5 ohm, Q 150, MKI(2 F1) at most 0.01: with C1D = 1 nF the
  // kept-C1 path and the variants that keep C1 are the search's to improve on.
  nk::DataSet task;
  task.F1 = 7e6f;
  task.Q = 150.0f;
  task.C1D = 1e-9f;
  task.RT = 12.5f;
  task.RH = 50.0f;
  task.KI2D = 0.01f;
  task.B = 1.1f;
  const nk::Requirements requirements;  // KI2D, VSWR at most 1.5, the sanity checks
  const double low = 1e-9, high = 3e-9;

  nk::SearchSpace space;
  space.C1D = nk::ValueRange{low, high};
  space.jobs = 2;
  const nk::SearchResult result = nk::search(task, requirements, space);
  check(result.error.empty(), "the search refused its space");
  check(!result.candidates.empty() && result.meeting > 0, "no candidate meets");
  if (failures) return 1;
  const nk::SearchCandidate& best = result.candidates.front();

  // The best candidate as one design: it meets, and the search's figures are its own.
  const nk::Design design = nk::candidate_design(best);
  const nk::Verdict verdict = nk::judge(design, requirements);
  check(best.meets && verdict.meets, "the best candidate does not meet its requirements");
  check(design.data.C1D >= static_cast<float>(low) && design.data.C1D <= static_cast<float>(high),
        "the best candidate's C1D is outside the range searched");
  const double efficiency = nk::stress_at_power(design, 1.0).efficiency;
  check(best.efficiency == efficiency, "the best candidate's efficiency is not that of its design");

  // The brute force: every path of the matched method at 2000 values of C1D (kept C1 and the
  // variants read it; free C1 once), judged and measured as single designs.
  double brute = -1.0;
  const int points = 2000;
  for (int k = 0; k <= 4; ++k) {
    const nk::PathStep step = k == 0 ? nk::PathStep::kept : nk::PathStep::third;
    for (int i = 0; i < points; ++i) {
      nk::DataSet d = task;
      d.C1D = static_cast<float>(low * std::pow(high / low, static_cast<double>(i) / (points - 1)));
      const nk::Design one = nk::design_matched_path(d, requirements.vswr_max, step, k);
      if (one.outcome.result != nk::DesignOutcome::Result::accepted || !nk::judge(one, requirements).meets) continue;
      brute = std::fmax(brute, nk::stress_at_power(one, 1.0).efficiency);
    }
  }
  nk::DataSet d = task;
  const nk::Design free_c1 = nk::design_matched_path(d, requirements.vswr_max, nk::PathStep::free, 0);
  if (free_c1.outcome.result == nk::DesignOutcome::Result::accepted && nk::judge(free_c1, requirements).meets)
    brute = std::fmax(brute, nk::stress_at_power(free_c1, 1.0).efficiency);
  check(brute > 0.0, "the brute force found no design that meets");
  check(best.efficiency >= brute, "a design of the brute force is more efficient than the search's best");

  std::printf("ranked by %s: the best efficiency %.9f, the brute force's %.9f, C1D %.6g F, %zu candidates, %zu meet\n",
              nk::objective_name(space.objective), best.efficiency, brute, static_cast<double>(design.data.C1D),
              result.candidates.size(), result.meeting);
  return failures ? 1 : 0;
}
