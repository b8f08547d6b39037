#include "platform/video/dialogs/VideoDialogWindows.h"

#include <string>

#include "platform/base/Threads.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/video/VideoDialogs.h"
#include "platform/video/dialogs/CVideoCompressionDlg.h"
#include "platform/video/dialogs/CVideoConfigureDlg.h"

namespace {

std::string Narrow(const char16_t* text)
{
  std::string out;
  for (; text && *text; ++text)
    out.push_back(*text < 0x100 ? char(*text) : '?');
  return out;
}

// Someone can answer only when the calling thread has a window: a command-line use has none,
// and then the dialogs answer Cancel at once, as a message box gives its default answer.
bool CanAsk(HWND owner)
{
  if (owner && IsWindow(owner))
    return true;
  const DWORD thread = GetCurrentThreadId();
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
    if (GetWindowThreadProcessId(h, nullptr) == thread)
      return true;
  return false;
}

CWnd* OwnerOf(HWND owner) { return owner && IsWindow(owner) ? CWnd::FromHandle(owner) : nullptr; }

bool RunConfigure(HWND owner, const char16_t* description, DWORD flags, LVideoCodecState& state)
{
  if (!CanAsk(owner))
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
  if (!CanAsk(owner))
    return FALSE;
  CVideoCompressionDlg dialog(OwnerOf(owner), flags, options);
  return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

const VideoDialogWindows kWindows { &RunConfigure, &ShowAbout, &RunSaveOptions };

} // namespace

void video_install_dialogs() { video_set_dialog_windows(&kWindows); }
