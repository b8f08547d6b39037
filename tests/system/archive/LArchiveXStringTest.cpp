#include "system/archive/LArchiveXString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using StringArchive = LArchiveXString<XAString<char>>;

namespace {

std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }
std::string ErrorText(const LArchiveBase& a) { return Str(a.GetErrorText()); }

std::string Pattern(int n)
{
  std::string s(std::size_t(n), '\0');
  for (int i = 0; i < n; ++i)
    s[std::size_t(i)] = char((i * 7 + 3) & 0xFF);
  return s;
}

} // namespace

TEST(LArchiveXString, WritesGrowTheContentAndGetStringCopiesIt)
{
  StringArchive a(0);
  EXPECT_TRUE(Str(a.GetString()).empty()); // nothing written yet
  const std::string data = Pattern(3000);
  // Small values through the buffer, then a block that bypasses it.
  for (int i = 0; i < 100; ++i)
    a.WriteUInt8(static_cast<unsigned char>(data[std::size_t(i)]));
  EXPECT_EQ(a.WriteRaw(data.data() + 100, 2900), 2900);
  EXPECT_EQ(a.Tell(), 3000);
  EXPECT_EQ(a.GetSize(), 3000);
  const XAString<char> first = a.GetString();
  EXPECT_EQ(Str(first), data);
  // GetString hands out a copy: later writes do not show in it.
  a.Seek(0);
  a.WriteUInt8('Z');
  EXPECT_EQ(Str(first), data);
  EXPECT_EQ(Str(a.GetString())[0], 'Z');
  EXPECT_TRUE(a.Close(false));
  EXPECT_TRUE(Str(a.GetString()).empty());
  EXPECT_FALSE(a.IsError());
}

TEST(LArchiveXString, OverwriteAfterSeekKeepsTheSizeUnlessItRunsPastTheEnd)
{
  StringArchive a(16);
  a.WriteRaw("0123456789", 10);
  EXPECT_EQ(a.Seek(2), 2);
  a.WriteRaw("ab", 2);
  EXPECT_EQ(a.GetSize(), 10);
  EXPECT_EQ(Str(a.GetString()), "01ab456789");
  a.Seek(8);
  a.WriteRaw("XYZ", 3);
  EXPECT_EQ(Str(a.GetString()), "01ab4567XYZ");
  EXPECT_FALSE(a.IsError());
}

TEST(LArchiveXString, SeeksOutsideTheContentMoveToTheNearestEnd)
{
  struct Case {
    bool write;
    int target;
    int expected;
  };
  const Case cases[] = { { true, -1, 0 }, { true, 15, 10 }, { false, -1, 0 }, { false, 15, 10 } };
  for (const Case& c : cases) {
    StringArchive a;
    if (c.write) {
      a.OpenWrite(0);
      a.WriteRaw("0123456789", 10);
      a.Seek(3);
    } else {
      a.OpenRead(XAString<char>("0123456789"), -1);
      a.ReadUInt8();
    }
    EXPECT_EQ(a.Seek(c.target), c.expected);
    EXPECT_EQ(a.Tell(), c.expected);
    EXPECT_EQ(ErrorText(a), "LArchiveXString::Invalid seek position!");
  }
}

TEST(LArchiveXString, ReadsPastTheEndReturnWhatIsThereAndRecordEndOfFile)
{
  StringArchive a(XAString<char>("abcdef"), -1);
  char buffer[10] = {};
  EXPECT_EQ(a.UnbufferedReadRaw(buffer, 10, 10), 6);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(ErrorText(a), "UnbufferedReadRaw: End of file!");

  StringArchive b(XAString<char>("abcdef"), -1);
  EXPECT_EQ(b.UnbufferedSkipRaw(8, 8), 6);
  EXPECT_EQ(ErrorText(b), "UnbufferedSkipRaw: End of file!");

  // A length shorter than the text limits what is read; a longer one is cut to the text.
  StringArchive c(XAString<char>("abcdef"), 4);
  EXPECT_EQ(c.GetSize(), 4);
  EXPECT_EQ(Str(c.ReadAll()), "abcd");
  StringArchive d(XAString<char>("abc"), 99);
  EXPECT_EQ(d.GetSize(), 3);
}

TEST(LArchiveXString, SeeksWhileReadingStayInsideTheBufferOrDropIt)
{
  const std::string data = Pattern(3000);
  StringArchive a(data.data(), 3000, true);
  EXPECT_EQ(a.ReadUInt8(), static_cast<unsigned char>(data[0]));
  EXPECT_EQ(a.SeekRel(10), 11); // inside the fetched 1024 bytes
  EXPECT_EQ(a.ReadUInt8(), static_cast<unsigned char>(data[11]));
  EXPECT_EQ(a.Seek(2500), 2500);
  EXPECT_EQ(a.ReadUInt8(), static_cast<unsigned char>(data[2500]));
  EXPECT_EQ(a.Seek(5), 5); // backwards drops the buffer
  EXPECT_EQ(a.ReadUInt8(), static_cast<unsigned char>(data[5]));
  EXPECT_FALSE(a.IsError());
}

TEST(LArchiveXString, ReadBufferInPlaceSeesTheCallersBytesACopyDoesNot)
{
  char buffer[] = "hello";
  StringArchive inPlace(buffer, 5, false);
  StringArchive copied(buffer, 5, true);
  buffer[0] = 'J';
  EXPECT_EQ(Str(inPlace.ReadAll()), "Jello");
  EXPECT_EQ(Str(copied.ReadAll()), "hello");
  EXPECT_FALSE(inPlace.IsError());
  EXPECT_FALSE(copied.IsError());
}

TEST(LArchiveXString, WritingIsRefusedUnlessOpenedForWriting)
{
  // A string being read is shared with its owner: writing to it would change the owner's text.
  XAString<char> text("shared");
  StringArchive a(text, -1);
  a.WriteRaw("XX", 2);
  EXPECT_EQ(ErrorText(a), "LArchiveXString: not open for writing!");
  EXPECT_EQ(Str(text), "shared");
  StringArchive closed;
  closed.WriteRaw("XX", 2);
  EXPECT_TRUE(closed.IsError());
}

TEST(LArchiveXString, ReadingBackWhileWriting)
{
  // The enciphering layer reads blocks back through an archive it is writing.
  StringArchive a(0);
  a.WriteRaw("0123456789", 10);
  a.Seek(4);
  char buffer[3] = {};
  EXPECT_EQ(a.UnbufferedReadRaw(buffer, 3, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "456");
  EXPECT_FALSE(a.IsError());
}

TEST(LArchiveXString, DestructorDropsPendingOutputAndCloseWritesIt)
{
  StringArchive a(0);
  a.WriteRaw("abc", 3);
  EXPECT_EQ(a.GetSize(), 3); // GetSize writes out pending output
  a.WriteRaw("def", 3);
  EXPECT_EQ(Str(a.GetString()), "abcdef");
  // Nothing to assert for the destructor beyond its not touching freed memory (sanitizers).
  auto* b = new StringArchive(0);
  b->WriteRaw("pending", 7);
  delete b;
}
