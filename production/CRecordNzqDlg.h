#pragma once
// CRecordNzqDlg: the modeless status window of a recording. It shows the destination, the
// recorded time code, the channels, images, refused images and kilobytes written, a notice line
// (the file nearing or reaching its size limit, the disk full), a line of its own saying when a
// crash would lose the recording and why, a status line and a progress bar. Its Stop, Auto and Abort buttons and its "Show output" check box only set flags that the
// record flow polls; Escape and closing the window mean Abort. The window never ends itself: the
// flow creates it (from IDD_RECORD_NZQ), polls it and destroys it.
//
// It is also the progress receiver of the show file being recorded. Record progress arrives on
// the recording tasks while they hold the stream's own lock: the values are stored under
// SysLock (lock order: the stream's lock, then SysLock) and carried to the user-interface
// thread by WM_RECORD_PROGRESS, of which at most one is ever waiting. Compress progress
// arrives on the user-interface thread during the stream's final pass and pumps the messages
// of all windows, so Abort stays usable there.
//
// Everything but OnRecordProgress belongs to the user-interface thread.

#include <cstdint>

#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CProgressCtrl.h"
#include "showfile/LQuillonRecordProgressInterface.h"
#include "system/defines/XAString.h"

class CRecordNzqDlg : public CDialog, public LQuillonRecordProgressInterface {
public:
  // Private message of this window: new record progress is waiting (wParam 0), or a refresh is
  // forced (wParam not 0). The number is shared with private messages of other windows.
  static constexpr UINT WM_RECORD_PROGRESS = WM_USER + 1000;

  // Control ids of the template.
  enum : WORD {
    IDC_DESTINATION = 2287,
    IDC_PROGRESS = 2309,
    IDC_SHOW_OUTPUT = 2314,
    IDC_TIMECODE = 2319,
    IDC_IMAGES = 2320,
    IDC_SIZE = 2321,
    IDC_CHANNELS = 2322,
    IDC_SKIPPED = 2323,
    IDC_STATUS = 2324,
    IDC_AUTO = 2325,
    IDC_REFUSED = 2326,
    IDC_NOTICE = 2327,
    IDC_PROTECTION = 2328,
    IDC_ABORT = 3,
  };

  // The bar's range while no range is set: 60 s of recorded time in hundredths, so that it
  // fills once a minute and starts again.
  static constexpr int kMinuteRange = 6000;
  // The bar's range during the compress pass (fractions times this).
  static constexpr int kCompressRange = 10000;
  // How long one compress report may pump messages (ticks).
  static constexpr std::int32_t kCompressPumpTicks = 100;
  // From this share of the size limit on (in percent) the notice line warns.
  static constexpr int kNearLimitPercent = 90;

  // Constructs without a window; the flow then calls Create(IDD_RECORD_NZQ, parent).
  explicit CRecordNzqDlg(CWnd* parent);
  // Destroys the window when it exists.
  ~CRecordNzqDlg() override;

  void SetDestination(const char* text);
  void SetStatus(const char* text);
  // The size limit of the file (bytes), against which the notice line warns; 0: none.
  void SetSizeLimit(std::int64_t bytes);
  // The notice line says that the file reached its size limit and the recording ended at time
  // (microseconds, shown as the time code is).
  void ShowLimitReached(std::int64_t time);
  // The notice line says that the file could not take more and the recording ended at time:
  // the disk is full, or writing failed for the reason given.
  void ShowWriteFailure(std::int64_t time, bool diskFull, const char* reason);
  // The protection line says text: why a crash would lose the recording now; empty while it is
  // protected.
  void SetProtection(const char* text);
  // From now on Stop and Abort ask (with caption) before acting, or no longer ask.
  void SetConfirmation(bool enable, const char* caption);
  // The bar shows recorded time between start and end (hundredths of a second); end <= start
  // goes back to the minute bar. No effect on the bar once the compress pass has reported.
  void SetProgressRange(std::int32_t start, std::int32_t end);
  // Enables or disables Stop and Auto and parks the keyboard focus on the hidden Cancel
  // button. Abort is never disabled.
  void EnableStopAndAuto(bool enable);
  // Both clear the Auto request.
  void DisableAuto();
  void EnableAuto();
  // The messages of the thread (allWindows) or of this window, for at most limitTicks; false
  // when WM_QUIT came (it is posted again).
  bool PumpMessages(bool allWindows, std::int32_t limitTicks);

  // The user's requests and the check box, read by the record flow.
  bool ShowOutput() const { return m_showOutput; }
  bool AbortRequested() const { return m_abortRequested; }
  bool StopRequested() const { return m_stopRequested; }
  bool AutoRequested() const { return m_autoRequested; }

  // LQuillonRecordProgressInterface. Compress progress: user-interface thread; false stops the
  // pass (Abort, WM_QUIT, or the window not yet initialised).
  bool OnCompressProgress(const char* text, float fraction) override;
  // Any thread; never touches a window except by posting WM_RECORD_PROGRESS.
  void OnRecordProgress(std::int64_t time, std::int32_t slots, std::int32_t images, std::int32_t lostImages,
                        std::int32_t size, std::int32_t refused) override;

  BOOL OnInitDialog() override;

protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Stop (id 1, Enter).
  void OnOK() override;
  // Escape, the hidden Cancel button and closing the window: Abort.
  void OnCancel() override;
  void PostNcDestroy() override;

  void OnAbort();
  void OnAuto();
  void OnShowOutput();
  LRESULT OnRecordProgressMessage(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

private:
  struct Progress {
    std::int64_t time { 0 };
    std::int32_t slots { 0 };
    std::int32_t images { 0 };
    std::int32_t lostImages { 0 };
    std::int32_t size { 0 };
    std::int32_t refused { 0 };
    bool operator==(const Progress&) const = default;
  };

  bool HasWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  // The notice line tells how the recording ended, from now on.
  void ShowEnd(const XAString<char>& text);
  void FocusCancel();

  CButton m_cancelButton;
  CProgressCtrl m_progressBar;
  // Guarded by SysLock: read by the recording tasks.
  bool m_acceptProgress { false };
  bool m_showOutput { false };
  bool m_confirm { false };
  XAString<char> m_confirmCaption;
  bool m_abortRequested { false };
  bool m_stopRequested { false };
  bool m_autoRequested { false };
  std::int32_t m_rangeStart { 0 };
  std::int32_t m_rangeEnd { 0 };
  // Guarded by SysLock: a WM_RECORD_PROGRESS is waiting and not yet handled.
  bool m_progressPosted { false };
  // Guarded by SysLock: where the recording tasks post (the window while progress is
  // accepted); the tasks never read m_hWnd, which the user-interface thread changes.
  HWND m_progressTarget { nullptr };
  // Guarded by SysLock: written by the recording tasks.
  Progress m_received;
  // The values last displayed; written by the user-interface thread under SysLock.
  Progress m_shown;
  XAString<char> m_compressText;
  // -1 until the first compress report.
  float m_compressFraction { -1.0f };
  std::int64_t m_sizeLimit { 0 };
  // The notice line warns of the limit, or tells how the recording ended (and then stays so).
  bool m_nearLimitShown { false };
  bool m_endShown { false };
  XAString<char> m_protection;
};
