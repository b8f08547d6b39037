// Reading the visualisation window's frame back on real GL (SDL2's offscreen driver): row order,
// the bands and their halving, repeated captures, the clipboard, and screenshot files below the
// temporary folder on a 1920 x 1080 screen.
//
// NZQ_SCREENSHOT_DIR=<folder> also copies a screenshot file there.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/scene/LBeamscapeReadback.h"
#include "platform/clipboard/Clipboard.h"
#include "system/modules/SysTime.h"
#include "tests/beamscape/window/BeamscapeFilesTestSupport.h"

namespace {

using namespace files_test;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

// Draws the top half of the frame red and the bottom half blue; with changing, the red of each
// frame is a little stronger than the one before.
class TwoColourWindow : public LBeamscape {
public:
  explicit TwoColourWindow(bool dspSupport = false) : LBeamscape(dspSupport) {}

  void DrawScene() override
  {
    ++renders;
    const float red = changing ? float(renders * 20) / 255.0f : 1.0f;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, clientHeight / 2, clientWidth, clientHeight - clientHeight / 2);
    glClearColor(red, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, clientWidth, clientHeight / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
  }

  int renders { 0 };
  bool changing { false };
};

// Records the bands read; the driver reads them, or nothing is written (the destination keeps
// what it had), or every read reports an error.
class RecordingReadback : public LBeamscapeReadback {
public:
  enum class Mode { Read, Untouched, Error };
  explicit RecordingReadback(Mode mode) : m_mode(mode) {}

  void PixelStorei(GLenum name, GLint value) override
  {
    if (name == GL_PACK_ALIGNMENT)
      alignment = value;
    Driver().PixelStorei(name, value);
  }
  void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) override
  {
    bands.emplace_back(y, height);
    EXPECT_EQ(format, GLenum(GL_BGRA));
    if (m_mode == Mode::Read)
      Driver().ReadPixels(x, y, width, height, format, type, pixels);
  }
  GLenum GetError() override
  {
    const GLenum real = Driver().GetError();
    return m_mode == Mode::Error ? GLenum(GL_INVALID_OPERATION) : real;
  }

  std::vector<std::pair<int, int>> bands; // first row, rows
  int alignment { 0 };

private:
  Mode m_mode;
};

class LBeamscapeCaptureTest : public WindowFilesTest<TwoColourWindow> {
protected:
  void TearDown() override
  {
    if (m_window)
      m_window->readback = &LBeamscapeReadback::Driver();
    WindowFilesTest<TwoColourWindow>::TearDown();
  }
  void Resize(int width, int height)
  {
    Win().SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    ASSERT_EQ(Win().clientWidth, width);
    ASSERT_EQ(Win().clientHeight, height);
  }
  std::string Shot(const std::string& size, const std::string& name)
  {
    return "Beamscape/Bmp/" + size + "/" + name + "-" + size + ".bmp";
  }
  // A screenshot file's picture: its size, red at the top, blue at the bottom.
  void ExpectShot(const std::string& relative, int width, int height)
  {
    SCOPED_TRACE(relative);
    ASSERT_TRUE(m_tree.Exists(relative));
    LHMemPtr image = ReadBmpFile(Path(relative));
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.As<LRasterImage>()->Width(), width);
    EXPECT_EQ(image.As<LRasterImage>()->Height(), height);
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, width - 1, height - 1), kBlue);
  }
};

TEST_F(LBeamscapeCaptureTest, CaptureIsBottomUpAndFlippedTopDown)
{
  ASSERT_EQ(Win().clientWidth, 640);
  ASSERT_EQ(Win().clientHeight, 480);
  LHMemPtr image;
  Win().renders = 0;
  ASSERT_TRUE(Win().CaptureFrame(image, true));
  EXPECT_EQ(Win().renders, 2) << "two equal captures are enough";
  const LRasterImage* raster = image.As<LRasterImage>();
  EXPECT_EQ(raster->Width(), 640);
  EXPECT_EQ(raster->Height(), 480);
  EXPECT_EQ(raster->Flags() & LRasterImage::kFlagBits32, LRasterImage::kFlagBits32);
  EXPECT_STREQ(raster->GetName().CStr(), "Beamscape");
  EXPECT_EQ(PixelAt(image, 0, 0), kRed);
  EXPECT_EQ(PixelAt(image, 639, 239), kRed);
  EXPECT_EQ(PixelAt(image, 0, 240), kBlue);
  EXPECT_EQ(PixelAt(image, 639, 479), kBlue);

  ASSERT_TRUE(Win().CaptureFrame(image, false));
  EXPECT_EQ(PixelAt(image, 0, 0), kBlue) << "as GL reads it: the bottom row first";
  EXPECT_EQ(PixelAt(image, 0, 479), kRed);
}

TEST_F(LBeamscapeCaptureTest, FramesThatKeepChangingGiveTheLastFirstCapture)
{
  Win().changing = true;
  Win().renders = 0;
  LHMemPtr image;
  ASSERT_TRUE(Win().CaptureFrame(image, true));
  EXPECT_EQ(Win().renders, 10) << "five attempts of two captures";
  EXPECT_EQ(PixelAt(image, 0, 0), std::uint32_t(9 * 20) << 16) << "the first capture of the fifth attempt";
}

TEST_F(LBeamscapeCaptureTest, TallFramesAreReadInBandsThatHalveOnFailure)
{
  Resize(8, 3000);
  LHMemPtr image;
  {
    RecordingReadback reader(RecordingReadback::Mode::Read);
    Win().readback = &reader;
    Win().renders = 0;
    ASSERT_TRUE(Win().CaptureFrame(image, true));
    const std::vector<std::pair<int, int>> one = { { 0, 1024 }, { 1024, 1024 }, { 2048, 952 } };
    std::vector<std::pair<int, int>> two = one;
    two.insert(two.end(), one.begin(), one.end());
    EXPECT_EQ(reader.bands, two);
    EXPECT_EQ(reader.alignment, 4);
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, 7, 2999), kBlue);
  }
  {
    // Nothing written and no error: a band of 128 rows or more that still holds both markers
    // is read again at half the height; smaller bands are taken as read.
    RecordingReadback reader(RecordingReadback::Mode::Untouched);
    Win().readback = &reader;
    ASSERT_TRUE(Win().CaptureFrame(image, false));
    // Per capture: four refused bands, then 46 of 64 rows and one of 56; two equal captures.
    constexpr std::size_t kPerCapture = 4 + 47;
    ASSERT_EQ(reader.bands.size(), 2 * kPerCapture);
    const std::vector<std::pair<int, int>> start = { { 0, 1024 }, { 0, 512 }, { 0, 256 }, { 0, 128 }, { 0, 64 }, { 64, 64 } };
    const std::vector<std::pair<int, int>> first(reader.bands.begin(), reader.bands.begin() + 6);
    EXPECT_EQ(first, start);
    EXPECT_EQ(reader.bands[kPerCapture - 1], std::make_pair(2944, 56));
    const LRasterImage* raster = image.As<LRasterImage>();
    const LHMemPtr pixels = raster->LockPixels();
    EXPECT_EQ(pixels.As<std::uint32_t>()[0], 0x12345678u);
    EXPECT_EQ(pixels.As<std::uint32_t>()[1], 0x9ABCFEF0u);
  }
  {
    // Every read fails: halved down to nothing, and no image.
    RecordingReadback reader(RecordingReadback::Mode::Error);
    Win().readback = &reader;
    EXPECT_FALSE(Win().CaptureFrame(image, true));
    EXPECT_TRUE(image.IsNull());
    const std::vector<std::pair<int, int>> halving = { { 0, 1024 }, { 0, 512 }, { 0, 256 }, { 0, 128 }, { 0, 64 }, { 0, 32 },
                                                       { 0, 16 },   { 0, 8 },   { 0, 4 },   { 0, 2 },   { 0, 1 } };
    EXPECT_EQ(reader.bands, halving);
  }
}

TEST_F(LBeamscapeCaptureTest, CopyPutsTheFrameOnTheClipboardAndCutClearsBackgroundZero)
{
  Win().CopyFrame();
  LHMemPtr pasted;
  ASSERT_FALSE(LRasterImage::PasteFromClipboard(pasted, "pasted", true, false).IsError());
  EXPECT_EQ(pasted.As<LRasterImage>()->Width(), 640);
  EXPECT_EQ(pasted.As<LRasterImage>()->Height(), 480);
  EXPECT_EQ(PixelAt(pasted, 0, 0), kRed);
  EXPECT_EQ(PixelAt(pasted, 0, 479), kBlue);

  LBeamscapePars named(Win().pars);
  named.o_bg0 = 1;
  named.o_bg0_filename = "user.bmp";
  named.SendToHandlers(kBeamscapeMaskAll);
  Sync();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  Win().CutFrame();
  Sync();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(Win().pars.o_bg0, 2);
  EXPECT_TRUE(Win().pars.o_bg0_filename.IsEmpty());
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(LBeamscapeCaptureTest, ScreenshotsAreNumberedOrNamedAfterTheShowAndItsTime)
{
  ASSERT_TRUE(Win().Screenshot(false));
  ExpectShot(Shot("640x480", "Beamscape-0000"), 640, 480);
  if (const char* folder = std::getenv("NZQ_SCREENSHOT_DIR"))
    WriteBytes(std::string(folder) + "/beamscape-screenshot.bmp", ReadBytes(Path(Shot("640x480", "Beamscape-0000"))));

  // Numbers whose files exist are skipped.
  m_tree.File(Shot("640x480", "Beamscape-0001"), "x");
  ASSERT_TRUE(Win().Screenshot(false));
  ExpectShot(Shot("640x480", "Beamscape-0002"), 640, 480);
  EXPECT_EQ(Win().screenshotCounter, 3);

  // With a show: its name and the time shown; the same moment again replaces the file.
  Win().currentPath = Path("b9.nzq").c_str();
  Win().playClock.Set(3600000000LL, 0, GetSysTimeUs());
  ASSERT_TRUE(Win().Screenshot(false));
  ExpectShot(Shot("640x480", "b9-01.00.00.00"), 640, 480);
  ASSERT_TRUE(Win().Screenshot(false));
  EXPECT_EQ(Win().screenshotCounter, 3);
  Win().currentPath.Clear();
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(LBeamscapeCaptureTest, ASeriesTakesTheSizesThatFitTheScreenThenTheScreen)
{
  RECT before {};
  Win().GetWindowRect(&before);
  ASSERT_TRUE(Win().Screenshot(true));
  const char* base = "Beamscape-0000";
  ExpectShot(Shot("640x480", base), 640, 480);
  for (const auto& [w, h] : std::vector<std::pair<int, int>> {
         { 160, 120 }, { 320, 240 }, { 800, 600 }, { 1024, 768 }, { 1024, 1024 }, { 1280, 1024 }, { 1920, 1080 } })
    ExpectShot(Shot(std::to_string(w) + "x" + std::to_string(h), base), w, h);
  for (const char* size : { "1280x1280", "1600x1200", "2048x1536" })
    EXPECT_FALSE(m_tree.Exists(std::string("Beamscape/Bmp/") + size)) << size;
  RECT after {};
  Win().GetWindowRect(&after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(Win().clientWidth, 640);
  EXPECT_EQ(Win().clientHeight, 480);
}

} // namespace
