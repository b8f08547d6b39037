/*
 * Checks how a document, folder or URL is handed to xdg-open and how the local application data
 * folder is found from the environment. The ShellExecuteTest fixture turns on recording, so a call
 * leaves its command in a log that the test takes out and compares; two tests turn recording off
 * again to go through the real search for an opener on PATH. The folder tests steer the lookup
 * through HOME and XDG_DATA_HOME. Environment, recording switch and log are shared by the whole
 * process, so EnvVar and TearDown put them back after use.
 */
#include "platform/shell/ShellApi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

// The show commands (SW_...) only: the shell links no window layer.
#include "platform/fs/NativeNames.h"
#include "platform/ui/core/WinUser.h"
#include "tests/system/fs/TempTree.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
  // The name is kept as a pointer, so it must outlive the object, as a string literal does. The
  // value is copied by setenv, so the c_str() of a temporary is enough. A null value removes the
  // variable for the length of the scope.
  EnvVar(const char* name, const char* value)
    : m_name(name)
  {
    // The old value is copied before setenv runs, because setenv may change or free the storage
    // that getenv points into.
    if (const char* old = std::getenv(name))
      m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar()
  {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  const char* m_name;
  // Empty when the variable was not set at all, which is not the same as set to an empty string;
  // the destructor then unsets it.
  std::optional<std::string> m_old;
};

// ShellExecuteA returns a number in the shape of a handle: above 32 means success, anything up to
// 32 is an error code.
int Code(HINSTANCE result) { return int(reinterpret_cast<std::intptr_t>(result)); }

class ShellExecuteTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    // Taking the log empties it, so entries left by earlier calls cannot be counted in this test.
    shell_execute_take_log();
    shell_execute_set_recording(true);
  }
  void TearDown() override
  {
    shell_execute_set_recording(false);
    shell_execute_take_log();
  }
  TempTree tree;
};

// What would be opened, and the failures a caller sees, without starting anything.
TEST_F(ShellExecuteTest, OpensDocumentsFoldersAndUrls)
{
  tree.File("show.avi");
  tree.Dir("docs");
  tree.File("docs/Manual En.pdf");
  tree.File("r\xC3\xA9sum\xC3\xA9.pdf");
  const std::string root = tree.Root();
  struct Case {
    const char* what;
    const char* operation;
    std::string file;
    std::string directory;
    int code;
    DWORD error;
    std::string opened; // native
  };
  // In the rows that succeed, the code is compared only with 32, so 42 is not an exact expectation
  // and the error column is not read. In the failing rows both code and last error must match. The
  // name with \xE9 is code page 1252, while the expected path holds the UTF-8 bytes \xC3\xA9 that
  // are on disk.
  const Case cases[] = {
    { "a document", "open", tree.Path("show.avi"), "", 42, 0, tree.Path("show.avi") },
    { "no verb means open", nullptr, tree.Path("show.avi"), "", 42, 0, tree.Path("show.avi") },
    { "a name relative to the folder", "open", "Manual En.pdf", tree.Path("docs"), 42, 0, tree.Path("docs/Manual En.pdf") },
    { "a name in code page 1252", "open", root + "/r\xE9sum\xE9.pdf", "", 42, 0, tree.Path("r\xC3\xA9sum\xC3\xA9.pdf") },
    { "a folder to explore", "explore", tree.Path("docs"), "", 42, 0, tree.Path("docs") },
    { "a URL", "open", "https://example.org/manual?x=1", "", 42, 0, "https://example.org/manual?x=1" },
    { "no such file", "open", tree.Path("gone.avi"), "", SE_ERR_FNF, ERROR_FILE_NOT_FOUND, "" },
    { "no such folder", "open", "x.pdf", tree.Path("gone"), SE_ERR_PNF, ERROR_PATH_NOT_FOUND, "" },
    { "a verb we do not offer", "print", tree.Path("show.avi"), "", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, "" },
    { "exploring a file", "explore", tree.Path("show.avi"), "", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, "" },
    { "no file", "open", "", "", SE_ERR_FNF, ERROR_FILE_NOT_FOUND, "" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the error read below must come from this call and not from the row before.
    SetLastError(0);
    const int code = Code(ShellExecuteA(nullptr, c.operation, c.file.c_str(), nullptr,
      c.directory.empty() ? nullptr : c.directory.c_str(), SW_SHOWNA));
    const auto log = shell_execute_take_log();
    if (c.code > 32) {
      EXPECT_GT(code, 32);
      ASSERT_EQ(log.size(), 1u);
      // The command is a list of arguments, not a shell line, so the space in "Manual En.pdf"
      // needs no quoting. The log's file field, in contrast, keeps the name as the caller gave it.
      EXPECT_EQ(log[0].command, (std::vector<std::string> { "xdg-open", c.opened }));
      EXPECT_EQ(log[0].file, c.file);
      EXPECT_EQ(log[0].showCommand, SW_SHOWNA);
    } else {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST_F(ShellExecuteTest, WithoutAnOpenerInstalledNothingRuns)
{
  tree.File("show.avi");
  shell_execute_set_recording(false);
  // The folder is not created, so the search finds no xdg-open. The document itself exists, which
  // leaves the missing opener as the reason for the failure.
  EnvVar path("PATH", tree.Path("empty-bin").c_str());
  SetLastError(0);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", tree.Path("show.avi").c_str(), nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
}

// The real start: a stand-in opener on PATH reports its argument and folder through a FIFO, so
// the test learns that it ran without waiting on time.
TEST_F(ShellExecuteTest, StartsTheOpenerWithThePathInTheFolder)
{
  shell_execute_set_recording(false);
  tree.Dir("bin");
  tree.Dir("work dir");
  tree.File("my show.avi");
  const std::string fifo = tree.Path("report");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Writes "<argument>|<working folder>" and a newline. Both names in this test contain a space,
  // so a path split into two arguments would show up in the report.
  tree.File("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$(pwd)\" > \"$NZQ_TEST_REPORT\"\n");
  ASSERT_EQ(chmod(tree.Path("bin/xdg-open").c_str(), 0755), 0);
  EnvVar path("PATH", (tree.Path("bin") + ":/usr/bin:/bin").c_str());
  // Must be set before the call, since the opener learns the FIFO's path from the environment it
  // inherits.
  EnvVar report("NZQ_TEST_REPORT", fifo.c_str());
  // Read and write ends both here, so the FIFO never reports a hang-up before the opener writes.
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);

  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", tree.Path("my show.avi").c_str(), nullptr, tree.Path("work dir").c_str(),
              SW_SHOWNA)),
    32);
  // Returns as soon as the opener writes; the ten seconds are just the limit for a start that
  // failed.
  pollfd p { fd, POLLIN, 0 };
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "the opener did not run";
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof(buffer));
  close(fd);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, std::size_t(n)), tree.Path("my show.avi") + "|" + tree.Path("work dir") + "\n");
}

TEST(ShellFolders, LocalApplicationDataFollowsXdg)
{
  TempTree tree;
  ASSERT_TRUE(tree.Ok());
  tree.Dir("home");
  EnvVar home("HOME", tree.Path("home").c_str());
  char path[MAX_PATH];
  {
    // The trailing slash must be gone from the answer. Without CSIDL_FLAG_CREATE the call succeeds
    // although the folder is missing, and leaves it missing.
    EnvVar data("XDG_DATA_HOME", (tree.Path("data") + "/").c_str());
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_STREQ(path, tree.Path("data").c_str());
    EXPECT_FALSE(tree.Exists("data"));
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_TRUE(tree.Exists("data"));
  }
  {
    EnvVar data("XDG_DATA_HOME", "relative/data"); // not absolute: to be ignored
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_STREQ(path, tree.Path("home/.local/share").c_str());
    EXPECT_TRUE(tree.Exists("home/.local/share"));
  }
  {
    // A path of 301 characters does not fit into MAX_PATH. The buffer still holds the answer of
    // the block above, so the empty string shows that a failure clears it.
    EnvVar data("XDG_DATA_HOME", ("/" + std::string(300, 'd')).c_str());
    EXPECT_NE(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_STREQ(path, "");
  }
  {
    // A plain file stands where a parent folder is needed, so the creation has to fail.
    tree.File("blocker");
    EnvVar data("XDG_DATA_HOME", tree.Path("blocker/data").c_str());
    EXPECT_NE(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_STREQ(path, "");
  }
  const int kRoamingAppData = 0x001A;
  EXPECT_EQ(SHGetFolderPathA(nullptr, kRoamingAppData, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr), E_INVALIDARG);
}

// A home named with 60 Cyrillic letters: 120 bytes on disk, but 420 characters as the program
// holds them (each letter in its carried form), beyond MAX_PATH. SHGetFolderPathA keeps its limit;
// the form without it gives the folder, which leads back to the home on disk.
TEST(ShellFolders, ALocalDataFolderBelowALongHomeIsFoundWithoutTheLimit)
{
  TempTree tree;
  ASSERT_TRUE(tree.Ok());
  std::string name;
  // Each letter takes 7 characters in the carried form, 60 * 7 = 420, while the 120 bytes on disk
  // still fit into one file name.
  for (int i = 0; i < 60; ++i)
    name += "\xD0\x96"; // Ж
  tree.Dir(name);
  EnvVar home("HOME", tree.Path(name).c_str());
  // Unset, so that the folder is derived from HOME.
  EnvVar data("XDG_DATA_HOME", nullptr);
  char limited[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, limited),
            hresult_from_win32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_STREQ(limited, "");

  // Filled beforehand to show that the result replaces the text instead of being appended; the
  // last check shows that a failure empties it.
  std::string path = "stale";
  ASSERT_EQ(shell_get_folder_path(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, path), S_OK);
  EXPECT_GT(path.size(), std::size_t(MAX_PATH));
  EXPECT_EQ(fs_utf8_from_ansi(path.c_str()), tree.Path(name + "/.local/share"));
  EXPECT_TRUE(tree.Exists(name + "/.local/share"));
  EXPECT_EQ(shell_get_folder_path(0x001A, path), E_INVALIDARG);
  EXPECT_EQ(path, "");
}

} // namespace
