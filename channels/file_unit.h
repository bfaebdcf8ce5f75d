// A unit connected to a file: records written with CR LF, records read up to LF, both
// through bounded buffers so that a line of any length passes in constant memory. A write
// that fails leaves the file ending with its last whole record.
// Internal to the channels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "channels/line_reader.h"
#include "channels/output_buffer.h"
#include "channels/platform.h"
#include "format/record.h"

namespace nk {

class FileUnit final : public RecordSink, public RecordSource {
 public:
  // A unit on an open file, positioned at its beginning; writable false when the file
  // could be opened for reading only.
  FileUnit(std::string name, std::unique_ptr<File> file, bool writable);

  const std::string& name() const { return name_; }

  void append(std::string_view bytes) override;
  void end_record(bool no_advance) override;
  void put_record(std::string_view bytes, bool no_advance) override;

  IoError next_record() override;
  int next_byte() override;
  std::string_view held_bytes() override { return input_.held_bytes(); }
  void take_held(std::size_t count) override { input_.take_held(count); }

  // An input statement begins: what was written reaches the file first.
  void begin_input();
  // An input statement ends: the rest of its last record is skipped, so that the
  // position is at the beginning of the next record.
  void end_input();

  // Called before bytes are read from the file (the channels make the records of every
  // unit reach its file there, so a read never misses what the run has written).
  void set_before_fill(std::function<void()> hook) { before_fill_ = std::move(hook); }

  // Writes the buffered bytes to the file.
  void flush();
  // Flushes and releases the file; the unit takes no more transfers.
  void close();

  // The first failure of this unit's file.
  const Status& failure() const { return failure_; }
  // A flag that the unit sets when it fails (the channels' note that something failed).
  void set_failure_flag(bool* flag) { failure_flag_ = flag; }

 private:
  void start_writing();
  void put(std::string_view bytes);
  void fail(IoError error, FailedOperation operation);
  std::size_t fill(char* buffer, std::size_t size);
  void note_record_end();

  std::string name_;
  std::unique_ptr<File> file_;
  std::function<void()> before_fill_;
  bool writable_;
  // Position in the file of the next byte to be read or written (reading: of the byte
  // after the read buffer's last one taken; writing: of the write buffer's first byte).
  std::uint64_t position_ = 0;
  bool writing_ = false;  // the last transfer was a write
  OutputBuffer output_;
  // The end of the last whole record known to be in the file, and the ends of the records in
  // the buffer (offsets in it): a write that fails cuts the file back to a record's end.
  std::uint64_t on_file_end_;
  std::vector<std::uint32_t> record_ends_;
  LineReader input_;
  Status failure_;
  bool* failure_flag_ = nullptr;
};

}  // namespace nk
