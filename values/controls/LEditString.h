#pragma once
// LEditString: the bound edit that shows any value through its text form, so one class serves
// integer, floating-point and text values. UI thread only.

#include "values/controls/LEdit.h"

class LEditString : public LEdit {
public:
  LEditString() = default;
  void Refresh() override;
};
