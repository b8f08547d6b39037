// The dialog manager: dialogs built from templates in dialog units of their font, the default
// dialog procedure (default button, focus memory, WM_CLOSE as IDCANCEL), the dialog keyboard
// of IsDialogMessage, modal loops, and the dialog-item helpers.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <strings.h>

#include "platform/ui/core/UiCtl.h"

namespace {

// Builds dialogs from templates, runs them modally or modeless, and gives them their keyboard
// behaviour. Creation measures the font, makes the window and its controls, and only then sends
// WM_INITDIALOG and shows the result. Messages reach ui_dialog_proc, which asks the program's
// procedure first and falls back to DefDlgProcA. Both share a DialogState stored in the window,
// through which EndDialog tells the modal loop to stop. The loop hands messages to
// IsDialogMessageA, which finds its targets by walking the controls in tab order.
constexpr int kStateSlot = 24; // after DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER
constexpr WORD kDefaultPoints = 8;
constexpr const char* kDefaultFace = "MS Sans Serif";
constexpr UINT MSGF_DIALOGBOX = 0;

// Made at WM_NCCREATE and deleted at WM_NCDESTROY by ui_dialog_proc. A pointer to it dies with the
// window, so check IsWindow before using one kept across a message.
struct DialogState {
  HFONT font { nullptr };
  // Measured once from the template's font; a later WM_SETFONT changes the font but not these
  // units.
  UiDialogUnits units;
  WORD defId { IDOK };
  // While false, defId is not consulted and DM_GETDEFID searches the child windows for a default
  // push button.
  bool hasDefId { false };
  bool ended { false };
  INT_PTR result { 0 };
  bool modal { false };
  bool enableOwnerAtEnd { false }; // the modal loop disabled the owner
};

// Carries the dialog procedure from CreateDialogIndirectParamA to WM_NCCREATE, since the creation
// parameter is taken by the caller's param. Being per thread, it cannot mix up dialogs created at
// the same time on different threads.
thread_local DLGPROC t_pendingProc = nullptr;

// The class is checked first because the slot has this meaning only in dialog windows. The result
// is also null before WM_NCCREATE and after WM_NCDESTROY.
DialogState* StateOf(HWND dlg)
{
  if (!ui_is_class(dlg, WC_DIALOGA))
    return nullptr;
  return reinterpret_cast<DialogState*>(GetWindowLongPtrA(dlg, kStateSlot));
}

bool IsTabCandidate(HWND h)
{
  // Reads the control's own style bit instead of IsWindowVisible, which would be false for every
  // control while the dialog itself is still hidden during creation.
  const DWORD style = DWORD(GetWindowLongPtrA(h, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The controls of a dialog in tab order, descending into child windows that hold controls
// (WS_EX_CONTROLPARENT, such as pages).
void Collect(HWND parent, std::vector<HWND>& out)
{
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const DWORD exStyle = DWORD(GetWindowLongPtrA(c, GWL_EXSTYLE));
    // A hidden or disabled page is added as a single entry and its controls are left out; callers
    // then skip that entry with IsTabCandidate.
    if ((exStyle & WS_EX_CONTROLPARENT) && IsTabCandidate(c))
      Collect(c, out);
    else
      out.push_back(c);
  }
}

// The dialog's control that holds h: h itself, or the control whose own child window it is (the
// edit of an editable combo box). Null when h is none of the controls nor inside one.
HWND ControlHolding(const std::vector<HWND>& all, HWND dlg, HWND h)
{
  for (; h && h != dlg; h = GetParent(h)) {
    if (std::find(all.begin(), all.end(), h) != all.end())
      return h;
    if (!(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD))
      return nullptr; // a pop-up's parent is its owner, which holds it in no way that counts here
  }
  return nullptr;
}

// The dialog whose controls Tab moves between: a dialog that is a part of another (a page, a
// child with WS_EX_CONTROLPARENT inside a dialog) is navigated together with the one around it,
// so that Tab leaves the page for the next one and for the buttons beside it.
HWND TabRoot(HWND dlg)
{
  while ((GetWindowLongPtrA(dlg, GWL_STYLE) & WS_CHILD) && (GetWindowLongPtrA(dlg, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
    HWND parent = GetParent(dlg);
    // A page whose parent is not a dialog stays its own root.
    if (!parent || !ui_is_class(parent, WC_DIALOGA))
      break;
    dlg = parent;
  }
  return dlg;
}

void FocusControl(HWND control)
{
  if (!control)
    return;
  SetFocus(control);
  // Controls that support a selection get all their text selected, so that typing replaces it.
  if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageA(control, EM_SETSEL, 0, -1);
}

// The item with the mnemonic character c ("&c" in its text), searching after from.
HWND MnemonicTarget(HWND dlg, HWND from, char c)
{
  std::vector<HWND> all;
  Collect(dlg, all);
  if (all.empty())
    return nullptr;
  auto it = std::find(all.begin(), all.end(), ControlHolding(all, dlg, from));
  // The search starts after the current control and ends with it: from index 2 of 5 the order is
  // 3, 4, 0, 1, 2. Repeated presses therefore step through controls that share a mnemonic.
  const std::size_t start = it == all.end() ? 0 : std::size_t(it - all.begin()) + 1;
  for (std::size_t k = 0; k < all.size(); ++k) {
    HWND h = all[(start + k) % all.size()];
    if (!IsTabCandidate(h))
      continue;
    char text[256];
    GetWindowTextA(h, text, int(sizeof(text)));
    for (const char* p = text; *p; ++p) {
      // "&&" is a literal ampersand, so both characters are skipped and the second cannot start a
      // mnemonic.
      if (*p == '&' && p[1] == '&') {
        ++p;
        continue;
      }
      if (*p == '&' && std::tolower(static_cast<unsigned char>(p[1])) == std::tolower(static_cast<unsigned char>(c)))
        return h;
    }
  }
  return nullptr;
}

void PressMnemonic(HWND dlg, HWND target)
{
  const LRESULT code = SendMessageA(target, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_STATIC) {
    // A label: the focus goes to the control after it.
    std::vector<HWND> all;
    Collect(dlg, all);
    auto it = std::find(all.begin(), all.end(), target);
    // Looks forward only and does not wrap; a label with no tab stop after it does nothing.
    for (; it != all.end(); ++it)
      if (*it != target && IsTabCandidate(*it) && (GetWindowLongPtrA(*it, GWL_STYLE) & WS_TABSTOP)) {
        FocusControl(*it);
        return;
      }
    return;
  }
  if (code & DLGC_BUTTON) {
    SetFocus(target);
    // A radio button is clicked only when it is automatic; another kind of radio button just
    // receives the focus.
    if (!(code & DLGC_RADIOBUTTON) || (GetWindowLongPtrA(target, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      SendMessageA(target, BM_CLICK, 0, 0);
    return;
  }
  FocusControl(target);
}

// The default button's command for Enter, given the focused control.
void PressDefault(HWND dlg, HWND focus)
{
  WORD id = IDOK;
  HWND button = nullptr;
  const LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, 0, 0) : 0;
  // A focused push button wins over the dialog's default id. Both flags are tested because a
  // focused button need not have the default look.
  if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    button = focus;
    id = WORD(GetDlgCtrlID(focus));
  } else {
    const LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    // If no default is reported, the id stays IDOK and the command is sent even when no such
    // button exists, with a null handle.
    if (HIWORD(DWORD(def)) == DC_HASDEFID)
      id = LOWORD(DWORD(def));
    button = GetDlgItem(dlg, id);
  }
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Sets or clears the default look of push buttons as the default id moves.
void ShowDefault(HWND dlg, HWND button, bool isDefault)
{
  if (!button || !ui_is_class(button, WC_BUTTONA))
    return;
  const DWORD kind = DWORD(GetWindowLongPtrA(button, GWL_STYLE)) & BS_TYPEMASK;
  // Other button kinds, such as check boxes, are left alone, since setting a push style would
  // change what they are.
  if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON)
    return;
  // Clears the type bits and keeps the rest of the low word: 0x0301 becomes 0x0300, to which the
  // new type is added.
  const DWORD style = DWORD(GetWindowLongPtrA(button, GWL_STYLE)) & 0xFFF0u;
  SendMessageA(button, BM_SETSTYLE, (style | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)) & 0xFFFF, TRUE);
  (void)dlg;
}

// The dialog's own procedure result for messages whose answer is the return value itself.
bool ReturnsDirectly(UINT message)
{
  // For these messages the procedure's return value is the answer, for example a brush; for others
  // it only says whether DWLP_MSGRESULT holds one.
  return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG ||
         message == WM_QUERYDRAGICON_ID || message == WM_COMPAREITEM_ID || message == WM_VKEYTOITEM_ID ||
         message == WM_CHARTOITEM_ID;
}

} // namespace

HFONT ui_dialog_font(LPCSTR face, WORD points)
{
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, HFONT> fonts; // by face and pixel height; shared, never deleted
  // Lower-cased so that "Arial" and "ARIAL" share one entry; the font is created with the spelling
  // of the request that makes it.
  std::string key = face && *face ? face : kDefaultFace;
  for (char& c : key)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  if (points == 0)
    points = kDefaultPoints;
  // The size is passed in tenths of a point, so 8 points become 80. The negative sign asks for
  // character height rather than cell height.
  const int height = -gdi_point_pixels(10 * int(points));
  // Held through creation, so two threads asking for the same font cannot create it twice.
  std::lock_guard<std::mutex> lock(mutex);
  HFONT& font = fonts[{ key, height }];
  // A failed creation leaves a null entry, so the next request tries again.
  if (!font)
    font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY, 0, face && *face ? face : kDefaultFace);
  return font;
}

UiDialogUnits ui_dialog_units(HFONT font)
{
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : ui_dialog_font(nullptr, 0));
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent {};
  GetTextExtentPoint32A(dc, kLetters, UiDialogUnits::kLetterCount, &extent);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  UiDialogUnits units;
  // Kept as the width of the whole alphabet string, not as a rounded average; at least 1, so a
  // failed measurement cannot give zero units.
  units.letters = std::max<LONG>(1, extent.cx);
  units.height = std::max<LONG>(1, tm.tmHeight);
  return units;
}

SIZE ui_dialog_base_units(HFONT font)
{
  const UiDialogUnits u = ui_dialog_units(font);
  // Rounds the average of 52 letters to the nearest pixel: a width of 312 gives (12 + 1) / 2 = 6,
  // and 338 gives (13 + 1) / 2 = 7.
  return SIZE { std::max<LONG>(1, (u.letters / 26 + 1) / 2), u.height };
}

LONG GetDialogBaseUnits()
{
  const SIZE u = ui_dialog_base_units(nullptr);
  return LONG(MAKELONG(WORD(u.cx), WORD(u.cy)));
}

BOOL MapDialogRect(HWND dlg, LPRECT rect)
{
  if (!rect)
    return FALSE;
  DialogState* s = StateOf(dlg);
  // The rectangle is converted even for a window that is not a dialog, using the default font's
  // units; FALSE then tells the caller so.
  const UiDialogUnits u = s ? s->units : ui_dialog_units(nullptr);
  rect->left = u.X(rect->left);
  rect->right = u.X(rect->right);
  rect->top = u.Y(rect->top);
  rect->bottom = u.Y(rect->bottom);
  return s ? TRUE : FALSE;
}

LRESULT ui_dialog_proc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
  // State and procedure are stored before the lookup below, so the program's procedure sees
  // WM_NCCREATE too. Clearing the pending pointer keeps a dialog created from within that call
  // from inheriting it.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(dlg, kStateSlot, reinterpret_cast<LONG_PTR>(new DialogState()));
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(t_pendingProc));
    t_pendingProc = nullptr;
  }
  DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dlg, DWLP_DLGPROC));
  LRESULT result = 0;
  bool handled = false;
  if (proc) {
    // Reset so that a procedure returning TRUE without setting a result yields 0. The slot is
    // shared by nested messages to the same dialog, so a procedure should set it last.
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(dlg, message, wParam, lParam);
    if (message == WM_INITDIALOG)
      return LRESULT(r); // FALSE: the procedure set the focus itself
    if (r) {
      handled = true;
      result = ReturnsDirectly(message) ? LRESULT(r) : LRESULT(GetWindowLongPtrA(dlg, DWLP_MSGRESULT));
    }
  }
  // The procedure may have destroyed the dialog, in which case the default handling is skipped.
  if (!handled && IsWindow(dlg))
    result = DefDlgProcA(dlg, message, wParam, lParam);
  // Deleted only after both procedures have seen the last message, as either may still read the
  // state.
  if (message == WM_NCDESTROY) {
    delete reinterpret_cast<DialogState*>(GetWindowLongPtrA(dlg, kStateSlot));
    SetWindowLongPtrA(dlg, kStateSlot, 0);
  }
  return result;
}

LRESULT DefDlgProcA(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
  DialogState* s = StateOf(dlg);
  switch (message) {
  case WM_SETFONT:
    if (s)
      s->font = reinterpret_cast<HFONT>(wParam);
    return 0;
  case WM_GETFONT:
    return s ? reinterpret_cast<LRESULT>(s->font) : 0;
  case WM_CLOSE: {
    // Closing means Cancel, whether or not the dialog has such a button.
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    // A disabled Cancel button also blocks closing by the caption or Alt+F4.
    if (cancel && !IsWindowEnabled(cancel)) {
      MessageBeep(0);
      return 0;
    }
    // Posted, so WM_CLOSE returns before the command runs. The handle is null when there is no
    // Cancel button.
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return 0;
  }
  case WM_ERASEBKGND: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    // The dialog asks itself, which lets its procedure choose the background by answering
    // WM_CTLCOLORDLG.
    HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(dlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dlg)));
    if (!brush)
      brush = GetSysColorBrush(COLOR_BTNFACE);
    RECT box;
    // Only the clip box is filled, that is, the part being repainted.
    if (GetClipBox(dc, &box) != ERROR)
      FillRect(dc, &box, brush);
    return 1;
  }
  case DM_GETDEFID: {
    if (!s)
      return 0;
    if (s->hasDefId)
      return MAKELONG(s->defId, DC_HASDEFID);
    // Without a DM_SETDEFID the first default push button is the default.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
        return MAKELONG(WORD(GetDlgCtrlID(c)), DC_HASDEFID);
    return 0;
  }
  case DM_SETDEFID: {
    if (!s)
      return FALSE;
    // Asked before the new id is stored, so a default button found by search also loses its look.
    // The call is direct and does not pass through the program's procedure.
    const LRESULT old = DefDlgProcA(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(DWORD(old)) == DC_HASDEFID && LOWORD(DWORD(old)) != WORD(wParam))
      ShowDefault(dlg, GetDlgItem(dlg, LOWORD(DWORD(old))), false);
    s->defId = WORD(wParam);
    s->hasDefId = true;
    ShowDefault(dlg, GetDlgItem(dlg, int(wParam)), true);
    return TRUE;
  }
  case WM_NEXTDLGCTL: {
    HWND target = nullptr;
    // With a nonzero low word wParam is the control itself; otherwise it is a direction, nonzero
    // meaning previous.
    if (LOWORD(DWORD(lParam)))
      target = reinterpret_cast<HWND>(wParam);
    else
      target = GetNextDlgTabItem(dlg, GetFocus(), wParam ? TRUE : FALSE);
    FocusControl(target);
    return 0;
  }
  case WM_SETFOCUS: {
    // A dialog does not keep the focus itself: it returns to the control that last had it, or goes
    // to the first tab stop.
    HWND target = ui_last_focus_in(dlg);
    if (!target)
      target = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (target && IsTabCandidate(target))
      SetFocus(target);
    return 0;
  }
  case WM_ACTIVATE:
    if (LOWORD(DWORD(wParam)) == WA_INACTIVE)
      return 0;
    if (s) {
      HWND current = GetFocus();
      if (current && IsChild(dlg, current))
        return 0; // the focus is on one of the dialog's controls already
      HWND target = ui_last_focus_in(dlg);
      if (!target)
        target = GetNextDlgTabItem(dlg, nullptr, FALSE);
      if (target && IsTabCandidate(target)) {
        SetFocus(target);
        return 0;
      }
    }
    // Reached when no control can take the focus; the default then focuses the dialog window.
    return DefWindowProcA(dlg, message, wParam, lParam);
  case WM_INITDIALOG:
    // Answers for a dialog without a procedure, so that creation focuses the first control.
    return TRUE;
  default:
    return DefWindowProcA(dlg, message, wParam, lParam);
  }
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const UiDialogTemplate* tmpl, HWND parent, DLGPROC proc, LPARAM param)
{
  // A template without items may have a null item pointer.
  if (!tmpl || tmpl->itemCount < 0 || (tmpl->itemCount > 0 && !tmpl->items))
    return nullptr;
  HFONT font = (tmpl->style & DS_SETFONT) ? ui_dialog_font(tmpl->fontFace, tmpl->fontPoints) : ui_dialog_font(nullptr, 0);
  const UiDialogUnits units = ui_dialog_units(font);
  const bool child = (tmpl->style & WS_CHILD) != 0;
  // Visibility is held back so that the dialog appears only after WM_INITDIALOG has filled it.
  DWORD style = tmpl->style & ~DWORD(WS_VISIBLE);
  DWORD exStyle = tmpl->exStyle;
  if (tmpl->style & DS_MODALFRAME)
    exStyle |= WS_EX_DLGMODALFRAME;
  // A page loses its caption and becomes a control parent, which is what Collect and TabRoot look
  // for.
  if (tmpl->style & DS_CONTROL) {
    style &= ~DWORD(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  RECT r { units.X(tmpl->x), units.Y(tmpl->y), 0, 0 };
  r.right = r.left + units.X(tmpl->cx);
  r.bottom = r.top + units.Y(tmpl->cy);
  // The template gives the client area; this grows the rectangle by the frame, so the client area
  // ends up at the template's size and position.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = r.left, y = r.top;
  if (!child) {
    // Top-level dialogs are placed relative to the owner's client area, or centred.
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    RECT area {};
    // A hidden or minimized owner has no useful place on screen, so the monitor's work area is
    // used.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
      GetWindowRect(owner, &area);
    } else {
      MONITORINFO mi;
      GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &mi);
      area = mi.rcWork;
    }
    if ((tmpl->style & DS_CENTER) || !owner) {
      // With an owner from 100 to 900 and a width of 300, x is 100 + (800 - 300) / 2 = 350.
      x = area.left + ((area.right - area.left) - width) / 2;
      y = area.top + ((area.bottom - area.top) - height) / 2;
    } else if (!(tmpl->style & DS_ABSALIGN) && owner) {
      POINT o { 0, 0 };
      ClientToScreen(owner, &o);
      x += o.x;
      y += o.y;
    }
    MONITORINFO mi;
    GetMonitorInfoA(MonitorFromPoint(POINT { x, y }, MONITOR_DEFAULTTOPRIMARY), &mi);
    // The left edge wins when the dialog is wider than the work area: for 0 to 1000 and a width of
    // 1200, min gives at most -200 and max brings it back to 0. The next line treats the top the
    // same way.
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - width));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - height));
  }
  // A template may name its own window class for the dialog.
  t_pendingProc = proc;
  HWND dlg = CreateWindowExA(exStyle, WC_DIALOGA, tmpl->caption ? tmpl->caption : "", style, x, y, width, height, parent,
    nullptr, instance, reinterpret_cast<LPVOID>(param));
  // Cleared again in case creation failed before WM_NCCREATE took it.
  t_pendingProc = nullptr;
  if (!dlg)
    return nullptr;
  DialogState* s = StateOf(dlg);
  // Must come before the items are made, because MapDialogRect reads these units.
  if (s) {
    s->units = units;
    s->font = font;
  }
  for (int i = 0; i < tmpl->itemCount; ++i) {
    const UiDialogItem& item = tmpl->items[i];
    // Both edges are converted and the size is their difference, so items that share an edge in
    // the template still meet after rounding.
    RECT ir { item.x, item.y, item.x + item.cx, item.y + item.cy };
    MapDialogRect(dlg, &ir);
    HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className ? item.className : WC_STATICA,
      item.text ? item.text : "", item.style | WS_CHILD, ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, dlg,
      reinterpret_cast<HMENU>(std::uintptr_t(item.id)), instance, nullptr);
    if (!control) {
      // One control that cannot be created fails the whole dialog, unless DS_NOFAILCREATE allows
      // gaps.
      if (!(tmpl->style & DS_NOFAILCREATE)) {
        DestroyWindow(dlg);
        return nullptr;
      }
      continue;
    }
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // The messages sent while creating the controls may have destroyed the dialog; the same check
  // follows WM_INITDIALOG.
  if (!IsWindow(dlg))
    return nullptr;
  SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // The procedure learns the proposed control in wParam and returns FALSE if it has set the focus
  // itself.
  const LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dlg))
    return nullptr;
  if (focus) {
    first = GetNextDlgTabItem(dlg, nullptr, FALSE); // WM_INITDIALOG may have changed the controls
    if (first) {
      // Shown before the focus is set, so that a focus choice made during activation does not
      // override this one.
      if (!child && (tmpl->style & WS_VISIBLE))
        ShowWindow(dlg, SW_SHOW);
      FocusControl(first);
    }
  }
  // A page is shown without activation, so it does not pull it from the window around it.
  if ((tmpl->style & WS_VISIBLE) && IsWindow(dlg) && !IsWindowVisible(dlg))
    ShowWindow(dlg, child ? SW_SHOWNA : SW_SHOW);
  return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param)
{
  // Only numeric ids are looked up; a string name fails.
  if (!IS_INTRESOURCE(name))
    return nullptr;
  return CreateDialogIndirectParamA(instance, ui_find_dialog(UINT(reinterpret_cast<std::uintptr_t>(name))), parent, proc, param);
}

// Pair with ui_modal_end, even when the dialog could not be created, or the owner stays disabled.
UiModalScope ui_modal_begin(HWND owner)
{
  UiModalScope scope;
  scope.owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // Recorded before the owner is disabled, so that step cannot affect what is remembered.
  scope.returnTo = GetActiveWindow();
  scope.ownerDisabled = scope.owner && IsWindowEnabled(scope.owner);
  if (scope.ownerDisabled)
    EnableWindow(scope.owner, FALSE);
  return scope;
}

void ui_modal_end(const UiModalScope& scope, HWND dlg)
{
  // The owner comes back before the dialog goes, so that it is activated again.
  if (scope.ownerDisabled && IsWindow(scope.owner))
    EnableWindow(scope.owner, TRUE);
  if (dlg && IsWindow(dlg))
    DestroyWindow(dlg);
  HWND back = scope.returnTo;
  // Falls back to the owner when the remembered window is gone, hidden or the dialog itself.
  if (!back || back == dlg || !IsWindow(back) || !IsWindowVisible(back))
    back = scope.owner;
  if (back && IsWindow(back) && IsWindowVisible(back))
    SetActiveWindow(back);
}

INT_PTR ui_run_modal_loop(HWND dlg, const UiModalScope& scope, bool (*preTranslate)(MSG*))
{
  DialogState* s = StateOf(dlg);
  if (!s)
    return -1;
  s->modal = true;
  // EndDialog may enable the owner early only if this scope disabled it and it really owns the
  // dialog.
  s->enableOwnerAtEnd = scope.ownerDisabled && GetWindow(dlg, GW_OWNER) == scope.owner;
  if (!IsWindowVisible(dlg))
    ShowWindow(dlg, SW_SHOW);
  HWND owner = GetWindow(dlg, GW_OWNER);
  MSG msg;
  // IsWindow must be tested first: once the dialog is destroyed, s points to deleted memory.
  while (IsWindow(dlg) && !s->ended) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && owner) {
      // Idle: the owner hears of it, as it would of any dialog's modal loop.
      SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
      // The idle handler may have ended or destroyed the dialog; without this check GetMessageA
      // could wait for a message that never comes.
      if (!IsWindow(dlg) || s->ended)
        break;
    }
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam)); // the outer loop ends too
      break;
    }
    if (preTranslate && preTranslate(&msg))
      continue;
    // IsDialogMessageA dispatches what it accepts, so only messages for other windows are
    // dispatched here.
    if (!IsDialogMessageA(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // A dialog that was destroyed gives -1 because its stored result is gone; one left open by
  // WM_QUIT gives IDCANCEL.
  return IsWindow(dlg) && s->ended ? s->result : (IsWindow(dlg) ? IDCANCEL : -1);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const UiDialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param)
{
  const UiModalScope scope = ui_modal_begin(owner);
  // The owner's top-level window is passed, the same one the scope disabled, so the loop's owner
  // comparison holds.
  HWND dlg = CreateDialogIndirectParamA(instance, tmpl, scope.owner, proc, param);
  INT_PTR result = -1;
  if (dlg)
    result = ui_run_modal_loop(dlg, scope, nullptr);
  ui_modal_end(scope, dlg);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
  if (!IS_INTRESOURCE(name))
    return -1;
  return DialogBoxIndirectParamA(instance, ui_find_dialog(UINT(reinterpret_cast<std::uintptr_t>(name))), owner, proc, param);
}

// Only marks and hides the dialog. The loop notices the flag and ui_modal_end destroys the window,
// so the state stays readable until then.
BOOL EndDialog(HWND dlg, INT_PTR result)
{
  DialogState* s = StateOf(dlg);
  if (!s)
    return FALSE;
  s->ended = true;
  s->result = result;
  if (s->enableOwnerAtEnd) {
    // The owner is enabled before the dialog hides, so that activation can go back to it. An
    // owner that was disabled before the dialog (by a flow's window of its own) stays so.
    HWND owner = GetWindow(dlg, GW_OWNER);
    if (owner)
      EnableWindow(owner, TRUE);
  }
  // A modeless dialog hides too and stays until its owner destroys it (or shows it again).
  ShowWindow(dlg, SW_HIDE);
  PostMessageA(dlg, WM_NULL, 0, 0); // wakes the modal loop
  return TRUE;
}

// Also false once the window is destroyed, so read the result before that.
bool ui_dialog_ended(HWND dlg, INT_PTR* result)
{
  DialogState* s = StateOf(dlg);
  if (!s || !s->ended)
    return false;
  if (result)
    *result = s->result;
  return true;
}

HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous)
{
  std::vector<HWND> all;
  Collect(dlg, all);
  if (all.empty())
    return nullptr;
  const int n = int(all.size());
  // From inside a control's own child (the edit of a combo box) the control itself is the one
  // the focus is on.
  control = ControlHolding(all, dlg, control);
  auto it = std::find(all.begin(), all.end(), control);
  // Without a current control the start is chosen so that the first step lands on an end: with 5
  // items, next goes from 4 to 0 and previous from 0 to 4.
  int start = it == all.end() ? (previous ? 0 : n - 1) : int(it - all.begin());
  for (int k = 1; k <= n; ++k) {
    // The second "+ n" is needed because % keeps a negative sign: (-1 % 5 + 5) % 5 = 4. At k equal
    // to n the control itself is tried, so a sole tab stop returns itself.
    const int i = ((previous ? start - k : start + k) % n + n) % n;
    HWND h = all[std::size_t(i)];
    if (IsTabCandidate(h) && (GetWindowLongPtrA(h, GWL_STYLE) & WS_TABSTOP))
      return h;
  }
  return control && IsTabCandidate(control) ? control : nullptr;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous)
{
  std::vector<HWND> all;
  Collect(dlg, all);
  control = ControlHolding(all, dlg, control);
  auto it = std::find(all.begin(), all.end(), control);
  if (it == all.end())
    return GetNextDlgTabItem(dlg, nullptr, FALSE);
  // The group: from the nearest item with WS_GROUP at or before the control to the next one.
  int first = int(it - all.begin());
  while (first > 0 && !(GetWindowLongPtrA(all[std::size_t(first)], GWL_STYLE) & WS_GROUP))
    --first;
  int last = int(it - all.begin());
  while (last + 1 < int(all.size()) && !(GetWindowLongPtrA(all[std::size_t(last) + 1], GWL_STYLE) & WS_GROUP))
    ++last;
  // With WS_GROUP at 2 and 6 and the control at 5, first is 2, n is 4 and at is 3; the next index
  // is (3 + 1) % 4 = 0, which wraps to item 2.
  const int n = last - first + 1, at = int(it - all.begin()) - first;
  for (int k = 1; k <= n; ++k) {
    const int i = ((previous ? at - k : at + k) % n + n) % n;
    HWND h = all[std::size_t(first + i)];
    // WS_TABSTOP is not required, since arrow keys also reach group members that Tab skips.
    if (IsTabCandidate(h))
      return h;
  }
  return control;
}

// TRUE means that the message was fully handled, dispatch included; the caller must not dispatch
// it again.
BOOL IsDialogMessageA(HWND dlg, LPMSG msg)
{
  if (!msg || !dlg || !IsWindow(dlg))
    return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))
    return FALSE;
  HWND focus = GetFocus();
  if (msg->message == WM_KEYDOWN) {
    // The control sees the actual key and message, so it can claim single keys. A claimed key
    // leaves the switch and is dispatched normally at the end.
    const LRESULT code = msg->hwnd ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    const bool all = (code & DLGC_WANTALLKEYS) != 0;
    switch (int(msg->wParam)) {
    case VK_TAB:
      if (all || (code & DLGC_WANTTAB))
        break;
      FocusControl(GetNextDlgTabItem(TabRoot(dlg), focus, GetKeyState(VK_SHIFT) < 0));
      return TRUE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (all || (code & DLGC_WANTARROWS))
        break;
      HWND next = GetNextDlgGroupItem(dlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
      // Nothing moves when the group has no other usable item or the focus already lies inside the
      // one found.
      if (next && next != focus && !IsChild(next, focus)) {
        const LRESULT nextCode = SendMessageA(next, WM_GETDLGCODE, 0, 0);
        FocusControl(next);
        // Moving to an automatic radio button also selects it.
        if ((nextCode & DLGC_RADIOBUTTON) && (GetWindowLongPtrA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
          SendMessageA(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    }
    case VK_RETURN:
      if (all)
        break;
      PressDefault(dlg, focus);
      return TRUE;
    case VK_ESCAPE:
      if (all)
        break;
      {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
          MessageBeep(0);
          return TRUE;
        }
        // Sent directly, unlike the posted command of WM_CLOSE, so the handler has run on return.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return TRUE;
    default:
      break;
    }
  } else if (msg->message == WM_CHAR || msg->message == WM_SYSCHAR) {
    const char c = char(msg->wParam);
    const LRESULT code = msg->hwnd ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    // The characters of the keys the dialog took are not passed on.
    if ((c == '\t' && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) ||
        ((c == '\r' || c == 0x1B) && !(code & DLGC_WANTALLKEYS)))
      return TRUE;
    // A plain letter is a mnemonic only where the control does not want characters: 'x' on a
    // button can press "E&xit", but in an edit it is typed. With Alt the mnemonic is always tried.
    if (msg->message == WM_SYSCHAR || !(code & DLGC_WANTCHARS)) {
      // Space and control characters are excluded; the cast keeps characters above 0x7F from
      // comparing as negative.
      if (static_cast<unsigned char>(c) > 0x20) {
        if (HWND target = MnemonicTarget(dlg, focus, c)) {
          PressMnemonic(dlg, target);
          return TRUE;
        }
      }
      // An unmatched Alt character still goes to its window, whose default procedure can offer it
      // to the menu bar.
      if (msg->message == WM_SYSCHAR) {
        DispatchMessageA(msg);
        return TRUE;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND item = GetDlgItem(dlg, id);
  return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text)
{
  HWND item = GetDlgItem(dlg, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR text, int size)
{
  // Emptied first, so a missing item leaves a valid empty string; GetDlgItemInt relies on that.
  if (text && size > 0)
    text[0] = 0;
  HWND item = GetDlgItem(dlg, id);
  return item ? UINT(GetWindowTextA(item, text, size)) : 0;
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned)
{
  char text[32];
  if (isSigned)
    std::snprintf(text, sizeof(text), "%d", int(value));
  else
    std::snprintf(text, sizeof(text), "%u", value);
  return SetDlgItemTextA(dlg, id, text);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned)
{
  char text[64];
  GetDlgItemTextA(dlg, id, text, int(sizeof(text)));
  const char* p = text;
  while (*p == ' ')
    ++p;
  char* end = nullptr;
  // For unsigned values a leading '-' skips parsing and leaves end null, which counts as a failure
  // below.
  const long long v = isSigned ? std::strtoll(p, &end, 10) : (*p == '-' ? -1 : std::strtoll(p, &end, 10));
  while (end && *end == ' ')
    ++end;
  // Needs at least one digit and nothing but spaces after it: "42 " gives 42 and "42x" fails.
  // Input too long for strtoll saturates and then fails the range test.
  const bool ok = end && end != p && *end == 0 && (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
  if (translated)
    *translated = ok ? TRUE : FALSE;
  // A failure also returns 0, so only translated tells it from a real zero.
  return ok ? UINT(v) : 0;
}

// The comma discards the message result; the return value only says whether the item exists.
BOOL CheckDlgButton(HWND dlg, int id, UINT check) { return SendDlgItemMessageA(dlg, id, BM_SETCHECK, check, 0), GetDlgItem(dlg, id) ? TRUE : FALSE; }

UINT IsDlgButtonChecked(HWND dlg, int id) { return UINT(SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0)); }

BOOL CheckRadioButton(HWND dlg, int first, int last, int check)
{
  // Ids without a control are skipped, and a check id outside the range clears every button in it.
  for (int id = first; id <= last; ++id)
    SendDlgItemMessageA(dlg, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
