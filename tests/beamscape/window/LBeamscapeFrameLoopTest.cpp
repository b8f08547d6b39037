// The frame loop of the visualisation window on the virtual clock: when the 10 ms timer runs,
// what a tick does, re-entry through a nested message pump, the status notices and the title.

#include <functional>

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "platform/ui/core/UiCompose.h"
#include "system/modules/SysTime.h"
#include "tests/beamscape/window/BeamscapeGlTestSupport.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace {

// Counts ticks and scenes; can pump messages from inside a frame once.
class FrameBeamscape : public LBeamscapeDsp {
public:
  void Tick() override
  {
    ++ticks;
    LBeamscapeDsp::Tick();
  }
  void DrawScene() override
  {
    ++scenes;
    LBeamscapeDsp::DrawScene();
    if (pumpInsideNextFrame) {
      pumpInsideNextFrame = false;
      PassMs(10); // a timer message falls due while this frame is being drawn
    }
  }
  int ticks { 0 };
  int scenes { 0 };
  bool pumpInsideNextFrame { false };
};

class LBeamscapeFrameLoopTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(m_window.New<FrameBeamscape>(), nullptr);
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    pin_driver_libraries();
    PumpMessages();
    PassMs(20); // the tick counter is past 0
    // The new window's size is shown for a second after its creation; let that display end.
    for (int i = 0; i < 3; ++i)
      PassMs(600);
    W().pars.ReadFromHandlers();
  }
  void TearDown() override
  {
    W().SetStatusCallback(nullptr);
    m_window.Clear();
  }
  FrameBeamscape& W() { return *m_window; }
  bool TimerRuns() { return W().timerId != 0; }

  ParentWindow m_parent;
  AMem<FrameBeamscape> m_window;
};

TEST_F(LBeamscapeFrameLoopTest, FirstPaintPresentsTheClearedFrame)
{
  EXPECT_TRUE(W().frameRendered);
  EXPECT_GE(W().scenes, 1);
  EXPECT_FALSE(TimerRuns()); // nothing animates
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(m_parent.m_hWnd, px, w, h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int notBlack = 0;
  for (std::uint32_t p : px)
    if (p & 0xFFFFFFu)
      ++notBlack;
  EXPECT_EQ(notBlack, 0);
}

TEST_F(LBeamscapeFrameLoopTest, TimerRunsExactlyWhileSomethingAnimates)
{
  struct Case {
    const char* what;
    std::function<void(FrameBeamscape&)> set;
    bool timer;
  };
  const Case cases[] = {
    { "nothing", [](FrameBeamscape&) {}, false },
    { "fog forced at 0.001", [](FrameBeamscape& b) { b.pars.o_fog_force = 1; b.pars.o_fog_intensity = 0.001f; }, false },
    { "fog forced at 0.0011", [](FrameBeamscape& b) { b.pars.o_fog_force = 1; b.pars.o_fog_intensity = 0.0011f; }, true },
    { "fog by the beam sets", [](FrameBeamscape& b) { b.pars.o_fog_force = 2; b.pars.o_fog_intensity = 0.5f; }, false },
    { "live view", [](FrameBeamscape& b) { b.pars.o_draw_from_dsp = true; }, true },
    { "parameter change shown", [](FrameBeamscape& b) { b.paramChangeTick = std::int32_t(GetSysTicks()); }, true },
    { "parameter change, overlay off",
      [](FrameBeamscape& b) {
        b.paramChangeTick = std::int32_t(GetSysTicks());
        b.displayInfos = false;
      },
      false },
    { "show open", [](FrameBeamscape& b) { b.currentPath = "show.nzq"; }, true },
    { "show open, writing AVI",
      [](FrameBeamscape& b) {
        b.currentPath = "show.nzq";
        b.writingAvi = true;
      },
      false },
    { "show open, textures building",
      [](FrameBeamscape& b) {
        b.currentPath = "show.nzq";
        b.textureBuildActive = true;
      },
      false },
    { "show open, rendering held",
      [](FrameBeamscape& b) {
        b.currentPath = "show.nzq";
        b.renderHeld = true;
      },
      false },
    { "show open, window hidden",
      [](FrameBeamscape& b) {
        b.currentPath = "show.nzq";
        b.ShowWindow(SW_HIDE);
      },
      false },
  };
  const LBeamscapePars base = W().pars;
  for (const Case& c : cases) {
    c.set(W());
    W().RenderAndSchedule();
    EXPECT_EQ(TimerRuns(), c.timer) << c.what;
    // Back to nothing: the next scheduling stops a running timer.
    W().pars = base;
    W().currentPath.Clear();
    W().paramChangeTick = 0;
    W().displayInfos = true;
    W().writingAvi = W().textureBuildActive = W().renderHeld = false;
    W().ShowWindow(SW_SHOW);
    W().RenderAndSchedule();
    EXPECT_FALSE(TimerRuns()) << c.what;
  }
}

TEST_F(LBeamscapeFrameLoopTest, TicksRepaintAndAParameterDisplayEndsAfterAHundredTicks)
{
  W().paramChangeTick = std::int32_t(GetSysTicks());
  ASSERT_NE(W().paramChangeTick, 0);
  W().RenderAndSchedule();
  ASSERT_TRUE(TimerRuns());
  const int ticks = W().ticks;
  PassMs(10);
  EXPECT_EQ(W().ticks, ticks + 1);
  PassMs(990); // exactly 100 ticks after the change
  EXPECT_NE(W().paramChangeTick, 0);
  EXPECT_TRUE(TimerRuns());
  PassMs(10);
  EXPECT_EQ(W().paramChangeTick, 0);
  EXPECT_FALSE(TimerRuns());
  const int stopped = W().ticks;
  PassMs(100);
  EXPECT_EQ(W().ticks, stopped); // no timer: no frames
}

TEST_F(LBeamscapeFrameLoopTest, ATimerMessageInsideAFrameDoesNothing)
{
  W().currentPath = "show.nzq";
  W().RenderAndSchedule();
  ASSERT_TRUE(TimerRuns());
  const int ticks = W().ticks;
  W().pumpInsideNextFrame = true;
  PassMs(10);
  EXPECT_FALSE(W().pumpInsideNextFrame);
  EXPECT_EQ(W().ticks, ticks + 1);
  EXPECT_FALSE(W().inTimer);
  PassMs(10); // the timer goes on afterwards
  EXPECT_EQ(W().ticks, ticks + 2);
}

TEST_F(LBeamscapeFrameLoopTest, NoticesWaitForTheTickWhileTheTimerRunsAndGoAtOnceWithout)
{
  RecordingStatus status;
  W().SetTitle("Beamscape Test");
  EXPECT_EQ(W().GetWindowText(), "Beamscape Test"); // no listener yet: the window shows it

  // Attaching marks every notice; with no timer they arrive at once. Nothing open: state 1 and
  // no position.
  W().SetStatusCallback(&status);
  EXPECT_EQ(status.Take(), (std::vector<std::string> { "title Beamscape Test", "unmuted", "playlist -1/0", "state 1" }));

  W().currentPath = "show.nzq";
  W().RenderAndSchedule();
  ASSERT_TRUE(TimerRuns());
  W().AddNotices(LBeamscape::kNoticeState);
  W().AddNotices(LBeamscape::kNoticeMute);
  W().AddNotices(LBeamscape::kNoticePlaylistWrapped);
  W().AddNotices(LBeamscape::kNoticeTitle);
  W().AddNotices(LBeamscape::kNoticeState);
  EXPECT_TRUE(status.calls.empty());
  PassMs(10);
  EXPECT_EQ(status.Take(), (std::vector<std::string> { "title Beamscape Test", "unmuted", "playlist -1/0 wrapped", "state 3",
                             "position 0.000000 0.000000" }));
  // Every frame reports the state and the position, once.
  PassMs(10);
  EXPECT_EQ(status.Take(), (std::vector<std::string> { "state 3", "position 0.000000 0.000000" }));

  // The show goes: the tick that stops the timer flushes what is pending.
  W().currentPath.Clear();
  W().AddNotices(LBeamscape::kNoticeState);
  PassMs(10);
  EXPECT_FALSE(TimerRuns());
  EXPECT_EQ(status.Take(), (std::vector<std::string> { "state 1" }));
  W().AddNotices(LBeamscape::kNoticeMute);
  EXPECT_EQ(status.Take(), (std::vector<std::string> { "unmuted" }));
}

TEST_F(LBeamscapeFrameLoopTest, PausedStatesTellTheStartFromLater)
{
  RecordingStatus status;
  W().SetStatusCallback(&status);
  W().currentPath = "show.nzq";
  W().paused = true;
  W().playClock.Set(W().stream.StartTime(), 0, 0);
  status.Take();
  W().NotifyState();
  W().playClock.Set(W().stream.StartTime() + 40000, 0, 0);
  W().fileOpen = true;
  W().NotifyState();
  const std::vector<std::string> calls = status.Take();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "state 2");
  EXPECT_EQ(calls[2], "state 4 open");
  W().currentPath.Clear();
}

TEST_F(LBeamscapeFrameLoopTest, TitleNamesTheShowAndItsPlaceInThePlaylist)
{
  struct Case {
    const char* base;
    const char* path;
    int count;
    int entry;
    const char* title;
  };
  const Case cases[] = {
    { "Nzq Creator", "C:\\Shows\\Laser One.nzq", 5, 2, "Nzq Creator - Laser One.nzq (3 of 5)" },
    { "", "C:\\Shows\\Laser One.nzq", 5, 2, "Laser One.nzq (3 of 5)" },
    { "Nzq Creator", "/home/show/a.b.nzq", 1, 0, "Nzq Creator - a.b.nzq" },
    { "Nzq Creator", "", 0, -1, "Nzq Creator" },
  };
  for (const Case& c : cases) {
    W().playlist.SetSize(c.count);
    W().currentEntry = c.entry;
    W().currentPath = c.path;
    W().SetTitle(c.base);
    EXPECT_STREQ(W().title.CStr(), c.title);
    EXPECT_EQ(W().GetWindowText(), c.title);
  }
  // With a listener the title goes to it, and the window keeps its text.
  RecordingStatus status;
  W().SetStatusCallback(&status);
  status.Take();
  W().SetTitle("Other");
  EXPECT_EQ(status.Take(), (std::vector<std::string> { "title Other" }));
  EXPECT_EQ(W().GetWindowText(), "Nzq Creator");
  W().playlist.SetSize(0);
}

TEST_F(LBeamscapeFrameLoopTest, EndedFogComputationSwitchesVolumeFogOff)
{
  // The small volume, from memory: switching 3-D fog on computes nothing.
  FillGlobalFog(64, 64, 64, [](std::int64_t i) { return static_cast<unsigned char>(i); });
  LBeamscapePars fog = W().pars;
  fog.o_fog_3d = true;
  fog.o_fog_3d_64 = true;
  fog.SendToHandlers(kBeamscapeMaskAll);
  W().pars = fog;
  LBeamscape::fogCancelled = true;
  W().RenderAndSchedule();
  EXPECT_FALSE(LBeamscape::fogCancelled);
  LBeamscapePars now;
  now.ReadFromHandlers();
  EXPECT_FALSE(now.o_fog_3d);
  const LBeamscapePars builtIn;
  builtIn.SendToHandlers(kBeamscapeMaskAll);
}

} // namespace
