/*
 * Shows the state of a recording and collects the user's requests for the flow that polls them.
 * Recording tasks leave their values in m_received under SysLock and post one message; its handler
 * copies them on the window's thread and fills the labels and the bar. The button handlers set
 * flags and leave the window open. Once OnCompressProgress has reported, the bar belongs to the
 * compress pass, and both the range setter and the record handler leave it alone.
 */
#include "production/CRecordNzqDlg.h"

#include <limits>

#include "platform/ui/core/MessageBox.h"
#include "production/DialogMessagePump.h"
#include "production/ProductionResources.h"
#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/NumberText.h"

namespace {

// Microseconds in one frame of the 25-frame time code, and in one hundredth of a second.
constexpr std::int64_t kFrameUs = 40000;
constexpr std::int64_t kHundredthUs = 10000;

constexpr char kStopQuestion[] = "Done with recording?\n\n(Make sure the show has finished.)";
constexpr char kAbortQuestion[] = "Do you really want to abort?\n\nRecorded data will be discarded!\n";
constexpr char kNearLimit[] = "Warning: the file is nearly full. The recording ends by itself at %kK.";
constexpr char kLimitReached[] = "The file is full: the recording was ended at %s.";
constexpr char kDiskFull[] = "The disk is full: the recording was ended at %s.";
constexpr char kWriteFailed[] = "Writing failed (%s): the recording was ended at %s.";

// Saturates, so that a value too large stays at the limit and does not wrap to a negative number.
std::int32_t ClampToInt32(std::int64_t v)
{
  if (v > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}

// Whole kilobytes, rounded up.
std::int32_t Kilobytes(std::int64_t bytes) { return ClampToInt32((bytes + 1023) / 1024); }

// The 25-frame time code of a time in microseconds, "--:--:--,--" when negative.
XAString<char> TimecodeText(std::int64_t time)
{
  char code[32];
  // Part of a frame is dropped: 1000000 microseconds make frame 25, and so do 1039999.
  fmt_timecode25(code, time < 0 ? -1 : ClampToInt32(time / kFrameUs));
  return code;
}

} // namespace

BEGIN_MESSAGE_MAP(CRecordNzqDlg, CDialog)
ON_BN_CLICKED(CRecordNzqDlg::IDC_ABORT, OnAbort)
ON_BN_CLICKED(CRecordNzqDlg::IDC_AUTO, OnAuto)
ON_BN_CLICKED(CRecordNzqDlg::IDC_SHOW_OUTPUT, OnShowOutput)
ON_MESSAGE(CRecordNzqDlg::WM_RECORD_PROGRESS, OnRecordProgressMessage)
END_MESSAGE_MAP()

CRecordNzqDlg::CRecordNzqDlg(CWnd* parent) : CDialog(IDD_RECORD_NZQ, parent) { register_production_resources(); }

CRecordNzqDlg::~CRecordNzqDlg()
{
  // While this object is still whole, so that the last messages reach its own handlers.
  if (m_hWnd)
    DestroyWindow();
}

void CRecordNzqDlg::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDCANCEL, m_cancelButton);
  DDX_Control(dx, IDC_PROGRESS, m_progressBar);
}

BOOL CRecordNzqDlg::OnInitDialog()
{
  // Progress is refused until the controls are bound and set up. The lock is let go in between, so
  // the recording tasks need not wait for the window's creation.
  SysLock.Lock();
  m_acceptProgress = false;
  SysLock.Unlock();

  CDialog::OnInitDialog();
  m_progressBar.SetPos(0);
  m_progressBar.SetRange32(0, kMinuteRange);
  CheckDlgButton(IDC_SHOW_OUTPUT, m_showOutput ? BST_CHECKED : BST_UNCHECKED);

  SysLock.Lock();
  // Target and flag change under one lock, so a task that finds progress accepted also finds the
  // window to post to.
  m_progressTarget = m_hWnd;
  m_acceptProgress = true;
  SysLock.Unlock();
  return TRUE;
}

void CRecordNzqDlg::PostNcDestroy()
{
  // Progress that still arrives has no window to go to.
  SysLock.Lock();
  m_acceptProgress = false;
  m_progressTarget = nullptr;
  // A message still waiting is lost with the window. If the flag stayed set, a window created
  // later from this object would never be sent progress.
  m_progressPosted = false;
  SysLock.Unlock();
  CDialog::PostNcDestroy();
}

void CRecordNzqDlg::SetDestination(const char* text)
{
  if (HasWindow())
    SetDlgItemText(IDC_DESTINATION, text);
}

void CRecordNzqDlg::SetStatus(const char* text)
{
  if (HasWindow())
    SetDlgItemText(IDC_STATUS, text);
}

void CRecordNzqDlg::SetSizeLimit(std::int64_t bytes) { m_sizeLimit = bytes; }

void CRecordNzqDlg::ShowEnd(const XAString<char>& text)
{
  // Set even without a window; from here on the near-limit warning can't replace the notice.
  m_endShown = true;
  if (HasWindow())
    SetDlgItemText(IDC_NOTICE, text.CStr());
}

void CRecordNzqDlg::ShowLimitReached(std::int64_t time)
{
  ShowEnd(XAString<char>::Format(kLimitReached, TimecodeText(time).Trim(true, false).CStr()));
}

void CRecordNzqDlg::ShowWriteFailure(std::int64_t time, bool diskFull, const char* reason)
{
  const XAString<char> code = TimecodeText(time).Trim(true, false);
  ShowEnd(diskFull ? XAString<char>::Format(kDiskFull, code.CStr())
                   : XAString<char>::Format(kWriteFailed, XAString<char>(reason).ToPlainLine().CStr(), code.CStr()));
}

void CRecordNzqDlg::SetProtection(const char* text)
{
  // Called every turn of the recording: the line is set only when its text changes.
  if (!HasWindow() || !m_protection.NotEqualChars(text))
    return;
  // Remembered only when it is also shown: a call without a window leaves the old text here, so
  // the same text is still set once there is a window.
  m_protection = text;
  SetDlgItemText(IDC_PROTECTION, m_protection.CStr());
}

void CRecordNzqDlg::SetConfirmation(bool enable, const char* caption)
{
  m_confirm = enable;
  m_confirmCaption = caption;
}

void CRecordNzqDlg::SetProgressRange(std::int32_t start, std::int32_t end)
{
  if (!HasWindow())
    return;
  // Kept even when the bar is left alone below; the record handler chooses between absolute and
  // wrapping positions by these two.
  m_rangeStart = start;
  m_rangeEnd = end;
  if (m_compressFraction >= 0.0f)
    return;
  // The range first: a position set before it would be clamped to the old range.
  if (end > start) {
    m_progressBar.SetRange32(start, end);
    m_progressBar.SetPos(start);
  } else {
    m_progressBar.SetRange32(0, kMinuteRange);
    m_progressBar.SetPos(0);
  }
}

void CRecordNzqDlg::FocusCancel()
{
  if (m_cancelButton.m_hWnd)
    ::SetFocus(m_cancelButton.m_hWnd);
}

void CRecordNzqDlg::EnableStopAndAuto(bool enable)
{
  if (!HasWindow())
    return;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), enable);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_AUTO), enable);
  FocusCancel();
}

void CRecordNzqDlg::DisableAuto()
{
  m_autoRequested = false;
  if (!HasWindow())
    return;
  HWND autoButton = ::GetDlgItem(m_hWnd, IDC_AUTO);
  // The focus moves away before the button is disabled, since a disabled window that keeps it
  // would swallow the keys, Escape included.
  if (autoButton && ::GetFocus() == autoButton)
    FocusCancel();
  ::EnableWindow(autoButton, FALSE);
}

void CRecordNzqDlg::EnableAuto()
{
  m_autoRequested = false;
  if (HasWindow())
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_AUTO), TRUE);
}

bool CRecordNzqDlg::PumpMessages(bool allWindows, std::int32_t limitTicks)
{
  return pump_dialog_messages(m_hWnd, allWindows, limitTicks);
}

void CRecordNzqDlg::OnOK()
{
  if (m_confirm &&
      MessageBoxA(m_hWnd, kStopQuestion, m_confirmCaption.CStr(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The base handler is not called: ending the dialog would only hide a modeless window. The flow
  // sees the flag and destroys the window itself.
  m_stopRequested = true;
  EnableStopAndAuto(false);
}

void CRecordNzqDlg::OnAbort()
{
  // No is the default button, so a stray Enter does not discard the recording.
  if (m_confirm && MessageBoxA(m_hWnd, kAbortQuestion, m_confirmCaption.CStr(),
                               MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES)
    return;
  m_abortRequested = true;
  // Abort implies Stop: a flow that waits for StopRequested leaves its loop too, and
  // AbortRequested then tells it the reason.
  m_stopRequested = true;
  EnableStopAndAuto(false);
}

void CRecordNzqDlg::OnCancel() { OnAbort(); }

void CRecordNzqDlg::OnAuto()
{
  // Has to come before the flag is set, because DisableAuto clears it.
  DisableAuto();
  m_autoRequested = true;
}

void CRecordNzqDlg::OnShowOutput() { m_showOutput = IsDlgButtonChecked(IDC_SHOW_OUTPUT) != 0; }

void CRecordNzqDlg::OnRecordProgress(std::int64_t time, std::int32_t slots, std::int32_t images,
                                     std::int32_t lostImages, std::int32_t size, std::int32_t refused)
{
  SysLock.Lock();
  // Releases SysLock on whichever return is taken.
  LMutexLock unlock(&SysLock);
  if (!m_acceptProgress)
    return;
  // Stored even while a message is waiting: of three reports that arrive before it is handled, the
  // window shows only the third.
  m_received = Progress { time, slots, images, lostImages, size, refused };
  // A waiting message shows these newer values when it is handled.
  if (m_progressPosted)
    return;
  // Posting under SysLock keeps PostNcDestroy from clearing the target in between. It must remain
  // a post: a send would wait for the handler, which itself needs SysLock.
  m_progressPosted = true;
  ::PostMessageA(m_progressTarget, WM_RECORD_PROGRESS, 0, 0);
}

LRESULT CRecordNzqDlg::OnRecordProgressMessage(WPARAM wParam, LPARAM)
{
  // The flag is cleared before the values are taken, so progress stored after this point
  // posts a further message. Clearing and comparing under SysLock keeps the recording tasks'
  // stores from racing with them.
  Progress shown;
  {
    SysLock.Lock();
    LMutexLock unlock(&SysLock);
    m_progressPosted = false;
    // A forced refresh goes on even when the values are the ones already shown.
    if (wParam == 0 && m_shown == m_received)
      return 0;
    m_shown = m_received;
    // The labels are filled from this copy after the lock is released, so the recording tasks
    // don't wait for window calls.
    shown = m_shown;
  }

  SetDlgItemText(IDC_TIMECODE, XAString<char>::Format("%s ", TimecodeText(shown.time).CStr()).CStr());
  SetDlgItemText(IDC_CHANNELS, XAString<char>::Format("%d ", shown.slots).CStr());
  SetDlgItemText(IDC_IMAGES, XAString<char>::Format("%k ", shown.images).CStr());
  SetDlgItemText(IDC_SKIPPED, XAString<char>::Format("%k ", shown.lostImages).CStr());
  SetDlgItemText(IDC_SIZE, XAString<char>::Format("%kK ", Kilobytes(shown.size)).CStr());
  SetDlgItemText(IDC_REFUSED, XAString<char>::Format("%k ", shown.refused).CStr());
  // Warns once, and not after an end notice. With a limit of 1000000 bytes it comes at 900000; the
  // size is widened first, since a hundred times it may not fit 32 bits.
  if (m_sizeLimit > 0 && !m_nearLimitShown && !m_endShown &&
      std::int64_t(shown.size) * 100 >= m_sizeLimit * kNearLimitPercent) {
    m_nearLimitShown = true;
    SetDlgItemText(IDC_NOTICE, XAString<char>::Format(kNearLimit, Kilobytes(m_sizeLimit)).CStr());
  }

  if (m_compressFraction < 0.0f) {
    const std::int32_t position = ClampToInt32(shown.time / kHundredthUs);
    // With a range set, the position is the absolute time in hundredths. Without one it wraps each
    // minute: 75 s is 7500, which shows as 1500.
    m_progressBar.SetPos(m_rangeEnd > m_rangeStart ? position : position % kMinuteRange);
  }
  return 1;
}

bool CRecordNzqDlg::OnCompressProgress(const char* text, float fraction)
{
  // Read without SysLock, as only this same thread changes it.
  if (!m_acceptProgress)
    return false;
  if (!(fraction >= 0.0f)) // below 0, or not a number
    fraction = 0.0f;
  else if (fraction > 1.0f)
    fraction = 1.0f;

  // Null text counts as empty and clears the status line if the last report had set one. Unchanged
  // text is not written again.
  const bool changed = text ? m_compressText.NotEqualChars(text) : !m_compressText.IsEmpty();
  if (changed) {
    m_compressText = text;
    SetStatus(m_compressText.CStr());
  }
  // True only for the first report, while the fraction is still -1; the range must change before
  // the new fraction is stored below. That fraction always differs from -1, so the first report
  // also sets the position: 0.5 gives 5000.
  if (m_compressFraction < 0.0f)
    m_progressBar.SetRange32(0, kCompressRange);
  if (fraction != m_compressFraction) {
    m_compressFraction = fraction;
    m_progressBar.SetPos(int(fraction * float(kCompressRange)));
  }
  const bool go = PumpMessages(true, kCompressPumpTicks);
  // The abort flag is read after pumping, because a click on Abort is handled inside PumpMessages
  // and so stops the pass with this very report.
  return go && !m_abortRequested;
}
