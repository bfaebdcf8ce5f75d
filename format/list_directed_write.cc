// List-directed output: every value in a width of its kind, a leading blank on every
// record, 79 columns of room after it, long texts cut and continued.
#include <charconv>
#include <cstring>

#include "format/edit_real_text.h"
#include "format/edit_record.h"
#include "format/format.h"

namespace nk {
namespace {

constexpr std::size_t record_room = 79;

// Widths of the numeric kinds.
constexpr std::size_t real_width = 15;
constexpr std::size_t integer_width = 11;
constexpr std::size_t complex_width = 33;

// The list-directed text of one real part; 15 asterisks for the overflow mark.
char* put_real(char* out, float value) { return edit_list_directed(value, out); }

class ListWriter {
 public:
  explicit ListWriter(RecordSink& sink) : record_(sink) { record_.add_pending(1); }

  void text(std::string_view bytes) {
    // A text is never moved to a new record; the part beyond the room goes on in the next.
    while (bytes.size() > room_) {
      if (room_ > 0) record_.append(bytes.substr(0, room_));
      bytes.remove_prefix(room_);
      new_record();
    }
    if (!bytes.empty()) record_.append(bytes);
    room_ -= bytes.size();
    after_number_ = false;
  }

  // A numeric text in its kind's width, plus the separating blank after another number.
  // The widest (34 columns) always fits a fresh record.
  void number(std::string_view bytes, std::size_t width) {
    if (after_number_) ++width;
    if (width >= room_) new_record();
    record_.add_pending(width - bytes.size());
    record_.append(bytes);
    room_ -= width;
    after_number_ = true;
  }

  void finish() { record_.end_record(false); }

 private:
  void new_record() {
    record_.end_record(false);
    record_.add_pending(1);
    room_ = record_room;
  }

  RecordBuilder record_;
  std::size_t room_ = record_room;
  bool after_number_ = false;  // the last value on this record was REAL, INTEGER or COMPLEX
};

}  // namespace

void write_list_directed(std::span<const Item> values, RecordSink& sink) {
  ListWriter writer(sink);
  char text[2 * real_width + 3];
  for (const Item& item : values) {
    switch (item.kind) {
      case Item::Kind::text:
        writer.text(item.text);
        break;
      case Item::Kind::real: {
        const char* end = put_real(text, item.re);
        writer.number({text, static_cast<std::size_t>(end - text)}, real_width);
        break;
      }
      case Item::Kind::integer: {
        const char* end = std::to_chars(text, text + sizeof text, item.integer).ptr;
        writer.number({text, static_cast<std::size_t>(end - text)}, integer_width);
        break;
      }
      case Item::Kind::complex: {
        char* p = text;
        *p++ = '(';
        p = put_real(p, item.re);
        *p++ = ',';
        p = put_real(p, item.im);
        *p++ = ')';
        writer.number({text, static_cast<std::size_t>(p - text)}, complex_width);
        break;
      }
    }
  }
  writer.finish();
}

}  // namespace nk
