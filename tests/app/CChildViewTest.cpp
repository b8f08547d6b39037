// The child view: the command line (parsing, the usage box, the options posted to the frame in
// their order), the player's program name, the keys it passes on, the resolutions and the Custom
// Resolution dialog, and the Visualization command.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppResourceIds.h"
#include "app/CCustomResolutionDialog.h"
#include "beamscape/params/LBeamscapePars.h"
#include "net/LVisualizationOutput.h"
#include "net/NetDspComHandler.h"
#include "net/dialogs/CVisualizationDialog.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/ui/core/WinMenu.h"
#include "system/archive/LArchiveFile.h"
#include "system/defines/XAFsName.h"
#include "tests/app/FrameFixture.h"
#include "tests/net/NetTestSupport.h"

namespace {

LONG Width(const RECT& r) { return r.right - r.left; }

CChildView::CommandLine Parse(std::vector<const char*> args)
{
  args.insert(args.begin(), "nzqcreator");
  return CChildView::ParseCommandLine(int(args.size()), args.data());
}

TEST(ChildViewCommandLine, OptionsArePunctuationAndOneLetterAnythingElseIsAPath)
{
  struct Case {
    std::vector<const char*> args;
    bool disable, fullScreen, playOnce, topmost;
    int modes;
    bool usage;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
    { { "-F" }, false, true, false, false, 0, false, {} },
    { { "/f" }, false, true, false, false, 0, false, {} },
    { { "-f" }, false, true, false, false, 0, false, {} },
    { { "-ft" }, false, false, false, false, 0, false, { "-ft" } },
    { { "-" }, false, false, false, false, 0, false, { "-" } },
    { { "/" }, false, false, false, false, 0, false, { "/" } },
    { { "/shows", "b.nzq" }, false, false, false, false, 0, false, { "/shows", "b.nzq" } },
    { { "-m", "-M" }, false, false, false, false, 2, false, {} },
    { { "-m", "-m", "/m", "-m" }, false, false, false, false, 4, false, {} },
    { { "-d", "-t", "-o", "a.nzq" }, true, false, true, true, 0, false, { "a.nzq" } },
    // A bad letter stops the parsing: what came before counts, what follows is ignored.
    { { "-t", "a.nzq", "/x", "-f", "b.nzq" }, false, false, false, true, 0, true, { "a.nzq" } },
    { { "-1" }, false, false, false, false, 0, true, {} },
  };
  for (const Case& c : cases) {
    const CChildView::CommandLine line = Parse(c.args);
    const std::string what = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(line.disable, c.disable) << what;
    EXPECT_EQ(line.fullScreen, c.fullScreen) << what;
    EXPECT_EQ(line.playOnce, c.playOnce) << what;
    EXPECT_EQ(line.topmost, c.topmost) << what;
    EXPECT_EQ(line.windowModes, c.modes) << what;
    EXPECT_EQ(line.usage, c.usage) << what;
    EXPECT_EQ(line.paths, c.paths) << what;
  }
}

TEST(ChildViewCommandLine, ThePlayerIsRecognisedByItsExactFileName)
{
  struct Case {
    const char* path;
    bool player;
  };
  const Case cases[] = {
    { "/opt/nzq/NzqPlay.exe", true }, { "nzqplay.exe", true }, { "C:\\Shows\\NZQPLAY.EXE", true },
    { "/usr/bin/nzqcreator", false }, { "/opt/nzqplay", false }, { "/opt/nzqplay.exe.old", false },
    { "/opt/mynzqplay.exe", false }, { "/opt/NzqPlay.exe/nzqcreator", false }, { "", false },
  };
  for (const Case& c : cases)
    EXPECT_EQ(CChildView::IsPlayerProgramName(c.path), c.player) << c.path;
  // This test program is not the player.
  EXPECT_FALSE(CChildView::IsPlayerProgramName(XAFsName<char>::ConstructModuleFileName(nullptr).CStr()));
}

using ChildViewTest = FrameTest;

TEST_F(ChildViewTest, OptionsArePostedToTheFrameInTheirFixedOrder)
{
  SetArguments({ "/usr/bin/nzqcreator", "-f", "-d", "-m", "-T", "-m" });
  ASSERT_NE(Start(), nullptr);
  // Set directly during the creation: the frame cannot be activated by clicking.
  EXPECT_TRUE(GetWindowLongA(m_hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  Pump();
  const std::vector<PostedMessage> expected = {
    { WM_SKINFRAME_TOPMOST, 1 }, { WM_SKINFRAME_WINDOWMODE, 2 }, { WM_SKINFRAME_FULLSCREEN, 1 }, { WM_SKINFRAME_ENABLE, 0 } };
  EXPECT_EQ(m_posted, expected);
  EXPECT_TRUE(m_frame->IsTopmost());
  EXPECT_TRUE(Visualisation()->fullScreen);
  EXPECT_FALSE(IsWindowEnabled(m_hwnd));
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(ChildViewTest, ModeCountsAreTheFramesWindowModes)
{
  const std::pair<int, int> counts[] = { { 2, 2 }, { 4, 0 } };
  for (const auto& [count, mode] : counts) {
    std::vector<std::string> args = { "nzqcreator" };
    for (int i = 0; i < count; ++i)
      args.push_back("-m");
    SetArguments(args);
    ASSERT_NE(Start(), nullptr);
    Pump();
    EXPECT_EQ(m_frame->GetWindowMode(), mode) << count << " times -m";
    m_frame->DestroyWindow();
    delete m_frame;
    m_frame = nullptr;
  }
}

TEST_F(ChildViewTest, UsageBoxNamesTheProgramAndTheProgramCloses)
{
  SetArguments({ "/usr/local/bin/nzqcreator", "-t", "/x", "-f" });
  message_box_preset_answers({ IDOK });
  ASSERT_NE(Start(), nullptr);
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "nzqcreator");
  EXPECT_EQ(boxes[0].text, "Usage: nzqcreator [<options>] [<nzq-file>...]\n\nOptions:" + std::string(37, ' ') +
                               "\n\n  -d\tDisable Window\n  -f\tFull Screen\n  -o\tPlay (Nzq) once, then exit\n  -t\tAlways On Top\n");
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_OK);
  Pump();
  // The option before the bad one still applies; the one after it does not.
  EXPECT_EQ(m_posted, (std::vector<PostedMessage> { { WM_SKINFRAME_TOPMOST, 1 }, { WM_CLOSE, 0 } }));
}

// A show named in a folder that does not exist: the box says the path is missing, as the file
// dialog would, not that something in it is no folder.
TEST_F(ChildViewTest, AShowInAMissingFolderIsSaidToBeMissing)
{
  const std::string path = std::string(NZQ_TEST_OUTPUT_DIR) + "/no such folder/live.nzq";
  SetArguments({ "nzqcreator", path });
  message_box_preset_answers({ IDOK });
  ASSERT_NE(Start(), nullptr);
  Pump();
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "OpenNzq failed!");
  EXPECT_EQ(boxes[0].text, path + "\n\nNo such file or directory");
}

TEST_F(ChildViewTest, PlayOnceWithoutFilesClosesAtOnce)
{
  SetArguments({ "nzqcreator", "-o" });
  ASSERT_NE(Start(), nullptr);
  EXPECT_TRUE(m_frame->closeAtEnd);
  Pump(true);
  EXPECT_TRUE(Closed());
  m_frame = nullptr;
  EXPECT_TRUE(m_quit);
}

TEST_F(ChildViewTest, KeysGoToTheFrameThenTheVisualisationThenF12OpensCustomResolution)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(GetFocus(), m_frame->View().m_hWnd);

  // Ctrl+E is the frame's even with Ctrl; Shift+F1 nobody's.
  Press('E', { VK_CONTROL });
  EXPECT_FALSE(m_frame->compactBar);
  Press(VK_F1, { VK_SHIFT });

  // F12: neither frame nor visualisation takes it; the dialog opens with the visualisation's
  // outer size, and OK with 1024 x 768 makes that its client area.
  const RECT before = WindowRect(v->m_hWnd);
  std::string width, height;
  ModalAction dialog([&](HWND box) {
    char text[32] = {};
    GetDlgItemTextA(box, IDC_RESOLUTION_WIDTH, text, int(sizeof(text)));
    width = text;
    GetDlgItemTextA(box, IDC_RESOLUTION_HEIGHT, text, int(sizeof(text)));
    height = text;
    ScreenshotBmp(box, "custom-resolution.bmp");
    SetDlgItemTextA(box, IDC_RESOLUTION_WIDTH, "1024");
    SetDlgItemTextA(box, IDC_RESOLUTION_HEIGHT, "767.6");
    SendMessageA(box, WM_COMMAND, IDOK, 0);
  });
  Press(VK_F12);
  ASSERT_TRUE(dialog.ran);
  EXPECT_EQ(width, std::to_string(before.right - before.left));
  EXPECT_EQ(height, std::to_string(before.bottom - before.top));
  Pump();
  RECT client = ClientRect(v->m_hWnd);
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 768);
  EXPECT_EQ(WindowRect(m_hwnd).left, 64) << "resized, not moved";
  EXPECT_NE(ScreenshotBmp(m_hwnd, "frame-1024x768.bmp"), "");

  // Cancel changes nothing.
  ModalAction cancel([](HWND box) { SendMessageA(box, WM_COMMAND, IDCANCEL, 0); });
  m_frame->SendMessage(WM_COMMAND, IDM_VIEW_CUSTOM_RESOLUTION);
  ASSERT_TRUE(cancel.ran);
  EXPECT_EQ(ClientRect(v->m_hWnd).right, 1024);
}

// The open menus: their pop-up windows on the screen, the topmost first.
std::vector<HWND> OpenMenus()
{
  std::vector<HWND> open;
  int n = 0;
  for (HWND h = GetTopWindow(nullptr); h && n < 1000; h = GetWindow(h, GW_HWNDNEXT), ++n) {
    char name[32] = {};
    GetClassNameA(h, name, int(sizeof(name)));
    if (std::string(name) == "#32768" && IsWindowVisible(h))
      open.push_back(h);
  }
  return open;
}

// Cancels the next modal window that opens, keeping its caption.
ModalAction CancelKeepingCaption(std::string& caption)
{
  return ModalAction([&caption](HWND box) {
    char text[64] = {};
    GetWindowTextA(box, text, int(sizeof(text)));
    caption = text;
    SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
  });
}

// Alt+S opens Select DSPs, one window: the Special menu, whose mnemonic is S, stays shut.
TEST_F(ChildViewTest, AltSOpensSelectDspsAndNotTheSpecialMenuToo)
{
  // The dialog starts the DSP discovery: its queries go to a socket of this test on loopback.
  net_redirect_broadcast(kLoopback);
  LSocket sink;
  int port = 0;
  ASSERT_TRUE(MakeUdp(sink, &port));
  net_dsp_com_handler().SetPorts(0, port);
  ASSERT_NE(Start(), nullptr);
  Pump();
  ASSERT_EQ(GetFocus(), m_frame->View().m_hWnd);

  std::string caption;
  std::size_t menusWithTheDialog = 99;
  ModalAction dialog([&](HWND box) {
    char text[64] = {};
    GetWindowTextA(box, text, int(sizeof(text)));
    caption = text;
    menusWithTheDialog = OpenMenus().size();
    EndMenu();
    SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
  });
  Press('S', { VK_MENU });
  ASSERT_TRUE(dialog.ran);
  EXPECT_EQ(caption, "Select Ombraxilon DSPs");
  EXPECT_EQ(menusWithTheDialog, 0u);
  EXPECT_TRUE(OpenMenus().empty());
  net_dsp_com_handler().Stop();
}

// The File menu opened by Alt+F with the pointer resting where the menu opens, over Exit: as the
// menu appears under it, the desktop reports a move to where the pointer already was. The menu
// starts at its first item all the same, so Return opens the file dialog and the program runs on.
// (A timer works the menu from inside its loop; the fault would end the program.)
struct RestingPointerMenu {
  static inline POINT resting {};
  static inline RECT menu {};
  static inline bool measure = false; // only where the menu opens: closes it at once
  static void Act(HWND, UINT, UINT_PTR timer, DWORD)
  {
    const std::vector<HWND> open = OpenMenus();
    if (open.empty())
      return;
    KillTimer(nullptr, timer);
    if (measure) {
      GetWindowRect(open.front(), &menu);
      EndMenu();
      return;
    }
    ui_input_mouse_move(resting);
    ui_input_key(VK_RETURN, true);
    ui_input_key(VK_RETURN, false);
  }
};

TEST_F(ChildViewTest, AltFUnderAPointerRestingOverExitOpensTheFileDialog)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  // A fault that leaves the menu open ends it after a while instead of waiting for ever.
  const UINT_PTR guard = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  RestingPointerMenu::measure = true;
  SetTimer(nullptr, 0, 20, &RestingPointerMenu::Act);
  Press('F', { VK_MENU });
  const RECT& r = RestingPointerMenu::menu;
  ASSERT_GT(r.bottom - r.top, 100) << "the File menu opened";
  RestingPointerMenu::resting = POINT { (r.left + r.right) / 2, r.bottom - 1 - ui_scale(10) }; // Exit, the last row
  ui_input_mouse_move(RestingPointerMenu::resting);
  Pump();

  std::string caption;
  ModalAction dialog = CancelKeepingCaption(caption);
  RestingPointerMenu::measure = false;
  SetTimer(nullptr, 0, 20, &RestingPointerMenu::Act);
  Press('F', { VK_MENU });
  Pump();
  KillTimer(nullptr, guard);
  EXPECT_TRUE(dialog.ran);
  EXPECT_EQ(caption, "Open");
  EXPECT_FALSE(Closed()) << "Exit was chosen";
}

// Alt+F4 on the parameter window: the window manager takes the F4 and closes the window while Alt
// is held, and on a busy machine the close is handled before the press of Alt. Alt's release then
// selects no menu bar, and Ctrl+O opens the file dialog (with the bar selected it would look for
// a title with the mnemonic O). A menu opened all the same is ended after a while, so that the
// fault fails the test instead of waiting in the menu for ever.
TEST_F(ChildViewTest, CtrlOOpensTheFileDialogAfterTheDesktopClosedAWindowOnAltF4)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  Press('P');
  HWND properties = GetActiveWindow();
  ASSERT_NE(properties, m_hwnd) << "P opens the parameter window";
  ASSERT_TRUE(IsWindowVisible(properties));

  ui_input_key(VK_MENU, true);
  ui_input_native_close(properties);
  Pump();
  EXPECT_FALSE(IsWindowVisible(properties));
  EXPECT_EQ(GetActiveWindow(), m_hwnd);
  const UINT_PTR guard = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  ui_input_key(VK_MENU, false);
  std::string caption;
  ModalAction dialog = CancelKeepingCaption(caption);
  Press('O', { VK_CONTROL });
  KillTimer(nullptr, guard);
  EXPECT_TRUE(dialog.ran);
  EXPECT_EQ(caption, "Open");
}

TEST_F(ChildViewTest, ResolutionsSizeTheVisualisationInEveryModeAndFromFullScreen)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  struct Case {
    int mode;
    bool bar;
    UINT command;
  };
  const Case cases[] = { { 0, true, IDM_VIEW_320X240 }, { 1, true, IDM_VIEW_800X600 }, { 2, false, IDM_VIEW_1280X1024 },
    { 0, false, IDM_VIEW_1920X1080 }, { 0, true, IDM_VIEW_640X480 } };
  for (const Case& c : cases) {
    m_frame->SetWindowMode(c.mode);
    m_frame->SetCompactBar(c.bar);
    m_frame->SendMessage(WM_COMMAND, c.command);
    Pump();
    const CChildView::Resolution& want = CChildView::kResolutions[c.command - IDM_VIEW_320X240];
    const RECT client = ClientRect(v->m_hWnd);
    EXPECT_EQ(client.right, want.width) << "mode " << c.mode;
    EXPECT_EQ(client.bottom, want.height) << "mode " << c.mode;
  }
  // A value outside 1..9999 changes nothing.
  m_frame->View().ResizeTo(0, 500);
  m_frame->View().ResizeTo(10000, 500);
  EXPECT_EQ(ClientRect(v->m_hWnd).right, 640);
  // In its own full screen the visualisation's window is the one resized; the frame stays.
  const RECT frame = WindowRect(m_hwnd);
  m_frame->ToggleFullScreen(false);
  ASSERT_TRUE(v->fullScreen);
  m_frame->SendMessage(WM_COMMAND, IDM_VIEW_1024X768);
  EXPECT_EQ(ClientRect(v->m_hWnd).right, 1024);
  EXPECT_EQ(ClientRect(v->m_hWnd).bottom, 768);
  EXPECT_EQ(Width(WindowRect(m_hwnd)), Width(frame));
}

// A parameter file named on the command line is loaded while the frame is being made, before
// the view has laid the visualisation out and before the frame has shown or hidden its bar as
// its placement says: the size the file stores is still the visualisation's client size, as
// when the file is loaded later (not that size added to the frame).
TEST_F(ChildViewTest, ParameterFileOnTheCommandLineSizesTheVisualisation)
{
  const std::string path = std::string(NZQ_TEST_OUTPUT_DIR) + "/sized-640x480.nzp";
  {
    LArchiveFile file(path.c_str(), int(LArchiveFileMode::Create), true);
    file.WriteVersion(2, 0);
    LBeamscapePars().Write(file, kBeamscapeMaskParameterFile);
    file.WriteCount(-1); // no pictures
    file.WriteBool(0);   // no AVI settings
    file.WriteBool(1);
    file.WriteInt32(640);
    file.WriteInt32(480);
    ASSERT_TRUE(file.Close(false));
  }
  SetArguments({ "nzqcreator", path });
  for (const bool bar : { true, false }) {
    SCOPED_TRACE(bar ? "with the bar" : "without the bar");
    {
      LRegistryKey key(CSkinFrame::kPlacementKey, true);
      key.WriteInt("Left", 100);
      key.WriteInt("Top", 100);
      key.WriteInt("Right", 500);
      key.WriteInt("Bottom", 400);
      key.WriteBool("SkinMin", bar);
    }
    ASSERT_NE(Start(), nullptr);
    Pump();
    const RECT client = ClientRect(Visualisation()->m_hWnd);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    m_frame->DestroyWindow();
    delete m_frame;
    m_frame = nullptr;
  }
  std::remove(path.c_str());
}

TEST_F(ChildViewTest, VisualizationCancelLeavesTheOutputAsItWas)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  const LVisualizationOutput::Settings before = visualization_output().GetSettings();
  ModalAction dialog([](HWND box) {
    // Switch the output on in the dialog, then cancel.
    SendMessageA(GetDlgItem(box, int(CVisualizationDialog::kEnableId)), BM_CLICK, 0, 0);
    SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
  });
  m_frame->SendMessage(WM_COMMAND, IDM_SPECIAL_VISUALIZATION);
  ASSERT_TRUE(dialog.ran);
  EXPECT_EQ(visualization_output().GetSettings(), before);
  // The mark follows the output.
  HMENU special = GetSubMenu(m_frame->menu.m_hMenu, 4);
  m_frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(special), 4);
  EXPECT_EQ((GetMenuState(special, IDM_SPECIAL_VISUALIZATION, MF_BYCOMMAND) & MF_CHECKED) != 0, before.enabled);
}

} // namespace
