// nkdesign's input: the command line and the data file. The fuzz input is lines of arguments,
// then a line "--data", then the bytes of a data file. Properties: the parser gives options or
// a message; the reader gives data sets, errors with their line and column, then the end,
// never more items than lines, an error's message UTF-8 text whatever the file's bytes; every
// data set gives one JSON line whatever its values; the whole run ends with one of nkdesign's
// exit statuses.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "nkdesign/data_reader.h"
#include "nkdesign/options.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"
#include "nkdesign/run.h"
#include "testing/utf8.h"

namespace {

using namespace nk::nkdesign;

using nk::testing::is_utf8;

// Runs that would take long (many points or samples, threads) are parsed but not run.
bool small(const Options& o) {
  const auto points = sweep_points(o.sweeps);
  return points && *points <= 64 && (!o.grid || o.grid->points <= 64) && o.jobs <= 2 &&
         (!o.tolerance || o.samples <= 256);
}

// A run that would write files (exports, the per-sample CSV) is parsed but never run: the
// fuzzer's names could be any path of the machine.
bool writes_files(const Options& o) { return o.exports.any() || o.samples_csv.has_value(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t split = input.find("--data\n");
  const std::string_view command = input.substr(0, split);
  const std::string data(split == std::string_view::npos ? std::string_view() : input.substr(split + 7));
  std::vector<std::string> words;
  for (std::string_view rest = command; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    words.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::vector<std::string_view> args(words.begin(), words.end());

  const ParseResult parsed = parse_command_line(args);
  if (parsed.error) {
    NK_FUZZ_CHECK(!parsed.error->empty());
    return 0;
  }
  Options options = parsed.options;
  if (!small(options) || writes_files(options)) return 0;
  options.power.reset();

  std::istringstream in(data);
  DataReader reader(in);
  std::size_t lines = 1;
  for (const char c : data) lines += c == '\n';
  std::size_t items = 0;
  std::int64_t last_line = 0;
  for (;;) {
    const ReadItem item = reader.next();
    if (item.kind == ReadItem::Kind::end) break;
    NK_FUZZ_CHECK(++items <= lines);
    NK_FUZZ_CHECK(item.line >= 1 && item.line >= last_line);
    last_line = item.line;
    if (item.kind == ReadItem::Kind::error) {
      NK_FUZZ_CHECK(!item.message.empty() && item.column >= 0);
      NK_FUZZ_CHECK(is_utf8(item.message));
      continue;
    }
    Report report;
    report.index = static_cast<std::int64_t>(items);
    report.data = item.data;
    make_report(report, options);
    std::string out;
    render_json(report, options, out);
    NK_FUZZ_CHECK(!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1);
  }

  // The whole run, on standard input, into /dev/null.
  std::vector<std::string_view> run_args = args;
  if (!options.file)
    run_args.push_back("-");
  else if (*options.file != "-")
    return 0;  // no files of the machine
  if (parsed.options.power) return 0;
  std::istringstream standard_input(data);
  const int null = ::open("/dev/null", O_WRONLY);
  const int status = run(run_args, standard_input, null, null);
  ::close(null);
  NK_FUZZ_CHECK(status == exit_ok || status == exit_error || status == exit_usage || status == exit_unmet);
  return 0;
}
