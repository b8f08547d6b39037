/*
 * Checks the failure reporter against a scripted message box: a case queues answers, triggers
 * Fail, FailT or cDEBUG, then reads back the recorded boxes or the captured output. The answers
 * move two process-wide flags, one that silences reports and one that sends them to stdout, so the
 * fixture clears both along with the queue and the log. The cancel path ends the process and
 * therefore runs in a death test child.
 */
#include "system/modules/FailureReporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include "platform/ui/core/MessageBox.h"

namespace {

// Each case starts with all flags cleared and no pending answers.
class FailureReporter : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear()
  {
    fail_disable_flag().store(0);
    fail_stream_mode().store(0);
    message_box_preset_answers({});
    message_box_take_log();
  }
};

} // namespace

TEST_F(FailureReporter, YesReportsAgainNoNoSilencesEveryCallSite)
{
  // Used up in order: yes to the first failure, no to the second, and the last no to the follow-up
  // box that the second one opens. The third call finds the disable flag set and shows nothing.
  message_box_preset_answers({ IDYES, IDNO, IDNO });
  EXPECT_FALSE(Fail(".\\system\\modules\\hmem", 12));
  EXPECT_FALSE(FailT("net.cpp", 99, "Unsupported version of winsock.dll!\n"));
  EXPECT_FALSE(Fail("other.cpp", 1));
  std::vector<MessageBoxRecord> log = message_box_take_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].caption, "System Failure!");
  EXPECT_EQ(log[0].text, "  File:  system\\modules\\hmem\r  Line:  12\r\r  Cause: Fail ()\r\rContinue to report cDEBUG?");
  EXPECT_EQ(log[0].type, MB_YESNOCANCEL | MB_ICONERROR);
  EXPECT_NE(log[1].text.find("\r\r  Cause: FailT (Unsupported version of winsock.dll!\n)\r\r"), std::string::npos);
  EXPECT_EQ(log[2].caption, "cDEBUG()");
  EXPECT_EQ(log[2].text, "Report to c:\\tmp\\printff.log?");
  EXPECT_EQ(log[2].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(fail_disable_flag().load(), kFailFlagSet);

  EXPECT_FALSE(Fail("again.cpp", 2));
  EXPECT_FALSE(FailT("again.cpp", 3, "x"));
  EXPECT_TRUE(message_box_take_log().empty());

  // A call site with a flag of its own still reports.
  std::atomic<std::int16_t> own { 0 };
  message_box_preset_answers({ IDYES });
  cDEBUG(own, "own.cpp", 5, "Own", "a", "b");
  ASSERT_EQ(message_box_take_log().size(), 1u);
}

TEST_F(FailureReporter, StreamModePrintsTheFailBlockWithoutAsking)
{
  // No, then yes to the log question, selects stream mode and leaves the disable flag at 0.
  message_box_preset_answers({ IDNO, IDYES });
  Fail("first.cpp", 1);
  EXPECT_EQ(fail_stream_mode().load(), kFailFlagSet);
  EXPECT_EQ(fail_disable_flag().load(), 0);
  message_box_take_log();

  testing::internal::CaptureStdout();
  EXPECT_FALSE(FailT(".\\net\\sock.cpp", 42, "T"));
  std::string out = testing::internal::GetCapturedStdout();
  const std::string line = "  --------------------------- FAIL ---------------------------\n";
  EXPECT_EQ(out, "\n" + line + "  File:  net\\sock.cpp\n  line:  42\n\n  Cause: FailT (T)\n" + line);
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST(FailureReporterDeathTest, CancelEndsTheProcessWithCode20)
{
  // Other tests of this program start threads: the child runs the test afresh.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If Fail returned, the child would exit with 0. If it left through std::exit, the handler's
  // text would appear on stderr.
  EXPECT_EXIT(
    {
      std::atexit([] { std::fputs("exit handler ran", stderr); });
      fail_disable_flag().store(0);
      fail_stream_mode().store(0);
      message_box_preset_answers({ IDCANCEL });
      Fail("fatal.cpp", 7);
      std::exit(0);
    },
    ::testing::ExitedWithCode(kFailExitCode), ::testing::Not(::testing::HasSubstr("exit handler ran")));
  GTEST_FLAG_SET(death_test_style, style);
}
