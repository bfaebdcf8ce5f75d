#include "units/si.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nk {
namespace {

struct Prefix {
  std::string_view symbol;
  int power;
};

constexpr Prefix prefixes[] = {{"p", -12}, {"n", -9}, {"u", -6}, {"µ", -6}, {"m", -3}, {"k", 3}, {"M", 6}, {"G", 9}};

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
  return power == 0 ? value : value * std::pow(10.0, power);
}

std::string format_si(double x, std::string_view unit, int digits) {
  if (!std::isfinite(x)) return "undefined";
  // std::to_chars with a precision writes the text of printf's %.*e and %.*f, in a fraction of
  // its time.
  char buffer[64];
  std::string out;
  if (x == 0) {
    out = "0";
  } else {
    // The prefix that puts the mantissa, after rounding to `digits` figures, in [1, 1000).
    const int decimals = digits - 1;
    char* end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, decimals).ptr;
    const char* e = std::find(buffer, end, 'e');
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    int group = exponent >= 0 ? exponent / 3 * 3 : -((-exponent + 2) / 3 * 3);
    const char* symbol = nullptr;
    static constexpr const char* names[] = {"p", "n", "µ", "m", "", "k", "M", "G"};
    if (group >= -12 && group <= 9) symbol = names[(group + 12) / 3];
    if (symbol == nullptr) {
      out.assign(buffer, end);
    } else {
      const int integer_digits = exponent - group + 1;  // 1 to 3
      const int after_point = std::max(0, digits - integer_digits);
      end = std::to_chars(buffer, buffer + sizeof buffer, x / std::pow(10.0, group), std::chars_format::fixed,
                          after_point)
                .ptr;
      out.reserve(static_cast<std::size_t>(end - buffer) + 4 + unit.size());
      out.assign(buffer, end);
      out += ' ';
      out += symbol;
      out += unit;
      return out;
    }
  }
  out += ' ';
  out += unit;
  return out;
}

}  // namespace nk
