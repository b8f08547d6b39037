// The dialogs of the video layer and the test responders that stand in for their user. The
// responders are process-wide, set by tests before the calls and guarded by g_responderLock.

#include "platform/video/VideoDialogs.h"

#include <atomic>
#include <mutex>

#include "platform/video/LVideoCodecState.h"

namespace {

std::mutex g_responderLock;
AviSaveOptionsResponder g_saveOptionsResponder;
IcConfigureResponder g_configureResponder;

// Installed at start-up (video_set_dialog_windows); null in a program without them.
std::atomic<const VideoDialogWindows*> g_windows { nullptr };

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

void video_set_dialog_windows(const VideoDialogWindows* windows) { g_windows = windows; }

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
  const VideoDialogWindows* windows = g_windows;
  LVideoCodecState state;
  if (!state.Parse(record, size, handler) || !windows || !windows->configure(owner, description, flags, state))
    return false;
  state.Serialize(record);
  return true;
}

void video_show_about(HWND owner, const char16_t* description, const char* encoderName)
{
  if (const VideoDialogWindows* windows = g_windows)
    windows->about(owner, description, encoderName);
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
  const VideoDialogWindows* windows = g_windows;
  return windows ? windows->saveOptions(owner, flags, options) : FALSE;
}
