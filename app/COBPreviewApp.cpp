#include "app/COBPreviewApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AppResourceIds.h"
#include "app/AppResources.h"
#include "app/CSkinFrame.h"
#include "app/LOBPreviewAbout.h"
#include "platform/base/Locale.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/backend/sdl/SdlVideo.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiBackend.h"
#include "platform/update/UpdateLibrary.h"
#include "showfile/LQuillonStream.h"
#include "system/defines/HArray.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirItor.h"
#include "system/fs/LBesideFolders.h"
#include "system/fs/LKilledRecording.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/LMutex.h"
#include "system/modules/LRegistryKey.h"

namespace {

constexpr char kAppName[] = "Nzq Creator";
constexpr char kRegistryKey[] = "Quorvane\\Nzq Creator";
constexpr char kGermanManual[] = "Nzq Creator Manual De*.pdf";
constexpr char kEnglishManual[] = "Nzq Creator Manual En*.pdf";
constexpr char kInstallKey[] = "\\Software\\Quorvane\\Nzq Creator";
constexpr char kInstallPathValue[] = "Path";
constexpr char kDocsFolder[] = "Docs";
// Files in the folder and in every folder below it.
constexpr std::int32_t kRecursiveFileSearch = 0x501;

// The journal of work files, below the local application data folder; the folders that hold
// entries beside their work files (where the journal could not take them) are remembered in the
// settings.
constexpr char kCompanyFolder[] = "Quorvane";
constexpr char kWorkFilesFolder[] = "Work Files";
constexpr char kWorkFilesKey[] = "Nzq Creator\\Work Files";

// One box for all of them, once: the journal no longer knows them afterwards (one that could not
// be completed now stays in it, and the next starts tell of it again, up to
// LKilledRecording::kMaxCompletionTries starts in all).
void TellInterruptedRecordings(HWND owner, const HArray<LKilledRecording::KeptFile>& kept)
{
  if (kept.GetSize() > 0)
    MessageBoxA(owner, LKilledRecording::Text(kept).CStr(), LKilledRecording::kCaption, MB_OK | MB_ICONWARNING);
}

// The manual cache: the path found (possibly empty) once the lookup has run. The string is made
// on the first lookup and released by its own exit handler, registered then.
XAString<char>* g_manual = nullptr;
bool g_manualLooked = false;

void ReleaseManualCache()
{
  delete g_manual;
  g_manual = nullptr;
}

bool g_startFailed = false;

// The first manual matching the pattern in folder\Docs, else in the folder or below it.
XAString<char> SearchManual(const XAString<char>& folder, const char* pattern)
{
  const XAFsName<char> base(folder);
  CDirItor docs;
  docs.StartFiles(base.Combine(kDocsFolder).Combine(pattern).CStr());
  if (docs.HasEntry())
    return docs.CurrentPath();
  CDirItor tree;
  tree.Start(base.Combine(pattern).CStr(), kRecursiveFileSearch);
  if (tree.HasEntry())
    return tree.CurrentPath();
  return XAString<char>();
}

// Why no window can be shown to the user, or null. Without a display SDL2 either does not start
// (the window layer then keeps its windows in memory) or falls back to its offscreen driver by
// itself; either way the program would run unseen. Windows in memory or offscreen that were asked
// for (NZQ_UI_BACKEND=headless, SDL_VIDEODRIVER=offscreen) are not a failure.
const char* NoDisplayReason()
{
  const char* backend = std::getenv("NZQ_UI_BACKEND");
  if (backend && std::strcmp(backend, "headless") == 0)
    return nullptr;
  static constexpr char kNoDisplay[] = "no display was found: DISPLAY or WAYLAND_DISPLAY names the desktop's display";
  if (std::strcmp(ui_backend().Name(), "headless") == 0)
    return kNoDisplay;
  const char* driver = ui_sdl_video_driver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  if (invisible && !(asked && std::strstr(asked, driver)))
    return kNoDisplay;
  return nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(COBPreviewApp, CWinApp)
ON_COMMAND(IDM_HELP_MANUAL, OnHelpManual)
ON_UPDATE_COMMAND_UI(IDM_HELP_MANUAL, OnUpdateHelpManual)
ON_COMMAND(IDM_HELP_CHECK_UPDATES, OnCheckForUpdates)
ON_COMMAND(IDM_HELP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

COBPreviewApp::COBPreviewApp() : CWinApp(kAppName) { InitUpdater(); }

COBPreviewApp::~COBPreviewApp() { win_sparkle_cleanup(); }

void COBPreviewApp::InitUpdater()
{
  win_sparkle_set_registry_path(kUpdaterRegistryPath);
  win_sparkle_set_appcast_url(kAppcastUrl);
  win_sparkle_set_lang("en");
  win_sparkle_set_automatic_check_for_updates(1);
  win_sparkle_set_update_check_interval(kUpdateCheckSeconds);
  win_sparkle_init();
}

BOOL COBPreviewApp::InitInstance()
{
  AfxEnableControlContainer();
  AfxInitRichEdit2();
  SetRegistryKey(kRegistryKey);
  register_app_resources();
  if (const char* reason = NoDisplayReason()) {
    ReportStartFailure("no window can be shown", reason);
    return FALSE;
  }
  const HArray<LKilledRecording::KeptFile> interrupted = OpenWorkFileJournal();
  // The frame is the main window before its window exists: the child view finds it so.
  CSkinFrame* frame = new CSkinFrame;
  m_pMainWnd = frame;
  if (!frame->CreateFrame(nullptr, nullptr)) {
    // Left without a window the process would wait for ever: end it instead.
    m_pMainWnd = nullptr;
    delete frame;
    ReportStartFailure("the main window could not be created", "the window system refused it");
    return FALSE;
  }
  TellInterruptedRecordings(frame->m_hWnd, interrupted);
  return TRUE;
}

BOOL COBPreviewApp::OnIdle(LONG count)
{
  if (CSkinFrame* frame = dynamic_cast<CSkinFrame*>(AfxGetMainWnd()))
    frame->SavePlacementIfDirty();
  return CWinApp::OnIdle(count);
}

int COBPreviewApp::ExitInstance()
{
  const int code = CWinApp::ExitInstance();
  return g_startFailed ? kStartFailedExitCode : code;
}

void COBPreviewApp::ReportStartFailure(const char* what, const char* why)
{
  const char* program = "nzqcreator";
  CWinApp* app = AfxGetApp();
  XAFsName<char> name;
  if (app && app->m_argc > 0 && app->m_argv && app->m_argv[0]) {
    name = XAFsName<char>(app->m_argv[0]).NamePart();
    if (!name.IsEmpty())
      program = name.CStr();
  }
  std::fprintf(stderr, "%s: cannot start: %s (%s).\n", program, what, why && *why ? why : "no reason given");
  g_startFailed = true;
}

bool COBPreviewApp::StartFailed() { return g_startFailed; }

HArray<LKilledRecording::KeptFile> COBPreviewApp::OpenWorkFileJournal()
{
  HArray<LKilledRecording::KeptFile> kept;
  LBesideFolders::SetKey(kWorkFilesKey);
  // Without the Win32 limit of the path: a home named in another alphabet takes several
  // characters a letter as the program holds it.
  std::string local;
  if (shell_get_folder_path(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, local) == S_OK && !local.empty()) {
    const XAFsName<char> folder =
      XAFsName<char>(local.c_str()).Combine(kCompanyFolder).Combine(kAppName).Combine(kWorkFilesFolder);
    LWorkFileJournal::SetJournalFolder(folder.CStr());
  }
  // Also without a journal folder: the remembered folders may hold entries.
  LWorkFileJournal::CleanJournal(nullptr, LQuillonStream::CompleteKilledRecording, &kept);
  return kept;
}

XAString<char> COBPreviewApp::FindManual(int language)
{
  if (!g_manualLooked) {
    SysLock.Lock();
    if (!g_manualLooked) {
      g_manual = new XAString<char>(LookUpManual(language));
      std::atexit(&ReleaseManualCache);
      g_manualLooked = true;
    }
    SysLock.Unlock();
  }
  return g_manual ? *g_manual : XAString<char>();
}

XAString<char> COBPreviewApp::LookUpManual(int language)
{
  if (language == 0)
    language = PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale()));
  const char* pattern = language == LANG_GERMAN ? kGermanManual : kEnglishManual;

  XAString<char> found;
  {
    LRegistryKey install(HKEY_LOCAL_MACHINE, kInstallKey, false);
    XAString<char> path;
    // An empty "Path" would search the current folder and everything below it: taken as absent.
    if (install.ReadString(kInstallPathValue, path) && !path.IsEmpty())
      found = SearchManual(path, pattern);
  }
  if (found.IsEmpty()) {
    const XAFsName<char> programFolder = XAFsName<char>::ConstructModuleFileName(nullptr).DirPart().StripTrailingSeparators();
    if (!programFolder.IsEmpty())
      found = SearchManual(programFolder, pattern);
  }
  return found;
}

void COBPreviewApp::OnHelpManual()
{
  const XAString<char> manual = FindManual(0);
  if (!manual.IsEmpty())
    ShellExecuteA(nullptr, "open", manual.CStr(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void COBPreviewApp::OnUpdateHelpManual(CCmdUI* command) { command->Enable(!FindManual(0).IsEmpty()); }

void COBPreviewApp::OnCheckForUpdates() { win_sparkle_check_update_with_ui(); }

void COBPreviewApp::OnAppAbout()
{
  LOBPreviewAbout about;
  about.DoModal();
}
