// nkdesign --search: the ranked lines of JSON, the parts list of the best candidate against the
// stress and a node-by-node solution of its circuit, and a task that no candidate meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/element_set.h"
#include "parts/series.h"
#include "tests/nkdesign_support.h"
#include "tests/nodal.h"
#include "tests/nodal_ladder.h"

namespace nk::testing {
namespace {

std::vector<std::string> task(std::vector<std::string> more) {
  std::vector<std::string> args = {"--f1",     "7M",          "--q",      "150",    "--c1d", "1n",
                                   "--rt",     "12.5",        "--rh",     "50",     "--b",   "1.1",
                                   "--search", "--c1d-range", "100p:10n", "--jobs", "2"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream l(line);
    while (std::getline(l, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// The circuit of a JSON line's "elements".
ElementSet circuit_of(const Json& e) {
  ElementSet circuit;
  float ElementSet::*members[] = {&ElementSet::C1, &ElementSet::L1, &ElementSet::L2, &ElementSet::RL2, &ElementSet::C2,
                                  &ElementSet::C3, &ElementSet::L3, &ElementSet::L4, &ElementSet::RL4, &ElementSet::C4,
                                  &ElementSet::C5, &ElementSet::L5, &ElementSet::L6, &ElementSet::RL6, &ElementSet::C6};
  const char* names[] = {"C1", "L1", "L2", "RL2", "C2", "C3", "L3", "L4", "RL4", "C4", "C5", "L5", "L6", "RL6", "C6"};
  for (std::size_t k = 0; k < 15; ++k) circuit.*members[k] = e[names[k]].f();
  return circuit;
}

TEST(NkdesignSearch, RankedJsonAndTheBestOnesPartsListAtThePower) {
  TempDir dir;
  const DesignRun r = run_nkdesign_in(dir, task({"--ki2d", "0.01", "--series", "E24", "--power", "100", "--top", "3",
                                                 "--format", "json", "--bom", "bom.csv", "--spice", "best.cir"}));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The exports hold the best candidate, named so.
  const std::string deck = read_file(dir.path() / "best.cir");
  EXPECT_NE(deck.find("* circuit: the search's best: matched, "), std::string::npos) << deck.substr(0, 600);
  const std::vector<Json> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["rank"].i(), static_cast<long long>(i + 1));
    EXPECT_TRUE(lines[i]["verdict"]["meets"].boolean);
    EXPECT_EQ(lines[i]["objective"]["name"].text, "efficiency");
    EXPECT_EQ(lines[i]["choices"]["standard"]["C"].text, "E24");
    if (i > 0) {
      EXPECT_GE(lines[i - 1]["objective"]["value"].d(), lines[i]["objective"]["value"].d());
    }
  }
  const Json& best = lines[0];
  const Json& e = best["elements"];
  const ElementSet circuit = circuit_of(e);

  const auto rows = csv_rows(read_file(dir.path() / "bom.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"reference", "kind", "designed", "standard", "series", "tolerance",
                                               "rating_rms", "rating_peak", "rating_unit", "loss_W"}));
  const Json& stress = best["stress"];
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto& row = rows[k];
    ASSERT_EQ(row.size(), 10u);
    SCOPED_TRACE(row[0]);
    const bool cap = row[1] == "capacitor";
    // The standard value is the circuit's, a member of E24, and a neighbour of the designed one.
    const float standard = std::strtof(row[3].c_str(), nullptr);
    EXPECT_EQ(standard, e[row[0]].f());
    EXPECT_EQ(row[4], "E24");
    EXPECT_EQ(parts::nearest(standard, parts::Series::E24), standard);
    const parts::Neighbours n = parts::neighbours(std::strtof(row[2].c_str(), nullptr), parts::Series::E24);
    EXPECT_TRUE(standard == n.lower || standard == n.upper);
    // The rating and the loss are the stress's at --power.
    EXPECT_EQ(std::strtod(row[6].c_str(), nullptr), stress[cap ? "V" : "I"][row[0]].d());
    EXPECT_EQ(std::strtod(row[7].c_str(), nullptr), stress[cap ? "V_peak" : "I_peak"][row[0]].d());
    EXPECT_EQ(row[8], cap ? "V" : "A");
    if (cap) {
      EXPECT_EQ(row[9], "0");
    } else {
      EXPECT_EQ(std::strtod(row[9].c_str(), nullptr), stress["P_loss"]["RL" + row[0].substr(1)].d());
    }
  }
  // The rating of C1 (across node 1) from the circuit solved node by node: |V1| = |I_in| |Z|
  // with |I_in|^2 = P / (|KI|^2 RH), P = 100 W.
  const long double W1 = 2 * std::numbers::pi_v<long double> * 7e6L;
  const NodalInput x = nodal_input(circuit, best["R0"].f(), 50.0L, {0, 0}, W1);
  const long double V1 = std::sqrt(100.0L / (std::norm(x.KI) * 50.0L)) * std::abs(x.Z);
  ASSERT_EQ(rows[1][0], "C1");
  EXPECT_NEAR(std::strtod(rows[1][6].c_str(), nullptr), static_cast<double>(V1), 1e-6 * static_cast<double>(V1));

  // With --load-vswr 2: the worst over every phase of that load, as the stress gives it, and
  // never below the rating into RH.
  const DesignRun m = run_nkdesign_in(dir, task({"--ki2d", "0.01", "--series", "E24", "--power", "100", "--load-vswr",
                                                 "2", "--top", "1", "--format", "json", "--bom", "bom-mismatch.csv"}));
  ASSERT_EQ(m.exit_status, 0) << m.err;
  const std::vector<Json> mlines = json_lines(m.out);
  ASSERT_EQ(mlines.size(), 1u);
  const Json& worst = mlines[0]["stress"]["load_vswr"];
  const auto mrows = csv_rows(read_file(dir.path() / "bom-mismatch.csv"));
  ASSERT_EQ(mrows.size(), rows.size());
  for (std::size_t k = 1; k < mrows.size(); ++k) {
    const auto& row = mrows[k];
    SCOPED_TRACE(row[0] + " under VSWR 2");
    const bool cap = row[1] == "capacitor";
    const Json& w = worst[cap ? "V" : "I"][row[0]];
    EXPECT_EQ(std::strtod(row[6].c_str(), nullptr), w["rms"].d());
    EXPECT_EQ(std::strtod(row[7].c_str(), nullptr), w["peak"].d());
    EXPECT_GT(std::strtod(row[6].c_str(), nullptr), std::strtod(rows[k][6].c_str(), nullptr));
    if (!cap) {
      EXPECT_EQ(std::strtod(row[9].c_str(), nullptr), worst["P_loss"]["RL" + row[0].substr(1)]["value"].d());
    }
  }
}

// The parts list against the best circuit solved node by node (tests/nodal_ladder.h), with
// the parasitic inductances L1 and L3 of its capacitors, into RH and over the phases of a
// mismatched load: each rating is the capacitor's voltage or the inductor's current, each loss
// that of the part's own loss resistance (a capacitor's: R0*Ln of its parasitic Ln), at 100 W.
TEST(NkdesignSearch, ThePartsListsRatingsAndLossesAreTheCircuitsSolvedNodeByNode) {
  struct Case {
    const char* load_vswr;
    double S;
  };
  for (const Case& c : {Case{"1", 1.0}, Case{"3", 3.0}}) {
    SCOPED_TRACE(std::string("load VSWR ") + c.load_vswr);
    TempDir dir;
    const DesignRun r =
        run_nkdesign_in(dir, task({"--ki2d", "0.01", "--l1", "20n", "--l3", "20n", "--power", "100", "--load-vswr",
                                   c.load_vswr, "--top", "1", "--format", "json", "--bom", "bom.csv"}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const ElementSet circuit = circuit_of(lines[0]["elements"]);
    ASSERT_NE(circuit.L1, 0.0f);
    const double R0 = lines[0]["R0"].f(), W1 = lines[0]["W1"].f();
    // The worst of each figure over 3600 load phases (one phase when matched).
    NodalFigures V_C, I_L, P_loss;
    const int phases = c.S > 1 ? 3600 : 1;
    for (int k = 0; k < phases; ++k) {
      const cplx G = std::polar((c.S - 1) / (c.S + 1), 2 * std::numbers::pi * k / phases);
      const NodalStress n = nodal_stress(circuit, R0, load_of(50.0, G), W1, 100.0);
      for (std::size_t m = 0; m < 6; ++m) {
        const auto worst = [&](NodalFigures& into, const std::optional<double>& x) {
          if (x) into[m] = std::max(into[m].value_or(0.0), *x);
        };
        worst(V_C, n.V_C[m]);
        worst(I_L, n.I_L[m]);
        worst(P_loss, n.P_loss[m]);
      }
    }
    const auto rows = csv_rows(read_file(dir.path() / "bom.csv"));
    ASSERT_GE(rows.size(), 4u);
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const auto& row = rows[k];
      SCOPED_TRACE(row[0]);
      const auto m = static_cast<std::size_t>(row[0][1] - '1');
      const std::optional<double> rating = row[1] == "capacitor" ? V_C[m] : I_L[m];
      ASSERT_TRUE(rating.has_value());
      const double rated = std::strtod(row[6].c_str(), nullptr), loss = std::strtod(row[9].c_str(), nullptr);
      // The sampled phases miss the worst by at most 1 - cos(pi / 3600) of it.
      EXPECT_NEAR(rated, *rating, 2e-6 * *rating);
      EXPECT_GE(rated, *rating * (1 - 1e-7));
      const double want_loss = P_loss[m].value_or(0.0);
      EXPECT_NEAR(loss, want_loss, 2e-6 * want_loss);
      if (m == 0 || m == 2) {
        EXPECT_GT(loss, 0.0);  // the R0*L1 and R0*L3 of C1 and C3
      }
    }
  }
}

TEST(NkdesignSearch, NoCandidateMeetsSaysSoWithTheClosestAndWritesNoFiles) {
  TempDir dir;
  const DesignRun r = run_nkdesign_in(dir, task({"--ki2d", "1e-7", "--top", "2", "--bom", "bom.csv"}));
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_NE(r.out.find("0 meet the requirements"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No candidate meets the requirements. The closest:"), std::string::npos);
  EXPECT_NE(r.out.find("Candidate 1 (does not meet)"), std::string::npos);
  EXPECT_NE(r.err.find("no candidate meets, no files are written"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bom.csv"));
}

TEST(NkdesignSearch, SearchOptionsWithoutTheSearchAreUsageErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--c1d-range", "1n:2n"},
                                               {"--top", "3"},
                                               {"--bom", "b.csv"},
                                               {"--method", "both"},
                                               {"--search", "--c1d-range", "2n:1n"},
                                               {"--search", "--objective", "yield"}}) {
    std::vector<std::string> full = {"--f1", "7M",   "--q", "150",    "--c1d", "1n",  "--rt",
                                     "12.5", "--rh", "50",  "--ki2d", "0.01",  "--b", "1.1"};
    full.insert(full.end(), args.begin(), args.end());
    const DesignRun r = run_nkdesign(full);
    EXPECT_EQ(r.exit_status, 2) << args[0] << ": " << r.err;
  }
}

// Each candidate of the text report shows its figures once, to three significant figures (the
// margin to a hundredth of a dB), the objective's first, and the Pareto fronts it is on in words:
// the JSON's figures of the same search, written so here.
TEST(NkdesignSearch, TheTextShowsEachFigureOnceAndTheFrontsInWords) {
  const auto three = [](double x) {
    char b[32];
    std::snprintf(b, sizeof b, "%#.3g", x);
    std::string s = b;
    if (s.back() == '.') s.pop_back();
    return s;
  };
  const auto hundredth = [](double x) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", x);
    return std::string(b);
  };
  for (const char* objective : {"efficiency", "margin"}) {
    SCOPED_TRACE(objective);
    const std::vector<std::string> more = {"--ki2d", "0.01", "--pareto", "--top", "3", "--objective", objective};
    std::vector<std::string> json = task(more);
    json.insert(json.end(), {"--format", "json"});
    const DesignRun t = run_nkdesign(task(more)), j = run_nkdesign(json);
    ASSERT_EQ(t.exit_status, 0) << t.err;
    std::set<std::string> fronts_seen;
    for (const Json& c : json_lines(j.out)) {
      const std::string head = "Candidate " + c["rank"].text + " (meets): ";
      const std::size_t at = t.out.find(head);
      ASSERT_NE(at, std::string::npos) << head;
      // The line after the one of its options.
      const std::size_t from = t.out.find('\n', t.out.find('\n', at) + 1) + 1;
      const std::string line = t.out.substr(from, t.out.find('\n', from) - from);
      const std::string efficiency = "efficiency at F1 with every loss " + three(c["efficiency"].d());
      const std::string margin = "worst harmonic margin " + hundredth(c["margin_dB"].d()) + " dB";
      const std::string parts = c["parts"].text + " parts";
      const std::string figures = std::string(objective) == "efficiency" ? efficiency + ", " + margin + ", " + parts
                                                                         : margin + ", " + efficiency + ", " + parts;
      std::vector<std::string> on;
      for (const Json& f : c["pareto"].items) on.push_back(f.text);
      std::string fronts;
      if (on.size() == 2)
        fronts =
            "; on the Pareto fronts of efficiency against the worst harmonic margin and against the number of parts";
      else if (on.size() == 1)
        fronts = "; on the Pareto front of efficiency against " +
                 std::string(on[0] == "margin" ? "the worst harmonic margin" : "the number of parts");
      if (!on.empty()) fronts_seen.insert(fronts);
      EXPECT_EQ(line, "  " + figures + fronts);
    }
    EXPECT_GE(fronts_seen.size(), 2u) << "the fronts' words are not all shown";
  }
}

// --yield-min takes a fraction (0.99) or a percentage (99%), the same limit: every candidate that
// meets has a yield of at least 0.99, and one that does not meet fails only by its yield. A number
// above 1 without % is neither, and a usage error that shows both forms.
TEST(NkdesignSearch, LeastYieldAsAFractionOrAPercentage) {
  const std::vector<std::string> yield = {"--ki2d", "0.01",     "--tolerance", "C=2%,L=2%",  "--top",
                                          "1000",   "--format", "json",        "--yield-min"};
  std::vector<std::string> fraction = task(yield), percent = task(yield);
  fraction.push_back("0.99");
  percent.push_back("99%");
  const DesignRun f = run_nkdesign(fraction), p = run_nkdesign(percent);
  ASSERT_EQ(f.exit_status, 0) << f.err;
  EXPECT_EQ(f.out, p.out);
  std::size_t meeting = 0, short_of_it = 0;
  for (const Json& c : json_lines(f.out)) {
    if (c["yield"].is_null()) continue;
    const bool high = c["yield"].d() >= 0.99;
    if (c["meets"].boolean) {
      ++meeting;
      EXPECT_TRUE(high) << c["choices"]["options"].text << ": yield " << c["yield"].d();
    } else if (!high && c["verdict"]["meets"].boolean) {
      ++short_of_it;
    }
  }
  EXPECT_GT(meeting, 0u);
  EXPECT_GT(short_of_it, 0u) << "no candidate is passed over by its yield: the limit is not shown";

  for (const char* bad : {"99", "1.5", "0", "101%", "-1%", "x"}) {
    std::vector<std::string> args = task({"--ki2d", "0.01", "--tolerance", "C=2%,L=2%", "--yield-min", bad});
    const DesignRun r = run_nkdesign(args);
    EXPECT_EQ(r.exit_status, 2) << bad << ": " << r.err;
    EXPECT_NE(r.err.find("0.99 or 99%"), std::string::npos) << bad << ": " << r.err;
  }
}

}  // namespace
}  // namespace nk::testing

namespace nk::testing {
namespace {

// Progress on standard error for a search of more than a second when it is a terminal (the
// program run under script(1)), and none when it is not.
TEST(NkdesignSearch, ProgressOnATerminalOnly) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
  TempDir dir;
  std::string command = std::string(NKDESIGN_BINARY);
  for (const std::string& a : task({"--ki2d", "0.01", "--c1d-series", "E24", "--series", "E24", "--tolerance",
                                    "C=2%,L=2%", "--samples", "2000000", "--format", "csv"}))
    command += " " + a;
  const std::string typescript = (dir.path() / "typescript").string();
  const std::string run = "script -qec '" + command + " > /dev/null' " + typescript + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);
  const std::string seen = read_file(typescript);
  EXPECT_NE(seen.find("nkdesign: searching, 100 % done"), std::string::npos) << seen;
  const DesignRun quiet = run_nkdesign_in(dir, task({"--ki2d", "0.01"}));
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace nk::testing

namespace nk::testing {
namespace {

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

const char* const element_names[] = {"C1", "L1", "L2", "RL2", "C2", "C3", "L3", "L4",
                                     "RL4", "C4", "C5", "L5", "L6", "RL6", "C6"};

// Each candidate's options replayed in one nkdesign call give its circuit, verdict, efficiency
// and yield: the best-ranked candidate of each method and path, and the three best. With the
// series, each part named is the neighbour of the design's own value that its side names
// (parts::neighbours here), and the others the nearest member.
TEST(NkdesignSearch, EachCandidateAloneFromItsOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> task, search;
    std::size_t kinds;  // methods and paths among the candidates that meet
  };
  const std::vector<std::string> tolerance = {"--tolerance", "C=2%,L=2%", "--samples", "1000"};
  const Case cases[] = {
      {"third order, every variant of both methods, B refined",
       {"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "12.5", "--rh", "50", "--ki2d", "0.05", "--b", "1.1"},
       {"--c1d-range", "1n:3n", "--c1d-series", "E24", "--b-range", "0.8:1.5", "--series", "E24"},
       8},
      {"second order with C1 free, both methods",
       {"--f1", "7M", "--q", "150", "--c1d", "300p", "--rt", "50", "--rh", "12.5", "--ki2d", "0.9", "--b", "1.1"},
       {"--c1d-range", "200p:600p", "--c1d-series", "E24", "--series-c", "E12", "--series-l", "E24"},
       8},
      {"without a series", {"--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "12.5", "--rh", "50", "--ki2d", "0.05",
                            "--b", "1.1"},
       {"--c1d-range", "1n:3n"},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.task;
    for (const auto* more : {&c.search, &tolerance}) args.insert(args.end(), more->begin(), more->end());
    for (const char* a : {"--search", "--method", "both", "--top", "100000", "--jobs", "3", "--format", "json"})
      args.push_back(a);
    const DesignRun s = run_nkdesign(args);
    ASSERT_EQ(s.exit_status, 0) << s.err;
    const std::vector<Json> ranked = json_lines(s.out);
    // The candidates to replay: the three best, and the best that meets of each method and path.
    std::vector<std::size_t> chosen = {0, 1, 2};
    std::set<std::string> kinds;
    for (std::size_t i = 0; i < ranked.size() && ranked[i]["meets"].boolean; ++i) {
      const std::vector<std::string> o = words(ranked[i]["choices"]["options"].text);
      if (kinds.insert(o[1] + " " + o[2] + " " + o[3]).second && i > 2) chosen.push_back(i);
    }
    EXPECT_EQ(kinds.size(), c.kinds);
    for (const std::size_t i : chosen) {
      const Json& candidate = ranked[i];
      const std::string options = candidate["choices"]["options"].text;
      SCOPED_TRACE(options);
      std::vector<std::string> alone = c.task;
      for (const std::string& w : words(options)) alone.push_back(w);
      for (const char* a : {"--power", "1", "--format", "json"}) alone.push_back(a);
      const bool has_yield = !candidate["yield"].is_null();
      if (has_yield) alone.insert(alone.end(), tolerance.begin(), tolerance.end());
      const DesignRun one = run_nkdesign(alone);
      ASSERT_NE(one.exit_status, 2) << one.err;
      const std::vector<Json> lines = json_lines(one.out);
      ASSERT_EQ(lines.size(), 1u);
      const Json& d = lines[0];
      ASSERT_EQ(d["status"].text, "accepted");
      EXPECT_EQ(d["variant"].i(), candidate["choices"]["variant"].i());
      const bool standard = !candidate["choices"]["standard"].is_null();
      const Json& circuit = standard ? d["standard"]["elements"] : d["elements"];
      for (const char* name : element_names) EXPECT_EQ(circuit[name].f(), candidate["elements"][name].f()) << name;
      EXPECT_EQ((standard ? d["standard_verdict"] : d["verdict"])["meets"].boolean, candidate["meets"].boolean);
      EXPECT_EQ(d["stress"]["efficiency"].d(), candidate["efficiency"].d());
      double margin = INFINITY;
      for (const Json& k : (standard ? d["standard_verdict"] : d["verdict"])["criteria"].items)
        if (const std::vector<std::string> keys = k.keys(); std::count(keys.begin(), keys.end(), "margin_dB") == 1)
          margin = std::min(margin, k["margin_dB"].d());
      EXPECT_EQ(margin, candidate["margin_dB"].d());
      if (has_yield) {
        EXPECT_EQ(d["tolerance"]["yield"].d(), candidate["yield"].d());
      }
      if (!standard) continue;
      const Json& sides = candidate["choices"]["standard"]["neighbours"];
      for (const std::string& part : sides.keys()) {
        const parts::Series series =
            *parts::series_from_name(part[0] == 'C' ? d["standard"]["series_c"].text : d["standard"]["series_l"].text);
        const parts::Neighbours n = parts::neighbours(d["elements"][part].f(), series);
        EXPECT_EQ(circuit[part].f(), sides[part].text == "upper" ? n.upper : n.lower) << part;
      }
    }
  }
}

// --neighbours: the parts named at their side, the others at the nearest member, each
// rounded inductor's loss R0 times its value; the standard object records the side of each part
// as asked, and has no such record without --neighbours.
TEST(NkdesignSearch, NeighboursNamedAndTheOthersNearest) {
  const std::vector<std::string> args = {"--f1",      "7M",   "--q",      "150",    "--c1d",    "1.3n", "--rt",
                                         "12.5",      "--rh", "50",       "--ki2d", "0.05",     "--b",  "1.1",
                                         "--variant", "4",    "--series", "E24",    "--format", "json"};
  std::vector<std::string> asked = args;
  asked.insert(asked.end(), {"--neighbours", "L2=upper,C5=lower,L6=lower"});
  const DesignRun r = run_nkdesign(asked);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Json d = json_lines(r.out).at(0);
  const Json& designed = d["elements"];
  const Json& standard = d["standard"]["elements"];
  const Json& sides = d["standard"]["neighbours"];
  EXPECT_EQ(sides.keys(), (std::vector<std::string>{"C1", "L2", "C3", "L4", "C5", "L6"}));
  const std::pair<const char*, const char*> asked_sides[] = {{"C1", "nearest"}, {"L2", "upper"}, {"C3", "nearest"},
                                                             {"L4", "nearest"}, {"C5", "lower"}, {"L6", "lower"}};
  for (const auto& [part, side] : asked_sides) EXPECT_EQ(sides[part].text, side) << part;
  for (const char* more : {"", "--best"}) {
    std::vector<std::string> without = args;
    if (*more != '\0') without.push_back(more);
    const Json plain = json_lines(run_nkdesign(without).out).at(0);
    const std::vector<std::string> keys = plain["standard"].keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "neighbours"), 0) << more;
  }
  const struct {
    const char* part;
    const char* side;
  } parts_of[] = {{"C1", nullptr}, {"L2", "upper"}, {"C3", nullptr}, {"L4", nullptr}, {"C5", "lower"}, {"L6", "lower"}};
  for (const auto& p : parts_of) {
    SCOPED_TRACE(p.part);
    const float x = designed[p.part].f();
    const parts::Neighbours n = parts::neighbours(x, parts::Series::E24);
    if (p.side != nullptr) {
      ASSERT_LT(n.lower, n.upper) << "a member has one neighbour: its side would not show";
    }
    const float expected = p.side == nullptr                  ? parts::nearest(x, parts::Series::E24)
                           : std::string(p.side) == "upper" ? n.upper
                                                              : n.lower;
    EXPECT_EQ(standard[p.part].f(), expected);
    if (p.part[0] == 'L') {
      const std::string loss = std::string("RL") + p.part[1];
      EXPECT_EQ(standard[loss].f(),
                static_cast<float>(static_cast<double>(d["R0"].f()) * static_cast<double>(expected)));
    }
  }
}

// The choices of one design on the command line: bad words, a part the design does not use
// and a part of no series are usage errors that name them.
TEST(NkdesignSearch, VariantAndNeighboursUsageErrorsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const Case cases[] = {
      {{"--variant", "5"}, "--variant: \"5\" is not between 1 and 4"},
      {{"--variant", "2", "--order", "2"}, "--variant: a variant is of the third order"},
      {{"--series", "E24", "--neighbours", "C1=low"}, "--neighbours: C1: \"low\" is not lower or upper"},
      {{"--series", "E24", "--neighbours", "C7=upper"}, "--neighbours: \"C7\" is not a designed part"},
      {{"--series", "E24", "--neighbours", "C1=upper,C1=lower"}, "C1 is named twice"},
      {{"--series-c", "E24", "--neighbours", "L2=upper"}, "--neighbours: L2: the inductors take no series"},
      {{"--neighbours", "C1=upper"}, "--neighbours: C1: the capacitors take no series"},
      {{"--series", "E24", "--best", "--neighbours", "C1=upper"}, "--neighbours: --best chooses the neighbours"},
      {{"--variant", "2", "--series", "E24", "--neighbours", "C3=lower,L6=upper"},
       "--neighbours: L6: the design does not use it (it uses C1, L2, C3, L4)"},
      {{"--search", "--variant", "2"}, "--variant: the search tries every one already"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> full = {"--f1", "7M",   "--q", "150",    "--c1d", "1.3n", "--rt",
                                     "12.5", "--rh", "50",  "--ki2d", "0.05",  "--b",  "1.1"};
    full.insert(full.end(), c.args.begin(), c.args.end());
    const DesignRun r = run_nkdesign(full);
    EXPECT_EQ(r.exit_status, 2) << c.named << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.named;
  }
}

// A range's ends are read as the quantity's own value is: with its unit ("1nF", "1 nF" are
// 1n), and checked against single precision as --c1d and --b are (below it, beyond it).
TEST(NkdesignSearch, RangeEndsReadAndCheckedAsTheQuantity) {
  const DesignRun plain = run_nkdesign(task({"--ki2d", "0.01", "--c1d-range", "1n:10n", "--top", "1"}));
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  for (const char* range : {"1nF:10nF", "1 nF:10 nF", "1e-9 F:0.01 uF"}) {
    SCOPED_TRACE(range);
    const DesignRun r = run_nkdesign(task({"--ki2d", "0.01", "--c1d-range", range, "--top", "1"}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
  }
  const struct {
    const char *option, *range, *message;
  } bad[] = {
      {"--c1d-range", "1e-50:1e-45", "--c1d-range: 1e-50 is below 1.4e-45"},
      {"--c1d-range", "1n:1e39", "--c1d-range: 1e39 is above 3.4e38"},
      {"--c1d-range", "1e-46F:1n", "--c1d-range: 1e-46F is below 1.4e-45"},
      {"--c1d-range", "1nH:2nH", "--c1d-range: \"1nH\" is not a number"},
      {"--b-range", "0.5:1e39", "--b-range: 1e39 is above 3.4e38"},
      {"--b-range", "0.5F:3", "--b-range: \"0.5F\" is not a number"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.option) + " " + c.range);
    const DesignRun r = run_nkdesign(task({"--ki2d", "0.01", c.option, c.range}));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Each column of the search's CSV has a name of its own: the search's verdict, variant and yield
// (with a least yield) beside the design's.
TEST(NkdesignSearch, CsvHeaderNamesEachColumnOnce) {
  const DesignRun r = run_nkdesign(task({"--ki2d", "0.01", "--c1d-range", "1n:3n", "--tolerance", "C=2%,L=2%",
                                         "--samples", "1000", "--yield-min", "99%", "--top", "2", "--format", "csv"}));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_GT(rows.size(), 1u);
  const std::vector<std::string>& header = rows[0];
  std::set<std::string> seen;
  for (const std::string& name : header) EXPECT_TRUE(seen.insert(name).second) << name;
  for (const char* name : {"search_meets", "search_variant", "search_yield", "meets", "variant", "yield"})
    EXPECT_TRUE(seen.contains(name)) << name;
}

// "-" for a file that a run writes beside its report is a usage error: standard output
// carries the report. No file named "-" is written.
TEST(NkdesignSearch, StandardOutputIsNoOutputFile) {
  const std::vector<std::string> design = {"--f1", "1M",   "--q", "100",    "--c1d", "5n",  "--rt",
                                           "50",   "--rh", "200", "--ki2d", "0.01",  "--b", "1.1"};
  const struct {
    std::vector<std::string> args;
    const char* option;
  } cases[] = {
      {{"--spice", "-"}, "--spice"},
      {{"--touchstone", "-"}, "--touchstone"},
      {{"--svg", "-"}, "--svg"},
      {{"--tolerance", "C=2%,L=2%", "--samples-csv", "-"}, "--samples-csv"},
      {{"--search", "--c1d-range", "1n:10n", "--power", "1", "--bom", "-"}, "--bom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    std::vector<std::string> args = design;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const DesignRun r = run_nkdesign_in(dir, args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find(std::string(c.option) + ": standard output carries the report: give a file name"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-"));
  }
}

}  // namespace
}  // namespace nk::testing
