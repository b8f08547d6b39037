// LBeamscape: the mouse wheel and the hiding of the cursor (the keys are LBeamscapeKeys.cpp).

#include "beamscape/LBeamscape.h"

bool LBeamscape::OnWheel(UINT flags, short delta, int x, int y)
{
  // Will scale the picture (and with Alt the backgrounds) by the wheel's steps.
  (void)flags;
  (void)delta;
  (void)x;
  (void)y;
  return false;
}

bool LBeamscape::MayHideCursor()
{
  // Will tell whether the cursor may hide: full screen, focused, under the cursor, no guard.
  return false;
}

void LBeamscape::ShowCursorForAWhile()
{
  // Will show the cursor and move its hiding time two seconds on.
}

void LBeamscape::HideCursorWhenDue()
{
  // Will hide the cursor in full screen once it has rested for two seconds.
}
