#include "bench/BenchRuns.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// The middle value; of an even number, the mean of the two middle ones. values is not empty.
double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// "run 2 of 3 failed: <reason>", and "runs 1, 3 of 3 failed: <reason>" for runs that failed for
// the same reason, reasons in the order they first came.
std::string DescribeFailures(const std::vector<std::pair<int, std::string>>& failed, int count)
{
  std::vector<std::pair<std::string, std::vector<int>>> byReason;
  for (const auto& [n, reason] : failed) {
    auto same = std::find_if(byReason.begin(), byReason.end(), [&](const auto& entry) { return entry.first == reason; });
    if (same == byReason.end())
      byReason.push_back({ reason, { n } });
    else
      same->second.push_back(n);
  }
  std::string text;
  for (const auto& [reason, runs] : byReason) {
    if (!text.empty())
      text += "; ";
    text += runs.size() == 1 ? "run " : "runs ";
    for (std::size_t i = 0; i < runs.size(); ++i)
      text += (i ? ", " : "") + std::to_string(runs[i]);
    text += " of " + std::to_string(count) + " failed: " + reason;
  }
  return text;
}

} // namespace

std::optional<double> bench_runs(benchmark::State& state, int count, const std::function<void(BenchRun&)>& run,
                                 const std::string& label)
{
  std::vector<double> seconds;
  std::map<std::string, std::vector<double>> figures;
  std::vector<std::pair<int, std::string>> failed;
  for (auto _ : state) {
    for (int n = 1; n <= count; ++n) {
      BenchRun one;
      const auto begin = std::chrono::steady_clock::now();
      run(one);
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      if (!one.failure.empty()) {
        failed.emplace_back(n, one.failure);
        continue;
      }
      seconds.push_back(elapsed);
      for (const auto& [name, value] : one.figures)
        figures[name].push_back(value);
    }
    // The library's own figure of the iteration; without a run that succeeded the benchmark
    // fails below, and this is not shown.
    state.SetIterationTime(seconds.empty() ? 0.0 : Median(seconds));
  }
  const std::string failures = DescribeFailures(failed, count);
  if (seconds.empty()) {
    state.SkipWithError(failures.empty() ? "no run" : failures.c_str());
    return std::nullopt;
  }
  for (const auto& [name, values] : figures)
    state.counters[name] = Median(values);
  if (!failures.empty())
    state.SetLabel(label.empty() ? failures : label + "; " + failures);
  else if (!label.empty())
    state.SetLabel(label);
  return Median(seconds);
}
