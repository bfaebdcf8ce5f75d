// The tolerance run of a variant-4 design (the worked example of the third-order synthesis
// with KI2D = .005; nine evaluations a sample), timed; or the ngspice deck of the same samples.
//   yield_run SAMPLES JOBS [REPEATS]   wall time of run_tolerance, best of REPEATS (default 3)
//   yield_run --deck N                  an ngspice batch deck: per sample the alters and one ac
//   yield_run --values N                ZO1 at F1 and MKI at 2*F1 ... 9*F1 of the first N samples
//   yield_run --report SAMPLES JOBS [REPEATS]  wall time of tolerance_report alone on the figure
//                                       table of SAMPLES samples (evaluated once), best of REPEATS
//   yield_run --phases SAMPLES JOBS [REPEATS]  a run by phase, from the run's public pieces: each
//                                       phase's least over REPEATS (default 5) and the phases of
//                                       the best run
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/design.h"
#include "analysis/ladder.h"
#include "jobs/pool.h"
#include "parts/circuit.h"
#include "parts/table_memory.h"
#include "parts/tolerance.h"
#include "testing/designs.h"

namespace {

using namespace nk;
using namespace nk::parts;

Design variant4() { return design(nk::testing::worked_example(0.005f), {3, DesignChoices::C1::free}); }

ToleranceSettings settings(std::uint64_t samples, int jobs) {
  ToleranceSettings s;
  s.tolerances = {0.02, 0.05, 0.2};
  s.samples = samples;
  s.jobs = jobs;
  return s;
}

// The ladder for ngspice: an AC current of 1 A into node 1 (YG = 0), shunt capacitors C1 C3
// C5 (the parasitic shunt inductances are 0), arms Ln + RLn (the parasitic capacitances are
// 0), the load RH. ZO1 = V(1), KI = V(7) / RH. The frequencies are those of the evaluation:
// W1 / (2 pi) ... 9 W1 / (2 pi).
void deck(const Nominal& n, std::uint64_t count) {
  const ToleranceSettings s = settings(count, 1);
  const ElementSet& e = n.elements;
  std::printf("* variant-4 ladder, %llu tolerance samples\n", static_cast<unsigned long long>(count));
  std::printf("i1 0 1 dc 0 ac 1\nc1 1 0 %.9g\nl2 1 2 %.9g\nr2 2 3 %.9g\nc3 3 0 %.9g\n", static_cast<double>(e.C1),
              static_cast<double>(e.L2), static_cast<double>(e.RL2), static_cast<double>(e.C3));
  std::printf("l4 3 4 %.9g\nr4 4 5 %.9g\nc5 5 0 %.9g\nl6 5 6 %.9g\nr6 6 7 %.9g\nrh 7 0 %.9g\n",
              static_cast<double>(e.L4), static_cast<double>(e.RL4), static_cast<double>(e.C5),
              static_cast<double>(e.L6), static_cast<double>(e.RL6), static_cast<double>(n.data.RH));
  const double f1 = static_cast<double>(n.W1) / (2 * std::numbers::pi);
  std::printf(".control\nset noaskquit\n");
  for (std::uint64_t i = 0; i < count; ++i) {
    const ElementSet x = draw_sample(n, s, i).elements;
    std::printf("alter c1 = %.9g\nalter l2 = %.9g\nalter r2 = %.9g\nalter c3 = %.9g\nalter l4 = %.9g\n",
                static_cast<double>(x.C1), static_cast<double>(x.L2), static_cast<double>(x.RL2),
                static_cast<double>(x.C3), static_cast<double>(x.L4));
    std::printf("alter r4 = %.9g\nalter c5 = %.9g\nalter l6 = %.9g\nalter r6 = %.9g\n", static_cast<double>(x.RL4),
                static_cast<double>(x.C5), static_cast<double>(x.L6), static_cast<double>(x.RL6));
    std::printf("ac lin 9 %.12g %.12g\nprint v(1) mag(v(7))/%g\ndestroy all\n", f1, 9 * f1,
                static_cast<double>(n.data.RH));
  }
  std::printf("quit 0\n.endc\n.end\n");
}

void values(const Nominal& n, std::uint64_t count) {
  const ToleranceSettings s = settings(count, 1);
  for (std::uint64_t i = 0; i < count; ++i) {
    const Sample x = draw_sample(n, s, i);
    const LadderResult r = evaluate_ladder(n.W1, x.R0, x.elements, n.data.RH, n.data.YG);
    std::printf("%llu ZO1 %.7g %.7g", static_cast<unsigned long long>(i), static_cast<double>(r.ZO1.re),
                static_cast<double>(r.ZO1.im));
    for (int f = 2; f < figure_count; ++f)
      std::printf(" %.7g", std::pow(10.0, static_cast<double>(x.figures[static_cast<std::size_t>(f)]) / 20));
    std::printf("\n");
  }
}

int report_only(const Nominal& n, int argc, char** argv) {
  const std::uint64_t samples = std::strtoull(argv[2], nullptr, 10);
  const ToleranceSettings s = settings(samples, std::atoi(argv[3]));
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 3;
  std::vector<float> table(figure_table_rows * samples);
  if (!evaluate_samples(n, s, 0, samples, table, samples)) return std::fprintf(stderr, "bad table\n"), 1;
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto report = tolerance_report(n, s, table);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!report) return std::fprintf(stderr, "%s\n", report.error.c_str()), 1;
    best = std::min(best, seconds);
  }
  std::printf("report of %llu samples, jobs %d: %.2f ms (best of %d), %.1f ns a sample\n",
              static_cast<unsigned long long>(samples), s.jobs, best * 1e3, repeats,
              best * 1e9 / static_cast<double>(samples));
  return 0;
}

// The phases of a run, from its public pieces on one pool: setting up the figure table (huge
// pages touched by the threads side by side), evaluating the samples into it (each thread taking
// the next free block), the report from the table (tolerance_report, which sums the table up
// where the run sums the samples as they are evaluated), and handing the table back.
int phases(const Nominal& n, int argc, char** argv) {
  const std::uint64_t samples = std::strtoull(argv[2], nullptr, 10);
  const ToleranceSettings s = settings(samples, std::atoi(argv[3]));
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 5;
  struct Phases {
    double table = 1e300, evaluation = 1e300, report = 1e300, release = 1e300;
  } least, of_best{};
  double best = 1e300;
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point& mark) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return seconds;
  };
  nk::jobs::Pool pool(s.jobs);
  for (int r = 0; r < repeats; ++r) {
    Phases p;
    const Clock::time_point start = Clock::now();
    Clock::time_point mark = start;
    FloatBlock table(figure_table_rows * samples);
    const int threads = pool.threads();
    if (threads > 1 && table.mapped())
      pool.each([&](int t) { table.touch(static_cast<std::size_t>(t), static_cast<std::size_t>(threads)); });
    p.table = since(mark);
    bool fitted = true;
    pool.blocks(samples, 2048, [&](int, std::uint64_t b, std::uint64_t e) {
      if (!evaluate_samples(n, s, b, e, {table.data() + b, table.size() - b}, samples)) fitted = false;
    });
    p.evaluation = since(mark);
    if (!fitted) return std::fprintf(stderr, "bad table\n"), 1;
    const auto report = tolerance_report(n, s, {table.data(), table.size()});
    p.report = since(mark);
    if (!report) return std::fprintf(stderr, "%s\n", report.error.c_str()), 1;
    table.reset();
    p.release = since(mark);
    const double seconds = std::chrono::duration<double>(mark - start).count();
    least = {std::min(least.table, p.table), std::min(least.evaluation, p.evaluation), std::min(least.report, p.report),
             std::min(least.release, p.release)};
    if (seconds < best) best = seconds, of_best = p;
  }
  std::printf(
      "samples %llu jobs %d: best %.2f ms (table %.2f evaluation %.2f report %.2f release %.2f); least of %d: "
      "table %.2f evaluation %.2f report %.2f release %.2f ms\n",
      static_cast<unsigned long long>(samples), s.jobs, best * 1e3, of_best.table * 1e3, of_best.evaluation * 1e3,
      of_best.report * 1e3, of_best.release * 1e3, repeats, least.table * 1e3, least.evaluation * 1e3,
      least.report * 1e3, least.release * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Design d = variant4();
  if (d.outcome.variant != 4) return std::fprintf(stderr, "the design is not variant 4\n"), 1;
  const Nominal n{d.data, d.W1, d.R0, d.outcome.elements};
  if (argc == 3 && std::strcmp(argv[1], "--deck") == 0) return deck(n, std::strtoull(argv[2], nullptr, 10)), 0;
  if (argc == 3 && std::strcmp(argv[1], "--values") == 0) return values(n, std::strtoull(argv[2], nullptr, 10)), 0;
  if (argc >= 4 && std::strcmp(argv[1], "--report") == 0) return report_only(n, argc, argv);
  if (argc >= 4 && std::strcmp(argv[1], "--phases") == 0) return phases(n, argc, argv);
  if (argc < 3)
    return std::fprintf(
               stderr,
               "usage: yield_run SAMPLES JOBS [REPEATS] | --report SAMPLES JOBS [REPEATS] | --phases SAMPLES JOBS "
               "[REPEATS] | --deck N | --values N\n"),
           2;
  const std::uint64_t samples = std::strtoull(argv[1], nullptr, 10);
  const int jobs = std::atoi(argv[2]);
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  double best = 1e300;
  double yield = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto report = run_tolerance(n, settings(samples, jobs));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!report) return std::fprintf(stderr, "%s\n", report.error.c_str()), 1;
    yield = report->yield;
    best = std::min(best, seconds);
  }
  std::printf("samples %llu jobs %d: %.3f s (best of %d), %.3f us a sample, yield %.4f\n",
              static_cast<unsigned long long>(samples), jobs, best, repeats, best * 1e6 / static_cast<double>(samples),
              yield);
  return 0;
}
