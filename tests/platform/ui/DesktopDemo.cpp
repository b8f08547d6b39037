// A small program of the window layer for the real-desktop test: a main window with a menu bar
// and a modeless dialog with a drop-down list, an edit and a long list box. It logs what its
// windows hear, one line per event on standard output, so that a script driving it with real
// input (scripts/desktop-test.sh) can check the notifications:
//
//   ready                     the windows are shown and placed
//   rect NAME X Y W H         a control in client coordinates of its top-level window
//   window NAME X Y W H       a top-level window's client area on the screen
//   combo rows H              the height of a row of the drop-down list
//   combo dropdown|closeup|selendok|selendcancel|selchange TEXT
//   edit TEXT                 the edit's text after a change, as UTF-8
//   list top N                the first visible row of the list box changed
//   dialog hidden|shown
//   command ID                a menu command reached the main window
//   menu mode|open INDEX|closed  the menu bar took the input, the pop-up of a title opened,
//                             the menu mode ended
//   scale PERCENT             the desktop's text scale the program took
//   menu height H             the height of the menu bar
//   label W H CW CH TEXT      a text of the dialog: the size it takes in the dialog's font, and
//                             its control's client size
//
// It ends when the main window closes, on "Exit" or after --seconds N (60 by default).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "platform/fs/NativeNames.h"
#include "platform/ui/UiResources.h"
#include "platform/ui/UiScale.h"
#include "platform/ui/WinCtrl.h"
#include "platform/ui/WinMenu.h"
#include "platform/ui/WinUser.h"

namespace {

enum : UINT { kOpen = 1001, kExit = 1002, kRefresh = 1101, kDetails = 1102, kAbout = 1201 };
enum : WORD { kCombo = 101, kEdit = 102, kList = 103 };
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT_PTR kLifeTimer = 2;
constexpr UINT kPollMs = 20;

const UiDialogItem kItems[] = {
  { WC_STATICA, "&Colour:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 8, 10, 34, 8 },
  { WC_COMBOBOXA, "", kCombo, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 44, 8, 70, 80 },
  { WC_STATICA, "&Name:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 8, 28, 34, 8 },
  { WC_EDITA, "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 44, 26, 70, 12 },
  { WC_LISTBOXA, "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 124, 8, 80, 66 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 8, 60, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 64, 60, 50, 14 },
};

const UiDialogTemplate kDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 20;
  t.y = 20;
  t.cx = 212;
  t.cy = 82;
  t.caption = "Demo controls";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}();

const char* const kColours[] = { "Red", "Green", "Blue", "Yellow", "Cyan" };

HWND g_main = nullptr;
HWND g_dialog = nullptr;
int g_listTop = -1;

void Log(const std::string& line)
{
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string TextOf(HWND hwnd)
{
  char text[256];
  GetWindowTextA(hwnd, text, int(sizeof(text)));
  return utf8_from_cp1252(text);
}

void LogRect(const char* name, HWND control)
{
  RECT r;
  GetWindowRect(control, &r);
  POINT o { 0, 0 };
  ClientToScreen(GetAncestor(control, GA_ROOT), &o);
  Log(std::string("rect ") + name + " " + std::to_string(r.left - o.x) + " " + std::to_string(r.top - o.y) + " " +
    std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
}

void LogWindow(const char* name, HWND hwnd)
{
  RECT c;
  GetClientRect(hwnd, &c);
  POINT o { 0, 0 };
  ClientToScreen(hwnd, &o);
  Log(std::string("window ") + name + " " + std::to_string(o.x) + " " + std::to_string(o.y) + " " + std::to_string(c.right) +
    " " + std::to_string(c.bottom));
}

void LogScaleAndLabels()
{
  Log("scale " + std::to_string(int(std::lround(ui_text_scale() * 100))));
  Log("menu height " + std::to_string(GetSystemMetrics(SM_CYMENU)));
  HDC dc = GetDC(g_dialog);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(g_dialog, WM_GETFONT, 0, 0)));
  for (HWND c = GetWindow(g_dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32];
    GetClassNameA(c, cls, int(sizeof(cls)));
    char text[256];
    GetWindowTextA(c, text, int(sizeof(text)));
    if (strcasecmp(cls, WC_STATICA) != 0 || !text[0])
      continue;
    RECT client, box { 0, 0, 0, 0 };
    GetClientRect(c, &client);
    DrawTextA(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE);
    Log("label " + std::to_string(box.right) + " " + std::to_string(box.bottom) + " " + std::to_string(client.right) + " " +
      std::to_string(client.bottom) + " " + text);
  }
  SelectObject(dc, old);
  ReleaseDC(g_dialog, dc);
}

INT_PTR DialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM)
{
  switch (message) {
  case WM_INITDIALOG: {
    HWND combo = GetDlgItem(dlg, kCombo);
    for (const char* c : kColours)
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    HWND list = GetDlgItem(dlg, kList);
    for (int i = 1; i <= 40; ++i)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Row " + std::to_string(i)).c_str()));
    return TRUE;
  }
  case WM_SHOWWINDOW:
    Log(wParam ? "dialog shown" : "dialog hidden");
    return FALSE;
  case WM_COMMAND: {
    const WORD id = LOWORD(DWORD(wParam)), code = HIWORD(DWORD(wParam));
    if (id == IDOK || id == IDCANCEL) {
      EndDialog(dlg, id);
      return TRUE;
    }
    if (id == kCombo) {
      switch (code) {
      case CBN_DROPDOWN:
        Log("combo dropdown");
        break;
      case CBN_CLOSEUP:
        Log("combo closeup");
        break;
      case CBN_SELENDOK:
        Log("combo selendok");
        break;
      case CBN_SELENDCANCEL:
        Log("combo selendcancel");
        break;
      case CBN_SELCHANGE:
        Log("combo selchange " + TextOf(GetDlgItem(dlg, kCombo)));
        break;
      default:
        break;
      }
    } else if (id == kEdit && code == EN_CHANGE) {
      Log("edit " + TextOf(GetDlgItem(dlg, kEdit)));
    }
    return TRUE;
  }
  default:
    return FALSE;
  }
}

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_COMMAND:
    Log("command " + std::to_string(LOWORD(DWORD(wParam))));
    if (LOWORD(DWORD(wParam)) == kExit)
      DestroyWindow(hwnd);
    else if (LOWORD(DWORD(wParam)) == kDetails && g_dialog)
      ShowWindow(g_dialog, SW_SHOW);
    return 0;
  case WM_INITMENUPOPUP:
    if (!HIWORD(DWORD(lParam)))
      Log("menu open " + std::to_string(LOWORD(DWORD(lParam))));
    return 0;
  case WM_ENTERMENULOOP:
    Log("menu mode");
    return 0;
  case WM_EXITMENULOOP:
    Log("menu closed");
    return 0;
  case WM_TIMER:
    if (wParam == kLifeTimer) {
      Log("timeout");
      DestroyWindow(hwnd);
    } else if (g_dialog) {
      const int top = int(SendDlgItemMessageA(g_dialog, kList, LB_GETTOPINDEX, 0, 0));
      if (top != g_listTop) {
        g_listTop = top;
        Log("list top " + std::to_string(top));
      }
    }
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
    EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

HMENU MakeMenuBar()
{
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kOpen, "&Open...\tCtrl+O");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, kExit, "E&xit");
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, kRefresh, "&Refresh");
  AppendMenuA(view, MF_STRING, kDetails, "&Details");
  HMENU help = CreatePopupMenu();
  AppendMenuA(help, MF_STRING, kAbout, "&About");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
  return bar;
}

} // namespace

int main(int argc, char** argv)
{
  int seconds = 60;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::max(1, std::atoi(argv[i + 1]));

  WNDCLASSA wc {};
  wc.lpfnWndProc = &MainProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "DesktopDemoMain";
  if (!RegisterClassA(&wc))
    return 1;
  g_main = CreateWindowExA(0, "DesktopDemoMain", "Desktop demo", WS_OVERLAPPEDWINDOW, 40, 40, 520, 360, nullptr, nullptr, nullptr,
    nullptr);
  if (!g_main)
    return 1;
  SetMenu(g_main, MakeMenuBar());
  ShowWindow(g_main, SW_SHOW);
  g_dialog = CreateDialogIndirectParamA(nullptr, &kDialog, g_main, &DialogProc, 0);
  if (!g_dialog)
    return 1;
  ShowWindow(g_dialog, SW_SHOW);
  SetTimer(g_main, kPollTimer, kPollMs, nullptr);
  SetTimer(g_main, kLifeTimer, UINT(seconds) * 1000u, nullptr);

  // Let the desktop place the windows before telling where the controls are.
  MSG msg;
  for (int i = 0; i < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (!IsDialogMessageA(g_dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  LogWindow("main", g_main);
  LogWindow("dialog", g_dialog);
  LogRect("combo", GetDlgItem(g_dialog, kCombo));
  LogRect("edit", GetDlgItem(g_dialog, kEdit));
  LogRect("list", GetDlgItem(g_dialog, kList));
  Log("combo rows " + std::to_string(SendDlgItemMessageA(g_dialog, kCombo, CB_GETITEMHEIGHT, 0, 0)));
  LogScaleAndLabels();
  Log("ready");

  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (IsWindow(g_dialog) && IsDialogMessageA(g_dialog, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Log("exit");
  return 0;
}
