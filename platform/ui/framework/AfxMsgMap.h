/*
 * Builds static tables that turn a raw window message into a typed member call. The ON_ macros
 * expand to braced entries that end in a comma, so a map lists them without separators, and BEGIN
 * and END supply the functions and arrays around them. CCmdTarget::FindEntry picks an entry by
 * message, code and id, and its thunk then runs on the object, delivering any answer through the
 * result pointer. What extra points to depends on the kind of entry, so the caller of a thunk and
 * the macro that wrote it must agree on it.
 */
#pragma once
// Message maps of the framework classes. A class declares DECLARE_MESSAGE_MAP() and lists its
// handlers between BEGIN_MESSAGE_MAP(Class, Base) and END_MESSAGE_MAP(); each entry holds the
// message, notification code and command id range it answers, and a thunk that unpacks the
// message parameters and calls the handler of the class that listed it. Lookup walks from the
// most derived class's map to its bases.
//
// Entries are plain data: further ON_... macros (controls, menus) are written the same way.

#include "platform/gdi/CPoint.h"
#include "platform/ui/core/WinUser.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;
class CScrollBar;
class CMenu;

// Internal message numbers of the maps: every WM_CTLCOLOR... message is looked up as
// WM_CTLCOLOR, and notifications reflected to the control that sent them as WM_REFLECT_BASE +
// the message.
constexpr UINT WM_CTLCOLOR = 0x0019;
// WM_COMMAND (0x0111) is reflected as 0xBD11. The shifted number cannot match an ordinary
// WM_COMMAND entry, and FindEntry applies no id test to it.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
// Codes of command entries: a menu or accelerator command, and the update of its user interface.
constexpr UINT CN_COMMAND = 0;
// OnCmdMsg takes its code as an int, so this travels as -1 and becomes 0xFFFFFFFF again when cast
// back to UINT for the comparison.
constexpr UINT CN_UPDATE_COMMAND_UI = UINT(-1);
constexpr UINT CN_NOTIFY = 0xFFFF0000u | WM_NOTIFY; // code word of WM_NOTIFY entries

// Calls the handler; true when the entry handled the message (extra carries a CCmdUI* for
// update entries and an NMHDR* for notifications).
using AfxThunk = BOOL (*)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, void* extra, LRESULT* result);

// One row of a map. The fields are filled by position in the macros, so their order must not
// change.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  // Both ends of the id range are inclusive, and a single id is stored twice. FindEntry reads them
  // only for WM_COMMAND and WM_NOTIFY; other entries leave them 0.
  UINT nID;
  UINT nLastID;
  // A null thunk marks the end of the table, so a real entry must have one.
  AfxThunk pfn;
};

struct AFX_MSGMAP {
  // A function rather than a pointer to the base's map, so that no map depends on another being
  // initialized first. Null at the root ends the walk.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  // No length is stored; the scan runs until an entry with a null pfn.
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// With these lookups the thunks can pass wrapper pointers while the classes are only forward
// declared here.
CWnd* afx_wnd_from_handle(HWND hwnd);
CDC* afx_dc_from_handle(HDC dc);
CMenu* afx_menu_from_handle(HMENU menu);

// Leaves the class in a protected section, so members declared after it need their own access
// specifier. The override requires a class derived from CCmdTarget.
#define DECLARE_MESSAGE_MAP()                                                                                       \
protected:                                                                                                          \
  static const AFX_MSGMAP* GetThisMessageMap();                                                                     \
  const AFX_MSGMAP* GetMessageMap() const override;

// The static function names this class's own map, while the virtual one finds the map of the
// object's real class. Thunks are written inside this member function, which lets them call
// protected and private handlers and gives them the ThisClass alias they cast to.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                 \
  const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                   \
  {                                                                                                                 \
    using ThisClass = theClass;                                                                                     \
    using TheBaseClass = baseClass;                                                                                 \
    static const AFX_MSGMAP_ENTRY entries[] = {

// Appends the null entry that stops FindEntry, then closes the array. Naming the wrong base in
// BEGIN_MESSAGE_MAP would make the walk skip the handlers of the classes in between.
#define END_MESSAGE_MAP()                                                                                           \
  { 0, 0, 0, 0, nullptr }                                                                                           \
  }                                                                                                                 \
  ;                                                                                                                 \
  static const AFX_MSGMAP map = { &TheBaseClass::GetThisMessageMap, &entries[0] };                                  \
  return &map;                                                                                                      \
  }

// The thunk of an entry: `call` is a statement using t (ThisClass*), w, l, extra and r.
#define AFX_THUNK(call)                                                                                             \
  [](CCmdTarget* target, UINT, WPARAM w, LPARAM l, void* extra, LRESULT* r) -> BOOL {                               \
    ThisClass* t = static_cast<ThisClass*>(target);                                                                 \
    (void)w;                                                                                                        \
    (void)l;                                                                                                        \
    (void)extra;                                                                                                    \
    (void)r;                                                                                                        \
    call;                                                                                                           \
    return TRUE;                                                                                                    \
  }

// The words are taken as signed, since a point can lie left of or above the origin: a low word of
// 0xFFF6 gives x = -10, not 65526.
#define AFX_PT(l) CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l))
#define AFX_WND(h) afx_wnd_from_handle(reinterpret_cast<HWND>(h))

// The handler's return value becomes the message result; by the Win32 rule, -1 from it makes
// window creation fail.
#define ON_WM_CREATE() { WM_CREATE, 0, 0, 0, AFX_THUNK(*r = t->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l))) },
#define ON_WM_DESTROY() { WM_DESTROY, 0, 0, 0, AFX_THUNK(t->OnDestroy()) },
#define ON_WM_NCDESTROY() { WM_NCDESTROY, 0, 0, 0, AFX_THUNK(t->OnNcDestroy()) },
#define ON_WM_CLOSE() { WM_CLOSE, 0, 0, 0, AFX_THUNK(t->OnClose()) },
#define ON_WM_PAINT() { WM_PAINT, 0, 0, 0, AFX_THUNK(t->OnPaint()) },
#define ON_WM_NCPAINT() { WM_NCPAINT, 0, 0, 0, AFX_THUNK(t->OnNcPaint()) },
#define ON_WM_ERASEBKGND() { WM_ERASEBKGND, 0, 0, 0, AFX_THUNK(*r = t->OnEraseBkgnd(afx_dc_from_handle(reinterpret_cast<HDC>(w)))) },
// Width and height are unsigned words: lParam 0x01E00280 gives 640 by 480. OnMove reads the same
// layout as signed, because a position may be negative.
#define ON_WM_SIZE() { WM_SIZE, 0, 0, 0, AFX_THUNK(t->OnSize(UINT(w), LOWORD(DWORD(l)), HIWORD(DWORD(l)))) },
#define ON_WM_MOVE() { WM_MOVE, 0, 0, 0, AFX_THUNK(t->OnMove(GET_X_LPARAM(l), GET_Y_LPARAM(l))) },
#define ON_WM_TIMER() { WM_TIMER, 0, 0, 0, AFX_THUNK(t->OnTimer(UINT_PTR(w))) },
#define ON_WM_SHOWWINDOW() { WM_SHOWWINDOW, 0, 0, 0, AFX_THUNK(t->OnShowWindow(BOOL(w), UINT(l))) },
#define ON_WM_ENABLE() { WM_ENABLE, 0, 0, 0, AFX_THUNK(t->OnEnable(BOOL(w))) },
// The handler receives the sender's own structure and answers by changing it in place, so there is
// no result to store.
#define ON_WM_GETMINMAXINFO() { WM_GETMINMAXINFO, 0, 0, 0, AFX_THUNK(t->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l))) },
// The point is in screen coordinates, unlike that of the client mouse messages. The returned hit
// code goes into the result.
#define ON_WM_NCHITTEST() { WM_NCHITTEST, 0, 0, 0, AFX_THUNK(*r = t->OnNcHitTest(AFX_PT(l))) },
#define ON_WM_NCLBUTTONDOWN() { WM_NCLBUTTONDOWN, 0, 0, 0, AFX_THUNK(t->OnNcLButtonDown(UINT(w), AFX_PT(l))) },
// The low word of wParam is the activation state and the high word the minimized flag; the window
// passed between them is the other one involved in the change.
#define ON_WM_ACTIVATE() { WM_ACTIVATE, 0, 0, 0, AFX_THUNK(t->OnActivate(LOWORD(DWORD(w)), AFX_WND(l), HIWORD(DWORD(w)))) },
// The structure can still be edited here to alter the move; in OnWindowPosChanged it only reports
// what happened.
#define ON_WM_WINDOWPOSCHANGING() { WM_WINDOWPOSCHANGING, 0, 0, 0, AFX_THUNK(t->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(l))) },
#define ON_WM_WINDOWPOSCHANGED() { WM_WINDOWPOSCHANGED, 0, 0, 0, AFX_THUNK(t->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(l))) },
#define ON_WM_SETFOCUS() { WM_SETFOCUS, 0, 0, 0, AFX_THUNK(t->OnSetFocus(AFX_WND(w))) },
#define ON_WM_KILLFOCUS() { WM_KILLFOCUS, 0, 0, 0, AFX_THUNK(t->OnKillFocus(AFX_WND(w))) },
#define ON_WM_CAPTURECHANGED() { WM_CAPTURECHANGED, 0, 0, 0, AFX_THUNK(t->OnCaptureChanged(AFX_WND(l))) },
// The thunk reports the message as handled whatever OnSetCursor returns; the handler's answer
// travels only in the result.
#define ON_WM_SETCURSOR() { WM_SETCURSOR, 0, 0, 0, AFX_THUNK(*r = t->OnSetCursor(AFX_WND(w), LOWORD(DWORD(l)), HIWORD(DWORD(l)))) },
#define ON_WM_MOUSEACTIVATE() { WM_MOUSEACTIVATE, 0, 0, 0, AFX_THUNK(*r = t->OnMouseActivate(AFX_WND(w), LOWORD(DWORD(l)), HIWORD(DWORD(l)))) },
// The point is in screen coordinates. A menu asked for from the keyboard arrives with lParam -1,
// which unpacks to (-1, -1).
#define ON_WM_CONTEXTMENU() { WM_CONTEXTMENU, 0, 0, 0, AFX_THUNK(t->OnContextMenu(AFX_WND(w), AFX_PT(l))) },
// wParam is the HDROP of platform/ui/core/DropFiles.h; the handler frees it with DragFinish.
#define ON_WM_DROPFILES() { WM_DROPFILES, 0, 0, 0, AFX_THUNK(t->OnDropFiles(reinterpret_cast<HDROP>(w))) },
// Windows uses the low four bits of wParam itself, so a handler should mask with 0xFFF0 before
// comparing it with an SC_ code.
#define ON_WM_SYSCOMMAND() { WM_SYSCOMMAND, 0, 0, 0, AFX_THUNK(t->OnSysCommand(UINT(w), l)) },
#define ON_WM_GETDLGCODE() { WM_GETDLGCODE, 0, 0, 0, AFX_THUNK(*r = t->OnGetDlgCode()) },
// All the control colour messages share one number here, so the kind of control has to come
// through extra, which must point to a UINT. The returned brush handle becomes the result.
#define ON_WM_CTLCOLOR() { WM_CTLCOLOR, 0, 0, 0, AFX_THUNK(*r = reinterpret_cast<LRESULT>(t->OnCtlColor(afx_dc_from_handle(reinterpret_cast<HDC>(w)), AFX_WND(l), *static_cast<UINT*>(extra)))) },
#define ON_WM_INITMENUPOPUP() { WM_INITMENUPOPUP, 0, 0, 0, AFX_THUNK(t->OnInitMenuPopup(afx_menu_from_handle(reinterpret_cast<HMENU>(w)), UINT(LOWORD(DWORD(l))), BOOL(HIWORD(DWORD(l))))) },
// The position has only 16 bits, so it tops out at 65535. CScrollBar is an incomplete type here,
// hence reinterpret_cast, which leaves the address unadjusted.
#define ON_WM_HSCROLL() { WM_HSCROLL, 0, 0, 0, AFX_THUNK(t->OnHScroll(LOWORD(DWORD(w)), HIWORD(DWORD(w)), reinterpret_cast<CScrollBar*>(AFX_WND(l)))) },
#define ON_WM_VSCROLL() { WM_VSCROLL, 0, 0, 0, AFX_THUNK(t->OnVScroll(LOWORD(DWORD(w)), HIWORD(DWORD(w)), reinterpret_cast<CScrollBar*>(AFX_WND(l)))) },

// For handlers that take the key flags and a point and return nothing; the result is left as the
// caller set it.
#define AFX_MOUSE_ENTRY(msg, fn) { msg, 0, 0, 0, AFX_THUNK(t->fn(UINT(w), AFX_PT(l))) },
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_MBUTTONDBLCLK, OnMButtonDblClk)
// Unlike the button messages, the wheel carries a point in screen coordinates. The delta is
// signed, negative when the wheel turns towards the user.
#define ON_WM_MOUSEWHEEL() { WM_MOUSEWHEEL, 0, 0, 0, AFX_THUNK(*r = t->OnMouseWheel(GET_KEYSTATE_WPARAM(w), GET_WHEEL_DELTA_WPARAM(w), AFX_PT(l))) },
#define ON_WM_MOUSELEAVE() { WM_MOUSELEAVE, 0, 0, 0, AFX_THUNK(t->OnMouseLeave()) },

// Splits lParam into repeat count and flags: 0x401E0001 gives a count of 1 and flags 0x401E, where
// 0x4000 says the key was already down.
#define AFX_KEY_ENTRY(msg, fn) { msg, 0, 0, 0, AFX_THUNK(t->fn(UINT(w), LOWORD(DWORD(l)), HIWORD(DWORD(l)))) },
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSCHAR() AFX_KEY_ENTRY(WM_SYSCHAR, OnSysChar)

// Passes both parameters on unpacked; fn must return a value that converts to LRESULT.
#define ON_MESSAGE(message, fn) { message, 0, 0, 0, AFX_THUNK(*r = t->fn(w, l)) },
#define ON_COMMAND(id, fn) { WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AFX_THUNK(t->fn()) },
// One handler serves every id from first to last, so it is given the id through extra, which
// OnCmdMsg points at its own copy. With 100 to 103, command 102 calls fn(102).
#define ON_COMMAND_RANGE(first, last, fn) { WM_COMMAND, CN_COMMAND, UINT(first), UINT(last), AFX_THUNK(t->fn(*static_cast<UINT*>(extra))) },
// Here extra is the CCmdUI passed to OnCmdMsg, and the handler sets the command's state on it.
#define ON_UPDATE_COMMAND_UI(id, fn) { WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(id), UINT(id), AFX_THUNK(t->fn(static_cast<CCmdUI*>(extra))) },
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) { WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(first), UINT(last), AFX_THUNK(t->fn(static_cast<CCmdUI*>(extra))) },
// A notification code of a child control with the given id.
#define ON_CONTROL(code, id, fn) { WM_COMMAND, UINT(code), UINT(id), UINT(id), AFX_THUNK(t->fn()) },
// Code 0 equals CN_COMMAND, so a button click and a menu command with the same id find the same
// entry.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(0, id, fn)
// A notification the control handles itself, reflected back to it by its parent.
#define ON_CONTROL_REFLECT(code, fn) { WM_REFLECT_BASE + WM_COMMAND, UINT(code), 0, 0, AFX_THUNK(t->fn()) },
// The handler's own BOOL replaces the fixed TRUE of AFX_THUNK, so returning FALSE reports the
// notification as not handled.
#define ON_CONTROL_REFLECT_EX(code, fn) { WM_REFLECT_BASE + WM_COMMAND, UINT(code), 0, 0, [](CCmdTarget* target, UINT, WPARAM, LPARAM, void*, LRESULT*) -> BOOL { return static_cast<ThisClass*>(target)->fn(); } },
// Notification codes are often negative, and the cast makes them comparable: -2 is stored as
// 0xFFFFFFFE. The handler writes the result through r itself.
#define ON_NOTIFY(code, id, fn) { WM_NOTIFY, UINT(code), UINT(id), UINT(id), AFX_THUNK(t->fn(static_cast<NMHDR*>(extra), r)) },
#define ON_NOTIFY_REFLECT(code, fn) { WM_REFLECT_BASE + WM_NOTIFY, UINT(code), 0, 0, AFX_THUNK(t->fn(static_cast<NMHDR*>(extra), r)) },
// The control is the target itself, so CtlColor gets no window argument, only the device context
// and the kind read from extra.
#define ON_WM_CTLCOLOR_REFLECT() { WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, AFX_THUNK(*r = reinterpret_cast<LRESULT>(t->CtlColor(afx_dc_from_handle(reinterpret_cast<HDC>(w)), *static_cast<UINT*>(extra)))) },
