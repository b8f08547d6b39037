// LBeamscape: the information overlay. The font texture (slot 1) is the scene's
// LBeamscapeOverlayText, which the window owns; the texts are rebuilt every frame and drawn
// through it. UI thread only.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/core/UiScale.h"
#include "system/defines/XAFsName.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/SysTime.h"

namespace {

// At 96 dpi; the desktop's text scale enlarges it.
constexpr int kFontHeight = LBeamscapeOverlayText::kFontHeight;
constexpr std::uint32_t kTextWhite = 0xFFFFFF;
// The red component sits in the low byte, as in a Win32 COLORREF.
constexpr std::uint32_t kTextRed = 0x0000FF;
// Frames of 40 ms in the timecodes of the overlay.
constexpr std::int64_t kTimecodeFrameUs = 40000;
constexpr int kTimecodeChars = 11;
constexpr int kRateChars = 5;
// Room for the integer part of the numbers written with "%f" (leading blanks are dropped).
constexpr int kNumberWidth = 10;
// The largest rate that still fits kRateChars: "999.9" is five characters.
constexpr float kMaxRate = 999.9f;
// A window of a quarter second for the rates.
constexpr int kRateWindowTicks = 25;

constexpr const char* kValueDisplayInfos = "DisplayInfos";
constexpr const char* kValueTimecode = "DisplayInfosTimecode";
constexpr const char* kValueDspTimecode = "DisplayInfosDspTimecode";
constexpr const char* kValuePcFps = "DisplayInfosPcFps";
constexpr const char* kValueLaserFps = "DisplayInfosLaserFps";

// "hh:mm:ss,ff" in frames of 40 ms, two digits each (more for hours beyond 99), left-aligned
// in eleven characters; "--:--:--,--" before zero.
XAString<char> TimecodeText(std::int64_t microseconds)
{
  // The division truncates towards zero, so the dashes start at -40000; a value such as -1 still
  // counts as frame 0.
  const std::int64_t frames = microseconds / kTimecodeFrameUs;
  if (frames < 0)
    return XAString<char>("--:--:--,--");
  // 3725480000 microseconds are 93137 frames, which is 3725 seconds and 12 frames: "01:02:05,12".
  const std::int64_t seconds = frames / 25;
  char text[40];
  std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld,%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                static_cast<long long>(frames % 25));
  // The fixed width matters to DrawOverlay, which appends the laser rate directly after this text;
  // the rate would shift sideways otherwise.
  return XAString<char>::Format("%l", text, kTimecodeChars);
}

} // namespace

// Formats in two passes, first the number with one decimal, then its alignment in five characters:
// 50 becomes "50.0" and then " 50.0". The leading blank also separates it from a timecode in front
// of it.
XAString<char> LBeamscape::RateText(float rate)
{
  const XAString<char> number = XAString<char>::Format("%f", double(rate), kNumberWidth, 1);
  return XAString<char>::Format("%r", number.CStr(), kRateChars);
}

// ---- font texture

bool LBeamscape::BuildFontTexture(int slot)
{
  if (slot < 0 || slot >= kTextureSlots)
    return false;
  Texture& t = textures[slot];
  // Cleared before anything can fail, so a failed rebuild of the font slot makes HasFontTexture
  // false and text drawing does nothing.
  t.valid = false;
  if (!overlayText.BuildRaster(ui_scale(kFontHeight)))
    return false;
  // The raster needs no GL context, so the context is made current only once there is something to
  // upload.
  if (!overlayText.HasRaster() || !MakeCurrent())
    return false;
  return overlayText.Upload(*gl, t, [this, slot] { BindTexture(slot); });
}

// ---- text drawing

bool LBeamscape::HasFontTexture() const { return textures[kFontTextureSlot].valid && overlayText.glyphHeight > 0; }

// Built afresh for each call, so a resize or a changed shadow parameter applies to the very next
// text.
LBeamscapeOverlayText::View LBeamscape::TextView() const
{
  LBeamscapeOverlayText::View view;
  view.pixelSize = pixelSize;
  view.pixelOffsetX = pixelOffsetX;
  view.pixelOffsetY = pixelOffsetY;
  view.clientWidth = clientWidth;
  view.clientHeight = clientHeight;
  view.shadows = pars.o_draw_text_shadow;
  return view;
}

// The three pixel-based variants below only work out x and y and then end here, so the check for a
// usable font is made in this one place.
void LBeamscape::DrawText(float x, float y, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  if (!HasFontTexture())
    return;
  overlayText.Draw(*gl, TextView(), x, y, text, colour, shadow, [this] { BindTexture(kFontTextureSlot); });
}

void LBeamscape::DrawTextAtPixel(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  float x = 0;
  float y = 0;
  overlayText.AtPixel(TextView(), px, py, x, y);
  DrawText(x, y, text, colour, shadow);
}

// The text takes part in the positioning because its extent decides where it must start to end up
// at the bottom margin.
void LBeamscape::DrawTextFromBottom(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  float x = 0;
  float y = 0;
  overlayText.FromBottom(TextView(), px, py, text, x, y);
  DrawText(x, y, text, colour, shadow);
}

void LBeamscape::DrawTextBottomRight(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  float x = 0;
  float y = 0;
  overlayText.BottomRight(TextView(), px, py, text, shadow, x, y);
  DrawText(x, y, text, colour, shadow);
}

// Gives 0 x 0 when there is no font texture, so the outputs are set in either case.
void LBeamscape::MeasureText(const XAString<char>& text, bool shadow, int& width, int& height) const
{
  width = 0;
  height = 0;
  if (!HasFontTexture())
    return;
  overlayText.Measure(text, pars.o_draw_text_shadow, shadow, width, height);
}

// ---- the texts of a frame

void LBeamscape::AddInfoPair(const char* name, float a, float b)
{
  // Three decimals each: "Size" with 1.1 and 0.9 appends "  Size: 1.100, 0.900".
  const XAString<char> first = XAString<char>::Format("%f", double(a), kNumberWidth, 3);
  const XAString<char> second = XAString<char>::Format("%f", double(b), kNumberWidth, 3);
  infoText += XAString<char>::Format("  %s: %s, %s", name, first.CStr(), second.CStr());
}

// Draws nothing itself: it appends to infoText, which DrawOverlay puts on the screen later in the
// frame.
void LBeamscape::DrawInfoText()
{
  if (!displayInfos || !displayParamInfo || writingAvi || paramChangeTick == 0)
    return;
  if (!infoText.IsEmpty())
    infoText += "\r";
  infoText += XAString<char>::Format("%d x %d", clientWidth, clientHeight);
  // The tolerance keeps float rounding from listing a parameter that is in effect still at 1 or 0.
  const auto differs = [](float value, float from) { return std::fabs(value - from) > 1e-6f; };
  if (differs(pars.o_graphics_size_x, 1.0f) || differs(pars.o_graphics_size_y, 1.0f))
    AddInfoPair("Size", pars.o_graphics_size_x, pars.o_graphics_size_y);
  if (differs(pars.o_graphics_pos_x, 0.0f) || differs(pars.o_graphics_pos_y, 0.0f))
    AddInfoPair("Pos", pars.o_graphics_pos_x, pars.o_graphics_pos_y);
  if (differs(pars.o_scanner_pos_x, 0.0f) || differs(pars.o_scanner_pos_y, 0.0f))
    AddInfoPair("ScanPos", pars.o_scanner_pos_x, pars.o_scanner_pos_y);
}

// Appends the show's state to infoText, so it has to run before DrawOverlay draws that text.
void LBeamscape::AddShowStatusTexts()
{
  if (!displayInfos)
    return;
  if (displayTimecode) {
    if (!infoText.IsEmpty())
      infoText += "\r";
    const XAString<char> name = XAFsName<char>(currentPath).BaseName();
    infoText += XAString<char>::Format("%s %s", TimecodeText(playClock.Value()).CStr(), name.CStr());
  }
  // Into a video that is being written goes the timecode line at most; the rest describes live
  // playback.
  if (writingAvi)
    return;
  // The count continues the timecode line, so it depends on the same switch. currentEntry counts
  // from 0: entry 0 of three reads "(1 of 3)".
  if (displayTimecode && playlist.GetSize() > 1)
    infoText += XAString<char>::Format(" (%d of %d)", currentEntry + 1, playlist.GetSize());
  // Paused takes precedence, so a show both paused and muted says only PAUSED.
  if (paused)
    infoText += " PAUSED";
  else if (muted)
    infoText += " MUTED";
  if (showSoundInfo && soundDecoder.IsOpen()) {
    if (!infoText.IsEmpty())
      infoText += "\r";
    infoText += XAString<char>::Format("%d %s %d Kbit", soundDecoder.GetRate(),
                                       soundDecoder.GetChannels() < 2 ? "Mono" : "Stereo",
                                       soundDecoder.GetAverageBitrate() / 1000);
  }
  if (showFileInfo) {
    const std::int64_t position = stream.Layer().Tell();
    // The format takes an int, so a position beyond 2 GB is held at the maximum instead of
    // wrapping to a negative number.
    infoText += XAString<char>::Format("  %k", int(std::clamp<std::int64_t>(position, 0, 0x7FFFFFFF)));
    std::int64_t played = 0;
    std::int64_t written = 0;
    if (soundPlayer.HasBuffer() && soundPlayer.GetPosition(played, written))
      infoText += XAString<char>::Format(" %k", int(std::clamp<std::int64_t>(written - played, -0x7FFFFFFF, 0x7FFFFFFF)));
  }
}

// Draws the spots and the red top text, updates the laser rate, and then draws the rates and the
// collected infoText. The first two do not depend on displayInfos.
void LBeamscape::DrawOverlay()
{
  // Turns a parameter into a negative pixel count that is then subtracted: 0.125 gives -125, so xL
  // is 4 + 125 = 129.
  const auto margin = [](float parameter) { return int(std::trunc(-1000.0f * parameter)); };
  const int xL = 4 - margin(pars.o_draw_text_x);
  int yT = 2 - margin(pars.o_draw_text_y);
  const int yB = 4 - margin(pars.o_draw_text_y);
  const int xR = 2 - margin(pars.o_draw_text_x);

  DrawSpots();
  if (!overlayTop.IsEmpty()) {
    DrawTextAtPixel(xL, yT, overlayTop, kTextRed, true);
    // Moves the white text below the red one, by one glyph height per line.
    yT += CountLines(overlayTop) * overlayText.glyphHeight;
  }
  if (!displayInfos || (writingAvi && !showInfosWhileWriting))
    return;

  // StepFrameRates clears frameRendered for each new frame. Repainting a frame already rendered
  // must not add its image to the laser rate a second time.
  if (!frameRendered) {
    const float t = imageSecondsMax;
    if (t > 0.0f) {
      laserImages += 1;
      laserSeconds += t;
      // With images of 0.02 s the sum passes 0.25 at the 13th, giving 13 / 0.26 = 50 per second.
      // After a restart the first image already sets the rate, so the display does not wait a
      // quarter second.
      if (laserWindowRestart || laserSeconds > 0.25f) {
        laserFps = std::min(float(laserImages) / laserSeconds, kMaxRate);
        laserSeconds = 0.0f;
        laserImages = 0;
      }
    } else {
      // Without an image time the rate falls to 0 at once, which also hides it below.
      laserSeconds = 0.0f;
      laserImages = 0;
      laserFps = 0.0f;
    }
  }

  if (displayPcFps && !writingAvi)
    DrawTextBottomRight(xR, yB, RateText(pcFps), kTextWhite, true);

  // dspTimecodeUs is -1 after every step until a timecode is set for that frame.
  const bool dspTime = displayDspTimecode && dspTimecodeUs >= 0;
  const bool laserRate = displayLaserFps && laserFps > 0.0f;
  if (dspTime || laserRate) {
    XAString<char> line;
    if (dspTime)
      line += TimecodeText(dspTimecodeUs);
    if (laserRate)
      line += RateText(laserFps);
    DrawTextFromBottom(xL, yB, line, kTextWhite, true);
  }

  if (glInfoLines > 0 && !writingAvi) {
    if (!infoText.IsEmpty())
      infoText += "\r";
    infoText += glState.infoLine;
    if (glInfoLines > 1) {
      infoText += "\r";
      infoText += glState.extensionText;
    }
  }
  // Drawn last, as the GL info lines above are still being appended to it.
  if (!infoText.IsEmpty())
    DrawTextAtPixel(xL, yT, infoText, kTextWhite, true);
}

// ---- frame rates

void LBeamscape::StepFrameRates(std::int32_t ticks)
{
  const std::int32_t now = std::int32_t(GetSysTicks());
  // The laser rate's window follows the step's own ticks when it has them (show time, when a
  // Write AVI run steps its frames), else the real clock; the PC rate always the real clock.
  const std::int32_t laserNow = ticks >= 0 ? ticks : now;
  // Runs once per frame step. A tick is a hundredth of a second, so the window of 25 ticks is a
  // quarter second.
  frameCount += 1;
  frameRendered = false;
  const float r = float(std::abs(now - lastRealTick)) / 100.0f;
  lastRealTick = now;
  // Two steps within the same tick have no measurable gap; the maximum stands in for a division by
  // zero. A gap of 4 ticks gives 25 frames per second.
  pcFpsInstant = r <= 0.001f ? kMaxRate : 1.0f / r;
  // A start of 0 means that no window is open yet; the instant rate serves until the first one has
  // filled.
  if (fpsWindowStart == 0) {
    fpsWindowFrames = frameCount;
    pcFps = pcFpsInstant;
    fpsWindowStart = now;
  } else if (std::abs(now - fpsWindowStart) >= kRateWindowTicks) {
    // 15 frames in 25 ticks give 15 * 100 / 25 = 60.
    pcFps = float(frameCount - fpsWindowFrames) * 100.0f / float(std::abs(now - fpsWindowStart));
    fpsWindowFrames = frameCount;
    fpsWindowStart = now;
  }
  // These values belong to a single frame and must not carry over from the previous one.
  dspTimecodeUs = -1;
  imageSecondsMax = 0.0f;
  laserWindowRestart = false;
  // Tick differences wrap as the tick counter does.
  const std::int32_t laserGap = std::int32_t(std::uint32_t(laserNow) - std::uint32_t(laserWindowStart));
  // A pause or jump of a quarter second, in either direction, makes the collected image times
  // meaningless, so the measurement starts over.
  if (laserGap >= kRateWindowTicks || laserGap <= -kRateWindowTicks) {
    laserSeconds = 0.0f;
    laserImages = 0;
    laserFps = 0.0f;
    laserWindowRestart = true;
  }
  // Updated at every step, so the gap above is the one since the previous step, not since the
  // laser rate was last computed.
  laserWindowStart = laserNow;
}

// ---- switches

void LBeamscape::SetDisplaySwitch(bool& which, bool on)
{
  // The reference is bound to the member itself, so the save below already writes the new value.
  which = on;
  if (m_hWnd)
    Redraw();
  SaveDisplayInfos();
}

void LBeamscape::SetDisplayInfos(bool on) { SetDisplaySwitch(displayInfos, on); }
void LBeamscape::SetDisplayTimecode(bool on) { SetDisplaySwitch(displayTimecode, on); }
void LBeamscape::SetDisplayDspTimecode(bool on) { SetDisplaySwitch(displayDspTimecode, on); }
void LBeamscape::SetDisplayPcFps(bool on) { SetDisplaySwitch(displayPcFps, on); }
void LBeamscape::SetDisplayLaserFps(bool on) { SetDisplaySwitch(displayLaserFps, on); }
void LBeamscape::ToggleDisplayInfos() { SetDisplayInfos(!displayInfos); }
void LBeamscape::ToggleDisplayTimecode() { SetDisplayTimecode(!displayTimecode); }
void LBeamscape::ToggleDisplayDspTimecode() { SetDisplayDspTimecode(!displayDspTimecode); }
void LBeamscape::ToggleDisplayPcFps() { SetDisplayPcFps(!displayPcFps); }
void LBeamscape::ToggleDisplayLaserFps() { SetDisplayLaserFps(!displayLaserFps); }

// Unlike the display switches, this one is not written to the registry.
void LBeamscape::SetShowSoundInfo(bool on)
{
  showSoundInfo = on;
  if (m_hWnd)
    Redraw();
}

// Writes all five switches whichever one changed; without a settings path or an open key nothing
// is stored.
void LBeamscape::SaveDisplayInfos()
{
  const XAString<char>& settings = BeamscapeSettingsPath();
  if (settings.IsEmpty())
    return;
  LRegistryKey key(settings.CStr(), true);
  if (!key.IsOpen())
    return;
  key.WriteBool(kValueDisplayInfos, displayInfos);
  key.WriteBool(kValueTimecode, displayTimecode);
  key.WriteBool(kValueDspTimecode, displayDspTimecode);
  key.WriteBool(kValuePcFps, displayPcFps);
  key.WriteBool(kValueLaserFps, displayLaserFps);
}

// Sets the members directly, because the setters would write the settings back and redraw for
// every single value.
void LBeamscape::LoadDisplayInfos(bool redraw)
{
  const XAString<char>& settings = BeamscapeSettingsPath();
  if (settings.IsEmpty())
    return;
  LRegistryKey key(settings.CStr(), false);
  if (key.IsOpen()) {
    // A value missing from the registry leaves its switch as it was.
    const auto read = [&key](const char* name, bool& which) {
      std::uint32_t value = 0;
      if (key.ReadDword(name, value))
        which = value != 0;
    };
    read(kValueDisplayInfos, displayInfos);
    read(kValueTimecode, displayTimecode);
    read(kValueDspTimecode, displayDspTimecode);
    read(kValuePcFps, displayPcFps);
    read(kValueLaserFps, displayLaserFps);
  }
  if (redraw && m_hWnd)
    Redraw();
}
