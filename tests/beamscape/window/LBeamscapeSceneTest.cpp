// Scene drawing: real frames on the offscreen GL driver compared with golden images, and the GL
// calls of the passes counted where an image would be brittle. The passes reach the driver as
// vertex arrays (one glDrawArrays per pass); the recorder reads their vertices as they are drawn.
//
// Golden images: tests/beamscape/window/golden/*.png, 320 x 240, rendered with Mesa's software
// rasteriser. They are compared with a tolerance (a channel may differ by kChannelTolerance, and
// at most kPixelShare of the pixels may differ by more), since another Mesa version may round
// edges differently. To regenerate them after a deliberate change of the drawing, run
//   NZQ_UPDATE_GOLDEN=1 build/dbg/tests/beamscape/window/beamscape_window_tests --gtest_filter='SceneGolden*'
// and look at every image before committing it. A failing comparison leaves the frame it got as
// <name>-actual.png in the current folder.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/scene/LBeamscapeGlRecorder.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/LSysTaskPool.h"
#include "system/modules/SysTime.h"
#include "tests/beamscape/window/BeamscapeGlTestSupport.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"
#include "tests/showfile/ShowfileTestUtil.h"
#include "tests/system/fs/TempTree.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kChannelTolerance = 24;
constexpr double kPixelShare = 0.005;

// One vertex as the driver got it, with the primitive it belongs to and the colour in force.
struct Vertex {
  GLenum mode;
  float x, y, z;
  float r, g, b;
};

// The recorder, keeping every vertex and colour, of immediate-mode brackets and of vertex arrays.
class VertexRecorder : public LBeamscapeGlRecorder {
public:
  void Begin(GLenum mode) override
  {
    m_mode = mode;
    LBeamscapeGlRecorder::Begin(mode);
  }
  void Color3f(GLfloat r, GLfloat g, GLfloat b) override
  {
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
    LBeamscapeGlRecorder::Color3f(r, g, b);
  }
  void Vertex2f(GLfloat x, GLfloat y) override
  {
    list.push_back({ m_mode, x, y, 0.0f, m_colour[0], m_colour[1], m_colour[2] });
    LBeamscapeGlRecorder::Vertex2f(x, y);
  }
  void Vertex3f(GLfloat x, GLfloat y, GLfloat z) override
  {
    list.push_back({ m_mode, x, y, z, m_colour[0], m_colour[1], m_colour[2] });
    LBeamscapeGlRecorder::Vertex3f(x, y, z);
  }
  void DrawArrays(GLenum mode, GLint first, GLsizei count) override
  {
    for (GLint i = first; i < first + count; ++i) {
      ArrayVertex v;
      if (ReadArrayVertex(i, v))
        list.push_back({ mode, v.x, v.y, v.z, v.r, v.g, v.b });
    }
    LBeamscapeGlRecorder::DrawArrays(mode, first, count);
  }
  void Clear()
  {
    ClearRecord();
    list.clear();
  }
  int Count(GLenum mode) const
  {
    int n = 0;
    for (const Vertex& v : list)
      n += v.mode == mode;
    return n;
  }
  bool AllFinite() const
  {
    for (const Vertex& v : list)
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return false;
    return true;
  }
  std::vector<Vertex> list;

private:
  GLenum m_mode { 0 };
  float m_colour[3] { 0, 0, 0 };
};

// The window with an image of the test's choosing in its scene.
class SceneWindow : public LBeamscape {
public:
  SceneWindow() : LBeamscape(false) {}
  void DrawScene() override
  {
    LBeamscape::DrawScene();
    if (image)
      DrawImage(*image, table, false);
    for (const LDspImage* other : images)
      DrawImage(*other, table, false);
  }
  const LDspImage* image { nullptr };
  std::vector<const LDspImage*> images;
  const LChannelParamsTable* table { nullptr };
};

std::unique_ptr<LDspImage> ImageOf(const std::vector<std::uint32_t>& words)
{
  auto image = std::make_unique<LDspImage>();
  showtest::SetWords(*image, words);
  return image;
}

// A header that switches the beam at once, then the words.
std::vector<std::uint32_t> Sharp(int ch, std::initializer_list<std::vector<std::uint32_t>> parts)
{
  std::vector<std::uint32_t> words = showtest::Header(0xF0000, ch, 0, 0, 255, 255);
  for (const auto& part : parts)
    words.insert(words.end(), part.begin(), part.end());
  return words;
}

// n samples lit in colour at (x, y).
std::vector<std::uint32_t> Dwell(int x, int y, std::uint32_t colour, int n)
{
  std::vector<std::uint32_t> words;
  for (int i = 0; i < n; ++i) {
    const auto w = showtest::MoveColour(x, y, colour, 1, false);
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

// ---- PNG files

bool WritePng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height)
{
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<unsigned char>& rgba, int& width, int& height)
{
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  width = int(image.width);
  height = int(image.height);
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// A 30 x 20 picture as PNG bytes: a red left half, a blue right half and a white top row.
XAString<char> PicturePng()
{
  constexpr int w = 30, h = 20;
  std::vector<unsigned char> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgba[(std::size_t(y) * w + x) * 4];
      const bool top = y == 0;
      p[0] = top || x < w / 2 ? 255 : 0;
      p[1] = top ? 255 : 0;
      p[2] = top || x >= w / 2 ? 255 : 0;
      p[3] = 255;
    }
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
  bytes.resize(size);
  return showtest::ToString(bytes);
}

class SceneTest : public testing::Test {
protected:
  void SetUp() override
  {
    m_app = std::make_unique<CWinApp>("SceneTest");
    m_app->m_pMainWnd = &m_parent;
    ResetFogState();
    ASSERT_NE(m_window.New<SceneWindow>(), nullptr);
    W().gl = &m_gl;
    const RECT rect { 0, 0, kWidth, kHeight };
    ASSERT_TRUE(W().CreateAsChild(&m_parent, &rect));
    PumpMessages();
    ASSERT_EQ(W().clientWidth, kWidth);
    ASSERT_EQ(W().clientHeight, kHeight);
    // Fixed drawing settings, whatever the renderer's quality defaults chose.
    LBeamscapePars& p = W().pars;
    p.o_enhanced_lines = true;
    p.o_enhanced_lines_beam = false;
    p.o_beam_profile = false;
    p.o_line_width = 2.0f;
    p.o_polygon_smooth = false;
    p.o_simulate = false;
    p.o_sim_pos = false;
    p.o_sim_intensity = false;
    p.o_sim_o = 1;
    W().SetupGlState();
    // Only the scene: no overlay texts (the size just set would be shown), and the fog where it
    // starts, however far the virtual clock has run in the tests before (the first paint
    // counted all of that as elapsed).
    W().displayInfos = false;
    W().lastAnimTick = std::int32_t(GetSysTicks());
    W().frameSeconds = 0.0f;
    for (float& phase : W().fogPhase)
      phase = 0.0f;
    m_gl.Clear();
  }
  void TearDown() override
  {
    pin_driver_libraries();
    m_window.Clear();
    LBeamscapePars().SendToHandlers(kBeamscapeMaskAll);
    LBeamscapePars().SetAsDefaults();
    ResetFogState();
    m_app->m_pMainWnd = nullptr;
    m_app.reset();
  }
  SceneWindow& W() { return *m_window; }

  // One frame with the recorder cleared first; the pixels top row first, RGBA.
  std::vector<unsigned char> Frame()
  {
    m_gl.Clear();
    EXPECT_TRUE(W().RenderFrame());
    std::vector<unsigned char> rgba(std::size_t(kWidth) * kHeight * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> rows(rgba.size());
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t rowBytes = std::size_t(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(&rows[std::size_t(kHeight - 1 - y) * rowBytes], rowBytes, &rgba[std::size_t(y) * rowBytes]);
    for (std::size_t i = 3; i < rgba.size(); i += 4)
      rgba[i] = 255;
    return rgba;
  }

  void ExpectGolden(const std::string& name, const std::vector<unsigned char>& frame)
  {
    const std::string path = std::string(NZQ_SCENE_GOLDEN_DIR) + "/" + name + ".png";
    if (std::getenv("NZQ_UPDATE_GOLDEN")) {
      ASSERT_TRUE(WritePng(path, frame, kWidth, kHeight)) << path;
      return;
    }
    std::vector<unsigned char> golden;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPng(path, golden, width, height)) << path;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    int differing = 0;
    for (std::size_t i = 0; i < frame.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(frame[i + c]) - int(golden[i + c])) > kChannelTolerance) {
          ++differing;
          break;
        }
    const double share = double(differing) / double(kWidth * kHeight);
    EXPECT_LE(share, kPixelShare) << name << ": " << differing << " pixels differ";
    if (share > kPixelShare)
      WritePng(name + "-actual.png", frame, kWidth, kHeight);
  }

  static int LitPixels(const std::vector<unsigned char>& frame)
  {
    int n = 0;
    for (std::size_t i = 0; i < frame.size(); i += 4)
      n += frame[i] > 8 || frame[i + 1] > 8 || frame[i + 2] > 8;
    return n;
  }

  // A user picture as background 0 at the given horizontal position.
  void LoadBackground(float posX)
  {
    const XAString<char> bytes = PicturePng();
    // A picture that does not load would wait for its message box to be answered.
    message_box_preset_answers({ IDOK });
    ASSERT_TRUE(W().LoadBackground("picture.png", 0, &bytes));
    message_box_preset_answers({});
    PumpMessages();
    ASSERT_EQ(W().pars.o_bg0, 1);
    W().pars.o_bg0_pos_x = posX;
    ASSERT_TRUE(W().textures[LBeamscape::kUserPictureSlot].valid);
  }

  ParentWindow m_parent;
  std::unique_ptr<CWinApp> m_app;
  VertexRecorder m_gl;
  AMem<SceneWindow> m_window;
};

} // namespace

// ---- golden images

TEST_F(SceneTest, SceneGoldenNothingToDrawIsBlack)
{
  W().pars.o_draw_circle = false;
  W().pars.o_draw_plane = false;
  W().pars.o_fog_force = 1;
  EXPECT_EQ(LitPixels(Frame()), 0);
}

TEST_F(SceneTest, SceneGoldenTestCircle)
{
  W().pars.o_draw_circle = true;
  // The sweeping plane's place is process-wide: it depends on the frames drawn before.
  W().pars.o_draw_plane = false;
  const auto frame = Frame();
  EXPECT_GT(LitPixels(frame), 1000);
  ExpectGolden("circle", frame);
}

TEST_F(SceneTest, SceneGoldenOnePointIsADashWithItsSpot)
{
  // A blanked move to the point, the point lit, a blanked sample on it again.
  const LDspEncodePoint points[] = {
    { 0.4, 0.3, 0, 0, 0, 0, true, false, false },
    { 0.4, 0.3, 255, 40, 40, 1, false, false, false },
    { 0.4, 0.3, 0, 0, 0, 0, true, false, false },
  };
  LDspImage image;
  image.EncodePoints(points, 3, 0, 30000.0f, 0, 1.0f, 1.0f, 0, 0);
  W().image = &image;
  // Fog on: the lit point's (empty) sheet lights the spot of its scanner.
  W().pars.o_fog_force = 1;
  const auto frame = Frame();
  // The dash and the spot, nothing else.
  EXPECT_GT(LitPixels(frame), 4);
  EXPECT_LT(LitPixels(frame), 400);
  ExpectGolden("one-point", frame);
}

TEST_F(SceneTest, SceneGoldenBeamsInFog)
{
  // A green line scanned through the fog, then a red point dwelling beamRepeat + 2 samples.
  std::vector<std::uint32_t> line;
  for (int i = 0; i <= 40; ++i) {
    const auto w = showtest::MoveColour(-20000 + i * 1000, -10000, 0x00FF00, 2, false);
    line.insert(line.end(), w.begin(), w.end());
  }
  const auto image = ImageOf(Sharp(0, { showtest::MoveColour(-20000, -10000, 0, 0, true), line,
                                       showtest::MoveColour(8000, 12000, 0, 0, true), Dwell(8000, 12000, 0xFF0000, 7) }));
  W().pars.o_fog_force = 1;
  W().pars.o_draw_plane = false; // its place depends on the frames drawn before
  W().image = image.get();
  const auto frame = Frame();
  EXPECT_EQ(m_gl.brackets[GL_LINES], 1);
  ExpectGolden("beams-in-fog", frame);
}

TEST_F(SceneTest, SceneGoldenBackgroundAgainstTheLeftEdgeAndCentred)
{
  LoadBackground(-10.0f);
  // Half as wide as the view.
  W().pars.o_bg0_size_x = 0.5f;
  const std::size_t middleRow = std::size_t(kHeight / 2 * kWidth);
  const auto left = Frame();
  // The left edge on column 0: the red half starts there; the right half of the view is empty.
  EXPECT_GT(left[(middleRow + 1) * 4], 128);
  EXPECT_EQ(left[(middleRow + 170) * 4 + 2], 0);
  ExpectGolden("background-left", left);
  W().pars.o_bg0_pos_x = 0.0f;
  const auto centre = Frame();
  EXPECT_EQ(centre[(middleRow + 1) * 4], 0);
  EXPECT_GT(centre[(middleRow + 170) * 4 + 2], 128);
  ExpectGolden("background-centre", centre);
}

// ---- what the passes ask of the driver

TEST_F(SceneTest, TestFiguresCountTheirSegments)
{
  W().pars.o_draw_scanner = false;
  W().pars.o_enhanced_lines = false;
  W().pars.o_draw_circle = true;
  W().pars.o_draw_plane = false;
  Frame();
  EXPECT_EQ(m_gl.Count(GL_TRIANGLES), 380 * 3);
  EXPECT_EQ(m_gl.Count(GL_LINES), 380 * 2);

  W().pars.o_draw_circle = false;
  W().pars.o_draw_plane = true;
  Frame();
  EXPECT_EQ(m_gl.Count(GL_TRIANGLES), 100 * 3);
  EXPECT_EQ(m_gl.Count(GL_LINES), 0);
  EXPECT_TRUE(m_gl.AllFinite());
}

TEST_F(SceneTest, SpotsCollectOriginsUpToThirtyTwoAndDrawFourTrianglesEach)
{
  W().spotCount = 0;
  W().currentSpot = -1;
  for (int i = 0; i < 33; ++i) {
    W().originX = 0.05f * float(i);
    W().originY = 0.0f;
    W().FindSpot();
    W().SetBeamColour(255, 0, 0, 1.0f, true);
    EXPECT_EQ(W().currentSpot, i < 32 ? i : -1) << i;
  }
  EXPECT_EQ(W().spotCount, 32);
  // The same origin again finds its spot.
  W().originX = 0.05f * 3;
  W().FindSpot();
  EXPECT_EQ(W().currentSpot, 3);
  m_gl.Clear();
  W().DrawSpots();
  // One list for all of them: four triangles (the square twice) per spot.
  EXPECT_EQ(m_gl.brackets[GL_TRIANGLES], 1);
  EXPECT_EQ(m_gl.Count(GL_TRIANGLES), 32 * 4 * 3);
  EXPECT_EQ(W().spotCount, 0);
}

TEST_F(SceneTest, FogOversamplingSplitsSegmentsWithChangingIntensity)
{
  // Ramped switching gives segments whose intensity changes along them.
  std::vector<std::uint32_t> words = showtest::Header(0xF0000, 0, 0, 0, 60, 60);
  words.push_back(0x120u); // ramped blanking
  for (int i = 0; i < 12; ++i) {
    const auto w = showtest::MoveColour(-12000 + 2000 * i, 5000 * (i % 2), i < 8 ? 0xFFFF00 : 0, 1, i >= 8);
    words.insert(words.end(), w.begin(), w.end());
  }
  const auto image = ImageOf(words);
  std::vector<LScanPoint> points(64);
  LDspImageInfo info;
  const LBeamscapePars& p = W().pars;
  const int n = image->SimulateScan(points.data(), 64, &info, false, false, p.o_sim_freqf, p.o_sim_color_delayf,
                                    p.o_sim_af, p.o_sim_bf, 1, nullptr, nullptr);
  int equal = 0, changing = 0;
  for (int i = 0; i < n; ++i) {
    const LScanPoint& s = points[i];
    if ((s.red || s.green || s.blue) && (s.intensityStart > 0 || s.intensityEnd > 0))
      ++(s.intensityStart == s.intensityEnd ? equal : changing);
  }
  ASSERT_GT(changing, 0);
  ASSERT_GT(equal, 0);

  W().pars.o_fog_force = 1;
  W().pars.o_graphics_force = 0;
  W().pars.o_beam_detect_force = 0;
  W().image = image.get();
  for (int oversample : { 1, 4 }) {
    W().pars.o_fog_oversample = oversample;
    Frame();
    const int pieces = oversample < 2 ? 1 : oversample;
    EXPECT_EQ(m_gl.Count(GL_TRIANGLES) - (W().pars.o_draw_scanner ? 12 : 0), 3 * (equal + pieces * changing))
      << oversample;
  }
}

TEST_F(SceneTest, FogSheetsThatCoverNothingAreNotSentButLightTheSpot)
{
  // A line, then the scanner standing on its end: the sheets between samples at one place have
  // a far edge that is a point.
  const auto image = ImageOf(Sharp(0, { showtest::MoveColour(-9000, 0, 0x00FF00, 1, false),
                                        showtest::MoveColour(9000, 0, 0x00FF00, 1, false),
                                        Dwell(9000, 0, 0x00FF00, 6) }));
  std::vector<LScanPoint> points(64);
  LDspImageInfo info;
  const LBeamscapePars& p = W().pars;
  const int n = image->SimulateScan(points.data(), 64, &info, false, false, p.o_sim_freqf, p.o_sim_color_delayf,
                                    p.o_sim_af, p.o_sim_bf, 1, nullptr, nullptr);
  int lit = 0, moved = 0;
  int prevX = 0, prevY = 0;
  for (int i = 0; i < n; ++i) {
    const LScanPoint& s = points[i];
    if ((s.red || s.green || s.blue) && (s.intensityStart > 0 || s.intensityEnd > 0)) {
      ++lit;
      moved += s.x != prevX || s.y != prevY;
    }
    prevX = s.x;
    prevY = s.y;
  }
  ASSERT_GT(moved, 0);
  ASSERT_GT(lit, moved);

  W().pars.o_fog_force = 1;
  W().pars.o_graphics_force = 0;
  W().pars.o_beam_detect_force = 0;
  W().pars.o_draw_scanner = true;
  W().image = image.get();
  Frame();
  // The sheets that move, and the spot (two squares of two triangles) the standing ones lit too.
  EXPECT_EQ(m_gl.Count(GL_TRIANGLES), 3 * moved + 12);
}

TEST_F(SceneTest, DwellBeamNeedsMoreAcceptedPointsThanItsRepeat)
{
  LChannelParamsTable table;
  table.SetDefaults();
  LChannelParams record(true);
  record.beamSets[0].beamDetectRepeat = 10;
  table.Set(0, 0, record);
  W().pars.o_beam_detect_repeat = 0;
  W().pars.o_fog_force = 1;
  W().pars.o_graphics_force = 0;
  W().pars.o_beam_tab_force = 0;
  W().pars.o_enhanced_lines_beam = false;
  W().table = &table;
  // The run's last point never joins a cluster: n samples give n - 1 accepted points.
  struct Case {
    int samples;
    int beams;
  };
  for (const Case c : { Case { 12, 1 }, Case { 11, 0 } }) {
    const auto image = ImageOf(Sharp(0, { Dwell(6000, 3000, 0xFF0000, c.samples) }));
    W().image = image.get();
    Frame();
    ASSERT_EQ(m_gl.Count(GL_LINES), 2 * c.beams) << c.samples;
    if (c.beams) {
      // The cluster's average colour (red at full intensity) times the beam's near intensity.
      const Vertex& near = m_gl.list[std::size_t(
        std::find_if(m_gl.list.begin(), m_gl.list.end(), [](const Vertex& v) { return v.mode == GL_LINES; }) -
        m_gl.list.begin())];
      W().ComputeBeamTransform(record, record.beamSets[0]);
      EXPECT_NEAR(near.r, std::min(1.0f, W().beamNear), 1e-4f);
      EXPECT_EQ(near.g, 0.0f);
      EXPECT_EQ(near.b, 0.0f);
    }
  }
  // A repeat from a show file at the top of its range does not overflow with the parameter's.
  record.beamSets[0].beamDetectRepeat = INT32_MAX;
  table.Set(0, 0, record);
  W().pars.o_beam_detect_repeat = 100;
  const auto image = ImageOf(Sharp(0, { Dwell(6000, 3000, 0xFF0000, 40) }));
  W().image = image.get();
  Frame();
  EXPECT_EQ(m_gl.Count(GL_LINES), 0);
}

TEST_F(SceneTest, FogForceDecidesFogAndBeams)
{
  const auto image = ImageOf(Sharp(0, { Dwell(-9000, 0, 0x00FF00, 1), Dwell(9000, 0, 0x00FF00, 1),
                                        Dwell(2000, 2000, 0xFF0000, 10) }));
  W().image = image.get();
  W().pars.o_graphics_force = 0;
  W().pars.o_draw_scanner = false;
  W().pars.o_beam_detect_force = 2;
  struct Case {
    int force;
    bool fogOn;
    bool drawn;
  };
  for (const Case c : { Case { 0, true, false }, Case { 1, false, true }, Case { 2, false, false }, Case { 2, true, true } }) {
    LChannelParamsTable table;
    table.SetDefaults();
    LChannelParams record(true);
    record.beamSets[0].fog = c.fogOn;
    table.Set(0, 0, record);
    W().table = &table;
    W().pars.o_fog_force = c.force;
    Frame();
    EXPECT_EQ(m_gl.Count(GL_TRIANGLES) > 0, c.drawn) << c.force << c.fogOn;
    EXPECT_EQ(m_gl.Count(GL_LINES) > 0, c.drawn) << c.force << c.fogOn;
  }
}

TEST_F(SceneTest, FigureTablesBySelectorMirroredForTheSecondSet)
{
  W().pars.o_fog_force = 0;
  W().pars.o_graphics_force = 0;
  W().pars.o_beam_tab_force = 2;
  W().pars.o_enhanced_lines_beam = false;
  W().pars.o_draw_scanner = false;
  struct Case {
    int selector;
    int set;
    int figure;
    int segments;
  };
  // Figure 0 of table B runs 1, 18, 2, 21; table A has eight figures, B twenty.
  for (const Case c : { Case { 2, 0, 0, 3 }, Case { 7, 0, 10, 0 }, Case { 2, 0, 10, 3 }, Case { 2, 1, 0, 3 },
                        Case { 0, 0, 5, 1 }, Case { 1, 0, 7, -1 } }) {
    LChannelParamsTable table;
    table.SetDefaults();
    LChannelParams record(c.set == 0);
    record.beamSets[c.set].enabled = true;
    record.beamSets[c.set].beamTabTable = c.selector;
    table.Set(0, 0, record);
    W().table = &table;
    const auto image = ImageOf(Sharp(0, { showtest::Bitmap(c.figure, 8000, -4000, 0x00FFFF, 100) }));
    W().image = image.get();
    Frame();
    const int segments = m_gl.Count(GL_LINES) / 2;
    if (c.segments >= 0)
      EXPECT_EQ(segments, c.segments) << c.selector << " " << c.set << " " << c.figure;
    else
      EXPECT_GT(segments, 0) << c.selector << " " << c.figure;
    if (c.selector == 2 && c.figure == 0 && segments == 3) {
      // The last segment ends on vertex 21 of the upper row, mirrored for set 1.
      const Vertex& end = m_gl.list.back();
      const float x = W().halfWidth * (1.5f * (float(((21 - 12 + 2) / 3) * 6 + (21 - 12 + 2) % 3 - 2) / 40.0f) +
                                       -1.5f * (1.0f - float(((21 - 12 + 2) / 3) * 6 + (21 - 12 + 2) % 3 - 2) / 40.0f));
      EXPECT_NEAR(end.x, c.set == 1 ? -x : x, 1e-4f);
      EXPECT_NEAR(end.y, W().halfHeight * 1.5f, 1e-4f);
    }
  }
}

TEST_F(SceneTest, ZeroSizesDrawNothingNonFinite)
{
  // Loading a background sends parameters: first, so that it does not undo the test's own.
  LoadBackground(0.0f);
  const auto image = ImageOf(Sharp(0, { Dwell(-9000, 0, 0xFFFFFF, 1), Dwell(9000, 3000, 0xFFFFFF, 8) }));
  W().image = image.get();
  W().pars.o_fog_force = 1;
  W().pars.o_draw_circle = true;
  W().pars.o_draw_plane = true;
  Frame();
  ASSERT_GT(m_gl.Count(GL_QUADS), 0);
  ASSERT_GT(m_gl.Count(GL_TRIANGLES), 0);

  for (int which = 0; which < 3; ++which) {
    LChannelParamsTable table;
    table.SetDefaults();
    LChannelParams record(true);
    W().pars.o_graphics_size_x = which == 1 ? 0.0f : 1.0f;
    W().pars.o_graphics_size_y = which == 2 ? 0.0f : 1.0f;
    if (which == 0)
      record.beamSets[0].graphicsSizeY = 0.0f;
    table.Set(0, 0, record);
    W().table = &table;
    Frame();
    EXPECT_TRUE(m_gl.AllFinite()) << which;
    if (which == 0) {
      // Only the image's set is affected: the test figures still draw.
      EXPECT_GT(m_gl.Count(GL_LINES) + m_gl.Count(GL_QUADS), 0);
    } else {
      // No picture, no fog, no test figures, no background.
      EXPECT_EQ(m_gl.Count(GL_QUADS), 0) << which;
      EXPECT_EQ(m_gl.Count(GL_TRIANGLES), 0) << which;
    }
  }
}

TEST_F(SceneTest, ShowPictureZeroStandsInForAnEmptyFileBackground)
{
  LQuillonBitmap picture;
  const XAString<char> bytes = PicturePng();
  ASSERT_FALSE(picture.Load("show.png", &bytes, 1, 1, 0, 0, 1).IsError());
  ASSERT_TRUE(W().stream.SetBitmap(picture, 0));
  ASSERT_TRUE(W().CreateTexture(LBeamscape::kShowPictureSlot));
  struct Case {
    int mode;
    const char* name;
    int quads;
  };
  for (const Case c : { Case { 1, "", 1 }, Case { 0, "", 0 }, Case { 2, "", 1 }, Case { 1, "mine.png", 0 } }) {
    W().pars.o_bg0 = c.mode;
    W().pars.o_bg0_filename = c.name;
    m_gl.Clear();
    W().DrawShowBitmaps();
    EXPECT_EQ(m_gl.brackets[GL_QUADS], c.quads) << c.mode << c.name;
  }
}

TEST_F(SceneTest, ImagesBuiltSideBySideDrawWhatOneThreadDraws)
{
  // Twelve images over the four channels, each with two beam sets whose scanners stand apart,
  // a lit curve, dwells and figure words: fog, beams, picture, figures and the spots of many
  // origins, whose table depends on the order in which the images reach it.
  LChannelParamsTable table;
  table.SetDefaults();
  for (int ch = 0; ch < 4; ++ch) {
    LChannelParams record(true);
    record.beamSets[1].enabled = true;
    record.beamSets[1].beamTabTable = 2;
    record.beamSets[0].scannerPosX = 0.1f * float(ch) - 0.2f;
    record.beamSets[1].scannerPosX = -0.3f + 0.05f * float(ch);
    table.Set(ch, 0, record);
  }
  std::vector<std::unique_ptr<LDspImage>> images;
  for (int i = 0; i < 12; ++i) {
    std::vector<std::uint32_t> curve;
    for (int k = 0; k < 300; ++k) {
      const double a = 0.05 * k + i;
      const std::uint32_t colour = k % 90 < 30 ? 0xFF3010u : k % 90 < 60 ? 0x20FF40u : 0x4060FFu;
      const auto w = showtest::MoveColour(int(18000 * std::sin(a * 1.3)), int(12000 * std::cos(a * 0.7)), colour, 1,
                                          k % 45 == 44);
      curve.insert(curve.end(), w.begin(), w.end());
    }
    images.push_back(ImageOf(Sharp(i % 4, { curve, Dwell(3000 * (i % 5) - 6000, 4000, 0xFFC000, 9),
                                            showtest::Bitmap(i % 6, 2000 * i - 10000, -5000, 0x00FFFF, 100) })));
  }
  for (const auto& image : images)
    W().images.push_back(image.get());
  W().table = &table;
  LBeamscapePars& p = W().pars;
  p.o_fog_force = 1;
  p.o_graphics_force = 1;
  p.o_beam_detect_force = 1;
  p.o_beam_tab_force = 1;
  p.o_beam_detect_repeat = 2;
  p.o_draw_scanner = true;
  p.o_draw_circle = false;
  p.o_draw_plane = false;

  LSysTaskPool alone(0, "Scene test");
  W().scenePool = &alone;
  const auto oneThread = Frame();
  const std::vector<Vertex> oneThreadVertices = m_gl.list;
  const int oneThreadDraws = m_gl.calls["DrawArrays"];
  W().scenePool = nullptr;
  ASSERT_GT(LSysTaskPool::Shared().WorkerCount(), 1);
  const auto sideBySide = Frame();
  W().images.clear();

  ASSERT_GT(oneThreadVertices.size(), 10000u);
  // Every pass of every image in the images' order: one list each, and the spots.
  EXPECT_EQ(m_gl.calls["DrawArrays"], oneThreadDraws);
  EXPECT_GE(oneThreadDraws, 12 * 4 + 1);
  ASSERT_EQ(m_gl.list.size(), oneThreadVertices.size());
  for (std::size_t i = 0; i < oneThreadVertices.size(); ++i) {
    const Vertex& a = oneThreadVertices[i];
    const Vertex& b = m_gl.list[i];
    ASSERT_TRUE(a.mode == b.mode && a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b)
      << "vertex " << i;
  }
  EXPECT_EQ(sideBySide, oneThread);
  EXPECT_GT(LitPixels(sideBySide), 3000);
}

// ---- numbers

TEST_F(SceneTest, BackgroundCentresAtTheEdgeTheCentreAndThreeUnitsAside)
{
  W().SetupViewport(640, 480);
  LBeamscape::Texture& t = W().textures[LBeamscape::kUserPictureSlot + 1];
  t.valid = true;
  t.usedWidth = 300;
  t.usedHeight = 200;
  t.allocatedWidth = 512;
  t.allocatedHeight = 256;
  LQuillonBitmap placement;
  const XAString<char> bytes = PicturePng();
  ASSERT_FALSE(placement.Load("p.png", &bytes, 1, 1, 0, 0, 1).IsError());
  W().pars.o_bg1 = 1;
  const float hw = W().halfWidth;
  struct Case {
    float pos;
    float centre;
  };
  // The picture fills the width: its half width is halfWidth, one unit is its width (300 px).
  for (const Case c : { Case { -10.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { 3.0f, 3.0f * hw } }) {
    W().pars.o_bg1_pos_x = c.pos;
    LBeamscape::PictureRect rect;
    ASSERT_TRUE(W().ComputePictureRect(1, LBeamscape::kUserPictureSlot + 1, placement, true, rect));
    EXPECT_NEAR(rect.centreX, c.centre, 1e-4f) << c.pos;
    EXPECT_NEAR(rect.halfWidth, hw, 1e-4f);
    EXPECT_NEAR(rect.halfHeight, hw * 200.0f / 300.0f, 1e-4f);
    EXPECT_NEAR(rect.texRight, 300.0f / 512.0f, 1e-6f);
  }
  // Against the left edge with a narrower picture: the left edge stays on the view's edge.
  W().pars.o_bg1_size_x = 0.5f;
  W().pars.o_bg1_pos_x = -10.0f;
  LBeamscape::PictureRect rect;
  ASSERT_TRUE(W().ComputePictureRect(1, LBeamscape::kUserPictureSlot + 1, placement, true, rect));
  EXPECT_NEAR(rect.centreX - rect.halfWidth, -hw, 1e-4f);
}

TEST_F(SceneTest, FogDriftWrapsLargeStepsAtOnce)
{
  W().pars.o_fog_speed = 1000000.0f;
  W().pars.o_fog_dir = -70.0f;
  W().pars.o_fog_dir2 = 20.0f;
  W().AdvanceAnimation(1000);
  // An hour's pause.
  W().AdvanceAnimation(1000 + 360000);
  EXPECT_FLOAT_EQ(W().frameSeconds, 3600.0f);
  for (float phase : W().fogPhase) {
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 1.0f);
  }
  EXPECT_EQ(W().dspTimecodeUs, -1);
  struct Case {
    float in;
    float out;
  };
  for (const Case c : { Case { 0.25f, 0.25f }, Case { 1.25f, 0.25f }, Case { -0.25f, 0.75f }, Case { 3e9f, 0.0f },
                        Case { std::nanf(""), 0.0f }, Case { INFINITY, 0.0f } })
    EXPECT_NEAR(LBeamscape::WrapPhase(c.in), c.out, 1e-6f) << c.in;
}

TEST_F(SceneTest, ImagesWithoutWordsOrWithTimeOnly)
{
  LDspImage empty;
  W().image = &empty;
  Frame();
  EXPECT_EQ(m_gl.calls["Begin"], 0);
  EXPECT_EQ(m_gl.calls["DrawArrays"], 0);

  // A live image's start time feeds the DSP timecode; its span the longest image time.
  const auto timed = ImageOf(showtest::Cat({ showtest::TimeWord(1000), showtest::Header(0xF0000, 0, 0),
                                             showtest::Hold(10), showtest::TimeWord(1000 + 20833) }));
  W().dspTimecodeUs = -1;
  W().imageSecondsMax = 0;
  W().DrawImage(*timed, nullptr, true);
  LDspImageInfo info;
  timed->Analyze(info);
  ASSERT_TRUE(info.timeSeen);
  EXPECT_EQ(W().dspTimecodeUs, 48000);
  EXPECT_GE(W().imageSecondsMax, 20833 * 48 / 1e6 - 1e-4);
  EXPECT_NEAR(W().imageSecondsMax, double(info.endUs - info.startUs) / 1e6, 1e-4);
  // An earlier live image moves the DSP timecode back; a later one does not.
  const auto earlier = ImageOf(showtest::Cat({ showtest::TimeWord(500), showtest::Hold(1) }));
  W().DrawImage(*earlier, nullptr, true);
  W().DrawImage(*timed, nullptr, true);
  EXPECT_EQ(W().dspTimecodeUs, 24000);
}

// ---- a show as the user sees it

TEST_F(SceneTest, AShowPlaysWithFogBeamsPictureAndItsBackground)
{
  TempTree tree;
  ASSERT_TRUE(tree.Ok());
  const std::string path = tree.Path("show.nzq");
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(path.c_str()));
    stream.SetWriting(false);
    LQuillonBitmap picture;
    const XAString<char> bytes = PicturePng();
    ASSERT_FALSE(picture.Load("show.png", &bytes, 0.4f, 0.4f, 10.0f, 10.0f, 0.8f).IsError());
    ASSERT_TRUE(stream.SetBitmap(picture, 0));
    // A yellow square scanned round, with a dwell in its corner.
    std::vector<std::uint32_t> square;
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 10; ++k) {
        const int corner[4][2] = { { -12000, -6000 }, { 12000, -6000 }, { 12000, 14000 }, { -12000, 14000 } };
        const int* a = corner[i];
        const int* b = corner[(i + 1) % 4];
        const auto w = showtest::MoveColour(a[0] + (b[0] - a[0]) * k / 10, a[1] + (b[1] - a[1]) * k / 10, 0xFFE000, 1,
                                            false);
        square.insert(square.end(), w.begin(), w.end());
      }
    stream.Lock().Lock();
    stream.SetTimeRange(LBeamscape::kSoundOriginUs, LBeamscape::kSoundOriginUs + 2000000);
    for (std::int64_t t = 0; t < 2000000; t += 500000) {
      const auto image = ImageOf(Sharp(0, { showtest::TimeWord((LBeamscape::kSoundOriginUs + t) / 48), square,
                                            Dwell(-12000, 14000, 0x30A0FF, 12) }));
      EXPECT_TRUE(stream.RecordImageAt(0, 0, LBeamscape::kSoundOriginUs + t, image.get(), 0, 0));
    }
    stream.Lock().Unlock();
    ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
  }
  ASSERT_TRUE(W().OpenFile(path.c_str(), XAString<char>(), -1, nullptr, false));
  PumpMessages();
  W().pars.o_fog_force = 1;
  W().pars.o_enhanced_lines = true;
  ASSERT_TRUE(W().textures[LBeamscape::kShowPictureSlot].valid);
  const auto frame = Frame();
  if (const char* folder = std::getenv("NZQ_SCENE_SHOTS"))
    WritePng(std::string(folder) + "/show.png", frame, kWidth, kHeight);
  EXPECT_EQ(m_gl.brackets[GL_QUADS], 2); // the show's picture, the projected picture
  EXPECT_GE(m_gl.brackets[GL_TRIANGLES], 2); // fog sheets, the spot
  EXPECT_EQ(m_gl.brackets[GL_LINES], 1); // the dwell beams
  // The picture against the top right corner, the projected square lit round the centre.
  const auto at = [&frame](int x, int y) { return &frame[(std::size_t(y) * kWidth + std::size_t(x)) * 4]; };
  EXPECT_GT(at(kWidth - 20, 30)[0] + at(kWidth - 20, 30)[2], 100);
  EXPECT_GT(LitPixels(frame), 2000);
}

namespace {

// The vertex indices of a figure, up to its end word.
std::vector<int> FigureVertices(const LPointFigureTable& table, int figure)
{
  std::vector<int> out;
  for (int w = 0; w < LPointFigureTable::kFigureWords; ++w) {
    const std::uint16_t word = table.Figure(figure)[w];
    EXPECT_EQ(word & 0xFF00, 0xFF00);
    if (word == LPointFigureTable::kEndWord)
      return out;
    out.push_back(word & 0xFF);
  }
  ADD_FAILURE() << "figure " << figure << " has no end word";
  return out;
}

TEST(LPointFigureTable, TheWindowHoldsTableAAndTableB)
{
  const LBeamscape window(false);
  EXPECT_EQ(window.figureTableA.FigureCount(), 8);
  EXPECT_EQ(window.figureTableB.FigureCount(), 20);
  EXPECT_EQ(FigureVertices(window.figureTableB, 16), std::vector<int>({ 1, 21, 8, 11 }));
  EXPECT_EQ(FigureVertices(window.figureTableA, 4), FigureVertices(window.figureTableB, 6));
}

} // namespace
