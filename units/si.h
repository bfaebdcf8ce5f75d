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
