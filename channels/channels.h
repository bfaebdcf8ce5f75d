// The console and the file units: connections, record sinks and sources, the pause, the
// stop and the error report that ends a run. Everything outside the program (standard
// streams, files, the command interpreter, the command line) is reached through Platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "channels/platform.h"
#include "format/io_error.h"
#include "format/record.h"

namespace nk {

enum class FailedOperation : unsigned char { read, open, write };

// A failure that ends the run: its error, what failed, and the file it concerns ("CON" for
// the console).
struct Failure {
  IoError error = IoError::none;
  FailedOperation operation = FailedOperation::read;
  std::string file;
};

// Nothing, or the failure that ends the run.
using Status = std::optional<Failure>;

// The error report's text for a failure: CR LF, "run-time error F", the report number, the
// operation and file, CR LF, "- ", the error's message, CR LF.
std::string failure_report(const Failure& failure);

class Channels {
 public:
  // The console is not a unit; it is named by this channel number.
  static constexpr int console = 0;

  explicit Channels(Platform& platform);
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Connects a unit to a named file: the same name keeps everything, another name closes
  // the old connection first, an existing file is opened unchanged, a missing one created.
  // `access` is what the unit's statements do with it: a unit only read opens its file for
  // reading, one only written for writing, so that a pipe at either works as with the
  // shell's < and >. What the console holds is written out before the open (which a pipe
  // makes wait for its other end).
  Status connect(int unit, std::string_view name, FileAccess access = FileAccess::read_write);

  // A file the run reads and must not write: a name for an implicit connection (step 9 of
  // the connections: a command-line argument or a typed answer) that is this file's, or the
  // file of another connected unit, ends the run with 6418 at its OPEN instead of cutting
  // the file.
  void keep_from_writing(std::string name);

  // An output statement on a channel: begin_output hands out its sink (connecting a unit
  // that no request has named, which may ask the console for a file name); end_output
  // reports a write that failed.
  Status begin_output(int channel, RecordSink*& sink);
  Status end_output(int) {
    if (!failed_) return std::nullopt;
    return failure();
  }
  // The sink that begin_output would hand out with nothing to report, where that is known
  // without a look at the units: nothing has failed, and the channel is the console or the
  // unit of the last begin_output; else nullptr (begin_output then decides).
  RecordSink* ready_sink(int channel) const {
    if (failed_) return nullptr;
    if (channel == console) return console_sink_;
    return channel == ready_unit_ ? ready_unit_sink_ : nullptr;
  }

  // An input statement on a channel. begin_input first makes every record written so far
  // reach its file; end_input ends the statement (on the console the rest of the line is
  // dropped and the pending line end cleared) and turns a read error into a Failure.
  Status begin_input(int channel, RecordSource*& source);
  Status end_input(int channel, IoError result);

  // Waits for the user: the pause prompt, one line, a command run when it is not blank.
  Status pause();

  // The stop: its text, every file closed, the console closed; returns the exit status.
  int stop();

  // The error report on standard error for a failure; every file is closed; returns the
  // exit status (1).
  int report(const Failure& failure);

 private:
  struct State;
  // The first failure of any channel not handed out yet, or nothing.
  Status failure() const {
    if (!failed_) return std::nullopt;
    return first_failure();
  }
  Status first_failure() const;

  // Set by a channel at its failure; it stays set, since a failure stays with its channel and
  // a unit that has failed is never dropped.
  bool failed_ = false;
  std::unique_ptr<State> state_;
  RecordSink* console_sink_ = nullptr;
  // The unit of the last begin_output and its sink, until a connection changes the units.
  int ready_unit_ = -1;
  RecordSink* ready_unit_sink_ = nullptr;
};

}  // namespace nk
