/*
 * Binds CWnd objects to window handles and routes window messages to them. A message enters at
 * afx_wnd_proc, which looks up the bound object; afx_call_wnd_proc records it in t_current and
 * calls WindowProc, which tries OnWndMsg and falls back to DefWindowProc. A child's notifications
 * go to the child's own object first, then to this window's message map. Binding happens through
 * the create hook in CreateEx or in SubclassWindow, and ends in OnNcDestroy, UnsubclassWindow or
 * Detach. The handle maps and t_current are per thread, so another thread does not find these
 * objects.
 */
#include "platform/ui/framework/CWnd.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "platform/ui/framework/CScrollBar.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/UiCreateHook.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

// Objects bound to windows, and the temporary objects of windows without one (this thread's).
thread_local std::map<HWND, CWnd*> t_permanent;
// The map owns these objects. DeleteTempMap, run from CWinApp::OnIdle, frees them, so a pointer to
// one must not be kept across idle time.
thread_local std::map<HWND, std::unique_ptr<CWnd>> t_temporary;
// The message being handled now, for Default() and ReflectLastMsg.
thread_local MSG t_current {};

} // namespace

// These hold a z-order constant instead of a real window, to be passed as insertAfter to
// SetWindowPos.
const CWnd CWnd::wndTop(SpecialTag {}, HWND_TOP);
const CWnd CWnd::wndBottom(SpecialTag {}, HWND_BOTTOM);
const CWnd CWnd::wndTopMost(SpecialTag {}, HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(SpecialTag {}, HWND_NOTOPMOST);

CWnd* afx_wnd_from_handle(HWND hwnd) { return CWnd::FromHandle(hwnd); }
CDC* afx_dc_from_handle(HDC dc) { return CDC::FromHandle(dc); }

LRESULT afx_call_wnd_proc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Handlers can send messages, which nest calls of this function. Putting the outer message back
  // lets a handler call Default() correctly after such a send.
  const MSG saved = t_current;
  t_current.hwnd = hwnd;
  t_current.message = message;
  t_current.wParam = wParam;
  t_current.lParam = lParam;
  // The object may be gone after WM_NCDESTROY: nothing of it is touched afterwards.
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_current = saved;
  return result;
}

LRESULT afx_wnd_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // A window without a bound object still gets default handling, for instance after Detach.
  if (!wnd)
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
  return afx_call_wnd_proc(wnd, hwnd, message, wParam, lParam);
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
  static std::set<std::string> names; // keeps the returned texts alive
  char name[96];
  // The name is built from the parameters, so equal parameters share one class: a second call
  // finds it registered and returns the same text.
  std::snprintf(name, sizeof(name), "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor), static_cast<void*>(background),
    static_cast<void*>(icon));
  WNDCLASSA wc;
  if (!GetClassInfoA(nullptr, name, &wc)) {
    wc = WNDCLASSA {};
    wc.style = classStyle;
    wc.lpfnWndProc = &afx_wnd_proc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    if (!RegisterClassA(&wc))
      return nullptr;
  }
  return names.insert(name).first->c_str();
}

LPCSTR CWnd::DefaultClassName() { return AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW)); }

CWnd::~CWnd()
{
  // Temporary objects never destroy the window they stand for. The derived part is already gone
  // here, so messages sent during DestroyWindow reach CWnd::WindowProc and not an override.
  if (m_hWnd && !m_temporary && FromHandlePermanent(m_hWnd) == this) {
    // Still bound: the window goes with its object.
    ::DestroyWindow(m_hWnd);
    // Refused while its parent is being destroyed: the window goes on without this object, with
    // its own procedure again, which frees the control's state when the window goes.
    if (FromHandlePermanent(m_hWnd) == this)
      UnsubclassWindow();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
  auto it = t_permanent.find(hwnd);
  return it == t_permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
  if (!hwnd)
    return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd))
    return w;
  // Creates an empty slot when there is none, which is filled below; later calls return the same
  // object until the map is cleared or Attach binds the window.
  std::unique_ptr<CWnd>& temp = t_temporary[hwnd];
  if (!temp) {
    temp = std::make_unique<CWnd>();
    temp->m_hWnd = hwnd;
    temp->m_temporary = true;
  }
  return temp.get();
}

void CWnd::DeleteTempMap()
{
  // Cleared first so that the destructor sees no window and leaves it alone.
  for (auto& [h, w] : t_temporary)
    w->m_hWnd = nullptr;
  t_temporary.clear();
}

BOOL CWnd::Attach(HWND hwnd)
{
  // Keeps the binding one to one: an object has at most one window, and a window at most one
  // permanent object.
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
    return FALSE;
  m_hWnd = hwnd;
  t_permanent[hwnd] = this;
  auto temp = t_temporary.find(hwnd);
  if (temp != t_temporary.end()) {
    // The temporary object is deleted here, so pointers that FromHandle gave out for this window
    // earlier become invalid.
    temp->second->m_hWnd = nullptr;
    t_temporary.erase(temp);
  }
  return TRUE;
}

HWND CWnd::Detach()
{
  HWND h = m_hWnd;
  if (h) {
    auto it = t_permanent.find(h);
    // Erases the entry only when it is this object's own, so detaching a temporary object cannot
    // unbind the permanent one.
    if (it != t_permanent.end() && it->second == this)
      t_permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
  if (!IsWindow(hwnd) || !Attach(hwnd))
    return FALSE;
  WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  // A window of a class from AfxRegisterWndClass already has this procedure. Storing it as
  // m_pfnSuper would make DefWindowProc call back into afx_wnd_proc without end.
  if (old != &afx_wnd_proc) {
    m_pfnSuper = old;
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&afx_wnd_proc));
  }
  // Called after binding, so an override can already use m_hWnd.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
  return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
  // The old procedure goes back before Detach, which clears the handle needed for it.
  if (m_pfnSuper) {
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
  }
  return Detach();
}

void CWnd::AttachOnCreate(HWND hwnd, void* self)
{
  CWnd* wnd = static_cast<CWnd*>(self);
  // Fails when the object already has a window, so a further call for another window changes
  // nothing.
  if (!wnd->Attach(hwnd))
    return;
  WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  if (old != &afx_wnd_proc) {
    // A window of another class (a control): its procedure stays the default.
    wnd->m_pfnSuper = old;
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&afx_wnd_proc));
  }
  wnd->PreSubclassWindow();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
  HWND parent, HMENU idOrMenu, LPVOID param)
{
  if (m_hWnd)
    return FALSE;
  CREATESTRUCT cs;
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = LONG(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.lpCreateParams = param;
  // An override may change any field or refuse the creation; the call below reads its values back
  // from cs. The default class is filled in afterwards, only if the name is still null.
  if (!PreCreateWindow(cs))
    return FALSE;
  if (!cs.lpszClass)
    cs.lpszClass = DefaultClassName();
  // The hook binds the object while CreateWindowExA is still running, so it can hear messages sent
  // during creation. It is cleared right after, so that later windows are not offered to this
  // object.
  ui_set_create_hook(&CWnd::AttachOnCreate, this);
  HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
    cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  ui_set_create_hook(nullptr, nullptr);
  // Uses the local handle, not a member: a failed creation may already have run PostNcDestroy,
  // which may delete this object.
  return hwnd ? TRUE : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
  UINT id, LPVOID param)
{
  // Edges become a size: left 10, right 110 gives a width of 100. A child window's id travels in
  // the menu parameter.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
    parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(std::uintptr_t(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow()
{
  if (!m_hWnd)
    return FALSE;
  return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  LRESULT result = 0;
  // FALSE from OnWndMsg means unhandled, so the default procedure runs and supplies the result.
  if (!OnWndMsg(message, wParam, lParam, &result))
    result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam))
      return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!OnNotify(wParam, lParam, &r))
      return FALSE;
    *result = r;
    return TRUE;
  }
  UINT lookup = message;
  UINT ctlColor = 0;
  HWND child = nullptr;
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    lookup = WM_CTLCOLOR;
    // The WM_CTLCOLOR... messages share one map entry and are told apart by this offset:
    // WM_CTLCOLORSTATIC, 0x0138 - 0x0132, gives 6.
    ctlColor = message - WM_CTLCOLORMSGBOX;
    child = reinterpret_cast<HWND>(lParam);
  } else if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam) {
    // A scroll message with a null lParam comes from the window's own scroll bar, so there is no
    // child to ask.
    child = reinterpret_cast<HWND>(lParam);
  } else if (message == WM_DRAWITEM && lParam) {
    // By the item's window: owner-drawn controls need no id of their own.
    child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
  } else if (message == WM_DRAWITEM || message == WM_MEASUREITEM) {
    // WM_MEASUREITEM carries a control id and no window handle; an id of 0 means a menu.
    child = wParam ? ::GetDlgItem(m_hWnd, int(wParam)) : nullptr;
  }
  // A control's own notifications go back to it first.
  if (child && child != m_hWnd && ReflectLastMsg(child, &r)) {
    *result = r;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), lookup, 0, 0);
  if (!e)
    return FALSE;
  r = 0;
  // A handler that returns FALSE passes the message on to default handling.
  if (!e->pfn(this, message, wParam, lParam, &ctlColor, &r))
    return FALSE;
  *result = r;
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  // For a subclassed control the default is the control's own procedure, which gives it its
  // behaviour.
  if (m_pfnSuper)
    return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Replays the message as it arrived: changes a handler made to its own parameters have no effect
// here.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

const MSG* CWnd::GetCurrentMessage() const { return &t_current; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
  // The low word is the id and the high word the notification code: 0x000103E8 is id 1000 with
  // code 1.
  const UINT id = LOWORD(DWORD(wParam));
  UINT code = HIWORD(DWORD(wParam));
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control) {
    if (ReflectLastMsg(control))
      return TRUE; // the control handled its own notification
  } else {
    // Replaces the high word, which is 1 for an accelerator, so menu items and accelerators reach
    // the same handler.
    code = CN_COMMAND; // menus and accelerators
  }
  return OnCmdMsg(id, int(code), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header)
    return FALSE;
  if (header->hwndFrom && ReflectLastMsg(header->hwndFrom, result))
    return TRUE;
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY, header->code, UINT(header->idFrom));
  if (!e)
    return FALSE;
  // The handler's return value decides: FALSE lets default handling follow.
  return e->pfn(this, WM_NOTIFY, 0, lParam, header, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  LRESULT r = 0;
  const AFX_MSGMAP_ENTRY* e = nullptr;
  void* extra = nullptr;
  UINT ctlColor = 0;
  if (message == WM_COMMAND) {
    // Reflected entries are offset by WM_REFLECT_BASE, which keeps a control's handlers for its
    // own notifications apart from those for its children's.
    e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_COMMAND, HIWORD(DWORD(wParam)), 0);
  } else if (message == WM_NOTIFY) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
      return FALSE;
    extra = header;
    e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, header->code, 0);
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    ctlColor = message - WM_CTLCOLORMSGBOX;
    extra = &ctlColor;
    e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
  } else {
    e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + message, 0, 0);
  }
  if (!e || !e->pfn(this, message, wParam, lParam, extra, &r))
    return FALSE;
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && !r)
    return FALSE; // no brush: the parent decides
  // result may be null when the caller needs just the handled flag, as in OnCommand.
  if (result)
    *result = r;
  return TRUE;
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result)
{
  CWnd* wnd = FromHandlePermanent(child);
  if (!wnd)
    return FALSE;
  // Passes on the message in t_current, so this works only while that message is being handled.
  // Children without a permanent object are left to the parent.
  return wnd->OnChildNotify(t_current.message, t_current.wParam, t_current.lParam, result);
}

void CWnd::OnNcDestroy()
{
  // Default handling comes first, while m_hWnd and m_pfnSuper are still set, so the control's own
  // procedure sees the message too.
  Default();
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    ::PostQuitMessage(0); // the main window is gone: the application ends
  }
  if (m_pfnSuper)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  Detach();
  // Must stay the last step: no member may be touched after it.
  PostNcDestroy(); // may delete this
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
  const DWORD style = GetStyle();
  // Bits in both remove and add end up set. An unchanged style returns FALSE and skips the
  // SetWindowPos call.
  const DWORD next = (style & ~remove) | add;
  if (next == style)
    return FALSE;
  ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, LONG_PTR(next));
  if (swpFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
  const DWORD style = GetExStyle();
  const DWORD next = (style & ~remove) | add;
  if (next == style)
    return FALSE;
  ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, LONG_PTR(next));
  if (swpFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

std::string CWnd::GetWindowText() const
{
  const int n = GetWindowTextLength();
  // One extra character leaves room for the terminator; the text is then cut to the length really
  // copied.
  std::string s(std::size_t(n) + 1, '\0');
  const int got = ::GetWindowTextA(m_hWnd, s.data(), n + 1);
  s.resize(std::size_t(got));
  return s;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
  // A null font makes the control use the system font. The control does not own the font, which
  // must outlive its use there.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }

void CWnd::ClientToScreen(LPRECT r) const
{
  // The client origin in screen coordinates is the offset for the whole rectangle: with the origin
  // at (100, 50), left 10 becomes 110 and top 10 becomes 60.
  POINT o {};
  ::ClientToScreen(m_hWnd, &o);
  ::OffsetRect(r, o.x, o.y);
}

void CWnd::ScreenToClient(LPRECT r) const
{
  POINT o {};
  ::ClientToScreen(m_hWnd, &o);
  ::OffsetRect(r, -o.x, -o.y);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
  // A null insertAfter equals HWND_TOP, so the window is raised unless flags has SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep)
{
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    ::SendMessageA(c, message, wParam, lParam);
    // The message may have destroyed the child, so it is checked before going deeper. FromHandle
    // makes a temporary object for an unbound child.
    if (deep && ::IsWindow(c))
      FromHandle(c)->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

// Pair this and GetWindowDC with ReleaseDC on the same window; a null context is ignored there.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

// The framework's own handlers: a window object always hears WM_NCDESTROY.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()
