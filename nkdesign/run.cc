#include "nkdesign/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "exports/exports.h"
#include "exports/files.h"
#include "files/replacement.h"
#include "nkdesign/data_reader.h"
#include "nkdesign/options.h"
#include "nkdesign/ordered.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"
#include "nkdesign/search_run.h"

namespace nk::nkdesign {

void say(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

namespace {

// A file descriptor written whole or not at all: a closed pipe (EPIPE) ends the output
// quietly, any other failure once with a message.
class Output {
 public:
  // `sink`, when given, takes the text in place of fd (and says nothing when it fails).
  Output(int fd, int err_fd, const std::function<bool(std::string_view)>* sink = nullptr)
      : fd_(fd), err_fd_(err_fd), sink_(sink) {}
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
    if (sink_ != nullptr) {
      failed_ = failed_ || (!text.empty() && !(*sink_)(text));
      return !failed_;
    }
    std::size_t done = 0;
    while (!failed_ && done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno != EINTR) {
        failed_ = true;
        if (errno != EPIPE) {
          const std::string message =
              "nkdesign: cannot write standard output: " + std::string(std::strerror(errno)) + "\n";
          (void)!::write(err_fd_, message.data(), message.size());
        }
      }
    }
    return !failed_;
  }

  int fd_, err_fd_;
  const std::function<bool(std::string_view)>* sink_;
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

int usage(int err_fd, const std::string& message) {
  say(err_fd, "nkdesign: " + message + "\nTry 'nkdesign --help'.\n");
  return exit_usage;
}

class Runner {
 public:
  Runner(const Options& options, Output& out, int err_fd, const parts::ToleranceRun* tolerance_run,
         PointShare* share)
      : options_(options), out_(out), err_fd_(err_fd), tolerance_run_(tolerance_run), share_(share) {
    points_ = *sweep_points(options.sweeps);
    jobs_ = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Each point a job works on holds its whole grid and its rendered text: a long grid takes
    // fewer jobs, so that the rows in the works stay within grid_rows_at_once.
    if (options.grid) {
      const std::int64_t most = std::max<std::int64_t>(1, grid_rows_at_once / options.grid->points);
      jobs_ = static_cast<int>(std::min<std::int64_t>(jobs_, most));
    }
  }

  // The grid rows that the jobs of a sweep hold at once (about 400 bytes each in JSON, 250 in
  // text), unless one point's grid alone is longer.
  static constexpr std::int64_t grid_rows_at_once = std::int64_t{1} << 20;

  // The names of the files a design wrote (on any worker's thread).
  void note_written(const std::vector<std::string>& files) {
    if (files.empty()) return;
    const std::lock_guard lock(written_mutex_);
    written_.insert(files.begin(), files.end());
  }

  // One data set searched (--search): the ranked candidates, the best one's files.
  bool search_design(const DataSet& base, std::int64_t line) {
    if (!in_share(index_)) {
      ++index_;
      return true;
    }
    Report report;
    report.index = ++index_;
    report.line = line;
    report.one_of_several = several_;
    report.data = base;
    report.error = validate(base);
    Block block;
    if (!report.error.empty()) {
      ++block.error_count;
      block.errors += where(report) + report.error + "\n";
      render(report, options_, block.out);
      return emit(block);
    }
    // Progress on standard error when it is a terminal and the search takes more than a second.
    const auto start = std::chrono::steady_clock::now();
    const bool terminal = ::isatty(err_fd_) == 1;
    int shown_percent = -1;
    const auto progress = [&](double done) {
      if (!terminal || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
      const int percent = static_cast<int>(done * 100);
      if (percent == shown_percent) return;
      shown_percent = percent;
      say(err_fd_, "\rnkdesign: searching, " + std::to_string(percent) + " % done");
    };
    SearchRun run = run_search(report, options_, jobs_, progress);
    if (shown_percent >= 0) say(err_fd_, "\r\033[K");
    if (!run.result.error.empty()) {
      report.error = run.result.error;
      ++block.error_count;
      block.errors += where(report) + report.error + "\n";
      render(report, options_, block.out);
      return emit(block);
    }
    if (run.result.meeting == 0) ++block.unmet_count;
    if (!run.reports.empty() && (options_.exports.any() || options_.bom)) {
      Report& best = run.reports.front();
      if (run.result.meeting == 0) {
        block.notes += where(report) + "warning: no candidate meets, no files are written\n";
      } else {
        const SearchCandidate& first = run.result.candidates[run.shown.front()];
        if (options_.exports.any()) write_exports_of(best, block, "the search's best: " + choices_text(first));
        if (options_.bom) {
          const std::string path = numbered_path(*options_.bom, static_cast<int>(report.index), several_ ? 2 : 1);
          std::string error;
          std::unique_ptr<FileReplacement> f = FileReplacement::open(path, error);
          std::optional<std::string> failed;
          if (f) {
            f->write(bom_csv(first, best, options_));
            failed = f->commit();
          } else {
            failed = error;
          }
          if (failed) {
            ++block.error_count;
            block.errors += "nkdesign: " + *failed + "\n";
          } else {
            best.files.push_back(path);
          }
        }
        note_written(best.files);
      }
    }
    render_search(run, options_, block.out);
    return emit(block);
  }

  // One data set (from FILE or the options) and every sweep point of it.
  bool design(const DataSet& base, std::int64_t line) {
    if (options_.search) return search_design(base, line);
    const std::int64_t first_index = index_ + 1;
    index_ += points_;
    // The points of the share (all of them without one).
    const std::int64_t shift = std::clamp(begin_ - (first_index - 1), std::int64_t{0}, points_);
    const std::int64_t count = std::clamp(end_ - (first_index - 1), std::int64_t{0}, points_) - shift;
    if (count <= 0) return true;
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
        if (!report.usage_error.empty()) {
          block.usage_error = report.usage_error;
          return;
        }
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
        note_written(report.files);
        render(report, options_, block.out, &repeated);
        sweep = std::move(report.sweep);
      }
    };
    // Out of memory on a worker's thread stops the run here, with a message at the top: no
    // exception leaves the workers or the emission (a thread's exception would end the
    // process).
    const auto guarded_render = [&](std::int64_t first, std::int64_t last, Block& block) {
      if (out_of_memory_) return;
      try {
        render_points(shift + first, shift + last, block);
      } catch (const std::bad_alloc&) {
        out_of_memory_ = true;
      }
    };
    const auto guarded_emit = [&](Block& block) {
      if (out_of_memory_) return false;
      try {
        return emit(block);
      } catch (const std::bad_alloc&) {
        out_of_memory_ = true;
        return false;
      }
    };
    return run_ordered(sweep_pool(), count, guarded_render, guarded_emit);
  }

  // The run stopped for want of memory.
  bool out_of_memory() const { return out_of_memory_; }
  // The run stopped at a design that the command line asks what it does not have.
  const std::string& usage_error() const { return usage_error_; }

  // A data set that could not be read.
  bool read_error(const ReadItem& item) {
    if (!in_share(index_)) {
      index_ += points_;
      return true;
    }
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
  // The positions of the share's range (the run's positions, `total`, known).
  void set_range(std::uint64_t begin, std::uint64_t end) {
    begin_ = static_cast<std::int64_t>(begin);
    end_ = static_cast<std::int64_t>(end);
  }
  std::int64_t points() const { return points_; }
  // More than one design in the run: the export files take numbered names.
  void set_several(bool several) { several_ = several; }
  std::int64_t errors() const { return errors_; }
  std::int64_t unmet() const { return unmet_; }

  // Files of the run's numbered names (design-7.cir of --spice design.cir) beside the run's
  // own that this run did not write: an earlier run's, named in a warning each, at most
  // shown_errors of them; they are left as they are.
  void warn_of_other_files() const {
    std::vector<std::string> others;
    for (const std::optional<std::string>* option : {&options_.exports.spice, &options_.exports.touchstone,
                                                     &options_.exports.svg, &options_.samples_csv, &options_.bom}) {
      if (!*option || **option == "-") continue;
      const std::string& path = **option;
      const std::size_t slash = path.rfind('/');
      const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      std::error_code ec;
      for (std::filesystem::directory_iterator it(prefix.empty() ? "." : prefix, ec), end; !ec && it != end;
           it.increment(ec)) {
        const std::string name = prefix + it->path().filename().string();
        if (is_numbered_name(name, path) && written_.count(name) == 0) others.push_back(name);
      }
    }
    std::sort(others.begin(), others.end());
    const auto count = static_cast<std::int64_t>(others.size());
    for (std::int64_t i = 0; i < std::min(count, shown_errors); ++i) {
      say(err_fd_, "nkdesign: warning: " + others[static_cast<std::size_t>(i)] +
                       " was not written by this run (an earlier run's file?) and is left as it is\n");
    }
    if (count > shown_errors)
      say(err_fd_, "nkdesign: warning: " + std::to_string(count - shown_errors) + " more such files\n");
  }

  // The count of errors not shown one by one.
  void summary() const { say(err_fd_, more_errors(errors_)); }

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
  // `name`: what the files call the circuit (by default the design's, or the standard one's).
  void write_exports_of(Report& report, Block& block, const std::string& name = {}) const {
    if (!report.accepted()) {
      block.notes += where(report) + "warning: the design is not met, no export files are written\n";
      return;
    }
    const int index = static_cast<int>(std::min<std::int64_t>(report.index, std::numeric_limits<int>::max()));
    // With standard values the files show the circuit built from them; with a tolerance run
    // the picture gains its histograms.
    const ElementSet& circuit = report.circuit();
    SvgExtras extras;
    // The verdict of the circuit the files hold.
    const Verdict& verdict = report.standard_verdict ? *report.standard_verdict : report.verdict;
    extras.verdict = verdict_text(verdict);
    extras.verdict[0] = static_cast<char>(extras.verdict[0] - 'a' + 'A');
    extras.meets = verdict.meets;
    for (const Criterion& c : verdict.criteria)
      if (c.kind == Criterion::Kind::harmonic && c.n >= first_harmonic && c.n < first_harmonic + harmonic_count)
        extras.harmonic_limits.push_back(
            {c.n, -c.limit - options_.requirements.source_dB[static_cast<std::size_t>(c.n - first_harmonic)]});
    if (report.tolerance) {
      for (const parts::HistogramData* h : {&report.tolerance->vswr_histogram, &report.tolerance->mki2_histogram})
        extras.histograms.push_back({h->title, h->unit, h->edges, h->counts, h->limit});
      extras.yield = report.tolerance->yield;
      extras.samples = report.tolerance->samples;
    }
    const std::optional<std::string> failed =
        write_exports(options_.exports, report.design, circuit, touchstone_frequencies(report.data.F1), extras, index,
                      several_ || points_ > 1 ? 2 : 1, name.empty() ? circuit_name(report) : name, &report.files);
    if (failed) {
      ++block.error_count;
      block.errors += "nkdesign: " + *failed + "\n";
    }
  }

  // Which circuit the files hold: the design's, or the one of standard values.
  std::string circuit_name(const Report& report) const {
    if (!report.standard) return "nominal values, as designed";
    const parts::SeriesChoice& s = report.standard->series;
    const auto of = [](parts::Series series) {
      return series == parts::Series::none ? std::string("as designed") : std::string(parts::series_name(series));
    };
    std::string out = "standard values: C " + of(s.c) + ", L " + of(s.l);
    if (report.standard->best) out += " (the best of the neighbours)";
    if (options_.neighbours) out += " (" + parts::sides_asked(*options_.neighbours) + "; the others nearest)";
    return out;
  }

  // The Touchstone frequencies in Hz: the --grid, else 0.1*F1 to 10*F1 at 401 log-spaced points.
  std::vector<double> touchstone_frequencies(float F1) const {
    const Grid g = options_.grid ? *options_.grid : Grid{0.1, 10, 401};
    std::vector<double> out;
    for (std::int64_t i = 0; i < g.points; ++i) out.push_back(g.multiple(i) * static_cast<double>(F1));
    return out;
  }

  // The threads of the sweeps, started with the first sweep (none for single points or one job);
  // when the system starts fewer than asked, a warning says how many the sweeps run on.
  jobs::Pool* sweep_pool() {
    if (points_ == 1 || jobs_ == 1) return nullptr;
    if (!pool_) {
      const int asked = static_cast<int>(std::min<std::int64_t>(jobs_, points_));
      pool_.emplace(asked);
      if (pool_->threads() < asked)
        say(err_fd_, "nkdesign: warning: the sweep runs on " + std::to_string(pool_->threads()) + " of the " +
                         std::to_string(asked) + " threads asked: the system would start no more\n");
    }
    return &*pool_;
  }

  // Position `at` (0 for the run's first point) is in the share's range.
  bool in_share(std::int64_t at) const { return at >= begin_ && at < end_; }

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
        if (errors_ < shown_errors) {
          const std::string_view message = std::string_view(block.errors).substr(at, end + 1 - at);
          if (share_ != nullptr)
            share_->first_errors += message;
          else
            say(err_fd_, std::string(message));
        }
        ++errors_;
        at = end + 1;
      }
    }
    unmet_ += block.unmet_count;
    const bool written = out_.write(block.out) && (!out_.immediate() || out_.flush());
    if (!block.usage_error.empty()) {
      usage_error_ = block.usage_error;
      return false;
    }
    // The text of a long grid is given back once written, not kept in the block for the next.
    if (jobs_ > 1 && block.out.capacity() > released_text) std::string().swap(block.out);
    return written;
  }

  static constexpr std::size_t released_text = std::size_t{4} << 20;

  std::atomic<bool> out_of_memory_{false};
  std::string usage_error_;
  std::mutex written_mutex_;
  std::unordered_set<std::string> written_;  // every file the run wrote, as named

  const Options& options_;
  Output& out_;
  int err_fd_;
  const parts::ToleranceRun* tolerance_run_;
  PointShare* share_;
  std::int64_t begin_ = 0, end_ = std::numeric_limits<std::int64_t>::max();
  std::string file_;
  std::int64_t points_ = 1;
  int jobs_ = 1;
  std::int64_t index_ = 0;
  std::int64_t errors_ = 0;
  std::int64_t unmet_ = 0;
  bool several_ = false;
  std::optional<jobs::Pool> pool_;
};

}  // namespace

namespace {

constexpr std::string_view out_of_memory = "nkdesign: out of memory\n";

// The items of a file of data sets (data sets and lines that cannot be read).
std::uint64_t items_of(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  DataReader reader(file);
  std::uint64_t items = 0;
  while (reader.next().kind != ReadItem::Kind::end) ++items;
  return items;
}

int run_in_memory(std::span<const std::string_view> args, std::istream& standard_input, int out_fd, int err_fd,
                  const parts::ToleranceRun* tolerance_run, int in_fd, PointShare* share) {
  const ParseResult parsed = parse_command_line(args);
  if (parsed.error) return usage(err_fd, *parsed.error);
  const Options& options = parsed.options;
  for (const std::string& doubt : options.doubts) say(err_fd, "nkdesign: warning: " + doubt + "\n");
  if (options.help || options.version) {
    Output out(out_fd, err_fd);
    out.write(options.help ? help_text() : version_text());
    return out.flush() ? exit_ok : exit_error;
  }

  // No file of the run may be written over by another, nor FILE by any.
  {
    const bool numbered = options.file.has_value() || *sweep_points(options.sweeps) > 1;
    std::vector<RunFile> files;
    // FILE "-" is standard input: a file that the shell opened for it is FILE too.
    if (options.file) files.push_back({"FILE", *options.file == "-" ? "/dev/stdin" : *options.file, false});
    for (const auto& [who, path] : {std::pair{"--spice", &options.exports.spice},
                                    {"--touchstone", &options.exports.touchstone},
                                    {"--svg", &options.exports.svg},
                                    {"--samples-csv", &options.samples_csv},
                                    {"--bom", &options.bom}}) {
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

  Output out(out_fd, err_fd, share != nullptr ? &share->out : nullptr);
  const bool streamed_input = options.file && *options.file == "-" && is_stream(in_fd);
  out.set_immediate(share == nullptr && (is_stream(out_fd) || streamed_input));
  Runner runner(options, out, err_fd, tolerance_run, share);
  if (share != nullptr) {
    // A share reads FILE twice (its caller gives a file, not "-"): once for the count.
    share->total = static_cast<std::uint64_t>(runner.points()) * (in == nullptr ? 1 : items_of(*options.file));
    share->begin = share_begin(share->total, share->k, share->n);
    share->end = share_begin(share->total, share->k + 1, share->n);
    runner.set_range(share->begin, share->end);
  }
  if (options.format == Format::csv && (share == nullptr || share->k == 1) &&
      out.write(options.search ? search_csv_header(options) : csv_header(options)) && out.immediate())
    out.flush();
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
      const int why = reader.read_error();
      say(err_fd,
          "nkdesign: " + name + ": the read failed" + (why != 0 ? ": " + std::string(std::strerror(why)) : "") + "\n");
      ok = false;
    }
    if (ok && items == 0) {
      say(err_fd, "nkdesign: " + name + ": holds no data set\n");
      ok = false;
    }
  }
  if (runner.out_of_memory()) {
    say(err_fd, std::string(out_of_memory));
    return exit_error;
  }
  if (!runner.usage_error().empty()) {
    out.flush();
    return usage(err_fd, runner.usage_error());
  }
  if (share != nullptr) {
    share->errors = runner.errors();
    share->unmet = runner.unmet();
    return out.flush() && ok ? exit_ok : exit_error;
  }
  runner.summary();
  if (has_file_outputs(options)) runner.warn_of_other_files();
  if (!out.flush()) ok = false;
  if (!ok || runner.errors() > 0) return exit_error;
  return runner.unmet() > 0 ? exit_unmet : exit_ok;
}

}  // namespace

std::string more_errors(std::int64_t errors) {
  if (errors <= shown_errors) return {};
  const std::int64_t more = errors - shown_errors;
  return "nkdesign: " + std::to_string(more) + " more data set" + (more == 1 ? "" : "s") + " in error\n";
}

int run(std::span<const std::string_view> args, std::istream& standard_input, int out_fd, int err_fd,
        const parts::ToleranceRun* tolerance_run, int in_fd, PointShare* share) {
  // Out of memory ends the run with a message; the files being written are removed as it
  // unwinds, and what was written stays.
  try {
    return run_in_memory(args, standard_input, out_fd, err_fd, tolerance_run, in_fd, share);
  } catch (const std::bad_alloc&) {
    say(err_fd, std::string(out_of_memory));
    return exit_error;
  }
}

}  // namespace nk::nkdesign
