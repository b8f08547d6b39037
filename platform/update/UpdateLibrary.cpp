#include "platform/update/UpdateLibrary.h"

#include <mutex>
#include <optional>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/ui/core/MessageBox.h"

namespace {

constexpr int kMinimumIntervalSeconds = 3600;
constexpr const char* kCheckForUpdatesValue = "CheckForUpdates";
constexpr const char* kUpdateIntervalValue = "UpdateInterval";

struct UpdaterState {
  std::mutex mutex; // guards everything below
  std::string registryPath;
  std::string appcastUrl;
  std::string lang;
  // Settings made while no registry path was known, written once it is.
  std::optional<int> pendingAutomatic;
  std::optional<int> pendingInterval;
  bool started { false };
};

UpdaterState& State()
{
  static UpdaterState state;
  return state;
}

// Writes a string value below the settings key; false when the store refused it.
bool WriteSetting(const std::string& path, const char* name, const std::string& text)
{
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
        nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result =
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Writes what is pending when the path is known; called with the state's mutex held.
void FlushPending(UpdaterState& s)
{
  if (s.registryPath.empty())
    return;
  if (s.pendingAutomatic && WriteSetting(s.registryPath, kCheckForUpdatesValue, *s.pendingAutomatic ? "1" : "0"))
    s.pendingAutomatic.reset();
  if (s.pendingInterval && WriteSetting(s.registryPath, kUpdateIntervalValue, std::to_string(*s.pendingInterval)))
    s.pendingInterval.reset();
}

} // namespace

void win_sparkle_set_registry_path(const char* path)
{
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.registryPath = path ? path : "";
  FlushPending(s);
}

void win_sparkle_set_appcast_url(const char* url)
{
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.appcastUrl = url ? url : "";
}

void win_sparkle_set_lang(const char* lang)
{
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lang = lang ? lang : "";
}

void win_sparkle_set_automatic_check_for_updates(int state)
{
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.pendingAutomatic = state ? 1 : 0;
  FlushPending(s);
}

void win_sparkle_set_update_check_interval(int interval)
{
  if (interval < kMinimumIntervalSeconds)
    return;
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.pendingInterval = interval;
  FlushPending(s);
}

void win_sparkle_init()
{
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.started = true;
  FlushPending(s);
}

void win_sparkle_check_update_with_ui()
{
  // No lock while the box is up: it runs a modal loop in which anything may happen.
  MessageBoxA(nullptr, kUpdateCheckText, kUpdateCheckCaption, MB_OK | MB_ICONINFORMATION);
}

void win_sparkle_cleanup()
{
  UpdaterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.started = false;
}
