#include "channels/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

extern char** environ;

namespace nk {
namespace {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, bool seekable, bool regular) : fd_(fd), seekable_(seekable), regular_(regular) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  IoResult read_at(std::uint64_t position, char* buffer, std::size_t size) override {
    for (;;) {
      // A pipe or a terminal has no positions: it is read in sequence.
      const ssize_t n =
          seekable_ ? ::pread(fd_, buffer, size, static_cast<off_t>(position)) : ::read(fd_, buffer, size);
      if (n >= 0) return {static_cast<std::size_t>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  IoResult write_at(std::uint64_t position, std::string_view bytes) override {
    for (;;) {
      const ssize_t n = seekable_ ? ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(position))
                                  : ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) return {static_cast<std::size_t>(n), 0};
      if (n == 0) return {0, EIO};
      if (errno != EINTR) return {0, errno};
    }
  }

  int truncate(std::uint64_t length) override {
    // Only a regular file has an end to move; a device or a pipe is left as it is.
    if (!regular_) return 0;
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }

  int close() override {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_;
  bool seekable_;
  bool regular_;
};

bool locale_wants_utf8() {
  // The user's codeset is looked up and the program's own locale restored, so that
  // nothing else in the run depends on the environment.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  const bool wants = codeset != nullptr && !is_cp866_codeset(codeset);
  std::setlocale(LC_CTYPE, saved.c_str());
  return wants;
}

}  // namespace

bool is_cp866_codeset(std::string_view codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return name == "CP866" || name == "IBM866" || name == "866";
}

PosixPlatform::PosixPlatform(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  utf8_ = ::isatty(STDOUT_FILENO) == 1 && locale_wants_utf8();
}

IoResult PosixPlatform::read_input(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno};
  }
}

int PosixPlatform::write_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

int PosixPlatform::write_error(std::string_view bytes) { return write_all(STDERR_FILENO, bytes); }

void PosixPlatform::run_command(std::string_view line) {
  const std::string command(line);
  char shell[] = "/bin/sh";
  char dash_c[] = "-c";
  char* argv[] = {shell, dash_c, const_cast<char*>(command.c_str()), nullptr};

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {
  }, old_quit{};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = -1;
  if (posix_spawn(&child, shell, nullptr, &attributes, argv, environ) == 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawnattr_destroy(&attributes);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
}

std::unique_ptr<File> PosixPlatform::open_file(std::string_view name, FileAccess access, int& error) {
  const std::string path(name);
  const int way = access == FileAccess::read ? O_RDONLY : access == FileAccess::write ? O_WRONLY : O_RDWR;
  const int flags = way | O_CREAT | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
    ::close(fd);
    return nullptr;
  }
  const bool seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
  error = 0;
  return std::make_unique<PosixFile>(fd, seekable, S_ISREG(info.st_mode));
}

}  // namespace nk
