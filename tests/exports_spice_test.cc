// The SPICE deck against ngspice: the deck runs without an error or a warning, and the
// simulated input impedance and current transfer equal the engine's at the table rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <numbers>
#include <sstream>

#include "analysis/ladder.h"
#include "exports/spice.h"
#include "tests/exports_support.h"

namespace nk {
namespace {

using namespace nk::testing;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The deck with its analysis replaced by one AC point at each table frequency as the program
// takes it (F * 6.28318 / 2pi), printing V(in) and I(VIH) with twelve digits.
std::string at_table_frequencies(const std::string& deck, const Design& design) {
  std::istringstream in(deck);
  std::string line, out;
  bool control = false;
  while (std::getline(in, line)) {
    if (line == ".control") control = true;
    if (!control && line.rfind(".ac", 0) != 0 && line.rfind(".print", 0) != 0 && line.rfind(".end", 0) != 0)
      out += line + "\n";
    if (line == ".endc") control = false;
  }
  out += ".control\nset numdgt=12\n";
  for (const TableRow& row : design.outcome.table) {
    char f[64];
    std::snprintf(f, sizeof f, "%.17g", static_cast<double>(row.W) / (2 * std::numbers::pi));
    out += std::string("ac lin 1 ") + f + " " + f + "\nprint v(in) i(vih)\n";
  }
  out += ".endc\n.end\n";
  return out;
}

// The printed values of `vector` ("v(in) = re,im"), in order.
std::vector<std::complex<double>> printed(const std::string& output, const std::string& vector) {
  std::vector<std::complex<double>> out;
  std::istringstream in(output);
  std::string line;
  const std::string head = vector + " = ";
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) != 0) continue;
    const char* p = line.c_str() + head.size();
    char* end;
    const double re = std::strtod(p, &end);
    const double im = *end == ',' ? std::strtod(end + 1, nullptr) : 0.0;
    out.emplace_back(re, im);
  }
  return out;
}

// A SPICE number: a decimal with an optional scale factor (f p n u m k meg g t, any case).
double spice_number(const std::string& text) {
  char* end;
  const double x = std::strtod(text.c_str(), &end);
  const std::string scale = lower(end);
  const std::pair<const char*, double> scales[] = {{"meg", 1e6}, {"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9},
                                                   {"u", 1e-6},  {"m", 1e-3},  {"k", 1e3},   {"g", 1e9},
                                                   {"t", 1e12}};
  if (scale.empty()) return x;
  for (const auto& [name, factor] : scales)
    if (scale == name) return std::strtod((text.substr(0, static_cast<std::size_t>(end - text.c_str())) + "e" +
                                           std::to_string(static_cast<int>(std::lround(std::log10(factor)))))
                                              .c_str(),
                                          nullptr);
  ADD_FAILURE() << "not a SPICE number: " << text;
  return x;
}

// The element lines of a deck: name -> value.
std::map<std::string, double> elements_of(const std::string& deck) {
  std::map<std::string, double> out;
  std::istringstream in(deck);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*' || line[0] == '.') continue;
    std::istringstream fields(line);
    std::string name, a, b, value;
    fields >> name >> a >> b >> value;
    if (name[0] == 'R' || name[0] == 'L' || name[0] == 'C') out[name] = spice_number(value);
  }
  return out;
}

TEST(ExportsSpice, NgspiceRunsEveryDeckCleanlyAndAgreesWithTheEngineAtTheTableRows) {
  ScratchDirectory dir;
  int variants_seen = 0;
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    ASSERT_EQ(design.outcome.result, DesignOutcome::Result::accepted);
    variants_seen |= 1 << design.outcome.variant;
    const std::string deck = spice_deck(design, design.outcome.elements);

    // The deck as written runs without an error or a warning.
    write_text(dir.file("deck.cir"), deck);
    const CommandRun plain = run("ngspice -b " + dir.file("deck.cir"));
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(lower(plain.output).find("warning"), std::string::npos) << plain.output;
    EXPECT_EQ(lower(plain.output).find("error"), std::string::npos) << plain.output;

    // ZO1: V(in) for 1 A with the generator's admittance taken away.
    Design without_generator = design;
    without_generator.data.YG = {};
    write_text(dir.file("zo1.cir"),
               at_table_frequencies(spice_deck(without_generator, design.outcome.elements), design));
    const CommandRun zo1 = run("ngspice -b " + dir.file("zo1.cir"));
    const std::vector<std::complex<double>> V = printed(zo1.output, "v(in)");
    // KI: the load current for 1 A with it.
    write_text(dir.file("ki.cir"), at_table_frequencies(deck, design));
    const CommandRun ki = run("ngspice -b " + dir.file("ki.cir"));
    const std::vector<std::complex<double>> I = printed(ki.output, "i(vih)");
    ASSERT_EQ(V.size(), static_cast<std::size_t>(table_rows)) << zo1.output;
    ASSERT_EQ(I.size(), static_cast<std::size_t>(table_rows)) << ki.output;
    for (int i = 0; i < table_rows; ++i) {
      const TableRow& row = design.outcome.table[static_cast<std::size_t>(i)];
      SCOPED_TRACE(::testing::Message() << "F " << row.F);
      EXPECT_LT(relative(V[static_cast<std::size_t>(i)], of(row.ladder.ZO1)), 1e-4);
      EXPECT_LT(relative(I[static_cast<std::size_t>(i)], of(row.ladder.KI)), 1e-4);
    }
  }
  EXPECT_EQ(variants_seen, 0b11111);  // the second order and variants 1 to 4
}

// Im(YG) is a susceptance at every frequency in the design; the deck's CG or LG has it at F1,
// where the current transfer is the engine's.
TEST(ExportsSpice, GeneratorSusceptanceHoldsAtTheDesignFrequency) {
  ScratchDirectory dir;
  for (const float B : {0.001f, -0.001f}) {
    SCOPED_TRACE(B);
    const Design design = nk::design(worked_example(0.005f, true, {0.002f, B}), {3, {}});
    ASSERT_EQ(design.outcome.result, DesignOutcome::Result::accepted);
    const std::string deck = spice_deck(design, design.outcome.elements);
    EXPECT_NE(deck.find(B > 0 ? "\nCG in 0 " : "\nLG in 0 "), std::string::npos);
    EXPECT_NE(deck.find("F1 only"), std::string::npos);  // the comment that says so
    write_text(dir.file("ki.cir"), at_table_frequencies(deck, design));
    const CommandRun ki = run("ngspice -b " + dir.file("ki.cir"));
    const std::vector<std::complex<double>> I = printed(ki.output, "i(vih)");
    ASSERT_EQ(I.size(), static_cast<std::size_t>(table_rows)) << ki.output;
    const int at_F1 = 4;  // the row 1.0*F1
    EXPECT_LT(relative(I[at_F1], of(design.outcome.table[at_F1].ladder.KI)), 1e-4);
  }
}

// The header says what the deck is of and which circuit it holds; the analysis has F1 and each
// harmonic as points of their own, then the sweep from 0.5*F1 to 10*F1.
TEST(ExportsSpice, HeaderAndAnalysis) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  ASSERT_EQ(design.outcome.variant, 3);
  const std::string deck = spice_deck(design, design.outcome.elements, "standard values: C E12, L E24");
  EXPECT_EQ(deck.rfind("* Output matching filter, third-order design, variant 3\n", 0), 0u);
  EXPECT_NE(deck.find("* F1 = 1000000 Hz, Q = 100, C1D = 4.99999997e-09 F, RT = 50 ohm, RH = 200 ohm\n"),
            std::string::npos);
  EXPECT_NE(deck.find("\n* circuit: standard values: C E12, L E24\n"), std::string::npos);
  EXPECT_NE(spice_deck(design, design.outcome.elements).find("\n* circuit: nominal values, as designed\n"),
            std::string::npos);
  char kpd[64];
  std::snprintf(kpd, sizeof kpd, "* KPD = %.6g at F1", static_cast<double>(design.outcome.KPD));
  EXPECT_NE(deck.find(kpd), std::string::npos) << kpd;
  EXPECT_NE(deck.find("\nac lin 1 1meg 1meg\n"), std::string::npos);
  EXPECT_NE(deck.find("\nac lin 1 2meg 2meg\n"), std::string::npos);
  EXPECT_NE(deck.find("\nac lin 1 9meg 9meg\n"), std::string::npos);
  EXPECT_NE(deck.find("\n.endc\n.ac dec 100 500k 10meg\n.print ac v(in) i(vih)\n.end\n"), std::string::npos);
}

// A standard value is written as the decimal it is (330n), not as a float's long expansion.
TEST(ExportsSpice, StandardValuesAreTheirDecimals) {
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  ElementSet e = design.outcome.elements;
  e.L2 = 330e-9f, e.C3 = 4.7e-9f, e.L4 = 1.2e-6f, e.C1 = 1e-12f;
  const std::string deck = spice_deck(design, e);
  for (const char* line : {"\nL2 in a2l 330n\n", "\nC3 n3 0 4.7n\n", "\nL4 n3 a4l 1.2u\n", "\nC1 in 0 1p\n",
                           "\nRH load ih 200\n"})
    EXPECT_NE(deck.find(line), std::string::npos) << line << deck;
}

// The deck's own analysis gives the figures at F1 and at each harmonic: the current transfer
// there is the engine's.
TEST(ExportsSpice, TheDeckPrintsTheFiguresAtF1AndTheHarmonics) {
  ScratchDirectory dir;
  const Design design = nk::design(worked_example(0.005f, true, {0.002f, 0.0f}), {3, {}});
  ASSERT_EQ(design.outcome.result, DesignOutcome::Result::accepted);
  write_text(dir.file("deck.cir"), spice_deck(design, design.outcome.elements));
  const CommandRun r = run("ngspice -b " + dir.file("deck.cir"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::complex<double>> I = printed(r.output, "i(vih)");
  ASSERT_GE(I.size(), 9u) << r.output;
  // Evaluated by the engine at 2 pi n F1 (the table's rows are at 6.28318 n F1).
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    const float W = static_cast<float>(2 * std::numbers::pi * n * static_cast<double>(design.data.F1));
    const LadderResult at = evaluate_ladder(W, design.R0, design.outcome.elements, design.data.RH, design.data.YG);
    EXPECT_LT(relative(I[static_cast<std::size_t>(n - 1)], of(at.KI)), 1e-4);
  }
}

// The ladder as a subcircuit: a deck of one's own includes it, puts the generator and the load
// around it, and gets the engine's input impedance and current transfer at F1 and 2*F1.
TEST(ExportsSpice, SubcircuitIncludedInAnotherDeck) {
  ScratchDirectory dir;
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    ASSERT_EQ(design.outcome.result, DesignOutcome::Result::accepted);
    const std::string library = spice_subcircuit(design, design.outcome.elements, "nkfilter");
    EXPECT_NE(library.find("\n.subckt nkfilter in out\n"), std::string::npos);
    EXPECT_EQ(library.find("IG"), std::string::npos);  // the generator stays outside
    write_text(dir.file("filter.lib"), library);
    const double F1 = c.data.F1;
    std::string deck = "* a deck of one's own around the filter\n.include " + dir.file("filter.lib") +
                       "\nIS 0 a DC 0 AC 1\nXF a b nkfilter\nRLOAD b c " + std::to_string(c.data.RH) +
                       "\nVI c 0 DC 0\n.control\nset numdgt=12\n";
    char f[64];
    for (const double k : {1.0, 2.0}) {
      std::snprintf(f, sizeof f, "%.17g", k * F1);
      deck += std::string("ac lin 1 ") + f + " " + f + "\nprint v(a) i(vi)\n";
    }
    deck += "quit\n.endc\n.end\n";
    write_text(dir.file("own.cir"), deck);
    const CommandRun r = run("ngspice -b " + dir.file("own.cir"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(lower(r.output).find("error"), std::string::npos) << r.output;
    const std::vector<std::complex<double>> V = printed(r.output, "v(a)"), I = printed(r.output, "i(vi)");
    ASSERT_EQ(V.size(), 2u) << r.output;
    ASSERT_EQ(I.size(), 2u) << r.output;
    for (const int k : {1, 2}) {
      const float W = static_cast<float>(2 * std::numbers::pi * k * F1);
      // Without YG: the 1 A source sees ZO1 alone, and all of it reaches the ladder.
      const LadderResult at = evaluate_ladder(W, design.R0, design.outcome.elements, c.data.RH, Complex{});
      EXPECT_LT(relative(V[static_cast<std::size_t>(k - 1)], of(at.ZO1)), 1e-4) << k;
      EXPECT_LT(relative(I[static_cast<std::size_t>(k - 1)], of(at.KI)), 1e-4) << k;
    }
  }
}

// Each value reads back as the single-precision value of the circuit; absent elements have no
// line, and the loss of a shunt branch is R0 times its inductance.
TEST(ExportsSpice, ElementLinesCarryTheCircuitExactly) {
  for (const ExportCase& c : export_cases()) {
    SCOPED_TRACE(c.name);
    const Design design = nk::design(c.data, c.choices);
    const ElementSet& e = design.outcome.elements;
    const std::map<std::string, double> lines = elements_of(spice_deck(design, e));
    // A capacitance across a through connection is not in the circuit the evaluation sees.
    const auto across = [](float L, float RL, float C) { return L == 0.0f && RL == 0.0f ? 0.0f : C; };
    // An inductance in a shunt branch without capacitance neither.
    const auto in_branch = [](float C, float L) { return C == 0.0f ? 0.0f : L; };
    const std::pair<const char*, float> members[] = {{"C1", e.C1},
                                                     {"L1", in_branch(e.C1, e.L1)},
                                                     {"L2", e.L2},
                                                     {"RL2", e.RL2},
                                                     {"C2", across(e.L2, e.RL2, e.C2)},
                                                     {"C3", e.C3},
                                                     {"L3", in_branch(e.C3, e.L3)},
                                                     {"L4", e.L4},
                                                     {"RL4", e.RL4},
                                                     {"C4", across(e.L4, e.RL4, e.C4)},
                                                     {"C5", e.C5},
                                                     {"L5", in_branch(e.C5, e.L5)},
                                                     {"L6", e.L6},
                                                     {"RL6", e.RL6},
                                                     {"C6", across(e.L6, e.RL6, e.C6)},
                                                     {"RH", c.data.RH}};
    for (const auto& [name, value] : members) {
      const auto it = lines.find(name);
      if (value == 0.0f) {
        EXPECT_EQ(it, lines.end()) << name;
      } else {
        ASSERT_NE(it, lines.end()) << name;
        EXPECT_EQ(static_cast<float>(it->second), value) << name;
      }
    }
    const std::pair<const char*, float> shunt_inductances[] = {
        {"RL1", in_branch(e.C1, e.L1)}, {"RL3", in_branch(e.C3, e.L3)}, {"RL5", in_branch(e.C5, e.L5)}};
    for (const auto& [name, L] : shunt_inductances) {
      const auto it = lines.find(name);
      if (L == 0.0f) {
        EXPECT_EQ(it, lines.end()) << name;
      } else {
        ASSERT_NE(it, lines.end()) << name;
        EXPECT_NEAR(it->second, static_cast<double>(design.R0) * static_cast<double>(L), 1e-8 * it->second) << name;
      }
    }
  }
}

}  // namespace
}  // namespace nk
