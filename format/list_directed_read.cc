// List-directed input: values separated by blanks, commas and record ends, nulls, repeats
// r*c and r*, the slash, INTEGER, REAL and COMPLEX targets.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "format/format.h"
#include "format/list_directed_number.h"

namespace nk {
namespace {

constexpr int end_of_record = RecordSource::end_of_record;

bool is_blank(int byte) { return byte == ' ' || byte == '\t'; }
bool ends_value(int byte) { return is_blank(byte) || byte == ',' || byte == '/' || byte == end_of_record; }
bool ends_part(int byte) { return is_blank(byte) || byte == ',' || byte == ')' || byte == end_of_record; }
// The bytes that a value's bytes are read up to in one run: every byte that ends a value or a
// part, or that lex looks at apart (the parenthesis of a complex value, the star of a repeat).
bool stops_run(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '(' || c == ')' || c == '*'; }

// The bytes of the statement's records, one byte of look-ahead, record ends crossed only
// on demand (so nothing is read beyond the last value that a target needs). The bytes that
// the source holds in one piece are read in place, and taken from it when they are used up
// or the statement ends; the look-ahead of a byte read in place leaves it with the source.
class Input {
 public:
  explicit Input(RecordSource& source) : source_(source) {}
  ~Input() { source_.take_held(static_cast<std::size_t>(next_ - begin_)); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  int peek() {
    if (have_) return byte_;
    if (next_ == end_ && !told_nothing_) refill();
    if (next_ != end_) return static_cast<unsigned char>(*next_);
    byte_ = source_.next_byte();
    have_ = true;
    return byte_;
  }
  // Takes the bytes read in place from the next one on up to the first blank, comma, slash,
  // parenthesis or star (none when the look-ahead is a byte read from the source).
  std::string_view take_run() {
    if (have_ || next_ == end_) return {};
    const char* p = next_;
    while (p != end_ && !stops_run(*p)) ++p;
    const std::string_view run(next_, static_cast<std::size_t>(p - next_));
    next_ = p;
    return run;
  }

  // Takes the byte that peek returned (never the end of a record).
  void consume() {
    if (have_) {
      have_ = false;
    } else {
      ++next_;
    }
  }

  // Skips blanks and record ends; end_of_file when the records run out.
  IoError skip_blanks() {
    for (;;) {
      const int byte = peek();
      if (is_blank(byte)) {
        consume();
      } else if (byte == end_of_record) {
        have_ = false;
        told_nothing_ = false;  // the next record may be held in one piece
        if (const IoError error = source_.next_record(); error != IoError::none) return error;
      } else {
        return IoError::none;
      }
    }
  }

 private:
  // Takes the bytes read in place and looks at what the source holds next. Where it holds
  // nothing, the rest of the record is read byte by byte (a source that never tells is asked
  // once a record).
  void refill() {
    source_.take_held(static_cast<std::size_t>(next_ - begin_));
    const std::string_view held = source_.held_bytes();
    begin_ = next_ = held.data();
    end_ = held.data() + held.size();
    told_nothing_ = held.empty();
  }

  RecordSource& source_;
  int byte_ = 0;
  bool have_ = false;
  const char* begin_ = nullptr;  // the bytes held in place, those before next_ used
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool told_nothing_ = false;  // the source held no bytes of this record when last asked
};

// The bytes of one value: in place up to a length that values have, in a string beyond it,
// up to list_value_limit; a longer value is not kept (overlong), so memory stays flat.
class Word {
 public:
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  bool overlong() const { return size_ > list_value_limit; }
  // A sign and digits that begin with one from 1 to 9: when the value goes on in digits
  // beyond the limit, it is at least 10^1024.
  bool huge_whole_number() const {
    const std::string_view v = view();
    std::size_t i = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    if (i >= v.size() || v[i] < '1' || v[i] > '9') return false;
    for (; i < v.size(); ++i)
      if (v[i] < '0' || v[i] > '9') return false;
    return true;
  }
  void push_back(char c) {
    // A digit after a leading zero takes its place (the zeros before a number add nothing).
    if (c >= '0' && c <= '9' && (size_ == 1 || (size_ == 2 && (small_[0] == '+' || small_[0] == '-'))) &&
        small_[size_ - 1] == '0') {
      small_[size_ - 1] = c;
      return;
    }
    if (size_ >= list_value_limit) {
      size_ = list_value_limit + 1;
      return;
    }
    if (size_ < sizeof small_) {
      small_[size_] = c;
    } else {
      if (size_ == sizeof small_) large_.assign(small_, size_);
      large_.push_back(c);
    }
    ++size_;
  }
  void append(std::string_view bytes) {
    // The start of a number byte by byte, as push_back drops its leading zeros, until a byte
    // settles it; the same word whether the bytes come one at a time or in pieces.
    while (!bytes.empty() && !settled()) {
      push_back(bytes.front());
      bytes.remove_prefix(1);
    }
    if (bytes.empty()) return;
    if (size_ <= sizeof small_ && bytes.size() <= sizeof small_ - size_) {
      std::memcpy(small_ + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
      return;
    }
    for (const char c : bytes) {
      push_back(c);
      if (overlong()) return;
    }
  }
  // No byte appended now can take a leading zero's place: the word is not empty, a sign, a
  // zero, or a sign and a zero.
  bool settled() const {
    if (size_ >= 3) return true;
    if (size_ == 0) return false;
    const bool sign = small_[0] == '+' || small_[0] == '-';
    if (size_ == 1) return !sign && small_[0] != '0';
    return !(sign && small_[1] == '0');
  }
  std::string_view view() const {
    return size_ <= sizeof small_ ? std::string_view(small_, size_) : std::string_view(large_);
  }

 private:
  std::size_t size_ = 0;
  char small_[48];
  std::string large_;
};

class ListReader {
 public:
  explicit ListReader(RecordSource& source) : input_(source) {}

  // Sets one target from the next value; a null keeps it. `ended` is set by a slash.
  IoError fill(const Target& target, bool& ended) {
    if (copies_left_ == 0) {
      if (const IoError error = lex(target.kind); error != IoError::none) return error;
      if (kind_ == Kind::slash) {
        ended = true;
        return IoError::none;
      }
    }
    --copies_left_;
    switch (kind_) {
      case Kind::null:
      case Kind::slash:
        return IoError::none;
      case Kind::complex:
        if (target.kind != Target::Kind::complex) return IoError::wrong_kind;
        *target.re = re_;
        *target.im = im_;
        return IoError::none;
      case Kind::word:
        switch (target.kind) {
          case Target::Kind::integer:
            return parse_list_integer(word_.view(), *target.integer);
          case Target::Kind::real:
            return parse_list_real(word_.view(), *target.re);
          case Target::Kind::complex:
            return IoError::wrong_kind;
        }
    }
    return IoError::none;
  }

 private:
  enum class Kind : unsigned char { null, word, complex, slash };

  // The next value (with its repeat count), a null, or the slash.
  IoError lex(Target::Kind target) {
    if (const IoError error = input_.skip_blanks(); error != IoError::none) return error;
    if (after_value_ && input_.peek() == ',') {
      // The comma that separates the previous value from this one.
      input_.consume();
      after_value_ = false;
      if (const IoError error = input_.skip_blanks(); error != IoError::none) return error;
    }
    copies_left_ = 1;
    const int first = input_.peek();
    if (first == '/') {
      input_.consume();
      kind_ = Kind::slash;
      return IoError::none;
    }
    if (first == ',') {
      // A comma with no value since the previous one (or at the start): a null.
      input_.consume();
      kind_ = Kind::null;
      after_value_ = false;
      return IoError::none;
    }
    after_value_ = true;

    word_.clear();
    bool repeated = false;
    word_.append(input_.take_run());  // the bytes held in place up to the first one that matters
    for (int byte = input_.peek(); !ends_value(byte); byte = input_.peek()) {
      if (word_.overlong()) return overlong_value(target, ends_value);
      if (byte == '(' && word_.empty()) {
        if (target != Target::Kind::complex) return IoError::wrong_kind;
        kind_ = Kind::complex;
        return lex_complex();
      }
      input_.consume();
      if (byte == '*' && !repeated) {
        repeated = true;
        if (const IoError error = take_repeat_count(); error != IoError::none) return error;
        word_.clear();
        continue;
      }
      word_.push_back(static_cast<char>(byte));
    }
    if (word_.overlong()) return overlong_value(target, ends_value);
    // "r*" followed by a separator stands for r nulls.
    kind_ = word_.empty() ? Kind::null : Kind::word;
    return IoError::none;
  }

  // A value longer than list_value_limit, which is not kept: a number that goes on in digits
  // to its end is beyond the range of its target (read on without keeping them), anything
  // else is malformed, said at its first byte that is not a digit (the rest may never end).
  IoError overlong_value(Target::Kind target, bool (*ends)(int)) {
    bool huge = word_.huge_whole_number();
    for (int byte = input_.peek(); huge && !ends(byte); byte = input_.peek()) {
      huge = byte >= '0' && byte <= '9';
      input_.consume();
    }
    switch (target) {
      case Target::Kind::integer:
        return huge ? IoError::integer_overflow : IoError::invalid_integer;
      case Target::Kind::real:
        return huge ? IoError::real_out_of_range : IoError::invalid_real;
      case Target::Kind::complex:
        return huge ? IoError::real_out_of_range : IoError::invalid_complex;
    }
    return IoError::invalid_real;
  }

  // The repeat count r of r*c or r*, from the bytes read before the star.
  IoError take_repeat_count() {
    if (word_.empty()) return IoError::bad_repeat_count;
    std::uint64_t count = 0;
    for (const char c : word_.view()) {
      if (c < '0' || c > '9') return IoError::bad_repeat_count;
      if (count < (std::uint64_t{1} << 32)) count = count * 10 + static_cast<unsigned>(c - '0');
    }
    if (count == 0) return IoError::zero_repeat_count;
    copies_left_ = count;
    return IoError::none;
  }

  // "(" real part "," imaginary part ")", blanks and record ends around the parts.
  IoError lex_complex() {
    input_.consume();  // (
    if (const IoError error = lex_part(re_); error != IoError::none) return error;
    if (input_.peek() != ',') return IoError::invalid_complex;
    input_.consume();
    if (const IoError error = lex_part(im_); error != IoError::none) return error;
    if (input_.peek() != ')') return IoError::invalid_complex;
    input_.consume();
    if (!ends_value(input_.peek())) return IoError::invalid_complex;
    return IoError::none;
  }

  // One part with the blanks and record ends around it.
  IoError lex_part(float& part) {
    if (const IoError error = input_.skip_blanks(); error != IoError::none) return error;
    word_.clear();
    word_.append(input_.take_run());
    for (int byte = input_.peek(); !ends_part(byte); byte = input_.peek()) {
      if (word_.overlong()) return overlong_value(Target::Kind::complex, ends_part);
      word_.push_back(static_cast<char>(byte));
      input_.consume();
    }
    if (word_.overlong()) return overlong_value(Target::Kind::complex, ends_part);
    const IoError error = parse_list_real(word_.view(), part);
    if (error == IoError::real_out_of_range) return error;
    if (error != IoError::none) return IoError::invalid_complex;
    return input_.skip_blanks();
  }

  Input input_;
  Kind kind_ = Kind::null;
  std::uint64_t copies_left_ = 0;
  bool after_value_ = false;  // a value was read and the comma after it not yet
  Word word_;
  float re_ = 0.0f;
  float im_ = 0.0f;
};

}  // namespace

IoError read_list_directed(std::span<const Target> targets, RecordSource& source) {
  if (const IoError error = source.next_record(); error != IoError::none) return error;
  ListReader reader(source);
  for (const Target& target : targets) {
    bool ended = false;
    if (const IoError error = reader.fill(target, ended); error != IoError::none) return error;
    if (ended) break;
  }
  return IoError::none;
}

}  // namespace nk
