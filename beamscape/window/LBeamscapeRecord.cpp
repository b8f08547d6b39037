// LBeamscapeDsp: the Record command. It runs on the UI thread from start to end and pumps the
// messages of every window itself. The preview connections are rebuilt to deliver straight into
// a new show file (on their "PreviewCli" tasks, under the stream's own lock); the flow itself
// only reads the stream's image count and the status window's flags, and waits for posted
// progress or input between its turns. The connections are detached from the stream and their
// tasks joined before the file is closed, so nothing writes into a closing file.
//
// A recording ends by itself before its file would pass the show file's size limit: the show is
// then finished as after Stop, and the outcome says where it ended. Images that arrived but
// could not be recorded are counted by the stream; any of them make the outcome a warning.
//
// The recording goes into a file of its own in the destination's folder. Only a complete
// recording replaces the destination, by one rename in that folder; a failed or aborted one
// deletes its file and leaves whatever the destination held as it was.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/window/LBeamscapeRenderGuard.h"
#include "beamscape/window/LFlagGuard.h"
#include "platform/base/LastError.h"
#include "platform/base/Process.h"
#include "platform/fs/FileApi.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "production/CRecordNzqDlg.h"
#include "production/LDspFilmSequencer.h"
#include "production/ProductionResources.h"
#include "system/archive/LArchiveFile.h"
#include "system/defines/XAFsName.h"
#include "system/fs/FsServices.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/CError.h"
#include "system/modules/LHandleHolder.h"
#include "system/modules/LPriorityClassSaver.h"
#include "system/modules/window/LWindowShower.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"
#include "values/controls/FileChoosers.h"

namespace {

constexpr char kCaption[] = "Record Nzq";
constexpr char kSelectTitle[] = "Select Destination";

// Texts after the destination path in the flow's message boxes.
constexpr char kNoDsps[] = "\n\nNo DSPs selected to record from!";
constexpr char kNoStatusWindow[] = "\n\nCan't create status window";
constexpr char kAutoFailed[] = "\n\nAuto failed!\nMake sure everything is loaded and try again!";
constexpr char kSucceeded[] = "\n\nFile was successfully recorded!\n\nNow consider Convert to add audio etc.\n";
constexpr char kNoImages[] = "No images have been recorded!";
constexpr char kAdjustFailed[] = "Adjust times failed!";
// A recorded show with something to tell instead of kSucceeded: where the size limit ended it
// (time code, limit in kilobytes) or only that it was recorded; then the refused images, and
// the hint of kSucceeded.
constexpr char kRecordedToLimit[] = "\n\nFile was recorded up to %s, where it reached the size limit of %kK!";
constexpr char kRecorded[] = "\n\nFile was recorded.";
constexpr char kRefusedOne[] = "\n\n1 image was refused (no free channel, or no valid time)!";
constexpr char kRefusedMany[] = "\n\n%k images were refused (no free channel, or no valid time)!";
constexpr char kConvertHint[] = "\n\nNow consider Convert to add audio etc.\n";
// After the reason why a complete recording could not replace the destination.
constexpr char kKeptAs[] = "\n\nThe recording is kept as\n";

// Status lines.
constexpr char kConnectingToDsps[] = "Connecting to DSPs...";
constexpr char kConnecting[] = "Connecting...";
constexpr char kReady[] = "Ready to record.  Start the show or load it and click Auto for automatic multipass handling.";
constexpr char kRecording[] = "Recording...";

// The DSP function whose text names the show the DSP has loaded.
constexpr char kDspInfo[] = "DspInfo";
constexpr std::int32_t kDspInfoShowName = 200;
constexpr std::int32_t kProposalCallTicks = 1000;

// The recording file: extension of the file next to the destination.
constexpr char kRecordingExtension[] = "nzq";

// Ticks: the stream reports progress at most this often; the flow pumps this long once the
// status window shows, per turn while connecting, and per turn while recording, where it also
// sleeps before it waits for input.
constexpr std::int32_t kProgressTicks = 10;
constexpr std::int32_t kFirstPumpTicks = 100;
constexpr std::int32_t kConnectWaitTicks = 10;
constexpr std::int32_t kConnectPumpTicks = 100;
constexpr std::int32_t kRecordPumpTicks = 10;
constexpr std::int32_t kRecordSleepTicks = 10;
// A turn of the recording loop waits at most this long for input or a posted message.
constexpr DWORD kRecordWaitMs = 1000;

XAString<char> RefusedText(std::int32_t refused)
{
  if (refused <= 0)
    return {};
  return refused == 1 ? XAString<char>(kRefusedOne) : XAString<char>::Format(kRefusedMany, refused);
}

// The 25-frame time code of a show time in microseconds, without its leading blank.
XAString<char> TimecodeText(std::int64_t time)
{
  char code[32];
  fmt_timecode25(code, time < 0 ? -1 : std::int32_t(std::min<std::int64_t>(time / 40000, INT32_MAX)));
  return XAString<char>(code).Trim(true, false);
}

HWND HandleOf(const CWnd* window) { return window ? window->m_hWnd : nullptr; }

bool Exists(const CWnd& window) { return window.m_hWnd && ::IsWindow(window.m_hWnd); }

// The user sees the visualisation: the main window is there, visible and not minimised.
bool OutputShown(const CWnd* mainWindow)
{
  HWND main = HandleOf(mainWindow);
  return main && ::IsWindow(main) && ::IsWindowVisible(main) && !::IsIconic(main);
}

void Report(HWND owner, const XAString<char>& path, const XAString<char>& text, UINT icon)
{
  MessageBoxA(owner, (path + text).CStr(), kCaption, MB_OK | icon);
}

// The name of the show the DSP has loaded, without folder and extension; empty when the DSP
// cannot be reached or does not say.
XAString<char> ProposedName(LOBDspDll& client, const XAString<char>& dsp)
{
  if (!client.Init())
    return {};
  const std::uint32_t address = client.ResolveDspAddress(dsp);
  if (address == 0 || !client.SelectDsp(address, kProposalCallTicks))
    return {};
  XAString<char> text;
  if (!client.CallFunctionText(kDspInfo, kDspInfoShowName, 0, 0, 0, &text))
    return {};
  return XAFsName<char>(text).BaseName();
}

// Names a new file in the destination's folder (which must exist: the recording goes only where
// the user pointed) and creates the show file there. An existing destination must be one that
// can be replaced, found now rather than after the show: it is opened for writing as it stands
// (nothing is truncated or written). False with the reason in error.
bool CreateRecordingFile(const XAString<char>& destination, LTmpFile& file, LQuillonStream& stream,
                         XAString<char>& error)
{
  WIN32_FIND_DATAA found;
  const HANDLE find = ::FindFirstFileA(destination.CStr(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    ::FindClose(find);
    LArchiveFile check;
    check.Open(destination.CStr(), int(LArchiveFileMode::Update), true);
    check.Close(false);
    if (check.IsError()) {
      error = check.Error().GetErrorText();
      return false;
    }
  }

  XAFsName<char> folder = XAFsName<char>(destination).DirPart();
  if (folder.IsEmpty())
    folder = ".";
  if (!file.CreateWork(folder.CStr(), kRecordingExtension)) {
    error = CError::FromLastSystemError().GetErrorText();
    return false;
  }
  if (!stream.Create(file.CStr())) {
    error = stream.GetError().GetErrorText();
    file.Remove();
    return false;
  }
  return true;
}

} // namespace

bool LBeamscapeDsp::OnRecord()
{
  XAString<char> path;
  if (dspNames.GetSize() > 0)
    path = ProposedName(dspClient, dspNames[0]);
  if (busy)
    return false;
  bool chosen = false;
  {
    LFlagGuard busyGuard(&busy);
    chosen = SelectNzqFile(path, true, AfxGetMainWnd(), kSelectTitle);
  }
  return chosen && Record(path);
}

bool LBeamscapeDsp::Record(const XAString<char>& path)
{
  // Preparation. The saver raises nothing yet; it gives the process its class back on every
  // path out, as the other guards give back busy, the cursor and the main window.
  LPriorityClassSaver priority(HIGH_PRIORITY_CLASS);
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  CWnd* const mainWindow = AfxGetMainWnd();
  CloseAll(false);

  LTmpFile recordingFile;
  LQuillonStream recording;
  {
    XAString<char> reason;
    if (!CreateRecordingFile(path, recordingFile, recording, reason)) {
      Report(HandleOf(mainWindow), path, "\n\n" + reason, MB_ICONERROR);
      return false;
    }
  }
  LWindowShower mainShower(mainWindow);

  // The selection that is recorded, and given back to the live view at the end.
  const HArray<XAString<char>> names(dspNames);
  if (names.GetSize() == 0) {
    recording.Close(true);
    recordingFile.Remove();
    Report(HandleOf(mainWindow), path, kNoDsps, MB_ICONERROR);
    return false;
  }

  CRecordNzqDlg status(mainWindow);
  if (!status.Create(IDD_RECORD_NZQ, mainWindow)) {
    recording.Close(true);
    recordingFile.Remove();
    Report(HandleOf(mainWindow), path, kNoStatusWindow, MB_ICONERROR);
    return false;
  }
  if (HWND main = HandleOf(mainWindow))
    ::ShowWindow(main, SW_SHOWMINIMIZED);
  status.ShowWindow(SW_SHOWNORMAL);
  ::SetWindowPos(status.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  status.PumpMessages(true, kFirstPumpTicks);

  recording.SetRecordProgress(&status, kProgressTicks);
  status.SetSizeLimit(recording.SizeLimit());
  status.SetDestination(path.CStr());
  status.SetStatus(kConnectingToDsps);

  // One connection per DSP, every channel, all delivering into the file.
  SetDspList(nullptr, 0, false, nullptr);
  previewClient.SetCallback(&recording);
  SetDspList(names.Data(), names.GetSize(), false, nullptr);

  // Connecting: the client's tasks keep trying; their error stands in the status line.
  while (Exists(status) && status.IsWindowVisible() && !status.StopRequested()) {
    XAString<char> text;
    XAString<char> dsp;
    if (previewClient.WaitConnected(kConnectWaitTicks, &text, &dsp))
      break;
    if (text.IsEmpty())
      text = kConnecting;
    if (!dsp.IsEmpty())
      text += " (" + dsp.ToPlainLine() + ")";
    status.SetStatus(text.CStr());
    status.PumpMessages(true, kConnectPumpTicks);
  }
  status.SetStatus(kReady);

  // Recording. While the visualisation is hidden the process runs at the raised class.
  bool outputShown = OutputShown(mainWindow);
  priority.Set(!outputShown);
  LDspFilmSequencer sequencer;
  sequencer.Init();
  // Nothing signals it: waiting on it is waiting on the message queue.
  std::optional<LHandleHolder> wake(std::in_place, LHandleHolder::kEvent);
  bool autoDone = false;
  bool autoRunning = false;
  bool autoFailed = false;
  bool recordingSeen = false;
  bool limitReached = false;
  while (Exists(status) && !autoDone && !status.StopRequested() && !limitReached) {
    if (status.ShowOutput() != outputShown) {
      outputShown = status.ShowOutput();
      priority.Set(!outputShown);
      if (HWND main = HandleOf(mainWindow))
        ::ShowWindow(main, outputShown ? SW_SHOWNORMAL : SW_MINIMIZE);
      if (!outputShown) {
        status.ShowWindow(SW_SHOWNORMAL);
        ::SetForegroundWindow(status.m_hWnd);
      }
    }
    status.PumpMessages(true, kRecordPumpTicks);

    if (!recordingSeen && recording.GetImageCount() > 0) {
      recordingSeen = true;
      status.SetConfirmation(true, kCaption);
      status.SetStatus(kRecording);
      status.DisableAuto();
    }

    bool poll = autoRunning;
    autoFailed = false;
    if (!autoRunning && status.AutoRequested()) {
      autoRunning = true;
      if (sequencer.Start(&dspClient)) {
        status.SetStatus(kRecording);
        status.SetProgressRange(sequencer.ScriptStart(), sequencer.ScriptEnd());
        poll = true;
      } else {
        autoFailed = true;
      }
    }
    if (poll) {
      const bool more = sequencer.Poll();
      autoFailed = sequencer.Failed();
      if (!autoFailed && !more)
        autoDone = true;
    }
    if (autoFailed) {
      // The recording goes on; the user may load the show and try again.
      sequencer.Restore();
      Report(status.m_hWnd, path, kAutoFailed, MB_ICONERROR);
      autoRunning = false;
      status.EnableAuto();
    }

    SysSleepTicks(kRecordSleepTicks);
    HANDLE handle = wake->Handle();
    ::MsgWaitForMultipleObjects(handle ? 1 : 0, &handle, FALSE, kRecordWaitMs, QS_ALLEVENTS);
    // The stream reports at once when it refuses to grow further.
    limitReached = recording.GetLimitReached();
  }

  // Ending.
  priority.Set(false);
  sequencer.Restore();
  status.EnableStopAndAuto(false);
  std::optional<LBeamscapeRenderGuard> renderHold(std::in_place, this);
  // No delivery reaches the file from here: the tasks are joined.
  previewClient.SetCallback(nullptr);
  SetDspList(nullptr, 0, false, nullptr);
  // Read before Close, which forgets them. The limit may also have been reached after the last
  // turn.
  limitReached = recording.GetLimitReached();
  const std::int32_t refused = recording.GetRefusedImages();
  const std::int64_t reachedTime = recording.EndTime();
  const std::int64_t sizeLimit = recording.SizeLimit();
  if (limitReached)
    status.ShowLimitReached(reachedTime);

  bool ok = true;
  XAString<char> error;
  if (recording.GetImageCount() < 1) {
    error = kNoImages;
    ok = false;
  }
  // The compress pass of Close reports through the status window, where Abort still works.
  bool aborted = status.AbortRequested();
  if (!recording.Close(!ok || aborted))
    ok = false;
  aborted = aborted || status.AbortRequested();
  if (error.IsEmpty())
    error = recording.GetError().GetErrorText();
  if (ok && !aborted && !LQuillonStream::AdjustFileTimes(recordingFile.CStr())) {
    error = kAdjustFailed;
    ok = false;
  }
  // The complete show replaces the destination in one step. Where that fails the show is not
  // thrown away: it stays under its own name, and the message says where.
  XAString<char> keptAs;
  if (ok && !aborted) {
    if (!::MoveFileExA(recordingFile.CStr(), path.CStr(), MOVEFILE_REPLACE_EXISTING)) {
      error = CError::FromLastSystemError().GetErrorText();
      ok = false;
      keptAs = recordingFile;
    }
    recordingFile.Detach();
  }

  recording.SetRecordProgress(nullptr, kProgressTicks);
  renderHold.reset();
  wake.reset();
  sequencer.Finish();
  if (Exists(status))
    status.DestroyWindow();

  SetDspList(names.Data(), names.GetSize(), false, nullptr);
  if (HWND main = HandleOf(mainWindow)) {
    ::ShowWindow(main, SW_SHOWNORMAL);
    ::SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  }

  if (ok && !aborted) {
    if (!limitReached && refused <= 0) {
      Report(HandleOf(mainWindow), path, kSucceeded, MB_ICONINFORMATION);
    } else {
      XAString<char> text = limitReached ? XAString<char>::Format(kRecordedToLimit, TimecodeText(reachedTime).CStr(),
                                                                    std::int32_t((sizeLimit + 1023) / 1024))
                                         : XAString<char>(kRecorded);
      Report(HandleOf(mainWindow), path, text + RefusedText(refused) + kConvertHint, MB_ICONWARNING);
    }
    OpenFile(path, XAString<char>(), -1, nullptr, true);
    return true;
  }
  recordingFile.Remove();
  if (aborted)
    return true;
  error += RefusedText(refused);
  if (!keptAs.IsEmpty())
    error += kKeptAs + keptAs;
  Report(HandleOf(mainWindow), path, "\n\n" + error, MB_ICONERROR);
  return false;
}
