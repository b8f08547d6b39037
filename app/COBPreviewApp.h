#pragma once
// COBPreviewApp: the application object, one per process (AppGlobals.cpp makes it in its place
// among the program's globals). It names the application, configures and starts the update
// library, creates the main frame, saves the frame's placement while idle and serves the Help
// menu: Manual, Check for Updates and About. UI thread, apart from its construction and
// destruction with the globals.

#include "platform/ui/framework/CWinApp.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/fs/LKilledRecording.h"

class CCmdUI;

class COBPreviewApp : public CWinApp {
public:
  // Where the update library keeps its settings, below the per-user root.
  static constexpr const char* kUpdaterRegistryPath = "Software\\Quorvane\\Nzq Creator\\WinSparkle";
  static constexpr const char* kAppcastUrl = "https://quorvane.example/nzq-creator/appcast.xml";
  static constexpr int kUpdateCheckSeconds = 86400;
  // What the process returns when it could not start.
  static constexpr int kStartFailedExitCode = 1;

  // "Nzq Creator", then the update library is configured and started.
  COBPreviewApp();
  // Ends the update library.
  ~COBPreviewApp() override;

  // Creates the main frame; FALSE when it cannot be made (the reason on standard error).
  BOOL InitInstance() override;
  // Saves the frame's placement when it changed; asks for no idle time on the frame's account.
  BOOL OnIdle(LONG count) override;
  // The framework's result, or kStartFailedExitCode after a start-up failure.
  int ExitInstance() override;

  // The path of the manual ("Nzq Creator Manual De*.pdf" for language 7, else the En one), found
  // once per process (under SysLock) and cached; empty when there is none. 0 is the thread's
  // language.
  static XAString<char> FindManual(int language);
  // The search itself: the folder "Docs" below the machine-wide "Path", that path and its
  // subfolders, then the same in the program's folder.
  static XAString<char> LookUpManual(int language);
  // A start-up failure: one line on standard error, and the run ends with kStartFailedExitCode.
  // The window closes the way a user would close it; no box is shown.
  static void ReportStartFailure(const char* what, const char* why);
  static bool StartFailed();
  // Work files that recordings and conversions write beside their destinations are journaled from
  // now on, in the local application data folder (where there is one); those of runs that were
  // killed (and are no longer held by a running copy) go now, except recordings, which are
  // completed and kept, also those whose entries lie beside them in remembered folders: they are
  // returned, for the user to be told (LKilledRecording::Text). Once per process, at the start.
  static HArray<LKilledRecording::KeptFile> OpenWorkFileJournal();

  void OnHelpManual();
  void OnUpdateHelpManual(CCmdUI* command);
  void OnCheckForUpdates();
  void OnAppAbout();

protected:
  // The six configuration calls of the update library, in their order.
  void InitUpdater();

  DECLARE_MESSAGE_MAP()
};
