/*
 * Drives the window layer with injected input and invalidations, then checks the messages the
 * windows received and the pixels they compose. A test creates its windows with Make, injects
 * events through the ui_input functions or calls the window API directly, and runs Pump so that
 * queued messages reach the window handlers. The handlers' traffic is read back through Log, Of
 * and Messages, while ui_compose_window gives the painted result. The log grows until it is
 * cleared, so a test that counts messages in several phases either clears it between them or
 * counts the earlier ones too. Held keys, the clock and the monitor list also carry over from step
 * to step within a test.
 */
#include "platform/ui/core/UiCompose.h"
#include "platform/base/CodePage1252.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

TEST_F(UiTest, InvalidationsCoalesceIntoOnePaintParentBeforeChild)
{
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, top);
  Pump();
  Log().clear();
  // The child covers x 10 to 40 and y 10 to 30, so it touches neither rectangle. It lies inside
  // their bounding box, though, which is why it has to repaint as well.
  const RECT a { 0, 0, 10, 10 }, b { 50, 40, 60, 45 };
  InvalidateRect(top, &a, TRUE);
  InvalidateRect(top, &b, FALSE);
  InvalidateRect(top, &a, FALSE);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(top, &update, FALSE));
  // The update area is reported as one box round both rectangles: left is min(0, 50) = 0, right is
  // max(10, 60) = 60 and bottom is max(10, 45) = 45.
  EXPECT_EQ(update.left, 0);
  EXPECT_EQ(update.right, 60);
  EXPECT_EQ(update.bottom, 45);
  Pump();
  const auto paints = Of(WM_PAINT);
  ASSERT_EQ(paints.size(), 2u); // the parent once, then the child it painted over
  EXPECT_EQ(paints[0].hwnd, top);
  EXPECT_EQ(paints[1].hwnd, child);
  // The erase asked for by the first call outlives the two later calls with FALSE, so the parent's
  // background is erased once, and the child's once.
  EXPECT_EQ(Of(WM_ERASEBKGND).size(), 2u);
  Log().clear();
  // Painting must have validated both windows. If an update area were left over, this second run
  // of the queue would deliver WM_PAINT again.
  Pump();
  EXPECT_TRUE(Of(WM_PAINT).empty());

  // UpdateWindow paints at once, without the queue.
  InvalidateRect(child, nullptr, FALSE);
  UpdateWindow(child);
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  // With no rectangle to fill in, the call just asks whether anything is left to paint; the direct
  // paint must have used up the update area.
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  // A hidden window gets no paint.
  ShowWindow(child, SW_HIDE);
  // Lets the repaints caused by the hiding run first, so that the log covers the next invalidation
  // alone.
  Pump();
  Log().clear();
  InvalidateRect(child, nullptr, TRUE);
  Pump();
  EXPECT_TRUE(Messages(child, { WM_PAINT }).empty());
}

TEST_F(UiTest, PaintedPixelsComposeWithChildrenOnTop)
{
  // Builds a paint handler for one colour. The colour is captured by value because the handler
  // outlives this call. Returning true marks the message as handled, and false leaves it to the
  // default handling.
  auto filler = [](COLORREF color) {
    return [color](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
      if (m != WM_PAINT)
        return false;
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the update area; without the pair WM_PAINT would keep
      // coming back.
      HDC dc = BeginPaint(h, &ps);
      HBRUSH brush = CreateSolidBrush(color);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
      EndPaint(h, &ps);
      return true;
    };
  };
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, "UiTestWnd", filler(RGB(255, 0, 0)));
  Make(WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 5, 12, 10, top, "UiTestWnd", filler(RGB(0, 0, 255)));
  Pump();
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(top, px, w, h));
  ASSERT_EQ(w, 40);
  ASSERT_EQ(h, 30);
  // Pixels are stored row by row, so (x, y) is at y * 40 + x. A COLORREF keeps red in its low byte
  // but the composed pixel keeps it in bits 16 to 23, hence 0xFF0000 for RGB(255, 0, 0). The
  // child's window starts at (10, 5) and its one-pixel border moves its client area to (11, 6).
  // The mask drops the top byte, which is not under test here.
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);      // parent, red in BGRA order
  EXPECT_EQ(px[6 * 40 + 11] & 0xFFFFFF, 0x0000FFu); // child client, blue
  EXPECT_EQ(px[5 * 40 + 10] & 0xFFFFFF, 0x646464u); // child border, COLOR_WINDOWFRAME
  InvalidateRect(top, nullptr, TRUE); // the parent paints over the child; the child repaints
  Pump();
  ASSERT_TRUE(ui_compose_window(top, px, w, h));
  EXPECT_EQ(px[6 * 40 + 11] & 0xFFFFFF, 0x0000FFu);
  EXPECT_GT(m_backend->PresentCount(), 0);
}

TEST_F(UiTest, PlacedContentCoversTheClientAreaWithinItsParentOnly)
{
  auto filler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_PAINT)
      return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(h, &ps);
    return true;
  };
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, "UiTestWnd", filler);
  // The child reaches past the parent's right edge; its content is narrower than its client
  // area and taller.
  HWND child = Make(WS_CHILD | WS_VISIBLE, 30, 4, 20, 6, top, "UiTestWnd", filler);
  Pump();
  // Each content pixel holds its own index, so a composed pixel tells exactly which source pixel
  // it came from and a wrong row length or offset shows up.
  std::vector<std::uint32_t> content(std::size_t(15) * 8);
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = 0xFF000000u | std::uint32_t(i);
  ASSERT_TRUE(ui_set_window_content(child, content.data(), 15, 8));
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(top, px, w, h));
  ASSERT_EQ(w, 40);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The child spans x 30 to 50, but the parent ends at 40, so 10 of the 15 content columns
      // show. Of the 8 content rows, the child's height of 6 lets rows 4 to 9 of the parent show.
      // Pixel (35, 6), for example, must hold index 2 * 15 + 5 = 35.
      const bool covered = x >= 30 && y >= 4 && y < 10;
      const std::uint32_t want = covered ? 0xFF000000u | std::uint32_t((y - 4) * 15 + (x - 30)) : 0xFFFFFFu;
      // Placed content must arrive with its top byte intact, whereas for painted pixels that byte
      // is masked out.
      ASSERT_EQ(covered ? px[std::size_t(y) * 40 + x] : px[std::size_t(y) * 40 + x] & 0xFFFFFF, want) << x << "," << y;
    }
  // Content narrower than what the parent shows leaves the rest of the client area as painted.
  ASSERT_TRUE(ui_set_window_content(child, content.data(), 4, 2));
  ASSERT_TRUE(ui_compose_window(top, px, w, h));
  // The same buffer is now read as rows of 4 pixels, so (33, 5) is row 1, column 3, index 7.
  // Column 4 at (34, 5) and row 2 at (30, 6) lie outside the new content and show the white paint;
  // nothing of the earlier, larger content may remain.
  EXPECT_EQ(px[std::size_t(5) * 40 + 33], 0xFF000000u | 7u);
  EXPECT_EQ(px[std::size_t(5) * 40 + 34] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[std::size_t(6) * 40 + 30] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(UiTest, CaptureGetsMouseOutsideAndHearsWhenItIsTaken)
{
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = Make(WS_POPUP | WS_VISIBLE, 100, 0, 50, 50);
  SetCapture(a);
  ui_input_mouse_move({ 120, 10 }); // over b, but a has the capture
  Pump();
  auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  // The coordinates are relative to the capturing window and are not clipped to it. Window a sits
  // at the screen's origin, so 120 stays 120 although a is just 50 wide.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 120);
  Log().clear();
  SetCapture(b);
  auto changed = Of(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].hwnd, a);
  // The loser of the capture is told at once, without a run of the queue, and lParam names the
  // window that takes over. On a plain release there is no such window and lParam is 0.
  EXPECT_EQ(changed[0].lParam, reinterpret_cast<LPARAM>(b));
  ReleaseCapture();
  changed = Of(WM_CAPTURECHANGED);
  // The log was not cleared, so the first notice, sent to a, is still counted; the new one is at
  // index 1.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1].hwnd, b);
  EXPECT_EQ(changed[1].lParam, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // Destroying the capture window releases it.
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UiTest, DoubleClickNeedsClassStyleTimeAndDistance)
{
  struct Case {
    const char* cls;
    std::uint64_t gapUs;
    int dx;
    UINT second;
  };
  // The cases sit on both sides of each limit: a gap of 500 ms still counts and 501 ms does not, a
  // shift of 2 pixels counts and 3 does not. The last case is well within both limits, so the
  // window class alone makes the difference.
  const Case cases[] = {
    { "UiTestDbl", 200'000, 0, WM_LBUTTONDBLCLK },
    { "UiTestDbl", 500'000, 2, WM_LBUTTONDBLCLK },
    { "UiTestDbl", 501'000, 0, WM_LBUTTONDOWN },
    { "UiTestDbl", 100'000, 3, WM_LBUTTONDOWN },
    { "UiTestWnd", 100'000, 0, WM_LBUTTONDOWN },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " gap " + std::to_string(c.gapUs) + " dx " + std::to_string(c.dx));
    // Successive cases click at the same point with no clock advance between them, so without the
    // reset the last press of one case could pair up with the first press of the next.
    ui_input_reset();
    HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, c.cls);
    Log().clear();
    ui_input_mouse_button(UiMouseButton::Left, true, { 10, 10 });
    ui_input_mouse_button(UiMouseButton::Left, false, { 10, 10 });
    clock_advance_us(c.gapUs);
    ui_input_mouse_button(UiMouseButton::Left, true, { 10 + c.dx, 10 });
    ui_input_mouse_button(UiMouseButton::Left, false, { 10 + c.dx, 10 });
    Pump();
    // A double click replaces the second WM_LBUTTONDOWN instead of following it, and its release
    // still arrives as an ordinary WM_LBUTTONUP.
    EXPECT_EQ(Messages(hwnd, { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK }),
      (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP, c.second, WM_LBUTTONUP }));
    DestroyWindow(hwnd);
  }
}

TEST_F(UiTest, MouseMessagesCarryClientPointKeyStateAndTime)
{
  HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 80, 60);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 10, 30, 30, top);
  HWND disabled = Make(WS_CHILD | WS_VISIBLE | WS_DISABLED, 50, 10, 20, 20, top);
  ui_input_key(VK_CONTROL, true);
  ui_input_mouse_button(UiMouseButton::Right, true, { 125, 115 });
  ui_input_mouse_button(UiMouseButton::Left, true, { 160, 115 }); // over the disabled child: the parent gets it
  Pump();
  auto down = Of(WM_RBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].hwnd, child);
  // Screen to client: 125 - 100 (parent) - 20 (child) = 5, and 115 - 100 - 10 = 5. The wParam
  // checked below includes the button being pressed itself, along with the held Ctrl.
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 5);
  EXPECT_EQ(down[0].wParam, WPARAM(MK_RBUTTON | MK_CONTROL));
  auto left = Of(WM_LBUTTONDOWN);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].hwnd, top);
  EXPECT_NE(left[0].hwnd, disabled);
  EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, true);
  // The simulated clock has not been advanced, so the message carries the start time, converted
  // from microseconds to milliseconds.
  EXPECT_EQ(DWORD(GetMessageTime()), DWORD(kStartUs / 1000));

  // The wheel goes to the focus window in units of 120.
  SetFocus(child);
  Log().clear();
  ui_input_mouse_wheel(-240, { 125, 115 });
  Pump();
  auto wheel = Of(WM_MOUSEWHEEL);
  // At least one, not exactly one: default handling passes an unhandled wheel message on to the
  // parent, which may log it too. The first must be the child's, with both notches in a single
  // delta.
  ASSERT_GE(wheel.size(), 1u);
  EXPECT_EQ(wheel[0].hwnd, child);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -240);
  ui_input_key(VK_CONTROL, false);
}

TEST_F(UiTest, MouseLeaveComesOnceWhenThePointerLeavesATrackedWindow)
{
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top);
  // The pointer has to be inside the child before tracking is requested, as a request made from
  // outside counts as having left already.
  ui_input_mouse_move({ 15, 15 });
  Pump();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = child;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ui_input_mouse_move({ 16, 16 });
  Pump();
  EXPECT_TRUE(Of(WM_MOUSELEAVE).empty());
  ui_input_mouse_move({ 60, 60 });
  // Tracking ends with the first leave, so this second move outside must not produce another one.
  ui_input_mouse_move({ 70, 70 });
  Pump();
  auto leave = Of(WM_MOUSELEAVE);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_EQ(leave[0].hwnd, child);
}

TEST_F(UiTest, KeysGoToTheFocusAndTranslateIntoCharacters)
{
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  ASSERT_EQ(GetFocus(), top);
  ui_input_key('A', true);
  ui_input_key('A', false);
  ui_input_key(VK_SHIFT, true);
  ui_input_key('2', true);
  ui_input_key(VK_SHIFT, false);
  ui_input_key(VK_CONTROL, true);
  ui_input_key('D', true);
  ui_input_key(VK_CONTROL, false);
  ui_input_key(VK_MENU, true);
  ui_input_key('X', true);
  ui_input_key(VK_MENU, false);
  Pump();
  std::string chars;
  for (const LoggedMessage& m : Of(WM_CHAR))
    chars += char(m.wParam);
  // A without Shift gives a lower-case a, Shift+2 gives @ and Ctrl+D gives control character 4.
  // Alt+X is absent because it arrives as WM_SYSCHAR.
  EXPECT_EQ(chars, std::string("a@\x04"));
  auto sys = Of(WM_SYSKEYDOWN);
  ASSERT_EQ(sys.size(), 2u); // Alt itself, then Alt+X
  EXPECT_EQ(sys[1].wParam, WPARAM('X'));
  EXPECT_EQ(Of(WM_SYSCHAR).size(), 1u);
  auto keyDown = Of(WM_KEYDOWN);
  ASSERT_GE(keyDown.size(), 1u);
  EXPECT_EQ(keyDown[0].wParam, WPARAM('A'));
  // Bit 30 is set when the key was already down before the message, as in auto-repeat.
  EXPECT_EQ(keyDown[0].lParam & (LPARAM(1) << 30), 0); // first press
}

TEST_F(UiTest, TypedTextBecomesCharactersOfCodePage1252)
{
  // The desktop's input: key codes for the keys, the characters as UTF-8 text after them.
  struct TextInput {
    // Text input is a mode that outlasts the calls made in it, so the destructor switches it off
    // even when a failed ASSERT leaves the test early.
    TextInput() { ui_input_set_text_input(true); }
    ~TextInput() { ui_input_set_text_input(false); }
  } on;
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  ASSERT_EQ(GetFocus(), top);
  // Sends the text between the press and the release, the order in which the desktop delivers it.
  auto press = [](int vk, const char* text) {
    ui_input_key(vk, true);
    if (text)
      ui_input_text(text);
    ui_input_key(vk, false);
  };
  press('H', "h");
  press(0, "\xC3\xA9"); // é from a key without a US code
  press('L', "l");
  press('2', "\xE2\x82\xAC");        // €, 0x80 in the code page
  press('Q', "\xD0\xB6");             // Cyrillic zhe: not in the code page, carried
  press('S', "\xF0\x9F\x98\x80");    // beyond 16 bits: carried
  press('T', "\xC3");                  // a truncated sequence: dropped
  press('U', "\xC0\xAF\xED\xA0\x80"); // overlong '/', a surrogate: dropped
  press(VK_BACK, nullptr);              // control characters come from the keys
  ui_input_key(VK_CONTROL, true);
  press('C', "c");                       // Ctrl+C: the control character, not the text
  ui_input_key(VK_MENU, true);
  press('E', "\xE2\x82\xAC");         // Ctrl+Alt (AltGr): the text
  ui_input_key(VK_CONTROL, false);
  press('X', "x");                       // Alt+X: WM_SYSCHAR from the key, not the text
  ui_input_key(VK_MENU, false);
  Pump();
  std::string chars, sysChars;
  for (const LoggedMessage& m : Log()) {
    if (m.message == WM_CHAR)
      chars += char(m.wParam);
    if (m.message == WM_SYSCHAR)
      sysChars += char(m.wParam);
  }
  // The expected form of characters outside the code page comes from the conversion's own helper,
  // so this test does not depend on how they are encoded.
  std::string carried;
  cp1252_append_carried(carried, 0x436);
  cp1252_append_carried(carried, 0x1F600);
  // In order: h, é, l and the euro sign, the two carried characters, nothing for T and U, then
  // backspace, Ctrl+C as 3 and the euro sign typed with AltGr.
  EXPECT_EQ(chars, "h\xE9l\x80" + carried + "\b\x03\x80");
  EXPECT_EQ(sysChars, "x");
  // The key messages still come from the key codes, each before its character.
  std::vector<UINT> order;
  for (const LoggedMessage& m : Log())
    if ((m.message == WM_KEYDOWN && m.wParam == 'H') || (m.message == WM_CHAR && m.wParam == 'h') ||
        (m.message == WM_KEYUP && m.wParam == 'H'))
      order.push_back(m.message);
  EXPECT_EQ(order, std::vector<UINT>({ WM_KEYDOWN, WM_CHAR, WM_KEYUP }));
}

TEST_F(UiTest, BordersHitTestAndTheCaptionDragsTheWindow)
{
  HWND framed = Make(WS_POPUP | WS_VISIBLE | WS_THICKFRAME, 100, 100, 200, 150, nullptr, "UiTestWnd",
    [](HWND h, UINT m, WPARAM, LPARAM l, LRESULT& r) {
      if (m != WM_NCHITTEST)
        return false;
      // The default answer comes first, so the sizing borders keep priority, and just a client hit
      // in the top 10 rows becomes the caption. The point arrives in screen coordinates and has to
      // be converted before its y is compared. With a border of 4, (200, 106) is client row 2 and
      // drags, while (200, 101) is still the top border.
      r = DefWindowProcA(h, m, 0, l);
      POINT p { GET_X_LPARAM(l), GET_Y_LPARAM(l) };
      ScreenToClient(h, &p);
      if (r == HTCLIENT && p.y < 10)
        r = HTCAPTION; // a skinned top strip drags the window
      return true;
    });
  struct Case {
    POINT pt;
    LRESULT hit;
  };
  const Case cases[] = { { { 101, 200 }, HTLEFT }, { { 298, 200 }, HTRIGHT }, { { 200, 101 }, HTTOP },
    { { 101, 101 }, HTTOPLEFT }, { { 298, 248 }, HTBOTTOMRIGHT }, { { 200, 200 }, HTCLIENT }, { { 200, 106 }, HTCAPTION },
    { { 50, 50 }, HTNOWHERE } };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageA(framed, WM_NCHITTEST, 0, MAKELPARAM(WORD(c.pt.x), WORD(c.pt.y))), c.hit) << c.pt.x << "," << c.pt.y;
  RECT client;
  GetClientRect(framed, &client);
  // 200 wide less a sizing border of 4 on each side.
  EXPECT_EQ(client.right, 192);

  ui_input_mouse_button(UiMouseButton::Left, true, { 200, 106 });
  Pump(); // WM_NCLBUTTONDOWN with HTCAPTION starts the move
  ui_input_mouse_move({ 230, 126 });
  ui_input_mouse_button(UiMouseButton::Left, false, { 230, 126 });
  Pump();
  RECT r;
  GetWindowRect(framed, &r);
  // The window moves by as much as the pointer: 230 - 200 = 30 across and 126 - 106 = 20 down,
  // with its size unchanged.
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 200);
}

TEST_F(UiTest, TheDesktopsFrameKeepsTheWindowsSizeLimits)
{
  // At least 150 x 100, at most 400 pixels wide and 100 high.
  auto limits = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
    if (m != WM_GETMINMAXINFO)
      return false;
    MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(l);
    info->ptMinTrackSize = { 150, 100 };
    info->ptMaxTrackSize = { 400, 100 };
    return true;
  };
  // Both windows answer with the same limits and differ just in the sizing border, which decides
  // whether the limits are applied to the desktop's rectangle.
  HWND sizable = Make(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 100, 100, 200, 100, nullptr, "UiTestWnd", limits);
  HWND fixed = Make(WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 200, 100, nullptr, "UiTestWnd", limits);
  const struct {
    HWND hwnd;
    // The edge that moved gives way and the opposite one stays. For { 280, 100, 300, 200 } the
    // width of 20 is raised to 150 and the left edge moved, so left becomes 300 - 150 = 150. When
    // all edges move, the top left corner is kept.
    RECT desktop; // from 100, 100, 300, 200
    RECT result;
  } cases[] = {
    { sizable, { 100, 100, 360, 200 }, { 100, 100, 360, 200 } }, // wider, in range
    { sizable, { 100, 100, 360, 260 }, { 100, 100, 360, 200 } }, // taller: the top stays
    { sizable, { 100, 100, 120, 200 }, { 100, 100, 250, 200 } }, // the right edge too far in
    { sizable, { 280, 100, 300, 200 }, { 150, 100, 300, 200 } }, // the left edge: the right stays
    { sizable, { 100, 40, 300, 200 }, { 100, 100, 300, 200 } },  // the top edge: the bottom stays
    { sizable, { 0, 0, 900, 900 }, { 0, 0, 400, 100 } },
    { fixed, { 0, 0, 900, 900 }, { 0, 0, 900, 900 } }, // no sizing border: as the desktop says
  };
  for (const auto& c : cases) {
    // Every case has to start from the same rectangle, since which edge moved depends on where the
    // window was before.
    SetWindowPos(c.hwnd, nullptr, 100, 100, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    ui_input_native_rect(c.hwnd, c.desktop);
    RECT r;
    GetWindowRect(c.hwnd, &r);
    EXPECT_EQ(r.left, c.result.left) << c.desktop.left << "," << c.desktop.top << "," << c.desktop.right << "," << c.desktop.bottom;
    EXPECT_EQ(r.top, c.result.top) << c.desktop.left << "," << c.desktop.top << "," << c.desktop.right << "," << c.desktop.bottom;
    EXPECT_EQ(r.right, c.result.right) << c.desktop.left << "," << c.desktop.top << "," << c.desktop.right << "," << c.desktop.bottom;
    EXPECT_EQ(r.bottom, c.result.bottom) << c.desktop.left << "," << c.desktop.top << "," << c.desktop.right << "," << c.desktop.bottom;
  }
}

TEST_F(UiTest, MonitorsWorkAreasAndDisplayModes)
{
  UiMonitor left, right;
  left.rect = { 0, 0, 1920, 1080 };
  left.work = { 0, 0, 1920, 1040 };
  left.primary = true;
  left.device = "\\\\.\\DISPLAY1";
  right.rect = { 1920, 0, 3200, 1024 };
  right.work = right.rect;
  right.device = "\\\\.\\DISPLAY2";
  m_backend->SetMonitors({ left, right });
  std::vector<RECT> seen;
  // A callback passed as a plain function pointer cannot capture, so the vector travels through
  // the LPARAM. Returning TRUE continues the enumeration.
  EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR m, HDC, LPRECT, LPARAM data) {
    MONITORINFO mi;
    GetMonitorInfoA(m, &mi);
    reinterpret_cast<std::vector<RECT>*>(data)->push_back(mi.rcWork);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bottom, 1040);
  EXPECT_EQ(seen[1].left, 1920);
  // The virtual screen spans both monitors, from 0 to 3200, while the work area queried below is
  // the primary monitor's alone.
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 1040);
  HWND w = Make(WS_POPUP, 2500, 10, 100, 100);
  MONITORINFOEXA mi;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_STREQ(mi.szDevice, "\\\\.\\DISPLAY2");
  EXPECT_EQ(MonitorFromPoint({ -500, -500 }, MONITOR_DEFAULTTONULL), nullptr);

  DEVMODEA mode;
  // dmFields says which members of the mode are meaningful; here width and height.
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = 800;
  mode.dmPelsHeight = 600;
  EXPECT_EQ(ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  mode.dmPelsWidth = 801;
  // A width of 801 is not an offered mode, so the change is refused. Passing no mode at all then
  // restores the desktop's own, 1920 wide.
  EXPECT_EQ(ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_BADMODE);
  EXPECT_EQ(ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  m_backend->SetMonitors({ left });
}

TEST_F(UiTest, CursorShowCountAndPosition)
{
  // ShowCursor returns the new value of a counter that starts at 0, and the cursor shows while it
  // is 0 or more. Two hides therefore need two shows: at -1 it is still hidden.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_FALSE(m_backend->CursorVisible());
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_FALSE(m_backend->CursorVisible());
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_TRUE(m_backend->CursorVisible());
  SetCursorPos(33, 44);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 33);
  EXPECT_EQ(p.y, 44);
}

} // namespace
