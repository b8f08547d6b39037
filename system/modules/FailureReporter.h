#pragma once
// The failure reporter: programming failures (conditions the code treats as impossible) are
// reported through cDEBUG with the source file, line and a cause. A message box "System
// Failure!" lets the user continue, silence further reports, switch to reports on standard
// output, or end the program at once. The box belongs to the window layer, above this library:
// the program installs it at start-up (system/modules/window/FailureMessageBox.h). A program
// without it (a test or fuzz program of a lower library) has nobody to ask: each report then
// goes to standard output as in the stream mode, and reporting goes on.
//
// The flags are process-wide words that only ever get set (-1); any thread may report. Two
// reports racing each other may both be shown; the message box blocks only the reporting thread.

#include <atomic>
#include <cstdint>

// The value of a set flag.
constexpr std::int16_t kFailFlagSet = -1;
// Exit code of the process when the user ends it from the report.
constexpr int kFailExitCode = 20;

// Reports one failure unless disableFlag is set; returns false. kind names the cause ("Fail",
// "FailT"), text1 and text2 follow it in parentheses. Cancel in the message box ends the process
// at once with kFailExitCode, without exit handlers or static destructors.
bool cDEBUG(std::atomic<std::int16_t>& disableFlag, const char* file, std::int32_t line, const char* kind,
  const char* text1, const char* text2);
// cDEBUG with the disable flag shared by every Fail and FailT, the kind "Fail" and empty texts.
bool Fail(const char* file, std::int32_t line);
// The same with the kind "FailT" and the text.
bool FailT(const char* file, std::int32_t line, const char* text);

// The flag shared by Fail and FailT, and the stream mode (reports go to standard output).
std::atomic<std::int16_t>& fail_disable_flag();
std::atomic<std::int16_t>& fail_stream_mode();

// What the reporter asks: Report, whether to go on reporting (Yes, No or Cancel, shown as an
// error); Stream, after No, whether to switch to reports on standard output (Yes or No).
enum class FailQuestion { Report, Stream };
enum class FailAnswer { Yes, No, Cancel };
// The box that asks: the question, its text and caption; called on the reporting thread.
using FailMessageBox = FailAnswer (*)(FailQuestion question, const char* text, const char* caption);
// Installs the box (null: none).
void fail_set_message_box(FailMessageBox box);
