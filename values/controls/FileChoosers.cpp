/*
 * Runs the file dialog for a path that is both input and output: it supplies the suggested name
 * and the starting folder, then receives the choice. The four ready-made choosers only add their
 * filter and default extension and leave the rest to SelectFile.
 */
#include "values/controls/FileChoosers.h"

#include "system/defines/XAFsName.h"
#include "values/controls/LFileDialog.h"

// Labels and pattern lists alternate, separated by bars, with a double bar at the end. An
// extension added to a group also belongs in the first list, which joins all the audio groups.
const char kAudioFileFilter[] =
  "All audio files|*.aif;*.aifc;*.aiff;*.mid;*.rmi;*.midi;*.mpa;*.mp2;*.mp3;*.mp4;*.ogg;*.wav;*.au;*.snd;*.cda;*.wma|"
  "All files (*.*)|*.*|Audio Interchange Format files|*.aif;*.aifc;*.aiff|OggVorbis files|*.ogg|"
  "Midi files|*.mid;*.rmi;*.midi|MPEG audio files|*.mpa;*.mp2;*.mp3;*.mp4|Windows audio files|*.wav;*.au;*.snd;*.cda|"
  "Windows Media Audio files|*.wma||";
const char kNzqFileFilter[] = "Nzq Files (*.nzq)|*.nzq|All Files (*.*)|*.*||";
const char kParameterFileFilter[] = "Nzq Parameter Files (*.nzp)|*.nzp|All Files (*.*)|*.*||";
const char kAviFileFilter[] = "AVI Files (*.avi)|*.avi|All Files (*.*)|*.*||";

bool SelectFile(XAString<char>& path, bool save, CWnd* parent, const char* title, const char* filter, const char* extension)
{
  LFileDialog dialog(!save, extension, path.CStr(), save ? kFileDialogSaveFlags : kFileDialogOpenFlags, filter, parent, true);
  const XAString<char> folder = XAFsName<char>(path).DirPart().StripTrailingSeparators();
  // A bare file name has no folder part; the starting folder is then left for the dialog to
  // choose.
  if (!folder.IsEmpty())
    dialog.m_ofn.lpstrInitialDir = folder.CStr(); // the string outlives the dialog's run
  dialog.m_ofn.lpstrTitle = title;
  // Leaving before GetChosenPath is what keeps the path unchanged on cancel.
  if (dialog.DoModal() != IDOK)
    return false;
  return dialog.GetChosenPath(path);
}

bool SelectAudioFile(XAString<char>& path, bool save, CWnd* parent, const char* title)
{
  return SelectFile(path, save, parent, title, kAudioFileFilter, "wav");
}

bool SelectNzqFile(XAString<char>& path, bool save, CWnd* parent, const char* title)
{
  return SelectFile(path, save, parent, title, kNzqFileFilter, "nzq");
}

bool SelectParameterFile(XAString<char>& path, bool save, CWnd* parent, const char* title)
{
  return SelectFile(path, save, parent, title, kParameterFileFilter, "nzp");
}

bool SelectAviFile(XAString<char>& path, bool save, CWnd* parent, const char* title)
{
  return SelectFile(path, save, parent, title, kAviFileFilter, "avi");
}
