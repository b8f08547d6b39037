// Menus: the menu objects behind HMENU, menu resources, the menu bar of top-level windows and
// the tracking of pop-up menus (a pop-up window per open menu level, a message loop that owns
// the mouse and the keyboard until an item is chosen or the menu is dismissed).

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/core/UiCtl.h"
#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiRestingPointer.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinMenu.h"

namespace {

int MenuBarHeight() { return ui_scale(20); }
int ItemHeight() { return ui_scale(20); }
int SeparatorHeight() { return ui_scale(7); }
int TextIndent() { return ui_scale(24); } // room for the check mark
int ShortcutGap() { return ui_scale(24); }
int BarItemPadding() { return ui_scale(8); }
int ScrollArrowHeight() { return ui_scale(16); }
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollRepeatMs = 100;
constexpr int kWheelItems = 3; // the items a notch of the wheel scrolls a menu
constexpr int HTMENU_CODE = 5;
constexpr UINT MSGF_MENU = 2;
constexpr UINT kPopupClassStyle = CS_SAVEBITS;
constexpr const char* kPopupClass = "#32768";

struct MenuItem {
  UINT flags { 0 };
  UINT id { 0 };
  HMENU sub { nullptr };
  std::string text;
};

struct Menu {
  bool popup { false };
  std::vector<MenuItem> items;
};

// UI thread only; guarded by ui_lock so that the layer's hooks may read it.
std::map<HMENU, std::unique_ptr<Menu>>& Menus()
{
  static std::map<HMENU, std::unique_ptr<Menu>> menus;
  return menus;
}
std::map<HWND, HMENU>& Bars()
{
  static std::map<HWND, HMENU> bars;
  return bars;
}
std::map<HWND, HMENU>& SystemMenus()
{
  static std::map<HWND, HMENU> menus;
  return menus;
}
std::uintptr_t g_nextMenu = 0x30000;
bool g_endMenu = false; // EndMenu asked the tracking loop to stop

Menu* MenuOf(HMENU h)
{
  UiGuard lock(ui_lock());
  auto it = Menus().find(h);
  return it == Menus().end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup)
{
  UiGuard lock(ui_lock());
  g_nextMenu += 0x10;
  HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  Menus()[h] = std::move(m);
  return h;
}

// The item at a position or with a command id (searching sub-menus); its menu in owner.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr, int* index = nullptr)
{
  Menu* m = MenuOf(menu);
  if (!m)
    return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size())
      return nullptr;
    if (owner)
      *owner = m;
    if (index)
      *index = int(item);
    return &m->items[item];
  }
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner)
        *owner = m;
      if (index)
        *index = int(i);
      return &it;
    }
    if (it.sub)
      if (MenuItem* found = FindItem(it.sub, item, flags, owner, index))
        return found;
  }
  return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
  MenuItem it;
  it.flags = flags & ~UINT(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP)
    it.sub = reinterpret_cast<HMENU>(idOrPopup);
  else
    it.id = UINT(idOrPopup);
  if (!(flags & MF_SEPARATOR) && text)
    it.text = text;
  return it;
}

HMENU BuildFromTemplate(const UiMenuItem* items, int count, bool popup)
{
  HMENU menu = NewMenu(popup);
  for (int i = 0; i < count; ++i) {
    const UiMenuItem& t = items[i];
    if (!t.text) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else if (t.popup && t.popupCount > 0) {
      HMENU sub = BuildFromTemplate(t.popup, t.popupCount, true);
      AppendMenuA(menu, MF_POPUP | (t.flags & ~UINT(MF_POPUP)), reinterpret_cast<UINT_PTR>(sub), t.text);
    } else {
      AppendMenuA(menu, MF_STRING | t.flags, t.id, t.text);
    }
  }
  return menu;
}

std::string Label(const std::string& text) { return ui_strip_prefix(text.substr(0, text.find('\t'))); }
std::string Shortcut(const std::string& text)
{
  const std::size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

HFONT MenuFont() { return ui_dialog_font("Tahoma", 8); }

int TextWidth(const std::string& s)
{
  if (s.empty())
    return 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  SIZE size {};
  GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

// A menu text in the menu font, grey when disabled; its mnemonic is underlined with the
// keyboard cues and hidden without them.
void MenuText(HDC dc, const std::string& text, RECT r, UINT format, bool enabled, bool cues)
{
  HGDIOBJ old = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  if (!enabled)
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), int(text.size()), &r, format | (cues ? 0u : UINT(DT_HIDEPREFIX)));
  SelectObject(dc, old);
}

// ---- pop-up menu windows

// A menu taller than the work area shows as many items as fit between two scroll arrows, one at
// each end; first is the item at the top of that view.
struct PopupLevel {
  HMENU menu { nullptr };
  HWND window { nullptr };
  int hot { -1 };
  bool scrolls { false };
  int first { 0 };
  int arrow { 0 }; // the scroll arrow the mouse rests on: -1 the upper, 1 the lower, 0 none
};

// A pop-up opened from a title of the menu bar: how its loop ended tells the bar's loop what
// comes next.
struct BarLink {
  enum class End { Chosen, Back, Left, Right, Switch, Dismiss };
  HWND hwnd { nullptr }; // the window of the menu bar
  int index { -1 };      // the title whose pop-up this is
  End end { End::Dismiss };
  int switchTo { -1 };   // End::Switch: the title the mouse went to
};

struct Tracking {
  HWND owner { nullptr };
  UINT flags { 0 };
  std::vector<PopupLevel> levels;
  bool done { false };
  UINT chosen { 0 };
  BarLink* bar { nullptr }; // set for a pop-up of the menu bar
  bool leave { false };     // the pop-up closes for the bar's loop (bar->end says why)
  int exitKey { 0 };        // Alt or F10 went down in the menu: its release leaves the menu
  bool cues { false };      // the mnemonics are underlined: the keyboard works the menu
  UiRestingPointer pointer; // only a pointer that moves changes the highlight
};
Tracking* g_tracking = nullptr; // the tracking of this thread's menu loop (one at a time)
bool g_barActive = false;      // the menu bar of a window is in menu mode (RunBar)
bool g_barCues = false;        // its titles show their mnemonics (the keyboard works the bar)

int RowHeight(const MenuItem& it) { return (it.flags & MF_SEPARATOR) ? SeparatorHeight() : ItemHeight(); }

// The part of a level's client area that shows items: all of it but the frame and, when the
// level scrolls, the arrows.
RECT ItemView(const PopupLevel& l, int width, int height)
{
  const int arrows = l.scrolls ? ScrollArrowHeight() : 0;
  return RECT { 1, 1 + arrows, width - 1, std::max(1 + arrows, height - 1 - arrows) };
}

// The rows of a level's items in its client area (those scrolled off lie outside its view).
std::vector<RECT> ItemRects(const PopupLevel& l, int width)
{
  std::vector<RECT> rects;
  Menu* m = MenuOf(l.menu);
  if (!m)
    return rects;
  int y = 1 + (l.scrolls ? ScrollArrowHeight() : 0);
  for (int i = 0; i < l.first && i < int(m->items.size()); ++i)
    y -= RowHeight(m->items[std::size_t(i)]);
  for (const MenuItem& it : m->items) {
    rects.push_back(RECT { 1, y, width - 1, y + RowHeight(it) });
    y += RowHeight(it);
  }
  return rects;
}

SIZE PopupSize(HMENU menu)
{
  Menu* m = MenuOf(menu);
  int width = 80, height = 2, shortcut = 0;
  if (m)
    for (const MenuItem& it : m->items) {
      height += RowHeight(it);
      width = std::max(width, TextIndent() + TextWidth(Label(it.text)) + TextIndent());
      shortcut = std::max(shortcut, TextWidth(Shortcut(it.text)));
    }
  if (shortcut)
    width += shortcut + ShortcutGap();
  return SIZE { width, height };
}

// The largest first item that still fills the view: below it the last item would rise above
// the view's bottom.
int LastFirst(const PopupLevel& l, int viewHeight)
{
  Menu* m = MenuOf(l.menu);
  if (!m || !l.scrolls)
    return 0;
  int first = int(m->items.size()), below = 0;
  while (first > 0 && below + RowHeight(m->items[std::size_t(first - 1)]) <= viewHeight)
    below += RowHeight(m->items[std::size_t(--first)]);
  return first;
}

// Scrolls a level so that first is its top item (within the limits); true when it moved.
bool ScrollTo(PopupLevel& l, int first)
{
  RECT c;
  if (!l.scrolls || !GetClientRect(l.window, &c))
    return false;
  const RECT view = ItemView(l, c.right, c.bottom);
  first = std::clamp(first, 0, LastFirst(l, view.bottom - view.top));
  if (first == l.first)
    return false;
  l.first = first;
  InvalidateRect(l.window, nullptr, FALSE);
  return true;
}

// Scrolls a level as little as needed for the item to show whole.
void ScrollIntoView(PopupLevel& l, int item)
{
  RECT c;
  if (!l.scrolls || item < 0 || !GetClientRect(l.window, &c))
    return;
  const RECT view = ItemView(l, c.right, c.bottom);
  const std::vector<RECT> rects = ItemRects(l, c.right);
  if (item >= int(rects.size()))
    return;
  if (rects[std::size_t(item)].top < view.top) {
    ScrollTo(l, item);
    return;
  }
  int first = l.first;
  for (int bottom = rects[std::size_t(item)].bottom; bottom > view.bottom && first < item; ++first)
    bottom -= rects[std::size_t(first)].bottom - rects[std::size_t(first)].top;
  ScrollTo(l, first);
}

void PaintPopup(HWND hwnd, const PopupLevel& l, bool cues)
{
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  ui_fill(dc, c, COLOR_MENU);
  ui_frame(dc, c, COLOR_BTNSHADOW);
  Menu* m = MenuOf(l.menu);
  const RECT view = ItemView(l, c.right, c.bottom);
  if (l.scrolls && m) {
    // Each arrow is grey once its end of the menu shows.
    const bool up = l.first > 0, down = l.first < LastFirst(l, view.bottom - view.top);
    ui_arrow(dc, RECT { view.left, c.top + 1, view.right, view.top }, 0, GetSysColor(up ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
    ui_arrow(dc, RECT { view.left, view.bottom, view.right, c.bottom - 1 }, 1, GetSysColor(down ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
  }
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
  const std::vector<RECT> rects = ItemRects(l, c.right);
  for (std::size_t i = 0; m && i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    RECT r = rects[i];
    if (r.bottom <= view.top || r.top >= view.bottom)
      continue;
    if (it.flags & MF_SEPARATOR) {
      RECT line { r.left + 4, r.top + SeparatorHeight() / 2, r.right - 4, r.top + SeparatorHeight() / 2 + 1 };
      ui_fill(dc, line, COLOR_BTNSHADOW);
      continue;
    }
    const bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    if (int(i) == l.hot) {
      ui_fill(dc, r, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    }
    const COLORREF textColor = GetTextColor(dc);
    if (it.flags & MF_CHECKED) {
      RECT box { r.left, r.top, r.left + TextIndent(), r.bottom };
      ui_check_mark(dc, box, grey ? GetSysColor(COLOR_GRAYTEXT) : textColor);
    }
    RECT t { r.left + TextIndent(), r.top, r.right - TextIndent() / 2, r.bottom };
    MenuText(dc, it.text.substr(0, it.text.find('\t')), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, !grey, cues);
    SetTextColor(dc, textColor);
    ui_text(dc, MenuFont(), Shortcut(it.text), t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, !grey);
    if (it.flags & MF_POPUP) {
      RECT arrow { r.right - TextIndent() / 2 - 2, r.top, r.right - 2, r.bottom };
      ui_arrow(dc, arrow, 3, grey ? GetSysColor(COLOR_GRAYTEXT) : textColor);
    }
  }
  RestoreDC(dc, saved);
  EndPaint(hwnd, &ps);
}

PopupLevel* LevelOf(HWND hwnd)
{
  if (g_tracking)
    for (PopupLevel& l : g_tracking->levels)
      if (l.window == hwnd)
        return &l;
  return nullptr;
}

LRESULT PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_PAINT:
    if (PopupLevel* l = LevelOf(hwnd)) {
      PaintPopup(hwnd, *l, g_tracking->cues);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  case WM_TIMER:
    // While the mouse rests on a scroll arrow the menu scrolls on, an item at a time.
    if (wParam == kScrollTimer) {
      PopupLevel* l = LevelOf(hwnd);
      if (!l || !l->arrow || !ScrollTo(*l, l->first + l->arrow))
        KillTimer(hwnd, kScrollTimer);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  case WM_ERASEBKGND:
    return 1;
  case WM_MOUSEACTIVATE:
    return 3; // MA_NOACTIVATE
  default:
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void RegisterPopupClass()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  WNDCLASSA wc;
  wc.style = kPopupClassStyle;
  wc.lpfnWndProc = &PopupProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  RegisterClassA(&wc);
}

void OpenLevel(Tracking& t, HMENU menu, int x, int y, int index, bool alignRight)
{
  if (!(t.flags & TPM_NONOTIFY) && t.owner)
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(WORD(index), 0));
  SIZE size = PopupSize(menu);
  MONITORINFO mi;
  GetMonitorInfoA(MonitorFromPoint(POINT { x, y }, MONITOR_DEFAULTTONEAREST), &mi);
  // Taller than the work area: as tall as the work area, and the items scroll.
  const bool scrolls = size.cy > mi.rcWork.bottom - mi.rcWork.top;
  if (scrolls)
    size.cy = mi.rcWork.bottom - mi.rcWork.top;
  if (alignRight)
    x -= size.cx;
  x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - size.cx));
  y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - size.cy));
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, "", WS_POPUP, x, y, size.cx, size.cy,
    t.owner, nullptr, nullptr, nullptr);
  PopupLevel level;
  level.menu = menu;
  level.window = w;
  level.scrolls = scrolls;
  t.levels.push_back(level);
  if (w)
    ShowWindow(w, SW_SHOWNA);
}

void CloseLevelsAbove(Tracking& t, std::size_t keep)
{
  while (t.levels.size() > keep) {
    if (t.levels.back().window)
      DestroyWindow(t.levels.back().window);
    t.levels.pop_back();
  }
}

// The item shown highlighted; the keyboard's item scrolls into view, the mouse's is under the
// mouse already.
void SetHot(Tracking& t, std::size_t level, int hot, bool reveal = true)
{
  PopupLevel& l = t.levels[level];
  if (reveal)
    ScrollIntoView(l, hot);
  if (l.hot == hot)
    return;
  l.hot = hot;
  InvalidateRect(l.window, nullptr, FALSE);
}

// The scroll arrow under the mouse of a level (-1, 1, or 0 for none); resting on one scrolls
// the level at once and then on a timer.
void SetArrow(PopupLevel& l, int arrow)
{
  if (l.arrow == arrow)
    return;
  l.arrow = arrow;
  if (arrow && ScrollTo(l, l.first + arrow))
    SetTimer(l.window, kScrollTimer, kScrollRepeatMs, nullptr);
  else
    KillTimer(l.window, kScrollTimer);
}

// The mouse rests on the arrow of a level (0 on none of any level).
void RestOnArrow(Tracking& t, std::size_t level, int arrow)
{
  for (std::size_t i = 0; i < t.levels.size(); ++i)
    SetArrow(t.levels[i], i == level ? arrow : 0);
}

// The keyboard works the menu: the mnemonics show from now on.
void ShowCues(Tracking& t)
{
  if (t.cues)
    return;
  t.cues = true;
  for (const PopupLevel& l : t.levels)
    InvalidateRect(l.window, nullptr, FALSE);
  if (t.bar && !g_barCues) {
    g_barCues = true;
    RedrawWindow(t.bar->hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
  }
}

// Whether the message that led to a menu came from the keyboard.
bool FromKeyboard(const MSG& msg)
{
  return msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP ||
         msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
}

bool Selectable(const MenuItem& it) { return !(it.flags & MF_SEPARATOR); }
bool Enabled(const MenuItem& it) { return !(it.flags & (MF_GRAYED | MF_DISABLED)); }

// Opens the sub-menu of the hot item of a level, or chooses the item.
void Activate(Tracking& t, std::size_t level)
{
  PopupLevel& l = t.levels[level];
  Menu* m = MenuOf(l.menu);
  if (!m || l.hot < 0 || l.hot >= int(m->items.size()))
    return;
  const MenuItem& it = m->items[std::size_t(l.hot)];
  if (!Enabled(it) || !Selectable(it))
    return;
  if (it.flags & MF_POPUP) {
    CloseLevelsAbove(t, level + 1);
    RECT wr;
    GetWindowRect(l.window, &wr);
    const std::vector<RECT> rects = ItemRects(l, wr.right - wr.left);
    OpenLevel(t, it.sub, wr.right - 2, wr.top + rects[std::size_t(l.hot)].top - 1, l.hot, false);
    if (t.levels.size() > level + 1)
      SetHot(t, level + 1, 0);
    return;
  }
  t.chosen = it.id;
  t.done = true;
}

// The level and item under a screen point; false when outside every level. An arrow of a
// scrolling level is no item (item -1, arrow -1 or 1).
bool HitItem(Tracking& t, POINT screen, std::size_t& level, int& item, int* arrow = nullptr)
{
  for (std::size_t i = t.levels.size(); i-- > 0;) {
    RECT wr;
    if (!GetWindowRect(t.levels[i].window, &wr) || !PtInRect(&wr, screen))
      continue;
    level = i;
    item = -1;
    const POINT local { screen.x - wr.left, screen.y - wr.top };
    const RECT view = ItemView(t.levels[i], wr.right - wr.left, wr.bottom - wr.top);
    if (arrow)
      *arrow = !t.levels[i].scrolls ? 0 : local.y < view.top ? -1 : local.y >= view.bottom ? 1 : 0;
    if (!PtInRect(&view, local))
      return true;
    const std::vector<RECT> rects = ItemRects(t.levels[i], wr.right - wr.left);
    for (std::size_t k = 0; k < rects.size(); ++k)
      if (PtInRect(&rects[k], local))
        item = int(k);
    return true;
  }
  return false;
}

void Leave(Tracking& t, BarLink::End end, int switchTo = -1)
{
  t.bar->end = end;
  t.bar->switchTo = switchTo;
  t.leave = true;
}

// The title of the menu bar of hwnd under a screen point; -1 for none.
int HitBarTitle(HWND hwnd, POINT screen);

void Key(Tracking& t, int vk)
{
  if (t.levels.empty())
    return;
  const std::size_t level = t.levels.size() - 1;
  PopupLevel& l = t.levels[level];
  Menu* m = MenuOf(l.menu);
  const int n = m ? int(m->items.size()) : 0;
  switch (vk) {
  case VK_UP:
  case VK_DOWN: {
    for (int k = 1; k <= n; ++k) {
      const int i = ((l.hot < 0 ? (vk == VK_DOWN ? -1 : 0) : l.hot) + (vk == VK_DOWN ? k : -k) + n * 2) % std::max(n, 1);
      if (Selectable(m->items[std::size_t(i)])) {
        SetHot(t, level, i);
        break;
      }
    }
    break;
  }
  case VK_RIGHT:
    if (l.hot >= 0 && (m->items[std::size_t(l.hot)].flags & MF_POPUP))
      Activate(t, level);
    else if (t.bar)
      Leave(t, BarLink::End::Right); // on to the next title of the bar
    break;
  case VK_LEFT:
    if (level > 0)
      CloseLevelsAbove(t, level);
    else if (t.bar)
      Leave(t, BarLink::End::Left);
    break;
  case VK_RETURN:
    Activate(t, level);
    break;
  case VK_ESCAPE:
    if (level > 0)
      CloseLevelsAbove(t, level);
    else if (t.bar)
      Leave(t, BarLink::End::Back); // back to the selected title
    else
      t.done = true;
    break;
  case VK_MENU:
  case VK_F10:
    t.exitKey = vk;
    break;
  default: {
    // A mnemonic of the level.
    for (int i = 0; i < n; ++i) {
      const std::string& text = m->items[std::size_t(i)].text;
      const std::size_t amp = text.find('&');
      if (amp != std::string::npos && amp + 1 < text.size() && std::toupper(static_cast<unsigned char>(text[amp + 1])) == vk) {
        SetHot(t, level, i);
        Activate(t, level);
        break;
      }
    }
    break;
  }
  }
}

// The menu loop: every message of the thread passes; mouse and keyboard input goes to the menu.
// A pop-up of the menu bar (bar set) leaves the menu mode's messages to the bar's loop and
// reports in bar how it ended. A menu the keyboard opens (selectFirst) starts at its first item.
UINT RunMenu(HMENU menu, UINT flags, int x, int y, HWND owner, int index, BarLink* bar = nullptr, bool selectFirst = false)
{
  RegisterPopupClass();
  Tracking t;
  t.owner = owner;
  t.flags = flags;
  t.bar = bar;
  // Opened from the keyboard (a key of the window, or the bar in keyboard mode), the menu shows
  // its mnemonics at once; opened by the mouse, from the first key on.
  t.cues = bar ? g_barCues : FromKeyboard(ui_current_queue().last);
  Tracking* outer = g_tracking;
  g_tracking = &t;
  if (!bar)
    g_endMenu = false;
  if (owner && !bar)
    SendMessageA(owner, WM_ENTERMENULOOP, FALSE, 0);
  t.pointer.Appear();
  OpenLevel(t, menu, x, y, index, (flags & TPM_RIGHTALIGN) != 0);
  if (selectFirst)
    Key(t, VK_DOWN);
  HWND captureWindow = t.levels.empty() ? nullptr : t.levels.front().window;
  if (captureWindow)
    SetCapture(captureWindow);
  bool buttonSeenDown = false;
  MSG msg;
  while (!t.done && !t.leave && !g_endMenu && !t.levels.empty() && IsWindow(t.levels.front().window)) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && owner)
      SendMessageA(owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(t.levels.front().window));
    if (t.done || t.leave || g_endMenu)
      break;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEWHEEL) {
      // The wheel scrolls the level under the mouse, else the innermost one (its point is on
      // the screen already).
      const POINT screen { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) };
      std::size_t level = t.levels.size() - 1;
      int item = -1;
      HitItem(t, screen, level, item);
      PopupLevel& l = t.levels[level];
      ScrollTo(l, l.first - GET_WHEEL_DELTA_WPARAM(msg.wParam) / WHEEL_DELTA * kWheelItems);
      continue;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      POINT screen = msg.pt;
      if (msg.hwnd) {
        screen = POINT { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) };
        ClientToScreen(msg.hwnd, &screen);
      }
      if (msg.message == WM_MOUSEMOVE && !t.pointer.Moved(screen))
        continue; // the pointer rests: a pop-up appeared under it, or the desktop told again
      std::size_t level = 0;
      int item = -1, arrow = 0;
      const bool inside = HitItem(t, screen, level, item, &arrow);
      const bool down = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK ||
                        msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDOWN;
      const bool up = msg.message == WM_LBUTTONUP || (msg.message == WM_RBUTTONUP && (flags & TPM_RIGHTBUTTON));
      const int title = t.bar && !inside ? HitBarTitle(t.bar->hwnd, screen) : -1;
      if (title >= 0 && title != t.bar->index && (msg.message == WM_MOUSEMOVE || down)) {
        Leave(t, BarLink::End::Switch, title); // the pop-up of the title the mouse went to
      } else if (title >= 0 && down) {
        break; // a press on its own title closes the menu
      } else if (msg.message == WM_MOUSEMOVE) {
        RestOnArrow(t, level, inside ? arrow : 0);
        if (inside && !arrow) {
          SetHot(t, level, item, false);
          if (item >= 0 && level + 1 < t.levels.size())
            CloseLevelsAbove(t, level + 1);
        }
      } else if (down) {
        buttonSeenDown = true;
        if (!inside)
          break; // a press outside dismisses the menu
        if (arrow) {
          ScrollTo(t.levels[level], t.levels[level].first + arrow);
          continue;
        }
        SetHot(t, level, item, false);
        if (item >= 0)
          Activate(t, level);
      } else if (up && inside && item >= 0 && buttonSeenDown) {
        SetHot(t, level, item, false);
        Activate(t, level);
      }
      continue;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      ShowCues(t);
      Key(t, int(msg.wParam));
      continue;
    }
    if ((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && t.exitKey && int(msg.wParam) == t.exitKey) {
      t.done = true; // Alt or F10 pressed and released in the menu leaves it
      t.chosen = 0;
      continue;
    }
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR || msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
      continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (GetCapture() == captureWindow)
    ReleaseCapture();
  CloseLevelsAbove(t, 0);
  g_tracking = outer;
  if (bar && !t.leave)
    bar->end = t.done && t.chosen ? BarLink::End::Chosen : BarLink::End::Dismiss;
  if (!bar) {
    g_endMenu = false;
    if (owner && IsWindow(owner))
      SendMessageA(owner, WM_EXITMENULOOP, FALSE, 0);
  }
  return t.done && !t.leave ? t.chosen : 0;
}

HMENU MakeSystemMenu()
{
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  return m;
}

// The titles of a menu bar, left to right, in coordinates of the bar's row.
std::vector<RECT> BarRects(HMENU bar)
{
  std::vector<RECT> rects;
  Menu* m = MenuOf(bar);
  if (!m)
    return rects;
  int x = 0;
  for (const MenuItem& it : m->items) {
    const int width = TextWidth(Label(it.text)) + 2 * BarItemPadding();
    rects.push_back(RECT { x, 0, x + width, MenuBarHeight() });
    x += width;
  }
  return rects;
}

// The screen position of the left end of the bar's row, at the client area's top edge (the row
// lies just above it).
POINT BarOrigin(HWND hwnd)
{
  POINT origin { 0, 0 };
  ClientToScreen(hwnd, &origin);
  origin.x -= ui_client_in_surface(hwnd).left - ui_window_in_surface(hwnd).left;
  return origin;
}

int HitBarTitle(HWND hwnd, POINT screen)
{
  HMENU bar = GetMenu(hwnd);
  if (!bar)
    return -1;
  const POINT origin = BarOrigin(hwnd);
  if (screen.y < origin.y - MenuBarHeight() || screen.y >= origin.y)
    return -1;
  const std::vector<RECT> rects = BarRects(bar);
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (screen.x >= origin.x + rects[i].left && screen.x < origin.x + rects[i].right)
      return int(i);
  return -1;
}

// The title shown selected in a window's menu bar while the bar is in menu mode.
std::map<HWND, int>& BarHot()
{
  static std::map<HWND, int> hot;
  return hot;
}

void SetBarHot(HWND hwnd, int index)
{
  {
    UiGuard lock(ui_lock());
    auto it = BarHot().find(hwnd);
    if (index < 0 ? it == BarHot().end() : (it != BarHot().end() && it->second == index))
      return;
    if (index < 0)
      BarHot().erase(it);
    else
      BarHot()[hwnd] = index;
  }
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
}

// The item of a menu whose mnemonic ('&' letter) is the key; -1 for none.
int MnemonicIndex(HMENU menu, int vk)
{
  Menu* m = MenuOf(menu);
  if (!m || vk <= 0 || vk > 0xFF)
    return -1;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const std::string& text = m->items[i].text;
    for (std::size_t k = 0; k + 1 < text.size(); ++k) {
      if (text[k] != '&')
        continue;
      if (text[k + 1] == '&') {
        ++k;
        continue;
      }
      if (std::toupper(static_cast<unsigned char>(text[k + 1])) == std::toupper(vk))
        return int(i);
      break;
    }
  }
  return -1;
}

bool IsButtonDown(UINT message)
{
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_NCLBUTTONDOWN:
  case WM_NCRBUTTONDOWN:
  case WM_NCMBUTTONDOWN:
    return true;
  default:
    return false;
  }
}

// The menu mode of a window's menu bar, from the keyboard (a tap of Alt or F10, Alt and a
// mnemonic) or a press on a title. One title is selected and shown highlighted; its pop-up is
// open or not. Left and Right go from title to title (also from within an open pop-up), Down,
// Up and Enter open the selected title, a mnemonic opens its title, Escape closes the pop-up and
// then the menu mode, as do Alt and F10 and a press outside the menus. A chosen item reaches the
// window as WM_COMMAND after the menu mode ended.
void RunBar(HWND hwnd, int index, bool open, bool byKeyboard)
{
  HMENU bar = GetMenu(hwnd);
  const int count = GetMenuItemCount(bar);
  if (count <= 0 || g_tracking || g_barActive)
    return; // one menu at a time
  g_barActive = true;
  g_barCues = byKeyboard;
  g_endMenu = false;
  SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  UINT chosen = 0;
  int exitKey = 0;
  bool done = false, replay = false;
  MSG msg {};
  while (!done && !g_endMenu && IsWindow(hwnd) && GetMenu(hwnd) == bar) {
    const int n = GetMenuItemCount(bar);
    if (n <= 0)
      break;
    index = (index % n + n) % n;
    SetBarHot(hwnd, index);
    if (open) {
      MenuItem item;
      if (Menu* m = MenuOf(bar))
        item = m->items[std::size_t(index)];
      if (!Enabled(item)) {
        open = false; // a greyed title is selected but does not open
        MessageBeep(0);
        continue;
      }
      if (!(item.flags & MF_POPUP)) {
        chosen = item.id; // a command on the bar itself
        break;
      }
      const POINT origin = BarOrigin(hwnd);
      const std::vector<RECT> rects = BarRects(bar);
      BarLink link;
      link.hwnd = hwnd;
      link.index = index;
      chosen = RunMenu(item.sub, TPM_LEFTBUTTON, origin.x + rects[std::size_t(index)].left, origin.y, hwnd, index, &link, byKeyboard);
      switch (link.end) {
      case BarLink::End::Back:
        open = false;
        byKeyboard = true;
        break;
      case BarLink::End::Left:
        --index;
        byKeyboard = true;
        break;
      case BarLink::End::Right:
        ++index;
        byKeyboard = true;
        break;
      case BarLink::End::Switch:
        index = link.switchTo;
        byKeyboard = false;
        break;
      case BarLink::End::Chosen:
      case BarLink::End::Dismiss:
        done = true;
        break;
      }
      continue;
    }
    // A title is selected and no pop-up is open: the keyboard works the bar.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
      SendMessageA(hwnd, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(hwnd));
    if (g_endMenu || !IsWindow(hwnd))
      break;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    const int vk = int(msg.wParam);
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      if (!g_barCues) {
        g_barCues = true;
        RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
      }
      switch (vk) {
      case VK_LEFT:
        --index;
        break;
      case VK_RIGHT:
        ++index;
        break;
      case VK_UP:
      case VK_DOWN:
      case VK_RETURN:
        open = true;
        break;
      case VK_ESCAPE:
        done = true;
        break;
      case VK_MENU:
      case VK_F10:
        exitKey = vk;
        break;
      default:
        if (const int k = MnemonicIndex(bar, vk); k >= 0) {
          index = k;
          open = true;
        } else if (vk != VK_SHIFT && vk != VK_CONTROL) {
          MessageBeep(0);
        }
        break;
      }
      continue;
    }
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
      done = exitKey && vk == exitKey;
      continue;
    }
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR)
      continue;
    if (IsButtonDown(msg.message)) {
      POINT screen { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) };
      if (msg.message < WM_NCLBUTTONDOWN || msg.message > WM_NCMBUTTONDOWN)
        ClientToScreen(msg.hwnd, &screen);
      if (const int k = HitBarTitle(hwnd, screen); k >= 0) {
        index = k;
        open = true;
        byKeyboard = false;
        continue;
      }
      // A press elsewhere ends the menu mode and then does what it does.
      replay = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (GetActiveWindow() != hwnd)
      break; // another window took over
  }
  if (IsWindow(hwnd))
    SetBarHot(hwnd, -1);
  g_barActive = false;
  g_barCues = false;
  g_endMenu = false;
  if (IsWindow(hwnd)) {
    SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (chosen)
      PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
  }
  if (replay)
    DispatchMessageA(&msg);
}

} // namespace

// ---- the menu API

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu)
{
  std::vector<HMENU> subs;
  {
    UiGuard lock(ui_lock());
    auto it = Menus().find(menu);
    if (it == Menus().end())
      return FALSE;
    for (const MenuItem& item : it->second->items)
      if (item.sub)
        subs.push_back(item.sub);
    Menus().erase(it);
    for (auto b = Bars().begin(); b != Bars().end();)
      b = b->second == menu ? Bars().erase(b) : std::next(b);
  }
  for (HMENU s : subs)
    DestroyMenu(s);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return MenuOf(menu) ? TRUE : FALSE; }

HMENU LoadMenuA(HINSTANCE, LPCSTR name)
{
  if (!IS_INTRESOURCE(name))
    return nullptr;
  const UiMenuTemplate* t = ui_find_menu(UINT(reinterpret_cast<std::uintptr_t>(name)));
  if (!t || !t->items || t->count <= 0)
    return nullptr;
  return BuildFromTemplate(t->items, t->count, false);
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
  Menu* m = MenuOf(menu);
  if (!m || ((flags & MF_POPUP) && !MenuOf(reinterpret_cast<HMENU>(idOrPopup))))
    return FALSE;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
  Menu* m = MenuOf(menu);
  if (!m)
    return FALSE;
  std::size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position != UINT(-1))
      at = std::min<std::size_t>(position, m->items.size());
  } else {
    Menu* owner = nullptr;
    int index = 0;
    if (FindItem(menu, position, MF_BYCOMMAND, &owner, &index)) {
      owner->items.insert(owner->items.begin() + index, MakeItem(flags, idOrPopup, text));
      return TRUE;
    }
  }
  m->items.insert(m->items.begin() + std::ptrdiff_t(at), MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
  MenuItem* it = FindItem(menu, position, flags);
  if (!it)
    return FALSE;
  *it = MakeItem(flags, idOrPopup, text);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
  Menu* owner = nullptr;
  int index = 0;
  if (!FindItem(menu, position, flags, &owner, &index))
    return FALSE;
  owner->items.erase(owner->items.begin() + index);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
  Menu* owner = nullptr;
  int index = 0;
  MenuItem* it = FindItem(menu, position, flags, &owner, &index);
  if (!it)
    return FALSE;
  HMENU sub = it->sub;
  owner->items.erase(owner->items.begin() + index);
  if (sub)
    DestroyMenu(sub);
  return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
  Menu* m = MenuOf(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
  Menu* m = MenuOf(menu);
  if (!m || position < 0 || position >= int(m->items.size()))
    return UINT(-1);
  const MenuItem& it = m->items[std::size_t(position)];
  if (it.flags & MF_POPUP)
    return UINT(-1);
  return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
  Menu* m = MenuOf(menu);
  if (!m || position < 0 || position >= int(m->items.size()))
    return nullptr;
  return m->items[std::size_t(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
  MenuItem* it = FindItem(menu, item, flags);
  if (!it)
    return kMenuStateError;
  if (it->flags & MF_POPUP)
    return (UINT(GetMenuItemCount(it->sub)) << 8) | (it->flags & 0xFF);
  return it->flags & 0xFFFF;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags)
{
  MenuItem* it = FindItem(menu, item, flags);
  if (!it)
    return 0;
  if (!text || size <= 0)
    return int(it->text.size());
  const int n = std::min<int>(int(it->text.size()), size - 1);
  it->text.copy(text, std::size_t(n));
  text[n] = 0;
  return n;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
  MenuItem* it = FindItem(menu, item, flags);
  if (!it)
    return UINT(-1);
  const UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
  MenuItem* it = FindItem(menu, item, flags);
  if (!it)
    return DWORD(-1);
  const DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~UINT(MF_CHECKED)) | (flags & MF_CHECKED);
  return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
  bool found = false;
  for (UINT i = first; i <= last; ++i) {
    if (MenuItem* it = FindItem(menu, i, flags)) {
      it->flags = (it->flags & ~UINT(MF_CHECKED)) | (i == check ? UINT(MF_CHECKED) : 0u);
      found = found || i == check;
    }
  }
  return found ? TRUE : FALSE;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
  if (!IsWindow(hwnd) || (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) || (menu && !MenuOf(menu)))
    return FALSE;
  {
    UiGuard lock(ui_lock());
    if (menu)
      Bars()[hwnd] = menu;
    else
      Bars().erase(hwnd);
  }
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
  UiGuard lock(ui_lock());
  auto it = Bars().find(hwnd);
  return it == Bars().end() ? nullptr : it->second;
}

BOOL DrawMenuBar(HWND hwnd)
{
  if (!GetMenu(hwnd))
    return FALSE;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
  if (!IsWindow(hwnd))
    return nullptr;
  HMENU existing = nullptr;
  {
    UiGuard lock(ui_lock());
    auto it = SystemMenus().find(hwnd);
    if (it != SystemMenus().end())
      existing = it->second;
  }
  if (revert) {
    if (existing)
      DestroyMenu(existing);
    UiGuard lock(ui_lock());
    SystemMenus().erase(hwnd);
    return nullptr;
  }
  if (existing)
    return existing;
  HMENU m = MakeSystemMenu();
  UiGuard lock(ui_lock());
  SystemMenus()[hwnd] = m;
  return m;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
  if (!MenuOf(menu) || GetMenuItemCount(menu) == 0)
    return FALSE;
  if (g_tracking)
    return FALSE; // one menu at a time
  // A menu that a key opens (a window's handler of that key runs it) starts at its first item, so
  // that Return runs it; one the mouse or a program opens starts with none.
  const UINT chosen = RunMenu(menu, flags, x, y, owner, 0, nullptr, FromKeyboard(ui_current_queue().dispatching));
  if (flags & TPM_RETURNCMD)
    return BOOL(chosen);
  if (chosen && owner && IsWindow(owner))
    PostMessageA(owner, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
  return TRUE;
}

BOOL EndMenu()
{
  if (!g_tracking && !g_barActive)
    return FALSE;
  g_endMenu = true;
  PostMessageA(nullptr, WM_NULL, 0, 0);
  return TRUE;
}

// ---- the menu bar as a non-client part (hooks of the window layer)

namespace {

// Alt+Space: the system menu of a window that has one, at the window's top-left corner, from its
// first item. The chosen item reaches the window as WM_SYSCOMMAND after the menu closed.
bool OpenSystemMenu(HWND hwnd)
{
  if (!(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_SYSMENU) || !IsWindowVisible(hwnd) || g_tracking || g_barActive)
    return false;
  RECT r;
  GetWindowRect(hwnd, &r);
  const UINT chosen = RunMenu(GetSystemMenu(hwnd, FALSE), TPM_LEFTBUTTON, r.left, r.top, hwnd, 0, nullptr, true);
  if (chosen && IsWindow(hwnd))
    PostMessageA(hwnd, WM_SYSCOMMAND, WPARAM(chosen), 0);
  return true;
}

} // namespace

int ui_menu_bar_height(const UiWindow& w)
{
  if (w.parent)
    return 0;
  return Bars().count(w.handle) ? MenuBarHeight() : 0;
}

int ui_menu_hit_test(HWND hwnd, POINT screen)
{
  if (!GetMenu(hwnd))
    return 0;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin { 0, 0 };
  ClientToScreen(hwnd, &origin);
  if (screen.y >= origin.y - MenuBarHeight() && screen.y < origin.y && screen.x >= wr.left && screen.x < wr.right)
    return HTMENU_CODE;
  return 0;
}

bool ui_menu_button_down(HWND hwnd, int hit, POINT screen)
{
  if (hit != HTMENU_CODE)
    return false;
  HMENU bar = GetMenu(hwnd);
  if (!bar)
    return false;
  const int index = HitBarTitle(hwnd, screen);
  if (index < 0)
    return true;
  Menu* m = MenuOf(bar);
  if (!m || !Enabled(m->items[std::size_t(index)]))
    return true;
  RunBar(hwnd, index, true, false);
  return true;
}

bool ui_menu_key_menu(HWND hwnd, int key)
{
  if (key == ' ')
    return OpenSystemMenu(hwnd);
  HMENU bar = GetMenu(hwnd);
  if (!bar || GetMenuItemCount(bar) <= 0 || !IsWindowVisible(hwnd) || IsIconic(hwnd))
    return false;
  if (key == 0) {
    RunBar(hwnd, 0, false, true);
    return true;
  }
  const int index = MnemonicIndex(bar, std::toupper(key & 0xFF));
  if (index < 0)
    return false;
  RunBar(hwnd, index, true, true);
  return true;
}

void ui_menu_paint(HWND hwnd)
{
  HMENU bar = GetMenu(hwnd);
  if (!bar)
    return;
  HDC dc = GetWindowDC(hwnd);
  const RECT client = ui_client_in_surface(hwnd);
  const RECT window = ui_window_in_surface(hwnd);
  const int left = client.left - window.left, top = client.top - window.top - MenuBarHeight();
  RECT row { left, top, left + (client.right - client.left), top + MenuBarHeight() };
  ui_fill(dc, row, COLOR_MENUBAR);
  Menu* m = MenuOf(bar);
  int hot = -1;
  {
    UiGuard lock(ui_lock());
    auto it = BarHot().find(hwnd);
    if (it != BarHot().end())
      hot = it->second;
  }
  const std::vector<RECT> rects = BarRects(bar);
  for (std::size_t i = 0; m && i < rects.size(); ++i) {
    RECT r = rects[i];
    OffsetRect(&r, left, top);
    if (int(i) == hot)
      ui_fill(dc, r, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(int(i) == hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    MenuText(dc, m->items[i].text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Enabled(m->items[i]), hot >= 0 && g_barCues);
  }
  ReleaseDC(hwnd, dc);
}

void ui_menu_window_destroyed(HWND hwnd)
{
  HMENU bar = nullptr, system = nullptr;
  {
    UiGuard lock(ui_lock());
    auto b = Bars().find(hwnd);
    if (b != Bars().end()) {
      bar = b->second;
      Bars().erase(b);
    }
    auto s = SystemMenus().find(hwnd);
    if (s != SystemMenus().end()) {
      system = s->second;
      SystemMenus().erase(s);
    }
    BarHot().erase(hwnd);
  }
  // A window's menus go with it.
  if (bar)
    DestroyMenu(bar);
  if (system)
    DestroyMenu(system);
}

bool ui_system_command_allowed(HWND hwnd, WPARAM command)
{
  HMENU system = nullptr;
  {
    UiGuard lock(ui_lock());
    auto s = SystemMenus().find(hwnd);
    if (s != SystemMenus().end())
      system = s->second;
  }
  if (!system)
    return true;
  const UINT state = GetMenuState(system, UINT(command), MF_BYCOMMAND);
  return state == kMenuStateError || !(state & (MF_GRAYED | MF_DISABLED));
}
