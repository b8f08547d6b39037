#pragma once
// LSaveAviDlg: the modeless window "Save AVI" of the Write AVI flow. It holds the settings of a
// write (source show, destination, "Overwrite", "Suppress Infos while creating AVI", "Play AVI
// when done", frame rate, interlacing, the video compressor with its key-frame, data-rate and
// quality options, the sound format), shows them, turns the user's buttons into request flags
// that the flow polls, switches between an idle and a running look, shows the progress of a
// run and pumps messages on the flow's behalf. It never reads or writes a file itself.
//
// A pressed button disables the whole window until the flow clears the request. The window
// remembers its screen position for its two layouts (expanded, and collapsed to the status
// part while a run goes on) under the key "SaveAviDlg" below the registry base.
//
// The lists of compressors, sound-format tags and sound formats are LSaveAviLists, owned here;
// the sound choice the flow reads and writes is the lists' SoundChoice.
//
// User-interface thread only.

#include <cstdint>

#include "media/video/LAviCompressOptions.h"
#include "platform/ui/framework/CDialog.h"
#include "production/LSaveAviLists.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"

class CScrollBar;

class LSaveAviDlg : public CDialog {
public:
  // Control ids of the template.
  enum : WORD {
    IDC_SOURCE = 2287,
    IDC_BROWSE_SOURCE = 2288,
    IDC_DESTINATION = 2289,
    IDC_BROWSE_DESTINATION = 2294,
    IDC_PROGRESS = 2309,
    IDC_STATUS = 2324,
    IDC_CODEC = LSaveAviLists::IDC_CODEC,
    IDC_CONFIGURE = 2331,
    IDC_ABOUT = 2332,
    IDC_QUALITY_SLIDER = 2333,
    IDC_QUALITY_EDIT = 2334,
    IDC_KEYFRAME_EDIT = 2335,
    IDC_KEYFRAMES = 2336,
    IDC_DATARATE = 2337,
    IDC_DATARATE_EDIT = 2338,
    IDC_FORMAT_TAG = LSaveAviLists::IDC_FORMAT_TAG,
    IDC_FORMAT = LSaveAviLists::IDC_FORMAT,
    IDC_FRAME_RATE = 2341,
    IDC_SUPPRESS_INFOS = 2342,
    IDC_OVERWRITE = 2344,
    IDC_FRAMES_LABEL = 2345,
    IDC_KBITS_LABEL = 2346,
    IDC_QUALITY_LABEL = 2347,
    IDC_AUDIO_GROUP = LSaveAviLists::IDC_AUDIO_GROUP,
    IDC_FORMAT_LABEL = LSaveAviLists::IDC_FORMAT_LABEL,
    IDC_VARIANT_LABEL = LSaveAviLists::IDC_VARIANT_LABEL,
    IDC_CODEC_LABEL = 2351,
    IDC_STATUS_GROUP = 2352,
    IDC_GENERAL_GROUP = 2353,
    IDC_PLAY_WHEN_DONE = 2354,
    IDC_DETAILS = 2358,
    IDC_INTERLACED = 2379,
    IDC_UPPER_FIELD_FIRST = 2380,
  };

  // Posted to the thread before a compressor's own window opens: a message every pump passes
  // on harmlessly, so that a loop waiting on the queue wakes up and lets that window run.
  static constexpr UINT kWakeMessage = 0x118;
  static constexpr float kMinFrameRate = 0.01f;
  static constexpr float kMaxFrameRate = 120.0f;
  static constexpr int kProgressRange = 10000;
  static constexpr int kQualityRange = 10000;
  // The data rate is edited in kbit/s (1024 bits) and kept in bytes per second; the edit's
  // maximum keeps the bytes within 32 bits.
  static constexpr int kBytesPerKbit = 128;
  static constexpr int kMaxDataRateKbit = 16777215;
  // The registry key below the registry base and its values.
  static constexpr const char* kLayoutKey = "SaveAviDlg";

  LSaveAviDlg();
  // Destroys the window when it exists and saves the positions.
  ~LSaveAviDlg() override;

  // ---- settings put in by the flow; each is shown (or what depends on it rebuilt) when the
  // window exists.
  // The key path under which the positions are kept; reads them at once.
  void SetRegistryBase(const char* path);
  void SetSuppressInfos(bool suppress);
  void SetPlayWhenDone(bool play);
  // Clamped to 0.01 .. 120.
  void SetFrameRate(float rate);
  void SetInterlaced(bool interlaced, bool upperFieldFirst);
  // A deep copy; then the compressor list is rebuilt.
  void SetCompressOptions(const AVICOMPRESSOPTIONS& options);
  // The show's sound as PCM and its nominal bit rate; a format switches the sound section on.
  void SetSourceFormat(const WAVEFORMATEX* format, std::int32_t bitRate);
  // The remembered choice: a preferred format (or none), tag, driver and its short name.
  void SetAudioChoice(const WAVEFORMATEX* preferred, WORD formatTag, HACMDRIVERID driverId, const char* driverName);
  void SetAudioEnabled(bool enabled);
  void SetSourcePath(const char* path);
  void SetDestinationPath(const char* path);
  // Unless forced, nothing happens when the text or position is the one shown.
  void SetStatusText(const char* text, bool force = false);
  void SetProgressPos(int position, bool force = false);
  void SetProgress(float fraction);
  // The idle look (everything usable, expanded) and the running look (only "Play AVI when
  // done", "Details" and Abort usable, collapsed).
  void SetIdle();
  void SetRunning(const char* caption);
  void SetDetails(bool expanded);
  // Each clears its request and enables the window again when the request was set.
  void ClearSaveRequest();
  void ClearBrowseSourceRequest();
  void ClearBrowseDestinationRequest();
  // The messages of the thread (allWindows) or of this window, for at most limitTicks; false
  // when WM_QUIT came (it is posted again).
  bool PumpMessages(bool allWindows, std::int32_t limitTicks);

  // ---- read by the flow
  bool SaveRequested() const { return m_saveRequested; }
  bool AbortRequested() const { return m_abortRequested; }
  bool BrowseSourceRequested() const { return m_browseSourceRequested; }
  bool BrowseDestinationRequested() const { return m_browseDestinationRequested; }
  bool Overwrite() const { return m_overwrite; }
  bool SuppressInfos() const { return m_suppressInfos; }
  bool PlayWhenDone() const { return m_playWhenDone; }
  float FrameRate() const { return m_frameRate; }
  bool Interlaced() const { return m_interlaced; }
  bool UpperFieldFirst() const { return m_upperFieldFirst; }
  const LAviCompressOptions& CompressOptions() const { return m_compressOptions; }
  HACMDRIVERID AcmDriverId() const { return m_lists.Sound().acmDriverId; }
  const XAString<char>& AcmDriverName() const { return m_lists.Sound().acmDriverName; }
  const AMem<char>& SelectedFormat() const { return m_lists.Sound().selectedFormat; }
  const LSaveAviLists& Lists() const { return m_lists; }

  // ---- state, for those who look
  bool IsRunning() const { return m_running; }
  bool IsExpanded() const { return m_collapsedHeight == 0; }
  int CollapsedHeight() const { return m_collapsedHeight; }
  std::int32_t KeyFrameEvery() const { return m_keyFrameEvery; }
  std::int32_t DataRate() const { return m_dataRate; }
  std::int32_t Quality() const { return m_quality; }
  const XAString<char>& StatusText() const { return m_statusText; }
  int ProgressPos() const { return m_progressPos; }

  BOOL OnInitDialog() override;

protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Save and Enter: the save request.
  void OnOK() override;
  // Abort, Escape and the close box: the abort request, after a question while running.
  void OnCancel() override;

  void OnBrowseSource();
  void OnBrowseDestination();
  void OnOverwrite();
  void OnSuppressInfos();
  void OnPlayWhenDone();
  void OnInterlacedCheck();
  void OnUpperFieldFirstCheck();
  void OnDetails();
  void OnCodecCombo();
  void OnFormatTagCombo();
  void OnFormatCombo();
  void OnConfigure();
  void OnAbout();
  void OnKeyFramesCheck();
  void OnDataRateCheck();
  void OnKeyFrameEditChange();
  void OnKeyFrameEditKillFocus();
  void OnDataRateEditChange();
  void OnDataRateEditKillFocus();
  void OnQualityEditChange();
  void OnQualityEditKillFocus();
  void OnFrameRateSelChange();
  void OnFrameRateKillFocus();
  void OnFrameRateEditChange();
  void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
  void OnMove(int x, int y);
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnDestroy();

  DECLARE_MESSAGE_MAP()

private:
  // A request flag the caller has taken: cleared, and the window, disabled while it waited, enabled.
  void ClearRequest(bool& request);
  // After every selection in the codec list: the selected compressor's capabilities and
  // defaults, or the stored options when they name it.
  void OnCodecSelected();
  // The selected entry when it names a compressor (not "<Uncompressed DIB>").
  const LSaveAviLists::CodecEntry* SelectedCompressor() const;
  void ReadFrameRate(bool show);
  void ShowInterlaced();
  // Reads an integer from the edit into value unless the text does not start with one, clamps
  // it and, with rewrite, shows it again (an empty edit stays empty).
  void ReadIntField(std::int32_t& value, int editId, std::int32_t min, std::int32_t max, bool rewrite);
  bool EditedByUser(int editId) const;
  void ApplyKeyFrames(bool rewrite);
  void ApplyDataRate(bool rewrite);
  void ApplyQuality(bool rewrite);
  void LoadLayout();
  void SaveLayout();
  void MoveTo(const POINT& position);

  bool HasWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  HWND Item(int id) const { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }
  void Enable(int id, bool enable) const;
  bool IsChecked(int id) const;
  void Check(int id, bool checked) const;
  // Shows a text in a control without taking it as the user's typing.
  void ShowText(int id, const char* text);

  XAString<char> m_registryBase;
  bool m_notInitialised { true };
  bool m_running { false };
  XAString<char> m_runningCaption;
  bool m_saveRequested { false };
  bool m_abortRequested { false };
  bool m_browseSourceRequested { false };
  bool m_browseDestinationRequested { false };
  XAString<char> m_sourcePath;
  XAString<char> m_destinationPath;
  bool m_overwrite { false };
  bool m_suppressInfos { false };
  bool m_playWhenDone { false };
  float m_frameRate { 25.0f };
  bool m_interlaced { false };
  bool m_upperFieldFirst { false };
  LAviCompressOptions m_compressOptions;
  // The lists and the sound choice (audio enabled, source format and bit rate, driver, tag,
  // preferred and selected format).
  LSaveAviLists m_lists;
  std::int32_t m_keyFrameEvery { 0 };
  std::int32_t m_dataRate { 0 }; // bytes per second
  std::int32_t m_quality { 0 };  // 0 .. 10000
  bool m_keyFramesSupported { true };
  bool m_dataRateSupported { true };
  bool m_qualitySupported { true };
  int m_collapsedHeight { 0 }; // pixels; 0 = expanded
  POINT m_largePosition {};
  bool m_largePositionValid { false };
  POINT m_smallPosition {};
  bool m_smallPositionValid { false };
  bool m_configureSupported { true };
  bool m_aboutSupported { true };
  XAString<char> m_statusText;
  int m_progressPos { 0 };
  // Set while the dialog puts texts into its controls or moves itself between layouts: the
  // change notifications and moves that causes are not the user's.
  int m_showingText { 0 };
  bool m_switchingLayout { false };
};
