#include "bench/BenchScratch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// Waits until every copy of its standard input's write end is closed (the program has ended:
// the program holds the only one, close-on-exec), then removes the folder given as $0. Signals
// meant for the program (Ctrl+C reaches its whole process group; the watcher has a session of
// its own) leave it waiting.
constexpr char kWatcherScript[] = "trap '' INT TERM HUP; cat >/dev/null; rm -rf -- \"$0\"";

// Starts the watcher of folder; without a shell or a pipe the folder goes only at a normal exit.
void WatchForTheEnd(const std::string& folder)
{
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string shell = "/bin/sh";
  const std::string option = "-c";
  std::string script = kWatcherScript;
  std::string name = folder;
  char* argv[] = { const_cast<char*>(shell.c_str()), const_cast<char*>(option.c_str()), script.data(), name.data(),
                   nullptr };
  pid_t watcher = 0;
  const bool started = posix_spawn(&watcher, shell.c_str(), &actions, &attributes, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  // The write end stays open for the rest of the program; the program's end closes it.
  if (!started)
    close(ends[1]);
}

// Made once and kept to the end: the exit handler reads it after the statics are gone.
const std::filesystem::path* g_scratch = nullptr;

void RemoveScratch()
{
  std::error_code ignored;
  std::filesystem::remove_all(*g_scratch, ignored);
}

std::filesystem::path MakeScratch()
{
  const char* base = std::getenv("TMPDIR");
  // A fresh name that mkdtemp makes the program's own (mode 0700) in one step: the temporary
  // folder is shared, and a name known in advance could be taken, or a link put there, by
  // anyone first.
  const std::filesystem::path parent = base && *base ? base : "/tmp";
  std::string name = (parent / ("nzq-bench-" + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(name.data())) {
    const int error = errno;
    std::fprintf(stderr, "Cannot make the benchmarks' scratch folder in %s: %s\n", parent.c_str(), std::strerror(error));
    std::exit(EXIT_FAILURE);
  }
  const std::filesystem::path folder = name;
  WatchForTheEnd(folder.string());
  std::error_code error;
  if (!std::filesystem::create_directory(folder / "tmp", error)) {
    std::fprintf(stderr, "Cannot make %s: %s\n", (folder / "tmp").c_str(), error.message().c_str());
    std::exit(EXIT_FAILURE);
  }
  setenv("TMPDIR", (folder / "tmp").c_str(), 1);
  setenv("TMP", (folder / "tmp").c_str(), 1);
  setenv("NZQ_REGISTRY_DIR", (folder / "settings").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  return folder;
}

} // namespace

const std::filesystem::path& bench_scratch_folder()
{
  if (!g_scratch) {
    g_scratch = new std::filesystem::path(MakeScratch());
    std::atexit(&RemoveScratch);
  }
  return *g_scratch;
}
