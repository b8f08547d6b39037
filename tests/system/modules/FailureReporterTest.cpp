// The failure reporter in a program without windows: nobody installed its message box, so each
// report goes to standard output and reporting goes on. The box itself is tested with the window
// layer (tests/system/modules/window).

#include "system/modules/FailureReporter.h"

#include <gtest/gtest.h>

#include <string>

TEST(FailureReporterWithoutBox, PrintsEachReportAndGoesOn)
{
  fail_disable_flag().store(0);
  fail_stream_mode().store(0);
  const std::string line = "  --------------------------- FAIL ---------------------------\n";
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(FailT(".\\net\\sock.cpp", 42, "T"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
      "\n" + line + "  File:  net\\sock.cpp\n  line:  42\n\n  Cause: FailT (T)\n" + line);
  }
  EXPECT_EQ(fail_disable_flag().load(), 0);
  EXPECT_EQ(fail_stream_mode().load(), 0);
}
