// Designs the built-in example data set with C1 free and prints the circuit, KPD, the input
// match against RT, the stress at 1 W into the load and the worst current in L2 when the load
// has a VSWR of 2 and takes 1 W.
#include <cstdio>

#include "engine/engine.h"

int main() {
  const nk::DataSet data = nk::built_in_example();

  const nk::Design d = nk::design(data, {.order = 2, .c1 = nk::DesignChoices::C1::free});
  if (d.outcome.result != nk::DesignOutcome::Result::accepted) {
    std::printf("no design: %s\n", d.outcome.fault != nullptr ? d.outcome.fault : "KI2D not met");
    return 1;
  }

  const nk::ElementSet& e = d.outcome.elements;
  const struct {
    const char* name;
    float value;
  } elements[] = {{"L1", e.L1}, {"L2", e.L2}, {"L3", e.L3}, {"L4", e.L4}, {"L5", e.L5}, {"L6", e.L6},
                  {"C1", e.C1}, {"C2", e.C2}, {"C3", e.C3}, {"C4", e.C4}, {"C5", e.C5}, {"C6", e.C6}};
  std::printf("order %d, variant %d\n", d.order(), d.outcome.variant);
  for (const auto& element : elements) std::printf("%s = %.6g\n", element.name, double{element.value});
  std::printf("KPD = %.6g\n", double{d.outcome.KPD});

  const nk::InputMatch match = nk::input_match(d.outcome.at_W1.ZO1, data.RT);
  std::printf("VSWR at F1 against RT = %.6g\n", match.VSWR);

  const nk::Stress stress = nk::stress_at_power(d, 1.0);
  std::printf("at 1 W into RH: %.6g W from the generator, efficiency %.6g\n", stress.P_in, stress.efficiency);

  const nk::MismatchStress worst = nk::stress_under_mismatch(d, 1.0, 2.0);
  if (worst.I_L[1]) std::printf("I_L2 under VSWR 2 = %.6g\n", worst.I_L[1]->value);
  return 0;
}
