/*
 * Turns a failed check into a question to the user or a block of text on standard output. Fail and
 * FailT both go through cDEBUG with one shared flag, which is tested first, so setting it silences
 * both. The stream mode and the installed box then decide where a report goes.
 */
#include "system/modules/FailureReporter.h"

#include <unistd.h>

#include <cstdio>

#include "system/defines/XAString.h"

namespace {
constexpr const char* kFailLine = "  --------------------------- FAIL ---------------------------\n";

// Installed at start-up (fail_set_message_box); null in a program without windows.
std::atomic<FailMessageBox> g_messageBox { nullptr };
} // namespace

void fail_set_message_box(FailMessageBox box) { g_messageBox = box; }

std::atomic<std::int16_t>& fail_disable_flag()
{
  static std::atomic<std::int16_t> flag { 0 };
  return flag;
}

std::atomic<std::int16_t>& fail_stream_mode()
{
  static std::atomic<std::int16_t> mode { 0 };
  return mode;
}

bool cDEBUG(std::atomic<std::int16_t>& disableFlag, const char* file, std::int32_t line, const char* kind,
  const char* text1, const char* text2)
{
  if (disableFlag.load(std::memory_order_relaxed))
    return false;
  if (!file)
    file = "";
  // Drops a leading ".\", so ".\src\a.cpp" is shown as "src\a.cpp"; for an empty name the test
  // ends at the terminator.
  if (file[0] == '.' && file[1] == '\\')
    file += 2;
  if (!kind)
    kind = "";
  if (!text1)
    text1 = "";
  if (!text2)
    text2 = "";

  // Read once, so the pointer tested for null is the one called below even if another thread
  // installs a different box meanwhile.
  const FailMessageBox box = g_messageBox;
  if (fail_stream_mode().load(std::memory_order_relaxed) || !box) {
    std::printf("\n%s  File:  %s\n  line:  %d\n\n  Cause: %s (%s%s)\n%s", kFailLine, file, int(line), kind, text1,
      text2, kFailLine);
    // Flushed at once because _exit, which another thread may reach, drops buffered output.
    std::fflush(stdout);
    return false;
  }

  XAString<char> text = XAString<char>::Format(
    "  File:  %s\r  Line:  %d\r\r  Cause: %s (%s%s)\r\rContinue to report cDEBUG?", file, int(line), kind, text1, text2);
  const FailAnswer answer = box(FailQuestion::Report, text.CStr(), "System Failure!");
  if (answer == FailAnswer::No) {
    // Another thread may have turned on the stream mode while the box was open; No then silences
    // reports without the second question.
    if (fail_stream_mode().load(std::memory_order_relaxed)) {
      disableFlag.store(kFailFlagSet, std::memory_order_relaxed);
    } else if (box(FailQuestion::Stream, "Report to c:\\tmp\\printff.log?", "cDEBUG()") == FailAnswer::Yes) {
      fail_stream_mode().store(kFailFlagSet, std::memory_order_relaxed);
    } else {
      disableFlag.store(kFailFlagSet, std::memory_order_relaxed);
    }
  } else if (answer == FailAnswer::Cancel) {
    disableFlag.store(kFailFlagSet, std::memory_order_relaxed);
    _exit(kFailExitCode);
  }
  return false;
}

bool Fail(const char* file, std::int32_t line) { return cDEBUG(fail_disable_flag(), file, line, "Fail", "", ""); }

bool FailT(const char* file, std::int32_t line, const char* text)
{
  return cDEBUG(fail_disable_flag(), file, line, "FailT", text, "");
}
