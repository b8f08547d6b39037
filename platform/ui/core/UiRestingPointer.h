#pragma once
// How a pop-up that the keyboard opened (a menu at any level, the system menu, a drop-down list)
// tells a pointer that moves from one at rest. The pop-up starts at its first item (a drop-down at
// its entry), and only a pointer that moves changes the highlight. As a pop-up appears under a
// pointer at rest, the desktop reports a move to where the pointer already was (it entered a new
// window); taken for a move, it would highlight the item under the pointer, and Return would
// choose that item instead of the one the pop-up opened on. Where the desktop can say where the
// pointer is, that is asked rather than taken from the reports: a report placed through a window
// the desktop has just framed and moved is off by the frame. UI thread only.

#include "platform/ui/core/WinUser.h"

class UiRestingPointer {
public:
  // The pop-up appears: the pointer rests where it is now.
  void Appear();
  // A move was reported (at a point of the screen): true when the pointer has left the place it
  // was last seen at (the new place is then the one it was seen at).
  bool Moved(POINT screen);

private:
  POINT m_seen {};
};
