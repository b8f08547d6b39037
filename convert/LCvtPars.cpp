/*
 * Keeps the option values in one array per kind and finds them through the option table: the
 * option number gives a row, and the row's slot gives the array element. Construction first links
 * the pair and stage pointers to their elements and then writes the defaults, so a value set by
 * option number is also seen through those pointers. The pointers are addresses inside this object
 * and mean nothing for another one.
 */
#include "convert/LCvtPars.h"

namespace {

// Options of the pair table, pair 0 then pair 1.
constexpr int kPairScaleOptions[2] = { 224, 228 };
// Pair p owns the four options from 224 + 4 * p. Each number must name an option of the kind
// InitPointerTable asks for, otherwise the pointer becomes null.
constexpr int kPairLengthOptions[2] = { 225, 229 };
constexpr int kPairSpanOptions[2] = { 226, 230 };
constexpr int kPairCountOptions[2] = { 227, 231 };
// Options of the stage table, stages 0 to 3.
constexpr int kStageSwitchOptions[4] = { 206, 210, 214, 218 };
// Stage s likewise owns the four options from 206 + 4 * s.
constexpr int kStageAngleOptions[4] = { 207, 211, 215, 219 };
constexpr int kStageLengthOptions[4] = { 208, 212, 216, 220 };
constexpr int kStageCountOptions[4] = { 209, 213, 217, 221 };

// The row of an option of the given kind, or null.
const LCvtOptionRow* RowOf(int option, CvtOptionKind kind)
{
  if (option < 0 || option >= kCvtOptionCount)
    return nullptr;
  const LCvtOptionRow& row = CvtOptionRows[std::size_t(option)];
  // Slots are counted per kind, so using one with the wrong array would reach an unrelated option;
  // a mismatch therefore answers null.
  return row.kind == kind ? &row : nullptr;
}

} // namespace

LCvtPars::LCvtPars()
{
  InitPointerTable();
  SetDefaults(kAllGroups, 0);
}

void LCvtPars::InitPointerTable()
{
  for (int p = 0; p < kPairCount; ++p) {
    m_pairScale[p] = DoubleAt(kPairScaleOptions[p]);
    m_pairLength[p] = DoubleAt(kPairLengthOptions[p]);
    m_pairSpan[p] = DoubleAt(kPairSpanOptions[p]);
    m_pairCount[p] = IntAt(kPairCountOptions[p]);
  }
  for (int s = 0; s < kStageCount; ++s) {
    m_stageSwitch[s] = FlagAt(kStageSwitchOptions[s]);
    m_stageAngle[s] = DoubleAt(kStageAngleOptions[s]);
    m_stageLength[s] = DoubleAt(kStageLengthOptions[s]);
    m_stageCount[s] = IntAt(kStageCountOptions[s]);
  }
}

void LCvtPars::SetDefaults(std::uint32_t mask, std::int32_t mode)
{
  for (const LCvtOptionRun& run : CvtOptionRuns) {
    // Options of unselected runs keep their values. A run of group 0x10001 is written for mask 0x1
    // but skipped for mask 0x10001, where the shared high bit excludes it.
    if (!cvt_group_selected(mask, run.group))
      continue;
    for (int n = run.first; n <= run.last; ++n) {
      const LCvtOptionRow& row = CvtOptionRows[std::size_t(n)];
      // Any mode other than 1 takes the ordinary default.
      const double value = mode == 1 ? row.mode1Value : row.defaultValue;
      switch (row.kind) {
      case CvtOptionKind::Flag:
        m_flags[row.slot] = value != 0.0 ? 1 : 0;
        break;
      case CvtOptionKind::Int:
        m_ints[row.slot] = std::int32_t(value);
        break;
      case CvtOptionKind::Double:
        m_doubles[row.slot] = value;
        break;
      case CvtOptionKind::Text:
        // Texts have a single default, so the mode does not affect them.
        m_texts[row.slot] = XAString<char>(row.text);
        break;
      }
    }
  }
}

std::uint8_t* LCvtPars::FlagAt(int option)
{
  const LCvtOptionRow* row = RowOf(option, CvtOptionKind::Flag);
  return row ? &m_flags[row->slot] : nullptr;
}

std::int32_t* LCvtPars::IntAt(int option)
{
  const LCvtOptionRow* row = RowOf(option, CvtOptionKind::Int);
  return row ? &m_ints[row->slot] : nullptr;
}

double* LCvtPars::DoubleAt(int option)
{
  const LCvtOptionRow* row = RowOf(option, CvtOptionKind::Double);
  return row ? &m_doubles[row->slot] : nullptr;
}

XAString<char>* LCvtPars::TextAt(int option)
{
  const LCvtOptionRow* row = RowOf(option, CvtOptionKind::Text);
  return row ? &m_texts[row->slot] : nullptr;
}

bool LCvtPars::GetFlag(int option) const
{
  const std::uint8_t* p = FlagAt(option);
  return p && *p != 0;
}

std::int32_t LCvtPars::GetInt(int option) const
{
  const std::int32_t* p = IntAt(option);
  // An unknown option or one of another kind reads as 0, which looks the same as a stored 0.
  return p ? *p : 0;
}

double LCvtPars::GetDouble(int option) const
{
  const double* p = DoubleAt(option);
  return p ? *p : 0.0;
}

XAString<char> LCvtPars::GetText(int option) const
{
  const XAString<char>* p = TextAt(option);
  return p ? *p : XAString<char>();
}

void LCvtPars::SetFlag(int option, bool value)
{
  if (std::uint8_t* p = FlagAt(option))
    *p = value ? 1 : 0;
}

void LCvtPars::SetInt(int option, std::int32_t value)
{
  // The value is stored as given, without applying the row's range; an option that is not an
  // integer is ignored.
  if (std::int32_t* p = IntAt(option))
    *p = value;
}

void LCvtPars::SetDouble(int option, double value)
{
  if (double* p = DoubleAt(option))
    *p = value;
}

void LCvtPars::SetText(int option, const XAString<char>& value)
{
  if (XAString<char>* p = TextAt(option))
    *p = value;
}
