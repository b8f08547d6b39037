#pragma once
// CVideoCompressionDlg: the compression-options dialog of AVISaveOptions. It lists the
// uncompressed choice and every installed compressor (ICInfo), and for the one chosen offers
// what its capabilities allow: quality, a forced key-frame interval and a data-rate limit (the
// latter two only when the caller's ICMF_CHOOSE_ flags ask for them), its own configuration
// window and its about box. Each compressor keeps what the user set for it while the dialog is
// open. OK fills the caller's options; Cancel leaves them untouched.
//
// UI thread only. The options belong to the caller and outlive the dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CComboBox.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CSliderCtrl.h"
#include "platform/ui/core/UiResources.h"
#include "platform/video/Vfw.h"

class CScrollBar;

class CVideoCompressionDlg : public CDialog {
public:
  // The dialog's template (the caption is set when it opens).
  static UiDialogTemplate Template();

  // Control ids of the dialog.
  enum ControlId : WORD {
    CompressorList = 1201,
    Configure = 1202,
    About = 1203,
    QualitySlider = 1204,
    QualityValue = 1205,
    KeyFrameCheck = 1206,
    KeyFrameEdit = 1207,
    DataRateCheck = 1208,
    DataRateEdit = 1209,
  };
  // The first entry of the list: frames are stored as they come.
  static constexpr const char* kUncompressedName = "Uncompressed frames";
  // Data rates are edited in kilobytes (1024 bytes) per second.
  static constexpr DWORD kBytesPerKilobyte = 1024;

  // One choice of the list with what the user set for it.
  struct Entry {
    FOURCC handler { 0 };
    std::string name;
    bool probed { false }; // capabilities and defaults asked from the compressor
    bool quality { false };
    bool keyFrames { false };
    bool dataRate { false };
    bool configure { false };
    bool about { false };
    DWORD qualityValue { ICQUALITY_DEFAULT };
    bool keyFramesOn { false };
    DWORD keyFrameEvery { 0 };
    bool dataRateOn { false };
    DWORD bytesPerSecond { 0 };
    std::vector<std::uint8_t> state; // the compressor's ICM_GETSTATE record
  };

  CVideoCompressionDlg(CWnd* parent, UINT flags, AVICOMPRESSOPTIONS& options);

  const std::vector<Entry>& Entries() const { return m_entries; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnCompressorChanged();
  void OnConfigure();
  void OnAbout();
  void OnKeyFrameCheck();
  void OnDataRateCheck();
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);

  DECLARE_MESSAGE_MAP()

private:
  void ListCompressors();
  // Asks the compressor for its capabilities, defaults and state (once per entry).
  void Probe(Entry& entry);
  // The caller's options as the settings of their compressor's entry; its index, or 0.
  int TakeInitialOptions();
  void Show(const Entry& entry);
  // Reads the controls into the entry (values that are no numbers keep what they were).
  void Keep(Entry& entry);
  void EnableOptionControls(const Entry& entry);
  void ShowQuality();
  Entry* Current();

  UINT m_flags { 0 };
  AVICOMPRESSOPTIONS& m_options;
  UiDialogTemplate m_template;
  std::vector<Entry> m_entries;
  int m_current { -1 };
  CComboBox m_list;
  CSliderCtrl m_quality;
  CButton m_keyFrameCheck;
  CButton m_dataRateCheck;
};
