// The shortest decimal that reads back to the same float, written exactly as std::to_chars(first,
// last, float) writes it (the same digits, the same choice between fixed and exponent form), in
// about half its time (bench/json_bench.cc). bench/shortest_check compares the two texts on
// every float.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nk::json {

// The room that write_shortest needs at out: some beyond the longest text ("-1.17549435e-38",
// 15 chars), for writes of a fixed size.
inline constexpr std::size_t shortest_float_room = 32;

// Writes x at out (shortest_float_room chars of room); returns the end of the text. A
// non-finite x is written as std::to_chars writes it.
char* write_shortest(char* out, float x);

// The significant digits of a float's shortest decimal (of its magnitude), found ahead of its
// text: the first, the eight after it as chars in the order of memory ('0' past the last),
// their count and the decimal exponent of the first.
struct FloatDigits {
  std::uint64_t rest;
  char first;
  std::int8_t count;      // 1 to 9
  std::int16_t exponent;  // -45 to 38
};

// The digits of x[0] to x[n - 1] into out[0] to out[n - 1], several floats at a time in vector
// lanes where the processor has them. For zero and a non-finite x they mean nothing (the
// text comes from x alone).
void shortest_digits(const float* x, std::size_t n, FloatDigits* out);

// Writes x at out as write_shortest(out, x) does, from d, its digits by shortest_digits
// (defined in json/shortest_text.h, included below).
inline char* write_shortest(char* out, float x, const FloatDigits& d);

// The room that write_shortest needs at out for a double: some beyond the longest text
// ("-2.2250738585072014e-308", 24 chars), for writes of a fixed size.
inline constexpr std::size_t shortest_double_room = 48;

// Writes x at out (shortest_double_room chars of room) exactly as std::to_chars(first, last,
// double) writes it; returns the end of the text. bench/shortest_double_check compares the two.
char* write_shortest(char* out, double x);

}  // namespace nk::json

#include "json/shortest_text.h"  // IWYU pragma: export
