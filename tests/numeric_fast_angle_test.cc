// The angles of stored complex values in double (numeric/fast_angle.h): each within its bound
// of the angle that the extended arctangent gives, the constants the nearest doubles, the
// undefined cases undefined; and FAZA built from them falling back to the extended path where
// its sum lies within the bound of a rounding boundary.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/figures.h"
#include "numeric/fast_angle.h"

namespace nk {
namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The extended arctangent, within one unit of the 64-bit significand: an allowance of 2^-62
// relative covers it.
constexpr long double extended_allowance = 0x1p-62L;

struct Pair {
  float y, x;
};

// Evaluates the angles of up to eight pairs; checks each against atan2l within its bound and
// returns the largest ratio of error to bound seen.
double check_angles(const std::vector<Pair>& pairs) {
  double worst = 0.0;
  for (std::size_t first = 0; first < pairs.size(); first += 8) {
    fast::Floats8 y{}, x{};
    for (int k = 0; k < 8; ++k) {
      const Pair p = first + static_cast<std::size_t>(k) < pairs.size() ? pairs[first + static_cast<std::size_t>(k)]
                                                                        : Pair{0.0f, 1.0f};
      y[k] = p.y, x[k] = p.x;
    }
    fast::Angles8 a;
    fast::angles8(y, x, a);
    fast::Doubles8 bound;
    fast::angle_error_bounds(a, bound);
    for (int k = 0; k < 8; ++k) {
      const long double reference = std::atan2(static_cast<long double>(y[k]), static_cast<long double>(x[k]));
      const long double error = std::fabs(static_cast<long double>(a.angle[k]) - reference);
      const long double allowed = static_cast<long double>(bound[k]) + extended_allowance * std::fabs(reference);
      EXPECT_LE(error, allowed) << std::hexfloat << "y " << y[k] << " x " << x[k] << " angle " << a.angle[k];
      EXPECT_LE(std::fabs(a.angle[k]), a.K_size[k] + 1.0005 * a.S_size[k]);
      if (allowed > 0) worst = std::max(worst, static_cast<double>(error / allowed));
    }
  }
  return worst;
}

TEST(FastAngle, ConstantsAreTheNearestDoubles) {
  const long double half_pi = std::atan2(1.0L, 0.0L), pi = std::atan2(0.0L, -1.0L);
  for (int q = 0; q < 4; ++q) {
    for (int i = 0; i <= 16; ++i) {
      SCOPED_TRACE(testing::Message() << "case " << q << ", " << i << "/16");
      const long double a = std::atan(static_cast<long double>(i) / 16);
      const long double exact = q == 0 ? a : q == 1 ? half_pi - a : q == 2 ? pi - a : half_pi + a;
      const double K = fast::angle_constants[q][i];
      // Nearer to the value than either neighbour (the extended value is within 2^-62 of it).
      EXPECT_LT(std::fabs(K - exact), std::fabs(std::nextafter(K, 4.0) - exact));
      EXPECT_LT(std::fabs(K - exact), std::fabs(std::nextafter(K, -1.0) - exact));
    }
  }
}

// The axes, the diagonals, every quadrant, signed zeros, the boundaries between sixteenths,
// the extremes of the float range and subnormals.
TEST(FastAngle, ConstructedValuesAreWithinTheirBounds) {
  const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
  std::vector<Pair> pairs = {{0.0f, 1.0f},  {-0.0f, 1.0f},    {0.0f, -1.0f},   {-0.0f, -1.0f}, {1.0f, 0.0f},
                             {1.0f, -0.0f}, {-1.0f, 0.0f},    {-1.0f, -0.0f},  {1.0f, 1.0f},   {-1.0f, 1.0f},
                             {1.0f, -1.0f}, {-1.0f, -1.0f},   {3.0f, 4.0f},    {-4.0f, 3.0f},  {tiny, big},
                             {big, tiny},   {-tiny, -big},    {big, big},      {tiny, tiny},   {tiny, 1.0f},
                             {1.0f, tiny},  {1e-30f, -1e30f}, {7e-39f, 1e-38f}};
  // t = n/d just below, at and above each (2k + 1)/32 and k/16.
  for (int k = 0; k <= 32; ++k) {
    const float t = static_cast<float>(k) / 32.0f;
    for (const float v : {std::nextafter(t, 0.0f), t, std::nextafter(t, 2.0f)}) {
      if (v > 1.0f) continue;
      pairs.push_back({v, 1.0f});
      pairs.push_back({-3.0f * v, 3.0f});
      pairs.push_back({5.0f, -5.0f * v});
      pairs.push_back({-7.0f, -7.0f * v});
    }
  }
  const double worst = check_angles(pairs);
  EXPECT_LT(worst, 1.0);
}

// Pairs of floats of any sign and exponent (deterministic), and pairs near the unit circle
// over all directions.
TEST(FastAngle, RandomValuesAreWithinTheirBounds) {
  std::uint64_t s = 12345;
  const auto next = [&s] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(s >> 32);
  };
  std::vector<Pair> pairs;
  while (pairs.size() < 200000) {
    const float y = std::bit_cast<float>(next()), x = std::bit_cast<float>(next());
    if (std::isfinite(x) && std::isfinite(y) && !(x == 0.0f && y == 0.0f)) pairs.push_back({y, x});
  }
  for (int k = 0; k < 200000; ++k) {
    const double phi = 6.283185307179586 * (next() * 0x1p-32);
    pairs.push_back({static_cast<float>(std::sin(phi)), static_cast<float>(std::cos(phi))});
  }
  const double worst = check_angles(pairs);
  EXPECT_LT(worst, 1.0);
}

// The sign conventions of atan2 where the angle is exact: the zero angles keep the sign of y,
// the half turn takes it.
TEST(FastAngle, SignedZerosAndTheHalfTurn) {
  const fast::Floats8 y{0.0f, -0.0f, 0.0f, -0.0f, 2.0f, -2.0f, 2.0f, -2.0f};
  const fast::Floats8 x{1.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f, -0.0f, -0.0f};
  fast::Angles8 a;
  fast::angles8(y, x, a);
  const double pi = 0x1.921fb54442d18p+1, half_pi = 0x1.921fb54442d18p+0;
  const double expected[8] = {0.0, -0.0, pi, -pi, half_pi, -half_pi, half_pi, -half_pi};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(bits(a.angle[k]), bits(expected[k])) << k;
}

// The angle of 0 (whose sign rules differ) and of values that are not finite come out undefined,
// so that no sum of them is decided.
TEST(FastAngle, UndefinedWhereTheAngleIsNotComputed) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const fast::Floats8 y{0.0f, -0.0f, 1.0f, inf, inf, nan, 1.0f, -inf};
  const fast::Floats8 x{0.0f, -0.0f, inf, 1.0f, inf, 1.0f, nan, -inf};
  fast::Angles8 a;
  fast::angles8(y, x, a);
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(std::isnan(a.angle[k])) << k;
}

// The arms of FAZA are float sums (analysis/figures.cc): a sum of two floats rounded to the
// extended format and then to single is the float sum. Ties (exact midpoints, to even), sums
// just beside a midpoint that only the extended format holds, a tiny addend beside a power of
// two, subnormals, signed zeros, and the overflow threshold.
TEST(FastAngle, ArmSumsInSinglePrecisionAreTheStoredSums) {
  const float max = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
  const Pair cases[] = {{1.0f, 0x1p-24f},
                        {0x1.000002p0f, 0x1p-24f},
                        {1.0f, 0x1.000002p-24f},
                        {0x1p24f, 1.0f},
                        {1.0f, -0x1p-25f},
                        {1.0f, -0x1p-26f},
                        {1.0f, -0x1p-60f},
                        {1.0f, 0x1p-64f},
                        {1.0f, -0x1p-100f},
                        {0x1p-126f, -tiny},
                        {tiny, tiny},
                        {0.0f, -0.0f},
                        {-0.0f, -0.0f},
                        {3.0f, -3.0f},
                        {max, 0x1p103f},
                        {max, 0x1.fffffep102f},
                        {-max, -0x1p103f},
                        {max, max},
                        {0x1.fffffep127f, 0x1p80f}};
  for (const Pair& c : cases) {
    for (const Pair p : {c, Pair{c.x, c.y}}) {
      const float stored = static_cast<float>(static_cast<long double>(p.y) + static_cast<long double>(p.x));
      const float sum = p.y + p.x;
      EXPECT_EQ(bits(sum), bits(stored)) << std::hexfloat << p.y << " + " << p.x;
    }
  }
}

// FAZA = atan(a) + atan(b) with ZO1 = 1 + ja, ZA3 = 1 + jb and every other factor 1 (Z2 = -jb, so
// that arm 2 is 1; YG = 0; RH = 1). a = 2^-30 (1 + 2^-23) and b = 2^-54: a + b is the midpoint
// between a and the float above it, and the exact FAZA lies below it by about a^3 / 3
// (2^-91.6), far less than the fast path's bound: it must fall back, and the result is a. The
// double sum is the midpoint itself, which alone would round to the even float above.
LadderResult two_angles(float a, float b) {
  LadderResult r;
  r.ZO1 = {1.0f, a};
  r.ZA3 = {1.0f, b};
  r.Z2 = {0.0f, -b};
  r.ZA5 = {1.0f, 0.0f};
  return r;
}

TEST(FastAngleFallback, FazaWithinTheBoundOfAMidpointTakesTheExtendedPath) {
  const float a = 0x1.000002p-30f;
  const float above = std::nextafter(a, 1.0f);
  const Complex YG{0.0f, 0.0f};
  const LadderResult r = two_angles(a, 0x1p-54f);
  float FAZA = 0.0f;
  EXPECT_FALSE(figure_paths::phase_fast(r, 1.0f, YG, FAZA));
  EXPECT_EQ(bits(figure_paths::phase_extended(r, 1.0f, YG)), bits(a));
  EXPECT_EQ(bits(phase(r, 1.0f, YG)), bits(a));
  const double double_sum = std::atan2(static_cast<double>(a), 1.0) + std::atan2(0x1p-54, 1.0);
  EXPECT_EQ(bits(static_cast<float>(double_sum)), bits(above));

  // b a little larger: the sum is 2^-64 above the midpoint, far outside the bound: decided,
  // the float above.
  const LadderResult decided = two_angles(a, 0x1.004p-54f);
  ASSERT_TRUE(figure_paths::phase_fast(decided, 1.0f, YG, FAZA));
  EXPECT_EQ(bits(FAZA), bits(above));
  EXPECT_EQ(bits(figure_paths::phase_extended(decided, 1.0f, YG)), bits(above));
}

// phases gives phase's bits for every row, the rows that fall back included.
TEST(FastAngleFallback, PhasesOfATableAreThoseOfPhaseRowByRow) {
  std::vector<LadderResult> rows;
  for (int k = 0; k < 12; ++k) {
    LadderResult r;
    r.ZO1 = {1.0f + static_cast<float>(k), 3.0f - static_cast<float>(k)};
    r.ZA3 = {0.5f, -0.25f * static_cast<float>(k)};
    r.ZA5 = {2.0f, 1.0f};
    r.Z2 = {0.1f, 0.7f}, r.Z4 = {-0.3f, 0.2f}, r.Z6 = {0.0f, 1.5f};
    rows.push_back(r);
  }
  rows[5] = two_angles(0x1.000002p-30f, 0x1p-54f);
  const Complex YG{0.02f, -0.01f};
  std::vector<float> FAZA(rows.size());
  phases(rows, 1.0f, Complex{}, FAZA);
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(bits(FAZA[k]), bits(phase(rows[k], 1.0f, Complex{}))) << k;
  phases(rows, 50.0f, YG, FAZA);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(bits(FAZA[k]), bits(phase(rows[k], 50.0f, YG))) << k;
    EXPECT_EQ(bits(FAZA[k]), bits(figure_paths::phase_extended(rows[k], 50.0f, YG))) << k;
    // The baseline instruction set decides the same rows with the same bits.
    float wide = 0.0f, portable = 0.0f;
    EXPECT_EQ(figure_paths::phase_fast(rows[k], 50.0f, YG, wide),
              figure_paths::phase_fast_portable(rows[k], 50.0f, YG, portable))
        << k;
    EXPECT_EQ(bits(wide), bits(portable)) << k;
  }
}

}  // namespace
}  // namespace nk
