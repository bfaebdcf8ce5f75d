// The JSON writer: separators and nesting, string escapes, and numbers that read back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "json/writer.h"

namespace nk::json {
namespace {

TEST(JsonWriter, NestsAndSeparates) {
  std::string out;
  Writer w(out);
  w.begin_object().member("a", 1).key("b").begin_array().value(true).null().begin_object().end_object().end_array();
  w.key("c").value(std::complex<float>(1.5f, -2.0f)).key("d").begin_array().end_array().end_object();
  EXPECT_EQ(out, R"({"a":1,"b":[true,null,{}],"c":[1.5,-2],"d":[]})");
  EXPECT_EQ(w.depth(), 0);
}

TEST(JsonWriter, EscapesWhatJsonRequires) {
  const std::string_view text = "a\"b\\c\nd\te\x01\r\x1f µ";
  const std::string expected = "\"a\\\"b\\\\c\\nd\\te\\u0001\\r\\u001f µ\"";
  std::string out;
  append_string(out, text);
  EXPECT_EQ(out, expected);
  // The same literal inside a text of the writer's, and null for no text at all.
  out.clear();
  {
    Writer w(out);
    w.begin_array().text(Writer::string_room(text.size()), [&](char* p) { return Writer::put_string(p, text); });
    w.text(Writer::string_room(4), [](char* p) { return Writer::put_string(p, static_cast<const char*>(nullptr)); });
    w.end_array();
  }
  EXPECT_EQ(out, "[" + expected + ",null]");
}

TEST(JsonWriterDeathTest, ClosingMoreThanItOpenedAbortsNamingTheLibrary) {
  std::string out;
  Writer w(out);
  EXPECT_DEATH(w.end_object(), "^nk_json: broken invariant: JSON closed more than it opened\n$");
}

TEST(JsonWriter, AStringValueOrKeyIsEscapedWhereverTheCharThatNeedsItStands) {
  // Each char that needs an escape, and the plain chars at the edges of those ranges (0x20,
  // 0x7F, a UTF-8 byte), at every place of a text of every length up to 19 chars (the writer
  // looks at eight chars at a time, and at a shorter text as one word): the text from the
  // writer is the one append_string makes.
  for (const char c : {'"', '\\', '\n', '\x01', '\x1F', ' ', '\x7F', '\xC2', '!', '#', '[', ']'}) {
    for (std::size_t size = 1; size <= 19; ++size)
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'x');
        text[at] = c;
        std::string expected = "{";
        append_string(expected, text);
        expected += ':';
        append_string(expected, text);
        expected += '}';
        std::string out;
        Writer(out).begin_object().member(text, std::string_view(text)).end_object();
        EXPECT_EQ(out, expected) << static_cast<int>(c) << " at " << at << " of " << size;
      }
  }
}

TEST(JsonWriter, NumbersAreShortestAndExactOrNull) {
  const float values[] = {0.1f, 4.838e-6f, 1e-45f, 3.4028235e38f, -0.0f, 6.28318f, 1.0f / 3.0f};
  for (const float x : values) {
    std::string out;
    Writer(out).value(x);
    EXPECT_EQ(std::strtof(out.c_str(), nullptr), x) << out;
    EXPECT_LE(out.size(), 15u) << out;  // never the 17 digits of the double it widens to
  }
  std::string shortest;
  Writer(shortest).value(0.1f);
  EXPECT_EQ(shortest, "0.1");
  std::string special;
  Writer w(special);
  w.begin_array().value(std::numeric_limits<float>::infinity()).value(std::nan("")).value(0.1).end_array();
  EXPECT_EQ(special, "[null,null,0.1]");
}

TEST(JsonWriter, ADocumentLongerThanItsBufferAndEscapedKeysComeWhole) {
  // Some 5000 numbers, a key and a value that need escapes, and a string longer than what goes
  // into the writer's buffer as it is.
  std::string out;
  std::string expected = "{\"a\\\"b\":[";
  const std::string long_text(3000, 'x');
  {
    Writer w(out);
    w.begin_object().key("a\"b").begin_array();
    for (int i = 0; i < 5000; ++i) {
      w.value(static_cast<float>(i) + 0.5f);
      expected += (i > 0 ? "," : "") + std::to_string(i) + ".5";
    }
    w.end_array().member("t\n", "\x02").member("long", long_text).member("f", 0.25f).end_object();
    EXPECT_EQ(w.depth(), 0);
  }
  expected += "],\"t\\n\":\"\\u0002\",\"long\":\"" + long_text + "\",\"f\":0.25}";
  EXPECT_EQ(out, expected);
}

TEST(JsonWriter, TheStringHoldsEveryCompleteDocument) {
  std::string out;
  Writer w(out);
  w.begin_object().member("a", 1.5f);
  w.flush();
  EXPECT_EQ(out, "{\"a\":1.5");
  w.end_object();
  out += '\n';
  w.begin_array().value(2).end_array();
  EXPECT_EQ(out, "{\"a\":1.5}\n[2]");
  w.value("top");
  EXPECT_EQ(out, "{\"a\":1.5}\n[2]\"top\"");
}

TEST(JsonWriter, APairMemberIsTheArrayOfItsTwoNumbers) {
  std::string pair, spelled;
  Writer(pair)
      .begin_object()
      .member("z", 1.5f, -0.25f)
      .member("n", 0.0f, std::numeric_limits<float>::infinity())
      .member("q\"", 2.0f, 3.0f)
      .end_object();
  Writer s(spelled);
  s.begin_object().key("z").begin_array().value(1.5f).value(-0.25f).end_array();
  s.key("n")
      .begin_array()
      .value(0.0f)
      .null()
      .end_array()
      .key("q\"")
      .begin_array()
      .value(2)
      .value(3)
      .end_array()
      .end_object();
  EXPECT_EQ(pair, R"({"z":[1.5,-0.25],"n":[0,null],"q\"":[2,3]})");
  EXPECT_EQ(pair, spelled);
}

}  // namespace
}  // namespace nk::json
