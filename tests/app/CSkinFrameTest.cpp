// The main frame on the headless backend: placement and its registry values, window modes and
// the view's layout, both kinds of full screen, the frame's keys, the menu's update rules, the
// popup commands it answers, closing, play-once, and disabling with the foreground handed on.

#include <gtest/gtest.h>

#include "app/AppResourceIds.h"
#include "platform/ui/framework/CToolTipCtrl.h"
#include "platform/ui/core/WinMenu.h"
#include "tests/app/FrameFixture.h"

namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

struct Placement {
  bool maximised { false };
  std::int32_t left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
  bool compact { true };
  bool hasEdges { false };
};

Placement ReadPlacement()
{
  Placement p;
  LRegistryKey key(CSkinFrame::kPlacementKey, false);
  key.ReadBool("Maximized", p.maximised);
  p.hasEdges = key.ReadInt("Left", p.left) && key.ReadInt("Top", p.top) && key.ReadInt("Right", p.right) && key.ReadInt("Bottom", p.bottom);
  key.ReadBool("SkinMin", p.compact);
  return p;
}

void StorePlacement(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, bool maximised, bool compact)
{
  LRegistryKey key(CSkinFrame::kPlacementKey, true);
  key.WriteInt("Left", left);
  key.WriteInt("Top", top);
  key.WriteInt("Right", right);
  key.WriteInt("Bottom", bottom);
  key.WriteBool("Maximized", maximised);
  key.WriteBool("SkinMin", compact);
}

bool HasCaption(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; }
bool HasSizingBorder(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & WS_THICKFRAME) != 0; }

using SkinFrameTest = FrameTest;

TEST_F(SkinFrameTest, FirstStartIsTheDefaultWindowInModeZeroWithMenuAndBar)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  const RECT r = WindowRect(m_hwnd);
  EXPECT_EQ(r.left, 64);
  EXPECT_EQ(r.top, 64);
  EXPECT_EQ(Width(r), 640);
  EXPECT_EQ(Height(r), 480);
  EXPECT_EQ(m_frame->GetWindowMode(), 0);
  EXPECT_TRUE(HasCaption(m_hwnd));
  EXPECT_EQ(GetMenu(m_hwnd), m_frame->menu.m_hMenu);
  EXPECT_TRUE(m_frame->compactBar);
  EXPECT_FALSE(IsZoomed(m_hwnd));
  // What the creation set up: icons, the minimum size, the tool tip's first text, the title.
  EXPECT_NE(SendMessageA(m_hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageA(m_hwnd, WM_GETICON, ICON_SMALL, 0), 0);
  MINMAXINFO mmi {};
  SendMessageA(m_hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, 64);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 64);
  EXPECT_EQ(m_frame->tooltip.GetText(m_frame, CSkinFrame::kToolId), "Ich bin ein Tooltip");
  EXPECT_EQ(m_frame->GetWindowText(), "Nzq Creator");
  EXPECT_NE(ScreenshotBmp(m_hwnd, "frame-first-start.bmp"), "");

  // The first idle time writes the placement once; nothing more until something changes.
  EXPECT_FALSE(m_frame->SavePlacementIfDirty());
  Placement p = ReadPlacement();
  EXPECT_TRUE(p.hasEdges);
  EXPECT_EQ(p.left, 64);
  EXPECT_EQ(p.right, 704);
  EXPECT_FALSE(p.maximised);
  EXPECT_TRUE(p.compact);
  ClearStoredPlacement();
  m_frame->SavePlacementIfDirty();
  EXPECT_FALSE(ReadPlacement().hasEdges) << "written again without a change";
  m_frame->MoveWindow(100, 90, 500, 400);
  m_frame->SavePlacementIfDirty();
  p = ReadPlacement();
  EXPECT_TRUE(p.hasEdges);
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.bottom, 490);
  // Minimising is no change worth keeping.
  ClearStoredPlacement();
  m_frame->ShowWindow(SW_MINIMIZE);
  Pump();
  m_frame->SavePlacementIfDirty();
  EXPECT_FALSE(ReadPlacement().hasEdges);
}

TEST_F(SkinFrameTest, StoredRectanglesThatCannotBeUsedAreIgnoredOrMovedOntoTheDesktop)
{
  // Too narrow: the default rectangle.
  StorePlacement(10, 10, 20, 500, false, true);
  ASSERT_NE(Start(), nullptr);
  RECT r = WindowRect(m_hwnd);
  EXPECT_EQ(r.left, 64);
  EXPECT_EQ(Width(r), 640);
  m_frame->DestroyWindow();
  delete m_frame;
  m_frame = nullptr;

  // Beyond the right edge of the 1920 x 1080 desktop: moved back, size kept.
  StorePlacement(1700, 200, 2300, 650, false, true);
  ASSERT_NE(Start(), nullptr);
  r = WindowRect(m_hwnd);
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(Width(r), 600);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(Height(r), 450);
}

TEST_F(SkinFrameTest, MaximisedAndBarSettingSurviveARestart)
{
  ASSERT_NE(Start(), nullptr);
  m_frame->MoveWindow(200, 150, 700, 500);
  Press('E');
  EXPECT_FALSE(m_frame->compactBar);
  m_frame->ShowWindow(SW_SHOWMAXIMIZED);
  Pump();
  // Closing saves, as the last idle time would.
  m_frame->PostMessage(WM_CLOSE);
  Pump(true);
  ASSERT_TRUE(Closed());
  m_frame = nullptr;
  const Placement p = ReadPlacement();
  EXPECT_TRUE(p.maximised);
  EXPECT_FALSE(p.compact);
  EXPECT_EQ(p.left, 200);
  EXPECT_EQ(p.right, 900);

  ASSERT_NE(Start(), nullptr);
  Pump();
  EXPECT_TRUE(IsZoomed(m_hwnd));
  EXPECT_FALSE(m_frame->compactBar);
  EXPECT_EQ(m_frame->GetWindowMode(), 0) << "the mode is not kept";
  m_frame->ShowWindow(SW_SHOWNORMAL);
  const RECT r = WindowRect(m_hwnd);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(Width(r), 700);
}

TEST_F(SkinFrameTest, ModesChangeFrameMenuAndTheViewsEdge)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  const HWND view = m_frame->View().m_hWnd;
  const auto viewHeight = [&] { return Height(WindowRect(view)); };
  const auto clientHeight = [&] { return ClientRect(m_hwnd).bottom; };
  const auto edge = [&] { return (GetWindowLongA(view, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0; };

  // Mode 0: the bar's 32 rows and 2 more between it and the edged view.
  EXPECT_TRUE(edge());
  EXPECT_EQ(viewHeight(), clientHeight() - 34);
  EXPECT_EQ(Width(WindowRect(view)), ClientRect(m_hwnd).right);

  struct Step {
    int mode;
    bool caption, sizing, menu, edged;
  };
  const Step cycle[] = { { 1, false, true, false, true }, { 2, false, false, false, false }, { 0, true, true, true, true } };
  for (const Step& s : cycle) {
    Press('M', { VK_CONTROL });
    EXPECT_EQ(m_frame->GetWindowMode(), s.mode);
    EXPECT_EQ(HasCaption(m_hwnd), s.caption) << "mode " << s.mode;
    EXPECT_EQ(HasSizingBorder(m_hwnd), s.sizing) << "mode " << s.mode;
    EXPECT_EQ(GetMenu(m_hwnd) != nullptr, s.menu) << "mode " << s.mode;
    EXPECT_EQ(edge(), s.edged) << "mode " << s.mode;
    EXPECT_EQ(viewHeight(), clientHeight() - (s.edged ? 34 : 32)) << "mode " << s.mode;
    if (s.mode == 1) {
      // Without a caption the top border drags the window.
      const RECT r = WindowRect(m_hwnd);
      EXPECT_EQ(SendMessageA(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM((r.left + r.right) / 2, r.top + 1)), HTCAPTION);
      EXPECT_NE(ScreenshotBmp(m_hwnd, "frame-mode-1.bmp"), "");
    }
    if (s.mode == 2) {
      EXPECT_NE(ScreenshotBmp(m_hwnd, "frame-mode-2.bmp"), "");
    }
  }

  // Without the bar the view fills the client area.
  Press('E', { VK_CONTROL });
  EXPECT_FALSE(m_frame->compactBar);
  EXPECT_EQ(viewHeight(), clientHeight());

  // Mode 3 by message: maximised with neither caption, frame nor menu; Esc restores mode 0.
  const RECT before = WindowRect(m_hwnd);
  EXPECT_EQ(m_frame->SendMessage(WM_SKINFRAME_WINDOWMODE, 3), 1);
  EXPECT_EQ(m_frame->GetWindowMode(), 3);
  EXPECT_TRUE(IsZoomed(m_hwnd));
  EXPECT_FALSE(HasCaption(m_hwnd));
  EXPECT_FALSE(HasSizingBorder(m_hwnd));
  EXPECT_EQ(GetMenu(m_hwnd), nullptr);
  EXPECT_TRUE(m_frame->IsFullScreen());
  // Over the whole monitor, task bar included.
  const RECT full = WindowRect(m_hwnd);
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.top, 0);
  EXPECT_EQ(Width(full), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Height(full), GetSystemMetrics(SM_CYSCREEN));
  Press(VK_ESCAPE);
  EXPECT_EQ(m_frame->GetWindowMode(), 0);
  EXPECT_FALSE(IsZoomed(m_hwnd));
  EXPECT_EQ(WindowRect(m_hwnd).left, before.left);
  EXPECT_EQ(Width(WindowRect(m_hwnd)), Width(before));
  // Esc on a window that is not maximised is not the frame's.
  EXPECT_FALSE(m_frame->OnFrameKey(VK_ESCAPE, 1, 0));

  // Four or more -m are mode 0.
  m_frame->SendMessage(WM_SKINFRAME_WINDOWMODE, 2);
  m_frame->SendMessage(WM_SKINFRAME_WINDOWMODE, 4);
  EXPECT_EQ(m_frame->GetWindowMode(), 0);
}

TEST_F(SkinFrameTest, AltReturnIsTheVisualisationsFullScreenAndCtrlAltReturnTheMaximisedFrame)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  ASSERT_NE(v, nullptr);
  const RECT normal = WindowRect(m_hwnd);

  Press(VK_RETURN, { VK_MENU });
  EXPECT_TRUE(v->fullScreen);
  EXPECT_FALSE(m_frame->View().VisualisationIsChild());
  EXPECT_TRUE(m_frame->IsFullScreen());
  EXPECT_EQ(m_frame->GetWindowMode(), 0);
  // Leaving through the menu command (the key now belongs to the full-screen window).
  m_frame->SendMessage(WM_COMMAND, IDM_VIEW_FULL_SCREEN);
  EXPECT_FALSE(v->fullScreen);
  EXPECT_TRUE(m_frame->View().VisualisationIsChild());
  EXPECT_FALSE(m_frame->IsFullScreen());

  Press(VK_RETURN, { VK_CONTROL, VK_MENU });
  EXPECT_EQ(m_frame->GetWindowMode(), 3);
  EXPECT_TRUE(IsZoomed(m_hwnd));
  EXPECT_FALSE(v->fullScreen);
  EXPECT_TRUE(m_frame->View().VisualisationIsChild());

  // A second Alt+Return from the maximised frame restores the frame.
  Press(VK_RETURN, { VK_MENU });
  EXPECT_EQ(m_frame->GetWindowMode(), 0);
  EXPECT_FALSE(IsZoomed(m_hwnd));
  EXPECT_FALSE(v->fullScreen);
  EXPECT_EQ(WindowRect(m_hwnd).left, normal.left);

  // The option's message, and asking for the other kind while one is on: one kind at a time.
  EXPECT_EQ(m_frame->SendMessage(WM_SKINFRAME_FULLSCREEN, 1), 1);
  EXPECT_TRUE(v->fullScreen);
  m_frame->SetFullScreen(true, true);
  EXPECT_FALSE(v->fullScreen);
  EXPECT_EQ(m_frame->GetWindowMode(), 3);
  m_frame->SetFullScreen(true, false);
  EXPECT_TRUE(v->fullScreen);
  EXPECT_EQ(m_frame->GetWindowMode(), 0);
  EXPECT_FALSE(IsZoomed(m_hwnd));
  m_frame->SendMessage(WM_SKINFRAME_FULLSCREEN, 0);
  EXPECT_FALSE(m_frame->IsFullScreen());
}

TEST_F(SkinFrameTest, LeavingTheVisualisationsFullScreenKeepsAFrameTheUserMaximised)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  m_frame->ShowWindow(SW_SHOWMAXIMIZED);
  m_frame->ToggleFullScreen(false);
  ASSERT_TRUE(v->fullScreen);
  // The popup's Full Screen item reaches the frame through the status operation.
  EXPECT_TRUE(m_frame->OnStatusCommand(CSkinFrame::kPopupFullScreen, int(CN_COMMAND), nullptr, nullptr));
  EXPECT_FALSE(v->fullScreen) << "one command leaves full screen";
  EXPECT_TRUE(IsZoomed(m_hwnd));
}

TEST_F(SkinFrameTest, FrameKeysByModifiers)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  struct Case {
    UINT key;
    std::vector<int> modifiers;
    bool handled;
  };
  const Case cases[] = {
    { VK_RETURN, {}, false },        { 'M', {}, false },           { 'T', {}, false },
    { 'T', { VK_SHIFT }, false },    { VK_F1, { VK_SHIFT }, false }, { VK_F1, { VK_CONTROL }, false },
    { VK_F1, { VK_MENU }, false },   { VK_F12, {}, false },         { 'X', { VK_CONTROL }, false },
    { 'E', { VK_SHIFT, VK_CONTROL, VK_MENU }, true }, { VK_F1, {}, true },
  };
  for (const Case& c : cases) {
    // The modifiers as the key's message would find them.
    for (int m : c.modifiers)
      ui_input_key(m, true);
    Pump();
    EXPECT_EQ(m_frame->OnFrameKey(c.key, 1, 0), c.handled) << "key " << c.key << " with " << c.modifiers.size() << " modifiers";
    // Another key while Alt is down, so that its release does not open the menu.
    ui_input_key(VK_LSHIFT, true);
    ui_input_key(VK_LSHIFT, false);
    for (int m : c.modifiers)
      ui_input_key(m, false);
    Pump();
  }
  // E with any modifiers toggled the bar once (the case above); Ctrl+T the topmost band.
  EXPECT_FALSE(m_frame->compactBar);
  Press('T', { VK_CONTROL });
  EXPECT_TRUE(m_frame->IsTopmost());
  EXPECT_TRUE(GetWindowLongA(m_hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(m_frame->SendMessage(WM_SKINFRAME_TOPMOST, 0), 1);
  EXPECT_FALSE(m_frame->IsTopmost());
}

// The state of a menu item after the frame answered WM_INITMENUPOPUP for its sub-menu.
class MenuStates {
public:
  MenuStates(CSkinFrame* frame, int subMenu) : m_menu(GetSubMenu(frame->menu.m_hMenu, subMenu))
  {
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_menu), MAKELPARAM(subMenu, 0));
  }
  bool Enabled(UINT id) const { return !(GetMenuState(m_menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)); }
  bool Checked(UINT id) const { return (GetMenuState(m_menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

private:
  HMENU m_menu;
};

TEST_F(SkinFrameTest, MenuItemsFollowTheWindowsState)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  ASSERT_NE(v, nullptr);
  constexpr int kFile = 0, kEdit = 1, kView = 2, kPlay = 3;

  {
    // Nothing open, no DSP selected, not busy.
    const MenuStates file(m_frame, kFile);
    for (UINT id : { IDM_FILE_OPEN, IDM_FILE_SELECT_DSPS, IDM_FILE_CONVERT, IDM_FILE_WRITE_AVI, ID_APP_EXIT })
      EXPECT_TRUE(file.Enabled(id)) << id;
    for (UINT id : { IDM_FILE_CLOSE, IDM_FILE_CLOSE_ALL, IDM_FILE_RECORD })
      EXPECT_FALSE(file.Enabled(id)) << id;
  }
  v->busy = true;
  v->dspNames.Append(XAString<char>("Dsp 1"));
  LBeamscapePlaylistEntry entry;
  entry.path = "a.nzq";
  v->playlist.Append(entry);
  {
    const MenuStates file(m_frame, kFile);
    for (UINT id : { IDM_FILE_OPEN, IDM_FILE_SELECT_DSPS, IDM_FILE_RECORD, IDM_FILE_CONVERT, IDM_FILE_WRITE_AVI, ID_APP_EXIT })
      EXPECT_FALSE(file.Enabled(id)) << id << " while busy";
    EXPECT_TRUE(file.Enabled(IDM_FILE_CLOSE));
  }
  v->busy = false;
  {
    const MenuStates file(m_frame, kFile);
    EXPECT_TRUE(file.Enabled(IDM_FILE_RECORD));
    EXPECT_TRUE(file.Enabled(IDM_FILE_WRITE_AVI));
  }
  m_frame->ToggleFullScreen(false);
  EXPECT_FALSE(MenuStates(m_frame, kFile).Enabled(IDM_FILE_WRITE_AVI)) << "in full screen";
  m_frame->ToggleFullScreen(false);

  {
    // One entry, playing, muted: play items enabled, the two file steps need a second entry.
    v->paused = false;
    v->muted = true;
    const MenuStates play(m_frame, kPlay);
    EXPECT_TRUE(play.Enabled(IDM_PLAY_PLAY_PAUSE));
    EXPECT_TRUE(play.Checked(IDM_PLAY_PLAY_PAUSE));
    EXPECT_TRUE(play.Checked(IDM_PLAY_MUTE));
    EXPECT_FALSE(play.Enabled(IDM_PLAY_NEXT_FILE));
    EXPECT_FALSE(play.Enabled(IDM_PLAY_PREVIOUS_FILE));
    for (UINT id = IDM_PLAY_BEGINNING; id <= IDM_PLAY_PREVIOUS_FRAME; ++id)
      EXPECT_TRUE(play.Enabled(id)) << id;
  }
  v->playlist.Append(entry);
  v->paused = true;
  {
    const MenuStates play(m_frame, kPlay);
    EXPECT_TRUE(play.Enabled(IDM_PLAY_NEXT_FILE));
    EXPECT_FALSE(play.Checked(IDM_PLAY_PLAY_PAUSE));
  }
  v->playlist.SetSize(0);
  {
    const MenuStates play(m_frame, kPlay);
    for (UINT id : { IDM_PLAY_PLAY_PAUSE, IDM_PLAY_STOP, IDM_PLAY_MUTE, IDM_PLAY_END })
      EXPECT_FALSE(play.Enabled(id)) << id;
  }

  // Cut needs a picture file in the first background; the rest of Edit is always there.
  {
    const MenuStates edit(m_frame, kEdit);
    EXPECT_FALSE(edit.Enabled(ID_EDIT_CUT));
    EXPECT_TRUE(edit.Enabled(ID_EDIT_COPY));
    EXPECT_TRUE(edit.Enabled(IDM_EDIT_PROPERTIES));
  }

  // View: the marks follow the frame and the overlay switches.
  m_frame->SetTopmost(true);
  v->displayInfos = false;
  v->displayPcFps = true;
  {
    const MenuStates view(m_frame, kView);
    EXPECT_TRUE(view.Checked(IDM_VIEW_ALWAYS_ON_TOP));
    EXPECT_TRUE(view.Checked(IDM_VIEW_PLAYBACK_CONTROL));
    EXPECT_FALSE(view.Checked(IDM_VIEW_INFOS));
    EXPECT_TRUE(view.Enabled(IDM_VIEW_1920X1080));
  }
  m_frame->SetTopmost(false);
  m_frame->SetCompactBar(false);
  {
    const MenuStates view(m_frame, kView);
    EXPECT_FALSE(view.Checked(IDM_VIEW_ALWAYS_ON_TOP));
    EXPECT_FALSE(view.Checked(IDM_VIEW_PLAYBACK_CONTROL));
  }
  HMENU infoSelect = GetSubMenu(GetSubMenu(m_frame->menu.m_hMenu, kView), GetMenuItemCount(GetSubMenu(m_frame->menu.m_hMenu, kView)) - 1);
  ASSERT_NE(infoSelect, nullptr);
  m_frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(infoSelect), 0);
  EXPECT_TRUE(GetMenuState(infoSelect, IDM_VIEW_INFO_PC_FPS, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(infoSelect, IDM_VIEW_INFO_DSP_TIMECODE, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(SkinFrameTest, PopupCommandsTheFrameAnswers)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  const auto command = [&](UINT id) { return m_frame->OnStatusCommand(id, int(CN_COMMAND), nullptr, nullptr); };

  EXPECT_TRUE(command(CSkinFrame::kPopupAlwaysOnTop));
  EXPECT_TRUE(m_frame->IsTopmost());
  EXPECT_TRUE(command(CSkinFrame::kPopupPlaybackControl));
  EXPECT_FALSE(m_frame->compactBar);
  EXPECT_TRUE(command(CSkinFrame::kPopupCaptionFrame));
  EXPECT_EQ(m_frame->GetWindowMode(), 1);
  // In its own full screen the visualisation keeps Caption/Frame for itself.
  m_frame->SetFullScreen(true, false);
  ASSERT_TRUE(v->fullScreen);
  EXPECT_FALSE(command(CSkinFrame::kPopupCaptionFrame));
  EXPECT_EQ(m_frame->GetWindowMode(), 1);
  m_frame->SetFullScreen(false, false);
  // Commands nobody has stay unhandled; update requests never reach the popup table.
  EXPECT_FALSE(command(42056));
  EXPECT_FALSE(m_frame->OnStatusCommand(CSkinFrame::kPopupExit, int(CN_UPDATE_COMMAND_UI), nullptr, nullptr));

  // About maps to Help > About, which opens the box.
  std::string caption;
  ModalAction about([&](HWND box) {
    char text[128] = {};
    GetWindowTextA(box, text, int(sizeof(text)));
    caption = text;
    SendMessageA(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_TRUE(command(CSkinFrame::kPopupAbout));
  EXPECT_EQ(caption, "About Nzq Creator");

  EXPECT_TRUE(command(CSkinFrame::kPopupExit));
  Pump();
  ASSERT_FALSE(m_posted.empty());
  EXPECT_EQ(m_posted.back(), (PostedMessage { WM_CLOSE, 0 }));
}

TEST_F(SkinFrameTest, ClosingIsRefusedWhileBusyAndExitIsAClose)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  Visualisation()->busy = true;
  m_frame->SendMessage(WM_CLOSE);
  m_frame->SendMessage(WM_COMMAND, ID_APP_EXIT);
  EXPECT_FALSE(Closed());
  Visualisation()->busy = false;
  m_frame->SendMessage(WM_COMMAND, ID_APP_EXIT);
  EXPECT_TRUE(Closed());
  m_frame = nullptr;
  Pump();
  EXPECT_TRUE(m_quit);
}

TEST_F(SkinFrameTest, PlayOnceClosesWhenThePlaylistWrapsToItsStart)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  LBeamscapeDsp* v = Visualisation();
  LBeamscapePlaylistEntry entry;
  entry.path = "show.nzq";
  for (int i = 0; i < 3; ++i)
    v->playlist.Append(entry);
  m_frame->SetCloseAtEnd();
  m_frame->OnStatusPlaylistPosition(0, 3, false);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, true, true);
  EXPECT_TRUE(m_frame->hasPlayed);
  m_frame->OnStatusPlaylistPosition(1, 3, true);
  m_frame->OnStatusPlaylistPosition(2, 3, true);
  Pump();
  EXPECT_TRUE(m_posted.empty());
  m_frame->OnStatusPlaylistPosition(0, 3, true);
  Pump();
  EXPECT_EQ(m_posted, (std::vector<PostedMessage> { { WM_CLOSE, 0 } }));
  // After playing, no current entry any more also ends the run; without play-once nothing does.
  m_posted.clear();
  m_frame->OnStatusPlaylistPosition(-1, 0, false);
  Pump();
  EXPECT_EQ(m_posted.size(), 1u);
}

TEST_F(SkinFrameTest, PlayOnceWithoutAShowClosesAtOnce)
{
  ASSERT_NE(Start(), nullptr);
  Pump();
  m_frame->OnStatusPlaylistPosition(0, 1, true);
  m_frame->SetCloseAtEnd();
  m_frame->SetCloseAtEnd(); // acts once
  Pump();
  EXPECT_EQ(m_posted, (std::vector<PostedMessage> { { WM_CLOSE, 0 } }));
}

TEST_F(SkinFrameTest, DisablingHandsTheForegroundToTheNextWindowThatMayTakeIt)
{
  // Windows that will lie behind the frame, made bottom first: a plain one, then two that may
  // not take the foreground; and one the frame owns, which stays above the frame wherever it is
  // put (as owned windows do), so it is not there to take the foreground either.
  const auto make = [](DWORD exStyle, HWND owner, const char* title) {
    HWND h = CreateWindowExA(exStyle, CWnd::DefaultClassName(), title, WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, owner, nullptr, nullptr,
      nullptr);
    return h;
  };
  HWND plain = make(0, nullptr, "plain");
  ASSERT_NE(Start(), nullptr);
  HWND owned = make(0, m_hwnd, "owned");
  HWND noActivate = make(WS_EX_NOACTIVATE, nullptr, "no activate");
  HWND tool = make(WS_EX_TOOLWINDOW, nullptr, "tool");
  for (HWND h : { owned, noActivate, tool, plain })
    SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_frame->SetActiveWindow();
  m_frame->SetForegroundWindow();
  Pump();
  ASSERT_EQ(GetForegroundWindow(), m_hwnd);
  std::vector<HWND> behind;
  for (HWND h = GetWindow(m_hwnd, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == owned || h == noActivate || h == tool || h == plain)
      behind.push_back(h);
  ASSERT_EQ(behind, (std::vector<HWND> { noActivate, tool, plain }));
  bool ownedAbove = false;
  for (HWND h = GetWindow(m_hwnd, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
    ownedAbove = ownedAbove || h == owned;
  ASSERT_TRUE(ownedAbove);

  EXPECT_EQ(m_frame->SendMessage(WM_SKINFRAME_ENABLE, 0), 1);
  EXPECT_FALSE(IsWindowEnabled(m_hwnd));
  EXPECT_EQ(GetForegroundWindow(), plain);
  EXPECT_NE(GetFocus(), m_frame->View().m_hWnd);
  m_frame->SendMessage(WM_SKINFRAME_ENABLE, 1);
  EXPECT_TRUE(IsWindowEnabled(m_hwnd));
  for (HWND h : { owned, noActivate, tool, plain })
    DestroyWindow(h);
}

} // namespace
