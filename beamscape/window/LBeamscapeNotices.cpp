// LBeamscape: the status notices to the playback window and the main frame, and the title.
// Notices collect in pendingNotices while the frame timer runs and go out once per tick, so a
// burst of changes gives one notice of each kind; with no timer they go out at once.

#include "beamscape/window/LBeamscape.h"

#include <initializer_list>

#include "system/defines/XAFsName.h"

void LBeamscape::SetStatusCallback(LBeamscapeStatusCallback* callback)
{
  statusCallback = callback;
  // A new listener learns the whole state at once; nothing has wrapped for it.
  if (callback && m_hWnd)
    AddNotices(kNoticeAllButWrapped);
}

void LBeamscape::AddNotices(int bits)
{
  pendingNotices |= bits;
  if (pendingNotices && !timerId)
    FlushNotifications();
}

void LBeamscape::FlushNotifications()
{
  const int bits = pendingNotices;
  pendingNotices = 0;
  if (bits & kNoticeTitle)
    NotifyTitle();
  if (bits & kNoticeMute)
    NotifyMute();
  if (bits & (kNoticePlaylist | kNoticePlaylistWrapped))
    NotifyPlaylistPosition((bits & kNoticePlaylistWrapped) != 0);
  if (bits & kNoticeState)
    NotifyState();
}

void LBeamscape::NotifyTitle()
{
  for (LBeamscapeStatusCallback* listener : { PlaybackListener(), statusCallback })
    if (listener)
      listener->OnStatusTitle(title);
}

void LBeamscape::NotifyMute()
{
  for (LBeamscapeStatusCallback* listener : { PlaybackListener(), statusCallback })
    if (listener)
      listener->OnStatusMuted(muted);
}

void LBeamscape::NotifyPlaylistPosition(bool wrapped)
{
  for (LBeamscapeStatusCallback* listener : { PlaybackListener(), statusCallback })
    if (listener)
      listener->OnStatusPlaylistPosition(currentEntry, playlist.GetSize(), wrapped);
}

void LBeamscape::NotifyState()
{
  const bool open = IsShowOpen();
  int state = LBeamscapeStatusCallback::kStateNoShow;
  if (open && !paused)
    state = LBeamscapeStatusCallback::kStatePlaying;
  else if (open)
    state = playClock.Value() > stream.StartTime() ? LBeamscapeStatusCallback::kStatePausedLater
                                                   : LBeamscapeStatusCallback::kStatePausedAtStart;
  for (LBeamscapeStatusCallback* listener : { PlaybackListener(), statusCallback }) {
    if (!listener)
      continue;
    listener->OnStatusState(state, playlist.GetSize() > 1, open && fileOpen);
    if (open)
      listener->OnStatusPosition(positionFraction, playableFraction);
  }
}

void LBeamscape::SetTitle(const XAString<char>& newBaseTitle)
{
  baseTitle = newBaseTitle;
  UpdateTitle();
}

void LBeamscape::UpdateTitle()
{
  title = baseTitle;
  if (IsShowOpen()) {
    if (!title.IsEmpty())
      title += " - ";
    title += XAFsName<char>(currentPath).NamePart();
    if (playlist.GetSize() > 1)
      title += XAString<char>::Format(" (%d of %d)", currentEntry + 1, playlist.GetSize());
  }
  if (!statusCallback && m_hWnd)
    SetWindowText(title.CStr());
  AddNotices(kNoticeTitle);
}
