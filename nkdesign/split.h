// A tolerance run split over the jobs of job arrays (Slurm, HTCondor), in two rounds:
//   nkdesign OPTIONS --part K/N > first-K          round 1: every design's counts of range K
//   nkdesign --part K/N --after first-* > second-K  round 2: range K again, by round 1's sums
//   nkdesign --merge first-* second-*               the output of `nkdesign OPTIONS`, byte for byte
// The samples come from a counter-based generator, so range K of a design holds the same
// figures wherever it runs; its counts add up exactly (parts/tolerance_counts.h), and the merge
// runs OPTIONS again with every design's report made from the sums in place of the evaluation,
// and so writes what one run writes. Parts and the merge hold counts only: bounded whatever the
// samples.
//
// A run without --tolerance is split by its points in one round (run.h, PointShare):
//   nkdesign OPTIONS --part K/N > share-K           range K of the run's points, designed
//   nkdesign --merge share-*                        the parts' output and messages in order
// The merge streams the parts one at a time and holds one part's messages of its first errors.
//
// A part file: the line "nkdesign part 2", the line "K N R" (R the round, 1 or 2; 0 for a
// share of the points), the options as one line of each argument's length and bytes, then for
// every design run a block: the line "design P B E C", P bytes of the design's key (its nominal
// circuit and method), and C bytes of the round's counts of samples B ... E - 1
// (parts::counts_bytes). A share of the points has instead its output in pieces, each the line
// "out S" and S bytes, then the line "end B E T ERRORS UNMET S" (its points B ... E - 1 of T,
// its counts of data sets in error and of designs not met) and the S bytes of the messages of
// its first errors (shown_errors at most, a line each), the last of the file.
#pragma once

#include <istream>
#include <optional>
#include <span>
#include <string_view>

namespace nk::nkdesign {

// The run of --part K/N or --merge FILES... when the arguments ask for one (its exit status),
// else nullopt: the arguments are an ordinary run's.
std::optional<int> run_split(std::span<const std::string_view> args, std::istream& standard_input, int out_fd,
                             int err_fd);

}  // namespace nk::nkdesign
