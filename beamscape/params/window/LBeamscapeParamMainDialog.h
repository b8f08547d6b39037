#pragma once
// LBeamscapeParamMainDialog: the page "Main" of the parameter window (template 2196): line width,
// the graphics switch with intensity, size and position, the scanner simulation switch, the fog
// switch with its intensities and the scanner position, beam detection and the beam table. Every
// control is bound to one parameter by value path when the page's window is made; the page holds
// no state of its own. UI thread only.

#include "beamscape/params/window/BeamscapeParamPageSupport.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LDialog.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"
#include "values/controls/LSpinXY.h"

class LBeamscapeParamMainDialog : public LDialog {
public:
  static constexpr int kCheckboxCount = 5;
  static constexpr int kEditCount = 13;
  static constexpr int kPadCount = 3;

  static const BeamscapeBoundControl kCheckboxes[kCheckboxCount];
  // Each edit has a spin of its own, bound to the same parameter.
  static const BeamscapeBoundControl kEdits[kEditCount];
  static const BeamscapeBoundControl kSpins[kEditCount];
  static const BeamscapeBoundPad kPads[kPadCount];

  // The page manager gives the template and the parent when it makes the window.
  LBeamscapeParamMainDialog();
  ~LBeamscapeParamMainDialog() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

private:
  LCheckbox m_checkboxes[kCheckboxCount];
  LEditString m_edits[kEditCount];
  LSpin m_spins[kEditCount];
  LSpinXY m_pads[kPadCount];
};
