#pragma once
// The file choosers: one general chooser and four ready-made ones (sound, show, parameter and
// AVI files) with their filters and default extensions. Each runs the file dialog starting in
// the folder of the given path and, on OK, takes the chosen name into it; a cancelled dialog
// leaves the path untouched. In save mode the dialog asks before overwriting. UI thread only.

#include "platform/ui/framework/CWnd.h"
#include "system/defines/XAString.h"

extern const char kAudioFileFilter[];
extern const char kNzqFileFilter[];
extern const char kParameterFileFilter[];
extern const char kAviFileFilter[];

// title: null for the platform's default title. True when a name was chosen (the path then
// holds it); an OK with an empty result gives false with the path empty.
bool SelectFile(XAString<char>& path, bool save, CWnd* parent, const char* title, const char* filter, const char* extension);
bool SelectAudioFile(XAString<char>& path, bool save, CWnd* parent, const char* title);
bool SelectNzqFile(XAString<char>& path, bool save, CWnd* parent, const char* title);
bool SelectParameterFile(XAString<char>& path, bool save, CWnd* parent, const char* title = nullptr);
bool SelectAviFile(XAString<char>& path, bool save, CWnd* parent, const char* title);
