/*
 * Declares a Win32-style windowing interface: opaque handles, message and style constants, plain
 * structs and free functions, with a few inline helpers that pack message parameters or forward to
 * the A-suffixed functions. Control runs in a loop: a WNDCLASSA names a window procedure,
 * RegisterClassA makes the class known, and CreateWindowExA creates windows of it. GetMessageA or
 * PeekMessageA then fills a MSG, which TranslateMessage and DispatchMessageA pass on towards that
 * procedure, and DefWindowProcA takes what the procedure does not handle. A class has to be
 * registered before a window of it is created.
 */
#pragma once
// The window interface the system was written against: window classes and the window tree,
// per-thread message queues, timers, painting, input messages, cursor and key state,
// monitors and display modes. Windows belong to the thread that created them; other threads
// may only post (PostMessage, PostThreadMessage) and read handles (IsWindow).
//
// Handles are never reused, so a stale window handle is refused (FALSE, 0 or null).
// Behind the calls sits one backend (UiBackend.h): real windows through SDL2, or the headless
// backend in which windows live in memory and tests inject input through the same path.

#include "platform/base/Win32Types.h"
#include "platform/gdi/WinGdi.h"

// The handle structs are only declared here, so code using this header can hold and compare the
// pointers but not look inside. Each tag gives a separate pointer type, so passing an HMENU where
// an HWND is expected does not compile. HCURSOR and HICON share one type, as do HMODULE and
// HINSTANCE, and the compiler cannot tell those apart.
struct HWND__;
struct HMENU__;
struct HICON__;
struct HMONITOR__;
struct HINSTANCE__;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HICON;
using HMONITOR = HMONITOR__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using ATOM = WORD;
using LONG_PTR = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, LPRECT, LPARAM);
using LPCTSTR = LPCSTR;

// These are marker values for the insertAfter argument of SetWindowPos, not windows, and must not
// be dereferenced. They are inline const rather than constexpr because a reinterpret_cast is not
// allowed in a constant expression. HWND_TOP equals the null handle, so a null insertAfter means
// the top of the order, not "leave the order alone"; that needs SWP_NOZORDER.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
// Passed as the parent in CreateWindowExA, this asks for a message-only window, which receives
// messages but is never shown.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);

constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return WPARAM(MAKELONG(low, high)); }
// The WORD parameters drop the upper bits of a coordinate, and GET_X_LPARAM and GET_Y_LPARAM bring
// the sign back. For x = -10 and y = 20 the packed low 32 bits are 0x0014FFF6.
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return LPARAM(MAKELONG(low, high)); }
// The cast through int16_t extends the sign, which plain LOWORD would lose. With 0x0014FFF6 the
// low word 0xFFF6 becomes -10 instead of 65526. Negative values do occur, for example on a monitor
// left of the primary one or while the mouse is captured outside the window.
constexpr int GET_X_LPARAM(LPARAM l) { return int(std::int16_t(LOWORD(DWORD(l)))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return int(std::int16_t(HIWORD(DWORD(l)))); }
// The wheel movement is a signed high word. For a wParam of 0xFF880008 this gives 0xFF88 = -120,
// one notch backwards, while GET_KEYSTATE_WPARAM gives 0x0008, which is MK_CONTROL.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return short(HIWORD(DWORD(w))); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(DWORD(w)); }
// One wheel notch. Finer wheels may report less than this at a time, so add the deltas up before
// dividing; dividing each one alone would round small movements to 0.
constexpr int WHEEL_DELTA = 120;
// Carries a 16-bit id in a string pointer argument. The result is a number in pointer form, so
// test it with IS_INTRESOURCE before reading it as text.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(std::uintptr_t(id)); }
#define MAKEINTRESOURCE(id) MAKEINTRESOURCEA(WORD(id))
// An id made by MAKEINTRESOURCEA has nothing above bit 15: 32512 is 0x7F00, and shifting it right
// by 16 leaves 0. A null pointer also gives true, so a caller that treats null differently must
// check for it first.
constexpr bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

struct MSG {
  // Null for messages posted to the thread with PostThreadMessageA. Those have no window procedure
  // to go to, so the message loop has to handle them before dispatching.
  HWND hwnd { nullptr };
  UINT message { 0 };
  WPARAM wParam { 0 };
  LPARAM lParam { 0 };
  DWORD time { 0 };
  // The cursor position in screen coordinates, unlike the client coordinates that lParam carries
  // in client-area mouse messages.
  POINT pt {};
};
using LPMSG = MSG*;

// The header of every WM_NOTIFY notification.
struct NMHDR {
  HWND hwndFrom { nullptr };
  UINT_PTR idFrom { 0 };
  UINT code { 0 };
};

struct WNDCLASSA {
  UINT style { 0 };
  WNDPROC lpfnWndProc { nullptr };
  int cbClsExtra { 0 };
  // Extra bytes reserved for each window of the class, reached through GetWindowLongPtrA with
  // offsets from 0 upwards. cbClsExtra is reserved once for the class instead.
  int cbWndExtra { 0 };
  HINSTANCE hInstance { nullptr };
  HICON hIcon { nullptr };
  HCURSOR hCursor { nullptr };
  HBRUSH hbrBackground { nullptr };
  LPCSTR lpszMenuName { nullptr };
  LPCSTR lpszClassName { nullptr };
};
using WNDCLASS = WNDCLASSA;

struct CREATESTRUCTA {
  // The param argument of CreateWindowExA. A window procedure can read it during WM_NCCREATE or
  // WM_CREATE, where lParam points to this struct, usually to attach an object to the window.
  LPVOID lpCreateParams { nullptr };
  HINSTANCE hInstance { nullptr };
  HMENU hMenu { nullptr };
  HWND hwndParent { nullptr };
  // Size and position are stored in the reverse of the argument order of CreateWindowExA. An
  // initialiser written by position must follow cy, cx, y, x.
  int cy { 0 };
  int cx { 0 };
  int y { 0 };
  int x { 0 };
  LONG style { 0 };
  LPCSTR lpszName { nullptr };
  LPCSTR lpszClass { nullptr };
  DWORD dwExStyle { 0 };
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCT = CREATESTRUCTA*;

struct MINMAXINFO {
  POINT ptReserved {};
  POINT ptMaxSize {};
  POINT ptMaxPosition {};
  // The smallest and largest sizes the user can drag the window to. ptMaxSize and ptMaxPosition
  // describe the maximised window instead.
  POINT ptMinTrackSize {};
  POINT ptMaxTrackSize {};
};

struct WINDOWPOS {
  HWND hwnd { nullptr };
  HWND hwndInsertAfter { nullptr };
  int x { 0 };
  int y { 0 };
  int cx { 0 };
  int cy { 0 };
  // SWP_ bits that say which of the other fields count. With SWP_NOMOVE set, for instance, x and y
  // carry no request.
  UINT flags { 0 };
};

struct PAINTSTRUCT {
  // Valid only between BeginPaint and EndPaint. Pass the same struct to both.
  HDC hdc { nullptr };
  BOOL fErase { FALSE };
  RECT rcPaint {};
  BOOL fRestore { FALSE };
  BOOL fIncUpdate { FALSE };
  BYTE rgbReserved[32] {};
};

struct TRACKMOUSEEVENT {
  // Names the struct's own size, so a default-constructed request already has it. Assigning raw
  // zeroed memory over the struct would lose it.
  DWORD cbSize { sizeof(TRACKMOUSEEVENT) };
  DWORD dwFlags { 0 };
  HWND hwndTrack { nullptr };
  DWORD dwHoverTime { 0 };
};

struct WINDOWPLACEMENT {
  UINT length { sizeof(WINDOWPLACEMENT) };
  UINT flags { 0 };
  UINT showCmd { 0 };
  POINT ptMinPosition {};
  POINT ptMaxPosition {};
  // The rectangle of the restored window, kept even while the window is minimised or maximised.
  // Saving this instead of GetWindowRect preserves the normal size.
  RECT rcNormalPosition {};
};

constexpr int CCHDEVICENAME = 32;
struct MONITORINFO {
  DWORD cbSize { sizeof(MONITORINFO) };
  RECT rcMonitor {};
  RECT rcWork {};
  DWORD dwFlags { 0 };
};
struct MONITORINFOEXA : MONITORINFO {
  // The base initialiser has already stored sizeof(MONITORINFO), so the constructor body has to
  // overwrite it. With 32-bit DWORD and LONG that changes 40 to 72, the extra 32 bytes being
  // szDevice. GetMonitorInfoA takes a MONITORINFO pointer, and cbSize is what tells it that the
  // longer struct was passed.
  MONITORINFOEXA() { cbSize = sizeof(MONITORINFOEXA); }
  CHAR szDevice[CCHDEVICENAME] {};
};
constexpr DWORD MONITORINFOF_PRIMARY = 1;
// What the MonitorFrom functions give when nothing matches. Only MONITOR_DEFAULTTONULL asks for
// null in that case, so its callers must check the result.
enum : DWORD { MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2 };

struct DEVMODEA {
  CHAR dmDeviceName[CCHDEVICENAME] {};
  WORD dmSpecVersion { 0 };
  WORD dmDriverVersion { 0 };
  WORD dmSize { sizeof(DEVMODEA) };
  WORD dmDriverExtra { 0 };
  // DM_ bits naming the members that hold a value. A request for a size and colour depth sets
  // DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, which is 0x1C0000.
  DWORD dmFields { 0 };
  POINT dmPosition {};
  DWORD dmDisplayOrientation { 0 };
  DWORD dmBitsPerPel { 0 };
  DWORD dmPelsWidth { 0 };
  DWORD dmPelsHeight { 0 };
  DWORD dmDisplayFlags { 0 };
  DWORD dmDisplayFrequency { 0 };
};
using DEVMODE = DEVMODEA;
enum : DWORD { DM_POSITION = 0x20, DM_BITSPERPEL = 0x40000, DM_PELSWIDTH = 0x80000, DM_PELSHEIGHT = 0x100000, DM_DISPLAYFREQUENCY = 0x400000 };
// Goes in the modeNumber argument of EnumDisplaySettingsA in place of an index. Ordinary modes are
// counted from 0, so these values at the top of the DWORD range stay clear of them.
constexpr DWORD ENUM_CURRENT_SETTINGS = DWORD(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = DWORD(-2);
enum : DWORD { CDS_UPDATEREGISTRY = 0x1, CDS_TEST = 0x2, CDS_FULLSCREEN = 0x4 };
// Success is 0 and DISP_CHANGE_RESTART is positive, so compare with DISP_CHANGE_SUCCESSFUL; using
// the result as a boolean would reverse its meaning.
enum : LONG { DISP_CHANGE_SUCCESSFUL = 0, DISP_CHANGE_RESTART = 1, DISP_CHANGE_FAILED = -1, DISP_CHANGE_BADMODE = -2, DISP_CHANGE_BADPARAM = -5 };

// Messages.
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETREDRAW = 0x000B,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SYSCOLORCHANGE = 0x0015,
  WM_SHOWWINDOW = 0x0018,
  WM_ACTIVATEAPP = 0x001C,
  WM_CANCELMODE = 0x001F,
  WM_SETCURSOR = 0x0020,
  WM_MOUSEACTIVATE = 0x0021,
  WM_GETMINMAXINFO = 0x0024,
  WM_DRAWITEM = 0x002B,
  WM_MEASUREITEM = 0x002C,
  WM_SETFONT = 0x0030,
  WM_GETFONT = 0x0031,
  WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_NOTIFY = 0x004E,
  WM_CONTEXTMENU = 0x007B,
  WM_GETICON = 0x007F,
  WM_SETICON = 0x0080,
  WM_NCCREATE = 0x0081,
  WM_NCDESTROY = 0x0082,
  WM_NCCALCSIZE = 0x0083,
  WM_NCHITTEST = 0x0084,
  WM_NCPAINT = 0x0085,
  WM_NCACTIVATE = 0x0086,
  WM_GETDLGCODE = 0x0087,
  // The non-client mouse messages lie 0x160 below their client counterparts: WM_LBUTTONDOWN 0x0201
  // - 0x160 = 0x00A1. Their wParam holds an HT code rather than MK_ bits, and their lParam is in
  // screen coordinates.
  WM_NCMOUSEMOVE = 0x00A0,
  WM_NCLBUTTONDOWN = 0x00A1,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCLBUTTONDBLCLK = 0x00A3,
  WM_NCRBUTTONDOWN = 0x00A4,
  WM_NCRBUTTONUP = 0x00A5,
  WM_NCMBUTTONDOWN = 0x00A7,
  WM_NCMBUTTONUP = 0x00A8,
  // Bounds for a message filter, not a message of its own: it shares its value with WM_KEYDOWN.
  // WM_KEYFIRST to WM_KEYLAST selects keyboard messages, just as WM_MOUSEFIRST to WM_MOUSELAST
  // selects client mouse messages.
  WM_KEYFIRST = 0x0100,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_KEYLAST = 0x0109,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_INITMENU = 0x0116,
  WM_INITMENUPOPUP = 0x0117,
  WM_MENUSELECT = 0x011F,
  WM_ENTERIDLE = 0x0121,
  WM_CTLCOLORMSGBOX = 0x0132,
  WM_CTLCOLOREDIT = 0x0133,
  WM_CTLCOLORLISTBOX = 0x0134,
  WM_CTLCOLORBTN = 0x0135,
  WM_CTLCOLORDLG = 0x0136,
  WM_CTLCOLORSCROLLBAR = 0x0137,
  WM_CTLCOLORSTATIC = 0x0138,
  WM_MOUSEFIRST = 0x0200,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSELAST = 0x020A,
  WM_PARENTNOTIFY = 0x0210,
  WM_ENTERMENULOOP = 0x0211,
  WM_EXITMENULOOP = 0x0212,
  WM_SIZING = 0x0214,
  WM_CAPTURECHANGED = 0x0215,
  WM_MOVING = 0x0216,
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_DROPFILES = 0x0233,
  WM_MOUSEHOVER = 0x02A1,
  WM_MOUSELEAVE = 0x02A3,
  WM_CUT = 0x0300,
  WM_COPY = 0x0301,
  WM_PASTE = 0x0302,
  WM_CLEAR = 0x0303,
  WM_UNDO = 0x0304,
  // Private messages of a window class start here and run up to 0x7FFF. Application-wide ones
  // start at WM_APP, which keeps them clear of messages that controls define for themselves.
  WM_USER = 0x0400,
  WM_APP = 0x8000,
};

// Window styles.
enum : DWORD {
  WS_OVERLAPPED = 0x00000000,
  // Shares its bit with WS_MAXIMIZEBOX, as WS_GROUP does with WS_MINIMIZEBOX. The bit means a tab
  // stop or group on a control and a caption button on a top-level window, so know the kind of
  // window before testing it.
  WS_TABSTOP = 0x00010000,
  WS_MAXIMIZEBOX = 0x00010000,
  WS_GROUP = 0x00020000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_THICKFRAME = 0x00040000,
  WS_SIZEBOX = WS_THICKFRAME,
  WS_SYSMENU = 0x00080000,
  WS_HSCROLL = 0x00100000,
  WS_VSCROLL = 0x00200000,
  WS_DLGFRAME = 0x00400000,
  WS_BORDER = 0x00800000,
  // Two bits together, WS_BORDER | WS_DLGFRAME. Test it with (style & WS_CAPTION) == WS_CAPTION,
  // because a plain non-zero test also succeeds for a window with only a border.
  WS_CAPTION = 0x00C00000,
  WS_MAXIMIZE = 0x01000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_DISABLED = 0x08000000,
  WS_VISIBLE = 0x10000000,
  WS_MINIMIZE = 0x20000000,
  WS_CHILD = 0x40000000,
  WS_POPUP = 0x80000000,
  // Comes to 0x00CF0000. WS_OVERLAPPED adds nothing because it is 0, which also means it cannot be
  // tested for as a bit.
  WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
  WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU,
  WS_CHILDWINDOW = WS_CHILD,
};
enum : DWORD {
  WS_EX_DLGMODALFRAME = 0x00000001,
  WS_EX_NOPARENTNOTIFY = 0x00000004,
  WS_EX_TOPMOST = 0x00000008,
  WS_EX_ACCEPTFILES = 0x00000010,
  WS_EX_TRANSPARENT = 0x00000020,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_WINDOWEDGE = 0x00000100,
  WS_EX_CLIENTEDGE = 0x00000200,
  WS_EX_CONTEXTHELP = 0x00000400,
  WS_EX_CONTROLPARENT = 0x00010000,
  WS_EX_STATICEDGE = 0x00020000,
  WS_EX_APPWINDOW = 0x00040000,
  WS_EX_NOACTIVATE = 0x08000000,
};
// Class styles.
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_OWNDC = 0x0020, CS_CLASSDC = 0x0040, CS_PARENTDC = 0x0080, CS_NOCLOSE = 0x0200, CS_SAVEBITS = 0x0800, CS_GLOBALCLASS = 0x4000 };
// The cast gives the smallest 32-bit int, -2147483648, a value no real coordinate or size would
// use.
constexpr int CW_USEDEFAULT = int(0x80000000);

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10 };
// SetWindowPos flags.
enum : UINT {
  // Most of these switch off part of SetWindowPos, so flags of 0 move, resize and restack the
  // window all at once. To have only the frame recalculated, combine SWP_NOSIZE, SWP_NOMOVE,
  // SWP_NOZORDER and SWP_FRAMECHANGED, which gives 0x27.
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
  SWP_NOCOPYBITS = 0x0100,
  SWP_NOOWNERZORDER = 0x0200,
  SWP_NOSENDCHANGING = 0x0400,
};
// WM_SIZE kinds, WM_ACTIVATE states.
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// Typed as WORD because the state is only the low word of the WM_ACTIVATE wParam. The high word
// tells whether the window is minimised, so apply LOWORD before comparing.
enum : WORD { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// GetWindowLong indices.
enum : int { GWL_WNDPROC = -4, GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWL_ID = -12, GWLP_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_USERDATA = -21, GWLP_USERDATA = -21 };
// These indices belong to GetClassLongPtrA. They overlap the window indices in number:
// GCLP_HCURSOR and GWLP_ID are both -12, so the wrong function would read something else without a
// compile error.
enum : int { GCL_STYLE = -26, GCLP_HCURSOR = -12, GCLP_HBRBACKGROUND = -10, GCLP_HICON = -14 };
// GetWindow relations.
enum : UINT { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };
enum : UINT { GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3 };
// Non-client hit-test codes.
enum : int {
  HTERROR = -2,
  HTTRANSPARENT = -1,
  HTNOWHERE = 0,
  HTCLIENT = 1,
  HTCAPTION = 2,
  HTSYSMENU = 3,
  HTMINBUTTON = 8,
  HTMAXBUTTON = 9,
  // The eight sizing edges and corners run without a gap from 10 to 17, so one range check finds a
  // sizing border.
  HTLEFT = 10,
  HTRIGHT = 11,
  HTTOP = 12,
  HTTOPLEFT = 13,
  HTTOPRIGHT = 14,
  HTBOTTOM = 15,
  HTBOTTOMLEFT = 16,
  HTBOTTOMRIGHT = 17,
  HTBORDER = 18,
  HTCLOSE = 20,
};
// Mouse key state bits of mouse messages.
enum : WPARAM { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010 };
// TME_CANCEL is combined with the kind of tracking to stop, for example TME_CANCEL | TME_LEAVE.
enum : DWORD { TME_HOVER = 0x1, TME_LEAVE = 0x2, TME_CANCEL = 0x80000000 };
// PeekMessage flags and queue status bits.
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002 };
enum : DWORD {
  QS_KEY = 0x0001,
  QS_MOUSEMOVE = 0x0002,
  QS_MOUSEBUTTON = 0x0004,
  QS_POSTMESSAGE = 0x0008,
  QS_TIMER = 0x0010,
  QS_PAINT = 0x0020,
  QS_SENDMESSAGE = 0x0040,
  QS_HOTKEY = 0x0080,
  QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON,
  QS_INPUT = QS_MOUSE | QS_KEY,
  // Comes to 0xBF, every kind above except QS_SENDMESSAGE. A wait that should also wake for
  // messages sent by other threads needs QS_ALLINPUT, 0xFF.
  QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY,
  QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE,
};
// Redraw flags.
enum : UINT {
  // The flags come in opposing pairs, such as RDW_INVALIDATE with RDW_VALIDATE. RDW_ERASE takes
  // effect only together with RDW_INVALIDATE.
  RDW_INVALIDATE = 0x0001,
  RDW_INTERNALPAINT = 0x0002,
  RDW_ERASE = 0x0004,
  RDW_VALIDATE = 0x0008,
  RDW_NOINTERNALPAINT = 0x0010,
  RDW_NOERASE = 0x0020,
  RDW_NOCHILDREN = 0x0040,
  RDW_ALLCHILDREN = 0x0080,
  RDW_UPDATENOW = 0x0100,
  RDW_ERASENOW = 0x0200,
  RDW_FRAME = 0x0400,
  RDW_NOFRAME = 0x0800,
};
// System commands.
enum : WPARAM { SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120 };
// Icons of WM_SETICON.
enum : WPARAM { ICON_SMALL = 0, ICON_BIG = 1 };
// System metrics.
enum : int {
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CXVSCROLL = 2,
  SM_CYHSCROLL = 3,
  SM_CYCAPTION = 4,
  SM_CXBORDER = 5,
  SM_CYBORDER = 6,
  SM_CXDLGFRAME = 7,
  SM_CYDLGFRAME = 8,
  SM_CXICON = 11,
  SM_CYICON = 12,
  SM_CXCURSOR = 13,
  SM_CYCURSOR = 14,
  SM_CYMENU = 15,
  SM_CXFULLSCREEN = 16,
  SM_CYFULLSCREEN = 17,
  SM_MOUSEPRESENT = 19,
  SM_CXMIN = 28,
  SM_CYMIN = 29,
  SM_CXSIZE = 30,
  SM_CYSIZE = 31,
  SM_CXFRAME = 32,
  SM_CYFRAME = 33,
  SM_CXMINTRACK = 34,
  SM_CYMINTRACK = 35,
  SM_CXDOUBLECLK = 36,
  SM_CYDOUBLECLK = 37,
  SM_SWAPBUTTON = 23,
  SM_CXEDGE = 45,
  SM_CYEDGE = 46,
  SM_CXSMICON = 49,
  SM_CYSMICON = 50,
  SM_CXMAXTRACK = 59,
  SM_CYMAXTRACK = 60,
  SM_CXMAXIMIZED = 61,
  SM_CYMAXIMIZED = 62,
  SM_CXDRAG = 68,
  SM_CYDRAG = 69,
  // The left and top of the rectangle around all monitors. They can be negative, so 0 is not a
  // sign of failure here.
  SM_XVIRTUALSCREEN = 76,
  SM_YVIRTUALSCREEN = 77,
  SM_CXVIRTUALSCREEN = 78,
  SM_CYVIRTUALSCREEN = 79,
  SM_CMONITORS = 80,
  SM_CXSIZEFRAME = SM_CXFRAME,
  SM_CYSIZEFRAME = SM_CYFRAME,
};
enum : UINT { SPI_GETWORKAREA = 0x0030 };
// Virtual keys.
enum : int {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_CANCEL = 0x03,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  // Only the ends of the keypad digits are named; the others lie between, so keypad 5 is
  // VK_NUMPAD0 + 5 = 0x65. Letters and the main digits have no names because their codes are the
  // ASCII values of 'A' to 'Z' and '0' to '9'.
  VK_NUMPAD0 = 0x60,
  VK_NUMPAD9 = 0x69,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F2 = 0x71,
  VK_F3 = 0x72,
  VK_F4 = 0x73,
  VK_F5 = 0x74,
  VK_F6 = 0x75,
  VK_F7 = 0x76,
  VK_F8 = 0x77,
  VK_F9 = 0x78,
  VK_F10 = 0x79,
  VK_F11 = 0x7A,
  VK_F12 = 0x7B,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  // The left and right codes are for key-state queries. Keyboard messages carry the general
  // VK_SHIFT, VK_CONTROL or VK_MENU in wParam.
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA,
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,
  VK_OEM_3 = 0xC0,
  VK_OEM_4 = 0xDB,
  VK_OEM_5 = 0xDC,
  VK_OEM_6 = 0xDD,
  VK_OEM_7 = 0xDE,
};
// Predefined cursors and icons (LoadCursor, LoadIcon with a null instance).
enum : WORD {
  IDC_ARROW_ID = 32512,
  IDC_IBEAM_ID = 32513,
  IDC_WAIT_ID = 32514,
  IDC_CROSS_ID = 32515,
  IDC_SIZENWSE_ID = 32642,
  IDC_SIZENESW_ID = 32643,
  IDC_SIZEWE_ID = 32644,
  IDC_SIZENS_ID = 32645,
  IDC_SIZEALL_ID = 32646,
  IDC_NO_ID = 32648,
  IDC_HAND_ID = 32649,
  IDC_APPSTARTING_ID = 32650,
  // Icons and cursors reuse the same numbers: 32512 is also IDC_ARROW_ID. The choice of LoadIconA
  // or LoadCursorA decides which one is meant.
  IDI_APPLICATION_ID = 32512,
  IDI_ERROR_ID = 32513,
  IDI_QUESTION_ID = 32514,
  IDI_WARNING_ID = 32515,
  IDI_INFORMATION_ID = 32516,
};
// Turns the numeric id into the pointer form that LoadCursorA takes as a name. Use the _ID
// constant where a plain number is needed, such as a case label.
#define IDC_ARROW MAKEINTRESOURCEA(IDC_ARROW_ID)
#define IDC_IBEAM MAKEINTRESOURCEA(IDC_IBEAM_ID)
#define IDC_WAIT MAKEINTRESOURCEA(IDC_WAIT_ID)
#define IDC_CROSS MAKEINTRESOURCEA(IDC_CROSS_ID)
#define IDC_SIZENWSE MAKEINTRESOURCEA(IDC_SIZENWSE_ID)
#define IDC_SIZENESW MAKEINTRESOURCEA(IDC_SIZENESW_ID)
#define IDC_SIZEWE MAKEINTRESOURCEA(IDC_SIZEWE_ID)
#define IDC_SIZENS MAKEINTRESOURCEA(IDC_SIZENS_ID)
#define IDC_SIZEALL MAKEINTRESOURCEA(IDC_SIZEALL_ID)
#define IDC_NO MAKEINTRESOURCEA(IDC_NO_ID)
#define IDC_HAND MAKEINTRESOURCEA(IDC_HAND_ID)
#define IDC_APPSTARTING MAKEINTRESOURCEA(IDC_APPSTARTING_ID)
#define IDI_APPLICATION MAKEINTRESOURCEA(IDI_APPLICATION_ID)

// ---- classes and windows
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc);
int GetClassNameA(HWND hwnd, LPSTR name, int size);
// The menuOrId argument has two meanings: a menu for a top-level window, or for a WS_CHILD window
// its control id cast to HMENU, which GetDlgItem and GetDlgCtrlID work with. Messages such as
// WM_CREATE reach the window procedure before this call returns, so the procedure cannot yet rely
// on a variable that is to receive the result.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
  int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Gives back the previous value. When replacing GWLP_WNDPROC, keep that value and pass unhandled
// messages to it through CallWindowProcA, or the window loses its earlier behaviour.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
// Converts the value to LONG, which suits styles and ids. Where LONG is narrower than a pointer, a
// window procedure or an object pointer would be cut short, so use GetWindowLongPtrA for those.
inline LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }
inline LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtrA(hwnd, index, value)); }
std::uintptr_t GetClassLongPtrA(HWND hwnd, int index);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR text, int size);
// The length leaves out the terminating null, so a buffer for GetWindowTextA needs one more
// character.
int GetWindowTextLengthA(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- geometry, visibility, state
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// A null window stands for the screen. Passing a RECT as two points converts both corners in one
// call.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Grows a wanted client rectangle in place to the window rectangle around it. The menu argument is
// separate because a menu bar is not part of the style bits.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);
// Each request is used up when its message arrives, so ask again after WM_MOUSELEAVE or
// WM_MOUSEHOVER to get another.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL LockWindowUpdate(HWND hwnd);

// ---- messages
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// A filter of 0 to 0 lets every message through. Unlike GetMessageA this does not wait, and its
// result only says whether a message was found, so a loop built on it must look for WM_QUIT
// itself.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Only requests the end: GetMessageA returns 0 when it reaches the resulting WM_QUIT, and the exit
// code is in that message's wParam.
void PostQuitMessage(int exitCode);
BOOL WaitMessage();
DWORD GetQueueStatus(UINT flags);
LONG GetMessageTime();
DWORD GetMessagePos();
// Waits for handles (platform/base/Handles.h) or for input to the calling thread's queue of the
// kinds in wakeMask; WAIT_OBJECT_0 + count when the queue has such input.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
// The names without the A suffix are inline functions rather than macros, so a class can have its
// own method called SendMessage without the preprocessor renaming it.
inline LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageA(hwnd, message, wParam, lParam); }
inline BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return PostMessageA(hwnd, message, wParam, lParam); }
inline BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) { return PeekMessageA(msg, hwnd, filterMin, filterMax, removeFlags); }
inline BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) { return GetMessageA(msg, hwnd, filterMin, filterMax); }
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageA(msg); }
inline LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, message, wParam, lParam); }

// ---- timers
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
constexpr UINT USER_TIMER_MINIMUM = 10;

// ---- painting
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// Call this only while handling WM_PAINT. It also validates the update region; a handler that
// skips it and does not call ValidateRect would keep getting WM_PAINT.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
// Pairs with GetDC and GetWindowDC. A context from BeginPaint goes back through EndPaint instead.
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip);

// ---- input state, cursor
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT milliseconds);
// Changes a counter instead of a switch, and the cursor is visible while the count is 0 or more.
// Hiding twice therefore takes two calls with TRUE to undo.
int ShowCursor(BOOL show);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL DestroyIcon(HICON icon);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) { return LoadCursorA(instance, name); }
inline HICON LoadIcon(HINSTANCE instance, LPCSTR name) { return LoadIconA(instance, name); }

// ---- screen, monitors, display modes
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
// A null dc and a null clip cover all monitors. The callback returns TRUE to go on and FALSE to
// stop early.
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND hwnd, DWORD flags, LPVOID param);
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
void MessageBeep(UINT type);
