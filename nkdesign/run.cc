#include "nkdesign/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "exports/exports.h"
#include "exports/files.h"
#include "nkdesign/data_reader.h"
#include "nkdesign/options.h"
#include "nkdesign/ordered.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"

namespace nk::nkdesign {
namespace {

// A file descriptor written whole or not at all: a closed pipe (EPIPE) ends the output
// quietly, any other failure once with a message.
class Output {
 public:
  Output(int fd, int err_fd) : fd_(fd), err_fd_(err_fd) {}
  ~Output() { flush(); }

  bool write(std::string_view text) {
    if (failed_) return false;
    if (text.size() >= buffer_size) {
      // A block of a sweep: written as it is, after what the buffer holds, not copied.
      return flush() && send(text);
    }
    buffer_ += text;
    if (buffer_.size() >= buffer_size) return flush();
    return true;
  }

  // Each write goes out at once (the output is a pipe or a terminal that a program may be
  // reading line by line).
  void set_immediate(bool immediate) { immediate_ = immediate; }
  bool immediate() const { return immediate_; }

  bool flush() {
    send(buffer_);
    buffer_.clear();
    return !failed_;
  }

  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t buffer_size = 1 << 16;

  bool send(std::string_view text) {
    std::size_t done = 0;
    while (!failed_ && done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno != EINTR) {
        failed_ = true;
        if (errno != EPIPE) {
          const std::string message = "nkdesign: cannot write the output: " + std::string(std::strerror(errno)) + "\n";
          (void)!::write(err_fd_, message.data(), message.size());
        }
      }
    }
    return !failed_;
  }

  int fd_, err_fd_;
  std::string buffer_;
  bool failed_ = false;
  bool immediate_ = false;
};

// A pipe, a socket or a terminal: something another program may be answering through.
bool is_stream(int fd) {
  if (fd < 0) return false;
  struct stat s {};
  if (::fstat(fd, &s) != 0) return false;
  return S_ISFIFO(s.st_mode) || S_ISSOCK(s.st_mode) || ::isatty(fd) == 1;
}

void say(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int usage(int err_fd, const std::string& message) {
  say(err_fd, "nkdesign: " + message + "\nTry 'nkdesign --help'.\n");
  return exit_usage;
}

// At most this many data set errors are shown on standard error one by one.
constexpr std::int64_t shown_errors = 20;

class Runner {
 public:
  Runner(const Options& options, Output& out, int err_fd, const parts::ToleranceRun* tolerance_run)
      : options_(options), out_(out), err_fd_(err_fd), tolerance_run_(tolerance_run) {
    points_ = *sweep_points(options.sweeps);
    jobs_ = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }

  // One data set (from FILE or the options) and every sweep point of it.
  bool design(const DataSet& base, std::int64_t line) {
    const std::int64_t first_index = index_ + 1;
    index_ += points_;
    auto render_points = [&](std::int64_t first, std::int64_t last, Block& block) {
      std::vector<SweepValue> sweep;
      RepeatedNumbers repeated;
      for (std::int64_t p = first; p < last; ++p) {
        // A fresh report (made in place, not assigned: it is some 6 KB), keeping the storage of
        // its sweep values (the same count every point).
        Report report;
        report.sweep = std::move(sweep);
        report.index = first_index + p;
        report.line = line;
        report.one_of_several = several_ || points_ > 1;
        report.data = base;
        point(report, p);
        make_report(report, options_, tolerance_run_);
        if (!report.error.empty()) {
          ++block.error_count;
          block.errors += where(report) + report.error + "\n";
        } else if (!report.verdict.meets) {
          ++block.unmet_count;
        }
        for (const std::string& failure : report.output_failures) {
          ++block.error_count;
          block.errors += where(report) + failure + "\n";
        }
        if (options_.exports.any() && report.error.empty()) write_exports_of(report, block);
        render(report, options_, block.out, &repeated);
        sweep = std::move(report.sweep);
      }
    };
    return run_ordered(points_, points_ == 1 ? 1 : jobs_, render_points, [&](Block& block) { return emit(block); });
  }

  // A data set that could not be read.
  bool read_error(const ReadItem& item) {
    Report report;
    report.index = ++index_;
    report.line = item.line;
    report.unread = true;
    report.error = "line " + std::to_string(item.line) +
                   (item.column > 0 ? ", column " + std::to_string(item.column) : std::string()) + ": " + item.message;
    Block block;
    block.error_count = 1;
    block.errors = "nkdesign: " + file_ + ": data set " + std::to_string(report.index) + ": " + report.error + "\n";
    render(report, options_, block.out);
    index_ += points_ - 1;
    return emit(block);
  }

  void set_file(const std::string& name) { file_ = name; }
  // More than one design in the run: the export files take numbered names.
  void set_several(bool several) { several_ = several; }
  std::int64_t errors() const { return errors_; }
  std::int64_t unmet() const { return unmet_; }

  // The count of errors not shown one by one.
  void summary() const {
    if (errors_ > shown_errors) {
      const std::int64_t more = errors_ - shown_errors;
      say(err_fd_, "nkdesign: " + std::to_string(more) + " more data set" + (more == 1 ? "" : "s") + " in error\n");
    }
  }

 private:
  void point(Report& report, std::int64_t p) const {
    // The last sweep varies fastest.
    report.sweep.resize(options_.sweeps.size());
    for (std::size_t k = options_.sweeps.size(); k-- > 0;) {
      const Sweep& s = options_.sweeps[k];
      const float value = s.at(p % s.points);
      p /= s.points;
      report.sweep[k] = {s.slot, value};
      slot_value(report.data, s.slot) = value;
    }
  }

  // The files of --spice, --touchstone and --svg for one design: an accepted design gets them,
  // one that is not met a warning; a file that cannot be written is an error.
  void write_exports_of(const Report& report, Block& block) const {
    if (!report.accepted()) {
      block.notes += where(report) + "warning: the design is not met, no export files are written\n";
      return;
    }
    const int index = static_cast<int>(std::min<std::int64_t>(report.index, std::numeric_limits<int>::max()));
    // With standard values the files show the circuit built from them; with a tolerance run
    // the picture gains its histograms.
    const ElementSet& circuit = report.circuit();
    SvgExtras extras;
    extras.verdict = verdict_text(report.verdict);
    extras.verdict[0] = static_cast<char>(extras.verdict[0] - 'a' + 'A');
    extras.meets = report.verdict.meets;
    if (report.tolerance) {
      for (const parts::HistogramData* h : {&report.tolerance->vswr_histogram, &report.tolerance->mki2_histogram})
        extras.histograms.push_back({h->title, h->unit, h->edges, h->counts, h->limit});
    }
    const std::optional<std::string> failed =
        write_exports(options_.exports, report.design, circuit, touchstone_frequencies(report.data.F1), extras, index,
                      several_ || points_ > 1 ? 2 : 1, circuit_name(report));
    if (failed) {
      ++block.error_count;
      block.errors += "nkdesign: " + *failed + "\n";
    }
  }

  // Which circuit the files hold: the design's, or the one of standard values.
  static std::string circuit_name(const Report& report) {
    if (!report.standard) return "nominal values, as designed";
    const parts::SeriesChoice& s = report.standard->series;
    const auto of = [](parts::Series series) {
      return series == parts::Series::none ? std::string("as designed") : std::string(parts::series_name(series));
    };
    std::string out = "standard values: C " + of(s.c) + ", L " + of(s.l);
    if (report.standard->best) out += " (the best of the neighbours)";
    return out;
  }

  // The Touchstone frequencies in Hz: the --grid, else 0.1*F1 to 10*F1 at 401 log-spaced points.
  std::vector<double> touchstone_frequencies(float F1) const {
    const Grid g = options_.grid ? *options_.grid : Grid{0.1, 10, 401};
    std::vector<double> out;
    for (std::int64_t i = 0; i < g.points; ++i) out.push_back(g.multiple(i) * static_cast<double>(F1));
    return out;
  }

  std::string where(const Report& r) const {
    std::string out = "nkdesign: ";
    if (!file_.empty()) out += file_ + ": line " + std::to_string(r.line) + ": ";
    return out + "data set " + std::to_string(r.index) + ": ";
  }

  bool emit(Block& block) {
    if (!block.notes.empty()) say(err_fd_, block.notes);
    if (block.error_count > 0) {
      // Messages of the first errors in full; the others are counted.
      std::size_t at = 0;
      for (std::int64_t i = 0; i < block.error_count; ++i) {
        const std::size_t end = block.errors.find('\n', at);
        if (errors_ < shown_errors) say(err_fd_, block.errors.substr(at, end + 1 - at));
        ++errors_;
        at = end + 1;
      }
    }
    unmet_ += block.unmet_count;
    if (!out_.write(block.out)) return false;
    return !out_.immediate() || out_.flush();
  }

  const Options& options_;
  Output& out_;
  int err_fd_;
  const parts::ToleranceRun* tolerance_run_;
  std::string file_;
  std::int64_t points_ = 1;
  int jobs_ = 1;
  std::int64_t index_ = 0;
  std::int64_t errors_ = 0;
  std::int64_t unmet_ = 0;
  bool several_ = false;
};

DataSet with_given(DataSet d, const Options& options) {
  for (const Slot slot : all_slots)
    if (const auto& v = options.given[static_cast<std::size_t>(slot)]) slot_value(d, slot) = *v;
  return d;
}

}  // namespace

int run(std::span<const std::string_view> args, std::istream& standard_input, int out_fd, int err_fd,
        const parts::ToleranceRun* tolerance_run, int in_fd) {
  const ParseResult parsed = parse_command_line(args);
  if (parsed.error) return usage(err_fd, *parsed.error);
  const Options& options = parsed.options;
  if (options.help || options.version) {
    Output out(out_fd, err_fd);
    out.write(options.help ? help_text() : version_text());
    return out.flush() ? exit_ok : exit_error;
  }

  // No file of the run may be written over by another, nor FILE by any.
  {
    const bool numbered = options.file.has_value() || *sweep_points(options.sweeps) > 1;
    std::vector<RunFile> files;
    if (options.file) files.push_back({"FILE", *options.file, false});
    for (const auto& [who, path] : {std::pair{"--spice", &options.exports.spice},
                                    {"--touchstone", &options.exports.touchstone},
                                    {"--svg", &options.exports.svg},
                                    {"--samples-csv", &options.samples_csv}}) {
      if (*path) files.push_back({who, **path, numbered});
    }
    if (const std::optional<std::string> same = same_file(files))
      return usage(err_fd, *same + ": each file of a run needs a name of its own");
  }

  std::ifstream file;
  std::istream* in = nullptr;
  if (options.file) {
    const std::string& name = *options.file;
    if (name == "-") {
      in = &standard_input;
    } else {
      std::error_code ec;
      if (std::filesystem::is_directory(name, ec)) {
        say(err_fd, "nkdesign: " + name + ": is a directory, not a file of data sets\n");
        return exit_error;
      }
      file.open(name, std::ios::binary);
      if (!file) {
        say(err_fd, "nkdesign: " + name + ": cannot be read: " + std::strerror(errno) + "\n");
        return exit_error;
      }
      in = &file;
    }
  } else {
    std::string missing;
    for (const auto& [slot, option] : {std::pair{Slot::F1, "--f1"},
                                       {Slot::Q, "--q"},
                                       {Slot::C1D, "--c1d"},
                                       {Slot::RT, "--rt"},
                                       {Slot::RH, "--rh"},
                                       {Slot::KI2D, "--ki2d"},
                                       {Slot::B, "--b"}}) {
      bool swept = false;
      for (const Sweep& s : options.sweeps) swept = swept || s.slot == slot;
      if (!options.given[static_cast<std::size_t>(slot)] && !swept)
        missing += std::string(missing.empty() ? "" : " ") + option;
    }
    if (!missing.empty()) return usage(err_fd, "without FILE the data set needs " + missing);
  }

  Output out(out_fd, err_fd);
  const bool streamed_input = options.file && *options.file == "-" && is_stream(in_fd);
  out.set_immediate(is_stream(out_fd) || streamed_input);
  Runner runner(options, out, err_fd, tolerance_run);
  if (options.format == Format::csv && out.write(csv_header(options)) && out.immediate()) out.flush();
  bool ok = true;
  if (in == nullptr) {
    ok = runner.design(with_given(DataSet{}, options), 0);
  } else {
    const std::string name = *options.file == "-" ? "standard input" : *options.file;
    runner.set_file(name);
    DataReader reader(*in);
    std::int64_t items = 0;
    // One data set read ahead: whether the file holds more than one decides the export names.
    // Input from a pipe or a terminal is not read ahead (its writer may wait for each answer):
    // its count is not known, and the export names are numbered.
    ReadItem item = reader.next();
    std::optional<ReadItem> following;
    if (streamed_input)
      runner.set_several(true);
    else
      runner.set_several((following = item.kind == ReadItem::Kind::end ? item : reader.next())->kind !=
                         ReadItem::Kind::end);
    while (item.kind != ReadItem::Kind::end) {
      ++items;
      ok = item.kind == ReadItem::Kind::data_set ? runner.design(with_given(item.data, options), item.line)
                                                 : runner.read_error(item);
      if (!ok) break;
      if (following) {
        item = *following;
        if (item.kind != ReadItem::Kind::end) following = reader.next();
      } else {
        item = reader.next();
      }
    }
    if (ok && reader.failed()) {
      say(err_fd, "nkdesign: " + name + ": the read failed\n");
      ok = false;
    }
    if (ok && items == 0) {
      say(err_fd, "nkdesign: " + name + ": holds no data set\n");
      ok = false;
    }
  }
  runner.summary();
  if (!out.flush()) ok = false;
  if (!ok || runner.errors() > 0) return exit_error;
  return runner.unmet() > 0 ? exit_unmet : exit_ok;
}

}  // namespace nk::nkdesign
