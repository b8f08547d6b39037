#include "platform/fs/FileApi.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/fs/NativeNames.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/system/fs/TempTree.h"

namespace {

std::string ReadAll(const std::string& nativePath)
{
  std::ifstream in(nativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> List(const std::string& pattern)
{
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return names;
  for (int guard = 0; guard < 1000; ++guard) {
    names.emplace_back(data.cFileName);
    if (!FindNextFileA(find, &data))
      break;
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  return names;
}

} // namespace

class FileApi : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tree.Ok()); }
  std::string P(const std::string& relative) const { return tree.Path(relative); }

  TempTree tree;
};

TEST_F(FileApi, CreationModesAndTheirErrors)
{
  struct Case {
    const char* name;
    DWORD creation;
    bool exists;
    bool ok;
    DWORD error;
  };
  tree.File("old", "0123456789");
  const Case cases[] = {
    { "missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND },
    { "nodir/missing", OPEN_EXISTING, false, false, ERROR_PATH_NOT_FOUND },
    { "nodir/new", CREATE_ALWAYS, false, false, ERROR_PATH_NOT_FOUND },
    { "old", CREATE_NEW, true, false, ERROR_FILE_EXISTS },
    { "new1", CREATE_NEW, false, true, ERROR_SUCCESS },
    { "new2", OPEN_ALWAYS, false, true, ERROR_SUCCESS },
    { "old", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS },
    { "old", OPEN_EXISTING, true, true, ERROR_SUCCESS },
    { "old", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS },
    { "missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND },
  };
  for (const Case& c : cases) {
    HANDLE h = CreateFileA(P(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation,
      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << c.name << " " << c.creation;
    EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.creation;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  EXPECT_EQ(ReadAll(P("old")), ""); // CREATE_ALWAYS emptied it

  tree.Dir("folder");
  EXPECT_EQ(CreateFileA(P("folder").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
    INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A folder opens for reading with the backup flag, to bring its entries to the disk; never for
  // writing.
  const HANDLE folder =
    CreateFileA(P("folder").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(folder));
  EXPECT_TRUE(CloseHandle(folder));
  EXPECT_EQ(CreateFileA(P("folder").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApi, ReadWriteSeekAndSize)
{
  HANDLE h = CreateFileA(P("data").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "abcdefghij", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);

  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  EXPECT_TRUE(ReadFile(h, buffer, 8, &n, nullptr));
  EXPECT_EQ(n, 4u);
  EXPECT_STREQ(buffer, "ghij");
  EXPECT_TRUE(ReadFile(h, buffer, 8, &n, nullptr)); // at the end: success with 0 bytes
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u); // unchanged

  // Beyond 4 GiB only with the high word.
  LONG hi = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &hi, FILE_BEGIN), 16u);
  EXPECT_EQ(hi, 1);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
  EXPECT_EQ(GetFileSize(h, &high), 17u);
  EXPECT_EQ(high, 1u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(h));

  HANDLE reader = CreateFileA(P("data").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(reader);
}

// A file made longer has the room for it at once and reads zeros there; made shorter it loses
// its tail. Past the process's file size limit neither growing nor writing ends the process:
// both fail with ERROR_FILE_TOO_LARGE and leave the file as it was.
TEST_F(FileApi, SetEndOfFileGrowsWithRoomShrinksAndStopsAtTheFileSizeLimit)
{
  HANDLE h = CreateFileA(P("grown").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  ASSERT_EQ(SetFilePointer(h, 256 * 1024, nullptr, FILE_BEGIN), 256u * 1024u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 256u * 1024u);
  struct stat st {};
  ASSERT_EQ(stat(P("grown").c_str(), &st), 0);
  EXPECT_GE(std::int64_t(st.st_blocks) * 512, 256 * 1024) << "the room is taken, not a hole";
  EXPECT_EQ(ReadAll(P("grown")), std::string("abc") + std::string(256 * 1024 - 3, '\0'));

  ASSERT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(ReadAll(P("grown")), "ab");

  BOOL grown = TRUE, written = TRUE;
  DWORD growError = 0, writeError = 0;
  {
    FileSizeLimit fileLimit(64 * 1024);
    ASSERT_TRUE(fileLimit.Ok());
    ASSERT_EQ(SetFilePointer(h, 128 * 1024, nullptr, FILE_BEGIN), 128u * 1024u);
    grown = SetEndOfFile(h);
    growError = GetLastError();
    written = WriteFile(h, "x", 1, &n, nullptr);
    writeError = GetLastError();
  }
  EXPECT_FALSE(grown);
  EXPECT_EQ(growError, ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(written);
  EXPECT_EQ(writeError, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(GetFileSize(h, nullptr), 2u);
  EXPECT_TRUE(CloseHandle(h));

  HANDLE reader = CreateFileA(P("grown").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_EQ(SetFilePointer(reader, 10, nullptr, FILE_BEGIN), 10u);
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(reader);
}

TEST_F(FileApi, FindListsInAFixedOrderWithAttributes)
{
  tree.File("b.nzq", "123");
  tree.File("A.nzq");
  tree.File("c.txt");
  tree.File(".dot");
  tree.File("ro");
  tree.ReadOnly("ro");
  tree.Dir("sub");
  EXPECT_EQ(List(P("*")), (std::vector<std::string> { ".", "..", ".dot", "A.nzq", "b.nzq", "c.txt", "ro", "sub" }));
  EXPECT_EQ(List(P("*.*")).size(), 8u);
  EXPECT_EQ(List(P("*.NZQ")), (std::vector<std::string> { "A.nzq", "b.nzq" }));
  EXPECT_EQ(List(P("?.nzq")), (std::vector<std::string> { "A.nzq", "b.nzq" }));
  EXPECT_EQ(List(tree.Root() + "\\sub\\*"), (std::vector<std::string> { ".", ".." }));

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(P("b.nzq").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_STREQ(data.cAlternateFileName, "");
  EXPECT_FALSE(FindNextFileA(find, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(find);

  struct Attr {
    const char* name;
    DWORD attributes;
  };
  for (const Attr& a : { Attr { ".dot", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN },
         Attr { "ro", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY }, Attr { "sub", FILE_ATTRIBUTE_DIRECTORY } }) {
    find = FindFirstFileA(P(a.name).c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << a.name;
    EXPECT_EQ(data.dwFileAttributes, a.attributes) << a.name;
    FindClose(find);
  }

  EXPECT_EQ(FindFirstFileA(P("*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(P("nodir/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA((tree.Root() + "/").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FileApi, DirectoriesDeleteMoveAndCopy)
{
  EXPECT_TRUE(CreateDirectoryA(P("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(P("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA(P("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  tree.File("d/f", "payload");
  EXPECT_FALSE(RemoveDirectoryA(P("d").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryA(P("d/f").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(DeleteFileA(P("d").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  tree.File("other", "other");
  EXPECT_FALSE(MoveFileA(P("d/f").c_str(), P("other").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadAll(P("other")), "other");
  EXPECT_TRUE(MoveFileExA(P("d/f").c_str(), P("other").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadAll(P("other")), "payload");
  EXPECT_TRUE(MoveFileA(P("other").c_str(), P("d/moved").c_str()));
  EXPECT_FALSE(MoveFileA(P("other").c_str(), P("again").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(CopyFileA(P("d/moved").c_str(), P("copy").c_str(), TRUE));
  EXPECT_EQ(ReadAll(P("copy")), "payload");
  EXPECT_FALSE(CopyFileA(P("d/moved").c_str(), P("copy").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  tree.File("copy", "changed");
  EXPECT_TRUE(CopyFileA(P("d/moved").c_str(), P("copy").c_str(), FALSE));
  EXPECT_EQ(ReadAll(P("copy")), "payload");
  tree.ReadOnly("copy");
  EXPECT_FALSE(CopyFileA(P("d/moved").c_str(), P("copy").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(P("copy").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Nor does a move replace a read-only file; one that writes through to the disk moves as any.
  tree.File("new", "new");
  EXPECT_FALSE(MoveFileExA(P("new").c_str(), P("copy").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadAll(P("copy")), "payload");
  EXPECT_TRUE(MoveFileExA(P("new").c_str(), P("d/new").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(ReadAll(P("d/new")), "new");
  EXPECT_TRUE(DeleteFileA(P("d/new").c_str()));
  EXPECT_FALSE(CopyFileA(P("none").c_str(), P("copy2").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // No temporary copy is left behind by the failures.
  EXPECT_EQ(List(P("*")), (std::vector<std::string> { ".", "..", "copy", "d" }));

  EXPECT_TRUE(DeleteFileA(P("d/moved").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(P("d").c_str()));
  EXPECT_FALSE(tree.Exists("d"));
}

// Names are code page 1252 inside the system and UTF-8 on disk.
TEST_F(FileApi, Windows1252NamesRoundTripThroughUtf8)
{
  const std::string ansi = "Gr\xFC\xDF Gott \x80 \x93x\x94.nzq"; // ü ß € and curly quotes
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F Gott \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D.nzq";
  EXPECT_EQ(fs_utf8_from_ansi(ansi.c_str()), utf8);
  EXPECT_EQ(fs_ansi_from_utf8(utf8.c_str()), ansi);

  HANDLE h = CreateFileA(P(ansi).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(tree.Exists(utf8));
  EXPECT_EQ(List(P("*.nzq")), (std::vector<std::string> { ansi }));
}

// The system's name of a UTF-8 name on disk: what the code page lacks is carried.
std::string Held(const std::string& utf8) { return fs_ansi_from_utf8(utf8.c_str()); }

// Two shows whose names differ only in letters the code page lacks, and two names that are not
// UTF-8 and differ only in a byte: each name the system is given reaches its own file.
class FileApiSiblings : public FileApi {
protected:
  void SetUp() override
  {
    FileApi::SetUp();
    for (const auto& [name, contents] : kFiles)
      tree.File(name, contents);
  }
  static constexpr std::pair<const char*, const char*> kFiles[] = {
    { "\xD1\x84\xD0\xBE\xD0\xBD.nzq", "fon" },  // фон.nzq
    { "\xD1\x88\xD0\xBE\xD1\x83.nzq", "shou" }, // шоу.nzq
    { "caf\xE8.nzq", "grave" },
    { "caf\xE9.nzq", "acute" },
  };
  std::string Contents(const std::string& name) const { return ReadAll(tree.Path(name)); }
};

TEST_F(FileApiSiblings, EachNameReachesItsOwnFile)
{
  // The listing shows each as '?', yet keeps them apart; it holds what the command line gives.
  const std::vector<std::string> listed = List(P("*.nzq"));
  std::vector<std::string> shown;
  for (const std::string& name : listed)
    shown.push_back(cp1252_plain(name.c_str()));
  EXPECT_EQ(shown, (std::vector<std::string> { "caf?.nzq", "caf?.nzq", "???.nzq", "???.nzq" }));

  for (const auto& [name, contents] : kFiles) {
    const std::string held = P(Held(name));
    EXPECT_NE(std::find(listed.begin(), listed.end(), Held(name)), listed.end()) << contents;
    HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << contents;
    char buffer[16] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), contents);
    CloseHandle(h);
    EXPECT_EQ(List(held), (std::vector<std::string> { Held(name) }));
  }
}

// What Record, Convert and Write AVI do with a destination: an existing one checked by opening
// it, a work file beside it renamed over it; a new one made; a failed run's file deleted.
TEST_F(FileApiSiblings, ResultsReplaceTheNamedFileOnly)
{
  const std::string shou = P(Held(kFiles[1].first));
  const std::string work = P("xy00000001.nzq");
  HANDLE check = CreateFileA(shou.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(check, INVALID_HANDLE_VALUE);
  CloseHandle(check);
  tree.File("xy00000001.nzq", "result");
  EXPECT_TRUE(MoveFileExA(work.c_str(), shou.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Contents(kFiles[1].first), "result");
  EXPECT_EQ(Contents(kFiles[0].first), "fon");

  const std::string film = P(Held("\xD1\x88\xD0\xBE\xD1\x83.avi"));
  HANDLE h = CreateFileA(film.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(tree.Exists("\xD1\x88\xD0\xBE\xD1\x83.avi"));
  EXPECT_TRUE(DeleteFileA(film.c_str()));
  EXPECT_FALSE(tree.Exists("\xD1\x88\xD0\xBE\xD1\x83.avi"));
  EXPECT_TRUE(DeleteFileA(P(Held(kFiles[3].first)).c_str()));
  EXPECT_EQ(Contents(kFiles[2].first), "grave");
}

// With only the '?' form held (an older settings file, a show's embedded name, a carried letter
// cut short), a name that fits several files is refused and touches nothing; a name that fits
// one still reaches it; a new file never gets a '?' in place of a letter that is not known.
TEST_F(FileApiSiblings, OnlyTheQuestionMarkFormIsNeverAGuess)
{
  const std::string work = P("xy00000002.nzq");
  tree.File("xy00000002.nzq", "result");
  const std::string path = P("???.nzq");
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NAME_MATCHES_SEVERAL);
  EXPECT_FALSE(MoveFileExA(work.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_NAME_MATCHES_SEVERAL);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_NAME_MATCHES_SEVERAL);
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NAME_MATCHES_SEVERAL);
  EXPECT_EQ(Contents(kFiles[0].first), "fon");
  EXPECT_EQ(Contents(kFiles[1].first), "shou");
  EXPECT_EQ(Contents("xy00000002.nzq"), "result");
  char text[256] = {};
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_NAME_MATCHES_SEVERAL, 0, text, sizeof text, nullptr), 0u);
  EXPECT_NE(std::string(text).find("matches more than one file"), std::string::npos);

  // New names: refused before anything is made.
  EXPECT_EQ(CreateFileA(P("???.avi").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NAME_LETTERS_UNKNOWN);
  EXPECT_FALSE(MoveFileExA(work.c_str(), P("???.avi").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_NAME_LETTERS_UNKNOWN);
  EXPECT_FALSE(CreateDirectoryA(P("???").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NAME_LETTERS_UNKNOWN);
  EXPECT_EQ(List(P("*.avi")), std::vector<std::string>());

  // Once only one file fits, that one is used: a carried name cut inside its last letter, or the
  // '?' form after the sibling has gone.
  std::string cut = Held(kFiles[1].first);
  cut = cut.substr(0, cut.find('.') - 1) + ".nzq";
  HANDLE h = CreateFileA(P(cut).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "shou");
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA(P(Held(kFiles[0].first)).c_str()));
  EXPECT_TRUE(MoveFileExA(work.c_str(), P("???.nzq").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Contents(kFiles[1].first), "result");
  // A '?' stands only for a letter the code page lacks: "caf?" fits both, "cafe" neither.
  EXPECT_FALSE(DeleteFileA(P("caf?.nzq").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_NAME_MATCHES_SEVERAL);
  EXPECT_FALSE(DeleteFileA(P("cafe.nzq").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Every name the disk can hold is listed with every letter, up to its 255 bytes, however many
// bytes its carried form takes, and the listed name reaches its file.
TEST_F(FileApi, LongNamesAreListedWholeAndReachTheirFiles)
{
  const auto repeat = [](const std::string& letters, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
      out += letters;
    return out;
  };
  const std::string names[] = {
    repeat("\xD0\x9B", 60) + ".nzq",        // 60 Cyrillic letters: 420 bytes held
    repeat("\xCE\xB1", 120) + ".nzq",       // 120 Greek letters: 840 bytes held
    repeat("\xF0\x9F\x8E\x86", 63),         // 63 emoji: 819 bytes held
    repeat("\xFF", NAME_MAX),                // bytes that are not UTF-8: 2,550 bytes held
  };
  for (const std::string& name : names)
    tree.File(name, name.substr(0, 4));
  const std::vector<std::string> listed = List(P("*"));
  ASSERT_EQ(listed.size(), std::size(names) + 2); // with "." and ".."
  for (const std::string& name : names) {
    const std::string held = Held(name);
    EXPECT_GT(held.size(), std::size_t(MAX_PATH));
    EXPECT_NE(std::find(listed.begin(), listed.end(), held), listed.end()) << cp1252_plain(held.c_str());
    EXPECT_EQ(List(P(held)), (std::vector<std::string> { held }));
    HANDLE h = CreateFileA(P(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), name.substr(0, 4));
    CloseHandle(h);
  }
}

// A '\' or '?' in a name on disk is carried: shown as '?', it reaches that entry, never the
// sibling or parent its text would name, and is no wildcard.
TEST_F(FileApi, BackslashAndQuestionMarkInANameOnDisk)
{
  tree.File("x", "sibling");
  tree.Dir("d");
  tree.File("d/..\\x", "inner");
  tree.File("d/a?", "question");
  tree.File("d/ab", "plain");
  const std::vector<std::string> listed = List(P("d/*.*"));
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[2], Held("..\\x"));
  EXPECT_EQ(cp1252_plain(listed[2].c_str()), "..?x");
  EXPECT_EQ(List(P("d/" + Held("a?"))), (std::vector<std::string> { Held("a?") }));
  EXPECT_TRUE(DeleteFileA(P("d/" + Held("..\\x")).c_str()));
  EXPECT_FALSE(tree.Exists("d/..\\x"));
  EXPECT_EQ(ReadAll(P("x")), "sibling");
  EXPECT_TRUE(DeleteFileA(P("d/" + Held("a?")).c_str()));
  EXPECT_EQ(ReadAll(P("d/ab")), "plain");
}

// In a wildcard pattern a letter that is not known (a carried letter cut short) matches one
// character, as '?' does and as a plain name finds its file.
TEST(NativeNames, AnUnknownLetterInAPatternIsOneCharacter)
{
  const std::string show = fs_ansi_from_utf8("шоу.nzq");
  const std::string cut = cp1252_from_utf8("шо") + char(kCarriedMark);
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
    { cut + ".nzq", show, true },
    { cut + "*", show, true },
    { cut + ".nzq", fs_ansi_from_utf8("шо.nzq"), false },
    { cut + ".nzq", fs_ansi_from_utf8("шоуу.nzq"), false },
    { "???.nzq", show, true },
    { "??.nzq", show, false },
  };
  for (const Case& c : cases)
    EXPECT_EQ(fs_name_matches(c.pattern.c_str(), c.name.c_str()), c.matches) << c.pattern << " ~ " << c.name;
}

// Copying onto a symbolic link replaces the file it links to, as on Windows; the link stays.
// A name read from a file may hold the carried form of a '/' (never written by the program): it
// is a letter that is not known, so the name stays one component on disk.
TEST(NativeNames, ACarriedSlashDoesNotSeparateFolders)
{
  const std::string slash = "\x81\x8F\x8D\x8D\x8D\x90\x9D\x9D";
  const std::string held = "sub" + slash + ".." + slash + "victim";
  EXPECT_EQ(fs_utf8_from_ansi(held.c_str()), "sub?..?victim");
  EXPECT_EQ(utf8_from_cp1252(held.c_str()), "sub?..?victim");
}

TEST_F(FileApi, CopyOntoALinkReplacesTheLinkedFile)
{
  tree.File("source", "new");
  tree.Dir("elsewhere");
  tree.File("elsewhere/target", "old");
  ASSERT_EQ(symlink(P("elsewhere/target").c_str(), P("link").c_str()), 0);
  EXPECT_TRUE(CopyFileA(P("source").c_str(), P("link").c_str(), FALSE));
  struct stat st;
  ASSERT_EQ(lstat(P("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(P("elsewhere/target")), "new");
  EXPECT_FALSE(CopyFileA(P("source").c_str(), P("link").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// Files kept by name where others may plant entries: only a regular file opens, for any access
// and creation; a link (to a file, or dangling) is not followed, a FIFO is not waited on (neither
// with a writer, which the read would wait for, nor without one), a folder is refused.
TEST_F(FileApi, APlainFileOnlyOpenTouchesNothingButARegularFile)
{
  tree.File("plain", "mine");
  tree.File("target", "theirs");
  tree.Dir("folder");
  ASSERT_EQ(symlink(P("target").c_str(), P("link").c_str()), 0);
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(P("fed fifo").c_str(), 0600), 0);
  // A writer holds the second FIFO open, so that a read from it would wait.
  const int writer = open(P("fed fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const DWORD accesses[] = { GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE };
  const DWORD creations[] = { OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING };
  for (const DWORD access : accesses) {
    for (const DWORD creation : creations) {
      if (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))
        continue;
      SCOPED_TRACE(testing::Message() << "access " << std::hex << access << " creation " << creation);
      struct Refused {
        const char* name;
        DWORD error;
      };
      for (const Refused& refused :
           { Refused { "link", ERROR_CANT_RESOLVE_FILENAME }, Refused { "dangling", ERROR_CANT_RESOLVE_FILENAME },
             Refused { "fifo", ERROR_ACCESS_DENIED }, Refused { "fed fifo", ERROR_ACCESS_DENIED },
             Refused { "folder", ERROR_ACCESS_DENIED } }) {
        SCOPED_TRACE(refused.name);
        EXPECT_EQ(CreateFileA(P(refused.name).c_str(), access, 0, nullptr, creation,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), refused.error);
      }
      const HANDLE plain = CreateFileA(P("plain").c_str(), access, 0, nullptr, creation,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
      ASSERT_NE(plain, INVALID_HANDLE_VALUE);
      EXPECT_TRUE(CloseHandle(plain));
      tree.File("plain", "mine");
    }
  }
  close(writer);
  EXPECT_EQ(ReadAll(P("target")), "theirs");
  EXPECT_FALSE(tree.Exists("nowhere"));
  struct stat st;
  ASSERT_EQ(lstat(P("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // Made new under the flag, and read back: a regular file as any other.
  const HANDLE made = CreateFileA(P("new").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(made, "abc", 3, &done, nullptr));
  EXPECT_EQ(SetFilePointer(made, 0, nullptr, FILE_BEGIN), 0u);
  char back[4] = {};
  EXPECT_TRUE(ReadFile(made, back, 3, &done, nullptr));
  EXPECT_STREQ(back, "abc");
  EXPECT_TRUE(CloseHandle(made));
}

TEST_F(FileApi, FullPathModuleVolumeAndErrorMode)
{
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char buffer[64];
  LPSTR filePart = nullptr;
  DWORD n = GetFullPathNameA("\\a b\\..\\c d\\.\\e.nzq", sizeof buffer, buffer, &filePart);
  ASSERT_GT(n, 0u);
  EXPECT_STREQ(buffer, "/c d/e.nzq");
  EXPECT_EQ(n, 10u);
  EXPECT_STREQ(filePart, "e.nzq");

  std::string relative = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "rel";
  std::vector<char> big(relative.size() + 1);
  EXPECT_EQ(GetFullPathNameA("rel", DWORD(relative.size()), big.data(), nullptr), relative.size() + 1);
  EXPECT_EQ(GetFullPathNameA("rel", DWORD(big.size()), big.data(), nullptr), relative.size());
  EXPECT_EQ(std::string(big.data()), relative);
  EXPECT_EQ(GetFullPathNameA("", 64, buffer, nullptr), 0u);

  char module[PATH_MAX];
  DWORD m = GetModuleFileNameA(nullptr, module, sizeof module);
  ASSERT_GT(m, 0u);
  EXPECT_EQ(std::string(module).substr(std::string(module).rfind('/') + 1), "platform_fs_tests");
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(small), 3u);

  char label[16] = "x";
  char fsName[32] = "";
  DWORD serial = 0;
  DWORD maxName = 0;
  EXPECT_TRUE(GetVolumeInformationA("\\", label, sizeof label, &serial, &maxName, nullptr, fsName, sizeof fsName));
  EXPECT_STREQ(label, "");
  EXPECT_GT(maxName, 0u);
  EXPECT_GT(std::strlen(fsName), 0u);
  EXPECT_FALSE(GetVolumeInformationA(P("none\\").c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));

  UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(before), UINT(SEM_FAILCRITICALERRORS));
}

TEST_F(FileApi, RelativeNamesWithSpacesAndAccents)
{
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  EXPECT_TRUE(CreateDirectoryA("my shows", nullptr));
  HANDLE h = CreateFileA("my shows\\Caf\xE9 Nacht.nzq", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(List("my shows/*.nzq"), (std::vector<std::string> { "Caf\xE9 Nacht.nzq" }));
  EXPECT_EQ(List(".\\my shows\\..\\my shows\\*.nzq").size(), 1u);
  char full[PATH_MAX];
  EXPECT_GT(GetFullPathNameA("my shows\\x", sizeof full, full, nullptr), 0u);
  ASSERT_EQ(chdir(cwd), 0);
  char root[PATH_MAX];
  ASSERT_NE(realpath(tree.Root().c_str(), root), nullptr); // getcwd gives the resolved folder
  EXPECT_EQ(std::string(full), std::string(root) + "/my shows/x");
  EXPECT_TRUE(tree.Exists("my shows/Caf\xC3\xA9 Nacht.nzq"));
}

TEST_F(FileApi, AFileLockKeepsOtherHandlesOutUntilReleasedOrClosed)
{
  tree.File("lock", "entry");
  const HANDLE first = CreateFileA(P("lock").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE second = CreateFileA(P("lock").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  constexpr DWORD kTry = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;

  ASSERT_TRUE(LockFileEx(first, kTry, 0, 1, 0, nullptr));
  EXPECT_FALSE(LockFileEx(second, kTry, 0, 1, 0, nullptr)) << "another handle of the same process is kept out too";
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr)) << "also from a shared lock";
  EXPECT_EQ(ReadAll(P("lock")), "entry") << "readers are not kept out";

  ASSERT_TRUE(UnlockFileEx(first, 0, 1, 0, nullptr));
  ASSERT_TRUE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr));
  EXPECT_TRUE(LockFileEx(first, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr)) << "shared locks go together";
  EXPECT_FALSE(LockFileEx(first, kTry, 0, 1, 0, nullptr));
  ASSERT_TRUE(CloseHandle(second));
  EXPECT_TRUE(LockFileEx(first, kTry, 0, 1, 0, nullptr)) << "closing a handle ends its lock";
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_FALSE(LockFileEx(first, kTry, 0, 1, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileApi, AFilesIdentityFollowsItThroughLinksAndRenamesAndTellsAnotherApart)
{
  tree.Dir("folder");
  tree.File("folder/show", "a");
  tree.File("folder/other", "b");
  ASSERT_EQ(symlink(P("folder").c_str(), P("link").c_str()), 0);
  const auto identity = [](const std::string& path) {
    FILE_ID_INFO id;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id));
    CloseHandle(file);
    return std::make_pair(id.VolumeSerialNumber, std::string(reinterpret_cast<const char*>(id.FileId.Identifier), 16));
  };
  const auto show = identity(P("folder/show"));
  EXPECT_EQ(identity(P("link/show")), show);
  EXPECT_NE(identity(P("folder/other")), show);
  ASSERT_TRUE(MoveFileExA(P("folder/show").c_str(), P("folder/renamed").c_str(), 0));
  EXPECT_EQ(identity(P("folder/renamed")), show);
  // Another file put under the name is another file.
  ASSERT_TRUE(MoveFileExA(P("folder/other").c_str(), P("folder/renamed").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_NE(identity(P("folder/renamed")), show);

  const HANDLE file = CreateFileA(P("link/renamed").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILE_ID_INFO id;
  EXPECT_FALSE(GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id - 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(file);
  EXPECT_FALSE(GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
