// LBeamscape: the playlist and the opening and closing of shows.
//
// Paths arrive from the open dialog, dropped files, the command line and the production flows.
// Folders give every file below them and shortcuts their targets; each path then goes by its
// extension: shows into the playlist, parameter files to the parameters, pictures to the
// backgrounds. One entry of the playlist is open at a time; the ends wrap around. An entry that
// cannot be opened is removed, with one message for a whole run of failures; one that a killed
// recording left unfinished is completed first, as the start completes it, and the show it
// became opens in its place. UI thread only.

#include "beamscape/window/LBeamscape.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LFlagGuard.h"
#include "platform/fs/NativeNames.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirItor.h"
#include "system/fs/LKilledRecording.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/SysTime.h"
#include "values/controls/LFileDialog.h"

namespace {

// Shortcut targets are read into a buffer of the length of a Windows path.
constexpr int kShortcutTargetChars = 260;
// Every file in a folder and the folders below it.
constexpr std::int32_t kFolderWalkKinds = kDirKindFile | kDirItorDescend | kDirItorMatchEverywhere;
constexpr DWORD kOpenDialogFlags =
  OFN_ENABLESIZING | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
constexpr UINT kDropCountQuery = 0xFFFFFFFF;
// After the path of a show file that another run is still recording.
constexpr char kStillRecorded[] =
  "\n\nThis recording is still being made by a running copy of the program (on this computer or another). It "
  "opens once the recording has ended.";

bool HasExtension(const XAString<char>& path, const char* extension)
{
  return str_equal_nocase(XAFsName<char>(path).Extension().CStr(), extension);
}

// The native form of a path, symbolic links resolved where they can be; the path as given
// otherwise.
std::string ResolvedNative(const XAString<char>& path)
{
  const std::string native = fs_native_path(path.CStr());
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(native, error);
  return error ? native : resolved.string();
}

bool IsFolder(const XAString<char>& path)
{
  std::error_code error;
  return std::filesystem::is_directory(fs_native_path(path.CStr()), error);
}

// The target of a shortcut file, or the path itself when it does not resolve.
XAString<char> ResolveShortcut(const XAString<char>& path)
{
  char target[kShortcutTargetChars] {};
  CWnd* main = AfxGetMainWnd();
  if (shell_resolve_shortcut(main ? main->m_hWnd : nullptr, path.CStr(), target, kShortcutTargetChars))
    return XAString<char>(target);
  return path;
}

} // namespace

bool LBeamscape::PreviousFile() { return OpenNextFile(false, false); }

bool LBeamscape::NextFile() { return OpenNextFile(true, false); }

int LBeamscape::OnCreate(LPCREATESTRUCT cs)
{
  if (CWnd::OnCreate(cs) == -1)
    return -1;
  SetWindowIcons();
  DragAcceptFiles(m_hWnd, TRUE);
  return 0;
}

// ---- naming files

bool LBeamscape::OnOpen(bool append)
{
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  LFileDialog dialog(true, "nzq", nullptr, kOpenDialogFlags, kNzqFilter, this, true);
  if (dialog.DoModal() != IDOK)
    return false;
  HArray<XAString<char>> paths;
  if (!dialog.GetPathNames(paths))
    return false; // out of memory: nothing is opened
  if (!append)
    CloseAll(true);
  for (int i = 0; i < paths.GetSize(); ++i)
    if (!AddFile(paths[i], XAString<char>(), -1, nullptr, true))
      return false;
  return true;
}

void LBeamscape::OnDropFiles(HDROP drop)
{
  // While a flow runs (its dialog's pump dispatches every window's messages) nothing is opened:
  // a show would replace what the flow works on and start its sound.
  if (busy) {
    DragFinish(drop);
    return;
  }
  const UINT count = DragQueryFileA(drop, kDropCountQuery, nullptr, 0);
  HArray<XAString<char>> list(0, int(std::min<UINT>(count, 1u << 20)) + kPathListRoom);
  bool collected = true;
  for (UINT i = 0; i < count && collected; ++i) {
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    std::string name(std::size_t(length) + 1, '\0');
    name.resize(DragQueryFileA(drop, i, name.data(), length + 1));
    collected = AddPath(XAString<char>(name.c_str()), list);
  }
  // The block is ours since the message arrived.
  DragFinish(drop);
  if (!collected)
    return;
  const bool append = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
  OpenByExtension(list, !append);
}

bool LBeamscape::OpenPaths(const char* path, bool replace)
{
  if (busy)
    return false;
  HArray<XAString<char>> list(0, kPathListRoom);
  if (!AddPath(XAString<char>(path), list))
    return false;
  return OpenByExtension(list, replace);
}

bool LBeamscape::AddPath(XAString<char> path, HArray<XAString<char>>& list)
{
  HArray<XAString<char>> walked(0, 16);
  return AddPathOnce(std::move(path), list, walked);
}

bool LBeamscape::AddPathOnce(XAString<char> path, HArray<XAString<char>>& list, HArray<XAString<char>>& walked)
{
  if (HasExtension(path, "lnk"))
    path = ResolveShortcut(path);
  if (path.IsEmpty())
    return true;
  if (!IsFolder(path))
    return list.Append(path);

  // A shortcut or link inside a folder may lead back to it (or to a folder above): a folder met
  // again is not walked again, so the walk ends.
  const XAString<char> resolved(ResolvedNative(path).c_str());
  for (int i = 0; i < walked.GetSize(); ++i)
    if (walked[i] == resolved)
      return true;
  if (!walked.Append(resolved))
    return false;

  const XAFsName<char> pattern = XAFsName<char>(path).StripTrailingSeparators().Combine("*.*");
  for (CDirItor files(pattern.CStr(), kFolderWalkKinds); files.HasEntry(); files.Next())
    if (!AddPathOnce(files.CurrentPath(), list, walked))
      return false;
  return true;
}

bool LBeamscape::OpenByExtension(HArray<XAString<char>>& list, bool replace)
{
  if (list.GetSize() > 1) {
    XAString<char> temp;
    HArray<XAString<char>>::Sort(list, temp, 0, list.GetSize() - 1, str_less_natural);
  }
  for (int i = 0; i < list.GetSize(); ++i) {
    const XAString<char> path = list[i];
    if (HasExtension(path, "nzq")) {
      // The playlist is replaced once a show is met, not before: pictures alone keep it.
      if (replace) {
        CloseAll(true);
        replace = false;
      }
      AddFile(path, XAString<char>(), -1, nullptr, true);
    } else if (HasExtension(path, "nzp")) {
      LoadParameters(path);
    } else if (HasExtension(path, "png") || HasExtension(path, "jpg") || HasExtension(path, "jpeg") ||
               HasExtension(path, "bmp")) {
      if (!LoadBackground(path, -1, nullptr))
        return false;
    }
  }
  Redraw();
  return true;
}

// ---- the playlist

bool LBeamscape::AddFile(XAString<char> path, const XAString<char>& data, int size, std::int32_t* needed, bool play)
{
  if (!sharedHwnd)
    return false;
  if (data.IsEmpty() && HasExtension(path, "lnk"))
    path = ResolveShortcut(path);
  else if (path.IsEmpty())
    path = kShowInMemoryPath;
  LBeamscapePlaylistEntry entry;
  entry.path = path;
  entry.data = data;
  entry.size = size;
  if (!playlist.Append(entry))
    return false;
  if (currentEntry < 0)
    return OpenPlaylistEntry(0, false, true, needed, play);
  // The show no longer loops: the start written behind its end goes (the player's time line is
  // set again where it plays, without a gap).
  if (soundPump.IsLoopWritten())
    SyncSoundToClock(-1, false, false);
  UpdateTitle(); // the count in the title changed
  return true;
}

bool LBeamscape::OpenFile(XAString<char> path, const XAString<char>& data, int size, std::int32_t* needed, bool play)
{
  CloseAll(true);
  return AddFile(std::move(path), data, size, needed, play);
}

bool LBeamscape::OpenNextFile(bool forward, bool atEnd)
{
  return OpenPlaylistEntry(forward ? currentEntry + 1 : currentEntry - 1, atEnd, true, nullptr, true);
}

bool LBeamscape::OpenPlaylistEntry(int index, bool atEnd, bool showError, std::int32_t* needed, bool play)
{
  OpenFailure failure = OpenFailure::Quiet;
  if (OpenEntryStream(index, atEnd, needed, play, failure))
    return true;
  if (failure != OpenFailure::Quiet)
    ShowOpenError(atEnd, showError && failure == OpenFailure::Report);
  return false;
}

bool LBeamscape::OpenEntryStream(int index, bool atEnd, std::int32_t* needed, bool play, OpenFailure& failure)
{
  failure = OpenFailure::Quiet;
  const int count = playlist.GetSize();
  if (count <= 0)
    return false;
  if (index < 0)
    index = count - 1;
  else if (index >= count)
    index = 0;

  // The decoder reads from the stream that is about to be replaced. The player plays on what it
  // holds, and goes on with the new show's sound when that has its format.
  CloseSoundDecoder();
  currentEntry = index;
  const LBeamscapePlaylistEntry entry = playlist[index];
  currentPath = entry.path;
  currentData = entry.data;
  currentDataSize = entry.size;
  fileOpen = true;

  if (currentData.IsEmpty()) {
    if (!stream.Open(currentPath.CStr())) {
      failure = OpenFailure::Report;
      if (!OpenUnfinishedRecording(index, failure))
        return false;
    }
  } else if (!stream.OpenPartial(currentData, currentDataSize, needed, play)) {
    // A show that only asked for more bytes fails quietly: the caller tries again with more.
    if (play && (!needed || *needed < 1))
      failure = OpenFailure::Report;
    else
      CloseFile(); // nothing stays half open
    return false;
  }

  playableFraction = stream.PlayableFraction();
  AddNotices(kNoticePlaylist | kNoticeState);

  const std::int64_t h = ShowOpeningPosition(atEnd);
  // A show opened without playing waits at its start; a played one does not inherit the hold of
  // the show before it.
  holding = !play;
  if (!play)
    holdPosition = h;
  SetPlayClockAt(h);

  if (stream.AudioLength() <= 0)
    StopSound();
  else
    StartSound(h, paused, play);

  RebuildShowBackgroundTextures();
  // Again: the time spent starting the sound is not skipped.
  SetPlayClockAt(h);

  UpdateTitle();
  Redraw();
  SetFileParameters(stream.UserData(0));
  FlushNotifications();
  return true;
}

void LBeamscape::ShowOpenError(bool atEnd, bool showBox)
{
  // A loop rather than a chain of calls: a folder of thousands of damaged shows does not deepen
  // the stack, and only the first failure is told.
  for (;;) {
    const CError error = stream.GetError();
    const int index = currentEntry;
    const XAString<char> path = currentPath;
    CloseFile();
    const bool valid = index >= 0 && index < playlist.GetSize();
    if (valid)
      playlist.Remove(playlist.At(index), 1);
    if (showBox) {
      showBox = false;
      const XAString<char> text = path + "\n\n" + error.GetErrorText();
      MessageBoxA(m_hWnd, text.CStr(), kOpenErrorCaption, MB_OK | MB_ICONERROR);
    }
    if (!valid)
      return;
    // The entry that moved into the failed one's place, or going backward the one before it.
    OpenFailure failure = OpenFailure::Quiet;
    if (OpenEntryStream(atEnd ? index - 1 : index, atEnd, nullptr, true, failure) || failure == OpenFailure::Quiet)
      return;
  }
}

bool LBeamscape::OpenUnfinishedRecording(int index, OpenFailure& failure)
{
  // While it is completed and its box is up, nothing else opens or replaces the playlist.
  LFlagGuard busyGuard(&busy);
  const XAString<char> path = currentPath;
  LKilledRecording::KeptFile kept;
  const LWorkFileJournal::Opened opened =
    LWorkFileJournal::CompleteOpened(path.CStr(), LQuillonStream::CompleteKilledRecording, kept);
  if (opened == LWorkFileJournal::Opened::NotARecording)
    return false;
  failure = OpenFailure::Told;
  // Nothing stays half open while the box is up.
  CloseFile();
  if (opened == LWorkFileJournal::Opened::Recording) {
    MessageBoxA(m_hWnd, (path + kStillRecorded).CStr(), kOpenErrorCaption, MB_OK | MB_ICONERROR);
  } else if (!kept.made || kept.partly) {
    // The show made of it before opens without a word where it holds the whole recording (it
    // was told when it was made); one that holds part of it says again what it lacks and where
    // the whole lies.
    HArray<LKilledRecording::KeptFile> told;
    if (told.Append(kept))
      MessageBoxA(m_hWnd, LKilledRecording::Text(told).CStr(), LKilledRecording::kCaption, MB_OK | MB_ICONWARNING);
  }
  // The entry is the open one again: the show it became opens in its place, or it goes as an
  // entry that did not open.
  currentEntry = index;
  currentPath = path;
  fileOpen = true;
  if (opened != LWorkFileJournal::Opened::Settled || (!kept.completed && !kept.partly && !kept.made))
    return false;
  failure = OpenFailure::Report;
  if (index >= playlist.GetSize() || !(playlist[index].path == path))
    return false;
  playlist[index].path = kept.path;
  currentPath = kept.path;
  return stream.Open(currentPath.CStr());
}

// ---- closing

void LBeamscape::CloseFile()
{
  StopSound();
  DeleteShowTextures();
  stream.Close(false);
  // The lists sized for the show's heaviest images go with it, and the next frame gives the
  // memory back.
  imageQueue.Release();
  memoryGiveBackDue = true;
  playClock.Reset();
  holding = false;
  fileOpen = false;
  seekPaused = false;
  currentEntry = -1;
  currentPath.Clear();
  currentData.Clear();
  playableFraction = 0;
  positionFraction = 0;
  currentDataSize = -1;
  ClearFileParameters();
  UpdateTitle();
  AddNotices(kNoticePlaylist | kNoticeState);
}

void LBeamscape::CloseCurrent()
{
  const int index = currentEntry;
  CloseFile();
  if (index >= 0 && index < playlist.GetSize()) {
    playlist.Remove(playlist.At(index), 1);
    OpenPlaylistEntry(index, false, true, nullptr, true);
  }
  if (m_hWnd)
    Invalidate(FALSE);
}

void LBeamscape::CloseAll(bool forgetPicture)
{
  // forgetPicture only reset drawing state that nothing fills; it has no effect.
  (void)forgetPicture;
  CloseFile();
  playlist.Reset(0, kPlaylistRoom);
  paused = false;
  UpdateTitle();
  if (m_hWnd)
    Invalidate(FALSE);
}

void LBeamscape::CloseAllAndRedraw()
{
  CloseAll(false);
  Redraw();
}
