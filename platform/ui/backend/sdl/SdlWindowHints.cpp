// What a window's style allows, told to the X11 window manager: the Motif hints, which every
// common window manager reads, name the decorations (title, border, resize handles, the boxes)
// and the functions (move, resize, minimise, maximise, close) of a window. SDL2 sets only
// "decorated or not" there; the window's style says more.

#include "platform/ui/backend/sdl/SdlWindowHints.h"

#include <cstring>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

// The Motif hints' fields and bits (five 32-bit items: flags, functions, decorations, input
// mode, status).
enum : unsigned long { kHintFunctions = 1ul << 0, kHintDecorations = 1ul << 1 };
enum : unsigned long {
  kFuncResize = 1ul << 1,
  kFuncMove = 1ul << 2,
  kFuncMinimize = 1ul << 3,
  kFuncMaximize = 1ul << 4,
  kFuncClose = 1ul << 5,
};
enum : unsigned long {
  kDecorBorder = 1ul << 1,
  kDecorResizeHandles = 1ul << 2,
  kDecorTitle = 1ul << 3,
  kDecorMenu = 1ul << 4,
  kDecorMinimize = 1ul << 5,
  kDecorMaximize = 1ul << 6,
};

#if defined(SDL_VIDEO_DRIVER_X11)
// The X11 display and window of an SDL window; false for none, or under another video driver.
bool X11Of(SDL_Window* window, Display*& display, Window& x)
{
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  display = info.info.x11.display;
  x = info.info.x11.window;
  return true;
}

// Reads the 32-bit items of a window's property of the type (at most count) into items, none when
// the window has no such property; false when the server refused the read.
bool Property(Display* display, Window window, const char* name, Atom type, long count, std::vector<long>& items)
{
  items.clear();
  const Atom property = XInternAtom(display, name, True);
  if (property == None)
    return true; // no window has a property of a name the server has never heard
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, count, False, type, &actual, &format, &n, &after, &data) != Success)
    return false;
  if (data && actual == type && format == 32) {
    const long* v = reinterpret_cast<const long*>(data); // format 32 items come as longs
    items.assign(v, v + n);
  }
  if (data)
    XFree(data);
  return true;
}
#endif

} // namespace

UiFrameHints ui_frame_hints(DWORD style)
{
  UiFrameHints h;
  if ((style & WS_CAPTION) != WS_CAPTION)
    return h; // no decorations at all: SDL2 makes the window borderless
  const bool sysMenu = (style & WS_SYSMENU) != 0, sizable = (style & WS_THICKFRAME) != 0;
  h.decorated = true;
  h.resize = sizable;
  // The boxes come with the system menu, as on the desktop the program was written for.
  h.minimize = sysMenu && (style & WS_MINIMIZEBOX);
  h.maximize = sysMenu && (style & WS_MAXIMIZEBOX);
  h.close = sysMenu;
  return h;
}

void ui_set_frame_hints(SDL_Window* window, DWORD style)
{
#if defined(SDL_VIDEO_DRIVER_X11)
  const UiFrameHints h = ui_frame_hints(style);
  if (!window || !h.decorated)
    return;
  Display* display = nullptr;
  Window x = None;
  if (!X11Of(window, display, x))
    return;
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  if (atom == None)
    return;
  unsigned long functions = kFuncMove, decorations = kDecorBorder | kDecorTitle;
  if (h.resize) {
    functions |= kFuncResize;
    decorations |= kDecorResizeHandles;
  }
  if (h.minimize) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  if (h.maximize) {
    functions |= kFuncMaximize;
    decorations |= kDecorMaximize;
  }
  if (h.close) {
    functions |= kFuncClose;
    decorations |= kDecorMenu;
  }
  // Format 32 properties are passed as longs.
  long hints[5] = { long(kHintFunctions | kHintDecorations), long(functions), long(decorations), 0, 0 };
  XChangeProperty(display, x, atom, atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
#else
  (void)window;
  (void)style;
#endif
}

void ui_set_window_title(SDL_Window* window, const char* utf8)
{
  if (!window || !utf8)
    return;
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  Window x = None;
  if (X11Of(window, display, x)) {
    // Both names are written here: SDL2 converts the title through the C library's locale and,
    // for a letter the locale's character sets lack, keeps the old _NET_WM_NAME (and loses the
    // text it converted).
    char* list[] = { const_cast<char*>(utf8) };
    XTextProperty text {};
    // WM_NAME, for window managers that read only that: a letter it cannot hold becomes the
    // default character.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) >= Success && text.value)
      XSetWMName(display, x, &text);
    if (text.value)
      XFree(text.value);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    if (name != None && utf8String != None)
      XChangeProperty(display, x, name, utf8String, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8),
                      int(std::strlen(utf8)));
    XFlush(display);
    return;
  }
#endif
  SDL_SetWindowTitle(window, utf8);
}

bool ui_desktop_window_state(SDL_Window* window, UiDesktopState& state)
{
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  Window x = None;
  if (!X11Of(window, display, x))
    return false;
  std::vector<long> atoms;
  if (!Property(display, x, "_NET_WM_STATE", XA_ATOM, 64, atoms))
    return false;
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  const Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  state = UiDesktopState {};
  bool v = false, h = false;
  for (const long item : atoms) {
    const Atom atom = Atom(item);
    v = v || atom == vert;
    h = h || atom == horz;
    state.minimized = state.minimized || atom == hidden;
    state.fullscreen = state.fullscreen || atom == full;
  }
  state.maximized = v && h;
  return true;
#else
  (void)window;
  (void)state;
  return false;
#endif
}

void ui_set_transient_for(SDL_Window* window, SDL_Window* owner)
{
  if (owner) {
    SDL_SetWindowModalFor(window, owner);
    return;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  Window x = None;
  if (!X11Of(window, display, x))
    return;
  XDeleteProperty(display, x, XA_WM_TRANSIENT_FOR);
  XFlush(display);
#endif
}

void ui_stack_above(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  Window x = None;
  if (!X11Of(window, display, x))
    return;
  XRaiseWindow(display, x);
  XFlush(display);
#else
  (void)window;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

bool ReadFrameExtents(Display* display, Window window, RECT& margins)
{
  std::vector<long> v; // left, right, top, bottom
  if (!Property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, v) || v.size() != 4)
    return false;
  margins = RECT { LONG(v[0]), LONG(v[2]), LONG(v[1]), LONG(v[3]) };
  return true;
}

bool HasWindowManager(Display* display)
{
  std::vector<long> check;
  return Property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, check) && !check.empty();
}

} // namespace
#endif

bool ui_desktop_frame_extents(SDL_Window* window, bool ask, RECT& margins)
{
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  Window x = None;
  if (!X11Of(window, display, x))
    return false;
  if (ReadFrameExtents(display, x, margins))
    return true;
  if (!ask || !HasWindowManager(display))
    return false;
  // _NET_REQUEST_FRAME_EXTENTS: the window manager sets the property on the unframed window.
  XEvent request {};
  request.xclient.type = ClientMessage;
  request.xclient.window = x;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  constexpr int kPolls = 40, kPollMs = 5; // at most 0.2 s
  for (int i = 0; i < kPolls; ++i) {
    if (ReadFrameExtents(display, x, margins))
      return true;
    SDL_Delay(kPollMs);
  }
  return false;
#else
  (void)window;
  (void)ask;
  (void)margins;
  return false;
#endif
}
