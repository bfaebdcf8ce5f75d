// The one check of the processor for the paths that are built twice: once for the baseline
// instruction set and once, in files of their own (nk_wide_sources, numeric/CMakeLists.txt), for
// processors with 256-bit vectors and fused multiply-add (AVX2 and FMA). Where the wide builds
// exist, the targets that have them are compiled with NK_WIDE_VECTORS=1, and a caller chooses:
//   #if NK_WIDE_VECTORS
//     if (cpu::wide_vectors()) return path_wide(...);
//   #endif
//     return path_portable(...);
// Both builds give the same stored values (docs/numerics.md), so the choice changes only speed.
#pragma once

namespace nk::cpu {

#if NK_WIDE_VECTORS
// True when this processor runs the wide builds (AVX2 and FMA). Inline: read where it is asked
// (an out-of-line call measured a fifth slower on a batch of nine ladders, by what it did to the
// caller's code around it).
inline bool wide_vectors() { return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0; }
#endif

}  // namespace nk::cpu
