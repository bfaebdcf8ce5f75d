// List-directed input of data sets: the fuzz input is the bytes of a data file, read data
// set after data set into the fifteen quantities (the ninth COMPLEX), as the exercises of
// a work-mode run read VHOD.
#include <cmath>
#include <cstring>

#include "format/format.h"
#include "fuzz/fuzz_support.h"

namespace {

using nk::IoError;
using nk::Target;

// Each read must enter at least one record, so a file of n records takes at most n reads.
struct Outcome {
  std::vector<IoError> results;
  std::vector<float> values;  // the sixteen reals after every successful read
};

// window: how many bytes of a record the source tells at a time as held in one piece (0: none,
// every byte through next_byte).
Outcome read_all(const std::vector<std::string>& records, std::size_t window) {
  nk::testing::MemorySource source(records, window);
  float v[16] = {};
  // F1 Q C1D RT RH KI2D A B, YG (two parts), L1 L3 L5 C2 C4 C6.
  const Target targets[] = {Target::of(v[0]),       Target::of(v[1]),  Target::of(v[2]),  Target::of(v[3]),
                            Target::of(v[4]),       Target::of(v[5]),  Target::of(v[6]),  Target::of(v[7]),
                            Target::of(v[8], v[9]), Target::of(v[10]), Target::of(v[11]), Target::of(v[12]),
                            Target::of(v[13]),      Target::of(v[14]), Target::of(v[15])};
  Outcome out;
  for (;;) {
    const std::size_t before = source.entered();
    const IoError result = nk::read_list_directed(targets, source);
    out.results.push_back(result);
    NK_FUZZ_CHECK(nk::fuzz::is_input_error(result));
    if (result != IoError::none) break;
    NK_FUZZ_CHECK(source.entered() > before);
    for (const float x : v) {
      // A REAL read lies within the single-precision range, or the read has failed.
      NK_FUZZ_CHECK(std::isfinite(x));
      out.values.push_back(x);
    }
  }
  NK_FUZZ_CHECK(out.results.size() <= records.size() + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> records = nk::testing::split_records({reinterpret_cast<const char*>(data), size});
  const Outcome first = read_all(records, 0);
  // The reader keeps no state between statements: the same records read the same again, and
  // the same when the source holds bytes in one piece, a few or all of a record at a time.
  for (const std::size_t window : {std::size_t{0}, std::size_t{3}, std::size_t{1} << 20}) {
    const Outcome again = read_all(records, window);
    NK_FUZZ_CHECK(first.results == again.results);
    NK_FUZZ_CHECK(first.values.size() == again.values.size());
    NK_FUZZ_CHECK(first.values.empty() ||
                  std::memcmp(first.values.data(), again.values.data(), first.values.size() * sizeof(float)) == 0);
  }
  return 0;
}
