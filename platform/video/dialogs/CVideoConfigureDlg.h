#pragma once
// CVideoConfigureDlg: the configuration window of a built-in video compressor (ICM_CONFIGURE).
// It edits the compressor's state record: quality, key-frame interval and bit rate as far as
// the compressor's capabilities (VIDCF_...) have them, and the encoding speed of the encoders
// that take one. OK keeps the edited state, Cancel the one given. UI thread only.

#include <string>

#include "platform/ui/framework/CComboBox.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CSliderCtrl.h"
#include "platform/ui/core/UiResources.h"
#include "platform/video/LVideoCodecState.h"
#include "platform/video/Vfw.h"

class CScrollBar;

class CVideoConfigureDlg : public CDialog {
public:
  // The dialog's template (the caption is set when it opens).
  static UiDialogTemplate Template();

  // Control ids of the dialog.
  enum ControlId : WORD {
    QualitySlider = 1101,
    QualityValue = 1102,
    KeyFrameEdit = 1103,
    BitRateEdit = 1104,
    SpeedList = 1105,
  };

  // state is the record to edit; caption names the compressor.
  CVideoConfigureDlg(CWnd* parent, const std::string& caption, DWORD capabilities, LVideoCodecState& state);

  // Whether the compressor takes an encoding speed.
  static bool HasSpeed(FOURCC handler);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);

  DECLARE_MESSAGE_MAP()

private:
  void ShowQuality();

  std::string m_caption;
  UiDialogTemplate m_template;
  DWORD m_capabilities { 0 };
  LVideoCodecState& m_state;
  CSliderCtrl m_quality;
  CComboBox m_speed;
};
