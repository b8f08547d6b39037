// The playback window, headless on the virtual clock: its template, the slider following the
// position notices and seeking when moved, the controls following the transport state, held
// Back and Forward, the size rules under the desktop's resizing, and its life with the
// visualisation window (ShowPlaybackWindow).
// NZQ_SCREENSHOT_DIR=<folder> also writes the composed window there as PPM pictures.

#include "beamscape/dialogs/CBeamscapePlaybackDlg.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace {

using Dlg = CBeamscapePlaybackDlg;

// Every transport command as a line of text.
class RecordingTransport : public LBeamscapePlaybackCallback {
public:
  bool SeekFraction(float fraction) override
  {
    seeks.push_back(fraction);
    return Log("seek");
  }
  bool Play() override { return Log("play"); }
  bool Pause() override { return Log("pause"); }
  bool TogglePlayPause() override { return Log("toggle"); }
  bool Stop() override { return Log("stop"); }
  bool StepBack() override { return Log("back"); }
  bool StepForward() override { return Log("forward"); }
  bool PreviousFile() override { return Log("prev"); }
  bool NextFile() override { return Log("next"); }
  bool ToggleMute() override { return Log("mute"); }

  int Count(const std::string& what) const { return int(std::count(calls.begin(), calls.end(), what)); }
  void Reset()
  {
    calls.clear();
    seeks.clear();
  }

  std::vector<std::string> calls;
  std::vector<float> seeks;

private:
  bool Log(const char* what)
  {
    calls.emplace_back(what);
    return true;
  }
};

RECT RectIn(HWND window, HWND client)
{
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

POINT CentreOf(HWND window)
{
  RECT r;
  GetWindowRect(window, &r);
  return { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
}

// Lets time pass in steps shorter than the window's timer, so that no tick of it is merged with
// the next.
void PassMsInSteps(int ms)
{
  for (int passed = 0; passed + 50 <= ms; passed += 50)
    PassMs(50);
}

// The virtual clock for a test, whatever the tests before it left; the mode found is restored.
class VirtualClockScope {
public:
  VirtualClockScope() : m_wasVirtual(clock_is_virtual())
  {
    if (!m_wasVirtual)
      clock_set_virtual(clock_now_us());
  }
  ~VirtualClockScope()
  {
    if (!m_wasVirtual)
      clock_set_real();
  }
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;

private:
  bool m_wasVirtual;
};

void Click(HWND control)
{
  const POINT p = CentreOf(control);
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  ui_input_mouse_button(UiMouseButton::Left, false, p);
  PumpMessages();
}

void Screenshot(HWND hwnd, const char* name)
{
  const char* dir = std::getenv("NZQ_SCREENSHOT_DIR");
  if (!dir)
    return;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(hwnd, px, w, h));
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (std::uint32_t p : px) {
    const char rgb[3] = { char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF) };
    out.write(rgb, 3);
  }
}

class CBeamscapePlaybackDlgTest : public testing::Test {
protected:
  void SetUp() override
  {
    ui_input_reset();
    ASSERT_TRUE(m_dlg.Create(Dlg::kTemplateId, &m_parent));
    m_dlg.playback = &m_transport;
  }
  void TearDown() override
  {
    ui_input_reset();
    PumpMessages();
  }

  // Shows the window where the tests' pointer can reach it.
  void Show()
  {
    m_dlg.SetWindowPos(&CWnd::wndTop, 300, 700, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    PumpMessages();
  }
  HWND Item(int id) const { return GetDlgItem(m_dlg.m_hWnd, id); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  int SliderPos() const { return int(SendMessageA(Item(Dlg::kSliderId), TBM_GETPOS, 0, 0)); }
  RECT DialogUnits(int x, int y, int cx, int cy) const
  {
    RECT r { x, y, x + cx, y + cy };
    MapDialogRect(m_dlg.m_hWnd, &r);
    return r;
  }

  VirtualClockScope m_clock;
  ParentWindow m_parent;
  RecordingTransport m_transport;
  Dlg m_dlg;
};

TEST_F(CBeamscapePlaybackDlgTest, TheTemplateMakesAHiddenSizableWindowWithSevenControls)
{
  const HWND dlg = m_dlg.m_hWnd;
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(m_dlg.GetWindowText(), "Beamscape");
  const DWORD style = m_dlg.GetStyle();
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), DWORD(WS_POPUP | WS_CAPTION | WS_THICKFRAME));
  EXPECT_EQ(style & WS_SYSMENU, 0u);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), m_parent.m_hWnd);
  const RECT size = DialogUnits(0, 0, 236, 47);
  RECT client;
  m_dlg.GetClientRect(&client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);
  EXPECT_STREQ(Dlg::Template().fontFace, "MS Sans Serif");
  EXPECT_EQ(Dlg::Template().fontPoints, 8);

  struct Control {
    const char* cls;
    int id;
    const char* text;
    RECT units; // x, y, width, height
  };
  const Control expected[] = {
    { "msctls_trackbar32", 2261, "", { 6, 5, 224, 16 } },
    { "Button", 2264, "Play", { 5, 25, 25, 15 } },
    { "Button", 2265, "Stop", { 35, 25, 25, 15 } },
    { "Button", 2268, "Back", { 80, 25, 30, 15 } },
    { "Button", 2269, "Forward", { 115, 25, 30, 15 } },
    { "Button", 2266, "Prev", { 165, 25, 30, 15 } },
    { "Button", 2267, "Next", { 200, 25, 30, 15 } },
  };
  std::size_t i = 0;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i) {
    ASSERT_LT(i, std::size(expected));
    const Control& e = expected[i];
    char cls[32] = {}, text[32] = {};
    GetClassNameA(c, cls, int(sizeof cls));
    GetWindowTextA(c, text, int(sizeof text));
    EXPECT_STREQ(cls, e.cls) << i;
    EXPECT_EQ(GetDlgCtrlID(c), e.id) << i;
    EXPECT_STREQ(text, e.text) << i;
    const DWORD s = DWORD(GetWindowLongPtrA(c, GWL_STYLE));
    if (e.id == Dlg::kSliderId) {
      EXPECT_EQ(s & (TBS_VERT | TBS_NOTICKS), DWORD(TBS_NOTICKS));
    } else {
      EXPECT_EQ(s & BS_TYPEMASK, DWORD(BS_PUSHBUTTON)) << i;
    }
    // Until the first state notice every control is as the template has it: enabled.
    EXPECT_TRUE(IsWindowEnabled(c)) << i;
    EXPECT_NE(s & WS_VISIBLE, 0u) << i;
    const RECT want = DialogUnits(e.units.left, e.units.top, e.units.right, e.units.bottom);
    const RECT got = RectIn(c, dlg);
    EXPECT_EQ(got.left, want.left) << i;
    EXPECT_EQ(got.top, want.top) << i;
    EXPECT_EQ(got.right, want.right) << i;
    EXPECT_EQ(got.bottom, want.bottom) << i;
  }
  EXPECT_EQ(i, std::size(expected));

  EXPECT_EQ(m_dlg.slider.GetRangeMin(), 0);
  EXPECT_EQ(m_dlg.slider.GetRangeMax(), 1024);
  EXPECT_EQ(SliderPos(), 0);
  // The icon is the program's icon 2199 at both sizes, or none while the program has none.
  const LRESULT icon = reinterpret_cast<LRESULT>(LoadIconA(nullptr, MAKEINTRESOURCEA(2199)));
  EXPECT_EQ(SendMessageA(dlg, WM_GETICON, ICON_BIG, 0), icon);
  EXPECT_EQ(SendMessageA(dlg, WM_GETICON, ICON_SMALL, 0), icon);

  // The size it was made with is the smallest it may have and its only height.
  RECT window;
  m_dlg.GetWindowRect(&window);
  MINMAXINFO limits;
  limits.ptMinTrackSize = { 10, 10 };
  limits.ptMaxTrackSize = { 3000, 3000 };
  m_dlg.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, window.right - window.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, window.bottom - window.top);
  EXPECT_EQ(limits.ptMaxTrackSize.y, window.bottom - window.top);
  EXPECT_EQ(limits.ptMaxTrackSize.x, 3000);

  Show();
  Screenshot(dlg, "playback_initial");
}

TEST_F(CBeamscapePlaybackDlgTest, PositionNoticesMoveTheSliderToTheNearestStepInRange)
{
  const struct {
    float position;
    int value;
  } cases[] = {
    { 0.5f, 512 },
    { 0.9996f, 1024 },
    { -0.25f, 0 },
    { 1.5f, 1024 },
    { 0.25f, 256 },
    { 0.0004f, 0 },
    { 0.0005f, 1 },
    { 1e30f, 1024 },
    { -1e30f, 0 },
    { std::numeric_limits<float>::quiet_NaN(), 0 },
    { std::numeric_limits<float>::infinity(), 1024 },
  };
  for (const auto& c : cases) {
    m_dlg.OnStatusPosition(c.position, 1.0f);
    EXPECT_EQ(SliderPos(), c.value) << c.position;
    EXPECT_EQ(m_dlg.sliderValue, c.value) << c.position;
  }
  EXPECT_TRUE(m_transport.calls.empty()); // notices never seek
}

TEST_F(CBeamscapePlaybackDlgTest, ARepeatedFractionLeavesTheSliderButAfterTheUserMovedItTheNextNoticeSetsIt)
{
  Show();
  m_dlg.OnStatusPosition(0.5f, 1.0f);
  ASSERT_EQ(SliderPos(), 512);
  // Someone else moves the thumb: the same fraction again does not touch it, nor does a new
  // fraction that rounds to the value already set.
  m_dlg.slider.SetPos(700);
  m_dlg.OnStatusPosition(0.5f, 1.0f);
  EXPECT_EQ(SliderPos(), 700);
  m_dlg.OnStatusPosition(0.5002f, 1.0f);
  EXPECT_EQ(SliderPos(), 700);

  // The user drags the thumb: every notification seeks, at the thumb's position each time.
  RECT thumb;
  m_dlg.slider.GetThumbRect(&thumb);
  POINT p { (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2 };
  m_dlg.slider.ClientToScreen(&p);
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  PumpMessages();
  for (int step = 0; step < 3; ++step) {
    p.x += 20;
    ui_input_mouse_move(p);
    PumpMessages();
  }
  ui_input_mouse_button(UiMouseButton::Left, false, p);
  PumpMessages();
  const int dragged = SliderPos();
  EXPECT_GT(dragged, 700);
  // Three moves, then the thumb's position and the end of the drag.
  ASSERT_EQ(m_transport.seeks.size(), 5u);
  EXPECT_LT(m_transport.seeks[0], m_transport.seeks[1]);
  EXPECT_LT(m_transport.seeks[1], m_transport.seeks[2]);
  EXPECT_FLOAT_EQ(m_transport.seeks.back(), float(dragged) / 1024.0f);
  EXPECT_FLOAT_EQ(m_transport.seeks[3], float(dragged) / 1024.0f);
  EXPECT_EQ(m_dlg.lastFraction, -1.0f);
  EXPECT_EQ(m_dlg.sliderValue, -2);

  // The next notice sets the slider even to the fraction it had before the drag.
  m_dlg.OnStatusPosition(0.5f, 1.0f);
  EXPECT_EQ(SliderPos(), 512);
  // A key on the slider seeks as well.
  m_transport.Reset();
  ui_input_key(VK_RIGHT, true);
  ui_input_key(VK_RIGHT, false);
  PumpMessages();
  EXPECT_EQ(SliderPos(), 513);
  ASSERT_FALSE(m_transport.seeks.empty());
  EXPECT_FLOAT_EQ(m_transport.seeks.front(), 513.0f / 1024.0f);
  m_dlg.OnStatusPosition(0.5f, 1.0f);
  EXPECT_EQ(SliderPos(), 512);

  // Without a transport the slider moves but nothing seeks and the marks stay.
  m_dlg.playback = nullptr;
  m_transport.Reset();
  ui_input_key(VK_RIGHT, true);
  ui_input_key(VK_RIGHT, false);
  PumpMessages();
  EXPECT_EQ(SliderPos(), 513);
  EXPECT_TRUE(m_transport.calls.empty());
  EXPECT_EQ(m_dlg.sliderValue, 512);
}

TEST_F(CBeamscapePlaybackDlgTest, TheControlsFollowTheTransportState)
{
  const int ids[] = { Dlg::kPlayId, Dlg::kStopId, Dlg::kBackId, Dlg::kForwardId, Dlg::kPrevId, Dlg::kNextId, Dlg::kSliderId };
  const struct {
    int state;
    bool several;
    bool open;
    const char* enabled; // Play, Stop, Back, Forward, Prev, Next, slider
  } cases[] = {
    { 1, true, true, "0000000" },
    { 2, true, true, "1000000" }, // paused at the start: no Prev and Next however many entries
    { 3, true, true, "0111111" },
    { 4, true, true, "1111111" },
    { 3, false, true, "0111001" },
    { 4, true, false, "1100110" },
    { 3, false, false, "0100000" },
    { 2, false, false, "1000000" },
  };
  for (const auto& c : cases) {
    m_dlg.OnStatusPosition(0.75f, 1.0f);
    m_dlg.OnStatusState(c.state, c.several, c.open);
    std::string got;
    for (int id : ids)
      got += Enabled(id) ? '1' : '0';
    EXPECT_EQ(got, c.enabled) << "state " << c.state << " several " << c.several << " open " << c.open;
    // Without a show, and paused at its start, the slider stands at the start.
    EXPECT_EQ(SliderPos(), c.state <= 2 ? 0 : 768) << c.state;
    EXPECT_EQ(m_dlg.state, c.state);
  }

  // The same three values again change nothing; another state is only kept.
  m_dlg.OnStatusState(4, true, true);
  EnableWindow(Item(Dlg::kStopId), FALSE);
  m_dlg.OnStatusState(4, true, true);
  EXPECT_FALSE(Enabled(Dlg::kStopId));
  m_dlg.OnStatusState(7, false, false);
  EXPECT_EQ(m_dlg.state, 7);
  EXPECT_FALSE(Enabled(Dlg::kStopId));
  EXPECT_TRUE(Enabled(Dlg::kNextId));
}

TEST_F(CBeamscapePlaybackDlgTest, ADisabledControlHandsTheFocusOn)
{
  Show();
  m_dlg.OnStatusState(4, true, true);
  Click(Item(Dlg::kPlayId));
  ASSERT_EQ(GetFocus(), Item(Dlg::kPlayId));
  m_dlg.OnStatusState(3, true, true); // playing: Play goes grey
  EXPECT_FALSE(Enabled(Dlg::kPlayId));
  EXPECT_EQ(GetFocus(), Item(Dlg::kStopId));
  m_dlg.OnStatusPosition(0.3f, 1.0f);
  Screenshot(m_dlg.m_hWnd, "playback_playing");
  m_transport.Reset();
  ui_input_key(VK_SPACE, true);
  ui_input_key(VK_SPACE, false);
  PumpMessages();
  EXPECT_EQ(m_transport.calls, (std::vector<std::string> { "stop" }));
}

TEST_F(CBeamscapePlaybackDlgTest, ButtonsDriveTheTransportOnlyWhileOneIsSet)
{
  Show();
  const struct {
    int id;
    const char* call;
  } buttons[] = {
    { Dlg::kPlayId, "play" }, { Dlg::kStopId, "stop" }, { Dlg::kBackId, "back" },
    { Dlg::kForwardId, "forward" }, { Dlg::kPrevId, "prev" }, { Dlg::kNextId, "next" },
  };
  for (const auto& b : buttons) {
    m_transport.Reset();
    Click(Item(b.id));
    EXPECT_EQ(m_transport.calls, (std::vector<std::string> { b.call })) << b.call;
  }
  m_dlg.playback = nullptr;
  m_transport.Reset();
  for (const auto& b : buttons)
    Click(Item(b.id));
  EXPECT_TRUE(m_transport.calls.empty());
}

TEST_F(CBeamscapePlaybackDlgTest, HeldBackAndForwardStepEveryHundredMillisecondsAndOnceOnRelease)
{
  Show();
  const struct {
    int id;
    const char* call;
    int heldMs;
    int steps; // while held, then one more on release
  } cases[] = {
    { Dlg::kForwardId, "forward", 1000, 10 },
    { Dlg::kBackId, "back", 300, 3 },
  };
  for (const auto& c : cases) {
    m_transport.Reset();
    const POINT p = CentreOf(Item(c.id));
    ui_input_mouse_move(p);
    ui_input_mouse_button(UiMouseButton::Left, true, p);
    PumpMessages();
    PassMsInSteps(c.heldMs);
    EXPECT_EQ(m_transport.Count(c.call), c.steps) << c.call << " " << c.heldMs;
    ui_input_mouse_button(UiMouseButton::Left, false, p);
    PumpMessages();
    EXPECT_EQ(m_transport.Count(c.call), c.steps + 1) << c.call << " " << c.heldMs;
    EXPECT_EQ(m_transport.calls.size(), std::size_t(c.steps + 1));
    PassMsInSteps(300); // released: no more steps
    EXPECT_EQ(m_transport.calls.size(), std::size_t(c.steps + 1));
  }

  // The pointer pulled off the held button stops the stepping, and the release there is no click.
  m_transport.Reset();
  POINT p = CentreOf(Item(Dlg::kForwardId));
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  PassMsInSteps(200);
  p.y += 100;
  ui_input_mouse_move(p);
  PassMsInSteps(300);
  ui_input_mouse_button(UiMouseButton::Left, false, p);
  PumpMessages();
  EXPECT_EQ(m_transport.Count("forward"), 2);

  // Held without a transport: nothing.
  m_dlg.playback = nullptr;
  m_transport.Reset();
  p = CentreOf(Item(Dlg::kBackId));
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  PassMsInSteps(300);
  ui_input_mouse_button(UiMouseButton::Left, false, p);
  PumpMessages();
  EXPECT_TRUE(m_transport.calls.empty());
}

TEST_F(CBeamscapePlaybackDlgTest, WideningStretchesTheSliderAndMovesPrevAndNextWhileTheHeightStays)
{
  Show();
  const HWND dlg = m_dlg.m_hWnd;
  m_dlg.OnStatusPosition(0.5f, 1.0f);
  Screenshot(dlg, "playback_minimum");
  const int ids[] = { Dlg::kSliderId, Dlg::kPlayId, Dlg::kStopId, Dlg::kBackId, Dlg::kForwardId, Dlg::kPrevId, Dlg::kNextId };
  std::vector<RECT> before;
  for (int id : ids)
    before.push_back(RectIn(Item(id), dlg));
  RECT start;
  m_dlg.GetWindowRect(&start);

  // The desktop's frame pulled 40 pixels right and 30 down: only the width follows.
  ui_input_native_rect(dlg, RECT { start.left, start.top, start.right + 40, start.bottom + 30 });
  PumpMessages();
  RECT now;
  m_dlg.GetWindowRect(&now);
  EXPECT_EQ(now.right - now.left, start.right - start.left + 40);
  EXPECT_EQ(now.bottom - now.top, start.bottom - start.top);
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    const RECT r = RectIn(Item(ids[i]), dlg);
    const bool follows = ids[i] == Dlg::kPrevId || ids[i] == Dlg::kNextId;
    const bool stretches = ids[i] == Dlg::kSliderId;
    EXPECT_EQ(r.left, before[i].left + (follows ? 40 : 0)) << ids[i];
    EXPECT_EQ(r.right, before[i].right + (follows || stretches ? 40 : 0)) << ids[i];
    EXPECT_EQ(r.top, before[i].top) << ids[i];
    EXPECT_EQ(r.bottom, before[i].bottom) << ids[i];
  }
  EXPECT_EQ(SliderPos(), 512);
  Screenshot(dlg, "playback_widened");

  // Narrower than it was made, or from the left edge: back to its smallest width, the right edge
  // kept; the controls back where they began.
  ui_input_native_rect(dlg, RECT { now.left + 200, now.top - 10, now.right, now.bottom });
  PumpMessages();
  m_dlg.GetWindowRect(&now);
  EXPECT_EQ(now.right - now.left, start.right - start.left);
  EXPECT_EQ(now.bottom - now.top, start.bottom - start.top);
  EXPECT_EQ(now.right, start.right + 40);
  EXPECT_EQ(now.bottom, start.bottom);
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    const RECT r = RectIn(Item(ids[i]), dlg);
    EXPECT_EQ(r.left, before[i].left) << ids[i];
    EXPECT_EQ(r.right, before[i].right) << ids[i];
  }
}

TEST_F(CBeamscapePlaybackDlgTest, ClosingOnlyHidesTheWindow)
{
  Show();
  m_dlg.OnStatusState(3, true, true);
  m_dlg.OnStatusPosition(0.25f, 1.0f);
  const HWND dlg = m_dlg.m_hWnd;
  ui_input_native_close(dlg);
  PumpMessages();
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_EQ(m_dlg.m_hWnd, dlg);
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(SliderPos(), 256);
  EXPECT_EQ(m_dlg.state, 3);
  // Hidden, it still follows.
  m_dlg.OnStatusPosition(0.5f, 1.0f);
  EXPECT_EQ(SliderPos(), 512);
}

// ---- with the visualisation window

class PlaybackWindowTest : public testing::Test {
protected:
  void SetUp() override
  {
    ui_input_reset();
    ASSERT_NE(m_window.New<LBeamscapeDsp>(), nullptr);
  }
  void TearDown() override
  {
    pin_driver_libraries();
    m_window.Clear();
    PumpMessages();
  }
  LBeamscapeDsp& W() { return *m_window; }
  Dlg* P() { return W().playbackWindow.Data(); }

  VirtualClockScope m_clock;
  ParentWindow m_parent;
  AMem<LBeamscapeDsp> m_window;
};

TEST_F(PlaybackWindowTest, ShownOnceFollowsTheWindowAndComesBackWithItsState)
{
  EXPECT_FALSE(W().ShowPlaybackWindow()); // no window yet
  EXPECT_FALSE(W().playbackWindow);

  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  pin_driver_libraries(); // before the test ends the window and its GL context
  PumpMessages();
  RecordingStatus frame;
  W().SetStatusCallback(&frame);
  W().SetTitle("Show Player");
  ASSERT_TRUE(W().ShowPlaybackWindow());
  // The new size is still on screen (the window was just sized), so the frame timer runs and the
  // notices go out with its next tick.
  PassMs(20);
  ASSERT_NE(P(), nullptr);
  const HWND dlg = P()->m_hWnd;
  ASSERT_NE(dlg, nullptr);
  // Owned by the visualisation window's parent, driving the visualisation window, shown on top,
  // and already showing its title and state: nothing open.
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), m_parent.m_hWnd);
  EXPECT_EQ(P()->playback, static_cast<LBeamscapePlaybackCallback*>(&W()));
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(GetWindow(dlg, GW_HWNDFIRST), dlg);
  EXPECT_EQ(P()->GetWindowText(), "Show Player");
  EXPECT_EQ(P()->state, 1);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, Dlg::kPlayId)));
  // The frame heard the notices again too, after the playback window.
  const std::vector<std::string> heard = frame.Take();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "state 1"), heard.end());
  EXPECT_EQ(std::find(heard.begin(), heard.end(), "playlist -1/0 wrapped"), heard.end());

  // A show plays: the window follows the notices.
  W().currentPath = "show.nzq";
  W().fileOpen = true;
  W().positionFraction = 0.25f;
  W().AddNotices(LBeamscape::kNoticeState | LBeamscape::kNoticeTitle);
  W().UpdateTitle();
  PassMs(20);
  EXPECT_EQ(P()->state, 3);
  EXPECT_EQ(P()->slider.GetPos(), 256);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, Dlg::kForwardId)));
  EXPECT_EQ(P()->GetWindowText(), "Show Player - show.nzq");

  // Closed, it keeps following; shown again, it is the same window with that state.
  ui_input_native_close(dlg);
  PumpMessages();
  EXPECT_FALSE(IsWindowVisible(dlg));
  W().positionFraction = 0.5f;
  W().AddNotices(LBeamscape::kNoticeState);
  PassMs(20);
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "Other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  ASSERT_NE(GetWindow(dlg, GW_HWNDFIRST), dlg);
  const Dlg* first = P();
  ASSERT_TRUE(W().ShowPlaybackWindow());
  EXPECT_EQ(P(), first);
  EXPECT_EQ(P()->m_hWnd, dlg);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(GetWindow(dlg, GW_HWNDFIRST), dlg);
  EXPECT_EQ(P()->slider.GetPos(), 512);
  EXPECT_EQ(P()->state, 3);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, Dlg::kPlayId)));
  // Showing it again neither moves nor sizes it.
  RECT placed;
  GetWindowRect(dlg, &placed);
  SetWindowPos(dlg, nullptr, placed.left + 30, placed.top + 20, placed.right - placed.left + 40, placed.bottom - placed.top,
    SWP_NOZORDER);
  ASSERT_TRUE(W().ShowPlaybackWindow());
  RECT again;
  GetWindowRect(dlg, &again);
  EXPECT_EQ(again.left, placed.left + 30);
  EXPECT_EQ(again.right - again.left, placed.right - placed.left + 40);
  other.DestroyWindow();

  // A playback window whose window is gone is made anew; the visualisation window takes its
  // playback window with it.
  DestroyWindow(dlg);
  EXPECT_EQ(P()->m_hWnd, nullptr);
  W().positionFraction = 0.75f;
  W().AddNotices(LBeamscape::kNoticeState); // nobody to hear it but the frame
  PassMs(20);
  ASSERT_TRUE(W().ShowPlaybackWindow());
  PassMs(20);
  const HWND remade = P()->m_hWnd;
  ASSERT_NE(remade, nullptr);
  EXPECT_EQ(P()->slider.GetPos(), 768);
  W().SetStatusCallback(nullptr);
  m_window.Clear();
  EXPECT_FALSE(IsWindow(remade));
}

} // namespace
