#pragma once
// The update library's eight entry points. Its settings live in the registry store below the
// per-user key given by win_sparkle_set_registry_path: "CheckForUpdates" ("1" or "0") and
// "UpdateInterval" (seconds, in decimal), both strings. This build has no update feed it can
// use, so automatic checks never run and a check the user asks for says so in a message box.
// Calls come from the UI thread; a mutex guards the settings all the same.

// Where the settings are kept: a key path below HKEY_CURRENT_USER ("Software\...\Updates").
// Settings made before the path was known are written once it is.
void win_sparkle_set_registry_path(const char* path);
// The feed the program would be updated from; kept, never fetched.
void win_sparkle_set_appcast_url(const char* url);
// The language of the library's texts ("en"); kept.
void win_sparkle_set_lang(const char* lang);
// Whether checks run by themselves (non-zero) or only when asked; stored as "CheckForUpdates".
void win_sparkle_set_automatic_check_for_updates(int state);
// Seconds between automatic checks, at least one hour (smaller values are refused); stored as
// "UpdateInterval".
void win_sparkle_set_update_check_interval(int interval);
// Starts the library. No check is scheduled: there is no feed to check.
void win_sparkle_init();
// Tells the user that updates cannot be checked here, in a message box.
void win_sparkle_check_update_with_ui();
// Ends the library; the stored settings stay.
void win_sparkle_cleanup();

// The text and caption of that message box.
constexpr const char* kUpdateCheckCaption = "Check for Updates";
constexpr const char* kUpdateCheckText =
  "Updates cannot be checked from this program: no update feed is configured for this version.\r\n"
  "Please look for newer versions where you obtained the program.";
