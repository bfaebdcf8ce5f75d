// The console through a MemoryPlatform: line control, ticks, reads, the pause and the stop,
// compared byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "channels/channels.h"
#include "channels/cp866.h"
#include "testing/memory_platform.h"
#include "testing/texts.h"
#include "tests/channels_statements.h"

namespace nk {
namespace {

using testing::describe;
using testing::read_prefix;
using testing::read_records;
using testing::tick;
using testing::write_records;

constexpr int con = Channels::console;
const std::string pause_prompt = testing::pause_text + "\r\n";
const std::string stop_text = testing::stop_text + "\r\n";

struct Console : ::testing::Test {
  MemoryPlatform platform;
  Channels channels{platform};
};

TEST_F(Console, FirstRecordHasNoLineEndBeforeItAndTheStopClosesTheLine) {
  ASSERT_FALSE(write_records(channels, con, {" FIRST", " SECOND"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "FIRST\r\nSECOND\r\n" + stop_text + "\r\n");
  EXPECT_EQ(platform.error(), "");
}

TEST_F(Console, StopRightAfterTheStartWritesOnlyItsText) {
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), stop_text);
}

struct LineControlCase {
  const char* record;
  const char* after_fresh_start;   // the record is the first of the run
  const char* after_other_record;  // the record follows " A"
};

TEST(ConsoleLineControl, FirstByteSelectsTheControlSequence) {
  const LineControlCase cases[] = {
      {" X", "X", "A\r\nX"},
      {"+X", "\rX", "A\rX"},
      {"1X", "\r\n\f\b \rX", "A\r\n\f\b \rX"},
      {"0X", "\r\nX", "A\r\n\r\nX"},
      {"QX", "X", "A\r\nX"},
      {"", "", "A\r\n"},  // an empty record counts as one blank
      {"+", "\r", "A\r"},
  };
  for (const LineControlCase& c : cases) {
    SCOPED_TRACE(std::string("record \"") + c.record + "\"");
    {
      MemoryPlatform platform;
      Channels channels(platform);
      ASSERT_FALSE(write_records(channels, con, {c.record}));
      channels.pause();  // flushes the console
      EXPECT_EQ(platform.output().substr(0, platform.output().size() - pause_prompt.size() - 2), c.after_fresh_start);
    }
    {
      MemoryPlatform platform;
      Channels channels(platform);
      ASSERT_FALSE(write_records(channels, con, {" A", c.record}));
      channels.pause();
      EXPECT_EQ(platform.output().substr(0, platform.output().size() - pause_prompt.size() - 2), c.after_other_record);
    }
  }
}

TEST_F(Console, EmptyRecordsMakeEmptyLines) {
  ASSERT_FALSE(write_records(channels, con, {" A", "", "", " B"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "A\r\n\r\n\r\nB\r\n" + stop_text + "\r\n");
}

TEST_F(Console, TicksShowTheLineEndThenCaretsAndTheNextRecordContinuesTheLine) {
  ASSERT_FALSE(write_records(channels, con, {" ROW"}));
  ASSERT_FALSE(tick(channels));  // its "^" is the line-control byte: only the line end shows
  ASSERT_FALSE(tick(channels));
  ASSERT_FALSE(write_records(channels, con, {"_RESULTS", " NEXT"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "ROW\r\n^_RESULTS\r\nNEXT\r\n" + stop_text + "\r\n");
}

TEST_F(Console, RecordAfterOpenLineShowsItsLineControlByteWhole) {
  ASSERT_FALSE(tick(channels));
  ASSERT_FALSE(tick(channels));
  ASSERT_FALSE(write_records(channels, con, {"1X", "1Y"}));
  EXPECT_EQ(channels.stop(), 0);
  // The first tick opens the run's first line, the second shows "^", "1X" is shown whole;
  // only "1Y" starts a new page.
  EXPECT_EQ(platform.output(), "^1X\r\n\f\b \rY\r\n" + stop_text + "\r\n");
}

struct ConsoleRead : ::testing::Test {
  MemoryPlatform platform{"42\r\n7 8\nlast"};
  Channels channels{platform};
};

TEST_F(ConsoleRead, ReadWritesThePendingLineEndAndTheNextRecordFollowsTheAnswer) {
  ASSERT_FALSE(write_records(channels, con, {" QUESTION"}));
  const auto answer = read_records(channels, con, 1);
  ASSERT_FALSE(answer.status) << describe(answer.status);
  EXPECT_EQ(answer.records, std::vector<std::string>{"42"});
  ASSERT_FALSE(write_records(channels, con, {" AFTER"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "QUESTION\r\nAFTER\r\n" + stop_text + "\r\n");
}

TEST_F(ConsoleRead, LinesEndAtLfWithOrWithoutCrAndTheLastLineNeedsNoLineEnd) {
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"42"});
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"7 8"});
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"last"});
  const auto end = read_records(channels, con, 1);
  ASSERT_TRUE(end.status);
  EXPECT_EQ(describe(end.status), "6501 READ CON");
}

TEST_F(ConsoleRead, StatementEndDropsTheRestOfTheLine) {
  EXPECT_EQ(read_prefix(channels, con, 1).records, std::vector<std::string>{"4"});
  EXPECT_EQ(read_prefix(channels, con, 1).records, std::vector<std::string>{"7"});
  EXPECT_EQ(read_prefix(channels, con, 9).records, std::vector<std::string>{"last"});
}

TEST(ConsoleReadLineEnds, EveryRecordOfOneStatementGetsThePendingLineEnd) {
  MemoryPlatform platform("\n0\n");
  {
    Channels channels(platform);
    ASSERT_FALSE(write_records(channels, con, {" C1?"}));
    const auto answer = read_records(channels, con, 2);
    ASSERT_FALSE(answer.status);
    EXPECT_EQ(answer.records, (std::vector<std::string>{"", "0"}));
  }  // the channels end here: what the console holds is written out
  EXPECT_EQ(platform.output(), "C1?\r\n\r\n");
}

// The dialogue reaches standard output before the program waits for an answer, and an answer
// already at hand is read without writing it out first: a run whose answers come in one piece
// writes its dialogue in one write.
TEST(ConsoleReadLineEnds, OutputIsWrittenWhenTheAnswerMustBeWaitedFor) {
  MemoryPlatform platform("1\n2\n");
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" FIRST?"}));
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"1"});
  EXPECT_EQ(platform.output(), "FIRST?\r\n");  // written before the input was read
  ASSERT_FALSE(write_records(channels, con, {" SECOND?"}));
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"2"});
  EXPECT_EQ(platform.output(), "FIRST?\r\n");  // the answer was at hand: nothing written yet
  ASSERT_FALSE(write_records(channels, con, {" THIRD?"}));
  EXPECT_TRUE(read_records(channels, con, 1).status);  // the end of the input is waited for
  EXPECT_EQ(platform.output(), "FIRST?\r\nSECOND?\r\nTHIRD?\r\n");
}

TEST(ConsoleReadLineEnds, ReadAfterTickOrReadWritesNoLineEnd) {
  MemoryPlatform platform("1\n2\n");
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" ROW"}));
  ASSERT_FALSE(tick(channels));
  ASSERT_FALSE(tick(channels));
  ASSERT_FALSE(read_records(channels, con, 1).status);
  ASSERT_FALSE(read_records(channels, con, 1).status);
  EXPECT_EQ(platform.output(), "ROW\r\n^");
}

TEST(ConsoleReadLineEnds, FailedReadAddsNoLineEndWhenTheConsoleCloses) {
  MemoryPlatform platform("");
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" KU="}));
  const auto answer = read_records(channels, con, 1);
  ASSERT_TRUE(answer.status);
  EXPECT_EQ(channels.report(*answer.status), 1);
  EXPECT_EQ(platform.output(), "KU=\r\n");
  EXPECT_EQ(platform.error(), "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
}

TEST(ConsoleReadLineEnds, MalformedAnswerIsReportedWithItsNumber) {
  MemoryPlatform platform("x\n");
  Channels channels(platform);
  RecordSource* source = nullptr;
  ASSERT_FALSE(channels.begin_input(con, source));
  ASSERT_EQ(source->next_record(), IoError::none);
  const Status failed = channels.end_input(con, IoError::invalid_integer);
  ASSERT_TRUE(failed);
  EXPECT_EQ(channels.report(*failed), 1);
  EXPECT_EQ(platform.error(), "\r\nrun-time error F6101: READ(CON)\r\n- invalid INTEGER\r\n");
}

TEST(ConsolePause, BlankLineGoesOnAndAnEmptyLineSeparatesTheNextText) {
  MemoryPlatform platform(" \t\nrest\n");
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" SD=1"}));
  ASSERT_FALSE(channels.pause());
  EXPECT_TRUE(platform.commands().empty());
  ASSERT_FALSE(write_records(channels, con, {" NEXT"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "SD=1\r\n" + pause_prompt + "\r\nNEXT\r\n" + stop_text + "\r\n");
}

TEST(ConsolePause, NonBlankLineIsRunAfterEveryByteWrittenSoFarHasArrived) {
  MemoryPlatform platform("dir VYHOD  \t\r\n2\n");
  Channels channels(platform);
  std::string file_when_run;
  std::string console_when_run;
  platform.on_command = [&](const std::string&) {
    file_when_run = *platform.file("VYHOD");
    console_when_run = platform.output();
  };
  ASSERT_FALSE(channels.connect(22, "VYHOD"));
  ASSERT_FALSE(write_records(channels, 22, {" ROW"}));
  ASSERT_FALSE(write_records(channels, con, {" ROW"}));
  ASSERT_FALSE(channels.pause());
  EXPECT_EQ(platform.commands(), std::vector<std::string>{"dir VYHOD"});
  EXPECT_EQ(file_when_run, " ROW\r\n");
  EXPECT_EQ(console_when_run, "ROW\r\n" + pause_prompt);
  // The pause's line is used up; the next read takes the next line.
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"2"});
}

TEST(ConsolePause, LongLineIsCutAt128BytesAndItsRestDropped) {
  MemoryPlatform platform(std::string(200, 'a') + "\n5\n");
  Channels channels(platform);
  ASSERT_FALSE(channels.pause());
  ASSERT_EQ(platform.commands().size(), 1u);
  EXPECT_EQ(platform.commands()[0], std::string(128, 'a'));
  EXPECT_EQ(read_records(channels, con, 1).records, std::vector<std::string>{"5"});
}

TEST(ConsolePause, EndOfInputGoesOnLikeABlankLine) {
  MemoryPlatform platform("");
  Channels channels(platform);
  EXPECT_FALSE(channels.pause());
  EXPECT_FALSE(channels.pause());
  EXPECT_TRUE(platform.commands().empty());
  EXPECT_EQ(channels.stop(), 0);
  // The pause leaves a line end pending, so the stop text comes after an empty line.
  EXPECT_EQ(platform.output(), pause_prompt + "\r\n" + pause_prompt + "\r\n" + stop_text + "\r\n");
}

TEST(ConsoleEncoding, Utf8TerminalGetsEachByteAsItsCharacterFilesKeepCp866) {
  MemoryPlatform platform;
  platform.utf8_output = true;
  Channels channels(platform);
  const std::string record = " " + cp866_from_utf8("ПАУЗА ёЁ");
  ASSERT_FALSE(channels.connect(22, "VYHOD"));
  ASSERT_FALSE(write_records(channels, con, {record, "1X"}));
  ASSERT_FALSE(write_records(channels, 22, {record}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "ПАУЗА ёЁ\r\n\f\b \rX\r\n" + stop_text + "\r\n");
  EXPECT_EQ(*platform.file("VYHOD"), record + "\r\n");
}

TEST(ConsoleEncoding, PipeGetsTheCp866BytesUnchanged) {
  MemoryPlatform platform;
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" \x8F\xA0\xE3\xA7\xA0"}));
  EXPECT_EQ(channels.stop(), 0);
  EXPECT_EQ(platform.output(), "\x8F\xA0\xE3\xA7\xA0\r\n" + stop_text + "\r\n");
}

TEST(ConsoleFailure, LostConsoleOutputEndsTheRunWithAWriteReport) {
  MemoryPlatform platform;
  platform.fail_output_after(3, EPIPE);
  Channels channels(platform);
  ASSERT_FALSE(write_records(channels, con, {" TEXT"}));
  EXPECT_EQ(channels.stop(), 1);
  EXPECT_EQ(platform.error(), "\r\nrun-time error F6422: WRITE(CON)\r\n- write failed\r\n");
}

TEST(ConsoleFailure, FailureSeenWhileWritingIsReturnedByEndOutput) {
  MemoryPlatform platform;
  platform.fail_output_after(0, EPIPE);
  Channels channels(platform);
  // A statement long enough to fill the console's buffer writes while it runs.
  RecordSink* sink = nullptr;
  ASSERT_FALSE(channels.begin_output(con, sink));
  for (int i = 0; i < 10000; ++i) {
    sink->append(" ROW OF THE TABLE");
    sink->end_record(false);
  }
  const Status failed = channels.end_output(con);
  ASSERT_TRUE(failed);
  EXPECT_EQ(describe(failed), "6422 WRITE CON");
}

}  // namespace
}  // namespace nk
