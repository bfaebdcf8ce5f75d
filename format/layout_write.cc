// Output with a layout: values placed into the layout's fields, texts and blanks between
// them, records ended by / and at the layout's end, reversion when values remain.
#include <charconv>

#include "base/broken_invariant.h"
#include "format/edit_real_text.h"
#include "format/edit_record.h"
#include "format/format.h"
#include "format/layout_cursor.h"

namespace nk {
namespace {

// The values in order, a COMPLEX value taken as its real part and then its imaginary part.
class ValueCursor {
 public:
  explicit ValueCursor(std::span<const Item> values) : values_(values) {}
  bool done() const { return index_ == values_.size(); }
  const Item& item() const { return values_[index_]; }
  float real() const { return second_part_ ? values_[index_].im : values_[index_].re; }
  void advance() {
    if (values_[index_].kind == Item::Kind::complex && !second_part_) {
      second_part_ = true;
    } else {
      second_part_ = false;
      ++index_;
    }
  }

 private:
  std::span<const Item> values_;
  std::size_t index_ = 0;
  bool second_part_ = false;
};

// Right-justifies a text in w columns, or fills them with asterisks.
void place(RecordBuilder& record, std::string_view text, bool overflow, std::size_t w) {
  if (overflow || text.size() > w) {
    record.append_repeated('*', w);
  } else {
    record.add_pending(w - text.size());
    record.append(text);
  }
}

void write_field(RecordBuilder& record, const LayoutItem& field, const ValueCursor& value) {
  const Item& item = value.item();
  if (field.kind == LayoutItem::Kind::real_field) {
    if (item.kind != Item::Kind::real && item.kind != Item::Kind::complex)
      broken_invariant("nk_format", "layout output: a real field needs a REAL or COMPLEX value");
    // The text goes straight into the record.
    const RealText text = plan_real(value.real(), field.form, field.width, field.digits);
    if (text.overflow) {
      record.append_repeated('*', field.width);
    } else {
      record.add_pending(field.width - text.size);
      record.commit(put_real(text, record.reserve(text.size)));
    }
  } else {
    if (item.kind != Item::Kind::integer)
      broken_invariant("nk_format", "layout output: an integer field needs an INTEGER value");
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, item.integer).ptr;
    place(record, {text, static_cast<std::size_t>(end - text)}, false, field.width);
  }
}

}  // namespace

void write_with_layout(const Layout& layout, std::span<const Item> values, RecordSink& sink) {
  RecordBuilder record(sink);
  LayoutCursor cursor(layout);
  ValueCursor value(values);
  bool no_advance = false;      // a \ reached in finish state, nothing placed after it
  bool placed_in_pass = false;  // a value placed since the start or the last reversion
  for (;;) {
    const LayoutItem* item = cursor.next();
    if (item == nullptr) {
      if (!value.done() && layout.has_restart && placed_in_pass) {
        record.end_record(false);
        cursor.restart();
        placed_in_pass = false;
        continue;
      }
      record.end_record(no_advance);
      return;
    }
    switch (item->kind) {
      case LayoutItem::Kind::text:
        record.append(std::string_view(layout.texts).substr(item->text_offset, item->text_size));
        no_advance = false;
        break;
      case LayoutItem::Kind::blanks:
        record.add_pending(item->count);
        no_advance = false;
        break;
      case LayoutItem::Kind::slash:
        record.end_record(false);
        no_advance = false;
        break;
      case LayoutItem::Kind::no_advance:
        no_advance = value.done();
        break;
      case LayoutItem::Kind::real_field:
      case LayoutItem::Kind::integer_field:
        if (value.done()) {
          record.end_record(false);
          return;
        }
        write_field(record, *item, value);
        value.advance();
        placed_in_pass = true;
        break;
      case LayoutItem::Kind::group_open:
      case LayoutItem::Kind::group_close:
        break;  // handled by the cursor
    }
  }
}

}  // namespace nk
