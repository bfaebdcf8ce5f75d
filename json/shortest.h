// The shortest decimal that reads back to the same float, written exactly as std::to_chars(first,
// last, float) writes it (the same digits, the same choice between fixed and exponent form), in
// about half its time (bench/json_bench.cc). bench/shortest_check compares the two texts on
// every float.
#pragma once

#include <cstddef>

namespace nk::json {

// The room that write_shortest needs at out: some beyond the longest text ("-1.17549435e-38",
// 15 chars), for writes of a fixed size.
inline constexpr std::size_t shortest_float_room = 32;

// Writes x at out (shortest_float_room chars of room); returns the end of the text. A
// non-finite x is written as std::to_chars writes it.
char* write_shortest(char* out, float x);

// The room that write_shortest needs at out for a double: some beyond the longest text
// ("-2.2250738585072014e-308", 24 chars), for writes of a fixed size.
inline constexpr std::size_t shortest_double_room = 48;

// Writes x at out (shortest_double_room chars of room) exactly as std::to_chars(first, last,
// double) writes it; returns the end of the text. bench/shortest_double_check compares the two.
char* write_shortest(char* out, double x);

}  // namespace nk::json
