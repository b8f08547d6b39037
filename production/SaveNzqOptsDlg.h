#pragma once
// SaveNzqOptsDlg: the modal dialog "Convert Nzq File". The user picks the show file to convert
// and the destination, and sets the options of the conversion: image quality and frame-rate
// limit, embedded look parameters and background pictures, and the sound (kept, or replaced
// from a sound file or from the show's own sound, resampled, mixed down to mono and encoded as
// Ogg Vorbis at a quality or bit rate). Save runs the conversion and leaves the dialog open for
// the next file.
//
// The options are 16 values of the value framework, registered in a node of the dialog's own
// and never stored anywhere: every opening starts from the defaults. The controls are bound
// controls; the dialog hears every value's notices through a reference per value and keeps
// the options consistent (a typed frame rate switches its limit on, the sound's quality and
// bit rate follow each other through the Vorbis rate table, a rate other than the sound's own
// switches resampling on). Only the user's own changes (flag 0x8) set off these rules, and the
// dialog's follow-ups drop that flag and join the user's transaction.
//
// The sound values' defaults always describe the sound itself (its rate, channels and quality);
// every new source or sound file replaces values and defaults at once.
//
// Save disables the options, turns Close into Abort and hands over to RunConversion, which
// reports through SetStatus, SetProgress and the two progress interfaces; these pump the
// messages of all windows, so Abort stays usable. Temporary files of a run are made with
// CreateTmpFile, in the folder the show file's rewrite passes use.
//
// Everything runs on the user-interface thread; the progress callbacks come on it as well.

#include <cstdint>

#include "media/sound/LOggVorbisEncoderProgressInterface.h"
#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CProgressCtrl.h"
#include "platform/ui/framework/CSliderCtrl.h"
#include "platform/ui/framework/CStatic.h"
#include "showfile/LQuillonCompressProgressInterface.h"
#include "system/defines/XAString.h"
#include "system/modules/CError.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LComboboxString.h"
#include "values/controls/LDialog.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LMsgRegistryNode.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerFromRef.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

class CScrollBar;
class LConvertPreviewWindow;
class LQuillonStream;
class LTmpFile;

class SaveNzqOptsDlg : public LDialog,
                       public LMsgReceiverMS,
                       public LValueNotifyMsgDecoder,
                       public LOggVorbisEncoderProgressInterface,
                       public LQuillonCompressProgressInterface {
public:
  // Control ids of the template.
  enum : WORD {
    IDC_SOURCE = 2287,
    IDC_BROWSE_SOURCE = 2288,
    IDC_DESTINATION = 2289,
    IDC_RESAMPLE = 2290,
    IDC_MONO = 2291,
    IDC_AUDIO_FILE = 2292,
    IDC_BROWSE_AUDIO = 2293,
    IDC_BROWSE_DESTINATION = 2294,
    IDC_QUALITY_EDIT = 2295,
    IDC_QUALITY_SPIN = 2296,
    IDC_LIMIT_FPS = 2297,
    IDC_FPS = 2298,
    IDC_QUALITY = 2299,
    IDC_AUDIO_QUALITY = 2300,
    IDC_AUDIO_QUALITY_SPIN = 2301,
    IDC_AUDIO_BPS = 2302,
    IDC_AUDIO_BPS_SPIN = 2303,
    IDC_SAMPLE_RATE = 2305,
    IDC_ADJUST_LENGTH = 2307,
    IDC_UPDATE_BITMAPS = 2308,
    IDC_PROGRESS = 2309,
    IDC_EMBED_PARAMS = 2310,
    IDC_REPLACE_AUDIO = 2321,
    IDC_STATUS = 2324,
    IDC_EDIT_AUDIO = 2327,
    IDC_AUDIO_ESTIMATE = 2328,
    IDC_SOURCE_INFO = 2329,
    IDC_PRESET = 2361,
    IDC_PRESET_NUMBER = 2362,
  };

  // The options, in the order of their handlers.
  enum class Value : int {
    EmbedParams,
    UpdateBitmaps,
    EditAudio,
    ReplaceAudio,
    SampleRate,
    Resample,
    Quality,
    Mono,
    AdjustLength,
    Fps,
    LimitFps,
    AudioFile,
    SourceFile,
    DestinationFile,
    AudioQuality,
    AudioBps,
  };
  static constexpr int kValueCount = 16;
  // The value's name: its path below the dialog's node.
  static const char* ValueName(Value value);

  // The Vorbis quality of sound whose quality is unknown, and of preset 5.
  static constexpr float kDefaultVorbisQuality = 0.4f;
  static constexpr int kDefaultSampleRate = 44100;
  static constexpr int kPresetCount = 6;
  // The progress bar's range.
  static constexpr int kProgressRange = 10000;
  // How long one progress report may pump messages (ticks).
  static constexpr std::int32_t kProgressPumpTicks = 100;
  // Flags of every change the dialog makes outside a rule: quiet, one end phase.
  static constexpr std::uint32_t kChangeFlags = 0x10400;

  // parent: the main window; previewWindow: the visualisation window, not owned (null: Save
  // ends the dialog); sourcePath: the show to start with, empty or null for none. Nothing is
  // shown until the caller runs the dialog.
  SaveNzqOptsDlg(CWnd* parent, LConvertPreviewWindow* previewWindow, const char* sourcePath);
  ~SaveNzqOptsDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The source and destination choices; false when the user cancelled or the chosen source
  // does not open (a message says why).
  bool BrowseSource();
  bool BrowseDestination();
  void OnBrowseSource();
  void OnBrowseDestination();
  // Opens the show and takes its sound into the sound options.
  CError OpenSource(const char* path);
  void UpdateSourceInfo();
  // A run is going on: Save is disabled.
  bool IsRunning() const;

  // ---- sound options
  // Replaces the sound values and their defaults in two transactions (values, then defaults);
  // fileName null for none, quality on the Vorbis scale.
  void SetAudioState(bool editAudio, bool replaceAudio, const char* fileName, bool resample, int rate, int channels,
                     float quality);
  // The sound options follow the show's embedded sound; "Open nzq failed (audio)!" when it
  // cannot be decoded.
  CError SetAudioFromShow(LQuillonStream& stream);
  void OnBrowseAudio();
  // Takes the sound file as the replacement sound; the file's error when it does not open.
  CError SetReplacementAudio(const char* path);
  // Whole seconds of sound, rounded up; 0 when the length cannot be learnt.
  static int GetShowAudioDuration(const char* path);
  static int GetAudioFileDuration(const char* path);
  // Bit rate and quality (the dialog's scale: ten times the Vorbis quality) at the effective
  // rate and channel count, read from the current values (inside a transaction: with its
  // changes so far).
  int BpsFromQuality(float quality) const;
  int BpsFromCurrentQuality() const;
  float QualityFromBps() const;
  void UpdateAudioControls();
  void UpdateAudioEstimate();
  void UpdatePresetSlider();
  void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);

  // ---- running
  // Save: disables the options, runs the conversion and restores them. The result of the run.
  bool OnSave();
  // The status line (null shows as empty) and the bar at progressBase + fraction x
  // progressScale, clamped to 0..1.
  void SetStatus(const char* text);
  void ClearStatus();
  void SetProgress(float fraction);
  // Progress of the encoder and of the rewrite passes: moves the bar, keeps every window alive
  // and stops the work with "Aborted by user!" once the user confirmed Abort.
  CError OnEncoderProgress(float fraction);
  bool OnCompressProgress(const char* text, float fraction) override;
  CError Progress(float fraction) override { return OnEncoderProgress(fraction); }
  // The messages of the thread (allWindows) or of this window, for at most limitTicks; false
  // when WM_QUIT came (it is posted again).
  bool PumpMessages(bool allWindows, std::int32_t limitTicks);
  // A new temporary file owned by file (deleted with it), named "xy" and eight hex digits with
  // the extension, in the folder named by "TMP", else "TMPDIR", else the system's temporary
  // folder: the rule of the show file's rewrite passes, so that a run never litters the
  // current folder.
  static bool CreateTmpFile(LTmpFile& file, const char* extension);

  // ---- values, for the run and for callers that look
  // The current value (inside a transaction: its working copy) and default.
  std::int32_t Int(Value value) const;
  std::int32_t DefaultInt(Value value) const;
  double Double(Value value) const;
  XAString<char> Text(Value value) const;
  bool IsEnabled(Value value) const;
  LValueHandler& Handler(Value value) const { return *m_handlers[int(value)]; }
  LMsgRegistryNode& ValueNode() { return m_valueNode; }

  LConvertPreviewWindow* PreviewWindow() const { return m_previewWindow; }
  bool AbortRequested() const { return m_abortRequested != 0; }
  bool ConfirmDestination() const { return m_confirmDestination != 0; }
  const XAString<char>& Caption() const { return m_caption; }
  const XAString<char>& FailedText() const { return m_failedText; }

  // LMsgReceiverMS and LValueNotifyMsgDecoder: the values' notices.
  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueChanged(LValueNotifyMsg& notice) override;
  void OnValueCommitted(LValueNotifyMsg& notice) override;

protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Close, the close box and the system menu's Close; during a run also Escape: asks before
  // aborting a run.
  void OnCancel() override;
  // The run behind Save: true when the destination was written. Without a visualisation window
  // the dialog ends. Otherwise the sound is prepared (extracted from the show into a temporary
  // file, or taken from the replacement file, and encoded into a second one unless it already
  // matches), and the show file's rewrite pass runs twice: the first puts in sound, pictures
  // and parameters, the second recompresses the result. Both write a work file beside the
  // destination, which replaces the destination by one rename only when everything succeeded;
  // a failure or an abort deletes it and leaves the source and any existing destination
  // untouched. The result then plays in the window.
  virtual bool RunConversion();
  void OnSaveCommand() { OnSave(); }

  bool HasWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  // A failed run: the message (caption "Convert Nzq", OK only), then the failure status line;
  // false.
  bool Fail(const XAString<char>& message);
  // A directory search for path finds a file or a folder.
  static bool EntryExists(const XAString<char>& path);
  // A quality on the dialog's scale as the status line shows it: "4.0", "-1.0", "10.0".
  static XAString<char> QualityText(float quality);
  // Sends a change straight to the value's handler.
  void SetInt(Value value, std::uint32_t flags, std::int32_t v, std::int32_t attribute = VALUE_ATTR_VALUE);
  void SetDouble(Value value, std::uint32_t flags, double v, std::int32_t attribute = VALUE_ATTR_VALUE);
  void SetText(Value value, std::uint32_t flags, const char* text, std::int32_t attribute = VALUE_ATTR_VALUE);
  // Gives the edit of an editable combo box the enabled state of its value.
  void EnableComboEdit(CWnd& combo, Value value);
  // The value has a change in the running transaction that is not committed yet.
  bool IsPending(Value value) const;
  // The value whose reference a notice came through; -1 for none.
  int ValueOfNotice(const LValueNotifyMsg& notice);
  // Sample rate and channel count the sound will have: the chosen rate when resampling, else
  // the sound's own; one channel when mixing down or when the sound is mono.
  int EffectiveRate() const;
  int EffectiveChannels() const;

  DECLARE_MESSAGE_MAP()

  // First, so that it outlives everything bound to a path below it.
  LMsgRegistryNode m_valueNode;

  CStatic m_presetNumber;
  CSliderCtrl m_presetSlider;
  LComboboxString m_qualityCombo;
  LCheckbox m_embedParamsCheck;
  CStatic m_sourceInfo;
  CButton m_browseDestinationButton;
  CButton m_browseSourceButton;
  CButton m_closeButton;
  CButton m_saveButton;
  LCheckbox m_updateBitmapsCheck;
  CStatic m_audioEstimate;
  LCheckbox m_adjustLengthCheck;
  CStatic m_status;
  CProgressCtrl m_progressBar;
  CButton m_browseAudioButton;
  LCheckbox m_editAudioCheck;
  LCheckbox m_replaceAudioCheck;
  LComboboxString m_sampleRateCombo;
  LCheckbox m_resampleCheck;
  LSpin m_qualitySpin;
  LEditString m_qualityEdit;
  LCheckbox m_monoCheck;
  LComboboxString m_fpsCombo;
  LCheckbox m_limitFpsCheck;
  LEditString m_audioFileEdit;
  LEditString m_sourceEdit;
  LEditString m_destinationEdit;
  LSpin m_audioQualitySpin;
  LEditString m_audioQualityEdit;
  LSpin m_audioBpsSpin;
  LEditString m_audioBpsEdit;

  LConvertPreviewWindow* m_previewWindow { nullptr }; // not owned

  LValueHandlerT<LValueInt> m_embedParams;
  LValueHandlerT<LValueInt> m_updateBitmaps;
  LValueHandlerT<LValueInt> m_editAudio;
  LValueHandlerT<LValueInt> m_replaceAudio;
  LValueHandlerT<LValueInt> m_sampleRate;
  LValueHandlerT<LValueInt> m_resample;
  LValueHandlerT<LValueInt> m_quality;
  LValueHandlerT<LValueInt> m_mono;
  LValueHandlerT<LValueInt> m_adjustLength;
  LValueHandlerT<LValueDoubleFmt1> m_fps;
  LValueHandlerT<LValueInt> m_limitFps;
  LValueHandlerT<LValueString> m_audioFile;
  LValueHandlerT<LValueString> m_sourceFile;
  LValueHandlerT<LValueString> m_destinationFile;
  LValueHandlerT<LValueDoubleFmt1> m_audioQuality;
  LValueHandlerT<LValueInt> m_audioBps;
  // The handlers above by value index.
  LValueHandler* m_handlers[kValueCount] {};
  // Through these the values' notices reach the dialog, one per value in the same order.
  LValueHandlerFromRef m_refs[kValueCount];

  float m_progressBase { 0.0f };
  float m_progressScale { 1.0f };
  std::uint8_t m_abortRequested { 0 };
  XAString<char> m_caption;
  XAString<char> m_failedText;
  // The destination was derived rather than chosen by the user: a run asks before it
  // overwrites an existing file there.
  std::uint8_t m_confirmDestination { 1 };
};
