/*
 * Builds shortcut files in memory and checks that ShellLink reads the right paths from them,
 * refuses damaged ones, and that shell_resolve_shortcut turns them into files that exist. A
 * LinkSpec says what goes in, and LinkBuilder writes the blocks in file order and notes where each
 * starts. The parser tests cut or patch those bytes at the noted offsets. The ShortcutFile tests
 * write them into a temporary tree and resolve them from there, so local and relative paths can be
 * tried against real files.
 */
#include "platform/shell/ShellLink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/shell/ShellApi.h"
#include "tests/system/fs/TempTree.h"

namespace {

// What a shortcut built by LinkBuilder holds.
struct LinkSpec {
  // When false, both the header flag and the block are left out, so the next block moves up to
  // follow the header.
  bool idList { true };
  bool linkInfo { true };
  bool wideInfo { false }; // a 0x24-byte link-info header with wide copies of the paths
  std::string localBase;   // narrow, as stored
  std::u16string wideBase; // stored when wideInfo is set
  // Joined to the base to give the target: "C:\Shows\" and "Gig.nzq" make "C:\Shows\Gig.nzq".
  std::string suffix;
  std::string relative; // the relative-path string, when not empty
  // Chooses two bytes per character for the name and relative-path strings; the link-info block is
  // not affected.
  bool unicode { true };
};

// Appends the low byte first, the order the format uses: 0x1234 becomes 34 12. Higher bits are
// dropped.
void Put16(std::string& s, std::size_t v)
{
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::size_t v)
{
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}
// Overwrites four bytes in place, so the later blocks keep their offsets. The caller must make
// sure that at + 4 lies within the string.
void Patch32(std::string& s, std::size_t at, std::size_t v)
{
  for (int i = 0; i < 4; ++i)
    s[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Patch16(std::string& s, std::size_t at, std::size_t v)
{
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}

// A shortcut file written byte by byte, with the offsets of its blocks for damaging it.
struct LinkBuilder {
  std::string bytes;
  std::size_t idListAt { 0 };
  std::size_t linkInfoAt { 0 };
  std::size_t stringsAt { 0 };
  std::size_t end { 0 }; // of the string data; the extra data's terminal block follows

  // Writes header, item list, link info, strings and terminal block in this order, which the
  // format fixes. A block that is left out keeps its offset at 0, which is where the header
  // starts, so patching through that offset would hit the header.
  explicit LinkBuilder(const LinkSpec& spec)
  {
    DWORD flags = 0x4; // a name string always
    if (spec.idList)
      flags |= ShellLink::kHasLinkTargetIdList;
    if (spec.linkInfo)
      flags |= ShellLink::kHasLinkInfo;
    if (!spec.relative.empty())
      flags |= ShellLink::kHasRelativePath;
    if (spec.unicode)
      flags |= ShellLink::kIsUnicode;
    // Header: size, class id, flags, attributes, three times, size, icon, show, hot key, reserved.
    Put32(bytes, 0x4C);
    const unsigned char clsid[16] = { 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46 };
    bytes.append(reinterpret_cast<const char*>(clsid), 16);
    Put32(bytes, flags);
    Put32(bytes, 0x20);
    bytes.append(24, '\0');
    Put32(bytes, 1234);
    Put32(bytes, 0);
    Put32(bytes, 1);
    Put16(bytes, 0);
    bytes.append(10, '\0');

    // The count in front of the list does not include its own two bytes, but an item's size does:
    // 20 is 2 + 1 + 1 + 16 and 6 is 2 + 4. With the two-byte terminator the count comes to 28.
    if (spec.idList) {
      idListAt = bytes.size();
      std::string items;
      Put16(items, 20); // one item: a root folder entry
      items += char(0x1F);
      items += char(0x50);
      items.append(16, char(0x11));
      Put16(items, 6);
      // The length is given because the text contains NUL bytes, at which a plain append would
      // stop.
      items.append("ab\0\0", 4);
      Put16(items, 0); // terminator
      Put16(bytes, items.size());
      bytes += items;
    }
    if (spec.linkInfo) {
      linkInfoAt = bytes.size();
      // Seven 4-byte fields make 0x1C; the two wide offsets bring it to 0x24.
      const std::size_t header = spec.wideInfo ? 0x24 : 0x1C;
      std::string volume;
      // The block's own length: four 4-byte numbers and one NUL, 17 bytes.
      Put32(volume, 0x11);
      Put32(volume, 3);
      Put32(volume, 0x12345678);
      Put32(volume, 0x10);
      volume += '\0';
      // Offsets count from the start of the link-info block, not of the file. With "C:\Shows\" and
      // "Gig.nzq" the volume is at 28, the base at 28 + 17 = 45, the suffix at 45 + 9 + 1 = 55,
      // and the block ends at 55 + 7 + 1 = 63.
      const std::size_t volumeAt = header;
      const std::size_t baseAt = volumeAt + volume.size();
      const std::size_t suffixAt = baseAt + spec.localBase.size() + 1;
      std::size_t afterNarrow = suffixAt + spec.suffix.size() + 1;
      const std::size_t wideBaseAt = afterNarrow;
      const std::size_t wideSuffixAt = wideBaseAt + 2 * (spec.wideBase.size() + 1);
      const std::size_t total = spec.wideInfo ? wideSuffixAt + 2 : afterNarrow;
      std::string info;
      // The damage table addresses these fields by position, such as info + 12 for the volume
      // offset and info + 16 for the base, so a change of order here must be made there too.
      Put32(info, total);
      Put32(info, header);
      Put32(info, ShellLink::kVolumeIdAndLocalBasePath);
      Put32(info, volumeAt);
      Put32(info, baseAt);
      Put32(info, 0);
      Put32(info, suffixAt);
      if (spec.wideInfo) {
        Put32(info, wideBaseAt);
        Put32(info, wideSuffixAt);
      }
      info += volume;
      info += spec.localBase;
      info += '\0';
      info += spec.suffix;
      info += '\0';
      if (spec.wideInfo) {
        for (char16_t c : spec.wideBase)
          Put16(info, c);
        Put16(info, 0);
        Put16(info, 0); // an empty wide suffix
      }
      bytes += info;
    }
    stringsAt = bytes.size();
    // The name has to come before the relative path, since the strings carry no tag and are told
    // apart by flags and order.
    AddString("Show", spec.unicode);
    if (!spec.relative.empty())
      AddString(spec.relative, spec.unicode);
    end = bytes.size();
    Put32(bytes, 0); // the extra data's terminal block
  }

  void AddString(const std::string& text, bool unicode)
  {
    // The count is in characters, not bytes, and no terminator follows. In the wide form a zero
    // high byte is added, which suits the ASCII texts used here.
    Put16(bytes, text.size());
    for (char c : text) {
      bytes += c;
      if (unicode)
        bytes += '\0';
    }
  }

  // The size is capped at the real length, so the default means the whole file and a smaller value
  // gives a cut one.
  bool Parse(ShellLink& link, std::size_t size = std::string::npos) const
  {
    return link.Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min(size, bytes.size()));
  }
};

TEST(ShellLink, ParsesLocalPathSuffixAndRelativePath)
{
  LinkSpec spec;
  spec.localBase = "C:\\Shows\\";
  spec.suffix = "Gig.nzq";
  spec.relative = "..\\Shows\\Gig.nzq";
  LinkBuilder b(spec);
  ShellLink link;
  ASSERT_TRUE(b.Parse(link)) << link.Error();
  EXPECT_EQ(link.LocalTarget(), "C:\\Shows\\Gig.nzq");
  EXPECT_EQ(link.RelativePath(), "..\\Shows\\Gig.nzq");

  // Narrow strings, no item list, and wide paths that win over the narrow ones.
  spec.unicode = false;
  spec.idList = false;
  spec.wideInfo = true;
  spec.localBase = "C:\\Old";
  spec.wideBase = u"D:\\Caf\u00e9\\Gig.nzq";
  spec.suffix = "";
  LinkBuilder w(spec);
  // Parses into the same object again, so the results of the first shortcut must be replaced.
  ASSERT_TRUE(w.Parse(link)) << link.Error();
  EXPECT_EQ(link.LocalTarget(), "D:\\Caf\xE9\\Gig.nzq");
  EXPECT_EQ(link.RelativePath(), "..\\Shows\\Gig.nzq");
}

// Every cut of the file before its last string, and each damaged field, is refused.
TEST(ShellLink, DamagedFilesAreRefused)
{
  LinkSpec spec;
  spec.localBase = "C:\\Shows\\";
  spec.suffix = "Gig.nzq";
  spec.relative = ".\\Gig.nzq";
  const LinkBuilder good(spec);
  ShellLink link;
  ASSERT_TRUE(good.Parse(link));
  // With this spec the list starts at 76, the link info at 106, the strings at 169, and they end
  // at 199. The loop stops short of that end, so it says nothing about a file that lacks just the
  // terminal block.
  for (std::size_t size = 0; size < good.end; ++size) {
    ASSERT_FALSE(good.Parse(link, size)) << size;
    EXPECT_FALSE(link.Error().empty());
  }

  const std::size_t id = good.idListAt, info = good.linkInfoAt;
  struct Damage {
    const char* what;
    std::size_t at;
    std::size_t value;
    int width;
  };
  // Values sit close to a limit or far beyond it. A list of 30 bytes instead of 28 leaves two
  // after the terminator, and a volume size of 0x10 is one too small. The size 0xFFFFFFF0 added to
  // offset 106 in 32 bits would wrap to 90 and seem to fit.
  const Damage damages[] = {
    { "header size", 0, 0x4B, 4 },
    { "class id", 4, 0x02, 4 },
    { "item list larger than the file", id, 0xFFFF, 2 },
    { "item list without room for its terminator", id, 1, 2 },
    { "item smaller than its size field", id + 2, 1, 2 },
    { "item larger than the list", id + 2, 0x7000, 2 },
    { "item list ending after its terminator", id, 30, 2 },
    { "link info larger than the file", info, 0xFFFFFFF0, 4 },
    { "link info smaller than its header", info, 8, 4 },
    { "link-info header size", info + 4, 0x20, 4 },
    { "volume id outside", info + 12, 0x1000, 4 },
    { "volume id too small", info + 0x1C, 0x10, 4 },
    { "volume id larger than the block", info + 0x1C, 0x1000, 4 },
    { "local path outside", info + 16, 0x1000, 4 },
    { "local path inside the header", info + 16, 4, 4 },
    { "suffix outside", info + 24, 0x1000, 4 },
    { "string longer than the file", good.stringsAt, 0xFFFF, 2 },
  };
  for (const Damage& d : damages) {
    // A fresh copy for each row, so that one field at a time is wrong.
    std::string bytes = good.bytes;
    if (d.width == 4)
      Patch32(bytes, d.at, d.value);
    else
      Patch16(bytes, d.at, d.value);
    ShellLink damaged;
    EXPECT_FALSE(damaged.Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << d.what;
  }

  // Any single byte set to an extreme value may parse or not, but never reads out of bounds.
  for (std::size_t i = 0; i < good.bytes.size(); ++i) {
    // Zero empties a size or offset, 0xFF in a high byte makes it huge, and 0x7F there keeps the
    // sign bit clear. For 203 bytes this makes 609 parses.
    for (unsigned char v : { 0x00, 0x7F, 0xFF }) {
      std::string bytes = good.bytes;
      bytes[i] = char(v);
      ShellLink any;
      any.Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
  }
}

class ShortcutFile : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tree.Ok()); }
  std::string Write(const std::string& relative, const LinkSpec& spec)
  {
    tree.File(relative, LinkBuilder(spec).bytes);
    return tree.Path(relative);
  }
  // Gives "(failed)" on failure, which cannot equal a path in the tree, so a plain comparison also
  // reports a failed call.
  std::string Resolve(const std::string& link, int size = MAX_PATH)
  {
    std::string target(std::size_t(size), '\0');
    if (!shell_resolve_shortcut(nullptr, link.c_str(), target.data(), size))
      return "(failed)";
    // Goes through c_str() to end the result at its NUL; the string itself has the full buffer
    // size.
    return target.c_str();
  }
  TempTree tree;
};

TEST_F(ShortcutFile, ResolvesToTheLocalPathOrTheRelativeOne)
{
  tree.Dir("shows");
  tree.File("shows/gig.nzq");
  tree.Dir("caf\xC3\xA9");
  tree.File("caf\xC3\xA9/x.nzq");

  LinkSpec local;
  local.localBase = tree.Path("shows/");
  local.suffix = "gig.nzq";
  EXPECT_EQ(Resolve(Write("a.lnk", local)), tree.Path("shows/gig.nzq"));

  // A shortcut to a folder resolves to the folder.
  local.suffix = "";
  local.localBase = tree.Path("shows");
  EXPECT_EQ(Resolve(Write("folder.lnk", local)), tree.Path("shows"));

  // The local path is a Windows one that does not exist here: the relative path is taken from
  // the shortcut's own folder.
  LinkSpec moved;
  moved.localBase = "C:\\Users\\me\\shows\\gig.nzq";
  moved.relative = "..\\shows\\gig.nzq";
  EXPECT_EQ(Resolve(Write("shows/links.lnk", moved)), tree.Path("shows/gig.nzq"));

  // Wide paths are given in code page 1252 and still reach the file.
  LinkSpec wide;
  wide.wideInfo = true;
  wide.localBase = "?";
  const std::string base = tree.Path("caf");
  // Widening character by character is right as long as the temporary path is ASCII. The é is
  // added as one UTF-16 unit.
  wide.wideBase = std::u16string(base.begin(), base.end()) + u"\u00e9/x.nzq";
  EXPECT_EQ(Resolve(Write("wide.lnk", wide)), tree.Path("caf") + "\xE9/x.nzq");
}

TEST_F(ShortcutFile, FailuresSayWhy)
{
  tree.File("gig.nzq");
  LinkSpec gone;
  gone.localBase = tree.Path("missing.nzq");
  gone.relative = ".\\missing.nzq";
  LinkSpec good;
  good.localBase = tree.Path("gig.nzq");
  // 82 characters, more than the 76 of a header, so the content and not the length must give it
  // away.
  tree.File("text.lnk", "not a shortcut at all, just some text that is long enough to pass for a header ...");
  struct Case {
    const char* what;
    std::string link;
    int size;
    DWORD error;
  };
  // The last row offers a buffer of exactly the path's length, which leaves no room for the NUL.
  // Building the table also writes good.lnk, which the check after the loop uses with one byte
  // more and resolves.
  const Case cases[] = {
    { "no target here", Write("gone.lnk", gone), MAX_PATH, ERROR_FILE_NOT_FOUND },
    { "not a shortcut", tree.Path("text.lnk"), MAX_PATH, ERROR_BAD_FORMAT },
    { "no such shortcut", tree.Path("none.lnk"), MAX_PATH, ERROR_FILE_NOT_FOUND },
    { "target does not fit", Write("good.lnk", good), int(tree.Path("gig.nzq").size()), ERROR_INSUFFICIENT_BUFFER },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with 'x' so that a NUL in front proves the call cleared the buffer.
    std::string target(std::size_t(c.size), 'x');
    SetLastError(0);
    EXPECT_FALSE(shell_resolve_shortcut(nullptr, c.link.c_str(), target.data(), c.size));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(target[0], '\0');
  }
  EXPECT_EQ(Resolve(tree.Path("good.lnk"), int(tree.Path("gig.nzq").size()) + 1), tree.Path("gig.nzq"));
}

} // namespace
