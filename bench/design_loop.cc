// The engine's peer of nk204.design_many: designs every data set of a file one after another
// on one thread (the check of the data set, nk::design and the verdict, as design_many does
// for each row) and prints the time per design.
//   design_loop FILE [ORDER]   FILE: rows of the sixteen float32 slots of a data set
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "nkdesign/options.h"
#include "nkdesign/report.h"
#include "rf/verdict.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: design_loop FILE [ORDER]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<float> values;
  float x = 0;
  while (in.read(reinterpret_cast<char*>(&x), sizeof x)) values.push_back(x);
  nk::nkdesign::Options options;
  options.choices.order = argc > 2 && std::strcmp(argv[2], "3") == 0 ? 3 : 2;
  const std::size_t n = values.size() / nk::nkdesign::slot_count;
  std::vector<nk::DataSet> data(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < nk::nkdesign::all_slots.size(); ++k)
      nk::nkdesign::slot_value(data[i], nk::nkdesign::all_slots[k]) = values[i * nk::nkdesign::slot_count + k];
  for (const bool with_verdict : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t accepted = 0;
    for (const nk::DataSet& d : data) {
      if (!nk::nkdesign::validate(d).empty()) continue;
      const nk::Design design = nk::design(d, options.choices);
      if (with_verdict) accepted += nk::judge(design, nk::nkdesign::requirements_for(options, d)).meets ? 1u : 0u;
      accepted += design.outcome.result == nk::DesignOutcome::Result::accepted ? 1u : 0u;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %.1f ns/design (%zu designs, %zu counted)\n", with_verdict ? "design+verdict" : "design",
                1e9 * seconds / static_cast<double>(n), n, accepted);
  }
  return 0;
}
