/*
 * Tests registry calls that keep their data in text files of the registry export syntax, one file
 * for each root key, in a folder named by an environment variable. The fixture points that
 * variable at a fresh temporary tree and makes the store forget what it has loaded, so the next
 * access reads from disk. The tests write through the API and look at the file text, or lay down a
 * file first and read it through the API. Between the two, forgetting the loaded state stands in
 * for a program restart. They also cover damaged files, failed writes, links, leftover temporary
 * files and a second process writing the same store.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/registry/RegistryStore.h"
#include "tests/system/fs/TempTree.h"

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a search in the result fails rather than the read.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

} // namespace

class Registry : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    // Only the name is set, the folder does not exist yet. Tests that lay down a file first create
    // it themselves; in the others the first write of the store has to.
    folder = tree.Path("settings");
    setenv("NZQ_REGISTRY_DIR", folder.c_str(), 1);
    // The store outlives a single test, so keys loaded from the previous test's folder have to go
    // once the variable names the new one.
    RegistryStore::Instance().ForgetLoaded();
  }
  void TearDown() override
  {
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
  }
  std::string UserFile() const { return folder + "/HKEY_CURRENT_USER.reg"; }

  // Reads a value as a new process would: the store is read from its file again.
  std::vector<BYTE> Read(const char* key, const char* name, DWORD* type)
  {
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD size = 0;
    // The first query passes no buffer and only learns the size, the second fetches exactly that
    // many bytes. A value of size 0 must succeed both times. To have the data come from the file,
    // call ForgetLoaded() before this helper.
    EXPECT_EQ(RegQueryValueExA(h, name, nullptr, type, nullptr, &size), ERROR_SUCCESS) << name;
    std::vector<BYTE> data(size);
    EXPECT_EQ(RegQueryValueExA(h, name, nullptr, type, data.data(), &size), ERROR_SUCCESS) << name;
    RegCloseKey(h);
    return data;
  }

  TempTree tree;
  std::string folder;
};

TEST_F(Registry, EveryValueTypeSurvivesWriteAndReopen)
{
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  };
  std::string blob;
  // Steps of 7 modulo 256 run through all byte values, as 7 is odd: i = 37 gives 259, stored as 3.
  // 300 bytes are also enough to make the store wrap the line.
  for (int i = 0; i < 300; ++i)
    blob.push_back(char(i * 7));
  // Lengths are given explicitly because a literal would otherwise end at its first zero byte.
  // Some entries do not fit their type on purpose, such as a string without terminator and a
  // REG_DWORD of 2 bytes: type and bytes must still come back unchanged.
  const Case cases[] = {
    { "Count", REG_DWORD, std::string("\x2a\x00\x00\x80", 4) },
    { "Text", REG_SZ, std::string("Say \"hi\" \\ M\xFCller \x80", 19) + '\0' },
    { "NoTerminator", REG_SZ, "abc" },
    { "Lines", REG_SZ, std::string("a\nb", 3) + '\0' },
    { "Empty", REG_SZ, std::string(1, '\0') },
    { "Blob", REG_BINARY, blob },
    { "NoBytes", REG_BINARY, "" },
    { "Expand", REG_EXPAND_SZ, std::string("%HOME%", 6) + '\0' },
    { "Quad", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) },
    { "ShortDword", REG_DWORD, std::string("\x01\x02", 2) },
    { "", REG_SZ, std::string("default", 7) + '\0' },
    { "Name \"with\" \\ marks", REG_DWORD, std::string("\x01\x00\x00\x00", 4) },
  };

  HKEY h = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\VeziVI\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
              nullptr, &h, &disposition),
    ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  for (const Case& c : cases)
    EXPECT_EQ(RegSetValueExA(h, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()), DWORD(c.data.size())),
      ERROR_SUCCESS)
      << c.name;
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);

  std::string text = ReadFile(UserFile());
  EXPECT_EQ(text.compare(0, 9, "REGEDIT4\n"), 0);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Quorvane\\VeziVI\\Test]\n"), std::string::npos);
  // The bytes 2a 00 00 80 are little-endian, so the file shows the number 8000002a.
  EXPECT_NE(text.find("\"Count\"=dword:8000002a\n"), std::string::npos);
  // Quotes and backslashes are escaped, and the text changes from Windows-1252 to UTF-8: byte FC
  // becomes C3 BC, and 80, the euro sign, becomes E2 82 AC.
  EXPECT_NE(text.find("\"Text\"=\"Say \\\"hi\\\" \\\\ M\xC3\xBCller \xE2\x82\xAC\"\n"), std::string::npos);
  // The quoted form implies a terminating zero, so a string without one is written as raw bytes
  // with its type number, 1 for REG_SZ.
  EXPECT_NE(text.find("\"NoTerminator\"=hex(1):61,62,63\n"), std::string::npos);
  // The value with the empty name is the key's default value, which the syntax writes as @.
  EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
  EXPECT_NE(text.find(",\\\n  "), std::string::npos); // the long blob is wrapped

  // Without this the reads below could be answered from memory and would prove nothing about the
  // file.
  RegistryStore::Instance().ForgetLoaded();
  for (const Case& c : cases) {
    DWORD type = 0;
    EXPECT_EQ(Read("Software\\Quorvane\\VeziVI\\Test", c.name, &type), Bytes(c.data)) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  // Names ignore case.
  DWORD type = 0;
  EXPECT_EQ(Read("software\\QUORVANE\\vezivi\\test", "COUNT", &type).size(), 4u);
}

TEST_F(Registry, TwoKeysRootsAndAccess)
{
  HKEY window = nullptr;
  HKEY gl = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Q\\Nzq Creator\\Window", 0, nullptr, 0, KEY_ALL_ACCESS,
              nullptr, &window, nullptr),
    ERROR_SUCCESS);
  // Leading, trailing and doubled backslashes are dropped: the value is read back further down
  // through the plain path.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software\\Q\\Nzq Creator\\\\OpenGL\\", 0, nullptr, 0, KEY_ALL_ACCESS,
              nullptr, &gl, nullptr),
    ERROR_SUCCESS);
  DWORD one = 1;
  DWORD two = 2;
  // Both keys get a value of the same name but different data, so a mix-up between them would
  // show.
  EXPECT_EQ(RegSetValueExA(window, "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(gl, "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(gl, "missing"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(window);
  RegCloseKey(gl);

  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Nzq Creator", 0, nullptr, 0, KEY_ALL_ACCESS,
              nullptr, &machine, nullptr),
    ERROR_SUCCESS);
  // 9 bytes are the 8 characters of the path and its terminating zero, which is why the file can
  // use the quoted form.
  EXPECT_EQ(RegSetValueExA(machine, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>("/opt/nzq"), 9), ERROR_SUCCESS);
  RegCloseKey(machine);
  // The text is in the file as soon as the calls have returned; no flush is needed.
  EXPECT_NE(ReadFile(folder + "/HKEY_LOCAL_MACHINE.reg").find("\"Path\"=\"/opt/nzq\""), std::string::npos);

  RegistryStore::Instance().ForgetLoaded();
  DWORD type = 0;
  EXPECT_EQ(Read("Software\\Q\\Nzq Creator\\Window", "V", &type), Bytes(std::string("\x01\0\0\0", 4)));
  EXPECT_EQ(Read("Software\\Q\\Nzq Creator\\OpenGL", "V", &type), Bytes(std::string("\x02\0\0\0", 4)));

  HKEY parent = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Q", 0, KEY_READ, &parent), ERROR_SUCCESS);
  HKEY child = nullptr;
  // A path is taken relative to the open key it is given with, not just to a root.
  EXPECT_EQ(RegOpenKeyExA(parent, "Nzq Creator\\Window", 0, KEY_READ, &child), ERROR_SUCCESS);
  // The handle was opened with KEY_READ, so writing through it is denied even though the key
  // itself can be written.
  EXPECT_EQ(RegSetValueExA(child, "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_ACCESS_DENIED);
  BYTE small[2];
  DWORD size = sizeof small;
  // 2 bytes cannot hold a REG_DWORD: the call fails and sets size to the 4 that are needed.
  EXPECT_EQ(RegQueryValueExA(child, "V", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExA(child, "W", nullptr, nullptr, small, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(child);
  RegCloseKey(parent);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
  // The address of a local variable stands for a handle that was never given out; it has to be
  // refused, not followed.
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&size)), ERROR_INVALID_HANDLE);
  // The key in child was closed above and the last open failed, so it names no open key.
  EXPECT_EQ(RegQueryValueExA(child, "V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

  // Only the two store files: no temporary file is left behind.
  std::vector<std::string> entries;
  // Names starting with a dot are listed too, except the two directory entries, because the
  // store's temporary files start with one.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
        entries.emplace_back(e->d_name);
    closedir(dir);
  }
  // readdir returns names in no particular order.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string> { "HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg" }));
}

TEST_F(Registry, DamagedStoreIsReportedOnceAndKeptAside)
{
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"Good\"=dword:00000007\n"
                              "\"Bad\"=dword:xyz\n\"Later\"=\"kept\"\n[HKEY_CURRENT_USER\\B]\n\"Hex\"=hex:01,\\\n";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the store reads it.
  std::ofstream(UserFile(), std::ios::binary) << damaged;

  // Capturing starts before the first read because the store loads its file, and reports damage,
  // only on access.
  testing::internal::CaptureStderr();
  DWORD type = 0;
  EXPECT_EQ(Read("A", "Good", &type), Bytes(std::string("\x07\0\0\0", 4)));
  EXPECT_EQ(Read("A", "Later", &type), Bytes(std::string("kept", 4) + '\0'));
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("damaged (line 5"), std::string::npos) << report;
  EXPECT_NE(report.find(".damaged-"), std::string::npos) << report;

  // The damaged file is kept as it was, beside the store.
  std::string aside = report.substr(report.find(folder + "/HKEY_CURRENT_USER.reg.damaged-"));
  // The end of the file's name is not known here, so the path is cut out of the report up to the
  // next space. This needs a temporary folder without spaces in its path.
  aside = aside.substr(0, aside.find(' '));
  EXPECT_EQ(ReadFile(aside), damaged);

  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  DWORD eight = 8;
  // This write replaces the store file with a sound one; the copy set aside must not change with
  // it.
  EXPECT_EQ(RegSetValueExA(h, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&eight), 4), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(ReadFile(aside), damaged);

  testing::internal::CaptureStderr();
  // Loading the rewritten file must print nothing, and it still holds the value salvaged from the
  // damaged one.
  RegistryStore::Instance().ForgetLoaded();
  EXPECT_EQ(Read("A", "New", &type), Bytes(std::string("\x08\0\0\0", 4)));
  EXPECT_EQ(Read("A", "Good", &type).size(), 4u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Registry, ParserRefusesWhatIsNotTheExportSyntax)
{
  struct Case {
    const char* text;
    int line;
  };
  // The number is the line, counted from 1, where parsing must stop, and 0 means the text is
  // accepted. Accepted are a dword with fewer than 8 digits, the version 5 header with CRLF line
  // ends, and an empty text. Refused are, among others, a value before any key, a key of another
  // root, a dword of 9 digits, hex bytes of one digit and the deletion mark.
  const Case cases[] = {
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n", 0 },
    { "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n@=\"r\"\r\n", 0 },
    { "", 0 },
    { "garbage\n", 1 },
    { "REGEDIT4\n\"x\"=dword:1\n", 2 },
    { "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", 2 },
    { "REGEDIT4\n[HKEY_CURRENT_USERS\\A]\n", 2 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n", 3 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:1,2\n", 3 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex(zz):01\n", 3 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x=\"y\"\n", 3 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"y\" z\n", 3 },
    { "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=-\n", 3 },
  };
  for (const Case& c : cases) {
    // A new map for each case, so keys of one text cannot carry over into the next.
    RegistryStore::KeyMap keys;
    RegistryStore::ParseResult r = RegistryStore::Parse(RegistryRoot::CurrentUser, c.text, keys);
    EXPECT_EQ(r.ok, c.line == 0) << c.text;
    EXPECT_EQ(r.line, c.line) << c.text << ": " << r.reason;
  }
}

TEST_F(Registry, FailedWriteChangesNothing)
{
  tree.File("blocker");
  // The parent of this folder is a regular file, so the folder cannot be created and every write
  // has to fail.
  setenv("NZQ_REGISTRY_DIR", tree.Path("blocker/settings").c_str(), 1);
  RegistryStore::Instance().ForgetLoaded();
  HKEY h = nullptr;
  EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  // The failed create must not leave the key in memory either, or the program would see settings
  // that are lost at its end.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  DWORD one = 1;
  // A root key can be used as a handle without being opened, which makes this a write that needs
  // no key to be created first.
  EXPECT_NE(RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "V", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

// Settings kept elsewhere and linked into the store folder (a dotfiles folder, say): a change
// goes to the linked file, and the link stays a link.
TEST_F(Registry, StoreFileThatIsALinkStaysALink)
{
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  tree.Dir("dotfiles");
  const std::string target = tree.Path("dotfiles/user.reg");
  std::ofstream(target, std::ios::binary) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"Old\"=dword:00000001\n";
  ASSERT_EQ(symlink(target.c_str(), UserFile().c_str()), 0);

  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  DWORD two = 2;
  EXPECT_EQ(RegSetValueExA(h, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), ERROR_SUCCESS);
  RegCloseKey(h);

  struct stat st;
  // lstat looks at the link itself, where stat would follow it. Renaming a new file onto the
  // link's path would have left a regular file here.
  ASSERT_EQ(lstat(UserFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::string text = ReadFile(target);
  // The old value shows that the store read through the link before it wrote.
  EXPECT_NE(text.find("\"Old\"=dword:00000001"), std::string::npos) << text;
  EXPECT_NE(text.find("\"New\"=dword:00000002"), std::string::npos) << text;
}

// A process killed during a write leaves its temporary file, as large as the store, beside it:
// the next start removes those of processes that no longer run, and nothing else.
TEST_F(Registry, TemporaryFilesOfEndedProcessesAreRemovedAtStart)
{
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::ofstream(UserFile(), std::ios::binary) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"V\"=dword:00000005\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends with _exit so that it does not flush output buffers copied from the test
  // program or run its exit handlers.
  if (child == 0)
    _exit(0);
  // Until it is waited for, an ended child keeps its process number and would still look like a
  // running process.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string ended = std::to_string(child);
  const std::string user = folder + "/.HKEY_CURRENT_USER.reg.tmp-";
  struct Case {
    std::string path;
    bool kept;
  };
  // A temporary file is named after the store file, the number of the process writing it and a
  // counter. It may go only if the whole name fits and that process has ended; when in doubt it
  // stays.
  const Case cases[] = {
    { user + ended + "-0", false },
    { user + ended + "-12", false },
    { user + std::to_string(getpid()) + "-0", true }, // this process may be writing
    { user + "1-3", true },                           // a process that runs
    { user + ended + "-x", true },                    // not a name the store gives
    { user + ended, true },
    { folder + "/.HKEY_LOCAL_MACHINE.reg.tmp-" + ended + "-0", true }, // another root, not loaded yet
    { folder + "/notes.txt", true },
  };
  for (const Case& c : cases)
    std::ofstream(c.path, std::ios::binary) << "REGEDIT4\n";

  DWORD type = 0;
  // This first access loads the current user's root and with it triggers the removal. The other
  // root is not touched, so its leftover stays.
  const std::vector<BYTE> value = Read("A", "V", &type);
  EXPECT_EQ(value, Bytes(std::string("\x05\x00\x00\x00", 4)));
  for (const Case& c : cases)
    EXPECT_EQ(access(c.path.c_str(), F_OK) == 0, c.kept) << c.path;
}

// A second instance of the program writes the same store: a change here keeps what it wrote.
TEST_F(Registry, ChangesOfAnotherProcessAreKept)
{
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(h, "Mine", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);

  // The other process replaces the file, as every write of the store does.
  std::string other = ReadFile(UserFile()) + "\"Theirs\"=dword:00000002\n";
  // The added line falls under key A, the only key in the file and so its last section. Writing to
  // another name and renaming puts a different file in place in one step.
  std::ofstream(UserFile() + ".other", std::ios::binary) << other;
  ASSERT_EQ(rename((UserFile() + ".other").c_str(), UserFile().c_str()), 0);

  DWORD value = 0;
  DWORD size = sizeof value;
  // The handle was opened before the file was replaced and nothing was told to forget its state:
  // the store has to notice the new file by itself.
  EXPECT_EQ(RegQueryValueExA(h, "Theirs", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  DWORD three = 3;
  EXPECT_EQ(RegSetValueExA(h, "Later", 0, REG_DWORD, reinterpret_cast<BYTE*>(&three), 4), ERROR_SUCCESS);
  RegCloseKey(h);

  // All three values must be there: writing only what this process had in memory would have
  // dropped the other one's.
  std::string text = ReadFile(UserFile());
  EXPECT_NE(text.find("\"Mine\"=dword:00000001"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Theirs\"=dword:00000002"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Later\"=dword:00000003"), std::string::npos) << text;
}
