#pragma once
// LBeamscapeStatusCallback: the status notices out of the visualisation window. Two listeners hear
// every notice, the playback window (while its window exists) first, then the main frame. Every
// operation does nothing unless a listener overrides it. Called on the UI thread, after the frame
// tick that collected the notices (or at once while no frame timer runs).

#include "platform/ui/framework/CCmdTarget.h"
#include "system/defines/XAString.h"

class LBeamscapeStatusCallback {
public:
  // The states of OnStatusState.
  static constexpr int kStateNoShow = 1;
  static constexpr int kStatePausedAtStart = 2;
  static constexpr int kStatePlaying = 3;
  static constexpr int kStatePausedLater = 4;

  virtual ~LBeamscapeStatusCallback() = default;

  // Offered every command that reaches the window before the window's own dispatch; true when
  // the listener handled it.
  virtual bool OnStatusCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
  {
    (void)id;
    (void)code;
    (void)extra;
    (void)handlerInfo;
    return false;
  }
  // The composed window title.
  virtual void OnStatusTitle(const XAString<char>& title) { (void)title; }
  // severalEntries: the playlist holds more than one entry; fileOpen: a show is open and may be
  // seeked (false when none is open).
  virtual void OnStatusState(int state, bool severalEntries, bool fileOpen)
  {
    (void)state;
    (void)severalEntries;
    (void)fileOpen;
  }
  // index -1 when no entry is current; wrapped: the change came from advancing at the end of a
  // show.
  virtual void OnStatusPlaylistPosition(int index, int count, bool wrapped)
  {
    (void)index;
    (void)count;
    (void)wrapped;
  }
  // Fractions 0 … 1 of the show: the play position and the part that can be played yet.
  virtual void OnStatusPosition(float positionFraction, float playableFraction)
  {
    (void)positionFraction;
    (void)playableFraction;
  }
  virtual void OnStatusMuted(bool muted) { (void)muted; }
};
