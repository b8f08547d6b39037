#include "system/modules/FailureReporter.h"

#include <unistd.h>

#include <cstdio>

#include "platform/ui/core/MessageBox.h"
#include "system/defines/XAString.h"

namespace {
constexpr const char* kFailLine = "  --------------------------- FAIL ---------------------------\n";
} // namespace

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
  if (file[0] == '.' && file[1] == '\\')
    file += 2;
  if (!kind)
    kind = "";
  if (!text1)
    text1 = "";
  if (!text2)
    text2 = "";

  if (fail_stream_mode().load(std::memory_order_relaxed)) {
    std::printf("\n%s  File:  %s\n  line:  %d\n\n  Cause: %s (%s%s)\n%s", kFailLine, file, int(line), kind, text1,
      text2, kFailLine);
    std::fflush(stdout);
    return false;
  }

  XAString<char> text = XAString<char>::Format(
    "  File:  %s\r  Line:  %d\r\r  Cause: %s (%s%s)\r\rContinue to report cDEBUG?", file, int(line), kind, text1, text2);
  int answer = MessageBoxA(nullptr, text.CStr(), "System Failure!", MB_YESNOCANCEL | MB_ICONERROR);
  if (answer == IDNO) {
    if (fail_stream_mode().load(std::memory_order_relaxed)) {
      disableFlag.store(kFailFlagSet, std::memory_order_relaxed);
    } else if (MessageBoxA(nullptr, "Report to c:\\tmp\\printff.log?", "cDEBUG()", MB_YESNO | MB_ICONQUESTION) == IDYES) {
      fail_stream_mode().store(kFailFlagSet, std::memory_order_relaxed);
    } else {
      disableFlag.store(kFailFlagSet, std::memory_order_relaxed);
    }
  } else if (answer == IDCANCEL) {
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
