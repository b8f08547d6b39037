// Pop-up menus and menu-bar menus chosen through the tracking loop by injected input.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/WinMenu.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

enum : UINT { kOpen = 4101, kSave = 4102, kClose = 4103, kAbout = 4201 };
constexpr int kIdleLimit = 20;

class MenuTrackingTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    m_owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (message == WM_COMMAND)
          m_commands.push_back(LOWORD(DWORD(wParam)));
        // The system menu's choices are recorded, not carried out (Close would end the window);
        // SC_KEYMENU still opens the menus.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) != SC_KEYMENU) {
          m_commands.push_back(UINT(wParam));
          return true;
        }
        if (message == WM_INITMENUPOPUP)
          m_opened.push_back(reinterpret_cast<HMENU>(wParam));
        if (message != WM_ENTERIDLE)
          return false;
        // The menu loop is idle: run the next step; a fault dismisses the menu.
        if (m_step < m_steps.size() && ++m_idle < kIdleLimit)
          m_steps[m_step++](reinterpret_cast<HWND>(lParam));
        else
          EndMenu();
        return true;
      });
    ASSERT_NE(m_owner, nullptr);
    m_file = CreatePopupMenu();
    AppendMenuA(m_file, MF_STRING, kOpen, "&Open...\tCtrl+O");
    AppendMenuA(m_file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m_file, MF_STRING, kSave, "&Save");
    AppendMenuA(m_file, MF_STRING, kClose, "&Close");
  }

  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
  }
  static void Click(POINT p)
  {
    ui_input_mouse_move(p);
    ui_input_mouse_button(UiMouseButton::Left, true, p);
    ui_input_mouse_button(UiMouseButton::Left, false, p);
  }
  HWND m_owner { nullptr };
  HMENU m_file { nullptr };
  std::vector<std::function<void(HWND)>> m_steps;
  std::size_t m_step { 0 };
  int m_idle { 0 };
  std::vector<UINT> m_commands;
  std::vector<HMENU> m_opened;
};

TEST_F(MenuTrackingTest, PopupMenuChoosesByKeyboardSkippingSeparators)
{
  m_steps = {
    [](HWND popup) {
      EXPECT_TRUE(IsWindowVisible(popup));
      Key(VK_DOWN); // Open
      Key(VK_DOWN); // over the separator to Save
      Key(VK_RETURN);
    },
  };
  const BOOL chosen = TrackPopupMenu(m_file, TPM_RETURNCMD | TPM_RIGHTBUTTON, 150, 150, 0, m_owner, nullptr);
  EXPECT_EQ(chosen, BOOL(kSave));
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_file }));
  Pump();
  EXPECT_TRUE(m_commands.empty()) << "TPM_RETURNCMD returns the choice instead of sending it";

  // Without TPM_RETURNCMD the choice arrives as WM_COMMAND; a mnemonic chooses at once.
  m_steps = { [](HWND) { Key('C'); } };
  m_step = 0;
  m_idle = 0;
  EXPECT_TRUE(TrackPopupMenu(m_file, 0, 150, 150, 0, m_owner, nullptr));
  Pump();
  EXPECT_EQ(m_commands, std::vector<UINT>({ kClose }));

  // Escape dismisses without a command.
  m_commands.clear();
  m_steps = { [](HWND) { Key(VK_ESCAPE); } };
  m_step = 0;
  m_idle = 0;
  EXPECT_EQ(TrackPopupMenu(m_file, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr), FALSE);
  EXPECT_EQ(m_step, 1u);
  DestroyMenu(m_file);
}

// A pop-up that a key opens (the window's handler of the key runs it) starts at its first item,
// so that Return runs it; one that a click opens starts with none, and Return there runs nothing.
TEST_F(MenuTrackingTest, APopupAKeyOpensStartsAtItsFirstItemOneAClickOpensAtNone)
{
  HWND view = Make(WS_POPUP | WS_VISIBLE, 120, 320, 200, 100, nullptr, "UiTestWnd",
    [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
      if ((message == WM_KEYDOWN && wParam == 'H') || message == WM_RBUTTONUP) {
        TrackPopupMenu(m_file, TPM_RIGHTBUTTON, 150, 150, 0, m_owner, nullptr);
        return true;
      }
      return false;
    });
  ASSERT_NE(view, nullptr);
  SetFocus(view);
  Pump();
  m_steps = { [](HWND) { Key(VK_RETURN); } };
  Key('H');
  Pump();
  EXPECT_EQ(m_step, 1u);
  EXPECT_EQ(m_commands, std::vector<UINT>({ kOpen }));

  m_commands.clear();
  m_step = 0;
  m_idle = 0;
  m_steps = { [](HWND) { Key(VK_RETURN); }, [](HWND) { Key(VK_ESCAPE); } };
  const POINT at { 200, 370 };
  ui_input_mouse_move(at);
  ui_input_mouse_button(UiMouseButton::Right, true, at);
  ui_input_mouse_button(UiMouseButton::Right, false, at);
  Pump();
  EXPECT_EQ(m_step, 2u) << "Return left the menu open";
  EXPECT_TRUE(m_commands.empty());
  DestroyMenu(m_file);
}

TEST_F(MenuTrackingTest, MenuBarMenuOpensOnAClickAndChoosesTheClickedItem)
{
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_file), "&File");
  HMENU help = CreatePopupMenu();
  AppendMenuA(help, MF_STRING, kAbout, "&About");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
  ASSERT_TRUE(SetMenu(m_owner, bar));
  Pump();
  HWND popupSeen = nullptr;
  m_steps = {
    [&](HWND popup) {
      popupSeen = popup;
      // Items: Open, separator, Save, Close; rows are 20 pixels, the separator shorter, so aim
      // at the middle of the last row from the bottom edge.
      RECT r;
      GetWindowRect(popup, &r);
      Click(POINT { (r.left + r.right) / 2, r.bottom - 1 - 10 });
    },
  };
  // The File title sits at the left end of the row just above the client area.
  POINT title { 0, 0 };
  ClientToScreen(m_owner, &title);
  title.x += 12;
  title.y -= 10;
  EXPECT_EQ(SendMessageA(m_owner, WM_NCHITTEST, 0, MAKELPARAM(WORD(title.x), WORD(title.y))), LRESULT(5)) << "HTMENU";
  Click(title);
  Pump();
  ASSERT_NE(popupSeen, nullptr) << "the menu opened and its loop went idle";
  EXPECT_FALSE(IsWindow(popupSeen)) << "the pop-up closes after the choice";
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_file }));
  EXPECT_EQ(m_commands, std::vector<UINT>({ kClose }));
  SetMenu(m_owner, nullptr);
  DestroyMenu(bar);
}

// Opened by the mouse a menu hides its mnemonics until a key is pressed in it; opened from the
// keyboard it underlines them at once.
TEST_F(MenuTrackingTest, MnemonicsAreUnderlinedWhileTheKeyboardWorksTheMenu)
{
  // Pixels of the menu's text colour: the underlines add to those of the letters.
  const auto textPixels = [](HWND popup) {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    int n = 0;
    const COLORREF c = GetSysColor(COLOR_MENUTEXT);
    const std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    if (ui_compose_window(popup, px, w, h))
      for (std::uint32_t p : px)
        n += (p & 0xFFFFFF) == want;
    return n;
  };
  int byMouse = 0, afterKey = 0, byKeyboard = 0;
  Click(POINT { 300, 300 });
  Pump(); // the last input the window took is the mouse's
  m_steps = {
    [&](HWND popup) {
      byMouse = textPixels(popup);
      Key(VK_SHIFT); // a key that does nothing in the menu
    },
    [&](HWND popup) {
      afterKey = textPixels(popup);
      Key(VK_ESCAPE);
    },
  };
  EXPECT_EQ(TrackPopupMenu(m_file, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr), FALSE);
  Key('Q');
  Pump(); // now the keyboard's
  m_steps = {
    [&](HWND popup) {
      byKeyboard = textPixels(popup);
      Key(VK_ESCAPE);
    },
  };
  m_step = 0;
  m_idle = 0;
  EXPECT_EQ(TrackPopupMenu(m_file, TPM_RETURNCMD, 150, 150, 0, m_owner, nullptr), FALSE);
  EXPECT_GT(byMouse, 0);
  EXPECT_GT(afterKey, byMouse) << "the mnemonics of Open, Save and Close are underlined after a key";
  EXPECT_EQ(byKeyboard, afterKey) << "and at once when the menu came from the keyboard";
  DestroyMenu(m_file);
}

// A menu taller than the work area is as tall as the work area and scrolls between an arrow at
// each end; the highlighted item always shows whole.
class MenuScrollTest : public MenuTrackingTest {
protected:
  static constexpr int kItems = 30;
  static constexpr UINT kFirstId = 5000;
  static constexpr int kWorkTop = 50, kWorkHeight = 300;
  void SetUp() override
  {
    MenuTrackingTest::SetUp();
    m_monitors = m_backend->Monitors();
    UiMonitor small = m_monitors.front();
    small.work.top = kWorkTop;
    small.work.bottom = kWorkTop + kWorkHeight;
    m_backend->SetMonitors({ small });
    m_long = CreatePopupMenu();
    for (int i = 0; i < kItems; ++i) {
      const std::string text = "Item " + std::to_string(i);
      AppendMenuA(m_long, MF_STRING, kFirstId + UINT(i), text.c_str());
    }
  }
  void TearDown() override
  {
    DestroyMenu(m_long);
    m_backend->SetMonitors(m_monitors);
    MenuTrackingTest::TearDown();
  }
  UINT Track(std::vector<std::function<void(HWND)>> steps)
  {
    m_steps = std::move(steps);
    m_step = 0;
    m_idle = 0;
    const UINT chosen = UINT(TrackPopupMenu(m_long, TPM_RETURNCMD, 200, 200, 0, m_owner, nullptr));
    EXPECT_EQ(m_step, m_steps.size()) << "every step ran in the menu";
    return chosen;
  }
  // The rows of the pop-up that show the highlight, first and last (-1 for none).
  static std::pair<int, int> HighlightRows(HWND popup)
  {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    std::pair<int, int> rows { -1, -1 };
    if (!ui_compose_window(popup, px, w, h))
      return rows;
    const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
    const std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (int y = 0; y < h; ++y)
      if ((px[std::size_t(y * w + w / 2)] & 0xFFFFFF) == want) {
        rows.first = rows.first < 0 ? y : rows.first;
        rows.second = y;
      }
    return rows;
  }
  // The highlighted item shows whole between the two arrows.
  static void ExpectHighlightInView(HWND popup)
  {
    RECT c;
    GetClientRect(popup, &c);
    const auto [top, bottom] = HighlightRows(popup);
    EXPECT_GT(top, 16) << "below the upper arrow";
    EXPECT_LT(bottom, c.bottom - 16) << "above the lower arrow";
    EXPECT_EQ(bottom - top + 1, 20) << "the whole row";
  }
  // Screen point of the middle of the view row at the given client y.
  static POINT At(HWND popup, int y)
  {
    RECT r;
    GetWindowRect(popup, &r);
    return POINT { (r.left + r.right) / 2, r.top + y };
  }
  std::vector<UiMonitor> m_monitors;
  HMENU m_long { nullptr };
};

TEST_F(MenuScrollTest, KeyboardKeepsTheHighlightInViewAndWrapsToTheTop)
{
  const UINT chosen = Track({
    [](HWND popup) {
      RECT r;
      GetWindowRect(popup, &r);
      EXPECT_EQ(r.top, kWorkTop);
      EXPECT_EQ(r.bottom - r.top, kWorkHeight) << "as tall as the work area";
      for (int i = 0; i < kItems; ++i)
        Key(VK_DOWN); // down to the last item, far below the first view
    },
    [](HWND popup) {
      ExpectHighlightInView(popup);
      Key(VK_DOWN); // wraps to the first item, back at the top
    },
    [](HWND popup) {
      EXPECT_EQ(HighlightRows(popup).first, 1 + 16);
      Key(VK_UP);
      Key(VK_UP);
    },
    [](HWND popup) {
      ExpectHighlightInView(popup);
      Key(VK_RETURN);
    },
  });
  EXPECT_EQ(chosen, kFirstId + kItems - 2);
}

TEST_F(MenuScrollTest, ArrowsAndWheelScrollAndAClickOnAnArrowChoosesNothing)
{
  const UINT chosen = Track({
    [](HWND popup) {
      RECT c;
      GetClientRect(popup, &c);
      // A click on the upper arrow at the top does nothing; resting on the lower arrow scrolls
      // one item at once and one more per tick of its timer.
      Click(At(popup, 5));
      ui_input_mouse_move(At(popup, c.bottom - 5));
    },
    [](HWND) { clock_advance_us(100'000); },
    [](HWND) { clock_advance_us(100'000); }, // two more items
    [](HWND popup) {
      RECT c;
      GetClientRect(popup, &c);
      ui_input_mouse_move(At(popup, c.bottom / 2)); // off the arrow: the scrolling stops
      clock_advance_us(500'000);
    },
    [](HWND popup) {
      // The wheel: a notch towards the user scrolls three items on.
      ui_input_mouse_wheel(-WHEEL_DELTA, At(popup, 100));
    },
    [](HWND popup) {
      // The first item in view is now item 3 + 3.
      Click(At(popup, 1 + 16 + 10));
    },
  });
  EXPECT_EQ(chosen, kFirstId + 6);
}

// The keyboard works the menu bar: a tap of Alt or F10 selects its first title, Alt and a
// mnemonic open a title, arrows move between titles and items, Enter chooses, Escape steps back.
class MenuBarKeyboardTest : public MenuTrackingTest {
protected:
  void SetUp() override
  {
    MenuTrackingTest::SetUp();
    m_help = CreatePopupMenu();
    AppendMenuA(m_help, MF_STRING, kAbout, "&About");
    m_bar = CreateMenu();
    AppendMenuA(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_file), "&File");
    AppendMenuA(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_help), "&Help");
    ASSERT_TRUE(SetMenu(m_owner, m_bar));
    Pump();
  }
  void TearDown() override
  {
    SetMenu(m_owner, nullptr);
    DestroyMenu(m_bar);
    MenuTrackingTest::TearDown();
  }
  void Run(std::vector<std::function<void(HWND)>> steps, const std::function<void()>& start)
  {
    m_steps = std::move(steps);
    m_step = 0;
    m_idle = 0;
    m_commands.clear();
    m_opened.clear();
    start();
    Pump();
    EXPECT_EQ(m_step, m_steps.size()) << "every step ran in the menu";
  }
  static void Alt(int vk = 0)
  {
    ui_input_key(VK_MENU, true);
    if (vk)
      Key(vk);
    ui_input_key(VK_MENU, false);
  }
  // Where the highlight of the menu bar starts (pixels from the window's left), -1 for none.
  int HighlightedTitleX() const
  {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    if (!ui_compose_window(m_owner, px, w, h) || h < 10)
      return -1;
    const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
    const std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (int x = 0; x < w; ++x)
      if ((px[std::size_t(10 * w + x)] & 0xFFFFFF) == want)
        return x;
    return -1;
  }
  // Pixels of the menu's text colour in the row of the menu bar.
  int BarTextPixels() const
  {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0, n = 0;
    const COLORREF c = GetSysColor(COLOR_MENUTEXT);
    const std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    if (ui_compose_window(m_owner, px, w, h))
      for (int y = 0; y < 20 && y < h; ++y)
        for (int x = 0; x < w; ++x)
          n += (px[std::size_t(y * w + x)] & 0xFFFFFF) == want;
    return n;
  }
  HMENU m_help { nullptr };
  HMENU m_bar { nullptr };
};

// Selected from the keyboard the bar underlines the mnemonics of its titles; opened by a click
// it does not.
TEST_F(MenuBarKeyboardTest, TitlesShowTheirMnemonicsInKeyboardModeOnly)
{
  int byKeyboard = 0, byMouse = 0;
  Run({ [&](HWND) {
    byKeyboard = BarTextPixels(); // File selected, Help in the text colour
    Key(VK_ESCAPE);
  } },
    [] { Alt(); });
  POINT title { 0, 0 };
  ClientToScreen(m_owner, &title);
  Run({ [&](HWND) {
    byMouse = BarTextPixels(); // File open, Help in the text colour
    EndMenu();
  } },
    [&] { Click(POINT { title.x + 12, title.y - 10 }); });
  EXPECT_GT(byKeyboard, byMouse) << "the H of Help is underlined";
}

TEST_F(MenuBarKeyboardTest, AltSelectsTheBarArrowsOpenATitleAndEnterChooses)
{
  int firstTitleX = -1, popupTitleX = -1;
  Run({
        [&](HWND in) {
          EXPECT_EQ(in, m_owner) << "the bar is selected, no pop-up is open";
          firstTitleX = HighlightedTitleX();
          Key(VK_RIGHT);
          Key(VK_DOWN);
        },
        [&](HWND popup) {
          EXPECT_NE(popup, m_owner);
          popupTitleX = HighlightedTitleX();
          Key(VK_RETURN); // the first item starts selected
        },
      },
    [] { Alt(); });
  EXPECT_EQ(firstTitleX, 0);
  EXPECT_GT(popupTitleX, 0) << "the second title is highlighted while its pop-up is open";
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_help }));
  EXPECT_EQ(m_commands, std::vector<UINT>({ kAbout }));
  EXPECT_EQ(HighlightedTitleX(), -1) << "the highlight goes with the menu mode";
}

TEST_F(MenuBarKeyboardTest, AltAndAMnemonicOpenItsTitleAndLeftRightMoveBetweenTitles)
{
  Run({ [](HWND) {
    Key(VK_DOWN); // from Open over the separator to Save
    Key(VK_RETURN);
  } },
    [] { Alt('F'); });
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_file }));
  EXPECT_EQ(m_commands, std::vector<UINT>({ kSave }));

  Run({ [](HWND) { Key(VK_LEFT); }, [](HWND) { Key(VK_RETURN); } }, [] { Alt('F'); });
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_file, m_help })) << "Left wraps to the last title";
  EXPECT_EQ(m_commands, std::vector<UINT>({ kAbout }));

  // A letter that is no title's mnemonic opens nothing.
  Run({}, [] { Alt('Z'); });
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(MenuBarKeyboardTest, F10SelectsTheBarEscapeStepsBackAndAltLeaves)
{
  int afterEscapeX = -1;
  Run({
        [](HWND) { Key('H'); }, // a mnemonic in the selected bar opens its title
        [](HWND) { Key(VK_ESCAPE); },
        [&](HWND in) {
          EXPECT_EQ(in, m_owner) << "back to the selected title";
          afterEscapeX = HighlightedTitleX();
          Key(VK_ESCAPE);
        },
      },
    [] {
      ui_input_key(VK_F10, true);
      ui_input_key(VK_F10, false);
    });
  EXPECT_GT(afterEscapeX, 0);
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_help }));
  EXPECT_TRUE(m_commands.empty());

  // A second tap of Alt leaves the menu mode, also from an open pop-up; the keys after it reach
  // the window again.
  Run({ [](HWND) { Key(VK_DOWN); }, [](HWND) { Alt(); } }, [] { Alt(); });
  EXPECT_EQ(m_opened, std::vector<HMENU>({ m_file }));
  EXPECT_TRUE(m_commands.empty());
  Log().clear();
  Key('Q');
  Pump();
  EXPECT_EQ(Of(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(HighlightedTitleX(), -1);
}

// The innermost open menu: the topmost of the pop-up windows on the screen.
HWND InnermostMenu()
{
  int n = 0;
  for (HWND h = GetTopWindow(nullptr); h && n < 1000; h = GetWindow(h, GW_HWNDNEXT), ++n) {
    char name[32] = {};
    GetClassNameA(h, name, int(sizeof(name)));
    if (std::string(name) == "#32768" && IsWindowVisible(h))
      return h;
  }
  return nullptr;
}

// A menu the keyboard opens starts at its first item wherever the pointer rests: as the menu
// appears under the pointer, the desktop reports a move to where the pointer already was, which
// highlights nothing, and Return chooses the first item. Only a move of the pointer takes the item
// under it. So for a title of the bar (Alt and its mnemonic), a sub-menu (Right) and the window's
// system menu (Alt+Space), with the pointer over the last item.
TEST_F(MenuBarKeyboardTest, AMenuOpenedByKeyboardStartsAtItsFirstItemUnderARestingPointer)
{
  enum : UINT { kSounds = 4301, kPictures, kFonts };
  HMENU more = CreatePopupMenu();
  AppendMenuA(more, MF_STRING, kSounds, "&Sounds");
  AppendMenuA(more, MF_STRING, kPictures, "&Pictures");
  AppendMenuA(more, MF_STRING, kFonts, "F&onts");
  AppendMenuA(m_help, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
  using Steps = std::vector<std::function<void(HWND)>>;
  const struct {
    const char* name;
    int altKey;
    Steps before; // the keys in the menus up to the one looked at
    UINT first, last;
  } cases[] = {
    { "title", 'F', {}, kOpen, kClose },
    { "sub-menu", 'H', { [](HWND) {
        Key(VK_DOWN); // from About to More
        Key(VK_RIGHT);
      } },
      kSounds, kFonts },
    { "system menu", VK_SPACE, {}, SC_RESTORE, SC_CLOSE },
  };
  for (const auto& c : cases) {
    const auto with = [&](std::function<void(HWND)> last) {
      Steps steps = c.before;
      steps.push_back(std::move(last));
      return steps;
    };
    const auto open = [&] { Alt(c.altKey); };
    // Where the menu opens, and there over its last item (a row of 20 pixels at its bottom).
    RECT r {};
    Run(with([&](HWND) {
      GetWindowRect(InnermostMenu(), &r);
      EndMenu();
    }),
      open);
    ASSERT_GT(r.bottom - r.top, 40) << c.name;
    const POINT resting { (r.left + r.right) / 2, r.bottom - 1 - 10 };
    ui_input_mouse_move(resting);
    Pump();

    Run(with([&](HWND) {
      ui_input_mouse_move(resting); // what the desktop reports as the menu appears
      Key(VK_RETURN);
    }),
      open);
    EXPECT_EQ(m_commands, std::vector<UINT>({ c.first })) << c.name;

    Run(with([&](HWND) {
      ui_input_mouse_move(resting);
      ui_input_mouse_move(POINT { resting.x + 1, resting.y });
      Key(VK_RETURN);
    }),
      open);
    EXPECT_EQ(m_commands, std::vector<UINT>({ c.last })) << c.name << ": moved by a pixel";
  }
}

// Alt+F4 on an owned window, the F4 taken by the window manager: the desktop closes the window
// while Alt is held, and on a busy machine its close is handled before the press of Alt, which
// then goes to the owner that has the keyboard by then. Neither that nor the press taken before
// the close makes the release a tap of Alt: the owner's menu bar stays as it was, and Ctrl+O
// after it is Ctrl+O.
TEST_F(MenuBarKeyboardTest, AltOfAWindowTheDesktopClosedSelectsNoMenuBar)
{
  for (const bool busy : { true, false }) {
    HWND owned = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 150, 150, 200, 120, m_owner);
    ASSERT_NE(owned, nullptr);
    SetActiveWindow(owned);
    Pump();
    ASSERT_EQ(GetFocus(), owned);
    Log().clear();
    ui_input_key(VK_MENU, true);
    if (!busy)
      Pump();
    ui_input_native_close(owned);
    Pump();
    ASSERT_FALSE(IsWindow(owned));
    EXPECT_EQ(GetFocus(), m_owner);
    ui_input_key(VK_MENU, false);
    Pump();
    EXPECT_TRUE(Messages(m_owner, { WM_ENTERMENULOOP }).empty()) << (busy ? "busy" : "idle");
    EXPECT_EQ(HighlightedTitleX(), -1);

    Log().clear();
    ui_input_key(VK_CONTROL, true);
    Key('O');
    ui_input_key(VK_CONTROL, false);
    Pump();
    const std::vector<LoggedMessage> keys = Of(WM_KEYDOWN);
    const auto ctrlO = [&](const LoggedMessage& m) { return m.hwnd == m_owner && m.wParam == 'O'; };
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), ctrlO)) << (busy ? "busy" : "idle");
  }
}

} // namespace
