// Window classes, the window tree, geometry, visibility, activation, focus and capture.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/base/Threads.h"
#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiCreateHook.h"
#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiPlacement.h"

namespace {

// Owns the windows, keyed by the numeric value of their handle. Erasing an entry destroys the
// UiWindow, so a raw pointer from ui_window must not be kept past that. Access is guarded by
// ui_lock.
std::unordered_map<std::uintptr_t, std::unique_ptr<UiWindow>>& Windows()
{
  static std::unordered_map<std::uintptr_t, std::unique_ptr<UiWindow>> windows;
  return windows;
}
// Keyed by the lower-cased name. Windows share ownership of their class, so unregistering it only
// stops new windows from finding it.
std::map<std::string, std::shared_ptr<UiClass>>& Classes()
{
  static std::map<std::string, std::shared_ptr<UiClass>> classes;
  return classes;
}
// Each queue sits behind its own pointer, so a reference from ui_queue stays good while queues of
// other threads are added.
std::map<DWORD, std::unique_ptr<UiQueue>>& Queues()
{
  static std::map<DWORD, std::unique_ptr<UiQueue>> queues;
  return queues;
}
std::uintptr_t g_nextWindow = 0x20000; // guarded by ui_lock; handles are never reused
// Incremented before use, so the first class registered gets 0xC001.
ATOM g_nextAtom = 0xC000;
int g_cascade = 0;

// Frame widths in pixels, added up by ui_border_width.
constexpr int kThickFrame = 4;
constexpr int kClientEdge = 2;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kMinTrack = 32;

// Folds only A to Z, whatever the locale, so that class names match without regard to case. Null
// gives the empty string, which RegisterClassA refuses as a name.
std::string LowerName(const char* name)
{
  std::string s = name ? name : "";
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return s;
}

bool IsChildStyle(DWORD style) { return (style & WS_CHILD) != 0; }

// Lists a window before its children, at every depth. DestroyWindow relies on this order: forwards
// it reaches parents first, backwards children first. The caller holds ui_lock, since the children
// are walked in place.
void CollectSubtree(HWND hwnd, std::vector<HWND>& out)
{
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return;
  out.push_back(hwnd);
  for (HWND c : w->children)
    CollectSubtree(c, out);
}

// Child windows only: a window's owned pop-ups are not part of it (disabling or hiding an owner
// leaves the focus in a pop-up it owns).
bool IsInSubtree(HWND root, HWND hwnd)
{
  // Starts at hwnd itself, so a window counts as part of its own subtree.
  for (HWND h = hwnd; h; h = GetAncestor(h, GA_PARENT))
    if (h == root)
      return true;
  return false;
}

// Gathers the client size and state under the lock, then sends WM_SIZE after releasing it, so the
// window procedure does not run with the lock held by this function.
void SendSize(HWND hwnd)
{
  UiWindow* w;
  RECT client {};
  WPARAM kind = SIZE_RESTORED;
  {
    UiGuard lock(ui_lock());
    w = ui_window(hwnd);
    if (!w)
      return;
    GetClientRect(hwnd, &client);
    if (w->style & WS_MINIMIZE)
      kind = SIZE_MINIMIZED;
    else if (w->style & WS_MAXIMIZE)
      kind = SIZE_MAXIMIZED;
  }
  SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
}

void SendMove(HWND hwnd)
{
  POINT origin {};
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return;
    // The position sent is the corner inside the border. For a child it is relative to the
    // parent's client area, for a top-level window to the screen, because rect is kept that way.
    const int b = ui_border_width(w->style, w->exStyle, w->parent != nullptr);
    origin = { w->rect.left + b, w->rect.top + b };
  }
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
}

// The area a child covered in its parent, to be repainted by the parent.
void InvalidateInParent(UiWindow& w)
{
  // A child's rect is already in the parent's client coordinates and needs no conversion. A
  // top-level window has no parent to repaint, so nothing happens.
  if (w.parent)
    InvalidateRect(w.parent, &w.rect, TRUE);
}

// The window that takes the activation when the active one is hidden or destroyed: the one the
// user sees under it (the next window below it that is shown, enabled, not minimised and takes
// activation: the full-screen view under a tool window it opened, not their hidden-away owner),
// else its owner (also a minimised one, which takes the keyboard once restored), else any other.
HWND NextActivationCandidate(HWND leaving, DWORD threadId)
{
  UiGuard lock(ui_lock());
  auto activatable = [&](HWND h) {
    UiWindow* c = ui_window(h);
    return h != leaving && c && !c->destroying && c->threadId == threadId && (c->style & WS_VISIBLE) &&
           !(c->style & WS_DISABLED) && !(c->exStyle & WS_EX_NOACTIVATE);
  };
  // The list runs from front to back, so the entries after the leaving window are the ones beneath
  // it.
  const std::vector<HWND>& order = ui_top_levels();
  const auto at = std::find(order.begin(), order.end(), leaving);
  if (at != order.end())
    for (auto below = at + 1; below != order.end(); ++below)
      if (activatable(*below) && !(ui_window(*below)->style & WS_MINIMIZE))
        return *below;
  UiWindow* w = ui_window(leaving);
  if (w && w->owner) {
    UiWindow* o = ui_window(w->owner);
    if (o && !o->destroying && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
      return w->owner;
  }
  // Last resort, searched from the front; unlike the first pass it also accepts minimised windows.
  for (HWND h : order)
    if (activatable(h))
      return h;
  return nullptr;
}

void Deactivate(HWND hwnd)
{
  UiQueue& q = ui_current_queue();
  // Does nothing when the window is not the active one, so an activation that has already moved on
  // is left alone.
  if (q.active != hwnd)
    return;
  HWND next = NextActivationCandidate(hwnd, q.threadId);
  // SetActiveWindow tells the leaving window that it is inactive. Without a successor nobody else
  // would, so the other branch clears the queue and sends WM_ACTIVATE itself.
  if (next) {
    SetActiveWindow(next);
  } else {
    q.active = nullptr;
    SendMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  }
}

// Whether owner is hwnd's owner, or its owner's owner, and so on.
bool IsOwnedBy(HWND hwnd, HWND owner)
{
  // Bounded: owners set through GWLP_HWNDPARENT could form a ring.
  UiWindow* w = ui_window(hwnd);
  for (int depth = 0; w && w->owner && depth < 64; ++depth) {
    if (w->owner == owner)
      return true;
    w = ui_window(w->owner);
  }
  return false;
}

// Works on a child list as well as on the top-level list. With T topmost in [T, A, B], moving B
// gives [T, B, A]; if B owns A, the result is [T, A, B]. A window missing from the list is not
// added. The caller holds ui_lock.
void MoveToFront(std::vector<HWND>& list, HWND hwnd)
{
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end())
    return;
  list.erase(it);
  // Topmost windows stay above the others.
  UiWindow* w = ui_window(hwnd);
  // Children and topmost windows go to the very front; an ordinary top-level window goes behind
  // the leading run of topmost ones.
  auto pos = list.begin();
  if (w && !w->parent && !(w->exStyle & WS_EX_TOPMOST))
    while (pos != list.end()) {
      UiWindow* o = ui_window(*pos);
      if (!o || !(o->exStyle & WS_EX_TOPMOST))
        break;
      ++pos;
    }
  list.insert(pos, hwnd);
  if (!w || w->parent)
    return;
  // A top-level window's owned windows stay above it, in their order, as the desktop keeps them
  // (an owner brought to the front stays under the full-screen view it owns); topmost ones are
  // above it already.
  const bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  // Collected in list order, which keeps the owned windows' order among themselves when they are
  // put back. Windows owned indirectly are included.
  std::vector<HWND> owned;
  for (HWND h : list)
    if (h != hwnd && IsOwnedBy(h, hwnd) && (topmost || !(ui_window(h)->exStyle & WS_EX_TOPMOST)))
      owned.push_back(h);
  if (owned.empty())
    return;
  // The owned windows are taken out first and the owner is searched for again afterwards, because
  // the erase shifts positions and invalidates iterators. They then go in directly before the
  // owner, which means above it.
  list.erase(std::remove_if(list.begin(), list.end(), [&](HWND h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); }),
    list.end());
  list.insert(std::find(list.begin(), list.end(), hwnd), owned.begin(), owned.end());
}

// Gives the list that holds the window's z-order, by reference, so callers reorder it in place.
// The caller holds ui_lock for as long as it uses the list.
std::vector<HWND>& SiblingList(UiWindow& w)
{
  if (w.parent)
    if (UiWindow* p = ui_window(w.parent))
      return p->children;
  return ui_top_levels();
}

// Set while the desktop activates a window: it has raised it already.
thread_local bool t_activationFromDesktop = false;

// A minimised window is activated where it is (shown minimised, or given the activation back
// by a closing window): raising it on the desktop would have the desktop restore it.
void RaiseNative(HWND hwnd)
{
  // Only a shown top-level window that is not minimised reaches the backend; children have no
  // native window to raise.
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (w && w->native && !w->parent && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE))
    ui_backend().RaiseNative(w->native);
}

// A minimised window that is active holds no focus (its WM_ACTIVATE said minimised); restored, it
// takes the focus, so that its keys work again (the window that had the focus may be gone).
void FocusRestoredWindow(HWND hwnd)
{
  UiQueue& q = ui_current_queue();
  // Applies only while the window is still active and nothing has the focus, so a focus set by a
  // message handler in the meantime is kept.
  if (q.active == hwnd && !q.focus && IsWindow(hwnd) && IsWindowEnabled(hwnd))
    SetFocus(hwnd);
}

// Per thread, so a hook set on one thread cannot be taken by a window made on another.
thread_local UiCreateHook t_createHook = nullptr;
thread_local void* t_createContext = nullptr;

} // namespace

// Arms the hook for one window: CreateWindowExA clears it before calling it. A second call before
// then replaces the first, and null disarms it.
void ui_set_create_hook(UiCreateHook hook, void* context)
{
  t_createHook = hook;
  t_createContext = context;
}

// ---- shared state

std::recursive_mutex& ui_lock()
{
  // Recursive because functions that hold it call others that take it again: GetClientRect, for
  // one, goes through ui_client_in_surface and ui_window, each with its own guard.
  static std::recursive_mutex m;
  return m;
}

// Null for a null or stale handle. The lock taken here ends on return, so a caller that uses the
// pointer while other threads may change windows holds ui_lock around the whole use. After sending
// a message, look the window up again: its handler may have destroyed it.
UiWindow* ui_window(HWND hwnd)
{
  UiGuard lock(ui_lock());
  auto it = Windows().find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == Windows().end() ? nullptr : it->second.get();
}

// Creates the queue on the first request for a thread, so the result is a reference and needs no
// null check.
UiQueue& ui_queue(DWORD threadId)
{
  UiGuard lock(ui_lock());
  std::unique_ptr<UiQueue>& q = Queues()[threadId];
  if (!q) {
    q = std::make_unique<UiQueue>();
    q->threadId = threadId;
  }
  return *q;
}

UiQueue& ui_current_queue() { return ui_queue(GetCurrentThreadId()); }

// The top-level windows from front to back, owned pop-ups included. It takes no lock itself;
// callers hold ui_lock while they read or change it.
std::vector<HWND>& ui_top_levels()
{
  static std::vector<HWND> list;
  return list;
}

// Returns a copy, so the caller can send messages or destroy windows while walking it. Owned
// pop-ups appear because they are top-level entries themselves.
std::vector<HWND> ui_all_windows_of_thread(DWORD threadId)
{
  UiGuard lock(ui_lock());
  std::vector<HWND> all;
  for (HWND top : ui_top_levels()) {
    UiWindow* w = ui_window(top);
    if (w && w->threadId == threadId)
      CollectSubtree(top, all);
  }
  return all;
}

// Follows parents only: a pop-up is its own top-level window even when it has an owner. Gives null
// for a stale handle.
HWND ui_top_level_of(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  while (w && w->parent) {
    hwnd = w->parent;
    w = ui_window(hwnd);
  }
  return w ? hwnd : nullptr;
}

// Stricter than IsWindowVisible: a minimised window anywhere on the way up also makes the answer
// false.
bool ui_is_really_visible(HWND hwnd)
{
  UiGuard lock(ui_lock());
  for (UiWindow* w = ui_window(hwnd); w; w = ui_window(w->parent)) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE))
      return false;
    if (!w->parent)
      return true;
  }
  return false;
}

int ui_border_width(DWORD style, DWORD exStyle, bool child)
{
  int b = 0;
  // WS_CAPTION consists of more than one bit, so it is compared with the whole mask; a plain
  // WS_BORDER must not pass as a caption.
  if (!child && (style & WS_CAPTION) == WS_CAPTION)
    return 0; // the desktop draws caption and frame around it
  // The frame styles exclude each other and the client edge is added on top. A child with
  // WS_THICKFRAME and WS_EX_CLIENTEDGE has 4 + 2 = 6 pixels, one with only WS_BORDER has 1.
  if (style & WS_THICKFRAME)
    b += kThickFrame;
  else if (style & (WS_BORDER | WS_DLGFRAME))
    b += 1;
  if (exStyle & WS_EX_CLIENTEDGE)
    b += kClientEdge;
  return b;
}

// Surface coordinates start at the corner of the top-level window. A child is placed by its
// parent's client area, so this function and ui_client_in_surface call each other up the tree
// until a window without a parent ends the recursion.
RECT ui_window_in_surface(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return {};
  RECT r { 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top };
  if (!w->parent)
    return r;
  const RECT pc = ui_client_in_surface(w->parent);
  r = w->rect;
  OffsetRect(&r, pc.left, pc.top);
  return r;
}

RECT ui_client_in_surface(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return {};
  RECT r = ui_window_in_surface(hwnd);
  // A child at { 10, 20, 110, 70 } in a parent whose client area starts at 0, 0, with a border of
  // 1 and no further insets, has its client area at { 11, 21, 109, 69 }.
  const int b = ui_border_width(w->style, w->exStyle, w->parent != nullptr);
  InflateRect(&r, -b, -b);
  const RECT extra = ui_nonclient_insets(*w);
  r.left += extra.left;
  r.top += extra.top;
  r.right -= extra.right;
  r.bottom -= extra.bottom;
  // A window smaller than its frame gets an empty client area instead of one with negative width
  // or height.
  if (r.right < r.left)
    r.right = r.left;
  if (r.bottom < r.top)
    r.bottom = r.top;
  return r;
}

POINT ui_client_origin_screen(HWND hwnd)
{
  UiGuard lock(ui_lock());
  HWND top = ui_top_level_of(hwnd);
  UiWindow* t = ui_window(top);
  if (!t)
    return {};
  const RECT c = ui_client_in_surface(hwnd);
  // The surface's corner is the top-level window's corner on the screen, so adding the two offsets
  // gives screen coordinates at any nesting depth.
  return { t->rect.left + c.left, t->rect.top + c.top };
}

bool UiSurface::Resize(int w, int h)
{
  // At least one pixel each way, so a window of size 0 still has a surface.
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w == width && h == height)
    return true;
  if (w > kMaxSide || h > kMaxSide)
    return false;
  // The new pixels are built aside and swapped in at the end, so a failed allocation leaves the
  // old surface and its size as they were.
  std::vector<std::uint32_t> next;
  try {
    next.assign(std::size_t(w) * std::size_t(h), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Copied row by row because the two images have different row lengths. Going from 4 x 3 to 2 x 5
  // keeps the left 2 pixels of 3 rows; the rest stays zero.
  for (int y = 0; y < std::min(h, height); ++y)
    std::memcpy(&next[std::size_t(y) * w], &pixels[std::size_t(y) * width], std::size_t(std::min(w, width)) * 4);
  pixels.swap(next);
  width = w;
  height = h;
  return true;
}

// ---- classes

ATOM RegisterClassA(const WNDCLASSA* wc)
{
  // The bound on cbWndExtra also bounds what each window of the class allocates for its extra
  // bytes.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbWndExtra > 4096)
    return 0;
  UiGuard lock(ui_lock());
  const std::string key = LowerName(wc->lpszClassName);
  if (key.empty() || Classes().count(key))
    return 0;
  auto c = std::make_shared<UiClass>();
  c->name = wc->lpszClassName;
  c->wc = *wc;
  // The stored record must not point into the caller's memory, so the name points at the class's
  // own copy, which has to be set first, and the menu name is dropped.
  c->wc.lpszClassName = c->name.c_str();
  c->wc.lpszMenuName = nullptr;
  Classes()[key] = c;
  return ++g_nextAtom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
  // Windows of this class go on working: each holds a share of the class record and its own copy
  // of the procedure pointer.
  UiGuard lock(ui_lock());
  return Classes().erase(LowerName(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* wc)
{
  // Registered before the lookup, so the standard classes are found even when no window has been
  // created yet.
  ui_register_standard_classes();
  UiGuard lock(ui_lock());
  auto it = Classes().find(LowerName(className));
  if (it == Classes().end() || !wc)
    return FALSE;
  *wc = it->second->wc;
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR name, int size)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w || !name || size <= 0)
    return 0;
  // One place is kept for the terminator: "Button" with a size of 5 gives "Butt" and returns 4.
  const int n = std::min<int>(int(w->cls->name.size()), size - 1);
  std::memcpy(name, w->cls->name.data(), std::size_t(n));
  name[n] = 0;
  return n;
}

// ---- creation and destruction

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
  int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
  const DWORD thread = GetCurrentThreadId();
  HWND hwnd;
  ui_register_standard_classes();
  {
    UiGuard lock(ui_lock());
    auto it = Classes().find(LowerName(className));
    if (it == Classes().end())
      return nullptr;
    const bool child = IsChildStyle(style);
    // A child cannot exist without a live parent. Other windows may pass null, but a stale handle
    // fails for them too.
    if (child && !ui_window(parent))
      return nullptr;
    if (parent && !ui_window(parent))
      return nullptr;
    // Looks at x alone and then replaces y as well. Top-level windows step by 24 pixels from 64 to
    // 232 (64 + 24 * 7), then start at 64 again.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : 64 + 24 * (g_cascade % 8);
      y = child ? 0 : 64 + 24 * (g_cascade % 8);
      ++g_cascade;
    }
    // A default width replaces the height too, whatever height was passed.
    if (width == CW_USEDEFAULT) {
      width = kDefaultWidth;
      height = kDefaultHeight;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    auto w = std::make_unique<UiWindow>();
    g_nextWindow += 0x10;
    hwnd = reinterpret_cast<HWND>(g_nextWindow);
    w->handle = hwnd;
    w->cls = it->second;
    w->proc = it->second->wc.lpfnWndProc;
    // The window starts hidden even when WS_VISIBLE was asked for. ShowWindow at the end sets the
    // bit, so showing goes through its placement, messages and activation.
    w->style = style & ~DWORD(WS_VISIBLE);
    w->exStyle = exStyle;
    w->threadId = thread;
    w->instance = instance;
    w->extra.assign(std::size_t(it->second->wc.cbWndExtra), 0);
    if (child) {
      w->parent = parent;
      // For a child the menu argument is its control id, which GetDlgItem and GetDlgCtrlID read.
      // Any other window receives the argument only through CREATESTRUCTA.
      w->id = LONG_PTR(reinterpret_cast<std::uintptr_t>(menuOrId));
    } else if (parent) {
      // The owner is stored as a top-level window, even when the caller named a control inside it.
      w->owner = ui_top_level_of(parent);
    }
    w->rect = { x, y, x + width, y + height };
    w->normalRect = w->rect;
    // Only top-level windows have pixels of their own; the place of a child is worked out within
    // its top-level window's surface.
    if (!child) {
      w->surface = std::make_unique<UiSurface>();
      // A window too large for its pixels is not made.
      if (!w->surface->Resize(width, height))
        return nullptr;
    }
    UiWindow* raw = w.get();
    // Entered in the table before the z-order and the backend are touched, because MoveToFront
    // looks the handle up to learn whether the window is topmost.
    Windows()[reinterpret_cast<std::uintptr_t>(hwnd)] = std::move(w);
    if (child) {
      ui_window(parent)->children.push_back(hwnd); // new children go to the bottom: z-order is tab order
    } else {
      // Inserted first because MoveToFront only moves what is already in the list; it then puts
      // the window behind the topmost ones where needed.
      ui_top_levels().insert(ui_top_levels().begin(), hwnd);
      MoveToFront(ui_top_levels(), hwnd);
      raw->native = ui_backend().CreateNative(hwnd, raw->rect, style, exStyle, windowName ? windowName : "");
    }
  }
  // Makes sure that the thread has its queue before the first message is sent.
  ui_current_queue();
  if (t_createHook) {
    // Once, for the window being made now, before its first message.
    UiCreateHook hook = t_createHook;
    void* context = t_createContext;
    // Cleared before the call, so a window that the hook itself creates does not run the hook
    // again.
    t_createHook = nullptr;
    t_createContext = nullptr;
    hook(hwnd, context);
  }

  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = LONG(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  if (!IsChildStyle(style)) {
    MINMAXINFO mmi;
    mmi.ptMinTrackSize = { kMinTrack, kMinTrack };
    mmi.ptMaxTrackSize = { GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK) };
    mmi.ptMaxSize = { GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED) };
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  }
  // From here on the window is in the table and may have a native window, so a refusal (0 from
  // WM_NCCREATE, -1 from WM_CREATE) has to be undone with DestroyWindow.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A handler may have destroyed the window and still returned success, so it is checked before
  // the lookup below.
  if (!IsWindow(hwnd))
    return nullptr;
  {
    UiGuard lock(ui_lock());
    ui_window(hwnd)->created = true;
  }
  // The first WM_SIZE and WM_MOVE come after WM_CREATE, when the handler has had the chance to set
  // up its state, and before the window is shown.
  SendSize(hwnd);
  SendMove(hwnd);
  if ((style & WS_VISIBLE) && IsWindow(hwnd)) {
    if (style & WS_MAXIMIZE)
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE)
      ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else
      ShowWindow(hwnd, IsChildStyle(style) || (exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  }
  // Checked once more, because sizing and showing send messages whose handlers may destroy the
  // window.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
  std::vector<HWND> owned;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    // Only the owning thread may destroy a window. The destroying flag turns a nested call from
    // one of the handlers below into a plain FALSE instead of a second teardown.
    if (!w || w->destroying || w->threadId != GetCurrentThreadId())
      return FALSE;
    w->destroying = true;
    for (HWND top : ui_top_levels()) {
      UiWindow* o = ui_window(top);
      // Only direct ownership is collected; each of these calls handles its own owned windows in
      // turn. The list is a copy because every destruction changes the top-level list.
      if (o && o->owner == hwnd)
        owned.push_back(top);
    }
  }
  for (HWND o : owned)
    DestroyWindow(o);

  UiQueue& q = ui_current_queue();
  // Collected after the owned windows are gone, since their handlers may have added or removed
  // children here.
  std::vector<HWND> subtree;
  {
    UiGuard lock(ui_lock());
    CollectSubtree(hwnd, subtree);
    UiWindow* w = ui_window(hwnd);
    if (w->style & WS_VISIBLE) {
      w->style &= ~DWORD(WS_VISIBLE);
      // Has to happen while the window still has its parent and rect, or the parent would not know
      // which area to repaint.
      InvalidateInParent(*w);
      if (w->native)
        ui_backend().ShowNative(w->native, SW_HIDE);
    }
  }
  // Capture, activation and focus are given up while the windows still exist, so their handlers
  // can use the handles they are given.
  if (q.capture && IsInSubtree(hwnd, q.capture))
    ReleaseCapture();
  if (q.active == hwnd)
    Deactivate(hwnd);
  if (q.focus && IsInSubtree(hwnd, q.focus)) {
    HWND f = q.focus;
    // Cleared before the message, so a handler that asks for the focus no longer finds the
    // departing window.
    q.focus = nullptr;
    SendMessageA(f, WM_KILLFOCUS, 0, 0);
  }
  for (HWND h : subtree) {
    // The descendants are marked too, so a WM_DESTROY handler that destroys its own children is
    // refused and the loops here stay in charge of them.
    if (UiWindow* w = ui_window(h))
      w->destroying = true;
  }
  for (HWND h : subtree)
    if (IsWindow(h))
      SendMessageA(h, WM_DESTROY, 0, 0);
  // Backwards, children before their parent: SiblingList still finds the parent's list for each of
  // them, and a parent's WM_NCDESTROY comes after those of its children.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    HWND h = *it;
    if (!IsWindow(h))
      continue;
    SendMessageA(h, WM_NCDESTROY, 0, 0);
    ui_nonclient_window_destroyed(h);
    // Declared outside the locked block, so the window's record is freed only after the lock taken
    // below has been released.
    std::unique_ptr<UiWindow> dead;
    {
      UiGuard lock(ui_lock());
      UiWindow* w = ui_window(h);
      if (!w)
        continue;
      // Timers, queued messages, input state and the device context refer to the window by handle
      // or record, so they are cleared while the record still exists.
      ui_kill_window_timers(h);
      ui_remove_window_messages(h);
      ui_input_window_destroyed(h);
      ui_release_window_dc(*w);
      // Checked again, because the handlers of WM_DESTROY and WM_NCDESTROY may have given the
      // window focus, activation or capture anew.
      if (q.focus == h)
        q.focus = nullptr;
      if (q.active == h)
        q.active = nullptr;
      if (q.capture == h)
        q.capture = nullptr;
      std::vector<HWND>& siblings = SiblingList(*w);
      siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
      if (w->native)
        ui_backend().DestroyNative(w->native);
      auto found = Windows().find(reinterpret_cast<std::uintptr_t>(h));
      dead = std::move(found->second);
      Windows().erase(found);
    }
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return ui_window(hwnd) ? TRUE : FALSE; }

// True at any depth below parent, but not for parent itself. Ownership does not count, so a pop-up
// is not a child of its owner.
BOOL IsChild(HWND parent, HWND hwnd)
{
  UiGuard lock(ui_lock());
  if (!ui_window(parent))
    return FALSE;
  for (UiWindow* w = ui_window(hwnd); w && w->parent; w = ui_window(w->parent))
    if (w->parent == parent)
      return TRUE;
  return FALSE;
}

HWND GetParent(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return nullptr;
  // A top-level window answers with its owner. Code that must stay inside the window tree uses
  // GetAncestor with GA_PARENT, which gives null there.
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND newParent)
{
  HWND old;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    // A new parent inside the window's own subtree, or the window itself, would close the tree
    // into a ring and make the upward walks endless.
    if (!w || (newParent && !ui_window(newParent)) || (newParent && IsInSubtree(hwnd, newParent)))
      return nullptr;
    old = w->parent;
    if (!old || !newParent || old == newParent || !IsChildStyle(w->style))
      return old; // only children move between parents here
    // Done before the move, while the rect still refers to the old parent. The rect is then kept,
    // so the child has the same position relative to the new parent's client area.
    InvalidateInParent(*w);
    std::vector<HWND>& from = ui_window(old)->children;
    from.erase(std::remove(from.begin(), from.end(), hwnd), from.end());
    // Goes to the front of the new siblings, whereas a newly created child goes to the back.
    ui_window(newParent)->children.insert(ui_window(newParent)->children.begin(), hwnd);
    w->parent = newParent;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return nullptr;
  switch (flags) {
  case GA_PARENT:
    return w->parent;
  case GA_ROOT:
    return ui_top_level_of(hwnd);
  // Climbs to the top-level window, then along its owners until one has none.
  case GA_ROOTOWNER: {
    HWND h = ui_top_level_of(hwnd);
    while (UiWindow* t = ui_window(h)) {
      if (!t->owner)
        break;
      h = t->owner;
    }
    return h;
  }
  default:
    return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT relation)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return nullptr;
  if (relation == GW_OWNER)
    return w->owner;
  if (relation == GW_CHILD)
    return w->children.empty() ? nullptr : w->children.front();
  // For a window without a parent the siblings are all the top-level windows, of every thread.
  // Next means further back and previous means nearer the front.
  const std::vector<HWND>& list = SiblingList(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end())
    return nullptr;
  switch (relation) {
  case GW_HWNDFIRST:
    return list.front();
  case GW_HWNDLAST:
    return list.back();
  case GW_HWNDNEXT:
    return it + 1 == list.end() ? nullptr : *(it + 1);
  case GW_HWNDPREV:
    return it == list.begin() ? nullptr : *(it - 1);
  default:
    return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd)
{
  UiGuard lock(ui_lock());
  if (!hwnd)
    return ui_top_levels().empty() ? nullptr : ui_top_levels().front();
  return GetWindow(hwnd, GW_CHILD);
}

// Null stands for the desktop: GetTopWindow and MapWindowPoints take a null window to mean the
// whole screen.
HWND GetDesktopWindow() { return nullptr; }

HWND GetDlgItem(HWND parent, int id)
{
  UiGuard lock(ui_lock());
  UiWindow* p = ui_window(parent);
  if (!p)
    return nullptr;
  // Looks at direct children only. When two have the same id, the one nearer the front is found.
  for (HWND c : p->children)
    if (UiWindow* w = ui_window(c); w && w->id == id)
      return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  return w && w->parent ? int(w->id) : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  // The process id is written even for a stale window; only the returned thread id, 0, tells that
  // there is none.
  if (processId)
    *processId = 1;
  return w ? w->threadId : 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return 0;
  switch (index) {
  case GWL_STYLE:
    return LONG_PTR(w->style);
  case GWL_EXSTYLE:
    return LONG_PTR(w->exStyle);
  case GWLP_WNDPROC:
    return reinterpret_cast<LONG_PTR>(w->proc);
  case GWLP_USERDATA:
    return w->userData;
  case GWLP_ID:
    return w->id;
  case GWLP_HINSTANCE:
    return reinterpret_cast<LONG_PTR>(w->instance);
  case GWLP_HWNDPARENT:
    return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
  default:
    // The whole value must fit in the extra bytes: with 8 of them and an 8-byte LONG_PTR, index 0
    // works and index 4 gives 0. Copying the bytes makes any alignment of the index acceptable.
    if (index >= 0 && std::size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
      LONG_PTR v;
      std::memcpy(&v, &w->extra[std::size_t(index)], sizeof(v));
      return v;
    }
    return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
  bool frameChange = false;
  LONG_PTR old = 0;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return 0;
    switch (index) {
    case GWL_STYLE:
      old = LONG_PTR(w->style);
      // Visibility, disabling and the minimised state change only through their own calls.
      w->style = (DWORD(value) & ~DWORD(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE)) |
                 (w->style & DWORD(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE));
      frameChange = true;
      break;
    case GWL_EXSTYLE:
      old = LONG_PTR(w->exStyle);
      w->exStyle = DWORD(value);
      frameChange = true;
      break;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // A null procedure is ignored, so the window keeps one that can be called; the present one
      // is still returned.
      if (value)
        w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      break;
    default:
      if (index >= 0 && std::size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, &w->extra[std::size_t(index)], sizeof(old));
        std::memcpy(&w->extra[std::size_t(index)], &value, sizeof(value));
      }
      break;
    }
  }
  (void)frameChange; // takes effect with SetWindowPos(SWP_FRAMECHANGED), as the callers do
  return old;
}

std::uintptr_t GetClassLongPtrA(HWND hwnd, int index)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return 0;
  switch (index) {
  case GCL_STYLE:
    return w->cls->wc.style;
  case GCLP_HCURSOR:
    return reinterpret_cast<std::uintptr_t>(w->cls->wc.hCursor);
  case GCLP_HBRBACKGROUND:
    return reinterpret_cast<std::uintptr_t>(w->cls->wc.hbrBackground);
  case GCLP_HICON:
    return reinterpret_cast<std::uintptr_t>(w->cls->wc.hIcon);
  default:
    return 0;
  }
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
  if (!IsWindow(hwnd))
    return FALSE;
  // The text is set by the window's own handler of WM_SETTEXT, so a class can keep it in its own
  // way. Null is sent as the empty string.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size)
{
  if (!text || size <= 0)
    return 0;
  // Terminated first, so the caller has a valid empty string even when nothing answers the
  // message.
  text[0] = 0;
  return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ---- geometry

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w || !rect)
    return FALSE;
  if (!w->parent) {
    *rect = w->rect;
    return TRUE;
  }
  // A child's rect is relative to its parent's client area, so that area's screen origin is added.
  const POINT o = ui_client_origin_screen(w->parent);
  *rect = w->rect;
  OffsetRect(rect, o.x, o.y);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w || !rect)
    return FALSE;
  // The size comes from the surface rectangle, and the corner is moved to 0, 0, where client
  // coordinates start.
  const RECT c = ui_client_in_surface(hwnd);
  *rect = { 0, 0, c.right - c.left, c.bottom - c.top };
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
  if (!IsWindow(hwnd) || !point)
    return FALSE;
  const POINT o = ui_client_origin_screen(hwnd);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
  if (!IsWindow(hwnd) || !point)
    return FALSE;
  const POINT o = ui_client_origin_screen(hwnd);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// Null for either window means screen coordinates. With origins (100, 50) and (30, 70) the shift
// is (70, -20), so the point (5, 5) becomes (75, -15). The shift is also returned, x in the low
// word and y in the high word, even when no points are given.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
  const POINT a = from ? ui_client_origin_screen(from) : POINT {};
  const POINT b = to ? ui_client_origin_screen(to) : POINT {};
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return int(MAKELONG(WORD(std::int16_t(dx)), WORD(std::int16_t(dy))));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle)
{
  if (!rect)
    return FALSE;
  // Grows a client rectangle by the border that ui_client_in_surface takes off. A child with
  // WS_THICKFRAME turns { 0, 0, 100, 50 } into { -4, -4, 104, 54 }; a captioned top-level window
  // is left unchanged.
  const int b = ui_border_width(style, exStyle, IsChildStyle(style));
  InflateRect(rect, b, b);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

// Set while a native move or size is applied, so that it is not echoed to the backend.
thread_local bool t_fromNative = false;

void ui_apply_native_rect(HWND hwnd, const RECT& rect)
{
  RECT r = rect;
  bool limited = false;
  // The desktop sizes a sizable top-level window with its own frame: the window's limits
  // (WM_GETMINMAXINFO) hold there as for the layer's own frame. A size outside them is corrected
  // at the edge the desktop moved and handed back to the desktop.
  const DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
  RECT old {};
  if ((style & WS_THICKFRAME) && !IsChildStyle(style) && !(style & (WS_MINIMIZE | WS_MAXIMIZE)) && GetWindowRect(hwnd, &old)) {
    const MINMAXINFO mmi = ui_track_limits(hwnd);
    // The upper limit is raised to the lower one where a window reports them the wrong way round,
    // because std::clamp requires ordered bounds.
    const int w = std::clamp<int>(r.right - r.left, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    const int h = std::clamp<int>(r.bottom - r.top, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    if (w != r.right - r.left) {
      limited = true;
      // The edge that did not move stays put. With a minimum width of 150, dragging the left edge
      // of 100 to 300 up to 200 leaves 100 pixels; the left edge is set to 300 - 150 = 150.
      if (r.left != old.left && r.right == old.right)
        r.left = r.right - w;
      else
        r.right = r.left + w;
    }
    if (h != r.bottom - r.top) {
      limited = true;
      if (r.top != old.top && r.bottom == old.bottom)
        r.top = r.bottom - h;
      else
        r.bottom = r.top + h;
    }
  }
  // While this is set, SetWindowPos does not send the rectangle back to the backend it came from.
  t_fromNative = true;
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  t_fromNative = false;
  // The desktop still has the size it reported. As the echo was held back, the corrected rectangle
  // has to be passed to the backend explicitly.
  if (limited) {
    UiGuard lock(ui_lock());
    if (UiWindow* w = ui_window(hwnd); w && w->native)
      ui_backend().SetNativeRect(w->native, w->rect);
  }
}

void ui_apply_native_state(HWND hwnd, UiWindowState state)
{
  const DWORD wanted = state == UiWindowState::Maximized ? DWORD(WS_MAXIMIZE) : state == UiWindowState::Minimized ? DWORD(WS_MINIMIZE) : 0u;
  WINDOWPOS pos {};
  bool unminimized = false;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    // Also returns when the state is already the wanted one, so a report of a change that the
    // layer made itself sends no second round of messages.
    if (!w || w->parent || (w->style & DWORD(WS_MINIMIZE | WS_MAXIMIZE)) == wanted)
      return;
    const bool wasMaximized = (w->style & WS_MAXIMIZE) != 0;
    unminimized = (w->style & WS_MINIMIZE) && !(wanted & WS_MINIMIZE);
    // Saved only from the normal state. Going from minimised to maximised must keep the earlier
    // normal size.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
      w->normalRect = w->rect;
    w->style = (w->style & ~DWORD(WS_MINIMIZE | WS_MAXIMIZE)) | wanted;
    // Back from maximised the desktop gives the window its earlier size; the layer takes it at
    // once, so that WM_SIZE tells the restored size even before the desktop reports it.
    if (wasMaximized && !wanted) {
      w->rect = w->normalRect;
      if (w->surface)
        w->surface->Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    }
    w->frameDirty = true;
    pos.hwnd = hwnd;
    pos.x = w->rect.left;
    pos.y = w->rect.top;
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
    // The position counts as changed only on the way back from maximised, the one case above in
    // which rect was replaced.
    pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | (wasMaximized && !wanted ? 0u : UINT(SWP_NOMOVE));
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // Last, so that the window has been told of its new state before it receives the focus.
  if (unminimized)
    FocusRestoredWindow(hwnd);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
  WINDOWPOS pos;
  RECT oldRect;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return FALSE;
    oldRect = w->rect;
    pos.hwnd = hwnd;
    pos.hwndInsertAfter = insertAfter;
    // The fields that the flags exclude are filled with the present values, so the
    // WM_WINDOWPOSCHANGING handler sees a complete proposal. Whatever it leaves in pos is applied
    // below, even where SWP_NOMOVE or SWP_NOSIZE was given.
    pos.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    pos.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    pos.cx = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(cx, 0);
    pos.cy = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(cy, 0);
    pos.flags = flags;
  }
  if (!(flags & SWP_NOSENDCHANGING))
    SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool moved = false, sized = false, raise = false;
  {
    UiGuard lock(ui_lock());
    // Looked up again: the lock was free during the message, and the handler may have destroyed
    // the window.
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return FALSE;
    // A top-level window keeps its size when the pixels of the new one cannot be had.
    if (w->surface && !w->surface->Resize(pos.cx, pos.cy))
      return FALSE;
    const RECT next { pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy };
    moved = next.left != oldRect.left || next.top != oldRect.top;
    sized = (next.right - next.left) != (oldRect.right - oldRect.left) || (next.bottom - next.top) != (oldRect.bottom - oldRect.top);
    if (moved || sized) {
      if (w->parent && (w->style & WS_VISIBLE) && !(flags & SWP_NOREDRAW))
        InvalidateRect(w->parent, &oldRect, TRUE);
      // Replaced only after the surface took the new size, so a refused size leaves rect and
      // pixels in agreement.
      w->rect = next;
      // Tracks the last rectangle of the normal state, to which restoring returns.
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        w->normalRect = next;
      if (w->native && !t_fromNative)
        ui_backend().SetNativeRect(w->native, next);
    }
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>& list = SiblingList(*w);
      if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        const bool top = insertAfter == HWND_TOPMOST;
        if (!w->parent) {
          // The style bit changes before the move, because MoveToFront reads it to decide whether
          // the window goes above or behind the topmost ones.
          w->exStyle = top ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~DWORD(WS_EX_TOPMOST));
          if (w->native)
            ui_backend().SetNativeTopmost(w->native, top);
        }
        MoveToFront(list, hwnd);
      } else if (insertAfter == HWND_TOP) {
        MoveToFront(list, hwnd);
        raise = !w->parent && !(flags & SWP_NOACTIVATE);
      } else if (insertAfter == HWND_BOTTOM) {
        list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
        list.push_back(hwnd);
      } else if (insertAfter != hwnd) {
        auto it = std::find(list.begin(), list.end(), insertAfter);
        if (it != list.end()) {
          list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
          // Searched again, since the erase invalidates the first iterator. In [A, B, C], putting
          // C after A gives [A, C, B]. When insertAfter is not a sibling the order stays as it is.
          it = std::find(list.begin(), list.end(), insertAfter);
          list.insert(it + 1, hwnd);
        }
      }
      if (w->parent && (w->style & WS_VISIBLE))
        InvalidateRect(w->parent, &w->rect, TRUE);
    }
    if (flags & SWP_FRAMECHANGED) {
      w->frameDirty = true;
      sized = true; // the client area may have changed with the frame
      if (w->native)
        ui_backend().SetNativeFrame(w->native, w->style, w->exStyle);
    }
  }
  if ((moved || sized || (flags & SWP_FRAMECHANGED)) && !(flags & SWP_NOREDRAW))
    InvalidateRect(hwnd, nullptr, TRUE);
  if (flags & SWP_SHOWWINDOW)
    ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  else if (flags & SWP_HIDEWINDOW)
    ShowWindow(hwnd, SW_HIDE);
  if (moved || sized || (flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || !(flags & SWP_NOZORDER)) {
    // The flags sent tell what really changed: a call that repeats the present position reports
    // SWP_NOMOVE even though the caller did not pass it.
    pos.flags = flags | (moved ? 0u : UINT(SWP_NOMOVE)) | (sized ? 0u : UINT(SWP_NOSIZE));
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  // Top-level windows, owned ones too; never a pop-up that refuses activation (a menu).
  if (!(flags & (SWP_NOACTIVATE | SWP_NOZORDER)) && !(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) &&
      !(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) && IsWindowVisible(hwnd))
    SetActiveWindow(hwnd);
  // On the desktop too, also when the window was active already (below another one).
  if (raise)
    RaiseNative(hwnd);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ShowWindow(HWND hwnd, int command)
{
  // Shown for the first time, a top-level window is placed wholly on the screen (maximised or
  // minimised, the desktop places it).
  bool place = false;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (w && !w->parent && !w->shownBefore && command != SW_HIDE) {
      // Set before the placing below, so this happens once in the window's life. Hiding a window
      // that was never shown does not use it up.
      w->shownBefore = true;
      place = command != SW_SHOWMAXIMIZED && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED && command != SW_SHOWMINNOACTIVE;
    }
  }
  if (place)
    ui_place_on_screen(hwnd);
  bool wasVisible, child, activate = false, changeVisible = false, show = false;
  WPARAM sizeKind = SIZE_RESTORED;
  bool sizeChange = false, unminimized = false;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = w->parent != nullptr;
    show = command != SW_HIDE;
    changeVisible = show != wasVisible;
    const bool noActivate = (w->exStyle & WS_EX_NOACTIVATE) || command == SW_SHOWNA || command == SW_SHOWNOACTIVATE ||
                            command == SW_SHOWMINNOACTIVE || command == SW_MINIMIZE || command == SW_HIDE;
    // Only top-level windows take the activation here. The decision is made now but carried out at
    // the end, once the window is visible.
    activate = !child && show && !noActivate;
    switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!(w->style & WS_MINIMIZE)) {
        // Minimising drops the maximised state and leaves rect alone, so a later restore goes to
        // normalRect.
        w->style = (w->style | WS_MINIMIZE) & ~DWORD(WS_MAXIMIZE);
        sizeChange = true;
        sizeKind = SIZE_MINIMIZED;
      }
      break;
    case SW_SHOWMAXIMIZED:
      if (!(w->style & WS_MAXIMIZE) && !child) {
        // A minimised window may still carry its maximised rect, so normalRect is then left as it
        // was.
        if (!(w->style & WS_MINIMIZE))
          w->normalRect = w->rect;
        unminimized = (w->style & WS_MINIMIZE) != 0;
        w->style = (w->style | WS_MAXIMIZE) & ~DWORD(WS_MINIMIZE);
        MONITORINFO mi;
        GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
        // A window without a caption maximises over the whole monitor, task bar included: it is
        // how a borderless window goes full screen.
        w->rect = (w->style & WS_CAPTION) == WS_CAPTION ? mi.rcWork : mi.rcMonitor;
        if (w->surface)
          w->surface->Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        sizeChange = true;
        sizeKind = SIZE_MAXIMIZED;
      }
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        unminimized = (w->style & WS_MINIMIZE) != 0;
        w->style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
        w->rect = w->normalRect;
        if (w->surface)
          w->surface->Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        sizeChange = true;
      }
      break;
    default:
      break;
    }
  }
  // Sent before WS_VISIBLE changes, so the handler still sees the old state. The lock is free
  // meanwhile, hence the new lookup below.
  if (changeVisible)
    SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return wasVisible ? TRUE : FALSE;
    if (changeVisible) {
      if (show)
        w->style |= WS_VISIBLE;
      else
        w->style &= ~DWORD(WS_VISIBLE);
    }
    if (w->native)
      ui_backend().ShowNative(w->native, command);
    if (sizeChange && w->native)
      ui_backend().SetNativeRect(w->native, w->rect);
    if (changeVisible || sizeChange) {
      if (show) {
        w->frameDirty = true;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      InvalidateInParent(*w);
    }
  }
  if (changeVisible || sizeChange) {
    WINDOWPOS pos;
    pos.hwnd = hwnd;
    RECT r;
    GetWindowRect(hwnd, &r);
    // A change of visibility alone reports neither move nor size; a minimise, maximise or restore
    // leaves SWP_NOSIZE out.
    pos.flags = SWP_NOZORDER | (changeVisible ? UINT(show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) : 0u) | (sizeChange ? SWP_NOMOVE : (SWP_NOMOVE | SWP_NOSIZE));
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    (void)sizeKind;
  }
  UiQueue& q = ui_current_queue();
  if (!show) {
    // The activation goes first. Passing it on may already have moved the focus, so only a focus
    // still inside the hidden window is taken away: to the parent for a child, to nothing for a
    // top-level window.
    if (q.active == hwnd)
      Deactivate(hwnd);
    if (q.focus && IsInSubtree(hwnd, q.focus))
      SetFocus(child ? GetParent(hwnd) : nullptr);
  } else if (activate) {
    SetActiveWindow(hwnd);
  }
  if (unminimized)
    FocusRestoredWindow(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
  UiGuard lock(ui_lock());
  // Every window up to the top level must have WS_VISIBLE. A minimised window still counts as
  // visible here.
  for (UiWindow* w = ui_window(hwnd); w; w = ui_window(w->parent)) {
    if (!(w->style & WS_VISIBLE))
      return FALSE;
    if (!w->parent)
      return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w || !placement)
    return FALSE;
  placement->flags = 0;
  placement->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  // Hidden takes precedence over minimised and maximised.
  if (!(w->style & WS_VISIBLE))
    placement->showCmd = SW_HIDE;
  placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
  placement->ptMinPosition = { -1, -1 };
  placement->ptMaxPosition = { -1, -1 };
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement)
{
  if (!placement || !IsWindow(hwnd))
    return FALSE;
  const RECT& r = placement->rcNormalPosition;
  // A minimised or maximised window keeps its present rectangle; the new one is only remembered,
  // and a restoring ShowWindow applies it.
  if (IsIconic(hwnd) || IsZoomed(hwnd)) {
    UiGuard lock(ui_lock());
    ui_window(hwnd)->normalRect = r;
  } else {
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, int(placement->showCmd));
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
  bool wasDisabled;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes, so no WM_ENABLE is sent. The result tells whether the window was disabled
    // before the call, not whether the call worked.
    if (wasDisabled == !enable)
      return wasDisabled ? TRUE : FALSE;
    if (enable)
      w->style &= ~DWORD(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  UiQueue& q = ui_current_queue();
  if (!enable) {
    // A disabled window must not go on receiving keys or captured mouse input, whether itself or
    // through a child. Focus and capture leave before WM_ENABLE is sent.
    if (q.focus && IsInSubtree(hwnd, q.focus))
      SetFocus(nullptr);
    if (q.capture && IsInSubtree(hwnd, q.capture))
      ReleaseCapture();
  }
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  // Looks at this window's own bit only; a control in a disabled parent still counts as enabled.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- activation, focus, capture

HWND SetActiveWindow(HWND hwnd)
{
  UiQueue& q = ui_current_queue();
  // A child stands for its top-level window, since only top-level windows become active.
  HWND top = hwnd ? ui_top_level_of(hwnd) : nullptr;
  if (hwnd && !top)
    return nullptr;
  HWND old = q.active;
  if (old == top) {
    // Active already, yet maybe below another window on the desktop (a full-screen view).
    if (top && !t_activationFromDesktop)
      RaiseNative(top);
    return old;
  }
  // Set before any message goes out, so handlers that ask for the active window get the new one.
  q.active = top;
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
  }
  // The old window's handlers may have activated another window or destroyed this one; then the
  // rest is skipped, so that a window is not told it is active when it is not.
  if (top && IsWindow(top) && q.active == top) {
    {
      UiGuard lock(ui_lock());
      MoveToFront(ui_top_levels(), top);
    }
    if (!t_activationFromDesktop)
      RaiseNative(top);
    SendMessageA(top, WM_NCACTIVATE, TRUE, 0);
    // The high word is 1 for a minimised window, which tells its handler not to take the focus;
    // FocusRestoredWindow makes up for it later.
    SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(top) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() { return ui_current_queue().active; }
// TRUE for any live window, also when none was active before and SetActiveWindow returns null.
BOOL SetForegroundWindow(HWND hwnd) { return IsWindow(hwnd) && (SetActiveWindow(hwnd), TRUE); }

void ui_activate_from_desktop(HWND hwnd)
{
  // The flag covers the whole call, so neither branch of SetActiveWindow asks the desktop to raise
  // a window that it has just raised.
  t_activationFromDesktop = true;
  SetActiveWindow(hwnd);
  t_activationFromDesktop = false;
}
HWND GetForegroundWindow() { return ui_current_queue().active; }

HWND SetFocus(HWND hwnd)
{
  UiQueue& q = ui_current_queue();
  if (hwnd && !IsWindow(hwnd))
    return nullptr;
  if (hwnd) {
    HWND top = ui_top_level_of(hwnd);
    // The focus belongs in the active window, so its top-level window is activated first, except
    // for a pop-up that refuses activation.
    if (q.active != top && !(GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
      SetActiveWindow(top);
  }
  // Read after the activation, because the WM_ACTIVATE handlers may have moved the focus
  // themselves.
  HWND old = q.focus;
  if (old == hwnd)
    return old;
  q.focus = hwnd;
  {
    UiGuard lock(ui_lock());
    UiWindow* o = ui_window(old);
    if (o && o->parent)
      if (UiWindow* top = ui_window(ui_top_level_of(old)))
        top->lastFocus = old;
  }
  if (old && IsWindow(old))
    SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The handler of WM_KILLFOCUS may have moved the focus on or destroyed the window; WM_SETFOCUS
  // is sent only if this change still stands.
  if (hwnd && IsWindow(hwnd) && q.focus == hwnd)
    SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return ui_current_queue().focus; }

HWND ui_last_focus_in(HWND top)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(top);
  HWND h = w ? w->lastFocus : nullptr;
  // The remembered window may have been destroyed or moved to another parent since, so it counts
  // only while it is still a descendant of top.
  return h && ui_window(h) && IsChild(top, h) ? h : nullptr;
}

HWND SetCapture(HWND hwnd)
{
  UiQueue& q = ui_current_queue();
  if (!IsWindow(hwnd))
    return nullptr;
  HWND old = q.capture;
  q.capture = hwnd;
  // Not sent when the same window takes the capture again. The new holder is stored first, so
  // GetCapture already names it inside the handler.
  if (old && old != hwnd && IsWindow(old))
    SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture()
{
  UiQueue& q = ui_current_queue();
  HWND old = q.capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
  // release and the calls do not repeat.
  q.capture = nullptr;
  if (old && IsWindow(old))
    SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return ui_current_queue().capture; }

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
  UiGuard lock(ui_lock());
  UiWindow* p = ui_window(parent);
  if (!p)
    return nullptr;
  RECT client;
  GetClientRect(parent, &client);
  if (!PtInRect(&client, point))
    return nullptr;
  // Direct children only, from front to back, hidden and disabled ones included. A point in the
  // client area but on no child gives parent; a point outside it gives null.
  for (HWND c : p->children) {
    UiWindow* w = ui_window(c);
    if (w && PtInRect(&w->rect, point))
      return c;
  }
  return parent;
}

HWND WindowFromPoint(POINT point)
{
  HWND hit = nullptr;
  {
    UiGuard lock(ui_lock());
    // From front to back, so the first match is the uppermost window. Top-level rects are in
    // screen coordinates and are compared with the point directly.
    for (HWND top : ui_top_levels()) {
      UiWindow* w = ui_window(top);
      if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE) || !PtInRect(&w->rect, point) ||
          (w->exStyle & WS_EX_TRANSPARENT))
        continue;
      hit = top;
      break;
    }
  }
  // Descend into the visible, enabled children that contain the point. A child of this thread
  // that answers HTTRANSPARENT (a plain static, a group box) lets the point through to the
  // siblings below it; the lock is not held while the children answer.
  while (hit) {
    // Collected under the lock in front-to-back order, then asked without it, since each question
    // may run a window procedure.
    std::vector<HWND> candidates;
    {
      UiGuard lock(ui_lock());
      UiWindow* h = ui_window(hit);
      if (!h)
        return nullptr;
      POINT local = point;
      ScreenToClient(hit, &local);
      RECT client;
      GetClientRect(hit, &client);
      // A point on the frame belongs to the window itself; this ends the whole descent, not just
      // the block.
      if (!PtInRect(&client, local))
        break;
      for (HWND c : h->children) {
        UiWindow* cw = ui_window(c);
        if (cw && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED) && !(cw->exStyle & WS_EX_TRANSPARENT) &&
            PtInRect(&cw->rect, local))
          candidates.push_back(c);
      }
    }
    HWND next = nullptr;
    for (HWND c : candidates) {
      // A child of another thread is not asked but taken as hit, so this call does not send to
      // another thread's window.
      if (GetWindowThreadProcessId(c, nullptr) == GetCurrentThreadId() &&
          int(SendMessageA(c, WM_NCHITTEST, 0, MAKELPARAM(WORD(point.x), WORD(point.y)))) == HTTRANSPARENT)
        continue;
      next = c;
      break;
    }
    // No child claims the point, so the window reached so far is the answer.
    if (!next)
      break;
    hit = next;
  }
  return hit;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }
