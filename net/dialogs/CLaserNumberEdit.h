#pragma once
// CLaserNumberEdit: the numeric edit of one projector's laser number in the visualisation
// output dialog. It shows the laser number + 1, so that 0 means off and reads "OFF": range 0 to
// 256, whole numbers, a drag step of 0.05 per pixel. "OFF" typed in any letter case is 0.
// UI thread only.

#include "values/controls/CFloatEdit.h"

class CLaserNumberEdit : public CFloatEdit {
public:
  static constexpr double kMinimum = 0.0;
  static constexpr double kMaximum = 256.0;
  static constexpr double kStep = 0.05;
  static constexpr int kDigits = 0;

  CLaserNumberEdit();

  // "OFF" for 0, else the whole number.
  std::string FormatValue(double value) override;
  // "OFF" (any letter case, blanks around it allowed) sets 0; anything else is read as a number.
  void SetFromText(const char* text) override;
};
