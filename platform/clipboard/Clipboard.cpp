#include "platform/clipboard/Clipboard.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/base/Threads.h"

namespace {

struct ClipboardStore {
  std::mutex mutex;                  // guards everything below
  DWORD openThread { 0 };            // the thread that has it open, 0 for none
  HWND openWindow { nullptr };       // the window given to that OpenClipboard
  HWND owner { nullptr };            // the window that last emptied it
  std::map<UINT, HGLOBAL> formats;   // owned blocks
};

ClipboardStore& Store()
{
  static ClipboardStore* store = new ClipboardStore(); // lives until the process ends
  return *store;
}

void FreeAll(std::vector<HGLOBAL>& blocks)
{
  for (HGLOBAL b : blocks)
    GlobalFree(b);
  blocks.clear();
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
  ClipboardStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const DWORD self = GetCurrentThreadId();
  if (s.openThread != 0 && s.openThread != self) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.openThread = self;
  s.openWindow = owner;
  return TRUE;
}

BOOL CloseClipboard()
{
  ClipboardStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  s.openThread = 0;
  s.openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard()
{
  ClipboardStore& s = Store();
  std::vector<HGLOBAL> doomed;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.openThread != GetCurrentThreadId()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    for (auto& [format, block] : s.formats)
      doomed.push_back(block);
    s.formats.clear();
    s.owner = s.openWindow;
  }
  FreeAll(doomed);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE block)
{
  ClipboardStore& s = Store();
  std::vector<HGLOBAL> doomed;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.openThread != GetCurrentThreadId()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    if (format == 0 || !block) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Only live blocks are taken: the clipboard frees what it holds, so a stray pointer must
    // never get in. The block table has its own lock, taken after this one and never before.
    if (!global_memory_is_block(block)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HGLOBAL& slot = s.formats[format];
    if (slot && slot != block)
      doomed.push_back(slot);
    slot = block;
  }
  FreeAll(doomed);
  return block;
}

HANDLE GetClipboardData(UINT format)
{
  ClipboardStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto it = s.formats.find(format);
  if (it == s.formats.end()) {
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  }
  return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
  ClipboardStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.formats.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner()
{
  ClipboardStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.owner;
}
