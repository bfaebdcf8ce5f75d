// nkdesign's options take values as engineers write them, with the quantity's unit, and read
// them to the same value as the bare forms; KI2D also as a level in dB.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "nkdesign/options.h"

namespace nk::testing {
namespace {

std::optional<float> given(std::vector<std::string_view> args, nkdesign::Slot slot) {
  const nkdesign::ParseResult r = nkdesign::parse_command_line(args);
  EXPECT_FALSE(r.error) << *r.error;
  return r.options.given[static_cast<std::size_t>(slot)];
}

TEST(NkdesignUnits, QuantitiesTakeTheirUnits) {
  using nkdesign::Slot;
  const struct {
    std::string_view option, text, bare;
    Slot slot;
  } cases[] = {
      {"--f1", "7 MHz", "7M", Slot::F1},        {"--f1", "7MHz", "7M", Slot::F1},
      {"--c1d", "1 nF", "1n", Slot::C1D},       {"--rt", "12.5 \u03a9", "12.5", Slot::RT},
      {"--rh", "50ohm", "50", Slot::RH},        {"--l3", "4.7 \u00b5H", "4.7u", Slot::L3},
      {"--c2", "\u22121 pF", "-1p", Slot::C2},  {"--q", "100", "100", Slot::Q},
  };
  for (const auto& c : cases)
    EXPECT_EQ(given({c.option, c.text}, c.slot), given({c.option, c.bare}, c.slot)) << c.text;
  // The generator's admittance in siemens, and a band in hertz.
  EXPECT_EQ(given({"--yg", "20 mS,0 S"}, Slot::YG_re), 0.02f);
  const nkdesign::ParseResult band = nkdesign::parse_command_line(std::vector<std::string_view>{"--band", "7 MHz:7.3MHz"});
  ASSERT_FALSE(band.error);
  EXPECT_EQ(band.options.requirements.band->low, 7e6);
  // The stress's power in watts.
  for (const auto& [text, watts] : {std::pair{"100 W", 100.0}, std::pair{"1.5kW", 1500.0}, std::pair{"250m", 0.25}}) {
    const nkdesign::ParseResult r = nkdesign::parse_command_line(std::vector<std::string_view>{"--power", text});
    ASSERT_FALSE(r.error) << text << ": " << *r.error;
    EXPECT_EQ(r.options.power, watts) << text;
  }
  // A unit of another quantity is not taken.
  for (const auto& [option, text] : {std::pair{"--f1", "7 MH"}, std::pair{"--c1d", "1 nH"}, std::pair{"--q", "100 Hz"},
                               std::pair{"--power", "100 V"}}) {
    const nkdesign::ParseResult r = nkdesign::parse_command_line(std::vector<std::string_view>{option, text});
    EXPECT_TRUE(r.error) << option << " " << text;
  }
}

// A harmonic suppression written as the harmonic's level (-40 dB, as dBc are written) is the
// same limit as 40 dB; the generator's own harmonics keep their sign.
TEST(NkdesignUnits, SuppressionIsALevelBelowTheFundamental) {
  const auto options = [](std::vector<std::string_view> args) {
    const nkdesign::ParseResult r = nkdesign::parse_command_line(args);
    EXPECT_FALSE(r.error) << *r.error;
    return r.options;
  };
  EXPECT_EQ(options({"--harmonics", "\u221240 dB"}).requirements.suppression_dB,
            options({"--harmonics", "40dB"}).requirements.suppression_dB);
  EXPECT_EQ(options({"--harmonics", "2=-45dB,3=50dB"}).requirements.suppression_dB,
            options({"--harmonics", "2=45dB,3=50dB"}).requirements.suppression_dB);
  EXPECT_EQ(options({"--source-harmonics", "2=-10dB"}).requirements.source_dB[0], -10.0);
}

// Tolerances as written, spaces and the minus sign among them.
TEST(NkdesignUnits, TolerancesTakeSpaces) {
  const nkdesign::ParseResult spaced =
      nkdesign::parse_command_line(std::vector<std::string_view>{"--tolerance", "C = 5 %, L = 2%"});
  const nkdesign::ParseResult bare = nkdesign::parse_command_line(std::vector<std::string_view>{"--tolerance", "C=5%,L=2%"});
  ASSERT_FALSE(spaced.error) << *spaced.error;
  ASSERT_TRUE(bare.options.tolerance && spaced.options.tolerance);
  EXPECT_EQ(spaced.options.tolerance->C, bare.options.tolerance->C);
  EXPECT_EQ(spaced.options.tolerance->L, bare.options.tolerance->L);
  EXPECT_TRUE(nkdesign::parse_command_line(std::vector<std::string_view>{"--tolerance", "C=\u22125%"}).error);
}

// KI2D in dB is 20·log10 of the ratio: -40 dB is 0.01, -6.0206 dB about one half.
TEST(NkdesignUnits, Ki2dTakesALevelInDecibels) {
  using nkdesign::Slot;
  EXPECT_EQ(given({"--ki2d", "-40dB"}, Slot::KI2D), 0.01f);
  EXPECT_EQ(given({"--ki2d", "\u221240 dB"}, Slot::KI2D), 0.01f);
  EXPECT_NEAR(*given({"--ki2d", "-6.0206dB"}, Slot::KI2D), 0.5f, 1e-5f);
  const nkdesign::ParseResult r = nkdesign::parse_command_line(std::vector<std::string_view>{"--ki2d", "x dB"});
  EXPECT_TRUE(r.error);
}

// "m" for a frequency or a capacitance is read as milli, with a warning asking whether mega
// was meant; "M", and "m" for other quantities, without.
TEST(NkdesignUnits, MilliAsksForAFrequencyOrACapacitance) {
  const auto doubts = [](std::vector<std::string_view> args) {
    const nkdesign::ParseResult r = nkdesign::parse_command_line(args);
    EXPECT_FALSE(r.error) << *r.error;
    return r.options.doubts;
  };
  EXPECT_EQ(doubts({"--f1", "7m"}), std::vector<std::string>{"F1: milli? 7m is 7.00 mHz; M is mega"});
  EXPECT_EQ(doubts({"--c1d", "1 mF"}), std::vector<std::string>{"C1D: milli? 1 mF is 1.00 mF; M is mega"});
  EXPECT_TRUE(doubts({"--f1", "7M", "--l3", "7m", "--rh", "500m", "--c2", "2p"}).empty());
}

}  // namespace
}  // namespace nk::testing
