// The fast paths in double: the test that decides a stored value from a double value and its
// bound, and the fallback to the extended computation for inputs built to land on a rounding
// boundary of single precision.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analysis/figures.h"
#include "analysis/ladder.h"
#include "numeric/fast_path.h"
#include "testing/designs.h"

namespace nk {
namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

bool same_bits(Complex a, Complex b) { return bits(a.re) == bits(b.re) && bits(a.im) == bits(b.im); }

bool same_results(const LadderResult& a, const LadderResult& b) {
  return same_bits(a.Y1, b.Y1) && same_bits(a.Y3, b.Y3) && same_bits(a.Y5, b.Y5) && same_bits(a.Z2, b.Z2) &&
         same_bits(a.Z4, b.Z4) && same_bits(a.Z6, b.Z6) && same_bits(a.ZA5, b.ZA5) && same_bits(a.ZA3, b.ZA3) &&
         same_bits(a.ZO1, b.ZO1) && same_bits(a.KI, b.KI) && bits(a.MKI) == bits(b.MKI) && a.fault == b.fault;
}

// Rounding boundaries of single precision: the midpoints between adjacent floats (ties go to
// the even one), the midpoint above FLT_MAX (the overflow threshold) and zero (its sign).
TEST(FastPathDecision, DecidesOnlyWhenTheWholeIntervalRoundsToOneFiniteFloat) {
  const double one_up = 1.0 + 0x1p-23;                             // the float after 1
  const double midpoint = 1.0 + 0x1p-24;                           // between 1 and one_up
  const double below_one = 1.0 - 0x1p-25;                          // between 1 - 2^-24 and 1 (the gap halves below 1)
  const double overflow = static_cast<double>(FLT_MAX) + 0x1p103;  // values from here on round to infinity
  const double smallest_midpoint = 0x1.8p-149;                     // between the two smallest subnormals
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double D, T;
    bool decided;
    float value;  // when decided
  } cases[] = {
      {"a float, tight bound", 1.0, 0x1p-40, true, 1.0f},
      {"on a midpoint", midpoint, 0x1p-60, false, 0},
      {"just above a midpoint", midpoint + 0x1p-40, 0x1p-50, true, static_cast<float>(one_up)},
      {"just below a midpoint", midpoint - 0x1p-40, 0x1p-50, true, 1.0f},
      {"bound reaching the midpoint", midpoint + 0x1p-40, 0x1p-39, false, 0},
      {"on the midpoint below a power of two", below_one, 0x1p-60, false, 0},
      {"above that midpoint", below_one + 0x1p-45, 0x1p-50, true, 1.0f},
      {"on the overflow threshold", overflow, 0x1p60, false, 0},
      {"below the overflow threshold", static_cast<double>(FLT_MAX) + 0x1p102, 0x1p60, true, FLT_MAX},
      {"beyond the overflow threshold", 1e39, 1.0, false, 0},
      {"between the smallest subnormals", smallest_midpoint, 0x1p-170, false, 0},
      {"the smallest subnormal", 0x1p-149, 0x1p-170, true, 0x1p-149f},
      {"an exact value on a midpoint, ties to even", midpoint, 0.0, true, 1.0f},
      {"an exact zero", 0.0, 0.0, true, 0.0f},
      {"an exact negative zero", -0.0, 0.0, true, -0.0f},
      {"a bound across zero", 1e-50, 2e-50, false, 0},
      {"a tiny positive value", 1e-50, 1e-51, true, 0.0f},
      {"an undefined value", nan, 0.0, false, 0},
      {"an infinite bound", 1.0, inf, false, 0},
      {"an undefined bound", 1.0, nan, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fast::Decision d = fast::decide(c.D, c.T);
    EXPECT_EQ(d.decided, c.decided);
    if (c.decided) {
      EXPECT_EQ(bits(d.value), bits(c.value));
    }
  }
}

// A sum of two stored values that double holds exactly is decided even on a midpoint, with the
// tie to even as the extended sum rounds it; an inexact one carries a bound.
TEST(FastPathDecision, ExactSumsAreDecidedOnMidpointsToo) {
  struct Case {
    const char* name;
    Complex a, b;
  } cases[] = {
      {"1 + 2^-24 and 1 + 3 * 2^-24: both midpoints", {1.0f, 1.0f + 0x1p-23f}, {0x1p-24f, 0x1p-24f}},
      {"1 + 2^-60: inexact in double, not on a midpoint", {1.0f, -1.0f}, {0x1p-60f, 0x1p-60f}},
      {"cancellation to an exact zero", {0.75f, -0.0f}, {-0.75f, -0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fast::ComplexDecision d = fast::decide_sum(c.a, c.b);
    ASSERT_TRUE(d.decided);
    EXPECT_TRUE(same_bits(d.value, store(c.a + c.b)));
  }
  EXPECT_EQ(bits(fast::decide_sum({1.0f, 0.0f}, {0x1p-24f, 0.0f}).value.re), bits(1.0f));

  // The generator share 1 + YG ZO1 of FAZA: with YG = 1 and ZO1 = 3 * 2^-24 + j 2^-24 its real part
  // 1 + 3 * 2^-24 is exact and a midpoint (to even: 1 + 2^-22).
  const Complex YG{1.0f, 0.0f}, ZO1{0x1.8p-23f, 0x1p-24f};
  const fast::ComplexDecision share = fast::decide_one_plus_product(YG, ZO1);
  ASSERT_TRUE(share.decided);
  EXPECT_EQ(bits(share.value.re), bits(1.0f + 0x1p-22f));
  EXPECT_TRUE(same_bits(share.value, store(ExtComplex{1.0L, 0.0L} + ExtComplex{YG} * ZO1)));
}

// Y1 with L1 = 0 is 0 + j C1 W exactly (the divisor is 1 + j0). With C1 = W = 1 + 2^-12 the
// product is 1 + 2^-11 + 2^-24, the midpoint between 1 + 2^-11 and the next float: the bounded
// quotient of the fast path cannot decide it, the extended computation rounds the tie to the
// even float 1 + 2^-11. L1 = -0 keeps that quotient (only +0 parasitics take the exact values of
// a ladder without parasitics); with L1 = +0 the product itself is rounded, to the same float.
TEST(FastPathFallback, LadderValueOnAMidpointTakesTheExtendedPath) {
  const float factor = 1.0f + 0x1p-12f;
  ElementSet e;
  e.C1 = factor, e.L1 = -0.0f;
  e.L2 = 0.5f, e.RL2 = 0.25f;
  const float W = factor, R0 = 0.125f, RH = 2.0f;
  const Complex YG{0.5f, 0.0f};

  LadderResult fast;
  ElementSet bare = e;
  bare.L1 = 0.0f;
  ASSERT_TRUE(ladder_paths::evaluate_fast(W, R0, bare, RH, YG, fast));
  EXPECT_EQ(bits(fast.Y1.im), bits(1.0f + 0x1p-11f));
  EXPECT_TRUE(same_results(fast, ladder_paths::evaluate_extended(W, R0, bare, RH, YG)));

  EXPECT_FALSE(ladder_paths::evaluate_fast(W, R0, e, RH, YG, fast));
  const LadderResult r = evaluate_ladder(W, R0, e, RH, YG);
  EXPECT_EQ(bits(r.Y1.im), bits(1.0f + 0x1p-11f));
  EXPECT_EQ(bits(r.Y1.re), bits(0.0f));
  EXPECT_TRUE(same_results(r, ladder_paths::evaluate_extended(W, R0, e, RH, YG)));

  // One unit of C1 lower the product is no midpoint: the fast path decides, with the same bits.
  e.C1 = std::nextafter(factor, 0.0f);
  ASSERT_TRUE(ladder_paths::evaluate_fast(W, R0, e, RH, YG, fast));
  EXPECT_TRUE(same_results(fast, ladder_paths::evaluate_extended(W, R0, e, RH, YG)));
}

// KPD = ZA3.re ZA5.re RH / ((RH + Z6.re)(Z2.re + ZA3.re)(Z4.re + ZA5.re)) with
// ZA3.re = ZA5.re = 1 + 2^-12, RH = 1, Z6.re = 0 and Z2.re = Z4.re = -2^-12 is
// (1 + 2^-12)^2 / 1, the same midpoint.
TEST(FastPathFallback, EfficiencyOnAMidpointTakesTheExtendedPath) {
  LadderResult r;
  r.ZA3 = {1.0f + 0x1p-12f, 0.0f};
  r.ZA5 = {1.0f + 0x1p-12f, 0.0f};
  r.Z2 = {-0x1p-12f, 0.0f};
  r.Z4 = {-0x1p-12f, 0.0f};
  float KPD = 0.0f;
  EXPECT_FALSE(figure_paths::efficiency_fast(r, 1.0f, KPD));
  EXPECT_EQ(bits(efficiency(r, 1.0f)), bits(1.0f + 0x1p-11f));
  EXPECT_EQ(bits(efficiency(r, 1.0f)), bits(figure_paths::efficiency_extended(r, 1.0f)));
}

// FAZA with ZO1 = 1 + j, Z2 = j, ZA3 = 1 (so Z2 + ZA3 = 1 + j), every other factor real and
// positive, and YG = 0: the angles pi/4 and -pi/4 cancel, FAZA is exactly 0. The double sum is 0
// but its bound reaches both signs of zero, so the fast path cannot decide; the extended sum
// gives +0.
TEST(FastPathFallback, PhaseOfExactlyZeroTakesTheExtendedPath) {
  LadderResult r;
  r.ZO1 = {1.0f, 1.0f};
  r.Z2 = {0.0f, 1.0f};
  r.ZA3 = {1.0f, 0.0f};
  r.ZA5 = {1.0f, 0.0f};
  const Complex YG{0.0f, 0.0f};
  float FAZA = 1.0f;
  EXPECT_FALSE(figure_paths::phase_fast(r, 1.0f, YG, FAZA));
  EXPECT_EQ(bits(phase(r, 1.0f, YG)), bits(0.0f));
  EXPECT_EQ(bits(phase(r, 1.0f, YG)), bits(figure_paths::phase_extended(r, 1.0f, YG)));

  // With ZO1 = 1 + 2j the sum is atan(2) - pi/4, far from any boundary: decided, same bits.
  r.ZO1 = {1.0f, 2.0f};
  ASSERT_TRUE(figure_paths::phase_fast(r, 1.0f, YG, FAZA));
  EXPECT_EQ(bits(FAZA), bits(figure_paths::phase_extended(r, 1.0f, YG)));
  EXPECT_NEAR(FAZA, std::atan(2.0) - std::atan(1.0), 1e-7);
}

// KI's products are shown not to underflow only for inputs of magnitude 0 or at least 2^-64: a
// generator admittance of 1e-30 S sends the evaluation to the extended path, with its bits.
TEST(FastPathFallback, KIInputsBelowTheGuardTakeTheExtendedPath) {
  ElementSet e;
  e.C1 = 4.7e-9f, e.L2 = 8.0e-6f, e.RL2 = 0.5f;
  const float W = 6.0e6f, R0 = 6.0e4f, RH = 50.0f;
  LadderResult fast;
  ASSERT_TRUE(ladder_paths::evaluate_fast(W, R0, e, RH, Complex{0.02f, 0.0f}, fast));
  const Complex tiny{1.0e-30f, 0.0f};
  EXPECT_FALSE(ladder_paths::evaluate_fast(W, R0, e, RH, tiny, fast));
  EXPECT_TRUE(same_results(evaluate_ladder(W, R0, e, RH, tiny), ladder_paths::evaluate_extended(W, R0, e, RH, tiny)));
}

// The same guard for each of its inputs, one at a time: a value of 1e-30 (below 2^-64) sends the
// evaluation to the extended path, while 1e-15 (1e-8 for YG.re) in the same place is decided. A large C in a
// shunt branch makes the node behind it about 1 / (W C): tiny for C = 1e20, not for C = 1e-3.
TEST(FastPathFallback, EachGuardedInputBelowTheGuardTakesTheExtendedPath) {
  struct Case {
    const char* name;
    void (*set)(ElementSet& e, float& RH, Complex& YG, float value);
    float small, tiny;
  };
  const Case cases[] = {
      {"YG.re", [](ElementSet&, float&, Complex& YG, float x) { YG.re = x; }, 1e-8f, 1e-30f},
      {"YG.im", [](ElementSet&, float&, Complex& YG, float x) { YG.im = x; }, 1e-15f, 1e-30f},
      {"RH", [](ElementSet&, float& RH, Complex&, float x) { RH = x; }, 1e-15f, 1e-30f},
      {"Z2.re", [](ElementSet& e, float&, Complex&, float x) { e.L2 = 0.0f, e.RL2 = x; }, 1e-15f, 1e-30f},
      {"Z4.re", [](ElementSet& e, float&, Complex&, float x) { e.RL4 = x; }, 1e-15f, 1e-30f},
      {"Z6.re", [](ElementSet& e, float&, Complex&, float x) { e.RL6 = x; }, 1e-15f, 1e-30f},
      {"ZA5", [](ElementSet& e, float&, Complex&, float x) { e.C5 = x; }, 1e-3f, 1e20f},
      {"ZA3", [](ElementSet& e, float&, Complex&, float x) { e.C3 = x; }, 1e-3f, 1e20f},
      {"ZO1", [](ElementSet& e, float&, Complex&, float x) { e.C1 = x; }, 1e-3f, 1e20f},
  };
  const float W = 6.0e6f, R0 = 6.0e4f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementSet e;
    e.L2 = 8.0e-6f, e.RL2 = 0.5f;
    float RH = 50.0f;
    Complex YG{0.02f, 0.0f};
    c.set(e, RH, YG, c.small);
    LadderResult fast;
    EXPECT_TRUE(ladder_paths::evaluate_fast(W, R0, e, RH, YG, fast));
    c.set(e, RH, YG, c.tiny);
    EXPECT_FALSE(ladder_paths::evaluate_fast(W, R0, e, RH, YG, fast));
    EXPECT_TRUE(same_results(evaluate_ladder(W, R0, e, RH, YG), ladder_paths::evaluate_extended(W, R0, e, RH, YG)));
  }
}

// A third-order design at the frequencies of the table, as the analysis evaluates it: the fast
// path decides these, with the extended path's bits.
TEST(FastPathDecision, DesignedLadderIsDecidedWithTheExtendedBits) {
  ElementSet e;
  e.C1 = 5.0e-9f, e.L2 = 7.95e-6f, e.RL2 = 0.4995f;
  e.C3 = 5.829e-9f, e.L4 = 2.066e-5f, e.RL4 = 1.298f;
  e.C5 = 1.553e-9f, e.L6 = 1.631e-5f, e.RL6 = 1.025f;
  const float W1 = 6283180.0f, R0 = 62831.8f, RH = 200.0f;
  const Complex YG{0.02f, 0.0f};
  for (int k = 6; k <= 90; k += 3) {
    SCOPED_TRACE(k);
    const float W = W1 * (static_cast<float>(k) / 10.0f);
    LadderResult fast;
    ASSERT_TRUE(ladder_paths::evaluate_fast(W, R0, e, RH, YG, fast));
    const LadderResult extended = ladder_paths::evaluate_extended(W, R0, e, RH, YG);
    EXPECT_TRUE(same_results(fast, extended));
    float FAZA = 0.0f, KPD = 0.0f;
    if (figure_paths::phase_fast(extended, RH, YG, FAZA)) {
      EXPECT_EQ(bits(FAZA), bits(figure_paths::phase_extended(extended, RH, YG)));
    }
    if (figure_paths::efficiency_fast(extended, RH, KPD)) {
      EXPECT_EQ(bits(KPD), bits(figure_paths::efficiency_extended(extended, RH)));
    }
  }
}

// Many evaluations at once (evaluate_ladders, the lanes side by side): every result is that of
// the extended computation, whatever its neighbours in the batch do. The batch mixes lanes that
// the fast path decides with lanes that must fall back (a value on a midpoint, an input below
// the guard) and lanes that fault (resonances, a zero load), in every position and batch size,
// with the instruction set chosen at run time and with the portable one.
TEST(BatchedEvaluation, EveryLaneGivesTheExtendedResult) {
  ElementSet designed;
  designed.C1 = 5.0e-9f, designed.L2 = 7.95e-6f, designed.RL2 = 0.4995f;
  designed.C3 = 5.829e-9f, designed.L4 = 2.066e-5f, designed.RL4 = 1.298f;
  designed.C5 = 1.553e-9f, designed.L6 = 1.631e-5f, designed.RL6 = 1.025f;
  designed.L1 = 2.0e-9f, designed.C2 = 3.0e-12f, designed.C4 = 4.0e-12f;
  ElementSet midpoint;  // Y1 = j (1 + 2^-11 + 2^-24): a tie (see above), in the bounded quotient
  midpoint.C1 = 1.0f + 0x1p-12f, midpoint.L1 = -0.0f, midpoint.L2 = 0.5f, midpoint.RL2 = 0.25f;
  const testing::FaultLadders faulting = testing::fault_ladders();
  const ElementSet& branch_resonance = faulting.branch_resonance;
  const ElementSet& arm_resonance = faulting.arm_resonance;
  const ElementSet& second_order = faulting.second_order;

  struct Kind {
    const char* name;
    LadderCase c;
    bool decided;  // by the one-evaluation fast path
  };
  const Kind kinds[] = {
      {"designed, 0.6 W1", {3769908.0f, 62831.8f, &designed, 200.0f, {0.02f, 0.0f}}, true},
      {"designed, 2 W1", {12566360.0f, 62831.8f, &designed, 200.0f, {0.02f, -0.005f}}, true},
      {"midpoint", {1.0f + 0x1p-12f, 0.125f, &midpoint, 2.0f, {0.5f, 0.0f}}, false},
      {"YG below the guard", {6.0e6f, 6.0e4f, &designed, 50.0f, {1.0e-30f, 0.0f}}, false},
      {"branch 1 at resonance", {1.0f, 0.0f, &branch_resonance, 1.0f, {1.0f, 0.0f}}, false},
      {"arm 2 at resonance", {1.0f, 0.0f, &arm_resonance, 1.0f, {1.0f, 0.0f}}, false},
      {"zero load behind empty arms 4 and 6", {6.28318f, 0.0628318f, &second_order, 0.0f, {1.0f, 0.0f}}, false},
  };
  constexpr std::size_t kind_count = sizeof kinds / sizeof kinds[0];
  for (const Kind& k : kinds) {
    LadderResult fast;
    EXPECT_EQ(ladder_paths::evaluate_fast(k.c.W, k.c.R0, *k.c.elements, k.c.RH, k.c.YG, fast), k.decided) << k.name;
  }

  // Batches of every size up to 19 (and 0), the kinds in turn from every starting point.
  for (std::size_t size = 0; size <= 19; ++size)
    for (std::size_t first = 0; first < kind_count; ++first) {
      std::vector<LadderCase> cases;
      for (std::size_t i = 0; i < size; ++i) cases.push_back(kinds[(first + i) % kind_count].c);
      std::vector<LadderResult> chosen(size), portable(size);
      evaluate_ladders(cases, chosen);
      ladder_paths::evaluate_ladders_portable(cases, portable);
      for (std::size_t i = 0; i < size; ++i) {
        SCOPED_TRACE(kinds[(first + i) % kind_count].name);
        const LadderCase& c = cases[i];
        const LadderResult extended = ladder_paths::evaluate_extended(c.W, c.R0, *c.elements, c.RH, c.YG);
        EXPECT_TRUE(same_results(chosen[i], extended)) << "size " << size << ", lane " << i;
        EXPECT_TRUE(same_results(portable[i], extended)) << "size " << size << ", lane " << i;
      }
    }

  // The frequencies of one ladder: the same as one call per frequency; an output shorter than
  // the input takes what fits and nothing beyond.
  float W[11];
  for (int k = 0; k < 11; ++k) W[k] = 6283180.0f * (0.5f + 0.25f * static_cast<float>(k));
  LadderResult rows[12];
  rows[10].MKI = -1.0f, rows[11].MKI = -2.0f;
  evaluate_ladder(std::span<const float>(W, 10), 62831.8f, designed, 200.0f, Complex{0.02f, 0.0f}, rows);
  for (int k = 0; k < 10; ++k)
    EXPECT_TRUE(same_results(rows[k], evaluate_ladder(W[k], 62831.8f, designed, 200.0f, Complex{0.02f, 0.0f}))) << k;
  EXPECT_EQ(rows[10].MKI, -1.0f);
  evaluate_ladder(W, 62831.8f, designed, 200.0f, Complex{0.02f, 0.0f}, std::span<LadderResult>(rows, 3));
  EXPECT_EQ(rows[10].MKI, -1.0f);
  EXPECT_EQ(rows[11].MKI, -2.0f);
}

}  // namespace
}  // namespace nk
