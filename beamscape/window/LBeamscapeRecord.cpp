// LBeamscapeDsp: the Record command. It runs on the UI thread from start to end and pumps the
// messages of every window itself. The preview connections are rebuilt to deliver straight into
// a new show file (on their "PreviewCli" tasks, under the stream's own lock); the flow itself
// only reads the stream's image count and the status window's flags, and waits for posted
// progress or input between its turns. The connections are detached from the stream and their
// tasks joined before the file is closed, so nothing writes into a closing file.
//
// A recording ends by itself before its file would pass the show file's size limit, and where
// its file cannot take more (the disk full: the stream keeps the room to complete the show set
// aside ahead of the records): the show is then finished as after Stop, and the outcome says
// where it ended. A show whose compression pass fails (no room for it, say) is kept as
// recorded. Images that arrived but could not be recorded are counted by the stream; any of
// these make the outcome a warning.
//
// The recording goes into a work file of its own beside the destination (LDestination), with
// notes from which the next start completes it should the program be killed, kept twice (in the
// journal and beside the work file) and written ahead of the records. The work file is locked by
// the recording for its whole life: no other copy of the program completes or moves it
// meanwhile. Where something else was put under its name all the same, what the recording wrote
// is saved from its own open file and the outcome says so. Where neither copy of the notes can be
// kept (their folders read-only or full, the show not reaching its disk), the
// recording goes on and the status window says that a crash would lose it, and why, for as
// long as that lasts: the notes keep trying. Where they are kept beside the work file but no
// start would find them (neither the journal nor the settings take anything), the line says
// where a crash would leave the recording, to be opened to be completed. Only a
// complete recording replaces the destination; a failed one with images is kept beside it, an
// aborted one or one without images is deleted, and whatever the destination held stays as it
// was.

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
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "production/CRecordNzqDlg.h"
#include "production/LDspFilmSequencer.h"
#include "production/ProductionResources.h"
#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "system/defines/XAFsName.h"
#include "system/fs/FsServices.h"
#include "system/fs/LDestination.h"
#include "system/fs/LTmpFile.h"
#include "system/fs/LWorkFileJournal.h"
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
constexpr char kRecordedToFullDisk[] = "\n\nFile was recorded up to %s, where the disk was full (%s)!";
constexpr char kRecordedToWriteFailure[] = "\n\nFile was recorded up to %s, where writing failed (%s)!";
constexpr char kRecorded[] = "\n\nFile was recorded.";
// The compression pass failed: the show stands as it was recorded. Its compressed copy could not
// be made (the system's reason), or the pass failed for the reason given.
constexpr char kUncompressedCopy[] = "\n\nThe show is kept as recorded, uncompressed: its compressed copy could not be written (";
constexpr char kUncompressed[] = "\n\nThe show is kept as recorded, uncompressed: compressing it failed (";
// How the compression pass names a result it could not make, before the path.
constexpr char kPassCreating[] = "Error while creating '";
constexpr char kRefusedOne[] = "\n\n1 image was refused (no free channel, or no valid time)!";
constexpr char kRefusedMany[] = "\n\n%k images were refused (no free channel, or no valid time)!";
constexpr char kConvertHint[] = "\n\nNow consider Convert to add audio etc.\n";
// After the reason why a complete recording could not replace the destination.
constexpr char kKeptAs[] = "\n\nThe recording is kept as\n";
// Another file was found under the work file's name (its path between the two): what the
// recording wrote was saved from its own file.
constexpr char kWorkReplaced[] = "\n\nWhile it was recorded, its work file\n";
constexpr char kWorkReplacedAfter[] =
  "\nwas replaced by another program's file, which is left as it is. What was recorded was saved from the "
  "recording's own file.";

// The protection line: why a crash would lose the recording, or what it recorded after a time
// code (the end of what the notes name). The reasons name a folder and the system's reason; the
// texts are joined, not formatted, as a path may be long.
constexpr char kUnprotected[] = "A crash would lose this recording: ";
constexpr char kUnprotectedAfter[] = "A crash would lose what was recorded after ";
constexpr char kNoNotesFolder[] = "there is no folder for its recovery notes";
constexpr char kNotesNotWritten[] = "its recovery notes cannot be written in '";
constexpr char kNotesNotStarted[] = "its recovery notes could not be started in '";
constexpr char kShowNotWritten[] = "the show cannot be written to its disk";
constexpr char kShowNotSynced[] = "the show cannot be synced to its disk";
// Where no start would find the recording, but its notes lie beside its work file (its path
// between the two).
constexpr char kLeftBeside[] = "A crash would leave this recording as '";
constexpr char kLeftBesideAfter[] = "' with its notes beside it: opening that file completes it.";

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
// The recovery notes name every record before it reaches the system, unsynced, and every turn
// hands the records to the system: a crash loses at most the images still on their way. The
// notes and the show file are synced at most this often (1 s): what a power cut can lose beyond
// those.
constexpr std::int32_t kNotesIntervalTicks = 100;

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

// A text of the stream or its compression pass as the user is to read it: the work file the
// show is written to is a name the user never sees, so the destination stands where it is
// named (by its full path or its name alone).
XAString<char> NamingTheDestination(const XAString<char>& text, const XAString<char>& workPath, const XAString<char>& path)
{
  if (workPath.IsEmpty())
    return text;
  const XAString<char> workName = XAFsName<char>(workPath).NamePart();
  XAString<char> result = text.Replace(workPath.CStr(), path.CStr());
  if (!workName.IsEmpty())
    result = result.Replace(workName.CStr(), XAFsName<char>(path).NamePart().CStr());
  return result;
}

// The system's text for an error code, in parentheses after a blank.
XAString<char> SystemReason(std::uint32_t code)
{
  CError reason;
  reason.SetSystemError(code);
  return " (" + reason.GetErrorText().ToPlainLine() + ")";
}

XAString<char> NotesNotWritten(const XAString<char>& folder, std::uint32_t code)
{
  return kNotesNotWritten + folder + "'" + SystemReason(code);
}

// Why the recording has no notes from the start: the work file has no journal entry for them,
// because there is no journal folder or no file can be made in it (the system's reason, tried
// now with a file of our own).
XAString<char> WhyNoNotes()
{
  const XAString<char> folder = LWorkFileJournal::JournalFolder();
  if (folder.IsEmpty())
    return kNoNotesFolder;
  LTmpFile probe;
  if (!probe.Create(true, folder.CStr(), "tmp"))
    return NotesNotWritten(folder, GetLastError());
  const HANDLE file = CreateFileA(probe.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return NotesNotWritten(folder, GetLastError());
  CloseHandle(file);
  return kNotesNotStarted + folder + "'";
}

// What the protection line says: empty while the notes are up to date. noNotes: why a killed run
// would not be found at the next start (WhyNoNotes), for a recording the journal does not hold
// and that keeps no notes beside its work file. leftAs: the work file of one that no start would
// find but whose notes lie beside it: opening it completes it.
XAString<char> ProtectionText(const LQuillonRecoveryNotes& notes, const XAString<char>& noNotes,
                              const XAString<char>& leftAs)
{
  using Failure = LQuillonRecoveryNotes::Failure;
  XAString<char> reason = noNotes;
  if (noNotes.IsEmpty() && !notes.Path().IsEmpty()) {
    switch (notes.LastFailure()) {
    case Failure::None:
      if (!leftAs.IsEmpty())
        return kLeftBeside + leftAs + kLeftBesideAfter;
      return {};
    case Failure::OpenNotes:
    case Failure::WriteNotes:
      reason = NotesNotWritten(XAFsName<char>(notes.FailurePath()).DirPart().StripTrailingSeparators(),
                               notes.FailureCode());
      break;
    case Failure::WriteShow:
      reason = kShowNotWritten + SystemReason(notes.FailureCode());
      break;
    case Failure::SyncShow:
      reason = kShowNotSynced + SystemReason(notes.FailureCode());
      break;
    }
  }
  if (noNotes.IsEmpty() && notes.AnyBlock())
    return kUnprotectedAfter + TimecodeText(notes.ProtectedUntil()) + ": " + reason + ".";
  return kUnprotected + reason + ".";
}

// The compression pass's failure in plain words: the show is kept as it was recorded, and what
// failed is its compressed copy (with the system's reason the pass gives on the line after the
// path it names) or the pass as such.
XAString<char> UncompressedText(const CError& failure, const XAString<char>& workPath, const XAString<char>& path)
{
  const XAString<char> text = NamingTheDestination(failure.GetErrorText(), workPath, path);
  const int lineEnd = text.Find("\n");
  if (text.Find(kPassCreating) == 0 && lineEnd > 0)
    return kUncompressedCopy + text.Sub(lineEnd + 1, text.Length()).ToPlainLine() + ").";
  return kUncompressed + text.ToPlainLine() + ").";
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

// Takes the destination (an existing one must be one the show can replace, found now rather
// than after the show) and creates the show file in its work file, which a killed run leaves to
// be completed and kept at the next start. False with the reason in error.
bool CreateRecordingFile(const XAString<char>& path, LDestination& destination, LQuillonStream& stream,
                         XAString<char>& error)
{
  if (!destination.Begin(path, kRecordingExtension, true)) {
    error = destination.ReasonText();
    return false;
  }
  if (!stream.Create(destination.WorkPath().CStr())) {
    error = stream.GetError().GetErrorText();
    destination.Discard();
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

  LDestination destination;
  LQuillonStream recording;
  {
    XAString<char> reason;
    if (!CreateRecordingFile(path, destination, recording, reason)) {
      Report(HandleOf(mainWindow), path, "\n\n" + reason, MB_ICONERROR);
      return false;
    }
  }
  // Should the program be killed, the next start completes the show from these notes.
  LQuillonRecoveryNotes notes;
  XAString<char> noNotes;
  // Not journaled, yet with notes: they lie beside the work file, in a folder the settings could
  // not remember.
  XAString<char> leftAs;
  if (!destination.Journaled() && !destination.NotesPath().IsEmpty())
    leftAs = destination.WorkPath();
  else if (!destination.Journaled())
    noNotes = WhyNoNotes();
  // Kept wherever they can be, even where no start would find them.
  if (!destination.NotesPath().IsEmpty())
    notes.Open(destination.NotesPath().CStr(), destination.TwinNotesPath().CStr(), kNotesIntervalTicks);
  LWindowShower mainShower(mainWindow);

  // The selection that is recorded, and given back to the live view at the end.
  const HArray<XAString<char>> names(dspNames);
  if (names.GetSize() == 0) {
    recording.Close(true);
    destination.Discard();
    Report(HandleOf(mainWindow), path, kNoDsps, MB_ICONERROR);
    return false;
  }

  CRecordNzqDlg status(mainWindow);
  if (!status.Create(IDD_RECORD_NZQ, mainWindow)) {
    recording.Close(true);
    destination.Discard();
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
  status.SetProtection(ProtectionText(notes, noNotes, leftAs).CStr());
  status.SetStatus(kConnectingToDsps);

  // One connection per DSP, every channel, all delivering into the file; the notes name every
  // record before it can reach the file.
  LQuillonRecordFeed feed(recording, &notes);
  SetDspList(nullptr, 0, false, nullptr);
  previewClient.SetCallback(&feed);
  SetDspList(names.Data(), names.GetSize(), false, nullptr);

  // Connecting: the client's tasks keep trying; their error stands in the status line. The DSPs
  // that are connected already deliver meanwhile: their images are protected as they come.
  while (Exists(status) && status.IsWindowVisible() && !status.StopRequested()) {
    XAString<char> text;
    XAString<char> dsp;
    const bool connected = previewClient.WaitConnected(kConnectWaitTicks, &text, &dsp);
    notes.Write(recording);
    status.SetProtection(ProtectionText(notes, noNotes, leftAs).CStr());
    if (connected)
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
  bool stopped = false;
  while (Exists(status) && !autoDone && !status.StopRequested() && !stopped) {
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
    notes.Write(recording);
    status.SetProtection(ProtectionText(notes, noNotes, leftAs).CStr());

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
      // Every pass plays the show from time 0 again, to be played together with the others.
      recording.SetKeepDspTimes(true);
      if (sequencer.Start(&dspClient)) {
        status.SetStatus(kRecording);
        status.SetProgressRange(sequencer.ScriptStart(), sequencer.ScriptEnd());
        poll = true;
      } else {
        recording.SetKeepDspTimes(false);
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
    // The stream reports at once when it takes no more.
    stopped = recording.GetRecordingStopped();
  }

  // Ending. From here on the show is finished or given up by this run itself.
  priority.Set(false);
  sequencer.Restore();
  status.EnableStopAndAuto(false);
  std::optional<LBeamscapeRenderGuard> renderHold(std::in_place, this);
  // No delivery reaches the file from here: the tasks are joined.
  previewClient.SetCallback(nullptr);
  SetDspList(nullptr, 0, false, nullptr);
  // The last deliveries are named too; the closing images and the index are Stop's.
  notes.Close();
  // Read before Close, which forgets them. The recording may also have stopped after the last
  // turn.
  const bool limitReached = recording.GetLimitReached();
  const std::uint32_t writeFailure = recording.GetWriteFailure();
  const std::int32_t refused = recording.GetRefusedImages();
  const std::int32_t images = recording.GetImageCount();
  // Without an image the show has not reached any time.
  const std::int64_t reachedTime = images > 0 ? recording.EndTime() : -1;
  const std::int64_t sizeLimit = recording.SizeLimit();
  XAString<char> writeFailureText;
  if (writeFailure != 0) {
    CError reason;
    reason.SetSystemError(writeFailure);
    writeFailureText = reason.GetErrorText();
    status.ShowWriteFailure(reachedTime, writeFailure == ERROR_DISK_FULL, writeFailureText.CStr());
  } else if (limitReached) {
    status.ShowLimitReached(reachedTime);
  }

  bool ok = true;
  XAString<char> error;
  const bool imagesRecorded = images >= 1;
  if (!imagesRecorded) {
    // Also where the file could not take the first image: then the reason follows.
    error = kNoImages;
    if (writeFailure != 0)
      error += "\n" + writeFailureText;
    ok = false;
  }
  // The compress pass of Close reports through the status window, where Abort still works.
  bool aborted = status.AbortRequested();
  if (!recording.Close(!ok || aborted))
    ok = false;
  aborted = aborted || status.AbortRequested();
  CError compressFailure = recording.GetCompressFailure();
  XAString<char> workPath = destination.WorkPath();
  if (error.IsEmpty())
    error = NamingTheDestination(recording.GetError().GetErrorText(), workPath, path);
  // The compress pass put its result under the work file's name, locked before it went there:
  // that lock goes over to the destination, so that no other run has the file meanwhile. Where
  // the name no longer named the recording's own file, the pass did not run: what was recorded
  // is saved from that file, and compressed there.
  LWorkFileLock rewritten;
  if (!recording.GetFileReplaced()) {
    recording.TakeRewrittenLock(rewritten);
    destination.FollowRewritten(&rewritten);
  } else if (!aborted && imagesRecorded) {
    if (!destination.SaveFromOwnFile()) {
      error = destination.ReasonText();
      ok = false;
    } else if (ok) {
      workPath = destination.WorkPath();
      compressFailure = LQuillonStream::CompressRecording(&status, workPath.CStr(), &rewritten);
      destination.FollowRewritten(&rewritten);
      aborted = status.AbortRequested();
    }
  }
  if (ok && !aborted && !LQuillonStream::AdjustFileTimes(destination.WorkPath().CStr())) {
    error = kAdjustFailed;
    ok = false;
  }
  // The complete show replaces the destination in one step. Where that fails, or the show could
  // not be finished, what was recorded is not thrown away: it is kept beside the destination,
  // and the message says where. Only an abort or a recording without images leaves nothing.
  if (ok && !aborted) {
    if (!destination.Place()) {
      error = destination.ReasonText();
      ok = false;
    }
  } else if (!aborted && imagesRecorded) {
    destination.Keep();
  } else {
    destination.Discard();
  }
  const XAString<char> keptAs = destination.KeptPath();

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

  // Never success over a file the recording did not make.
  const XAString<char> replacedText =
    destination.ReplacedWork().IsEmpty() ? XAString<char>() : kWorkReplaced + destination.ReplacedWork() + kWorkReplacedAfter;
  if (ok && !aborted) {
    if (!limitReached && writeFailure == 0 && refused <= 0 && !compressFailure.IsError() && replacedText.IsEmpty()) {
      Report(HandleOf(mainWindow), path, kSucceeded, MB_ICONINFORMATION);
    } else {
      const XAString<char> reached = TimecodeText(reachedTime);
      XAString<char> text;
      if (writeFailure == ERROR_DISK_FULL)
        text = XAString<char>::Format(kRecordedToFullDisk, reached.CStr(), writeFailureText.ToPlainLine().CStr());
      else if (writeFailure != 0)
        text = XAString<char>::Format(kRecordedToWriteFailure, reached.CStr(), writeFailureText.ToPlainLine().CStr());
      else if (limitReached)
        text = XAString<char>::Format(kRecordedToLimit, reached.CStr(), std::int32_t((sizeLimit + 1023) / 1024));
      else
        text = kRecorded;
      if (compressFailure.IsError())
        text += UncompressedText(compressFailure, workPath, path);
      Report(HandleOf(mainWindow), path, text + replacedText + RefusedText(refused) + kConvertHint, MB_ICONWARNING);
    }
    OpenFile(path, XAString<char>(), -1, nullptr, true);
    return true;
  }
  if (aborted)
    return true;
  error += replacedText + RefusedText(refused);
  if (!keptAs.IsEmpty())
    error += kKeptAs + keptAs;
  Report(HandleOf(mainWindow), path, "\n\n" + error, MB_ICONERROR);
  return false;
}
