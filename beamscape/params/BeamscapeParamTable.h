#pragma once
// The table of the 132 visualisation parameters, from which everything of the parameter set is
// built: the handlers, the record's defaults, the registration paths, the operations by mask and
// the archive records. Every walk over the parameters follows the table's order, which is also
// the order of the record's fields; the ids do not rise with it.
//
// The rows are constant data, initialised before any code runs, so that the globals built from
// them at start-up may read them in any order.

#include <cstdint>

#include "beamscape/params/LBeamscapePars.h"
#include "system/defines/XAString.h"

// The kind of a parameter; the numbers are the record types of the parameter archive.
enum class BeamscapeParamKind : int32_t { Bool = 1, Int = 2, Double = 3, Text = 4 };

enum class BeamscapeParamBlock : int32_t { A = 0, B = 1, C = 2, D = 3 };

// Group words: the low 16 bits select, the high 16 bits exclude.
constexpr uint32_t kBeamscapeGroupA = 0x11;
constexpr uint32_t kBeamscapeGroupB = 0x22;
constexpr uint32_t kBeamscapeGroupC = 0x21;
constexpr uint32_t kBeamscapeGroupD = 0x30022;
// The group word bit that registers a parameter under its id's text instead of its name.
constexpr uint32_t kBeamscapeGroupKeyById = 0x20000;

constexpr int kBeamscapeParamCount = 132;

struct LBeamscapeParamRow {
  int32_t number; // 1 to 132, the place in table order
  const char* name; // "o_..."
  uint32_t id; // the key in the parameter archive
  BeamscapeParamKind kind;
  double defaultValue; // the empty text for text rows
  double min;
  double max; // for text rows the maximum length
  double step; // as given to the value's constructor
  int32_t intDigits; // double rows only
  int32_t decimals; // double rows only
  // The record's field; only the one of the row's kind is set.
  int32_t LBeamscapePars::*intField;
  bool LBeamscapePars::*boolField;
  float LBeamscapePars::*floatField;
  XAString<char> LBeamscapePars::*textField;
};

// A stretch of consecutive rows of one block; block A has two.
struct LBeamscapeParamRun {
  int32_t first; // row numbers, both included
  int32_t last;
  BeamscapeParamBlock block;
  uint32_t groupWord;
};

constexpr int kBeamscapeRunCount = 5;

extern const LBeamscapeParamRow BeamscapeParamRows[kBeamscapeParamCount];
extern const LBeamscapeParamRun BeamscapeParamRuns[kBeamscapeRunCount];

// Whether a mask selects a block with this group word: mask AND word must have a bit in the low
// 16 bits and none in the high 16 bits.
constexpr bool beamscape_block_selected(uint32_t mask, uint32_t groupWord)
{
  const uint32_t common = mask & groupWord;
  return (common & 0xFFFFu) != 0 && (common & 0xFFFF0000u) == 0;
}

// The run a row (index 0 to 131) belongs to.
const LBeamscapeParamRun& beamscape_param_run(int index);
// The row with this id, or null.
const LBeamscapeParamRow* beamscape_param_row_by_id(uint32_t id);
// The row with this name (compared with case), or null.
const LBeamscapeParamRow* beamscape_param_row_by_name(const char* name);
// The registration key of the row: its id's text ("0x" and hexadecimal digits) for a run whose
// group word has kBeamscapeGroupKeyById, else its name.
XAString<char> beamscape_param_key(int index);
