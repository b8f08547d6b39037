// The information overlay: the font texture, text drawing and placement, the texts of a frame,
// the frame-rate counters and the stored switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "beamscape/params/BeamscapeRegistration.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/SysTime.h"
#include "tests/beamscape/window/BeamscapeGlTestSupport.h"
#include "tests/beamscape/window/OverlayTestSupport.h"

namespace {

// The window with a vertex-keeping recorder, resized to width x height.
class OverlayTest : public GlWindowTest {
protected:
  void SetUp() override
  {
    GlWindowTest::SetUp();
    W().gl = &m_vertices;
    Resize(320, 240);
    ASSERT_TRUE(W().HasFontTexture());
    ASSERT_TRUE(W().MakeCurrent());
  }
  void Resize(int width, int height)
  {
    W().MoveWindow(0, 0, width, height, FALSE);
    PumpMessages();
    ASSERT_EQ(W().clientWidth, width);
    ASSERT_EQ(W().clientHeight, height);
  }
  // Pixel column of a view x and pixel row (from the bottom) of a view y.
  float PixelX(float x) { return (x + W().halfWidth) / W().pixelSize; }
  float PixelFromBottom(float y) { return (y + W().halfHeight) / W().pixelSize; }
  // The extent in pixels of every vertex drawn since the record was cleared, in the colour
  // (r, g, b) when given.
  struct Box {
    float left { 1e9f }, right { -1e9f }, bottom { 1e9f }, top { -1e9f };
    int vertices { 0 };
  };
  Box Extent(int red = -1)
  {
    Box box;
    for (const auto& shape : m_vertices.shapes) {
      for (const auto& v : shape.vertices) {
        if (red >= 0 && int(std::lround(v.r * 255)) != red)
          continue;
        box.left = std::min(box.left, PixelX(v.x));
        box.right = std::max(box.right, PixelX(v.x));
        box.bottom = std::min(box.bottom, PixelFromBottom(v.y));
        box.top = std::max(box.top, PixelFromBottom(v.y));
        ++box.vertices;
      }
    }
    return box;
  }
  void Forget() { m_vertices.shapes.clear(); }
  void SetShadow(bool on) { W().pars.o_draw_text_shadow = on; }

  VertexRecorder m_vertices;
};

TEST_F(OverlayTest, FontTextureHoldsThePrintableCharactersAsAlpha)
{
  W().gl = &m_gl;
  m_gl.ClearRecord();
  W().textures[1].valid = false;
  ASSERT_TRUE(W().CreateTexture(1));
  ASSERT_EQ(m_gl.uploads.size(), 1u);
  const auto& up = m_gl.uploads[0];
  EXPECT_EQ(up.internalFormat, GL_ALPHA8);
  EXPECT_EQ(up.format, GLenum(GL_ALPHA));
  EXPECT_EQ(up.minFilter, GL_NEAREST);
  EXPECT_EQ(up.magFilter, GL_NEAREST);
  EXPECT_EQ(up.width, up.height);
  EXPECT_EQ(up.width & (up.width - 1), 0) << "a power of two";
  EXPECT_EQ(W().textures[1].usedWidth, up.width);

  const LBeamscape::Glyph& a = W().overlayText.glyphs['A'];
  EXPECT_TRUE(a.valid);
  EXPECT_GT(a.width, 4);
  EXPECT_EQ(W().overlayText.glyphHeight, a.height);
  EXPECT_FALSE(W().overlayText.glyphs[1].valid) << "control codes have no glyph";
  EXPECT_FALSE(W().overlayText.glyphs['\r'].valid);
  EXPECT_TRUE(W().overlayText.glyphs[0xE9].valid) << "e acute of the Latin fonts";
  // The shadowed rectangle is two pixels wider and higher than the plain one.
  const float d = float(up.width);
  EXPECT_NEAR((a.shadowRight - a.shadowLeft) * d, float(a.width + 2), 1e-3);
  EXPECT_NEAR((a.shadowBottom - a.shadowTop) * d, float(a.height + 2), 1e-3);
  EXPECT_NEAR((a.texRight - a.texLeft) * d, float(a.width), 1e-3);

  // The plain glyph is opaque white inside its rectangle, and the texture is empty around it.
  const std::vector<unsigned char> texels = ReadBack(1, GL_ALPHA, 1);
  int opaque = 0;
  const int left = int(std::lround(a.texLeft * d));
  const int top = int(std::lround(a.texTop * d));
  for (int y = top; y < top + a.height; ++y)
    for (int x = left; x < left + a.width; ++x)
      opaque += texels[std::size_t(y) * std::size_t(up.width) + std::size_t(x)] > 200;
  EXPECT_GT(opaque, 10);
  EXPECT_EQ(texels[0], 0);
}

TEST_F(OverlayTest, MeasureCountsLinesAndSkipsCharactersWithoutGlyph)
{
  const int a = W().overlayText.glyphs['A'].width;
  const int b = W().overlayText.glyphs['B'].width;
  const int gh = W().overlayText.glyphHeight;
  struct Case {
    const char* text;
    bool shadow;
    int lines, width, height;
  };
  const Case cases[] = {
    { "", false, 0, 0, 0 },
    { "AB", false, 1, a + b, gh },
    { "A\x01\x02" "B", false, 1, a + b, gh },  // no glyph: no advance
    { "AB", true, 1, a + b + 4, gh },           // two pixels per glyph with the shadow
    { "A\r\nB", false, 2, std::max(a, b), 2 * gh }, // CR LF is one break
    { "A\rB\nAB", false, 3, a + b, 3 * gh },
    { "AB\r\n", false, 2, a + b, gh },          // an empty last line adds no height
  };
  SetShadow(true);
  for (const Case& c : cases) {
    int width = -1;
    int height = -1;
    W().MeasureText(c.text, c.shadow, width, height);
    EXPECT_EQ(LBeamscape::CountLines(c.text), c.lines) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
    EXPECT_EQ(height, c.height) << c.text;
  }
}

TEST_F(OverlayTest, PlacementsPutTheTextBlockWhereAsked)
{
  SetShadow(false);
  const int gh = W().overlayText.glyphHeight;
  // Three lines from the bottom at py 4: the last line's bottom 4 pixels above the bottom.
  W().DrawTextFromBottom(10, 4, "Ag\r\nBp\nCq", 0xFFFFFF, true);
  Box box = Extent();
  EXPECT_NEAR(box.bottom, 4.0f, 0.01f);
  EXPECT_NEAR(box.left, 10.0f, 0.01f);
  EXPECT_NEAR(box.top, 4.0f + 3.0f * float(gh), 0.01f);

  // From the top: the first line's top py pixels below the window's top.
  Forget();
  W().DrawTextAtPixel(7, 5, "Top\rline", 0xFFFFFF, true);
  box = Extent();
  EXPECT_NEAR(box.top, 240.0f - 5.0f, 0.01f);
  EXPECT_NEAR(box.left, 7.0f, 0.01f);

  // Bottom right: the block's right edge px from the right, its bottom py above the bottom.
  Forget();
  W().DrawTextBottomRight(12, 6, "25.0", 0xFFFFFF, true);
  box = Extent();
  EXPECT_NEAR(box.right, 320.0f - 12.0f, 0.01f);
  EXPECT_NEAR(box.bottom, 6.0f, 0.01f);
}

TEST_F(OverlayTest, ShadowPassComesFirstOnePixelDownLeftAndSpacesTheText)
{
  SetShadow(true);
  W().DrawTextAtPixel(20, 20, "AB", 0x0000FF, true); // red
  ASSERT_EQ(m_vertices.shapes.size(), 1u);
  const auto& v = m_vertices.shapes[0].vertices;
  ASSERT_EQ(v.size(), 24u); // two glyphs, two passes, six vertices each
  EXPECT_EQ(v[0].r, 0.0f) << "the shadow is black and drawn first";
  EXPECT_EQ(v[12].r, 1.0f);
  EXPECT_EQ(v[12].g, 0.0f);
  const float p = W().pixelSize;
  EXPECT_NEAR(v[0].x, v[12].x - p, 1e-5);
  EXPECT_NEAR(v[0].y, v[12].y - p, 1e-5);
  // The text pen advances by the glyph width plus the spacing of one pixel.
  EXPECT_NEAR(v[18].x - v[12].x, float(W().overlayText.glyphs['A'].width + 1) * p, 1e-5);

  // Without the parameter the shadow is not drawn and the glyphs touch.
  Forget();
  SetShadow(false);
  W().DrawTextAtPixel(20, 20, "AB", 0x0000FF, true);
  ASSERT_EQ(m_vertices.shapes[0].vertices.size(), 12u);
  EXPECT_NEAR(m_vertices.shapes[0].vertices[6].x - m_vertices.shapes[0].vertices[0].x,
              float(W().overlayText.glyphs['A'].width) * p, 1e-5);
}

TEST_F(OverlayTest, ParameterLineFollowsAGesture)
{
  Resize(640, 480);
  W().paramChangeTick = 0;
  W().infoText.Clear();
  W().DrawInfoText();
  EXPECT_STREQ(W().infoText.CStr(), "");

  W().paramChangeTick = 5;
  W().pars.o_graphics_size_x = 1.1f;
  W().pars.o_graphics_size_y = 1.1f;
  W().DrawInfoText();
  EXPECT_STREQ(W().infoText.CStr(), "640 x 480  Size: 1.100, 1.100");

  W().infoText = "first";
  W().pars.o_graphics_size_x = 1.0f;
  W().pars.o_graphics_size_y = 1.0f;
  W().pars.o_graphics_pos_x = -0.25f;
  W().pars.o_scanner_pos_y = 0.5f;
  W().DrawInfoText();
  EXPECT_STREQ(W().infoText.CStr(), "first\r640 x 480  Pos: -0.250, 0.000  ScanPos: 0.000, 0.500");

  W().infoText.Clear();
  W().writingAvi = true;
  W().DrawInfoText();
  W().writingAvi = false;
  EXPECT_STREQ(W().infoText.CStr(), "");
}

TEST_F(OverlayTest, StatusTextsOfTheShowFrame)
{
  W().currentPath = "/shows/demo.nzq";
  ASSERT_TRUE(W().playlist.SetSize(5));
  W().currentEntry = 1;
  W().paused = true;
  W().playClock.Set(1000000, 0, GetSysTimeUs());
  W().infoText.Clear();
  W().AddShowStatusTexts();
  EXPECT_STREQ(W().infoText.CStr(), "00:00:01,00 demo (2 of 5) PAUSED");

  W().paused = false;
  W().muted = true;
  W().infoText = "x";
  W().AddShowStatusTexts();
  EXPECT_STREQ(W().infoText.CStr(), "x\r00:00:01,00 demo (2 of 5) MUTED");

  // While an AVI is written only the timecode line is built.
  W().writingAvi = true;
  W().infoText.Clear();
  W().AddShowStatusTexts();
  EXPECT_STREQ(W().infoText.CStr(), "00:00:01,00 demo");
  W().writingAvi = false;

  W().displayInfos = false;
  W().infoText.Clear();
  W().AddShowStatusTexts();
  EXPECT_STREQ(W().infoText.CStr(), "");
  W().displayInfos = true;
  W().currentPath.Clear();
  W().playlist.SetSize(0);
  W().currentEntry = -1;
}

TEST_F(OverlayTest, FrameRatesOverQuarterSecondWindows)
{
  EXPECT_STREQ(LBeamscape::RateText(25.0f).CStr(), " 25.0");
  EXPECT_STREQ(LBeamscape::RateText(999.9f).CStr(), "999.9");

  // 25 frames in 100 ticks.
  W().fpsWindowStart = 0;
  W().StepFrameRates(-1);
  for (int i = 0; i < 25; ++i) {
    clock_advance_us(40000); // no messages: the frame timer's own frames would count too
    W().imageSecondsMax = 0; // set by the images of the frame
    W().StepFrameRates(-1);
  }
  EXPECT_NEAR(W().pcFps, 25.0f, 0.01f);

  // Images of 40 ms each: the laser rate is 25 images a second.
  W().displayInfos = true;
  for (int i = 0; i < 12; ++i) {
    clock_advance_us(10000);
    W().StepFrameRates(-1);
    W().imageSecondsMax = 0.04f;
    W().DrawOverlay();
  }
  EXPECT_NEAR(W().laserFps, 25.0f, 0.01f);
  // A step without images ends the laser rate.
  clock_advance_us(10000);
  W().StepFrameRates(-1);
  W().DrawOverlay();
  EXPECT_EQ(W().laserFps, 0.0f);
}

TEST_F(OverlayTest, OverlayMarginsAndWhatAnAviShows)
{
  SetShadow(false);
  W().pars.o_draw_text_x = 0.01f;
  W().pars.o_draw_text_y = 0.0f;
  W().displayPcFps = true;
  W().displayLaserFps = true;
  W().pcFps = 25.0f;
  W().laserFps = 30.0f;
  W().frameRendered = true; // the laser rate is not stepped again
  W().infoText = "Info";
  W().DrawOverlay();
  ASSERT_EQ(m_vertices.shapes.size(), 3u); // PC rate, laser rate, info text
  const float p = W().pixelSize;
  float right = -1e9f;
  for (const auto& v : m_vertices.shapes[0].vertices)
    right = std::max(right, PixelX(v.x));
  EXPECT_NEAR(right, 320.0f - 12.0f, 0.01f) << "the PC rate ends 12 pixels from the right";
  float left = 1e9f;
  for (const auto& v : m_vertices.shapes[2].vertices)
    left = std::min(left, PixelX(v.x));
  EXPECT_NEAR(left, 14.0f, 0.01f) << "the left texts start at pixel 14";
  (void)p;

  // Writing an AVI without the infos: only the red top text is drawn.
  Forget();
  W().writingAvi = true;
  W().showInfosWhileWriting = false;
  W().overlayTop = "No DSP";
  W().DrawOverlay();
  ASSERT_EQ(m_vertices.shapes.size(), 1u);
  EXPECT_EQ(m_vertices.shapes[0].vertices.back().r, 1.0f);
  EXPECT_EQ(m_vertices.shapes[0].vertices.back().g, 0.0f);
  W().writingAvi = false;
  W().overlayTop.Clear();
}

TEST_F(OverlayTest, SwitchesAreStoredAndComeBack)
{
  set_beamscape_settings_path("Nzq Overlay Switches");
  W().SetDisplayPcFps(true);
  W().SetDisplayLaserFps(false);
  W().ToggleDisplayDspTimecode();
  const bool dspTimecode = W().displayDspTimecode;
  {
    LRegistryKey key(BeamscapeSettingsPath().CStr(), false);
    std::uint32_t value = 7;
    const char* names[] = { "DisplayInfos", "DisplayInfosTimecode", "DisplayInfosDspTimecode", "DisplayInfosPcFps",
                            "DisplayInfosLaserFps" };
    for (const char* name : names)
      EXPECT_TRUE(key.ReadDword(name, value)) << name;
    ASSERT_TRUE(key.ReadDword("DisplayInfosPcFps", value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(key.ReadDword("DisplayInfosLaserFps", value));
    EXPECT_EQ(value, 0u);
  }
  W().displayPcFps = false;
  W().displayLaserFps = true;
  W().displayDspTimecode = !dspTimecode;
  W().LoadDisplayInfos(false);
  EXPECT_TRUE(W().displayPcFps);
  EXPECT_FALSE(W().displayLaserFps);
  EXPECT_EQ(W().displayDspTimecode, dspTimecode);
  // Back to the built-in switches for the other tests.
  W().SetDisplayPcFps(false);
  W().SetDisplayLaserFps(true);
  W().SetDisplayDspTimecode(false);
  set_beamscape_settings_path(XAString<char>());
}

// A real frame with every overlay text, compared with its golden image.
TEST_F(OverlayTest, OverlayFrameLooksAsDesigned)
{
  SetShadow(true);
  W().pars.o_draw_text_x = 0.0f;
  W().pars.o_draw_text_y = 0.0f;
  W().displayPcFps = true;
  W().displayLaserFps = true;
  W().displayDspTimecode = true;
  W().paramChangeTick = 0;
  // The texts the frame step would have left: a live view message and the show's line.
  ASSERT_TRUE(W().MakeCurrent());
  // A grey scene, so that the black shadow of the texts shows.
  glClearColor(0.4f, 0.4f, 0.4f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // The model view of a frame: the drawing plane one unit in front of the eye.
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -1.0f);
  W().overlayTop = "No DSP found";
  W().infoText = "01:00:12,05 demo (2 of 5) PAUSED\r320 x 240  Size: 1.100, 1.100";
  W().pcFps = 59.9f;
  W().laserFps = 25.0f;
  W().dspTimecodeUs = 3600000000LL + 12 * 1000000LL + 200000;
  W().frameRendered = true;
  W().DrawOverlay();
  glFinish();
  const Frame frame = ReadFrame(320, 240);

  // Red text at the top left, white text below it, the rates in the bottom corners.
  const auto lit = [&frame](int x0, int y0, int x1, int y1, bool red) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* px = frame.At(x, y);
        n += red ? (px[0] > 200 && px[1] < 60) : (px[0] > 200 && px[1] > 200 && px[2] > 200);
      }
    return n;
  };
  const int gh = W().overlayText.glyphHeight;
  EXPECT_GT(lit(4, 2, 120, 2 + gh, true), 30);
  EXPECT_GT(lit(4, 2 + gh, 200, 2 + 3 * gh, false), 60);
  EXPECT_GT(lit(270, 240 - 4 - gh, 318, 236, false), 20);
  EXPECT_GT(lit(4, 240 - 4 - gh, 150, 236, false), 40);
  EXPECT_EQ(lit(0, 100, 320, 180, false) + lit(0, 100, 320, 180, true), 0) << "the middle stays empty";
  // The shadow: dark pixels right below and left of the white info text, none in the middle.
  const auto dark = [&frame](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        n += frame.At(x, y)[0] < 40;
    return n;
  };
  EXPECT_GT(dark(3, 2 + gh, 200, 2 + 3 * gh + 2), 60);
  EXPECT_EQ(dark(0, 100, 320, 180), 0);
  ExpectMatchesGolden(frame, "overlay_texts");
}

} // namespace
