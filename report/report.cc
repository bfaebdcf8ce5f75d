#include "report/report.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report/catalogue.h"
#include "report/cp866.h"

namespace nk {
namespace {

// One part of a list-directed output statement: a text of its own, or the place of a value.
struct ListPart {
  bool value = false;
  std::string text;  // code page 866
};

// A catalogue entry made ready to run: layouts parsed and texts in code page 866, once.
struct CompiledStatement {
  bool present = false;
  int channel = 0;
  StatementForm form = StatementForm::formatted_output;
  Layout layout;
  std::vector<ListPart> parts;
  std::string file_name;
  std::size_t value_count = 0;
};

constexpr std::size_t statement_count = static_cast<std::size_t>(StatementId::count_);
constexpr std::size_t max_list_items = 24;

[[noreturn]] void broken_catalogue(StatementId id, const char* what) {
  std::fprintf(stderr, "nk204: statement %d: %s\n", static_cast<int>(id), what);
  std::abort();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits the items column at the commas outside quoted texts.
std::vector<ListPart> parse_items(std::string_view items) {
  std::vector<ListPart> parts;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= items.size(); ++i) {
    if (i < items.size() && items[i] == '"') quoted = !quoted;
    if (i == items.size() || (items[i] == ',' && !quoted)) {
      const std::string_view item = trim(items.substr(start, i - start));
      if (!item.empty()) {
        if (item.front() == '"' && item.size() >= 2 && item.back() == '"') {
          parts.push_back({false, cp866_from_utf8(item.substr(1, item.size() - 2))});
        } else {
          parts.push_back({true, std::string(item)});
        }
      }
      start = i + 1;
    }
  }
  return parts;
}

std::array<CompiledStatement, statement_count> compile_catalogue() {
  std::array<CompiledStatement, statement_count> compiled;
  for (const CatalogueEntry& entry : catalogue()) {
    CompiledStatement& s = compiled[static_cast<std::size_t>(entry.id)];
    if (s.present) broken_catalogue(entry.id, "listed twice");
    s.present = true;
    s.channel = entry.channel;
    s.form = entry.form;
    s.parts = parse_items(entry.items);
    for (const ListPart& part : s.parts) s.value_count += part.value ? 1 : 0;
    switch (entry.form) {
      case StatementForm::formatted_output:
      case StatementForm::formatted_input:
        s.layout = parse_layout(cp866_from_utf8(entry.layout));
        break;
      case StatementForm::connection:
        s.file_name = std::string(entry.layout);
        break;
      case StatementForm::list_output:
      case StatementForm::list_input:
        if (s.parts.size() > max_list_items) broken_catalogue(entry.id, "too many items");
        break;
    }
  }
  for (std::size_t i = 0; i < statement_count; ++i) {
    if (!compiled[i].present) broken_catalogue(static_cast<StatementId>(i), "missing from the catalogue");
  }
  return compiled;
}

const CompiledStatement& statement(StatementId id) {
  static const std::array<CompiledStatement, statement_count> compiled = compile_catalogue();
  return compiled[static_cast<std::size_t>(id)];
}

}  // namespace

Report::Report(Channels& channels) : channels_(channels) {}

Status Report::write(StatementId id, std::initializer_list<Item> values) {
  const CompiledStatement& s = statement(id);
  if (s.value_count != values.size()) broken_catalogue(id, "written with the wrong number of values");
  RecordSink* sink = nullptr;
  if (Status failure = channels_.begin_output(s.channel, sink)) return failure;
  if (s.form == StatementForm::formatted_output) {
    write_with_layout(s.layout, std::span<const Item>(values.begin(), values.size()), *sink);
  } else if (s.form == StatementForm::list_output) {
    // The statement's own texts, with the values in their places.
    std::array<Item, max_list_items> items;
    const Item* value = values.begin();
    std::size_t n = 0;
    for (const ListPart& part : s.parts) items[n++] = part.value ? *value++ : Item::character(part.text);
    write_list_directed(std::span<const Item>(items.data(), n), *sink);
  } else {
    broken_catalogue(id, "is not an output statement");
  }
  return channels_.end_output(s.channel);
}

Status Report::read(StatementId id, std::initializer_list<Target> targets) {
  const CompiledStatement& s = statement(id);
  if (s.value_count != targets.size()) broken_catalogue(id, "read with the wrong number of targets");
  RecordSource* source = nullptr;
  if (Status failure = channels_.begin_input(s.channel, source)) return failure;
  const std::span<const Target> list(targets.begin(), targets.size());
  InputError result = InputError::none;
  if (s.form == StatementForm::formatted_input) {
    result = read_with_layout(s.layout, list, *source);
  } else if (s.form == StatementForm::list_input) {
    result = read_list_directed(list, *source);
  } else {
    broken_catalogue(id, "is not an input statement");
  }
  return channels_.end_input(s.channel, result);
}

Status Report::connect(StatementId id) {
  const CompiledStatement& s = statement(id);
  if (s.form != StatementForm::connection) broken_catalogue(id, "is not a connection");
  return channels_.connect(s.channel, s.file_name);
}

Status Report::pause() { return channels_.pause(); }

int Report::stop() { return channels_.stop(); }

int Report::fail(const Failure& failure) { return channels_.report(failure); }

}  // namespace nk
