#pragma once
// LCvtPars: one value of each of the 356 conversion options (CvtOptionTable.h), and the pair and
// stage pointer tables into them. A new record holds every default of mode 0; SetDefaults
// writes the defaults of the groups a mask selects.
//
// The options are kept by kind, each kind in an array of its own in option order, and are
// addressed by their number. The pointer tables point into the record that holds them, so a
// record is never copied. Plain data of the one thread that owns it; no lock. Not polymorphic:
// a record is never destroyed through a pointer to this class.

#include <cstdint>

#include "convert/CvtOptionTable.h"
#include "system/defines/XAString.h"

// The options that other code reads by name.
enum class CvtOption : int {
  DataLimit = 46,
  PictureLimit = 47,
  ColorWhite = 81,
  ColorThreshold = 82,
  ColorThresholdLevel = 84,
  ColorLookupMode = 85,
  ColorByHue = 86,
  ColorApply = 87,
  ColorUsePalette256 = 88,
  ColorUseThirdPalette = 89,
  AutoSaveFolder = 336,
  OutputName = 337,
};

class LCvtPars {
public:
  // Mask of every group, as the constructor uses it.
  static constexpr std::uint32_t kAllGroups = 0xFFFF;
  static constexpr int kPairCount = 2;
  static constexpr int kStageCount = 4;

  LCvtPars();
  // Releases the text options, the last first.
  ~LCvtPars() = default;
  LCvtPars(const LCvtPars&) = delete;
  LCvtPars& operator=(const LCvtPars&) = delete;

  // Points the pair and stage tables at their options of this record.
  void InitPointerTable();
  // Writes the defaults of every option whose group the mask selects (cvt_group_selected);
  // mode 1 gives options 293 to 298 their alternative defaults, any other mode acts as 0.
  void SetDefaults(std::uint32_t mask, std::int32_t mode);

  // An option's storage by number; null when the option is not of that kind.
  std::uint8_t* FlagAt(int option);
  std::int32_t* IntAt(int option);
  double* DoubleAt(int option);
  XAString<char>* TextAt(int option);
  const std::uint8_t* FlagAt(int option) const { return const_cast<LCvtPars*>(this)->FlagAt(option); }
  const std::int32_t* IntAt(int option) const { return const_cast<LCvtPars*>(this)->IntAt(option); }
  const double* DoubleAt(int option) const { return const_cast<LCvtPars*>(this)->DoubleAt(option); }
  const XAString<char>* TextAt(int option) const { return const_cast<LCvtPars*>(this)->TextAt(option); }

  // Values by number: 0, false or empty for an option of another kind, which SetX ignores.
  bool GetFlag(int option) const;
  std::int32_t GetInt(int option) const;
  double GetDouble(int option) const;
  XAString<char> GetText(int option) const;
  void SetFlag(int option, bool value);
  void SetInt(int option, std::int32_t value);
  void SetDouble(int option, double value);
  void SetText(int option, const XAString<char>& value);

  // The named options.
  std::int32_t& DataLimit() { return *IntAt(int(CvtOption::DataLimit)); }
  std::int32_t& PictureLimit() { return *IntAt(int(CvtOption::PictureLimit)); }
  std::uint8_t& ColorWhite() { return *FlagAt(int(CvtOption::ColorWhite)); }
  std::uint8_t& ColorThreshold() { return *FlagAt(int(CvtOption::ColorThreshold)); }
  std::int32_t& ColorThresholdLevel() { return *IntAt(int(CvtOption::ColorThresholdLevel)); }
  std::uint8_t& ColorLookupMode() { return *FlagAt(int(CvtOption::ColorLookupMode)); }
  std::uint8_t& ColorByHue() { return *FlagAt(int(CvtOption::ColorByHue)); }
  std::uint8_t& ColorApply() { return *FlagAt(int(CvtOption::ColorApply)); }
  std::uint8_t& ColorUsePalette256() { return *FlagAt(int(CvtOption::ColorUsePalette256)); }
  std::uint8_t& ColorUseThirdPalette() { return *FlagAt(int(CvtOption::ColorUseThirdPalette)); }
  XAString<char>& AutoSaveFolder() { return *TextAt(int(CvtOption::AutoSaveFolder)); }
  XAString<char>& OutputName() { return *TextAt(int(CvtOption::OutputName)); }

  // The pair table (pair 0 or 1) and the stage table (stage 0 to 3).
  double* PairScale(int pair) const { return m_pairScale[pair]; }
  double* PairLength(int pair) const { return m_pairLength[pair]; }
  double* PairSpan(int pair) const { return m_pairSpan[pair]; }
  std::int32_t* PairCount(int pair) const { return m_pairCount[pair]; }
  std::uint8_t* StageSwitch(int stage) const { return m_stageSwitch[stage]; }
  double* StageAngle(int stage) const { return m_stageAngle[stage]; }
  double* StageLength(int stage) const { return m_stageLength[stage]; }
  std::int32_t* StageCount(int stage) const { return m_stageCount[stage]; }

private:
  std::uint8_t m_flags[kCvtFlagCount] {};
  std::int32_t m_ints[kCvtIntCount] {};
  double m_doubles[kCvtDoubleCount] {};
  XAString<char> m_texts[kCvtTextCount];

  double* m_pairScale[kPairCount] {};
  double* m_pairLength[kPairCount] {};
  double* m_pairSpan[kPairCount] {};
  std::int32_t* m_pairCount[kPairCount] {};
  std::uint8_t* m_stageSwitch[kStageCount] {};
  double* m_stageAngle[kStageCount] {};
  double* m_stageLength[kStageCount] {};
  std::int32_t* m_stageCount[kStageCount] {};
};
