// Record formatting: real editing, the layout language, list-directed output and input.
// Pure functions over records; the channels that carry the records are elsewhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/record.h"

namespace nk {

// A value that an output statement writes.
struct Item {
  enum class Kind : unsigned char { real, complex, integer, text };
  Kind kind = Kind::real;
  float re = 0.0f;  // REAL value, or the real part of a COMPLEX value
  float im = 0.0f;  // imaginary part of a COMPLEX value
  std::int32_t integer = 0;
  std::string_view text;  // CHARACTER value (code-page-866 bytes)

  static Item real(float v) { return {Kind::real, v, 0.0f, 0, {}}; }
  static Item complex(float re, float im) { return {Kind::complex, re, im, 0, {}}; }
  static Item integer_value(std::int32_t v) { return {Kind::integer, 0.0f, 0.0f, v, {}}; }
  static Item character(std::string_view t) { return {Kind::text, 0.0f, 0.0f, 0, t}; }
};

// A variable that an input statement sets.
struct Target {
  enum class Kind : unsigned char { integer, real, complex };
  Kind kind = Kind::real;
  std::int32_t* integer = nullptr;
  float* re = nullptr;  // REAL target, or the real part of a COMPLEX target
  float* im = nullptr;  // imaginary part of a COMPLEX target

  static Target of(std::int32_t& v) { return {Kind::integer, &v, nullptr, nullptr}; }
  static Target of(float& v) { return {Kind::real, nullptr, &v, nullptr}; }
  static Target of(float& re, float& im) { return {Kind::complex, nullptr, &re, &im}; }
};

enum class EditForm : unsigned char { E, F, G, list_directed };

// The text of a real field before justification, or the overflow mark.
struct EditedReal {
  char bytes[48];
  unsigned char size = 0;
  bool overflow = false;  // the field is to be filled with asterisks
  std::string_view text() const { return {bytes, size}; }
};

// Edits a real value in the E, F, G or list-directed form (w and d are ignored for the
// list-directed form, which is always w = 15, d = 6). The overflow mark stands for every
// field that is to be asterisks: a non-finite value, an exponent of more than three digits,
// and a text longer than w (or than the 48 bytes of EditedReal); its text is then empty.
EditedReal edit_real(float value, EditForm form, int w, int d);

// One element of a parsed layout.
struct LayoutItem {
  enum class Kind : unsigned char {
    text,           // literal text: text_offset/text_size into Layout::texts
    blanks,         // nX: count blanks
    real_field,     // Ew.d, Fw.d, Gw.d: form, width, digits
    integer_field,  // Iw (a repeat rIw is stored as a group or as count fields)
    group_open,     // r( or ( : count repetitions
    group_close,    // ) : closes the innermost open group
    slash,          // /
    no_advance,     // backslash
  };
  Kind kind = Kind::text;
  EditForm form = EditForm::E;
  std::uint16_t count = 1;
  std::uint16_t width = 0;
  std::uint16_t digits = 0;
  std::uint32_t text_offset = 0;
  std::uint32_t text_size = 0;
};

// Groups nest at most this deep (the program's layouts nest two deep).
inline constexpr int max_layout_depth = 16;

// A layout parsed once from its notation, e.g. `" ", 5(G9.2, 3X)`; literal texts are taken
// byte for byte (the caller hands them over in code page 866).
struct Layout {
  std::vector<LayoutItem> items;
  std::string texts;          // the bytes of all literal texts
  std::uint32_t restart = 0;  // index of the restart point (the rightmost top-level group, or 0)
  bool has_restart = false;   // false when the layout holds no real or integer field
};

// Parses layout notation. Items are separated by commas, which may be left out next to /
// and \; texts are quoted with " or ' (the quote doubled stands for itself); letters may be
// lower case; rEw.d, rFw.d, rGw.d are r real fields. Malformed notation (also a count of
// zero, a real field wider than 48 columns, groups nested deeper than max_layout_depth) is
// a programming error of the caller and aborts with a message naming the notation.
Layout parse_layout(std::string_view notation);

// On output Iw writes an INTEGER value right-justified. A field and a value of different
// kinds (a REAL for Iw, an INTEGER or CHARACTER value for a real field, a REAL target for
// Iw, a real field reached on input while targets remain) are a programming error and
// abort. Values that remain when the rest of the layout from its restart point places none
// end the statement.
void write_with_layout(const Layout& layout, std::span<const Item> values, RecordSink& sink);
IoError read_with_layout(const Layout& layout, std::span<const Target> targets, RecordSource& source);

void write_list_directed(std::span<const Item> values, RecordSink& sink);
// The longest list-directed value (or part of a complex value) in bytes, its leading zeros
// not counted, so that reading keeps its memory flat on any input. A longer value is an input
// error: beyond the range (6100 for an INTEGER, 6104 for a REAL or a part of a COMPLEX) when
// it is a whole number to its end, else malformed (6101, 6102, 6506), said at once.
inline constexpr std::size_t list_value_limit = 1024;
IoError read_list_directed(std::span<const Target> targets, RecordSource& source);

}  // namespace nk
