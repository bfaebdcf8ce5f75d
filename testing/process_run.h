// Runs a command line with /bin/sh in a directory, as the tests of files and limits need it
// (`ulimit`, setpriv, redirections): its exit status (128 + the signal when a signal ended
// it), its standard output and error, and its peak memory when the command `exec`s the
// program. And the files of a directory by name, dot files (temporary files) included.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/binary_run.h"

extern char** environ;

namespace nk::testing {

struct ProcessRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  bool signaled = false;
  std::string out, err;
  long peak_kib = 0;
};

// The signals of a spawned child at their default actions and none blocked (a test runner may
// have left SIGINT ignored or SIGHUP blocked).
inline void spawn_with_default_signals(posix_spawnattr_t& attributes) {
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

inline void finish(pid_t pid, ProcessRun& r) {
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.signaled = WIFSIGNALED(status);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peak_kib = usage.ru_maxrss;
}

// Starts `argv` in `dir` with standard input from `in`, output and error to the files `out`
// and `err` (paths); the child's pid, or -1.
inline pid_t start_in(const std::filesystem::path& dir, const std::vector<std::string>& argv, const std::string& in,
                      const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  spawn_with_default_signals(attributes);
  std::vector<std::string> text = argv;
  std::vector<char*> args;
  for (std::string& a : text) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Runs `command` with /bin/sh in dir; standard input /dev/null unless the command redirects it.
inline ProcessRun shell_in(const std::filesystem::path& dir, const std::string& command) {
  const std::string out = (dir / ".stdout").string(), err = (dir / ".stderr").string();
  ProcessRun r;
  const pid_t pid = start_in(dir, {"/bin/sh", "-c", command}, "/dev/null", out, err);
  if (pid < 0) return r;
  finish(pid, r);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

// The regular files of a directory by name with their bytes, but the standard streams of a
// run (.stdin, .stdout, .stderr) and a copy of a binary (.nk204, .nkdesign).
inline std::map<std::string, std::string> files_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == ".stdin" || name == ".stdout" || name == ".stderr" || name == ".nk204" || name == ".nkdesign") continue;
    files[name] = entry.is_regular_file() ? read_file(entry.path()) : std::string("<not a regular file>");
  }
  return files;
}

}  // namespace nk::testing
