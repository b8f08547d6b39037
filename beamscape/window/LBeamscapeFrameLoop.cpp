// LBeamscape: the frame loop. A 10 ms window timer runs while something on screen changes by
// itself; each timer tick repaints the window, and each paint advances the animation and the
// clocks once and renders one frame. UI thread only; inTimer keeps a timer message that arrives
// through a message pump inside a frame from starting another.

#include "beamscape/window/LBeamscape.h"

#include "beamscape/window/LFlagGuard.h"
#include "system/modules/SysTime.h"
#include "system/modules/hmem/HMem.h"

void LBeamscape::StartTimer()
{
  if (!timerId && m_hWnd)
    timerId = SetTimer(kFrameTimerId, kFrameTimerMs, nullptr);
}

void LBeamscape::StopTimer()
{
  if (!timerId)
    return;
  FlushNotifications();
  if (m_hWnd)
    KillTimer(timerId);
  timerId = 0;
}

bool LBeamscape::NeedsFrameTimer()
{
  if (!m_hWnd || !IsWindowVisible() || writingAvi || textureBuildActive || renderHeld)
    return false;
  if (!cursorHidden && MayHideCursor())
    return true;
  if (displayInfos && displayParamInfo && paramChangeTick != 0)
    return true;
  if (IsAnimating())
    return true;
  if (pars.o_draw_from_dsp)
    return true;
  if (IsShowOpen())
    return true;
  // Compared in float, the parameter's own type: an intensity set to 0.001 does not count.
  return pars.o_fog_force == 1 && pars.o_fog_intensity > kFogVisibleIntensity;
}

bool LBeamscape::RenderAndSchedule()
{
  if (fogCancelled) {
    fogCancelled = false;
    if (pars.o_fog_3d) {
      LBeamscapePars flat(pars);
      flat.o_fog_3d = false;
      flat.SendToHandlers(kBeamscapeMaskAll);
    }
  }
  if (NeedsFrameTimer()) {
    StartTimer();
  } else if (timerId) {
    RestartSound(false);
    StopTimer();
  }
  if (m_hWnd && IsWindowVisible())
    return RenderFrame();
  return false;
}

bool LBeamscape::RenderFrame()
{
  if (!MakeCurrent())
    return false;
  glClear(GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -1.0f);
  overlayTop.Clear();
  infoText.Clear();
  spotCount = 0;
  currentSpot = -1;
  // The context stays current for the whole frame: binds need not make it so, and a bind of
  // what is bound already is not sent.
  drawingFrame = true;
  glState.ForgetBindings();
  DrawInfoText();
  DrawScene();
  // The scene's images, queued while it was drawn, before the spots they lit.
  FlushImages();
  DrawOverlay();
  EndVertexArrays();
  drawingFrame = false;
  frameRendered = true;
  return true;
}

void LBeamscape::OnPaint()
{
  PAINTSTRUCT ps;
  ::BeginPaint(m_hWnd, &ps);
  if (aviFramesRendering) {
    // The run shows each frame it writes; a paint in between (a window uncovered, a parameter
    // changed) would step the animation by the real clock and put that into the next frame.
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  bool rendered = false;
  {
    LFlagGuard frame(&inFrame);
    AdvanceAnimation(GetSysTicks());
    StepFrameRates(-1);
    Tick();
    rendered = RenderAndSchedule();
  }
  ::EndPaint(m_hWnd, &ps);
  // After the paint has ended: the swap shows the frame at once, with everything the paint
  // marked, and nothing is left to be shown again when the message loop runs empty.
  if (dc)
    ::SwapBuffers(dc);
  AfterFrame(rendered);
}

void LBeamscape::Redraw()
{
  if (!glContext || aviFramesRendering)
    return;
  if (inFrame) {
    // Not a frame inside a frame: this one renders after its tick, and while the timer runs its
    // next tick renders again.
    if (!timerId)
      InvalidateRect(nullptr, FALSE);
    return;
  }
  HideCursorWhenDue();
  InvalidateRect(nullptr, FALSE);
  RECT update;
  if (::GetUpdateRect(m_hWnd, &update, FALSE)) {
    UpdateWindow();
  } else {
    // Covered or hidden: the frame still advances, but nothing is shown.
    LFlagGuard frame(&inFrame);
    AdvanceAnimation(GetSysTicks());
    StepFrameRates(-1);
    Tick();
    AfterFrame(RenderAndSchedule());
  }
}

void LBeamscape::AfterFrame(bool rendered)
{
  if (rendered && soundPump.TakeStartDue()) {
    // The frame is on the screen and the pumps of the frame have filled the ring: the sound
    // starts with the picture.
    soundPlayer.Play(true);
  }
  if (memoryGiveBackDue) {
    memoryGiveBackDue = false;
    hmem_give_back_free();
  }
}

void LBeamscape::RedrawSoon()
{
  // The timer's next tick draws the whole window anyway; an invalidation now would make a paint
  // of its own just before that tick.
  if (!timerId)
    Redraw();
}

void LBeamscape::OnTimer(UINT_PTR id)
{
  if (inTimer)
    return;
  LFlagGuard guard(&inTimer);
  if (id == timerId && timerId) {
    if (!writingAvi && !textureBuildActive && !renderHeld)
      Redraw();
    FlushNotifications();
  }
  CWnd::OnTimer(id);
}

void LBeamscape::StepAnimation(std::uint32_t ticks)
{
  AdvanceAnimation(ticks);
  StepFrameRates(std::int32_t(ticks));
}

void LBeamscape::Tick()
{
  LFlagGuard frame(&inFrame);
  UpdatePlayClock();
  if (paramChangeTick != 0) {
    const std::int32_t since = std::int32_t(GetSysTicks() - std::uint32_t(paramChangeTick));
    if (since > kParamChangeTicks || since < -kParamChangeTicks)
      paramChangeTick = 0;
  }
}
