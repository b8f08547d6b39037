// Replays the kept inputs of every fuzz target through the target's own code, under the
// sanitizers of the build: regressions/<target>/ holds inputs that once made a reader fail
// (each named after the fault), seeds/<target>/ the seed corpus. An input that still makes a
// reader fail ends this program the way it ended the fuzzer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFuzzDir = NZQ_FUZZ_DIR;

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
  std::vector<fs::path> files;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file())
        files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs every file of <kind>/<target>/ through the target; the number of inputs run.
int Replay(const char* kind, const FuzzTargetInfo& target)
{
  int count = 0;
  for (const fs::path& file : FilesIn(kFuzzDir / kind / target.name)) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    // The fuzzer never hands over a null pointer, not even for an empty input.
    static const std::uint8_t kNothing = 0;
    EXPECT_EQ(target.entry(bytes.empty() ? &kNothing : bytes.data(), bytes.size()), 0);
    ++count;
  }
  return count;
}

TEST(FuzzReplay, KeptFoldersNameTargetsAndEveryTargetHasSeeds)
{
  std::set<std::string> names;
  for (const FuzzTargetInfo& target : FuzzTargets())
    names.insert(target.name);
  EXPECT_EQ(names.size(), FuzzTargets().size()) << "two targets share a name";
  for (const char* kind : { "seeds", "regressions", "dict" }) {
    if (!fs::is_directory(kFuzzDir / kind))
      continue;
    for (const auto& entry : fs::directory_iterator(kFuzzDir / kind)) {
      const std::string name = entry.path().stem().string();
      EXPECT_TRUE(names.count(name)) << entry.path() << " belongs to no target";
    }
  }
  for (const FuzzTargetInfo& target : FuzzTargets())
    EXPECT_FALSE(FilesIn(kFuzzDir / "seeds" / target.name).empty()) << target.name << " has no seeds";
}

TEST(FuzzReplay, RegressionInputs)
{
  for (const FuzzTargetInfo& target : FuzzTargets())
    Replay("regressions", target);
}

TEST(FuzzReplay, SeedInputs)
{
  for (const FuzzTargetInfo& target : FuzzTargets())
    Replay("seeds", target);
}

} // namespace
