// The popup menu of the visualisation window (its items, checks and greyed items, opened by a
// right click and driven by keys), the caption/frame toggle, always on top, and the status
// listener joining. Headless windows on the virtual clock.
//
// NZQ_SCREENSHOT_DIR=<folder> also writes the open popup menu over its window there as a PPM.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/BeamscapePopupMenu.h"
#include "beamscape/window/LBeamscapeDsp.h"
#include "platform/ui/framework/CMenu.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace {

// A plain copy of one menu item. Offered() returns these after its own CMenu has gone out of
// scope, so a row must hold nothing that points back into the menu.
struct MenuRow {
  UINT id { 0 }; // 0 for a separator
  std::string text;
  bool checked { false };
  bool greyed { false };
};

// Reads the menu by position, so the rows keep the menu's order and separators, which share no
// usable id, are still counted.
std::vector<MenuRow> Rows(CMenu* menu)
{
  std::vector<MenuRow> rows;
  for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
    MenuRow row;
    row.id = menu->GetMenuItemID(int(i));
    const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
    if (!(state & MF_SEPARATOR)) {
      row.text = menu->GetMenuString(i, MF_BYPOSITION);
      row.checked = (state & MF_CHECKED) != 0;
      row.greyed = (state & MF_GRAYED) != 0;
    } else {
      // Separators are forced to id 0 whatever the menu reported, because the tests tell commands
      // from separators by testing the id alone. Their text stays empty and both flags false.
      row.id = 0;
    }
    rows.push_back(row);
  }
  return rows;
}

// The result points into the caller's vector and is valid only as long as that vector is. An
// absent id gives nullptr, which the tests use to see that an item was dropped; with duplicates
// the first one wins.
const MenuRow* Find(const std::vector<MenuRow>& rows, UINT id)
{
  for (const MenuRow& row : rows)
    if (row.id == id)
      return &row;
  return nullptr;
}

// A whole stroke, down and then up, so no key is still held when the next script step runs.
void Key(int vk)
{
  ui_input_key(vk, true);
  ui_input_key(vk, false);
}

void WritePpm(const std::string& path, const std::vector<std::uint32_t>& px, int w, int h)
{
  // Binary mode matters: in text mode a colour byte of 10 could be written as a line end of two
  // bytes and shift the rest of the picture.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  // PPM wants red, green, blue, one byte each, so the top byte of the pixel is dropped: 0x00112233
  // is written as 11 22 33.
  for (std::uint32_t p : px)
    out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
}

// The window under the menu and the menu itself, as the screen shows them.
void ScreenshotWithMenu(HWND below, HWND menuWindow, const char* name)
{
  const char* folder = std::getenv("NZQ_SCREENSHOT_DIR");
  if (!folder)
    return;
  std::vector<std::uint32_t> back, front;
  int bw = 0, bh = 0, fw = 0, fh = 0;
  ASSERT_TRUE(ui_compose_window(below, back, bw, bh));
  ASSERT_TRUE(ui_compose_window(menuWindow, front, fw, fh));
  // Both rectangles are in screen coordinates. The picture of a child is placed by its root
  // window's rectangle, not by the child's own.
  RECT b {}, f {};
  GetWindowRect(GetAncestor(below, GA_ROOT), &b);
  GetWindowRect(menuWindow, &f);
  // The canvas is the union of both rectangles, since a menu may reach past its window. A window
  // from x = 100 to 740 and a menu from 600 to 800 give left = 100 and w = 700.
  const int left = std::min(b.left, f.left), top = std::min(b.top, f.top);
  const int w = std::max(b.right, f.right) - left, h = std::max(b.bottom, f.bottom) - top;
  // The grey stays visible where neither the window nor the menu covers the canvas.
  std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), 0x404040u);
  // Copies without clipping. It relies on the canvas enclosing both rectangles and on each
  // composed picture being no larger than its window's rectangle.
  auto blit = [&](const std::vector<std::uint32_t>& src, int sw, int sh, int x0, int y0) {
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        px[std::size_t(y0 + y) * std::size_t(w) + std::size_t(x0 + x)] = src[std::size_t(y) * std::size_t(sw) + std::size_t(x)];
  };
  blit(back, bw, bh, b.left - left, b.top - top);
  // The menu goes second because blit overwrites: in the other order the window would cover it.
  blit(front, fw, fh, f.left - left, f.top - top);
  WritePpm(std::string(folder) + "/" + name + ".ppm", px, w, h);
}

// A visualisation window that opens its popup menu on a right click (as the program's mouse
// handling does) and runs a script of steps while the menu waits for input.
template <typename Base> class ScriptedWindow : public Base {
public:
  // Hands its arguments on to the base, so one template serves LBeamscapeDsp, made without
  // arguments, and LBeamscape, made with its flag.
  template <typename... Args> explicit ScriptedWindow(Args... args) : Base(args...) {}

  using Step = std::function<void(HWND menuWindow)>;
  // The steps run inside the menu's own message loop, one for each WM_ENTERIDLE, and receive the
  // menu's window. Steps often capture a test's locals by reference, so those must still exist
  // when the menu opens.
  std::vector<Step> script;
  // Index of the next step and so also the number of steps already run. Nothing here rewinds it: a
  // test that installs a second script sets it back to 0 first.
  std::size_t step { 0 };
  // The ids in order of arrival. The base class never sees these commands, so choosing an item is
  // recorded but not carried out.
  std::vector<UINT> commands;
  // Kept after the menu closes, so that a test can ask IsMenu whether the handle was destroyed.
  HMENU openedMenu { nullptr };

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    switch (message) {
    case WM_RBUTTONUP:
      this->ShowPopupMenu();
      return 0;
    case WM_INITMENUPOPUP:
      // Only notes the handle; the message still goes on to the base class.
      openedMenu = reinterpret_cast<HMENU>(wParam);
      break;
    case WM_COMMAND:
      commands.push_back(LOWORD(DWORD(wParam)));
      return 0;
    case WM_ENTERIDLE:
      // One step per idle turn; a script that runs out (or runs away) closes the menu.
      if (step < script.size() && step < kStepBound)
        script[step++](reinterpret_cast<HWND>(lParam));
      else
        EndMenu();
      return 0;
    default:
      break;
    }
    return Base::WindowProc(message, wParam, lParam);
  }

private:
  // Upper limit on the steps of one script: with 25 steps the first 20 would run and the next idle
  // turn would end the menu, so a test cannot hang in the menu loop.
  static constexpr std::size_t kStepBound = 20;
};

using DspWindow = ScriptedWindow<LBeamscapeDsp>;
using PlayerWindow = ScriptedWindow<LBeamscape>;

class LBeamscapeCommandsTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Frames and menus run on the virtual clock, whatever the tests before left.
    m_clockWasVirtual = clock_is_virtual();
    // Starting the virtual clock from the current reading keeps time from jumping at the switch.
    clock_set_virtual(clock_now_us());
    ASSERT_NE(m_window.New<DspWindow>(), nullptr);
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    pin_driver_libraries(); // the driver stays mapped for the leak check at exit
    PumpMessages();
  }
  void TearDown() override
  {
    W().playlist.SetSize(0);
    W().currentPath.Clear();
    // A listener lives on the stack of its test, and a failed ASSERT leaves the test before it
    // detaches the listener. Detaching here, before the window is destroyed, keeps the window from
    // calling an object that is gone.
    W().SetStatusCallback(nullptr);
    m_window.Clear();
    // The real clock comes back only if it was running before SetUp; a virtual clock left by
    // earlier tests stays virtual.
    if (!m_clockWasVirtual)
      clock_set_real();
  }
  DspWindow& W() { return *m_window; }

  // The popup as the window offers it.
  std::vector<MenuRow> Offered(LBeamscape& window)
  {
    // The menu resource must be registered before LoadMenu. This runs again on every call, so
    // registration has to tolerate repeats.
    RegisterBeamscapePopupMenu();
    CMenu menu;
    EXPECT_TRUE(menu.LoadMenu(IDR_BEAMSCAPE_POPUP));
    // The resource is a menu whose first submenu is the popup; the outer menu only carries it.
    CMenu* popup = menu.GetSubMenu(0);
    EXPECT_NE(popup, nullptr);
    // EXPECT_NE records a failure but goes on, so the null pointer still has to be stopped here.
    if (!popup)
      return {};
    // UpdateMenu changes the popup in place, dropping, greying and checking items, so the rows are
    // read only afterwards. Nothing is shown on screen.
    EXPECT_TRUE(window.UpdateMenu(popup));
    return Rows(popup);
  }

  bool m_clockWasVirtual { false };
  ParentWindow m_parent;
  AMem<DspWindow> m_window;
};

TEST_F(LBeamscapeCommandsTest, PopupDropsWhatDoesNotApplyAndItsSpareSeparators)
{
  RegisterBeamscapePopupMenu();
  CMenu full;
  ASSERT_TRUE(full.LoadMenu(IDR_BEAMSCAPE_POPUP));
  // The untouched resource is the yardstick. Commands added to it later are expected in the
  // offered popup without a change to this test.
  const std::vector<MenuRow> all = Rows(full.GetSubMenu(0));

  // The player is constructed but never created as a native window; UpdateMenu is expected to work
  // from the object's state alone.
  AMem<PlayerWindow> player;
  ASSERT_NE(player.New<PlayerWindow>(false), nullptr);
  struct Case {
    const char* what;
    LBeamscape* window;
    bool offersDspSelection;
  };
  for (const Case& c : { Case { "live window", &W(), true }, Case { "player", player.Data(), false } }) {
    const std::vector<MenuRow> rows = Offered(*c.window);
    EXPECT_EQ(Find(rows, IDM_POPUP_PLAYBACK_CONTROL), nullptr) << c.what;
    EXPECT_EQ(Find(rows, IDM_POPUP_CLEAR), nullptr) << c.what;
    EXPECT_EQ(Find(rows, IDM_POPUP_SELECT_DSPS) != nullptr, c.offersDspSelection) << c.what;
    // Every other command stays, in its order.
    std::vector<UINT> expected;
    // Filters the full menu down to what this window should offer. Comparing the two id lists as a
    // whole catches a missing, an extra and a misplaced command alike.
    for (const MenuRow& row : all)
      if (row.id && row.id != IDM_POPUP_PLAYBACK_CONTROL && row.id != IDM_POPUP_CLEAR &&
          (c.offersDspSelection || row.id != IDM_POPUP_SELECT_DSPS))
        expected.push_back(row.id);
    std::vector<UINT> offered;
    for (const MenuRow& row : rows)
      if (row.id)
        offered.push_back(row.id);
    EXPECT_EQ(offered, expected) << c.what;
    // No separator at either end, none after another.
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.front().id, 0u) << c.what;
    EXPECT_NE(rows.back().id, 0u) << c.what;
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_FALSE(rows[i].id == 0 && rows[i - 1].id == 0) << c.what << " at " << i;
  }
}

TEST_F(LBeamscapeCommandsTest, PopupGreysTransportWithoutAShowFilesWithoutASecondEntryAndCutWithoutAPicture)
{
  // These items depend on currentPath, not on the playlist: with two entries and no path they stay
  // grey, while the next and previous file items become available.
  const UINT transport[] = { IDM_POPUP_CLOSE, IDM_POPUP_CLOSE_ALL, IDM_POPUP_PLAY_PAUSE, IDM_POPUP_STOP, IDM_POPUP_MUTE,
    IDM_POPUP_BEGINNING, IDM_POPUP_END, IDM_POPUP_FORWARD, IDM_POPUP_BACKWARD };
  struct Case {
    const char* what;
    std::function<void(DspWindow&)> set;
    bool transportGreyed;
    bool filesGreyed;
    bool cutGreyed;
  };
  // The same entry is appended twice below, since only the number of entries counts here. The
  // cases capture it by reference, so it is declared ahead of them.
  LBeamscapePlaylistEntry entry;
  entry.path = "a.nzq";
  const Case cases[] = {
    { "nothing open", [](DspWindow&) {}, true, true, true },
    { "one show open", [&](DspWindow& w) { w.playlist.Append(entry); w.currentPath = "a.nzq"; }, false, true, true },
    { "two entries",
      [&](DspWindow& w) {
        w.playlist.Append(entry);
        w.playlist.Append(entry);
        w.currentPath = "a.nzq";
      },
      false, false, true },
    { "two entries, none open",
      [&](DspWindow& w) {
        w.playlist.Append(entry);
        w.playlist.Append(entry);
      },
      true, false, true },
    { "picture in background 0", [](DspWindow& w) { w.pars.o_bg0_filename = "picture.png"; }, true, true, false },
    { "picture in background 1 only", [](DspWindow& w) { w.pars.o_bg1_filename = "picture.png"; }, true, true, true },
  };
  // Restored after each case, so that a background picture set by one does not enable Cut in the
  // next.
  const LBeamscapePars base = W().pars;
  for (const Case& c : cases) {
    c.set(W());
    const std::vector<MenuRow> rows = Offered(W());
    for (UINT id : transport) {
      // Stops before the lookup below is dereferenced.
      ASSERT_NE(Find(rows, id), nullptr) << id;
      EXPECT_EQ(Find(rows, id)->greyed, c.transportGreyed) << c.what << " " << Find(rows, id)->text;
    }
    EXPECT_EQ(Find(rows, IDM_POPUP_NEXT_FILE)->greyed, c.filesGreyed) << c.what;
    EXPECT_EQ(Find(rows, IDM_POPUP_PREVIOUS_FILE)->greyed, c.filesGreyed) << c.what;
    EXPECT_EQ(Find(rows, IDM_POPUP_CUT)->greyed, c.cutGreyed) << c.what;
    // What the window can always do stays available.
    for (UINT id : { IDM_POPUP_OPEN, IDM_POPUP_SELECT_DSPS, IDM_POPUP_PASTE, IDM_POPUP_PROPERTIES, IDM_POPUP_EXIT })
      EXPECT_FALSE(Find(rows, id)->greyed) << c.what << " " << id;
    W().playlist.SetSize(0);
    W().currentPath.Clear();
    W().pars = base;
  }
}

TEST_F(LBeamscapeCommandsTest, PopupChecksFollowTheWindowsState)
{
  struct Case {
    const char* what;
    std::function<void(DspWindow&)> set;
    UINT id;
    bool checked;
  };
  // Each case changes at most one aspect of the window and looks at one item. Cases with an empty
  // setter check the resting state.
  const Case cases[] = {
    { "overlay on at first", [](DspWindow&) {}, IDM_POPUP_INFOS, true },
    { "overlay off", [](DspWindow& w) { w.displayInfos = false; }, IDM_POPUP_INFOS, false },
    { "timecode on at first", [](DspWindow&) {}, IDM_POPUP_DISPLAY_TIMECODE, true },
    { "timecode off", [](DspWindow& w) { w.displayTimecode = false; }, IDM_POPUP_DISPLAY_TIMECODE, false },
    { "DSP timecode off at first", [](DspWindow&) {}, IDM_POPUP_DISPLAY_DSP_TIMECODE, false },
    { "DSP timecode on", [](DspWindow& w) { w.displayDspTimecode = true; }, IDM_POPUP_DISPLAY_DSP_TIMECODE, true },
    { "PC rate off at first", [](DspWindow&) {}, IDM_POPUP_DISPLAY_PC_FPS, false },
    { "PC rate on", [](DspWindow& w) { w.displayPcFps = true; }, IDM_POPUP_DISPLAY_PC_FPS, true },
    { "laser rate on at first", [](DspWindow&) {}, IDM_POPUP_DISPLAY_LASER_FPS, true },
    { "laser rate off", [](DspWindow& w) { w.displayLaserFps = false; }, IDM_POPUP_DISPLAY_LASER_FPS, false },
    { "nothing playing", [](DspWindow&) {}, IDM_POPUP_PLAY_PAUSE, false },
    { "a show playing", [](DspWindow& w) { w.currentPath = "a.nzq"; }, IDM_POPUP_PLAY_PAUSE, true },
    { "a show paused",
      [](DspWindow& w) {
        w.currentPath = "a.nzq";
        // A path alone counts as playing; the check disappears only when paused is set as well.
        w.paused = true;
      },
      IDM_POPUP_PLAY_PAUSE, false },
    { "unmuted", [](DspWindow&) {}, IDM_POPUP_MUTE, false },
    { "muted", [](DspWindow& w) { w.muted = true; }, IDM_POPUP_MUTE, true },
    { "windowed", [](DspWindow&) {}, IDM_POPUP_FULL_SCREEN, false },
    { "full screen", [](DspWindow& w) { w.fullScreen = true; }, IDM_POPUP_FULL_SCREEN, true },
    { "not on top", [](DspWindow&) {}, IDM_POPUP_ALWAYS_ON_TOP, false },
    { "on top", [](DspWindow& w) { w.ToggleTopmost(); }, IDM_POPUP_ALWAYS_ON_TOP, true },
    { "no visualiser output", [](DspWindow&) {}, IDM_POPUP_VISUALIZATION, false },
    { "no NetTimecode sent", [](DspWindow&) {}, IDM_POPUP_SEND_NET_TIMECODE, false },
    { "no NetTimecode followed", [](DspWindow&) {}, IDM_POPUP_SYNC_NET_TIMECODE, false },
  };
  for (const Case& c : cases) {
    c.set(W());
    const std::vector<MenuRow> rows = Offered(W());
    ASSERT_NE(Find(rows, c.id), nullptr) << c.what;
    EXPECT_EQ(Find(rows, c.id)->checked, c.checked) << c.what;
    // Back to the resting state. These values must agree with the ones the "at first" cases
    // expect, because the same window serves all cases.
    W().displayInfos = W().displayTimecode = W().displayLaserFps = true;
    W().displayDspTimecode = W().displayPcFps = false;
    W().currentPath.Clear();
    W().paused = W().muted = W().fullScreen = false;
    // There is only a toggle, so the state is asked first; an unconditional call would put the
    // window on top after the cases that left it alone.
    if (W().IsTopmost())
      W().ToggleTopmost();
  }
  EXPECT_FALSE(W().UpdateMenu(nullptr));
}

TEST_F(LBeamscapeCommandsTest, RightClickOpensThePopupAtTheCursorAndItsChoiceArrivesAsACommand)
{
  struct Case {
    const char* what;
    bool fullScreen;
  };
  for (const Case& c : { Case { "child", false }, Case { "full screen", true } }) {
    if (c.fullScreen) {
      ASSERT_TRUE(W().CreateFullScreen(&m_parent, 0, 0));
    }
    W().SetFocus();
    PumpMessages();
    ASSERT_EQ(GetFocus(), W().m_hWnd);
    // The same window object serves both rounds, so commands and steps of the first would
    // otherwise count in the second.
    W().commands.clear();
    W().step = 0;

    RECT r {};
    W().GetWindowRect(&r);
    // A point inside the window, away from its corner, so that a menu opened at the window's
    // origin instead of the cursor would be noticed.
    const POINT at { r.left + 40, r.top + 30 };
    // Still null afterwards if the menu never opened or never reached its first step.
    HWND menuWindow = nullptr;
    RECT menuRect {};
    HWND focusWhileOpen = W().m_hWnd;
    int guardsWhileOpen = 0;
    W().script = {
      [&](HWND popup) {
        menuWindow = popup;
        GetWindowRect(popup, &menuRect);
        focusWhileOpen = GetFocus();
        guardsWhileOpen = W().cursorHideSuspend;
        if (!c.fullScreen)
          ScreenshotWithMenu(W().m_hWnd, popup, "beamscape_popup");
        // A menu opened by the mouse starts with no row selected, so Down is needed before Return.
        Key(VK_DOWN); // the first item, "&Open..."
        Key(VK_RETURN);
      },
    };
    ui_input_mouse_move(at);
    ui_input_mouse_button(UiMouseButton::Right, true, at);
    ui_input_mouse_button(UiMouseButton::Right, false, at);
    // The release of the button opens the menu, whose loop runs the script inside this call. It
    // returns once the menu is closed and the chosen command has been delivered.
    PumpMessages();

    ASSERT_NE(menuWindow, nullptr) << c.what;
    // Exactly one step: Return closed the menu, with no further idle turn.
    EXPECT_EQ(W().step, 1u) << c.what;
    EXPECT_EQ(menuRect.left, at.x) << c.what;
    EXPECT_EQ(menuRect.top, at.y) << c.what;
    EXPECT_EQ(guardsWhileOpen, 1) << c.what; // the cursor stays visible over the menu
    EXPECT_EQ(W().cursorHideSuspend, 0) << c.what;
    // In full screen the window gives up the keyboard while the menu is open and takes it back.
    EXPECT_EQ(focusWhileOpen == W().m_hWnd, !c.fullScreen) << c.what;
    EXPECT_EQ(GetFocus(), W().m_hWnd) << c.what;
    EXPECT_EQ(W().commands, std::vector<UINT>({ IDM_POPUP_OPEN })) << c.what;
    ASSERT_NE(W().openedMenu, nullptr);
    EXPECT_FALSE(IsMenu(W().openedMenu)) << c.what; // destroyed afterwards
  }
}

// The rows of a menu's window that show the highlight colour: first and last (-1 when none).
std::pair<int, int> HighlightedRows(HWND menuWindow)
{
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(ui_compose_window(menuWindow, px, w, h));
  // A colour reference of 0x332211 becomes 0x112233, which can then be compared with the composed
  // pixels.
  const std::uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
  // The picture is 0xRRGGBB; a colour reference is 0xBBGGRR.
  const std::uint32_t rgb = ((highlight & 0xFF) << 16) | (highlight & 0xFF00) | ((highlight >> 16) & 0xFF);
  // These are pixel rows of the picture, not menu items. One matching pixel is enough for a row,
  // so text drawn over the highlight does not matter. A bar on rows 3 to 20 gives { 3, 20 }.
  int first = -1, last = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFF) == rgb) {
        first = first < 0 ? y : first;
        last = y;
      }
  return { first, last };
}

TEST_F(LBeamscapeCommandsTest, ThePopupOpenedByItsKeyStartsAtItsFirstRowAndReturnRunsIt)
{
  // Ctrl+H with the pointer resting where the menu opens; the mouse's menu (a right click)
  // starts with no row lit.
  W().SetFocus();
  PumpMessages();
  RECT r {};
  W().GetWindowRect(&r);
  const POINT at { r.left + 40, r.top + 30 };
  // The pointer rests where the menu will open, so the lit row must come from the keyboard opening
  // and not from a mouse that happens to be elsewhere.
  ui_input_mouse_move(at);
  PumpMessages();
  std::pair<int, int> lit { -1, -1 };
  W().script = {
    [&](HWND popup) {
      // Control is still down from opening the menu and is released here, inside the menu loop, so
      // that Return arrives without it.
      ui_input_key(VK_CONTROL, false);
      lit = HighlightedRows(popup);
      // No Down first, unlike after a right click: Return must run the row that is already lit.
      Key(VK_RETURN);
    },
  };
  ui_input_key(VK_CONTROL, true);
  Key('H');
  PumpMessages();
  EXPECT_EQ(W().step, 1u);
  EXPECT_GE(lit.first, 0) << "no row is lit";
  EXPECT_LT(lit.first, 8) << "a row below the first is lit";
  // With a bar on rows 3 to 20 the difference is 17, which passes; a second lit item further down
  // would raise the last row and fail.
  EXPECT_LT(lit.second - lit.first, 30) << "more than a row is lit";
  EXPECT_EQ(W().commands, std::vector<UINT>({ IDM_POPUP_OPEN }));

  W().commands.clear();
  W().step = 0;
  W().script = {
    [&](HWND popup) {
      lit = HighlightedRows(popup);
      // With no row lit, Return chooses nothing and the menu stays open. That is why a second step
      // follows to close it, and why the step count below must be 2.
      Key(VK_RETURN);
    },
    [](HWND) { Key(VK_ESCAPE); },
  };
  ui_input_mouse_button(UiMouseButton::Right, true, at);
  ui_input_mouse_button(UiMouseButton::Right, false, at);
  PumpMessages();
  EXPECT_EQ(W().step, 2u);
  EXPECT_EQ(lit.first, -1) << "a row is lit";
  EXPECT_TRUE(W().commands.empty());
}

TEST_F(LBeamscapeCommandsTest, DismissedPopupSendsNothingAndWithoutAWindowThereIsNone)
{
  W().script = { [](HWND) { Key(VK_ESCAPE); } };
  EXPECT_TRUE(W().ShowPopupMenu());
  // Delivers any command the menu may have posted; without it the empty list below would prove
  // nothing.
  PumpMessages();
  EXPECT_EQ(W().step, 1u);
  EXPECT_TRUE(W().commands.empty());
  EXPECT_FALSE(IsMenu(W().openedMenu));

  // Constructed but never created, so it has no native window to own a menu.
  AMem<DspWindow> unmade;
  ASSERT_NE(unmade.New<DspWindow>(), nullptr);
  EXPECT_FALSE(unmade->ShowPopupMenu());
  EXPECT_EQ(unmade->openedMenu, nullptr);
}

TEST_F(LBeamscapeCommandsTest, CaptionFrameCyclesOnATopLevelWindowAndLeavesAChildAlone)
{
  const DWORD childStyle = W().GetStyle();
  // A child has no caption or frame of its own to cycle: the call reports false and must leave the
  // style bits as they were.
  EXPECT_FALSE(W().ToggleCaptionFrame());
  EXPECT_EQ(W().GetStyle(), childStyle);

  ASSERT_TRUE(W().CreateAsPopup(&m_parent, nullptr));
  RECT window {};
  W().GetWindowRect(&window);
  auto clientHeight = [&] {
    RECT c {};
    W().GetClientRect(&c);
    return c.bottom - c.top;
  };
  const int framed = clientHeight();
  struct Expect {
    bool caption;
    bool sizing;
  };
  // The cycle has three states: sizing border only, no frame, then caption and border together.
  // The fourth entry repeats the first to show that it wraps round.
  const Expect cycle[] = { { false, true }, { false, false }, { true, true }, { false, true } };
  int previous = framed;
  for (const Expect& e : cycle) {
    EXPECT_TRUE(W().ToggleCaptionFrame());
    const DWORD style = W().GetStyle();
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared;
    // testing for non-zero would take a mere border for a caption.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, e.caption);
    EXPECT_EQ((style & WS_THICKFRAME) != 0, e.sizing);
    // The frame is recalculated in place: the window keeps its rectangle, the client area
    // grows as the frame shrinks.
    RECT now {};
    W().GetWindowRect(&now);
    EXPECT_TRUE(EqualRect(&now, &window));
    // Here previous holds the client height with only the sizing border, so losing that border
    // must make the client area strictly taller.
    if (!e.caption && !e.sizing) {
      EXPECT_GT(clientHeight(), previous);
    }
    previous = clientHeight();
  }
}

TEST_F(LBeamscapeCommandsTest, AlwaysOnTopActsOnTheTopLevelWindow)
{
  EXPECT_FALSE(W().IsTopmost());
  EXPECT_TRUE(W().ToggleTopmost());
  // The style bit lands on the parent, which is the top-level window, and not on the child.
  // IsTopmost must therefore look at the top-level window too.
  EXPECT_NE(m_parent.GetExStyle() & WS_EX_TOPMOST, 0u);
  EXPECT_EQ(W().GetExStyle() & WS_EX_TOPMOST, 0u);
  EXPECT_TRUE(W().IsTopmost());
  EXPECT_TRUE(W().ToggleTopmost());
  EXPECT_EQ(m_parent.GetExStyle() & WS_EX_TOPMOST, 0u);
  EXPECT_FALSE(W().IsTopmost());

  // Without a native window there is nothing to raise, so both calls report false.
  AMem<DspWindow> unmade;
  ASSERT_NE(unmade.New<DspWindow>(), nullptr);
  EXPECT_FALSE(unmade->ToggleTopmost());
  EXPECT_FALSE(unmade->IsTopmost());
}

TEST_F(LBeamscapeCommandsTest, AJoiningListenerGetsEveryNoticeButWrappedOnlyWhileTheWindowExists)
{
  RecordingStatus status;
  W().currentPath = "a.nzq";
  W().RenderAndSchedule(); // a show open: the timer runs and notices wait for its tick
  ASSERT_NE(W().timerId, 0u);
  // Cleared so that the bits checked next can come only from the joining listener.
  W().pendingNotices = 0;
  W().SetStatusCallback(&status);
  // 0xFFEF is 0xFFFF without bit 0x10: fifteen of the sixteen notices are pending, and the wrapped
  // one is left out.
  EXPECT_EQ(W().pendingNotices, 0xFFEF);
  EXPECT_TRUE(status.calls.empty());
  // Lets the timer tick on the virtual clock; the tick turns the pending bits into calls on the
  // listener.
  PassMs(10);
  const std::vector<std::string> calls = status.Take();
  // An empty list would let the loop below pass without having checked a single call.
  ASSERT_FALSE(calls.empty());
  for (const std::string& call : calls)
    EXPECT_EQ(call.find("wrapped"), std::string::npos) << call;
  W().SetStatusCallback(nullptr);

  AMem<DspWindow> unmade;
  ASSERT_NE(unmade.New<DspWindow>(), nullptr);
  unmade->SetStatusCallback(&status);
  // No window means no timer tick to deliver notices, so none are queued, yet the listener itself
  // is remembered.
  EXPECT_EQ(unmade->pendingNotices, 0);
  EXPECT_TRUE(status.calls.empty());
  EXPECT_EQ(unmade->statusCallback, &status);
  unmade->SetStatusCallback(nullptr);
}

} // namespace
