// The records of a layout laid out once for the kinds of values it is written with. A layout
// whose values are REAL or COMPLEX makes records of a fixed shape: every field takes exactly
// its width (the text right-justified, or asterisks), the texts and blanks between fields do
// not depend on the values, and so every field has a fixed place in its record. A plan holds
// those records with the fields' places; writing it edits only the fields whose value changed
// since the plan was last written (bit for bit) and hands every record to the sink in one
// piece. The records are those of write_with_layout for the same layout and values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/edit_real_text.h"
#include "format/format.h"

namespace nk {

class RecordPlan {
 public:
  // The plan of a layout for values of the kinds given (their values do not matter), or
  // nothing when the layout or the values do not make fixed records: a value that is not REAL
  // or COMPLEX, an integer field, a field whose kind does not match its value.
  static std::optional<RecordPlan> make(const Layout& layout, std::span<const Item> values);

  // Whether the values have the count and the kinds the plan was made for.
  bool fits(std::span<const Item> values) const {
    if (values.size() != kinds_.size()) return false;
    const Item::Kind* kind = kinds_.data();
    for (const Item& v : values) {
      if (v.kind != *kind++) return false;
    }
    return true;
  }

  // Writes the records for the values, which must fit the plan.
  void write(std::span<const Item> values, RecordSink& sink) {
    char* const bytes = bytes_.data();
    const auto* const parts = reinterpret_cast<const unsigned char*>(values.data());
    for (Slot *slot = slots_.data(), *const last = slot + slots_.size(); slot != last; ++slot) {
      float value;
      std::memcpy(&value, parts + slot->part, sizeof value);
      const std::uint64_t mark = std::uint64_t{1} << 32 | std::bit_cast<std::uint32_t>(value);
      if (slot->last == mark) continue;  // the text in place is this value's
      slot->last = mark;
      slot->edit(value, slot->form, slot->width, slot->digits, bytes + slot->offset);
    }
    std::uint32_t start = 0;
    for (const End& end : ends_) {
      sink.put_record(std::string_view(bytes + start, end.offset - start), end.no_advance);
      start = end.offset;
    }
  }

 private:
  struct Slot {
    std::uint32_t offset = 0;  // of the field's first column in bytes_
    std::uint32_t part = 0;    // of the field's float (a value's re or im) in the values' bytes
    // The bits of the value the field was last edited with, above them a one; 0 before the
    // first write (so that one comparison tells whether the text in place is the value's).
    std::uint64_t last = 0;
    EditForm form = EditForm::E;
    std::uint8_t width = 0;
    std::uint8_t digits = 0;
    FieldEditor edit = nullptr;
  };
  struct End {
    std::uint32_t offset = 0;  // of the byte after the record in bytes_
    bool no_advance = false;
  };

  std::vector<Item::Kind> kinds_;
  std::vector<Slot> slots_;
  std::vector<End> ends_;
  std::string bytes_;  // the records one after another, fields as last edited
};

}  // namespace nk
