// The main function of every benchmark program: the benchmark library's own, except that it
// refuses the library's repetitions (--benchmark_repetitions or BENCHMARK_REPETITIONS above 1)
// before anything runs.
//
// Where one repetition of a benchmark fails and later ones pass, the library computes the
// statistics with the table of the first, which a failed run does not have, and the program
// ends in a crash that prints nothing, losing every figure not yet shown (BenchRuns.h). Any of
// our benchmarks may fail a run (a compressor that is not installed, a full disk), so none takes
// the library's repetitions; the long ones repeat their runs themselves and report the median.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kFlag[] = "--benchmark_repetitions=";
constexpr char kVariable[] = "BENCHMARK_REPETITIONS";

// A whole decimal number, as the library reads its flags; nothing when the text is not one.
bool ReadCount(const char* text, long& count)
{
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE)
    return false;
  count = value;
  return true;
}

// The repetitions asked for as the library would take them (the variable, then each flag in
// turn, the last one counting), and where they were asked for; empty when at most one.
std::string RepetitionsAsked(int argc, char** argv)
{
  long count = 1;
  std::string where;
  if (const char* value = std::getenv(kVariable); value && ReadCount(value, count))
    where = std::string(kVariable) + "=" + value;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0 && ReadCount(argv[i] + sizeof kFlag - 1, count))
      where = argv[i];
  return count > 1 ? where : std::string();
}

} // namespace

int main(int argc, char** argv)
{
  const std::string repetitions = RepetitionsAsked(argc, argv);
  if (!repetitions.empty()) {
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const char* program = slash ? slash + 1 : argc > 0 ? argv[0] : "benchmark";
    std::fprintf(stderr,
      "%s: the benchmark library's repetitions are refused (%s): a repetition that fails would end the "
      "program in a crash and lose every figure. The long benchmarks repeat their runs themselves and report "
      "the median of those that succeed; to repeat the others, run the program again.\n",
      program, repetitions.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
