#include "parts/csv_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nk::parts {

Outcome<std::unique_ptr<CsvFile>> CsvFile::open(const std::string& path) {
  using Out = Outcome<std::unique_ptr<CsvFile>>;
  if (path.empty()) return Out::fail("no file name for the per-sample CSV");
  if (path == "-") return Out::ok(std::unique_ptr<CsvFile>(new CsvFile(nullptr)));
  std::string error;
  std::unique_ptr<FileReplacement> file = FileReplacement::open(path, error);
  if (!file) return Out::fail(error);
  return Out::ok(std::unique_ptr<CsvFile>(new CsvFile(std::move(file))));
}

TextSink CsvFile::sink() {
  return [this](std::string_view text) {
    if (failed_) return false;
    failed_ = file_ != nullptr ? !file_->write(text) : std::fwrite(text.data(), 1, text.size(), stdout) != text.size();
    return !failed_;
  };
}

Outcome<bool> CsvFile::commit() {
  if (file_ == nullptr) {
    if (failed_ || std::fflush(stdout) != 0) {
      failed_ = true;
      return Outcome<bool>::fail(std::string("cannot write the per-sample CSV to standard output: ") +
                                 std::strerror(errno));
    }
    return Outcome<bool>::ok(true);
  }
  if (std::optional<std::string> error = file_->commit()) {
    failed_ = true;
    return Outcome<bool>::fail(*error);
  }
  return Outcome<bool>::ok(true);
}

}  // namespace nk::parts
