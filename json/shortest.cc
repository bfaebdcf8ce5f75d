#include "json/shortest.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json/shortest_table.h"
#include "json/shortest_text.h"
#include "numeric/cpu.h"

namespace nk::json {
namespace {

using namespace shortest_detail;

// Bits 64 to 95 of g * cp (a 96-bit product), with the bits below folded into the last one.
inline std::uint32_t round_to_odd(std::uint64_t g, std::uint32_t cp) {
  // Bits 32 to 95 of the product; the 32 below do not reach them.
  const std::uint64_t middle = (g >> 32) * cp + (((g & 0xFFFFFFFF) * cp) >> 32);
  const auto y1 = static_cast<std::uint32_t>(middle >> 32);
  const auto y0 = static_cast<std::uint32_t>(middle);
  return y1 | static_cast<std::uint32_t>(y0 > 1);
}

// The shortest decimal in the rounding interval of c * 2^q, the closest to c * 2^q when there
// are several (ties to an even last digit), for both widths: the interval's ends and middle
// scaled by 10^k (k from q, its power from power_of(k); round_to_odd of the width's product),
// then two digits, one digit or none dropped. UInt holds the significand of the width.
template <typename UInt, typename Result, typename PowerOf>
[[gnu::always_inline]] inline Result in_interval(UInt c, int q, bool lower_closer, PowerOf power_of) {
  const bool even = (c & 1) == 0;
  const UInt cbl = 4 * c - 2 + static_cast<UInt>(lower_closer);
  const UInt cb = 4 * c;
  const UInt cbr = 4 * c + 2;
  const int k = lower_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
  const int h = q + floor_log2_pow10(-k) + 1;
  const auto& g = power_of(k);
  const UInt vbl = round_to_odd(g, cbl << h);
  const UInt vb = round_to_odd(g, cb << h);
  const UInt vbr = round_to_odd(g, cbr << h);
  const UInt lower = vbl + static_cast<UInt>(!even);
  const UInt upper = vbr - static_cast<UInt>(!even);
  const UInt s = vb / 4;
  if (s >= 10) {
    const UInt sp = s / 10;
    const bool up_inside = lower <= 40 * sp;
    const bool wp_inside = 40 * sp + 40 <= upper;
    if (up_inside != wp_inside) return {sp + static_cast<UInt>(wp_inside), k + 1};
  }
  const bool u_inside = lower <= 4 * s;
  const bool w_inside = 4 * s + 4 <= upper;
  if (u_inside != w_inside) return {s + static_cast<UInt>(w_inside), k};
  const UInt mid = 4 * s + 2;
  const bool round_up = vb > mid || (vb == mid && (s & 1) != 0);
  return {s + static_cast<UInt>(round_up), k};
}

// The shortest decimal in the rounding interval of a positive finite float, the closest to it
// when there are several (ties to an even last digit), from the interval's ends and middle
// scaled by a power of ten. bits: the float without its sign.
Decimal to_decimal_interval(std::uint32_t bits) {
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const auto biased = static_cast<int>(bits >> 23);
  std::uint32_t c;
  int q;
  if (biased != 0) {
    c = fraction | 0x800000;
    q = biased - 150;
    // A small integer is its own shortest decimal.
    if (q <= 0 && q > -24 && (c & ((1u << -q) - 1)) == 0) return {c >> -q, 0};
  } else {
    c = fraction;
    q = -149;
  }
  const bool lower_closer = fraction == 0 && biased > 1;
  return in_interval<std::uint32_t, Decimal>(c, q, lower_closer, [](int k) { return pow10_table[-k - pow10_min]; });
}

// The 96-bit product of x and y: bits 32 to 95, and bits 0 to 63.
inline std::uint64_t upper64_of_96(std::uint32_t x, std::uint64_t y) {
  return x * (y >> 32) + ((x * (y & 0xFFFFFFFF)) >> 32);
}
inline std::uint64_t lower64_of_96(std::uint32_t x, std::uint64_t y) { return x * y; }

// The same decimal for a normal float c * 2^q whose significand c is not a power of two (its
// rounding interval then centred on it), 2^-146 or more: from the one product of the interval's
// upper end with 10^k, k chosen so that the product has two digits more than the float needs
// at most. Those two digits are dropped when the result stays inside the interval (the
// remainder against the interval's width, deltai); otherwise one is dropped, rounded to the
// nearest, and the ends and ties are settled by the parities of the exact products.
[[gnu::always_inline]] inline Decimal to_decimal_fast(std::uint32_t c, int q) {
  const std::uint32_t two_fc = c << 1;
  const bool include = (c & 1) == 0;
  const int minus_k = floor_log10_pow2(q) - 1;
  const int k = -minus_k;
  // 10^k rounded up to 64 bits: the table's entry, one less where it is exact (10^0 to 10^27).
  const std::uint64_t cache = pow10_table[k - pow10_min] - static_cast<std::uint64_t>(k >= 0 && k <= 27);
  const int beta = q + floor_log2_pow10(k);
  const auto deltai = static_cast<std::uint32_t>(cache >> (63 - beta));
  const std::uint64_t r = upper64_of_96((two_fc | 1) << beta, cache);
  const auto zi = static_cast<std::uint32_t>(r >> 32);
  const bool z_is_integer = static_cast<std::uint32_t>(r) == 0;
  std::uint32_t significand = zi / 100;
  std::uint32_t rem = zi - 100 * significand;
  if (rem < deltai) {
    if (rem == 0 && z_is_integer && !include) {
      --significand;
      rem = 100;
      goto small;
    }
  } else if (rem > deltai) {
    goto small;
  } else {
    const std::uint64_t xr = lower64_of_96(two_fc - 1, cache);
    const bool x_parity = ((xr >> (64 - beta)) & 1) != 0;
    const bool x_is_integer = static_cast<std::uint32_t>(xr >> (32 - beta)) == 0;
    if (!(x_parity | (x_is_integer & include))) goto small;
  }
  return {significand, minus_k + 2};
small:
  significand *= 10;
  {
    const std::uint32_t dist = rem - (deltai / 2) + 5;
    const bool approx_y_parity = ((dist ^ 5) & 1) != 0;
    const bool divisible = dist % 10 == 0;
    significand += dist / 10;
    if (divisible) {
      const std::uint64_t yr = lower64_of_96(two_fc, cache);
      const bool y_parity = ((yr >> (64 - beta)) & 1) != 0;
      const bool y_is_integer = static_cast<std::uint32_t>(yr >> (32 - beta)) == 0;
      if (y_parity != approx_y_parity || (y_is_integer && (significand & 1) != 0)) --significand;
    }
  }
  return {significand, minus_k + 1};
}

// The shortest decimal of a positive finite float, the closest when there are several.
[[gnu::always_inline]] inline Decimal to_decimal(std::uint32_t bits) {
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const auto biased = static_cast<int>(bits >> 23);
  if (fraction == 0 || biased < 4) return to_decimal_interval(bits);
  const std::uint32_t c = fraction | 0x800000;
  const int q = biased - 150;
  // A small integer is its own shortest decimal.
  if (q <= 0 && q > -24 && (c & ((1u << -q) - 1)) == 0) return {c >> -q, 0};
  return to_decimal_fast(c, q);
}

constexpr std::uint32_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The count of digits of d, 1 to 9 here.
int digit_count(std::uint32_t d) {
  const int t = ((32 - std::countl_zero(d | 1)) * 1233) >> 12;  // floor(log10) or one less
  return t + static_cast<int>(d >= powers_of_ten[t]);
}

static_assert(std::endian::native == std::endian::little);

// The eight digits of r (below 10^8) as the bytes of a word, each byte the value 0 to 9 of one
// digit, the first digit in the lowest byte (first in memory). Each step splits every lane of
// the word in two by a multiplication and a shift: 10^4 into two 32-bit lanes, 100 into four
// 16-bit lanes, 10 into eight bytes.
std::uint64_t digit_bytes(std::uint32_t r) {
  const std::uint64_t high = (std::uint64_t{r} * 109951163) >> 40;  // r / 10^4
  std::uint64_t x = high | (r - high * 10000) << 32;
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
  x = hundreds | (x - hundreds * 100) << 16;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
  return tens | (x - tens * 10) << 8;
}

// The significant digits of a decimal without its trailing zeros, kept in registers (stored
// whole, never read back char by char).
[[gnu::always_inline]] inline FloatDigits digits_of(Decimal v) {
  const int n = digit_count(v.digits);
  const std::uint32_t aligned = v.digits * powers_of_ten[9 - n];  // 10^8 to 10^9 - 1
  const std::uint32_t first = aligned / 100000000;
  const std::uint64_t rest = digit_bytes(aligned - first * 100000000);
  // The trailing zeros are the zero bytes at the top of rest (all eight when rest is 0).
  const int count = 9 - std::countl_zero(rest) / 8;
  return {rest | 0x3030303030303030, static_cast<char>('0' + first), static_cast<std::int8_t>(count),
          static_cast<std::int16_t>(v.exponent + n - 1)};
}

}  // namespace

char* write_shortest(char* out, float x) {
  return shortest_detail::write_float(
      out, x, [](std::uint32_t bits) __attribute__((always_inline)) { return digits_of(to_decimal(bits)); });
}

Decimal shortest_detail::decimal_of(std::uint32_t bits) { return bits == 0 ? Decimal{0, 0} : to_decimal(bits); }

void shortest_digits(const float* x, std::size_t n, FloatDigits* out) {
#if NK_WIDE_VECTORS
  if (cpu::wide_vectors()) return shortest_detail::digits_wide(x, n, out);
#endif
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    bits &= 0x7FFFFFFF;
    out[i] = digits_of(bits == 0 || bits >= 0x7F800000 ? Decimal{1, 0} : to_decimal(bits));
  }
}

namespace {

// The doubles of 2^-100 up to 2^53 (the figures of a report: a reflection coefficient, a
// return loss, a VSWR) by the same way as the floats' interval above, with 128-bit powers of
// ten; std::to_chars writes the others. Their decimal exponents are -31 to 15 (two digits in
// the exponent form), and an integer among them is below 2^53, exact in its shortest digits.

// g(e) = floor(10^e * 2^(127 - floor(log2 10^e))) + 1 for e in [0, 49], as two halves.
struct Pow10Wide {
  std::uint64_t high, low;
};
constexpr Pow10Wide pow10_wide[] = {{0x8000000000000000, 0x0000000000000001}, {0xA000000000000000, 0x0000000000000001},
                                    {0xC800000000000000, 0x0000000000000001}, {0xFA00000000000000, 0x0000000000000001},
                                    {0x9C40000000000000, 0x0000000000000001}, {0xC350000000000000, 0x0000000000000001},
                                    {0xF424000000000000, 0x0000000000000001}, {0x9896800000000000, 0x0000000000000001},
                                    {0xBEBC200000000000, 0x0000000000000001}, {0xEE6B280000000000, 0x0000000000000001},
                                    {0x9502F90000000000, 0x0000000000000001}, {0xBA43B74000000000, 0x0000000000000001},
                                    {0xE8D4A51000000000, 0x0000000000000001}, {0x9184E72A00000000, 0x0000000000000001},
                                    {0xB5E620F480000000, 0x0000000000000001}, {0xE35FA931A0000000, 0x0000000000000001},
                                    {0x8E1BC9BF04000000, 0x0000000000000001}, {0xB1A2BC2EC5000000, 0x0000000000000001},
                                    {0xDE0B6B3A76400000, 0x0000000000000001}, {0x8AC7230489E80000, 0x0000000000000001},
                                    {0xAD78EBC5AC620000, 0x0000000000000001}, {0xD8D726B7177A8000, 0x0000000000000001},
                                    {0x878678326EAC9000, 0x0000000000000001}, {0xA968163F0A57B400, 0x0000000000000001},
                                    {0xD3C21BCECCEDA100, 0x0000000000000001}, {0x84595161401484A0, 0x0000000000000001},
                                    {0xA56FA5B99019A5C8, 0x0000000000000001}, {0xCECB8F27F4200F3A, 0x0000000000000001},
                                    {0x813F3978F8940984, 0x4000000000000001}, {0xA18F07D736B90BE5, 0x5000000000000001},
                                    {0xC9F2C9CD04674EDE, 0xA400000000000001}, {0xFC6F7C4045812296, 0x4D00000000000001},
                                    {0x9DC5ADA82B70B59D, 0xF020000000000001}, {0xC5371912364CE305, 0x6C28000000000001},
                                    {0xF684DF56C3E01BC6, 0xC732000000000001}, {0x9A130B963A6C115C, 0x3C7F400000000001},
                                    {0xC097CE7BC90715B3, 0x4B9F100000000001}, {0xF0BDC21ABB48DB20, 0x1E86D40000000001},
                                    {0x96769950B50D88F4, 0x1314448000000001}, {0xBC143FA4E250EB31, 0x17D955A000000001},
                                    {0xEB194F8E1AE525FD, 0x5DCFAB0800000001}, {0x92EFD1B8D0CF37BE, 0x5AA1CAE500000001},
                                    {0xB7ABC627050305AD, 0xF14A3D9E40000001}, {0xE596B7B0C643C719, 0x6D9CCD05D0000001},
                                    {0x8F7E32CE7BEA5C6F, 0xE4820023A2000001}, {0xB35DBF821AE4F38B, 0xDDA2802C8A800001},
                                    {0xE0352F62A19E306E, 0xD50B2037AD200001}, {0x8C213D9DA502DE45, 0x4526F422CC340001},
                                    {0xAF298D050E4395D6, 0x9670B12B7F410001}, {0xDAF3F04651D47B4C, 0x3C0CDD765F114001}};

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t powers_of_ten_wide[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000};

// Bits 128 to 191 of g * cp (a 192-bit product), with the bits below folded into the last one.
inline std::uint64_t round_to_odd(const Pow10Wide& g, std::uint64_t cp) {
  const u128 middle = static_cast<u128>(g.high) * cp + ((static_cast<u128>(g.low) * cp) >> 64);
  const auto y1 = static_cast<std::uint64_t>(middle >> 64);
  const auto y0 = static_cast<std::uint64_t>(middle);
  return y1 | static_cast<std::uint64_t>(y0 > 1);
}

struct WideDecimal {
  std::uint64_t digits;
  int exponent;  // the value is digits * 10^exponent
};

// The shortest decimal in the rounding interval of a positive double c * 2^q in that range,
// the closest to it when there are several (ties to an even last digit).
WideDecimal to_decimal_wide(std::uint64_t c, int q, bool lower_closer) {
  return in_interval<std::uint64_t, WideDecimal>(c, q, lower_closer,
                                                 [](int k) -> const Pow10Wide& { return pow10_wide[-k]; });
}

}  // namespace

char* write_shortest(char* out, double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFF;
  const auto biased = static_cast<int>(magnitude >> 52);
  if (biased < 1023 - 100 || biased > 1023 + 52) return std::to_chars(out, out + shortest_double_room, x).ptr;
  if (bits >> 63) *out++ = '-';
  const std::uint64_t fraction = magnitude & 0xFFFFFFFFFFFFF;
  WideDecimal v = to_decimal_wide(fraction | std::uint64_t{1} << 52, biased - 1075, fraction == 0);
  while (v.digits % 10 == 0) {
    v.digits /= 10;
    ++v.exponent;
  }
  // The digits (at most 17) right-aligned in 17 chars: one, then two words of eight; the
  // significant ones are the last n. Stored whole and moved by stores of a fixed size.
  const std::uint64_t high = v.digits / 100000000;
  const auto top = static_cast<std::uint32_t>(high / 100000000);
  char digits[17 + 24];
  digits[0] = static_cast<char>('0' + top);
  store(digits + 1,
        digit_bytes(static_cast<std::uint32_t>(high - std::uint64_t{top} * 100000000)) | 0x3030303030303030);
  store(digits + 9, digit_bytes(static_cast<std::uint32_t>(v.digits - high * 100000000)) | 0x3030303030303030);
  std::memset(digits + 17, '0', 24);
  const int t = ((64 - std::countl_zero(v.digits)) * 1233) >> 12;  // floor(log10) or one less
  const int n = t + static_cast<int>(v.digits >= powers_of_ten_wide[t]);
  const char* first = digits + 17 - n;
  const int e = v.exponent + n - 1;  // the decimal exponent of the first digit
  // The fixed form when it is not longer than the exponent form (two digits in the exponent).
  const int exponent_length = n + (n > 1 ? 1 : 0) + 4;
  const int fixed_length = e >= 0 ? (n <= e + 1 ? e + 1 : n + 1) : n + 1 - e;
  if (fixed_length <= exponent_length) {
    if (e < 0) {
      std::memcpy(out, "0.000", 5);  // 0.000ddd: at most three zeros after the point in this form
      std::memcpy(out + 1 - e, first, 24);
    } else {
      // The digits, zeros after them (an integer of up to 16 digits), and the point after e + 1
      // digits when more follow.
      std::memcpy(out, first, 24);
      if (n > e + 1) {
        out[e + 1] = '.';
        std::memcpy(out + e + 2, first + e + 1, 16);  // at most 16 digits after the point
      }
    }
    return out + fixed_length;
  }
  out[0] = *first;
  out[1] = '.';
  std::memcpy(out + 2, first + 1, 24);
  char* p = out + n + (n > 1 ? 1 : 0);
  const int a = e < 0 ? -e : e;
  p[0] = 'e';
  p[1] = e < 0 ? '-' : '+';
  std::memcpy(p + 2, two_digits + 2 * a, 2);
  return p + 4;
}

}  // namespace nk::json
