#include "catalogue/statement_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/broken_invariant.h"
#include "catalogue/catalogue.h"
#include "channels/cp866.h"
#include "format/record_plan.h"

namespace nk {
namespace {

constexpr std::size_t statement_count = static_cast<std::size_t>(StatementId::count_);
constexpr std::size_t max_list_items = 24;

// A layout parsed once, shared by every statement with the same notation; its index names
// the records that a writer keeps for it.
struct SharedLayout {
  Layout layout;
  std::size_t index = 0;
};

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
  const SharedLayout* layout = nullptr;
  std::vector<ListPart> parts;
  std::string file_name;
  std::size_t value_count = 0;
};

struct CompiledCatalogue {
  std::array<CompiledStatement, statement_count> statements;
  std::vector<std::unique_ptr<SharedLayout>> layouts;
};

// A broken row of the catalogue, or a statement used against its row.
std::string catalogue_fault(StatementId id, const char* what) {
  return "statement " + std::to_string(static_cast<int>(id)) + ": " + what;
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

CompiledCatalogue compile_catalogue() {
  CompiledCatalogue compiled;
  std::vector<std::pair<std::string_view, const SharedLayout*>> by_notation;
  for (const CatalogueEntry& entry : catalogue()) {
    CompiledStatement& s = compiled.statements[static_cast<std::size_t>(entry.id)];
    if (s.present) broken_invariant("nk_catalogue", catalogue_fault(entry.id, "listed twice"));
    s.present = true;
    s.channel = entry.channel;
    s.form = entry.form;
    s.parts = parse_items(entry.items);
    for (const ListPart& part : s.parts) s.value_count += part.value ? 1 : 0;
    switch (entry.form) {
      case StatementForm::formatted_output:
      case StatementForm::formatted_input: {
        const auto found = std::find_if(by_notation.begin(), by_notation.end(),
                                        [&](const auto& known) { return known.first == entry.layout; });
        if (found != by_notation.end()) {
          s.layout = found->second;
        } else {
          auto layout = std::make_unique<SharedLayout>();
          layout->layout = parse_layout(cp866_from_utf8(entry.layout));
          layout->index = compiled.layouts.size();
          s.layout = layout.get();
          by_notation.emplace_back(entry.layout, layout.get());
          compiled.layouts.push_back(std::move(layout));
        }
        break;
      }
      case StatementForm::connection:
        s.file_name = std::string(entry.layout);
        break;
      case StatementForm::list_output:
      case StatementForm::list_input:
        if (s.parts.size() > max_list_items)
          broken_invariant("nk_catalogue", catalogue_fault(entry.id, "too many items"));
        break;
    }
  }
  for (std::size_t i = 0; i < statement_count; ++i) {
    if (!compiled.statements[i].present)
      broken_invariant("nk_catalogue", catalogue_fault(static_cast<StatementId>(i), "missing from the catalogue"));
  }
  return compiled;
}

// The catalogue made ready once; it never changes afterwards.
const CompiledCatalogue& compiled_catalogue() {
  static const CompiledCatalogue compiled = compile_catalogue();
  return compiled;
}

}  // namespace

namespace {

// The record plan of one layout: it holds the records it last wrote, so that a statement
// writing the same layout with the same values (a console statement and its report-file twin,
// the echo shown twice) passes them on without editing them again, and one whose values
// changed in part edits only those fields.
struct KeptPlan {
  std::optional<RecordPlan> plan;
  bool refused = false;  // the layout's values were found not to make a plan
};

// A formatted output statement whose values do not fit the layout's record plan (or that has
// none yet): through a new plan when its values make one, else edited by the layout walker.
[[gnu::noinline]] void write_formatted(const Layout& layout, KeptPlan& kept, std::span<const Item> values,
                                       RecordSink& sink) {
  if (!kept.refused) {
    kept.plan = RecordPlan::make(layout, values);
    if (kept.plan) {
      kept.plan->write(values, sink);
      return;
    }
    kept.refused = true;
  }
  write_with_layout(layout, values, sink);
}

// A list-directed output statement: its own texts, with the values in their places.
[[gnu::noinline]] void write_list(const CompiledStatement& s, std::span<const Item> values,
                                  std::array<Item, max_list_items>& items, RecordSink& sink) {
  const Item* value = values.data();
  std::size_t n = 0;
  for (const ListPart& part : s.parts) items[n++] = part.value ? *value++ : Item::character(part.text);
  write_list_directed(std::span<const Item>(items.data(), n), sink);
}

}  // namespace

// What an output statement needs at hand: its entry's count of values, channel and form, and
// the kept plan of its layout (formatted statements).
struct OutputRoute {
  std::size_t value_count = 0;
  int channel = 0;
  StatementForm form = StatementForm::formatted_output;
  KeptPlan* kept = nullptr;
};

// The record plans of every layout, as this writer made them, and the statements' routes to
// them.
struct StatementWriter::KeptLayouts {
  const CompiledCatalogue& compiled = compiled_catalogue();
  std::vector<KeptPlan> by_layout;
  std::array<OutputRoute, statement_count> routes;
  std::array<Item, max_list_items> list_items;  // a list-directed statement's items, made anew each time
};

// What the statements on a unit do with its file: read it, write it, or both.
FileAccess unit_access(const CompiledCatalogue& compiled, int unit) {
  bool reads = false, writes = false;
  for (const CompiledStatement& s : compiled.statements) {
    if (!s.present || s.channel != unit || s.form == StatementForm::connection) continue;
    const bool input = s.form == StatementForm::formatted_input || s.form == StatementForm::list_input;
    reads = reads || input;
    writes = writes || !input;
  }
  if (reads && !writes) return FileAccess::read;
  if (writes && !reads) return FileAccess::write;
  return FileAccess::read_write;
}

StatementWriter::StatementWriter(Channels& channels) : channels_(channels), kept_(std::make_unique<KeptLayouts>()) {
  // The files the run only reads (VHOD) are never taken as the name of a file to write.
  for (const CompiledStatement& s : kept_->compiled.statements) {
    if (s.present && s.form == StatementForm::connection && unit_access(kept_->compiled, s.channel) == FileAccess::read)
      channels_.keep_from_writing(s.file_name);
  }
  kept_->by_layout.resize(kept_->compiled.layouts.size());
  for (std::size_t i = 0; i < statement_count; ++i) {
    const CompiledStatement& s = kept_->compiled.statements[i];
    OutputRoute& route = kept_->routes[i];
    route.value_count = s.value_count;
    route.channel = s.channel;
    route.form = s.form;
    if (s.layout != nullptr) route.kept = &kept_->by_layout[s.layout->index];
  }
}

StatementWriter::~StatementWriter() = default;

Status StatementWriter::write(StatementId id, std::span<const Item> list) {
  const OutputRoute& route = kept_->routes[static_cast<std::size_t>(id)];
  if (route.value_count != list.size())
    broken_invariant("nk_catalogue", catalogue_fault(id, "written with the wrong number of values"));
  RecordSink* sink = channels_.ready_sink(route.channel);
  if (sink == nullptr) {
    if (Status failure = channels_.begin_output(route.channel, sink)) return failure;
  }
  if (route.form == StatementForm::formatted_output) {
    KeptPlan& kept = *route.kept;
    if (kept.plan && kept.plan->fits(list)) {
      kept.plan->write(list, *sink);
    } else {
      write_formatted(kept_->compiled.statements[static_cast<std::size_t>(id)].layout->layout, kept, list, *sink);
    }
  } else if (route.form == StatementForm::list_output) {
    write_list(kept_->compiled.statements[static_cast<std::size_t>(id)], list, kept_->list_items, *sink);
  } else {
    broken_invariant("nk_catalogue", catalogue_fault(id, "is not an output statement"));
  }
  return channels_.end_output(route.channel);
}

Status StatementWriter::read(StatementId id, std::initializer_list<Target> targets) {
  const CompiledStatement& s = kept_->compiled.statements[static_cast<std::size_t>(id)];
  if (s.value_count != targets.size())
    broken_invariant("nk_catalogue", catalogue_fault(id, "read with the wrong number of targets"));
  RecordSource* source = nullptr;
  if (Status failure = channels_.begin_input(s.channel, source)) return failure;
  const std::span<const Target> list(targets.begin(), targets.size());
  IoError result = IoError::none;
  if (s.form == StatementForm::formatted_input) {
    result = read_with_layout(s.layout->layout, list, *source);
  } else if (s.form == StatementForm::list_input) {
    result = read_list_directed(list, *source);
  } else {
    broken_invariant("nk_catalogue", catalogue_fault(id, "is not an input statement"));
  }
  return channels_.end_input(s.channel, result);
}

Status StatementWriter::connect(StatementId id) {
  const CompiledStatement& s = kept_->compiled.statements[static_cast<std::size_t>(id)];
  if (s.form != StatementForm::connection) broken_invariant("nk_catalogue", catalogue_fault(id, "is not a connection"));
  return channels_.connect(s.channel, s.file_name, unit_access(kept_->compiled, s.channel));
}

Status StatementWriter::pause() { return channels_.pause(); }

int StatementWriter::stop() { return channels_.stop(); }

int StatementWriter::fail(const Failure& failure) { return channels_.report(failure); }

}  // namespace nk
