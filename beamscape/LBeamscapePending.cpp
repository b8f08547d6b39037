// LBeamscape: operations that the playback and the playlist call and that other work of the window
// supplies. Each is empty here until its own code joins; grouped by the area that brings it.

#include "beamscape/LBeamscape.h"

// ---- scene drawing
void LBeamscape::DrawShowBitmaps() {}
void LBeamscape::DrawImage(const LDspImage&, const LChannelParamsTable*, bool) {}

// ---- GL state
void LBeamscape::DeleteShowTextures() {}

// ---- overlay text
void LBeamscape::AddShowStatusTexts() {}

// ---- input and cursor
void LBeamscape::ShowCursorForAWhile() {}

// ---- parameter files
bool LBeamscape::LoadParameters(XAString<char>) { return true; }

// ---- background pictures
bool LBeamscape::LoadBackground(XAString<char>, int, const XAString<char>*) { return true; }
void LBeamscape::RebuildShowBackgroundTextures() {}

// ---- parameters a show file carries
void LBeamscape::SetFileParameters(const XAString<char>&) {}
void LBeamscape::ClearFileParameters() {}
