// Parsing of layout notation, e.g. `20X, "text", /, 2(2X, 5(G10.3, 2X), /)`, into the
// compact item list that the layout writer and reader execute.
#include <string>

#include "base/broken_invariant.h"
#include "format/format.h"

namespace nk {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view notation) : notation_(notation) {}

  Layout parse() {
    parse_list(0);
    skip_blanks();
    if (pos_ != notation_.size()) broken_invariant("nk_format", fault("unexpected character"));
    for (const LayoutItem& item : layout_.items) {
      if (item.kind == LayoutItem::Kind::real_field || item.kind == LayoutItem::Kind::integer_field)
        layout_.has_restart = true;
    }
    if (!layout_.has_restart) layout_.restart = 0;
    return std::move(layout_);
  }

 private:
  // Items separated by commas; a comma may be left out before and after / and \.
  void parse_list(int depth) {
    skip_blanks();
    if (at_end() || peek() == ')') return;
    for (;;) {
      const bool was_mark = parse_item(depth);
      skip_blanks();
      if (at_end() || peek() == ')') return;
      if (peek() == ',') {
        ++pos_;
        skip_blanks();
        if (at_end() || peek() == ')') broken_invariant("nk_format", fault("item missing after a comma"));
      } else if (!was_mark && peek() != '/' && peek() != '\\') {
        broken_invariant("nk_format", fault("comma expected"));
      }
    }
  }

  // Returns whether the item was a / or a \.
  bool parse_item(int depth) {
    const char c = peek();
    if (c == '/' || c == '\\') {
      ++pos_;
      add(c == '/' ? LayoutItem::Kind::slash : LayoutItem::Kind::no_advance);
      return true;
    }
    if (c == '"' || c == '\'') {
      parse_text();
      return false;
    }
    const bool has_count = is_digit(c);
    const unsigned count = has_count ? parse_number() : 1;
    skip_blanks();
    if (at_end()) broken_invariant("nk_format", fault("item expected"));
    const char letter = upper(peek());
    if (letter == '(') {
      if (count == 0) broken_invariant("nk_format", fault("zero repeat count"));
      parse_group(count, depth);
    } else if (letter == 'X') {
      if (!has_count || count == 0) broken_invariant("nk_format", fault("nX needs a count of at least 1"));
      ++pos_;
      LayoutItem& item = add(LayoutItem::Kind::blanks);
      item.count = static_cast<std::uint16_t>(count);
    } else if (letter == 'I') {
      if (count == 0) broken_invariant("nk_format", fault("zero repeat count"));
      ++pos_;
      LayoutItem& item = add(LayoutItem::Kind::integer_field);
      item.count = static_cast<std::uint16_t>(count);
      item.width = width("Iw needs a width of at least 1");
    } else if (letter == 'E' || letter == 'F' || letter == 'G') {
      if (count == 0) broken_invariant("nk_format", fault("zero repeat count"));
      ++pos_;
      LayoutItem& item = add(LayoutItem::Kind::real_field);
      item.form = letter == 'E' ? EditForm::E : letter == 'F' ? EditForm::F : EditForm::G;
      item.count = static_cast<std::uint16_t>(count);
      item.width = width("a real field needs a width of at least 1");
      if (item.width > sizeof EditedReal::bytes)
        broken_invariant("nk_format", fault("a real field is at most 48 columns wide"));
      skip_blanks();
      if (at_end() || peek() != '.') broken_invariant("nk_format", fault("a real field needs .d"));
      ++pos_;
      skip_blanks();
      if (at_end() || !is_digit(peek())) broken_invariant("nk_format", fault("a real field needs .d"));
      item.digits = static_cast<std::uint16_t>(parse_number());
    } else {
      broken_invariant("nk_format", fault("unknown item"));
    }
    return false;
  }

  void parse_group(unsigned count, int depth) {
    if (depth + 1 > max_layout_depth) broken_invariant("nk_format", fault("groups nested too deep"));
    ++pos_;  // (
    const auto open = static_cast<std::uint32_t>(layout_.items.size());
    add(LayoutItem::Kind::group_open).count = static_cast<std::uint16_t>(count);
    if (depth == 0) layout_.restart = open;
    parse_list(depth + 1);
    if (at_end() || peek() != ')') broken_invariant("nk_format", fault("closing parenthesis expected"));
    ++pos_;
    add(LayoutItem::Kind::group_close);
  }

  // A quoted text; the quote doubled stands for itself.
  void parse_text() {
    const char quote = notation_[pos_++];
    const auto offset = static_cast<std::uint32_t>(layout_.texts.size());
    for (;;) {
      if (at_end()) broken_invariant("nk_format", fault("unterminated text"));
      const char c = notation_[pos_++];
      if (c == quote) {
        if (at_end() || peek() != quote) break;
        ++pos_;
      }
      layout_.texts.push_back(c);
    }
    LayoutItem& item = add(LayoutItem::Kind::text);
    item.text_offset = offset;
    item.text_size = static_cast<std::uint32_t>(layout_.texts.size()) - offset;
  }

  std::uint16_t width(const char* message) {
    skip_blanks();
    if (at_end() || !is_digit(peek())) broken_invariant("nk_format", fault(message));
    const unsigned w = parse_number();
    if (w == 0) broken_invariant("nk_format", fault(message));
    return static_cast<std::uint16_t>(w);
  }

  unsigned parse_number() {
    unsigned value = 0;
    while (!at_end() && is_digit(peek())) {
      value = value * 10 + static_cast<unsigned>(notation_[pos_++] - '0');
      if (value > 0xFFFF) broken_invariant("nk_format", fault("number beyond 65535"));
    }
    return value;
  }

  LayoutItem& add(LayoutItem::Kind kind) {
    LayoutItem& item = layout_.items.emplace_back();
    item.kind = kind;
    return item;
  }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  bool at_end() const { return pos_ >= notation_.size(); }
  char peek() const { return notation_[pos_]; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  // What is wrong with the notation, and where.
  std::string fault(const char* reason) const {
    return "malformed layout `" + std::string(notation_) + "`: " + reason + " at column " + std::to_string(pos_ + 1);
  }

  std::string_view notation_;
  std::size_t pos_ = 0;
  Layout layout_;
};

}  // namespace

Layout parse_layout(std::string_view notation) { return Parser(notation).parse(); }

}  // namespace nk
