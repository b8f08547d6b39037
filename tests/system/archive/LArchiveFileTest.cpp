#include "system/archive/LArchiveFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/fs/NativeNames.h"
#include "tests/system/fs/TempTree.h"

namespace {

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

// The system's text for a Win32 error, as the archive records it.
std::string SystemText(DWORD error)
{
  CError e;
  e.SetSystemError(error);
  return Str(e.GetErrorText());
}

} // namespace

class LArchiveFileTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tree.Ok()); }
  std::string P(const std::string& relative) const { return tree.Path(relative); }

  TempTree tree;
};

TEST_F(LArchiveFileTest, WriteThenReadEveryKindOfValue)
{
  {
    LArchiveFile out(P("values.bin").c_str(), int(LArchiveFileMode::Create), true);
    ASSERT_FALSE(out.IsError());
    out.WriteInt32(-5);
    out.WriteCount(65536);
    out.WriteDouble(1.0);
    out.WriteString(XAString<char>("show"));
    std::string big(5000, 'b');
    out.WriteRaw(big.data(), int(big.size())); // larger than the buffer: written straight through
    out.WriteUInt8(0x7E);
    EXPECT_EQ(out.Tell(), 4 + 5 + 8 + 5 + 5000 + 1);
    EXPECT_EQ(out.GetSize(), out.Tell());
    EXPECT_TRUE(out.Close(false));
  }
  LArchiveFile in(P("values.bin").c_str(), int(LArchiveFileMode::Read), true);
  EXPECT_EQ(in.GetSize(), 5023);
  EXPECT_EQ(in.ReadInt32(), -5);
  EXPECT_EQ(in.ReadCount(), 65536);
  EXPECT_EQ(in.ReadDouble(), 1.0);
  XAString<char> text;
  in.ReadString(text);
  EXPECT_EQ(Str(text), "show");
  EXPECT_EQ(Str(in.ReadStringBytes(5000)), std::string(5000, 'b'));
  EXPECT_EQ(in.ReadUInt8(), 0x7E);
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(in.ReadUInt8(), 0);
  EXPECT_EQ(Str(in.GetErrorText()), "End of file!");
}

TEST_F(LArchiveFileTest, ModesOnMissingAndExistingFiles)
{
  LArchiveFile missing;
  EXPECT_FALSE(missing.Open(P("none").c_str(), int(LArchiveFileMode::Read), true));
  EXPECT_EQ(Str(missing.GetErrorText()), SystemText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing.ReadRaw(nullptr, 1, 1), 0);
  EXPECT_FALSE(LArchiveFile(P("none").c_str(), int(LArchiveFileMode::Update), true).Error().State() == ErrorState::None);

  tree.File("ten", "0123456789");
  {
    LArchiveFile update(P("ten").c_str(), int(LArchiveFileMode::Update), true);
    update.WriteRaw("ab", 2);
  }
  EXPECT_EQ(ReadAll(P("ten")), "ab23456789");
  {
    LArchiveFile append(P("ten").c_str(), int(LArchiveFileMode::Append), true);
    EXPECT_EQ(append.Tell(), 10);
    append.WriteRaw("X", 1);
    EXPECT_EQ(append.Tell(), 11);
  }
  EXPECT_EQ(ReadAll(P("ten")), "ab23456789X");
  {
    LArchiveFile append(P("fresh").c_str(), int(LArchiveFileMode::Append), true);
    EXPECT_EQ(append.Tell(), 0);
    append.WriteRaw("Y", 1);
  }
  EXPECT_EQ(ReadAll(P("fresh")), "Y");
  {
    LArchiveFile create(P("ten").c_str(), int(LArchiveFileMode::Create), true);
  }
  EXPECT_EQ(ReadAll(P("ten")), "");

  // Mode 3 makes the missing folders; mode 2 does not.
  EXPECT_FALSE(LArchiveFile(P("a/b/c.nzq").c_str(), int(LArchiveFileMode::Create), true).Error().State() ==
               ErrorState::None);
  {
    LArchiveFile deep(P("a/b/c.nzq").c_str(), int(LArchiveFileMode::CreatePath), true);
    EXPECT_FALSE(deep.IsError());
    deep.WriteInt32(1);
  }
  EXPECT_EQ(ReadAll(P("a/b/c.nzq")).size(), 4u);

  // Any other mode reads.
  LArchiveFile odd(P("a/b/c.nzq").c_str(), 9, true);
  EXPECT_EQ(odd.ReadInt32(), 1);
}

// A folder name the DSP character set cannot carry ('\xFE' becomes a blank there) must not make
// mode 3 create a second folder under the changed name.
TEST_F(LArchiveFileTest, CreatePathMakesNoFolderUnderAnotherName)
{
  tree.Dir("Caf\xC3\xBE"); // the Windows name "Caf\xFE" on disk
  {
    LArchiveFile file(P("Caf\xFE/show.nzq").c_str(), int(LArchiveFileMode::CreatePath), true);
    EXPECT_FALSE(file.IsError());
    file.WriteInt32(1);
  }
  EXPECT_EQ(ReadAll(P("Caf\xC3\xBE/show.nzq")).size(), 4u);
  EXPECT_FALSE(tree.Exists("Caf "));
  EXPECT_FALSE(tree.Exists("Caf"));

  // Missing folders named with letters the DSP character set lacks, or in Cyrillic (carried),
  // are made under their own names.
  const std::string held = fs_ansi_from_utf8(P("\xC5\xA0koda/\xD0\xA8\xD0\xBE\xD1\x83/show.nzq").c_str());
  {
    LArchiveFile file(held.c_str(), int(LArchiveFileMode::CreatePath), true);
    EXPECT_FALSE(file.IsError());
    file.WriteInt32(1);
  }
  EXPECT_EQ(ReadAll(P("\xC5\xA0koda/\xD0\xA8\xD0\xBE\xD1\x83/show.nzq")).size(), 4u);
  EXPECT_FALSE(tree.Exists(" koda"));
}

TEST_F(LArchiveFileTest, ShortReadAndSeeks)
{
  tree.File("data", "0123456789ABCDEFGHIJ");
  {
    LArchiveFile in(P("data").c_str(), int(LArchiveFileMode::Read), true);
    in.Seek(15);
    char buffer[8] = {};
    EXPECT_EQ(in.ReadRaw(buffer, 8, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "FGHIJ");
    EXPECT_EQ(Str(in.GetErrorText()), "End of file!");
  }
  LArchiveFile in(P("data").c_str(), int(LArchiveFileMode::Read), true);
  EXPECT_EQ(in.ReadUInt8(), '0'); // the buffer now holds the other 19 bytes
  HANDLE h = in.Handle();
  DWORD pointer = SetFilePointer(h, 0, nullptr, FILE_CURRENT);
  EXPECT_EQ(pointer, 20u);
  EXPECT_EQ(in.SeekRel(3), 4); // inside the buffer: the file pointer stays
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 20u);
  EXPECT_EQ(in.ReadUInt8(), '4');
  EXPECT_EQ(in.SeekRel(-3), 2); // drops the buffer, moves back by 3 + the 15 unread bytes
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 2u);
  EXPECT_EQ(in.ReadUInt8(), '2');
  EXPECT_EQ(in.Seek(19), 19);
  EXPECT_EQ(in.ReadUInt8(), 'J');
  EXPECT_FALSE(in.IsError());
}

// Skips come from counts in the data (blob lengths, chunk sizes); a huge one must not wrap the
// 32-bit position, and the read after it ends in the end of the file.
TEST_F(LArchiveFileTest, HugeSkipsEndAtTheEndOfTheFile)
{
  tree.File("data", "0123456789");
  struct Case {
    const char* name;
    std::vector<int> skips;
    bool errorBeforeRead; // the skip itself already passed every possible position
  };
  const Case cases[] = {
    { "past the end, within range", { 100 }, false },
    { "largest count after buffered bytes", { INT_MAX }, true },
    { "two large skips", { 0x7FFFFFF0, 0x7FFFFFF0 }, true },
    { "chunk-sized steps", { 0x40000000, 0x40000000, 0x40000000, 0x02C2D2D2 }, true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LArchiveFile in(P("data").c_str(), int(LArchiveFileMode::Read), true);
    EXPECT_EQ(in.ReadUInt8(), '0'); // the read buffer holds the other 9 bytes
    for (int skip : c.skips)
      in.SkipRaw(skip, skip);
    EXPECT_EQ(in.IsError(), c.errorBeforeRead);
    EXPECT_GE(in.Tell(), 11);
    EXPECT_EQ(in.ReadUInt8(), 0);
    EXPECT_EQ(Str(in.GetErrorText()), "End of file!");
  }
}

TEST_F(LArchiveFileTest, AttachedHandlesAndForcedClose)
{
  tree.File("h", "abc");
  HANDLE h = CreateFileA(P("h").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    LArchiveFile borrowed;
    EXPECT_TRUE(borrowed.Attach(h, false, false));
    EXPECT_EQ(borrowed.ReadUInt8(), 'a');
  }
  // Not owned: still open for its owner.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  LArchiveFile forced;
  EXPECT_TRUE(forced.Attach(h, false, false));
  EXPECT_TRUE(forced.Close(true));
  EXPECT_FALSE(CloseHandle(h)); // closed by the forced Close

  LArchiveFile invalid;
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(invalid.Attach(INVALID_HANDLE_VALUE, true, true));
  EXPECT_EQ(Str(invalid.GetErrorText()), SystemText(ERROR_ACCESS_DENIED));
}

TEST_F(LArchiveFileTest, FilesOf2GiBAndMoreAreRefused)
{
  int fd = open(P("huge").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(1) << 31), 0); // sparse
  close(fd);
  LArchiveFile huge(P("huge").c_str(), int(LArchiveFileMode::Read), true);
  EXPECT_TRUE(huge.IsError());
  EXPECT_EQ(Str(huge.GetErrorText()), "File too large (2 GiB or more)!");
  LArchiveFile append(P("huge").c_str(), int(LArchiveFileMode::Append), true);
  EXPECT_TRUE(append.IsError());
}

TEST_F(LArchiveFileTest, LoadFileToString)
{
  std::string contents("line\r\n\0binary\xFF", 14);
  tree.File("load", contents);
  EXPECT_EQ(Str(LoadFileToString(P("load").c_str())), contents);
  tree.File("empty", "");
  EXPECT_TRUE(LoadFileToString(P("empty").c_str()).IsEmpty());
  EXPECT_TRUE(LoadFileToString(P("missing").c_str()).IsEmpty());
  EXPECT_TRUE(LoadFileToString(tree.Root().c_str()).IsEmpty()); // a folder
  // Both separators, and a Windows-1252 name stored as UTF-8.
  tree.File("M\xC3\xBCller.nzp", "params");
  EXPECT_EQ(Str(LoadFileToString((tree.Root() + "\\M\xFCller.nzp").c_str())), "params");
}
