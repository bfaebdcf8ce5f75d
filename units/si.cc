#include "units/si.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace nk {
namespace {

struct Prefix {
  std::string_view symbol;
  int power;
};

// Micro as the micro sign (U+00B5) or the Greek small letter mu (U+03BC), which look the same.
constexpr Prefix prefixes[] = {{"p", -12}, {"n", -9}, {"u", -6}, {"\u00b5", -6}, {"\u03bc", -6},
                               {"m", -3},  {"k", 3},  {"M", 6},  {"G", 9}};

// The number of a text that std::from_chars reads whole, with its decimal exponent moved by
// `power` (the prefix's), rounded once to T: the prefix scales the written decimal exactly, so
// "34.032G" is the T nearest 34.032e9 (a product by 1e9 in double, then a float from it, would
// round twice). A magnitude beyond T's range is an infinity, one below it a zero, whatever
// the prefix. nullopt when the text is not a number, or a NaN.
template <class T>
std::optional<T> scaled_number(std::string_view text, int power) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size() || (error != std::errc{} && error != std::errc::result_out_of_range))
    return std::nullopt;
  if (error == std::errc{}) {
    // "nan" is not a number, with a prefix after it or not ("nanM" would read as NaN mega).
    if (std::isnan(value)) return std::nullopt;
    if (power == 0 || value == 0 || std::isinf(value)) return value;
  }
  // A decimal form (from_chars read it whole): [-]digits[.digits][e[+-]digits]. Its mantissa,
  // its exponent, and where its first significant digit stands (the value is 0.d... times
  // 10^(lead + exponent)).
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min<std::int64_t>(10 * exponent + (c - '0'), std::int64_t{1} << 40);
    if (negative) exponent = -exponent;
  }
  exponent += power;
  std::int64_t lead = 0;
  bool significant = false, point = false;
  for (const char c : mantissa) {
    if (c == '.') {
      point = true;
    } else if (c != '-') {
      if (!significant && c != '0') significant = true;
      if (significant && !point) ++lead;
      if (!significant && point) --lead;
    }
  }
  std::string moved(mantissa);
  moved += 'e';
  moved += std::to_string(exponent);
  const auto [moved_end, moved_error] = std::from_chars(moved.data(), moved.data() + moved.size(), value);
  if (moved_error == std::errc::result_out_of_range) {
    const bool negative = mantissa.front() == '-';
    const T magnitude = lead + exponent > 0 ? std::numeric_limits<T>::infinity() : T{0};
    return negative ? -magnitude : magnitude;
  }
  if (moved_error != std::errc{} || moved_end != moved.data() + moved.size()) return std::nullopt;
  return value;
}

// The text without its prefix, and the prefix's power of ten.
std::string_view without_prefix(std::string_view text, int& power) {
  power = 0;
  for (const Prefix& p : prefixes) {
    if (text.size() > p.symbol.size() && text.substr(text.size() - p.symbol.size()) == p.symbol) {
      power = p.power;
      text.remove_suffix(p.symbol.size());
      break;
    }
  }
  return text;
}

constexpr std::string_view minus_sign = "\u2212";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ends_with_any_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(end[i]) != lower(suffix[i])) return false;
  }
  return true;
}

// The text of a value without its unit and the spaces around its prefix, its minus sign as
// '-': the form that parse_si reads ("−7 MHz" gives "-7M"). Spaces inside the number are
// kept (and make it no number).
std::string bare(std::string_view text, std::string_view unit) {
  text = trimmed(text);
  if (!unit.empty()) {
    // The unit's spellings, the longest first.
    std::string_view spellings[3] = {unit, {}, {}};
    if (unit == "\u03a9") spellings[0] = "ohm", spellings[1] = "\u03a9", spellings[2] = "\u2126";
    for (const std::string_view s : spellings)
      if (!s.empty() && text.size() > s.size() && ends_with_any_case(text, s)) {
        text = trimmed(text.substr(0, text.size() - s.size()));
        break;
      }
  }
  // A prefix after spaces: "7 M".
  std::string joined;
  if (const std::size_t space = text.find_last_of(" \t"); space != std::string_view::npos) {
    const std::string_view tail = text.substr(space + 1);
    for (const Prefix& p : prefixes)
      if (tail == p.symbol) {
        joined = std::string(trimmed(text.substr(0, space))) + std::string(tail);
        text = joined;
        break;
      }
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with(minus_sign)) {
      out += '-';
      i += minus_sign.size() - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string without_spaces(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with(minus_sign)) {
      out += '-';
      i += minus_sign.size() - 1;
    } else if (text[i] != ' ' && text[i] != '\t') {
      out += text[i];
    }
  }
  return out;
}

std::optional<double> parse_quantity(std::string_view text, std::string_view unit) {
  return parse_si(bare(text, unit));
}

std::optional<float> parse_quantity_float(std::string_view text, std::string_view unit) {
  return parse_si_float(bare(text, unit));
}

bool milli_doubt(std::string_view text, std::string_view unit) {
  if (unit != "Hz" && unit != "F") return false;
  const std::string b = bare(text, unit);
  return b.size() > 1 && b.back() == 'm' && parse_si(b).has_value();
}

std::optional<double> parse_decibels(std::string_view text) {
  std::string b = bare(text, "dB");
  // "dB" is written so; "40db" or "40DB" are not read as it.
  if (const std::string_view t = trimmed(text); t.size() >= 2 && ends_with_any_case(t, "dB") && !t.ends_with("dB"))
    return std::nullopt;
  if (b.empty() || b.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(b.data(), b.data() + b.size(), value);
  if (error != std::errc{} || end != b.data() + b.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parse_si(std::string_view text) {
  int power = 0;
  const std::string_view number = without_prefix(text, power);
  return scaled_number<double>(number, power);
}

std::optional<float> parse_si_float(std::string_view text) {
  int power = 0;
  const std::string_view number = without_prefix(text, power);
  return scaled_number<float>(number, power);
}

char* write_si(char* out, double x, std::string_view unit, int digits) {
  digits = std::clamp(digits, 1, si_digits_max);
  if (!std::isfinite(x)) {
    std::memcpy(out, "undefined", 9);
    return out + 9;
  }
  char* p = out;
  if (x == 0) {
    *p++ = '0';
  } else {
    // The digits rounded to `digits` figures by one std::to_chars in the exponent form (the
    // text of printf's %.*e): "-d.ddde-XX". Its exponent picks the prefix that puts the
    // mantissa in [1, 1000), and the same digits are placed around the point of that prefix.
    char buffer[si_digits_max + 16];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, digits - 1).ptr;
    const char* e = end - 1;
    while (*e != 'e') --e;
    int exponent = 0;
    for (const char* d = e + 2; d < end; ++d) exponent = 10 * exponent + (*d - '0');
    if (e[1] == '-') exponent = -exponent;
    const int group = exponent >= 0 ? exponent / 3 * 3 : -((-exponent + 2) / 3 * 3);
    if (group < -12 || group > 9) {
      p = std::copy(static_cast<const char*>(buffer), end, p);
    } else {
      const char* d = buffer;
      if (*d == '-') *p++ = *d++;
      // The digits without the point: the first, then those after the point.
      char figures[si_digits_max + 2];
      figures[0] = *d;
      const int after_first = digits - 1;
      if (after_first > 0) std::memcpy(figures + 1, d + 2, static_cast<std::size_t>(after_first));
      const int integer_digits = exponent - group + 1;  // 1 to 3
      for (int i = 0; i < integer_digits; ++i) *p++ = i < digits ? figures[i] : '0';
      if (digits > integer_digits) {
        *p++ = '.';
        const auto rest = static_cast<std::size_t>(digits - integer_digits);
        std::memcpy(p, figures + integer_digits, rest);
        p += rest;
      }
      static constexpr std::string_view names[] = {"p", "n", "µ", "m", "", "k", "M", "G"};
      const std::string_view symbol = names[(group + 12) / 3];
      *p++ = ' ';
      std::memcpy(p, symbol.data(), symbol.size());
      p += symbol.size();
      std::memcpy(p, unit.data(), unit.size());
      return p + unit.size();
    }
  }
  *p++ = ' ';
  std::memcpy(p, unit.data(), unit.size());
  return p + unit.size();
}

std::string format_si(double x, std::string_view unit, int digits) {
  char buffer[si_room + 64];
  if (unit.size() > 64) {
    std::string out(si_room + unit.size(), '\0');
    out.resize(static_cast<std::size_t>(write_si(out.data(), x, unit, digits) - out.data()));
    return out;
  }
  return std::string(buffer, write_si(buffer, x, unit, digits));
}

}  // namespace nk
