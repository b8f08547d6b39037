// The texture builder on real GL with a recording call table: the slots, the spot, pictures
// padded to powers of two, failed uploads, the fog as a volume or a plane, the cache search, the
// computation behind its progress box with "&Abort" (the density table: scene tests).

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/scene/LBeamscapeTextureBuilder.h"
#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "media/image/LRasterImage.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/beamscape/window/BeamscapeGlTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kProbeMessage = WM_USER + 1;
constexpr int kAbortButton = 2163;
constexpr int kBoxText = 2159;

// Runs an action when its message arrives: posted before a fog computation, it runs inside the
// progress box's message pump, as anything the user does meanwhile would.
class Probe : public CWnd {
public:
  Probe() { CreateEx(0, nullptr, "Probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  ~Probe() override
  {
    if (m_hWnd)
      DestroyWindow();
  }
  void Arm(std::function<void()> fn)
  {
    action = std::move(fn);
    PostMessageA(m_hWnd, kProbeMessage, 0, 0);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == kProbeMessage && action) {
      ++runs;
      std::function<void()> fn = std::move(action);
      fn();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::function<void()> action;
  int runs { 0 };
};

std::string WindowText(HWND hwnd)
{
  char text[256] = {};
  GetWindowTextA(hwnd, text, int(sizeof(text)));
  return text;
}

// A BMP file of a picture whose pixel (x, y) is blue x, green y, red x + y (bytes).
XAString<char> BmpFile(int width, int height)
{
  LHMemPtr image = LRasterImage::CreateBlank("pic", width, height, true, false);
  const LRasterImage* raster = image.As<LRasterImage>();
  if (!raster)
    return XAString<char>();
  LHMemPtr pixels = raster->LockPixels();
  auto* bytes = pixels.As<unsigned char>();
  const int rowBytes = raster->RowLength() * 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = bytes + std::ptrdiff_t(y) * rowBytes + 4 * x;
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = static_cast<unsigned char>(x + y);
    }
  LArchiveXString<XAString<char>> out(1024);
  if (!raster->WriteBmp(out))
    return XAString<char>();
  return out.GetString();
}

class LBeamscapeTexturesTest : public GlWindowTest {
protected:
  void SetUp() override
  {
    // Folders of their own for the three places the fog cache is looked for.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_cwd = cwd;
    m_root = fs::path(std::getenv("XDG_DATA_HOME")).parent_path() / ("textures-" + std::to_string(getpid()));
    fs::create_directories(m_root / "program");
    fs::create_directories(m_root / "current");
    ASSERT_EQ(chdir((m_root / "current").c_str()), 0);
    m_program = (m_root / "program").string();
    fs::remove_all(LocalFolder());
    GlWindowTest::SetUp();
    // Plain uploads unless a test asks for mipmaps.
    W().pars.o_texture_mipmap = false;
  }
  void BeforeCreation() override { LBeamscape::fogProgramFolder = m_program.c_str(); }
  void TearDown() override
  {
    EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    GlWindowTest::TearDown();
    fs::remove_all(LocalFolder().parent_path());
    fs::remove_all(m_root);
  }
  static fs::path LocalFolder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Quorvane" / "Beamscape"; }
  static void WriteFile(const fs::path& path, const std::string& bytes)
  {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Cube64(unsigned char value)
  {
    return FogCacheBody(64, 64, 64, [value](std::int64_t) { return value; });
  }
  // The fog as a 64-cube volume with the density table left as it is.
  void AskForTheSmallVolume()
  {
    W().pars.o_fog_3d = true;
    W().pars.o_fog_3d_64 = true;
    W().pars.o_fog_clouds = false;
    W().pars.o_fog_mul = 1.0f;
    W().pars.o_fog_structure = 1.0f;
  }

  std::string m_cwd;
  fs::path m_root;
  std::string m_program;
  Probe m_probe;
};

TEST_F(LBeamscapeTexturesTest, EmptySlotsAndSlotsOutsideTheTable)
{
  EXPECT_TRUE(W().CreateTexture(0));
  EXPECT_EQ(m_gl.Calls("GenTextures"), 0); // touches nothing
  EXPECT_EQ(m_gl.Calls("BindTexture"), 0);
  EXPECT_FALSE(W().CreateTexture(4));
  EXPECT_FALSE(W().textures[4].valid);
  EXPECT_FALSE(W().CreateTexture(22));
  EXPECT_FALSE(W().CreateTexture(-1));
  EXPECT_FALSE(W().CreateTexture(6)); // no show open
  EXPECT_FALSE(W().CreateTexture(14)); // no background picture
  EXPECT_EQ(m_gl.UploadCount(), 0);
  EXPECT_FALSE(W().textureBuildActive);

  // Before the window is ready nothing is built, and a slot being rebuilt is not valid.
  ASSERT_TRUE(W().textures[2].valid);
  W().glReady = false;
  EXPECT_FALSE(W().CreateTexture(2));
  EXPECT_FALSE(W().textures[2].valid);
  EXPECT_EQ(W().textures[2].name, 0u);
  W().glReady = true;

  // Closing a show deletes the textures of its pictures, and only those.
  for (int slot = 6; slot <= 14; ++slot) {
    glGenTextures(1, &W().textures[slot].name);
    glBindTexture(GL_TEXTURE_2D, W().textures[slot].name);
    W().textures[slot].valid = true;
  }
  const GLuint background = W().textures[14].name;
  W().DeleteShowTextures();
  for (int slot = 6; slot <= 13; ++slot) {
    EXPECT_EQ(W().textures[slot].name, 0u);
    EXPECT_FALSE(W().textures[slot].valid);
  }
  EXPECT_EQ(W().textures[14].name, background);
  EXPECT_TRUE(glIsTexture(background));
}

TEST_F(LBeamscapeTexturesTest, SpotIsByteZeroOfTheBitmapInItsStoredOrder)
{
  ASSERT_TRUE(W().CreateTexture(2));
  ASSERT_EQ(m_gl.UploadCount(), 1);
  EXPECT_EQ(m_gl.uploads[0].internalFormat, GL_ALPHA8);
  EXPECT_EQ(m_gl.uploads[0].format, GLenum(GL_ALPHA));
  const LBeamscape::Texture& t = W().textures[2];
  EXPECT_EQ(t.allocatedWidth, 32);
  EXPECT_EQ(t.allocatedHeight, 32);
  EXPECT_EQ(t.usedWidth, 32);
  const std::vector<unsigned char> texels = ReadBack(2, GL_ALPHA, 1);

  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, MAKEINTRESOURCEA(2191), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm;
  ASSERT_EQ(GetObjectA(bitmap, int(sizeof(bm)), &bm), int(sizeof(bm)));
  ASSERT_NE(bm.bmBits, nullptr);
  const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; ++col)
      ASSERT_EQ(texels[std::size_t(row * 32 + col)], bits[row * bm.bmWidthBytes + col * 4]) << row << ", " << col;
  DeleteObject(bitmap);
  // A soft round spot: full in the middle, dark in the corners.
  EXPECT_EQ(texels[16 * 32 + 16], 255);
  EXPECT_EQ(texels[0], 0);
  EXPECT_EQ(texels[31 * 32 + 31], 0);
  EXPECT_GT(texels[16 * 32 + 24], 0);
  EXPECT_LT(texels[16 * 32 + 24], 255);
}

TEST_F(LBeamscapeTexturesTest, PicturesArePaddedToPowersOfTwoWithTheirLastRowFirst)
{
  struct Case {
    int width, height, allocatedWidth, allocatedHeight;
  };
  const Case cases[] = { { 300, 200, 512, 256 }, { 1, 1, 1, 1 }, { 64, 3, 64, 4 } };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const XAString<char> bytes = BmpFile(c.width, c.height);
    ASSERT_FALSE(bytes.IsEmpty());
    ASSERT_FALSE(W().userBackgrounds[1].Load("picture.bmp", &bytes, 1, 1, 0, 0, 1).IsError());
    m_gl.ClearRecord();
    ASSERT_TRUE(W().CreateTexture(15));
    const LBeamscape::Texture& t = W().textures[15];
    EXPECT_EQ(t.allocatedWidth, c.allocatedWidth);
    EXPECT_EQ(t.allocatedHeight, c.allocatedHeight);
    EXPECT_EQ(t.usedWidth, c.width);
    EXPECT_EQ(t.usedHeight, c.height);
    ASSERT_EQ(m_gl.UploadCount(), 1);
    EXPECT_EQ(m_gl.uploads[0].internalFormat, GL_RGBA8);
    EXPECT_EQ(m_gl.uploads[0].format, GLenum(GL_BGRA_EXT));

    const std::vector<unsigned char> texels = ReadBack(15, GL_BGRA_EXT, 4);
    int wrong = 0;
    for (int row = 0; row < c.allocatedHeight; ++row)
      for (int x = 0; x < c.allocatedWidth; ++x) {
        const unsigned char* p = &texels[(std::size_t(row) * std::size_t(c.allocatedWidth) + std::size_t(x)) * 4];
        const int y = c.height - 1 - row; // texture row 0 is the picture's last row
        const bool inside = x < c.width && row < c.height;
        const unsigned char want[4] = { static_cast<unsigned char>(inside ? x : 0),
                                        static_cast<unsigned char>(inside ? y : 0),
                                        static_cast<unsigned char>(inside ? x + y : 0),
                                        static_cast<unsigned char>(inside ? 255 : 0) };
        if (std::memcmp(p, want, 4) != 0)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(LBeamscapeTexturesTest, PictureWiderThanTheTextureSideIsReducedToItAndNotKept)
{
  constexpr int kSide = LBeamscapeTextureBuilder::kMaxPictureSide;
  const XAString<char> bytes = BmpFile(2 * kSide + 2, 3);
  ASSERT_FALSE(bytes.IsEmpty());
  LQuillonBitmap& picture = W().userBackgrounds[0];
  ASSERT_FALSE(picture.Load("wide.bmp", &bytes, 1, 1, 0, 0, 1).IsError());
  // Once from the full picture the record holds, once from its bytes (as a parameter file gives it).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    m_gl.ClearRecord();
    ASSERT_TRUE(W().CreateTexture(14));
    const LBeamscape::Texture& t = W().textures[14];
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.usedWidth, kSide);
    EXPECT_EQ(t.usedHeight, 1);
    ASSERT_EQ(m_gl.UploadCount(), 1);
    EXPECT_EQ(m_gl.uploads[0].width, kSide);
    EXPECT_EQ(m_gl.uploads[0].height, 1);
    // The texture is the picture's one copy now; the bytes stay for the next build.
    EXPECT_TRUE(picture.Image().IsNull());
    EXPECT_TRUE(picture.HasFile());
  }
}

TEST_F(LBeamscapeTexturesTest, FogIsAPlaneWhenTheDriverCannotHoldTheVolume)
{
  // A volume of two slices in memory serves a plane: its first slice, through the table.
  FillGlobalFog(256, 256, 2, [](std::int64_t i) { return static_cast<unsigned char>(i * 7 + i / 256); });
  W().pars.o_fog_structure = 0.5f;
  W().pars.o_fog_clouds = false;
  W().pars.o_fog_mul = 1.0f;
  W().pars.o_fog_3d = true;
  struct Case {
    const char* what;
    GLint proxyEdge;
    bool noTexImage3D;
  };
  const Case cases[] = { { "smaller proxy", 128, false }, { "no glTexImage3D", 0, true } };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_gl.ClearRecord();
    m_gl.proxyEdge = c.proxyEdge;
    m_gl.noTexImage3D = c.noTexImage3D;
    ASSERT_TRUE(W().CreateTexture(3));
    const LBeamscape::Texture& t = W().textures[3];
    EXPECT_EQ(t.target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(t.allocatedWidth, 256);
    EXPECT_EQ(t.allocatedHeight, 256);
    EXPECT_EQ(t.allocatedDepth, 1);
    ASSERT_EQ(m_gl.UploadCount(), 1);
    EXPECT_EQ(m_gl.uploads[0].target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(m_gl.uploads[0].name, t.name);
    EXPECT_TRUE(glIsTexture(t.name));
    const std::vector<unsigned char> texels = ReadBack(3, GL_ALPHA, 1);
    const unsigned char* volume = LPerlinNoiseUChar::Global().Data();
    ASSERT_NE(volume, nullptr); // computed or given, not from a file: kept
    int wrong = 0;
    for (std::size_t i = 0; i < texels.size(); ++i)
      if (texels[i] != 128 + (32768 * volume[i]) / 65536)
        ++wrong;
    EXPECT_EQ(wrong, 0);
  }
  // A plane that came from a cache file does not keep the volume.
  LBeamscape::fogFromStore = true;
  ASSERT_TRUE(W().CreateTexture(3));
  EXPECT_FALSE(LPerlinNoiseUChar::Global().HasData());
}

TEST_F(LBeamscapeTexturesTest, CacheFilesAreSearchedLocalProgramCurrent)
{
  AskForTheSmallVolume();
  WriteFile(LocalFolder() / "F64x64x64.dat", Cube64(10));
  WriteFile(m_root / "program" / "F64x64x64.dat", Cube64(20));
  WriteFile(m_root / "current" / "F64x64x64.dat", Cube64(30));
  const auto build = [&]() {
    LPerlinNoiseUChar::Global().Clear();
    LBeamscape::fogFromStore = false;
    EXPECT_TRUE(W().CreateTexture(3));
    EXPECT_TRUE(LBeamscape::fogFromStore);
    EXPECT_EQ(W().textures[3].target, GLenum(GL_TEXTURE_3D));
    EXPECT_EQ(W().textures[3].allocatedDepth, 64);
    return LPerlinNoiseUChar::Global().HasData() ? LPerlinNoiseUChar::Global().Data()[0] : -1;
  };
  EXPECT_EQ(build(), 10);
  // A short file is skipped, and so is one of another size.
  WriteFile(LocalFolder() / "F64x64x64.dat", Cube64(10).substr(0, 5000));
  EXPECT_EQ(build(), 20);
  WriteFile(m_root / "program" / "F64x64x64.dat", FogCacheBody(32, 32, 32, [](std::int64_t) { return 1; }));
  EXPECT_EQ(build(), 30);
  EXPECT_EQ(m_gl.UploadCount(GL_TEXTURE_3D), 3);
  EXPECT_FALSE(fs::exists(LocalFolder() / "F256x256x256.dat")); // nothing computed, nothing stored

  // The texture is the volume through the density table, and binding it enables 3-D texturing.
  W().BindTexture(3);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
  W().BindTexture(2);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_3D));
  const std::vector<unsigned char> texels = ReadBack(3, GL_ALPHA, 1);
  ASSERT_EQ(texels.size(), 64u * 64 * 64);
  EXPECT_EQ(texels.front(), 30);
  EXPECT_EQ(texels.back(), 30);
}

TEST_F(LBeamscapeTexturesTest, MissingCubeIsComputedBehindTheBoxStoredAndRebuiltFromMemory)
{
  AskForTheSmallVolume();
  // A 256-cube file is there (holding, under its name, a volume that would fit): the 64-cube
  // has another name and is computed.
  WriteFile(LocalFolder() / "F256x256x256.dat", Cube64(99));
  bool ownerEnabled = true, computing = false;
  std::string caption, text;
  m_probe.Arm([&] {
    ownerEnabled = m_parent.IsWindowEnabled();
    computing = LBeamscape::fogComputing;
    const HWND box = GetActiveWindow();
    caption = WindowText(box);
    text = WindowText(GetDlgItem(box, kBoxText));
  });
  ASSERT_TRUE(W().CreateTexture(3));
  EXPECT_EQ(m_probe.runs, 1);
  EXPECT_FALSE(ownerEnabled); // the main window was disabled while the box was up
  EXPECT_TRUE(computing);
  EXPECT_EQ(caption, "Beamscape");
  EXPECT_EQ(text, "Creating Fog data, please wait...");
  EXPECT_TRUE(m_parent.IsWindowEnabled());
  EXPECT_FALSE(LBeamscape::fogFromStore);
  EXPECT_FALSE(LBeamscape::fogCancelled);
  EXPECT_FALSE(LBeamscape::fogRebuildActive);

  // Stored under its own name in the first location only, completely, with no temporary left.
  const fs::path stored = LocalFolder() / "F64x64x64.dat";
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_EQ(fs::file_size(stored), 10u + 64 * 64 * 64);
  EXPECT_FALSE(fs::exists(m_root / "program" / "F64x64x64.dat"));
  EXPECT_FALSE(fs::exists(m_root / "current" / "F64x64x64.dat"));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(LocalFolder()))
    entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);

  // One upload, by the rebuild from memory; the volume is the computation's (f0 = 8, 4 octaves).
  EXPECT_EQ(m_gl.UploadCount(GL_TEXTURE_3D), 1);
  const LBeamscape::Texture& t = W().textures[3];
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.target, GLenum(GL_TEXTURE_3D));
  EXPECT_EQ(t.allocatedWidth, 64);
  EXPECT_EQ(t.allocatedDepth, 64);
  LPerlinNoiseFloat noise;
  ASSERT_TRUE(noise.Generate(64, 64, 64, 8, 4, 0.5f, 0));
  std::vector<unsigned char> expected(64 * 64 * 64);
  noise.ToBytes(expected.data());
  ASSERT_TRUE(LPerlinNoiseUChar::Global().HasData());
  EXPECT_EQ(std::memcmp(LPerlinNoiseUChar::Global().Data(), expected.data(), expected.size()), 0);
  std::ifstream in(stored, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.substr(10), std::string(expected.begin(), expected.end()));

  // The next build, in a new process, finds the file instead of computing.
  LPerlinNoiseUChar::Global().Clear();
  m_probe.Arm([] { ADD_FAILURE() << "messages pumped: a box was shown"; });
  ASSERT_TRUE(W().CreateTexture(3));
  EXPECT_TRUE(LBeamscape::fogFromStore);
  m_probe.action = nullptr;
  PumpMessages();
}

TEST_F(LBeamscapeTexturesTest, AbortEndsTheComputationAndTheFogBecomesAPlane)
{
  AskForTheSmallVolume();
  bool pressed = false;
  const auto pressAbort = [&] {
    const HWND box = GetActiveWindow();
    const HWND abort = GetDlgItem(box, kAbortButton);
    pressed = WindowText(abort) == "&Abort";
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(kAbortButton, BN_CLICKED), reinterpret_cast<LPARAM>(abort));
  };
  m_probe.Arm(pressAbort);
  EXPECT_FALSE(W().CreateTexture(3));
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(LBeamscape::fogCancelled);
  EXPECT_FALSE(W().textures[3].valid);
  EXPECT_FALSE(LPerlinNoiseUChar::Global().HasData());
  EXPECT_TRUE(m_parent.IsWindowEnabled());
  EXPECT_FALSE(fs::exists(LocalFolder() / "F64x64x64.dat"));
  // While the flag is up no volume is tried.
  m_gl.ClearRecord();
  EXPECT_TRUE(W().CreateTexture(3));
  EXPECT_EQ(W().textures[3].target, GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(m_gl.Calls("GetProcAddress"), 0);

  // As the user meets it: switching 3-D fog on computes behind the box; "&Abort", and the next
  // frame switches 3-D fog off again and the fog is built as a plane.
  LPerlinNoiseUChar::Global().Clear();
  LBeamscape::fogCancelled = false;
  LBeamscapePars p(W().pars);
  p.o_fog_3d = false;
  p.SendToHandlers(kBeamscapeMaskAll);
  pressed = false;
  m_probe.Arm(pressAbort);
  p.o_fog_3d = true;
  p.SendToHandlers(kBeamscapeMaskAll);
  PumpMessages();
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(LBeamscape::fogCancelled);
  EXPECT_FALSE(W().pars.o_fog_3d);
  const LBeamscape::Texture& t = W().textures[3];
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.target, GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(t.allocatedDepth, 1);
  EXPECT_TRUE(m_parent.IsWindowEnabled());
}

TEST_F(LBeamscapeTexturesTest, FogAskedForAgainDuringTheComputationIsBuiltOnceAfterIt)
{
  AskForTheSmallVolume();
  bool nested = true, pendingAfter = false;
  m_probe.Arm([&] {
    nested = W().CreateTexture(3); // a fog parameter changed meanwhile
    pendingAfter = LBeamscape::fogRebuildPending;
  });
  ASSERT_TRUE(W().CreateTexture(3));
  EXPECT_FALSE(nested);
  EXPECT_TRUE(pendingAfter);
  EXPECT_FALSE(LBeamscape::fogRebuildPending);
  EXPECT_TRUE(W().textures[3].valid);
  // The stored volume's rebuild and the one asked for meanwhile; a single computation.
  EXPECT_EQ(m_gl.UploadCount(GL_TEXTURE_3D), 2);
  EXPECT_TRUE(fs::exists(LocalFolder() / "F64x64x64.dat"));
}

// The first start with 3-D fog switched on in the stored OpenGL settings.
class FirstStartTest : public LBeamscapeTexturesTest {
protected:
  void BeforeCreation() override
  {
    LBeamscapeTexturesTest::BeforeCreation();
    set_beamscape_settings_path("Nzq Creator Fog Test");
    LBeamscapePars stored;
    stored.o_fog_3d = true;
    ASSERT_TRUE(stored.WriteOpenGlRegistry());
    LBeamscapePars small;
    small.o_fog_3d_64 = true;
    small.SendToHandlers(kBeamscapeMaskAll);
    LPerlinNoiseUChar::Global().Clear();
    // Runs after the window's creation, then once more from inside the next message pump:
    // the progress box's, when the computation waited for the window to be shown.
    m_probe.Arm([this] {
      m_probe.Arm([this] {
        computing = LBeamscape::fogComputing;
        windowShown = W().IsWindowVisible();
        ownerEnabled = m_parent.IsWindowEnabled();
      });
    });
  }
  void TearDown() override
  {
    LBeamscapePars read;
    if (read.ReadOpenGlRegistry()) {
      LBeamscapePars plain;
      plain.WriteOpenGlRegistry();
    }
    set_beamscape_settings_path("");
    LBeamscapeTexturesTest::TearDown();
  }
  bool computing { false };
  bool windowShown { false };
  bool ownerEnabled { true };
};

TEST_F(FirstStartTest, VolumeIsComputedBehindTheBoxOnceTheWindowIsShown)
{
  EXPECT_FALSE(m_fogValidAtCreation); // the computation waited
  EXPECT_TRUE(W().pars.o_fog_3d);      // the stored settings won over the renderer's
  EXPECT_TRUE(computing);
  EXPECT_TRUE(windowShown);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(m_parent.IsWindowEnabled());
  EXPECT_FALSE(W().fogDeferred);
  const LBeamscape::Texture& t = W().textures[3];
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.target, GLenum(GL_TEXTURE_3D));
  EXPECT_EQ(t.allocatedDepth, 64);
  EXPECT_TRUE(fs::exists(LocalFolder() / "F64x64x64.dat"));
}

} // namespace
