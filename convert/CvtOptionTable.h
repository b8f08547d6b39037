#pragma once
// The table of the 356 conversion options, from which the option record, its defaults and the
// options' value handlers are all made: per option its kind, group, default (and the default of
// mode 1 where it differs), range, step and display digits. Constant data computed by the
// compiler from the run table and the range table, ready before any code runs.
//
// Each kind is stored in an array of its own inside LCvtPars; an option's slot is its place in
// the array of its kind, counted in option order.

#include <array>
#include <cstdint>

enum class CvtOptionKind : std::uint8_t { Flag = 0, Int = 1, Double = 2, Text = 3 };

constexpr int kCvtOptionCount = 356;
constexpr int kCvtFlagCount = 160;
constexpr int kCvtIntCount = 76;
constexpr int kCvtDoubleCount = 110;
constexpr int kCvtTextCount = 10;
constexpr int kCvtRunCount = 19;
// The maximum length of every text option.
constexpr int kCvtTextMaxLength = 255;

// Group masks: the low 16 bits select, the high 16 bits exclude.
constexpr std::uint32_t kCvtGroupMain = 0x1;
constexpr std::uint32_t kCvtGroupView = 0x10;
constexpr std::uint32_t kCvtGroupSetup = 0x1000;
constexpr std::uint32_t kCvtExcludeMain = 0x10000;
constexpr std::uint32_t kCvtExcludeSetup = 0x20000;

struct LCvtOptionRow {
  CvtOptionKind kind;
  std::uint32_t group;
  std::int32_t slot;
  double defaultValue; // flags 0 or 1; unused for texts
  double mode1Value;   // the default that SetDefaults writes with mode 1
  const char* text;    // the default of a text option
  double min;          // flags 0 to 1 in steps of 0.1
  double max;
  double step;
  std::int32_t intDigits; // doubles only
  std::int32_t decimals;  // doubles only
};

// A run of consecutive options of one group.
struct LCvtOptionRun {
  int first; // options, both included
  int last;
  std::uint32_t group;
};

extern const std::array<LCvtOptionRow, kCvtOptionCount> CvtOptionRows;
extern const std::array<LCvtOptionRun, kCvtRunCount> CvtOptionRuns;

// Whether a mask selects a group: they share a group bit and no exclusion bit.
constexpr bool cvt_group_selected(std::uint32_t mask, std::uint32_t group)
{
  const std::uint32_t common = mask & group;
  return (common & 0xFFFFu) != 0 && (common & 0xFFFF0000u) == 0;
}
