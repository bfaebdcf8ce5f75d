#include "units/si.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace nk {
namespace {

struct Prefix {
  std::string_view symbol;
  int power;
};

// Micro as the micro sign (U+00B5) or the Greek small letter mu (U+03BC), which look the same.
constexpr Prefix prefixes[] = {{"p", -12}, {"n", -9}, {"u", -6}, {"\u00b5", -6}, {"\u03bc", -6},
                               {"m", -3},  {"k", 3},  {"M", 6},  {"G", 9}};

}  // namespace

std::optional<double> parse_si(std::string_view text) {
  int power = 0;
  for (const Prefix& p : prefixes) {
    if (text.size() > p.symbol.size() && text.substr(text.size() - p.symbol.size()) == p.symbol) {
      power = p.power;
      text.remove_suffix(p.symbol.size());
      break;
    }
  }
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // "nan" is not a number, with a prefix after it or not ("nanM" would read as NaN mega).
  if (std::isnan(value)) return std::nullopt;
  return power == 0 ? value : value * std::pow(10.0, power);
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
