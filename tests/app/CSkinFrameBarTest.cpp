// The compact playback bar of the main frame on the headless backend: its geometry, hit tests,
// the mouse driving a recording transport, the status notices it shows, what it leaves undrawn,
// and its pixels against stored images.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/framework/CClientDC.h"
#include "platform/ui/framework/CToolTipCtrl.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinMenu.h"
#include "tests/app/FrameFixture.h"
#include "tests/beamscape/window/PlaybackTestSupport.h"

#ifndef NZQ_GOLDEN_DIR
#define NZQ_GOLDEN_DIR "."
#endif

namespace {

// The transport commands the bar sends, as text; Pause and Play move the visualisation's paused
// flag as the real window would.
class RecordingTransport : public LBeamscapePlaybackCallback {
public:
  explicit RecordingTransport(LBeamscapeDsp* window) : m_window(window) {}

  bool SeekFraction(float fraction) override
  {
    seeks.push_back(fraction);
    calls.push_back("seek");
    return true;
  }
  bool Play() override
  {
    calls.push_back("play");
    m_window->paused = false;
    return true;
  }
  bool PlayAfterPress() override
  {
    calls.push_back("play after press");
    m_window->paused = false;
    return true;
  }
  bool Pause() override
  {
    calls.push_back("pause");
    m_window->paused = true;
    return true;
  }
  bool TogglePlayPause() override { return Add("play/pause"); }
  bool Stop() override { return Add("stop"); }
  bool StepBack() override { return Add("back"); }
  bool StepForward() override { return Add("forward"); }
  bool PreviousFile() override { return Add("previous"); }
  bool NextFile() override { return Add("next"); }
  bool ToggleMute() override { return Add("mute"); }

  std::vector<std::string> Take()
  {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }

  std::vector<std::string> calls;
  std::vector<float> seeks;

private:
  bool Add(const char* call)
  {
    calls.push_back(call);
    return true;
  }
  LBeamscapeDsp* m_window;
};

using Calls = std::vector<std::string>;

// Records the popup menus that open for the visualisation window and closes each at once.
struct PopupWatch {
  static inline WNDPROC s_old = nullptr;
  static inline int s_opened = 0;

  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    // The menu ends as soon as it opens: waiting for the loop to idle can take long while the
    // frame's timers keep its queue busy.
    if (message == WM_ENTERMENULOOP) {
      ++s_opened;
      EndMenu();
    }
    if (message == WM_ENTERIDLE)
      EndMenu();
    return CallWindowProcA(s_old, hwnd, message, wParam, lParam);
  }
  explicit PopupWatch(HWND window) : m_window(window)
  {
    s_opened = 0;
    s_old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~PopupWatch()
  {
    if (IsWindow(m_window))
      SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_old));
  }
  HWND m_window;
};

class SkinFrameBarTest : public FrameTest {
protected:
  // A frame whose client area is width x height, with the recording transport, the
  // visualisation's own notices handled.
  void StartWithClient(int width, int height = 300)
  {
    ASSERT_NE(Start(), nullptr);
    Pump();
    SetClientSize(width, height);
    m_transport = std::make_unique<RecordingTransport>(Visualisation());
    m_frame->SetTransport(m_transport.get());
    // The tests play the visualisation's part: its own notices (nothing open) would undo the
    // states they set.
    Visualisation()->SetStatusCallback(nullptr);
  }

  void SetClientSize(int width, int height)
  {
    const RECT w = WindowRect(m_hwnd), c = ClientRect(m_hwnd);
    m_frame->MoveWindow(w.left, w.top, width + (w.right - w.left) - c.right, height + (w.bottom - w.top) - c.bottom);
    Pump();
    ASSERT_EQ(ClientRect(m_hwnd).right, width);
    ASSERT_EQ(ClientRect(m_hwnd).bottom, height);
  }

  int W() const { return m_frame->clientWidth; }
  int H() const { return m_frame->clientHeight; }

  POINT Screen(int x, int y) const
  {
    POINT p { x, y };
    ClientToScreen(m_hwnd, &p);
    return p;
  }
  void MoveTo(int x, int y)
  {
    ui_input_mouse_move(Screen(x, y));
    Pump();
  }
  void Button(UiMouseButton button, bool down, int x, int y)
  {
    ui_input_mouse_button(button, down, Screen(x, y));
    Pump();
  }
  void Click(int x, int y, UiMouseButton button = UiMouseButton::Left)
  {
    MoveTo(x, y);
    Button(button, true, x, y);
    Button(button, false, x, y);
  }

  // The frame's client pixels, rows from..to, as composed on the screen.
  std::vector<std::uint32_t> ClientRows(int from, int to, int clientWidth = 0) const
  {
    const int columns = clientWidth ? clientWidth : W();
    std::vector<std::uint32_t> window;
    int width = 0, height = 0;
    EXPECT_TRUE(ui_compose_window(m_hwnd, window, width, height));
    const RECT w = WindowRect(m_hwnd);
    const POINT origin = Screen(0, 0);
    const int ox = origin.x - w.left, oy = origin.y - w.top;
    std::vector<std::uint32_t> rows;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < columns; ++x)
        rows.push_back(window[std::size_t(oy + y) * std::size_t(width) + std::size_t(ox + x)] | 0xFF000000u);
    return rows;
  }
  std::uint32_t ClientPixel(int x, int y) const { return ClientRows(y, y + 1)[std::size_t(x)]; }

  std::unique_ptr<RecordingTransport> m_transport;
};

TEST_F(SkinFrameBarTest, GeometryOfTrackAndThumbOnA495PixelClient)
{
  StartWithClient(495);
  // L = 407, M = 400: the press point less half the thumb, over the thumb's travel.
  EXPECT_FLOAT_EQ(m_frame->FractionAt(147, true), 0.1725f);
  EXPECT_EQ(m_frame->FractionAt(78, true), 0.0f);
  EXPECT_EQ(m_frame->FractionAt(10, true), 0.0f);
  EXPECT_EQ(m_frame->FractionAt(478, true), 1.0f);
  EXPECT_EQ(m_frame->FractionAt(900, true), 1.0f);
  EXPECT_FLOAT_EQ(m_frame->FractionAt(878, false), 2.0f) << "unclamped past the end";
  EXPECT_FLOAT_EQ(m_frame->FractionAt(38, false), -0.1f);

  CClientDC dc(m_frame);
  m_frame->DrawSeek(dc, 0.25f, 0.5f, false);
  EXPECT_EQ(m_frame->drawnFilled, 204);
  EXPECT_EQ(m_frame->drawnThumb, 100);
  EXPECT_EQ(m_frame->buttons[CSkinFrame::kButtonThumb].dx, 178);
  // Values beyond the ends stop at them.
  m_frame->DrawSeek(dc, 7.0f, -1.0f, false);
  EXPECT_EQ(m_frame->drawnFilled, 0);
  EXPECT_EQ(m_frame->drawnThumb, 400);
  m_frame->DrawSeek(dc, NAN, 1.0f, false);
  EXPECT_EQ(m_frame->drawnFilled, 407);
  EXPECT_EQ(m_frame->drawnThumb, 0);

  // A client 95 wide leaves the thumb no travel: every fraction is 0.
  SetClientSize(95, 200);
  EXPECT_EQ(m_frame->FractionAt(100, false), 0.0f);
  EXPECT_EQ(m_frame->FractionAt(60, false), 0.0f);
  // Narrower than the track's margins: nothing to draw, nothing broken.
  SetClientSize(60, 200);
  m_frame->DrawSeek(dc, 0.5f, 0.5f, true);
  EXPECT_EQ(m_frame->drawnFilled, 0);
  EXPECT_EQ(m_frame->drawnThumb, 0);
}

TEST_F(SkinFrameBarTest, HitTestsWhilePlaying)
{
  StartWithClient(495);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  m_frame->OnStatusPosition(0.0f, 1.0f);
  const int h = H(), w = W();
  struct Case {
    int x, y, hit;
  };
  const Case cases[] = {
    { 18, h - 16, CSkinFrame::kButtonStop }, // centre of Stop
    { 8, h - 26, 0 },                        // its corner, outside the ellipse
    { 27, h - 16, CSkinFrame::kButtonStop }, // its right edge on the middle row
    { 40, h - 16, CSkinFrame::kButtonPlay },
    { 62, h - 7, CSkinFrame::kButtonMute },
    { 81, h - 16, CSkinFrame::kButtonThumb }, // the thumb at the start
    { 150, h - 26, CSkinFrame::kButtonTrack },
    { 150, h - 7, CSkinFrame::kButtonTrack },
    { 150, h - 6, 0 },
    { 150, h - 27, 0 },
    { 77, h - 20, 0 },
    { w - 10, h - 20, CSkinFrame::kButtonTrack },
    { w - 9, h - 20, 0 },
    { 200, 50, 0 }, // above the bar
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_frame->HitTest(CPoint(c.x, c.y)), c.hit) << c.x << ", " << c.y;

  // Disabled buttons are not hit; a disabled thumb takes the track with it.
  m_frame->SetButtonEnabled(CSkinFrame::kButtonStop, false);
  EXPECT_EQ(m_frame->HitTest(CPoint(18, h - 16)), 0);
  m_frame->SetButtonEnabled(CSkinFrame::kButtonThumb, false);
  EXPECT_EQ(m_frame->HitTest(CPoint(81, h - 16)), 0);
  EXPECT_EQ(m_frame->HitTest(CPoint(150, h - 16)), 0);
  m_frame->SetButtonEnabled(CSkinFrame::kButtonThumb, true);

  // Nothing while the frame is disabled or the bar hidden.
  m_frame->SetEnabled(false);
  EXPECT_EQ(m_frame->HitTest(CPoint(40, h - 16)), 0);
  m_frame->SetEnabled(true);
  EXPECT_EQ(m_frame->HitTest(CPoint(40, h - 16)), CSkinFrame::kButtonPlay);
  m_frame->SetCompactBar(false);
  EXPECT_EQ(m_frame->HitTest(CPoint(40, H() - 16)), 0);
}

TEST_F(SkinFrameBarTest, APressOnTheTrackSeeksAndOnlyADragPausesAndPlaysOn)
{
  StartWithClient(495);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  Visualisation()->paused = false;
  const int y = H() - 16;

  // Pressed and released without a move, on the track, on the thumb, and twice on the track as a
  // double click: the track's place is sought once, the show never paused.
  struct Case {
    const char* what;
    int x;
    int presses;
    Calls calls;
  };
  const Case cases[] = {
    { "a click on the track", 150, 1, { "seek" } },
    { "a click on the thumb", 81, 1, {} },
    { "a double click on the track", 300, 2, { "seek" } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTo(c.x, y);
    for (int i = 0; i < c.presses; ++i) {
      Button(UiMouseButton::Left, true, c.x, y);
      EXPECT_EQ(GetCapture(), m_hwnd);
      Button(UiMouseButton::Left, false, c.x, y);
    }
    EXPECT_EQ(m_transport->Take(), c.calls);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(m_frame->pressed, 0);
    EXPECT_FALSE(Visualisation()->paused);
  }
  ASSERT_EQ(m_transport->seeks.size(), 2u);
  EXPECT_FLOAT_EQ(m_transport->seeks[0], 0.1725f);
  m_transport->seeks.clear();

  // A drag pauses at its first move along the track (one across it goes nowhere); the thumb
  // follows the pointer, past the end of the track too (the window clamps), and the release plays
  // on.
  MoveTo(150, y);
  Button(UiMouseButton::Left, true, 150, y);
  EXPECT_EQ(m_transport->Take(), (Calls { "seek" }));
  EXPECT_EQ(m_frame->pressed, CSkinFrame::kButtonThumb);
  MoveTo(150, y - 5);
  EXPECT_TRUE(m_transport->Take().empty());
  MoveTo(250, y);
  MoveTo(878, y - 40);
  ASSERT_EQ(m_transport->seeks.size(), 3u);
  EXPECT_FLOAT_EQ(m_transport->seeks[1], (247.0f - 78.0f) / 400.0f);
  EXPECT_FLOAT_EQ(m_transport->seeks[2], 0.1725f + 2.0f - 0.18f);
  EXPECT_EQ(m_transport->Take(), (Calls { "pause", "seek", "seek" }));
  Button(UiMouseButton::Left, false, 878, y - 40);
  EXPECT_EQ(m_transport->Take(), (Calls { "play after press" })) << "released: playing again, no click";
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(m_frame->pressed, 0);

  // Paused before the press: it stays paused.
  Visualisation()->paused = true;
  MoveTo(300, y);
  Button(UiMouseButton::Middle, true, 300, y);
  MoveTo(310, y);
  Button(UiMouseButton::Middle, false, 310, y);
  EXPECT_EQ(m_transport->Take(), (Calls { "seek", "seek" }));
  EXPECT_TRUE(Visualisation()->paused);

  // A drag that loses the capture ends and plays on; a press that had not moved just ends.
  for (const bool moved : { true, false }) {
    SCOPED_TRACE(moved ? "dragged" : "pressed");
    Visualisation()->paused = false;
    const int x = moved ? 200 : 260;
    MoveTo(x, y);
    Button(UiMouseButton::Left, true, x, y);
    if (moved)
      MoveTo(x + 20, y);
    EXPECT_EQ(m_transport->Take(), moved ? (Calls { "seek", "pause", "seek" }) : (Calls { "seek" }));
    SetCapture(m_frame->View().m_hWnd);
    Pump();
    EXPECT_EQ(m_transport->Take(), moved ? (Calls { "play after press" }) : (Calls {}));
    EXPECT_EQ(m_frame->pressed, 0);
    EXPECT_EQ(m_frame->heldButtons, 0);
    EXPECT_EQ(GetCapture(), m_frame->View().m_hWnd) << "the new owner keeps the capture";
    ReleaseCapture();
    Button(UiMouseButton::Left, false, x, y);
    MoveTo(x + 10, y);
    EXPECT_TRUE(m_transport->Take().empty()) << "nothing after the cancel";
  }
}

TEST_F(SkinFrameBarTest, ClicksRunTheirButtonsOnlyWhenReleasedOnThePressedOne)
{
  StartWithClient(495);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  const int y = H() - 16;
  Click(18, y);
  Click(40, y);
  Click(62, y);
  Click(62, y, UiMouseButton::Middle);
  EXPECT_EQ(m_transport->Take(), (Calls { "stop", "play/pause", "mute", "mute" }));

  // Pressed on Play, released over Stop: nothing.
  MoveTo(40, y);
  Button(UiMouseButton::Left, true, 40, y);
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonPlay);
  MoveTo(18, y);
  EXPECT_EQ(m_frame->hot, 0) << "only the pressed button lights while held";
  Button(UiMouseButton::Left, false, 18, y);
  EXPECT_TRUE(m_transport->Take().empty());
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonStop);

  // Both buttons held: the click comes with the last release.
  MoveTo(40, y);
  Button(UiMouseButton::Left, true, 40, y);
  Button(UiMouseButton::Middle, true, 40, y);
  Button(UiMouseButton::Left, false, 40, y);
  EXPECT_TRUE(m_transport->Take().empty());
  Button(UiMouseButton::Middle, false, 40, y);
  EXPECT_EQ(m_transport->Take(), (Calls { "play/pause" }));

  // A double click is two clicks.
  Click(18, y);
  Click(18, y);
  EXPECT_EQ(m_transport->Take(), (Calls { "stop", "stop" }));

  // The hovered button goes dark when the frame is disabled and when the pointer leaves.
  MoveTo(40, y);
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonPlay);
  m_frame->SetEnabled(false);
  EXPECT_EQ(m_frame->hot, 0);
  m_frame->SetEnabled(true);
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonPlay);
  ui_input_mouse_move(POINT { 1900, 1000 });
  Pump();
  EXPECT_EQ(m_frame->hot, 0);
  EXPECT_FALSE(m_frame->trackingMouse);
}

TEST_F(SkinFrameBarTest, RightButtonOnCaptionOrBarOpensTheVisualisationsMenu)
{
  StartWithClient(495);
  PopupWatch watch(Visualisation()->m_hWnd);
  // Captions of top-level windows are the desktop's: the press arrives as Windows sends it.
  const RECT w = WindowRect(m_hwnd);
  const POINT caption { (w.left + w.right) / 2, w.top - 10 };
  m_frame->PostMessage(WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(caption.x, caption.y));
  Pump();
  EXPECT_EQ(PopupWatch::s_opened, 1);
  // A click on the bar opens it with the press and again with the release.
  Click(300, H() - 16, UiMouseButton::Right);
  EXPECT_EQ(PopupWatch::s_opened, 3);

  // On the bar, during a drag: the drag ends (playing on) before the menu opens.
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  Visualisation()->paused = false;
  const int y = H() - 16;
  MoveTo(200, y);
  Button(UiMouseButton::Left, true, 200, y);
  MoveTo(220, y);
  Button(UiMouseButton::Right, true, 220, y);
  EXPECT_EQ(PopupWatch::s_opened, 4);
  EXPECT_EQ(m_transport->Take(), (Calls { "seek", "pause", "seek", "play after press" }));
  EXPECT_EQ(m_frame->heldButtons, 0);
}

TEST_F(SkinFrameBarTest, StatusNoticesSetTheButtons)
{
  StartWithClient(495);
  const int y = H() - 16;
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  m_frame->OnStatusMuted(false);
  EXPECT_EQ(m_frame->buttons[CSkinFrame::kButtonPlay].image, CSkinFrame::kButtonPause);
  EXPECT_FALSE(m_frame->buttons[CSkinFrame::kButtonStop].disabled);
  // Hovering Play shows its Pause image's tip over the button.
  MoveTo(40, y);
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonPlay);
  EXPECT_EQ(m_frame->tooltip.GetText(m_frame, CSkinFrame::kToolId), "Pause");
  TOOLINFOA info {};
  ASSERT_TRUE(m_frame->tooltip.GetToolInfo(info, m_frame, CSkinFrame::kToolId));
  EXPECT_EQ(info.rect.left, 30);
  EXPECT_EQ(info.rect.top, H() - 26);
  EXPECT_EQ(info.rect.right, 50);
  EXPECT_EQ(info.rect.bottom, H() - 6);

  m_frame->OnStatusMuted(true);
  EXPECT_EQ(m_frame->buttons[CSkinFrame::kButtonMute].image, CSkinFrame::kButtonSoundOn);
  MoveTo(62, y);
  EXPECT_EQ(m_frame->tooltip.GetText(m_frame, CSkinFrame::kToolId), "Sound On");

  // Paused later: Play's own image; the thumb follows whether a show is open.
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePausedLater, false, false);
  EXPECT_EQ(m_frame->buttons[CSkinFrame::kButtonPlay].image, 0);
  EXPECT_TRUE(m_frame->buttons[CSkinFrame::kButtonThumb].disabled);
  EXPECT_TRUE(m_frame->hasPlayed);

  // No show: Play, Stop and the thumb disabled, the track empty, and none of them can be hovered
  // or pressed.
  m_frame->OnStatusPosition(0.5f, 0.75f);
  MoveTo(40, y);
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonPlay);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStateNoShow, false, false);
  EXPECT_EQ(m_frame->hot, 0) << "the button under the pointer went dark";
  for (int index : { CSkinFrame::kButtonPlay, CSkinFrame::kButtonStop, CSkinFrame::kButtonThumb })
    EXPECT_TRUE(m_frame->buttons[std::size_t(index)].disabled) << index;
  EXPECT_EQ(m_frame->drawnFilled, 0);
  EXPECT_EQ(m_frame->drawnThumb, 0);
  for (int x : { 18, 40, 81, 200 }) {
    MoveTo(x, y);
    EXPECT_EQ(m_frame->hot, 0) << x;
    Button(UiMouseButton::Left, true, x, y);
    Button(UiMouseButton::Left, false, x, y);
  }
  EXPECT_TRUE(m_transport->Take().empty());
  MoveTo(62, y);
  EXPECT_EQ(m_frame->hot, CSkinFrame::kButtonMute) << "Mute stays enabled";

  // Paused at the start keeps the playable part and enables Play and the thumb, not Stop.
  m_frame->OnStatusPosition(0.0f, 0.5f);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePausedAtStart, true, true);
  EXPECT_FALSE(m_frame->buttons[CSkinFrame::kButtonPlay].disabled);
  EXPECT_FALSE(m_frame->buttons[CSkinFrame::kButtonThumb].disabled);
  EXPECT_TRUE(m_frame->buttons[CSkinFrame::kButtonStop].disabled);
  EXPECT_EQ(m_frame->drawnFilled, 204);
}

TEST_F(SkinFrameBarTest, PositionNoticesDrawOnlyWhenAPixelChanges)
{
  StartWithClient(495);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  m_frame->OnStatusPosition(0.25f, 0.5f);
  const int y = H() - 16;
  // Marks over the track: a redraw of the seek bar would cover them.
  const auto mark = [&] {
    CClientDC dc(m_frame);
    dc.FillSolidRect(78, H() - 26, W() - 88, 20, RGB(255, 0, 255));
  };
  const std::uint32_t magenta = 0xFFFF00FFu;
  mark();
  ASSERT_EQ(ClientPixel(300, y), magenta);
  m_frame->OnStatusPosition(0.25f, 0.5f);
  m_frame->OnStatusPosition(0.25f + 0.4f / 400.0f, 0.5f + 0.4f / 407.0f);
  EXPECT_EQ(ClientPixel(300, y), magenta) << "no pixel changed, nothing drawn";
  EXPECT_EQ(ClientPixel(180, y), magenta);
  // A pixel further: the whole track again, the thumb at 179.
  m_frame->OnStatusPosition(0.25f + 1.0f / 400.0f, 0.5f);
  EXPECT_NE(ClientPixel(300, y), magenta);
  EXPECT_NE(ClientPixel(180, y), magenta);
  EXPECT_EQ(m_frame->buttons[CSkinFrame::kButtonThumb].dx, 179);

  // Hidden, the bar draws nothing and keeps its last values.
  m_frame->SetCompactBar(false);
  m_frame->OnStatusPosition(0.75f, 1.0f);
  EXPECT_FLOAT_EQ(m_frame->position, 0.25f + 1.0f / 400.0f);
  m_frame->SetCompactBar(true);
  Pump();
  EXPECT_EQ(m_frame->drawnThumb, 101) << "shown again with its last values";
}

// ---- stored images

std::string GoldenPath(const std::string& name) { return std::string(NZQ_GOLDEN_DIR) + "/" + name + ".ppm"; }

void WritePpm(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height)
{
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (std::uint32_t p : pixels) {
    const char rgb[3] = { char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF) };
    out.write(rgb, 3);
  }
}

bool ReadPpm(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height)
{
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0 ||
      width > 4096 || height > 4096)
    return false;
  in.get();
  pixels.assign(std::size_t(width) * std::size_t(height), 0);
  for (std::uint32_t& p : pixels) {
    unsigned char rgb[3] = {};
    if (!in.read(reinterpret_cast<char*>(rgb), 3))
      return false;
    p = 0xFF000000u | (std::uint32_t(rgb[0]) << 16) | (std::uint32_t(rgb[1]) << 8) | rgb[2];
  }
  return true;
}

// NZQ_UPDATE_GOLDEN=1 writes the images (look at each before keeping it); otherwise every pixel
// must match, and a mismatch leaves the actual image in the test's output folder.
::testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<std::uint32_t>& pixels, int width, int height)
{
  if (std::getenv("NZQ_UPDATE_GOLDEN"))
    WritePpm(GoldenPath(name), pixels, width, height);
  std::vector<std::uint32_t> golden;
  int gw = 0, gh = 0;
  if (!ReadPpm(GoldenPath(name), golden, gw, gh))
    return ::testing::AssertionFailure() << "missing golden " << GoldenPath(name);
  if (gw != width || gh != height)
    return ::testing::AssertionFailure() << name << ": size " << width << "x" << height << ", golden " << gw << "x" << gh;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != golden[i]) {
      WritePpm(std::string(NZQ_TEST_OUTPUT_DIR) + "/" + name + ".actual.ppm", pixels, width, height);
      return ::testing::AssertionFailure() << name << ": pixel (" << i % std::size_t(width) << ", " << i / std::size_t(width)
                                           << ") is " << std::hex << (pixels[i] & 0xFFFFFF) << ", golden " << (golden[i] & 0xFFFFFF);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(SkinFrameBarTest, BarPixelsMatchTheStoredImages)
{
  struct Case {
    const char* name;
    int width;
    bool edge; // mode 0 with the view's client edge, else mode 2
    int state;
  };
  const Case cases[] = {
    { "bar_495_edge_no_show_muted", 495, true, LBeamscapeStatusCallback::kStateNoShow },
    { "bar_495_playing_muted", 495, false, LBeamscapeStatusCallback::kStatePlaying },
    { "bar_1024_edge_playing_muted", 1024, true, LBeamscapeStatusCallback::kStatePlaying },
    { "bar_1024_no_show_muted", 1024, false, LBeamscapeStatusCallback::kStateNoShow },
  };
  StartWithClient(495);
  for (const Case& c : cases) {
    m_frame->SetWindowMode(c.edge ? 0 : 2);
    SetClientSize(c.width, 200);
    m_frame->OnStatusState(c.state, false, c.state != LBeamscapeStatusCallback::kStateNoShow);
    m_frame->OnStatusMuted(true);
    if (c.state != LBeamscapeStatusCallback::kStateNoShow)
      m_frame->OnStatusPosition(0.25f, 0.5f);
    // Nothing hovered, and everything painted anew.
    ui_input_mouse_move(POINT { 1900, 1000 });
    m_frame->Invalidate(FALSE);
    Pump();
    const int rows = CSkinFrame::kBarHeight + (c.edge ? CSkinFrame::kBarEdgeRows : 0);
    EXPECT_TRUE(MatchesGolden(c.name, ClientRows(H() - rows, H()), W(), rows));
  }
}

// At twice the desktop's text scale the bar is the 96-dpi bar at twice the size: the view leaves
// it twice the rows, its pixels are those of the 96-dpi bar doubled, and its buttons answer where
// they are drawn.
TEST_F(SkinFrameBarTest, AtTwiceTheTextScaleTheBarIsTheUsualBarDoubled)
{
  struct ScaleGuard {
    ~ScaleGuard() { ui_set_text_scale(1.0); }
  } guard;
  StartWithClient(495);
  m_frame->SetWindowMode(2);
  SetClientSize(500, 300);
  m_frame->OnStatusState(LBeamscapeStatusCallback::kStatePlaying, false, true);
  m_frame->OnStatusPosition(0.25f, 0.5f);
  ui_input_mouse_move(POINT { 1900, 1000 });
  m_frame->Invalidate(FALSE);
  Pump();
  const int rows = CSkinFrame::kBarHeight;
  const std::vector<std::uint32_t> usual = ClientRows(300 - rows, 300);

  ui_set_text_scale(2.0);
  SetClientSize(1000, 600);
  m_frame->Invalidate(FALSE);
  Pump();
  EXPECT_EQ(ClientRect(m_frame->View().m_hWnd).bottom, 600 - 2 * rows);
  const std::vector<std::uint32_t> doubled = ClientRows(600 - 2 * rows, 600, 1000);
  int different = 0;
  for (int y = 0; y < 2 * rows; ++y)
    for (int x = 0; x < 1000; ++x)
      different += doubled[std::size_t(y) * 1000 + std::size_t(x)] != usual[std::size_t(y / 2) * 500 + std::size_t(x / 2)];
  EXPECT_EQ(different, 0);

  const int y = 600 - 2 * 16;
  Click(2 * 18, y);
  Click(2 * 40, y);
  Click(2 * 62, y);
  EXPECT_EQ(m_transport->Take(), (Calls { "stop", "play/pause", "mute" }));
  // A press on the track at the usual bar's x 147 seeks to the same place.
  Click(2 * 147, y);
  ASSERT_FALSE(m_transport->seeks.empty());
  EXPECT_NEAR(m_transport->seeks.back(), (147.0f - 3 - 78) / (500 - 88 - 7), 0.01f);
}

} // namespace

namespace {

// A show of kToneSeconds whose sound is a tone, made once per program: long enough that a busy
// machine does not reach its end while a test clicks.
constexpr int kToneSeconds = 8;

const std::string& ToneShow()
{
  static TempTree tree;
  static const std::string show = [] {
    playtest::EncodeTone(tree.Path("tone.ogg"), 44100, 2, double(kToneSeconds));
    playtest::WriteShow(tree.Path("tone.nzq"), kToneSeconds * playtest::kSecond, tree.Path("tone.ogg"));
    return tree.Path("tone.nzq");
  }();
  return show;
}

// The show's sound, 16-bit stereo frames, from its first sample to its end.
std::vector<BYTE> ToneShowSound()
{
  LQuillonStream stream;
  LOggVorbisStream decoder; // reads the stream: goes first
  std::vector<BYTE> out(std::size_t(kToneSeconds) * 176400, 0);
  if (!stream.Open(ToneShow().c_str()) || !decoder.Reopen(&stream) || !decoder.SeekPcm(0))
    return {};
  int got = 0;
  for (int n = 1; n > 0 && got < int(out.size()); got += n) {
    bool changed = false;
    n = std::max(decoder.ReadUntilChange(out.data() + got, int(out.size()) - got, changed), 0);
  }
  out.resize(std::size_t(got));
  return out;
}

// The frames of heard from at on that go on with sound from its frame from on.
std::size_t FramesAlike(const std::vector<BYTE>& heard, std::size_t at, const std::vector<BYTE>& sound, std::size_t from)
{
  std::size_t n = 0;
  while ((at + n + 1) * 4 <= heard.size() && (from + n + 1) * 4 <= sound.size() &&
         std::equal(heard.begin() + std::ptrdiff_t((at + n) * 4), heard.begin() + std::ptrdiff_t((at + n + 1) * 4),
                    sound.begin() + std::ptrdiff_t((from + n) * 4)))
    ++n;
  return n;
}

// How many silent frames heard has from at on.
std::size_t SilentFrames(const std::vector<BYTE>& heard, std::size_t at)
{
  std::size_t n = 0;
  while ((at + n + 1) * 4 <= heard.size() && std::all_of(heard.begin() + std::ptrdiff_t((at + n) * 4), heard.begin() + std::ptrdiff_t((at + n + 1) * 4), [](BYTE b) { return b == 0; }))
    ++n;
  return n;
}

// Where in sound the heard frames from at on begin, or -1: the place they go on with longest (at
// least 64 frames alike). A tone's decoded sound may repeat a short stretch elsewhere.
std::int64_t FoundAt(const std::vector<BYTE>& heard, std::size_t at, const std::vector<BYTE>& sound)
{
  std::int64_t found = -1;
  std::size_t longest = 63;
  for (std::size_t from = 0; (from + 64) * 4 <= sound.size(); ++from)
    if (const std::size_t n = FramesAlike(heard, at, sound, from); n > longest) {
      longest = n;
      found = std::int64_t(from);
    }
  return found;
}

// The bar of a frame whose visualisation plays the tone show on the test sound device, its ring
// following the clock (virtual, or real) in periods of 4096 bytes (23 ms) as SDL's does: what the
// device plays is checked frame by frame against the show's sound.
class SkinFrameBarSoundTest : public SkinFrameBarTest {
protected:
  explicit SkinFrameBarSoundTest(bool virtualClock = true) : m_clock(virtualClock) {}
  void SetUp() override
  {
    SkinFrameBarTest::SetUp();
    m_sound.SetFollowClock(true);
    m_sound.SetPeriod(4096);
    ASSERT_NE(Start(), nullptr);
    // The thumb moves a pixel in 76 ms: a press on it hits it also a frame later.
    SetClientSize(200, 300);
    ASSERT_TRUE(Visualisation()->OpenFile(ToneShow().c_str(), XAString<char>(), -1, nullptr, true));
    Run(230);
    ASSERT_NE(m_sound.LastBuffer(), nullptr);
    m_sound.LastBuffer()->KeepPlayed(true);
    m_sound.LastBuffer()->TakePlayed();
  }
  void TearDown() override
  {
    if (LTestSoundBuffer* ring = m_sound.LastBuffer())
      ring->KeepPlayed(false);
    SkinFrameBarTest::TearDown();
  }
  // Lets ms pass: frames of the virtual clock, or the message loop on the real one.
  void Run(int ms)
  {
    if (!clock_is_virtual()) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return;
    }
    for (int i = 0; i < ms / 10; ++i)
      PassMs(10);
    PassMs(ms % 10);
  }
  // The thumb's centre.
  int ThumbX() const { return m_frame->buttons[CSkinFrame::kButtonThumb].dx + CSkinFrame::kThumbWidth / 2; }
  std::vector<BYTE> Heard()
  {
    std::int64_t played = 0;
    std::int64_t written = 0;
    // The device catches up with the clock when asked where it is.
    Visualisation()->soundPlayer.GetPosition(played, written);
    return m_sound.LastBuffer()->TakePlayed();
  }

  // Presses on the thumb released after 0, 40 and 120 ms, then double clicks on the track, their
  // clicks 60 and 120 ms apart, at 4 s and at 1.6 s: what the device plays is the show's sound
  // without a silence, as it was, up to the first double click, then from each place on, once.
  void ExpectPressesHeardOnce()
  {
    const std::vector<BYTE> show = ToneShowSound();
    ASSERT_GT(show.size(), 176400u * 2);
    const int y = H() - 16;
    for (const int holdMs : { 0, 40, 120 }) {
      // The move lets the frame timer run: the thumb may have gone on meanwhile. The press comes
      // before any later tick, so it lands where the thumb is drawn now.
      MoveTo(ThumbX(), y);
      const int x = ThumbX();
      Button(UiMouseButton::Left, true, x, y);
      ASSERT_EQ(m_frame->pressed, CSkinFrame::kButtonThumb) << holdMs;
      Run(holdMs);
      Button(UiMouseButton::Left, false, x, y);
      Run(100);
    }
    std::vector<BYTE> heard = Heard();
    const std::int64_t first = FoundAt(heard, 0, show);
    ASSERT_GE(first, 0) << "the show's sound is heard";
    EXPECT_EQ(FramesAlike(heard, 0, show, std::size_t(first)) * 4, heard.size()) << "the show plays on as it was, once";

    // Double clicks at 4 s and back at 1.6 s, the clicks 60 and 120 ms apart.
    std::size_t at = heard.size() / 4;
    std::int64_t from = first + std::int64_t(at);
    const float places[] = { 0.5f, 0.2f };
    const int gaps[] = { 60, 120 };
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(gaps[i]);
      const int x = 78 + 3 + int(places[i] * float(W() - 95));
      MoveTo(x, y);
      // The clicks come as the user makes them, however long the program takes over the first.
      ui_input_mouse_button(UiMouseButton::Left, true, Screen(x, y));
      ui_input_mouse_button(UiMouseButton::Left, false, Screen(x, y));
      if (clock_is_virtual())
        clock_advance_us(std::uint64_t(gaps[i]) * 1000);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(gaps[i]));
      ui_input_mouse_button(UiMouseButton::Left, true, Screen(x, y));
      ui_input_mouse_button(UiMouseButton::Left, false, Screen(x, y));
      // The place is heard within a few seconds however busy the machine, and then for 0.3 s.
      std::size_t before = at;
      for (int waitedMs = 0; waitedMs < 5000; waitedMs += 100) {
        Run(100);
        const std::vector<BYTE> more = Heard();
        heard.insert(heard.end(), more.begin(), more.end());
        before = at + FramesAlike(heard, at, show, std::size_t(from));
        if (before + 13230 <= heard.size() / 4)
          break;
      }
      // The sound before goes on up to the place's, which follows without a silence, once.
      at = before;
      ASSERT_LT(at * 4, heard.size());
      const std::int64_t place = FoundAt(heard, at, show);
      ASSERT_GE(place, 0) << "the place's sound follows right after the sound before it; silent frames there: "
                          << SilentFrames(heard, at) << " of " << heard.size() / 4 - at;
      // Within the pixel's time the place was clicked at.
      EXPECT_NEAR(double(place) / 44100.0, kToneSeconds * places[i], 0.08);
      const std::size_t run = FramesAlike(heard, at, show, std::size_t(place));
      EXPECT_EQ(at + run, heard.size() / 4) << "the place is heard once, from its first sample on";
      at += run;
      from = place + std::int64_t(run);
    }
  }

  // Both are there before SetUp makes the frame and after TearDown has destroyed it.
  playtest::ClockModeScope m_clock;
  LTestSoundBackend m_sound;
};

class RealClockSkinFrameBarSoundTest : public SkinFrameBarSoundTest {
protected:
  RealClockSkinFrameBarSoundTest() : SkinFrameBarSoundTest(false) {}
};

} // namespace

TEST_F(SkinFrameBarSoundTest, APressOnTheThumbLeavesTheSoundAloneAndADoubleClickGoesToItsPlaceOnce)
{
  ExpectPressesHeardOnce();
}

TEST_F(RealClockSkinFrameBarSoundTest, APressOnTheThumbLeavesTheSoundAloneAndADoubleClickGoesToItsPlaceOnce)
{
  ExpectPressesHeardOnce();
}
