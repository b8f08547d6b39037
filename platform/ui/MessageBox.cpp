/*
 * Answers message boxes without opening a window: a call takes the next preset answer, else asks
 * on the terminal, else uses the default button of the type. Whichever way it is answered, the
 * call is logged, and message_box_take_log hands the log over. Presets and log are shared by all
 * threads under one mutex held for the whole call, so a question waiting on the terminal makes
 * other callers wait too. Presets must be set before the box that is to use them.
 */
#include "platform/ui/MessageBox.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/base/CodePage1252.h"

namespace {

// The log keeps the latest boxes only, so a process that never reads it does not grow.
constexpr std::size_t kLogLimit = 64;

struct Button {
  int id;
  const char* label;
};

// Guards the preset answers, the log and the terminal while a question is asked.
std::mutex& BoxMutex()
{
  // A static inside the function exists from its first use, so boxes raised while other static
  // objects are being built work too.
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
  // The mask drops the icon and default-button bits. Other types give a lone OK, so the list is
  // never empty, which message_box_default_answer relies on.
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

// The terminal speaks UTF-8; the system's texts are code page 1252.
std::string TerminalText(const char* text)
{
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (*p == '\r') {
      out.push_back('\n');
      // CR LF becomes one newline, as does a lone CR. Reading p[1] stays in bounds because at
      // worst it is the terminating NUL.
      if (p[1] == '\n')
        ++p;
      continue;
    }
    char32_t c = cp1252_to_unicode(*p);
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      // Three bytes suffice, as code page 1252 has no character above U+FFFF: the euro sign,
      // U+20AC, becomes E2 82 AC.
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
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
      // With MB_YESNO and the second button as default the prompt reads "(Y)es / (N)o*? ".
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

} // namespace

int message_box_default_answer(UINT type)
{
  std::vector<Button> buttons = ButtonsOf(type);
  // The default-button field counts from 0 in bits 8 and up: 0x100 picks the second button. An
  // index past the list, such as 0x200 with Yes and No, falls back to the first.
  std::size_t index = (type & MB_DEFMASK) >> 8;
  return buttons[index < buttons.size() ? index : 0].id;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
  std::lock_guard<std::mutex> lock(BoxMutex());
  int answer = 0;
  if (!Presets().empty()) {
    answer = Presets().front();
    Presets().pop_front();
    bool valid = false;
    for (const Button& b : ButtonsOf(type))
      valid = valid || b.id == answer;
    // A preset that names no button of this box is still used up; the box then gives its default.
    if (!valid)
      answer = message_box_default_answer(type);
  } else if (isatty(STDIN_FILENO)) {
    answer = AskOnTerminal(text, caption ? caption : "Error", type);
  } else {
    answer = message_box_default_answer(type);
  }
  if (Log().size() >= kLogLimit)
    Log().erase(Log().begin());
  Log().push_back(MessageBoxRecord { text ? text : "", caption ? caption : "", type, answer });
  return answer;
}

void message_box_preset_answers(const std::vector<int>& answers)
{
  // Replaces the queue, so answers left over from an earlier call are dropped.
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
