// Pop-up menus and menu-bar menus chosen through the tracking loop by injected input.

#include <functional>
#include <vector>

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
  HMENU m_help { nullptr };
  HMENU m_bar { nullptr };
};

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

} // namespace
