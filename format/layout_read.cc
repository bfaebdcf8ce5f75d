// Input with a layout: INTEGER targets read from Iw fields, / and reversion move to the
// next record, nX skips columns.
#include <algorithm>
#include <cstdint>

#include "base/broken_invariant.h"
#include "format/format.h"
#include "format/layout_cursor.h"

namespace nk {
namespace {

int digit_value(int byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
  return 99;
}

// One integer field: at most w bytes, fewer when the record ends (the end is not consumed)
// or a comma comes (consumed, it ends the field). Blanks and tabs are ignored; the rest is
// an optional sign and decimal digits, or r#digits with 2 <= r <= 36. No bytes, or a lone
// sign, give 0.
IoError read_integer_field(RecordSource& source, unsigned width, std::int32_t& target) {
  enum class Phase { start, decimal, based } phase = Phase::start;
  bool negative = false;
  bool signed_value = false;
  int digits = 0;
  std::uint64_t magnitude = 0;  // saturates just above the largest magnitude
  std::uint64_t radix = 10;
  constexpr std::uint64_t beyond = std::uint64_t{1} << 32;
  for (unsigned column = 0; column < width; ++column) {
    const int byte = source.next_byte();
    if (byte == RecordSource::end_of_record || byte == ',') break;
    if (byte == ' ' || byte == '\t') continue;
    if (phase == Phase::start && (byte == '+' || byte == '-')) {
      negative = byte == '-';
      signed_value = true;
      phase = Phase::decimal;
      continue;
    }
    if (phase != Phase::based && byte == '#') {
      if (signed_value || digits == 0 || magnitude < 2 || magnitude > 36) return IoError::invalid_integer;
      radix = magnitude;
      magnitude = 0;
      digits = 0;
      phase = Phase::based;
      continue;
    }
    const int value = digit_value(byte);
    if (static_cast<std::uint64_t>(value) >= radix) return IoError::invalid_integer;
    if (phase == Phase::start) phase = Phase::decimal;
    magnitude = std::min(magnitude * radix + static_cast<std::uint64_t>(value), beyond);
    ++digits;
  }
  if (phase == Phase::based && digits == 0) return IoError::invalid_integer;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) return IoError::integer_overflow;
  target = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
  return IoError::none;
}

void skip_columns(RecordSource& source, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (source.next_byte() == RecordSource::end_of_record) return;
  }
}

}  // namespace

IoError read_with_layout(const Layout& layout, std::span<const Target> targets, RecordSource& source) {
  if (const IoError error = source.next_record(); error != IoError::none) return error;
  LayoutCursor cursor(layout);
  std::size_t next = 0;
  bool read_in_pass = false;  // a target set since the start or the last reversion
  for (;;) {
    const LayoutItem* item = cursor.next();
    if (item == nullptr) {
      if (next < targets.size() && layout.has_restart && read_in_pass) {
        if (const IoError error = source.next_record(); error != IoError::none) return error;
        cursor.restart();
        read_in_pass = false;
        continue;
      }
      return IoError::none;
    }
    switch (item->kind) {
      case LayoutItem::Kind::blanks:
        skip_columns(source, item->count);
        break;
      case LayoutItem::Kind::slash:
        if (const IoError error = source.next_record(); error != IoError::none) return error;
        break;
      case LayoutItem::Kind::integer_field: {
        if (next == targets.size()) return IoError::none;
        const Target& target = targets[next++];
        if (target.kind != Target::Kind::integer)
          broken_invariant("nk_format", "layout input: an integer field needs an INTEGER target");
        if (const IoError error = read_integer_field(source, item->width, *target.integer); error != IoError::none)
          return error;
        read_in_pass = true;
        break;
      }
      case LayoutItem::Kind::real_field:
        if (next == targets.size()) return IoError::none;
        broken_invariant("nk_format", "layout input: real fields are not read");
      case LayoutItem::Kind::text:
      case LayoutItem::Kind::no_advance:
      case LayoutItem::Kind::group_open:
      case LayoutItem::Kind::group_close:
        break;  // texts and \ do nothing on input; groups are handled by the cursor
    }
  }
}

}  // namespace nk
