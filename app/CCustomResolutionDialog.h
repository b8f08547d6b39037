#pragma once
// CCustomResolutionDialog: dialog 151, "Custom Resolution": the width (1420) and the height
// (1421) of the visualisation, each 100 to 9999 in whole pixels. Run modally by the child view.
// UI thread only.

#include "platform/ui/framework/CDialog.h"
#include "values/controls/CFloatEdit.h"

class CCustomResolutionDialog : public CDialog {
public:
  static constexpr double kMinimum = 100.0;
  static constexpr double kMaximum = 9999.0;
  static constexpr double kStep = 0.05;
  static constexpr int kDigits = 0;

  CCustomResolutionDialog(int width, int height, CWnd* parent = nullptr);

  // After OK: the values of the edits, rounded half away from zero.
  int ChosenWidth() const { return chosenWidth; }
  int ChosenHeight() const { return chosenHeight; }

  CFloatEdit widthEdit;
  CFloatEdit heightEdit;
  int width;
  int height;

protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

private:
  int chosenWidth { 0 };
  int chosenHeight { 0 };
};
