#include "channels/file_unit.h"

#include <cstring>

#include "channels/io_failure.h"

namespace nk {
namespace {

constexpr std::size_t buffer_size = 64 * 1024;  // bytes read from the file at a time
// Bytes written are held up to this many, in room reserved once, so that the memory of a
// run does not depend on its length.
constexpr std::size_t write_limit = 16 * 1024;

}  // namespace

FileUnit::FileUnit(std::string name, std::unique_ptr<File> file, bool writable)
    : name_(std::move(name)),
      file_(std::move(file)),
      writable_(writable),
      output_(write_limit),
      on_file_end_(0),
      input_(buffer_size, [this](char* buffer, std::size_t size) { return fill(buffer, size); }) {
  // Room for every record end the buffer can hold (a record is at least its CR LF), made once.
  record_ends_.reserve(write_limit / 2 + 1);
}

void FileUnit::fail(IoError error, FailedOperation operation) {
  if (!failure_) failure_ = Failure{error, operation, name_};
  if (failure_flag_ != nullptr) *failure_flag_ = true;
  output_.clear();
  input_.discard();
}

void FileUnit::start_writing() {
  if (writing_ || failure_ || file_ == nullptr) return;
  // The first write after the connection or after a read cuts the file off here: the
  // record written becomes the file's last one.
  position_ -= input_.held();
  input_.discard();
  writing_ = true;
  if (!writable_) {
    fail(IoError::read_only, FailedOperation::write);
    return;
  }
  on_file_end_ = position_;
  record_ends_.clear();
  if (const int error = file_->truncate(position_); error != 0) {
    fail(write_error(error), FailedOperation::write);
  }
}

void FileUnit::put(std::string_view bytes) {
  start_writing();
  if (failure_ || file_ == nullptr) return;
  while (!bytes.empty()) {
    const std::size_t room = write_limit - output_.size();
    const std::size_t taken = bytes.size() < room ? bytes.size() : room;
    output_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (output_.size() == write_limit) {
      flush();
      if (failure_) return;
    }
  }
}

void FileUnit::append(std::string_view bytes) { put(bytes); }

void FileUnit::note_record_end() {
  // Where the record ended: in the buffer, or (when the buffer was just written out) on the
  // file itself.
  if (output_.size() == 0) {
    record_ends_.clear();
    on_file_end_ = position_;
  } else if (record_ends_.size() < record_ends_.capacity()) {
    record_ends_.push_back(static_cast<std::uint32_t>(output_.size()));
  }
}

void FileUnit::end_record(bool) {
  put("\r\n");
  note_record_end();
}

void FileUnit::put_record(std::string_view bytes, bool no_advance) {
  if (!writing_ || failure_ || file_ == nullptr || output_.size() + bytes.size() + 2 >= write_limit) {
    RecordSink::put_record(bytes, no_advance);
    return;
  }
  // The record and its line end in one copy; the buffer stays short of its limit, where put
  // would not have written out either.
  char* p = output_.extend(bytes.size() + 2);
  copy_bytes(p, bytes.data(), bytes.size());
  std::memcpy(p + bytes.size(), "\r\n", 2);
  note_record_end();
}

void FileUnit::flush() {
  if (!writing_ || failure_ || file_ == nullptr) return;
  std::string_view rest = output_.bytes();
  const std::uint64_t start = position_;
  while (!rest.empty()) {
    const IoResult wrote = file_->write_at(position_, rest);
    if (wrote.error != 0) {
      // The file ends with the last whole record that reached it, not within a record.
      std::uint64_t whole = on_file_end_;
      for (const std::uint32_t end : record_ends_)
        if (start + end <= position_) whole = start + end;
      if (whole < position_) file_->truncate(whole);
      fail(write_error(wrote.error), FailedOperation::write);
      return;
    }
    position_ += wrote.count;
    rest.remove_prefix(wrote.count);
  }
  if (!record_ends_.empty()) on_file_end_ = start + record_ends_.back();
  record_ends_.clear();
  output_.clear();
}

void FileUnit::close() {
  if (file_ == nullptr) return;
  flush();
  const int error = file_->close();
  if (error != 0) fail(write_error(error), FailedOperation::write);
  file_ = nullptr;
}

void FileUnit::begin_input() {
  if (writing_) {
    flush();
    writing_ = false;
  }
  input_.forget_record();
}

void FileUnit::end_input() { input_.end_record(); }

std::size_t FileUnit::fill(char* buffer, std::size_t size) {
  if (before_fill_) before_fill_();
  if (failure_ || file_ == nullptr) return 0;
  const IoResult got = file_->read_at(position_, buffer, size);
  if (got.error != 0) {
    fail(IoError::read_failed, FailedOperation::read);
    return 0;
  }
  position_ += got.count;
  return got.count;
}

IoError FileUnit::next_record() { return input_.start_record() ? IoError::none : IoError::end_of_file; }

int FileUnit::next_byte() { return input_.next_byte(); }

}  // namespace nk
