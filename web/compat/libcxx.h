// Where the C++ library of Debian's Emscripten (libc++ 13) lacks what the tree uses, or computes
// it differently from the native library (libstdc++ with GCC's libgcc): std::to_chars and
// std::from_chars on floating-point values, std::bit_cast, std::jthread, and the division of
// complex doubles.
// The wasm preset includes this header before every source file; with libstdc++ it adds nothing.
//
// to_chars(first, last, x) gives the shortest decimal that reads back to x (the one nearest
// to x among the shortest), written as printf's %f or %e would write it, whichever is shorter
// (%f on a tie): the same characters as libstdc++ writes natively; a float's by the tree's own
// writer (json/shortest.cc), so a program that writes one links nk_json. With
// chars_format::scientific alone it writes the same shortest digits in the exponent form, as
// libstdc++ does. from_chars accepts what
// the standard's general format accepts and rounds correctly (through the C library's strtod,
// which is exact).
#pragma once

#ifdef __cplusplus

#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <type_traits>

// std::jthread, which libc++ 13 lacks: a thread joined when it is destroyed (without the stop
// token, which the tree does not use). The page's module makes no thread; what uses one is
// built all the same.
#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_jthread)
namespace std {
class jthread {
 public:
  jthread() noexcept = default;
  template <class F, class... Args>
  explicit jthread(F&& f, Args&&... args) : thread_(std::forward<F>(f), std::forward<Args>(args)...) {}
  jthread(jthread&&) noexcept = default;
  jthread& operator=(jthread&& other) noexcept {
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~jthread() {
    if (thread_.joinable()) thread_.join();
  }
  bool joinable() const noexcept { return thread_.joinable(); }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};
}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#define NK_COMPAT_LIBCXX 1
#endif

// The replacements are compiled natively as well when a test asks for them, to be checked
// against the native library.
#if defined(NK_COMPAT_LIBCXX) || defined(NK_COMPAT_LIBCXX_TEST)
namespace nk::json {
char* write_shortest(char* out, float x);  // json/shortest.h
}  // namespace nk::json

namespace nk_compat {

// The digits of the shortest round-trip decimal of x (finite, above 0) and its exponent: x
// reads back from 0.d1d2...dn * 10^(exponent + 1), i.e. d1.d2...dn e exponent. The nearest p
// digits through the C library (whose printf, strtof and strtod are exact), the fewest p that
// read back.
template <class T>
inline int shortest_digits(T x, char (&digits)[24], int& exponent) {
  constexpr int max_digits = std::is_same_v<T, float> ? 9 : 17;
  auto reads_back = [x](const char* text) {
    if constexpr (std::is_same_v<T, float>)
      return std::strtof(text, nullptr) == x;
    else
      return std::strtod(text, nullptr) == x;
  };
  // Whether p digits read back, and if so those digits. Whenever p digits do, p + 1 do (every
  // p-digit decimal is one of p + 1 digits, and the nearest ones or their neighbours are tried),
  // so the fewest are found by halving the range of p.
  auto attempt = [&](int p) -> int {
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(x));
    // text: d[.ddd]e[+-]xx; the correctly rounded p digits.
    char mantissa[24];
    int n = 0;
    const char* c = text;
    for (; *c != 'e'; ++c)
      if (*c != '.') mantissa[n++] = *c;
    const int e = std::atoi(c + 1);
    auto try_digits = [&](const char* m, int count, int exp) {
      char candidate[48];
      std::snprintf(candidate, sizeof candidate, "%c.%.*se%d", m[0], count - 1, m + 1, exp);
      if (!reads_back(candidate)) return false;
      std::memcpy(digits, m, static_cast<std::size_t>(count));
      exponent = exp;
      return true;
    };
    if (try_digits(mantissa, n, e)) return n;
    // Near a power of two the interval that reads back is not centred on x: a neighbour of
    // the nearest p digits may read back when they do not.
    for (int step : {-1, +1}) {
      char m[24];
      std::memcpy(m, mantissa, static_cast<std::size_t>(n));
      int exp = e;
      int i = n - 1;
      if (step > 0) {
        while (i >= 0 && m[i] == '9') m[i--] = '0';
        if (i < 0) {
          m[0] = '1';
          for (int k = 1; k < n; ++k) m[k] = '0';
          ++exp;
        } else {
          ++m[i];
        }
      } else {
        while (i >= 0 && m[i] == '0') m[i--] = '9';
        if (i < 0) continue;
        --m[i];
        if (m[0] == '0') {
          if (n == 1) continue;
          std::memmove(m, m + 1, static_cast<std::size_t>(n - 1));
          m[n - 1] = '9';
          --exp;
        }
      }
      if (try_digits(m, n, exp)) return n;
    }
    return 0;
  };
  int fewest = 1, enough = max_digits;
  while (fewest < enough) {
    const int p = (fewest + enough) / 2;
    if (attempt(p) != 0)
      enough = p;
    else
      fewest = p + 1;
  }
  return attempt(enough);
}

// d1.d2...dn e[+-]XX, as %e writes the digits (at least two in the exponent), at out (40 chars of
// room); returns its length.
inline int exponent_form(const char* digits, int n, int e, char* out) {
  int length = 0;
  out[length++] = digits[0];
  if (n > 1) {
    out[length++] = '.';
    for (int i = 1; i < n; ++i) out[length++] = digits[i];
  }
  return length + std::snprintf(out + length, 40 - static_cast<std::size_t>(length), "e%c%02d", e < 0 ? '-' : '+',
                                e < 0 ? -e : e);
}

inline std::to_chars_result to_chars_shortest(char* first, char* last, double x) {
  char text[64];
  int length = 0;
  auto put = [&](char c) { text[length++] = c; };
  if (std::signbit(x)) {
    put('-');
    x = -x;
  }
  if (std::isnan(x)) {
    for (const char* s = "nan"; *s; ++s) put(*s);  // after its sign, as for the others
  } else if (std::isinf(x)) {
    for (const char* s = "inf"; *s; ++s) put(*s);
  } else if (x == 0) {
    put('0');
  } else {
    char digits[24];
    int e = 0;
    const int n = shortest_digits(x, digits, e);
    char fixed[64], scientific[40];
    int nf = 0;
    const int ns = exponent_form(digits, n, e, scientific);
    // %f form, when it is no longer than the %e form.
    const int fixed_length = e >= 0 ? (n > e + 1 ? n + 1 : e + 1) : n + 1 - e;
    if (fixed_length <= ns) {
      if (e >= 0) {
        if (n <= e + 1) {
          // An integer: %f writes its exact digits, not the shortest ones padded with zeros.
          nf = std::snprintf(fixed, sizeof fixed, "%.0f", x);
        } else {
          for (int i = 0; i <= e; ++i) fixed[nf++] = digits[i];
          fixed[nf++] = '.';
          for (int i = e + 1; i < n; ++i) fixed[nf++] = digits[i];
        }
      } else {
        fixed[nf++] = '0';
        fixed[nf++] = '.';
        for (int i = 0; i < -e - 1; ++i) fixed[nf++] = '0';
        for (int i = 0; i < n; ++i) fixed[nf++] = digits[i];
      }
      for (int i = 0; i < nf; ++i) put(fixed[i]);
    } else {
      for (int i = 0; i < ns; ++i) put(scientific[i]);
    }
  }
  if (last - first < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc{}};
}

// A float: json's shortest writer (json/shortest.cc), which writes libstdc++'s text for every
// float; a non-finite one as the double of the same value.
inline std::to_chars_result to_chars_shortest(char* first, char* last, float x) {
  if (!std::isfinite(x)) return to_chars_shortest(first, last, static_cast<double>(x));
  char text[32];  // json::shortest_float_room
  const char* end = nk::json::write_shortest(text, x);
  const std::ptrdiff_t length = end - text;
  if (last - first < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc{}};
}

// to_chars with a format and no precision: the shortest digits that read back, in that form.
// The tree asks for the exponent form alone (exports/spice.cc); the others are refused.
template <class T>
inline std::to_chars_result to_chars_shortest_in(char* first, char* last, T x, std::chars_format format) {
  if (format != std::chars_format::scientific) return {first, std::errc::not_supported};
  if (!std::isfinite(x)) return to_chars_shortest(first, last, static_cast<double>(x));
  char text[48];
  int length = 0;
  if (std::signbit(x)) {
    text[length++] = '-';
    x = -x;
  }
  if (x == 0) {
    std::memcpy(text + length, "0e+00", 5);
    length += 5;
  } else {
    char digits[24];
    int e = 0;
    const int n = shortest_digits(x, digits, e);
    length += exponent_form(digits, n, e, text + length);
  }
  if (last - first < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc{}};
}

// The general format: [-] digits [. digits] [(e|E) [+-] digits], or inf, infinity, nan.
template <class T>
inline std::from_chars_result from_chars_general(const char* first, const char* last, T& value) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  auto match_word = [&](const char* word) {
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if ((p[i] | 0x20) != word[i]) return false;
    return true;
  };
  const char* end = nullptr;
  bool nonzero = false, special = false;
  if (match_word("infinity") || match_word("inf") || match_word("nan")) {
    end = p + (match_word("infinity") ? 8 : 3);
    special = true;
  } else {
    const char* q = p;
    int count = 0;
    while (q < last && *q >= '0' && *q <= '9') nonzero |= *q++ != '0', ++count;
    if (q < last && *q == '.') {
      ++q;
      while (q < last && *q >= '0' && *q <= '9') nonzero |= *q++ != '0', ++count;
    }
    if (count == 0) return {first, std::errc::invalid_argument};
    if (q < last && (*q == 'e' || *q == 'E')) {
      const char* r = q + 1;
      if (r < last && (*r == '+' || *r == '-')) ++r;
      if (r < last && *r >= '0' && *r <= '9') {
        while (r < last && *r >= '0' && *r <= '9') ++r;
        q = r;
      }
    }
    end = q;
  }
  const std::size_t n = static_cast<std::size_t>(end - first);
  char stack[128];
  char* text = n < sizeof stack ? stack : static_cast<char*>(std::malloc(n + 1));
  std::memcpy(text, first, n);
  text[n] = '\0';
  T x;
  if constexpr (std::is_same_v<T, float>)
    x = std::strtof(text, nullptr);
  else if constexpr (std::is_same_v<T, double>)
    x = std::strtod(text, nullptr);
  else
    x = std::strtold(text, nullptr);
  if (text != stack) std::free(text);
  if (!special && (std::isinf(x) || (x == 0 && nonzero))) return {end, std::errc::result_out_of_range};
  value = x;
  return {end, std::errc{}};
}

// to_chars with a format and a precision: printf's %e, %f or %g, which round exactly.
template <class T>
inline std::to_chars_result to_chars_precision(char* first, char* last, T x, std::chars_format format, int precision) {
  const char* conversion = format == std::chars_format::scientific ? "%.*Le"
                     : format == std::chars_format::fixed    ? "%.*Lf"
                                                             : "%.*Lg";
  char text[512];
  const int n = std::snprintf(text, sizeof text, conversion, precision, static_cast<long double>(x));
  if (n < 0 || n >= static_cast<int>(sizeof text) || last - first < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(n));
  return {first + n, std::errc{}};
}

// The quotient of two complex doubles as GCC computes a / b (libgcc's __divdc3 of GCC 12:
// Smith's method, with scaling near the ends of the range and the recovery of infinities and
// zeros), so that the RF terms in double have the native bits. libc++ scales by a power of two
// and then divides by c^2 + d^2, which rounds differently.
inline std::complex<double> gcc_divide(double a, double b, double c, double d) {
  constexpr double RBIG = DBL_MAX / 2, RMIN = DBL_MIN, RMIN2 = DBL_EPSILON, RMINSCAL = 1 / DBL_EPSILON;
  constexpr double RMAX2 = RBIG * RMIN2;
  double x, y;
  auto scale = [&](double factor, bool divide) {
    if (divide) {
      a = a / factor, b = b / factor, c = c / factor, d = d / factor;
    } else {
      a = a * factor, b = b * factor, c = c * factor, d = d * factor;
    }
  };
  if (std::fabs(c) < std::fabs(d)) {
    if (std::fabs(d) >= RBIG) scale(2, true);
    // Small: scaled up (no overflow is possible below these limits).
    if (std::fabs(d) < RMIN2 || (std::fabs(a) < RMIN && std::fabs(b) < RMAX2 && std::fabs(d) < RMAX2) ||
        (std::fabs(b) < RMIN && std::fabs(a) < RMAX2 && std::fabs(d) < RMAX2))
      scale(RMINSCAL, false);
    const double ratio = c / d;
    const double denom = (c * ratio) + d;
    if (std::fabs(ratio) > RMIN) {
      x = ((a * ratio) + b) / denom;
      y = ((b * ratio) - a) / denom;
    } else {
      x = ((c * (a / d)) + b) / denom;
      y = ((c * (b / d)) - a) / denom;
    }
  } else {
    if (std::fabs(c) >= RBIG) scale(2, true);
    // Small: scaled up (no overflow is possible below these limits).
    if (std::fabs(c) < RMIN2 || (std::fabs(a) < RMIN && std::fabs(b) < RMAX2 && std::fabs(c) < RMAX2) ||
        (std::fabs(b) < RMIN && std::fabs(a) < RMAX2 && std::fabs(c) < RMAX2))
      scale(RMINSCAL, false);
    const double ratio = d / c;
    const double denom = (d * ratio) + c;
    if (std::fabs(ratio) > RMIN) {
      x = ((b * ratio) + a) / denom;
      y = (b - (a * ratio)) / denom;
    } else {
      x = (a + (d * (b / c))) / denom;
      y = (b - (d * (a / c))) / denom;
    }
  }
  if (std::isnan(x) && std::isnan(y)) {
    if (c == 0.0 && d == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
      x = std::copysign(std::numeric_limits<double>::infinity(), c) * a;
      y = std::copysign(std::numeric_limits<double>::infinity(), c) * b;
    } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
      a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
      b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
      x = std::numeric_limits<double>::infinity() * (a * c + b * d);
      y = std::numeric_limits<double>::infinity() * (b * c - a * d);
    } else if ((std::isinf(c) || std::isinf(d)) && std::isfinite(a) && std::isfinite(b)) {
      c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
      d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
      x = 0.0 * (a * c + b * d);
      y = 0.0 * (b * c - a * d);
    }
  }
  return {x, y};
}

}  // namespace nk_compat
#endif

#ifdef NK_COMPAT_LIBCXX
namespace std {
// Exact matches, so they are taken before libc++'s templates (found through the inline
// namespace's parent by argument-dependent lookup, also from within libc++'s /=).
inline complex<double> operator/(const complex<double>& x, const complex<double>& y) {
  return nk_compat::gcc_divide(x.real(), x.imag(), y.real(), y.imag());
}
inline complex<double> operator/(const double& x, const complex<double>& y) {
  return nk_compat::gcc_divide(x, 0.0, y.real(), y.imag());
}
inline to_chars_result to_chars(char* first, char* last, float x) {
  return nk_compat::to_chars_shortest(first, last, x);
}
inline to_chars_result to_chars(char* first, char* last, double x) {
  return nk_compat::to_chars_shortest(first, last, x);
}
inline to_chars_result to_chars(char* first, char* last, float x, chars_format f) {
  return nk_compat::to_chars_shortest_in(first, last, x, f);
}
inline to_chars_result to_chars(char* first, char* last, double x, chars_format f) {
  return nk_compat::to_chars_shortest_in(first, last, x, f);
}
inline to_chars_result to_chars(char* first, char* last, float x, chars_format f, int precision) {
  return nk_compat::to_chars_precision(first, last, x, f, precision);
}
inline to_chars_result to_chars(char* first, char* last, double x, chars_format f, int precision) {
  return nk_compat::to_chars_precision(first, last, x, f, precision);
}
inline to_chars_result to_chars(char* first, char* last, long double x, chars_format f, int precision) {
  return nk_compat::to_chars_precision(first, last, x, f, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, float& x) {
  return nk_compat::from_chars_general(first, last, x);
}
inline from_chars_result from_chars(const char* first, const char* last, double& x) {
  return nk_compat::from_chars_general(first, last, x);
}
inline from_chars_result from_chars(const char* first, const char* last, long double& x) {
  return nk_compat::from_chars_general(first, last, x);
}
}  // namespace std
#endif

#endif  // __cplusplus
