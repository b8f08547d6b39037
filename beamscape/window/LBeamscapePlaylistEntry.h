#pragma once
// LBeamscapePlaylistEntry: one entry of the visualisation window's playlist: the show's path and,
// for a show held in memory, its bytes and their number (-1 when the show is read from its file).

#include "system/defines/XAString.h"

struct LBeamscapePlaylistEntry {
  XAString<char> path;
  XAString<char> data;
  int size { -1 };
};
