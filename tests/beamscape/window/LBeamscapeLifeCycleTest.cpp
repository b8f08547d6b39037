// The visualisation window's object, window and GL context: creation as a child, full screen and
// back, display modes, recreation, and the failures of pixel format and context.

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/core/MessageBox.h"
#include "system/modules/LMutex.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"
#include "values/messages/LValueTransactionManager.h"

namespace {

// RECT has no comparison of its own. All four edges must match exactly, with no tolerance for a
// pixel.
bool SameRect(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

// GetWindowRect gives screen coordinates, which are turned into the parent's client coordinates to
// compare with the rectangle passed at creation. The window must have a parent, so this is for
// child windows only.
RECT RectInParent(const CWnd& window)
{
  RECT r;
  window.GetWindowRect(&r);
  window.GetParent()->ScreenToClient(&r);
  return r;
}

RECT MonitorRect()
{
  MONITORINFO mi;
  GetMonitorInfoA(MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &mi);
  // The full monitor area, not the work area, because a full-screen window covers the taskbar too.
  return mi.rcMonitor;
}

// Counts the hooks the creation runs.
class CountingBeamscape : public LBeamscapeDsp {
public:
  // Counts first and then passes the base class's result on, so creation goes on or fails as it
  // would without the counter.
  bool OnGlReady() override
  {
    ++glReadyCalls;
    return LBeamscapeDsp::OnGlReady();
  }
  void OnGlRelease() override { ++glReleaseCalls; }
  // The object outlives its windows, so the counts add up over recreations: a second creation
  // brings this to 2.
  int glReadyCalls { 0 };
  int glReleaseCalls { 0 };
};

class LBeamscapeLifeCycleTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Taking the log empties it, so the check in TearDown sees only boxes from this test.
    message_box_take_log();
    ASSERT_NE(m_parent.m_hWnd, nullptr);
    // Only the object is made here; creating the window is what the tests are about, so each does
    // it itself.
    ASSERT_NE(m_window.New<CountingBeamscape>(), nullptr);
  }
  void TearDown() override
  {
    pin_driver_libraries();
    // A count of 0 cancels failures that were ordered but not used up, which would otherwise hit
    // the next test's creation.
    gl_fail_next_calls(GlFailingCall::ChoosePixelFormat, 0);
    gl_fail_next_calls(GlFailingCall::SetPixelFormat, 0);
    gl_fail_next_calls(GlFailingCall::CreateContext, 0);
    // Must come before the mode check: it is the closing of the window that brings the 1920-wide
    // mode back.
    m_window.Clear();
    EXPECT_EQ(EnumDisplayMode().dmPelsWidth, 1920u) << "the display mode outlived the window";
    // Catches boxes nobody expected; a test that does expect one takes it from the log before it
    // ends.
    EXPECT_TRUE(message_box_take_log().empty());
  }
  static DEVMODEA EnumDisplayMode()
  {
    DEVMODEA mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
  }
  CountingBeamscape& W() { return *m_window; }

  ParentWindow m_parent;
  AMem<CountingBeamscape> m_window;
};

// Looks at bare objects without any window, so these are the values that the first creation starts
// from.
TEST(LBeamscapeObject, KindsAndInitialState)
{
  LBeamscape player(false);
  LBeamscapeDsp live;
  EXPECT_FALSE(player.dspSupport);
  EXPECT_TRUE(live.dspSupport);
  EXPECT_FALSE(player.IsLive());
  EXPECT_TRUE(live.IsLive());
  EXPECT_FALSE(player.IsAnimating());
  EXPECT_FALSE(live.IsAnimating());

  EXPECT_EQ(live.timerId, 0u);
  // Index 0 is a real entry, so -1 stands for none.
  EXPECT_EQ(live.currentEntry, -1);
  EXPECT_EQ(live.currentDataSize, -1);
  EXPECT_FALSE(live.playClock.IsSet());
  EXPECT_FALSE(live.soundClock.IsSet());
  EXPECT_EQ(live.aviFrameRate, 25.0f);
  EXPECT_TRUE(live.aviSoundFormat.IsNull());
  EXPECT_GE(live.playlist.GetCapacity(), 0);
  // 320 x 240 with its corner at (64, 64): the place a popup gets when no rectangle is given, as
  // the popup test below confirms.
  EXPECT_TRUE(SameRect(live.windowedRect, RECT { 64, 64, 384, 304 }));
  for (const LBeamscape::Texture& t : live.textures) {
    EXPECT_EQ(t.target, GLenum(GL_TEXTURE_2D));
    EXPECT_FALSE(t.valid);
  }
  EXPECT_TRUE(live.displayInfos && live.displayParamInfo && live.displayTimecode && live.displayLaserFps);
  EXPECT_FALSE(live.displayDspTimecode || live.displayPcFps);
  EXPECT_FALSE(live.busy || live.fullScreen || live.registered || live.glReady || live.inTimer);
  EXPECT_EQ(live.m_hWnd, nullptr);
}

TEST_F(LBeamscapeLifeCycleTest, ChildFillsItsParentWithAContextAndIsKeptWhenAskedAgain)
{
  W().SetTitle("Nzq Creator");
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  EXPECT_EQ(W().GetCreateFailure(), nullptr);
  EXPECT_TRUE(W().registered);
  EXPECT_TRUE(W().glReady);
  EXPECT_EQ(W().glReadyCalls, 1);
  EXPECT_NE(W().glContext, nullptr);
  EXPECT_TRUE(W().IsWindowVisible());
  EXPECT_TRUE(W().GetStyle() & WS_CHILD);
  // With CS_OWNDC the window keeps one device context for its whole life, and with it the pixel
  // format and the GL context's drawing target.
  EXPECT_TRUE(GetClassLongPtrA(W().m_hWnd, GCL_STYLE) & CS_OWNDC);
  EXPECT_EQ(W().GetWindowText(), "Nzq Creator"); // no listener: the window shows the title
  RECT client;
  m_parent.GetClientRect(&client);
  EXPECT_TRUE(SameRect(RectInParent(W()), client));
  EXPECT_TRUE(SameRect(W().windowedRect, client));
  EXPECT_EQ(W().parentWhenChild, &m_parent);
  EXPECT_EQ(W().clientWidth, 640);
  EXPECT_EQ(W().clientHeight, 480);
  // sharedHwnd is read under SysLock throughout, and the lock is held no longer than the
  // comparison.
  SysLock.Lock();
  EXPECT_EQ(W().sharedHwnd, W().m_hWnd);
  SysLock.Unlock();
  EXPECT_STRNE(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), "");

  // Asked again without a rectangle: the same window and context, only raised.
  const HWND hwnd = W().m_hWnd;
  const HGLRC context = W().glContext;
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  EXPECT_EQ(W().m_hWnd, hwnd);
  EXPECT_EQ(W().glContext, context);
  EXPECT_EQ(W().glReadyCalls, 1);

  // With a rectangle it is made anew there.
  const RECT half { 0, 0, 320, 240 };
  // A rectangle forces a new window even under the same parent; passing none is the request to
  // keep what is there.
  ASSERT_TRUE(W().CreateAsChild(&m_parent, &half));
  EXPECT_NE(W().m_hWnd, hwnd);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(W().glReadyCalls, 2);
  // The first window's context was released and the second's is still in use, so releases trail
  // the ready calls by one.
  EXPECT_EQ(W().glReleaseCalls, 1);
  EXPECT_TRUE(SameRect(RectInParent(W()), half));

  W().DestroyWindow();
  // The object stays usable after its window is gone, so it must not hold on to handles that are
  // no longer valid.
  EXPECT_EQ(W().glContext, nullptr);
  EXPECT_EQ(W().dc, nullptr);
  EXPECT_FALSE(W().glReady);
  SysLock.Lock();
  EXPECT_EQ(W().sharedHwnd, nullptr);
  SysLock.Unlock();
}

TEST_F(LBeamscapeLifeCycleTest, FullScreenTwiceReturnsToTheSameParentAndRectangle)
{
  // Away from the origin and smaller than the parent, so a return that merely filled the parent
  // would be noticed.
  const RECT place { 10, 20, 330, 260 };
  ASSERT_TRUE(W().CreateAsChild(&m_parent, &place));
  const int changes = TestBackend()->modeChanges;

  ASSERT_TRUE(W().ToggleFullScreen());
  EXPECT_TRUE(W().fullScreen);
  // A child would be clipped to its parent, so covering the monitor takes a top-level window,
  // which is made anew with its own context.
  EXPECT_FALSE(W().GetStyle() & WS_CHILD);
  RECT r;
  W().GetWindowRect(&r);
  EXPECT_TRUE(SameRect(r, MonitorRect()));
  EXPECT_NE(W().glContext, nullptr);
  EXPECT_TRUE(W().SetFullScreen(true)); // already there: nothing to do
  // One call for the child and one for the full-screen window; the repeated request added none.
  EXPECT_EQ(W().glReadyCalls, 2);

  ASSERT_TRUE(W().ToggleFullScreen());
  EXPECT_FALSE(W().fullScreen);
  EXPECT_TRUE(W().GetStyle() & WS_CHILD);
  EXPECT_EQ(W().GetParent(), &m_parent);
  EXPECT_TRUE(SameRect(RectInParent(W()), place));
  EXPECT_EQ(TestBackend()->modeChanges, changes); // no size asked: the monitor keeps its mode
}

TEST_F(LBeamscapeLifeCycleTest, DisplayModeChangesOnlyForAnotherSizeAndIsRestoredOnClose)
{
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  const int changes = TestBackend()->modeChanges;

  // The monitor's own size: no mode change.
  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 1920, 1080));
  // Asking for the size the monitor already has leaves nothing to restore later, so the flag stays
  // false.
  EXPECT_FALSE(W().displayModeChanged);
  EXPECT_EQ(TestBackend()->modeChanges, changes);
  // The same request again only raises the window.
  const HWND hwnd = W().m_hWnd;
  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 1920, 1080));
  EXPECT_EQ(W().m_hWnd, hwnd);

  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 1024, 768));
  EXPECT_TRUE(W().displayModeChanged);
  EXPECT_EQ(EnumDisplayMode().dmPelsWidth, 1024u);
  EXPECT_EQ(EnumDisplayMode().dmPelsHeight, 768u);
  RECT r;
  W().GetWindowRect(&r);
  EXPECT_TRUE(SameRect(r, RECT { 0, 0, 1024, 768 }));
  EXPECT_EQ(W().clientWidth, 1024);
  EXPECT_EQ(W().fullScreenWidth, 1024);
  EXPECT_EQ(W().fullScreenHeight, 768);

  // A size the monitor does not offer keeps its mode and covers it.
  W().DestroyWindow();
  // Destroying the window already restores the mode, while the object lives on for the next
  // creation.
  EXPECT_EQ(EnumDisplayMode().dmPelsWidth, 1920u);
  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 1000, 700));
  // No 1000 x 700 mode exists here, so the request falls back to the current mode and the window
  // takes the monitor's full rectangle instead of the size asked for.
  EXPECT_FALSE(W().displayModeChanged);
  W().GetWindowRect(&r);
  EXPECT_TRUE(SameRect(r, MonitorRect()));

  // Closing after a change restores the mode (checked in TearDown).
  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 800, 600));
  EXPECT_EQ(EnumDisplayMode().dmPelsWidth, 800u);
}

TEST_F(LBeamscapeLifeCycleTest, HidingAFullScreenWindowReturnsToTheWindow)
{
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 1024, 768));
  // For a full-screen window hiding means leaving full screen: afterwards it is a visible child
  // again, although SW_HIDE was asked for.
  W().ShowWindow(SW_HIDE);
  EXPECT_FALSE(W().fullScreen);
  EXPECT_FALSE(W().displayModeChanged);
  EXPECT_EQ(EnumDisplayMode().dmPelsWidth, 1920u);
  EXPECT_TRUE(W().GetStyle() & WS_CHILD);
  EXPECT_TRUE(W().IsWindowVisible());
  EXPECT_EQ(W().GetParent(), &m_parent);
}

TEST_F(LBeamscapeLifeCycleTest, RecreationKeepsStylesPlaceAndFullScreenState)
{
  const RECT place { 5, 6, 205, 156 };
  ASSERT_TRUE(W().CreateAsChild(&m_parent, &place));
  const HWND first = W().m_hWnd;
  // A new handle at the same place, whereas CreateAsChild without a rectangle would have kept the
  // old window.
  ASSERT_TRUE(W().RecreateGlWindow());
  EXPECT_NE(W().m_hWnd, first);
  EXPECT_TRUE(SameRect(RectInParent(W()), place));
  EXPECT_EQ(W().glReadyCalls, 2);

  ASSERT_TRUE(W().CreateFullScreen(&m_parent, 1024, 768));
  ASSERT_TRUE(W().RecreateGlWindow());
  EXPECT_TRUE(W().fullScreen);
  EXPECT_TRUE(W().displayModeChanged);
  // The child's rectangle has to survive two full-screen creations in a row; storing the
  // full-screen rectangle as the windowed one during recreation would lose it.
  ASSERT_TRUE(W().SetFullScreen(false));
  EXPECT_TRUE(SameRect(RectInParent(W()), place));
}

TEST_F(LBeamscapeLifeCycleTest, PopupHasTheDefaultClientAreaAndFramedStyle)
{
  ASSERT_TRUE(W().CreateAsPopup(&m_parent, nullptr));
  // Masked and compared with the whole style, so every bit of it must be set while others are
  // allowed.
  EXPECT_EQ(W().GetStyle() & LBeamscape::kPopupStyle, LBeamscape::kPopupStyle);
  RECT client;
  W().GetClientRect(&client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
  POINT origin {};
  // The client area's corner, not the frame's, lands on (64, 64); the frame lies outside the
  // rectangle.
  W().ClientToScreen(&origin);
  EXPECT_EQ(origin.x, 64);
  EXPECT_EQ(origin.y, 64);
  // Without a remembered parent, leaving full screen makes a popup again and not a child.
  EXPECT_EQ(W().parentWhenChild, nullptr);

  // Full screen and back lands on the same popup rectangle.
  RECT before;
  W().GetWindowRect(&before);
  ASSERT_TRUE(W().ToggleFullScreen());
  ASSERT_TRUE(W().ToggleFullScreen());
  RECT after;
  W().GetWindowRect(&after);
  EXPECT_TRUE(SameRect(before, after));
  EXPECT_FALSE(W().GetStyle() & WS_CHILD);
}

TEST_F(LBeamscapeLifeCycleTest, PixelFormatIsTriedElevenTimesBeforeCreationFailsQuietly)
{
  // Ten failures leave the eleventh attempt to succeed; eleven, as ordered further down, use up
  // every attempt.
  gl_fail_next_calls(GlFailingCall::ChoosePixelFormat, 10);
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  EXPECT_NE(W().glContext, nullptr);

  gl_fail_next_calls(GlFailingCall::ChoosePixelFormat, 11);
  // Given so that the window from the first half is replaced; without it that window would be kept
  // and no pixel format chosen.
  const RECT place { 0, 0, 100, 100 };
  EXPECT_FALSE(W().CreateAsChild(&m_parent, &place));
  EXPECT_EQ(W().m_hWnd, nullptr);
  EXPECT_EQ(W().glContext, nullptr);
  // The quiet failure leaves its reason here, and the caller has to ask for it since no box
  // appears.
  EXPECT_NE(W().GetCreateFailure(), nullptr);
  SysLock.Lock();
  EXPECT_EQ(W().sharedHwnd, nullptr);
  SysLock.Unlock();
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(LBeamscapeLifeCycleTest, ContextFailureFailsQuietlyAndRecoversOnTheNextCreation)
{
  // One failure is enough: unlike the choice of a pixel format, making the context is not repeated
  // within a creation.
  gl_fail_next_calls(GlFailingCall::CreateContext, 1);
  EXPECT_FALSE(W().CreateAsChild(&m_parent, nullptr));
  EXPECT_EQ(W().m_hWnd, nullptr);
  EXPECT_EQ(W().glReadyCalls, 0);
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  // A successful creation clears the reason left by the failed one.
  EXPECT_EQ(W().GetCreateFailure(), nullptr);
}

TEST_F(LBeamscapeLifeCycleTest, SetPixelFormatFailureIsReportedInABox)
{
  // Answers the box in advance, so the creation does not wait for a user.
  message_box_preset_answers({ IDOK });
  gl_fail_next_calls(GlFailingCall::SetPixelFormat, 1);
  EXPECT_FALSE(W().CreateAsChild(&m_parent, nullptr));
  EXPECT_EQ(W().m_hWnd, nullptr);
  // Also empties the log, which TearDown requires.
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unexpected OpenGL failure! (471)");
  EXPECT_EQ(boxes[0].caption, "Beamscape");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
}

TEST(LBeamscapePixelFormat, GenericSearchPrefersThirtyTwoBitsThenTheSmallestBuffers)
{
  ParentWindow parent;
  HDC dc = GetDC(parent.m_hWnd);
  PIXELFORMATDESCRIPTOR request;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_GENERIC_FORMAT;
  request.cColorBits = 32;
  const int found = LBeamscape::FindGenericPixelFormat(dc, request);
  ASSERT_GT(found, 0);
  PIXELFORMATDESCRIPTOR d;
  ASSERT_GT(DescribePixelFormat(dc, found, sizeof(d), &d), 0);
  EXPECT_EQ(d.dwFlags & request.dwFlags, request.dwFlags);
  EXPECT_EQ(d.cColorBits, 32);
  // No other qualifying format has smaller buffers.
  const int count = DescribePixelFormat(dc, 1, sizeof(d), &d);
  const auto bits = [](const PIXELFORMATDESCRIPTOR& f) { return f.cColorBits + f.cAlphaBits + f.cAccumBits + f.cDepthBits + f.cStencilBits; };
  PIXELFORMATDESCRIPTOR best;
  DescribePixelFormat(dc, found, sizeof(best), &best);
  // Pixel format indices start at 1 and include the count itself.
  for (int i = 1; i <= count; ++i) {
    DescribePixelFormat(dc, i, sizeof(d), &d);
    if ((d.dwFlags & request.dwFlags) == request.dwFlags && i != found) {
      // Equal sizes are allowed, since several formats may share the smallest sum.
      EXPECT_GE(bits(d), bits(best)) << "format " << i;
    }
  }
  // A depth buffer asked for rules out the formats without one; a flag no format has finds none.
  request.cDepthBits = 24;
  const int withDepth = LBeamscape::FindGenericPixelFormat(dc, request);
  ASSERT_GT(withDepth, 0);
  DescribePixelFormat(dc, withDepth, sizeof(d), &d);
  EXPECT_GE(d.cDepthBits, 24);
  request.dwFlags |= PFD_STEREO;
  // Zero is never a valid index, so it can stand for no match.
  EXPECT_EQ(LBeamscape::FindGenericPixelFormat(dc, request), 0);
  ReleaseDC(parent.m_hWnd, dc);
}

TEST_F(LBeamscapeLifeCycleTest, GenericRendererTakesPolygonSmoothingOffInTheSameTransaction)
{
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  LBeamscapePars start;
  start.ReadFromHandlers();
  // Both values are set outright, so that the next change really switches the generic renderer on
  // while smoothing is on.
  start.o_force_generic_opengl = false;
  start.o_polygon_smooth = true;
  start.SendToHandlers(kBeamscapeMaskAll);

  // Switching the generic renderer on.
  LBeamscapePars change(start);
  change.o_force_generic_opengl = true;
  change.SendToHandlers(kBeamscapeMaskAll);
  LBeamscapePars now;
  now.ReadFromHandlers();
  EXPECT_TRUE(now.o_force_generic_opengl);
  // The change still carried smoothing as true; it was turned off while the new values were being
  // applied, not by the sender.
  EXPECT_FALSE(now.o_polygon_smooth);

  // Once it is on, polygon smoothing may be switched on again.
  change = now;
  change.o_polygon_smooth = true;
  change.SendToHandlers(kBeamscapeMaskAll);
  now.ReadFromHandlers();
  EXPECT_TRUE(now.o_polygon_smooth);
  // Adding a value to a running transaction must not leave it open, or later changes would be
  // caught up in it.
  EXPECT_EQ(GetValueTransactionManager()->GetState(), LValueTransactionState::Idle);

  // The handlers outlive the window and this fixture does not restore them itself.
  const LBeamscapePars builtIn;
  builtIn.SendToHandlers(kBeamscapeMaskAll);
}

} // namespace
