#include "files/replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "files/temporaries.h"

namespace nk {
namespace {

// The directory part of `path` ("." when there is none).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string reason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "the directory does not exist";
    case EACCES:
    case EPERM:
    case EROFS:
      return "the directory is not writable";
    case ENOSPC:
    case EDQUOT:
      return "no space left on the device";
    case EFBIG:
      return "the file would exceed the file-size limit (File too large)";
    default:
      return std::strerror(error);
  }
}

// A device, a pipe or a socket refusing to be opened for writing is itself not writable.
std::string in_place_reason(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? "it is not writable" : reason(error);
}

std::string failure(const std::string& path, const std::string& what) { return "cannot write " + path + ": " + what; }

// The permission bits of a new file: those of the file it replaces, else 0666 less the umask
// (read from /proc, which leaves the process's umask alone), else 0644.
mode_t new_file_mode(const std::string& path) {
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 0644;
}

// The first of the directories on the way to `directory` that is not one (for "a/b" where a
// is a file: "a"), or empty when each one that exists is a directory.
std::string not_a_directory(const std::string& directory) {
  std::size_t at = 0;
  while (at <= directory.size()) {
    std::size_t slash = directory.find('/', at);
    if (slash == std::string::npos) slash = directory.size();
    std::string prefix = directory.substr(0, slash);
    struct stat s;
    if (!prefix.empty()) {
      if (::stat(prefix.c_str(), &s) != 0) return {};
      if (!S_ISDIR(s.st_mode)) return prefix;
    }
    at = slash + 1;
  }
  return {};
}

// Signals that would remove the temporary files are held off while one is made and noted.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The file a symbolic link `path` leads to, through every link on the way (a link is kept and
// the file it names written; a link to a name not there yet creates it); nullopt for a loop.
std::optional<std::string> link_target(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat s;
    if (::lstat(at.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return at;
    std::string link(static_cast<std::size_t>(s.st_size > 0 ? s.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return at;
    link.resize(static_cast<std::size_t>(n));
    if (link.front() != '/') {
      const std::string directory = directory_of(at);
      link = (directory == "/" ? std::string("/") : directory + "/") + link;
    }
    at = link;
  }
  return std::nullopt;
}

}  // namespace

FileReplacement::FileReplacement(std::string shown, std::string target, std::string temporary, int fd, bool in_place,
                                 int slot)
    : shown_(std::move(shown)),
      target_(std::move(target)),
      temporary_(in_place ? "" : std::move(temporary)),
      fd_(fd),
      slot_(slot) {}

std::unique_ptr<FileReplacement> FileReplacement::open(const std::string& path, std::string& error) {
  error.clear();
  const auto fail = [&error](std::string message) {
    error = std::move(message);
    return nullptr;
  };
  if (path.empty()) return fail("cannot write an empty file name");
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail(failure(path, "it is a directory"));
    // A device, a pipe or a socket cannot be replaced by a new file, and must not be.
    if (!S_ISREG(existing.st_mode)) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return fail(failure(path, in_place_reason(errno)));
      return std::unique_ptr<FileReplacement>(new FileReplacement(path, path, "", fd, true, -1));
    }
  }
  if (path.back() == '/') return fail(failure(path, "it names a directory"));

  // Through a symbolic link the file it names is replaced, beside itself, and the link stays.
  std::string target = path;
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    const std::optional<std::string> followed = link_target(path);
    if (!followed) return fail(failure(path, "too many levels of symbolic links"));
    target = *followed;
  }

  const std::string directory = directory_of(target);
  struct stat place;
  if (::stat(directory.c_str(), &place) != 0 || !S_ISDIR(place.st_mode)) {
    const int e = errno;
    if (const std::string file = not_a_directory(directory); !file.empty())
      return fail(failure(path, file + " is a file, not a directory"));
    return fail(failure(path, reason(e)));
  }

  // A file there is replaced only where `>` could write it, and only by one with its owner,
  // group and permissions: else it is refused, with the reason, and left as it is.
  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing) {
    const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) return fail(failure(path, std::strerror(errno)));
    ::close(probe);
    // A new file in its place would leave its other names with the old text.
    if (old.st_nlink > 1)
      return fail(failure(path, "it has " + std::to_string(old.st_nlink) +
                                    " hard links, which a new file would split (write to another name, or "
                                    "remove the other links)"));
  }

  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary name is the file's with a dot before and a suffix after, the name cut short
  // (not within a UTF-8 character) where that would make it longer than a name may be.
  constexpr std::size_t longest_name = 255, added = 1 + 11;
  std::size_t kept = std::min(name.size(), longest_name - added);
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  std::string temporary =
      (directory == "/" ? std::string("/") : directory + "/") + "." + name.substr(0, kept) + ".tmp-XXXXXX";
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  const mode_t mode = new_file_mode(target);
  int fd = -1, slot = -1;
  {
    const SignalsHeld held;
    fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(failure(path, reason(errno)));
    temporary = pattern.data();
    slot = note_temporary(temporary);
  }
  const auto undo = [&](std::string message) {
    ::close(fd);
    ::unlink(temporary.c_str());
    forget_temporary(slot);
    return fail(std::move(message));
  };
  if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd, old.st_uid == ::geteuid() ? static_cast<uid_t>(-1) : old.st_uid, old.st_gid) != 0) {
    return undo(failure(path, old.st_uid != ::geteuid()
                                  ? "it belongs to another user, and a new file would be the writer's"
                                  : "its group cannot be given to a new file"));
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  if (::fchmod(fd, mode) != 0) return undo(failure(path, reason(errno)));
  return std::unique_ptr<FileReplacement>(new FileReplacement(path, target, temporary, fd, false, slot));
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  forget_temporary(slot_);
}

bool FileReplacement::write(std::string_view text) {
  if (error_ != 0 || fd_ < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> FileReplacement::commit() {
  if (committed_) return std::nullopt;
  const bool in_place = temporary_.empty();
  const auto failed = [&](int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return failure(shown_, in_place ? in_place_reason(error) : reason(error));
  };
  if (fd_ < 0) return failure(shown_, "the file is not open");
  if (error_ != 0) return failed(error_);
  if (!in_place && ::fsync(fd_) != 0) return failed(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return failed(errno);
  if (in_place) {
    committed_ = true;
    return std::nullopt;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    return failure(shown_, error == EISDIR ? "it is a directory" : reason(error));
  }
  committed_ = true;
  forget_temporary(slot_);
  slot_ = -1;
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text) {
  std::string error;
  const std::unique_ptr<FileReplacement> file = FileReplacement::open(path, error);
  if (!file) return error;
  file->write(text);
  return file->commit();
}

}  // namespace nk
