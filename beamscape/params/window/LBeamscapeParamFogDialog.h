#pragma once
// LBeamscapeParamFogDialog: the page "Fog" of the parameter window (template 2197): the true 3-D
// fog switch and the structure, cloud mix, speed, both directions and the rotation of the fog.
// Every control is bound to one parameter by value path when the page's window is made.
// UI thread only.

#include "beamscape/params/window/BeamscapeParamPageSupport.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LDialog.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"

class LBeamscapeParamFogDialog : public LDialog {
public:
  static constexpr int kEditCount = 6;

  static const BeamscapeBoundControl kCheckbox;
  static const BeamscapeBoundControl kEdits[kEditCount];
  static const BeamscapeBoundControl kSpins[kEditCount];

  LBeamscapeParamFogDialog();
  ~LBeamscapeParamFogDialog() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

private:
  LCheckbox m_checkbox;
  LEditString m_edits[kEditCount];
  LSpin m_spins[kEditCount];
};
