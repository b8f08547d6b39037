// Mouse gestures, the wheel, the hiding of the cursor and the window's small messages, driven
// through the window layer's input as a user would, on the virtual clock.

#include <gtest/gtest.h>

#include <cmath>

#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "platform/ui/core/UiInput.h"
#include "tests/beamscape/window/BeamscapeGlTestSupport.h"
#include "tests/beamscape/window/OverlayTestSupport.h"

namespace {

// The parent sits at (100, 50) and the window fills its 640 x 480 client area.
constexpr int kOriginX = 100;
constexpr int kOriginY = 50;

class InputTest : public GlWindowTest {
protected:
  void SetUp() override
  {
    GlWindowTest::SetUp();
    ui_input_reset();
    // The wheel goes to the focus window.
    W().SetFocus();
    PumpMessages();
    ASSERT_EQ(W().clientWidth, 640);
    ASSERT_EQ(W().clientHeight, 480);
  }
  void TearDown() override
  {
    ui_input_reset();
    GlWindowTest::TearDown();
  }
  static POINT At(int x, int y) { return { kOriginX + x, kOriginY + y }; }
  void Move(int x, int y)
  {
    ui_input_mouse_move(At(x, y));
    PumpMessages();
  }
  void Button(UiMouseButton button, bool down, int x, int y)
  {
    ui_input_mouse_button(button, down, At(x, y));
    PumpMessages();
  }
  void Wheel(int delta)
  {
    ui_input_mouse_wheel(delta, At(320, 240));
    PumpMessages();
  }
  static LBeamscapePars Current()
  {
    LBeamscapePars p;
    p.ReadFromHandlers();
    return p;
  }
  static void SetGraphics(float sizeX, float sizeY, float posX, float posY)
  {
    LBeamscapePars p = Current();
    p.o_graphics_size_x = sizeX;
    p.o_graphics_size_y = sizeY;
    p.o_graphics_pos_x = posX;
    p.o_graphics_pos_y = posY;
    p.SendToHandlers(kBeamscapeMaskAll);
  }
};

TEST_F(InputTest, AQuickClickIsNoDragAndAHoldIs)
{
  SetGraphics(1, 1, 0, 0);
  Button(UiMouseButton::Left, true, 200, 200);
  PassMs(100);
  Move(215, 185); // 15 pixels within a third of a second: still a click
  Button(UiMouseButton::Left, false, 215, 185);
  PassMs(1000); // no double click with the next press
  EXPECT_EQ(Current().o_graphics_pos_x, 0.0f);
  EXPECT_EQ(Current().o_graphics_pos_y, 0.0f);
  EXPECT_FALSE(W().dragStarted);
  EXPECT_EQ(W().dragMode, 0);

  // Held longer than 333 ms, the next move drags, even by one pixel.
  Button(UiMouseButton::Left, true, 200, 200);
  PassMs(400);
  Move(201, 200);
  EXPECT_TRUE(W().dragStarted);
  EXPECT_NEAR(Current().o_graphics_pos_x, 2.0f / 640.0f, 1e-6);
  EXPECT_NE(W().paramChangeTick, 0);
  // Moves are measured from the last one.
  Move(211, 190);
  EXPECT_NEAR(Current().o_graphics_pos_x, 22.0f / 640.0f, 1e-6);
  EXPECT_NEAR(Current().o_graphics_pos_y, 20.0f / 480.0f, 1e-6);
  Button(UiMouseButton::Left, false, 211, 190);

  // The frame shows the new position beside the window size.
  ASSERT_TRUE(W().RenderFrame());
  EXPECT_STREQ(W().infoText.CStr(), "640 x 480  Pos: 0.034, 0.042");
  const Frame frame = ReadFrame(640, 480);
  WritePng("drag_overlay.actual.png", frame);
  int lit = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 240; ++x)
      lit += frame.At(x, y)[1] > 200;
  EXPECT_GT(lit, 50) << "the parameter line at the top left";
}

TEST_F(InputTest, ShiftAndCtrlMakeTheStepsFiner)
{
  struct Case {
    bool shift, ctrl;
    float factor;
  };
  for (const Case& c : { Case { true, false, 0.1f }, Case { true, true, 0.01f } }) {
    SetGraphics(1, 1, 0, 0);
    if (c.shift)
      ui_input_key(VK_SHIFT, true);
    if (c.ctrl)
      ui_input_key(VK_CONTROL, true);
    Button(UiMouseButton::Left, true, 100, 100);
    Move(200, 100);
    Button(UiMouseButton::Left, false, 200, 100);
    ui_input_reset();
    EXPECT_NEAR(Current().o_graphics_pos_x, 2.0f * 100.0f * c.factor / 640.0f, 1e-6) << c.factor;
  }
  // The middle button moves the scanner instead.
  SetGraphics(1, 1, 0, 0);
  Button(UiMouseButton::Middle, true, 100, 100);
  Move(100, 148);
  Button(UiMouseButton::Middle, false, 100, 148);
  EXPECT_NEAR(Current().o_scanner_pos_y, -2.0f * 48.0f / 480.0f, 1e-6);
  EXPECT_EQ(Current().o_graphics_pos_y, 0.0f);
}

TEST_F(InputTest, WheelScalesThePictureKeepingItsRatio)
{
  struct Case {
    float sx, sy;
    int delta;
    float ex, ey;
  };
  const Case cases[] = {
    { 1.0f, 0.5f, 120, 1.1f, 0.55f },
    { -1.0f, -1.0f, 120, -1.0f / 1.1f, -1.0f / 1.1f },
    { 2.0f, 1.0f, -120, 2.0f / 1.1f, 1.0f / 1.1f },
    { 0.005f, 0.005f, 120, 0.006f, 0.006f },   // small sizes step additively
    { 0.0f, 0.0f, 240, 0.002f, 0.002f },       // both zero: the pair grows together
    { 0.5f, 1.0f, 120, 0.55f, 1.1f },          // the larger one leads
  };
  for (const Case& c : cases) {
    SetGraphics(c.sx, c.sy, 0, 0);
    Wheel(c.delta);
    EXPECT_NEAR(Current().o_graphics_size_x, c.ex, 1e-5) << c.sx << " " << c.delta;
    EXPECT_NEAR(Current().o_graphics_size_y, c.ey, 1e-5) << c.sy << " " << c.delta;
  }
  EXPECT_NE(W().paramChangeTick, 0);
  // Outside the client area the wheel is not taken.
  SetGraphics(1, 1, 0, 0);
  EXPECT_FALSE(W().OnWheel(0, 120, kOriginX + 700, kOriginY + 10));
  EXPECT_EQ(Current().o_graphics_size_x, 1.0f);
}

TEST_F(InputTest, LeftDoubleClickRestoresThePicture)
{
  const LBeamscapePars& defaults = BeamscapeDefaultPars();
  SetGraphics(1.5f, 0.5f, 0.3f, -0.2f);
  Button(UiMouseButton::Left, true, 50, 50);
  Button(UiMouseButton::Left, false, 50, 50);
  PassMs(50);
  Button(UiMouseButton::Left, true, 50, 50);
  Button(UiMouseButton::Left, false, 50, 50);
  const LBeamscapePars now = Current();
  EXPECT_EQ(now.o_graphics_size_x, defaults.o_graphics_size_x);
  EXPECT_EQ(now.o_graphics_size_y, defaults.o_graphics_size_y);
  EXPECT_EQ(now.o_graphics_pos_x, defaults.o_graphics_pos_x);
  EXPECT_EQ(now.o_graphics_pos_y, defaults.o_graphics_pos_y);
  EXPECT_EQ(W().dragMode, 0);
}

TEST_F(InputTest, CursorHidesOnlyInFullScreenAfterTwoSeconds)
{
  W().SetFocus();
  PumpMessages();
  Move(300, 300);
  // Not full screen: never hidden.
  PassMs(3000);
  W().HideCursorWhenDue();
  EXPECT_FALSE(W().cursorHidden);

  W().fullScreen = true; // what the full-screen mode sets; the rule only asks for the flag
  W().ShowCursorForAWhile();
  PassMs(1900);
  W().HideCursorWhenDue();
  EXPECT_FALSE(W().cursorHidden);
  PassMs(150);
  W().HideCursorWhenDue();
  EXPECT_TRUE(W().cursorHidden);

  // A small drift keeps it hidden, a move of 33 pixels shows it.
  Move(310, 300);
  EXPECT_TRUE(W().cursorHidden);
  Move(343, 300);
  EXPECT_FALSE(W().cursorHidden);

  // While a guard lives (a menu, a dialog) it stays visible.
  {
    LBeamscapeCursorGuard guard(&W());
    PassMs(2500);
    W().HideCursorWhenDue();
    EXPECT_FALSE(W().cursorHidden);
  }
  W().HideCursorWhenDue(); // the guard's end restarted the two seconds
  EXPECT_FALSE(W().cursorHidden);
  PassMs(2100);
  W().HideCursorWhenDue();
  EXPECT_TRUE(W().cursorHidden);

  // Losing the focus shows it.
  m_parent.SetFocus();
  PumpMessages();
  EXPECT_FALSE(W().cursorHidden);
  W().fullScreen = false;
}

TEST_F(InputTest, CloseOnlyHidesTheWindow)
{
  ASSERT_TRUE(W().IsWindowVisible());
  W().SendMessage(WM_CLOSE);
  EXPECT_TRUE(::IsWindow(W().m_hWnd));
  EXPECT_FALSE(W().IsWindowVisible());
}

TEST_F(InputTest, TheTopBorderOfAWindowWithoutCaptionDragsIt)
{
  AMem<LBeamscape> popup;
  ASSERT_NE(popup.New<LBeamscape>(false), nullptr);
  popup->gl = &m_gl;
  ASSERT_TRUE(popup->CreateAsPopup(&m_parent, nullptr));
  PumpMessages();
  const auto hitTop = [&popup] {
    RECT r {};
    popup->GetWindowRect(&r);
    return popup->SendMessage(WM_NCHITTEST, 0, MAKELPARAM((r.left + r.right) / 2, r.top + 1));
  };
  ASSERT_TRUE(popup->ToggleCaptionFrame()); // the caption goes, the sizing border stays
  PumpMessages();
  EXPECT_EQ(hitTop(), HTCAPTION) << "the top sizing border drags the window";
  // The icon of the window, big and small.
  EXPECT_NE(popup->SendMessage(WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(popup->SendMessage(WM_GETICON, ICON_SMALL, 0), 0);
  popup.Clear();
}

} // namespace

// ---- with a show playing

#include "tests/beamscape/window/PlaybackTestSupport.h"

namespace {

using namespace playtest;

class ShowInputTest : public PlaybackTest {
protected:
  void SetUp() override
  {
    PlaybackTest::SetUp();
    ui_input_reset();
  }
  void TearDown() override
  {
    ui_input_reset();
    PlaybackTest::TearDown();
  }
  // The parent is at (100, 50) and the window fills it.
  void Mouse(UiMouseButton button, bool down, int x, int y)
  {
    ui_input_mouse_button(button, down, { ScriptedParent::kLeft + x, ScriptedParent::kTop + y });
    PumpMessages();
  }
  void Move(int x, int y)
  {
    ui_input_mouse_move({ ScriptedParent::kLeft + x, ScriptedParent::kTop + y });
    PumpMessages();
  }
  TempTree m_tree;
};

TEST_F(ShowInputTest, RightDragPausesScrubsTenMillisecondsAPixelAndResumes)
{
  const std::string path = m_tree.Path("show.nzq");
  WriteShow(path, 12 * kSecond);
  ASSERT_TRUE(W().OpenFile(path.c_str(), XAString<char>(), -1, nullptr, true));
  Frames(1000);
  ASSERT_FALSE(W().paused);
  Mouse(UiMouseButton::Right, true, 20, 20);
  Move(70, 20);
  EXPECT_TRUE(W().paused);
  const std::int64_t after = Now();
  Frames(100);
  EXPECT_EQ(Now(), after) << "paused while scrubbing";
  Move(60, 20);
  EXPECT_EQ(Now(), after - 10 * 10000);
  Mouse(UiMouseButton::Right, false, 60, 20);
  EXPECT_FALSE(W().paused) << "playback resumes when the button goes up";
  EXPECT_TRUE(W().dragStarted);
}

TEST_F(ShowInputTest, SoundLineOfTheOverlay)
{
  const std::string ogg = m_tree.Path("tone.ogg");
  const std::string path = m_tree.Path("tone.nzq");
  EncodeTone(ogg, 44100, 2, 1.0);
  WriteShow(path, kSecond, ogg);
  ASSERT_TRUE(W().OpenFile(path.c_str(), XAString<char>(), -1, nullptr, true));
  Frames(100);
  ASSERT_TRUE(W().soundDecoder.IsOpen());
  W().SetShowSoundInfo(true);
  W().displayTimecode = false;
  W().infoText.Clear();
  W().AddShowStatusTexts();
  const std::string expected =
    "44100 Stereo " + std::to_string(W().soundDecoder.GetAverageBitrate() / 1000) + " Kbit";
  EXPECT_EQ(std::string(W().infoText.CStr()), expected);
  W().displayTimecode = true;
  W().SetShowSoundInfo(false);
}

} // namespace
