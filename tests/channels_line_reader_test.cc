#include "channels/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace nk {
namespace {

// A reader over fixed bytes whose buffer holds `buffer` bytes, so that line ends fall on and
// across the buffer's boundaries; counts the refills.
struct Stream {
  Stream(std::string bytes, std::size_t buffer)
      : data(std::move(bytes)), reader(buffer, [this](char* out, std::size_t size) {
          ++refills;
          const std::size_t n = std::min(size, data.size() - taken);
          std::memcpy(out, data.data() + taken, n);
          taken += n;
          return n;
        }) {}

  // Every record to the end of the stream, each read byte by byte.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    while (reader.start_record()) {
      std::string record;
      for (int byte = reader.next_byte(); byte != RecordSource::end_of_record; byte = reader.next_byte()) {
        record.push_back(static_cast<char>(byte));
      }
      out.push_back(record);
    }
    return out;
  }

  // Every record, each read as the bytes held in one piece whenever there are some (taken at
  // most `take` at a time) and byte by byte where there are none.
  std::vector<std::string> records_in_pieces(std::size_t take) {
    std::vector<std::string> out;
    while (reader.start_record()) {
      std::string record;
      for (;;) {
        const std::string_view held = reader.held_bytes();
        if (!held.empty()) {
          EXPECT_EQ(held.find('\n'), std::string_view::npos);
          const std::size_t n = std::min(take, held.size());
          record.append(held.substr(0, n));
          reader.take_held(n);
          continue;
        }
        const int byte = reader.next_byte();
        if (byte == RecordSource::end_of_record) break;
        record.push_back(static_cast<char>(byte));
      }
      out.push_back(record);
    }
    return out;
  }

  std::string data;
  std::size_t taken = 0;
  int refills = 0;
  LineReader reader;
};

struct Row {
  const char* bytes;
  std::vector<std::string> records;
};
const Row rows[] = {
    {"", {}},
    {"a\nbc\n", {"a", "bc"}},
    {"a\r\nbc\r\n", {"a", "bc"}},
    {"a\rb\r\r\n", {"a\rb\r"}},  // a CR not before LF is a byte of the record
    {"last", {"last"}},          // the end of the stream ends the record
    {"\n\r\n\n", {"", "", ""}},
    {"\xFF\x80\n", {"\xFF\x80"}},  // bytes above 127 are bytes like any other
    {"12 3.5\r\n\r\n\rx\r", {"12 3.5", "", "\rx\r"}},
};

TEST(LineReader, RecordsEndAtLfCrLfOrTheEndWhateverTheBufferSize) {
  for (const std::size_t buffer : {1u, 2u, 3u, 64u}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.bytes) + " in a buffer of " + std::to_string(buffer));
      Stream stream(row.bytes, buffer);
      EXPECT_EQ(stream.records(), row.records);
      EXPECT_EQ(stream.reader.next_byte(), RecordSource::end_of_record);
    }
  }
}

TEST(LineReader, HeldBytesTakenInPiecesAreTheRecordsBytes) {
  for (const std::size_t buffer : {1u, 2u, 3u, 64u}) {
    for (const std::size_t take : {1u, 2u, 1000u}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.bytes) + " in a buffer of " + std::to_string(buffer) + ", " +
                     std::to_string(take) + " at a time");
        Stream stream(row.bytes, buffer);
        EXPECT_EQ(stream.records_in_pieces(take), row.records);
        EXPECT_TRUE(stream.reader.held_bytes().empty());
      }
    }
  }
  // Nothing is held outside a record, nor once its line end has been taken.
  Stream stream("ab\ncd\n", 64);
  EXPECT_TRUE(stream.reader.held_bytes().empty());
  ASSERT_TRUE(stream.reader.start_record());
  EXPECT_EQ(stream.reader.held_bytes(), "ab");
  stream.reader.take_held(2);
  EXPECT_EQ(stream.reader.next_byte(), RecordSource::end_of_record);
  EXPECT_TRUE(stream.reader.held_bytes().empty());
}

TEST(LineReader, EndingARecordSkipsTheRestOfItsLineAcrossRefills) {
  Stream stream("abcdefgh\r\nsecond\nthird", 3);
  ASSERT_TRUE(stream.reader.start_record());
  EXPECT_EQ(stream.reader.next_byte(), 'a');
  stream.reader.end_record();
  ASSERT_TRUE(stream.reader.start_record());
  EXPECT_EQ(stream.reader.next_byte(), 's');
  // Entering the next record skips the rest of this one too.
  ASSERT_TRUE(stream.reader.start_record());
  EXPECT_EQ(stream.reader.next_byte(), 't');
  // A forgotten record is not read on: the next one starts where the position is.
  stream.reader.forget_record();
  ASSERT_TRUE(stream.reader.start_record());
  EXPECT_EQ(stream.reader.next_byte(), 'h');
  stream.reader.end_record();
  EXPECT_FALSE(stream.reader.start_record());
}

TEST(LineReader, ReadLineKeepsAtMostTheLimitAndDropsTheRest) {
  Stream stream("0123456789\r\nab\n", 4);
  EXPECT_EQ(stream.reader.read_line(5), "01234");
  EXPECT_EQ(stream.reader.read_line(5), "ab");
  EXPECT_EQ(stream.reader.read_line(5), std::nullopt);
  Stream empty_line("\n", 4);
  EXPECT_EQ(empty_line.reader.read_line(5), "");
}

TEST(LineReader, HeldBytesAreCountedAndDiscardedWithoutARefill) {
  Stream stream("ab\ncd\n", 64);
  EXPECT_EQ(stream.reader.held(), 0u);
  EXPECT_EQ(stream.refills, 0);  // nothing is read before the first byte is asked for
  EXPECT_EQ(stream.reader.read_line(10), "ab");
  EXPECT_EQ(stream.refills, 1);
  EXPECT_EQ(stream.reader.held(), 3u);  // "cd\n"
  stream.reader.discard();
  EXPECT_EQ(stream.reader.held(), 0u);
  EXPECT_EQ(stream.reader.read_line(10), std::nullopt);  // the stream itself is used up
  EXPECT_EQ(stream.refills, 2);
}

}  // namespace
}  // namespace nk
