// The dialogs of the video layer and the test responders that stand in for their user. The
// responders are process-wide, set by tests before the calls and guarded by g_responderLock.

#include "platform/video/VideoDialogs.h"

#include <mutex>
#include <string>

#include "platform/base/Threads.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/video/CVideoCompressionDlg.h"
#include "platform/video/CVideoConfigureDlg.h"
#include "platform/video/LVideoCodecState.h"

namespace {

std::mutex g_responderLock;
AviSaveOptionsResponder g_saveOptionsResponder;
IcConfigureResponder g_configureResponder;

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

} // namespace

void avi_set_save_options_responder(AviSaveOptionsResponder responder)
{
  std::lock_guard<std::mutex> lock(g_responderLock);
  g_saveOptionsResponder = std::move(responder);
}

void ic_set_configure_responder(IcConfigureResponder responder)
{
  std::lock_guard<std::mutex> lock(g_responderLock);
  g_configureResponder = std::move(responder);
}

bool video_run_configure(HWND owner, FOURCC handler, const char16_t* description, DWORD flags, std::uint8_t* record,
                         int size)
{
  IcConfigureResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderLock);
    responder = g_configureResponder;
  }
  if (responder)
    return responder(handler, record, size);
  LVideoCodecState state;
  if (!state.Parse(record, size, handler) || !CanAsk(owner))
    return false;
  CVideoConfigureDlg dialog(OwnerOf(owner), Narrow(description), flags, state);
  if (dialog.DoModal() != IDOK)
    return false;
  state.Serialize(record);
  return true;
}

void video_show_about(HWND owner, const char16_t* description, const char* encoderName)
{
  std::string text = Narrow(description);
  text += "\n\nEncoder: ";
  text += encoderName ? encoderName : "";
  MessageBoxA(owner, text.c_str(), "About", MB_OK | MB_ICONINFORMATION);
}

INT_PTR video_run_save_options(HWND owner, UINT flags, AVICOMPRESSOPTIONS& options)
{
  AviSaveOptionsResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderLock);
    responder = g_saveOptionsResponder;
  }
  if (responder)
    return responder(owner, flags, options);
  if (!CanAsk(owner))
    return FALSE;
  CVideoCompressionDlg dialog(OwnerOf(owner), flags, options);
  return dialog.DoModal() == IDOK ? TRUE : FALSE;
}
