#include "bench/BenchRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Report = benchmark::BenchmarkReporter::Run;

// Keeps what the library reports instead of printing it.
class KeepRuns : public benchmark::BenchmarkReporter {
public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Report>& runs) override { m_runs.insert(m_runs.end(), runs.begin(), runs.end()); }
  std::vector<Report> m_runs;
};

struct Case {
  const char* name;
  std::set<int> failing; // the runs, from 1, that fail
  const char* label;     // the benchmark's own label
  const char* expectedLabel;
  double expectedFigure; // the median of the figures of the runs that succeed (run n gives 10 n)
};

// Three runs, as the long benchmarks make them. A failed first run with two that pass is what
// ended a program in a crash when the library made the repetitions.
const Case kCases[] = {
  { "AllPass", {}, "", "", 20 },
  { "FirstFails", { 1 }, "", "run 1 of 3 failed: refused in run 1", 25 },
  { "MiddleFails", { 2 }, "1 lane", "1 lane; run 2 of 3 failed: refused in run 2", 20 },
  { "FirstAndLastFail", { 1, 3 }, "", "run 1 of 3 failed: refused in run 1; run 3 of 3 failed: refused in run 3", 20 },
};

class BenchRunsTest : public ::testing::TestWithParam<Case> {};

// Runs the benchmark registered under name through the library; returns its reports.
std::vector<Report> RunThroughLibrary(const std::string& name)
{
  KeepRuns keep;
  benchmark::RunSpecifiedBenchmarks(&keep, "^" + name + "/");
  return keep.m_runs;
}

TEST_P(BenchRunsTest, ReportsTheMedianOfTheRunsThatSucceededAndNamesTheFailedOnes)
{
  const Case c = GetParam();
  const std::string name = std::string("BenchRuns") + c.name;
  std::optional<double> median;
  benchmark::RegisterBenchmark(name.c_str(), [&](benchmark::State& state) {
    int n = 0;
    median = bench_runs(
      state, 3,
      [&](BenchRun& run) {
        ++n;
        if (c.failing.count(n))
          run.failure = "refused in run " + std::to_string(n);
        else
          run.figures["figure"] = 10.0 * n;
      },
      c.label);
  })->Iterations(1)->UseManualTime();

  const std::vector<Report> runs = RunThroughLibrary(name);
  ASSERT_EQ(runs.size(), 1u);
  const Report& run = runs[0];
  EXPECT_FALSE(run.error_occurred) << run.error_message;
  EXPECT_EQ(run.report_label, c.expectedLabel);
  ASSERT_EQ(run.counters.count("figure"), 1u);
  EXPECT_EQ(double(run.counters.at("figure")), c.expectedFigure);
  // The time shown is the median of the runs that succeeded, as returned.
  ASSERT_TRUE(median.has_value());
  EXPECT_DOUBLE_EQ(run.real_accumulated_time, *median);
}

INSTANTIATE_TEST_SUITE_P(Runs, BenchRunsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchRuns, EveryRunFailedFailsTheBenchmarkWithTheReason)
{
  std::optional<double> median = 1.0;
  benchmark::RegisterBenchmark("BenchRunsAllFail", [&](benchmark::State& state) {
    median = bench_runs(state, 3, [&](BenchRun& run) { run.failure = "the compressor is not installed"; });
  })->Iterations(1)->UseManualTime();

  const std::vector<Report> runs = RunThroughLibrary("BenchRunsAllFail");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].error_occurred);
  EXPECT_EQ(runs[0].error_message, "runs 1, 2, 3 of 3 failed: the compressor is not installed");
  EXPECT_FALSE(median.has_value());
}

} // namespace
