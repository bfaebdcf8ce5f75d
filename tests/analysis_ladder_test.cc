#include "analysis/ladder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "analysis/data_set.h"
#include "synthesis/second_order.h"
#include "testing/designs.h"
#include "tests/shown_figure.h"

namespace nk {
namespace {

using nk::testing::matches_shown;
using Reference = std::complex<long double>;

Reference reference(Complex z) { return {z.re, z.im}; }

bool same_results(const LadderResult& a, const LadderResult& b) {
  return a.Y1 == b.Y1 && a.Y3 == b.Y3 && a.Y5 == b.Y5 && a.Z2 == b.Z2 && a.Z4 == b.Z4 && a.Z6 == b.Z6 &&
         a.ZA5 == b.ZA5 && a.ZA3 == b.ZA3 && a.ZO1 == b.ZO1 && a.KI == b.KI && a.MKI == b.MKI && a.fault == b.fault;
}

// The built-in example data set with its free-C1 second-order design.
class ExampleFreeC1Design : public ::testing::Test {
 protected:
  static constexpr DataSet example = built_in_example();
  static constexpr float F1 = example.F1, Q = example.Q, RT = example.RT, RH = example.RH;
  static constexpr Complex YG = example.YG;

  const FreeC1Start start = free_c1_start(F1, Q, RT, RH);
  const FreeC1Design design = free_c1_design(RT, RH, start.W1, start.R0);

  ElementSet elements() const {
    ElementSet e;
    e.C1 = design.C1.value();
    e.L2 = design.L2.value();
    e.RL2 = design.RL2.value();
    return e;
  }
};

TEST_F(ExampleFreeC1Design, GivesTheShownFiguresAtW1AndTwiceW1) {
  ASSERT_EQ(design.fault, nullptr);
  EXPECT_TRUE(matches_shown(design.C1, "0.46957"));
  EXPECT_TRUE(matches_shown(design.L2, "0.048385"));
  EXPECT_TRUE(matches_shown(design.RL2, "0.0030401"));

  struct Row {
    float factor;
    const char *ReZO1, *ImZO1, *MKI;
  };
  for (const Row& row : {Row{1.0f, "1.0000", "0.0000", "1.5576"}, Row{2.0f, "0.014581", "-0.23153", "0.36148"}}) {
    SCOPED_TRACE(row.factor);
    const LadderResult r = evaluate_ladder(start.W1.value() * row.factor, start.R0.value(), elements(), RH, YG);
    ASSERT_EQ(r.fault, nullptr);
    EXPECT_TRUE(matches_shown(r.ZO1.re, row.ReZO1));
    EXPECT_TRUE(matches_shown(r.ZO1.im, row.ImZO1));
    EXPECT_TRUE(matches_shown(r.MKI, row.MKI));
  }
}

// A second-order set sees only the load behind arm 2, whatever parasitics sit in the unused
// branches and arms: branches 3 and 5 have C = 0, arms 4 and 6 have L = RL = 0.
TEST_F(ExampleFreeC1Design, SecondOrderSetReducesToTheLoadExactly) {
  const ElementSet bare = elements();
  ElementSet parasitic = bare;
  parasitic.L1 = 1.0e-3f;
  parasitic.C2 = 2.0e-3f;
  parasitic.L3 = 0.25f;
  parasitic.L5 = 0.5f;
  parasitic.C4 = 0.75f;
  parasitic.C6 = 1.5f;
  ElementSet unused_only = bare;
  unused_only.L3 = parasitic.L3;
  unused_only.L5 = parasitic.L5;
  unused_only.C4 = parasitic.C4;
  unused_only.C6 = parasitic.C6;

  for (const float W : {start.W1.value() * 0.5f, start.W1.value(), start.W1.value() * 2.0f, start.W1.value() * 9.0f}) {
    SCOPED_TRACE(W);
    for (const ElementSet& e : {bare, parasitic}) {
      const LadderResult r = evaluate_ladder(W, start.R0.value(), e, RH, YG);
      ASSERT_EQ(r.fault, nullptr);
      EXPECT_EQ(r.Y3, Complex{});
      EXPECT_EQ(r.Y5, Complex{});
      EXPECT_EQ(r.Z4, Complex{});
      EXPECT_EQ(r.Z6, Complex{});
      EXPECT_EQ(r.ZA5, (Complex{RH, 0.0f}));
      EXPECT_EQ(r.ZA3, (Complex{RH, 0.0f}));
      const Reference ZO1 = reference(r.ZO1);
      const Reference KI = ZO1 / ((reference(r.Z2) + Reference(RH)) * (1.0L + reference(YG) * ZO1));
      EXPECT_LE(std::abs(reference(r.KI) - KI), 4 * FLT_EPSILON * std::abs(KI));
    }
    // Parasitics of the unused members change nothing at all.
    EXPECT_TRUE(same_results(evaluate_ladder(W, start.R0.value(), unused_only, RH, YG),
                             evaluate_ladder(W, start.R0.value(), bare, RH, YG)));
  }
}

using testing::full_ladder;
constexpr float kW1 = testing::full_ladder_point.W1, kR0 = testing::full_ladder_point.R0,
                kRH = testing::full_ladder_point.RH;
constexpr Complex kYG = testing::full_ladder_point.YG;

// A zero capacitance removes a shunt branch and a zero inductance with zero loss makes an arm a
// through connection, wherever they sit in the ladder and whatever their parasitic is.
TEST(LadderEvaluation, ZeroBranchOrArmContributesNothing) {
  struct Case {
    const char* what;
    float ElementSet::*zeroed[2];
    float ElementSet::*parasitic;
  };
  const Case cases[] = {
      {"branch 1", {&ElementSet::C1, nullptr}, &ElementSet::L1},
      {"branch 3", {&ElementSet::C3, nullptr}, &ElementSet::L3},
      {"branch 5", {&ElementSet::C5, nullptr}, &ElementSet::L5},
      {"arm 2", {&ElementSet::L2, &ElementSet::RL2}, &ElementSet::C2},
      {"arm 4", {&ElementSet::L4, &ElementSet::RL4}, &ElementSet::C4},
      {"arm 6", {&ElementSet::L6, &ElementSet::RL6}, &ElementSet::C6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElementSet with_parasitic = full_ladder();
    for (float ElementSet::*m : c.zeroed) {
      if (m != nullptr) with_parasitic.*m = 0.0f;
    }
    ElementSet without = with_parasitic;
    without.*c.parasitic = 0.0f;
    for (const float W : {kW1, kW1 * 2.0f}) {
      const LadderResult a = evaluate_ladder(W, kR0, with_parasitic, kRH, kYG);
      ASSERT_EQ(a.fault, nullptr);
      EXPECT_TRUE(same_results(a, evaluate_ladder(W, kR0, without, kRH, kYG)));
    }
  }
}

// The bits of every value of an evaluation, in the order of the members (the padding between
// members holds no value and differs from one object to the next).
std::vector<std::uint32_t> result_bits(const LadderResult& r) {
  std::vector<std::uint32_t> bits;
  for (const Complex& z : {r.Y1, r.Y3, r.Y5, r.Z2, r.Z4, r.Z6, r.ZA5, r.ZA3, r.ZO1, r.KI}) {
    bits.push_back(std::bit_cast<std::uint32_t>(z.re));
    bits.push_back(std::bit_cast<std::uint32_t>(z.im));
  }
  bits.push_back(std::bit_cast<std::uint32_t>(r.MKI));
  return bits;
}

TEST(LadderEvaluation, RepeatedEvaluationIsBitForBitIdentical) {
  const ElementSet e = full_ladder();
  for (const float W : {kW1 * 0.6f, kW1, kW1 * 2.0f, kW1 * 9.0f}) {
    const LadderResult a = evaluate_ladder(W, kR0, e, kRH, kYG);
    const LadderResult b = evaluate_ladder(W, kR0, e, kRH, kYG);
    EXPECT_EQ(result_bits(a), result_bits(b)) << W;
    EXPECT_EQ(a.fault, b.fault) << W;
  }
}

// The evaluation agrees with the circuit itself, solved here from the reciprocal forms in
// extended precision without any intermediate rounding: branches Cn + Ln with the loss R0 Ln,
// arms Ln + RLn shunted by Cn, nodes as parallel connections, KI as the division of the
// source current into the load. Each result is a handful of single-precision roundings away
// from the circuit, so eight units of single precision bound the difference.
TEST(LadderEvaluation, AgreesWithTheCircuitSolvedDirectly) {
  const ElementSet e = full_ladder();
  const Reference j{0.0L, 1.0L};
  for (const float W : {kW1 * 0.6f, kW1, kW1 * 2.0f, kW1 * 9.0f}) {
    SCOPED_TRACE(W);
    const long double w = W, R0 = kR0, RH = kRH;
    const auto branch = [&](long double C, long double L) { return 1.0L / (R0 * L + j * w * L + 1.0L / (j * w * C)); };
    const auto arm = [&](long double L, long double RL, long double C) {
      return 1.0L / (1.0L / (RL + j * w * L) + j * w * C);
    };
    const Reference Y1 = branch(e.C1, e.L1), Y3 = branch(e.C3, e.L3), Y5 = branch(e.C5, e.L5);
    const Reference Z2 = arm(e.L2, e.RL2, e.C2), Z4 = arm(e.L4, e.RL4, e.C4), Z6 = arm(e.L6, e.RL6, e.C6);
    const Reference ZA5 = 1.0L / (Y5 + 1.0L / (RH + Z6));
    const Reference ZA3 = 1.0L / (Y3 + 1.0L / (Z4 + ZA5));
    const Reference ZO1 = 1.0L / (Y1 + 1.0L / (Z2 + ZA3));
    const Reference V1 = ZO1 / (1.0L + reference(kYG) * ZO1);  // per unit of source current
    const Reference V3 = V1 * ZA3 / (Z2 + ZA3);
    const Reference V5 = V3 * ZA5 / (Z4 + ZA5);
    const Reference KI = V5 / (RH + Z6);

    const LadderResult r = evaluate_ladder(W, kR0, e, kRH, kYG);
    ASSERT_EQ(r.fault, nullptr);
    const auto near = [](Reference value, Reference expected) {
      return std::abs(value - expected) <= 8 * FLT_EPSILON * std::abs(expected);
    };
    EXPECT_TRUE(near(reference(r.Y1), Y1));
    EXPECT_TRUE(near(reference(r.Y3), Y3));
    EXPECT_TRUE(near(reference(r.Y5), Y5));
    EXPECT_TRUE(near(reference(r.Z2), Z2));
    EXPECT_TRUE(near(reference(r.Z4), Z4));
    EXPECT_TRUE(near(reference(r.Z6), Z6));
    EXPECT_TRUE(near(reference(r.ZA5), ZA5));
    EXPECT_TRUE(near(reference(r.ZA3), ZA3));
    EXPECT_TRUE(near(reference(r.ZO1), ZO1));
    EXPECT_TRUE(near(reference(r.KI), KI));
    EXPECT_NEAR(r.MKI, static_cast<double>(std::abs(KI)), static_cast<double>(8 * FLT_EPSILON * std::abs(KI)));
  }
}

// A zero denominator names the first result that comes out non-finite: a lossless branch or
// arm at its exact resonance, or a zero load behind empty arms 4 and 6.
TEST(LadderEvaluation, FaultsNameTheFirstNonFiniteResult) {
  const testing::FaultLadders faulting = testing::fault_ladders();
  const ElementSet& branch_resonance = faulting.branch_resonance;
  const ElementSet& arm_resonance = faulting.arm_resonance;
  const ElementSet& second_order = faulting.second_order;

  struct Case {
    const char* what;
    float W, R0;
    ElementSet elements;
    float RH;
    const char* fault;
  };
  const Case cases[] = {
      {"branch 1 at resonance, R0 = 0", 1.0f, 0.0f, branch_resonance, 1.0f, "Y1"},
      {"arm 2 at resonance, RL2 = 0", 1.0f, 0.0f, arm_resonance, 1.0f, "Z2"},
      {"RH = 0", 6.28318f, 0.0628318f, second_order, 0.0f, "KI"},
  };
  for (const Case& c : cases) {
    const char* fault = evaluate_ladder(c.W, c.R0, c.elements, c.RH, Complex{1.0f, 0.0f}).fault;
    ASSERT_NE(fault, nullptr) << c.what;
    EXPECT_STREQ(fault, c.fault) << c.what;
  }
}

// A ladder without parasitics (all six +0) has exact branches and arms:
//   Y = (+0, C W + the zero of R0's sign),  Z = (RL + the zero of the sign of RL^L, L W - the zero of W's sign),
// worked out from the quotients of the extended computation with their divisors 1 + j0. The
// cases sit on the edges of that: zeros of either sign, negative values, products that overflow
// single precision or come out subnormal, non-finite inputs, a -0 parasitic and a given one (the
// general way). Each is evaluated alone (evaluate_ladder, and the fast path where it decides), in
// a batch of its own copies (every lane bare) and between other ladders, with the lanes chosen at
// run time and the portable ones: every result has the bits of evaluate_extended, and the values
// named in the case are those of the formulas above.
TEST(LadderEvaluation, LadderWithoutParasiticsKeepsTheExtendedBitsOnTheEdges) {
  ElementSet bare = full_ladder();
  bare.L1 = bare.L3 = bare.L5 = bare.C2 = bare.C4 = bare.C6 = 0.0f;
  const float inf = std::numeric_limits<float>::infinity();
  const auto product = [](float a, float b) {
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b));
  };

  struct Case {
    const char* what;
    void (*change)(ElementSet& e, float& W, float& R0);
    Complex LadderResult::*named;  // a value given by the formulas above, or nullptr
    Complex expected;
    const char* fault;
  };
  const float tiny = 0x1p-149f;  // the least subnormal float
  const Case cases[] = {
      {"C1 = -0", [](ElementSet& e, float&, float&) { e.C1 = -0.0f; }, &LadderResult::Y1, {0.0f, 0.0f}, nullptr},
      {"C1 = -0, R0 = -0",
       [](ElementSet& e, float&, float& R0) { e.C1 = -0.0f, R0 = -0.0f; },
       &LadderResult::Y1,
       {0.0f, -0.0f},
       nullptr},
      {"C1 = -0, R0 < 0",
       [](ElementSet& e, float&, float& R0) { e.C1 = -0.0f, R0 = -R0; },
       &LadderResult::Y1,
       {0.0f, -0.0f},
       nullptr},
      {"C1 = +0, W < 0",
       [](ElementSet& e, float& W, float&) { e.C1 = 0.0f, W = -W; },
       &LadderResult::Y1,
       {0.0f, 0.0f},
       nullptr},
      {"C3 < 0, W < 0",
       [](ElementSet& e, float& W, float&) { e.C3 = -e.C3, W = -W; },
       &LadderResult::Y3,
       {0.0f, product(5.829e-9f, 6283180.0f)},
       nullptr},
      {"arm 4 empty, W < 0",
       [](ElementSet& e, float& W, float&) { e.L4 = e.RL4 = 0.0f, W = -W; },
       &LadderResult::Z4,
       {0.0f, 0.0f},
       nullptr},
      {"arm 4 empty, W = -0",
       [](ElementSet& e, float& W, float&) { e.L4 = e.RL4 = 0.0f, W = -0.0f; },
       &LadderResult::Z4,
       {0.0f, 0.0f},
       nullptr},
      {"L2 = RL2 = -0",
       [](ElementSet& e, float&, float&) { e.L2 = e.RL2 = -0.0f; },
       &LadderResult::Z2,
       {0.0f, -0.0f},
       nullptr},
      {"RL2 = -0, L2 > 0",
       [](ElementSet& e, float&, float&) { e.RL2 = -0.0f; },
       &LadderResult::Z2,
       {-0.0f, product(7.95e-6f, 6283180.0f)},
       nullptr},
      {"RL2 = -0, L2 < 0",
       [](ElementSet& e, float&, float&) { e.RL2 = -0.0f, e.L2 = -e.L2; },
       &LadderResult::Z2,
       {0.0f, product(-7.95e-6f, 6283180.0f)},
       nullptr},
      {"W = 0", [](ElementSet&, float& W, float&) { W = 0.0f; }, &LadderResult::Z6, {1.025f, 0.0f}, nullptr},
      {"C5 W subnormal",
       [](ElementSet& e, float&, float&) { e.C5 = 0x1p-149f; },
       &LadderResult::Y5,
       {0.0f, product(tiny, 6283180.0f)},
       nullptr},
      {"L6 W subnormal, RL6 = 0",
       [](ElementSet& e, float&, float&) { e.L6 = 0x1p-149f, e.RL6 = 0.0f; },
       &LadderResult::Z6,
       {0.0f, product(tiny, 6283180.0f)},
       nullptr},
      {"C1 W overflows", [](ElementSet& e, float&, float&) { e.C1 = 1.0e38f; }, &LadderResult::Y1, {0.0f, inf}, "Y1"},
      {"L4 W overflows",
       [](ElementSet& e, float&, float&) { e.L4 = -1.0e38f; },
       &LadderResult::Z4,
       {1.298f, -inf},
       "Z4"},
      {"R0 infinite",
       [](ElementSet&, float&, float& R0) { R0 = std::numeric_limits<float>::infinity(); },
       nullptr,
       {},
       "Y1"},
      {"R0 undefined",
       [](ElementSet&, float&, float& R0) { R0 = std::numeric_limits<float>::quiet_NaN(); },
       nullptr,
       {},
       "Y1"},
      {"W infinite",
       [](ElementSet&, float& W, float&) { W = std::numeric_limits<float>::infinity(); },
       nullptr,
       {},
       "Y1"},
      {"C3 infinite",
       [](ElementSet& e, float&, float&) { e.C3 = std::numeric_limits<float>::infinity(); },
       nullptr,
       {},
       "Y3"},
      {"RL2 infinite",
       [](ElementSet& e, float&, float&) { e.RL2 = std::numeric_limits<float>::infinity(); },
       nullptr,
       {},
       "Z2"},
      {"L6 undefined",
       [](ElementSet& e, float&, float&) { e.L6 = std::numeric_limits<float>::quiet_NaN(); },
       nullptr,
       {},
       "Z6"},
      {"L3 = -0 (the general way)", [](ElementSet& e, float&, float&) { e.L3 = -0.0f; }, nullptr, {}, nullptr},
      {"C4 given (the general way)", [](ElementSet& e, float&, float&) { e.C4 = 4.0e-12f; }, nullptr, {}, nullptr},
      // Where a -0 parasitic changes a sign of zero: with L3 = -0 the divisor's imaginary part
      // is +0 (not -0), and Y3.im = 1 (-0) - (+0)(+0) = -0 where the bare formula gives +0;
      // with C4 = -0 it is +0 (not -0), and Z4.re = 1 (-0) + (+0)(+0) = +0, not -0.
      {"C3 = L3 = -0",
       [](ElementSet& e, float&, float&) { e.C3 = e.L3 = -0.0f; },
       &LadderResult::Y3,
       {0.0f, -0.0f},
       nullptr},
      {"L4 = 0, RL4 = C4 = -0",
       [](ElementSet& e, float&, float&) { e.L4 = 0.0f, e.RL4 = e.C4 = -0.0f; },
       &LadderResult::Z4,
       {0.0f, 0.0f},
       nullptr},
  };

  const auto bits_of = [](Complex z) {
    return std::pair{std::bit_cast<std::uint32_t>(z.re), std::bit_cast<std::uint32_t>(z.im)};
  };
  const ElementSet with_parasitics = full_ladder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElementSet e = bare;
    float W = kW1, R0 = kR0;
    c.change(e, W, R0);
    const LadderResult extended = ladder_paths::evaluate_extended(W, R0, e, kRH, kYG);
    if (c.fault == nullptr) {
      EXPECT_EQ(extended.fault, nullptr);
    } else {
      EXPECT_STREQ(extended.fault, c.fault);
    }
    if (c.named != nullptr) {
      EXPECT_EQ(bits_of(extended.*c.named), bits_of(c.expected));
    }

    EXPECT_EQ(result_bits(evaluate_ladder(W, R0, e, kRH, kYG)), result_bits(extended));
    EXPECT_EQ(evaluate_ladder(W, R0, e, kRH, kYG).fault, extended.fault);
    LadderResult fast;
    if (ladder_paths::evaluate_fast(W, R0, e, kRH, kYG, fast)) {
      EXPECT_EQ(result_bits(fast), result_bits(extended));
      EXPECT_EQ(fast.fault, extended.fault);
    }

    // Nine copies (the first two blocks of four, bare where the case is), then the case in turn
    // with ladders with and without parasitics at other frequencies.
    std::vector<LadderCase> batch(18, LadderCase{W, R0, &e, kRH, kYG});
    for (std::size_t i = 9; i < 18; i += 2) {
      batch[i].elements = i % 4 == 1 ? &with_parasitics : &bare;
      batch[i].W = kW1 * (0.25f * static_cast<float>(i)), batch[i].R0 = kR0;
    }
    std::vector<LadderResult> chosen(batch.size()), portable(batch.size());
    evaluate_ladders(batch, chosen);
    ladder_paths::evaluate_ladders_portable(batch, portable);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const LadderCase& b = batch[i];
      const LadderResult reference = ladder_paths::evaluate_extended(b.W, b.R0, *b.elements, b.RH, b.YG);
      EXPECT_EQ(result_bits(chosen[i]), result_bits(reference)) << "lane " << i;
      EXPECT_EQ(result_bits(portable[i]), result_bits(reference)) << "lane " << i;
      EXPECT_EQ(chosen[i].fault, reference.fault) << "lane " << i;
      EXPECT_EQ(portable[i].fault, reference.fault) << "lane " << i;
    }
  }
}

}  // namespace
}  // namespace nk
