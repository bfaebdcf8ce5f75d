// Data sets, answer pieces and console texts shared by the end-to-end tests (UTF-8, "·" for a
// blank where it matters).
#pragma once

#include <string>

namespace nk::test {

// The built-in example as a line of VHOD.
inline const std::string example_data = "1.0 100.0 0.159 1.0 0.1 10.1 1.1 1.1 (1.0,0.0) 0.0 0.0 0.0 0.0 0.0 0.0\n";
// The example with a load too large for any second-order circuit.
inline const std::string large_load_data = "1.0 100.0 0.159 1.0 5.0 10.1 1.1 1.1 (1.0,0.0) 6*0.0\n";
// The worked third-order example: W1 * C1D * RT is about 1.571.
inline const std::string third_order_data = "1.0E6 100 5.0E-9 50 200 10 1.1 1.1 (0.0,0.0) 6*0\n";

inline std::string blank_lines(int n) { return std::string(n, '\n'); }

inline const std::string pause_text = "Pause - Please enter a blank line (to continue) or a DOS command.";
inline const std::string stop_text = "Stop - Program terminated.";
inline const std::string stars = "********** **********";
inline const std::string legend = " F1[Гц],   ReZO1,   ImZO1,[Ом]     MKI     FAZA,[RAD]";
inline const std::string infeasible = "······ЗAДAНИE НE ВЫПОЛНИМО ";

}  // namespace nk::test
