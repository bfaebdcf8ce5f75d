// The one way out for a broken internal invariant: a programming error in a library (a
// malformed layout, a statement written with values of the wrong kind, a text outside code
// page 866, a catalogue row missing, JSON closed more than it was opened), never bad input.
// Bad input is an error value returned to the caller.
#pragma once

#include <string_view>

namespace nk {

// Writes "LIBRARY: broken invariant: WHAT" and a line end to standard error and aborts.
// `library` is the library whose invariant broke, as it is linked ("nk_json").
[[noreturn]] void broken_invariant(std::string_view library, std::string_view what);

}  // namespace nk
