/*
 * Builds and reads the memory block that carries dropped file names. ui_input_drop_files picks the
 * receiving window, writes a DROPFILES record and the names into a movable global block and posts
 * it with WM_DROPFILES. The receiver passes that handle to DragQueryFileA and DragQueryPoint,
 * which lock and parse the block afresh on each call, and ends with DragFinish, which frees it. No
 * state is kept between calls, so a handle can be queried repeatedly until it is finished.
 */
#include "platform/ui/core/DropFiles.h"

#include <cstring>

#include "platform/fs/NativeNames.h"

namespace {

constexpr UINT kQueryCount = 0xFFFFFFFF;

// The names of a locked HDROP block, each a view into the block. False when the block is not
// one: a record that does not fit, names that start outside it, or wide names (never written
// here). A name that runs to the end of the block without its terminator ends the list.
bool ReadNames(const std::uint8_t* bytes, SIZE_T size, DROPFILES& record, std::vector<std::pair<const char*, UINT>>& names)
{
  if (!bytes || size < sizeof(DROPFILES))
    return false;
  std::memcpy(&record, bytes, sizeof(DROPFILES));
  // An offset equal to size passes: the loop below then does not run and the block counts as valid
  // with no names.
  if (record.pFiles < sizeof(DROPFILES) || record.pFiles > size || record.fWide)
    return false;
  SIZE_T at = record.pFiles;
  while (at < size && bytes[at] != 0) {
    // The search is bounded by the bytes left, so a last name without a zero cannot lead the scan
    // past the block.
    const void* end = std::memchr(bytes + at, 0, size - at);
    if (!end)
      break;
    const SIZE_T length = SIZE_T(static_cast<const std::uint8_t*>(end) - (bytes + at));
    names.emplace_back(reinterpret_cast<const char*>(bytes + at), UINT(length));
    at += length + 1;
  }
  return true;
}

// A locked view of an HDROP block for the duration of one query.
class LockedDrop {
public:
  explicit LockedDrop(HDROP drop)
    : m_drop(drop)
  {
    const SIZE_T size = GlobalSize(drop);
    auto* bytes = static_cast<const std::uint8_t*>(global_memory_is_block(drop) ? GlobalLock(drop) : nullptr);
    m_ok = ReadNames(bytes, size, m_record, m_names);
    // Remembers whether the lock was obtained, separately from m_ok: a block that locks but fails
    // to parse must still be unlocked.
    m_locked = bytes != nullptr;
  }
  ~LockedDrop()
  {
    if (m_locked)
      GlobalUnlock(m_drop);
  }
  LockedDrop(const LockedDrop&) = delete;
  LockedDrop& operator=(const LockedDrop&) = delete;

  bool Ok() const { return m_ok; }
  const DROPFILES& Record() const { return m_record; }
  const std::vector<std::pair<const char*, UINT>>& Names() const { return m_names; }

private:
  HDROP m_drop;
  bool m_locked { false };
  bool m_ok { false };
  DROPFILES m_record {};
  std::vector<std::pair<const char*, UINT>> m_names;
};

bool Accepts(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }
bool IsChildWindow(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

} // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
  if (!IsWindow(hwnd))
    return;
  LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
  ex = accept ? LONG(ex | WS_EX_ACCEPTFILES) : LONG(ex & ~LONG(WS_EX_ACCEPTFILES));
  SetWindowLongA(hwnd, GWL_EXSTYLE, ex);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
  LockedDrop view(drop);
  if (!view.Ok()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const auto& names = view.Names();
  if (index == kQueryCount)
    return UINT(names.size());
  if (index >= names.size())
    return 0;
  const auto& [name, length] = names[index];
  if (!buffer)
    return length;
  if (size == 0)
    return 0;
  // size is at least 1 here, so size - 1 cannot wrap. A name of 10 characters and a size of 5 give
  // 4 characters and the terminator.
  const UINT copied = length < size - 1 ? length : size - 1;
  std::memcpy(buffer, name, copied);
  buffer[copied] = '\0';
  return copied;
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
  LockedDrop view(drop);
  if (!view.Ok() || !point) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *point = view.Record().pt;
  return view.Record().fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) { GlobalFree(drop); }

HWND ui_input_drop_files(HWND topLevel, POINT screen, const std::vector<std::string>& nativePaths)
{
  if (nativePaths.empty())
    return nullptr;
  if (topLevel && !IsWindow(topLevel))
    topLevel = nullptr;
  HWND hit = WindowFromPoint(screen);
  if (topLevel && (!hit || GetAncestor(hit, GA_ROOT) != topLevel)) {
    // The desktop named the window but not a point on it: its client area's corner.
    hit = topLevel;
    screen = POINT { 0, 0 };
    ClientToScreen(topLevel, &screen);
  }
  HWND target = hit;
  // The climb stops at the first window that is not a child. GetParent would give the owner there,
  // and a drop must not pass from a pop-up to its owner.
  while (target && !Accepts(target))
    target = IsChildWindow(target) ? GetParent(target) : nullptr;
  if (!target || !IsWindowEnabled(GetAncestor(target, GA_ROOT)))
    return nullptr;

  std::string names;
  for (const std::string& path : nativePaths) {
    const std::string name = fs_ansi_from_utf8(path.c_str());
    if (name.empty())
      continue;
    names += name;
    names += '\0';
  }
  if (names.empty())
    return nullptr;
  // The extra zero is the empty name that ends the list: "a" and "b" become a, 0, b, 0, 0.
  names += '\0';

  DROPFILES record;
  record.pFiles = sizeof(DROPFILES);
  record.pt = screen;
  ScreenToClient(target, &record.pt);
  RECT client;
  GetClientRect(target, &client);
  record.fNC = PtInRect(&client, record.pt) ? FALSE : TRUE;
  HDROP drop = GlobalAlloc(GMEM_MOVEABLE, sizeof(DROPFILES) + names.size());
  if (!drop)
    return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(drop));
  std::memcpy(bytes, &record, sizeof(DROPFILES));
  std::memcpy(bytes + sizeof(DROPFILES), names.data(), names.size());
  GlobalUnlock(drop);
  // The block changes hands only when the post succeeds; after a failure nobody else has the
  // handle, so it is freed here.
  if (!PostMessageA(target, WM_DROPFILES, WPARAM(drop), 0)) {
    GlobalFree(drop);
    return nullptr;
  }
  return target;
}
