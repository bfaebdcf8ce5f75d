// The replacements that the wasm build takes for what its C++ library lacks or computes
// differently, checked natively against the native library: every character of to_chars and
// from_chars, and every bit of the complex quotient.
#define NK_COMPAT_LIBCXX_TEST 1
#include "web/compat/glibc_math.h"
#include "web/compat/libcxx.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

template <class T>
std::string native_shortest(T x) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, x);
  return {text, r.ptr};
}

template <class T>
std::string compat_shortest(T x) {
  char text[64];
  const auto r = nk_compat::to_chars_shortest(text, text + sizeof text, x);
  EXPECT_EQ(r.ec, std::errc{});
  return {text, r.ptr};
}

// The shortest digits in the exponent form (to_chars with chars_format::scientific alone).
template <class T>
std::string native_scientific(T x) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  return {text, r.ptr};
}

template <class T>
std::string compat_scientific(T x) {
  char text[64];
  const auto r = nk_compat::to_chars_shortest_in(text, text + sizeof text, x, std::chars_format::scientific);
  EXPECT_EQ(r.ec, std::errc{});
  return {text, r.ptr};
}

// Values where the shortest form is hardest: powers of two (an interval not centred on x),
// the ends of the range, subnormals, and values whose %f and %e forms are of equal length.
template <class T, class Bits>
std::vector<T> edge_values() {
  std::vector<T> v = {0,
                      -T(0),
                      1,
                      -1,
                      T(0.1),
                      T(0.3),
                      T(1e6),
                      T(1e7),
                      T(123456),
                      T(1e-5),
                      T(1e-4),
                      T(1e16),
                      T(1e17),
                      T(2e22),
                      std::numeric_limits<T>::max(),
                      std::numeric_limits<T>::min(),
                      std::numeric_limits<T>::denorm_min(),
                      std::numeric_limits<T>::epsilon()};
  for (int e = std::numeric_limits<T>::min_exponent - std::numeric_limits<T>::digits;
       e < std::numeric_limits<T>::max_exponent; ++e) {
    const T p = std::ldexp(T(1), e);
    v.push_back(p);
    v.push_back(std::nextafter(p, T(0)));
    v.push_back(std::nextafter(p, std::numeric_limits<T>::infinity()));
  }
  for (int e = 0; e < 20; ++e) {
    const T d = std::pow(T(10), T(e));
    v.push_back(d);
    v.push_back(1 / d);
    v.push_back(d * T(1.5));
  }
  return v;
}

TEST(WebCompat, ShortestFloatIsTheNativeText) {
  for (float x : edge_values<float, std::uint32_t>()) ASSERT_EQ(compat_shortest(x), native_shortest(x)) << x;
  std::mt19937 g(7);
  for (int i = 0; i < 200000; ++i) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(g()));
    if (!std::isfinite(x)) continue;
    ASSERT_EQ(compat_shortest(x), native_shortest(x)) << std::bit_cast<std::uint32_t>(x);
  }
}

TEST(WebCompat, ShortestDoubleIsTheNativeText) {
  for (double x : edge_values<double, std::uint64_t>()) ASSERT_EQ(compat_shortest(x), native_shortest(x)) << x;
  std::mt19937_64 g(11);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::bit_cast<double>(static_cast<std::uint64_t>(g()));
    if (!std::isfinite(x)) continue;
    ASSERT_EQ(compat_shortest(x), native_shortest(x)) << std::bit_cast<std::uint64_t>(x);
  }
}

// Every edge value and random bits of both widths, and the non-finite values.
TEST(WebCompat, ShortestExponentFormIsTheNativeText) {
  for (float x : edge_values<float, std::uint32_t>()) ASSERT_EQ(compat_scientific(x), native_scientific(x)) << x;
  for (double x : edge_values<double, std::uint64_t>()) ASSERT_EQ(compat_scientific(x), native_scientific(x)) << x;
  std::mt19937_64 g(13);
  for (int i = 0; i < 50000; ++i) {
    const auto bits = static_cast<std::uint64_t>(g());
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    const double d = std::bit_cast<double>(bits);
    if (std::isfinite(f)) {
      ASSERT_EQ(compat_scientific(f), native_scientific(f)) << std::bit_cast<std::uint32_t>(f);
    }
    if (std::isfinite(d)) {
      ASSERT_EQ(compat_scientific(d), native_scientific(d)) << bits;
    }
  }
  for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(compat_scientific(x), native_scientific(x));
    EXPECT_EQ(compat_scientific(static_cast<float>(x)), native_scientific(static_cast<float>(x)));
  }
  char text[8];
  EXPECT_EQ(nk_compat::to_chars_shortest_in(text, text + sizeof text, 1.5, std::chars_format::fixed).ec,
            std::errc::not_supported);
}

TEST(WebCompat, NonFiniteShortest) {
  EXPECT_EQ(compat_shortest(std::numeric_limits<float>::infinity()),
            native_shortest(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(compat_shortest(-std::numeric_limits<double>::infinity()),
            native_shortest(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ(compat_shortest(std::numeric_limits<double>::quiet_NaN()),
            native_shortest(std::numeric_limits<double>::quiet_NaN()));
}

TEST(WebCompat, ScientificWithAPrecisionIsTheNativeText) {
  std::mt19937_64 g(3);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::bit_cast<double>(static_cast<std::uint64_t>(g()));
    if (!std::isfinite(x)) continue;
    for (const long double v : {static_cast<long double>(x), static_cast<long double>(x) / 3}) {
      char a[128], b[128];
      const auto ra = std::to_chars(a, a + sizeof a, v, std::chars_format::scientific, 15);
      const auto rb = nk_compat::to_chars_precision(b, b + sizeof b, v, std::chars_format::scientific, 15);
      ASSERT_EQ(std::string(a, ra.ptr), std::string(b, rb.ptr));
    }
  }
}

template <class T>
void expect_same_reading(const std::string& text) {
  T native = T(-7), compat = T(-7);
  const auto a = std::from_chars(text.data(), text.data() + text.size(), native);
  const auto b = nk_compat::from_chars_general(text.data(), text.data() + text.size(), compat);
  EXPECT_EQ(a.ec, b.ec) << "'" << text << "'";
  EXPECT_EQ(a.ptr - text.data(), b.ptr - text.data()) << "'" << text << "'";
  if (a.ec == std::errc{} && !std::isnan(native)) {
    EXPECT_EQ(native, compat) << "'" << text << "'";
  }
}

TEST(WebCompat, ReadingIsTheNativeReading) {
  const char* texts[] = {"1",
                         "-1",
                         "0",
                         "-0",
                         "0.1",
                         ".5",
                         "5.",
                         "1e5",
                         "1E-5",
                         "1e+5",
                         "2.5e",
                         "2.5e+",
                         "1e5x",
                         "12x",
                         "x",
                         "",
                         "-",
                         ".",
                         "e5",
                         "+1",
                         " 1",
                         "inf",
                         "-inf",
                         "Infinity",
                         "nan",
                         "1e999",
                         "-1e999",
                         "1e-999",
                         "3.4028235e38",
                         "3.4028236e38",
                         "1.17549435e-38",
                         "1.4e-45",
                         "0.000000000000000000000000000000000000000000001",
                         "123456789012345678901234567890",
                         "4.9406564584124654e-324",
                         "1.7976931348623157e308",
                         "0x1p3",
                         "1..2",
                         "--1"};
  for (const char* t : texts) {
    expect_same_reading<float>(t);
    expect_same_reading<double>(t);
  }
  std::mt19937 g(5);
  for (int i = 0; i < 30000; ++i) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(g()));
    if (!std::isfinite(x)) continue;
    expect_same_reading<float>(native_shortest(x));
    expect_same_reading<double>(native_shortest(x));
  }
}

TEST(WebCompat, ComplexQuotientHasTheNativeBits) {
  std::mt19937_64 g(13);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  std::uniform_int_distribution<int> near(-40, 40);
  auto value = [&](bool wide) {
    const int e = wide ? exponent(g) : near(g);
    switch (g() % 16) {
      case 0:
        return 0.0;
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return std::numeric_limits<double>::quiet_NaN();
      default:
        return std::ldexp(mantissa(g), e);
    }
  };
  for (int i = 0; i < 400000; ++i) {
    const bool wide = i % 2 == 0;
    const std::complex<double> a(value(wide), value(wide)), b(value(wide), value(wide));
    const std::complex<double> native = a / b;
    const std::complex<double> compat = nk_compat::gcc_divide(a.real(), a.imag(), b.real(), b.imag());
    for (const auto& [n, c] : {std::pair{native.real(), compat.real()}, std::pair{native.imag(), compat.imag()}}) {
      if (std::isnan(n)) {
        ASSERT_TRUE(std::isnan(c)) << a << " / " << b;
      } else {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(n), std::bit_cast<std::uint64_t>(c)) << a << " / " << b;
      }
    }
    const std::complex<double> real_over = a.real() / b;
    const std::complex<double> compat_real = nk_compat::gcc_divide(a.real(), 0.0, b.real(), b.imag());
    if (!std::isnan(real_over.real())) {
      ASSERT_EQ(real_over.real(), compat_real.real()) << a.real() << " / " << b;
    }
    if (!std::isnan(real_over.imag())) {
      ASSERT_EQ(real_over.imag(), compat_real.imag()) << a.real() << " / " << b;
    }
  }
}

double natural_log(double x) { return std::log(x); }

// Random bit patterns of every sign and size, and values of the sizes the RF terms meet.
TEST(WebCompat, HypotAndLog10HaveTheNativeBits) {
  std::mt19937_64 g(17);
  auto same = [](double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (int i = 0; i < 400000; ++i) {
    double x = std::bit_cast<double>(static_cast<std::uint64_t>(g()));
    double y = std::bit_cast<double>(static_cast<std::uint64_t>(g()));
    if (i % 2 == 0) {
      x = std::ldexp(static_cast<double>(g() >> 11) * 0x1p-53, static_cast<int>(g() % 80) - 60);
      y = std::ldexp(static_cast<double>(g() >> 11) * 0x1p-53, static_cast<int>(g() % 80) - 60);
    }
    ASSERT_TRUE(same(std::hypot(x, y), nk_compat::glibc_hypot(x, y))) << x << ", " << y;
    ASSERT_TRUE(same(std::log10(std::fabs(x)), nk_compat::glibc_log10(std::fabs(x), natural_log))) << x;
  }
  for (double x : {0.0, -0.0, 1.0, -1.0, 10.0, 1e-310, std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(same(std::log10(x), nk_compat::glibc_log10(x, natural_log))) << x;
    EXPECT_TRUE(same(std::hypot(x, 3.0), nk_compat::glibc_hypot(x, 3.0))) << x;
  }
  // Around the ends of the unscaled range (2^-459 and 2^511).
  for (int e : {-460, -459, -458, 510, 511, 512}) {
    for (int i = 0; i < 2000; ++i) {
      const double x = std::ldexp(1 + static_cast<double>(g() >> 11) * 0x1p-53, e);
      const double y = std::ldexp(1 + static_cast<double>(g() >> 11) * 0x1p-53, e - static_cast<int>(g() % 4));
      ASSERT_TRUE(same(std::hypot(x, y), nk_compat::glibc_hypot(x, y))) << x << ", " << y;
    }
  }
}

// The fused multiply-add from double operations against the native one: products that c
// cancels wholly or all but a few bits, sums that fall on or next to a tie (c about half an
// ulp of the product, or that less the product's low part: there the last rounding to odd counts),
// c far above and below the product, the ends of the range it handles itself and beyond.
TEST(WebCompat, ExactFmaIsTheFusedOperation) {
  std::mt19937_64 g(29);
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const auto of_size = [&g](int lowest, int span) {
    const double m = 1 + static_cast<double>(g() >> 11) * 0x1p-53;
    return std::ldexp(g() % 2 == 0 ? m : -m, lowest + static_cast<int>(g() % static_cast<std::uint64_t>(span)));
  };
  for (int i = 0; i < 1000000; ++i) {
    const bool far = i % 10 == 9;  // beyond 2^+-400 now and then
    const double a = far ? of_size(-1000, 2000) : of_size(-60, 120);
    const double b = of_size(-60, 120);
    double c = 0;
    switch (i % 6) {
      case 5: {  // the product's low part and c together a few ulps from a tie of the high part
        const double uh = a * b, half_ulp = std::ldexp(1.0, std::ilogb(uh) - 53);
        c = (g() % 2 == 0 ? half_ulp : -half_ulp) - std::fma(a, b, -uh);
        c = std::bit_cast<double>(bits(c) + g() % 5 - 2);
        break;
      }
      case 0:
        c = -(a * b);
        break;  // cancels
      case 1:
        c = std::bit_cast<double>(bits(-(a * b)) + g() % 9 - 4);
        break;  // nearly
      case 2:
        c = a * b * 0x1p-53 * static_cast<double>(static_cast<int>(g() % 7) - 3);
        break;  // ties
      case 3:
        c = of_size(-200, 400);
        break;  // any size
      default:
        c = i % 2 == 0 ? 0.0 : -0.0;
        break;  // a product
    }
    ASSERT_EQ(bits(nk_compat::exact_fma(a, b, c)), bits(std::fma(a, b, c))) << a << " " << b << " " << c;
  }
  const double inf = std::numeric_limits<double>::infinity(), big = std::numeric_limits<double>::max();
  const double cases[][3] = {
      {0.0, 1.0, -0.0},          {-0.0, 1.0, 0.0}, {1.0, 1.0, -1.0}, {big, 2.0, -big},
      {0x1p-1022, 0x1p-52, 0.0}, {inf, 0.0, 1.0},  {inf, 1.0, -inf}, {1.0 + 0x1p-52, 1.0 - 0x1p-53, -1.0}};
  for (const auto& c : cases) {
    const double want = std::fma(c[0], c[1], c[2]), got = nk_compat::exact_fma(c[0], c[1], c[2]);
    EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : bits(got) == bits(want)) << c[0] << " " << c[1] << " " << c[2];
  }
}

}  // namespace
