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

namespace nk::nkdesign {
namespace {

constexpr std::string_view magic = "nkdesign part 1\n";
constexpr std::uint64_t max_parts = 100000;

void say(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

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

int run_part(std::span<const std::string_view> args, PartNumber part, std::istream& in, int out_fd, int err_fd) {
  const ParseResult parsed = parse_command_line(args);
  if (!parsed.error) {
    const Options& o = parsed.options;
    if (!o.tolerance) return usage(err_fd, "--part: it splits a tolerance run (give --tolerance)");
    if (o.samples_csv) return usage(err_fd, "--part: the per-sample CSV is written by an ordinary run");
    if (o.exports.any()) return usage(err_fd, "--part: the export files are written by the merge");
    if (o.file && *o.file == "-") return usage(err_fd, "--part: the merge reads FILE again: give a file, not -");
  }
  const std::string head = std::string(magic) + std::to_string(part.k) + " " + std::to_string(part.n) + "\n" +
                           args_line(args);
  if (!write_all(out_fd, head.data(), head.size())) {
    say(err_fd, "nkdesign: --part: cannot write the part: " + std::string(std::strerror(errno)) + "\n");
    return exit_error;
  }
  std::mutex written;
  bool failed = false;
  const parts::ToleranceRun evaluate = [&](const parts::Nominal& nominal, const parts::ToleranceSettings& settings,
                                           const parts::TextSink*) {
    const std::uint64_t N = settings.samples;
    const std::uint64_t begin = N * (part.k - 1) / part.n, end = N * part.k / part.n;
    const std::size_t count = end - begin;
    std::vector<float> table(static_cast<std::size_t>(parts::figure_table_rows) * count);
    // Ranges of this part on the run's jobs, each writing its own columns.
    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(settings.jobs), count / 4096 + 1));
    std::vector<std::thread> pool;
    std::vector<char> done(threads, 0);
    for (std::size_t t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        const std::size_t first = count * t / threads, last = count * (t + 1) / threads;
        const std::span<float> view(table.data() + first, table.size() - first);
        done[t] = parts::evaluate_samples(nominal, settings, begin + first, begin + last, view, count) ? 1 : 0;
      });
    for (std::thread& t : pool) t.join();
    const std::string key = design_key(nominal);
    const std::string line =
        "design " + std::to_string(key.size()) + " " + std::to_string(begin) + " " + std::to_string(end) + "\n";
    const std::lock_guard<std::mutex> lock(written);
    for (const char d : done) failed = failed || d == 0;
    failed = failed || !write_all(out_fd, line.data(), line.size()) || !write_all(out_fd, key.data(), key.size()) ||
             !write_all(out_fd, reinterpret_cast<const char*>(table.data()), table.size() * sizeof(float));
    return parts::Outcome<parts::ToleranceReport>::fail("the samples of this part are in the part file");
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

// Where a block's figures are: a part file and their offset in it.
struct Piece {
  std::size_t file = 0;
  std::streamoff at = 0;
  std::uint64_t begin = 0, end = 0;
};

struct PartFile {
  std::string name;
  std::unique_ptr<std::ifstream> in;
  PartNumber number;
  std::string args;
};

// Reads the head and the block lines of a part file, the figures left where they are.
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
  const std::size_t space = line.find(' ');
  const auto number = part_number(space == std::string::npos ? "" : line.substr(0, space) + "/" + line.substr(space + 1));
  if (!number) return "has no part number";
  f.number = *number;
  std::vector<std::string> args;
  if (!std::getline(in, f.args) || !args_of(f.args, args)) return "has no line of options";
  const std::uint64_t rows = parts::figure_table_rows;
  while (std::getline(in, line)) {
    std::uint64_t size = 0;
    Piece p;
    p.file = index;
    if (std::sscanf(line.c_str(), "design %" SCNu64 " %" SCNu64 " %" SCNu64, &size, &p.begin, &p.end) != 3 ||
        size != design_key_size || p.end < p.begin || p.end - p.begin > parts::max_samples)
      return "has a block that is not a design's";
    std::string key(size, '\0');
    if (!in.read(key.data(), static_cast<std::streamsize>(size))) return "ends in a block";
    p.at = in.tellg();
    const auto bytes = static_cast<std::streamoff>(rows * (p.end - p.begin) * sizeof(float));
    if (p.at < 0 || bytes > size_of_file - p.at) return "ends in a block";
    in.seekg(bytes, std::ios::cur);
    pieces[key].push_back(p);
  }
  in.clear();
  return {};
}

int run_merge(std::span<const std::string_view> names, std::istream& in, int out_fd, int err_fd) {
  if (names.empty()) return usage(err_fd, "--merge: no part files");
  std::vector<PartFile> files(names.size());
  std::map<std::string, std::vector<Piece>> pieces;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].starts_with("-")) return usage(err_fd, "--merge takes the part files only, not " + std::string(names[i]));
    files[i].name = std::string(names[i]);
    if (const std::string e = read_part(files[i], i, pieces); !e.empty()) {
      say(err_fd, "nkdesign: --merge: " + files[i].name + ": " + e + "\n");
      return exit_error;
    }
  }
  const std::uint64_t n = files[0].number.n;
  std::vector<int> seen(n, 0);
  for (const PartFile& f : files) {
    if (f.args != files[0].args || f.number.n != n) {
      say(err_fd, "nkdesign: --merge: " + f.name + " is a part of another run than " + files[0].name + "\n");
      return exit_error;
    }
    if (seen[f.number.k - 1]++ > 0) {
      say(err_fd, "nkdesign: --merge: part " + std::to_string(f.number.k) + " is given twice\n");
      return exit_error;
    }
  }
  for (std::uint64_t k = 0; k < n; ++k)
    if (seen[k] == 0) {
      say(err_fd, "nkdesign: --merge: part " + std::to_string(k + 1) + " of " + std::to_string(n) + " is missing\n");
      return exit_error;
    }
  // The designs of a sweep come on several threads; the part files are read by one at a time.
  std::mutex reading;
  const parts::ToleranceRun assemble = [&](const parts::Nominal& nominal, const parts::ToleranceSettings& settings,
                                           const parts::TextSink*) {
    using Out = parts::Outcome<parts::ToleranceReport>;
    const auto found = pieces.find(design_key(nominal));
    if (found == pieces.end()) return Out::fail("the parts hold no samples of this design");
    const std::uint64_t N = settings.samples;
    const std::size_t rows = parts::figure_table_rows;
    std::vector<float> table(rows * N), piece;
    std::uint64_t covered = 0;
    std::unique_lock<std::mutex> lock(reading);
    for (const Piece& p : found->second) {
      if (p.end > N) return Out::fail("the parts hold other samples of this design");
      const std::size_t count = p.end - p.begin;
      piece.resize(rows * count);
      std::ifstream& f = *files[p.file].in;
      f.seekg(p.at);
      if (!f.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size() * sizeof(float))))
        return Out::fail("a part cannot be read again");
      for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(&table[r * N + p.begin], &piece[r * count], count * sizeof(float));
      covered += count;
    }
    lock.unlock();
    // Each part gives every design its one range once (a design twice in the run, twice the same).
    if (covered != N * (found->second.size() / n)) return Out::fail("the parts do not hold every sample once");
    return parts::tolerance_report(nominal, settings, table);
  };
  std::vector<std::string> storage;
  args_of(files[0].args, storage);
  const std::vector<std::string_view> args(storage.begin(), storage.end());
  return run(args, in, out_fd, err_fd, &assemble);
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
      return run_part(rest, *part, standard_input, out_fd, err_fd);
    }
  }
  return std::nullopt;
}

}  // namespace nk::nkdesign
