/*
 * Runs the options and progress dialog for writing an AVI file. Setters store their value in
 * members and show it if there is a window, so they also work before creation; OnInitDialog then
 * fills the controls from the members. Save, abort and browse do no work themselves: they raise a
 * request flag and disable the window, for the caller to take up between PumpMessages calls and
 * answer with a Clear method, SetIdle or SetRunning. Choosing a compressor leads to
 * OnCodecSelected, which queries it and brings m_compressOptions into line; the option fields'
 * handlers keep them current afterwards.
 */
#include "production/LSaveAviDlg.h"

#include <cstring>
#include <limits>
#include <string>

#include "media/sound/WaveFormatFunctions.h"
#include "platform/base/Threads.h"
#include "platform/ui/framework/CScrollBar.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/WinCtrl.h"
#include "production/DialogMessagePump.h"
#include "production/ProductionResources.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/LSimpleParser.h"
#include "values/controls/DesktopPlacement.h"

namespace {

constexpr char kAbortQuestion[] = "Do you really want to abort?";
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
// The list of the frame-rate combo box that comes with the dialog.
const char* const kFrameRates[] = { "10", "12", "15", "20", "25", "29.97", "30", "50", "60" };

// Registry value names of the two layouts' left and top edges: Large is the expanded dialog, Small
// the collapsed one.
constexpr const char* kLargeH = "LargeH";
constexpr const char* kLargeV = "LargeV";
constexpr const char* kSmallH = "SmallH";
constexpr const char* kSmallV = "SmallV";

std::string WindowText(HWND window)
{
  if (!window)
    return {};
  const int length = ::GetWindowTextLengthA(window);
  // One character more than the reported length, for the terminator. That length may be larger
  // than the real text, so the string is cut at the first null afterwards.
  std::string text(std::size_t(length > 0 ? length : 0) + 1, '\0');
  ::GetWindowTextA(window, text.data(), int(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

} // namespace

BEGIN_MESSAGE_MAP(LSaveAviDlg, CDialog)
ON_BN_CLICKED(LSaveAviDlg::IDC_BROWSE_SOURCE, OnBrowseSource)
ON_BN_CLICKED(LSaveAviDlg::IDC_BROWSE_DESTINATION, OnBrowseDestination)
ON_BN_CLICKED(LSaveAviDlg::IDC_OVERWRITE, OnOverwrite)
ON_BN_CLICKED(LSaveAviDlg::IDC_SUPPRESS_INFOS, OnSuppressInfos)
ON_BN_CLICKED(LSaveAviDlg::IDC_PLAY_WHEN_DONE, OnPlayWhenDone)
ON_BN_CLICKED(LSaveAviDlg::IDC_INTERLACED, OnInterlacedCheck)
ON_BN_CLICKED(LSaveAviDlg::IDC_UPPER_FIELD_FIRST, OnUpperFieldFirstCheck)
ON_BN_CLICKED(LSaveAviDlg::IDC_DETAILS, OnDetails)
ON_CONTROL(CBN_SELCHANGE, LSaveAviDlg::IDC_CODEC, OnCodecCombo)
ON_CONTROL(CBN_SELCHANGE, LSaveAviDlg::IDC_FORMAT_TAG, OnFormatTagCombo)
ON_CONTROL(CBN_SELCHANGE, LSaveAviDlg::IDC_FORMAT, OnFormatCombo)
ON_BN_CLICKED(LSaveAviDlg::IDC_CONFIGURE, OnConfigure)
ON_BN_CLICKED(LSaveAviDlg::IDC_ABOUT, OnAbout)
ON_BN_CLICKED(LSaveAviDlg::IDC_KEYFRAMES, OnKeyFramesCheck)
ON_BN_CLICKED(LSaveAviDlg::IDC_DATARATE, OnDataRateCheck)
ON_CONTROL(EN_CHANGE, LSaveAviDlg::IDC_KEYFRAME_EDIT, OnKeyFrameEditChange)
ON_CONTROL(EN_KILLFOCUS, LSaveAviDlg::IDC_KEYFRAME_EDIT, OnKeyFrameEditKillFocus)
ON_CONTROL(EN_CHANGE, LSaveAviDlg::IDC_DATARATE_EDIT, OnDataRateEditChange)
ON_CONTROL(EN_KILLFOCUS, LSaveAviDlg::IDC_DATARATE_EDIT, OnDataRateEditKillFocus)
ON_CONTROL(EN_CHANGE, LSaveAviDlg::IDC_QUALITY_EDIT, OnQualityEditChange)
ON_CONTROL(EN_KILLFOCUS, LSaveAviDlg::IDC_QUALITY_EDIT, OnQualityEditKillFocus)
ON_CONTROL(CBN_SELCHANGE, LSaveAviDlg::IDC_FRAME_RATE, OnFrameRateSelChange)
ON_CONTROL(CBN_KILLFOCUS, LSaveAviDlg::IDC_FRAME_RATE, OnFrameRateKillFocus)
ON_CONTROL(CBN_EDITCHANGE, LSaveAviDlg::IDC_FRAME_RATE, OnFrameRateEditChange)
ON_WM_HSCROLL()
ON_WM_MOVE()
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

LSaveAviDlg::LSaveAviDlg() : CDialog(IDD_SAVE_AVI, nullptr)
{
  register_production_resources();
  // m_lists reports a changed codec through this call, so that changes it makes itself run the
  // same code as a choice in the combo box. The captured pointer is good as long as m_lists lives,
  // since it is a member.
  m_lists.SetCodecSelectedHandler([this] { OnCodecSelected(); });
}

LSaveAviDlg::~LSaveAviDlg()
{
  // While this object is still whole, so that the last messages reach its own handlers.
  if (m_hWnd)
    DestroyWindow();
  // OnDestroy has saved already if a window was just destroyed; this call also covers a window
  // that went earlier.
  SaveLayout();
  m_lists.SetWindow(nullptr);
}

void LSaveAviDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

// ---- small helpers

void LSaveAviDlg::Enable(int id, bool enable) const
{
  HWND item = Item(id);
  if (!item)
    return;
  ::EnableWindow(item, enable ? TRUE : FALSE);
  // The window layer's editable combo box leaves its edit as it was: the frame rate must not
  // take typing while it is disabled.
  if (HWND edit = ::GetWindow(item, GW_CHILD))
    ::EnableWindow(edit, enable ? TRUE : FALSE);
}

// Without a window the answer is false, so a handler must not run then and take it for the user's
// choice. The indeterminate state counts as checked.
bool LSaveAviDlg::IsChecked(int id) const { return m_hWnd && ::IsDlgButtonChecked(m_hWnd, id) != 0; }

// CheckDlgButton raises no BN_CLICKED, so this needs no guard such as the one in ShowText.
void LSaveAviDlg::Check(int id, bool checked) const
{
  if (m_hWnd)
    ::CheckDlgButton(m_hWnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void LSaveAviDlg::ShowText(int id, const char* text)
{
  HWND item = Item(id);
  if (!item)
    return;
  // Setting the text sends a change notification before the call returns, and the change handlers
  // do nothing while this count is not zero. Without it, OnCodecSelected showing a key-frame
  // default of 0 would run ApplyKeyFrames, which would clamp the value to 1 and read a check box
  // not yet updated.
  ++m_showingText;
  ::SetWindowTextA(item, text ? text : "");
  --m_showingText;
}

// ---- life

BOOL LSaveAviDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  m_notInitialised = false;
  // The lists need the window before they are rebuilt below.
  m_lists.SetWindow(m_hWnd);
  if (HWND rates = Item(IDC_FRAME_RATE))
    for (const char* rate : kFrameRates)
      ::SendMessageA(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
  LoadLayout();
  ShowText(IDC_SOURCE, m_sourcePath.CStr());
  ShowText(IDC_DESTINATION, m_destinationPath.CStr());
  Check(IDC_OVERWRITE, m_overwrite);
  Check(IDC_SUPPRESS_INFOS, m_suppressInfos);
  Check(IDC_PLAY_WHEN_DONE, m_playWhenDone);
  // The window starts expanded with m_collapsedHeight at 0, so this just ticks the box.
  SetDetails(true);
  m_lists.RebuildCodecList(m_compressOptions);
  m_lists.RebuildFormatTagList();
  // If the edit part is still empty, m_frameRate stays as it was set and is shown.
  ReadFrameRate(true);
  ShowInterlaced();
  // Forced, because the members already hold these values and the setters would otherwise skip
  // controls that have not shown them yet.
  SetStatusText(m_statusText.CStr(), true);
  SetProgressPos(m_progressPos, true);
  ShowWindow(SW_SHOW);
  return TRUE;
}

void LSaveAviDlg::OnDestroy()
{
  SaveLayout();
  Default();
  // A window created later starts expanded again, and SetDetails takes 0 to mean expanded.
  m_collapsedHeight = 0;
  m_lists.SetWindow(nullptr);
}

bool LSaveAviDlg::PumpMessages(bool allWindows, std::int32_t limitTicks)
{
  return pump_dialog_messages(m_hWnd, allWindows, limitTicks);
}

// ---- setters

void LSaveAviDlg::SetRegistryBase(const char* path)
{
  // Loaded here as well as in OnInitDialog, so that the base path may be set before or after the
  // window is created.
  m_registryBase = path;
  LoadLayout();
}

void LSaveAviDlg::SetSuppressInfos(bool suppress)
{
  m_suppressInfos = suppress;
  Check(IDC_SUPPRESS_INFOS, suppress);
}

void LSaveAviDlg::SetPlayWhenDone(bool play)
{
  m_playWhenDone = play;
  Check(IDC_PLAY_WHEN_DONE, play);
}

void LSaveAviDlg::SetFrameRate(float rate)
{
  if (!(rate >= kMinFrameRate)) // below, or not a number
    rate = kMinFrameRate;
  else if (rate > kMaxFrameRate)
    rate = kMaxFrameRate;
  m_frameRate = rate;
  if (!HasWindow())
    return;
  // Whole rates without decimals, tenths with one, anything else with two: 25, 12.5, 29.97.
  XAString<char> text;
  // The small addition absorbs float error. 12.5 is compared with 12 and fails, then 125 with 125
  // gives one decimal; 29.97 compares 299.7 with 299 and gets two.
  if (rate == float(int(rate + 0.005f)))
    text = XAString<char>::Format("%d", int(rate + 0.005f));
  else
    text = XAString<char>::Format("%f", double(rate), 3, rate * 10.0f == float(int((rate + 0.005f) * 10.0f)) ? 1 : 2);
  // Padding in front of the number is skipped, so that the field starts with the figure itself.
  int blanks = 0;
  while (blanks < text.Length() && text.CStr()[blanks] == ' ')
    ++blanks;
  ShowText(IDC_FRAME_RATE, text.CStr() + blanks);
}

void LSaveAviDlg::SetInterlaced(bool interlaced, bool upperFieldFirst)
{
  m_interlaced = interlaced;
  m_upperFieldFirst = upperFieldFirst;
  ShowInterlaced();
}

void LSaveAviDlg::ShowInterlaced()
{
  Check(IDC_INTERLACED, m_interlaced);
  Check(IDC_UPPER_FIELD_FIRST, m_upperFieldFirst);
}

void LSaveAviDlg::SetCompressOptions(const AVICOMPRESSOPTIONS& options)
{
  // Without a window the options wait here until OnInitDialog builds the codec list from them.
  m_compressOptions.Assign(options);
  if (HasWindow())
    m_lists.RebuildCodecList(m_compressOptions);
}

void LSaveAviDlg::SetSourceFormat(const WAVEFORMATEX* format, std::int32_t bitRate)
{
  LSaveAviLists::SoundChoice& sound = m_lists.Sound();
  sound.sourceFormat = WaveFormatToBlob(format);
  sound.sourceBitRate = bitRate;
  // A source with sound switches audio on, but a missing format does not switch it off; that is
  // left to SetAudioEnabled.
  if (!sound.sourceFormat.IsNull())
    sound.audioEnabled = true;
  if (HasWindow())
    m_lists.RebuildFormatTagList();
}

void LSaveAviDlg::SetAudioChoice(const WAVEFORMATEX* preferred, WORD formatTag, HACMDRIVERID driverId,
                                 const char* driverName)
{
  LSaveAviLists::SoundChoice& sound = m_lists.Sound();
  sound.acmDriverId = driverId;
  sound.acmDriverName = driverName ? driverName : "";
  sound.formatTag = formatTag;
  sound.preferredFormat = WaveFormatToBlob(preferred);
  // An earlier pick must not outlive the new preference.
  sound.selectedFormat = AMem<char>();
  // The preferred format decides over the argument: formatTag 1 with a format whose wFormatTag is
  // 85 stores 85.
  if (const WAVEFORMATEX* f = WaveFormatOf(sound.preferredFormat))
    sound.formatTag = f->wFormatTag;
  if (HasWindow())
    m_lists.RebuildFormatTagList();
}

void LSaveAviDlg::SetAudioEnabled(bool enabled)
{
  if (m_lists.Sound().audioEnabled == enabled)
    return;
  m_lists.Sound().audioEnabled = enabled;
  if (HasWindow())
    m_lists.RebuildFormatTagList();
}

void LSaveAviDlg::SetSourcePath(const char* path)
{
  m_sourcePath = path;
  ShowText(IDC_SOURCE, m_sourcePath.CStr());
}

void LSaveAviDlg::SetDestinationPath(const char* path)
{
  m_destinationPath = path;
  ShowText(IDC_DESTINATION, m_destinationPath.CStr());
}

void LSaveAviDlg::SetStatusText(const char* text, bool force)
{
  const char* shown = text ? text : "";
  // An unchanged text is not sent to the control again unless forced; null counts as empty text.
  if (!force && !m_statusText.NotEqualChars(shown))
    return;
  m_statusText = shown;
  ShowText(IDC_STATUS, shown);
}

void LSaveAviDlg::SetProgressPos(int position, bool force)
{
  position = position < 0 ? 0 : (position > kProgressRange ? kProgressRange : position);
  if (!force && position == m_progressPos)
    return;
  // Kept even when there is no bar yet; OnInitDialog sends it later.
  m_progressPos = position;
  HWND bar = Item(IDC_PROGRESS);
  if (!bar)
    return;
  // A new progress bar has a range of 0 to 100, so the forced call from OnInitDialog must set the
  // range before the position means anything.
  if (force)
    ::SendMessageA(bar, PBM_SETRANGE32, 0, kProgressRange);
  ::SendMessageA(bar, PBM_SETPOS, WPARAM(position), 0);
}

void LSaveAviDlg::SetProgress(float fraction)
{
  // A fraction that is not a number, or far outside, is clamped before it becomes an int.
  if (!(fraction >= 0.0f))
    fraction = 0.0f;
  else if (fraction > 1.0f)
    fraction = 1.0f;
  // Adding a half rounds to the nearest step. Calls that land on the step already shown send
  // nothing.
  SetProgressPos(int(fraction * float(kProgressRange) + 0.5f), false);
}

void LSaveAviDlg::ClearRequest(bool& request)
{
  // Clearing a request that is not pending must leave the window alone: it may be disabled for
  // another request that still waits for its answer.
  if (!request)
    return;
  request = false;
  if (HasWindow())
    EnableWindow(TRUE);
}

void LSaveAviDlg::ClearSaveRequest() { ClearRequest(m_saveRequested); }
void LSaveAviDlg::ClearBrowseSourceRequest() { ClearRequest(m_browseSourceRequested); }
void LSaveAviDlg::ClearBrowseDestinationRequest() { ClearRequest(m_browseDestinationRequested); }

// ---- idle and running

void LSaveAviDlg::SetIdle()
{
  m_running = false;
  // Abort has no Clear method among those above; its flag is reset here and in SetRunning.
  m_saveRequested = m_abortRequested = m_browseSourceRequested = m_browseDestinationRequested = false;
  if (!HasWindow())
    return;
  // The window may still be disabled by a request handler, and a disabled window cannot take the
  // focus set at the end.
  EnableWindow(TRUE);
  for (int id : { IDC_BROWSE_SOURCE, IDC_BROWSE_DESTINATION, IDC_FRAME_RATE, IDC_INTERLACED, IDC_UPPER_FIELD_FIRST,
                  IDC_SUPPRESS_INFOS, IDC_PLAY_WHEN_DONE, IDC_CODEC })
    Enable(id, true);
  // These follow what OnCodecSelected last found out about the compressor, so that idling does not
  // open fields it cannot use.
  Enable(IDC_KEYFRAMES, m_keyFramesSupported);
  Enable(IDC_KEYFRAME_EDIT, m_keyFramesSupported);
  Enable(IDC_DATARATE, m_dataRateSupported);
  Enable(IDC_DATARATE_EDIT, m_dataRateSupported);
  Enable(IDC_QUALITY_EDIT, m_qualitySupported);
  Enable(IDC_QUALITY_SLIDER, m_qualitySupported);
  Enable(IDC_CONFIGURE, m_configureSupported);
  Enable(IDC_ABOUT, m_aboutSupported);
  Enable(IDC_FORMAT_TAG, m_lists.Sound().audioEnabled);
  Enable(IDC_FORMAT, m_lists.Sound().audioEnabled);
  // An idle dialog is expanded and stays so: the box that would collapse it is disabled next.
  SetDetails(true);
  Enable(IDC_DETAILS, false);
  for (int id : { int(IDC_OVERWRITE), int(IDOK), int(IDCANCEL) })
    Enable(id, true);
  if (HWND save = Item(IDOK))
    ::SetFocus(save);
}

void LSaveAviDlg::SetRunning(const char* caption)
{
  m_running = true;
  // Kept as the title of the question OnCancel asks before aborting.
  m_runningCaption = caption;
  m_saveRequested = m_abortRequested = m_browseSourceRequested = m_browseDestinationRequested = false;
  if (!HasWindow())
    return;
  EnableWindow(TRUE);
  // IDC_PLAY_WHEN_DONE is left out on purpose of this list, so the user can still change it during
  // the run.
  for (int id : { IDC_BROWSE_SOURCE, IDC_BROWSE_DESTINATION, IDC_FRAME_RATE, IDC_INTERLACED, IDC_UPPER_FIELD_FIRST,
                  IDC_SUPPRESS_INFOS, IDC_CODEC, IDC_KEYFRAMES, IDC_KEYFRAME_EDIT, IDC_DATARATE, IDC_DATARATE_EDIT,
                  IDC_QUALITY_EDIT, IDC_QUALITY_SLIDER, IDC_CONFIGURE, IDC_ABOUT, IDC_FORMAT_TAG, IDC_FORMAT })
    Enable(id, false);
  Enable(IDC_DETAILS, true);
  SetDetails(false);
  Enable(IDC_OVERWRITE, false);
  Enable(IDOK, false);
  Enable(IDCANCEL, true);
  // The focus may sit on a control just disabled, where keys would go nowhere.
  if (HWND abort = Item(IDCANCEL))
    ::SetFocus(abort);
}

void LSaveAviDlg::MoveTo(const POINT& position)
{
  SetWindowPos(nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Switches between the full dialog and one that shows just the part from the status group down.
// m_collapsedHeight holds the state: 0 when expanded, otherwise the height that was taken away and
// has to be given back.
void LSaveAviDlg::SetDetails(bool expanded)
{
  Check(IDC_DETAILS, expanded);
  if (!HasWindow() || expanded == (m_collapsedHeight == 0))
    return;
  // A minimised window is restored first, since its rectangle would not give the real size.
  ShowWindow(SW_SHOWNORMAL);
  HWND general = Item(IDC_GENERAL_GROUP);
  HWND status = Item(IDC_STATUS_GROUP);
  if (!general || !status)
    return;
  RECT window, generalRect, statusRect;
  // Measured before any move. Only sizes and differences are used below, so moving the window does
  // not make them stale.
  GetWindowRect(&window);
  ::GetWindowRect(general, &generalRect);
  ::GetWindowRect(status, &statusRect);
  // Moves made here are the layout's, not the user's: they must not be taken for the position
  // of the layout being left.
  m_switchingLayout = true;
  if (!expanded) {
    // With the general group at 100 and the status group at 420 the distance is 320: the controls
    // scroll up by 320, the status group lands where the general group was, and the window loses
    // 320 at the bottom.
    const int distance = statusRect.top - generalRect.top;
    if (m_smallPositionValid)
      MoveTo(m_smallPosition);
    m_collapsedHeight += distance;
    ::ScrollWindow(m_hWnd, 0, -distance, nullptr, nullptr);
    SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top - distance,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    if (m_largePositionValid)
      MoveTo(m_largePosition);
    ::ScrollWindow(m_hWnd, 0, m_collapsedHeight, nullptr, nullptr);
    // Adds back exactly what collapsing removed, after the controls were scrolled down by the same
    // amount.
    SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top + m_collapsedHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_collapsedHeight = 0;
  }
  m_switchingLayout = false;
}

void LSaveAviDlg::OnMove(int, int)
{
  Default();
  // A minimised or maximised window reports a place that is not the user's choice for either
  // layout.
  if (m_switchingLayout || !HasWindow() || IsIconic() || IsZoomed())
    return;
  RECT window;
  GetWindowRect(&window);
  const POINT position { window.left, window.top };
  // The height taken away tells which layout is showing, and so which position the move belongs
  // to.
  if (m_collapsedHeight != 0) {
    m_smallPosition = position;
    m_smallPositionValid = true;
  } else {
    m_largePosition = position;
    m_largePositionValid = true;
  }
}

void LSaveAviDlg::LoadLayout()
{
  if (m_registryBase.IsEmpty())
    return;
  const XAString<char> path = m_registryBase + "\\" + kLayoutKey;
  LRegistryKey key(path.CStr(), false);
  std::int32_t h = 0, v = 0;
  // Both coordinates must be there; half a position leaves the earlier one in force.
  if (key.ReadInt(kLargeH, h) && key.ReadInt(kLargeV, v)) {
    m_largePosition = POINT { h, v };
    m_largePositionValid = true;
    // Just the layout on show is moved now; the other position waits for SetDetails to switch to
    // it.
    if (HasWindow() && m_collapsedHeight == 0) {
      MoveTo(m_largePosition);
      // The stored place may lie on a screen that is gone. A move made by this call reaches
      // OnMove, so the corrected position becomes the remembered one.
      KeepWindowOnDesktop(m_hWnd, 0);
    }
  }
  if (key.ReadInt(kSmallH, h) && key.ReadInt(kSmallV, v)) {
    m_smallPosition = POINT { h, v };
    m_smallPositionValid = true;
    if (HasWindow() && m_collapsedHeight != 0) {
      MoveTo(m_smallPosition);
      KeepWindowOnDesktop(m_hWnd, 0);
    }
  }
}

void LSaveAviDlg::SaveLayout()
{
  // Before OnInitDialog has run there is no position of this dialog to keep, and without a base
  // path no place to write it.
  if (m_notInitialised || m_registryBase.IsEmpty())
    return;
  const XAString<char> path = m_registryBase + "\\" + kLayoutKey;
  LRegistryKey key(path.CStr(), true);
  if (m_largePositionValid) {
    key.WriteInt(kLargeH, m_largePosition.x);
    key.WriteInt(kLargeV, m_largePosition.y);
  }
  if (m_smallPositionValid) {
    key.WriteInt(kSmallH, m_smallPosition.x);
    key.WriteInt(kSmallV, m_smallPosition.y);
  }
}

void LSaveAviDlg::OnSysCommand(UINT id, LPARAM)
{
  // The low four bits of a system command are used by Windows itself and have to be masked off
  // before comparing.
  if ((id & 0xFFF0) == SC_MINIMIZE && !IsIconic()) {
    // The rendering window behind shows the progress while this one is minimised.
    ShowWindow(SW_SHOWMINIMIZED);
    HWND parent = ::GetWindow(m_hWnd, GW_OWNER);
    if (!parent)
      parent = ::GetParent(m_hWnd);
    if (parent)
      ::SetForegroundWindow(parent);
    // The window is minimised already, so the default handling is skipped.
    return;
  }
  Default();
}

// ---- buttons and check boxes

void LSaveAviDlg::OnOK()
{
  // The base class is not called, so the dialog stays open. Disabling it keeps the settings as
  // they were when Save was pressed, until the request is answered.
  m_saveRequested = true;
  EnableWindow(FALSE);
}

void LSaveAviDlg::OnCancel()
{
  // Only a run asks back, with No as the default button. The message box has its own message loop
  // on this thread, so a run that is pumping messages stands still until it is answered.
  if (m_running && MessageBoxA(m_hWnd, kAbortQuestion, m_runningCaption.CStr(),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  m_abortRequested = true;
  // A minimised dialog is brought back, so that the end of the run can be seen.
  ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOWNORMAL);
  EnableWindow(FALSE);
}

void LSaveAviDlg::OnBrowseSource()
{
  m_browseSourceRequested = true;
  EnableWindow(FALSE);
}

void LSaveAviDlg::OnBrowseDestination()
{
  m_browseDestinationRequested = true;
  EnableWindow(FALSE);
}

void LSaveAviDlg::OnOverwrite() { m_overwrite = IsChecked(IDC_OVERWRITE); }
void LSaveAviDlg::OnSuppressInfos() { m_suppressInfos = IsChecked(IDC_SUPPRESS_INFOS); }
void LSaveAviDlg::OnPlayWhenDone() { m_playWhenDone = IsChecked(IDC_PLAY_WHEN_DONE); }
void LSaveAviDlg::OnInterlacedCheck() { m_interlaced = IsChecked(IDC_INTERLACED); }
void LSaveAviDlg::OnUpperFieldFirstCheck() { m_upperFieldFirst = IsChecked(IDC_UPPER_FIELD_FIRST); }
// The box has toggled by itself before this arrives; SetDetails ticks it again to the same state.
void LSaveAviDlg::OnDetails() { SetDetails(IsChecked(IDC_DETAILS)); }

// ---- lists

void LSaveAviDlg::OnCodecCombo()
{
  LSaveAviLists::TakeSelectedText(Item(IDC_CODEC));
  OnCodecSelected();
}

void LSaveAviDlg::OnFormatTagCombo() { m_lists.OnFormatTagCombo(); }

void LSaveAviDlg::OnFormatCombo() { m_lists.OnFormatCombo(); }

const LSaveAviLists::CodecEntry* LSaveAviDlg::SelectedCompressor() const
{
  const LSaveAviLists::CodecEntry* entry = m_lists.SelectedCodec();
  if (!entry)
    return nullptr;
  // A type of 0 with no handler or the DIB handler means uncompressed video: a real choice in the
  // list, but with no compressor to open. Callers therefore get null here although SelectedCodec
  // returned an entry.
  const DWORD handler = DWORD(entry->fccHandler);
  if (entry->fccType == 0 && (handler == 0 || handler == LSaveAviLists::kDibHandler))
    return nullptr;
  return entry;
}

void LSaveAviDlg::OnCodecSelected()
{
  // Reset first, so that nothing of the previous compressor remains when this one lacks a feature
  // or cannot be opened.
  m_keyFrameEvery = m_quality = m_dataRate = 0;
  m_keyFramesSupported = m_dataRateSupported = m_qualitySupported = false;
  const LSaveAviLists::CodecEntry* entry = m_lists.SelectedCodec();
  const LSaveAviLists::CodecEntry* compressorEntry = SelectedCompressor();
  HIC compressor = nullptr;
  bool opened = false;
  ICINFO info {};
  if (compressorEntry) {
    // Query mode is enough to ask for abilities and defaults; nothing is compressed through this
    // handle.
    compressor = ICOpen(DWORD(compressorEntry->fccType), DWORD(compressorEntry->fccHandler), ICMODE_QUERY);
    opened = compressor && ICGetInfo(compressor, &info, sizeof(info)) > 0;
  }
  if (opened) {
    DWORD answer = 0;
    m_keyFramesSupported = (info.dwFlags & VIDCF_TEMPORAL) != 0;
    // The answer is unsigned: 0xFFFFFFFF would turn into -1, so it is limited to 2147483647.
    // Without an answer the value stays 0.
    if (m_keyFramesSupported &&
        ICSendMessage(compressor, ICM_GETDEFAULTKEYFRAMERATE, reinterpret_cast<DWORD_PTR>(&answer), 0) == ICERR_OK)
      m_keyFrameEvery = std::int32_t(answer > DWORD(kMaxInt) ? DWORD(kMaxInt) : answer);
    m_qualitySupported = (info.dwFlags & VIDCF_QUALITY) != 0;
    // An answer above the range, such as the all-ones value for "default", becomes the highest
    // quality.
    if (m_qualitySupported &&
        ICSendMessage(compressor, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&answer), 0) == ICERR_OK)
      m_quality = std::int32_t(answer > DWORD(kQualityRange) ? DWORD(kQualityRange) : answer);
    m_dataRateSupported = (info.dwFlags & VIDCF_CRUNCH) != 0;
  }

  // Options that name this compressor keep what the user set before; any other options are
  // replaced by the compressor's own.
  bool keyFramesOn = false;
  bool dataRateOn = false;
  if (entry && m_compressOptions.IsValid() && m_compressOptions.fccHandler == DWORD(entry->fccHandler)) {
    if (m_keyFramesSupported && (m_compressOptions.dwFlags & AVICOMPRESSF_KEYFRAMES)) {
      keyFramesOn = true;
      m_keyFrameEvery = std::int32_t(m_compressOptions.dwKeyFrameEvery > DWORD(kMaxInt) ? DWORD(kMaxInt)
                                                                                          : m_compressOptions.dwKeyFrameEvery);
    }
    if (m_dataRateSupported && (m_compressOptions.dwFlags & AVICOMPRESSF_DATARATE)) {
      dataRateOn = true;
      const DWORD bytes = m_compressOptions.dwBytesPerSecond;
      // The limit keeps later arithmetic within 32 bits: at 128 bytes per kbit, 16777215 kbit are
      // 2147483520 bytes, and adding 64 for rounding still fits.
      const DWORD most = DWORD(kMaxDataRateKbit) * kBytesPerKbit;
      m_dataRate = std::int32_t(bytes > most ? most : bytes);
    }
    if (m_qualitySupported)
      m_quality = std::int32_t(m_compressOptions.dwQuality > DWORD(kQualityRange) ? DWORD(kQualityRange)
                                                                                  : m_compressOptions.dwQuality);
  } else if (entry) {
    // The handler is set before the state, so that the state read from the compressor belongs to
    // the options that name it.
    m_compressOptions.SetHandler(DWORD(entry->fccType), DWORD(entry->fccHandler));
    if (opened)
      m_compressOptions.GetCodecState(compressor);
  }

  // The query flag just asks whether there is such a dialog; none is opened.
  m_configureSupported =
    opened && ICSendMessage(compressor, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(kIcQueryWindow), ICMF_CONFIGURE_QUERY) ==
                ICERR_OK;
  m_aboutSupported =
    opened && ICSendMessage(compressor, ICM_ABOUT, reinterpret_cast<DWORD_PTR>(kIcQueryWindow), ICMF_ABOUT_QUERY) == ICERR_OK;
  Enable(IDC_CONFIGURE, m_configureSupported);
  Enable(IDC_ABOUT, m_aboutSupported);

  ShowText(IDC_KEYFRAME_EDIT, m_keyFramesSupported ? XAString<char>::Format("%d", int(m_keyFrameEvery)).CStr() : "");
  Check(IDC_KEYFRAMES, keyFramesOn);
  for (int id : { IDC_KEYFRAMES, IDC_KEYFRAME_EDIT, IDC_FRAMES_LABEL })
    Enable(id, m_keyFramesSupported);

  // Quality is kept in hundredths of a percent and shown rounded: 7550 appears as 76, while the
  // slider below gets the exact 7550.
  ShowText(IDC_QUALITY_EDIT, m_qualitySupported ? XAString<char>::Format("%d", int((m_quality + 50) / 100)).CStr() : "");
  if (HWND slider = Item(IDC_QUALITY_SLIDER)) {
    ::SendMessageA(slider, TBM_SETRANGEMIN, FALSE, 0);
    ::SendMessageA(slider, TBM_SETRANGEMAX, TRUE, kQualityRange);
    ::SendMessageA(slider, TBM_SETPOS, TRUE, m_quality);
  }
  for (int id : { IDC_QUALITY_LABEL, IDC_QUALITY_EDIT, IDC_QUALITY_SLIDER })
    Enable(id, m_qualitySupported);

  ShowText(IDC_DATARATE_EDIT,
           m_dataRateSupported ? XAString<char>::Format("%d", int((m_dataRate + 64) / kBytesPerKbit)).CStr() : "");
  Check(IDC_DATARATE, dataRateOn);
  for (int id : { IDC_DATARATE, IDC_KBITS_LABEL, IDC_DATARATE_EDIT })
    Enable(id, m_dataRateSupported);

  // Written last, so that options kept and options replaced both end up matching the controls.
  m_compressOptions.SetKeyFrameEvery(keyFramesOn, DWORD(m_keyFrameEvery));
  m_compressOptions.SetDataRate(dataRateOn, DWORD(m_dataRate));
  m_compressOptions.SetQuality(m_qualitySupported ? DWORD(m_quality) : 0);
  // Tested by handle and not by opened: a compressor whose ICGetInfo failed still has to be
  // closed.
  if (compressor)
    ICClose(compressor);
}

void LSaveAviDlg::OnConfigure()
{
  const LSaveAviLists::CodecEntry* entry = SelectedCompressor();
  if (!entry)
    return;
  HIC compressor = ICOpen(DWORD(entry->fccType), DWORD(entry->fccHandler), ICMODE_QUERY);
  if (!compressor)
    return;
  ::PostThreadMessageA(GetCurrentThreadId(), kWakeMessage, 0, 0);
  // State saved for another compressor would mean nothing to this one.
  if (m_compressOptions.IsValid() && m_compressOptions.fccHandler == DWORD(entry->fccHandler))
    m_compressOptions.SetCodecState(compressor);
  ICSendMessage(compressor, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(m_hWnd), 0);
  if (!m_compressOptions.IsValid())
    m_compressOptions.SetHandler(DWORD(entry->fccType), DWORD(entry->fccHandler));
  // Read back before closing, because the settings live in this instance; options without a
  // handler have just been given one.
  m_compressOptions.GetCodecState(compressor);
  ICClose(compressor);
}

void LSaveAviDlg::OnAbout()
{
  const LSaveAviLists::CodecEntry* entry = SelectedCompressor();
  if (!entry)
    return;
  HIC compressor = ICOpen(DWORD(entry->fccType), DWORD(entry->fccHandler), ICMODE_QUERY);
  if (!compressor)
    return;
  ::PostThreadMessageA(GetCurrentThreadId(), kWakeMessage, 0, 0);
  ICSendMessage(compressor, ICM_ABOUT, reinterpret_cast<DWORD_PTR>(m_hWnd), 0);
  ICClose(compressor);
}

// ---- video option fields

void LSaveAviDlg::ReadIntField(std::int32_t& value, int editId, std::int32_t min, std::int32_t max, bool rewrite)
{
  // Reads a number field into value. Empty text keeps the value but still clamps it, and an empty
  // field stays empty on rewriting. With rewrite false the text is left as typed: 250 in the
  // quality field counts as 100 at once but turns into "100" when the field is left.
  const std::string text = WindowText(Item(editId));
  if (!text.empty()) {
    LSimpleParser parser(text.c_str());
    std::int32_t read = 0;
    // The wide range first settles signs and overflow; the field's own limits are applied after
    // it.
    parser.ReadIntInRange(read, 0, kMaxInt);
    // Text that does not start with a number leaves the value as it was; a number out of
    // range comes back as the bound it broke.
    if (parser.GetPosition() != text.c_str())
      value = read;
  }
  value = value < min ? min : (value > max ? max : value);
  if (rewrite)
    ShowText(editId, text.empty() ? "" : XAString<char>::Format("%d", int(value)).CStr());
}

void LSaveAviDlg::ApplyKeyFrames(bool rewrite)
{
  ReadIntField(m_keyFrameEvery, IDC_KEYFRAME_EDIT, 1, kMaxInt, rewrite);
  m_compressOptions.SetKeyFrameEvery(IsChecked(IDC_KEYFRAMES), DWORD(m_keyFrameEvery));
}

void LSaveAviDlg::ApplyDataRate(bool rewrite)
{
  // Starts from the current rate rounded to whole kbit, which is what remains if the text holds no
  // number.
  std::int32_t kbit = (m_dataRate + 64) / kBytesPerKbit;
  // Bytes per second are kept in 32 bits: the edit takes at most 16777215 kbit/s.
  ReadIntField(kbit, IDC_DATARATE_EDIT, 1, kMaxDataRateKbit, rewrite);
  // 1000 kbit/s become 128000 bytes per second.
  m_dataRate = kbit * kBytesPerKbit;
  m_compressOptions.SetDataRate(IsChecked(IDC_DATARATE), DWORD(m_dataRate));
}

void LSaveAviDlg::ApplyQuality(bool rewrite)
{
  std::int32_t percent = (m_quality + 50) / 100;
  ReadIntField(percent, IDC_QUALITY_EDIT, 0, 100, rewrite);
  m_quality = percent * 100;
  m_compressOptions.SetQuality(DWORD(m_quality));
}

void LSaveAviDlg::OnKeyFramesCheck()
{
  // Ticking the box over an empty field brings the number back before it is read. A default of 0
  // is shown as "0", clamped to 1 and rewritten as "1".
  if (IsChecked(IDC_KEYFRAMES) && WindowText(Item(IDC_KEYFRAME_EDIT)).empty())
    ShowText(IDC_KEYFRAME_EDIT, XAString<char>::Format("%d", int(m_keyFrameEvery)).CStr());
  ApplyKeyFrames(true);
}

void LSaveAviDlg::OnDataRateCheck()
{
  if (IsChecked(IDC_DATARATE) && WindowText(Item(IDC_DATARATE_EDIT)).empty())
    ShowText(IDC_DATARATE_EDIT, XAString<char>::Format("%d", int((m_dataRate + 64) / kBytesPerKbit)).CStr());
  ApplyDataRate(true);
}

void LSaveAviDlg::OnKeyFrameEditChange()
{
  // Only the user's typing counts here. The text is not rewritten, since that would disturb the
  // number being typed.
  if (!m_showingText)
    ApplyKeyFrames(false);
}

// A field the user only passed through keeps its value: the value shown (0 from a compressor
// without a default, say) is not clamped into range by the focus leaving it.
bool LSaveAviDlg::EditedByUser(int editId) const { return ::SendMessageA(Item(editId), EM_GETMODIFY, 0, 0) != 0; }

void LSaveAviDlg::OnKeyFrameEditKillFocus()
{
  // Setting a text clears the edit's modified mark, so a field counts as untouched again once
  // ApplyKeyFrames has rewritten it.
  if (EditedByUser(IDC_KEYFRAME_EDIT))
    ApplyKeyFrames(true);
}

void LSaveAviDlg::OnDataRateEditChange()
{
  if (!m_showingText)
    ApplyDataRate(false);
}

void LSaveAviDlg::OnDataRateEditKillFocus()
{
  if (EditedByUser(IDC_DATARATE_EDIT))
    ApplyDataRate(true);
}

void LSaveAviDlg::OnQualityEditChange()
{
  if (m_showingText)
    return;
  // The slider follows the typed value. TBM_SETPOS sends no scroll message, so OnHScroll does not
  // answer back.
  ApplyQuality(false);
  ::SendDlgItemMessageA(m_hWnd, IDC_QUALITY_SLIDER, TBM_SETPOS, TRUE, m_quality);
}

void LSaveAviDlg::OnQualityEditKillFocus()
{
  ApplyQuality(true);
  ::SendDlgItemMessageA(m_hWnd, IDC_QUALITY_SLIDER, TBM_SETPOS, TRUE, m_quality);
}

void LSaveAviDlg::OnHScroll(UINT, UINT, CScrollBar* scrollBar)
{
  HWND slider = Item(IDC_QUALITY_SLIDER);
  if (scrollBar && slider && scrollBar->m_hWnd == slider) {
    // Asked from the slider, because many scroll codes carry no position in their arguments.
    const LRESULT position = ::SendMessageA(slider, TBM_GETPOS, 0, 0);
    m_quality = std::int32_t(position < 0 ? 0 : (position > kQualityRange ? kQualityRange : position));
    // The count in ShowText matters here: with the slider at 7550 the edit shows 76, and reading
    // that back would move the quality to 7600.
    ShowText(IDC_QUALITY_EDIT, XAString<char>::Format("%d", int((m_quality + 50) / 100)).CStr());
    m_compressOptions.SetQuality(DWORD(m_quality));
  }
  Default();
}

// ---- frame rate

void LSaveAviDlg::ReadFrameRate(bool show)
{
  const std::string text = WindowText(Item(IDC_FRAME_RATE));
  if (!text.empty()) {
    LSimpleParser parser(text.c_str());
    float read = 0.0f;
    parser.ReadFloatInRange(read, kMinFrameRate, kMaxFrameRate);
    // Text that does not begin with a number keeps the last rate; an empty field does the same.
    if (parser.GetPosition() != text.c_str())
      m_frameRate = read;
  }
  // Showing puts the text into its usual form, so "25.00" becomes "25".
  if (show)
    SetFrameRate(m_frameRate);
}

void LSaveAviDlg::OnFrameRateSelChange()
{
  // The edit part shows the chosen entry only after this notification.
  LSaveAviLists::TakeSelectedText(Item(IDC_FRAME_RATE));
  ReadFrameRate(true);
}

void LSaveAviDlg::OnFrameRateKillFocus() { ReadFrameRate(true); }

void LSaveAviDlg::OnFrameRateEditChange()
{
  // The rate follows each keystroke without being shown again: rewriting after the "2" of "25"
  // would get in the way of the next digit.
  if (!m_showingText)
    ReadFrameRate(false);
}
