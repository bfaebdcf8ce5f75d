#include "channels/console_channel.h"

#include <cstring>

#include "channels/cp866.h"
#include "channels/io_failure.h"

namespace nk {
namespace {

constexpr std::size_t output_room = ConsoleChannel::output_limit + 4 * 1024;  // held without reallocation
constexpr std::size_t input_size = 64 * 1024;

constexpr std::string_view crlf = "\r\n";

// The control sequences, each in eight bytes so that it may be copied as one word.
constexpr std::size_t control_room = 8;
constexpr char controls[][control_room] = {"\r", "\r\n\f\b \r", "\r\n\r\n", "\r\n", ""};

// The control sequence that a record's first byte stands for on a fresh line; its bytes are
// followed by zeros up to control_room.
inline std::string_view line_control(char control, bool pending_line_end) {
  switch (control) {
    case '+':
      return {controls[0], 1};
    case '1':
      return {controls[1], 6};
    case '0':
      return pending_line_end ? std::string_view{controls[2], 4} : std::string_view{controls[3], 2};
    default:
      return pending_line_end ? std::string_view{controls[3], 2} : std::string_view{controls[4]};
  }
}

}  // namespace

ConsoleChannel::ConsoleChannel(Platform& platform)
    : platform_(platform),
      utf8_(platform.output_wants_utf8()),
      output_(output_room),
      input_(input_size, [this](char* buffer, std::size_t size) { return fill(buffer, size); }) {}

void ConsoleChannel::flush() {
  if (output_.empty()) return;
  if (failure_) {
    output_.clear();
    return;
  }
  std::string_view bytes = output_.bytes();
  if (utf8_) {
    converted_.clear();
    append_utf8_from_cp866(output_.bytes(), converted_);
    bytes = converted_;
  }
  const int error = platform_.write_output(bytes);
  output_.clear();
  if (error != 0) {
    failure_ = Failure{write_error(error), FailedOperation::write, "CON"};
    if (failure_flag_ != nullptr) *failure_flag_ = true;
  }
}

void ConsoleChannel::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!in_record_) {
    in_record_ = true;
    if (!open_line_) {
      // On a fresh line the first byte is the line-control character, not shown.
      put(line_control(bytes.front(), pending_line_end_));
      bytes.remove_prefix(1);
    }
  }
  put(bytes);
}

void ConsoleChannel::put_record(std::string_view bytes, bool no_advance) {
  if (bytes.empty() || in_record_ || failure_ || closed_) {
    RecordSink::put_record(bytes, no_advance);
    return;
  }
  // A record on a fresh line: its control sequence and the rest of its bytes in one copy when
  // they leave the buffer short of its limit (append would not write out in between either);
  // on a line left open, its bytes as they are.
  std::string_view control{controls[4]};  // none on a line left open (an empty text)
  if (!open_line_) {
    control = line_control(bytes.front(), pending_line_end_);
    bytes.remove_prefix(1);
  }
  const std::size_t size = control.size() + bytes.size();
  if (output_.size() + size >= output_limit || !output_.has_room(size + control_room)) {
    put_record_in_parts(control, bytes, no_advance);
    return;
  }
  // The control sequence as a word of eight bytes, the record's bytes over its surplus.
  char* p = output_.extend_in_room(size);
  std::memcpy(p, control.data(), control_room);
  copy_bytes(p + control.size(), bytes.data(), bytes.size());
  pending_line_end_ = true;
  open_line_ = no_advance;
}

void ConsoleChannel::put_record_in_parts(std::string_view control, std::string_view bytes, bool no_advance) {
  if (output_.size() + control.size() + bytes.size() >= output_limit) {
    in_record_ = true;
    put(control);
    put(bytes);
  } else {
    char* p = output_.extend(control.size() + bytes.size());
    copy_bytes(p, control.data(), control.size());
    copy_bytes(p + control.size(), bytes.data(), bytes.size());
  }
  in_record_ = false;
  pending_line_end_ = true;
  open_line_ = no_advance;
}

void ConsoleChannel::end_record(bool no_advance) {
  if (!in_record_) append(" ");  // an empty record counts as one blank
  in_record_ = false;
  pending_line_end_ = true;
  open_line_ = no_advance;
}

void ConsoleChannel::write_text(std::string_view bytes) { put(bytes); }

void ConsoleChannel::end_pending_line() {
  if (pending_line_end_) put(crlf);
}

void ConsoleChannel::close() {
  if (closed_) return;
  end_pending_line();
  flush();
  closed_ = true;
}

std::size_t ConsoleChannel::fill(char* buffer, std::size_t size) {
  // Everything shown so far reaches the user before the program waits for the answer.
  if (before_wait_) before_wait_();
  flush();
  const IoResult got = platform_.read_input(buffer, size);
  if (got.error != 0) {
    if (!failure_) failure_ = Failure{IoError::read_failed, FailedOperation::read, "CON"};
    if (failure_flag_ != nullptr) *failure_flag_ = true;
    return 0;
  }
  return got.count;
}

void ConsoleChannel::begin_input() { input_.forget_record(); }

IoError ConsoleChannel::next_record() {
  input_.end_record();
  // The user's answer goes on a line of its own.
  if (pending_line_end_ && !open_line_) put(crlf);
  open_line_ = false;
  // The output reaches the user when the answer has to be waited for (fill); an answer already
  // at hand is read without writing the dialogue out first.
  return input_.start_record() ? IoError::none : IoError::end_of_file;
}

int ConsoleChannel::next_byte() { return input_.next_byte(); }

void ConsoleChannel::end_input(bool skip_rest) {
  if (skip_rest) input_.end_record();
  pending_line_end_ = false;
}

}  // namespace nk
