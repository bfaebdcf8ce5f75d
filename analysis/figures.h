// The figures formed from one ladder evaluation: the efficiency KPD and the phase FAZA.
#pragma once

#include <span>

#include "analysis/ladder.h"
#include "numeric/rule.h"

namespace nk {

// KPD, from the real parts of the evaluation at W1: the shares of active power that pass
// arms 2, 4 and 6 on their way to the load.
float efficiency(const LadderResult& r, float RH);

// FAZA: the sum of the angles of the factors of KI, not reduced to one turn.
float phase(const LadderResult& r, float RH, Complex YG);

// FAZA of many evaluations with one load and generator (the rows of a table): FAZA[k] is
// phase(rows[k], RH, YG), bit for bit. FAZA holds at least rows.size() values.
void phases(std::span<const LadderResult> rows, float RH, Complex YG, std::span<float> FAZA);

}  // namespace nk

namespace nk::figure_paths {

// The two computations behind efficiency and phase: the extended one (the definition) and the
// fast one in double, which returns true when its bound proves the stored value equal to the
// extended one's (numeric/fast_path.h).
float efficiency_extended(const LadderResult& r, float RH);
bool efficiency_fast(const LadderResult& r, float RH, float& KPD);
float phase_extended(const LadderResult& r, float RH, Complex YG);
bool phase_fast(const LadderResult& r, float RH, Complex YG, float& FAZA);
// phase_fast with the baseline instruction set only (phase_fast takes 256-bit vectors where the
// processor has them; the bits are the same).
bool phase_fast_portable(const LadderResult& r, float RH, Complex YG, float& FAZA);

}  // namespace nk::figure_paths
