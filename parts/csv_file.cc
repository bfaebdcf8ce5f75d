#include "parts/csv_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace nk::parts {

CsvFile::CsvFile(std::string path, std::FILE* file, Place place)
    : path_(std::move(path)), temporary_(path_ + ".partial"), file_(file), place_(place) {}

Outcome<std::unique_ptr<CsvFile>> CsvFile::open(const std::string& path) {
  using Out = Outcome<std::unique_ptr<CsvFile>>;
  if (path.empty()) return Out::fail("no file name for the per-sample CSV");
  if (path == "-") return Out::ok(std::unique_ptr<CsvFile>(new CsvFile(path, stdout, Place::standard_output)));
  // A link is followed: the file it names is the one replaced, and the link stays.
  std::string target = path;
  if (char resolved[PATH_MAX]; ::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return Out::fail("cannot write " + path + ": it is a directory");
    // A device or a pipe (/dev/null, a FIFO) takes the rows as they come: it cannot be
    // replaced by a renamed file, and must not be.
    if (!S_ISREG(existing.st_mode)) {
      std::FILE* file = std::fopen(target.c_str(), "wb");
      if (file == nullptr) return Out::fail("cannot write " + path + ": " + std::strerror(errno));
      return Out::ok(std::unique_ptr<CsvFile>(new CsvFile(path, file, Place::in_place)));
    }
  }
  const std::string temporary = target + ".partial";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return Out::fail("cannot write " + path + ": " + std::strerror(errno));
  // The file replaced keeps its permissions.
  if (exists) ::fchmod(::fileno(file), existing.st_mode & 07777);
  auto out = std::unique_ptr<CsvFile>(new CsvFile(target, file, Place::replaced));
  out->shown_ = path;
  return Out::ok(std::move(out));
}

CsvFile::~CsvFile() {
  if (place_ == Place::standard_output || committed_) return;
  if (file_ != nullptr) std::fclose(file_);
  if (place_ == Place::replaced) std::remove(temporary_.c_str());
}

TextSink CsvFile::sink() {
  return [this](std::string_view text) {
    if (!failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
      failed_ = true;
      error_ = errno;
    }
    return !failed_;
  };
}

Outcome<bool> CsvFile::commit() {
  const auto fail = [&](const std::string& what) {
    failed_ = true;
    return Outcome<bool>::fail("cannot write " + (shown_.empty() ? path_ : shown_) + ": " + what);
  };
  if (failed_) return fail(error_ != 0 ? std::strerror(error_) : "a write failed");
  if (place_ == Place::standard_output) {
    committed_ = true;
    return std::fflush(stdout) == 0 ? Outcome<bool>::ok(true) : fail(std::strerror(errno));
  }
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) return fail(std::strerror(errno));
  if (place_ == Place::in_place) {
    committed_ = true;
    return Outcome<bool>::ok(true);
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(std::strerror(errno));
  committed_ = true;
  return Outcome<bool>::ok(true);
}

}  // namespace nk::parts
