// The wasm build's log, log10 and hypot: those of the native library (glibc on x86-64 with
// fused multiply-adds, which is what it runs on this machine), linked in place of the C
// library's own so that the RF terms in double have the native bits.
//
// log is the C library's own algorithm (its table, __log_data) evaluated the way the native
// library's FMA build evaluates it: r = z * invc - 1 in one fused operation, and every
// product that feeds a sum fused with it (emulated exactly: glibc_math.h). musl's build for WebAssembly, without FMA,
// takes r from a second table instead, which differs in the last bit of about one log in 25,000.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "web/compat/glibc_math.h"

// The C library's table for log (musl, src/math/log_data.c), as its wasm build lays it out.
extern "C" const struct LogData {
  double ln2hi, ln2lo;
  double poly[5];    // A[0..4], the polynomial of log1p(r) - r
  double poly1[11];  // B[0..10], near 1
  struct {
    double invc, logc;
  } tab[128];
} __log_data;

namespace {

std::uint64_t bits_of(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

double from_bits(std::uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

double fused_log(double x) {
  const auto fma = nk_compat::exact_fma;
  const LogData& d = __log_data;
  const double* A = d.poly;
  const double* B = d.poly1;
  std::uint64_t ix = bits_of(x);
  const std::uint32_t top = static_cast<std::uint32_t>(ix >> 48);
  const std::uint64_t lo_near = bits_of(1.0 - 0x1p-4), hi_near = bits_of(1.0 + 0x1.09p-4);
  if (ix - lo_near < hi_near - lo_near) {
    // Close to 1: a polynomial in r = x - 1, with r^2/2 split for exactness.
    if (ix == bits_of(1.0)) return 0;
    const double r = x - 1.0, r2 = r * r, r3 = r * r2;
    const double p3 = fma(r3, B[10], fma(r2, B[9], fma(r, B[8], B[7])));
    const double p2 = fma(r3, p3, fma(r2, B[6], fma(r, B[5], B[4])));
    const double p1 = fma(r3, p2, fma(r2, B[3], fma(r, B[2], B[1])));
    const double w = r * 0x1p27;
    const double rhi = r + w - w;
    const double rlo = r - rhi;
    const double m = rhi * rhi;
    const double hi = fma(m, B[0], r);
    double lo = fma(m, B[0], r - hi);
    lo = fma(B[0] * rlo, rhi + r, lo);
    double y = fma(r3, p1, lo);
    y += hi;
    return y;
  }
  if (top - 0x0010 >= 0x7ff0 - 0x0010) {
    // Below 2^-1022, infinite or NaN.
    if (ix * 2 == 0) return -std::numeric_limits<double>::infinity();
    if (ix == bits_of(std::numeric_limits<double>::infinity())) return x;
    if ((top & 0x8000) || (top & 0x7ff0) == 0x7ff0) return std::numeric_limits<double>::quiet_NaN();
    ix = bits_of(x * 0x1p52);  // subnormal: normalise
    ix -= 52ULL << 52;
  }
  // x = 2^k z, z in [0x1.6p-1, 0x1.6p0), split into 128 intervals around c = 1/invc.
  const std::uint64_t off = 0x3fe6000000000000ULL;
  const std::uint64_t tmp = ix - off;
  const int i = static_cast<int>((tmp >> (52 - 7)) % 128);
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & 0xfffULL << 52);
  const double invc = d.tab[i].invc, logc = d.tab[i].logc, z = from_bits(iz);
  const double r = fma(z, invc, -1.0);
  const double kd = static_cast<double>(k);
  const double w = fma(kd, d.ln2hi, logc);
  const double hi = w + r;
  const double lo = fma(kd, d.ln2lo, w - hi + r);
  const double r2 = r * r;
  const double p = fma(r2, fma(r, A[4], A[3]), fma(r, A[2], A[1]));
  double t = fma(r2, A[0], lo);
  t = fma(r * r2, p, t);
  return t + hi;
}

}  // namespace

extern "C" double log(double x) { return fused_log(x); }
extern "C" double log10(double x) { return nk_compat::glibc_log10(x, fused_log); }
extern "C" double hypot(double x, double y) { return nk_compat::glibc_hypot(x, y); }
