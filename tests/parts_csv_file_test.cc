// The per-sample CSV file: in place only after a run that ended well; otherwise the target
// keeps what it had and no temporary file stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/design.h"
#include "parts/csv_file.h"
#include "testing/designs.h"

namespace nk::parts {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted (a temporary file left behind would be among them).
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Nominal variant1_example() {
  const Design r = design(nk::testing::worked_example(0.021f), {3, DesignChoices::C1::free});
  return {r.data, r.W1, r.R0, r.outcome.elements};
}

class CsvFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::temp_directory_path() / ("parts_csv_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(CsvFileTest, ACommittedRunPutsTheRowsInPlace) {
  const fs::path target = dir / "samples.csv";
  auto file = CsvFile::open(target.string());
  ASSERT_TRUE(file) << file.error;
  ToleranceSettings s;
  s.tolerances = {0.05, 0.05, 0.0};
  s.samples = 300;
  s.jobs = 4;
  const TextSink sink = (*file)->sink();
  ASSERT_TRUE(run_tolerance(variant1_example(), s, &sink));
  EXPECT_FALSE(fs::exists(target));  // not before the commit
  ASSERT_TRUE((*file)->commit());
  const std::string text = read(target);
  EXPECT_EQ(text.rfind(csv_head(), 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 301);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"samples.csv"});
}

TEST_F(CsvFileTest, WithoutACommitTheOldFileStays) {
  const fs::path target = dir / "samples.csv";
  std::ofstream(target) << "old\n";
  {
    auto file = CsvFile::open(target.string());
    ASSERT_TRUE(file);
    (*file)->sink()("sample,partial\n");
  }
  EXPECT_EQ(read(target), "old\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"samples.csv"});
}

TEST_F(CsvFileTest, AFileThatCannotBeMadeIsAnError) {
  const auto file = CsvFile::open((dir / "no such folder" / "samples.csv").string());
  EXPECT_FALSE(file);
  EXPECT_NE(file.error.find("cannot write"), std::string::npos);
  EXPECT_FALSE(CsvFile::open(""));
}

TEST_F(CsvFileTest, AReplacedFileKeepsItsPermissions) {
  const fs::path target = dir / "samples.csv";
  std::ofstream(target) << "old\n";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  auto file = CsvFile::open(target.string());
  ASSERT_TRUE(file) << file.error;
  (*file)->sink()("sample\n0\n");
  ASSERT_TRUE((*file)->commit());
  EXPECT_EQ(read(target), "sample\n0\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A FIFO (as /dev/null or a device) takes the rows where it is: it is not replaced by a
// regular file renamed over it.
TEST_F(CsvFileTest, APipeOrDeviceIsWrittenInPlaceNotReplaced) {
  const fs::path fifo = dir / "rows";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    auto file = CsvFile::open(fifo.string());
    ASSERT_TRUE(file) << file.error;
    EXPECT_TRUE((*file)->sink()("sample,VSWR\n0,1.5\n"));
    ASSERT_TRUE((*file)->commit());
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  char buffer[64] = {};
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(reader, buffer, sizeof buffer)))),
            "sample,VSWR\n0,1.5\n");
  ::close(reader);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"rows"});
}

// The rows through a committed CsvFile at `path`.
void write_rows(const fs::path& path, std::string_view rows) {
  auto file = CsvFile::open(path.string());
  ASSERT_TRUE(file) << file.error;
  (*file)->sink()(rows);
  ASSERT_TRUE((*file)->commit());
}

// A link stays a link; the file it names gets the rows, whether it was there before or not.
TEST_F(CsvFileTest, ALinkIsFollowed) {
  const fs::path target = dir / "real.csv", link = dir / "link.csv";
  std::ofstream(target) << "old\n";
  fs::create_symlink(target, link);
  write_rows(link, "sample\n0\n");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(target), "sample\n0\n");

  const fs::path new_link = dir / "new-link.csv", created = dir / "created.csv";
  fs::create_symlink(created, new_link);
  write_rows(new_link, "sample\n1\n");
  EXPECT_TRUE(fs::is_symlink(new_link));
  EXPECT_EQ(read(created), "sample\n1\n");
}

// The temporary file is a new one of its own: never a name fixed in advance, which another
// user could have placed a link at.
TEST_F(CsvFileTest, TheTemporaryFileIsANewOne) {
  const fs::path victim = dir / "victim", target = dir / "samples.csv";
  std::ofstream(victim) << "keep\n";
  fs::create_symlink(victim, dir / "samples.csv.partial");
  write_rows(target, "sample\n0\n");
  EXPECT_EQ(read(victim), "keep\n");
  EXPECT_EQ(read(target), "sample\n0\n");
}

TEST_F(CsvFileTest, ADirectoryIsNamedAsOne) {
  const auto file = CsvFile::open(dir.string());
  ASSERT_FALSE(file);
  EXPECT_NE(file.error.find("it is a directory"), std::string::npos) << file.error;
}

}  // namespace
}  // namespace nk::parts
