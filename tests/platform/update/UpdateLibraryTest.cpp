#include "platform/update/UpdateLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "tests/system/fs/TempTree.h"

namespace {

constexpr const char* kKey = "Software\\Quorvane\\Nzq Creator\\WinSparkle";

class UpdateLibrary : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    setenv("NZQ_REGISTRY_DIR", tree.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
    ui_use_headless();
    message_box_take_log();
  }
  void TearDown() override
  {
    win_sparkle_cleanup();
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
  }
  // A stored string value as the next start reads it: the store is read from its file again;
  // "(none)" when the value is not there.
  static std::string Stored(const char* key, const char* name)
  {
    RegistryStore::Instance().ForgetLoaded();
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
      return "(none)";
    char text[64] {};
    DWORD type = 0, size = sizeof(text) - 1;
    const LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS)
      return "(none)";
    return type == REG_SZ ? std::string(text) : "(not a string)";
  }
  TempTree tree;
};

// The application's start-up calls leave the settings in the store for the next start.
TEST_F(UpdateLibrary, SettingsPersistInTheStore)
{
  win_sparkle_set_registry_path(kKey);
  win_sparkle_set_appcast_url("https://example.org/appcast.xml");
  win_sparkle_set_lang("en");
  win_sparkle_set_automatic_check_for_updates(1);
  win_sparkle_set_update_check_interval(86400);
  win_sparkle_init();
  EXPECT_EQ(Stored(kKey, "CheckForUpdates"), "1");
  EXPECT_EQ(Stored(kKey, "UpdateInterval"), "86400");
  EXPECT_TRUE(message_box_take_log().empty()); // automatic checks do nothing

  win_sparkle_set_automatic_check_for_updates(0);
  win_sparkle_set_update_check_interval(60); // under an hour: refused
  win_sparkle_cleanup();
  EXPECT_EQ(Stored(kKey, "CheckForUpdates"), "0");
  EXPECT_EQ(Stored(kKey, "UpdateInterval"), "86400");

  // Settings made before the path is known are written once it is.
  const char* other = "Software\\Quorvane\\Other\\Updates";
  win_sparkle_set_registry_path(nullptr);
  win_sparkle_set_update_check_interval(7200);
  EXPECT_EQ(Stored(other, "UpdateInterval"), "(none)");
  win_sparkle_set_registry_path(other);
  EXPECT_EQ(Stored(other, "UpdateInterval"), "7200");
  EXPECT_EQ(Stored(kKey, "UpdateInterval"), "86400");
}

TEST_F(UpdateLibrary, ManualCheckSaysThereIsNoFeed)
{
  win_sparkle_set_registry_path(kKey);
  win_sparkle_init();
  message_box_preset_answers({ IDOK });
  win_sparkle_check_update_with_ui();
  const auto log = message_box_take_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, kUpdateCheckCaption);
  EXPECT_EQ(log[0].text, kUpdateCheckText);
  EXPECT_NE(log[0].text.find("no update feed"), std::string::npos);
  EXPECT_EQ(log[0].type & MB_TYPEMASK, MB_OK);
  EXPECT_EQ(log[0].type & MB_ICONMASK, MB_ICONINFORMATION);
}

} // namespace
