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
// The desktop's window states, raising and focus (see DesktopStates below):
//   main size restored|minimized|maximized W H   WM_SIZE of the main window, zoomed/iconic after
//   main key VK               a key (WM_KEYDOWN) reached the main window
//   placement MAX L T R B     the main window's placement when it closed (IsZoomed, normal rect)
//   tool shown|hidden|key VK|active   the owned window E toggles (no system menu, fixed size)
//   status shown|destroyed    the owned window R opens over the minimised main window
//   browse open|closed        the file dialog of the dialog's Browse button
//   save clicked              the dialog's Save button
//
// Keys of the main window: G toggles full screen (no caption, maximised over the monitor), E
// shows (SetWindowPos to the top) or hides the tool window, R minimises the main window and
// opens the status window, whose Abort button (focused) destroys it and restores the main
// window, as a recording does.
//
// --placement MAX L T R B places the main window as a placement saved by an earlier run.
// It ends when the main window closes, on "Exit" or after --seconds N (60 by default).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "platform/fs/NativeNames.h"
#include "platform/ui/controls/FileDialog.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/ui/core/WinMenu.h"
#include "platform/ui/core/WinUser.h"

namespace {

enum : UINT { kOpen = 1001, kExit = 1002, kRefresh = 1101, kDetails = 1102, kAbout = 1201 };
enum : WORD { kCombo = 101, kEdit = 102, kList = 103, kBrowse = 104, kSave = 105 };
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
  { WC_BUTTONA, "&Browse...", kBrowse, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 8, 80, 50, 14 },
  { WC_BUTTONA, "&Save", kSave, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 64, 80, 50, 14 },
};

const UiDialogTemplate kDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 20;
  t.y = 20;
  t.cx = 212;
  t.cy = 100;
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

// ---- DesktopStates: window states, raising and focus

HWND g_tool = nullptr;
HWND g_status = nullptr;
DWORD g_windowedStyle = 0;
constexpr WORD kAbort = 201;

// Paints the whole client area in the colour of dialog faces.
void PaintFace(HWND hwnd)
{
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT c;
  GetClientRect(hwnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  EndPaint(hwnd, &ps);
}

LRESULT ToolProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_KEYDOWN:
    Log("tool key " + std::to_string(wParam));
    return 0;
  case WM_ACTIVATE:
    if (LOWORD(DWORD(wParam)) != WA_INACTIVE)
      Log("tool active");
    break;
  case WM_PAINT:
    PaintFace(hwnd);
    return 0;
  default:
    break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_COMMAND:
    if (LOWORD(DWORD(wParam)) == kAbort) {
      // As a recording ends: the status window goes, the main window comes back to the top.
      DestroyWindow(hwnd);
      g_status = nullptr;
      ShowWindow(g_main, SW_SHOWNORMAL);
      SetWindowPos(g_main, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
      Log("status destroyed");
    }
    return 0;
  case WM_SETFOCUS:
    if (HWND abort = GetDlgItem(hwnd, kAbort))
      SetFocus(abort);
    return 0;
  case WM_PAINT:
    PaintFace(hwnd);
    return 0;
  default:
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void ToggleFullScreen(HWND hwnd)
{
  if (!g_windowedStyle) {
    g_windowedStyle = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
    SetWindowLongPtrA(hwnd, GWL_STYLE, LONG_PTR((g_windowedStyle & ~DWORD(WS_OVERLAPPEDWINDOW)) | WS_POPUP));
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  } else {
    SetWindowLongPtrA(hwnd, GWL_STYLE, LONG_PTR(g_windowedStyle));
    g_windowedStyle = 0;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
}

void ToggleTool()
{
  if (IsWindowVisible(g_tool)) {
    ShowWindow(g_tool, SW_HIDE);
    Log("tool hidden");
  } else {
    SetWindowPos(g_tool, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Log("tool shown");
  }
}

void OpenStatus()
{
  if (g_status)
    return;
  g_status = CreateWindowExA(0, "DesktopDemoStatus", "Demo status", WS_POPUP | WS_CAPTION | WS_SYSMENU, 300, 250, 240, 90,
    g_main, nullptr, nullptr, nullptr);
  HWND abort = CreateWindowExA(0, WC_BUTTONA, "Abort", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 80, 30, 80, 26,
    g_status, reinterpret_cast<HMENU>(std::uintptr_t(kAbort)), nullptr, nullptr);
  ShowWindow(g_main, SW_SHOWMINIMIZED);
  SetWindowPos(g_status, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  SetFocus(abort);
  // Let the desktop place it before telling where the button is.
  MSG msg;
  for (int i = 0; i < 50 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  LogWindow("status", g_status);
  LogRect("abort", abort);
  Log("status shown");
}

void LogMainSize(WPARAM kind, LPARAM size)
{
  const char* name = kind == SIZE_MAXIMIZED ? "maximized" : kind == SIZE_MINIMIZED ? "minimized" : "restored";
  Log(std::string("main size ") + name + " " + std::to_string(LOWORD(DWORD(size))) + " " + std::to_string(HIWORD(DWORD(size))));
}

void LogPlacement(HWND hwnd)
{
  WINDOWPLACEMENT wp {};
  GetWindowPlacement(hwnd, &wp);
  const RECT& r = wp.rcNormalPosition;
  Log("placement " + std::to_string(IsZoomed(hwnd) ? 1 : 0) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
    std::to_string(r.right) + " " + std::to_string(r.bottom));
}

void Browse(HWND owner)
{
  // As the Save AVI window does: the file dialog belongs to the main window, not to the
  // modeless window whose button opened it.
  char file[512] = "";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrTitle = "Demo browse";
  ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  Log("browse open");
  const BOOL chosen = GetOpenFileNameA(&ofn);
  Log("browse closed " + std::to_string(chosen ? 1 : 0));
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
    if (id == kBrowse && code == BN_CLICKED) {
      Browse(g_main);
      return TRUE;
    }
    if (id == kSave && code == BN_CLICKED) {
      Log("save clicked");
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
    if (LOWORD(DWORD(wParam)) == kExit) {
      LogPlacement(hwnd);
      DestroyWindow(hwnd);
    }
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
  case WM_SIZE:
    LogMainSize(wParam, lParam);
    return 0;
  case WM_KEYDOWN:
    Log("main key " + std::to_string(wParam));
    if (wParam == 'G')
      ToggleFullScreen(hwnd);
    else if (wParam == 'E')
      ToggleTool();
    else if (wParam == 'R')
      OpenStatus();
    return 0;
  case WM_CLOSE:
    LogPlacement(hwnd);
    DestroyWindow(hwnd);
    return 0;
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
  bool placed = false;
  WINDOWPLACEMENT placement {};
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::max(1, std::atoi(argv[i + 1]));
  for (int i = 1; i + 5 < argc; ++i)
    if (std::strcmp(argv[i], "--placement") == 0) {
      placed = true;
      placement.showCmd = std::atoi(argv[i + 1]) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      placement.rcNormalPosition = RECT { std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4]), std::atoi(argv[i + 5]) };
    }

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
  if (placed)
    SetWindowPlacement(g_main, &placement);
  else
    ShowWindow(g_main, SW_SHOW);
  wc.lpfnWndProc = &ToolProc;
  wc.lpszClassName = "DesktopDemoTool";
  if (!RegisterClassA(&wc))
    return 1;
  wc.lpfnWndProc = &StatusProc;
  wc.lpszClassName = "DesktopDemoStatus";
  if (!RegisterClassA(&wc))
    return 1;
  // Like the playback window: a caption without a system menu, a fixed size.
  g_tool = CreateWindowExA(0, "DesktopDemoTool", "Demo tool", WS_POPUP | WS_CAPTION, 600, 420, 220, 120, g_main, nullptr, nullptr,
    nullptr);
  if (!g_tool)
    return 1;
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
  LogRect("browse", GetDlgItem(g_dialog, kBrowse));
  LogRect("save", GetDlgItem(g_dialog, kSave));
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
