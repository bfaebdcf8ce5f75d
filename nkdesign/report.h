// One design as nkdesign reports it: the data set, the engine's design, and what the dialogue
// never showed (the input match at F1, the response on a grid, warnings). Rendering is
// elsewhere (render.h).
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/data_set.h"
#include "analysis/design.h"
#include "analysis/matched.h"
#include "nkdesign/options.h"
#include "parts/standard.h"
#include "parts/tolerance.h"
#include "rf/match.h"
#include "rf/stress.h"
#include "rf/verdict.h"

namespace nk::nkdesign {

// The problems of a data set that the engine must not be given: a non-finite value; F1, Q,
// C1D, RT, RH or KI2D not above 0; a negative parasitic element; Re(YG) below 0. Empty when none.
std::string validate(const DataSet& data);

struct GridRow {
  float F = 0.0f;  // Hz
  LadderResult ladder;
  float FAZA = 0.0f;
  InputMatch input;   // against RT
  double MKI_dB = 0;  // 20 log10 MKI
};

struct SweepValue {
  Slot slot = Slot::F1;
  float value = 0.0f;
};

struct Report {
  std::int64_t index = 0;       // 1-based
  std::int64_t line = 0;        // the data set's line in FILE, 0 without FILE
  bool one_of_several = false;  // the run has more designs than this one (files take numbered names)
  DataSet data;
  bool unread = false;            // a data set that could not be read: `data` is not known
  std::vector<SweepValue> sweep;  // when sweeping
  std::string error;              // a data set in error: what is wrong (nothing else applies)
  // The command line asks of this design what it does not have (a part --neighbours names
  // that it does not use): the run ends with this usage error.
  std::string usage_error;
  Design design;
  // The design against the run's requirements (no criteria when there is no design).
  Verdict verdict;
  // With standard values: their circuit against the same requirements.
  std::optional<Verdict> standard_verdict;
  bool accepted() const { return error.empty() && design.outcome.result == DesignOutcome::Result::accepted; }
  // For an accepted design:
  InputMatch input;  // at F1 against RT
  // The transmission of the designed ladder at F1 (w = 2 pi F1, in double from its element
  // values) with the references of the Touchstone file: RT at port 1 (node 1, without YG), RH
  // at port 2 (the load end, without RH); the insertion loss is -20 log10 |S21|.
  std::complex<double> S21{};
  std::vector<GridRow> grid;
  // At --power, at F1, on the circuit that is built (circuit()); with --load-vswr the worst
  // of each figure over every phase of that mismatch as well.
  std::optional<Stress> stress;
  std::optional<MismatchStress> mismatch;
  std::vector<std::string> warnings;
  // Files of this design that could not be written (the per-sample CSV): each an error of the
  // run, also among the warnings.
  std::vector<std::string> output_failures;
  // The files written for this design (exports, the per-sample CSV), as named.
  std::vector<std::string> files;
  // With --series / --best, and with --tolerance (parts/).
  std::optional<parts::StandardDesign> standard;
  std::optional<parts::ToleranceReport> tolerance;
  // The matched method, when no design was taken (and not in a sweep): along each free choice
  // the value that would meet.
  std::vector<MeetingValue> would_meet;

  // The circuit that is built, which the exports and the stress take: the one of standard
  // values when there is one, else the design's.
  const ElementSet& circuit() const { return standard ? standard->elements : design.outcome.elements; }
};

// Two figures that a message compares, "MKI x is above KI2D y": each with three significant
// figures, more where three would show the same text for two different values (1.00001 and
// 1.00002 give "1.00001" and "1.00002", not "1.00" twice).
std::pair<std::string, std::string> compared_figures(double a, double b);

// The requirements of one data set: the options', with the preset --harmonics part97 at its F1.
Requirements requirements_for(const Options& options, const DataSet& data);

// A criterion of the verdict in words, with its figure and its limit: "VSWR 3.31 at F1 is above
// 1.5" when it is not met, "VSWR 1.00 at F1, at most 1.5" when it is (compared_figures).
std::string criterion_text(const Criterion& c);
// "meets its requirements", or "does not meet its requirements: " and what fails.
std::string verdict_text(const Verdict& v);

// Designs one data set (already validated or not: an invalid one gives a report in error).
// `tolerance_run`, when given, takes parts::run_tolerance's place.
void make_report(Report& report, const Options& options, const parts::ToleranceRun* tolerance_run = nullptr);

// The rest of a report whose design and verdict are made: the input match, the grid, the stress,
// the warnings and the parts; with `seek_meeting`, for a design not taken by the matched method,
// the values that would meet.
void complete_report(Report& report, const Options& options, const Requirements& requirements,
                     const parts::ToleranceRun* tolerance_run, bool seek_meeting);

}  // namespace nk::nkdesign
