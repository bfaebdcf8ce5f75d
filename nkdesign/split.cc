#include "nkdesign/split.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nkdesign/options.h"
#include "nkdesign/run.h"
#include "parts/tolerance.h"
#include "parts/tolerance_counts.h"

namespace nk::nkdesign {
namespace {

constexpr std::string_view magic = "nkdesign part 2\n";
constexpr std::uint64_t max_parts = 100000;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int usage(int err_fd, const std::string& message) {
  say(err_fd, "nkdesign: " + message + "\nTry 'nkdesign --help'.\n");
  return exit_usage;
}

// The design a block belongs to: its nominal circuit, which with the run's options decides
// every figure (its floats, whose bytes are their values, and the method's flag).
static_assert(offsetof(parts::Nominal, matched) == (16 + 2 + 15) * sizeof(float));
constexpr std::size_t design_key_size = offsetof(parts::Nominal, matched) + 1;
std::string design_key(const parts::Nominal& nominal) {
  std::string key(reinterpret_cast<const char*>(&nominal), offsetof(parts::Nominal, matched));
  key += nominal.matched ? 'm' : 'l';
  return key;
}

struct PartNumber {
  std::uint64_t k = 0, n = 0;
};

std::optional<PartNumber> part_number(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  PartNumber p;
  const auto read = [](std::string_view t, std::uint64_t& out) {
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && error == std::errc{} && end == t.data() + t.size();
  };
  if (!read(text.substr(0, slash), p.k) || !read(text.substr(slash + 1), p.n)) return std::nullopt;
  if (p.n < 1 || p.n > max_parts || p.k < 1 || p.k > p.n) return std::nullopt;
  return p;
}

std::string args_line(std::span<const std::string_view> args) {
  std::string out;
  for (const std::string_view a : args) out += std::to_string(a.size()) + " " + std::string(a);
  return out + "\n";
}

// The arguments of a part's options line (each its length, a space and its bytes), or false
// when the line is not one.
bool args_of(const std::string& line, std::vector<std::string>& out) {
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t space = line.find(' ', at);
    if (space == std::string::npos) return false;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + space, size);
    if (error != std::errc{} || end != line.data() + space || size > line.size() - space - 1) return false;
    out.push_back(line.substr(space + 1, size));
    at = space + 1 + size;
  }
  return true;
}

// Where a block's counts are: a part file and their offset and size in it.
struct Piece {
  std::size_t file = 0;
  std::streamoff at = 0;
  std::size_t size = 0;
  std::uint64_t begin = 0, end = 0;
};

struct PartFile {
  std::string name;
  std::unique_ptr<std::ifstream> in;
  PartNumber number;
  int round = 0;  // 0: a share of the points
  std::string args;
  // Of a share of the points: where its output begins, its run's positions, its counts.
  std::streamoff body = 0;
  std::uint64_t total = 0;
  std::int64_t errors = 0, unmet = 0;
};

// The body of a share of the points, after its head: its output in pieces ("out S" and S bytes),
// then its end ("end B E T ERRORS UNMET S" and S bytes of the messages of its first errors),
// the last of the file. `line` at the first, `errors` given the messages.
std::string read_share(std::istream& in, std::streamoff size_of_file, const PartFile& f, std::string& line,
                       std::uint64_t& total, std::int64_t& errors, std::int64_t& unmet, std::string* messages) {
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line cut short
    std::uint64_t size = 0, begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "out %" SCNu64, &size) == 1 && line == "out " + std::to_string(size)) {
      if (static_cast<std::streamoff>(size) > size_of_file - in.tellg()) return "ends in a block";
      in.seekg(static_cast<std::streamoff>(size), std::ios::cur);
      continue;
    }
    if (std::sscanf(line.c_str(), "end %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNu64, &begin,
                    &end, &total, &errors, &unmet, &size) != 6 ||
        errors < 0 || unmet < 0)
      return "has a block that is not of its points";
    if (begin != share_begin(total, f.number.k, f.number.n) || end != share_begin(total, f.number.k + 1, f.number.n))
      return "holds other points than its part's";
    std::string text(std::min<std::uint64_t>(size, 1 << 20), '\0');
    if (size > text.size() || !in.read(text.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF ||
        std::count(text.begin(), text.end(), '\n') != std::min(errors, shown_errors) ||
        (!text.empty() && text.back() != '\n'))
      return "ends in a block";
    if (messages != nullptr) *messages = std::move(text);
    in.clear();
    return {};
  }
  return "ends in a block";
}

// The head line of a round's part: "K N R".
std::string head_of(PartNumber part, int round, std::span<const std::string_view> args) {
  return std::string(magic) + std::to_string(part.k) + " " + std::to_string(part.n) + " " + std::to_string(round) +
         "\n" + args_line(args);
}

// Reads the head and the block lines of a part file, the counts left where they are.
std::string read_part(PartFile& f, std::size_t index, std::map<std::string, std::vector<Piece>>& pieces) {
  f.in = std::make_unique<std::ifstream>(f.name, std::ios::binary);
  std::ifstream& in = *f.in;
  if (!in) return "cannot be read: " + std::string(std::strerror(errno));
  in.seekg(0, std::ios::end);
  const std::streamoff size_of_file = in.tellg();
  in.seekg(0);
  std::string line;
  if (!std::getline(in, line) || line + "\n" != magic) return "is not a part of nkdesign --part";
  if (!std::getline(in, line)) return "ends in its head";
  std::uint64_t k = 0, n = 0;
  int round = 0;
  if (std::sscanf(line.c_str(), "%" SCNu64 " %" SCNu64 " %d", &k, &n, &round) != 3 || round < 0 || round > 2)
    return "has no part number";
  const auto number = part_number(std::to_string(k) + "/" + std::to_string(n));
  if (!number) return "has no part number";
  f.number = *number;
  f.round = round;
  std::vector<std::string> args;
  if (!std::getline(in, f.args) || !args_of(f.args, args)) return "has no line of options";
  if (round == 0) {
    // Checked whole, then closed: the merge streams the shares one at a time.
    f.body = in.tellg();
    std::string e = read_share(in, size_of_file, f, line, f.total, f.errors, f.unmet, nullptr);
    f.in.reset();
    return e;
  }
  while (std::getline(in, line)) {
    std::uint64_t size = 0, counts = 0;
    Piece p;
    p.file = index;
    if (std::sscanf(line.c_str(), "design %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64, &size, &p.begin, &p.end,
                    &counts) != 4 ||
        size != design_key_size || p.end < p.begin || p.end - p.begin > parts::max_samples ||
        counts > (std::uint64_t{64} << 20))
      return "has a block that is not a design's";
    std::string key(size, '\0');
    if (!in.read(key.data(), static_cast<std::streamsize>(size))) return "ends in a block";
    p.at = in.tellg();
    p.size = static_cast<std::size_t>(counts);
    if (p.at < 0 || static_cast<std::streamoff>(counts) > size_of_file - p.at) return "ends in a block";
    in.seekg(static_cast<std::streamoff>(counts), std::ios::cur);
    pieces[key].push_back(p);
  }
  in.clear();
  return {};
}

// The part files of one run, each part of each round given once (the rounds in `rounds`).
struct PartSet {
  std::vector<PartFile> files;
  std::array<std::map<std::string, std::vector<Piece>>, 2> pieces;  // of round 1, round 2
  std::uint64_t n = 0;
  std::mutex reading;  // the designs of a sweep come on several threads; one reads at a time

  // The sum of a design's counts of `round` (parts::FirstCounts or parts::SecondCounts), every
  // sample once; an empty message when it is.
  template <typename Counts, typename Decode>
  std::string sum(const parts::Nominal& nominal, std::uint64_t samples, int round, Decode&& decode, Counts& total) {
    const auto found = pieces[static_cast<std::size_t>(round - 1)].find(design_key(nominal));
    if (found == pieces[static_cast<std::size_t>(round - 1)].end()) return "the parts hold no samples of this design";
    const std::lock_guard<std::mutex> lock(reading);
    // A design twice in the run is in each part twice, the same: each file's first block counts.
    std::vector<char> taken(files.size(), 0);
    std::string bytes;
    for (const Piece& p : found->second) {
      if (taken[p.file]++ > 0) continue;
      const PartNumber part = files[p.file].number;
      if (p.begin != samples * (part.k - 1) / part.n || p.end != samples * part.k / part.n)
        return "the parts hold other samples of this design";
      bytes.resize(p.size);
      std::ifstream& f = *files[p.file].in;
      f.seekg(p.at);
      if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return "a part cannot be read again";
      const auto counts = decode(bytes);
      if (!counts || counts->samples != p.end - p.begin) return "a part's counts are not those of its samples";
      if (!total.add(*counts)) return "the parts' counts are not of one run";
    }
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].round == round && taken[i] == 0) return "the parts hold no samples of this design";
    if (total.samples != samples) return "the parts do not hold every sample once";
    return {};
  }
  std::string first(const parts::Nominal& nominal, std::uint64_t samples, parts::FirstCounts& total) {
    return sum(nominal, samples, 1, [](const std::string& b) { return parts::first_of_bytes(b); }, total);
  }
};

// Reads and checks the part files: every part of each round in `rounds` (0: a share of the
// points, 1 and 2 a tolerance run's) once, of one run. The exit status on failure (its message
// said), 0 when they are good.
int read_parts(std::span<const std::string_view> names, const std::string& what, std::array<bool, 3> rounds,
               PartSet& set, int err_fd) {
  if (names.empty()) return usage(err_fd, what + ": no part files");
  set.files.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].starts_with("-")) return usage(err_fd, what + " takes the part files only, not " + std::string(names[i]));
    PartFile& f = set.files[i];
    f.name = std::string(names[i]);
    std::map<std::string, std::vector<Piece>> pieces;
    if (const std::string e = read_part(f, i, pieces); !e.empty()) {
      say(err_fd, "nkdesign: " + what + ": " + f.name + ": " + e + "\n");
      return exit_error;
    }
    if (!rounds[static_cast<std::size_t>(f.round)]) {
      say(err_fd, "nkdesign: " + what + ": " + f.name +
                      (f.round == 0   ? " is a part of a run's points, not of a tolerance run\n"
                       : f.round == 1 ? " is a part of round 1 (give the parts of --after)\n"
                                      : " is a part of round 2 (give the parts of the first round)\n"));
      return exit_error;
    }
    for (auto& [key, list] : pieces) {
      auto& into = set.pieces[static_cast<std::size_t>(f.round - 1)][key];
      into.insert(into.end(), list.begin(), list.end());
    }
  }
  set.n = set.files[0].number.n;
  // A share of the points is a run's only round; a tolerance run has two.
  const bool shares = set.files[0].round == 0;
  const auto of_round = [](int round) { return round == 0 ? std::string() : " of round " + std::to_string(round); };
  std::array<std::vector<int>, 3> seen;
  for (std::vector<int>& s : seen) s.assign(set.n, 0);
  for (const PartFile& f : set.files) {
    if (f.args != set.files[0].args || f.number.n != set.n || (f.round == 0) != shares ||
        f.total != set.files[0].total) {
      say(err_fd, "nkdesign: " + what + ": " + f.name + " is a part of another run than " + set.files[0].name + "\n");
      return exit_error;
    }
    if (seen[static_cast<std::size_t>(f.round)][f.number.k - 1]++ > 0) {
      say(err_fd, "nkdesign: " + what + ": part " + std::to_string(f.number.k) + of_round(f.round) +
                      " is given twice\n");
      return exit_error;
    }
  }
  for (int round = 0; round <= 2; ++round)
    for (std::uint64_t k = 0; k < set.n && rounds[static_cast<std::size_t>(round)] && (round == 0) == shares; ++k)
      if (seen[static_cast<std::size_t>(round)][k] == 0) {
        say(err_fd, "nkdesign: " + what + ": part " + std::to_string(k + 1) + " of " + std::to_string(set.n) +
                        of_round(round) + " is missing\n");
        return exit_error;
      }
  return 0;
}

std::vector<std::string> args_of_set(const PartSet& set) {
  std::vector<std::string> storage;
  args_of(set.files[0].args, storage);
  return storage;
}

// Runs `args` with every design's tolerance run replaced by `count`, which gives the bytes of its
// block of range `part`; writes the part file of `round`.
int write_part(std::span<const std::string_view> args, PartNumber part, int round, std::istream& in, int out_fd,
               int err_fd,
               const std::function<parts::Outcome<std::string>(const parts::Nominal&, const parts::ToleranceSettings&,
                                                               std::uint64_t, std::uint64_t)>& count) {
  const std::string head = head_of(part, round, args);
  if (!write_all(out_fd, head.data(), head.size())) {
    say(err_fd, "nkdesign: --part: cannot write the part: " + std::string(std::strerror(errno)) + "\n");
    return exit_error;
  }
  std::mutex written;
  bool failed = false;
  std::string failure;
  const parts::ToleranceRun evaluate = [&](const parts::Nominal& nominal, const parts::ToleranceSettings& settings,
                                           const parts::TextSink*) {
    using Out = parts::Outcome<parts::ToleranceReport>;
    const std::uint64_t N = settings.samples;
    const std::uint64_t begin = N * (part.k - 1) / part.n, end = N * part.k / part.n;
    const auto counts = count(nominal, settings, begin, end);
    if (!counts) return Out::fail(counts.error);
    const std::string key = design_key(nominal);
    const std::string line = "design " + std::to_string(key.size()) + " " + std::to_string(begin) + " " +
                             std::to_string(end) + " " + std::to_string(counts->size()) + "\n";
    const std::lock_guard<std::mutex> lock(written);
    failed = failed || !write_all(out_fd, line.data(), line.size()) || !write_all(out_fd, key.data(), key.size()) ||
             !write_all(out_fd, counts->data(), counts->size());
    return Out::fail("the samples of this part are in the part file");
  };
  // The run's own report is the merge's to write.
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) {
    say(err_fd, "nkdesign: --part: cannot open /dev/null: " + std::string(std::strerror(errno)) + "\n");
    return exit_error;
  }
  const int status = run(args, in, null_fd, err_fd, &evaluate);
  ::close(null_fd);
  if (failed) {
    say(err_fd, "nkdesign: --part: cannot write the part: " + std::string(std::strerror(errno)) + "\n");
    return exit_error;
  }
  // A design that does not meet its requirements is the merge's to say.
  return status == exit_unmet ? exit_ok : status;
}

// --part K/N of a run without --tolerance: range K of its points, designed; the part file holds
// their output, the messages of its first errors and its counts.
int run_share(std::span<const std::string_view> args, PartNumber part, std::istream& in, int out_fd, int err_fd) {
  const std::string head = head_of(part, 0, args);
  bool written = write_all(out_fd, head.data(), head.size());
  PointShare share;
  share.k = part.k;
  share.n = part.n;
  share.out = [&](std::string_view text) {
    const std::string line = "out " + std::to_string(text.size()) + "\n";
    written = written && write_all(out_fd, line.data(), line.size()) && write_all(out_fd, text.data(), text.size());
    return written;
  };
  const int status = written ? run(args, in, out_fd, err_fd, nullptr, -1, &share) : exit_error;
  if (written && status == exit_ok) {
    const std::string end = "end " + std::to_string(share.begin) + " " + std::to_string(share.end) + " " +
                            std::to_string(share.total) + " " + std::to_string(share.errors) + " " +
                            std::to_string(share.unmet) + " " + std::to_string(share.first_errors.size()) + "\n";
    written = write_all(out_fd, end.data(), end.size()) &&
              write_all(out_fd, share.first_errors.data(), share.first_errors.size());
  }
  if (!written) {
    say(err_fd, "nkdesign: --part: cannot write the part: " + std::string(std::strerror(errno)) + "\n");
    return exit_error;
  }
  // The data sets in error and the designs that do not meet are the merge's to say.
  return status;
}

int run_part(std::span<const std::string_view> args, PartNumber part, std::istream& in, int out_fd, int err_fd) {
  const ParseResult parsed = parse_command_line(args);
  if (!parsed.error) {
    const Options& o = parsed.options;
    if (o.help || o.version) return run(args, in, out_fd, err_fd);
    if (o.samples_csv) return usage(err_fd, "--part: the per-sample CSV is written by an ordinary run");
    if (!o.tolerance) {
      if (o.exports.any() || o.bom) return usage(err_fd, "--part: the export files are written by an ordinary run");
      if (o.file && *o.file == "-") return usage(err_fd, "--part: each part reads FILE whole: give a file, not -");
      return run_share(args, part, in, out_fd, err_fd);
    }
    if (o.exports.any()) return usage(err_fd, "--part: the export files are written by the merge");
    if (o.file && *o.file == "-") return usage(err_fd, "--part: the merge reads FILE again: give a file, not -");
  }
  return write_part(args, part, 1, in, out_fd, err_fd,
                    [](const parts::Nominal& nominal, const parts::ToleranceSettings& settings, std::uint64_t begin,
                       std::uint64_t end) {
                      return parts::Outcome<std::string>::ok(
                          parts::counts_bytes(parts::count_first(nominal, settings, begin, end, settings.jobs)));
                    });
}

// --part K/N --after FILES: the second round of range K, by the sum of the first round's parts.
int run_after(std::span<const std::string_view> names, PartNumber part, std::istream& in, int out_fd, int err_fd) {
  PartSet set;
  if (const int status = read_parts(names, "--after", {false, true, false}, set, err_fd); status != 0) return status;
  if (part.n != set.n)
    return usage(err_fd, "--part: " + std::to_string(part.k) + "/" + std::to_string(part.n) + " of a run in " +
                             std::to_string(set.n) + " parts");
  const std::vector<std::string> storage = args_of_set(set);
  const std::vector<std::string_view> args(storage.begin(), storage.end());
  return write_part(args, part, 2, in, out_fd, err_fd,
                    [&](const parts::Nominal& nominal, const parts::ToleranceSettings& settings, std::uint64_t begin,
                        std::uint64_t end) {
                      parts::FirstCounts first;
                      if (std::string e = set.first(nominal, settings.samples, first); !e.empty())
                        return parts::Outcome<std::string>::fail(e);
                      return parts::Outcome<std::string>::ok(parts::counts_bytes(parts::count_second(
                          nominal, settings, parts::second_plan(first), begin, end, settings.jobs)));
                    });
}

// The merge of the shares of a run's points: their output and their messages in order, streamed
// (one share's messages of its first errors held at a time), and the one run's exit status.
int merge_shares(PartSet& set, int out_fd, int err_fd) {
  const std::vector<std::string> storage = args_of_set(set);
  const std::vector<std::string_view> args(storage.begin(), storage.end());
  const ParseResult parsed = parse_command_line(args);
  for (const std::string& doubt : parsed.options.doubts) say(err_fd, "nkdesign: warning: " + doubt + "\n");
  std::vector<const PartFile*> in_order(set.n);
  for (const PartFile& f : set.files) in_order[f.number.k - 1] = &f;
  std::vector<char> buffer(std::size_t{1} << 16);
  std::int64_t errors = 0, unmet = 0;
  for (const PartFile* f : in_order) {
    std::ifstream in(f->name, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size_of_file = in.tellg();
    in.seekg(f->body);
    std::string messages;
    std::uint64_t total = 0;
    std::int64_t its_errors = 0, its_unmet = 0;
    const auto changed = [&] {
      say(err_fd, "nkdesign: --merge: " + f->name + ": cannot be read again as it was\n");
      return exit_error;
    };
    // The output's pieces (checked as read first), then its end.
    std::streamoff at = in.tellg();
    for (std::uint64_t size = 0; in.peek() == 'o' && in.ignore(4) && in >> size && in.get() == '\n';) {
      for (; size > 0; ) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(n))) return changed();
        if (!write_all(out_fd, buffer.data(), n)) {
          // A closed pipe ends the output quietly, as it ends a run's.
          if (errno != EPIPE)
            say(err_fd, "nkdesign: cannot write standard output: " + std::string(std::strerror(errno)) + "\n");
          return exit_error;
        }
        size -= n;
      }
      at = in.tellg();
    }
    in.clear();
    in.seekg(at);
    std::string line;
    if (const std::string e = read_share(in, size_of_file, *f, line, total, its_errors, its_unmet, &messages);
        !e.empty() || total != f->total || its_errors != f->errors || its_unmet != f->unmet)
      return changed();
    // Its messages are those of its first errors, of which the run shows the first shown_errors.
    std::size_t from = 0;
    for (std::int64_t i = 0; i < its_errors && errors + i < shown_errors; ++i) {
      const std::size_t to = messages.find('\n', from) + 1;
      say(err_fd, messages.substr(from, to - from));
      from = to;
    }
    errors += its_errors;
    unmet += its_unmet;
  }
  say(err_fd, more_errors(errors));
  return errors > 0 ? exit_error : unmet > 0 ? exit_unmet : exit_ok;
}

int run_merge(std::span<const std::string_view> names, std::istream& in, int out_fd, int err_fd) {
  PartSet set;
  if (const int status = read_parts(names, "--merge", {true, true, true}, set, err_fd); status != 0) return status;
  if (set.files[0].round == 0) return merge_shares(set, out_fd, err_fd);
  // Parts that do not make a run's counts fail the merge (the run's report says so too).
  std::mutex failing;
  std::string failure;
  const parts::ToleranceRun assemble = [&](const parts::Nominal& nominal, const parts::ToleranceSettings& settings,
                                           const parts::TextSink*) {
    using Out = parts::Outcome<parts::ToleranceReport>;
    const auto failed = [&](std::string e) {
      const std::lock_guard<std::mutex> lock(failing);
      if (failure.empty()) failure = e;
      return Out::fail(std::move(e));
    };
    parts::FirstCounts first;
    if (std::string e = set.first(nominal, settings.samples, first); !e.empty()) return failed(e);
    parts::SecondCounts second;
    second.plan = parts::second_plan(first);
    if (std::string e = set.sum(nominal, settings.samples, 2,
                                [](const std::string& b) { return parts::second_of_bytes(b); }, second);
        !e.empty())
      return failed(e);
    auto report = parts::report_of_counts(nominal, settings, first, second);
    return report ? report : failed(report.error);
  };
  const std::vector<std::string> storage = args_of_set(set);
  const std::vector<std::string_view> args(storage.begin(), storage.end());
  const int status = run(args, in, out_fd, err_fd, &assemble);
  if (!failure.empty()) {
    say(err_fd, "nkdesign: --merge: " + failure + "\n");
    return exit_error;
  }
  return status;
}

}  // namespace

std::optional<int> run_split(std::span<const std::string_view> args, std::istream& standard_input, int out_fd,
                             int err_fd) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--") break;
    if (a == "--merge") {
      std::vector<std::string_view> names(args.begin(), args.end());
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
      return run_merge(names, standard_input, out_fd, err_fd);
    }
    if (a == "--part" || a.starts_with("--part=")) {
      std::vector<std::string_view> rest(args.begin(), args.end());
      std::string_view value;
      if (a == "--part") {
        if (i + 1 >= args.size()) return usage(err_fd, "--part: the value K/N is missing");
        value = args[i + 1];
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.begin() + static_cast<std::ptrdiff_t>(i + 2));
      } else {
        value = a.substr(7);
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      }
      const auto part = part_number(value);
      if (!part)
        return usage(err_fd, "--part: \"" + std::string(value) + "\" is not K/N with 1 <= K <= N <= " +
                                 std::to_string(max_parts));
      // --part K/N --after FILES...: the second round, its options those of the files.
      if (const auto after = std::find(rest.begin(), rest.end(), std::string_view("--after")); after != rest.end()) {
        if (after != rest.begin())
          return usage(err_fd, "--part K/N --after: the options are those of the parts: give the part files only");
        const std::vector<std::string_view> names(after + 1, rest.end());
        return run_after(names, *part, standard_input, out_fd, err_fd);
      }
      return run_part(rest, *part, standard_input, out_fd, err_fd);
    }
  }
  return std::nullopt;
}

}  // namespace nk::nkdesign
