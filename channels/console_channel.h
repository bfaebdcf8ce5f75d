// The console: standard output with its line control, standard input read line by line.
// Internal to the channels.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "channels/line_reader.h"
#include "channels/output_buffer.h"
#include "channels/platform.h"
#include "format/record.h"

namespace nk {

class ConsoleChannel final : public RecordSink, public RecordSource {
 public:
  // Buffered console bytes before a write.
  static constexpr std::size_t output_limit = 16 * 1024;

  explicit ConsoleChannel(Platform& platform);

  // Records written by output statements, with the line-control character.
  void append(std::string_view bytes) override;
  void end_record(bool no_advance) override;
  void put_record(std::string_view bytes, bool no_advance) override;

  // Records read by input statements: every record begins with the pending line end.
  IoError next_record() override;
  int next_byte() override;
  std::string_view held_bytes() override { return input_.held_bytes(); }
  void take_held(std::size_t count) override { input_.take_held(count); }

  void begin_input();
  // Drops the rest of the line and clears the pending line end. With skip_rest false the read
  // failed and ends the run, so the rest of its line (which may never end, as /dev/zero's does
  // not) is not read.
  void end_input(bool skip_rest = true);

  // Bytes shown as they are, outside any record (the texts of the pause, the stop and the
  // file-name question).
  void write_text(std::string_view bytes);
  // Writes CR LF when a line end is pending; the flag stays as it is.
  void end_pending_line();
  void set_pending_line_end(bool pending) { pending_line_end_ = pending; }
  void clear_open_line() { open_line_ = false; }

  // Reads one line, keeping at most limit bytes of it (the rest of the line is dropped);
  // nothing at the end of input.
  std::optional<std::string> read_line(std::size_t limit) { return input_.read_line(limit); }

  // Whether bytes of standard input are held that no read has taken yet: a read then goes
  // on without waiting for the user.
  bool input_buffered() const { return input_.held() > 0; }
  // Called whenever the console is about to wait for standard input, before its own output
  // is written out (the channels make the records of the files reach them there).
  void set_before_wait(std::function<void()> hook) { before_wait_ = std::move(hook); }

  // Hands the buffered output to standard output. Output is held until the console waits
  // for input, the buffer is full, or the caller flushes: a run whose answers are already
  // at hand writes its dialogue in few large writes.
  void flush();
  // Ends the console: one more CR LF when a line end is pending, then a flush.
  void close();

  // The first failure of standard output or standard input.
  const Status& failure() const { return failure_; }
  // A flag that the console sets when it fails (the channels' note that something failed).
  void set_failure_flag(bool* flag) { failure_flag_ = flag; }

 private:
  void put(std::string_view bytes) {
    if (failure_ || closed_) return;
    output_.append(bytes);
    if (output_.size() >= output_limit) flush();
  }

  std::size_t fill(char* buffer, std::size_t size);
  // A record put by more than one copy: the buffer fills up with it, or has yet to be made.
  [[gnu::noinline]] void put_record_in_parts(std::string_view control, std::string_view bytes, bool no_advance);

  Platform& platform_;
  std::function<void()> before_wait_;
  bool utf8_;
  bool pending_line_end_ = false;
  bool open_line_ = false;
  bool in_record_ = false;  // the current output record has had its first byte
  OutputBuffer output_;
  std::string converted_;
  LineReader input_;
  bool closed_ = false;
  Status failure_;
  bool* failure_flag_ = nullptr;
};

}  // namespace nk
