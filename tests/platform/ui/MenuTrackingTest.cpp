// Pop-up menus and menu-bar menus chosen through the tracking loop by injected input.

#include <functional>
#include <vector>

#include "platform/ui/WinMenu.h"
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

} // namespace
