#pragma once
// Repeated runs of a benchmark whose every run is long (a whole file written, a whole pass over a
// show) and may fail on its own (a compressor that refuses a frame, a full disk).
//
// The benchmark library's own repetitions (->Repetitions(n), --benchmark_repetitions) cannot
// carry a failed run: when the first repetition fails and two later ones pass, the library takes
// the table of statistics to compute from the failed run, which has none, and the program ends
// in a crash, losing every figure not yet printed. So such a benchmark makes its runs itself,
// in a single iteration of the library's loop: each run is timed on the wall clock, a run that
// fails is named with its reason in the benchmark's label, and the benchmark reports the median
// of the runs that succeeded, as its time and for each figure they gave. Only when every run
// fails is the benchmark itself marked as failed, with the reasons.
//
// Register such a benchmark with ->Iterations(1)->UseManualTime() and no ->Repetitions(); the
// programs refuse --benchmark_repetitions (BenchMain.cpp). Its CPU column is the library's own:
// the processor time of all the runs together.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

// What one run tells: why it failed (empty when it succeeded), and the figures it measured, by
// counter name (a failed run's figures are not used).
struct BenchRun {
  std::string failure;
  std::map<std::string, double> figures;
};

// Runs run count times inside the benchmark's loop and reports them as above. label: the
// benchmark's own label, which the failed runs follow. Returns the median seconds of the runs that
// succeeded, or nothing when none did.
std::optional<double> bench_runs(benchmark::State& state, int count, const std::function<void(BenchRun&)>& run,
                                 const std::string& label = {});
