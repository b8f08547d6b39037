#pragma once
// LBeamscapeParamOpenGlDialog: the page "OpenGL Setup" of the parameter window (template 2193):
// the OpenGL switches and the three action buttons (load the stored defaults, save the setup as
// default, reset to the system default). The buttons only move their values; the visualisation
// window watches those values and acts. UI thread only.

#include "beamscape/params/window/BeamscapeParamPageSupport.h"
#include "values/controls/LButton.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LDialog.h"

class LBeamscapeParamOpenGlDialog : public LDialog {
public:
  static constexpr int kCheckboxCount = 6;
  static constexpr int kButtonCount = 3;

  static const BeamscapeBoundControl kCheckboxes[kCheckboxCount];
  static const BeamscapeBoundControl kButtons[kButtonCount];

  LBeamscapeParamOpenGlDialog();
  ~LBeamscapeParamOpenGlDialog() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

private:
  LCheckbox m_checkboxes[kCheckboxCount];
  LButton m_buttons[kButtonCount];
};
