// Values with SI prefixes, as engineers write them: "14M", "100p", "4.7u" or "4.7µ" in, and
// "4.84 µH", "470 nF", "1.00 MHz" out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nk {

// Reads a decimal number with an optional SI prefix right after it (p n u µ m k M G; `m` is
// milli, `M` mega). The whole text must be the number: no unit, no spaces. nullopt when it
// is not such a number.
std::optional<double> parse_si(std::string_view text);

// Writes x with three significant digits and the prefix that puts the mantissa in [1, 1000),
// then a space and the unit: 4.838e-6, "H" gives "4.84 µH"; 1e6, "Hz" gives "1.00 MHz".
// Zero gives "0 H"; values outside the prefixes p..G keep an exponent ("1.00e-15 F");
// a non-finite value gives "undefined". digits: 1 or more.
std::string format_si(double x, std::string_view unit, int digits = 3);

}  // namespace nk
