// The page's bridge: the form's query becomes nkdesign's command line, and each of nkdesign's
// messages is put at the fields it is about.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "json/writer.h"
#include "parts/tolerance.h"
#include "tests/nkdesign_support.h"
#include "web/bridge.h"

namespace {

// The worked example of the third-order synthesis as the form sends it, and one field changed.
const std::string worked = "f1=1M&q=100&c1d=5n&rt=50&rh=200&ki2d=0.01&a=0&b=1.1&yg=0%2C0&order=3&c1=free";

std::string with(const std::string& change) { return worked + "&" + change; }

// The fields of the answer's errors, in order, from its JSON text.
std::vector<std::string> error_fields(const std::string& answer) {
  std::vector<std::string> fields;
  const std::string key = "\"field\":\"";
  for (std::size_t at = answer.find(key); at != std::string::npos; at = answer.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    fields.push_back(answer.substr(start, answer.find('"', start) - start));
  }
  return fields;
}

TEST(WebBridge, TheWorkedExampleIsDesignedWithoutErrors) {
  const std::string a = nk::web::answer(worked);
  EXPECT_EQ(a.find("{\"errors\":[],\"warnings\":[],\"json\":\"{\\\"index\\\":1,"), 0u) << a;
  EXPECT_NE(a.find("\\\"status\\\":\\\"accepted\\\""), std::string::npos);
  EXPECT_NE(a.find("\\\"order\\\":3"), std::string::npos);
}

TEST(WebBridge, TheFirstValuesAreTheBuiltInExampleExactly) {
  const std::string query = nk::web::example_query();
  const nk::testing::Json answer = nk::testing::parse_json(nk::web::answer(query));
  EXPECT_TRUE(answer["errors"].items.empty()) << query;
  const nk::testing::Json line = nk::testing::parse_json(answer["json"].text);
  EXPECT_EQ(line["status"].text, "accepted");
  EXPECT_EQ(line["order"].i(), 2);
  const nk::testing::Json& data = line["data"];
  const nk::DataSet d = nk::built_in_example();
  const std::pair<const char*, float> quantities[] = {
      {"F1", d.F1}, {"Q", d.Q},   {"C1D", d.C1D}, {"RT", d.RT}, {"RH", d.RH}, {"KI2D", d.KI2D}, {"A", d.A},
      {"B", d.B},   {"L1", d.L1}, {"L3", d.L3},   {"L5", d.L5}, {"C2", d.C2}, {"C4", d.C4},     {"C6", d.C6}};
  for (const auto& [name, value] : quantities) EXPECT_EQ(data[name].f(), value) << name;
  EXPECT_EQ(data["YG"][0].f(), d.YG.re);
  EXPECT_EQ(data["YG"][1].f(), d.YG.im);
}

TEST(WebBridge, EachMessageIsPutAtTheFieldsItIsAbout) {
  const struct {
    std::string query;
    std::vector<std::string> fields;
  } cases[] = {
      {with("f1=abc"), {"f1"}},                              // not a number
      {with("c1d=5x"), {"c1d"}},                             // an unknown prefix
      {with("yg=1"), {"yg"}},                                // not RE,IM
      {with("yg=-1%2C0"), {"yg"}},                           // Re(YG) below 0
      {with("order=4"), {"order"}},                          // neither 2 nor 3
      {with("c1=maybe"), {"c1"}},                            // neither free nor fixed
      {with("a=1e39"), {"a"}},                               // beyond single precision
      {with("rh=-200&c6=-1p"), {"rh", "c6"}},                // two problems of the data set
      {"q=100&c1d=5n&rt=50&rh=200&ki2d=0.01", {"f1", "b"}},  // required and left empty
      {with("f1=&b="), {"f1", "b"}},
      {with("tol_c=abc"), {"tolerance", "tol_c"}},            // a tolerance that is no number
      {with("tol_c=2&tol_l=150"), {"tolerance", "tol_l"}},    // 100 % or more
      {with("tol_c=2&tol_q=-5%25"), {"tolerance", "tol_q"}},  // negative, the % typed
      {with("tol_c=2&samples=2097153"), {"samples"}},         // more than the page takes apart
      {with("tol_c=2&samples=1000000000"), {"samples"}},
      {with("ki2d=0"), {"ki2d"}},                // a current ratio, not dB
      {with("harmonics=40dBc"), {"harmonics"}},  // the requirements' fields
      {with("source_harmonics=x%3D-10dB"), {"source_harmonics"}},
      {with("vswr_max=0.5"), {"vswr_max"}},  // without a yield as well
      {with("band=7.3M%3A7M"), {"band"}},
      {with("power=0"), {"power"}},  // the stress's fields
      {with("power=100&load_vswr=0.5"), {"load_vswr"}},
      {with("variant=5"), {"variant"}},  // the third order's variant, 1 to 4
      {with("series_c=E24&series_l=E24&neighbours=C1%3Dup"), {"neighbours"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string a = nk::web::answer(c.query);
    EXPECT_EQ(error_fields(a), c.fields) << a;
  }
}

// The messages in the page's words: no option names, a data set's problems each at its own
// quantity, once; the values in the forms engineers write them; "7m" for a frequency or a
// capacitance asks whether mega was meant.
TEST(WebBridge, MessagesAreInThePagesWords) {
  const struct {
    std::string query;
    std::vector<std::pair<std::string, std::string>> errors;
  } cases[] = {
      {with("rh=50x"), {{"rh", "\"50x\" is not a number (an SI prefix p n u \u00b5 m k M G may follow it, then \u03a9)"}}},
      {with("rh=-200&c6=-1p"), {{"rh", "RH = -200 is not above 0"}, {"c6", "C6 = -1e-12 is negative"}}},
      {with("ki2d=-40"), {{"ki2d", "KI2D = -40: KI2D is a current ratio above 0 (or a level in dB: -40 dB)"}}},
      {"q=100&c1d=5n&rt=50&rh=200&ki2d=0.01", {{"f1", "F1 is needed for a design"}, {"b", "B is needed for a design"}}},
      {with("harmonics=40dBc"), {{"harmonics", "\"40dBc\" is not a level in dB (40dB)"}}},
      // A tolerance field's value that is no number, in that field's terms.
      {with("tol_l=x"), {{"tolerance", "L tolerance: \"x\" is not a percentage"}, {"tol_l", "L tolerance: \"x\" is not a percentage"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const nk::testing::Json a = nk::testing::parse_json(nk::web::answer(c.query));
    ASSERT_EQ(a["errors"].items.size(), c.errors.size());
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(a["errors"][i]["field"].text, c.errors[i].first);
      EXPECT_EQ(a["errors"][i]["message"].text, c.errors[i].second);
      EXPECT_EQ(a["errors"][i]["message"].text.find("--"), std::string::npos);
    }
  }
  // With units and the minus sign, the design of the bare values.
  const std::string bare = nk::testing::parse_json(nk::web::answer(with("f1=7M&rt=12.5&ki2d=0.01&tol_c=5")))["json"].text;
  const nk::testing::Json units =
      nk::testing::parse_json(nk::web::answer(with("f1=7+MHz&rt=12.5+%CE%A9&ki2d=%E2%88%9240+dB&tol_c=5+%25")));
  EXPECT_TRUE(units["errors"].items.empty());
  EXPECT_EQ(units["json"].text, bare);
  // Milli asks, at its field; mega does not.
  const nk::testing::Json milli = nk::testing::parse_json(nk::web::answer(with("f1=7m&c1d=1m")));
  ASSERT_EQ(milli["warnings"].items.size(), 2u);
  EXPECT_EQ(milli["warnings"][0]["field"].text, "f1");
  EXPECT_EQ(milli["warnings"][0]["message"].text.rfind("milli? 7m is 7.00 mHz", 0), 0u);
  EXPECT_EQ(milli["warnings"][1]["field"].text, "c1d");
  EXPECT_TRUE(nk::testing::parse_json(nk::web::answer(with("f1=7M")))["warnings"].items.empty());
}

// The requirements' fields reach the design: its verdict judges what they ask.
TEST(WebBridge, TheRequirementsFieldsAreTheVerdicts) {
  const std::string plain = nk::web::answer(worked);
  EXPECT_NE(plain.find("\\\"verdict\\\":{\\\"meets\\\":true"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("\\\"harmonic\\\""), std::string::npos);
  const std::string asked = nk::web::answer(with("harmonics=40dB&vswr_max=1.2&band=0.99M%3A1.01M"));
  EXPECT_NE(asked.find("\\\"verdict\\\":{\\\"meets\\\":false"), std::string::npos) << asked;
  EXPECT_NE(asked.find("\\\"name\\\":\\\"harmonic\\\",\\\"met\\\":false,\\\"n\\\":2,"), std::string::npos) << asked;
  EXPECT_NE(asked.find("\\\"limit\\\":1.2,"), std::string::npos) << asked;
  EXPECT_NE(asked.find("\\\"name\\\":\\\"band\\\""), std::string::npos) << asked;
  // No design at all (KI2D met by no variant), the picture asked for: an answer without errors.
  const std::string none = nk::web::answer(with("ki2d=1e-9"), "svg");
  EXPECT_EQ(error_fields(none), std::vector<std::string>{}) << none;
  EXPECT_NE(none.find("\\\"status\\\":\\\"infeasible\\\""), std::string::npos) << none;
}

// The stress: only with a power, given to nkdesign as --power and --load-vswr; a search takes
// neither.
TEST(WebBridge, TheStressFieldsAreNkdesignsOptions) {
  EXPECT_EQ(nk::web::answer(worked).find("\\\"stress\\\""), std::string::npos);
  const std::string at_power = nk::web::answer(with("power=100"));
  EXPECT_NE(at_power.find("\\\"stress\\\":{\\\"P\\\":100,"), std::string::npos) << at_power;
  EXPECT_EQ(at_power.find("\\\"load_vswr\\\""), std::string::npos) << at_power;
  const std::string mismatched = nk::web::answer(with("power=100&load_vswr=2"));
  EXPECT_NE(mismatched.find("\\\"load_vswr\\\":{\\\"VSWR\\\":2,"), std::string::npos) << mismatched;
  EXPECT_EQ(error_fields(nk::web::answer(with("power=100&load_vswr=2&search=1"))), std::vector<std::string>{});
}

// The variant and the neighbours fields are nkdesign's --variant and --neighbours: the same
// JSON line as nkdesign gives with them; a search tries every one itself and takes neither.
TEST(WebBridge, TheVariantAndNeighboursFieldsAreNkdesignsOptions) {
  const std::string query = with("variant=4&series_c=E24&series_l=E24&neighbours=C1%3Dupper%2CL4%3Dlower");
  const nk::testing::DesignRun cli = nk::testing::run_nkdesign(
      {"--format", "json", "--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--rh", "200", "--ki2d", "0.01",
       "--a", "0", "--b", "1.1", "--yg", "0,0", "--order", "3", "--c1", "free", "--variant", "4", "--series-c", "E24",
       "--series-l", "E24", "--neighbours", "C1=upper,L4=lower"});
  ASSERT_TRUE(cli.exit_status == 0 || cli.exit_status == 3) << cli.err;  // 3: designed, not meeting
  const nk::testing::Json page = nk::testing::parse_json(nk::web::answer(query));
  EXPECT_TRUE(page["errors"].items.empty());
  EXPECT_EQ(page["json"].text, cli.out);
  EXPECT_NE(cli.out.find("\"neighbours\":{\"C1\":\"upper\""), std::string::npos) << cli.out;
  EXPECT_EQ(error_fields(nk::web::answer(query + "&search=1")), std::vector<std::string>{});
}

// The method field: matched by default (its keys in the line), legacy as nk204 (none of them;
// W1 = 6.28318 F1); anything else is an error at that field.
TEST(WebBridge, TheMethodFieldChoosesTheMethod) {
  const std::string matched = nk::web::answer(worked);
  EXPECT_NE(matched.find("\\\"method\\\":\\\"matched\\\""), std::string::npos) << matched;
  EXPECT_NE(matched.find("\\\"W1\\\":6283185.5"), std::string::npos) << matched;
  const std::string legacy = nk::web::answer(with("method=legacy"));
  EXPECT_EQ(legacy.find("\\\"method\\\""), std::string::npos) << legacy;
  EXPECT_NE(legacy.find("\\\"W1\\\":6283180"), std::string::npos) << legacy;
  EXPECT_EQ(error_fields(nk::web::answer(with("method=exact"))), std::vector<std::string>{"method"});
}

TEST(WebBridge, TheQueryIsDecodedAsAFormSendsIt) {
  // "µ" as %C2%B5, a space as '+', spaces around a value.
  EXPECT_EQ(error_fields(nk::web::answer(with("c1d=5000%C2%B5&rt=+50+"))), std::vector<std::string>{}) << "decoded";
  EXPECT_EQ(nk::web::answer(with("c1d=0.005")), nk::web::answer(with("c1d=5000%C2%B5&rt=+50+")));
}

// The yield in pieces: the parts of any split, put together, give the answer that the run in
// one piece gives, byte for byte (the JSON and the picture with its histograms).
TEST(WebBridge, TheYieldsPartsPutTogetherGiveTheSameAnswer) {
  const std::string query = with("series_c=E24&series_l=E24&tol_c=2&tol_l=5&tol_q=10&samples=5003&distribution=normal");
  const std::string whole = nk::web::answer(query, "svg");
  ASSERT_NE(whole.find("\\\"tolerance\\\":{\\\"samples\\\":5003"), std::string::npos) << whole.substr(0, 400);
  for (std::uint64_t parts : {1u, 3u, 8u}) {
    SCOPED_TRACE(parts);
    std::vector<float> table(nk::parts::figure_table_rows * 5003);
    std::uint64_t next = 0;
    for (std::uint64_t part = parts; part-- > 0;) {  // in any order
      const nk::web::FigureRange r = nk::web::tolerance_figures(query, part, part + 1, parts);
      ASSERT_EQ(r.samples, 5003u);
      ASSERT_EQ(r.figures.size(), nk::parts::figure_table_rows * (r.end - r.begin));
      EXPECT_EQ(r.begin, 5003 * part / parts);
      EXPECT_EQ(r.end, 5003 * (part + 1) / parts);
      next += r.end - r.begin;
      for (std::size_t f = 0; f < nk::parts::figure_table_rows; ++f)
        for (std::uint64_t i = r.begin; i < r.end; ++i)
          table[f * 5003 + i] = r.figures[f * (r.end - r.begin) + (i - r.begin)];
    }
    EXPECT_EQ(next, 5003u);
    EXPECT_EQ(nk::web::answer(query, "svg", table), whole);
  }
  // Figures that are not the run's samples' are not used.
  EXPECT_EQ(nk::web::answer(query, "svg", std::vector<float>(nk::parts::figure_table_rows * 17, 1.0f)), whole);
}

TEST(WebBridge, NoPartsWithoutAToleranceRunToTakeApart) {
  const std::string yield = "&tol_c=2&tol_l=5";
  for (const std::string& query : {worked,                              // no tolerance
                                   with("tol_c=150&tol_l=5"),           // a tolerance in error
                                   with("ki2d=1e-9" + yield),           // not designed
                                   with("rh=12x" + yield),              // a bad value
                                   with("samples=2097153" + yield)}) {  // beyond the table
    SCOPED_TRACE(query);
    const nk::web::FigureRange r = nk::web::tolerance_figures(query, 0, 1, 2);
    EXPECT_EQ(r.samples, 0u);
    EXPECT_TRUE(r.figures.empty());
  }
  const std::string good = with(yield.substr(1));
  EXPECT_EQ(nk::web::tolerance_figures(good, 2, 3, 2).samples, 0u);  // no such share
  EXPECT_EQ(nk::web::tolerance_figures(good, 1, 1, 2).samples, 0u);
  const nk::web::FigureRange share = nk::web::tolerance_figures(good, 7, 300, 1000);  // an uneven share
  EXPECT_EQ(share.samples, 10000u);
  EXPECT_EQ(share.begin, 70u);
  EXPECT_EQ(share.end, 3000u);
  EXPECT_EQ(share.figures.size(), nk::parts::figure_table_rows * 2930u);
}

}  // namespace
