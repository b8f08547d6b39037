#include "platform/ui/core/MessageBox.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/base/CodePage1252.h"
#include "platform/base/Threads.h"
#include "platform/fs/NativeNames.h"
#include "platform/ui/core/UiCtl.h"
#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinMenu.h"

namespace {

// The log keeps the latest boxes only, so a process that never reads it does not grow.
constexpr std::size_t kLogLimit = 64;

struct Button {
  int id;
  const char* label;
};

// Guards the preset answers, the log and the terminal while a question is asked (never held
// while a window box runs).
std::mutex& BoxMutex()
{
  static std::mutex m;
  return m;
}
std::deque<int>& Presets()
{
  static std::deque<int> presets;
  return presets;
}
std::vector<MessageBoxRecord>& Log()
{
  static std::vector<MessageBoxRecord> log;
  return log;
}

std::vector<Button> ButtonsOf(UINT type)
{
  switch (type & MB_TYPEMASK) {
  case MB_OKCANCEL:
    return { { IDOK, "OK" }, { IDCANCEL, "Cancel" } };
  case MB_ABORTRETRYIGNORE:
    return { { IDABORT, "Abort" }, { IDRETRY, "Retry" }, { IDIGNORE, "Ignore" } };
  case MB_YESNOCANCEL:
    return { { IDYES, "Yes" }, { IDNO, "No" }, { IDCANCEL, "Cancel" } };
  case MB_YESNO:
    return { { IDYES, "Yes" }, { IDNO, "No" } };
  case MB_RETRYCANCEL:
    return { { IDRETRY, "Retry" }, { IDCANCEL, "Cancel" } };
  default:
    return { { IDOK, "OK" } };
  }
}

// The terminal speaks UTF-8; the system's texts are code page 1252 (with carried letters).
std::string TerminalText(const char* text)
{
  std::string lines;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\r') {
      lines.push_back('\n');
      if (p[1] == '\n')
        ++p;
      continue;
    }
    lines.push_back(*p);
  }
  return utf8_from_cp1252(lines.c_str());
}

// Asks on the terminal: the first letter of a button (in either case) or an empty line for the
// default. Gives the default when standard input ends.
int AskOnTerminal(const char* text, const char* caption, UINT type)
{
  std::vector<Button> buttons = ButtonsOf(type);
  int fallback = message_box_default_answer(type);
  std::fprintf(stderr, "\n[%s]\n%s\n", TerminalText(caption).c_str(), TerminalText(text).c_str());
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string prompt;
    for (const Button& b : buttons) {
      if (!prompt.empty())
        prompt += " / ";
      prompt += std::string("(") + b.label[0] + ")" + (b.label + 1);
      if (b.id == fallback)
        prompt += "*";
    }
    std::fprintf(stderr, "%s? ", prompt.c_str());
    std::fflush(stderr);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
      return fallback;
    char first = line[0];
    if (first == '\n' || first == '\0')
      return fallback;
    for (const Button& b : buttons)
      if (std::tolower(static_cast<unsigned char>(first)) == std::tolower(static_cast<unsigned char>(b.label[0])))
        return b.id;
  }
  return fallback;
}

int Margin() { return ui_scale(12); }
int IconSize() { return ui_scale(32); }
int ButtonWidth() { return ui_scale(75); }
int ButtonHeight() { return ui_scale(23); }
int ButtonGap() { return ui_scale(6); }
// The box is as wide as its text, its buttons, its caption on the desktop's title bar or this,
// whichever is widest; lines break before they grow wider than the text's limit, which is
// narrower on a small screen, and a caption gets no more room than the widest lines.
int MinWidth() { return ui_scale(200); }
int MaxTextWidth() { return ui_scale(420); }
// The desktop draws the caption in its title font, commonly its sans (fontconfig's "sans") in
// bold at about 10 points (13 pixels at 96 dpi), between the window menu's icon and the title
// buttons (minimise, maximise and close, which many desktops show on a box too), each a square
// of about this size, and a gap at either end of the text.
constexpr char kTitleFace[] = "sans";
int TitleFontHeight() { return ui_scale(13); }
int TitleButton() { return ui_scale(24); }
constexpr int kTitleSquares = 4;
int TitleGap() { return ui_scale(8); }
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 20;

struct WindowBox {
  const char* text;
  const char* caption;
  UINT type;
};

WORD IconOf(UINT type)
{
  switch (type & MB_ICONMASK) {
  case MB_ICONHAND:
    return IDI_ERROR_ID;
  case MB_ICONQUESTION:
    return IDI_QUESTION_ID;
  case MB_ICONEXCLAMATION:
    return IDI_WARNING_ID;
  case MB_ICONASTERISK:
    return IDI_INFORMATION_ID;
  default:
    return 0;
  }
}

// The width the caption takes on the desktop's title bar, with the title buttons.
int CaptionWidth(HDC dc, const char* caption)
{
  const std::string text = caption ? caption : "";
  HFONT font = CreateFontA(-TitleFontHeight(), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, kTitleFace);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent {};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  return int(extent.cx) + 2 * TitleGap() + kTitleSquares * TitleButton();
}

// Lays the box out in pixels once its window exists: icon, text, then the buttons centred.
INT_PTR BoxProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_INITDIALOG) {
    const WindowBox* box = reinterpret_cast<const WindowBox*>(lParam);
    SetWindowLongPtrA(dlg, DWLP_USER, LONG_PTR(box->type));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
    std::string text = box->text ? box->text : "";
    const WORD icon = IconOf(box->type);
    const int textLeft = Margin() + (icon ? IconSize() + Margin() : 0);
    HWND owner = GetWindow(dlg, GW_OWNER);
    MONITORINFO mi;
    const bool screenKnown = GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &mi) != FALSE;
    // Lines break at the usual width, or sooner where three quarters of the screen hold less.
    const int screenRoom = screenKnown ? (mi.rcWork.right - mi.rcWork.left) * 3 / 4 - textLeft - Margin() : MaxTextWidth();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const int textRoom = std::max(1, std::min(MaxTextWidth(), screenRoom));
    RECT measure { 0, 0, textRoom, 0 };
    DrawTextA(dc, text.c_str(), int(text.size()), &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    // Wide enough for the caption, as far as a box with the widest lines would be.
    const int captionWidth = std::min(CaptionWidth(dc, box->caption), textLeft + textRoom + Margin());
    ReleaseDC(nullptr, dc);
    const int textHeight = std::max<int>(measure.bottom, icon ? IconSize() : 0);
    const std::vector<Button> buttons = ButtonsOf(box->type);
    const int buttonsWidth = int(buttons.size()) * ButtonWidth() + (int(buttons.size()) - 1) * ButtonGap();
    const int width = std::max({ textLeft + int(measure.right) + Margin(), buttonsWidth + 2 * Margin(), MinWidth(), captionWidth });
    const int height = Margin() + textHeight + Margin() + ButtonHeight() + Margin();
    if (icon) {
      HWND iconCtl = CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE | SS_ICON, Margin(), Margin(), IconSize(), IconSize(), dlg,
        reinterpret_cast<HMENU>(std::uintptr_t(kIconId)), nullptr, nullptr);
      SendMessageA(iconCtl, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, MAKEINTRESOURCEA(icon))), 0);
    }
    HWND textCtl = CreateWindowExA(0, WC_STATICA, text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
      Margin() + (textHeight - measure.bottom) / 2, measure.right + 1, measure.bottom, dlg,
      reinterpret_cast<HMENU>(std::uintptr_t(kTextId)), nullptr, nullptr);
    SendMessageA(textCtl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const std::size_t defIndex = std::min<std::size_t>((box->type & MB_DEFMASK) >> 8, buttons.size() - 1);
    int x = (width - buttonsWidth) / 2;
    HWND defButton = nullptr;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? DWORD(WS_GROUP) : 0u) |
                          (i == defIndex ? DWORD(BS_DEFPUSHBUTTON) : DWORD(BS_PUSHBUTTON));
      HWND b = CreateWindowExA(0, WC_BUTTONA, buttons[i].label, style, x, height - Margin() - ButtonHeight(), ButtonWidth(),
        ButtonHeight(), dlg, reinterpret_cast<HMENU>(std::uintptr_t(buttons[i].id)), nullptr, nullptr);
      SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      if (i == defIndex)
        defButton = b;
      x += ButtonWidth() + ButtonGap();
    }
    SendMessageA(dlg, DM_SETDEFID, WPARAM(buttons[defIndex].id), 0);
    // Without a way to cancel, the close box does nothing.
    bool cancellable = false;
    for (const Button& b : buttons)
      cancellable = cancellable || b.id == IDCANCEL;
    if (!cancellable && buttons.size() > 1)
      EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // Centred over the owner, or on the screen; shown, the box is kept on the screen.
    RECT frame { 0, 0, width, height };
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrA(dlg, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrA(dlg, GWL_EXSTYLE)));
    const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    RECT area = mi.rcWork;
    if (owner && IsWindowVisible(owner))
      GetWindowRect(owner, &area);
    SetWindowPos(dlg, nullptr, area.left + (area.right - area.left - fw) / 2, area.top + (area.bottom - area.top - fh) / 2, fw, fh,
      SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(defButton);
    return FALSE; // the focus is set
  }
  if (message == WM_COMMAND) {
    const UINT type = UINT(GetWindowLongPtrA(dlg, DWLP_USER));
    const int id = LOWORD(DWORD(wParam));
    bool has = false;
    for (const Button& b : ButtonsOf(type))
      has = has || b.id == id;
    if (has) {
      EndDialog(dlg, id);
    } else if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) {
      EndDialog(dlg, IDOK); // Escape on a box with only OK
    }
    return TRUE;
  }
  return FALSE;
}

int AskInWindow(HWND owner, const char* text, const char* caption, UINT type)
{
  static const UiDialogTemplate kTemplate = [] {
    UiDialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 100;
    t.cy = 40;
    t.fontFace = "MS Sans Serif";
    t.fontPoints = 8;
    return t;
  }();
  UiDialogTemplate tmpl = kTemplate;
  tmpl.caption = caption;
  WindowBox box { text, caption, type };
  const INT_PTR r = DialogBoxIndirectParamA(nullptr, &tmpl, owner, &BoxProc, reinterpret_cast<LPARAM>(&box));
  return r > 0 ? int(r) : message_box_default_answer(type);
}

} // namespace

bool ui_thread_can_ask(HWND owner)
{
  if (owner && IsWindow(owner))
    return true;
  return !ui_all_windows_of_thread(GetCurrentThreadId()).empty();
}

int message_box_default_answer(UINT type)
{
  std::vector<Button> buttons = ButtonsOf(type);
  std::size_t index = (type & MB_DEFMASK) >> 8;
  return buttons[index < buttons.size() ? index : 0].id;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
  const char* shownCaption = caption ? caption : "Error";
  int answer = 0;
  bool answered = false;
  {
    std::lock_guard<std::mutex> lock(BoxMutex());
    if (!Presets().empty()) {
      answer = Presets().front();
      Presets().pop_front();
      bool valid = false;
      for (const Button& b : ButtonsOf(type))
        valid = valid || b.id == answer;
      if (!valid)
        answer = message_box_default_answer(type);
      answered = true;
    } else if (!ui_thread_can_ask(owner)) {
      answer = isatty(STDIN_FILENO) ? AskOnTerminal(text, shownCaption, type) : message_box_default_answer(type);
      answered = true;
    }
  }
  // The window box runs a modal loop in which other boxes may be shown: no lock meanwhile.
  if (!answered)
    answer = AskInWindow(owner, text, shownCaption, type);
  std::lock_guard<std::mutex> lock(BoxMutex());
  if (Log().size() >= kLogLimit)
    Log().erase(Log().begin());
  Log().push_back(MessageBoxRecord { text ? text : "", caption ? caption : "", type, answer });
  return answer;
}

void message_box_preset_answers(const std::vector<int>& answers)
{
  std::lock_guard<std::mutex> lock(BoxMutex());
  Presets().assign(answers.begin(), answers.end());
}

std::vector<MessageBoxRecord> message_box_take_log()
{
  std::lock_guard<std::mutex> lock(BoxMutex());
  std::vector<MessageBoxRecord> log;
  log.swap(Log());
  return log;
}
