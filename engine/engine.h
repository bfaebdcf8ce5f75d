// The design engine as a library: the entry points, data set and choices in, outcome out.
//
//   #include "engine/engine.h"
//
//   nk::DataSet data;                 // the fifteen quantities, SI units (Hz, F, H, ohm, S)
//   data.F1 = 1e6f;  data.Q = 100.0f;  data.C1D = 5e-9f;  data.RT = 50.0f;  data.RH = 200.0f;
//   data.KI2D = 0.01f;  data.B = 1.1f;
//   const nk::Design d = nk::design(data, {.order = 2, .c1 = nk::DesignChoices::C1::free});
//   if (d.outcome.result == nk::DesignOutcome::Result::accepted) {
//     const nk::ElementSet& e = d.outcome.elements;     // C1, L2, RL2, C3, ... (0: not used)
//     float KPD = d.outcome.KPD;                        // efficiency at F1
//     nk::InputMatch m = nk::input_match(d.outcome.at_W1.ZO1, data.RT);  // VSWR, return loss
//     nk::Stress s = nk::stress_at_power(d, 100.0);     // RMS stress at 100 W into RH
//     nk::MismatchStress m = nk::stress_under_mismatch(d, 100.0, 2.0);  // its worst under VSWR 2
//   }
//
// nk::design runs one data set for the answers P = 2 (C1 free or kept, the third order as the
// remedy) or P = 3, by the matched method (every design taken presents RT at F1; the default of
// DesignChoices::method) or the legacy one (the dialogue's), and returns the whole outcome: the path taken,
// the checks at 2*F1 with the advance through the variants, the elements, KPD and the eighteen
// table rows, or why there is no design (DesignOutcome::Result ki2_not_met or fault). It prints
// nothing, keeps no state between calls and may run on several threads at once. Every quantity
// of the engine is a float, as the program stores it; the RF terms (rf/) are in double.
//
// find_package(nk204) gives the target nk204::engine; the headers sit under include/nk204/ with
// their folders (analysis/, synthesis/, rf/, json/, engine/); nk204::search adds search/search.h
// (nk::search, the search of a task's free choices) with parts/ and jobs/.
#pragma once

#include "analysis/design.h"   // DataSet, DesignChoices, design() -> Design
#include "analysis/matched.h"  // the matched method: seen_VSWR, meeting_values
#include "rf/match.h"         // input_match: reflection coefficient, return loss, VSWR
#include "rf/stress.h"        // stress_at_power: the RMS stress of the elements at a power;
                              // stress_under_mismatch: its worst over a load of VSWR S
#include "rf/verdict.h"       // Requirements, judge() -> Verdict: does the design meet them
