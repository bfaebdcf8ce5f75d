#include "format/record_plan.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "format/edit_real_text.h"
#include "format/layout_cursor.h"

namespace nk {

// A field's float is found by its place in the bytes of the values.
static_assert(std::is_standard_layout_v<Item>);

std::optional<RecordPlan> RecordPlan::make(const Layout& layout, std::span<const Item> values) {
  RecordPlan plan;
  for (const Item& v : values) {
    if (v.kind != Item::Kind::real && v.kind != Item::Kind::complex) return std::nullopt;
    plan.kinds_.push_back(v.kind);
  }

  // The walk of write_with_layout, with the places of the fields in place of their texts.
  LayoutCursor cursor(layout);
  std::size_t index = 0;
  bool second_part = false;
  std::size_t pending = 0;      // blanks written only when a later byte follows in the record
  bool no_advance = false;      // a \ reached in finish state, nothing placed after it
  bool placed_in_pass = false;  // a value placed since the start or the last reversion
  const auto end_record = [&](bool mark) {
    plan.ends_.push_back({static_cast<std::uint32_t>(plan.bytes_.size()), mark});
    pending = 0;
  };
  const auto write_pending = [&] {
    plan.bytes_.append(pending, ' ');
    pending = 0;
  };
  for (;;) {
    const LayoutItem* item = cursor.next();
    const bool done = index == values.size();
    if (item == nullptr) {
      if (!done && layout.has_restart && placed_in_pass) {
        end_record(false);
        cursor.restart();
        placed_in_pass = false;
        continue;
      }
      end_record(no_advance);
      break;
    }
    switch (item->kind) {
      case LayoutItem::Kind::text:
        write_pending();
        plan.bytes_.append(std::string_view(layout.texts).substr(item->text_offset, item->text_size));
        no_advance = false;
        break;
      case LayoutItem::Kind::blanks:
        pending += item->count;
        no_advance = false;
        break;
      case LayoutItem::Kind::slash:
        end_record(false);
        no_advance = false;
        break;
      case LayoutItem::Kind::no_advance:
        no_advance = done;
        break;
      case LayoutItem::Kind::real_field: {
        if (done) {
          end_record(false);
          goto finished;
        }
        // Every field takes exactly its width: pending blanks and the text right-justified,
        // or asterisks after the pending blanks.
        write_pending();
        Slot slot;
        slot.offset = static_cast<std::uint32_t>(plan.bytes_.size());
        slot.part =
            static_cast<std::uint32_t>(index * sizeof(Item) + (second_part ? offsetof(Item, im) : offsetof(Item, re)));
        slot.form = item->form;
        slot.width = static_cast<std::uint8_t>(item->width);
        slot.digits = static_cast<std::uint8_t>(item->digits);
        slot.edit = field_editor(item->form, item->width, item->digits);
        plan.slots_.push_back(slot);
        plan.bytes_.append(item->width, ' ');
        if (values[index].kind == Item::Kind::complex && !second_part) {
          second_part = true;
        } else {
          second_part = false;
          ++index;
        }
        placed_in_pass = true;
        break;
      }
      case LayoutItem::Kind::integer_field:
        if (done) {
          end_record(false);
          goto finished;
        }
        return std::nullopt;  // an INTEGER field for a REAL value: write_with_layout reports it
      case LayoutItem::Kind::group_open:
      case LayoutItem::Kind::group_close:
        break;  // handled by the cursor
    }
  }
finished:
  return plan;
}

}  // namespace nk
