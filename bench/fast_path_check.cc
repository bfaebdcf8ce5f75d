// Compares the fast and the extended paths of the ladder evaluation, KPD and FAZA on random
// evaluations over the whole domain, and counts how often the fast path could not decide.
// A sample runs in the test command, the full size by hand (docs/numerics.md):
//   build/bench/fast_path_check [evaluations] [threads] [seed]
// Every evaluation draws a ladder of one shape (second order, variants 1 to 4), element values
// over twelve decades each (a sign flipped now and then), its parasitics, a load, YG, a design
// frequency and a frequency from 0.1 to 10 times it, and compares evaluate_ladder, efficiency and
// phase with their extended computations bit for bit (every stored value and the fault). Half of
// the ladders have no parasitic (all six +0, the bare evaluation), one in eight has one parasitic,
// one in eight a -0 parasitic or more, the rest each parasitic 0 or over twelve decades. One in
// eight has up to three of its values (elements, W, R0) replaced by an edge value: a zero of
// either sign, a huge value (products that overflow single precision), a tiny one (subnormal
// products), now and then an infinity or an undefined value. The proof is the bound in numeric/fast_path.h; this run
// checks its implementation. One evaluation in eight also checks the angles of eight random pairs of floats against
// atan2l (numeric/fast_angle.h).
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/design.h"
#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "numeric/fast_angle.h"

namespace {

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  // 10^x with x uniform in [lo, hi].
  float decades(double lo, double hi) { return static_cast<float>(std::pow(10.0, lo + (hi - lo) * uniform())); }
  bool one_in(unsigned n) { return next() % n == 0; }
};

struct Counts {
  std::uint64_t evaluations = 0, ladder_fallbacks = 0, ladder_differences = 0;
  std::uint64_t kpd = 0, kpd_fallbacks = 0, kpd_differences = 0;
  std::uint64_t faza = 0, faza_fallbacks = 0, faza_differences = 0;
  std::uint64_t faults = 0;
  std::uint64_t angles = 0, angles_outside = 0;
  double worst_angle_ratio = 0.0;                      // the largest |angle - atan2l| / bound
  std::uint64_t batched = 0, batched_differences = 0;  // evaluate_ladders, both instruction sets
  std::uint64_t bare = 0, bare_fallbacks = 0;          // of the ladders without parasitics
};

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(nk::Complex a, nk::Complex b) { return same_bits(a.re, b.re) && same_bits(a.im, b.im); }
bool same_results(const nk::LadderResult& a, const nk::LadderResult& b) {
  return same_bits(a.Y1, b.Y1) && same_bits(a.Y3, b.Y3) && same_bits(a.Y5, b.Y5) && same_bits(a.Z2, b.Z2) &&
         same_bits(a.Z4, b.Z4) && same_bits(a.Z6, b.Z6) && same_bits(a.ZA5, b.ZA5) && same_bits(a.ZA3, b.ZA3) &&
         same_bits(a.ZO1, b.ZO1) && same_bits(a.KI, b.KI) && same_bits(a.MKI, b.MKI) && a.fault == b.fault;
}

std::mutex print_mutex;
int printed = 0;

void report(const char* what, float W, float R0, const nk::ElementSet& e, float RH, nk::Complex YG) {
  std::lock_guard<std::mutex> lock(print_mutex);
  if (printed++ >= 12) return;
  const float values[] = {W,    R0,   RH,   YG.re, YG.im, e.C1, e.L1, e.L2, e.RL2, e.C2,
                          e.C3, e.L3, e.L4, e.RL4, e.C4,  e.C5, e.L5, e.L6, e.RL6, e.C6};
  std::printf("%s: W R0 RH YG.re YG.im C1 L1 L2 RL2 C2 C3 L3 L4 RL4 C4 C5 L5 L6 RL6 C6 =\n ", what);
  for (const float v : values) std::printf(" %a", static_cast<double>(v));
  std::printf("\n");
}

float signed_value(Rng& g, double lo, double hi) {
  const float x = g.decades(lo, hi);
  return g.one_in(16) ? -x : x;
}
float parasitic(Rng& g, double lo, double hi) { return g.one_in(2) ? 0.0f : g.decades(lo, hi); }

// The six parasitics of a ladder: none (all +0) for half of them, one given for one in eight, at
// least one -0 for one in eight, else each 0 or over twelve decades.
void draw_parasitics(Rng& g, nk::ElementSet& e) {
  float nk::ElementSet::*const members[6] = {&nk::ElementSet::L1, &nk::ElementSet::L3, &nk::ElementSet::L5,
                                             &nk::ElementSet::C2, &nk::ElementSet::C4, &nk::ElementSet::C6};
  const auto value = [&g](int k) { return k < 3 ? g.decades(-15, -3) : g.decades(-18, -6); };
  for (float nk::ElementSet::*m : members) e.*m = 0.0f;
  const std::uint64_t mode = g.next() % 8;
  if (mode < 4) return;
  if (mode == 4) {
    const auto k = static_cast<int>(g.next() % 6);
    e.*members[k] = value(k);
  } else if (mode == 5) {
    for (int k = 0; k < 6; ++k)
      if (g.one_in(3)) e.*members[k] = g.one_in(2) ? -0.0f : value(k);
    e.*members[g.next() % 6] = -0.0f;
  } else {
    for (int k = 0; k < 6; ++k) e.*members[k] = k < 3 ? parasitic(g, -15, -3) : parasitic(g, -18, -6);
  }
}

// An edge value: a zero of either sign, a huge or a tiny magnitude of either sign, now and then
// an infinity or an undefined value.
float edge_value(Rng& g) {
  const bool negative = g.one_in(2);
  float x = 0.0f;
  switch (g.next() % 16) {
    case 0:
      x = std::numeric_limits<float>::infinity();
      break;
    case 1:
      x = std::numeric_limits<float>::quiet_NaN();
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      x = 0.0f;
      break;
    case 6:
    case 7:
    case 8:
    case 9:
      x = g.decades(25, 38.5);  // up to 3.2e38: products with W overflow single precision
      break;
    default:
      x = g.decades(-45.5, -25);  // subnormal floats and products, and 0 below 2^-150
      break;
  }
  return negative ? -x : x;
}

// Up to three of the element values, W and R0 replaced by edge values.
void draw_edges(Rng& g, nk::ElementSet& e, float& W, float& R0) {
  float* const values[] = {&e.C1, &e.L2, &e.RL2, &e.C3, &e.L4, &e.RL4, &e.C5, &e.L6, &e.RL6, &W, &R0};
  const std::uint64_t n = 1 + g.next() % 3;
  for (std::uint64_t k = 0; k < n; ++k) *values[g.next() % 11] = edge_value(g);
}

// The positions L1, L3, L5, C2, C4, C6 whose parasitic is not +0, bit k for position k.
unsigned parasitic_positions(const nk::ElementSet& e) {
  const float values[6] = {e.L1, e.L3, e.L5, e.C2, e.C4, e.C6};
  unsigned positions = 0;
  for (unsigned k = 0; k < 6; ++k) positions |= unsigned{std::bit_cast<std::uint32_t>(values[k]) != 0} << k;
  return positions;
}
bool has_no_parasitic(const nk::ElementSet& e) { return parasitic_positions(e) == 0; }

// The angles of FAZA (numeric/fast_angle.h) against atan2l: eight pairs of floats of any sign
// and exponent (the bits drawn at random, the finite ones kept), each angle within its bound
// plus the 2^-62 that atan2l itself may be off.
void check_angles(Rng& g, Counts& c) {
  nk::fast::Floats8 y{}, x{};
  for (int k = 0; k < 8;) {
    const std::uint64_t b = g.next();
    const float yk = std::bit_cast<float>(static_cast<std::uint32_t>(b)),
                xk = std::bit_cast<float>(static_cast<std::uint32_t>(b >> 32));
    if (!std::isfinite(yk) || !std::isfinite(xk) || (xk == 0.0f && yk == 0.0f)) continue;
    y[k] = yk, x[k] = xk, ++k;
  }
  nk::fast::Angles8 a;
  nk::fast::angles8(y, x, a);
  nk::fast::Doubles8 bound;
  nk::fast::angle_error_bounds(a, bound);
  for (int k = 0; k < 8; ++k) {
    ++c.angles;
    const long double reference = std::atan2(static_cast<long double>(y[k]), static_cast<long double>(x[k]));
    const long double error = std::fabs(static_cast<long double>(a.angle[k]) - reference);
    const long double allowed = static_cast<long double>(bound[k]) + 0x1p-62L * std::fabs(reference);
    if (!(error <= allowed)) {
      ++c.angles_outside;
      std::lock_guard<std::mutex> lock(print_mutex);
      if (printed++ < 12)
        std::printf("angle outside its bound: y %a x %a\n", static_cast<double>(y[k]), static_cast<double>(x[k]));
    } else if (allowed > 0) {
      c.worst_angle_ratio = std::max(c.worst_angle_ratio, static_cast<double>(error / allowed));
    }
  }
}

// The draws of run() again, in batches through evaluate_ladders (the lanes side by side), with
// the instruction set chosen at run time and with the portable one, against their extended
// results. The batches take sizes in turn from 1 to 72, so that blocks run in groups of one, two
// and three and the last block is filled up.
struct Batch {
  static constexpr std::size_t sizes[] = {64, 9, 36, 5, 12, 1, 20, 72, 3, 8};
  static constexpr std::size_t size = 72;
  std::size_t turn = 0;
  nk::ElementSet sets[size];
  nk::LadderCase cases[size];
  nk::LadderResult extended[size], lanes[size], portable[size];
  std::size_t count = 0;

  void add(float W, float R0, const nk::ElementSet& e, float RH, nk::Complex YG, const nk::LadderResult& ext,
           Counts& c) {
    sets[count] = e;
    cases[count] = nk::LadderCase{W, R0, &sets[count], RH, YG};
    extended[count] = ext;
    if (++count == sizes[turn % std::size(sizes)]) check(c);
  }
  void check(Counts& c) {
    nk::evaluate_ladders({cases, count}, {lanes, count});
    nk::ladder_paths::evaluate_ladders_portable({cases, count}, {portable, count});
    for (std::size_t k = 0; k < count; ++k) {
      ++c.batched;
      if (!same_results(lanes[k], extended[k]) || !same_results(portable[k], extended[k])) {
        ++c.batched_differences;
        const nk::LadderCase& x = cases[k];
        report("batched ladder differs", x.W, x.R0, *x.elements, x.RH, x.YG);
      }
    }
    count = 0;
    ++turn;
  }
};

void run(std::uint64_t n, std::uint64_t seed, Counts& c) {
  Rng g{seed};
  Rng angle_pairs{~seed};  // a stream of its own, so that the evaluations drawn stay those of any seed before
  // All draws in turn (mostly groups with a parasitic somewhere), the draws without parasitics
  // by themselves (groups that take the bare evaluation), and those with one parasitic (+ or -0
  // or a value) by its position (groups where the other five positions are bare).
  auto batch = std::make_unique<Batch>();
  auto bare_batch = std::make_unique<Batch>();
  std::unique_ptr<Batch> single_batches[6];
  for (auto& b : single_batches) b = std::make_unique<Batch>();
  for (std::uint64_t i = 0; i < n; ++i) {
    const float F1 = g.decades(2, 9);  // 100 Hz to 1 GHz
    const float Q = g.decades(0, 3);   // 1 to 1000
    const float W1 = F1 * 6.28318f;
    const float R0_drawn = W1 / Q;
    const float W_drawn = W1 * static_cast<float>(std::pow(10.0, -1 + 2 * g.uniform()));  // 0.1 to 10 times W1
    const int shape = static_cast<int>(g.next() % 5);  // 0: second order, 1-4: variants
    nk::ElementSet e;
    e.C1 = signed_value(g, -15, -3);
    e.L2 = signed_value(g, -12, 0);
    e.RL2 = g.one_in(8) ? signed_value(g, -6, 6) : R0_drawn * e.L2;
    if (shape >= 1) e.C3 = signed_value(g, -15, -3);
    if (shape >= 2) {
      e.L4 = signed_value(g, -12, 0);
      e.RL4 = g.one_in(8) ? signed_value(g, -6, 6) : R0_drawn * e.L4;
    }
    if (shape >= 3) e.C5 = signed_value(g, -15, -3);
    if (shape >= 4) {
      e.L6 = signed_value(g, -12, 0);
      e.RL6 = g.one_in(8) ? signed_value(g, -6, 6) : R0_drawn * e.L6;
    }
    draw_parasitics(g, e);
    float W = W_drawn, R0 = R0_drawn;
    if (g.one_in(8)) draw_edges(g, e, W, R0);
    const float RH = g.decades(-2, 4);
    const nk::Complex YG{g.one_in(8) ? 0.0f : signed_value(g, -6, 2), g.one_in(4) ? 0.0f : signed_value(g, -6, 2)};

    ++c.evaluations;
    nk::LadderResult fast;
    const bool decided = nk::ladder_paths::evaluate_fast(W, R0, e, RH, YG, fast);
    if (!decided) ++c.ladder_fallbacks;
    if (has_no_parasitic(e)) ++c.bare, c.bare_fallbacks += decided ? 0 : 1;
    const nk::LadderResult chosen = nk::evaluate_ladder(W, R0, e, RH, YG);
    const nk::LadderResult extended = nk::ladder_paths::evaluate_extended(W, R0, e, RH, YG);
    if (!same_results(chosen, extended)) {
      ++c.ladder_differences;
      report("ladder differs", W, R0, e, RH, YG);
    }
    batch->add(W, R0, e, RH, YG, extended, c);
    const unsigned positions = parasitic_positions(e);
    if (positions == 0) bare_batch->add(W, R0, e, RH, YG, extended, c);
    if (std::has_single_bit(positions)) single_batches[std::countr_zero(positions)]->add(W, R0, e, RH, YG, extended, c);
    if (extended.fault != nullptr) {
      ++c.faults;
      continue;
    }
    float value = 0.0f;
    ++c.kpd;
    if (!nk::figure_paths::efficiency_fast(extended, RH, value)) ++c.kpd_fallbacks;
    if (!same_bits(nk::efficiency(extended, RH), nk::figure_paths::efficiency_extended(extended, RH))) {
      ++c.kpd_differences;
      report("KPD differs", W, R0, e, RH, YG);
    }
    if (i % 8 == 0) check_angles(angle_pairs, c);
    ++c.faza;
    if (!nk::figure_paths::phase_fast(extended, RH, YG, value)) {
      ++c.faza_fallbacks;
      if (c.faza_fallbacks <= 2) report("FAZA fallback", W, R0, e, RH, YG);
    }
    // phase as the program calls it (256-bit vectors where the processor has them), and the
    // fast path with the baseline instruction set, each against the extended FAZA.
    const float FAZA = nk::figure_paths::phase_extended(extended, RH, YG);
    float portable = 0.0f;
    if (!nk::figure_paths::phase_fast_portable(extended, RH, YG, portable)) portable = FAZA;
    if (!same_bits(nk::phase(extended, RH, YG), FAZA) || !same_bits(portable, FAZA)) {
      ++c.faza_differences;
      report("FAZA differs", W, R0, e, RH, YG);
    }
  }
  batch->check(c);
  bare_batch->check(c);
  for (auto& b : single_batches) b->check(c);
}

// The designs of the paths of bench/batch (the example moved in frequency and impedance level,
// C1 free or kept; the worked third-order example, order 3), at frequencies from 100 kHz to
// 30 MHz: how often the fast path decides the evaluations of the tables that the program shows.
void run_designs(std::uint64_t n) {
  Rng g{99};
  std::uint64_t rows = 0, ladder_fallbacks = 0, faza_fallbacks = 0, differences = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const float f = g.decades(5, 7.5), r = g.decades(1, 2);
    nk::DataSet d;
    nk::DesignChoices choices;
    if (i % 2 == 0) {
      d.F1 = f, d.Q = 100.0f, d.C1D = 0.159f / (f * r), d.RT = r, d.RH = 0.1f * r, d.KI2D = 10.1f;
      d.A = d.B = 1.1f, d.YG = {1.0f / r, 0.0f};
      d.L1 = g.one_in(2) ? 0.0f : 0.002f * r / (6.28318f * f);
      choices.c1 = (i % 4 == 0) ? nk::DesignChoices::C1::free : nk::DesignChoices::C1::fixed;
    } else {
      d.F1 = f, d.Q = 100.0f, d.C1D = 5.0e-9f * (1.0e6f / f) * (50.0f / r), d.RT = r, d.RH = 4.0f * r;
      d.KI2D = 0.005f, d.A = d.B = 1.1f;
      choices.order = 3;
    }
    const nk::Design design = nk::design(d, choices);
    if (design.outcome.result != nk::DesignOutcome::Result::accepted) continue;
    for (const nk::TableRow& row : design.outcome.table) {
      ++rows;
      nk::LadderResult fast;
      if (!nk::ladder_paths::evaluate_fast(row.W, design.R0, design.outcome.elements, d.RH, d.YG, fast))
        ++ladder_fallbacks;
      float FAZA = 0.0f;
      if (!nk::figure_paths::phase_fast(row.ladder, d.RH, d.YG, FAZA)) ++faza_fallbacks;
      if (!same_bits(row.FAZA, nk::figure_paths::phase_extended(row.ladder, d.RH, d.YG))) ++differences;
    }
  }
  std::printf("designs: %" PRIu64 " table rows, %" PRIu64 " ladder fallbacks (%.3g), %" PRIu64
              " FAZA fallbacks (%.3g), %" PRIu64 " FAZA differences\n",
              rows, ladder_fallbacks, rows ? static_cast<double>(ladder_fallbacks) / static_cast<double>(rows) : 0.0,
              faza_fallbacks, rows ? static_cast<double>(faza_fallbacks) / static_cast<double>(rows) : 0.0,
              differences);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ull;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 8u;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2026ull;
  std::vector<Counts> counts(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    const std::uint64_t share = total / threads + (t < total % threads ? 1 : 0);
    workers.emplace_back(run, share, seed * 1000003ull + t, std::ref(counts[t]));
  }
  for (std::thread& w : workers) w.join();
  Counts s;
  for (const Counts& c : counts) {
    s.evaluations += c.evaluations, s.ladder_fallbacks += c.ladder_fallbacks;
    s.ladder_differences += c.ladder_differences, s.faults += c.faults;
    s.kpd += c.kpd, s.kpd_fallbacks += c.kpd_fallbacks, s.kpd_differences += c.kpd_differences;
    s.faza += c.faza, s.faza_fallbacks += c.faza_fallbacks, s.faza_differences += c.faza_differences;
    s.angles += c.angles, s.angles_outside += c.angles_outside;
    s.worst_angle_ratio = std::max(s.worst_angle_ratio, c.worst_angle_ratio);
    s.batched += c.batched, s.batched_differences += c.batched_differences;
    s.bare += c.bare, s.bare_fallbacks += c.bare_fallbacks;
  }
  run_designs(100000);
  const auto rate = [](std::uint64_t k, std::uint64_t n) {
    return n == 0 ? 0.0 : static_cast<double>(k) / static_cast<double>(n);
  };
  std::printf("seed %" PRIu64 ", %u threads\n", seed, threads);
  std::printf("ladder: %" PRIu64 " evaluations, %" PRIu64 " differences, %" PRIu64 " fallbacks (%.3g), %" PRIu64
              " with a fault\n",
              s.evaluations, s.ladder_differences, s.ladder_fallbacks, rate(s.ladder_fallbacks, s.evaluations),
              s.faults);
  std::printf("KPD:    %" PRIu64 " evaluations, %" PRIu64 " differences, %" PRIu64 " fallbacks (%.3g)\n", s.kpd,
              s.kpd_differences, s.kpd_fallbacks, rate(s.kpd_fallbacks, s.kpd));
  std::printf("FAZA:   %" PRIu64 " evaluations, %" PRIu64 " differences, %" PRIu64 " fallbacks (%.3g)\n", s.faza,
              s.faza_differences, s.faza_fallbacks, rate(s.faza_fallbacks, s.faza));
  std::printf("bare:   %" PRIu64 " of them without parasitics (%.3g), %" PRIu64 " fallbacks (%.3g)\n", s.bare,
              rate(s.bare, s.evaluations), s.bare_fallbacks, rate(s.bare_fallbacks, s.bare));
  std::printf("lanes:  %" PRIu64 " evaluations in batches of 1 to 72 (those with no or one parasitic twice), %" PRIu64
              " differences\n",
              s.batched, s.batched_differences);
  std::printf("angles: %" PRIu64 " pairs, %" PRIu64 " outside their bound, largest error %.3g of the bound\n", s.angles,
              s.angles_outside, s.worst_angle_ratio);
  return s.ladder_differences + s.kpd_differences + s.faza_differences + s.batched_differences + s.angles_outside == 0
             ? 0
             : 1;
}
