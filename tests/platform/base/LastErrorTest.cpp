/*
 * Tests the per-thread last error, the mapping from errno to Win32 numbers, and the message texts
 * made from those numbers. Mapping and texts belong together: an errno with no Win32 number
 * travels as kErrnoErrorBit combined with its value, and FormatMessageA still finds its text.
 * Tests that set the last error put it back to ERROR_SUCCESS at their end.
 */
#include "platform/base/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

TEST(LastError, BelongsToTheCallingThread)
{
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that the 0 seen later must come from the new thread, whose last error starts
  // clear whatever the caller has set.
  DWORD seenByOther = 1;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  });
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  set_last_error_from_errno(ENOENT);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(ERROR_SUCCESS);
}

TEST(LastError, ErrnoMapping)
{
  struct Case {
    int errnoValue;
    DWORD win32;
  };
  // Several errno values share a number, as EACCES, EPERM and EISDIR do with 5, so the mapping
  // cannot be reversed.
  const Case cases[] = {
    { 0, 0 },        { ENOENT, 2 },   { ENOTDIR, 3 },   { EMFILE, 4 },         { EACCES, 5 },    { EPERM, 5 },
    { EISDIR, 5 },   { EBADF, 6 },    { ENOMEM, 8 },    { EROFS, 19 },         { EEXIST, 80 },   { EINVAL, 87 },
    { EPIPE, 109 },  { ENOSPC, 112 }, { ENOTEMPTY, 145 }, { ENAMETOOLONG, 206 }, { EBUSY, 170 }, { EIO, 1117 },
  };
  for (const Case& c : cases)
    EXPECT_EQ(win32_error_from_errno(c.errnoValue), c.win32) << c.errnoValue;
  // An errno without a Win32 number keeps its value behind the application bit.
  EXPECT_EQ(win32_error_from_errno(EPROTO), kErrnoErrorBit | DWORD(EPROTO));
}

TEST(LastError, SystemMessageTexts)
{
  struct Case {
    DWORD error;
    std::string text;
  };
  const Case cases[] = {
    { ERROR_FILE_NOT_FOUND, std::strerror(ENOENT) },
    // A missing folder (the common case) and a file in a folder's place alike.
    { ERROR_PATH_NOT_FOUND, std::strerror(ENOENT) },
    { ERROR_ACCESS_DENIED, std::strerror(EACCES) },
    { ERROR_ALREADY_EXISTS, std::strerror(EEXIST) },
    { ERROR_DISK_FULL, std::strerror(ENOSPC) },
    { ERROR_HANDLE_EOF, "End of file reached" },
    { kErrnoErrorBit | DWORD(EPROTO), std::strerror(EPROTO) },
  };
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  for (const Case& c : cases) {
    char buffer[256];
    DWORD n = FormatMessageA(flags, nullptr, c.error, 0, buffer, sizeof buffer, nullptr);
    // The returned length leaves out the terminator.
    EXPECT_EQ(n, c.text.size()) << c.error;
    EXPECT_EQ(std::string(buffer), c.text);
  }

  char buffer[4];
  EXPECT_EQ(FormatMessageA(flags, nullptr, 999999, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // The text exists this time, but with its terminator it does not fit into 4 bytes, so the error
  // differs from the unknown number's above.
  EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(ERROR_SUCCESS);
}
