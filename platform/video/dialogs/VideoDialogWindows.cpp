/*
 * Connects the video layer to its windows through a table of three functions, which
 * video_install_dialogs registers by address. The two functions that open a dialog first ask
 * ui_thread_can_ask and answer as for Cancel when it refuses; otherwise they run the dialog
 * modally on the caller's record and report whether OK closed it.
 */
#include "platform/video/dialogs/VideoDialogWindows.h"

#include <string>

#include "platform/ui/core/MessageBox.h"
#include "platform/video/VideoDialogs.h"
#include "platform/video/dialogs/CVideoCompressionDlg.h"
#include "platform/video/dialogs/CVideoConfigureDlg.h"

namespace {

// Units from 0x100 up become '?', so a surrogate pair gives two; null gives an empty string.
std::string Narrow(const char16_t* text)
{
  std::string out;
  for (; text && *text; ++text)
    out.push_back(*text < 0x100 ? char(*text) : '?');
  return out;
}

CWnd* OwnerOf(HWND owner) { return owner && IsWindow(owner) ? CWnd::FromHandle(owner) : nullptr; }

bool RunConfigure(HWND owner, const char16_t* description, DWORD flags, LVideoCodecState& state)
{
  if (!ui_thread_can_ask(owner))
    return false;
  CVideoConfigureDlg dialog(OwnerOf(owner), Narrow(description), flags, state);
  return dialog.DoModal() == IDOK;
}

void ShowAbout(HWND owner, const char16_t* description, const char* encoderName)
{
  std::string text = Narrow(description);
  text += "\n\nEncoder: ";
  text += encoderName ? encoderName : "";
  MessageBoxA(owner, text.c_str(), "About", MB_OK | MB_ICONINFORMATION);
}

INT_PTR RunSaveOptions(HWND owner, UINT flags, AVICOMPRESSOPTIONS& options)
{
  if (!ui_thread_can_ask(owner))
    return FALSE;
  CVideoCompressionDlg dialog(OwnerOf(owner), flags, options);
  return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

const VideoDialogWindows kWindows { &RunConfigure, &ShowAbout, &RunSaveOptions };

} // namespace

void video_install_dialogs() { video_set_dialog_windows(&kWindows); }
