#include "parts/parse.h"

#include <charconv>
#include <cmath>
#include <string>

namespace nk::parts {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A plain decimal: digits with an optional fraction and an optional exponent (1.5, 1e1,
// 2.5E-3; no sign, "inf" or "nan"), finite as a double.
bool plain_decimal(std::string_view text, double& out) {
  std::size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != text.size()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(out);
}

bool plain_count(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

Outcome<Series> parse_series(std::string_view text) {
  if (const auto s = series_from_name(text)) return Outcome<Series>::ok(*s);
  return Outcome<Series>::fail("unknown series " + quoted(text) + ": expected E6, E12, E24, E48, E96, E192 or none");
}

Outcome<Tolerances> parse_tolerance(std::string_view text) {
  using Out = Outcome<Tolerances>;
  const std::string form = ": expected items such as C=2%,L=5%,Q=20%";
  if (text.empty()) return Out::fail("empty tolerance" + form);
  Tolerances t;
  bool seen[3] = {false, false, false};
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item.size() < 4 || item[1] != '=' || item.back() != '%')
      return Out::fail("malformed tolerance item " + quoted(item) + form);
    const char kind = item[0];
    const int slot = kind == 'C' ? 0 : kind == 'L' ? 1 : kind == 'Q' ? 2 : -1;
    if (slot < 0) return Out::fail("unknown tolerance kind " + quoted(item.substr(0, 1)) + ": expected C, L or Q");
    if (seen[slot]) return Out::fail(std::string("tolerance of ") + kind + " given twice");
    seen[slot] = true;
    const std::string_view number = item.substr(2, item.size() - 3);
    if (!number.empty() && number[0] == '-')
      return Out::fail("negative tolerance " + quoted(item) + ": a tolerance is at least 0 %");
    double percent = 0.0;
    if (!plain_decimal(number, percent)) return Out::fail("malformed tolerance value " + quoted(item) + form);
    if (percent >= 100.0) return Out::fail("tolerance " + quoted(item) + " is 100 % or more: it must be below 100 %");
    (slot == 0 ? t.C : slot == 1 ? t.L : t.Q) = percent / 100.0;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return Out::ok(t);
}

Outcome<std::uint64_t> parse_samples(std::string_view text) {
  std::uint64_t n = 0;
  if (!plain_count(text, n)) return Outcome<std::uint64_t>::fail("malformed number of samples " + quoted(text));
  if (n < 1 || n > max_samples)
    return Outcome<std::uint64_t>::fail("number of samples " + quoted(text) + " out of range: from 1 to 1000000000");
  return Outcome<std::uint64_t>::ok(n);
}

Outcome<std::uint64_t> parse_seed(std::string_view text) {
  std::uint64_t n = 0;
  if (!plain_count(text, n) || n > 0x7FFFFFFFFFFFFFFFull)
    return Outcome<std::uint64_t>::fail("malformed seed " + quoted(text) +
                                        ": expected a whole number from 0 to 2^63 - 1");
  return Outcome<std::uint64_t>::ok(n);
}

Outcome<Distribution> parse_distribution(std::string_view text) {
  if (text == "uniform") return Outcome<Distribution>::ok(Distribution::uniform);
  if (text == "normal") return Outcome<Distribution>::ok(Distribution::normal);
  return Outcome<Distribution>::fail("unknown distribution " + quoted(text) + ": expected uniform or normal");
}

Outcome<double> parse_vswr_max(std::string_view text) {
  double v = 0.0;
  if (!plain_decimal(text, v)) return Outcome<double>::fail("malformed VSWR limit " + quoted(text));
  if (v < 1.0) return Outcome<double>::fail("VSWR limit " + quoted(text) + " is below 1");
  return Outcome<double>::ok(v);
}

}  // namespace nk::parts
