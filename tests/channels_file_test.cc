// File units through a MemoryPlatform: connections, cutting, record ends, reading, the
// error report and the implicit connection, compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "testing/memory_platform.h"
#include "tests/channels_statements.h"

namespace nk {
namespace {

using testing::describe;
using testing::read_prefix;
using testing::read_records;
using testing::write_records;

constexpr int con = Channels::console;
constexpr int vhod = 11;
constexpr int vyhod = 22;
const std::string stop_text = "Stop - Program terminated.\r\n";
const std::string file_question = "File name missing or blank - please enter file name\r\n";
using Records = std::vector<std::string>;

TEST(FileConnection, SameNameAgainKeepsThePositionForReadingAndWriting) {
  MemoryPlatform platform;
  platform.put_file("VHOD", "first\r\nsecond\r\n");
  platform.put_file("VYHOD", "left by an earlier run\r\n");
  Channels channels(platform);
  for (const std::string expected : {"first", "second"}) {
    ASSERT_FALSE(channels.connect(vhod, "VHOD"));
    ASSERT_FALSE(channels.connect(vyhod, "VYHOD"));
    EXPECT_EQ(read_records(channels, vhod, 1).records, Records{expected});
    ASSERT_FALSE(write_records(channels, vyhod, {"echo " + expected}));
  }
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(*platform.file("VYHOD"), "echo first\r\necho second\r\n");
  EXPECT_EQ(*platform.file("VHOD"), "first\r\nsecond\r\n");
}

TEST(FileConnection, AnotherNameClosesTheFirstFile) {
  MemoryPlatform platform;
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vyhod, "ONE"));
  ASSERT_FALSE(write_records(channels, vyhod, {"A"}));
  ASSERT_FALSE(channels.connect(vyhod, "TWO"));
  EXPECT_EQ(*platform.file("ONE"), "A\r\n");  // closed, so written out
  ASSERT_FALSE(write_records(channels, vyhod, {"B"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(*platform.file("ONE"), "A\r\n");
  EXPECT_EQ(*platform.file("TWO"), "B\r\n");
}

TEST(FileConnection, EarlierLongerReportIsCutAtTheFirstWriteOnly) {
  MemoryPlatform platform;
  const std::string earlier = "1 an earlier run\r\n2 wrote\r\n3 many records\r\n";
  platform.put_file("VYHOD", earlier);
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vyhod, "VYHOD"));
  EXPECT_EQ(*platform.file("VYHOD"), earlier);  // connecting changes nothing
  ASSERT_FALSE(write_records(channels, vyhod, {"1NEW"}));
  // Records reach the file before the program waits at a console read.
  EXPECT_EQ(read_records(channels, con, 1).status->error, IoError::end_of_file);
  EXPECT_EQ(*platform.file("VYHOD"), "1NEW\r\n");  // the first byte is not line control
}

TEST(FileConnection, MissingFileIsCreatedEmptyAndItsFirstReadIsEndOfFile) {
  MemoryPlatform platform;
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vhod, "VHOD"));
  ASSERT_NE(platform.file("VHOD"), nullptr);
  EXPECT_EQ(*platform.file("VHOD"), "");
  const auto data = read_records(channels, vhod, 1);
  EXPECT_EQ(describe(data.status), "6501 READ VHOD");
}

struct SplitCase {
  const char* bytes;
  Records records;
};

TEST(FileReading, RecordsEndAtLfAndDropACrBeforeIt) {
  const SplitCase cases[] = {
      {"1.0 2.0\r\n3.0\r\n", {"1.0 2.0", "3.0"}},
      {"1.0 2.0\n3.0\n", {"1.0 2.0", "3.0"}},
      {"a\nlast without line end", {"a", "last without line end"}},
      {"cr\r\r\nin\rside\n", {"cr\r", "in\rside"}},
      {"\n\r\n", {"", ""}},
      {"", {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    MemoryPlatform platform;
    platform.put_file("VHOD", c.bytes);
    Channels channels(platform);
    ASSERT_FALSE(channels.connect(vhod, "VHOD"));
    Records got;
    for (;;) {
      const auto one = read_records(channels, vhod, 1);
      if (one.status) {
        EXPECT_EQ(describe(one.status), "6501 READ VHOD");
        break;
      }
      got.push_back(one.records.at(0));
    }
    EXPECT_EQ(got, c.records);
  }
}

TEST(FileReading, OneStatementReadsOnAcrossRecordsAndSkipsTheRestOfItsLast) {
  MemoryPlatform platform;
  platform.put_file("VHOD", "a\nbcd\nnext\n");
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vhod, "VHOD"));
  RecordSource* source = nullptr;
  ASSERT_FALSE(channels.begin_input(vhod, source));
  ASSERT_EQ(source->next_record(), IoError::none);
  EXPECT_EQ(source->next_byte(), 'a');
  EXPECT_EQ(source->next_byte(), RecordSource::end_of_record);
  EXPECT_EQ(source->next_byte(), RecordSource::end_of_record);
  ASSERT_EQ(source->next_record(), IoError::none);
  EXPECT_EQ(source->next_byte(), 'b');
  ASSERT_FALSE(channels.end_input(vhod, IoError::none));
  EXPECT_EQ(read_records(channels, vhod, 1).records, Records{"next"});
}

TEST(FileReading, WriteAfterReadCutsTheFileAfterTheRecordRead) {
  MemoryPlatform platform;
  platform.put_file("DATA", "one\r\ntwo\r\nthree\r\n");
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vhod, "DATA"));
  EXPECT_EQ(read_prefix(channels, vhod, 1).records, Records{"o"});
  ASSERT_FALSE(write_records(channels, vhod, {"NEW"}));
  // Reading on after the write finds the end of the file.
  EXPECT_EQ(describe(read_records(channels, vhod, 1).status), "6501 READ DATA");
  EXPECT_EQ(*platform.file("DATA"), "one\r\nNEW\r\n");
}

TEST(FileReading, TenMebibyteLinePassesThroughBoundedTransfers) {
  MemoryPlatform platform;
  const std::size_t size = 10u << 20;
  platform.put_file("VHOD", std::string(size, '7') + "\r\nafter\n");
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vhod, "VHOD"));
  ASSERT_FALSE(channels.connect(vyhod, "VYHOD"));

  RecordSource* source = nullptr;
  ASSERT_FALSE(channels.begin_input(vhod, source));
  ASSERT_EQ(source->next_record(), IoError::none);
  std::size_t count = 0;
  bool all_sevens = true;
  for (int byte = source->next_byte(); byte != RecordSource::end_of_record; byte = source->next_byte()) {
    all_sevens = all_sevens && byte == '7';
    ++count;
  }
  ASSERT_FALSE(channels.end_input(vhod, IoError::none));
  EXPECT_EQ(count, size);
  EXPECT_TRUE(all_sevens);
  EXPECT_EQ(read_records(channels, vhod, 1).records, Records{"after"});

  RecordSink* sink = nullptr;
  ASSERT_FALSE(channels.begin_output(vyhod, sink));
  const std::string piece(1024, 'x');
  for (std::size_t written = 0; written < size; written += piece.size()) sink->append(piece);
  sink->end_record(false);
  ASSERT_FALSE(channels.end_output(vyhod));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.file("VYHOD")->size(), size + 2);
  EXPECT_LE(platform.largest_file_read(), 1u << 20);
  EXPECT_LE(platform.largest_file_write(), 1u << 20);
}

TEST(ErrorReport, FailedDataReadEndsTheRunAndTheReportKeepsItsRecords) {
  MemoryPlatform platform;
  platform.put_file("VHOD", "1.0\n");
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vhod, "VHOD"));
  ASSERT_FALSE(channels.connect(vyhod, "VYHOD"));
  ASSERT_FALSE(read_records(channels, vhod, 1).status);
  ASSERT_FALSE(write_records(channels, vyhod, {"  F1= .100E+01"}));
  ASSERT_FALSE(write_records(channels, con, {" STARS"}));
  const auto data = read_records(channels, vhod, 1);
  ASSERT_TRUE(data.status);
  EXPECT_EQ(channels.report(*data.status), 1);
  EXPECT_EQ(platform.error(), "\r\nrun-time error F6501: READ(VHOD)\r\n- end of file encountered\r\n");
  EXPECT_EQ(*platform.file("VYHOD"), "  F1= .100E+01\r\n");
  // The console closes as at the stop: the pending line end is written.
  EXPECT_EQ(platform.output(), "STARS\r\n");
}

// Input errors and file errors share one space of report numbers; each has its own message.
TEST(ErrorReport, EveryErrorNumberHasItsOwnShortMessage) {
  struct Row {
    IoError error;
    int number;
  };
  const Row rows[] = {
      {IoError::end_of_file, 6501},      {IoError::invalid_integer, 6101},   {IoError::integer_overflow, 6100},
      {IoError::invalid_real, 6102},     {IoError::real_out_of_range, 6104}, {IoError::wrong_kind, 6504},
      {IoError::bad_repeat_count, 6503}, {IoError::zero_repeat_count, 6502}, {IoError::invalid_complex, 6506},
      {IoError::cannot_open, 6416},      {IoError::is_directory, 6417},      {IoError::no_permission, 6418},
      {IoError::write_failed, 6422},     {IoError::disk_full, 6423},         {IoError::read_failed, 6424},
      {IoError::read_only, 6425},
  };
  std::vector<std::string_view> messages;
  for (const Row& row : rows) {
    EXPECT_EQ(report_number(row.error), row.number);
    const std::string_view message = io_error_message(row.error);
    EXPECT_NE(message, io_error_message(IoError::none)) << row.number;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), message), 0) << row.number;
    messages.push_back(message);
  }
  EXPECT_EQ(failure_report({IoError::real_out_of_range, FailedOperation::read, "VHOD"}),
            "\r\nrun-time error F6104: READ(VHOD)\r\n- REAL out of range\r\n");
}

struct OpenCase {
  int error;
  const char* report;
};

TEST(ErrorReport, FileThatCannotBeOpenedEndsTheRunWithAnOpenReport) {
  const OpenCase cases[] = {
      {EISDIR, "\r\nrun-time error F6417: OPEN(VYHOD)\r\n- the name is a directory, not a file\r\n"},
      {EACCES, "\r\nrun-time error F6418: OPEN(VYHOD)\r\n- no permission to open the file\r\n"},
      {ENOENT, "\r\nrun-time error F6416: OPEN(VYHOD)\r\n- cannot open or create the file\r\n"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.error);
    MemoryPlatform platform;
    platform.fail_open("VYHOD", c.error);
    Channels channels(platform);
    const Status failed = channels.connect(vyhod, "VYHOD");
    ASSERT_TRUE(failed);
    EXPECT_EQ(channels.report(*failed), 1);
    EXPECT_EQ(platform.error(), c.report);
  }
}

TEST(ErrorReport, ReadOnlyFileIsReadAndAWriteToItFails) {
  MemoryPlatform platform;
  platform.put_file("VHOD", "5\n");
  platform.make_read_only("VHOD");
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vhod, "VHOD"));
  EXPECT_EQ(read_records(channels, vhod, 1).records, Records{"5"});
  const Status failed = write_records(channels, vhod, {"X"});
  EXPECT_EQ(describe(failed), "6425 WRITE VHOD");
  EXPECT_EQ(*platform.file("VHOD"), "5\n");
}

TEST(ErrorReport, FullDiskFoundAtTheStopEndsTheRunWithStatusOneAndKeepsTheWholeRecordsThatFitted) {
  MemoryPlatform platform;
  platform.set_disk_room(8);
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vyhod, "VYHOD"));
  ASSERT_FALSE(write_records(channels, vyhod, {"ECHO", "RESULTS"}));
  ASSERT_FALSE(write_records(channels, con, {" STARS"}));
  EXPECT_EQ(channels.stop(), 1);
  EXPECT_EQ(platform.error(), "\r\nrun-time error F6423: WRITE(VYHOD)\r\n- no room left on the disk\r\n");
  // The part of RESULTS that fitted is cut off again: the file ends with a whole record.
  EXPECT_EQ(*platform.file("VYHOD"), "ECHO\r\n");
  EXPECT_EQ(platform.output(), "STARS\r\n");  // no stop text: the run did not end well
}

TEST(ErrorReport, FullDiskDuringALongStatementIsReturnedByEndOutput) {
  MemoryPlatform platform;
  platform.set_disk_room(1000);
  Channels channels(platform);
  ASSERT_FALSE(channels.connect(vyhod, "VYHOD"));
  RecordSink* sink = nullptr;
  ASSERT_FALSE(channels.begin_output(vyhod, sink));
  for (int i = 0; i < 10000; ++i) {
    sink->append("ROW OF THE TABLE");
    sink->end_record(false);
  }
  EXPECT_EQ(describe(channels.end_output(vyhod)), "6423 WRITE VYHOD");
  // Every later statement and the pause see the failure too.
  EXPECT_EQ(describe(write_records(channels, con, {" X"})), "6423 WRITE VYHOD");
  EXPECT_EQ(describe(channels.pause()), "6423 WRITE VYHOD");
}

TEST(ImplicitConnection, TakesTheNextUnusedArgument) {
  MemoryPlatform platform("", {"REPORT.TXT", "SECOND.TXT"});
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, vyhod, {"LEGEND"}));
  ASSERT_FALSE(write_records(channels, 23, {"OTHER"}));
  ASSERT_FALSE(write_records(channels, vyhod, {"MORE"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(*platform.file("REPORT.TXT"), "LEGEND\r\nMORE\r\n");
  EXPECT_EQ(*platform.file("SECOND.TXT"), "OTHER\r\n");
  EXPECT_EQ(platform.output(), stop_text);
}

TEST(ImplicitConnection, AsksAgainWhileTheAnswerIsBlank) {
  MemoryPlatform platform("\n \t \r\n  REPORT.TXT \t\n");
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" *****"}));
  ASSERT_FALSE(write_records(channels, vyhod, {"LEGEND"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(*platform.file("REPORT.TXT"), "LEGEND\r\n");
  // After the answer no line end is pending: the stop text follows directly.
  EXPECT_EQ(platform.output(), "*****\r\n" + file_question + "UNIT 22? " + file_question + "UNIT 22? " + file_question +
                                   "UNIT 22? " + stop_text);
}

TEST(ImplicitConnection, BlankArgumentAsksAndLongAnswerIsCutAt81Bytes) {
  MemoryPlatform platform(std::string(100, 'N') + "\n", {"  "});
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, vyhod, {"LEGEND"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_NE(platform.file(std::string(81, 'N')), nullptr);
  EXPECT_EQ(platform.output(), file_question + "UNIT 22? " + stop_text);
}

TEST(ImplicitConnection, EndOfInputAtTheQuestionIsEndOfFileOnTheConsole) {
  MemoryPlatform platform("\n");
  Channels channels(platform);
  const Status failed = write_records(channels, vyhod, {"LEGEND"});
  EXPECT_EQ(describe(failed), "6501 READ CON");
  EXPECT_EQ(channels.report(*failed), 1);
  EXPECT_EQ(platform.output(), file_question + "UNIT 22? " + file_question + "UNIT 22? ");
}

}  // namespace
}  // namespace nk
