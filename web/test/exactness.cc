// Every stored value of design() as bits, for comparing two builds of the engine (natively
// with x87 extended precision, and in WebAssembly, whose long double is binary128 in software).
//
//   nk_exactness tests            one line per test design: its name and a digest of its bits
//   nk_exactness random N [SEED]  one line per random design: its index and the digest
//   nk_exactness dump random I [SEED] | dump tests I
//                                 every stored value of that one design, named, with its bits
// Each line has two digests: of the stored values, and of the line that nkdesign --format json
// writes for the design (the page's saved file). Two builds agree on a design exactly when their lines are equal.
#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/design.h"
#include "nkdesign/render.h"
#include "nkdesign/report.h"
#include "testing/designs.h"

namespace {

using namespace nk;

// The values of one design in a fixed order: either folded into a digest or printed.
class Bits {
 public:
  explicit Bits(bool print) : print_(print) {}

  // A NaN counts as one value whatever its sign and payload: x87 makes the negative quiet NaN
  // where WebAssembly makes the positive one, and every output writes either as null.
  void add(const std::string& name, float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    mix(std::isnan(x) ? 0x7fc00000u : u);
    if (print_) std::printf("%s %08" PRIx32 " %.9g\n", name.c_str(), u, static_cast<double>(x));
  }
  void add(const std::string& name, Complex z) {
    add(name + ".re", z.re);
    add(name + ".im", z.im);
  }
  void add(const std::string& name, std::int64_t n) {
    mix(static_cast<std::uint32_t>(n));
    if (print_) std::printf("%s %" PRId64 "\n", name.c_str(), n);
  }
  void add(const std::string& name, const char* text) {
    const std::string t = text == nullptr ? "-" : text;
    for (char c : t) mix(static_cast<unsigned char>(c));
    mix(0);
    if (print_) std::printf("%s %s\n", name.c_str(), t.c_str());
  }
  std::uint64_t digest() const { return h_; }

 private:
  void mix(std::uint32_t u) {
    for (int i = 0; i < 4; ++i) {
      h_ ^= (u >> (8 * i)) & 0xffu;
      h_ *= 0x100000001b3ull;
    }
  }
  bool print_;
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

void add_ladder(Bits& b, const std::string& p, const LadderResult& r) {
  b.add(p + "Y1", r.Y1);
  b.add(p + "Y3", r.Y3);
  b.add(p + "Y5", r.Y5);
  b.add(p + "Z2", r.Z2);
  b.add(p + "Z4", r.Z4);
  b.add(p + "Z6", r.Z6);
  b.add(p + "ZA5", r.ZA5);
  b.add(p + "ZA3", r.ZA3);
  b.add(p + "ZO1", r.ZO1);
  b.add(p + "KI", r.KI);
  b.add(p + "MKI", r.MKI);
  b.add(p + "fault", r.fault);
}

void add_elements(Bits& b, const ElementSet& e) {
  const float* v[] = {&e.C1,  &e.L1, &e.L2, &e.RL2, &e.C2, &e.C3,  &e.L3, &e.L4,
                      &e.RL4, &e.C4, &e.C5, &e.L5,  &e.L6, &e.RL6, &e.C6};
  const char* names[] = {"C1", "L1", "L2", "RL2", "C2", "C3", "L3", "L4", "RL4", "C4", "C5", "L5", "L6", "RL6", "C6"};
  for (int i = 0; i < 15; ++i) b.add(names[i], *v[i]);
}

void add_design(Bits& b, const Design& r) {
  b.add("path_length", static_cast<std::int64_t>(r.path_length));
  for (std::int32_t i = 0; i < r.path_length; ++i)
    b.add("path." + std::to_string(i), static_cast<std::int64_t>(r.path[static_cast<std::size_t>(i)]));
  b.add("W1", r.W1);
  b.add("R0", r.R0);
  b.add("SD", r.SD);
  b.add("RO2S", r.RO2S);
  b.add("RH2S", r.RH2S);
  b.add("L2S", r.L2S);
  const DesignOutcome& o = r.outcome;
  b.add("result", static_cast<std::int64_t>(o.result));
  for (std::size_t i = 0; i < o.evaluations.size(); ++i) {
    const Evaluation& e = o.evaluations[i];
    const std::string p = "check." + std::to_string(i) + ".";
    b.add(p + "kind", static_cast<std::int64_t>(e.kind));
    b.add(p + "variant", static_cast<std::int64_t>(e.variant));
    b.add(p + "MKI", e.MKI);
    b.add(p + "fault", e.fault);
  }
  b.add("variant", static_cast<std::int64_t>(o.variant));
  b.add("last_MKI", o.last_MKI);
  b.add("fault", o.fault);
  b.add("design_frequency_evaluated", static_cast<std::int64_t>(o.design_frequency_evaluated));
  add_elements(b, o.elements);
  add_ladder(b, "at_W1.", o.at_W1);
  b.add("KPD", o.KPD);
  for (int i = 0; i < table_rows; ++i) {
    const TableRow& row = o.table[static_cast<std::size_t>(i)];
    const std::string p = "row." + std::to_string(i) + ".";
    b.add(p + "F", row.F);
    b.add(p + "W", row.W);
    add_ladder(b, p, row.ladder);
    b.add(p + "FAZA", row.FAZA);
  }
}

struct Case {
  std::string name;
  DataSet data;
  DesignChoices choices;
};

DataSet third_order_example(float KI2D) { return testing::worked_example(KI2D); }

// The designs of the engine's tests: the built-in example on both C1 choices, the worked
// example of the third-order synthesis on every path and transfer, its faults and limits.
std::vector<Case> test_cases() {
  using C1 = DesignChoices::C1;
  std::vector<Case> cases;
  cases.push_back({"example free", built_in_example(), {2, C1::free}});
  cases.push_back({"example fixed", built_in_example(), {2, C1::fixed}});
  cases.push_back({"example order3", built_in_example(), {3, C1::free}});
  for (float ki2d : {0.01f, 0.005f, -1.0f}) {
    for (const DesignChoices c :
         {DesignChoices{2, C1::free}, DesignChoices{2, C1::fixed}, DesignChoices{3, C1::free}}) {
      cases.push_back({"third KI2D " + std::to_string(ki2d) + " order " + std::to_string(c.order) +
                           (c.c1 == C1::fixed ? " fixed" : " free"),
                       third_order_example(ki2d), c});
    }
  }
  DataSet no_c1d = third_order_example(0.01f);
  no_c1d.C1D = 0.0f;
  cases.push_back({"third C1D 0 order 3", no_c1d, {3, C1::free}});
  cases.push_back({"third C1D 0 fixed", no_c1d, {2, C1::fixed}});
  DataSet zero_frequency = built_in_example();
  zero_frequency.F1 = 0.0f;
  cases.push_back({"example F1 0", zero_frequency, {2, C1::free}});
  DataSet low_load = third_order_example(0.01f);
  low_load.RH = 5.0f;
  cases.push_back({"third RH 5 order 3", low_load, {3, C1::free}});
  DataSet parasitic = third_order_example(0.005f);
  parasitic.L1 = 2e-9f;
  parasitic.L3 = 3e-9f;
  parasitic.L5 = 4e-9f;
  parasitic.C2 = 2e-12f;
  parasitic.C4 = 3e-12f;
  parasitic.C6 = 4e-12f;
  parasitic.YG = {0.002f, -0.001f};
  cases.push_back({"third parasitics order 3", parasitic, {3, C1::free}});
  return cases;
}

// SplitMix64: one counter-based stream per design, keyed by seed and index.
std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

class Draw {
 public:
  Draw(std::uint64_t seed, std::uint64_t index) : state_(splitmix(seed ^ splitmix(index))) {}
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Log-uniform over [lo, hi].
  double decades(double lo, double hi) { return lo * std::pow(hi / lo, unit()); }
  bool chance(double p) { return unit() < p; }

 private:
  std::uint64_t next() { return state_ = splitmix(state_); }
  std::uint64_t state_;
};

// A random design over the ranges the engine meets: frequencies over six decades, the first
// capacitor over several decades around the matched value, loads above and below RH2S, transfers
// that accept at each variant or at none, parasitics and a generator admittance or none.
Case random_case(std::uint64_t seed, std::uint64_t index) {
  Draw g(seed, index);
  DataSet d;
  d.F1 = static_cast<float>(g.decades(1e3, 1e9));
  d.Q = static_cast<float>(g.decades(5, 500));
  d.RT = static_cast<float>(g.decades(1, 200));
  d.RH = static_cast<float>(g.decades(0.5, 2000));
  // C1 near 1/(W1 RT) within two decades either side.
  const double F1 = d.F1, RT = d.RT;
  d.C1D = static_cast<float>(g.decades(0.01, 100) / (6.28318 * F1 * RT));
  d.KI2D = static_cast<float>(g.decades(1e-4, 2));
  d.A = static_cast<float>(g.uniform(0.5, 2));
  d.B = static_cast<float>(g.uniform(0.5, 2));
  if (g.chance(0.3)) d.YG = {static_cast<float>(g.uniform(0, 0.1) / RT), static_cast<float>(g.uniform(-0.1, 0.1) / RT)};
  if (g.chance(0.3)) {
    const double l = RT / (6.28318 * F1);  // an inductance and a capacitance of the circuit's scale
    const double c = 1.0 / (6.28318 * F1 * RT);
    d.L1 = static_cast<float>(l * g.decades(1e-4, 1e-1));
    d.L3 = static_cast<float>(l * g.decades(1e-4, 1e-1));
    d.L5 = static_cast<float>(l * g.decades(1e-4, 1e-1));
    d.C2 = static_cast<float>(c * g.decades(1e-4, 1e-1));
    d.C4 = static_cast<float>(c * g.decades(1e-4, 1e-1));
    d.C6 = static_cast<float>(c * g.decades(1e-4, 1e-1));
  }
  DesignChoices c;
  c.order = g.chance(0.5) ? 2 : 3;
  c.c1 = g.chance(0.5) ? DesignChoices::C1::free : DesignChoices::C1::fixed;
  return {"random " + std::to_string(index), d, c};
}

std::uint64_t text_digest(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

struct Digests {
  std::uint64_t values, json;
};

// The line that nkdesign --format json writes for the data set.
std::string json_line(const Case& c) {
  nkdesign::Options options;
  options.format = nkdesign::Format::json;
  options.choices = c.choices;
  nkdesign::Report report;
  report.index = 1;
  report.data = c.data;
  nkdesign::make_report(report, options);
  std::string line;
  nkdesign::render_json(report, options, line);
  return line;
}

Digests digest(const Case& c, const Design& r, bool print) {
  Bits b(print);
  add_design(b, r);
  const std::string line = json_line(c);
  if (print) std::printf("json %s\n", line.c_str());
  return {b.digest(), text_digest(line)};
}

int usage() {
  std::fputs("usage: nk_exactness tests | random N [SEED] | dump tests I | dump random I [SEED]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "tests") {
    for (const Case& c : test_cases()) {
      const Digests d = digest(c, design(c.data, c.choices), false);
      std::printf("%s %016" PRIx64 " %016" PRIx64 "\n", c.name.c_str(), d.values, d.json);
    }
    return 0;
  }
  if ((args.size() == 2 || args.size() == 3) && args[0] == "random") {
    const std::uint64_t n = std::strtoull(args[1].c_str(), nullptr, 10);
    const std::uint64_t seed = args.size() == 3 ? std::strtoull(args[2].c_str(), nullptr, 10) : 1;
    std::uint64_t results[3] = {};
    for (std::uint64_t i = 0; i < n; ++i) {
      const Case c = random_case(seed, i);
      const Design r = design(c.data, c.choices);
      const Digests d = digest(c, r, false);
      ++results[static_cast<int>(r.outcome.result)];
      std::printf("%" PRIu64 " %016" PRIx64 " %016" PRIx64 "\n", i, d.values, d.json);
    }
    std::fprintf(stderr, "accepted %" PRIu64 ", KI2D not met %" PRIu64 ", fault %" PRIu64 "\n", results[0], results[1],
                 results[2]);
    return 0;
  }
  if (args.size() == 2 && args[0] == "libm") {
    // The double functions of the C library that the RF terms use, on values of every size and
    // around 1, as bits.
    const std::uint64_t n = std::strtoull(args[1].c_str(), nullptr, 10);
    std::uint64_t state = 12345;
    for (std::uint64_t i = 0; i < n; ++i) {
      state = splitmix(state);
      const double m = static_cast<double>(state >> 11) * 0x1p-53;
      state = splitmix(state);
      const int e = static_cast<int>(state % 120) - 80;
      state = splitmix(state);
      const double v = static_cast<double>(state >> 11) * 0x1p-53;
      const double x = i % 3 == 0 ? 0.9 + 0.2 * v : std::ldexp(m, e);
      const double y = std::ldexp(v, e - static_cast<int>(i % 5));
      std::printf("%a %a %a %a\n", std::log(x), std::log10(x), std::hypot(x, y), std::abs(std::complex<double>(x, y)));
    }
    return 0;
  }
  if ((args.size() == 2 || args.size() == 3) && args[0] == "json") {
    const std::uint64_t n = std::strtoull(args[1].c_str(), nullptr, 10);
    const std::uint64_t seed = args.size() == 3 ? std::strtoull(args[2].c_str(), nullptr, 10) : 1;
    for (std::uint64_t i = 0; i < n; ++i) std::fputs(json_line(random_case(seed, i)).c_str(), stdout);
    return 0;
  }
  if (args.size() >= 3 && args[0] == "dump") {
    const std::uint64_t i = std::strtoull(args[2].c_str(), nullptr, 10);
    if (args[1] == "tests") {
      const std::vector<Case> cases = test_cases();
      if (i >= cases.size()) return usage();
      const Case& c = cases[static_cast<std::size_t>(i)];
      digest(c, design(c.data, c.choices), true);
      return 0;
    }
    if (args[1] == "random") {
      const std::uint64_t seed = args.size() == 4 ? std::strtoull(args[3].c_str(), nullptr, 10) : 1;
      const Case c = random_case(seed, i);
      digest(c, design(c.data, c.choices), true);
      return 0;
    }
  }
  return usage();
}
