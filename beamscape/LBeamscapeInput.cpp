// LBeamscape: keys, the mouse wheel and the hiding of the cursor.

#include "beamscape/LBeamscape.h"

bool LBeamscape::OnKey(UINT key, UINT repeat, UINT flags)
{
  // Will run the window's key table.
  (void)key;
  (void)repeat;
  (void)flags;
  return false;
}

bool LBeamscape::OnSysKey(UINT key, UINT repeat, UINT flags)
{
  // Will run the window's Alt key combinations.
  (void)key;
  (void)repeat;
  (void)flags;
  return false;
}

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
