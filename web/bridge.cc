#include "web/bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/data_set.h"
#include "json/writer.h"
#include "nkdesign/quantities.h"
#include "nkdesign/run.h"
#include "parts/parse.h"
#include "parts/tolerance.h"

namespace nk::web {
namespace {

struct Pair {
  std::string name, value;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded text: '+' is a space, %XX a byte.
std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<Pair> split(std::string_view query) {
  std::vector<Pair> pairs;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      pairs.push_back({decode(item.substr(0, eq)), eq == std::string_view::npos ? "" : decode(item.substr(eq + 1))});
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The value of a field; the last one when the query names it more than once.
const std::string* find(const std::vector<Pair>& pairs, std::string_view name) {
  const std::string* found = nullptr;
  for (const Pair& p : pairs)
    if (p.name == name) found = &p.value;
  return found;
}

// The form's fields and the options of nkdesign they stand for; the quantities keep the
// order of the data set.
struct Field {
  const char* field;
  const char* option;
  const char* quantity;  // the name in nkdesign's messages about the data set, or nullptr
};
constexpr Field quantity_fields[] = {{"f1", "--f1", "F1"}, {"q", "--q", "Q"},    {"c1d", "--c1d", "C1D"},
                                     {"rt", "--rt", "RT"}, {"rh", "--rh", "RH"}, {"ki2d", "--ki2d", "KI2D"},
                                     {"a", "--a", "A"},    {"b", "--b", "B"},    {"yg", "--yg", "YG"},
                                     {"l1", "--l1", "L1"}, {"l3", "--l3", "L3"}, {"l5", "--l5", "L5"},
                                     {"c2", "--c2", "C2"}, {"c4", "--c4", "C4"}, {"c6", "--c6", "C6"}};
constexpr Field choice_fields[] = {{"order", "--order", nullptr},
                                   {"c1", "--c1", nullptr},
                                   {"method", "--method", nullptr},
                                   {"variant", "--variant", nullptr}};
constexpr Field parts_fields[] = {{"series_c", "--series-c", nullptr},
                                  {"series_l", "--series-l", nullptr},
                                  {"neighbours", "--neighbours", nullptr},
                                  {"samples", "--samples", nullptr},
                                  {"seed", "--seed", nullptr},
                                  {"distribution", "--distribution", nullptr}};
// What the design must meet; given whether or not a yield is asked for.
constexpr Field requirement_fields[] = {{"harmonics", "--harmonics", nullptr},
                                        {"source_harmonics", "--source-harmonics", nullptr},
                                        {"vswr_max", "--vswr-max", nullptr},
                                        {"band", "--band", nullptr}};
// The stress on the elements at a power, and its worst under a mismatched load (only with a
// power; the page disables the load's VSWR without one).
constexpr Field stress_fields[] = {{"power", "--power", nullptr}, {"load_vswr", "--load-vswr", nullptr}};
// The search of the free choices, run only when the query asks for it ("search=1"): the
// answer's "json" is then nkdesign's ranked candidates, one line each.
constexpr Field search_fields[] = {
    {"c1d_range", "--c1d-range", nullptr}, {"objective", "--objective", nullptr}, {"top", "--top", nullptr}};

// The JSON line without its key "files": the files of the page's run are the page's own (it
// offers them to save), not files written for the user, so the line is the one nkdesign gives
// for the same data without exports. The names there are the scratch folder's (design.svg,
// design.cir, design.s2p), none with a "]" in it.
std::string without_files_key(std::string line) {
  static constexpr std::string_view key = ",\"files\":[";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return line;
  const std::size_t end = line.find(']', at + key.size());
  if (end != std::string::npos) line.erase(at, end + 1 - at);
  return line;
}

// A folder of its own for one run's files (in memory under WebAssembly), removed with them.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nkweb-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~Scratch() {
    for (const std::string& f : files_) ::unlink(f.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool ok() const { return !dir_.empty(); }
  // The text with the folder taken out of the names of its files ("design.svg", as the page
  // saves it and as nkdesign run in a folder of its own names it).
  std::string without_folder(std::string text) const {
    if (dir_.empty()) return text;
    const std::string folder = dir_ + "/";
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.erase(at, folder.size());
    return text;
  }
  std::string path(const char* name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FieldError {
  std::string field, message;
};

// The fields that a message of nkdesign is about: the options it names (a usage error) or the
// quantities its problems begin with (a data set in error).
std::vector<std::string> fields_of(std::string_view message) {
  std::vector<std::string> fields;
  auto add = [&fields](const char* f) {
    for (const std::string& g : fields)
      if (g == f) return;
    fields.emplace_back(f);
  };
  // A data set's problem may point to an option ("for dB use --harmonics"); it is about the
  // quantity, not about that option.
  bool data_set_problem = false;  // "data set 1: ..."
  for (std::size_t at = message.find("data set "); at != std::string_view::npos; at = message.find("data set ", at + 1))
    data_set_problem =
        data_set_problem || (at + 9 < message.size() && std::isdigit(static_cast<unsigned char>(message[at + 9])));
  auto names_option = [&message, data_set_problem](std::string_view option) {
    if (data_set_problem) return false;
    for (std::size_t at = message.find(option); at != std::string_view::npos; at = message.find(option, at + 1)) {
      const std::size_t end = at + option.size();
      if (end == message.size() || !(std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '-'))
        return true;
    }
    return false;
  };
  for (const Field& f : quantity_fields)
    if (names_option(f.option)) add(f.field);
  for (const Field& f : choice_fields)
    if (names_option(f.option)) add(f.field);
  for (const Field& f : parts_fields)
    if (names_option(f.option)) add(f.field);
  for (const Field& f : requirement_fields)
    if (names_option(f.option)) add(f.field);
  for (const Field& f : stress_fields)
    if (names_option(f.option)) add(f.field);
  for (const Field& f : search_fields)
    if (names_option(f.option)) add(f.field);
  if (names_option("--series")) add("series_c"), add("series_l");
  if (names_option("--tolerance")) {
    add("tolerance");
    // The form's tolerance fields whose item the message quotes ("C=abc%").
    for (const auto& [item, field] :
         {std::pair{"\"C=", "tol_c"}, std::pair{"\"L=", "tol_l"}, std::pair{"\"Q=", "tol_q"}})
      if (message.find(item) != std::string_view::npos) add(field);
  }
  // "data set 1: F1 = 0 is not above 0; Re(YG) = -1 is below 0"
  std::string_view problems = message;
  if (const std::size_t colon = problems.find("data set "); colon != std::string_view::npos) {
    problems.remove_prefix(colon);
    if (const std::size_t c = problems.find(": "); c != std::string_view::npos) problems.remove_prefix(c + 2);
    while (!problems.empty()) {
      std::size_t n = 0;
      while (n < problems.size() && problems[n] != ' ' && problems[n] != '=' && problems[n] != ';') ++n;
      std::string_view head = problems.substr(0, n);
      if (head.starts_with("Re(YG)") || head.starts_with("YG")) head = "YG";
      for (const Field& f : quantity_fields)
        if (head == f.quantity) add(f.field);
      const std::size_t next = problems.find("; ");
      if (next == std::string_view::npos) break;
      problems.remove_prefix(next + 2);
    }
  }
  return fields;
}

// The page's words for nkdesign's options, in its messages (the longest option first where
// one begins another).
constexpr std::pair<const char*, const char*> option_words[] = {
    {"--source-harmonics", "the generator's harmonics"},
    {"--harmonics", "the harmonics field"},
    {"--vswr-max", "the VSWR limit"},
    {"--load-vswr", "the load's VSWR"},
    {"--power", "a power"},
    {"--band", "the band"},
    {"--c1d-range", "the C1D range"},
    {"--objective", "the objective"},
    {"--top", "the number of candidates"},
    {"--series-c", "the capacitors' series"},
    {"--series-l", "the inductors' series"},
    {"--series", "a series"},
    {"--best", "the best of the neighbours"},
    {"--neighbours", "the neighbours"},
    {"--variant", "the variant"},
    {"--tolerance", "a tolerance"},
    {"--samples", "the samples"},
    {"--seed", "the seed"},
    {"--distribution", "the distribution"},
    {"--order", "the order"},
    {"--method", "the method"},
    {"--c1d", "C1D"},
    {"--c1", "the C1 choice"},
};

// A message of nkdesign in the page's words: without the option it begins with ("--rh: ")
// and with the fields' names for the options it speaks of.
std::string plain(std::string_view message) {
  std::string out(message);
  if (out.starts_with("--"))
    if (const std::size_t colon = out.find(": "); colon != std::string::npos && out.find(' ') > colon)
      out.erase(0, colon + 2);
  for (std::size_t at = out.find("--"); at != std::string::npos; at = out.find("--", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() && (std::isalnum(static_cast<unsigned char>(out[end])) || out[end] == '-')) ++end;
    const std::string option = out.substr(at, end - at);
    std::string words;
    for (const auto& [o, w] : option_words)
      if (option == o) words = w;
    if (words.empty())
      for (const Field& f : quantity_fields)
        if (option == f.option) words = f.quantity;
    if (!words.empty()) out.replace(at, end - at, words);
  }
  return out;
}

// nkdesign's message of a run that failed, as the page shows it: at each field it is about,
// once, in the page's words. A data set's problems each at its own quantity; the quantities
// that a design needs and that were left empty each "needed".
std::vector<FieldError> field_errors(std::string_view message) {
  std::vector<FieldError> errors;
  constexpr std::string_view needs = "without FILE the data set needs ";
  if (message.starts_with(needs)) {
    for (const Field& f : quantity_fields)
      for (std::string_view rest = message.substr(needs.size()); !rest.empty();) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == f.option) errors.push_back({f.field, std::string(f.quantity) + " is needed for a design"});
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
      }
    return errors;
  }
  if (const std::size_t at = message.find("data set "); at != std::string_view::npos &&
                                                        at + 9 < message.size() &&
                                                        std::isdigit(static_cast<unsigned char>(message[at + 9]))) {
    std::string problems(message.substr(at));
    problems.erase(0, problems.find(": ") == std::string::npos ? problems.size() : problems.find(": ") + 2);
    constexpr std::string_view in_dB = "; for dB use --harmonics";
    for (std::size_t d = problems.find(in_dB); d != std::string::npos; d = problems.find(in_dB))
      problems.replace(d, in_dB.size(), " (or a level in dB: -40 dB)");
    for (std::string_view rest = problems; !rest.empty();) {
      const std::size_t next = rest.find("; ");
      const std::string_view problem = rest.substr(0, next);
      std::size_t n = 0;
      while (n < problem.size() && problem[n] != ' ' && problem[n] != '=' && problem[n] != ';') ++n;
      std::string_view head = problem.substr(0, n);
      if (head.starts_with("Re(YG)") || head.starts_with("YG")) head = "YG";
      const char* field = "";
      for (const Field& f : quantity_fields)
        if (head == f.quantity) field = f.field;
      errors.push_back({field, plain(problem)});
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 2);
    }
    return errors;
  }
  // A tolerance field's value that is not a number ("L=x%", from the field's "x"): said in that
  // field's terms, not in the option's.
  constexpr std::string_view malformed = "malformed tolerance value \"";
  if (const std::size_t at = message.find(malformed); at != std::string_view::npos) {
    std::string_view item = message.substr(at + malformed.size());
    item = item.substr(0, item.find('"'));
    for (const auto& [kind, field] : {std::pair{'C', "tol_c"}, std::pair{'L', "tol_l"}, std::pair{'Q', "tol_q"}})
      if (item.size() >= 2 && item[0] == kind && item[1] == '=') {
        std::string_view value = item.substr(2);
        if (value.ends_with('%')) value.remove_suffix(1);
        const std::string words = std::string(1, kind) + " tolerance: \"" + std::string(value) + "\" is not a percentage";
        errors.push_back({"tolerance", words});
        errors.push_back({field, words});
        return errors;
      }
  }
  const std::string words = plain(message);
  for (const std::string& f : fields_of(message)) errors.push_back({f, words});
  if (errors.empty()) errors.push_back({"", words});
  return errors;
}

// nkdesign's warnings about values it read (its lines "nkdesign: warning: F1: milli? ..."),
// each at the field of its quantity, and its messages without them.
constexpr std::string_view value_warning = "nkdesign: warning: ";
std::vector<FieldError> value_doubts(std::string_view err) {
  std::vector<FieldError> out;
  for (std::string_view rest = err; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.starts_with(value_warning)) {
      const std::string_view doubt = line.substr(value_warning.size());
      for (const Field& f : quantity_fields)
        if (doubt.starts_with(std::string(f.quantity) + ": "))
          out.push_back({f.field, std::string(doubt.substr(std::string_view(f.quantity).size() + 2))});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::string without_value_warnings(std::string_view err) {
  std::string out;
  for (std::string_view rest = err; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.starts_with(value_warning)) out += line;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

// Whether `list` ("svg,spice") names `key`.
bool names_key(std::string_view list, std::string_view key) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == key) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string example_query() {
  const DataSet d = built_in_example();
  const auto text = [](float x) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
  };
  std::string out;
  for (const Field& f : quantity_fields) {
    if (!out.empty()) out += '&';
    out += std::string(f.field) + "=";
    if (const std::optional<nkdesign::Slot> slot = nkdesign::real_quantity(f.quantity))
      out += text(nkdesign::slot_value(d, *slot));
    else
      out += text(d.YG.re) + "%2C" + text(d.YG.im);  // YG, the one complex quantity
  }
  return out;
}

bool supports(std::string_view what) {
  return what == "svg" || what == "spice" || what == "touchstone" || what == "standard";
}

namespace {

// What nkdesign gave for one query: its exit status, its output and messages, and the export
// files asked for, each with the key of the answer it goes under.
struct Run {
  int status = nkdesign::exit_usage;
  std::string out, err;
  std::vector<std::pair<const char*, std::optional<std::string>>> files;
};

Run run_query(std::string_view query, std::string_view files, const parts::ToleranceRun* tolerance_run) {
  const std::vector<Pair> pairs = split(query);
  Scratch scratch;
  const std::string out_path = scratch.path("out.jsonl"), err_path = scratch.path("err.txt");

  // The form as nkdesign's command line: a field left empty is an option not given.
  std::vector<std::string> args = {"--format", "json", "--jobs", "1"};
  auto given = [&](const Field& f) {
    const std::string* v = find(pairs, f.field);
    if (v == nullptr) return;
    const std::string value = trim(*v);
    if (value.empty()) return;
    args.push_back(f.option);
    args.push_back(value);
  };
  const std::string* search = find(pairs, "search");
  const bool searching = search != nullptr && !search->empty() && *search != "0";
  for (const Field& f : quantity_fields) given(f);
  // A search tries every order and C1 choice itself; the method is the form's.
  for (const Field& f : choice_fields)
    if (!searching || std::string_view(f.field) == "method") given(f);
  for (const Field& f : requirement_fields) given(f);
  if (!searching)
    for (const Field& f : stress_fields) given(f);
  if (searching) {
    args.push_back("--search");
    for (const Field& f : search_fields) given(f);
  }
  const std::string* series_c = find(pairs, "series_c");
  const std::string* series_l = find(pairs, "series_l");
  if ((series_c && !series_c->empty() && *series_c != "none") ||
      (series_l && !series_l->empty() && *series_l != "none")) {
    given(parts_fields[0]);
    given(parts_fields[1]);
    // The standard neighbour of each part named: a search tries them all itself.
    if (!searching) given(parts_fields[2]);
  }
  if (const std::string* best = find(pairs, "best"); best && !best->empty() && *best != "0") args.push_back("--best");
  std::string tolerance;
  for (const auto& [field, name] : {std::pair{"tol_c", "C"}, std::pair{"tol_l", "L"}, std::pair{"tol_q", "Q"}}) {
    const std::string* v = find(pairs, field);
    if (v == nullptr || trim(*v).empty()) continue;
    // "5", "5%" or "5 %" (nkdesign reads the spaces and the minus sign "−").
    std::string value = trim(*v);
    if (value.back() != '%') value += '%';
    tolerance += (tolerance.empty() ? "" : ",") + std::string(name) + "=" + value;
  }
  if (!tolerance.empty()) {
    args.push_back("--tolerance");
    args.push_back(tolerance);
    for (std::size_t i = 3; i < std::size(parts_fields); ++i) given(parts_fields[i]);
  }
  // More samples than the workers take apart would be run here alone, the page frozen for
  // minutes (10^9 samples: about an hour): the page refuses them.
  Run run;
  if (const std::string* samples = find(pairs, "samples"); !tolerance.empty() && samples != nullptr) {
    const auto n = parts::parse_samples(trim(*samples));
    if (n && *n > max_table_samples) {
      run.err = "nkdesign: --samples: at most " + std::to_string(max_table_samples) +
                " samples here (more would keep the page busy for minutes)\n";
      return run;
    }
  }
  // The export files asked for, each with the option that writes it.
  struct Export {
    const char *key, *option, *name;
    std::string path;
  };
  std::vector<Export> exports;
  for (const Export& e : {Export{"svg", "--svg", "design.svg", {}}, Export{"spice", "--spice", "design.cir", {}},
                          Export{"touchstone", "--touchstone", "design.s2p", {}}}) {
    if (!supports(e.key) || !names_key(files, e.key)) continue;
    exports.push_back(e);
    exports.back().path = scratch.path(e.name);
    args.push_back(e.option);
    args.push_back(exports.back().path);
  }

  std::string& out = run.out;
  std::string& err = run.err;
  int& status = run.status;
  if (scratch.ok()) {
    const int out_fd = ::open(out_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    const int err_fd = ::open(err_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (out_fd >= 0 && err_fd >= 0) {
      const std::vector<std::string_view> views(args.begin(), args.end());
      std::istringstream no_input;
      status = nkdesign::run(views, no_input, out_fd, err_fd, tolerance_run);
    }
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
    out = without_files_key(read_file(out_path).value_or(""));
    err = scratch.without_folder(read_file(err_path).value_or(""));
  } else {
    err = "nkdesign: no room for the run's files";
  }
  for (const Export& e : exports) run.files.emplace_back(e.key, read_file(e.path));
  return run;
}

std::string answer_to(std::string_view query, std::string_view files, const parts::ToleranceRun* tolerance_run) {
  const Run run = run_query(query, files, tolerance_run);
  const int status = run.status;
  const std::string& out = run.out;
  const std::string& err = run.err;

  // The first message of a run that failed, without the program's name and the hint at --help
  // (a run that designed its data set may still note something: no export of a design not met).
  // A design that does not meet its requirements is an answer, not a failure.
  const bool ran = status == nkdesign::exit_ok || status == nkdesign::exit_unmet;
  const std::string messages = without_value_warnings(err);
  std::string message = ran ? std::string() : messages.substr(0, messages.find('\n'));
  if (message.starts_with("nkdesign: ")) message.erase(0, 10);
  const std::vector<FieldError> errors = message.empty() ? std::vector<FieldError>{} : field_errors(message);
  // Values that read, but may not say what was meant: "7m" for F1 is 7 mHz.
  const std::vector<FieldError> doubts = value_doubts(err);

  std::string answer_text;
  json::Writer w(answer_text);
  w.begin_object().key("errors").begin_array();
  for (const FieldError& e : errors)
    w.begin_object().member("field", e.field).member("message", e.message).end_object();
  w.end_array();
  w.key("warnings").begin_array();
  for (const FieldError& e : doubts)
    w.begin_object().member("field", e.field).member("message", e.message).end_object();
  w.end_array();
  if (out.empty())
    w.key("json").null();
  else
    w.member("json", out);
  for (const auto& [key, text] : run.files) {
    w.key(key);
    if (text)
      w.value(*text);
    else
      w.null();
  }
  w.end_object();
  return answer_text;
}

}  // namespace

std::string answer(std::string_view query, std::string_view files) { return answer_to(query, files, nullptr); }

std::string answer(std::string_view query, std::string_view files, std::span<const float> figures) {
  const parts::ToleranceRun given = [figures](const parts::Nominal& n, const parts::ToleranceSettings& s,
                                              const parts::TextSink* csv) {
    if (csv == nullptr && figures.size() / parts::figure_table_rows == s.samples &&
        figures.size() % parts::figure_table_rows == 0)
      return parts::tolerance_report(n, s, figures);
    return parts::run_tolerance(n, s, csv);
  };
  return answer_to(query, files, &given);
}

FigureRange tolerance_figures(std::string_view query, std::uint64_t from, std::uint64_t to, std::uint64_t of) {
  FigureRange range;
  if (!(from < to && to <= of && of <= std::uint64_t{1} << 32)) return range;
  // The circuit and the settings of the query's tolerance run, as nkdesign forms them.
  std::optional<std::pair<parts::Nominal, parts::ToleranceSettings>> run;
  const parts::ToleranceRun capture = [&run](const parts::Nominal& n, const parts::ToleranceSettings& s,
                                             const parts::TextSink*) {
    run.emplace(n, s);
    return parts::Outcome<parts::ToleranceReport>::fail("taken apart");
  };
  run_query(query, "", &capture);
  if (!run) return range;
  const auto& [nominal, settings] = *run;
  const std::uint64_t N = settings.samples;
  if (!parts::check_settings(settings).empty() || N > settings.stored_limit || N > max_table_samples) return range;
  range.samples = N;
  range.begin = N * from / of;
  range.end = N * to / of;
  const auto count = static_cast<std::size_t>(range.end - range.begin);  // at most max_table_samples
  range.figures.resize(parts::figure_table_rows * count);
  if (!parts::evaluate_samples(nominal, settings, range.begin, range.end, range.figures, count)) return {};
  return range;
}

}  // namespace nk::web
