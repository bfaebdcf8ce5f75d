// The files of the exports: numbered names, and a file that is either complete or not written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "exports/exports.h"
#include "exports/files.h"
#include "exports/spice.h"
#include "exports/svg.h"
#include "exports/touchstone.h"
#include "tests/exports_support.h"

namespace nk {
namespace {

using namespace nk::testing;

TEST(ExportsFiles, NumberedPaths) {
  struct Case {
    const char* path;
    int index, count;
    const char* expected;
  };
  const Case cases[] = {
      {"design.cir", 1, 1, "design.cir"},     {"design.cir", 1, 2, "design-1.cir"},
      {"design.cir", 2, 2, "design-2.cir"},   {"out.d/design", 3, 12, "out.d/design-3"},
      {"a/b.s2p", 10, 12, "a/b-10.s2p"},      {".hidden", 1, 2, ".hidden-1"},
      {"dir/.hidden", 2, 2, "dir/.hidden-2"}, {"x.tar.gz", 1, 2, "x.tar-1.gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_path(c.path, c.index, c.count), c.expected) << c.path;
}

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ExportsFiles, WritesAndReplacesLeavingNothingElse) {
  ScratchDirectory dir;
  const std::string path = dir.file("design.cir");
  EXPECT_EQ(write_file_atomically(path, "first\n"), std::nullopt);
  EXPECT_EQ(read_text(path), "first\n");
  ::chmod(path.c_str(), 0640);
  EXPECT_EQ(write_file_atomically(path, "second, longer\n"), std::nullopt);
  EXPECT_EQ(read_text(path), "second, longer\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"design.cir"});
  struct stat s;
  ASSERT_EQ(::stat(path.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u);  // the replaced file's permissions are kept
  // A name without a directory part is in the working directory.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(write_file_atomically("plain.svg", "<svg/>"), std::nullopt);
  std::filesystem::current_path(here);
  EXPECT_EQ(read_text(dir.file("plain.svg")), "<svg/>");
  // A name as long as a name may be (255 bytes, here with two-byte characters at the cut).
  const std::string longest =
      std::string(200, 'd') + std::string(25, 'x') + "\xc2\xb5\xc2\xb5" + std::string(22, 'e') + ".svg";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(write_file_atomically(dir.file(longest), "<svg/>\n"), std::nullopt);
  EXPECT_EQ(read_text(dir.file(longest)), "<svg/>\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{longest, "design.cir", "plain.svg"}));
}

TEST(ExportsFiles, BadPathsAreErrorsNamingTheFileAndWriteNothing) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.file("sub"));
  write_text(dir.file("plain"), "x");
  struct Case {
    std::string path, says;
  };
  const Case cases[] = {
      {dir.file("missing/design.cir"), "the directory does not exist"},
      {dir.file("plain/design.cir"), "plain is a file, not a directory"},
      {dir.file("sub"), "it is a directory"},
      {dir.file("sub/"), "it is a directory"},
      {dir.file("new/"), "it names a directory"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> error = write_file_atomically(c.path, "text");
    ASSERT_TRUE(error) << c.path;
    EXPECT_NE(error->find(c.path), std::string::npos) << *error;
    EXPECT_NE(error->find(c.says), std::string::npos) << *error;
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"plain", "sub"}));
  EXPECT_TRUE(names_in(dir.file("sub")).empty());
  EXPECT_EQ(read_text(dir.file("plain")), "x");
}

// A symbolic link is kept and the file it names replaced (beside that file, whatever the link's
// directory); a link to a name not there yet creates the file; a loop of links is an error.
TEST(ExportsFiles, SymbolicLinksStayAndTheFileTheyNameIsWritten) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.file("real"));
  std::filesystem::create_directory(dir.file("links"));
  write_text(dir.file("real/design.svg"), "the old file\n");
  std::filesystem::create_symlink("../real/design.svg", dir.file("links/design.svg"));
  std::filesystem::create_symlink("../real/new.cir", dir.file("links/new.cir"));
  std::filesystem::create_symlink("loop.b", dir.file("links/loop.a"));
  std::filesystem::create_symlink("loop.a", dir.file("links/loop.b"));

  EXPECT_EQ(write_file_atomically(dir.file("links/design.svg"), "<svg/>\n"), std::nullopt);
  EXPECT_EQ(write_file_atomically(dir.file("links/new.cir"), "deck\n"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/design.svg")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/new.cir")));
  EXPECT_EQ(read_text(dir.file("real/design.svg")), "<svg/>\n");
  EXPECT_EQ(read_text(dir.file("real/new.cir")), "deck\n");
  EXPECT_EQ(names_in(dir.file("real")), (std::vector<std::string>{"design.svg", "new.cir"}));

  const std::optional<std::string> loop = write_file_atomically(dir.file("links/loop.a"), "x");
  ASSERT_TRUE(loop);
  EXPECT_NE(loop->find(dir.file("links/loop.a")), std::string::npos) << *loop;
  EXPECT_EQ(names_in(dir.file("links")), (std::vector<std::string>{"design.svg", "loop.a", "loop.b", "new.cir"}));
}

// A pipe or a device is written as it is and stays what it is: a pipe gets the text, a full
// device (a node like /dev/full, made where root may make one) is an error that says so.
TEST(ExportsFiles, PipesAndDevicesAreWrittenNotReplaced) {
  ScratchDirectory dir;
  const std::string pipe = dir.file("picture.svg");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_file_atomically(pipe, "<svg/>\n"), std::nullopt);
  char buffer[16] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer), "<svg/>\n");
  ::close(reader);
  struct stat s;
  ASSERT_EQ(::stat(pipe.c_str(), &s), 0);
  EXPECT_TRUE(S_ISFIFO(s.st_mode));

  const std::string full = dir.file("full");
  if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no device node can be made here";
  const std::optional<std::string> error = write_file_atomically(full, "deck\n");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(full), std::string::npos) << *error;
  EXPECT_NE(error->find("no space left"), std::string::npos) << *error;
  ASSERT_EQ(::stat(full.c_str(), &s), 0);
  EXPECT_TRUE(S_ISCHR(s.st_mode));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"full", "picture.svg"}));
}

// In a directory that is not writable, an existing (writable) file is not touched: it would
// only be replaced by a complete file, and no temporary file can be made beside it. Run as
// an ordinary user; under root, in a child that drops to nobody.
TEST(ExportsFiles, NotWritableDirectoryKeepsTheExistingFile) {
  ScratchDirectory dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string locked = dir.file("locked"), path = locked + "/design.s2p";
  std::filesystem::create_directory(locked);
  write_text(path, "the old file\n");
  ::chmod(path.c_str(), 0666);
  ::chmod(locked.c_str(), 0555);

  std::string message;
  if (::geteuid() != 0) {
    message = write_file_atomically(path, "new").value_or("");
  } else {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      const std::string m = write_file_atomically(path, "new").value_or("");
      const ssize_t ignored = ::write(channel[1], m.data(), m.size());
      (void)ignored;
      ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find("not writable"), std::string::npos) << message;
  EXPECT_EQ(read_text(path), "the old file\n");
  EXPECT_EQ(names_in(locked), std::vector<std::string>{"design.s2p"});
}

// The files a front end asks for, for the second of two designs: numbered names, each file
// the writer's text; a bad FILE stops at that file with its message.
TEST(ExportsFiles, RequestedExportsOfOneOfSeveralDesigns) {
  ScratchDirectory dir;
  const Design design = nk::design(worked_example(0.01f, false), {3, {}});
  const ElementSet& e = design.outcome.elements;
  const std::vector<double> grid{5e5, 1e6, 2e6};
  ExportRequest request;
  request.spice = dir.file("design.cir");
  request.touchstone = dir.file("design.s2p");
  request.svg = dir.file("design.svg");
  request.z0 = 75.0;
  EXPECT_EQ(write_exports(request, design, e, grid, {}, 2, 2), std::nullopt);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"design-2.cir", "design-2.s2p", "design-2.svg"}));
  EXPECT_EQ(read_text(dir.file("design-2.cir")), spice_deck(design, e));
  EXPECT_EQ(read_text(dir.file("design-2.s2p")), touchstone(design, e, grid, 75.0).value());
  // Each file names the circuit it holds (the nominal values unless the front end says).
  SvgExtras named;
  named.circuit = "nominal values, as designed";
  EXPECT_EQ(read_text(dir.file("design-2.svg")), svg_picture(design, e, named));
  for (const auto& [file, line] : {std::pair{"design-2.cir", "* circuit: nominal values, as designed\n"},
                                   std::pair{"design-2.s2p", "! circuit: nominal values, as designed\n"},
                                   std::pair{"design-2.svg", ">Nominal values, as designed</text>"}})
    EXPECT_NE(read_text(dir.file(file)).find(line), std::string::npos) << file;
  ScratchDirectory standard;
  ExportRequest other = request;
  other.spice = standard.file("s.cir");
  other.touchstone = standard.file("s.s2p");
  other.svg = standard.file("s.svg");
  EXPECT_EQ(write_exports(other, design, e, grid, {}, 1, 1, "standard values: C E12, L E12"), std::nullopt);
  EXPECT_NE(read_text(standard.file("s.cir")).find("* circuit: standard values: C E12, L E12\n"), std::string::npos);
  EXPECT_NE(read_text(standard.file("s.s2p")).find("! circuit: standard values: C E12, L E12\n"), std::string::npos);
  EXPECT_NE(read_text(standard.file("s.svg")).find(">Standard values: C E12, L E12</text>"), std::string::npos);

  request.touchstone = dir.file("missing/design.s2p");
  const std::optional<std::string> error = write_exports(request, design, e, grid, {}, 1, 1);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(dir.file("missing/design.s2p")), std::string::npos) << *error;
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"design-2.cir", "design-2.s2p", "design-2.svg", "design.cir"}));
}

}  // namespace
}  // namespace nk
