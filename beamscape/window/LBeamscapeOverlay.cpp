// LBeamscape: the information overlay. The font texture (slot 1) holds every character of the
// overlay font twice, plain and with a grey rim, packed into one power-of-two square; the texts
// are rebuilt every frame and drawn from it as textured triangles. UI thread only.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/scene/LW32GetGlyphIndices.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "media/image/LRasterImage.h"
#include "media/image/LWBmp.h"
#include "platform/ui/UiScale.h"
#include "system/defines/XAFsName.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/SysTime.h"

namespace {

constexpr int kFirstRasterSide = 256;
// The largest raster tried: a font that does not fit is given up rather than grown forever.
constexpr int kMaxRasterSide = 4096;
// At 96 dpi; the desktop's text scale enlarges it.
constexpr int kFontHeight = 16;
constexpr const char* kFontFaces[] = { "Tahoma", "Arial", "Helvetica", "Courier" };
constexpr COLORREF kShadowGrey = RGB(64, 64, 64);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr std::uint32_t kTextWhite = 0xFFFFFF;
constexpr std::uint32_t kTextRed = 0x0000FF;
// Frames of 40 ms in the timecodes of the overlay.
constexpr std::int64_t kTimecodeFrameUs = 40000;
constexpr int kTimecodeChars = 11;
constexpr int kRateChars = 5;
// Room for the integer part of the numbers written with "%f" (leading blanks are dropped).
constexpr int kNumberWidth = 10;
constexpr float kMaxRate = 999.9f;
// A window of a quarter second for the rates.
constexpr int kRateWindowTicks = 25;

constexpr const char* kValueDisplayInfos = "DisplayInfos";
constexpr const char* kValueTimecode = "DisplayInfosTimecode";
constexpr const char* kValueDspTimecode = "DisplayInfosDspTimecode";
constexpr const char* kValuePcFps = "DisplayInfosPcFps";
constexpr const char* kValueLaserFps = "DisplayInfosLaserFps";

// Returns the length of the line break at text[i] (CR LF 2, a lone CR or LF 1), 0 for none.
int LineBreakAt(const char* text, int i, int length)
{
  if (text[i] == '\r')
    return (i + 1 < length && text[i + 1] == '\n') ? 2 : 1;
  return text[i] == '\n' ? 1 : 0;
}

// Walks the characters of a text: visit(code) for each character, newLine() at each line end.
template <typename Visit, typename NewLine> void WalkText(const XAString<char>& text, Visit visit, NewLine newLine)
{
  const char* s = text.CStr();
  const int n = text.Length();
  for (int i = 0; i < n;) {
    const int brk = LineBreakAt(s, i, n);
    if (brk) {
      newLine();
      i += brk;
      continue;
    }
    visit(static_cast<unsigned char>(s[i]));
    ++i;
  }
}

// "hh:mm:ss,ff" in frames of 40 ms, two digits each (more for hours beyond 99), left-aligned
// in eleven characters; "--:--:--,--" before zero.
XAString<char> TimecodeText(std::int64_t microseconds)
{
  const std::int64_t frames = microseconds / kTimecodeFrameUs;
  if (frames < 0)
    return XAString<char>("--:--:--,--");
  const std::int64_t seconds = frames / 25;
  char text[40];
  std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld,%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                static_cast<long long>(frames % 25));
  return XAString<char>::Format("%l", text, kTimecodeChars);
}

// One glyph cell of the packing, before it is known whether the square is large enough.
struct Placement {
  int x, y, right, bottom;
};

// Packs the valid glyphs into a d x d square: every plain glyph, then every shadowed one, in
// rows. Draws them into dc when draw is set. Returns the last row's bottom.
int PackGlyphs(HDC dc, const LBeamscape::Glyph* glyphs, int d, bool draw, Placement* plain, Placement* shadow)
{
  int x = 0;
  int rowTop = 0;
  int rowBottom = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int code = 0; code < LBeamscape::kGlyphs; ++code) {
      const LBeamscape::Glyph& g = glyphs[code];
      if (!g.valid)
        continue;
      if (x + g.width + 4 > d) {
        x = 0;
        rowTop = rowBottom;
      }
      rowBottom = std::max(rowBottom, rowTop + g.height + 4);
      const char c = static_cast<char>(code);
      if (pass == 0) {
        x += 2;
        if (draw)
          TextOutA(dc, x, rowTop + 2, &c, 1);
        plain[code] = { x, rowTop + 2, x + g.width, rowTop + 2 + g.height };
        x += g.width + 2;
      } else {
        if (draw) {
          SetTextColor(dc, kShadowGrey);
          TextOutA(dc, x + 1, rowTop + 1, &c, 1);
          TextOutA(dc, x + 2, rowTop + 1, &c, 1);
          TextOutA(dc, x + 1, rowTop + 2, &c, 1);
          SetTextColor(dc, kWhite);
          TextOutA(dc, x + 3, rowTop + 3, &c, 1);
          TextOutA(dc, x + 3, rowTop + 2, &c, 1);
          TextOutA(dc, x + 2, rowTop + 3, &c, 1);
        }
        shadow[code] = { x + 1, rowTop + 1, x + g.width + 3, rowTop + g.height + 3 };
        x += g.width + 4;
      }
    }
  }
  return rowBottom;
}

// The first of the faces whose created font keeps the requested name; a font without a face
// name when none does.
HFONT CreateOverlayFont()
{
  for (const char* face : kFontFaces) {
    HFONT font = CreateFontA(ui_scale(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
    if (!font)
      continue;
    LOGFONTA logFont {};
    if (GetObjectA(font, int(sizeof(logFont)), &logFont) == int(sizeof(logFont)) &&
        strcasecmp(logFont.lfFaceName, face) == 0)
      return font;
    DeleteObject(font);
  }
  return CreateFontA(ui_scale(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "");
}

} // namespace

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
  t.valid = false;
  if (fontRaster.IsNull()) {
    int side = kFirstRasterSide;
    for (;;) {
      LWBmp surface;
      HDC mem = surface.CreateCompatible(side, side, side, side, side, side, true);
      if (!mem)
        return false;
      HFONT font = CreateOverlayFont();
      if (!font)
        return false;
      HGDIOBJ previousFont = SelectObject(mem, font);

      bool present[kGlyphs] = {};
      LW32GetGlyphIndices map(mem);
      if (!map.PresenceMap(present, kGlyphs - 1)) {
        for (int code = 32; code < kGlyphs; ++code)
          present[code] = true;
      }
      std::int64_t area = 0;
      glyphHeight = 0;
      for (int code = 0; code < kGlyphs; ++code) {
        Glyph& g = glyphs[code];
        g = Glyph();
        if (!present[code])
          continue;
        const char c = static_cast<char>(code);
        SIZE extent {};
        if (!GetTextExtentPoint32A(mem, &c, 1, &extent) || extent.cx < 0 || extent.cy < 0)
          continue;
        g.valid = true;
        g.width = extent.cx;
        g.height = extent.cy;
        area += std::int64_t(g.width + 4) * (g.height + 4) * 2;
        glyphHeight = std::max(glyphHeight, g.height);
      }
      glyphSpacing = 1;

      std::int64_t d = 1;
      while (d * d < area)
        d *= 2;
      std::vector<Placement> plain(kGlyphs), shadow(kGlyphs);
      // Measured first, drawn once the square is known to be large enough.
      while (d <= kMaxRasterSide && PackGlyphs(mem, glyphs, int(d), false, plain.data(), shadow.data()) > d)
        d *= 2;
      if (d > kMaxRasterSide) {
        SelectObject(mem, previousFont);
        DeleteObject(font);
        return false;
      }
      if (d > side) {
        SelectObject(mem, previousFont);
        DeleteObject(font);
        side = int(d);
        continue;
      }
      RECT square { 0, 0, int(d), int(d) };
      FillRect(mem, &square, HBRUSH(GetStockObject(BLACK_BRUSH)));
      SetBkMode(mem, TRANSPARENT);
      SetTextColor(mem, kWhite);
      PackGlyphs(mem, glyphs, int(d), true, plain.data(), shadow.data());
      SelectObject(mem, previousFont);
      DeleteObject(font);

      LHMemPtr image;
      if (!surface.GetImage(image, false))
        return false;
      if (d < side) {
        const LRasterImage* whole = image.As<LRasterImage>();
        LHMemPtr cropped = whole->ScaleRegion(int(d), int(d), 0, 0, int(d), int(d));
        if (cropped.IsNull())
          return false;
        image = cropped;
      }
      const float scale = 1.0f / float(d);
      for (int code = 0; code < kGlyphs; ++code) {
        Glyph& g = glyphs[code];
        if (!g.valid)
          continue;
        g.texLeft = float(plain[code].x) * scale;
        g.texTop = float(plain[code].y) * scale;
        g.texRight = float(plain[code].right) * scale;
        g.texBottom = float(plain[code].bottom) * scale;
        g.shadowLeft = float(shadow[code].x) * scale;
        g.shadowTop = float(shadow[code].y) * scale;
        g.shadowRight = float(shadow[code].right) * scale;
        g.shadowBottom = float(shadow[code].bottom) * scale;
      }
      fontRaster.AssignFromPtr(image);
      break;
    }
  }

  // The upload: the green byte of every pixel as the glyphs' opacity.
  LHMemPtr image(fontRaster);
  const LRasterImage* raster = image.As<LRasterImage>();
  if (!raster || !MakeCurrent())
    return false;
  const int width = raster->Width();
  const int height = raster->Height();
  LHMemPtr pixels = raster->LockPixels();
  if (pixels.IsNull() || width < 1 || height < 1)
    return false;
  const auto* source = pixels.As<const unsigned char>();
  const std::size_t rowBytes = std::size_t(raster->RowLength()) * 2;
  std::vector<unsigned char> alpha(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = source[std::size_t(y) * rowBytes + std::size_t(x) * 4 + 1];

  if (!t.name)
    gl->GenTextures(1, &t.name);
  t.target = GL_TEXTURE_2D;
  BindTexture(slot);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  t.allocatedWidth = t.usedWidth = width;
  t.allocatedHeight = t.usedHeight = height;
  t.allocatedDepth = t.usedDepth = 1;
  t.valid = true;
  return true;
}

// ---- text drawing

bool LBeamscape::HasFontTexture() const { return textures[kFontTextureSlot].valid && glyphHeight > 0; }

void LBeamscape::DrawText(float x, float y, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  if (!HasFontTexture() || text.IsEmpty())
    return;
  GLint savedSource = GL_ONE;
  GLint savedDestination = GL_ZERO;
  gl->GetIntegerv(GL_BLEND_SRC, &savedSource);
  gl->GetIntegerv(GL_BLEND_DST, &savedDestination);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  BindTexture(kFontTextureSlot);
  gl->Begin(GL_TRIANGLES);
  const float p = pixelSize;
  const float x0 = std::ceil(x / p) * p + pixelOffsetX;
  const float y0 = std::ceil(y / p) * p + pixelOffsetY;
  const float lineStep = float(glyphHeight) * p;

  const auto quad = [this](float left, float bottom, float right, float top, float tl, float tt, float tr, float tb) {
    gl->TexCoord2f(tl, tb);
    gl->Vertex2f(left, bottom);
    gl->TexCoord2f(tr, tb);
    gl->Vertex2f(right, bottom);
    gl->TexCoord2f(tr, tt);
    gl->Vertex2f(right, top);
    gl->TexCoord2f(tl, tb);
    gl->Vertex2f(left, bottom);
    gl->TexCoord2f(tr, tt);
    gl->Vertex2f(right, top);
    gl->TexCoord2f(tl, tt);
    gl->Vertex2f(left, top);
  };

  const bool shadowPass = pars.o_draw_text_shadow && shadow;
  if (shadowPass) {
    gl->Color3f(0.0f, 0.0f, 0.0f);
    const float startX = x0 - p;
    float penX = startX;
    float penY = y0 - p;
    WalkText(
      text,
      [&](unsigned char code) {
        const Glyph& g = glyphs[code];
        if (!g.valid)
          return;
        quad(penX, penY, penX + float(g.width + 2) * p, penY + float(g.height + 2) * p, g.shadowLeft, g.shadowTop,
             g.shadowRight, g.shadowBottom);
        penX += float(g.width + 1) * p;
      },
      [&] {
        penX = startX;
        penY -= lineStep;
      });
  }
  gl->Color3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
  float penX = x0;
  float penY = y0;
  const int advanceExtra = shadowPass ? glyphSpacing : 0;
  WalkText(
    text,
    [&](unsigned char code) {
      const Glyph& g = glyphs[code];
      if (!g.valid)
        return;
      quad(penX, penY, penX + float(g.width) * p, penY + float(g.height) * p, g.texLeft, g.texTop, g.texRight,
           g.texBottom);
      penX += float(g.width + advanceExtra) * p;
    },
    [&] {
      penX = x0;
      penY -= lineStep;
    });
  gl->End();
  gl->BlendFunc(GLenum(savedSource), GLenum(savedDestination));
}

void LBeamscape::DrawTextAtPixel(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  const float p = pixelSize;
  const float x = float(2 * px - clientWidth) * p / 2.0f;
  const float y = float(clientHeight - 2 * (py + glyphHeight)) * p / 2.0f;
  DrawText(x, y, text, colour, shadow);
}

void LBeamscape::DrawTextFromBottom(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  const float p = pixelSize;
  const float x = float(2 * px - clientWidth) * p / 2.0f;
  const int lines = CountLines(text);
  float y = float(2 * py - clientHeight) * p / 2.0f;
  if (lines > 1)
    y += float((lines - 1) * glyphHeight) * p;
  DrawText(x, y, text, colour, shadow);
}

void LBeamscape::DrawTextBottomRight(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow)
{
  int w = 0;
  int h = 0;
  MeasureText(text, shadow, w, h);
  const float p = pixelSize;
  const float x = float(clientWidth - 2 * (px + w)) * p / 2.0f;
  const float y = float((h + py - glyphHeight) * 2 - clientHeight) * p / 2.0f;
  DrawText(x, y, text, colour, shadow);
}

void LBeamscape::MeasureText(const XAString<char>& text, bool shadow, int& width, int& height) const
{
  width = 0;
  height = 0;
  if (!HasFontTexture() || text.IsEmpty())
    return;
  const int extra = (pars.o_draw_text_shadow && shadow) ? 2 : 0;
  int line = 1;
  int lineWidth = 0;
  int lastLineWithGlyph = 0;
  WalkText(
    text,
    [&](unsigned char code) {
      const Glyph& g = glyphs[code];
      if (!g.valid)
        return;
      lineWidth += g.width + extra;
      lastLineWithGlyph = line;
    },
    [&] {
      width = std::max(width, lineWidth);
      lineWidth = 0;
      ++line;
    });
  width = std::max(width, lineWidth);
  height = glyphHeight * lastLineWithGlyph;
}

int LBeamscape::CountLines(const XAString<char>& text)
{
  if (text.IsEmpty())
    return 0;
  int lines = 1;
  WalkText(text, [](unsigned char) {}, [&lines] { ++lines; });
  return lines;
}

// ---- the texts of a frame

void LBeamscape::AddInfoPair(const char* name, float a, float b)
{
  const XAString<char> first = XAString<char>::Format("%f", double(a), kNumberWidth, 3);
  const XAString<char> second = XAString<char>::Format("%f", double(b), kNumberWidth, 3);
  infoText += XAString<char>::Format("  %s: %s, %s", name, first.CStr(), second.CStr());
}

void LBeamscape::DrawInfoText()
{
  if (!displayInfos || !displayParamInfo || writingAvi || paramChangeTick == 0)
    return;
  if (!infoText.IsEmpty())
    infoText += "\r";
  infoText += XAString<char>::Format("%d x %d", clientWidth, clientHeight);
  const auto differs = [](float value, float from) { return std::fabs(value - from) > 1e-6f; };
  if (differs(pars.o_graphics_size_x, 1.0f) || differs(pars.o_graphics_size_y, 1.0f))
    AddInfoPair("Size", pars.o_graphics_size_x, pars.o_graphics_size_y);
  if (differs(pars.o_graphics_pos_x, 0.0f) || differs(pars.o_graphics_pos_y, 0.0f))
    AddInfoPair("Pos", pars.o_graphics_pos_x, pars.o_graphics_pos_y);
  if (differs(pars.o_scanner_pos_x, 0.0f) || differs(pars.o_scanner_pos_y, 0.0f))
    AddInfoPair("ScanPos", pars.o_scanner_pos_x, pars.o_scanner_pos_y);
}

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
  if (writingAvi)
    return;
  if (displayTimecode && playlist.GetSize() > 1)
    infoText += XAString<char>::Format(" (%d of %d)", currentEntry + 1, playlist.GetSize());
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
    infoText += XAString<char>::Format("  %k", int(std::clamp<std::int64_t>(position, 0, 0x7FFFFFFF)));
    std::int64_t played = 0;
    std::int64_t written = 0;
    if (soundPlayer.HasBuffer() && soundPlayer.GetPosition(played, written))
      infoText += XAString<char>::Format(" %k", int(std::clamp<std::int64_t>(written - played, -0x7FFFFFFF, 0x7FFFFFFF)));
  }
}

void LBeamscape::DrawOverlay()
{
  const auto margin = [](float parameter) { return int(std::trunc(-1000.0f * parameter)); };
  const int xL = 4 - margin(pars.o_draw_text_x);
  int yT = 2 - margin(pars.o_draw_text_y);
  const int yB = 4 - margin(pars.o_draw_text_y);
  const int xR = 2 - margin(pars.o_draw_text_x);

  DrawSpots();
  if (!overlayTop.IsEmpty()) {
    DrawTextAtPixel(xL, yT, overlayTop, kTextRed, true);
    yT += CountLines(overlayTop) * glyphHeight;
  }
  if (!displayInfos || (writingAvi && !showInfosWhileWriting))
    return;

  if (!frameRendered) {
    const float t = imageSecondsMax;
    if (t > 0.0f) {
      laserImages += 1;
      laserSeconds += t;
      if (laserWindowRestart || laserSeconds > 0.25f) {
        laserFps = std::min(float(laserImages) / laserSeconds, kMaxRate);
        laserSeconds = 0.0f;
        laserImages = 0;
      }
    } else {
      laserSeconds = 0.0f;
      laserImages = 0;
      laserFps = 0.0f;
    }
  }

  if (displayPcFps && !writingAvi)
    DrawTextBottomRight(xR, yB, RateText(pcFps), kTextWhite, true);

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
    infoText += glInfoLine;
    if (glInfoLines > 1) {
      infoText += "\r";
      infoText += glExtensionText;
    }
  }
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
  frameCount += 1;
  frameRendered = false;
  const float r = float(std::abs(now - lastRealTick)) / 100.0f;
  lastRealTick = now;
  pcFpsInstant = r <= 0.001f ? kMaxRate : 1.0f / r;
  if (fpsWindowStart == 0) {
    fpsWindowFrames = frameCount;
    pcFps = pcFpsInstant;
    fpsWindowStart = now;
  } else if (std::abs(now - fpsWindowStart) >= kRateWindowTicks) {
    pcFps = float(frameCount - fpsWindowFrames) * 100.0f / float(std::abs(now - fpsWindowStart));
    fpsWindowFrames = frameCount;
    fpsWindowStart = now;
  }
  dspTimecodeUs = -1;
  imageSecondsMax = 0.0f;
  laserWindowRestart = false;
  // Tick differences wrap as the tick counter does.
  const std::int32_t laserGap = std::int32_t(std::uint32_t(laserNow) - std::uint32_t(laserWindowStart));
  if (laserGap >= kRateWindowTicks || laserGap <= -kRateWindowTicks) {
    laserSeconds = 0.0f;
    laserImages = 0;
    laserFps = 0.0f;
    laserWindowRestart = true;
  }
  laserWindowStart = laserNow;
}

// ---- switches

void LBeamscape::SetDisplaySwitch(bool& which, bool on)
{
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

void LBeamscape::SetShowSoundInfo(bool on)
{
  showSoundInfo = on;
  if (m_hWnd)
    Redraw();
}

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

void LBeamscape::LoadDisplayInfos(bool redraw)
{
  const XAString<char>& settings = BeamscapeSettingsPath();
  if (settings.IsEmpty())
    return;
  LRegistryKey key(settings.CStr(), false);
  if (key.IsOpen()) {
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
