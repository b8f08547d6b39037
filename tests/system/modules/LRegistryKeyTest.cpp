/*
 * Checks a registry key wrapper against a store kept in a temporary directory. The tests write
 * through one key object or the raw registry calls, make the store forget what it has loaded where
 * persistence matters, and read back through another key. Reads return -1 on success and 0 on
 * failure, whereas writes return 1 and 0, so the two kinds of result must not be compared alike.
 */
#include "system/modules/LRegistryKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry/RegistryStore.h"
#include "tests/system/fs/TempTree.h"

class LRegistryKeyTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    // The directory has to be set before ForgetLoaded, so that the next access loads from this
    // test's tree and not from state an earlier test left in the process-wide store.
    setenv("NZQ_REGISTRY_DIR", tree.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
  }
  void TearDown() override
  {
    // Drops what was loaded from this tree, since the store outlives the fixture and the next test
    // would otherwise still see these keys.
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
  }

  TempTree tree;
};

TEST_F(LRegistryKeyTest, KeyNamesArePlacedBelowTheCompanyKey)
{
  {
    LRegistryKey window("Nzq Creator\\Window", false);
    EXPECT_TRUE(window.IsOpen());
    EXPECT_FALSE(window.IsWritable());
    // Opening for reading created the key; writing through it is refused.
    EXPECT_EQ(window.WriteInt("x", 1), 0);
  }
  HKEY h = nullptr;
  // Opens the full path through the raw call, which shows where the wrapper put the relative name.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\VeziVI\\Nzq Creator\\Window", 0, KEY_READ, &h),
    ERROR_SUCCESS);
  RegCloseKey(h);

  LRegistryKey base("", true);
  EXPECT_EQ(base.WriteInt("AtBase", 5), 1);
  LRegistryKey machine(HKEY_LOCAL_MACHINE, "\\Software\\Quorvane\\Nzq Creator", true);
  EXPECT_EQ(machine.WriteString("Path", "/opt/nzq"), 1);

  RegistryStore::Instance().ForgetLoaded();
  std::int32_t atBase = 0;
  EXPECT_EQ(LRegistryKey("", false).ReadInt("AtBase", atBase), -1);
  EXPECT_EQ(atBase, 5);
  XAString<char> path;
  // Forward slashes do not stand in for backslashes: this spelling does not reach the value, which
  // the next line finds.
  EXPECT_EQ(LRegistryKey(HKEY_LOCAL_MACHINE, "/Software/Quorvane/Nzq Creator", false).ReadString("Path", path), 0);
  EXPECT_EQ(LRegistryKey(HKEY_LOCAL_MACHINE, "\\Software\\Quorvane\\Nzq Creator", false).ReadString("Path", path), -1);
  EXPECT_STREQ(path.CStr(), "/opt/nzq");
}

TEST_F(LRegistryKeyTest, TypedValuesRoundTrip)
{
  {
    LRegistryKey key("Nzq Creator", true);
    // The top bit is set here and the next value is negative, so a mistake in width or sign would
    // show on reading.
    EXPECT_EQ(key.WriteDword("Dword", 0xDEADBEEF), 1);
    EXPECT_EQ(key.WriteInt("Int", -7), 1);
    EXPECT_EQ(key.WriteBool("Bool", true), 1);
    EXPECT_EQ(key.WriteString("Text", "Gr\xFC\xDF"), 1);
    // Null data is stored as an empty value, for a blob even when the length given is 5; only the
    // negative length below is refused.
    EXPECT_EQ(key.WriteString("Null", nullptr), 1);
    EXPECT_EQ(key.WriteBinary("Blob", "\x00\x01\x02", 3), 1);
    EXPECT_EQ(key.WriteBinary("NoBlob", nullptr, 5), 1);
    EXPECT_EQ(key.WriteBinary("Bad", "x", -1), 0);
    EXPECT_EQ(key.WriteInt("DisplayInfos", 2), 1);
  }
  RegistryStore::Instance().ForgetLoaded();
  LRegistryKey key("Nzq Creator", false);
  std::uint32_t dword = 0;
  std::int32_t value = 0;
  bool flag = false;
  XAString<char> text;
  EXPECT_EQ(key.ReadDword("Dword", dword), -1);
  EXPECT_EQ(dword, 0xDEADBEEFu);
  EXPECT_EQ(key.ReadInt("Int", value), -1);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(key.ReadBool("DisplayInfos", flag), -1); // any non-zero value is true
  EXPECT_TRUE(flag);
  EXPECT_EQ(key.ReadString("Text", text), -1);
  EXPECT_STREQ(text.CStr(), "Gr\xFC\xDF");
  EXPECT_EQ(key.ReadString("Null", text), -1);
  EXPECT_TRUE(text.IsEmpty());
  HKEY raw = nullptr;
  DWORD size = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\VeziVI\\Nzq Creator", 0, KEY_READ, &raw), ERROR_SUCCESS);
  // A null data pointer asks for the stored size alone.
  EXPECT_EQ(RegQueryValueExA(raw, "Null", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u); // the empty string is stored as its terminator
  RegCloseKey(raw);
  EXPECT_EQ(key.ReadBinary("Blob", text), -1);
  // Both strings are built with an explicit length because the blob begins with a zero byte, where
  // a C string comparison would stop.
  EXPECT_EQ(std::string(text.CStr(), std::size_t(text.Length())), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(key.ReadBinary("NoBlob", text), -1);
  EXPECT_TRUE(text.IsEmpty());
  // A string value is read as four bytes only when it has exactly four.
  value = 99;
  // The text has four characters but is stored with its terminator, so it is five bytes long and
  // the read fails. Failed reads leave the caller's variable alone, hence the 99 below.
  EXPECT_EQ(key.ReadInt("Text", value), 0);
  EXPECT_EQ(key.ReadInt("Missing", value), 0);
  EXPECT_EQ(value, 99);
}

TEST_F(LRegistryKeyTest, OddStoredValues)
{
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\VeziVI\\Odd", 0, nullptr, 0, KEY_ALL_ACCESS,
              nullptr, &h, nullptr),
    ERROR_SUCCESS);
  // The size of 3 leaves out the terminator, which the raw call does not add.
  RegSetValueExA(h, "abc", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3);
  RegSetValueExA(h, "eight", 0, REG_DWORD, reinterpret_cast<const BYTE*>("12345678"), 8);
  RegSetValueExA(h, "one", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  RegCloseKey(h);

  LRegistryKey key("Odd", false);
  XAString<char> text("before");
  EXPECT_EQ(key.ReadString("abc", text), -1);
  EXPECT_STREQ(text.CStr(), "ab"); // the unterminated last byte gives way to the terminator
  EXPECT_EQ(key.ReadString("one", text), -1);
  EXPECT_TRUE(text.IsEmpty());
  std::int32_t value = 3;
  // The declared type is not enough: eight bytes are refused as an integer, and the variable keeps
  // its 3.
  EXPECT_EQ(key.ReadInt("eight", value), 0);
  EXPECT_EQ(value, 3);

  LRegistryKey closed;
  EXPECT_EQ(closed.ReadString("abc", text), 0);
  EXPECT_EQ(closed.WriteInt("x", 1), 0);
}
