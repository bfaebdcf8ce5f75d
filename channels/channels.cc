#include "channels/channels.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "channels/console_channel.h"
#include "channels/file_unit.h"
#include "channels/io_failure.h"

namespace nk {
namespace {

constexpr std::size_t pause_line_limit = 128;
constexpr std::size_t file_name_limit = 81;

constexpr std::string_view pause_text = "Pause - Please enter a blank line (to continue) or a DOS command.\r\n";
constexpr std::string_view stop_text = "Stop - Program terminated.\r\n";
constexpr std::string_view file_name_question = "File name missing or blank - please enter file name\r\n";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view strip_trailing(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view strip(std::string_view text) {
  text = strip_trailing(text);
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

bool same_failure(const Failure& a, const Failure& b) {
  return a.error == b.error && a.operation == b.operation && a.file == b.file;
}

}  // namespace

std::string failure_report(const Failure& failure) {
  static constexpr std::string_view operations[] = {": READ(", ": OPEN(", ": WRITE("};
  std::string number = std::to_string(report_number(failure.error));
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  std::string text = "\r\nrun-time error F";
  text += number;
  text += operations[static_cast<int>(failure.operation)];
  text += failure.file;
  text += ")\r\n- ";
  text += io_error_message(failure.error);
  text += "\r\n";
  return text;
}

struct Channels::State {
  State(Platform& p, bool& failure_flag) : platform(p), console(p), any_failure(failure_flag) {
    // What was written to the files reaches them before the user is waited for, so that
    // the report so far can be looked at during a pause.
    console.set_before_wait([this] { flush_files(); });
    console.set_failure_flag(&any_failure);
  }

  using Units = std::vector<std::pair<int, std::unique_ptr<FileUnit>>>;

  // The connection of a unit, or units.end(); the units stay in the order of their numbers.
  Units::iterator find(int unit) {
    return std::find_if(units.begin(), units.end(), [unit](const auto& u) { return u.first == unit; });
  }

  // Whether any channel has failed: a failure stays with its channel, and a unit that has
  // failed is never dropped, so the note that the channels set stays true from their first
  // failure on.
  bool failed() const { return any_failure; }

  // The first failure of any channel that has not been handed out yet, or nothing.
  Status failure() const {
    if (!any_failure) return std::nullopt;  // every channel sets the note at its failure
    if (console.failure()) return console.failure();
    for (const auto& [unit, file] : units) {
      if (file->failure()) return file->failure();
    }
    return std::nullopt;
  }

  // Makes every record written so far reach its file.
  Status flush_files() {
    for (auto& [unit, file] : units) file->flush();
    return failure();
  }

  // Closes every file; the first failure that this brings, or an earlier one.
  Status close_files() {
    for (auto& [unit, file] : units) file->close();
    return failure();
  }

  // Writes out the files and the console: the program is about to wait.
  void before_wait() {
    flush_files();
    console.flush();
  }

  Status connect(int unit, std::string_view name, FileAccess access) {
    if (const auto found = find(unit); found != units.end()) {
      if (found->second->name() == name) return failure();
      found->second->close();
      if (Status failed = found->second->failure()) return failed;
      units.erase(found);
    }
    before_wait();
    int error = 0;
    bool writable = access != FileAccess::read;
    std::unique_ptr<File> file = platform.open_file(name, access, error);
    if (file == nullptr && writable && (error == EACCES || error == EROFS || error == EPERM)) {
      // A file that may only be read is still good for reading; a write to it fails.
      int read_error = 0;
      file = platform.open_file(name, FileAccess::read, read_error);
      writable = false;
    }
    if (file == nullptr) {
      return Failure{open_error(error), FailedOperation::open, std::string(name)};
    }
    auto connection = std::make_unique<FileUnit>(std::string(name), std::move(file), writable);
    // A read from the file may wait (a pipe): what the program has written comes first.
    connection->set_before_fill([this] { before_wait(); });
    connection->set_failure_flag(&any_failure);
    const auto place = std::find_if(units.begin(), units.end(), [unit](const auto& u) { return u.first > unit; });
    units.emplace(place, unit, std::move(connection));
    return failure();
  }

  // Connects a unit that no request has named: to the next unused command-line argument,
  // else to a name asked for on the console.
  Status connect_implicitly(int unit, FileAccess access) {
    const auto arguments = platform.arguments();
    std::string name;
    if (next_argument < arguments.size()) name = strip(arguments[next_argument++]);
    while (name.empty()) {
      if (Status failed = flush_files()) return failed;
      console.end_pending_line();
      console.write_text(file_name_question);
      console.write_text("UNIT " + std::to_string(unit) + "? ");
      const std::optional<std::string> answer = console.read_line(file_name_limit);
      console.set_pending_line_end(false);
      console.clear_open_line();
      if (Status failed = console.failure()) return failed;
      if (!answer) return Failure{IoError::end_of_file, FailedOperation::read, "CON"};
      name = strip(*answer);
    }
    if (access != FileAccess::read && is_kept(name)) {
      return Failure{IoError::no_permission, FailedOperation::open, name};
    }
    return connect(unit, name, access);
  }

  // Whether a name is that of a file kept from writing or of another unit's file ("./" at its
  // start makes no other file).
  bool is_kept(std::string_view name) const {
    const auto plain = [](std::string_view n) {
      while (n.size() > 2 && n.substr(0, 2) == "./") n.remove_prefix(2);
      return n;
    };
    for (const std::string& kept : kept_from_writing)
      if (plain(kept) == plain(name)) return true;
    for (const auto& [other, file] : units)
      if (plain(file->name()) == plain(name)) return true;
    return false;
  }

  // The unit, connected implicitly when no request has named it.
  Status unit_for(int unit, FileAccess access, FileUnit*& file) {
    file = nullptr;
    auto found = find(unit);
    if (found == units.end()) {
      if (Status failed = connect_implicitly(unit, access)) return failed;
      found = find(unit);
    }
    file = found->second.get();
    if (!failed()) return std::nullopt;
    return failure();
  }

  Platform& platform;
  ConsoleChannel console;
  Units units;
  std::size_t next_argument = 0;
  std::vector<std::string> kept_from_writing;
  bool ended = false;  // the stop or an error report has closed everything
  bool& any_failure;   // set by a channel at its failure (Channels::failed_)
  int exit_status = 0;
};

Channels::Channels(Platform& platform)
    : state_(std::make_unique<State>(platform, failed_)), console_sink_(&state_->console) {}

Channels::~Channels() {
  if (!state_->ended) {
    // A run that ends without its stop still keeps what it wrote.
    state_->close_files();
    state_->console.flush();
  }
}

Status Channels::connect(int unit, std::string_view name, FileAccess access) {
  ready_unit_ = -1;  // a connection may drop the unit of the last output statement
  ready_unit_sink_ = nullptr;
  return state_->connect(unit, name, access);
}

Status Channels::first_failure() const { return state_->failure(); }

void Channels::keep_from_writing(std::string name) { state_->kept_from_writing.push_back(std::move(name)); }

Status Channels::begin_output(int channel, RecordSink*& sink) {
  sink = nullptr;
  if (channel == console) {
    sink = &state_->console;
    if (!state_->failed()) return std::nullopt;
    return failure();
  }
  FileUnit* file = nullptr;
  Status status = state_->unit_for(channel, FileAccess::write, file);
  sink = file;
  if (!status && file != nullptr) {
    ready_unit_ = channel;
    ready_unit_sink_ = file;
  }
  return status;
}

Status Channels::begin_input(int channel, RecordSource*& source) {
  source = nullptr;
  if (channel == console) {
    // The files are written out now when the user is to be waited for (and again by the
    // console whenever it waits); an answer already at hand is read at once.
    if (!state_->console.input_buffered()) {
      if (Status failed = state_->flush_files()) return failed;
    }
    state_->console.begin_input();
    source = &state_->console;
    return failure();
  }
  // What the other units hold is written out when this one goes to its file (fill).
  FileUnit* file = nullptr;
  if (Status failed = state_->unit_for(channel, FileAccess::read, file)) return failed;
  file->begin_input();
  source = file;
  return failure();
}

Status Channels::end_input(int channel, IoError result) {
  std::string file_name = "CON";
  if (channel == console) {
    state_->console.end_input(result == IoError::none);
  } else if (const auto found = state_->find(channel); found != state_->units.end()) {
    if (result == IoError::none) found->second->end_input();
    file_name = found->second->name();
  }
  if (Status failed = failure()) return failed;
  if (result == IoError::none) return std::nullopt;
  return Failure{result, FailedOperation::read, file_name};
}

Status Channels::pause() {
  ConsoleChannel& con = state_->console;
  if (!con.input_buffered()) {
    if (Status failed = state_->flush_files()) return failed;
  }
  con.end_pending_line();
  con.write_text(pause_text);
  con.clear_open_line();
  // At the end of input the pause goes on as after a blank line.
  const std::optional<std::string> line = con.read_line(pause_line_limit);
  con.set_pending_line_end(true);
  if (Status failed = failure()) return failed;
  if (line) {
    const std::string_view command = strip_trailing(*line);
    if (!command.empty()) {
      // The command sees the files and the console as the program has written them.
      if (Status failed = state_->flush_files()) return failed;
      con.flush();
      if (Status failed = failure()) return failed;
      state_->platform.run_command(command);
    }
  }
  return failure();
}

int Channels::stop() {
  if (state_->ended) return state_->exit_status;
  if (Status failed = state_->flush_files()) return report(*failed);
  ConsoleChannel& con = state_->console;
  con.end_pending_line();
  con.write_text(stop_text);
  if (Status failed = state_->close_files()) return report(*failed);
  con.close();
  if (Status failed = con.failure()) return report(*failed);
  state_->ended = true;
  return 0;
}

int Channels::report(const Failure& failure) {
  State& state = *state_;
  // What the console has shown so far comes before the report.
  state.console.flush();
  state.platform.write_error(failure_report(failure));
  if (Status other = state.close_files(); other && !same_failure(*other, failure)) {
    // A record lost while closing is reported too, never silently dropped.
    state.platform.write_error(failure_report(*other));
  }
  state.console.close();
  state.ended = true;
  state.exit_status = 1;
  return 1;
}

}  // namespace nk
