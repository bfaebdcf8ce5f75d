#include "exports/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace nk {
namespace {

// The directory part of `path` ("." when there is none) and the last component.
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
    default:
      return std::strerror(error);
  }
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

// A device, a pipe or a socket is written as it is (it cannot be replaced by a new file, and
// must not be): everything or a message.
std::optional<std::string> write_in_place(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const auto failed = [&path](int error) {
    return failure(path, error == EACCES || error == EPERM || error == EROFS ? "it is not writable" : reason(error));
  };
  if (fd < 0) return failed(errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return failed(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return failed(errno);
  return std::nullopt;
}

}  // namespace

std::string numbered_path(std::string_view path, int index, int count) {
  std::string out(path);
  if (count <= 1) return out;
  const std::size_t slash = out.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = out.rfind('.');
  // A dot that starts the name (a hidden file) or that is not in the name is no extension.
  if (dot == std::string::npos || dot <= name) dot = out.size();
  out.insert(dot, "-" + std::to_string(index));
  return out;
}

std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text) {
  if (path.empty()) return "cannot write an empty file name";
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return failure(path, "it is a directory");
    if (!S_ISREG(existing.st_mode)) return write_in_place(path, text);
  }
  if (path.back() == '/') return failure(path, "it names a directory");

  // Through a symbolic link the file it names is replaced, beside itself, and the link stays.
  std::string target = path;
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    const std::optional<std::string> followed = link_target(path);
    if (!followed) return failure(path, "too many levels of symbolic links");
    target = *followed;
  }

  const std::string directory = directory_of(target);
  struct stat place;
  if (::stat(directory.c_str(), &place) != 0) return failure(path, reason(errno));
  if (!S_ISDIR(place.st_mode)) return failure(path, "the directory does not exist");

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
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return failure(path, reason(errno));
  temporary = pattern.data();

  const auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return failure(path, reason(error));
  };
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure(path, reason(error));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure(path, error == EISDIR ? "it is a directory" : reason(error));
  }
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace nk
