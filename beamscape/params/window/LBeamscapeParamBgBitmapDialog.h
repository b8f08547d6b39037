#pragma once
// LBeamscapeParamBgBitmapDialog: the page of one background picture (template 2198), for the
// backgrounds 0 to 3 ("Background 1" to "Background 4"): its switch, the Load button, the file
// name (read-only: it changes only through its parameter), intensity, size and position. The
// page's parameters are named by its prefix "o_bg<n>_" and a suffix; the switch is the prefix
// with an empty suffix, whose value path ends in a dot and so names the background's own value.
// UI thread only.

#include "beamscape/params/window/BeamscapeParamPageSupport.h"
#include "values/controls/LButton.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LDialog.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"
#include "values/controls/LSpinXY.h"

class LBeamscapeParamBgBitmapDialog : public LDialog {
public:
  static constexpr int kEditCount = 6; // the file name among them
  static constexpr int kSpinCount = 5;
  static constexpr int kPadCount = 2;

  static const BeamscapeBoundControl kCheckbox;
  static const BeamscapeBoundControl kButton;
  static const BeamscapeBoundControl kEdits[kEditCount];
  static const BeamscapeBoundControl kSpins[kSpinCount];
  static const BeamscapeBoundPad kPads[kPadCount];

  // Background 0 until SetIndex.
  LBeamscapeParamBgBitmapDialog();
  ~LBeamscapeParamBgBitmapDialog() override;

  // Before the window is made: the index 0 to 3 and the prefix "o_bg<index>_".
  void SetIndex(int32_t index);
  int32_t GetIndex() const { return m_index; }
  const XAString<char>& GetPrefix() const { return m_prefix; }

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

private:
  LCheckbox m_checkbox;
  LButton m_button;
  LEditString m_edits[kEditCount];
  LSpin m_spins[kSpinCount];
  LSpinXY m_pads[kPadCount];
  int32_t m_index { 0 };
  XAString<char> m_prefix;
};
