#include "synthesis/second_order.h"

#include <cmath>
#include <numbers>

// Every quantity is a Single (stored once, by FaultWatch::keep) or an ext (a value before its
// rounding), so each expression is evaluated in extended precision from the stored values.

namespace nk {
namespace {

// W1 = F1 * 2pi and R0 = (F1 * 2pi) / Q, the product before rounding.
struct DesignFrequency {
  Single W1, R0;
};
DesignFrequency design_frequency(Single F1, Single Q, Method method, FaultWatch& watch) {
  const ext W1_x = F1 * two_pi_of(method);
  const Single W1 = watch.keep("W1", W1_x);
  return {W1, watch.keep("R0", W1_x / Q)};
}

// (RT * R0 * R0 + RH * W1^2 * 4) * RT - RH^2 * W1^2 * 4, left to right.
ext discriminant(Single RT, Single RH, Single W1, Single R0) {
  const ext W1sq = W1 * W1;
  return (RT * R0 * R0 + RH * W1sq * 4) * RT - (RH * RH) * W1sq * 4;
}

// A square root whose argument is not negative in exact arithmetic: a negative argument
// comes from rounding alone and is taken as zero.
ext root_of_square(ext argument) { return std::sqrt(argument < 0 ? ext{0} : argument); }

}  // namespace

ext two_pi_of(Method method) { return method == Method::legacy ? ext{two_pi} : 2 * std::numbers::pi_v<ext>; }

FreeC1Start free_c1_start(Single F1, Single Q, Single RT, Single RH, Method method) {
  FaultWatch watch;
  const auto [W1, R0] = design_frequency(F1, Q, method, watch);
  const Single SD = watch.keep("SD", discriminant(RT, RH, W1, R0));
  return {W1, R0, SD, SD < 0, watch.fault()};
}

FreeC1Design free_c1_design(Single RT, Single RH, Single W1, Single R0) {
  FaultWatch watch;
  // SD has tested not negative; its expression is evaluated again, unrounded.
  const ext D = discriminant(RT, RH, W1, R0);
  const Single L2 = watch.keep("L2", (RT * R0 - 2 * R0 * RH + root_of_square(D)) * (0.5L / (R0 * R0 + W1 * W1)));
  const Single RL2 = watch.keep("RL2", R0 * L2);
  const ext arm = R0 * L2 + RH;  // from the product, not from the stored RL2
  const Single C1 = watch.keep("C1", L2 / ((W1 * W1) * (L2 * L2) + arm * arm));
  return {L2, RL2, C1, watch.fault()};
}

FreeC1Limit free_c1_limit(Single Q, Single RT) {
  FaultWatch watch;
  const Single RO2S = watch.keep("RO2S", RT * (1 + std::sqrt(1 / (Q * Q) + 1)));
  return {RO2S, watch.fault()};
}

KeptC1Design kept_c1(Single F1, Single Q, Single C1D, Single RT, Single RH, Method method) {
  FaultWatch watch;
  const Single C1 = C1D;
  const auto [W1, R0] = design_frequency(F1, Q, method, watch);

  const ext u = W1 * C1 * RT;
  const ext RP1_x = RT / (u * u + 1);
  const Single RP1 = watch.keep("RP1", RP1_x);
  const ext v = RP1_x * W1 * C1;  // RP1 before rounding
  const Single L2S = watch.keep(
      "L2S", method == Method::legacy ? (1 + root_of_square(1 - 4 * (v * v))) / (2 * (W1 * W1) * C1) : RT * RP1_x * C1);
  const Single L2 = watch.keep("L2", L2S);
  const Single RL2 = watch.keep("RL2", R0 * L2S);
  const Single RH2S = watch.keep("RH2S", RP1 - R0 * L2S);
  return {C1, W1, R0, RP1, L2S, L2, RL2, RH2S, RH2S - RH < 0, watch.fault()};
}

}  // namespace nk
