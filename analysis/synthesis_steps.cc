#include "analysis/synthesis_steps.h"

#include "analysis/variant_store.h"
#include "synthesis/third_order.h"

namespace nk {

FreeC1Start run_free_c1_start(RunState& state, Method method) {
  const DataSet& d = state.data;
  const FreeC1Start start = free_c1_start(d.F1, d.Q, d.RT, d.RH, method);
  state.W1 = start.W1.value();
  state.R0 = start.R0.value();
  state.SD = start.SD.value();
  return start;
}

const char* run_free_c1_design(RunState& state) {
  const DataSet& d = state.data;
  const FreeC1Design design = free_c1_design(d.RT, d.RH, state.W1, state.R0);
  state.elements.L2 = design.L2.value();
  state.elements.RL2 = design.RL2.value();
  state.elements.C1 = design.C1.value();
  state.kept_c1_current = false;  // C1 has changed
  return design.fault;
}

const char* run_free_c1_limit(RunState& state) {
  const FreeC1Limit limit = free_c1_limit(state.data.Q, state.data.RT);
  state.RO2S = limit.RO2S.value();
  state.RH2S = limit.RO2S.value();
  return limit.fault;
}

KeptC1Design run_kept_c1(RunState& state, Method method) {
  const DataSet& d = state.data;
  const KeptC1Design design = kept_c1(d.F1, d.Q, d.C1D, d.RT, d.RH, method);
  state.elements.C1 = design.C1.value();
  state.W1 = design.W1.value();
  state.R0 = design.R0.value();
  state.L2S = design.L2S.value();
  state.elements.L2 = design.L2.value();
  state.elements.RL2 = design.RL2.value();
  state.RH2S = design.RH2S.value();
  state.kept_c1_current = true;
  return design;
}

const char* run_variant(RunState& state, int n) {
  const DataSet& d = state.data;
  const VariantInputs inputs{d.RH, d.Q, d.B, state.W1, state.R0, state.RH2S, state.L2S};
  const VariantDesign design = design_variant(n, inputs);
  if (design.fault != nullptr) return design.fault;
  store_variant(design, state.elements);
  return nullptr;
}

}  // namespace nk
