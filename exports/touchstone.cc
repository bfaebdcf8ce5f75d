#include "exports/touchstone.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <iterator>

#include "exports/describe.h"
#include "rf/network.h"

namespace nk {

using exports::format;

std::optional<std::string> touchstone(const Design& design, const ElementSet& e,
                                      const std::vector<double>& frequencies_Hz, std::optional<double> z0,
                                      TouchstoneVersion version, std::string_view name_of_circuit) {
  const DataSet& d = design.data;
  const bool v1 = version == TouchstoneVersion::v1_1;
  const double Z2 = z0 ? *z0 : static_cast<double>(d.RH);
  const double Z1 = z0 || v1 ? Z2 : static_cast<double>(d.RT);
  std::string out;
  const auto line = [&out](const std::string& text) {
    out += text;
    out += '\n';
  };
  line("! Output matching filter, " + exports::design_title(design));
  for (const std::string& l : exports::data_set_lines(d)) line("! " + l);
  line("! circuit: " + std::string(name_of_circuit));
  line(format("! KPD = %.6g at F1", static_cast<double>(exports::circuit_efficiency(design, e))));
  line("! Port 1: node 1 without YG; port 2: the load end without RH");
  if (z0 || v1)
    line(format("! Reference %.9g ohm at both ports%s", Z1, z0 ? "" : " (RH)"));
  else
    line("! References: RT at port 1, RH at port 2 (S11 is the input reflection against RT, port 2 loaded by RH)");
  // The data lines first: a frequency whose text is not above the one before (a grid of one
  // frequency, or steps finer than its twelve digits) is written once, and one where the chain
  // matrix overflows double is left out.
  std::string data;
  std::size_t rows = 0, repeated = 0, overflowed = 0;
  double last = 0;
  const double R0 = design.R0;
  for (const double f : frequencies_Hz) {
    const std::string f_text = format("%.12g", f);
    const double written = std::strtod(f_text.c_str(), nullptr);
    if (rows > 0 && !(written > last)) {
      ++repeated;
      continue;
    }
    const SParameters s = ladder_s_parameters(e, R0, f, Z1, Z2);
    const double parts[] = {s.S11.real(), s.S11.imag(), s.S21.real(), s.S21.imag(), s.S22.real(), s.S22.imag()};
    if (!std::all_of(std::begin(parts), std::end(parts), [](double x) { return std::isfinite(x); })) {
      ++overflowed;
      continue;
    }
    // 2.0 says its order (12_21); 1.1 has the one order of two-port data, 21_12.
    const std::complex<double> second = v1 ? s.S21 : s.S12, third = v1 ? s.S12 : s.S21;
    data += f_text + format(" %.12e %.12e %.12e %.12e %.12e %.12e %.12e %.12e\n", s.S11.real(), s.S11.imag(),
                            second.real(), second.imag(), third.real(), third.imag(), s.S22.real(), s.S22.imag());
    ++rows;
    last = written;
  }
  if (rows == 0) return std::nullopt;
  const auto frequencies = [](std::size_t n) { return n == 1 ? "frequency" : "frequencies"; };
  if (repeated > 0) line(format("! left out: %zu %s not above the one before", repeated, frequencies(repeated)));
  if (overflowed > 0)
    line(format("! left out: %zu %s where the S-parameters are beyond double precision", overflowed,
                frequencies(overflowed)));
  if (v1) {
    line(format("# Hz S RI R %.9g", Z1));
    line("! f/Hz  S11 (re im)  S21 (re im)  S12 (re im)  S22 (re im)");
    out += data;
    return out;
  }
  line("[Version] 2.0");
  line(format("# Hz S RI R %.9g", z0 ? *z0 : 50.0));
  line("[Number of Ports] 2");
  line("[Two-Port Data Order] 12_21");
  line(format("[Number of Frequencies] %zu", rows));
  line(format("[Reference] %.9g %.9g", Z1, Z2));
  line("[Network Data]");
  line("! f/Hz  S11 (re im)  S12 (re im)  S21 (re im)  S22 (re im)");
  out += data;
  line("[End]");
  return out;
}

}  // namespace nk
