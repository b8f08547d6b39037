#pragma once
// MessageBoxA: a modal box with a caption, text, an icon and the buttons of its type, owned by
// the given window, which is disabled while the box runs its modal loop (timers, paints and
// posted messages of all windows go on). Escape answers Cancel when the box has that button,
// OK when OK is its only button, and nothing otherwise; Enter presses the default button.
// Without any window of the calling thread (a command-line use) it asks on the terminal when
// standard input is one (caption and text on standard error, the answer read from standard
// input), and otherwise gives the default answer at once. Tests preset the answers and read
// back what was asked. Boxes with a window belong to the UI thread; terminal questions may be
// asked from any thread, one at a time.

#include <string>
#include <vector>

#include "platform/ui/core/WinUser.h"

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Which button is the default (the first when none is given).
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;

// Whether a question can be asked in a window: the owner is one, or the calling thread has one to
// stand on. A command-line use has none; then boxes and dialogs give their default answer.
bool ui_thread_can_ask(HWND owner);

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows text (code page 1252; '\r' and '\n' break lines) with a caption and the buttons and icon
// of type; returns the button chosen.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The answer a message box gives without asking: its default button.
int message_box_default_answer(UINT type);

// For tests: the next message boxes answer these, first to last, without asking (an answer
// that is not one of the box's buttons gives its default); then the boxes behave normally again.
void message_box_preset_answers(const std::vector<int>& answers);
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type { 0 };
  int answer { 0 };
};
// The message boxes shown since the last call (the latest 64), oldest first.
std::vector<MessageBoxRecord> message_box_take_log();
