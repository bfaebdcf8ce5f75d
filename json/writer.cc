#include "json/writer.h"

#include "base/broken_invariant.h"

namespace nk::json {

char* Writer::put_string(char* p, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  *p++ = '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && c != '"' && c != '\\') {
      *p++ = c;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"':
      case '\\':
        *p++ = c;
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        p = put(p, "u00");
        *p++ = hex[u >> 4];
        *p++ = hex[u & 0xF];
    }
  }
  *p++ = '"';
  return p;
}

void append_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + Writer::string_room(text.size()));
  out.resize(static_cast<std::size_t>(Writer::put_string(out.data() + start, text) - out.data()));
}

Writer& Writer::escaped_key(std::string_view name) {
  flush();
  if (comma_) out_ += ',';
  append_string(out_, name);
  out_ += ':';
  comma_ = false;
  return *this;
}

Writer& Writer::escaped_value(std::string_view text) {
  flush();
  if (comma_) out_ += ',';
  append_string(out_, text);
  comma_ = depth_ > 0;
  return *this;
}

void Writer::closed_too_often() { broken_invariant("nk_json", "JSON closed more than it opened"); }

}  // namespace nk::json
