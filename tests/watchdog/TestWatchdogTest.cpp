// The watchdog of the test programs (TestWatchdog.cpp), as CTest meets it: a test program whose
// test blocks is stopped once the bound has passed, with the test's name on standard error.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct ChildRun {
  bool ended { false };
  int status { 0 };
  std::string errors;
};

// Runs this program again for the one test named, with a watchdog bound of one second, its
// standard error in a file; waits for it a minute at most, then kills it.
ChildRun RunThisProgramFor(const std::string& test)
{
  ChildRun run;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::string errors = (std::filesystem::temp_directory_path() / "nzq-watchdog-XXXXXX").string();
  const int errorsFile = mkstemp(errors.data());
  if (errorsFile < 0) {
    ADD_FAILURE() << "cannot make " << errors;
    return run;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("NZQ_TEST_HANG_SECONDS=", 0) != 0)
      environment.push_back(*entry);
  environment.push_back("NZQ_TEST_HANG_SECONDS=1");
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = self.string();
  std::string filter = "--gtest_filter=" + test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = { program.data(), filter.data(), disabled.data(), nullptr };

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorsFile, STDERR_FILENO);
  pid_t child = 0;
  const auto started = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(errorsFile);
  if (spawned != 0) {
    std::filesystem::remove(errors);
    ADD_FAILURE() << "cannot run " << program << " again";
    return run;
  }
  while (std::chrono::steady_clock::now() - started < std::chrono::minutes(1)) {
    const pid_t done = waitpid(child, &run.status, WNOHANG);
    if (done == child) {
      run.ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!run.ended) {
    kill(child, SIGKILL);
    waitpid(child, &run.status, 0);
  }
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  std::filesystem::remove(errors);
  return run;
}

} // namespace

// Run only by the test below, in a program of its own: a wait that nobody ends, given up after a
// minute.
TEST(TestWatchdog, DISABLED_BlocksForAMinute)
{
  std::promise<void> never;
  never.get_future().wait_for(std::chrono::minutes(1));
}

TEST(TestWatchdog, AProgramWhoseTestBlocksIsStoppedAndTheTestNamed)
{
  const ChildRun run = RunThisProgramFor("TestWatchdog.DISABLED_BlocksForAMinute");
  ASSERT_TRUE(run.ended) << "still running after a minute: " << run.errors;
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT) << "status " << run.status;
  EXPECT_NE(run.errors.find("[  HUNG    ] TestWatchdog.DISABLED_BlocksForAMinute has run for more than 1 s"),
            std::string::npos)
    << run.errors;
}
