// Standard values: the nearest member of an E series by ratio, the neighbours on both sides,
// the boundary between them and the edges of a decade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "parts/series.h"

namespace nk::parts {
namespace {

struct Case {
  Series series;
  float x;
  float nearest;
};

// Each expected value checked by hand: the two members around x and their geometric mean
// (x below it takes the lower member).
const Case cases[] = {
    {Series::E6, 1.2f, 1.0f},              // 1.0 | 1.2247 | 1.5
    {Series::E6, 1.25f, 1.5f},             //
    {Series::E6, 7.0f, 6.8f},              // 6.8 | 8.246 | 10
    {Series::E6, 9.0f, 10.0f},             // decade edge upwards
    {Series::E6, 0.33e-9f, 0.33e-9f},      // a member
    {Series::E12, 4.838e-6f, 4.7e-6f},     // 4.7 | 5.130 | 5.6
    {Series::E12, 469.6e-9f, 470e-9f},     // 390 | 428.1 | 470
    {Series::E12, 11.6425e-6f, 12e-6f},    // 10 | 10.954 | 12
    {Series::E12, 2.93584e-9f, 2.7e-9f},   // 2.7 | 2.985 | 3.3
    {Series::E24, 9.6e-6f, 10e-6f},        // 9.1 | 9.539 | 10: into the next decade
    {Series::E24, 0.99e-12f, 1.0e-12f},    // the same edge in picofarads
    {Series::E24, 2.85f, 3.0f},            // 2.7 | 2.846 | 3.0 (historical 2.7 and 3.0)
    {Series::E24, 2.84f, 2.7f},            //
    {Series::E24, 4.5f, 4.7f},             // 4.3 | 4.496 | 4.7
    {Series::E24, 5e-9f, 5.1e-9f},         // 4.7 | 4.896 | 5.1
    {Series::E48, 1.02f, 1.00f},           // 1.00 | 1.0247 | 1.05
    {Series::E48, 9.8f, 10.0f},            // 9.53 | 9.762 | 10.0
    {Series::E48, 9.7f, 9.53f},            //
    {Series::E96, 9.2f, 9.31f},            // 9.09 | 9.1993 | 9.31
    {Series::E96, 9.19f, 9.09f},           //
    {Series::E192, 9.2f, 9.2f},            // E192 has 9.20 (not 9.19)
    {Series::E192, 9.16f, 9.2f},           // 9.09 | 9.1448 | 9.20
    {Series::E192, 9.14f, 9.09f},          //
    {Series::none, 4.838e-6f, 4.838e-6f},  // none keeps the value
};

TEST(Series, NearestMemberByRatio) {
  for (const Case& c : cases) EXPECT_EQ(nearest(c.x, c.series), c.nearest) << series_name(c.series) << " " << c.x;
}

TEST(Series, OneIsItsOwnNeighbourInEverySeries) {
  for (Series s : {Series::E6, Series::E12, Series::E24, Series::E48, Series::E96, Series::E192}) {
    const Neighbours n = neighbours(1.0f, s);
    EXPECT_EQ(n.lower, 1.0f) << series_name(s);
    EXPECT_EQ(n.upper, 1.0f) << series_name(s);
    EXPECT_EQ(nearest(1.0f, s), 1.0f);
    EXPECT_EQ(nearest(10.0f, s), 10.0f);
    EXPECT_EQ(nearest(1e-9f, s), 1e-9f);
  }
}

TEST(Series, NeighboursOnBothSidesAcrossADecade) {
  EXPECT_EQ(neighbours(4.838e-6f, Series::E12).lower, 4.7e-6f);
  EXPECT_EQ(neighbours(4.838e-6f, Series::E12).upper, 5.6e-6f);
  EXPECT_EQ(neighbours(9.6e-6f, Series::E24).lower, 9.1e-6f);
  EXPECT_EQ(neighbours(9.6e-6f, Series::E24).upper, 10e-6f);
  EXPECT_EQ(neighbours(1.01e-6f, Series::E6).lower, 1e-6f);
  EXPECT_EQ(neighbours(0.99e-6f, Series::E6).lower, 0.68e-6f);
  EXPECT_EQ(neighbours(0.99e-6f, Series::E6).upper, 1e-6f);
}

// Nearest by ratio at the boundary between two neighbours l < u, decided exactly: the floats
// around sqrt(l u) go to l while x / l < u / x, that is x x < l u, checked here in long double
// (a product of two floats is exact there too). For each pair, the float nearest to the
// geometric mean and the floats on either side of it.
TEST(Series, AtTheBoundaryTheNearerNeighbourByRatioWins) {
  const std::pair<Neighbours, Series> pairs[] = {
      {{1.0f, 1.1f}, Series::E24},           {{9.1e-6f, 10e-6f}, Series::E24},  {{2.7e-9f, 3.0e-9f}, Series::E24},
      {{1.0e-3f, 1.5e-3f}, Series::E6},      {{4.7e12f, 5.6e12f}, Series::E12}, {{1.02f, 1.05f}, Series::E96},
      {{9.76e-30f, 9.88e-30f}, Series::E192}};
  for (const auto& [n, s] : pairs) {
    ASSERT_EQ(neighbours(n.lower * 1.0001f, s).upper, n.upper) << n.lower;
    const auto lu = static_cast<long double>(n.lower) * static_cast<long double>(n.upper);
    const float middle = static_cast<float>(std::sqrt(lu));
    for (const float x : {std::nextafter(middle, 0.0f), middle, std::nextafter(middle, INFINITY)}) {
      SCOPED_TRACE(::testing::Message() << n.lower << " " << n.upper << " x " << x);
      const auto xx = static_cast<long double>(x) * static_cast<long double>(x);
      EXPECT_EQ(nearest(x, s), xx < lu ? n.lower : n.upper);
    }
  }
  // 1 and 1.1 of E24: the float nearest to sqrt(1.1) lies below it, so it is nearer to 1.
  const float below = static_cast<float>(std::sqrt(static_cast<long double>(1.1f)));
  ASSERT_LT(static_cast<long double>(below) * below, static_cast<long double>(1.1f));
  EXPECT_EQ(nearest(below, Series::E24), 1.0f);
}

TEST(Series, ValuesThatAreNotPositiveAreKept) {
  EXPECT_EQ(nearest(0.0f, Series::E24), 0.0f);
  EXPECT_EQ(nearest(-2.0f, Series::E24), -2.0f);
  EXPECT_TRUE(std::isinf(nearest(INFINITY, Series::E24)));
}

TEST(Series, NamesAndNesting) {
  EXPECT_EQ(series_from_name("E96"), Series::E96);
  EXPECT_EQ(series_from_name("none"), Series::none);
  EXPECT_FALSE(series_from_name("E7").has_value());
  EXPECT_FALSE(series_from_name("e24").has_value());
  // E6 in E12 in E24, E48 in E96 in E192: every member of the coarser is in the finer.
  const std::pair<Series, Series> nested[] = {
      {Series::E6, Series::E12}, {Series::E12, Series::E24}, {Series::E48, Series::E96}, {Series::E96, Series::E192}};
  for (const auto& [coarse, fine] : nested) {
    EXPECT_EQ(decade_figures(fine).size(), 2 * decade_figures(coarse).size());
    for (int m : decade_figures(coarse))
      EXPECT_NE(std::find(decade_figures(fine).begin(), decade_figures(fine).end(), m), decade_figures(fine).end());
  }
}

}  // namespace
}  // namespace nk::parts
