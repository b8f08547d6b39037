// The modeless message box and the fog computation's progress box, headless: templates, buttons,
// keys, the layout by the text's extent, the owner's enabling and the box's own message pump.
// NZQ_SCREENSHOT_DIR=<folder> also writes the composed boxes there as PPM pictures.

#include "beamscape/dialogs/LModelessMessageBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/dialogs/LPerlinMsgBox.h"
#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "platform/base/Clock.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiResources.h"

namespace {

// Given to Show as its icon argument where a test wants an icon; several tests pass 0 there
// because they check no icon.
constexpr int kExclamationIcon = 32515;

// Records what the box does when a button is pressed. The three overrides forward their index to
// Hook, so a test can check which button ran, how often, and what state the window and its owner
// were in at that moment.
class TestBox : public LModelessMessageBox {
public:
  // Indexed like GetResult: 0 for the first button, 1 for the second, 2 for the third.
  int pressed[3] = { 0, 0, 0 };
  bool windowGoneAtHook { false };
  bool ownerEnabledAtHook { false };
  // Set by the test before the press it wants to check. Left null, ownerEnabledAtHook stays false
  // whatever the owner's state.
  HWND owner { nullptr };

  void OnButton1() override { Hook(0); }
  void OnButton2() override { Hook(1); }
  void OnButton3() override { Hook(2); }

private:
  // The state has to be sampled inside the call. Once the pump has returned, a test can no longer
  // tell whether the window went and the owner was enabled before or after the hook ran.
  void Hook(int i)
  {
    ++pressed[i];
    windowGoneAtHook = m_hWnd == nullptr;
    ownerEnabledAtHook = owner && ::IsWindowEnabled(owner);
  }
};

// Gives each test a headless application with one visible main window, which Show takes as the
// owner of its boxes. Input is queued by the static helpers and takes effect when the box or the
// fixture pumps messages.
class BoxTest : public ::testing::Test {
protected:
  // The backend comes first because the window needs it, and the clock is made virtual before any
  // window exists. m_pMainWnd must be set before a test calls Show, which gets no owner as an
  // argument.
  void SetUp() override
  {
    ASSERT_NE(ui_use_headless(), nullptr);
    // The mode and time found come back at the end: the tests after these run on the clock
    // their program's environment set.
    m_clockWasVirtual = clock_is_virtual();
    m_clockFoundUs = clock_now_us();
    // 5,000 seconds in microseconds, a fixed start that makes each test begin at the same time.
    clock_set_virtual(5'000'000'000ull);
    ui_input_reset();
    m_app = std::make_unique<CWinApp>("BoxTest");
    MakeMain();
    m_app->m_pMainWnd = &m_main;
    // Takes out what creating the main window queued, so a test's first pump deals with its own
    // messages.
    Pump();
  }

  // Windows go before the application object, and the clock is put back last, when nothing of the
  // test still runs on it.
  void TearDown() override
  {
    // The handle is null when a test has closed the main window itself.
    if (m_main.m_hWnd)
      m_main.DestroyWindow();
    Pump();
    m_app.reset();
    // The virtual clock is not turned back. Found at 3,000 s, it stays at the 5,000 s or more that
    // this test reached; found at 9,000 s, it returns to 9,000 s.
    if (m_clockWasVirtual)
      clock_set_virtual(std::max(m_clockFoundUs, clock_now_us()));
    else
      clock_set_real();
  }

  // Apart from SetUp so that a test that destroys the main window can make it again. A failed
  // assertion here leaves this function but not its caller.
  void MakeMain()
  {
    ASSERT_TRUE(m_main.CreateEx(0, AfxRegisterWndClass(0), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 800, 600,
                                nullptr, nullptr));
  }

  // Empties the queue of the whole thread, a quit message included. The bound of 10,000 ends the
  // loop if some window keeps producing messages, so the test fails instead of hanging.
  static void Pump()
  {
    MSG msg;
    for (int n = 0; n < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // Queues the key going down and up to whichever window has the focus. Nothing reacts until
  // messages are pumped.
  static void PressKey(int key)
  {
    ui_input_key(key, true);
    ui_input_key(key, false);
  }

  // A click at the middle of a control, through the input path a user's click takes.
  static void Click(HWND control)
  {
    RECT r;
    GetWindowRect(control, &r);
    const POINT p { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
    ui_input_mouse_move(p);
    ui_input_mouse_button(UiMouseButton::Left, true, p);
    ui_input_mouse_button(UiMouseButton::Left, false, p);
  }

  // Control rectangles come in screen coordinates; both corners are converted so that they compare
  // directly with the box's client area and with DialogUnits.
  static RECT ClientRectOf(HWND control, HWND box)
  {
    RECT r;
    GetWindowRect(control, &r);
    POINT a { r.left, r.top }, b { r.right, r.bottom };
    ScreenToClient(box, &a);
    ScreenToClient(box, &b);
    return { a.x, a.y, b.x, b.y };
  }

  // Takes position and size but converts edges, as MapDialogRect expects. The scale follows the
  // font of the given box, so the expected pixels hold for whatever font the backend supplies.
  static RECT DialogUnits(HWND box, int x, int y, int cx, int cy)
  {
    RECT r { x, y, x + cx, y + cy };
    MapDialogRect(box, &r);
    return r;
  }

  // Returns at once when the variable is not set, so an ordinary run writes no files.
  static void Screenshot(HWND hwnd, const char* name)
  {
    const char* dir = std::getenv("NZQ_SCREENSHOT_DIR");
    if (!dir)
      return;
    // Paints the box and its children now, because some callers take the picture before the box
    // has handled its paint messages.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(ui_compose_window(hwnd, px, w, h));
    // Binary mode matters: text mode on Windows would turn each pixel byte 0x0A into two bytes and
    // shift the rest of the picture.
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the low byte: 0x00FF8000 is
    // written as FF 80 00.
    for (std::uint32_t p : px) {
      const char rgb[3] = { char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF) };
      out.write(rgb, 3);
    }
  }

  std::unique_ptr<CWinApp> m_app;
  bool m_clockWasVirtual { false };
  std::uint64_t m_clockFoundUs { 0 };
  CWnd m_main;
};

// The buttons must be filled from the left, with null and the empty string both counting as no
// button. Their number picks the template, and their texts decide which of them Escape and the
// close box will press.
TEST_F(BoxTest, ButtonsChooseTheTemplateAndTheCancelButton)
{
  // A gap makes Show fail: "Retry", "", "Cancel" is refused, while "ok", "", "" is a box of one
  // button. A lone button is the cancel button whatever its text. Among several it is the one
  // reading cancel or abort, with case and ampersand ignored, so "Save", "ABORT", "Skip" gives 1
  // and "Yes", "No" gives -1.
  const struct {
    const char* b1;
    const char* b2;
    const char* b3;
    bool shown;
    UINT templateId;
    int cancel;
  } cases[] = {
    { "&Abort", nullptr, nullptr, true, 2142, 0 },
    { "Yes", "No", nullptr, true, 2138, -1 },
    { "ok", "", "", true, 2142, 0 },
    { "Retry", "", "Cancel", false, 0, 0 },
    { "", "No", nullptr, false, 0, 0 },
    { nullptr, nullptr, nullptr, true, 2200, -1 },
    { "Retry", "Ignore", "&cancel", true, 2146, 2 },
    { "Save", "ABORT", "Skip", true, 2146, 1 },
    { "OK", "Cancel", nullptr, true, 2138, 1 },
    { "OK", "More", nullptr, true, 2138, -1 },
  };
  // A new box in each round, destroyed at its end, since a box whose window is up refuses another
  // Show.
  for (const auto& c : cases) {
    TestBox box;
    const bool shown = box.Show("Beamscape", "Creating Fog data, please wait...", c.b1, c.b2, c.b3, kExclamationIcon);
    ASSERT_EQ(shown, c.shown) << (c.b1 ? c.b1 : "-");
    if (!shown) {
      EXPECT_EQ(box.m_hWnd, nullptr);
      continue;
    }
    // m_nIDHelp holds the id of the template the dialog was created from, which shows the choice
    // Show made.
    EXPECT_EQ(box.m_nIDHelp, c.templateId);
    EXPECT_EQ(box.GetCancelButton(), c.cancel);
    EXPECT_TRUE(IsWindowVisible(box.m_hWnd));
    EXPECT_EQ(GetWindow(box.m_hWnd, GW_OWNER), m_main.m_hWnd);
    // A box without a cancel button gets no system menu and so offers no close box.
    EXPECT_EQ((box.GetStyle() & WS_SYSMENU) != 0, c.cancel >= 0);
    EXPECT_EQ(box.GetWindowText(), "Beamscape");
    EXPECT_EQ(box.GetResult(), -1);
    // The expected number of buttons follows from the template: 2146 has three, 2138 two, 2142 one
    // and 2200 none.
    const int buttons = c.templateId == 2146 ? 3 : c.templateId == 2138 ? 2 : c.templateId == 2142 ? 1 : 0;
    EXPECT_EQ(GetDlgItem(box.m_hWnd, 2163) != nullptr, buttons >= 1);
    EXPECT_EQ(GetDlgItem(box.m_hWnd, 2165) != nullptr, buttons >= 2);
    EXPECT_EQ(GetDlgItem(box.m_hWnd, 2147) != nullptr, buttons >= 3);
    char text[64] = {};
    if (buttons >= 2) {
      GetDlgItemTextA(box.m_hWnd, 2165, text, sizeof(text));
      EXPECT_STREQ(text, c.b2);
    }
    // The icon control is there in each of the four templates, the one without buttons included.
    EXPECT_NE(SendDlgItemMessageA(box.m_hWnd, 2161, STM_GETICON, 0, 0), 0);
  }
  // Registered once; the templates carry the font and the rectangles of the box.
  const UiDialogTemplate* three = ui_find_dialog(2146);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->cx, 172);
  EXPECT_EQ(three->cy, 58);
  EXPECT_STREQ(three->fontFace, "MS Sans Serif");
  EXPECT_EQ(three->items[4].x, 115);
}

TEST_F(BoxTest, EscapeAndTheCloseBoxPressOnlyACancelButton)
{
  TestBox abort;
  abort.owner = m_main.m_hWnd;
  ASSERT_TRUE(abort.Show("Beamscape", "Creating Fog data, please wait...", "&Abort", nullptr, nullptr, kExclamationIcon));
  // Has to come after Show, because without a window the box has no owner to disable.
  abort.EnableParent(false);
  EXPECT_FALSE(IsWindowEnabled(m_main.m_hWnd));
  EXPECT_TRUE(IsWindowEnabled(abort.m_hWnd));
  Screenshot(abort.m_hWnd, "box_abort");
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(abort.PumpMessages(true));
  EXPECT_EQ(abort.GetResult(), 0);
  EXPECT_EQ(abort.pressed[0], 1);
  // By the time the hook runs the window is gone and the owner takes input again, so a hook may
  // open another window over the owner.
  EXPECT_TRUE(abort.windowGoneAtHook);
  EXPECT_TRUE(abort.ownerEnabledAtHook);
  EXPECT_FALSE(abort.IsParentDisabled());

  TestBox yesNo;
  ASSERT_TRUE(yesNo.Show("Question", "Go on?", "Yes", "No", nullptr, 0));
  Screenshot(yesNo.m_hWnd, "box_yes_no");
  PressKey(VK_ESCAPE);
  ui_input_native_close(yesNo.m_hWnd); // Alt+F4 or a window manager's close
  // Both requests find a cancel index of -1, so the window stays up and no result is set.
  EXPECT_TRUE(yesNo.PumpMessages(true));
  EXPECT_NE(yesNo.m_hWnd, nullptr);
  EXPECT_EQ(yesNo.GetResult(), -1);

  // The close box of a box with a cancel button presses it.
  TestBox three;
  ASSERT_TRUE(three.Show("Three", "Which one?", "Retry", "Ignore", "Cancel", 0));
  Screenshot(three.m_hWnd, "box_three");
  ui_input_native_close(three.m_hWnd);
  EXPECT_TRUE(three.PumpMessages(true));
  // "Cancel" is the third text, hence index 2.
  EXPECT_EQ(three.GetResult(), 2);
  EXPECT_EQ(three.pressed[2], 1);
}

// A press ends the box with the index of its button, and the same object can then be shown again.
TEST_F(BoxTest, ClicksAndEnterPressTheirButtons)
{
  TestBox box;
  box.owner = m_main.m_hWnd;
  ASSERT_TRUE(box.Show("Three", "Which one?", "One", "Two", "Three", 0));
  box.EnableParent(false);
  Click(GetDlgItem(box.m_hWnd, 2165));
  EXPECT_TRUE(box.PumpMessages(true));
  EXPECT_EQ(box.GetResult(), 1);
  EXPECT_EQ(box.pressed[1], 1);
  EXPECT_TRUE(box.ownerEnabledAtHook);

  // Shown again: the result keeps the last press until the next one.
  ASSERT_TRUE(box.Show("Three", "Again", "One", "Two", "Three", 0));
  EXPECT_EQ(box.GetResult(), 1);
  // Needed again: the first press gave the owner back its input, and Show by itself does not
  // disable it.
  box.EnableParent(false);
  PressKey(VK_RETURN); // the default button
  // Pumping the box alone is enough here, as the key goes to a window of the box.
  EXPECT_TRUE(box.PumpMessages(false));
  EXPECT_EQ(box.GetResult(), 0);
  EXPECT_EQ(box.pressed[0], 1);
  EXPECT_TRUE(box.ownerEnabledAtHook);

  // A box without buttons ignores Enter and Escape.
  TestBox none;
  ASSERT_TRUE(none.Show("Wait", "Working...", nullptr, nullptr, nullptr, 0));
  PressKey(VK_RETURN);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(none.PumpMessages(true));
  EXPECT_TRUE(IsWindowVisible(none.m_hWnd));
  EXPECT_EQ(none.GetResult(), -1);
}

TEST_F(BoxTest, SecondShowWhileUpChangesNothing)
{
  TestBox box;
  ASSERT_TRUE(box.Show("First", "Text", "OK", nullptr, nullptr, 0));
  HWND first = box.m_hWnd;
  EXPECT_FALSE(box.Show("Second", "Other", "Yes", "No", nullptr, 0));
  EXPECT_EQ(box.m_hWnd, first);
  EXPECT_EQ(box.GetWindowText(), "First");
  // The refused Yes/No box would have had a cancel index of -1; the 0 shows that the first box's
  // state was kept.
  EXPECT_EQ(box.GetCancelButton(), 0);
}

// An owner left disabled would lock the user out of the application, so each way a box can end or
// be told to let go is tried with the owner disabled.
TEST_F(BoxTest, TheOwnerIsEnabledAgainOnEveryPath)
{
  // The order counts: the last entry destroys the main window, which the entries before it need as
  // owner.
  const struct {
    const char* what;
    // The pointer is passed by reference so that an entry can destroy the box object itself.
    void (*end)(std::unique_ptr<TestBox>&, HWND main);
  } paths[] = {
    { "DestroyWindow", [](std::unique_ptr<TestBox>& b, HWND) { b->DestroyWindow(); } },
    { "the window destroyed directly", [](std::unique_ptr<TestBox>& b, HWND) { ::DestroyWindow(b->m_hWnd); } },
    { "EnableParent(true)", [](std::unique_ptr<TestBox>& b, HWND) { b->EnableParent(true); } },
    { "button press", [](std::unique_ptr<TestBox>& b, HWND) { b->SendMessage(WM_COMMAND, MAKEWPARAM(2163, BN_CLICKED)); } },
    { "the box's destructor", [](std::unique_ptr<TestBox>& b, HWND) { b.reset(); } },
    { "owner closed", [](std::unique_ptr<TestBox>&, HWND main) { ::DestroyWindow(main); } },
  };
  for (const auto& path : paths) {
    auto box = std::make_unique<TestBox>();
    ASSERT_TRUE(box->Show("Box", "Text", "&Abort", nullptr, nullptr, 0));
    box->EnableParent(false);
    box->EnableParent(false); // already in force: nothing changes
    ASSERT_TRUE(box->IsParentDisabled());
    ASSERT_FALSE(IsWindowEnabled(m_main.m_hWnd));
    path.end(box, m_main.m_hWnd);
    // Null after the entry that runs the destructor, where only the owner is left to check.
    if (box) {
      EXPECT_FALSE(box->IsParentDisabled()) << path.what;
    }
    if (m_main.m_hWnd) {
      EXPECT_TRUE(IsWindowEnabled(m_main.m_hWnd)) << path.what;
    }
  }
  // Confirms that the last entry did close the owner, so its round was not an empty one.
  EXPECT_EQ(m_main.m_hWnd, nullptr);
  MakeMain();

  // Without a window there is no owner to disable.
  TestBox hidden;
  hidden.EnableParent(false);
  EXPECT_FALSE(hidden.IsParentDisabled());
  EXPECT_TRUE(IsWindowEnabled(m_main.m_hWnd));
}

// Expected positions are worked out from the one-button template and the measured text. The text
// field grows by what the text lacks in width and height, the button moves along, and the client
// area grows by the same amounts.
TEST_F(BoxTest, TheBoxSizesItselfToItsText)
{
  const struct {
    const char* name;
    const char* text;
    // About the height only; the width is worked out from the text in each case.
    bool grows;
  } cases[] = {
    { "box_short", "Hi", false },
    { "box_two_lines", "First line\nSecond line", false },
    { "box_three_lines", "First line\nSecond line\nThird line", true },
    { "box_wide", "Creating Fog data, please wait...\nThis takes a while on the first start\nof the program.\nFourth.", true },
  };
  for (const auto& c : cases) {
    TestBox box;
    ASSERT_TRUE(box.Show("Beamscape", c.text, "&Abort", nullptr, nullptr, kExclamationIcon));
    const HWND dlg = box.m_hWnd;
    const HWND textCtl = GetDlgItem(dlg, 2159);
    // Text, button and client area as the template places them, before any growth.
    const RECT text0 = DialogUnits(dlg, 39, 7, 18, 22);
    const RECT button0 = DialogUnits(dlg, 7, 37, 50, 14);
    const RECT client0 = DialogUnits(dlg, 0, 0, 64, 58);

    RECT extent = text0;
    HDC dc = GetDC(textCtl);
    // Measured with the control's own font, since the device context's default font would give
    // another extent. The old font goes back in before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(textCtl, WM_GETFONT, 0, 0)));
    DrawTextA(dc, c.text, -1, &extent, DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(textCtl, dc);
    const int textW = extent.right - extent.left, textH = extent.bottom - extent.top;
    // Growth is never negative, so a short text does not shrink the box. A text 200 wide in a
    // field of 30 gives dx = 170: the button moves right by 85 and the client area widens by 170.
    const int dx = std::max(0, textW - int(text0.right - text0.left));
    const int dy = std::max(0, textH - int(text0.bottom - text0.top));
    EXPECT_EQ(dy > 0, c.grows) << c.name << ": text height " << textH << " in " << text0.bottom - text0.top;

    const RECT text = ClientRectOf(textCtl, dlg);
    const RECT button = ClientRectOf(GetDlgItem(dlg, 2163), dlg);
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(text.left, text0.left) << c.name;
    EXPECT_EQ(text.right, text0.right + dx) << c.name;
    if (dy > 0) {
      EXPECT_EQ(text.top, text0.top) << c.name;
      EXPECT_EQ(text.bottom, text0.bottom + dy) << c.name;
    } else {
      // A text that fits is centred vertically by shrinking its control: 13 high in a field of 36,
      // it starts 11 lower and is 13 high.
      EXPECT_EQ(text.top, text0.top + (text0.bottom - text0.top - textH) / 2) << c.name;
      EXPECT_EQ(text.bottom - text.top, textH) << c.name;
    }
    EXPECT_EQ(button.left, button0.left + dx / 2) << c.name;
    EXPECT_EQ(button.top, button0.top + dy) << c.name;
    EXPECT_EQ(button.right - button.left, button0.right - button0.left) << c.name;
    EXPECT_EQ(client.right, client0.right + dx) << c.name;
    EXPECT_EQ(client.bottom, client0.bottom + dy) << c.name;

    // Centred over the owner.
    RECT boxRect, mainRect;
    GetWindowRect(dlg, &boxRect);
    GetWindowRect(m_main.m_hWnd, &mainRect);
    // Sums of opposite edges are twice the centre, so a difference of 1 is half a pixel. A box 101
    // wide over a main window from 100 to 900 can reach a sum of 999 or 1001, but not 1000.
    EXPECT_LE(std::abs((boxRect.left + boxRect.right) - (mainRect.left + mainRect.right)), 1) << c.name;
    EXPECT_LE(std::abs((boxRect.top + boxRect.bottom) - (mainRect.top + mainRect.bottom)), 1) << c.name;
    Pump();
    Screenshot(dlg, c.name);
  }
}

// The box's pump must not swallow the end of the program: it stops, returns false and posts the
// message again for the application's own loop.
TEST_F(BoxTest, QuitInThePumpIsPostedAgain)
{
  TestBox box;
  ASSERT_TRUE(box.Show("Box", "Text", "&Abort", nullptr, nullptr, 0));
  PostQuitMessage(7);
  EXPECT_FALSE(box.PumpMessages(true));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  // The exit code has to survive the second posting.
  EXPECT_EQ(msg.wParam, WPARAM(7));
  EXPECT_NE(box.m_hWnd, nullptr);

  // Without a window the pump has nothing to do.
  box.DestroyWindow();
  PostQuitMessage(1);
  // Returns true without looking at the queue, so the quit message posted just before is still
  // there to be read.
  EXPECT_TRUE(box.PumpMessages(true));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
}

// The argument of PumpMessages decides whose messages are handled: false takes those of the box,
// true those of the whole thread.
TEST_F(BoxTest, PumpOfTheBoxAloneLeavesOtherWindowsMessages)
{
  TestBox box;
  ASSERT_TRUE(box.Show("Box", "Text", "&Abort", nullptr, nullptr, 0));
  PostMessageA(m_main.m_hWnd, WM_USER + 5, 0, 0);
  EXPECT_TRUE(box.PumpMessages(false));
  MSG msg;
  // Finding the message proves that the pump left it; removing it gives the second half a clean
  // start.
  EXPECT_TRUE(PeekMessageA(&msg, m_main.m_hWnd, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  PostMessageA(m_main.m_hWnd, WM_USER + 5, 0, 0);
  EXPECT_TRUE(box.PumpMessages(true));
  EXPECT_FALSE(PeekMessageA(&msg, m_main.m_hWnd, WM_USER + 5, WM_USER + 5, PM_REMOVE));
}

// IsCancelled pumps the waiting messages itself before it answers, which is how a long computation
// that keeps asking lets the user press the button.
TEST_F(BoxTest, ProgressBoxStopsTheComputation)
{
  LPerlinMsgBox box;
  EXPECT_FALSE(box.IsCancelled()); // no window, no press
  ASSERT_TRUE(box.Show("Beamscape", "Creating Fog data, please wait...", "&Abort", nullptr, nullptr, kExclamationIcon));
  box.EnableParent(false);
  EXPECT_FALSE(box.IsCancelled());
  Click(GetDlgItem(box.m_hWnd, 2163));
  // No pump is called in between: the queued click is handled inside this call.
  EXPECT_TRUE(box.IsCancelled());
  EXPECT_EQ(box.GetResult(), 0);
  EXPECT_TRUE(IsWindowEnabled(m_main.m_hWnd));

  // "&Abort" by Escape, waiting in the queue when the computation asks: Generate ends at its
  // first question, with nothing kept.
  LPerlinMsgBox progress;
  ASSERT_TRUE(progress.Show("Beamscape", "Creating Fog data, please wait...", "&Abort", nullptr, nullptr, kExclamationIcon));
  progress.EnableParent(false);
  PressKey(VK_ESCAPE);
  LPerlinNoiseFloat volume(&progress);
  // The Escape is still queued when the computation starts, so the box closes and the owner is
  // enabled from within Generate.
  EXPECT_FALSE(volume.Generate(64, 64, 64, 4, 5, 0.5f, 0));
  EXPECT_FALSE(volume.HasData());
  EXPECT_EQ(progress.GetResult(), 0);
  EXPECT_EQ(progress.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowEnabled(m_main.m_hWnd));

  // A quit message cancels too, and stays for the application.
  LPerlinMsgBox quit;
  ASSERT_TRUE(quit.Show("Beamscape", "Creating Fog data, please wait...", "&Abort", nullptr, nullptr, kExclamationIcon));
  PostQuitMessage(0);
  EXPECT_TRUE(quit.IsCancelled());
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
