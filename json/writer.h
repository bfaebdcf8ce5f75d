// A streaming JSON writer: values are appended to a string as they come, commas and nesting
// are kept by the writer. Numbers are written as the shortest decimal that reads back to the
// same value of their type (floats and doubles by write_shortest, the text of std::to_chars);
// a non-finite number is written as null.
//
// The writer gathers its text in a buffer of its own and appends it to the string whenever the
// outermost value is complete, on flush() and when it is destroyed: the string holds every
// complete document written so far. The calls of one line of output are inline and write to
// the buffer, a member's key and number as one text.
#pragma once

#include <charconv>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "json/shortest.h"

namespace nk::json {

// Appends `text` as a JSON string literal, with the escapes JSON requires.
void append_string(std::string& out, std::string_view text);

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // What it holds goes to the string, but not while an exception (out of memory while the
  // text grew) leaves the writer: a second one from the destructor would end the process.
  ~Writer() {
    if (std::uncaught_exceptions() == exceptions_) flush();
  }

  Writer& begin_object() { return open('{'); }
  Writer& end_object() { return close('}'); }
  Writer& begin_array() { return open('['); }
  Writer& end_array() { return close(']'); }

  // The key of the next member of the current object.
  Writer& key(std::string_view name) {
    if (!plain(name)) return escaped_key(name);
    char* p = room(name.size() + 4);
    used_ = static_cast<std::size_t>(put_key(comma(p), name) - buffer_);
    comma_ = false;
    return *this;
  }

  Writer& value(float x) { return number(x); }
  Writer& value(double x) { return number(x); }
  Writer& value(std::int64_t x) { return number(x); }
  Writer& value(int x) { return number(static_cast<std::int64_t>(x)); }
  Writer& value(bool x) { return raw(x ? std::string_view("true") : std::string_view("false")); }
  Writer& value(std::string_view text) {
    if (!plain(text)) return escaped_value(text);
    char* p = room(text.size() + 3);
    p = comma(p);
    *p++ = '"';
    p = copy(p, text);
    *p++ = '"';
    done(p);
    return *this;
  }
  Writer& value(const char* text) { return text == nullptr ? null() : value(std::string_view(text)); }
  // A complex value as [re, im].
  template <typename T>
  Writer& value(std::complex<T> z) {
    return begin_array().value(z.real()).value(z.imag()).end_array();
  }
  Writer& null() { return raw("null"); }

  // key(name).value(x) in one call.
  template <typename T>
  Writer& member(std::string_view name, T x) {
    return key(name).value(x);
  }
  // A float member, written as one text.
  Writer& member(std::string_view name, float x) {
    if (!plain(name)) return escaped_key(name).value(x);
    char* p = room(name.size() + 4 + number_room);
    done(put_number(put_key(comma(p), name), x));
    return *this;
  }

  // A member [re, im] of two floats (a complex value), written as one text.
  Writer& member(std::string_view name, float re, float im) {
    if (!plain(name)) return escaped_key(name).begin_array().value(re).value(im).end_array();
    char* p = put_key(comma(room(name.size() + 7 + 2 * number_room)), name);
    *p++ = '[';
    p = put_number(p, re);
    *p++ = ',';
    p = put_number(p, im);
    *p++ = ']';
    done(p);
    return *this;
  }

  // JSON text made by `write(at) -> end` in place of a value (or, in an object, of one or more
  // members), at most `size` chars (well below the buffer's 4096): for the fixed parts of a
  // line, whose keys, brackets and numbers go in as one text (put() below). The writer adds
  // the comma before it; the text must be complete JSON at its place.
  template <typename Write>
  Writer& text(std::size_t size, Write&& write) {
    done(write(comma(room(size))));
    return *this;
  }

  // For text(): a literal as it is (its quotes and escapes written in it), a float or a double
  // as value() writes it (at most number_room chars).
  template <std::size_t N>
  static char* put(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
  }
  static char* put(char* p, float x) { return put_number(p, x); }
  // A float from its digits found ahead (json::shortest_digits), null when it is not finite.
  static char* put(char* p, float x, const FloatDigits& d) {
    if (!std::isfinite(x)) return put_null(p);
    return write_shortest(p, x, d);
  }
  static char* put(char* p, double x) { return put_number(p, x); }
  static constexpr std::size_t number_room = 48;  // a double, an integer or a float, signed
  // `text` as a JSON string literal with the escapes JSON requires, at most string_room of its
  // size chars; put_string of nullptr is null (as value() writes them).
  static constexpr std::size_t string_room(std::size_t size) { return 6 * size + 2; }
  static char* put_string(char* p, std::string_view text);
  static char* put_string(char* p, const char* text) {
    return text == nullptr ? put_null(p) : put_string(p, std::string_view(text));
  }

  // The nesting depth: 0 when every object and array is closed.
  int depth() const { return depth_; }

  // Appends what the writer holds to the string.
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  int exceptions_ = std::uncaught_exceptions();
  static constexpr std::size_t buffer_size = 4096;
  static_assert(number_room >= shortest_float_room && number_room >= shortest_double_room);
  static constexpr std::size_t plain_size = 256;

  // Text that goes into the buffer as it is: short, and needing no escape.
  static bool plain(std::string_view text) {
    if (text.size() > plain_size) return false;
    // Eight chars at a time: a byte below 0x20, a quote or a backslash sets the top bit of its
    // byte in `found` (the test of a zero byte, on the word, on it xor '"' and on it xor '\\').
    constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
    const auto test = [](std::uint64_t w) {
      const std::uint64_t q = w ^ (ones * '"'), b = w ^ (ones * '\\');
      return ((w - ones * 0x20) | (q - ones) | (b - ones)) & ~w & tops;
    };
    const char* p = text.data();
    std::size_t n = text.size();
    if (n < 8) {
      // A short text (a key) as one word of two overlapping loads, its bytes filled in with
      // letters where it has none: four and four bytes, or one, the middle and the last.
      std::uint64_t w = ones * 'a';
      if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = a | std::uint64_t{b} << 32;
      } else if (n > 0) {
        w = (w & ~std::uint64_t{0xFFFFFF}) | static_cast<unsigned char>(p[0]) |
            std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
            std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
      }
      return test(w) == 0;
    }
    std::uint64_t found = 0;
    for (; n >= 8; n -= 8, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      found |= test(w);
    }
    if (found != 0) return false;
    for (; n > 0; --n, ++p)
      if (static_cast<unsigned char>(*p) < 0x20 || *p == '"' || *p == '\\') return false;
    return true;
  }

  // Room for n more chars (n well below buffer_size), at the end of the buffer.
  char* room(std::size_t n) {
    if (used_ + n + 1 > buffer_size) flush();
    return buffer_ + used_;
  }

  // The comma before a value or a key, when one goes there (stored always, kept or not).
  char* comma(char* p) const {
    *p = ',';
    return p + static_cast<int>(comma_);
  }

  // The end of a value: the next one at this depth is after a comma; at depth 0 the document
  // is complete.
  void done(char* p) {
    used_ = static_cast<std::size_t>(p - buffer_);
    comma_ = depth_ > 0;
    if (depth_ == 0) flush();
  }

  // Copies t to p and returns its end: a short text (a key, a word) by a pair of overlapping
  // loads and stores of a fixed size in place of a call.
  static char* copy(char* p, std::string_view t) {
    const char* s = t.data();
    const std::size_t n = t.size();
    if (n > 16) {
      std::memcpy(p, s, n);
    } else if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(p, &a, 8);
      std::memcpy(p + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(p, &a, 4);
      std::memcpy(p + n - 4, &b, 4);
    } else if (n > 0) {
      const char a = s[0], b = s[n / 2], c = s[n - 1];
      p[0] = a;
      p[n / 2] = b;
      p[n - 1] = c;
    }
    return p + n;
  }

  static char* put_key(char* p, std::string_view text) {
    *p++ = '"';
    p = copy(p, text);
    *p++ = '"';
    *p++ = ':';
    return p;
  }

  template <typename T>
  static char* put_number(char* p, T x) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      if (!std::isfinite(x)) return put_null(p);
      return write_shortest(p, x);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(x)) return put_null(p);
      return std::to_chars(p, p + number_room, x).ptr;
    } else {
      return std::to_chars(p, p + number_room, x).ptr;
    }
  }

  static char* put_null(char* p) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }

  template <typename T>
  Writer& number(T x) {
    done(put_number(comma(room(number_room + 1)), x));
    return *this;
  }

  Writer& raw(std::string_view text) {
    done(copy(comma(room(text.size() + 1)), text));
    return *this;
  }

  Writer& open(char bracket) {
    char* p = comma(room(2));
    *p++ = bracket;
    used_ = static_cast<std::size_t>(p - buffer_);
    ++depth_;
    comma_ = false;
    return *this;
  }

  Writer& close(char bracket) {
    if (depth_ == 0) closed_too_often();
    char* p = room(1);
    *p++ = bracket;
    --depth_;
    done(p);
    return *this;
  }

  Writer& escaped_key(std::string_view name);
  Writer& escaped_value(std::string_view text);
  [[noreturn]] static void closed_too_often();

  std::string& out_;
  std::size_t used_ = 0;
  int depth_ = 0;
  bool comma_ = false;  // a value or a key has been written at this depth
  char buffer_[buffer_size];
};

}  // namespace nk::json
