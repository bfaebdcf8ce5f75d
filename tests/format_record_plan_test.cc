#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format/record_plan.h"
#include "testing/record_fakes.h"

namespace nk {
namespace {

using testing::blanks;
using testing::MemorySink;

std::vector<Item> reals(std::initializer_list<float> values) {
  std::vector<Item> items;
  for (const float v : values) items.push_back(Item::real(v));
  return items;
}

// The records of the layout walker and those of a plan written with the same values.
void expect_same_records(RecordPlan& plan, const Layout& layout, const std::vector<Item>& values) {
  MemorySink walked;
  write_with_layout(layout, values, walked);
  MemorySink planned;
  plan.write(values, planned);
  EXPECT_EQ(planned.unfinished(), "");
  EXPECT_EQ(planned.records, walked.records);
}

// A table row built from the fields of the edge-case table of real editing: a blank, then
// five G9.2 fields each followed by three blanks, the last three dropped at the record end.
TEST(RecordPlan, TableRowFromItsFields) {
  const Layout layout = parse_layout(R"(" ", 5(G9.2, 3X))");
  const std::vector<Item> values = {Item::real(1.0f), Item::complex(0.159f, -1.0f), Item::real(100.0f),
                                    Item::real(0.0484f)};
  auto plan = RecordPlan::make(layout, values);
  ASSERT_TRUE(plan.has_value());
  MemorySink sink;
  plan->write(values, sink);
  const std::string expected = blanks(" ··1.0····   ··.16····   ·-1.0····   ··.10E+03   ··.48E-01");
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].bytes, expected);
  EXPECT_FALSE(sink.records[0].no_advance);
}

// Every shape of layout that the walker handles, written again and again with values that
// change in part, in whole and not at all: the plan's records are the walker's.
TEST(RecordPlan, RecordsAreThoseOfTheLayoutWalker) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float awkward[] = {0.0f,     -0.0f,   1.0f,      -1.0f,    0.159f, 999.96f, 99.95f, 0.09995f, 12.5f,
                           1.0e-12f, 3.0e38f, -2.0e-40f, 1.0e-45f, inf,    -inf,    nan,    1.0e16f,  123456.7f};
  struct Case {
    const char* notation;
    std::size_t values;
    bool complex_second;
  };
  const Case cases[] = {
      {R"(" ", 5(G9.2, 3X))", 4, true},
      {R"("A=", E10.3, 1X, "B=", G10.3, "__", F8.3, "**")", 3, false},
      {R"(20X, " X:1", /, 2(2X, 5(G10.3, 2X), /))", 9, true},
      {R"(2X, "P=", E10.3, 1X, "Q=", (E10.3, E10.3), 1X, "R=", G10.5)", 3, true},
      {R"("^", \)", 0, false},
      {R"(" V=", G10.5, \)", 1, false},
      {R"("A", 2(F8.3, 1X))", 5, false},               // reversion: more values than one pass takes
      {R"("A", G10.3, " B", G10.3, " C")", 1, false},  // fewer values than fields
      {R"(3X)", 0, false},
      {R"(E7.1, G5.1, G12.7, E14.7, G15.4)", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notation);
    const Layout layout = parse_layout(c.notation);
    std::vector<Item> values;
    for (std::size_t i = 0; i < c.values; ++i) {
      values.push_back(c.complex_second && i == 1 ? Item::complex(1.0f, 2.0f) : Item::real(1.0f));
    }
    auto plan = RecordPlan::make(layout, values);
    ASSERT_TRUE(plan.has_value());
    for (std::size_t round = 0; round < 3 * std::size(awkward); ++round) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        // Some values keep their bits from one round to the next, others change.
        const float a = awkward[(round / (i + 1) + i) % std::size(awkward)];
        const float b = awkward[(round + 2 * i + 1) % std::size(awkward)];
        values[i] = values[i].kind == Item::Kind::complex ? Item::complex(a, b) : Item::real(a);
      }
      expect_same_records(*plan, layout, values);
      expect_same_records(*plan, layout, values);  // the same values again: nothing edited
    }
  }
}

TEST(RecordPlan, FitsOnlyTheCountAndKindsItWasMadeFor) {
  const Layout layout = parse_layout(R"(2(G10.3, 1X))");
  const auto plan = RecordPlan::make(layout, reals({1.0f, 2.0f}));
  ASSERT_TRUE(plan.has_value());
  EXPECT_TRUE(plan->fits(reals({5.0f, -7.0f})));
  EXPECT_FALSE(plan->fits(reals({5.0f})));
  EXPECT_FALSE(plan->fits(std::vector<Item>{Item::real(1.0f), Item::complex(1.0f, 2.0f)}));
}

TEST(RecordPlan, NoPlanForValuesThatAreNotReal) {
  EXPECT_FALSE(RecordPlan::make(parse_layout(R"(" A", G10.3)"), std::vector<Item>{Item::character("x")}).has_value());
  EXPECT_FALSE(RecordPlan::make(parse_layout("I5"), std::vector<Item>{Item::integer_value(3)}).has_value());
  EXPECT_FALSE(RecordPlan::make(parse_layout("I5"), reals({3.0f})).has_value());
}

}  // namespace
}  // namespace nk
