// The main function of the benchmark programs: the library's repetitions are refused with a
// message before anything runs, never left to end the program in a crash.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct ChildRun {
  bool ended { false };
  int status { 0 };
  std::string output;
  std::string errors;
};

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs program with the arguments, the environment of this one without the library's variables
// but the one given; waits a minute at most, then kills it.
ChildRun RunProgram(const std::string& program, std::vector<std::string> arguments, const std::string& variable = {})
{
  ChildRun run;
  const std::string folder = (std::filesystem::temp_directory_path() / "nzq-bench-main-XXXXXX").string();
  std::vector<char> made(folder.begin(), folder.end());
  made.push_back('\0');
  if (!mkdtemp(made.data())) {
    ADD_FAILURE() << "cannot make " << folder;
    return run;
  }
  const std::string outputPath = std::string(made.data()) + "/out", errorsPath = std::string(made.data()) + "/err";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("BENCHMARK_", 0) != 0)
      environment.push_back(*entry);
  if (!variable.empty())
    environment.push_back(variable);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const auto started = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << program;
  } else {
    while (std::chrono::steady_clock::now() - started < std::chrono::minutes(1)) {
      if (waitpid(child, &run.status, WNOHANG) == child) {
        run.ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.ended) {
      kill(child, SIGKILL);
      waitpid(child, &run.status, 0);
    }
    run.output = ReadAll(outputPath);
    run.errors = ReadAll(errorsPath);
  }
  std::filesystem::remove_all(made.data());
  return run;
}

std::string Refusal(const std::string& program, const std::string& asked)
{
  return std::filesystem::path(program).filename().string() + ": the benchmark library's repetitions are refused (" +
         asked + ")";
}

// A benchmark whose first run fails: the repetitions, asked for either way, are refused before
// it runs, as are counts below 1 and values that are no number; a single repetition runs as
// without the flag.
TEST(BenchMain, RepetitionsAreRefusedBeforeAFailingFirstRun)
{
  struct Case {
    std::vector<std::string> arguments;
    std::string variable;
    std::string refused; // what the refusal names; empty: the benchmark runs
  };
  const Case cases[] = {
    { { "--benchmark_repetitions=3" }, "", "--benchmark_repetitions=3" },
    { {}, "BENCHMARK_REPETITIONS=3", "BENCHMARK_REPETITIONS=3" },
    { { "--benchmark_repetitions=3" }, "BENCHMARK_REPETITIONS=1", "--benchmark_repetitions=3" },
    { { "--benchmark_repetitions=3", "--benchmark_repetitions=1" }, "", "" },
    { { "--benchmark_repetitions=1" }, "BENCHMARK_REPETITIONS=3", "" },
    // Counts below 1 and values that are no whole number, which the library would abort on.
    { { "--benchmark_repetitions=-3" }, "", "--benchmark_repetitions=-3" },
    { { "--benchmark_repetitions=0" }, "", "--benchmark_repetitions=0" },
    { { "--benchmark_repetitions=x" }, "", "--benchmark_repetitions=x" },
    { { "--benchmark_repetitions=x", "--benchmark_repetitions=1" }, "", "--benchmark_repetitions=x" },
    { { "--benchmark_repetitions=" }, "", "--benchmark_repetitions=" },
    { {}, "BENCHMARK_REPETITIONS=-3", "BENCHMARK_REPETITIONS=-3" },
    { {}, "BENCHMARK_REPETITIONS=x", "BENCHMARK_REPETITIONS=x" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + c.variable);
    const ChildRun run = RunProgram(NZQ_BENCH_PROBE, c.arguments, c.variable);
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << ": " << run.errors;
    if (c.refused.empty()) {
      EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
      EXPECT_NE(run.output.find("BM_FailsFirst"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(WEXITSTATUS(run.status), 1);
      // The library may warn of a variable that is no number as the program loads, before it.
      EXPECT_NE(run.errors.find(Refusal(NZQ_BENCH_PROBE, c.refused)), std::string::npos) << run.errors;
      EXPECT_EQ(run.output, "");
    }
  }
}

TEST(BenchMain, EveryBenchmarkProgramRefusesRepetitions)
{
  std::istringstream list(ReadAll(NZQ_BENCH_PROGRAM_LIST));
  std::vector<std::string> programs;
  for (std::string line; std::getline(list, line);)
    if (!line.empty())
      programs.push_back(line);
  ASSERT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    // Were the refusal missing, the program would list its benchmarks and end well.
    const ChildRun run = RunProgram(program, { "--benchmark_repetitions=3", "--benchmark_list_tests=true" });
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.errors.rfind(Refusal(program, "--benchmark_repetitions=3"), 0), 0u) << run.errors;
  }
}

} // namespace
