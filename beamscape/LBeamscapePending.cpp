// LBeamscape: operations that other work on the window provides; empty until it arrives.

#include "beamscape/LBeamscape.h"

// ---- playlist and files
bool LBeamscape::OpenFile(XAString<char> path, const XAString<char>& data, int size, int* needed, bool play)
{
  (void)path;
  (void)data;
  (void)size;
  (void)needed;
  (void)play;
  return false;
}
