// Track bars, progress bars, up-down controls, tool tips and tool bars driven by injected
// input; menus with update-UI routing through view, frame and application; mouse-transparent
// statics and group boxes.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/core/UiScale.h"
#include "platform/ui/framework/CFrameWnd.h"
#include "platform/ui/framework/CMenu.h"
#include "platform/ui/framework/CProgressCtrl.h"
#include "platform/ui/framework/CSliderCtrl.h"
#include "platform/ui/framework/CSpinButtonCtrl.h"
#include "platform/ui/framework/CToolBar.h"
#include "platform/ui/framework/CToolTipCtrl.h"
#include "platform/ui/framework/CWinApp.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// One scroll message as the parent received it: the code is the low word of wParam, the position
// its high word, and the sender comes from lParam. The position is read as a signed 16-bit number,
// so it holds values from -32768 to 32767.
struct Scroll {
  UINT message;
  int code;
  int pos;
  HWND from;
};

// Gives each test a visible parent window that records what its child controls report, and helpers
// that inject mouse and keyboard input and then pump, so that the reports are in the vectors when
// a helper returns.
class CommonControlsTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    // The handler captures the fixture, so the window must not receive messages once the fixture
    // is gone.
    m_parent = Make(WS_OVERLAPPED | WS_VISIBLE, 100, 100, 500, 300, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message == WM_HSCROLL || message == WM_VSCROLL)
          m_scrolls.push_back({ message, LOWORD(DWORD(wParam)), short(HIWORD(DWORD(wParam))), reinterpret_cast<HWND>(lParam) });
        if (message == WM_COMMAND)
          m_commands.push_back(LOWORD(DWORD(wParam)));
        if (message == WM_NOTIFY) {
          const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
          m_notifies.push_back(hdr->code);
          // A nonzero result to UDN_DELTAPOS forbids the step. Returning true makes this result
          // the answer instead of the default one.
          if (hdr->code == UDN_DELTAPOS && m_refuseDelta) {
            result = 1;
            return true;
          }
          // The text holds the tool's id, so a test can tell which tool asked. It is written into
          // the notification's own buffer and cut to its size.
          if (hdr->code == TTN_GETDISPINFOA) {
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            std::snprintf(info->szText, sizeof(info->szText), "tip %d", int(hdr->idFrom));
            return true;
          }
        }
        // Recording alone does not consume a message; default handling still follows.
        return false;
      });
    ASSERT_NE(m_parent, nullptr);
  }

  // The id travels in the menu parameter, which is where CreateWindowExA takes a child's
  // identifier. The check is an EXPECT because a fatal assertion cannot be used in a function that
  // returns a value.
  HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "")
  {
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_parent,
      reinterpret_cast<HMENU>(std::uintptr_t(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr) << cls;
    return c;
  }
  // The point is taken by value, so the caller's client coordinates stay as they were.
  static POINT ScreenOf(HWND h, POINT client)
  {
    ClientToScreen(h, &client);
    return client;
  }
  // Moves the pointer to the spot before pressing, and leaves the button down until Release.
  // Between the two a test can drag or let time pass.
  static void Press(POINT p)
  {
    ui_input_mouse_move(p);
    ui_input_mouse_button(UiMouseButton::Left, true, p);
    Pump();
  }
  static void Release(POINT p)
  {
    ui_input_mouse_button(UiMouseButton::Left, false, p);
    Pump();
  }
  // The key goes to whichever window has the focus, so a test must set the focus first. Both edges
  // are sent, as some controls report the end of a scroll on key-up.
  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
    Pump();
  }
  // Drops all but the codes, so a whole exchange can be compared with one list.
  std::vector<int> Codes() const
  {
    std::vector<int> out;
    for (const Scroll& s : m_scrolls)
      out.push_back(s.code);
    return out;
  }

  HWND m_parent { nullptr };
  std::vector<Scroll> m_scrolls;
  std::vector<int> m_commands;
  std::vector<UINT> m_notifies;
  // While this is set, the parent turns down each up-down step it is asked about.
  bool m_refuseDelta { false };
};

TEST_F(CommonControlsTest, TrackBarDragsPagesAndStepsWithScrollMessages)
{
  HWND bar = Child(TRACKBAR_CLASSA, TBS_NOTICKS, 10, 10, 224, 24, 2261);
  SendMessageA(bar, TBM_SETRANGEMIN, FALSE, 0);
  SendMessageA(bar, TBM_SETRANGEMAX, FALSE, 1024);
  SendMessageA(bar, TBM_SETPOS, TRUE, 2000);
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 1024) << "clamped to the range";
  SendMessageA(bar, TBM_SETPOS, TRUE, 0);
  EXPECT_TRUE(m_scrolls.empty()) << "positions set by messages notify nobody";
  Pump();

  // Drag the thumb to the middle of the channel.
  RECT thumb, channel;
  // Both rectangles are in the bar's client coordinates, so they go through ScreenOf before input
  // is injected. The thumb is measured at position 0, where the drag begins.
  SendMessageA(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageA(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const int y = (thumb.top + thumb.bottom) / 2;
  Press(ScreenOf(bar, POINT { (thumb.left + thumb.right) / 2, y }));
  EXPECT_EQ(GetFocus(), bar);
  const POINT mid = ScreenOf(bar, POINT { (channel.left + channel.right) / 2, y });
  ui_input_mouse_move(mid);
  Pump();
  Release(mid);
  const int pos = int(SendMessageA(bar, TBM_GETPOS, 0, 0));
  // The range is 0 to 1024, so the middle is 512. The bar is 224 pixels wide, so one pixel is
  // worth more than 4 positions and an exact hit cannot be expected.
  EXPECT_NEAR(pos, 512, 8);
  // One move gives one TB_THUMBTRACK; the release gives the final position and then the end.
  ASSERT_EQ(Codes(), std::vector<int>({ TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK }));
  EXPECT_EQ(m_scrolls[0].message, UINT(WM_HSCROLL));
  EXPECT_EQ(m_scrolls[0].from, bar);
  EXPECT_EQ(m_scrolls[1].pos, pos);

  // A click on the channel beyond the thumb pages; keys step by lines and jump to the ends.
  m_scrolls.clear();
  // With a page of 100 the thumb goes from about 512 to about 612, still far left of the click at
  // the channel's end.
  SendMessageA(bar, TBM_SETPAGESIZE, 0, 100);
  const POINT right = ScreenOf(bar, POINT { channel.right - 1, y });
  Press(right);
  Release(right);
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), pos + 100);
  EXPECT_EQ(Codes(), std::vector<int>({ TB_PAGEDOWN, TB_ENDTRACK }));
  m_scrolls.clear();
  Key(VK_LEFT);
  // One line back from pos + 100. The bar still has the focus from the press that began the drag.
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), pos + 99);
  Key(VK_END);
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 1024);
  // Each key gives two codes, its own on key-down and TB_ENDTRACK on key-up.
  EXPECT_EQ(Codes(), std::vector<int>({ TB_LINEUP, TB_ENDTRACK, TB_BOTTOM, TB_ENDTRACK }));

  // A vertical bar reports through WM_VSCROLL.
  HWND vert = Child(TRACKBAR_CLASSA, TBS_VERT | TBS_AUTOTICKS, 300, 10, 30, 150, 2262);
  // Without this the key would still go to the horizontal bar.
  SetFocus(vert);
  m_scrolls.clear();
  Key(VK_DOWN);
  ASSERT_FALSE(m_scrolls.empty());
  EXPECT_EQ(m_scrolls[0].message, UINT(WM_VSCROLL));
  // Down raises the value of a vertical bar, here from 0 to 1.
  EXPECT_EQ(SendMessageA(vert, TBM_GETPOS, 0, 0), 1);
}

TEST_F(CommonControlsTest, ProgressBarClampsStepsAndWraps)
{
  CProgressCtrl progress;
  // Create wants a CWnd as parent, so the fixture's plain handle is wrapped for the call.
  ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, CRect(10, 80, 310, 92), CWnd::FromHandle(m_parent), 2309));
  progress.SetRange32(0, 6000);
  int lo = -1, hi = -1;
  progress.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 6000);
  // SetPos returns the position it replaces, so the clamping of 7000 to 6000 only shows in the
  // GetPos that follows.
  EXPECT_EQ(progress.SetPos(7000), 0) << "the old position";
  EXPECT_EQ(progress.GetPos(), 6000);
  progress.SetPos(-5);
  EXPECT_EQ(progress.GetPos(), 0);
  // From 0 the steps reach 2500 and 5000. The third would be 7500, which is 1500 past the end of
  // 6000, and so the bar lands on 1500.
  progress.SetStep(2500);
  progress.StepIt();
  progress.StepIt();
  EXPECT_EQ(progress.GetPos(), 5000);
  progress.StepIt();
  EXPECT_EQ(progress.GetPos(), 1500) << "past the end the bar starts over";
  progress.OffsetPos(-100);
  EXPECT_EQ(progress.GetPos(), 1400);
  // Half full: the left half is the bar colour, the right half is not.
  progress.SetPos(3000);
  progress.SetBarColor(RGB(255, 0, 0));
  // Paints at once; otherwise the pixels read below could predate the new position and colour.
  UpdateWindow(progress.m_hWnd);
  HDC dc = GetDC(progress.m_hWnd);
  // The bar is 300 pixels wide and 3000 of 6000 fills 150 of them, so x = 60 lies in the filled
  // part and x = 240 outside it.
  EXPECT_EQ(GetPixel(dc, 60, 6), RGB(255, 0, 0));
  EXPECT_NE(GetPixel(dc, 240, 6), RGB(255, 0, 0));
  ReleaseDC(progress.m_hWnd, dc);
  progress.DestroyWindow();
}

TEST_F(CommonControlsTest, UpDownStepsItsBuddyAsksFirstAndWraps)
{
  // The edit must be created directly before the up-down control, because UDS_AUTOBUDDY picks the
  // preceding window as the buddy.
  HWND edit = Child("Edit", WS_BORDER, 10, 10, 80, 22, 300);
  HWND spin = Child(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 16, 22, 301);
  CSpinButtonCtrl ctrl;
  // Attaches the object to a window that already exists. UnsubclassWindow undoes this at the end,
  // before the window is destroyed.
  ASSERT_TRUE(ctrl.SubclassWindow(spin));
  EXPECT_EQ(ctrl.GetBuddy()->m_hWnd, edit) << "the window before it";
  RECT er, sr;
  GetWindowRect(edit, &er);
  GetWindowRect(spin, &sr);
  EXPECT_EQ(er.right, sr.left) << "placed at the buddy's right edge";
  // The control takes its width out of the buddy, so the two together still span the edit's
  // original 80 pixels.
  EXPECT_EQ(sr.right - er.left, 80);
  ctrl.SetRange32(0, 3);
  ctrl.SetPos32(2);
  char text[32];
  // UDS_SETBUDDYINT writes each new position into the edit, so its text follows the position.
  GetWindowTextA(edit, text, int(sizeof(text)));
  EXPECT_STREQ(text, "2");

  // The up button steps towards the upper end; the parent hears UDN_DELTAPOS, then WM_VSCROLL.
  const POINT up { (sr.left + sr.right) / 2, sr.top + 3 };
  // The point is 3 pixels below the top edge, in the upper of the two arrows. The position goes
  // from 2 to 3, the end of the range.
  Press(up);
  Release(up);
  EXPECT_EQ(ctrl.GetPos32(), 3);
  GetWindowTextA(edit, text, int(sizeof(text)));
  EXPECT_STREQ(text, "3");
  EXPECT_EQ(m_notifies, std::vector<UINT>({ UDN_DELTAPOS }));
  // The press reports the new position and the release reports the end.
  EXPECT_EQ(Codes(), std::vector<int>({ SB_THUMBPOSITION, SB_ENDSCROLL }));
  EXPECT_EQ(m_scrolls[0].pos, 3);

  // At the end without UDS_WRAP it stays; a refused step changes nothing.
  Press(up);
  Release(up);
  EXPECT_EQ(ctrl.GetPos32(), 3);
  // The parent is asked before the position changes. Its refusal keeps 3, where the down arrow
  // would otherwise give 2.
  m_refuseDelta = true;
  const POINT down { up.x, sr.bottom - 3 };
  Press(down);
  Release(down);
  EXPECT_EQ(ctrl.GetPos32(), 3);
  m_refuseDelta = false;

  // The buddy's text is read back; arrow keys in the buddy step.
  SetWindowTextA(edit, "1");
  // Arrow keys reach the up-down control through its buddy, so the edit needs the focus.
  SetFocus(edit);
  Key(VK_DOWN);
  // The step starts from the text "1", not from the position 3 the control last set, and so ends
  // at 0.
  EXPECT_EQ(ctrl.GetPos32(), 0);
  SetWindowTextA(edit, "x");
  BOOL error = FALSE;
  ctrl.GetPos32(&error);
  // Text that is not a number is reported through the flag, not through the returned position.
  EXPECT_TRUE(error);

  // Holding the button repeats on the timer.
  SetWindowTextA(edit, "0");
  // Widened from 0..3, where counting would stop before the 4 expected below.
  ctrl.SetRange32(0, 100);
  m_scrolls.clear();
  Press(up);
  // Time moves in six steps of 110 ms with a pump after each, because ticks missed in one large
  // jump collapse into a single timer message.
  for (int i = 0; i < 6; ++i) {
    clock_advance_us(110'000);
    Pump();
  }
  Release(up);
  // The press itself counts 1, so at least three repeats within 660 ms are needed. The exact rate
  // is left open.
  EXPECT_GE(ctrl.GetPos32(), 4);
  // Detached while the window still exists, so the object is not left attached to a destroyed
  // window.
  ctrl.UnsubclassWindow();
  DestroyWindow(spin);
  DestroyWindow(edit);
}

TEST_F(CommonControlsTest, UpDownWrapsWithWrapStyle)
{
  HWND spin = Child(UPDOWN_CLASSA, UDS_WRAP, 10, 10, 16, 30, 302);
  // The range is 0 to 2 and the position is already at the upper end, so one more step up must
  // come round to 0.
  SendMessageA(spin, UDM_SETRANGE32, 0, 2);
  SendMessageA(spin, UDM_SETPOS32, 0, 2);
  RECT sr;
  GetWindowRect(spin, &sr);
  const POINT up { (sr.left + sr.right) / 2, sr.top + 2 };
  Press(up);
  Release(up);
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 0);
  // The default range runs from 100 down to 0, so the up button counts down.
  HWND plain = Child(UPDOWN_CLASSA, 0, 40, 10, 16, 30, 303);
  SendMessageA(plain, UDM_SETPOS, 0, MAKELPARAM(50, 0));
  GetWindowRect(plain, &sr);
  const POINT up2 { (sr.left + sr.right) / 2, sr.top + 2 };
  Press(up2);
  Release(up2);
  // UDM_GETPOS returns the position in the low word and an error flag in the high word, so only
  // the low word is compared.
  EXPECT_EQ(LOWORD(DWORD(SendMessageA(plain, UDM_GETPOS, 0, 0))), 49);
}

// A window that hands each message to its tool tip before dispatch. Returning FALSE lets the
// message go on to its window, so the tip watches the mouse without taking anything away.
class CTipHost : public CWnd {
public:
  CToolTipCtrl m_tip;
  BOOL PreTranslateMessage(MSG* msg) override
  {
    m_tip.RelayEvent(msg);
    return FALSE;
  }
};

TEST_F(CommonControlsTest, ToolTipShowsAfterDelayFollowsToolsAndAsksForText)
{
  CTipHost host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
  ASSERT_TRUE(host.m_tip.Create(&host));
  const CRect empty(0, 0, 0, 0);
  // The tool is registered with an empty rectangle, so no mouse position can lie inside it until
  // SetToolRect gives it an area.
  ASSERT_TRUE(host.m_tip.AddTool(&host, "Ich bin ein Tooltip", &empty, 1));
  EXPECT_EQ(host.m_tip.GetToolCount(), 1);
  // Relays the way the frame's pre-translation does.
  auto move = [&](POINT client) {
    POINT s = client;
    ClientToScreen(host.m_hWnd, &s);
    ui_input_mouse_move(s);
    MSG msg;
    // Runs a small message loop, since the tip hears of the mouse only through
    // PreTranslateMessage. The limit of 100 messages ends the loop even if handling one keeps
    // producing more.
    for (int n = 0; n < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      host.PreTranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  };
  auto wait = [&](int ms) {
    // Converted to 64 bits before the multiplication, which turns milliseconds into the clock's
    // microseconds.
    clock_advance_us(std::uint64_t(ms) * 1000);
    Pump();
  };
  move(POINT { 20, 20 });
  wait(1000);
  EXPECT_FALSE(IsWindowVisible(host.m_tip.m_hWnd)) << "the empty rectangle shows nothing";

  // Retargeted to a button's rectangle with its text, as the playback bar does.
  const CRect button(10, 10, 40, 40);
  // A tool is known by its window and id together, so the same pair reaches the tool added above
  // and changes it in place.
  host.m_tip.SetToolRect(&host, 1, &button);
  host.m_tip.UpdateTipText("Play", &host, 1);
  EXPECT_EQ(host.m_tip.GetText(&host, 1), "Play");
  // One pixel away from the last position, so that a real move is reported, now inside the
  // rectangle from 10 to 40.
  move(POINT { 21, 20 });
  wait(300);
  EXPECT_FALSE(IsWindowVisible(host.m_tip.m_hWnd)) << "not before the initial delay";
  // The delay lies between the two checks: nothing after 300 ms, visible after 600 ms.
  wait(300);
  ASSERT_TRUE(IsWindowVisible(host.m_tip.m_hWnd));
  char text[32];
  GetWindowTextA(host.m_tip.m_hWnd, text, int(sizeof(text)));
  EXPECT_STREQ(text, "Play");
  EXPECT_EQ(WindowFromPoint(POINT { 122, 145 }), host.m_hWnd) << "the tip never takes the mouse";
  move(POINT { 100, 100 });
  EXPECT_FALSE(IsWindowVisible(host.m_tip.m_hWnd)) << "leaving the tool hides it";

  // A callback tool asks its window each time it shows.
  m_notifies.clear();
  HWND child = CreateWindowExA(0, "UiTestWnd", "", WS_CHILD | WS_VISIBLE, 150, 10, 50, 50, host.m_hWnd, nullptr, nullptr, nullptr);
  CToolTipCtrl tip2;
  ASSERT_TRUE(tip2.Create(&host));
  TOOLINFOA ti;
  ti.hwnd = m_parent; // the window that answers the requests
  ti.uId = 77;
  ti.rect = { 0, 0, 100, 100 };
  // This marker makes the control ask ti.hwnd for the text with TTN_GETDISPINFOA. The fixture's
  // handler answers with the id, hence "tip 77".
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  ASSERT_TRUE(SendMessageA(tip2.m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  // Built by hand instead of injected, so it reaches only tip2. The point 5, 5 lies in the tool's
  // rectangle of 100 by 100.
  MSG relay {};
  relay.hwnd = m_parent;
  relay.message = WM_MOUSEMOVE;
  relay.lParam = MAKELPARAM(5, 5);
  tip2.RelayEvent(&relay);
  wait(600);
  ASSERT_TRUE(IsWindowVisible(tip2.m_hWnd));
  GetWindowTextA(tip2.m_hWnd, text, int(sizeof(text)));
  EXPECT_STREQ(text, "tip 77");
  EXPECT_NE(std::find(m_notifies.begin(), m_notifies.end(), TTN_GETDISPINFOA), m_notifies.end());
  // A press hides it; the auto-pop delay hides it as well.
  relay.message = WM_LBUTTONDOWN;
  tip2.RelayEvent(&relay);
  EXPECT_FALSE(IsWindowVisible(tip2.m_hWnd));
  DestroyWindow(child);
  tip2.DestroyWindow();
  host.DestroyWindow();
}

// Four cells of 2 by 2 pixels side by side. Each line of the table is one full pixel row of 8, so
// a cell is spread over both lines.
const std::uint32_t kStripPixels[4 * 2 * 2] = {
  0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0x00000000, 0x00000000,
  0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0x00000000, 0x00000000,
};
const UiImage kStrip { 8, 2, kStripPixels, {} };
// An id of 0 makes a separator. It still takes up an index, so 42081 is at index 2 and 42082 at
// index 3.
const UINT kBarIds[] = { 42050, 0, 42081, 42082 };
// The template names its image strip by resource id, so a bitmap must be registered under 7301 for
// the bar to load its images.
const UiToolbarTemplate kBar { 7301, 2, 2, kBarIds, 4 };

// Parent of a tool bar that records the commands and tip requests reaching it, and supplies the
// tip text from the command id. Everything else goes to CWnd.
class CBarDialogHost : public CWnd {
public:
  CToolBar m_bar;
  std::vector<UINT> m_commands;
  std::vector<UINT_PTR> m_tipIds;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
  {
    m_commands.push_back(LOWORD(DWORD(wParam)));
    return CWnd::OnCommand(wParam, lParam);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
  {
    // The cast comes before the kind of notification is known, so only hdr, which notifications
    // have in common, may be read until the code matches.
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    if (info->hdr.code == TTN_NEEDTEXTA) {
      m_tipIds.push_back(info->hdr.idFrom);
      std::snprintf(info->szText, sizeof(info->szText), "Command %u", unsigned(info->hdr.idFrom));
      *result = 0;
      // TRUE marks the request as answered and keeps it from the base class.
      return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

TEST_F(CommonControlsTest, ToolBarFromResourceClicksPlacesAndShowsTips)
{
  static bool registered = false;
  // Registration belongs to the process, not to the test, so a repeated run must not do it again.
  if (!registered) {
    registered = true;
    ASSERT_TRUE(ui_register_resource(UiResourceType::Bitmap, 7301, &kStrip));
    ASSERT_TRUE(ui_register_resource(UiResourceType::Toolbar, 7300, &kBar));
  }
  CBarDialogHost host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
  ASSERT_TRUE(host.m_bar.CreateEx(&host, TBSTYLE_FLAT, 0x50002830, CRect(0, 0, 0, 0), 0xE800));
  EXPECT_FALSE(host.m_bar.LoadToolBar(9999)) << "a missing resource";
  ASSERT_TRUE(host.m_bar.LoadToolBar(7300));
  EXPECT_EQ(host.m_bar.GetCount(), 4);
  // GetCount and GetItemID include separators, which is why three commands give four items.
  EXPECT_EQ(host.m_bar.GetItemID(1), 0u) << "a separator";
  EXPECT_EQ(host.m_bar.CommandToIndex(42082), 3);
  HWND client = CreateWindowExA(0, "UiTestWnd", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host.m_hWnd,
    reinterpret_cast<HMENU>(std::uintptr_t(0xE900)), nullptr, nullptr);
  // Lays out the children whose ids lie in the control bar range, then gives the space that
  // remains to the window with id 0xE900, here client.
  host.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0xE900);
  RECT br, cr, hc;
  GetWindowRect(host.m_bar.m_hWnd, &br);
  GetWindowRect(client, &cr);
  GetClientRect(host.m_hWnd, &hc);
  // GetClientRect starts at 0, 0, so right and bottom are the width and height. The other two
  // rectangles are in screen coordinates, so only their differences can be compared with it.
  EXPECT_EQ(br.right - br.left, hc.right) << "the bar spans the top";
  EXPECT_GT(br.bottom - br.top, 8);
  EXPECT_EQ(cr.top, br.bottom) << "the rest goes to the left-over window";
  EXPECT_EQ(cr.bottom - cr.top, hc.bottom - (br.bottom - br.top));
  Pump();

  // A click on an enabled button sends its command to the parent; a disabled one does nothing.
  RECT item;
  host.m_bar.GetItemRect(3, &item);
  const POINT p = ScreenOf(host.m_bar.m_hWnd, POINT { (item.left + item.right) / 2, (item.top + item.bottom) / 2 });
  // Pressing and releasing are checked apart because a button acts only when let go over it.
  Press(p);
  EXPECT_TRUE(host.m_commands.empty()) << "on release";
  Release(p);
  EXPECT_EQ(host.m_commands, std::vector<UINT>({ 42082 }));
  host.m_bar.SendMessage(TB_ENABLEBUTTON, 42082, FALSE);
  Press(p);
  Release(p);
  // The count stays at 1: the disabled button added no second command.
  EXPECT_EQ(host.m_commands.size(), 1u);
  // The image of the first button is drawn from the strip's first cell (opaque red).
  host.m_bar.GetItemRect(0, &item);
  UpdateWindow(host.m_bar.m_hWnd);
  HDC dc = GetDC(host.m_bar.m_hWnd);
  bool red = false;
  // The whole button is searched, so the check does not depend on where the image lies inside it.
  for (int y = item.top; y < item.bottom; ++y)
    for (int x = item.left; x < item.right; ++x)
      red = red || GetPixel(dc, x, y) == RGB(255, 0, 0);
  ReleaseDC(host.m_bar.m_hWnd, dc);
  EXPECT_TRUE(red);

  // Resting on a button shows the tip whose text the parent gives for the command id.
  host.m_bar.GetItemRect(2, &item);
  const POINT q = ScreenOf(host.m_bar.m_hWnd, POINT { (item.left + item.right) / 2, (item.top + item.bottom) / 2 });
  ui_input_mouse_move(q);
  Pump();
  // The pump before this lets the bar see the mouse first, so the delay is already running when
  // 600 ms pass.
  clock_advance_us(600'000);
  Pump();
  HWND tips = reinterpret_cast<HWND>(host.m_bar.SendMessage(TB_GETTOOLTIPS));
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(IsWindowVisible(tips));
  // Exactly one request, carrying the command id of the button at index 2 and not its index.
  EXPECT_EQ(host.m_tipIds, std::vector<UINT_PTR>({ 42081 }));
  char text[32];
  GetWindowTextA(tips, text, int(sizeof(text)));
  EXPECT_STREQ(text, "Command 42081");
  host.DestroyWindow();
}

// At twice the text scale the buttons are twice as large and their images twice as wide and
// high.
TEST_F(CommonControlsTest, ToolBarButtonsAndImagesFollowTheTextScale)
{
  // The results go unchecked, because another test in the same process may already have registered
  // these ids.
  ui_register_resource(UiResourceType::Bitmap, 7301, &kStrip);
  ui_register_resource(UiResourceType::Toolbar, 7300, &kBar);
  SIZE sizes[2] {};
  int reds[2] {};
  for (int s = 1; s <= 2; ++s) {
    // Set before the window and its bar are made; each pass builds new ones, so nothing measured
    // at the first scale carries over.
    ui_set_text_scale(s);
    CBarDialogHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(host.m_bar.CreateEx(&host, TBSTYLE_FLAT, 0x50002830, CRect(0, 0, 0, 0), 0xE800));
    ASSERT_TRUE(host.m_bar.LoadToolBar(7300));
    // With 0 as the last id, no window is given the remaining space.
    host.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    Pump();
    RECT item;
    host.m_bar.GetItemRect(0, &item);
    sizes[s - 1] = SIZE { item.right - item.left, item.bottom - item.top };
    UpdateWindow(host.m_bar.m_hWnd);
    HDC dc = GetDC(host.m_bar.m_hWnd);
    // Each comparison adds 0 or 1, so this counts the button's red pixels.
    for (int y = item.top; y < item.bottom; ++y)
      for (int x = item.left; x < item.right; ++x)
        reds[s - 1] += GetPixel(dc, x, y) == RGB(255, 0, 0);
    ReleaseDC(host.m_bar.m_hWnd, dc);
    host.DestroyWindow();
  }
  // The scale outlives the test, so it is put back for the tests that follow.
  ui_set_text_scale(1.0);
  EXPECT_EQ(sizes[1].cx, 2 * sizes[0].cx);
  EXPECT_EQ(sizes[1].cy, 2 * sizes[0].cy);
  EXPECT_GT(reds[0], 0);
  // Twice the width and twice the height make four times the area: 4 red pixels would become 16.
  // Exact equality also means that no pixel is blended at the edges.
  EXPECT_EQ(reds[1], 4 * reds[0]);
}

TEST_F(CommonControlsTest, AHiddenParentPlacesItsBarBeforeItIsShown)
{
  static bool registered = false;
  if (!registered) {
    registered = true;
    ui_register_resource(UiResourceType::Bitmap, 7301, &kStrip);
    ui_register_resource(UiResourceType::Toolbar, 7300, &kBar);
  }
  CBarDialogHost host;
  // Created without WS_VISIBLE. IsWindowVisible is false for any child of a hidden parent, so the
  // layout cannot rely on it to decide which bars take part.
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPED, 100, 100, 300, 200, nullptr, nullptr));
  ASSERT_TRUE(host.m_bar.CreateEx(&host, TBSTYLE_FLAT, 0x50002830, CRect(0, 0, 0, 0), 0xE800));
  ASSERT_TRUE(host.m_bar.LoadToolBar(7300));
  host.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
  RECT br;
  GetWindowRect(host.m_bar.m_hWnd, &br);
  EXPECT_GT(br.bottom - br.top, 8) << "laid out while the parent is hidden";
  host.m_bar.ShowWindow(SW_HIDE);
  RECT before = br;
  // The parent becomes 100 pixels wider, so a bar that took part in the layout would widen too.
  // The old width shows that the hidden one was passed over.
  host.MoveWindow(100, 100, 400, 200);
  host.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
  GetWindowRect(host.m_bar.m_hWnd, &br);
  EXPECT_EQ(br.right - br.left, before.right - before.left) << "a hidden bar takes no place";
  host.DestroyWindow();
}

// ---- menus and update-UI routing

constexpr UINT kFileOpen = 100, kFileClose = 101, kFileNothing = 102, kViewTop = 200, kHelpManual = 33500;
// The separator counts as a position, so "&Close" is at position 2. The number of entries is
// repeated in kBarItems and must be kept in step.
const UiMenuItem kFileItems[] = {
  { "&Open", kFileOpen, 0, nullptr, 0 },
  { nullptr, 0, MF_SEPARATOR, nullptr, 0 },
  { "&Close", kFileClose, 0, nullptr, 0 },
  { "&Nothing", kFileNothing, 0, nullptr, 0 },
};
const UiMenuItem kViewItems[] = { { "Always On Top", kViewTop, 0, nullptr, 0 } };
const UiMenuItem kHelpItems[] = { { "&Manual\tF1", kHelpManual, 0, nullptr, 0 } };
const UiMenuItem kBarItems[] = {
  { "&File", 0, MF_POPUP, kFileItems, 4 },
  { "&View", 0, MF_POPUP, kViewItems, 1 },
  { "&Help", 0, MF_POPUP, kHelpItems, 1 },
};
const UiMenuTemplate kMenu { kBarItems, 3 };

// The test sets these before it opens a menu, and the update handlers of the three classes below
// read them to decide each item's state.
bool g_topmost = false;
bool g_manualFound = false;
int g_opened = 0;

// Handles Open with a command handler alone and Close with an update handler alone, so the menu
// test can tell the two ways of enabling an item apart.
class CTestView : public CWnd {
public:
  void OnOpen() { ++g_opened; }
  void OnUpdateClose(CCmdUI* ui) { ui->Enable(g_opened > 0); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestView, CWnd)
ON_COMMAND(kFileOpen, OnOpen)
ON_UPDATE_COMMAND_UI(kFileClose, OnUpdateClose)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
public:
  void OnTop() { g_topmost = !g_topmost; }
  void OnUpdateTop(CCmdUI* ui) { ui->SetCheck(g_topmost ? 1 : 0); }
  void OnClose2() {}
  // In MFC the frame's own version deletes the object, which must not happen to a local variable.
  void PostNcDestroy() override {} // on the stack in the test
  DECLARE_MESSAGE_MAP()
};
// The command handler for Close is here while its update handler is in the view, so its state
// depends on the view being asked.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(kViewTop, OnTop)
ON_UPDATE_COMMAND_UI(kViewTop, OnUpdateTop)
ON_COMMAND(kFileClose, OnClose2)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
  void OnManual() {}
  void OnUpdateManual(CCmdUI* ui) { ui->Enable(g_manualFound); }
  DECLARE_MESSAGE_MAP()
};
// The application is asked after view and frame, so an item handled only here shows that the
// routing runs to its end.
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(kHelpManual, OnManual)
ON_UPDATE_COMMAND_UI(kHelpManual, OnUpdateManual)
END_MESSAGE_MAP()

TEST_F(CommonControlsTest, MenuPopupAsksViewFrameAndApplication)
{
  static bool registered = false;
  if (!registered) {
    registered = true;
    ASSERT_TRUE(ui_register_resource(UiResourceType::Menu, 7310, &kMenu));
  }
  // Creating CTestApp changes what AfxGetApp returns. The inner block ends its life so that the
  // last check can see the former value restored.
  CWinApp* saved = AfxGetApp();
  {
    CTestApp app;
    CTestFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(50, 50, 450, 350)));
    CTestView view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 0xE900));
    // The frame passes commands to its active view, so without this call the view's handlers would
    // not be asked.
    frame.SetActiveView(&view);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(7310));
    ASSERT_TRUE(frame.SetMenu(&menu));
    EXPECT_EQ(frame.GetMenu()->m_hMenu, menu.m_hMenu);
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemCount(), 4u);
    EXPECT_EQ(file->GetMenuString(2, MF_BYPOSITION), "&Close");

    struct Case {
      bool opened, top, manual;
    };
    // Each flag has opposite values in the two cases, so the second pass must undo what the first
    // one left in the menu.
    for (const Case c : { Case { false, true, false }, Case { true, false, true } }) {
      g_opened = c.opened ? 1 : 0;
      g_topmost = c.top;
      g_manualFound = c.manual;
      // Stands in for opening each popup in turn. The low word is the popup's index, and a high
      // word of 0 says it is not the system menu.
      for (int i = 0; i < 3; ++i)
        frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSubMenu(i)->m_hMenu), MAKELPARAM(WORD(i), 0));
      // The view answers Open (command) and Close (update); the frame View; the application Help.
      EXPECT_FALSE(file->GetMenuState(kFileOpen, MF_BYCOMMAND) & MF_GRAYED);
      EXPECT_EQ((file->GetMenuState(kFileClose, MF_BYCOMMAND) & MF_GRAYED) != 0, !c.opened);
      EXPECT_TRUE(file->GetMenuState(kFileNothing, MF_BYCOMMAND) & MF_GRAYED) << "no handler at all";
      EXPECT_EQ((menu.GetSubMenu(1)->GetMenuState(kViewTop, MF_BYCOMMAND) & MF_CHECKED) != 0, c.top);
      EXPECT_EQ((menu.GetSubMenu(2)->GetMenuState(kHelpManual, MF_BYCOMMAND) & MF_GRAYED) != 0, !c.manual);
    }
    // Without automatic greying an item nobody handles keeps its state.
    file->EnableMenuItem(kFileNothing, MF_BYCOMMAND | MF_ENABLED);
    // The loop above left the item greyed, so it was enabled by hand first. With the flag off, the
    // message must leave it so.
    frame.m_bAutoMenuEnable = FALSE;
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    EXPECT_FALSE(file->GetMenuState(kFileNothing, MF_BYCOMMAND) & MF_GRAYED);

    // The system menu is left alone.
    CMenu* system = frame.GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    const UINT closeState = system->GetMenuState(SC_CLOSE, MF_BYCOMMAND);
    // Greying is switched on again, or the unchanged state below would prove nothing about the
    // system menu.
    frame.m_bAutoMenuEnable = TRUE;
    // The 1 in the high word marks the popup as the system menu.
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system->m_hMenu), MAKELPARAM(0, 1));
    EXPECT_EQ(system->GetMenuState(SC_CLOSE, MF_BYCOMMAND), closeState);
    // Taken off the frame before it is destroyed, so the frame does not keep a menu that no longer
    // exists.
    frame.SetMenu(nullptr);
    menu.DestroyMenu();
    // Destroying the menu bar destroys its popups with it.
    EXPECT_FALSE(IsMenu(file->m_hMenu));
    frame.DestroyWindow();
  }
  EXPECT_EQ(AfxGetApp(), saved);
}

// ---- mouse transparency

TEST_F(CommonControlsTest, StaticsAndGroupBoxesLetClicksThroughToTheSiblingBelow)
{
  // z-order: the later children lie below; the label and the group box sit on top of the button.
  HWND group = Child("Button", BS_GROUPBOX, 10, 10, 200, 100, 500, "Group");
  HWND label = Child("Static", SS_LEFT, 20, 30, 100, 20, 501, "Label");
  HWND notify = Child("Static", SS_LEFT | SS_NOTIFY, 20, 60, 100, 20, 502, "Click me");
  HWND button = Child("Button", BS_PUSHBUTTON, 15, 25, 150, 70, 503, "Below");
  // Makes the stacking order explicit. The zeros for position and size are ignored because of the
  // two flags.
  SetWindowPos(button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Pump();
  // The point lies in all three: the label covers 20 to 120 by 30 to 50, and the group box and the
  // button reach around it.
  EXPECT_EQ(WindowFromPoint(ScreenOf(m_parent, POINT { 30, 35 })), button) << "through the label and the group box";
  EXPECT_EQ(WindowFromPoint(ScreenOf(m_parent, POINT { 30, 65 })), notify) << "a notifying static takes the mouse";
  // The button ends at x = 165, so at 190 only the group box is left and the mouse falls through
  // to the parent.
  EXPECT_EQ(WindowFromPoint(ScreenOf(m_parent, POINT { 190, 90 })), m_parent) << "only the group box: its parent";
  const POINT p = ScreenOf(m_parent, POINT { 30, 35 });
  Press(p);
  Release(p);
  // One command with the button's id: the label and the group box above it neither took the click
  // nor reported one.
  EXPECT_EQ(m_commands, std::vector<int>({ 503 }));
  (void)group;
  (void)label;
}

} // namespace
