/*
 * Detects AVX2 together with FMA at run time.
 */
#include "numeric/cpu.h"

namespace nk::cpu {

bool wide_vectors() {
#if NK_WIDE_VECTORS
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#else
  // No wide builds to choose.
  return false;
#endif
}

}  // namespace nk::cpu
