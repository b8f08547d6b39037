// The main function of every benchmark program: the benchmark library's own, except that it
// refuses the library's repetitions (--benchmark_repetitions or BENCHMARK_REPETITIONS other than
// 1) before anything runs.
//
// Where one repetition of a benchmark fails and later ones pass, the library computes the
// statistics with the table of the first, which a failed run does not have, and the program
// ends in a crash that prints nothing, losing every figure not yet shown (BenchRuns.h). Any of
// our benchmarks may fail a run (a compressor that is not installed, a full disk), so none takes
// the library's repetitions; the long ones repeat their runs themselves and report the median.
// A count below 1, or one that is no number, the library takes for a fault of the program and
// aborts on as well.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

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

// Where repetitions other than 1 are asked for, and whether more than one: a value that is no
// whole number wherever it stands, else the count the library would take (the variable, then each
// flag in turn, the last one counting) when it is not 1. Empty when none is.
std::string RepetitionsRefused(int argc, char** argv, bool& several)
{
  long count = 1;
  std::string where;
  const auto take = [&](const char* value, std::string place) {
    long read = 0;
    if (!ReadCount(value, read))
      return false;
    count = read;
    where = std::move(place);
    return true;
  };
  if (const char* value = std::getenv(kVariable); value && *value && !take(value, std::string(kVariable) + "=" + value))
    return std::string(kVariable) + "=" + value;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0 && !take(argv[i] + sizeof kFlag - 1, argv[i]))
      return argv[i];
  several = count > 1;
  return count == 1 ? std::string() : where;
}

} // namespace

int main(int argc, char** argv)
{
  bool several = false;
  const std::string repetitions = RepetitionsRefused(argc, argv, several);
  if (!repetitions.empty()) {
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const char* program = slash ? slash + 1 : argc > 0 ? argv[0] : "benchmark";
    if (several)
      std::fprintf(stderr,
        "%s: the benchmark library's repetitions are refused (%s): a repetition that fails would end the "
        "program in a crash and lose every figure. The long benchmarks repeat their runs themselves and report "
        "the median of those that succeed; to repeat the others, run the program again.\n",
        program, repetitions.c_str());
    else
      std::fprintf(stderr,
        "%s: the benchmark library's repetitions are refused (%s): only 1 is taken, a whole number; the library "
        "would end the program at this one and lose every figure.\n",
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
