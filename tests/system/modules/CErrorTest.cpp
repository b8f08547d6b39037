/*
 * Checks how an error record decides which message it keeps: several set in a row, two records
 * merged, or one assigned over another. It then checks the texts made from system error numbers
 * and from the calling thread's last error, and the conversion of a message from DSP to Windows
 * bytes. The merge test builds its records with a helper and compares state, code and text with a
 * table.
 */
#include "system/modules/CError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/LastError.h"

namespace {

std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

// For None the text and code are dropped and the record stays as constructed, so the table's
// None/None cell would pass with either value.
CError Make(ErrorState state, const char* text, int code)
{
  CError e;
  if (state == ErrorState::Error)
    e.SetError(text, code);
  else if (state == ErrorState::Information)
    e.SetInfo(text, code);
  return e;
}

} // namespace

TEST(CError, FirstErrorWins)
{
  CError e;
  EXPECT_EQ(e.State(), ErrorState::None);
  EXPECT_FALSE(e.IsError());
  e.SetError("first", 1);
  e.SetError("second", 2);
  e.SetInfo("info", 3);
  EXPECT_EQ(e.State(), ErrorState::Error);
  EXPECT_EQ(Str(e.GetErrorText()), "first");
  EXPECT_EQ(e.Code(), 1);

  CError info;
  info.SetInfo("note", 4);
  info.SetInfo("later note", 5);
  EXPECT_EQ(Str(info.GetInfoText()), "note");
  EXPECT_EQ(Str(info.GetErrorText()), "");
  EXPECT_EQ(Str(info.GetAnyText()), "note");
  info.SetError("failure", 6); // an error replaces information
  EXPECT_EQ(Str(info.GetErrorText()), "failure");
  EXPECT_EQ(info.Code(), 6);
  EXPECT_EQ(Str(info.GetInfoText()), "");
  EXPECT_EQ(Str(info.GetAnyText()), "failure");

  // Assign ignores the rule and can overwrite an error with none.
  info.Assign(CError());
  EXPECT_EQ(info.State(), ErrorState::None);
  EXPECT_TRUE(info.Message().IsEmpty());

  // Equal blocks mean that the copy shares the text's storage and does not duplicate it.
  CError copy(e);
  EXPECT_TRUE(copy.Message().Block() == e.Message().Block());
}

TEST(CError, MergeTable)
{
  // The order here is the row and column order of the table below.
  const ErrorState states[] = { ErrorState::None, ErrorState::Information, ErrorState::Error };
  // Which side the result comes from, rows this, columns other.
  const bool takesOther[3][3] = {
    { true, true, true },
    { false, false, true },
    { false, false, false },
  };
  for (int t = 0; t < 3; ++t)
    for (int o = 0; o < 3; ++o) {
      CError self = Make(states[t], "this", 1);
      CError other = Make(states[o], "other", 2);
      self.Merge(other);
      // Merge may have changed self, so the expected left side is built afresh.
      CError want = takesOther[t][o] ? other : Make(states[t], "this", 1);
      EXPECT_EQ(self.State(), want.State()) << t << "," << o;
      EXPECT_EQ(self.Code(), want.Code()) << t << "," << o;
      EXPECT_EQ(Str(self.Message()), Str(want.Message())) << t << "," << o;
    }
}

TEST(CError, FactoriesAndTexts)
{
  EXPECT_EQ(Str(CError::FromOutOfMemory().GetErrorText()), "Out of memory!");
  CError fromText = CError::FromText("broken", 7);
  EXPECT_EQ(fromText.State(), ErrorState::Error);
  EXPECT_EQ(fromText.Code(), 7);
  EXPECT_EQ(Str(cerror_from_text("free", 8).GetErrorText()), "free");

  CError e;
  e.SetOutOfMemory();
  EXPECT_EQ(e.Code(), 0);
  EXPECT_EQ(Str(e.GetText()), "Out of memory!");
}

TEST(CError, SystemErrorTexts)
{
  CError missing;
  missing.SetSystemError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.State(), ErrorState::Error);
  // The system's number goes into the text only; the code stays 0.
  EXPECT_EQ(missing.Code(), 0);
  EXPECT_EQ(Str(missing.GetErrorText()), std::strerror(ENOENT));

  // The calling thread's last error, set by another layer.
  SetLastError(ERROR_DISK_FULL);
  CError last = CError::FromLastSystemError();
  EXPECT_EQ(Str(last.GetErrorText()), std::strerror(ENOSPC));
  // The last error belongs to a thread: the new one still has 0, which reads "Success", although
  // this thread has just set ERROR_DISK_FULL.
  std::thread other([] {
    CError onOtherThread;
    onOtherThread.SetLastSystemError();
    EXPECT_EQ(Str(onOtherThread.GetErrorText()), "Success");
  });
  other.join();

  // A number without a text still records an error.
  CError unknown;
  // 0x12345 is 74565 in decimal, the form the fallback text uses.
  unknown.SetSystemError(0x12345);
  EXPECT_EQ(unknown.State(), ErrorState::Error);
  EXPECT_EQ(Str(unknown.GetErrorText()), "System error 74565!");
  // Clears ERROR_DISK_FULL, so that later tests on this thread do not start with it.
  SetLastError(ERROR_SUCCESS);
}

TEST(CError, DspTextConversion)
{
  CError e;
  // ü is 0x81 in the DSP set and 0xFC in Windows text.
  e.SetError(XAString<char>("M\x81ller"), 0);
  e.TextFromDsp();
  EXPECT_EQ(Str(e.GetErrorText()), "M\xFCller");
}
