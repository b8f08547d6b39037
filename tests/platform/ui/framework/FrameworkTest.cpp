/*
 * Tests of the UI framework and its resource functions, run on the headless backend. The small
 * view, button, frame and app classes append a line to one shared list from their handlers, and
 * the tests compare that list with the expected sequence, so both the routing and its order are
 * checked. The fixture selects the backend, sets a virtual clock and empties input and list before
 * each test body. Registered strings and resources are not cleared between tests, so each test
 * registers resources under ids of its own. The later tests look at resource lookup, image loading
 * and drawn pixels rather than the list.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/CodePage1252.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/framework/CFrameWnd.h"
#include "platform/ui/framework/CPaintDC.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

// Tests compare the whole list, so one extra, missing or reordered entry fails them. Tests with
// several phases clear it in between.
std::vector<std::string> g_calls;

class CBaseView : public CWnd {
public:
  void OnLButtonDown(UINT flags, CPoint p)
  {
    // The point comes unpacked from lParam: MAKELPARAM(3, 4) with MK_LBUTTON (1) is recorded as
    // "base down 3,4 flags 1".
    g_calls.push_back("base down " + std::to_string(p.x) + "," + std::to_string(p.y) + " flags " + std::to_string(flags));
    CWnd::OnLButtonDown(flags, p);
  }
  void OnPaint()
  {
    // Constructing the paint DC begins the paint and validates the window. Without it the area
    // would stay invalid and WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(0, 128, 0));
    g_calls.push_back("paint");
  }
  // Doubling gives a result that cannot be mistaken for the default procedure's 0: sending 21 must
  // bring back 42.
  LRESULT OnPing(WPARAM w, LPARAM) { return LRESULT(w * 2); }
  void OnViewCommand() { g_calls.push_back("view 100"); }

protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseView, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_MESSAGE(WM_APP + 1, OnPing)
ON_COMMAND(100, OnViewCommand)
END_MESSAGE_MAP()

class CDerivedView : public CBaseView {
public:
  void OnLButtonDown(UINT flags, CPoint p)
  {
    g_calls.push_back("derived down");
    // The map search stops at the first match, which is the derived entry, so the base handler
    // runs only because of this explicit call. Recording before it puts "derived down" ahead of
    // "base down".
    CBaseView::OnLButtonDown(flags, p);
  }
  void OnKeyDown(UINT key, UINT repeat, UINT)
  {
    g_calls.push_back("key " + std::to_string(key) + " x" + std::to_string(repeat));
  }

protected:
  DECLARE_MESSAGE_MAP()
};

// The second argument links this map to the base one. WM_PAINT, WM_APP + 1 and command 100 have no
// entry here and are found by following that link.
BEGIN_MESSAGE_MAP(CDerivedView, CBaseView)
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

// A control that handles its own click notification.
class CSelfButton : public CWnd {
public:
  void OnReflectedClick() { g_calls.push_back("button handled its click"); }

protected:
  DECLARE_MESSAGE_MAP()
};

// Notification code 0 is BN_CLICKED. The click is sent to the button's parent, which offers it
// back to the button, and this entry takes it.
BEGIN_MESSAGE_MAP(CSelfButton, CWnd)
ON_CONTROL_REFLECT(0, OnReflectedClick)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
public:
  CDerivedView m_view;
  CSelfButton m_button;
  CWnd m_plain;
  int m_destroyed { 0 };

  int OnCreate(LPCREATESTRUCT cs)
  {
    // The base class goes first, and its -1 is passed on so that window creation fails before any
    // child exists.
    if (CFrameWnd::OnCreate(cs) == -1)
      return -1;
    m_view.Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, 1);
    // The parent is the view, not the frame, so this button's notifications arrive at the view. No
    // map has a command entry for id 7, so only the reflected handler can record the click.
    m_button.Create(nullptr, "button", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &m_view, 7);
    // Id 8 matches the frame's ON_BN_CLICKED entry, and a bare CWnd has no reflect entry to take
    // the click first.
    m_plain.Create(nullptr, "plain", WS_CHILD, CRect(0, 0, 5, 5), this, 8);
    // Commands sent to the frame are offered to the active view first. Without this call command
    // 100, which only the view's map handles, would go unrecorded.
    SetActiveView(&m_view);
    return 0;
  }
  void OnFrameCommand() { g_calls.push_back("frame 200"); }
  void OnUpdateFrameCommand(CCmdUI* ui) { ui->SetCheck(1); }
  void OnPlainClicked() { g_calls.push_back("frame heard plain click"); }
  BOOL PreTranslateMessage(MSG* msg) override
  {
    // TRUE ends the handling of the message before dispatch, so F5 never becomes a "key" line from
    // the view. Other messages, such as the Q key, return FALSE and go on to their window.
    if (msg->message == WM_KEYDOWN && msg->wParam == WPARAM(VK_F5)) {
      g_calls.push_back("frame ate F5");
      return TRUE;
    }
    return FALSE;
  }

protected:
  DECLARE_MESSAGE_MAP()
};

// OnCreate is not virtual here: it runs because ON_WM_CREATE lists it, so dropping that entry
// would leave the frame without its children.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(200, OnFrameCommand)
ON_UPDATE_COMMAND_UI(200, OnUpdateFrameCommand)
ON_BN_CLICKED(8, OnPlainClicked)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
  CTestApp() : CWinApp("Test App") {}
  // The same object as m_pMainWnd, with its own type. The frame is deleted along with its window,
  // so this pointer must not be used after that.
  CTestFrame* m_frame { nullptr };
  int m_idle { 0 };
  // 0 before the keys are sent, 1 once they are queued, 2 once the close is posted. It only moves
  // forward, so each step happens once.
  int m_stage { 0 };

  BOOL InitInstance() override
  {
    m_frame = new CTestFrame();
    if (!m_frame->LoadFrame(42, WS_OVERLAPPEDWINDOW)) {
      delete m_frame;
      return FALSE;
    }
    // OnIdle posts the close through this pointer, and the tests expect it to be null again once
    // the frame is gone.
    m_pMainWnd = m_frame;
    m_frame->ShowWindow(SW_SHOW);
    return TRUE;
  }
  BOOL OnIdle(LONG count) override
  {
    ++m_idle;
    // First idle time: keys arrive; the next one (the keys were handled): close.
    if (count == 0 && m_stage == 0) {
      // A count of 0 marks the start of an idle period. Later calls in the same period have a
      // higher count and skip both branches, so the close cannot be posted until the keys have
      // been pumped and a new period begins.
      m_stage = 1;
      ui_input_key(VK_F5, true);
      ui_input_key('Q', true);
    } else if (count == 0 && m_stage == 1) {
      m_stage = 2;
      // Posting, rather than sending, leaves the close to the message loop, so the frame is not
      // destroyed while this idle call is still running.
      m_pMainWnd->PostMessage(WM_CLOSE);
    }
    return CWinApp::OnIdle(count);
  }
  void OnAppCommand() { g_calls.push_back("app 300"); }

protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(300, OnAppCommand)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // headless backend.
    ASSERT_NE(ui_use_headless(), nullptr);
    clock_set_virtual(7'000'000'000ull);
    ui_input_reset();
    g_calls.clear();
    static bool registered = false;
    if (!registered) {
      registered = true;
      // The frame title takes only the part before the line break. The string loading test reads
      // the same entry, cut to "Framewo".
      ui_register_string(42, "Framework Frame\nextra");
    }
  }
  void TearDown() override { clock_set_real(); }
};

TEST_F(FrameworkTest, MessageMapsDispatchThroughTheClassChain)
{
  CDerivedView view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "v", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(view.m_hWnd), &view);
  view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  view.SendMessage(WM_KEYDOWN, 'A', 2);
  EXPECT_EQ(view.SendMessage(WM_APP + 1, 21, 0), 42);
  EXPECT_EQ(view.SendMessage(WM_APP + 2, 21, 0), 0); // not in any map: the default procedure
  // 'A' is 65. There is no "paint" line although the window is visible: painting waits for
  // UpdateWindow below.
  EXPECT_EQ(g_calls, (std::vector<std::string> { "derived down", "base down 3,4 flags 1", "key 65 x2" }));
  g_calls.clear();
  view.UpdateWindow();
  EXPECT_EQ(g_calls, (std::vector<std::string> { "paint" }));
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(view.m_hWnd, px, w, h));
  // Row 5, column 5 lies inside the 30 by 20 window. The mask drops the top byte, and green 128
  // sits in the middle byte as 0x80.
  EXPECT_EQ(px[5 * w + 5] & 0xFFFFFF, 0x008000u);
  // Kept aside because destroying the window clears m_hWnd, and the old handle is still needed to
  // ask whether it exists.
  const HWND hwnd = view.m_hWnd;
  view.DestroyWindow();
  EXPECT_EQ(view.m_hWnd, nullptr); // detached at WM_NCDESTROY
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(FrameworkTest, CommandsRouteViewFrameAppAndNotificationsReflect)
{
  CTestApp app;
  ASSERT_TRUE(app.InitInstance());
  CTestFrame* frame = app.m_frame;
  EXPECT_EQ(frame->GetWindowText(), "Framework Frame");
  // With lParam 0 these are menu-style commands, not control notifications. Ids 100, 200 and 300
  // are handled by view, frame and app in turn, while 999 has no handler and must add no line.
  for (int id : { 100, 200, 300, 999 })
    frame->SendMessage(WM_COMMAND, WPARAM(id), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string> { "view 100", "frame 200", "app 300" }));

  CCmdUI withHandler;
  withHandler.m_nID = 200;
  // TRUE asks for the item to be disabled when nothing handles its id. Id 200 has an update
  // handler, which sets the check mark and leaves the item enabled.
  withHandler.DoUpdate(frame, TRUE);
  EXPECT_EQ(withHandler.m_check, 1);
  EXPECT_TRUE(withHandler.m_enabled);
  CCmdUI without;
  without.m_nID = 999;
  without.DoUpdate(frame, TRUE);
  EXPECT_FALSE(without.m_enabled); // nothing handles 999: its menu item is greyed
  CCmdUI commandOnly;
  commandOnly.m_nID = 300;
  commandOnly.DoUpdate(frame, TRUE);
  // Id 300 has no update handler, only a command handler in the app, and that is enough to keep
  // the item enabled.
  EXPECT_TRUE(commandOnly.m_enabled);

  g_calls.clear();
  // A child's BN_CLICKED: the button that handles it keeps it; a plain child's goes to the parent.
  frame->m_view.SendMessage(WM_COMMAND, MAKEWPARAM(7, 0), reinterpret_cast<LPARAM>(frame->m_button.m_hWnd));
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(8, 0), reinterpret_cast<LPARAM>(frame->m_plain.m_hWnd));
  EXPECT_EQ(g_calls, (std::vector<std::string> { "button handled its click", "frame heard plain click" }));

  // The view fills the frame's client area.
  CRect client, view;
  frame->GetClientRect(&client);
  frame->m_view.GetWindowRect(&view);
  EXPECT_EQ(view.Width(), client.Width());
  EXPECT_EQ(view.Height(), client.Height());
  // The frame was made with new for this reason, and neither it nor its member windows may be
  // touched afterwards.
  frame->DestroyWindow(); // deletes the frame
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // Whatever the frame left in the queue is removed undispatched, so that it cannot turn up in the
  // next test's message loop.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST_F(FrameworkTest, RunPumpsIdlesPreTranslatesAndEndsWhenTheMainWindowCloses)
{
  CTestApp app;
  ASSERT_TRUE(app.InitInstance());
  // Keys go to the window with the focus. The frame still sees them first, as a parent of that
  // window, through PreTranslateMessage.
  app.m_frame->m_view.SetFocus();
  const int code = app.Run();
  EXPECT_EQ(code, 0);
  EXPECT_GE(app.m_idle, 1);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  std::vector<std::string> calls;
  // How often the view paints while the loop runs is not what is tested here, so those lines are
  // left out of the comparison.
  for (const std::string& c : g_calls)
    if (c != "paint")
      calls.push_back(c);
  EXPECT_EQ(calls, (std::vector<std::string> { "frame ate F5", "key 81 x1" }));
}

// The desktop hands arguments over as the bytes of names; the program sees them once converted to
// its code page (a name converted twice would not open), letters the code page lacks and bytes
// that are not UTF-8 carried, so that each leads back to its own file.
TEST_F(FrameworkTest, ArgumentsReachTheProgramInItsCodePage)
{
  struct CArgsApp : CWinApp {
    std::vector<std::string> args;
    std::string line;
    BOOL InitInstance() override
    {
      // The strings are copied, so the checks after AfxWinMain do not depend on how long the
      // framework keeps its argument arrays.
      for (int i = 0; i < m_argc; ++i)
        args.emplace_back(m_argv[i]);
      EXPECT_EQ(m_argv[m_argc], nullptr);
      line = m_lpCmdLine;
      // FALSE ends the program without entering the message loop, so AfxWinMain returns to the
      // test.
      return FALSE;
    }
  } app;
  char program[] = "/opt/\xc3\xa9t\xc3\xa9/nzq";
  char show[] = "/home/me/Sch\xc3\xb6ne Show.nzq";
  char cyrillic[] = "\xd0\xb6.nzq";
  char latin1[] = "caf\xe9.nzq"; // not UTF-8
  char* argv[] = { program, show, cyrillic, latin1, nullptr };
  // No app is passed in: AfxWinMain works on the CWinApp object that already exists, which is why
  // it is declared first.
  AfxWinMain(4, argv);
  std::string zhe, e;
  cp1252_append_carried(zhe, 0x436);
  // A byte that is not UTF-8 is carried as 0xDC00 plus its value, here 0xDCE9, which keeps it
  // apart from the real letter U+00E9.
  cp1252_append_carried(e, 0xDC00 + 0xE9);
  EXPECT_EQ(app.args, (std::vector<std::string> { "/opt/\xe9t\xe9/nzq", "/home/me/Sch\xf6ne Show.nzq", zhe + ".nzq",
                        "caf" + e + ".nzq" }));
  // The command line leaves out the program name and joins the rest with single spaces, without
  // quotes even around a name that contains a space.
  EXPECT_EQ(app.line, "/home/me/Sch\xf6ne Show.nzq " + zhe + ".nzq caf" + e + ".nzq");
  EXPECT_EQ(cp1252_plain(app.args[2].c_str()), "?.nzq");
}

} // namespace

namespace {

TEST_F(FrameworkTest, ResourceTablesFindEntriesByTypeAndId)
{
  // Static, because the tables are given addresses and outlive this test. Each value is
  // 0x00RRGGBB, row by row, so pixels[1] is the green read back at (1, 0).
  static const std::uint32_t pixels[4] = { 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu };
  static const UiImage bitmap { 2, 2, pixels, {} };
  static const UiDialogItem items[] = { { "Button", "OK", 1, WS_CHILD | WS_VISIBLE, 0, 5, 5, 50, 14 } };
  static const UiDialogTemplate dialog { WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 40, "About", "MS Sans Serif", 8, items, 1 };
  ASSERT_TRUE(ui_register_resource(UiResourceType::Bitmap, 501, &bitmap));
  EXPECT_FALSE(ui_register_resource(UiResourceType::Bitmap, 501, &bitmap)); // ids are unique per type
  ASSERT_TRUE(ui_register_resource(UiResourceType::Dialog, 501, &dialog));
  ASSERT_TRUE(ui_register_resource(UiResourceType::Icon, 502, &bitmap));
  EXPECT_EQ(ui_find_dialog(501)->items[0].id, 1);
  EXPECT_EQ(ui_find_dialog(502), nullptr);

  HBITMAP hb = LoadBitmapA(nullptr, MAKEINTRESOURCE(501));
  ASSERT_NE(hb, nullptr);
  BITMAP bm;
  ASSERT_EQ(GetObjectA(hb, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmWidth, 2);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hb);
  EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 255, 0));
  // A bitmap must not be selected into a DC when it is deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(hb);
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCE(599)), nullptr);
  EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCE(502)), nullptr);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(599)), nullptr);

  char text[8];
  // Eight bytes hold seven characters and the terminator, and the result counts only the
  // characters.
  EXPECT_EQ(LoadStringA(nullptr, 42, text, int(sizeof(text))), 7); // cut to the buffer
  EXPECT_STREQ(text, "Framewo");
  EXPECT_EQ(LoadStringA(nullptr, 4242, text, int(sizeof(text))), 0);
  // A missing id also empties the buffer, so the earlier "Framewo" does not linger.
  EXPECT_STREQ(text, "");
}

TEST_F(FrameworkTest, LoadImageGivesSectionsOfBitmapsAndIconsAtASize)
{
  // Rows top-down in the table: red above blue.
  static const std::uint32_t pixels[4] = { 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu };
  static const UiImage picture { 2, 2, pixels, {} };
  ASSERT_TRUE(ui_register_resource(UiResourceType::Bitmap, 511, &picture));
  ASSERT_TRUE(ui_register_resource(UiResourceType::Icon, 512, &picture));

  // A section: 32-bit, bottom-up as bitmap resources are, its bits reachable through GetObject.
  HBITMAP section = static_cast<HBITMAP>(LoadImageA(nullptr, MAKEINTRESOURCEA(511), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(section, nullptr);
  BITMAP bm;
  ASSERT_EQ(GetObjectA(section, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  ASSERT_NE(bm.bmBits, nullptr);
  const auto* bits = static_cast<const std::uint8_t*>(bm.bmBits);
  // Bytes are stored blue, green, red, so offset 0 is blue and offset 2, used one row further on,
  // is red.
  EXPECT_EQ(bits[0], 0xFF); // the stored first row is the picture's last: blue
  EXPECT_EQ(bits[bm.bmWidthBytes + 2], 0xFF); // then red
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0)); // drawn the right way up
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255));
  SelectObject(dc, old);
  DeleteObject(section);
  // Without the flag: a plain bitmap, no bits to reach.
  HBITMAP plain = static_cast<HBITMAP>(LoadImageA(nullptr, MAKEINTRESOURCEA(511), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(GetObjectA(plain, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmBits, nullptr);
  DeleteObject(plain);

  // Icons are drawn at the size they were loaded at: 16, the system's 32, or their own 2.
  struct Case {
    int cx;
    UINT flags;
    int drawn;
  };
  const Case cases[] = { { 16, 0, 16 }, { 0, LR_DEFAULTSIZE, 32 }, { 0, 0, 2 }, { 32, 0, 32 } };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx);
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(512), IMAGE_ICON, c.cx, c.cx, c.flags));
    ASSERT_NE(icon, nullptr);
    // At 40 by 40 the canvas is larger than the largest icon, so the pixel just past the icon can
    // be read too. Green occurs nowhere in the picture.
    HBITMAP canvas = CreateBitmap(40, 40, 1, 32, nullptr);
    old = SelectObject(dc, canvas);
    dc.FillSolidRect(0, 0, 40, 40, RGB(0, 255, 0));
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
    // The picture's lower half is blue, so the icon's last diagonal pixel is blue and the next one
    // is still background. For size 16 these are (15, 15) and (16, 16).
    EXPECT_EQ(dc.GetPixel(c.drawn - 1, c.drawn - 1), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(c.drawn, c.drawn), RGB(0, 255, 0));
    SelectObject(dc, old);
    DeleteObject(canvas);
  }
  EXPECT_NE(LoadImageA(nullptr, MAKEINTRESOURCEA(32515), IMAGE_ICON, 16, 16, 0), nullptr); // a system icon
  EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(599), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(599), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, "spot.bmp", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(511), IMAGE_CURSOR, 0, 0, 0), nullptr);
}

TEST_F(FrameworkTest, TemplateBitmapStaticLoadsItsBitmapAndTakesItsSize)
{
  static std::uint32_t pixels[6 * 4];
  for (std::uint32_t& p : pixels)
    p = 0x0000C000u; // green
  static const UiImage bitmap { 6, 4, pixels, {} };
  ASSERT_TRUE(ui_register_resource(UiResourceType::Bitmap, 503, &bitmap));
  // The text "#503" names bitmap 503 by number. The three items cover a static that shrinks to its
  // bitmap, one that centres it, and one whose bitmap does not exist.
  static const UiDialogItem items[] = {
    { "Static", "#503", 7, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 2, 2, 40, 30 },
    { "Static", "#503", 8, WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, 0, 50, 2, 40, 30 },
    { "Static", "#599", 9, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 2, 40, 40, 20 },
  };
  static const UiDialogTemplate dialog { WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 70, "Bitmaps", "MS Sans Serif", 8, items, 3 };
  HWND dlg = CreateDialogIndirectParamA(nullptr, &dialog, nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);

  HWND sized = GetDlgItem(dlg, 7);
  EXPECT_NE(SendMessageA(sized, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  RECT r;
  GetClientRect(sized, &r);
  EXPECT_EQ(r.right, 6);
  EXPECT_EQ(r.bottom, 4);
  GetClientRect(GetDlgItem(dlg, 8), &r); // a centring static keeps its own size
  // The template's size is in dialog units, whose pixel size depends on the font, so only "wider
  // than the bitmap" is checked.
  EXPECT_GT(r.right, 6);
  EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 9), STM_GETIMAGE, IMAGE_BITMAP, 0), 0); // no such bitmap

  MSG msg;
  // The limit of 50 ends the loop even if paint messages keep being produced.
  for (int i = 0; i < 50 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    DispatchMessageA(&msg);
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(dlg, px, w, h));
  POINT p { 1, 1 };
  MapWindowPoints(sized, dlg, &p, 1);
  RECT wr;
  GetWindowRect(dlg, &wr);
  POINT origin {};
  ClientToScreen(dlg, &origin);
  // The composed image starts at the window's outer corner, while p is relative to the client
  // area. Adding the distance between the two origins accounts for any border and caption.
  const int x = p.x + (origin.x - wr.left), y = p.y + (origin.y - wr.top);
  ASSERT_LT(std::size_t(y) * std::size_t(w) + std::size_t(x), px.size());
  EXPECT_EQ(px[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFFu, 0x00C000u);
  DestroyWindow(dlg);
}

} // namespace
