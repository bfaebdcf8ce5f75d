// A tolerance run split over the jobs of a job array (Slurm, HTCondor):
//   nkdesign OPTIONS --part K/N > part-K      every design's samples of range K of N, evaluated
//   nkdesign --merge part-1 ... part-N         the output of `nkdesign OPTIONS`, byte for byte
// The samples come from a counter-based generator, so range K of a design holds the same
// figures wherever it runs; the merge runs OPTIONS again with every design's figure table made
// from the parts (parts::tolerance_report) in place of the evaluation, and so writes what one
// run writes. A part holds 48 bytes a sample; the merge holds one design's table at a time.
//
// A part file: the line "nkdesign part 1", the line "K N", the options as one line of each
// argument's length and bytes, then for every design run a block: the line "design P B E",
// P bytes of the run's plan (the nominal circuit and the settings), and the figure table of
// samples B ... E - 1 (parts::figure_table_rows rows of E - B float32 values, native byte order).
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
