// The application object without a display: the manual lookup and its cache, the Help handlers,
// the About box, the update library's settings, and the start-up that cannot make its
// visualisation window. The cases that run the program's one-time start-up, or need a process in
// which the manual was never looked up, run in a fresh process each (death-test children).

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppResourceIds.h"
#include "convert/ConvertGlobals.h"
#include "app/AppResources.h"
#include "app/LOBPreviewAbout.h"
#include "platform/base/Locale.h"
#include "platform/gl/WinGL.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/fs/NativeNames.h"
#include "platform/update/UpdateLibrary.h"
#include "platform/ui/core/WinCtrl.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LDestination.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/LRegistryKey.h"
#include "tests/app/AppTestSupport.h"
#include "tests/system/fs/TempTree.h"

namespace {

constexpr char kInstallKey[] = "\\Software\\Quorvane\\Nzq Creator";

// Sets the thread's language through the environment for a scope.
class LanguageScope {
public:
  explicit LanguageScope(const char* lcAll)
  {
    if (const char* v = std::getenv("LC_ALL"))
      m_saved = v;
    setenv("LC_ALL", lcAll, 1);
  }
  ~LanguageScope()
  {
    if (m_saved)
      setenv("LC_ALL", m_saved->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

private:
  std::optional<std::string> m_saved;
};

void SetInstallPath(const char* path)
{
  LRegistryKey install(HKEY_LOCAL_MACHINE, kInstallKey, true);
  ASSERT_TRUE(install.IsOpen());
  install.WriteString("Path", path);
}

void ClearInstallPath()
{
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKey + 1, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "Path");
    RegCloseKey(key);
  }
}

std::string NameOf(const XAString<char>& path) { return XAFsName<char>(path).NamePart().CStr(); }

// The program's folder, as the lookup finds it.
std::string ProgramFolder()
{
  return XAFsName<char>::ConstructModuleFileName(nullptr).DirPart().StripTrailingSeparators().CStr();
}

class ManualLookupTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    ClearInstallPath();
  }
  void TearDown() override
  {
    ClearInstallPath();
    for (const std::string& f : m_besideProgram)
      std::remove(f.c_str());
  }
  // A file below the temporary folder, with the folders above it.
  void MakeFile(const std::string& relative)
  {
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
      m_tree.Dir(relative.substr(0, slash));
    m_tree.File(relative);
  }
  // A file beside the program, removed after the test.
  void BesideProgram(const std::string& name)
  {
    const std::string path = ProgramFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    m_besideProgram.push_back(path);
  }

  TempTree m_tree;
  std::vector<std::string> m_besideProgram;
};

TEST_F(ManualLookupTest, FindsTheManualOfTheLanguageWhereTheInstallationKeepsIt)
{
  struct Case {
    const char* what;
    std::vector<std::string> files; // below the installation folder
    const char* locale;
    const char* expected;           // file name found; "" for none
    bool inDocs;
  };
  const Case cases[] = {
    { "German locale, Docs", { "Docs/Nzq Creator Manual De 2.pdf", "Docs/Nzq Creator Manual En 2.pdf" }, "de_DE.UTF-8",
      "Nzq Creator Manual De 2.pdf", true },
    { "other language, Docs", { "Docs/Nzq Creator Manual De 2.pdf", "Docs/Nzq Creator Manual En 2.pdf" }, "fr_FR.UTF-8",
      "Nzq Creator Manual En 2.pdf", true },
    { "only in a subfolder", { "manuals/english/Nzq Creator Manual En.pdf" }, "en_GB.UTF-8", "Nzq Creator Manual En.pdf", false },
    { "Docs before the rest", { "Nzq Creator Manual En A.pdf", "Docs/Nzq Creator Manual En B.pdf" }, "C", "Nzq Creator Manual En B.pdf",
      true },
    { "only the other language", { "Docs/Nzq Creator Manual De.pdf" }, "en_US.UTF-8", "", false },
    { "not a pdf", { "Docs/Nzq Creator Manual En.txt" }, "en_US.UTF-8", "", false },
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = "install" + std::to_string(n++);
    m_tree.Dir(folder);
    for (const std::string& f : c.files)
      MakeFile(folder + "/" + f);
    SetInstallPath(m_tree.Path(folder).c_str());
    LanguageScope language(c.locale);
    const XAString<char> found = COBPreviewApp::LookUpManual(0);
    EXPECT_EQ(NameOf(found), c.expected) << c.what;
    if (*c.expected) {
      EXPECT_EQ(std::string(found.CStr()).find("Docs") != std::string::npos, c.inDocs) << c.what << ": " << found.CStr();
    }
  }
  // The language given outright wins over the thread's.
  LanguageScope english("en_US.UTF-8");
  SetInstallPath(m_tree.Path("install0").c_str());
  EXPECT_EQ(NameOf(COBPreviewApp::LookUpManual(LANG_GERMAN)), "Nzq Creator Manual De 2.pdf");
}

TEST_F(ManualLookupTest, FallsBackToTheProgramsFolder)
{
  LanguageScope english("en_US.UTF-8");
  EXPECT_EQ(NameOf(COBPreviewApp::LookUpManual(0)), "") << "a manual lies beside the test program already";
  BesideProgram("Nzq Creator Manual En Local.pdf");
  EXPECT_EQ(NameOf(COBPreviewApp::LookUpManual(0)), "Nzq Creator Manual En Local.pdf");
  // A registered installation without the manual still falls back to the program's folder.
  m_tree.Dir("empty");
  SetInstallPath(m_tree.Path("empty").c_str());
  EXPECT_EQ(NameOf(COBPreviewApp::LookUpManual(0)), "Nzq Creator Manual En Local.pdf");
  // An empty "Path" counts as none (it would search the current folder and all below it).
  SetInstallPath("");
  EXPECT_EQ(NameOf(COBPreviewApp::LookUpManual(0)), "Nzq Creator Manual En Local.pdf");
}

// Help > Manual in a process that has not looked the manual up yet.
class HelpManualTest : public ManualLookupTest {
protected:
  void SetUp() override
  {
    ManualLookupTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // Ends the death test's child, which made a folder of its own in SetUp (the child runs the test
  // again from its start) and skips TearDown.
  [[noreturn]] void ExitChild(bool ok)
  {
    m_tree.Remove();
    std::exit(ok ? 0 : 1);
  }
  static bool ManualItemEnabled()
  {
    CCmdUI item;
    item.m_nID = IDM_HELP_MANUAL;
    item.DoUpdate(TheApp(), TRUE);
    return item.m_enabled != FALSE;
  }
};

TEST_F(HelpManualTest, AFoundManualEnablesTheItemAndOpensMaximised)
{
  MakeFile("install/Docs/Nzq Creator Manual De 2.pdf");
  SetInstallPath(m_tree.Path("install").c_str());
  EXPECT_EXIT(
    {
      LanguageScope german("de_DE.UTF-8");
      shell_execute_set_recording(true);
      bool ok = ManualItemEnabled();
      TheApp()->OnCmdMsg(IDM_HELP_MANUAL, int(CN_COMMAND), nullptr, nullptr);
      const std::vector<ShellExecuteRecord> log = shell_execute_take_log();
      ok = ok && log.size() == 1 && log[0].operation == "open" && log[0].showCommand == SW_SHOWMAXIMIZED &&
           log[0].parameters.empty() && log[0].directory.empty() && NameOf(log[0].file.c_str()) == "Nzq Creator Manual De 2.pdf";
      ExitChild(ok);
    },
    testing::ExitedWithCode(0), "");
}

TEST_F(HelpManualTest, NoManualDisablesTheItemForTheWholeRun)
{
  EXPECT_EXIT(
    {
      LanguageScope english("en_US.UTF-8");
      shell_execute_set_recording(true);
      bool ok = !ManualItemEnabled();
      // Installed while the program runs: found only after a restart.
      MakeFile("late/Docs/Nzq Creator Manual En.pdf");
      SetInstallPath(m_tree.Path("late").c_str());
      ok = ok && !COBPreviewApp::LookUpManual(0).IsEmpty();
      ok = ok && !ManualItemEnabled() && COBPreviewApp::FindManual(0).IsEmpty();
      TheApp()->OnHelpManual();
      ok = ok && shell_execute_take_log().empty();
      ExitChild(ok);
    },
    testing::ExitedWithCode(0), "");
}

// A home named with 60 Cyrillic letters (420 characters as the program holds them, beyond the
// Win32 limit of a path): the start finds the local data folder and opens the journal there, and
// a recording then has its notes in it. In a process of its own, whose journal the start opens.
TEST(AppStart, TheJournalOpensBelowAHomeOfAnyLength)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempTree tree;
  ASSERT_TRUE(tree.Ok());
  std::string home;
  for (int i = 0; i < 60; ++i)
    home += "\xD0\xAF"; // Я
  tree.Dir(home);
  tree.Dir("shows");
  EXPECT_EXIT(
    {
      setenv("HOME", tree.Path(home).c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      COBPreviewApp::OpenWorkFileJournal();
      const std::string journal =
        fs_ansi_from_utf8(tree.Path(home + "/.local/share/Quorvane/Nzq Creator/Work Files").c_str());
      bool ok = std::string(LWorkFileJournal::JournalFolder().CStr()) == journal;
      {
        LDestination destination;
        ok = ok && destination.Begin(XAString<char>(tree.Path("shows/gala.nzq").c_str()), "nzq", true);
        ok = ok && destination.Journaled() &&
             std::string(destination.NotesPath().CStr()).rfind(journal + "/", 0) == 0;
      }
      tree.Remove();
      std::exit(ok ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
}

TEST(AppUpdater, CheckForUpdatesAsksTheUpdateLibrary)
{
  message_box_take_log();
  message_box_preset_answers({ IDOK });
  EXPECT_TRUE(TheApp()->OnCmdMsg(IDM_HELP_CHECK_UPDATES, int(CN_COMMAND), nullptr, nullptr));
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kUpdateCheckCaption);
}

TEST(AppUpdater, SettingsAreWrittenWhenTheApplicationObjectIsMade)
{
  LRegistryKey updater(HKEY_CURRENT_USER, "\\Software\\Quorvane\\Nzq Creator\\WinSparkle", false);
  XAString<char> check, interval;
  EXPECT_TRUE(updater.ReadString("CheckForUpdates", check));
  EXPECT_TRUE(updater.ReadString("UpdateInterval", interval));
  EXPECT_STREQ(check.CStr(), "1");
  EXPECT_STREQ(interval.CStr(), "86400");
  EXPECT_STREQ(TheApp()->m_pszAppName, "Nzq Creator");
}

// Inspects the About box from inside its modal loop, then presses OK.
class AboutInspector {
public:
  AboutInspector()
  {
    WNDCLASSA wc;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = "AboutInspector";
    RegisterClassA(&wc);
    m_hwnd = CreateWindowExA(0, "AboutInspector", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    s_self = this;
  }
  ~AboutInspector()
  {
    DestroyWindow(m_hwnd);
    s_self = nullptr;
  }
  // Looks at the box once it is shown and painted (a timer comes after the paints), at most
  // kTries times 20 ms after the box was opened.
  void Arm() { SetTimer(m_hwnd, 1, 20, nullptr); }
  static constexpr int kTries = 100;

  bool sawBox { false };
  std::string caption;
  std::string label;
  std::string noticeText;
  int bitmaps { 0 };
  int bitmapsOf128 { 0 };
  bool labelFontSet { false };
  std::string screenshot;

private:
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
  {
    if (m == WM_TIMER && s_self) {
      HWND box = GetActiveWindow();
      if ((box && box != h && IsWindowVisible(box)) || ++s_self->m_tries >= kTries) {
        KillTimer(h, 1);
        s_self->Inspect(box != h ? box : nullptr);
      }
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  }
  void Inspect(HWND box)
  {
    if (!box)
      return;
    sawBox = true;
    char text[4096];
    GetWindowTextA(box, text, int(sizeof(text)));
    caption = text;
    GetDlgItemTextA(box, IDC_ABOUT_PRODUCT, text, int(sizeof(text)));
    label = text;
    GetDlgItemTextA(box, IDC_ABOUT_NOTICE, text, int(sizeof(text)));
    noticeText = text;
    labelFontSet = SendDlgItemMessageA(box, IDC_ABOUT_PRODUCT, WM_GETFONT, 0, 0) != SendMessageA(box, WM_GETFONT, 0, 0);
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
        continue;
      char cls[32];
      GetClassNameA(c, cls, int(sizeof(cls)));
      if (std::string(cls) != WC_STATICA)
        continue;
      ++bitmaps;
      BITMAP bm {};
      HGDIOBJ image = reinterpret_cast<HGDIOBJ>(SendMessageA(c, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (image && GetObjectA(image, sizeof(bm), &bm) && bm.bmWidth == 128 && bm.bmHeight == 128)
        ++bitmapsOf128;
    }
    screenshot = ScreenshotBmp(box, "about-box.bmp");
    SendMessageA(box, WM_COMMAND, IDOK, 0);
  }

  HWND m_hwnd { nullptr };
  int m_tries { 0 };
  static inline AboutInspector* s_self = nullptr;
};

TEST(AppAbout, OpensWithBothPicturesTheLabelAndTheNotices)
{
  register_app_resources();
  AboutInspector inspector;
  inspector.Arm();
  TheApp()->OnCmdMsg(IDM_HELP_ABOUT, int(CN_COMMAND), nullptr, nullptr);
  ASSERT_TRUE(inspector.sawBox);
  EXPECT_EQ(inspector.caption, "About Nzq Creator");
  EXPECT_EQ(inspector.label.rfind("Nzq Creator", 0), 0u) << inspector.label;
  EXPECT_NE(inspector.label.find("Built "), std::string::npos) << inspector.label;
  EXPECT_EQ(inspector.bitmaps, 2);
  EXPECT_EQ(inspector.bitmapsOf128, 2);
  EXPECT_TRUE(inspector.labelFontSet);
  EXPECT_EQ(inspector.noticeText, LOBPreviewAbout::NoticeText());
  EXPECT_NE(inspector.screenshot, "");

  const std::string notice = LOBPreviewAbout::NoticeText();
  EXPECT_EQ(notice.rfind("This software is based in part on the work of the Independent JPEG Group.\r\n----\r\n\r\n", 0), 0u);
  EXPECT_NE(notice.find("\r\n----\r\n\r\nThis software is based in part on libpng and zlib.\r\n----\r\n\r\n"), std::string::npos);
  EXPECT_NE(notice.find("libogg and libvorbis"), std::string::npos);
  EXPECT_NE(notice.find("Xiph.org Foundation"), std::string::npos);
  EXPECT_EQ(notice.substr(notice.size() - 7), "DAMAGE.");
}

// The visualisation window cannot be made: the program closes without a box, says why on
// standard error, and ends with a non-zero code.
[[noreturn]] void RunProgram()
{
  static char program[] = "/usr/bin/nzqcreator";
  static char* argv[] = { program, nullptr };
  std::exit(AfxWinMain(1, argv));
}

[[noreturn]] void RunProgramWithoutPixelFormats()
{
  gl_fail_next_calls(GlFailingCall::ChoosePixelFormat, 11);
  RunProgram();
}

// Unsets environment variables for a scope.
class UnsetScope {
public:
  explicit UnsetScope(std::initializer_list<const char*> names)
  {
    for (const char* name : names) {
      const char* v = std::getenv(name);
      m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~UnsetScope()
  {
    for (const auto& [name, value] : m_saved)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// No display (SDL2 then either fails or falls back to its offscreen driver by itself): the
// program says so and ends, rather than run unseen.
TEST(AppStart, WithoutADisplayTheProgramSaysSoAndEnds)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UnsetScope noDisplay({ "NZQ_UI_BACKEND", "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY" });
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(COBPreviewApp::kStartFailedExitCode),
    "nzqcreator: cannot start: no window can be shown \\(no display was found: DISPLAY or WAYLAND_DISPLAY names the "
    "desktop's display\\)\\.\n$");
}

TEST(AppStart, NoVisualisationWindowEndsTheProgramWithAReason)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunProgramWithoutPixelFormats(),
    testing::ExitedWithCode(COBPreviewApp::kStartFailedExitCode),
    "^nzqcreator: cannot start: no OpenGL pixel format is offered for the window \\(check that the display has a "
    "working OpenGL driver\\)\\.\n$");
}

} // namespace

// The program's start-up order ends with the picture-conversion globals; the linker must not drop
// them from the program.
TEST(ProgramGlobals, PictureConversionGlobalsExistOnceTheProgramRuns)
{
  EXPECT_TRUE(convert_globals_constructed());
}
