#include "files/temporaries.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace nk {
namespace {

enum : unsigned char { free_slot, filling, noted };

struct Slot {
  std::atomic<unsigned char> state{free_slot};
  char name[temporary_name_room]{};
};

// Constant-initialised (all zero) static storage: its pages are only touched by the slots in
// use. (A member left without an initialiser would make it dynamically initialised at start,
// each slot's state written: 4 MB of pages touched by every run.)
constinit Slot slots[temporary_slots];
static_assert(std::atomic<unsigned char>::is_always_lock_free);

extern "C" void remove_temporaries(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == noted) ::unlink(slot.name);
  }
  ::_exit(128 + signal);
}

}  // namespace

int note_temporary(std::string_view path) {
  if (path.size() >= temporary_name_room) return -1;
  for (std::size_t i = 0; i < temporary_slots; ++i) {
    unsigned char expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling, std::memory_order_acq_rel)) continue;
    std::memcpy(slots[i].name, path.data(), path.size());
    slots[i].name[path.size()] = '\0';
    slots[i].state.store(noted, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= temporary_slots) return;
  slots[slot].state.store(free_slot, std::memory_order_release);
}

void on_signal_remove_temporaries() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits for the first one's exit.
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the process was started ignoring (nohup, a background job's SIGINT) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace nk
