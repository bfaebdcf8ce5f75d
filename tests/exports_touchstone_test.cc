// The Touchstone file read back as a Touchstone 2.0 reader would: the keywords, the
// references and the S-parameters, which give back the engine's input impedance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>

#include "analysis/ladder.h"
#include "exports/touchstone.h"
#include "rf/match.h"
#include "tests/exports_support.h"

namespace nk {
namespace {

using namespace nk::testing;
using cd = std::complex<double>;

struct Sample {
  double f;
  cd S11, S12, S21, S22;
};

struct ParsedFile {
  std::vector<std::string> keywords;  // in order, with their arguments
  double option_R = 0;
  double Z1 = 0, Z2 = 0;  // [Reference], else the option line's R
  std::size_t declared_frequencies = 0;
  std::vector<Sample> samples;
};

// A reader of the subset the writer uses: comments after '!', keywords in brackets, one
// option line, then [Network Data] lines of nine numbers in the order 12_21 up to [End].
ParsedFile parse(const std::string& text) {
  ParsedFile out;
  std::istringstream in(text);
  std::string line;
  bool data = false, ended = false, two_port_12_21 = false, referenced = false;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('!'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    EXPECT_FALSE(ended) << "after [End]: " << line;
    if (line[0] == '[') {
      out.keywords.push_back(line);
      std::istringstream args(line.substr(line.find(']') + 1));
      if (line.rfind("[Reference]", 0) == 0) {
        args >> out.Z1 >> out.Z2;
        referenced = true;
      }
      if (line.rfind("[Number of Frequencies]", 0) == 0) args >> out.declared_frequencies;
      if (line.rfind("[Two-Port Data Order]", 0) == 0) two_port_12_21 = line.find("12_21") != std::string::npos;
      if (line == "[Network Data]") data = true;
      if (line == "[End]") ended = true, data = false;
      continue;
    }
    if (line[0] == '#') {
      out.keywords.push_back("#");
      std::istringstream options(line.substr(1));
      std::string unit, parameter, format, r;
      options >> unit >> parameter >> format >> r >> out.option_R;
      EXPECT_EQ(unit, "Hz");
      EXPECT_EQ(parameter, "S");
      EXPECT_EQ(format, "RI");
      EXPECT_EQ(r, "R");
      continue;
    }
    EXPECT_TRUE(data) << "a data line outside [Network Data]: " << line;
    std::istringstream numbers(line);
    double v[9];
    for (double& x : v) EXPECT_TRUE(numbers >> x) << line;
    Sample s{v[0], {v[1], v[2]}, {v[3], v[4]}, {v[5], v[6]}, {v[7], v[8]}};
    if (!two_port_12_21) std::swap(s.S12, s.S21);
    out.samples.push_back(s);
  }
  EXPECT_TRUE(ended);
  if (!referenced) out.Z1 = out.Z2 = out.option_R;
  return out;
}

// The input impedance at port 1 with port 2 loaded by RH.
cd input_impedance(const Sample& s, double Z1, double Z2, double RH) {
  const double load = (RH - Z2) / (RH + Z2);
  const cd gamma = s.S11 + s.S12 * s.S21 * load / (1.0 - s.S22 * load);
  return Z1 * (1.0 + gamma) / (1.0 - gamma);
}

std::vector<double> table_frequencies(const Design& design) {
  std::vector<double> out;
  for (const TableRow& row : design.outcome.table) out.push_back(static_cast<double>(row.W) / (2 * std::numbers::pi));
  return out;
}

TEST(ExportsTouchstone, KeywordsInTheirOrder) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  const ParsedFile file = parse(touchstone(design, design.outcome.elements, {1e6, 2e6, 3e6}, std::nullopt).value());
  const std::vector<std::string> expected{"[Version] 2.0",
                                          "#",
                                          "[Number of Ports] 2",
                                          "[Two-Port Data Order] 12_21",
                                          "[Number of Frequencies] 3",
                                          "[Reference] 50 200",
                                          "[Network Data]",
                                          "[End]"};
  EXPECT_EQ(file.keywords, expected);
  EXPECT_EQ(file.declared_frequencies, file.samples.size());
  EXPECT_EQ(file.option_R, 50);
}

// Every data line a reader takes: frequencies strictly ascending, as many as declared, finite
// numbers. A grid of one frequency repeated gives it once; where the chain matrix overflows
// double (10^300 Hz) the line is left out, and a grid with nothing else left gives no file.
TEST(ExportsTouchstone, RepeatedAndOverflowingFrequenciesAreNotWritten) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  const std::string text =
      touchstone(design, design.outcome.elements, {1e6, 1e6, 1e6, 2e6, 1e300}, std::nullopt).value();
  const ParsedFile file = parse(text);
  ASSERT_EQ(file.samples.size(), 2u);
  EXPECT_EQ(file.declared_frequencies, 2u);
  EXPECT_EQ(file.samples[0].f, 1e6);
  EXPECT_EQ(file.samples[1].f, 2e6);
  for (const Sample& s : file.samples)
    for (const cd z : {s.S11, s.S12, s.S21, s.S22}) EXPECT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
  EXPECT_NE(text.find("! left out: 2 frequencies not above the one before"), std::string::npos) << text;
  EXPECT_NE(text.find("! left out: 1 frequency where the S-parameters are beyond double precision"), std::string::npos)
      << text;
  EXPECT_EQ(touchstone(design, design.outcome.elements, {1e300, 1e301}, std::nullopt), std::nullopt);
  // Steps finer than the frequency's twelve digits would write one frequency twice.
  EXPECT_EQ(parse(touchstone(design, design.outcome.elements, {1e6, 1e6 + 1e-7, 1e6 + 1e-5}, std::nullopt).value())
                .samples.size(),
            2u);
}

TEST(ExportsTouchstone, SParametersGiveTheEnginesInputAtTheTableRows) {
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    ASSERT_EQ(design.outcome.result, DesignOutcome::Result::accepted);
    const double RT = c.data.RT, RH = c.data.RH;  // as the writer takes them
    for (const std::optional<double> z0 : {std::optional<double>{}, std::optional<double>{50.0}}) {
      SCOPED_TRACE(z0 ? "z0 50" : "RT and RH");
      const ParsedFile file = parse(touchstone(design, design.outcome.elements, table_frequencies(design), z0).value());
      EXPECT_EQ(static_cast<float>(file.Z1), z0 ? 50.0f : c.data.RT);
      EXPECT_EQ(static_cast<float>(file.Z2), z0 ? 50.0f : c.data.RH);
      ASSERT_EQ(file.samples.size(), static_cast<std::size_t>(table_rows));
      for (int i = 0; i < table_rows; ++i) {
        const Sample& s = file.samples[static_cast<std::size_t>(i)];
        const TableRow& row = design.outcome.table[static_cast<std::size_t>(i)];
        SCOPED_TRACE(::testing::Message() << "F " << row.F);
        EXPECT_LT(std::abs(s.S12 - s.S21), 1e-9 * std::abs(s.S21));  // reciprocal
        EXPECT_LT(relative(input_impedance(s, file.Z1, file.Z2, RH), of(row.ladder.ZO1)), 1e-4);
        if (!z0) {
          // Driven from RT (a generator admittance 1/RT) into RH: S21 = 2 sqrt(RH/RT) KI.
          const LadderResult matched =
              evaluate_ladder(row.W, design.R0, design.outcome.elements, c.data.RH, {static_cast<float>(1 / RT), 0.0f});
          EXPECT_LT(relative(s.S21, 2 * std::sqrt(RH / RT) * of(matched.KI)), 1e-4);
        }
      }
    }
    // At F1, with port 2 in its reference RH, S11 is the input reflection against RT.
    const ParsedFile at_F1 = parse(touchstone(design, design.outcome.elements,
                                              {static_cast<double>(design.W1) / (2 * std::numbers::pi)}, std::nullopt)
                                       .value());
    ASSERT_EQ(at_F1.samples.size(), 1u);
    EXPECT_LT(std::abs(at_F1.samples[0].S11 - input_match(design.outcome.at_W1.ZO1, RT).gamma), 1e-4);
  }
}

}  // namespace
}  // namespace nk
