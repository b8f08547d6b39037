/*
 * Lets the user choose how a show file is converted, then carries the conversion out. Each option
 * is a value handler registered by name under one node, and controls attach to the same names.
 * OnValueChanged adjusts dependent options while the user edits; OnValueCommitted refreshes the
 * displays. Sound read from a show or a file goes through SetAudioState, which also stores its
 * properties as defaults for later comparisons. OnSave locks the dialog and calls RunConversion,
 * which prepares the sound, runs two passes into a work file and puts that in the destination's
 * place. Progress callbacks pump messages meanwhile, so Abort works.
 */
#include "production/SaveNzqOptsDlg.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "media/sound/LAudioFile.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisStream.h"
#include "media/sound/VorbisQuality.h"
#include "platform/base/LastError.h"
#include "platform/fs/FileApi.h"
#include "platform/ui/framework/CScrollBar.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/WinMenu.h"
#include "production/DialogMessagePump.h"
#include "production/LConvertPreviewWindow.h"
#include "production/ProductionResources.h"
#include "showfile/LQuillonStream.h"
#include "showfile/QuillonPassFiles.h"
#include "system/archive/LArchiveFile.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/FsServices.h"
#include "system/fs/LDestination.h"
#include "system/fs/LTmpFile.h"
#include "values/controls/ControlResources.h"
#include "values/controls/FileChoosers.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueTransaction.h"

namespace {

using Value = SaveNzqOptsDlg::Value;

// The position in this table is the number of the Value, so the order must match the enumeration.
// The same names register the handlers in the constructor and attach the controls in OnInitDialog.
constexpr const char* kValueNames[SaveNzqOptsDlg::kValueCount] = {
  "embed params", "update bitmaps", "edit audio", "replace audio", "sample rate", "resample",
  "quality",      "mono",           "adjust length", "fps",       "limit fps",   "filename audio",
  "filename nzq", "filename dst",   "audio quality", "audio bps",
};

// Lists of the combo boxes: image quality and frame-rate limit come with the dialog, the
// sample rates are filled in when it opens.
const char* const kQualityList[] = { "60", "70", "80", "90", "100" };
const char* const kFpsList[] = { "10", "12", "15", "20", "25", "29.97", "30" };
const char* const kSampleRateList[] = { "8000", "11025", "22050", "44100", "48000" };

// The audio presets of the slider: sample rate, mono, Vorbis quality.
struct AudioPreset {
  // In samples per second. The slider compares it with the sound's own rate to decide whether to
  // resample.
  int rate;
  // False leaves the channels alone: a one-channel sound stays mono under such a preset.
  bool mono;
  // On the Vorbis scale, a tenth of the dialog's: -0.1 here appears as -1.0 in the quality edit.
  float quality;
};
// The index is the slider position. UpdatePresetSlider picks positions by number, so a row added
// or moved here needs a matching change there. Rows 1 and 2 share a rate and differ in mono alone.
constexpr AudioPreset kPresets[SaveNzqOptsDlg::kPresetCount] = {
  { 8000, true, -0.1f }, { 11025, true, -0.1f }, { 11025, false, -0.1f },
  { 22050, false, -0.1f }, { 44100, false, 0.0f }, { 44100, false, SaveNzqOptsDlg::kDefaultVorbisQuality },
};
// The slider's bounds lie halfway between the preset rates, and its quality bound halfway
// between the qualities of presets 4 and 5.
constexpr int kPresetRateBound0 = 9512;  // (8000 + 11025) / 2
// The exact middle is 16537.5 and the fraction is dropped. The bounds are inclusive, so 16537
// still counts as an 11025 preset and 16538 as the 22050 one.
constexpr int kPresetRateBound1 = 16537; // (11025 + 22050) / 2
constexpr int kPresetRateBound2 = 33075; // (22050 + 44100) / 2
// On the Vorbis scale, so the dialog's quality has to be divided by 10 before it is compared with
// this.
constexpr float kPresetQualityBound = (SaveNzqOptsDlg::kDefaultVorbisQuality + 0.0f) / 2.0f;

constexpr char kAbortQuestion[] = "Do you really want to abort?";
constexpr char kAbortedText[] = "Aborted by user!";
constexpr char kShowAudioError[] = "Open nzq failed (audio)!";
constexpr char kNoTmpFile[] = "Can't create temporary file!";
// After the reason why a converted show could not replace the destination.
constexpr char kKeptAs[] = "\n\nThe converted show is kept as\n";

// A bit rate to whole thousands, halves up.
int RoundThousands(std::int64_t bitsPerSecond) { return int((bitsPerSecond + 500) / 1000 * 1000); }

// A quality on the dialog's scale to one decimal, halves away from zero, in single precision.
float RoundQuality(float quality)
{
  // The sign decides the direction: 4.26 gives floor(43.1) / 10 = 4.3, and -0.25 gives ceil(-3.0)
  // / 10 = -0.3, where the positive formula would give -0.2.
  return quality >= 0.0f ? std::floor(quality * 10.0f + 0.5f) / 10.0f : std::ceil(quality * 10.0f - 0.5f) / 10.0f;
}

// The type of the first value decides how both are read, so the two must hold the same type.
// IsPending passes two states of one handler, which meets this. Doubles are compared exactly,
// without a tolerance.
bool SameValue(const LValue* a, const LValue* b)
{
  switch (a->AttributeType(VALUE_ATTR_VALUE)) {
  case VALUE_TYPE_INT:
    return a->GetInt(VALUE_ATTR_VALUE) == b->GetInt(VALUE_ATTR_VALUE);
  case VALUE_TYPE_DOUBLE:
    return a->GetDouble(VALUE_ATTR_VALUE) == b->GetDouble(VALUE_ATTR_VALUE);
  default:
    return !a->GetText(VALUE_ATTR_VALUE).NotEqualChars(b->GetText(VALUE_ATTR_VALUE).CStr());
  }
}

// Takes a plain int because callers pass loop counters and the result of ValueOfNotice; a -1
// matches no entry.
bool IsOneOf(int value, std::initializer_list<Value> values)
{
  for (Value v : values)
    if (value == int(v))
      return true;
  return false;
}

} // namespace

BEGIN_MESSAGE_MAP(SaveNzqOptsDlg, LDialog)
ON_COMMAND(SaveNzqOptsDlg::IDC_BROWSE_AUDIO, OnBrowseAudio)
ON_COMMAND(SaveNzqOptsDlg::IDC_BROWSE_DESTINATION, OnBrowseDestination)
ON_COMMAND(SaveNzqOptsDlg::IDC_BROWSE_SOURCE, OnBrowseSource)
ON_COMMAND(IDOK, OnSaveCommand)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

const char* SaveNzqOptsDlg::ValueName(Value value) { return kValueNames[int(value)]; }

// The source path may be null or empty; OnInitDialog then asks for a file. The handlers must be
// registered before the references attach to the same names, and the path is set last, when both
// are in place.
SaveNzqOptsDlg::SaveNzqOptsDlg(CWnd* parent, LConvertPreviewWindow* previewWindow, const char* sourcePath)
  : LDialog(IDD_CONVERT_NZQ, parent),
    m_previewWindow(previewWindow),
    m_embedParams(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_updateBitmaps(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_editAudio(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_replaceAudio(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_sampleRate(LValueInt(22050, 1000, 96000, 0.1, 0.0, false, true)),
    m_resample(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_quality(LValueInt(90, 0, 100, 0.1, 0.0, false, true)),
    m_mono(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_adjustLength(LValueInt(1, 0, 1, 0.1, 0.0, false, true)),
    m_fps(LValueDoubleFmt1(25.0, 0.1, 120.0, 0.01, 0.0, 3, 1, 0)),
    m_limitFps(LValueInt(0, 0, 1, 0.1, 0.0, false, true)),
    m_audioFile(LValueString("", kMaxPathLetters, false, true)),
    m_sourceFile(LValueString("", kMaxPathLetters, false, true)),
    m_destinationFile(LValueString("", kMaxPathLetters, false, true)),
    m_audioQuality(LValueDoubleFmt1(0.0, -1.0, 10.0, 0.01, 0.0, 1, 1, 0)),
    m_audioBps(LValueInt(128000, 1000, 1000000, 10.0, 0.0, false, true)),
    m_caption("Convert Nzq"),
    m_failedText("Conversion failed.")
{
  register_production_resources();
  RegisterControlResources();
  // Listed in the order of the Value enumeration. The loop below pairs entry i with
  // kValueNames[i], so a swapped pair would register a handler under another option's name.
  LValueHandler* handlers[kValueCount] = { &m_embedParams, &m_updateBitmaps, &m_editAudio,     &m_replaceAudio,
                                           &m_sampleRate,  &m_resample,      &m_quality,       &m_mono,
                                           &m_adjustLength, &m_fps,          &m_limitFps,      &m_audioFile,
                                           &m_sourceFile,  &m_destinationFile, &m_audioQuality, &m_audioBps };
  for (int i = 0; i < kValueCount; ++i) {
    m_handlers[i] = handlers[i];
    m_handlers[i]->Register(kValueNames[i], &m_valueNode);
  }
  // Bound controls mark every value but the texts while it differs from its default.
  for (int i = 0; i < kValueCount; ++i)
    if (!IsOneOf(i, { Value::AudioFile, Value::SourceFile, Value::DestinationFile }))
      LValueModifyMsgToReceiver(m_handlers[i]->AsReceiver()).SetBool(kChangeFlags, true, VALUE_ATTR_MARK_CHANGED);
  // Entry i refers to the value numbered i. ValueOfNotice relies on this when it compares the
  // source of a notice with these references.
  for (int i = 0; i < kValueCount; ++i)
    m_refs[i].Attach(static_cast<LMsgReceiverMS*>(this), kValueNames[i], &m_valueNode);
  // No window yet: the notices of this change find nothing to show it on.
  if (sourcePath && *sourcePath)
    SetText(Value::SourceFile, kChangeFlags, sourcePath);
}

SaveNzqOptsDlg::~SaveNzqOptsDlg()
{
  // While this object is still whole, so that the last messages reach its own handlers.
  if (m_hWnd)
    DestroyWindow();
}

// Ties the control members to their windows by dialog ID. OnInitDialog fills and attaches them
// right after the base class call, so a new control needs its line here as well as an Attach
// there.
void SaveNzqOptsDlg::DoDataExchange(CDataExchange* dx)
{
  LDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PRESET_NUMBER, m_presetNumber);
  DDX_Control(dx, IDC_PRESET, m_presetSlider);
  DDX_Control(dx, IDC_QUALITY, m_qualityCombo);
  DDX_Control(dx, IDC_EMBED_PARAMS, m_embedParamsCheck);
  DDX_Control(dx, IDC_SOURCE_INFO, m_sourceInfo);
  DDX_Control(dx, IDC_BROWSE_DESTINATION, m_browseDestinationButton);
  DDX_Control(dx, IDC_BROWSE_SOURCE, m_browseSourceButton);
  DDX_Control(dx, IDCANCEL, m_closeButton);
  DDX_Control(dx, IDOK, m_saveButton);
  DDX_Control(dx, IDC_UPDATE_BITMAPS, m_updateBitmapsCheck);
  DDX_Control(dx, IDC_AUDIO_ESTIMATE, m_audioEstimate);
  DDX_Control(dx, IDC_ADJUST_LENGTH, m_adjustLengthCheck);
  DDX_Control(dx, IDC_STATUS, m_status);
  DDX_Control(dx, IDC_PROGRESS, m_progressBar);
  DDX_Control(dx, IDC_BROWSE_AUDIO, m_browseAudioButton);
  DDX_Control(dx, IDC_EDIT_AUDIO, m_editAudioCheck);
  DDX_Control(dx, IDC_REPLACE_AUDIO, m_replaceAudioCheck);
  DDX_Control(dx, IDC_SAMPLE_RATE, m_sampleRateCombo);
  DDX_Control(dx, IDC_RESAMPLE, m_resampleCheck);
  DDX_Control(dx, IDC_QUALITY_SPIN, m_qualitySpin);
  DDX_Control(dx, IDC_QUALITY_EDIT, m_qualityEdit);
  DDX_Control(dx, IDC_MONO, m_monoCheck);
  DDX_Control(dx, IDC_FPS, m_fpsCombo);
  DDX_Control(dx, IDC_LIMIT_FPS, m_limitFpsCheck);
  DDX_Control(dx, IDC_AUDIO_FILE, m_audioFileEdit);
  DDX_Control(dx, IDC_SOURCE, m_sourceEdit);
  DDX_Control(dx, IDC_DESTINATION, m_destinationEdit);
  DDX_Control(dx, IDC_AUDIO_QUALITY_SPIN, m_audioQualitySpin);
  DDX_Control(dx, IDC_AUDIO_QUALITY, m_audioQualityEdit);
  DDX_Control(dx, IDC_AUDIO_BPS_SPIN, m_audioBpsSpin);
  DDX_Control(dx, IDC_AUDIO_BPS, m_audioBpsEdit);
}

// Builds the dialog in a fixed order: lists, attachments, a neutral sound state, then the source.
// The window is shown once there is a source, so a cancelled file choice ends the dialog before
// this function shows it.
BOOL SaveNzqOptsDlg::OnInitDialog()
{
  LDialog::OnInitDialog();
  // The lists that come with the dialog.
  m_qualityCombo.SetStrings(kQualityList, int(std::size(kQualityList)));
  m_fpsCombo.SetStrings(kFpsList, int(std::size(kFpsList)));

  auto name = [](Value v) { return kValueNames[int(v)]; };
  LMsgRegistryNode* node = &m_valueNode;
  m_sourceEdit.Attach(name(Value::SourceFile), node);
  m_destinationEdit.Attach(name(Value::DestinationFile), node);
  // Combo box, edit and spin control all attach to one value, so a change in one of them reaches
  // the others through the handler and needs no code here.
  m_qualityCombo.Attach(name(Value::Quality), node);
  m_qualityEdit.Attach(name(Value::Quality), node);
  m_qualitySpin.Attach(name(Value::Quality), node);
  m_limitFpsCheck.Attach(name(Value::LimitFps), node);
  m_fpsCombo.Attach(name(Value::Fps), node);
  m_embedParamsCheck.Attach(name(Value::EmbedParams), node);
  m_updateBitmapsCheck.Attach(name(Value::UpdateBitmaps), node);
  m_editAudioCheck.Attach(name(Value::EditAudio), node);
  m_replaceAudioCheck.Attach(name(Value::ReplaceAudio), node);
  m_audioFileEdit.Attach(name(Value::AudioFile), node);
  m_resampleCheck.Attach(name(Value::Resample), node);
  m_sampleRateCombo.Attach(name(Value::SampleRate), node);
  m_audioQualityEdit.Attach(name(Value::AudioQuality), node);
  m_audioQualitySpin.Attach(name(Value::AudioQuality), node);
  m_monoCheck.Attach(name(Value::Mono), node);
  m_audioBpsEdit.Attach(name(Value::AudioBps), node);
  m_audioBpsSpin.Attach(name(Value::AudioBps), node);
  m_adjustLengthCheck.Attach(name(Value::AdjustLength), node);

  // Sets the starting state of the inner edits; later changes are followed in OnValueCommitted.
  EnableComboEdit(m_qualityCombo, Value::Quality);
  EnableComboEdit(m_fpsCombo, Value::Fps);
  EnableComboEdit(m_sampleRateCombo, Value::SampleRate);

  // The positions run from 0 to kPresetCount - 1 and are used directly as indexes into kPresets.
  m_presetSlider.SetRange(0, kPresetCount - 1, FALSE);
  UpdatePresetSlider();
  m_sampleRateCombo.SetStrings(kSampleRateList, int(std::size(kSampleRateList)));
  // Gives the sound options defined values and defaults before a source is read. If the source
  // does not open, OpenSource returns before it touches the sound options and this state remains.
  SetAudioState(false, false, nullptr, false, kDefaultSampleRate, 2, kDefaultVorbisQuality);
  m_progressBar.SetRange32(0, kProgressRange);
  m_progressBar.SetPos(0);
  UpdateSourceInfo();

  const XAString<char> source = Text(Value::SourceFile);
  if (!source.IsEmpty()) {
    // A file the player shows but that does not open here is still shown as the source.
    OpenSource(source.CStr());
  } else if (!BrowseSource()) {
    // BrowseSource also returns false when the chosen file does not open, so that case ends the
    // dialog too, after the error message.
    EndDialog(IDCANCEL);
    return TRUE;
  }
  ShowWindow(SW_SHOW);
  // The main window stays usable while this dialog is open.
  if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER))
    ::EnableWindow(owner, TRUE);
  return TRUE;
}

BOOL SaveNzqOptsDlg::PreTranslateMessage(MSG* msg)
{
  // The dialog keyboard handling would press Save on Enter and Close on Escape. While the
  // dialog waits for input both go to the focused control as ordinary keys instead (an edit
  // commits or restores its text with them); during a run the run's pump hands Escape to the
  // keyboard handling, which makes it Abort.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) && HasWindow() &&
      !IsRunning() && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    // TRUE marks the message as handled. It was dispatched just above, and the message loop must
    // not dispatch it a second time.
    return TRUE;
  }
  return LDialog::PreTranslateMessage(msg);
}

// ---- values

std::int32_t SaveNzqOptsDlg::Int(Value value) const { return Handler(value).GetEdit()->GetInt(VALUE_ATTR_VALUE); }

// SetAudioState stores the properties of the loaded sound as defaults. Comparing Int with
// DefaultInt therefore tells whether the user asks for something other than the sound already has,
// such as another sample rate.
std::int32_t SaveNzqOptsDlg::DefaultInt(Value value) const
{
  return Handler(value).GetEdit()->GetInt(VALUE_ATTR_DEFAULT);
}

// Like the other getters this reads the edit state, not the committed one. Code inside an open
// transaction depends on that: OnHScroll sets the quality and then computes the bit rate from it
// before anything is committed.
double SaveNzqOptsDlg::Double(Value value) const { return Handler(value).GetEdit()->GetDouble(VALUE_ATTR_VALUE); }

XAString<char> SaveNzqOptsDlg::Text(Value value) const { return Handler(value).GetEdit()->GetText(VALUE_ATTR_VALUE); }

bool SaveNzqOptsDlg::IsEnabled(Value value) const { return Handler(value).GetEdit()->IsEnabled(); }

// The attribute selects what is written: the value itself, its default (SetAudioState) or its
// enabled flag (UpdateAudioControls and OnSave).
void SaveNzqOptsDlg::SetInt(Value value, std::uint32_t flags, std::int32_t v, std::int32_t attribute)
{
  LValueModifyMsgToReceiver(Handler(value).AsReceiver()).SetInt(flags, v, attribute);
}

void SaveNzqOptsDlg::SetDouble(Value value, std::uint32_t flags, double v, std::int32_t attribute)
{
  LValueModifyMsgToReceiver(Handler(value).AsReceiver()).SetDouble(flags, v, attribute);
}

void SaveNzqOptsDlg::SetText(Value value, std::uint32_t flags, const char* text, std::int32_t attribute)
{
  LValueModifyMsgToReceiver(Handler(value).AsReceiver()).SetTextSz(flags, text, attribute);
}

void SaveNzqOptsDlg::EnableComboEdit(CWnd& combo, Value value)
{
  // The window layer's editable combo box does not pass its enabled state on to its edit, so a
  // disabled value would still take typing there.
  if (combo.m_hWnd)
    if (HWND edit = ::GetWindow(combo.m_hWnd, GW_CHILD))
      ::EnableWindow(edit, IsEnabled(value) ? TRUE : FALSE);
}

// True while the value is being edited and its edit state differs from the committed one.
// OnValueChanged asks this before it overwrites the other half of the quality and bit-rate pair.
bool SaveNzqOptsDlg::IsPending(Value value) const
{
  const LValueHandler& handler = Handler(value);
  return handler.IsEditing() && !SameValue(handler.GetEdit(), handler.GetValue());
}

// Returns the number of the Value a notice is about, or -1. Callers must test for -1 before they
// cast the result to Value.
int SaveNzqOptsDlg::ValueOfNotice(const LValueNotifyMsg& notice)
{
  // Group notices carry the dummy handler; they are about no single value.
  if (!notice.m_handler || notice.m_handler == GetDummyValueHandler() || !notice.m_source)
    return -1;
  for (int i = 0; i < kValueCount; ++i)
    if (notice.m_source == m_refs[i].AsSourceID())
      return i;
  return -1;
}

void SaveNzqOptsDlg::OnValueChanged(LValueNotifyMsg& notice)
{
  // The rules below answer the user's own edits. Without this test the follow-up changes, which
  // carry the same flags minus this one, would start the rules again.
  if ((notice.m_flags & VALUE_MSG_INTERACTIVE) == 0)
    return;
  const int which = ValueOfNotice(notice);
  if (which < 0)
    return;
  // Follow-ups join the user's transaction and set off no further rule.
  const std::uint32_t flags = notice.m_flags & ~VALUE_MSG_INTERACTIVE;
  switch (Value(which)) {
  // Entering a frame rate implies that a limit is wanted, so the check box is switched on with it.
  case Value::Fps:
    SetInt(Value::LimitFps, flags, 1);
    break;
  case Value::AudioBps: {
    // The reachable bit rates depend on the current sample rate and channels, so the limits are
    // computed afresh as the bit rates of the lowest and highest quality, -1 and 10.
    const int low = BpsFromQuality(-1.0f);
    const int high = BpsFromQuality(10.0f);
    const int bps = Int(Value::AudioBps);
    if (bps < low)
      SetInt(Value::AudioBps, flags, low);
    else if (bps > high)
      SetInt(Value::AudioBps, flags, high);
    // Comes after the clamping, because QualityFromBps reads the bit rate back and has to see the
    // corrected one.
    if (!IsPending(Value::AudioQuality))
      SetDouble(Value::AudioQuality, flags, QualityFromBps());
    break;
  }
  case Value::SampleRate:
    // Resampling follows from the choice: with a 44100 sound, picking 22050 sets it to 1 and
    // picking 44100 again sets it to 0. It must be set before the bit rate is recomputed below,
    // since EffectiveRate depends on it.
    SetInt(Value::Resample, flags, Int(Value::SampleRate) != DefaultInt(Value::SampleRate) ? 1 : 0);
    break;
  case Value::Mono:
    // The mono option makes sense for edited sound with more than one channel; a default of 1
    // means the sound is mono already.
    SetInt(Value::Mono, flags, Int(Value::EditAudio) != 0 && DefaultInt(Value::Mono) == 0 ? 1 : 0, VALUE_ATTR_ENABLED);
    break;
  default:
    break;
  }
  // The bit rate follows the quality when one of these changes. AudioBps is left out on purpose:
  // its own case has derived the quality from it, and computing it back would replace the entered
  // number with one rounded to thousands.
  if (IsOneOf(which, { Value::AudioQuality, Value::Resample, Value::SampleRate, Value::Mono }) &&
      !IsPending(Value::AudioBps)) {
    const double q = Double(Value::AudioQuality);
    SetInt(Value::AudioBps, flags, BpsFromQuality(float(q)));
    SetDouble(Value::AudioQuality, flags, q);
  }
}

// Refreshes what is derived from committed values. Unlike OnValueChanged it does not turn away
// notices without the interactive flag, so changes made by code update the displays as well.
void SaveNzqOptsDlg::OnValueCommitted(LValueNotifyMsg& notice)
{
  const int which = ValueOfNotice(notice);
  if (which < 0)
    return;
  // The commit may have changed the enabled flag, which the combo box does not hand to its inner
  // edit, so that edit is brought into step here.
  if (which == int(Value::Quality))
    EnableComboEdit(m_qualityCombo, Value::Quality);
  else if (which == int(Value::Fps))
    EnableComboEdit(m_fpsCombo, Value::Fps);
  else if (which == int(Value::SampleRate))
    EnableComboEdit(m_sampleRateCombo, Value::SampleRate);
  // The estimate opens the sound or show file each time, which is why it is refreshed on commits
  // and not on each change during an edit.
  if (IsOneOf(which, { Value::EditAudio, Value::ReplaceAudio, Value::SourceFile, Value::AudioFile, Value::AudioQuality }))
    UpdateAudioEstimate();
  if (which == int(Value::SourceFile))
    UpdateSourceInfo();
  if (IsOneOf(which,
              { Value::EditAudio, Value::Resample, Value::SampleRate, Value::Mono, Value::AudioQuality, Value::AudioBps }))
    UpdatePresetSlider();
  if (which == int(Value::EditAudio) && (notice.m_flags & VALUE_MSG_INTERACTIVE))
    UpdateAudioControls();
}

// ---- source and destination

bool SaveNzqOptsDlg::BrowseSource()
{
  XAString<char> path = Text(Value::SourceFile);
  if (!SelectNzqFile(path, false, this, "Select Nzq File to Convert"))
    return false;
  // The file is opened before its path is stored. If that fails, the source and destination texts
  // keep what they had.
  const CError error = OpenSource(path.CStr());
  if (error.IsError()) {
    const XAString<char> text = path + "\n\n" + error.GetErrorText();
    MessageBoxA(m_hWnd, text.CStr(), m_caption.CStr(), MB_OK);
    return false;
  }
  // A new source brings a new destination name, so an existing file of that name has to be
  // confirmed in RunConversion.
  m_confirmDestination = 1;
  // A destination folder chosen before stays; the name follows the new source.
  XAFsName<char> destination = Text(Value::DestinationFile);
  // With destination D:\out\a.nzq and new source C:\in\b.nzq this gives D:\out\b.nzq. A
  // destination without a folder part becomes empty, which RunConversion reads as "write over the
  // source".
  if (!destination.IsEmpty()) {
    const XAFsName<char> folder = destination.DirPart();
    destination = folder.IsEmpty() ? XAFsName<char>() : folder.Combine(XAFsName<char>(path).NamePart());
  }
  // Joins both texts in one transaction, so that source and destination change together.
  LValueTransaction transaction(kChangeFlags);
  SetText(Value::SourceFile, kChangeFlags, path.CStr());
  SetText(Value::DestinationFile, kChangeFlags, destination.CStr());
  return true;
}

bool SaveNzqOptsDlg::BrowseDestination()
{
  XAString<char> path = Text(Value::DestinationFile);
  // With no destination yet, the file box starts from the source path.
  if (path.IsEmpty())
    path = Text(Value::SourceFile);
  if (!SelectNzqFile(path, true, this, "Specify Destination"))
    return false;
  SetText(Value::DestinationFile, kChangeFlags, path.CStr());
  // Picking the file in this box counts as the user's consent to overwrite it; RunConversion does
  // not ask again until the flag is set back to 1.
  m_confirmDestination = 0;
  return true;
}

void SaveNzqOptsDlg::OnBrowseSource() { BrowseSource(); }

void SaveNzqOptsDlg::OnBrowseDestination() { BrowseDestination(); }

// Checks that the show opens and loads the sound options from it. It does not store the path; that
// is up to the caller.
CError SaveNzqOptsDlg::OpenSource(const char* path)
{
  LQuillonStream stream;
  if (!stream.Open(path)) {
    CError error = stream.GetError();
    // The callers judge success by the returned error alone, so a failed open must not return an
    // empty one.
    if (!error.IsError())
      error.SetError("Can't open Nzq file!");
    return error;
  }
  return SetAudioFromShow(stream);
}

void SaveNzqOptsDlg::UpdateSourceInfo()
{
  // Value changes can arrive before the window exists, for example from the path set in the
  // constructor.
  if (!m_sourceInfo.m_hWnd)
    return;
  const XAString<char> path = Text(Value::SourceFile);
  std::int64_t size = 0;
  if (!path.IsEmpty()) {
    LArchiveFile file(path.CStr(), int(LArchiveFileMode::Read), true);
    size = file.GetSize();
  }
  XAString<char> text;
  if (size > 0) {
    // Whole K, rounded down: 1536 bytes show as 1K. A file that is missing or empty leaves the
    // line blank.
    text = XAString<char>::Format("Nzq file size: %kK", int(size / 1024));
    LQuillonStream stream;
    if (stream.Open(path.CStr()) && stream.AudioLength() > 0)
      text += XAString<char>::Format(" (audio size %kK) ", int(stream.AudioLength() / 1024));
  }
  m_sourceInfo.SetWindowText(text.CStr());
}

// The Save button's enabled state is the record of a run: OnSave disables it at the start and
// enables it at the end. Disabling Save for another reason would make the dialog believe that a
// run is in progress.
bool SaveNzqOptsDlg::IsRunning() const
{
  HWND save = m_hWnd ? ::GetDlgItem(m_hWnd, IDOK) : nullptr;
  return save && !::IsWindowEnabled(save);
}

void SaveNzqOptsDlg::OnCancel()
{
  if (IsRunning() &&
      MessageBoxA(m_hWnd, kAbortQuestion, m_caption.CStr(), MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES)
    return;
  // Nothing is interrupted here. OnEncoderProgress reads the flag after it has pumped messages and
  // turns it into an error that ends the run.
  m_abortRequested = 1;
  // During a run Close is disabled: the dialog stays and the run stops at its next report.
  const UINT state = ::GetMenuState(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND);
  // OnSave grays the Close item for the length of a run, so a grayed item means that the dialog
  // must stay. A menu without that item counts as not running.
  if (state == kMenuStateError || (state & (MF_GRAYED | MF_DISABLED)) == 0)
    EndDialog(IDCANCEL);
}

// ---- sound options

int SaveNzqOptsDlg::EffectiveRate() const
{
  // Without resampling the sound keeps its own rate, whatever the combo box shows: with a 44100
  // sound, 22050 selected and Resample off, the result is 44100.
  return Int(Value::Resample) != 0 ? Int(Value::SampleRate) : DefaultInt(Value::SampleRate);
}

int SaveNzqOptsDlg::EffectiveChannels() const
{
  // A sound that is mono by itself gives 1 even with the mono option off; one channel is not
  // turned into two.
  return Int(Value::Mono) != 0 || DefaultInt(Value::Mono) == 1 ? 1 : 2;
}

int SaveNzqOptsDlg::BpsFromQuality(float quality) const
{
  // The dialog's scale runs from -1 to 10 and the Vorbis one from -0.1 to 1, hence the division:
  // 4.0 is passed as 0.4. The bit rate comes back in whole thousands, so 127600 becomes 128000.
  return RoundThousands(VorbisBitrateFromQuality(RoundQuality(quality) / 10.0f, EffectiveRate(), EffectiveChannels(), true));
}

int SaveNzqOptsDlg::BpsFromCurrentQuality() const { return BpsFromQuality(float(Double(Value::AudioQuality))); }

// The reverse of BpsFromQuality. Both directions round, so a bit rate turned into a quality and
// back need not give the same number.
float SaveNzqOptsDlg::QualityFromBps() const
{
  const float vorbis = VorbisQualityFromBitrate(RoundThousands(Int(Value::AudioBps)), EffectiveRate(), EffectiveChannels(), true);
  return RoundQuality(vorbis * 10.0f);
}

// Loads the sound options in one go. The quality is expected on the Vorbis scale, so 0.4 is stored
// as 4.0, and a null file name becomes an empty text. Values and defaults get the same rate,
// channels, quality and bit rate, so right after this call nothing counts as changed by the user.
void SaveNzqOptsDlg::SetAudioState(bool editAudio, bool replaceAudio, const char* fileName, bool resample, int rate,
                                   int channels, float quality)
{
  const int bps = RoundThousands(VorbisBitrateFromQuality(quality, rate, channels, true));
  const float q = RoundQuality(quality * 10.0f);
  const int mono = channels < 2 ? 1 : 0;
  {
    LValueTransaction transaction(kChangeFlags);
    SetInt(Value::EditAudio, kChangeFlags, editAudio ? 1 : 0);
    SetInt(Value::ReplaceAudio, kChangeFlags, replaceAudio ? 1 : 0);
    SetText(Value::AudioFile, kChangeFlags, fileName ? fileName : "");
    SetInt(Value::Resample, kChangeFlags, resample ? 1 : 0);
    SetInt(Value::SampleRate, kChangeFlags, rate);
    SetInt(Value::Mono, kChangeFlags, mono);
    SetDouble(Value::AudioQuality, kChangeFlags, q);
    SetInt(Value::AudioBps, kChangeFlags, bps);
  }
  {
    // The defaults describe the sound itself.
    LValueTransaction transaction(kChangeFlags);
    SetInt(Value::SampleRate, kChangeFlags, rate, VALUE_ATTR_DEFAULT);
    SetInt(Value::Mono, kChangeFlags, mono, VALUE_ATTR_DEFAULT);
    SetDouble(Value::AudioQuality, kChangeFlags, q, VALUE_ATTR_DEFAULT);
    SetInt(Value::AudioBps, kChangeFlags, bps, VALUE_ATTR_DEFAULT);
  }
  // Has to follow the defaults, because it reads the default of Mono to decide whether that option
  // is available.
  UpdateAudioControls();
  UpdateAudioEstimate();
}

// Sets the sound options whatever the outcome. A show without sound is no error and gets the
// standard values; sound that cannot be decoded gets them too but is reported. The editing options
// are switched off in each case, so the choices made for a previous source do not carry over.
CError SaveNzqOptsDlg::SetAudioFromShow(LQuillonStream& stream)
{
  if (stream.AudioLength() <= 0) {
    SetAudioState(false, false, nullptr, false, kDefaultSampleRate, 2, kDefaultVorbisQuality);
    return CError();
  }
  LOggVorbisStream decoder;
  if (!decoder.Reopen(&stream)) {
    SetAudioState(false, false, nullptr, false, kDefaultSampleRate, 2, kDefaultVorbisQuality);
    return CError::FromText(kShowAudioError);
  }
  // A stream that opens but holds no samples is treated like a show without sound.
  if (decoder.GetPcmLength() > 0)
    SetAudioState(false, false, nullptr, false, decoder.GetRate(), decoder.GetChannels(), decoder.GetQuality());
  else
    SetAudioState(false, false, nullptr, false, kDefaultSampleRate, 2, kDefaultVorbisQuality);
  return CError();
}

void SaveNzqOptsDlg::OnBrowseAudio()
{
  XAString<char> path = Text(Value::AudioFile);
  if (!SelectAudioFile(path, false, this, "Select Audio File to Add"))
    return;
  const CError error = SetReplacementAudio(path.CStr());
  if (error.IsError()) {
    const XAString<char> text = path + "\n\n" + error.GetErrorText();
    MessageBoxA(m_hWnd, text.CStr(), m_caption.CStr(), MB_OK);
  }
}

// Checks the file first and changes the options after that, so a file that does not open leaves
// the present choices alone.
CError SaveNzqOptsDlg::SetReplacementAudio(const char* path)
{
  LAudioFile file;
  if (!file.Open(path)) {
    CError error = file.m_error;
    if (!error.IsError())
      error.SetError("Unrecognized audio file format!");
    return error;
  }
  float quality = kDefaultVorbisQuality;
  // For these compressed kinds the quality is the one whose bit rate matches the file's own, which
  // keeps the size similar. Other kinds get the default quality.
  if (file.m_kind == LAudioFileKind::Mpeg || file.m_kind == LAudioFileKind::OggVorbis)
    quality = VorbisQualityFromBitrate(RoundThousands(file.m_nominalBitrate), file.m_sourceRate, file.m_sourceChannels, true);
  SetAudioState(true, true, path, false, file.m_sourceRate, file.m_sourceChannels, quality);
  return CError();
}

int SaveNzqOptsDlg::GetShowAudioDuration(const char* path)
{
  LQuillonStream stream;
  if (!path || !*path || !stream.Open(path) || stream.AudioLength() < 1)
    return 0;
  LOggVorbisStream decoder;
  if (!decoder.Reopen(&stream))
    return 0;
  const std::int64_t length = decoder.GetPcmLength();
  const std::int64_t rate = decoder.GetRate();
  if (length <= 0 || rate <= 0)
    return 0;
  // Rounds up to whole seconds: 44101 samples at 44100 per second give 88200 / 44100 = 2. Callers
  // take 0 as "no usable sound", and it is also the result of each failure above.
  return int((length + rate - 1) / rate);
}

int SaveNzqOptsDlg::GetAudioFileDuration(const char* path)
{
  LAudioFile file;
  if (!path || !*path || !file.Open(path))
    return 0;
  // Counts decoded bytes, not bytes of the file. At 44100 with 4 bytes per sample frame this is
  // 176400 per second. It is computed in 64 bits so that a large rate cannot overflow.
  const std::int64_t bytesPerSecond = std::int64_t(file.m_rate) * file.m_blockAlign;
  if (bytesPerSecond <= 0 || file.m_decodedLength <= 0)
    return 0;
  return int((file.m_decodedLength + bytesPerSecond - 1) / bytesPerSecond);
}

// Derives which sound options are available: the file name needs both editing and replacing, and
// mono needs a sound with more than one channel. It reads the defaults, so it belongs after they
// are set.
void SaveNzqOptsDlg::UpdateAudioControls()
{
  const bool edit = Int(Value::EditAudio) != 0;
  const bool replace = edit && Int(Value::ReplaceAudio) != 0;
  const bool mono = edit && DefaultInt(Value::Mono) == 0;
  {
    LValueTransaction transaction(kChangeFlags);
    SetInt(Value::ReplaceAudio, kChangeFlags, edit, VALUE_ATTR_ENABLED);
    SetInt(Value::SampleRate, kChangeFlags, edit, VALUE_ATTR_ENABLED);
    SetInt(Value::Resample, kChangeFlags, edit, VALUE_ATTR_ENABLED);
    SetInt(Value::Mono, kChangeFlags, mono, VALUE_ATTR_ENABLED);
    SetInt(Value::AudioFile, kChangeFlags, replace, VALUE_ATTR_ENABLED);
    SetInt(Value::AudioQuality, kChangeFlags, edit, VALUE_ATTR_ENABLED);
    SetInt(Value::AudioBps, kChangeFlags, edit, VALUE_ATTR_ENABLED);
    SetInt(Value::AdjustLength, kChangeFlags, edit, VALUE_ATTR_ENABLED);
  }
  // The slider is not attached to a value, so its enabled state does not follow from the
  // transaction above.
  if (m_presetSlider.m_hWnd)
    m_presetSlider.EnableWindow(edit);
}

void SaveNzqOptsDlg::UpdateAudioEstimate()
{
  if (!m_audioEstimate.m_hWnd)
    return;
  int seconds = 0;
  // With editing off the seconds stay 0 and the line is cleared.
  if (Int(Value::EditAudio) != 0)
    seconds = Int(Value::ReplaceAudio) != 0 ? GetAudioFileDuration(Text(Value::AudioFile).CStr())
                                            : GetShowAudioDuration(Text(Value::SourceFile).CStr());
  XAString<char> text;
  if (seconds > 0) {
    // Hours of sound at the highest rate overflow 32 bits before the division.
    const std::int64_t kilobytes = std::int64_t(seconds) * BpsFromCurrentQuality() / 8192;
    // The divisor 8192 is 8 bits times 1024 bytes: 60 seconds at 128000 bits per second are
    // 7680000 / 8192, shown as 937K.
    text = XAString<char>::Format("Estimated audio size: %kK", int(kilobytes));
  }
  m_audioEstimate.SetWindowText(text.CStr());
}

// Moves the slider to the preset nearest to the current options and leaves the options themselves
// alone, so settings between two presets are kept. A rate of 32000, for example, shows as preset
// 3.
void SaveNzqOptsDlg::UpdatePresetSlider()
{
  if (!m_presetSlider.m_hWnd)
    return;
  const int rate = EffectiveRate();
  const bool mono = Int(Value::Mono) != 0 || DefaultInt(Value::Mono) == 1;
  const float q = float(Double(Value::AudioQuality)) / 10.0f;
  int preset = 0;
  // At the lowest rates mono and quality are ignored; a stereo sound at 8000 still shows as preset
  // 0.
  if (rate <= kPresetRateBound0)
    preset = 0;
  else if (rate <= kPresetRateBound1)
    preset = mono ? 1 : 2;
  else if (rate <= kPresetRateBound2)
    preset = 3;
  else
    preset = q <= kPresetQualityBound ? 4 : 5;
  m_presetSlider.SetPos(preset);
  if (m_presetNumber.m_hWnd)
    m_presetNumber.SetWindowText(XAString<char>::Format("%d", preset).CStr());
}

void SaveNzqOptsDlg::OnHScroll(UINT, UINT, CScrollBar* scrollBar)
{
  // Other controls can send this message to the dialog too, so the sender is checked.
  if (scrollBar && m_presetSlider.m_hWnd && scrollBar->m_hWnd == m_presetSlider.m_hWnd) {
    int index = m_presetSlider.GetPos();
    // Kept within the table because the position is used as an index on the next line.
    index = index < 0 ? 0 : (index >= kPresetCount ? kPresetCount - 1 : index);
    const AudioPreset& preset = kPresets[index];
    LValueTransaction transaction(kChangeFlags);
    SetInt(Value::Resample, kChangeFlags, DefaultInt(Value::SampleRate) != preset.rate ? 1 : 0);
    // A mono sound stays mono under the stereo presets too.
    SetInt(Value::Mono, kChangeFlags, preset.mono || DefaultInt(Value::Mono) == 1 ? 1 : 0);
    SetInt(Value::SampleRate, kChangeFlags, preset.rate);
    SetDouble(Value::AudioQuality, kChangeFlags, RoundQuality(preset.quality * 10.0f));
    // Must be the last of these changes: the bit rate is computed from the resampling, mono,
    // sample rate and quality set just above.
    SetInt(Value::AudioBps, kChangeFlags, BpsFromCurrentQuality());
  }
  Default();
}

// ---- running

bool SaveNzqOptsDlg::OnSave()
{
  // Enter and a posted command may come while a run pumps messages: one run at a time.
  if (!HasWindow() || IsRunning())
    return false;
  HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE);
  ::EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // Disabling Save also makes IsRunning return true from here on, which blocks a second run and
  // turns Close into Abort.
  for (int id : { int(IDC_BROWSE_SOURCE), int(IDC_BROWSE_DESTINATION), int(IDC_BROWSE_AUDIO), int(IDOK) })
    ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  // The present states are saved because the run disables all values. Restoring the saved ones
  // brings back the mix UpdateAudioControls had set up, not everything enabled.
  bool enabled[kValueCount];
  for (int i = 0; i < kValueCount; ++i)
    enabled[i] = IsEnabled(Value(i));
  const bool sliderEnabled = m_presetSlider.IsWindowEnabled() != FALSE;
  {
    // RunConversion reads the options at several points while messages are being pumped. With the
    // values disabled, the user cannot change them between two of these reads.
    LValueTransaction transaction(kChangeFlags);
    for (int i = 0; i < kValueCount; ++i)
      SetInt(Value(i), kChangeFlags, 0, VALUE_ATTR_ENABLED);
  }
  // The presets change values: they wait for the end of the run like the values themselves.
  m_presetSlider.EnableWindow(FALSE);
  m_closeButton.SetWindowText("&Abort");
  // Save has just been disabled, so the focus moves to a button that still reacts to keys.
  GotoDlgCtrl(&m_closeButton);

  const bool ok = RunConversion();
  // The run pumps messages, and the window may be gone when it returns; there is nothing left to
  // restore then.
  if (!HasWindow())
    return ok;

  m_closeButton.SetWindowText("&Close");
  {
    LValueTransaction transaction(kChangeFlags);
    for (int i = 0; i < kValueCount; ++i)
      SetInt(Value(i), kChangeFlags, enabled[i] ? 1 : 0, VALUE_ATTR_ENABLED);
  }
  m_presetSlider.EnableWindow(sliderEnabled);
  for (int id : { int(IDC_BROWSE_SOURCE), int(IDC_BROWSE_DESTINATION), int(IDC_BROWSE_AUDIO), int(IDOK) })
    ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  // Comes after the loop that enables Save again, since a disabled button cannot take the focus.
  GotoDlgCtrl(&m_saveButton);
  ::EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);

  // The source may just have been rewritten in place.
  const XAString<char> source = Text(Value::SourceFile);
  const XAString<char> destination = Text(Value::DestinationFile);
  // When the sound came from a file, the options chosen for it stay. Otherwise OpenSource below
  // reads the rewritten show and sets the options and defaults to the sound it now holds.
  const bool replacedFromFile =
    Int(Value::EditAudio) != 0 && Int(Value::ReplaceAudio) != 0 && !Text(Value::AudioFile).IsEmpty();
  if ((destination.IsEmpty() || str_equal_nocase(destination.CStr(), source.CStr())) && !replacedFromFile)
    OpenSource(source.CStr());
  return ok;
}

// Returns true once the destination holds the finished show. False covers errors and aborts, but
// also the cases where the user is merely sent back to choose a file, which end without an error
// text in the status line.
bool SaveNzqOptsDlg::RunConversion()
{
  // Every run starts without an abort request, and without the visualisation window there is
  // nothing to show the result in: the dialog ends.
  m_abortRequested = 0;
  if (!m_previewWindow) {
    EndDialog(IDCANCEL);
    return false;
  }

  const XAString<char> source = Text(Value::SourceFile);
  XAString<char> destination = Text(Value::DestinationFile);
  if (destination.IsEmpty())
    destination = source;
  // An existing file, the source included, is only overwritten once the user chose it.
  if (m_confirmDestination && EntryExists(destination)) {
    if (!BrowseDestination()) {
      ClearStatus();
      return false;
    }
    // The local copy is out of date: BrowseDestination stored the user's choice in the value.
    destination = Text(Value::DestinationFile);
  }

  // The result goes into a work file beside the destination; a destination it could not
  // replace is refused now, before any work. Messages name the files the user chose: the work
  // file's name means nothing to the user.
  LDestination output;
  // Serves both ends of the run, the refusal before any work and the failed replacement at the
  // end. It refers to destination by reference, so it names the file finally chosen.
  const auto destinationFailed = [&](const XAString<char>& reason) {
    return Fail("Conversion failed!\n" + source + "\n\nError while creating '" + destination + "'!\n" + reason);
  };
  if (!output.Begin(destination, "nzq"))
    return destinationFailed(output.ReasonText());

  // The window lets go of the show (which may be the source or the destination) and draws
  // nothing until the run is over.
  m_previewWindow->CloseAll(false);
  // Bound to the scope of the function, so the hold is released on each return path, including the
  // ones through Fail.
  const LConvertRenderHold renderHold(m_previewWindow);
  SetStatus(("Compressing '" + source + "'...").CStr());
  m_progressBase = 0.0f;
  m_progressScale = 1.0f;
  SetProgress(0.0f);

  // What the source carries, and what the window would give it.
  bool sourceHasAudio = false;
  LQuillonBitmap bitmaps[LQuillonStream::kMaxPictures];
  int bitmapCount = 0;
  bool replaceBitmaps = false;
  {
    LQuillonStream stream;
    if (!stream.Open(source.CStr())) {
      return Fail("Can't open Nzq file '" + source + "'\n\n" + stream.GetError().GetErrorText());
    }
    sourceHasAudio = stream.AudioLength() > 0;
    if (Int(Value::UpdateBitmaps) != 0) {
      replaceBitmaps = m_previewWindow->GetBackgroundBitmaps(&stream, LQuillonStream::kMaxPictures, bitmaps, &bitmapCount);
      // If the window has no pictures to give, the count is 0. It is then limited to the size of
      // the array, because Compress receives the two together.
      if (!replaceBitmaps || bitmapCount < 0)
        bitmapCount = 0;
      if (bitmapCount > LQuillonStream::kMaxPictures)
        bitmapCount = LQuillonStream::kMaxPictures;
    }
    // Closed before the sound is extracted and the passes start, as these open the same file
    // again.
    stream.Close(false);
  }

  // The look parameters go into user-data slot 0; at their defaults the slot is emptied rather
  // than given an empty text. The other slots are copied as they are.
  XAString<char> userData[LQuillonStream::kMaxUserData];
  std::uint8_t userDataDelete[LQuillonStream::kMaxUserData] = {};
  // Stays 0 when nothing is to be embedded, so Compress is handed no slot to change.
  int userDataCount = 0;
  if (Int(Value::EmbedParams) != 0) {
    m_previewWindow->GetParametersText(userData[0]);
    userDataDelete[0] = userData[0].IsEmpty() ? 1 : 0;
    userDataCount = 1;
  }

  // The sound: from the replacement file, from the show itself, or left as it is.
  const bool editAudio = Int(Value::EditAudio) != 0;
  const bool replaceAudio = Int(Value::ReplaceAudio) != 0;
  XAString<char> replacementPath;
  if (replaceAudio)
    replacementPath = Text(Value::AudioFile);
  if (editAudio && ((replaceAudio && replacementPath.IsEmpty()) || (!replaceAudio && !sourceHasAudio))) {
    // Sound wanted but none to take: the user picks a file and presses Save again.
    OnBrowseAudio();
    ClearStatus();
    return false;
  }
  // Owned: deleted with everything under them however the run ends.
  LTmpFile extractedSound;
  LTmpFile encodedSound;
  XAString<char> audioPath;
  bool audioEncoded = false;
  if (editAudio && (!replacementPath.IsEmpty() || sourceHasAudio)) {
    // audioPath is the file that is read, audioName the one shown in messages. For extracted sound
    // they differ: the path is a temporary file, and the user is told the name of the show.
    XAString<char> audioName;
    if (!replacementPath.IsEmpty()) {
      audioPath = audioName = replacementPath;
    } else {
      if (!CreateTmpFile(extractedSound, "ogg"))
        return Fail(kNoTmpFile);
      audioPath = extractedSound;
      audioName = source;
      SetStatus(("Extracting audio file from '" + source + "'...").CStr());
      const CError extracted = LQuillonStream::ExtractAudioFile(source.CStr(), audioPath.CStr());
      if (extracted.IsError())
        return Fail("Can't read audio from '" + source + "'\n\n" + extracted.GetErrorText());
    }
    m_progressBase = 0.0f;
    m_progressScale = 1.0f / 3.0f;

    // A rate of 0 stands for "keep the rate of the file", as the comparisons below show.
    const int rate = Int(Value::Resample) != 0 ? Int(Value::SampleRate) : 0;
    const int mono = Int(Value::Mono) != 0 ? 1 : 0;
    const float quality = float(Double(Value::AudioQuality)) / 10.0f;
    XAString<char> status = "Converting audio";
    bool keepAudioFile = false;
    {
      LAudioFile file;
      // A file that does not open is the encoder's to report.
      if (file.Open(audioPath.CStr())) {
        if (rate != 0 && rate != file.m_sourceRate)
          status += XAString<char>::Format(", resampling to %d", rate);
        if (file.m_sourceChannels > 1 && mono == 1)
          status += ", downmixing to mono";
        // An Ogg Vorbis file that already has the wanted rate, channels and quality is used as it
        // is, which avoids the loss of a second compression. The tolerance of 0.05 is half a step
        // on the dialog's scale: a file at 0.42 is kept when 0.40 is chosen.
        if (file.m_kind == LAudioFileKind::OggVorbis && (rate == 0 || rate == file.m_sourceRate) &&
            (mono == 0 || file.m_sourceChannels == 1) && std::fabs(file.GetVorbisQuality() - quality) < 0.05f)
          keepAudioFile = true;
        file.Close();
      }
    }
    if (!keepAudioFile) {
      status += ", compressing with quality " + QualityText(quality * 10.0f) + "...";
      SetStatus(status.CStr());
      if (!CreateTmpFile(encodedSound, "ogg"))
        return Fail(kNoTmpFile);
      // Passing this dialog lets the encoder report through OnEncoderProgress; an abort comes back
      // from there as an error.
      const CError encoded = EncodeAudioFileToOgg(audioPath.CStr(), encodedSound.CStr(), quality, rate, mono, this);
      if (encoded.IsError())
        return Fail("Compression failed!\n" + audioName + "\n\n" + encoded.GetErrorText());
      SetStatus("done.");
      // The temporary file is declared outside this block, so it still exists when the first pass
      // reads it.
      audioPath = encodedSound;
      audioEncoded = true;
    }
  }

  // The passes. Both write into a file of their own beside the destination; only the finished
  // file replaces the destination, in one rename within its folder. Until then the source and
  // whatever the destination holds stay as they were, also when the destination is the source.
  const std::int32_t quality = Int(Value::Quality);
  const bool limitFps = Int(Value::LimitFps) != 0;
  const float fpsLimit = float(Double(Value::Fps));
  // With encoding the bar is split in thirds: sound, first pass, second pass. Without it each pass
  // takes half.
  m_progressBase = audioEncoded ? 1.0f / 3.0f : 0.0f;
  m_progressScale = audioEncoded ? 1.0f / 3.0f : 0.5f;
  // From here on a consent to overwrite is used up, so the next run asks again before it replaces
  // the file this one creates.
  m_confirmDestination = 1;

  const XAString<char> work = output.WorkPath();
  // Error texts from the passes may name the work file, so its path is exchanged for the
  // destination.
  const auto passFailed = [&](const CError& error) {
    return Fail("Conversion failed!\n" + source + "\n\n" + error.GetErrorText().Replace(work.CStr(), destination.CStr()));
  };
  const bool adjustLength = Int(Value::AdjustLength) != 0;
  const XAString<char> noText;
  XAString<char> passSource = source;
  for (int pass = 0; pass < 2; ++pass) {
    const bool first = pass == 0;
    // The first pass puts the sound, pictures and user data into the work file. The second reads
    // that file and writes it again, so it gets none of them: they are in there already. Quality
    // and frame-rate limit apply to both.
    const CError result = LQuillonStream::Compress(
      this, passSource.CStr(), work.CStr(), true, quality, true, limitFps, fpsLimit, first && !audioPath.IsEmpty(),
      first ? audioPath.CStr() : noText.CStr(), first && replaceBitmaps, first ? bitmaps : nullptr,
      first ? bitmapCount : 0, false, first ? userData : nullptr, first ? userDataDelete : nullptr,
      first ? userDataCount : 0);
    if (result.IsError())
      return passFailed(result);
    // Belongs between the passes: the new sound is in the work file by now, and the second pass
    // then works on the adjusted times.
    if (first && !audioPath.IsEmpty() && adjustLength) {
      SetStatus("Analysing audio (to adjust length based on sound)...");
      if (!LQuillonStream::AdjustFileTimes(work.CStr()))
        return Fail("Conversion failed!\n" + source + "\n\nAdjust length by audio failed!");
    }
    passSource = work;
    // Moves the start of the bar's section on, so the second pass continues where the first one
    // ended.
    m_progressBase += m_progressScale;
  }
  // The converted show could not replace the destination: it is kept beside it, and the message
  // says where.
  if (!output.Place())
    return destinationFailed(output.ReasonText() + kKeptAs + output.KeptPath());

  // Done: the sizes, the full bar, and the result playing in the window.
  std::int64_t size = 0;
  {
    LArchiveFile file(destination.CStr(), int(LArchiveFileMode::Read), true);
    size = file.GetSize();
  }
  XAString<char> done = XAString<char>::Format("Done!   File size %kK", int(size > 0 ? size / 1024 : 0));
  {
    LQuillonStream stream;
    if (stream.Open(destination.CStr()) && stream.AudioLength() > 0)
      done += XAString<char>::Format("  (audio size %kK)", int(stream.AudioLength() / 1024));
  }
  SetStatus(done.CStr());
  m_progressBase = 0.0f;
  m_progressScale = 1.0f;
  SetProgress(1.0f);
  UpdateSourceInfo();
  m_previewWindow->OpenFile(destination, XAString<char>(), -1, nullptr, true);
  return true;
}

// Returns false in each case, so that a caller can report and leave with a single return
// statement. The box is skipped when the window has gone during the run.
bool SaveNzqOptsDlg::Fail(const XAString<char>& message)
{
  if (HasWindow())
    MessageBoxA(m_hWnd, message.CStr(), m_caption.CStr(), MB_OK);
  SetStatus(m_failedText.CStr());
  return false;
}

// Folders count as well as files, so a destination that names an existing folder also leads to the
// file box. An empty path counts as not existing.
bool SaveNzqOptsDlg::EntryExists(const XAString<char>& path)
{
  if (path.IsEmpty())
    return false;
  CDirSearch search(path.CStr(), kDirKindFile | kDirKindDirectory);
  return search.HasEntry();
}

XAString<char> SaveNzqOptsDlg::QualityText(float quality)
{
  // One decimal in at least two places, without the leading blank: "4.0", "-1.0", "10.0".
  char text[32] = {};
  std::snprintf(text, sizeof(text), "%2.1f", double(quality));
  const char* start = text;
  while (*start == ' ')
    ++start;
  return XAString<char>(start);
}

void SaveNzqOptsDlg::SetStatus(const char* text)
{
  if (m_status.m_hWnd)
    m_status.SetWindowText(text ? text : "");
}

// Used when a run stops because the user still has to choose a file: it removes the "Compressing"
// text and sets the bar back to its full range at 0.
void SaveNzqOptsDlg::ClearStatus()
{
  SetStatus(nullptr);
  m_progressBase = 0.0f;
  m_progressScale = 1.0f;
  SetProgress(0.0f);
}

void SaveNzqOptsDlg::SetProgress(float fraction)
{
  if (!HasWindow())
    return;
  // Maps the progress of one step to its section of the bar: in the first pass after encoding,
  // base and scale are both 1/3, so a fraction of 0.5 gives 1/6 + 1/3 = 0.5.
  float p = fraction * m_progressScale + m_progressBase;
  if (!(p >= 0.0f)) // below 0, or not a number
    p = 0.0f;
  else if (p > 1.0f)
    p = 1.0f;
  if (m_progressBar.m_hWnd)
    m_progressBar.SetPos(int(p * float(kProgressRange)));
}

// Shows the progress and gives the user the chance to abort. Without a window it returns no error,
// so the encoder carries on without a display.
CError SaveNzqOptsDlg::OnEncoderProgress(float fraction)
{
  if (!HasWindow())
    return CError();
  SetProgress(fraction);
  // Must come before the test of the flag: the click on Abort is handled inside this call and sets
  // the flag there.
  PumpMessages(true, kProgressPumpTicks);
  if (m_abortRequested)
    return CError::FromText(kAbortedText);
  return CError();
}

// Passes the work on to OnEncoderProgress and turns its result into a yes or no. Without a window
// it returns false, unlike OnEncoderProgress, which lets the work go on.
bool SaveNzqOptsDlg::OnCompressProgress(const char* text, float fraction)
{
  if (!HasWindow())
    return false;
  SetStatus(text);
  const CError result = OnEncoderProgress(fraction);
  // A result that is mere information does not stop the pass; an abort, which arrives as an error,
  // does.
  return result.State() == ErrorState::None || result.State() == ErrorState::Information;
}

bool SaveNzqOptsDlg::PumpMessages(bool allWindows, std::int32_t limitTicks)
{
  return pump_dialog_messages(m_hWnd, allWindows, limitTicks);
}

bool SaveNzqOptsDlg::CreateTmpFile(LTmpFile& file, const char* extension)
{
  return quillon_pass::CreateTmpFile(file, extension);
}
