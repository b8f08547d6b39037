/*
 * Pins down the translations between three sets of error numbers: Win32 errors, the negative fs
 * codes and the negative system codes. Tables check the mappings one by one, and a final test
 * provokes real failures on a temporary tree to follow them through the last error.
 */
#include "system/fs/FsErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/FileApi.h"
#include "tests/system/fs/TempTree.h"

TEST(FsErrors, Win32ToFsAndSystemCodes)
{
  struct Case {
    DWORD win32;
    int fs;
    int sys;
  };
  // Several Win32 errors share one result, as 2 and 3 do. The last row is an unknown number, which
  // falls back to -1 and -11000.
  const Case cases[] = {
    { 0, 0, 0 },
    { 2, -40, -142 },
    { 3, -40, -142 },
    { 5, -21, -11013 },
    { 19, -22, -152 },
    { 32, -21, -11013 },
    { 80, -41, -160 },
    { 112, -43, -126 },
    { 145, -21, -11013 },
    { 183, -41, -160 },
    { 267, -12, -135 },
    { 1155, -10, -11015 },
    { 1320, -21, -11013 },
    { 1502, -30, -11017 },
    { 1223, -90, -231 },
    { 9999, -1, -11000 },
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32_error_to_fs_error(c.win32), c.fs) << c.win32;
    EXPECT_EQ(win32_error_to_sys_error(c.win32), c.sys) << c.win32;
  }
}

TEST(FsErrors, SystemCodesBackToFsCodes)
{
  struct Case {
    int sys;
    int fs;
  };
  const Case cases[] = {
    { 0, 0 },
    { -142, -40 },
    { -11017, -30 },
    { -11002, -30 },
    { -11013, -21 },
    { -500, -1 },
    { -140, -12 },
    { -233, -20 },
    { -227, -80 },
    { -226, -80 },
    { -307, -21 }, // listed twice in the table; the first row wins
    { -431, -32 },
    { -432, -1 },
    { -3, -1 },
    { 5, -1 },
  };
  for (const Case& c : cases)
    EXPECT_EQ(sys_error_to_fs_error(c.sys), c.fs) << c.sys;
  EXPECT_EQ(fs_error_to_sys_error(-80), -226);
  EXPECT_EQ(fs_error_to_sys_error(-99), -11000);
}

TEST(FsErrors, EveryFsCodeSurvivesTheRoundTripThroughTheSystemCode)
{
  // The round trip holds only from this side. System codes are merged on the way: -227 becomes
  // -80, which goes back as -226.
  for (int fs : { 0, -1, -10, -11, -12, -13, -20, -21, -22, -30, -31, -32, -33, -40, -41, -42, -43, -80, -90 })
    EXPECT_EQ(sys_error_to_fs_error(fs_error_to_sys_error(fs)), fs) << fs;
}

// The whole chain: a POSIX failure becomes a Win32 number in the platform layer and an fs code
// here.
TEST(FsErrors, FailingCallsReachTheFsCodesThroughTheLastError)
{
  TempTree tree;
  ASSERT_TRUE(tree.Ok());
  tree.Dir("full");
  tree.File("full/x");
  tree.File("ro");
  tree.ReadOnly("ro");

  EXPECT_FALSE(DeleteFileA(tree.Path("missing").c_str()));
  // Reads the last error, so it must come before another call can replace it.
  EXPECT_EQ(fs_last_error(), kFsNotFound);
  EXPECT_FALSE(DeleteFileA(tree.Path("no/such/file").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(fs_last_error(), kFsNotFound);
  EXPECT_FALSE(CreateDirectoryA(tree.Path("full").c_str(), nullptr));
  EXPECT_EQ(fs_last_error(), kFsAlreadyExists);
  EXPECT_FALSE(RemoveDirectoryA(tree.Path("full").c_str()));
  EXPECT_EQ(fs_last_error(), kFsAccessDenied);
  // POSIX lets a read-only file be unlinked if its folder is writable, so this refusal has to come
  // from the platform layer.
  EXPECT_FALSE(DeleteFileA(tree.Path("ro").c_str()));
  EXPECT_EQ(fs_last_error(), kFsAccessDenied);
  // These conditions are hard to bring about on a test tree, so the errno values are fed straight
  // into the two translations.
  EXPECT_EQ(win32_error_to_fs_error(win32_error_from_errno(EROFS)), kFsWriteProtected);
  EXPECT_EQ(win32_error_to_fs_error(win32_error_from_errno(ENOSPC)), kFsDiskFull);
  EXPECT_EQ(win32_error_to_fs_error(win32_error_from_errno(ENOTDIR)), kFsNotFound);
}
