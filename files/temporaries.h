// The temporary files of the process that a signal must not leave behind. A FileReplacement
// notes the name of its temporary file here while the file exists; the handlers of SIGINT,
// SIGTERM and SIGHUP (on_signal_remove_temporaries) remove every noted file and end the
// process with 128 + the signal.
//
// This is the one process-wide table of the program: a signal handler can reach nothing else.
// Its slots hold copies of the names (a handler never follows a pointer another thread may
// free) and are claimed and released with atomic operations only, so the handler is
// async-signal-safe: it calls unlink and _exit, nothing more.
#pragma once

#include <cstddef>
#include <string_view>

namespace nk {

// How many temporary files may exist at once, and the longest name a slot holds; a file
// beyond either is still written, only a signal could leave it behind.
inline constexpr std::size_t temporary_slots = 1024;
inline constexpr std::size_t temporary_name_room = 1024;

// Notes a temporary file; the slot to release, or -1 when none was free.
int note_temporary(std::string_view path);
// Forgets a slot of note_temporary (after the file was removed or renamed); -1 is ignored.
void forget_temporary(int slot);

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove the noted files and end
// the process with exit status 128 + the signal.
void on_signal_remove_temporaries();

}  // namespace nk
