// Values with SI prefixes, as engineers write them: "14M", "100p", "4.7u" or "4.7µ" in, and
// "4.84 µH", "470 nF", "1.00 MHz" out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nk {

// Reads a decimal number with an optional SI prefix right after it (p n u µ m k M G; `m` is
// milli, `M` mega). The whole text must be the number: no unit, no spaces. The prefix moves
// the decimal exponent, so "34.032G" is exactly the number 34.032e9, rounded once. A
// magnitude beyond the range of double is an infinity, one below it a zero. nullopt when it
// is not such a number, or a NaN.
std::optional<double> parse_si(std::string_view text);
// The same number rounded once to single precision, as the data file's list-directed reader
// rounds a value (no double in between): the value of a quantity.
std::optional<float> parse_si_float(std::string_view text);

// A value as an engineer writes it in a field or an option: the number of parse_si, spaces
// around it and between the number and its prefix, "−" (U+2212) for the minus sign, and the
// quantity's unit after the prefix ("7 MHz", "1nF", "12.5 Ω", "4.7 µH", "0.02 S"): the unit
// in any case of its letters, the ohm as "Ω" (U+03A9 or U+2126) or "ohm". `unit` is the
// quantity's ("Hz", "F", "H", "Ω", "S", or "" for a pure number, which takes none). Every form
// that parse_si reads is read the same, to the same bits.
std::optional<double> parse_quantity(std::string_view text, std::string_view unit);
std::optional<float> parse_quantity_float(std::string_view text, std::string_view unit);
// Whether the prefix of such a value is milli where mega is the likely intent: "7m" or
// "7 mHz" for a frequency, "1m" for a capacitance (a millihertz or a millifarad is seldom
// meant; "M" is mega).
bool milli_doubt(std::string_view text, std::string_view unit);
// A level in dB: a number, spaces and "dB" after it or not, "−" for minus ("-40", "−40 dB",
// "40dB"); a finite double. nullopt for anything else.
std::optional<double> parse_decibels(std::string_view text);
// A list of values as written ("C = 5 %, L = −2%") without its spaces and with "−" as '-'
// ("C=5%,L=-2%"): for readers of such lists that take neither.
std::string without_spaces(std::string_view text);

// Writes x with three significant digits and the prefix that puts the mantissa in [1, 1000),
// then a space and the unit: 4.838e-6, "H" gives "4.84 µH"; 1e6, "Hz" gives "1.00 MHz".
// Zero gives "0 H"; values outside the prefixes p..G keep an exponent ("1.00e-15 F");
// a non-finite value gives "undefined". The figures are the digits of x itself rounded to
// `digits` (ties to even on its exact value). digits: 1 to si_digits_max (others are taken
// as the nearest of them).
std::string format_si(double x, std::string_view unit, int digits = 3);

// The most figures that format_si and write_si write.
inline constexpr int si_digits_max = 17;
// The room that write_si needs at out besides the unit's bytes.
inline constexpr std::size_t si_room = si_digits_max + 16;

// Writes the text of format_si(x, unit, digits) at out (si_room + unit.size() chars of room)
// and returns its end: for texts made of several values without a string for each.
char* write_si(char* out, double x, std::string_view unit, int digits = 3);

}  // namespace nk
