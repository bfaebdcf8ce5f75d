#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/list_directed_number.h"
#include "testing/record_fakes.h"

namespace nk {
namespace {

using testing::MemorySource;

// The fifteen quantities of a data set: fourteen REAL targets, the ninth one COMPLEX.
struct DataSet {
  float real[14];
  float yg_re = -1.0f;
  float yg_im = -1.0f;

  DataSet() {
    for (float& v : real) v = -1.0f;
  }
  std::vector<Target> targets() {
    std::vector<Target> out;
    for (int i = 0; i < 8; ++i) out.push_back(Target::of(real[i]));
    out.push_back(Target::of(yg_re, yg_im));
    for (int i = 8; i < 14; ++i) out.push_back(Target::of(real[i]));
    return out;
  }
};

void expect_example(const DataSet& data) {
  const float expected[14] = {1.0f, 100.0f, 0.159f, 1.0f, 0.1f, 10.1f, 1.1f, 1.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(data.real[i], expected[i]) << i;
  EXPECT_EQ(data.yg_re, 1.0f);
  EXPECT_EQ(data.yg_im, 0.0f);
}

TEST(ReadListDirected, TheFifteenExampleValues) {
  {
    DataSet data;
    MemorySource source({"1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 0 0 0 0 0 0"});
    EXPECT_EQ(read_list_directed(data.targets(), source), IoError::none);
    expect_example(data);
  }
  {
    DataSet data;
    MemorySource source({"1.0 100.0 0.159 1.0 0.1", "10.1 1.1 1.1 (1.0,0.0)", "0 0 0 0 0 0"});
    EXPECT_EQ(read_list_directed(data.targets(), source), IoError::none);
    expect_example(data);
  }
  {
    // Commas, tabs and a complex value broken over records.
    DataSet data;
    MemorySource source({"1.0,100.0 , 0.159\t1.0,", "0.1 10.1 1.1 1.1 ( 1.0", "  , 0.0", ")", "0,0,0,0,0,0"});
    EXPECT_EQ(read_list_directed(data.targets(), source), IoError::none);
    expect_example(data);
  }
}

struct Three {
  float v[3] = {7.0f, 8.0f, 9.0f};
  std::vector<Target> targets() { return {Target::of(v[0]), Target::of(v[1]), Target::of(v[2])}; }
  std::vector<float> values() const { return {v[0], v[1], v[2]}; }
};

std::vector<float> read_three(std::vector<std::string> records) {
  Three three;
  MemorySource source(std::move(records));
  EXPECT_EQ(read_list_directed(three.targets(), source), IoError::none);
  return three.values();
}

TEST(ReadListDirected, NullsRepeatsAndSlash) {
  const struct {
    std::vector<std::string> records;
    std::vector<float> values;
  } cases[] = {
      {{"1.0, ,3.0"}, {1.0f, 8.0f, 3.0f}},
      {{"1.0,,3.0"}, {1.0f, 8.0f, 3.0f}},
      {{",2.0,3.0"}, {7.0f, 2.0f, 3.0f}},
      {{" , , 3.0"}, {7.0f, 8.0f, 3.0f}},
      {{"1.0,", ",3.0"}, {1.0f, 8.0f, 3.0f}},
      {{"1.0,", "2.0 3.0"}, {1.0f, 2.0f, 3.0f}},
      {{"3*0.0"}, {0.0f, 0.0f, 0.0f}},
      {{"2*1.5 4"}, {1.5f, 1.5f, 4.0f}},
      {{"5*2"}, {2.0f, 2.0f, 2.0f}},
      {{"2* 3.0"}, {7.0f, 8.0f, 3.0f}},
      {{"1.0 2*"}, {1.0f, 8.0f, 9.0f}},
      {{"2*,3.0"}, {7.0f, 8.0f, 3.0f}},
      {{"2.0 /"}, {2.0f, 8.0f, 9.0f}},
      {{"2.0/ 5.0 6.0"}, {2.0f, 8.0f, 9.0f}},
      {{"/"}, {7.0f, 8.0f, 9.0f}},
      {{"1.0,/"}, {1.0f, 8.0f, 9.0f}},
      {{"2*/"}, {7.0f, 8.0f, 9.0f}},
      {{"1*4.0,", "", "  ", "5.0 6.0"}, {4.0f, 5.0f, 6.0f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_three(c.records), c.values) << c.records[0];
  }
}

TEST(ReadListDirected, ComplexValues) {
  float re[2] = {5.0f, 5.0f}, im[2] = {6.0f, 6.0f};
  const Target targets[] = {Target::of(re[0], im[0]), Target::of(re[1], im[1])};
  MemorySource repeated({"2*(1.5,-2.5)"});
  EXPECT_EQ(read_list_directed(targets, repeated), IoError::none);
  EXPECT_EQ(re[1], 1.5f);
  EXPECT_EQ(im[1], -2.5f);

  MemorySource null_first({", (", "3e1", ",", "", "4", ")"});
  EXPECT_EQ(read_list_directed(targets, null_first), IoError::none);
  EXPECT_EQ(re[0], 1.5f);  // a null keeps both parts
  EXPECT_EQ(im[0], -2.5f);
  EXPECT_EQ(re[1], 30.0f);
  EXPECT_EQ(im[1], 4.0f);
}

TEST(ReadListDirected, NumberForms) {
  const struct {
    const char* text;
    float value;
  } reals[] = {{"1.5D2", 150.0f},
               {"-.5e-1", -0.05f},
               {"+3", 3.0f},
               {"7.", 7.0f},
               {"1E+2", 100.0f},
               {"0.1", 0.1f},
               {"1d0", 1.0f},
               {"-0", -0.0f},
               {"3.4028235e38", std::numeric_limits<float>::max()},
               {"1e-40", 1e-40f},
               {"7.1e-46", std::numeric_limits<float>::denorm_min()},
               {"1e-50", 0.0f},
               {"1e-99999999999", 0.0f},
               // Rounded once: via double this midpoint case would round down to 1.
               {"1.000000059604644775390625000000001", 1.00000011920928955078125f}};
  for (const auto& c : reals) {
    float value = 99.0f;
    const Target target[] = {Target::of(value)};
    MemorySource source({c.text});
    EXPECT_EQ(read_list_directed(target, source), IoError::none) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
  float negative_tiny = 1.0f;
  const Target tiny[] = {Target::of(negative_tiny)};
  MemorySource underflow({"-1e-50"});
  EXPECT_EQ(read_list_directed(tiny, underflow), IoError::none);
  EXPECT_TRUE(negative_tiny == 0.0f && std::signbit(negative_tiny));

  std::int32_t a = 0, b = 0, c = 0;
  const Target integers[] = {Target::of(a), Target::of(b), Target::of(c)};
  MemorySource source({"42 -2147483648 +2147483647"});
  EXPECT_EQ(read_list_directed(integers, source), IoError::none);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, INT32_MIN);
  EXPECT_EQ(c, INT32_MAX);
}

// A value's leading zeros are dropped as its bytes come (memory stays flat on a long run of
// them): the same value, or the same error, whether the source hands the bytes one at a time
// or in pieces of any size.
TEST(ReadListDirected, LeadingZerosReadAlikeInAnyPieces) {
  const std::string long_zeros = std::string(70, '0') + "1.5";
  const struct {
    std::string text;
    IoError error;
    float value;
  } cases[] = {{"0008.5", IoError::none, 8.5f},
               {"-00012", IoError::none, -12.0f},
               {"+0000", IoError::none, 0.0f},
               {long_zeros, IoError::none, 1.5f},
               {"0008\xa8" + std::string(60, 't') + "7", IoError::invalid_real, 0.0f},
               {"000x7", IoError::invalid_real, 0.0f}};
  for (const auto& c : cases) {
    for (const std::size_t window : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      float value = 99.0f;
      const Target target[] = {Target::of(value)};
      MemorySource source({c.text}, window);
      EXPECT_EQ(read_list_directed(target, source), c.error) << c.text << " in pieces of " << window;
      if (c.error == IoError::none) {
        EXPECT_EQ(value, c.value) << c.text << " in pieces of " << window;
      }
    }
  }
}

// Reals rounded once to the nearest float, ties to even; the bits are those of the exact
// decimal value rounded by rational arithmetic. Mantissas up to 2^24 with powers of ten up to
// 10^10 take one float operation, the others the library conversion; both round alike.
TEST(ReadListDirected, RealsRoundToTheNearestFloat) {
  const struct {
    const char* text;
    std::uint32_t bits;
  } cases[] = {
      {"0.1", 0x3DCCCCCD},         {"16777216", 0x4B800000},   {"16777217", 0x4B800000}, {"16777219", 0x4B800002},
      {"1.6777219E7", 0x4B800002}, {"3E10", 0x50DF8476},       {"3E-10", 0x2FA4ED3F},    {"1.2345678E-3", 0x3AA1D139},
      {"7E-11", 0x2E99EE7F},       {"9.999999E9", 0x501502F8}, {"-2.5E-5", 0xB7D1B717},  {"0.33333334", 0x3EAAAAAB},
      {"-0", 0x80000000},          {"0.000E+07", 0x00000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float value = 1.0f;
    ASSERT_EQ(parse_list_real(c.text, value), IoError::none);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), c.bits);
  }
}

TEST(ReadListDirected, NothingIsReadBeyondTheLastTarget) {
  float a = 0.0f, b = 0.0f;
  const Target targets[] = {Target::of(a), Target::of(b)};
  MemorySource source({"1 2 junk", "3"});
  EXPECT_EQ(read_list_directed(targets, source), IoError::none);
  EXPECT_EQ(b, 2.0f);
  EXPECT_EQ(source.entered(), 1u);
  EXPECT_EQ(source.taken(), 4u);  // "1 2 ": up to the blank that ends the second value

  MemorySource ends_record({"1", "2", "3"});
  EXPECT_EQ(read_list_directed(targets, ends_record), IoError::none);
  EXPECT_EQ(ends_record.entered(), 2u);

  MemorySource repeat({"3*5"});
  EXPECT_EQ(read_list_directed(std::span(targets, 1), repeat), IoError::none);
  EXPECT_EQ(a, 5.0f);
}

TEST(ReadListDirected, BytesHeldInOnePieceReadTheSameValues) {
  // Each input read from a source that tells nothing (window 0: byte by byte) and from sources
  // that tell up to 1, 2, 7 and all bytes of a record at a time; the values, the error, the
  // records entered and the bytes taken are the same, except the look-ahead byte after the
  // last value, which byte by byte is taken and in place stays with the source.
  const struct {
    std::vector<std::string> records;
    std::vector<float> values;  // of three targets, 7, 8 and 9 before
    IoError error;
    std::size_t entered;
    std::size_t taken;  // of the last record entered, in place
    std::size_t look_ahead;
  } cases[] = {
      {{"1 2.5 -3e2"}, {1.0f, 2.5f, -300.0f}, IoError::none, 1, 10, 0},
      {{"1 2 3 junk", "4"}, {1.0f, 2.0f, 3.0f}, IoError::none, 1, 5, 1},
      {{"1", " 2,", "3"}, {1.0f, 2.0f, 3.0f}, IoError::none, 3, 1, 0},
      {{"2*5 /"}, {5.0f, 5.0f, 9.0f}, IoError::none, 1, 5, 0},
      {{"1,,3 "}, {1.0f, 8.0f, 3.0f}, IoError::none, 1, 4, 1},
      {{"4\t", "", "\t5 6,"}, {4.0f, 5.0f, 6.0f}, IoError::none, 3, 4, 1},
      {{"1 2.5x"}, {1.0f, 8.0f, 9.0f}, IoError::invalid_real, 1, 6, 0},
      {{"1 \xFF"}, {1.0f, 8.0f, 9.0f}, IoError::invalid_real, 1, 3, 0},
      {{"1 2"}, {1.0f, 2.0f, 9.0f}, IoError::end_of_file, 1, 3, 0},
      // A value longer than the bytes a value usually has: 100 zeros before 1.5.
      {{std::string(100, '0') + "1.5 2 3"}, {1.5f, 2.0f, 3.0f}, IoError::none, 1, 107, 0},
      {{"(1,2) 3 4"}, {7.0f, 8.0f, 9.0f}, IoError::wrong_kind, 1, 0, 1},
  };
  for (const auto& c : cases) {
    for (const std::size_t window : {0u, 1u, 2u, 7u, 1000u}) {
      SCOPED_TRACE(c.records[0] + ", window " + std::to_string(window));
      Three three;
      MemorySource source(c.records, window);
      EXPECT_EQ(read_list_directed(three.targets(), source), c.error);
      EXPECT_EQ(three.values(), c.values);
      EXPECT_EQ(source.entered(), c.entered);
      EXPECT_EQ(source.taken(), c.taken + (window == 0 ? c.look_ahead : 0));
    }
  }
  // The fifteen values of a data set, a complex value broken over records among them.
  for (const std::size_t window : {1u, 3u, 1000u}) {
    DataSet data;
    MemorySource source({"1.0,100.0 , 0.159\t1.0,", "0.1 10.1 1.1 1.1 ( 1.0", "  , 0.0", ")", "0,0,0,0,0,0"}, window);
    EXPECT_EQ(read_list_directed(data.targets(), source), IoError::none);
    expect_example(data);
  }
}

enum class T { integer, real, complex };

TEST(ReadListDirected, Errors) {
  const struct {
    T kind;
    std::vector<std::string> records;
    IoError error;
  } cases[] = {
      {T::integer, {"2.5"}, IoError::invalid_integer},
      {T::integer, {"1E3"}, IoError::invalid_integer},
      {T::integer, {"abc"}, IoError::invalid_integer},
      {T::integer, {"-"}, IoError::invalid_integer},
      {T::integer, {"2147483648"}, IoError::integer_overflow},
      {T::integer, {"-99999999999"}, IoError::integer_overflow},
      {T::integer, {"(1,2)"}, IoError::wrong_kind},
      {T::integer, {"x*3"}, IoError::bad_repeat_count},
      {T::integer, {"2.5*3"}, IoError::bad_repeat_count},
      {T::integer, {"-2*3"}, IoError::bad_repeat_count},
      {T::integer, {"*3"}, IoError::bad_repeat_count},
      {T::integer, {"0*3"}, IoError::zero_repeat_count},
      {T::real, {"00*"}, IoError::zero_repeat_count},
      {T::real, {"abc"}, IoError::invalid_real},
      {T::real, {"NaN"}, IoError::invalid_real},
      {T::real, {"Inf"}, IoError::invalid_real},
      {T::real, {"infinity"}, IoError::invalid_real},
      {T::real, {"1.0E"}, IoError::invalid_real},
      {T::real, {"1.0E+"}, IoError::invalid_real},
      {T::real, {"."}, IoError::invalid_real},
      {T::real, {"1.0.0"}, IoError::invalid_real},
      {T::real, {"0x10"}, IoError::invalid_real},
      {T::real, {"1.0+5"}, IoError::invalid_real},
      {T::real, {"2*3*4"}, IoError::invalid_real},
      {T::real, {"1e39"}, IoError::real_out_of_range},
      {T::real, {"-3.4028236e38"}, IoError::real_out_of_range},
      {T::real, {"1e99999999999"}, IoError::real_out_of_range},
      {T::real, {"(1,2)"}, IoError::wrong_kind},
      {T::complex, {"1.0"}, IoError::wrong_kind},
      {T::complex, {"2*1.0"}, IoError::wrong_kind},
      {T::complex, {"(1.0 2.0)"}, IoError::invalid_complex},
      {T::complex, {"(1.0,2.0 x"}, IoError::invalid_complex},
      {T::complex, {"(1.0,2.0,3.0)"}, IoError::invalid_complex},
      {T::complex, {"(abc,1)"}, IoError::invalid_complex},
      {T::complex, {"(1,NaN)"}, IoError::invalid_complex},
      {T::complex, {"(,1)"}, IoError::invalid_complex},
      {T::complex, {"(1,2)x"}, IoError::invalid_complex},
      {T::complex, {"(1/2)"}, IoError::invalid_complex},
      {T::complex, {"(1e39,1)"}, IoError::real_out_of_range},
      {T::complex, {"(1,", "-1e39)"}, IoError::real_out_of_range},
      {T::complex, {"(1.0,2.0"}, IoError::end_of_file},
      {T::complex, {"(1.0,"}, IoError::end_of_file},
      {T::complex, {"("}, IoError::end_of_file},
      {T::real, {}, IoError::end_of_file},
      {T::real, {"", " "}, IoError::end_of_file},
      {T::real, {","}, IoError::end_of_file},
  };
  for (const auto& c : cases) {
    std::int32_t integer = -1;
    float re = -1.0f, im = -1.0f;
    float second = -1.0f;
    Target first = c.kind == T::integer ? Target::of(integer) : c.kind == T::real ? Target::of(re) : Target::of(re, im);
    // The "," case needs a second target to run out of input.
    const Target targets[] = {first, Target::of(second)};
    const std::size_t count = c.records.size() == 1 && c.records[0] == "," ? 2 : 1;
    MemorySource source(c.records);
    const std::string shown = c.records.empty() ? "(no record)" : c.records[0];
    EXPECT_EQ(read_list_directed(std::span(targets, count), source), c.error) << shown;
    EXPECT_EQ(integer, -1) << shown;  // a failed target keeps its value
    EXPECT_EQ(re, -1.0f) << shown;
    EXPECT_EQ(im, -1.0f) << shown;
  }
}

TEST(ReadListDirected, ValuesBeforeAnErrorAreKept) {
  std::int32_t mode = 0, other = 0;
  const Target targets[] = {Target::of(mode), Target::of(other)};
  MemorySource source({"2 2.5"});
  EXPECT_EQ(read_list_directed(targets, source), IoError::invalid_integer);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace nk
