// Drawing a heavy show frame on llvmpipe at 1280 x 720: 32 images of 24576 words over the four
// channels, both beam sets of every record enabled, all four passes, enhanced lines with the beam
// profile, the 3-D fog (256 cube, from the volume in memory) and two background pictures.
//
// BM_SceneScanSimulation: the CPU work of the scanner simulation alone (both scans of every image).
// BM_SceneFrame: a whole frame; counters split it into the time the frame took to hand to the
// driver (submit_ms, simulation included) and the time glFinish waited for the rasteriser
// (finish_ms). buffer_moved counts frames after which the point buffer was another one (a
// reallocation): it stays 0 when nothing is allocated per frame.
// BM_SceneFrameWithoutDriver: the same frame with GL calls that do nothing, the scene drawing's
// own share of the UI thread (OneThread: the images not built side by side; Typical: a typical
// show of 8 slots of 2000 words with the same settings).

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include <benchmark/benchmark.h>

#include "bench/BenchScratch.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "system/modules/LSysTaskPool.h"
#include "tests/showfile/ShowfileTestUtil.h"

namespace {

constexpr int kImages = 32;
constexpr int kWords = 24576;

// The window draws the bench's images as its show frame.
class BenchWindow : public LBeamscape {
public:
  BenchWindow() : LBeamscape(false) {}
  void DrawScene() override
  {
    LBeamscape::DrawScene();
    for (const auto& image : images)
      DrawImage(*image, &table, false);
  }
  std::vector<std::unique_ptr<LDspImage>> images;
  LChannelParamsTable table;
};

// An image of one channel: headers for its sub-channels, a lit curve of moves in three colours
// and figure words.
std::unique_ptr<LDspImage> MakeImage(int index, int wordCount = kWords)
{
  std::vector<std::uint32_t> words;
  const int ch = index % 4;
  const auto add = [&words](const std::vector<std::uint32_t>& part) { words.insert(words.end(), part.begin(), part.end()); };
  for (int step = 0; words.size() + 8 <= std::size_t(wordCount); ++step) {
    if (step % 600 == 0)
      add(showtest::Header(0xF0000, ch, (step / 600) % 16, 2, 255, 255));
    if (step % 150 == 75)
      add(showtest::Bitmap((step / 150) % 12, 4000 * ((step / 150) % 5) - 8000, -6000, 0x40FF40, 100));
    const double a = double(step) * 0.013 + index;
    const std::uint32_t colour = (step / 64) % 3 == 0 ? 0xFF2010u : (step / 64) % 3 == 1 ? 0x20FF20u : 0x3050FFu;
    add(showtest::MoveColour(int(20000.0 * std::sin(a * 1.7)), int(15000.0 * std::cos(a * 1.3)), colour, 1, false));
  }
  auto image = std::make_unique<LDspImage>();
  showtest::SetWords(*image, words);
  return image;
}

XAString<char> PicturePng(int width, int height, unsigned char shade)
{
  std::vector<unsigned char> rgba(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = shade;
    rgba[i + 1] = static_cast<unsigned char>(i / 4 % 256);
    rgba[i + 2] = 80;
    rgba[i + 3] = 255;
  }
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
  bytes.resize(size);
  return showtest::ToString(bytes);
}

BenchWindow* Window()
{
  static BenchWindow* window = []() -> BenchWindow* {
    // Settings and local data (the fog cache) in the program's scratch folder.
    bench_scratch_folder();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ui_use_headless();
    auto* w = new BenchWindow();
    const RECT rect { 0, 0, 1280, 720 };
    if (!w->CreateAsPopup(nullptr, &rect))
      return nullptr;
    w->SetClientSize(1280, 720);
    w->SetupViewport(1280, 720);
    LBeamscapePars& p = w->pars;
    p.o_fog_3d = true;
    p.o_fog_3d_64 = false;
    p.o_fog_force = 1;
    p.o_graphics_force = 1;
    p.o_beam_detect_force = 1;
    p.o_beam_tab_force = 1;
    p.o_enhanced_lines = true;
    p.o_enhanced_lines_beam = true;
    p.o_beam_profile = true;
    p.o_beam_cap = true;
    p.o_simulate = true;
    p.o_sim_pos = true;
    p.o_sim_intensity = true;
    if (!w->CreateTexture(3) || !w->CreateTexture(5))
      return nullptr;
    for (int k = 0; k < 2; ++k) {
      const XAString<char> bytes = PicturePng(640, 360, static_cast<unsigned char>(100 + 100 * k));
      if (!w->userBackgrounds[k].Load("bench.png", &bytes, 1, 1, float(k) * 2.0f, 0, 0.5f).IsError()) {
        *w->pars.Backgrounds().bg[k] = 1;
        *w->pars.Backgrounds().fileName[k] = "bench.png";
        w->CreateTexture(LBeamscape::kUserPictureSlot + k);
      }
    }
    w->table.SetDefaults();
    for (int ch = 0; ch < 4; ++ch)
      for (int sub = 0; sub < 16; ++sub) {
        LChannelParams record(true);
        record.beamSets[1].enabled = true;
        record.beamSets[0].fog = record.beamSets[1].fog = true;
        record.beamSets[1].beamTabTable = 2;
        record.beamSets[1].scannerPosX = -0.3f;
        w->table.Set(ch, sub, record);
      }
    for (int i = 0; i < kImages; ++i)
      w->images.push_back(MakeImage(i));
    return w;
  }();
  return window;
}

void BM_SceneScanSimulation(benchmark::State& state)
{
  BenchWindow* w = Window();
  if (!w) {
    state.SkipWithError("no GL window");
    return;
  }
  std::vector<LScanPoint> points(LBeamscape::kPointBufferPoints);
  const LBeamscapePars& p = w->pars;
  std::int64_t produced = 0;
  for (auto _ : state) {
    for (const auto& image : w->images) {
      LDspImageInfo info;
      produced += image->SimulateScan(points.data(), int(points.size()), &info, false, false, p.o_sim_freqf,
                                      p.o_sim_color_delayf, p.o_sim_af, p.o_sim_bf, 1, nullptr, nullptr);
      produced += image->SimulateScan(points.data(), int(points.size()), &info, p.o_simulate, p.o_sim_pos,
                                      p.o_sim_freqf, p.o_sim_color_delayf, p.o_sim_af, p.o_sim_bf, p.o_sim_o,
                                      &w->table, nullptr);
    }
  }
  state.counters["points_per_frame"] = double(produced) / double(state.iterations());
}
BENCHMARK(BM_SceneScanSimulation)->Unit(benchmark::kMillisecond)->UseRealTime();

// With NZQ_BENCH_SCENE_PNG set, the last frame of BM_SceneFrame is written there as a PNG, for
// looking at what the heavy frame shows.
void SaveFramePng(int width, int height, const char* variable = "NZQ_BENCH_SCENE_PNG")
{
  const char* path = std::getenv(variable);
  if (!path)
    return;
  std::vector<unsigned char> rows(std::size_t(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  for (std::size_t i = 3; i < rows.size(); i += 4)
    rows[i] = 255;
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  // GL's rows run bottom-up: a negative stride writes them top-down.
  png_image_write_to_file(&image, path, 0, rows.data(), -width * 4, nullptr);
}

void BM_SceneFrame(benchmark::State& state)
{
  BenchWindow* w = Window();
  if (!w || !w->MakeCurrent()) {
    state.SkipWithError("no GL window");
    return;
  }
  using Clock = std::chrono::steady_clock;
  w->RenderFrame();
  glFinish();
  const LScanPoint* buffer = w->imageQueue.FirstPointBuffer();
  double submit = 0, finish = 0;
  int moved = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    w->RenderFrame();
    const auto t1 = Clock::now();
    glFinish();
    const auto t2 = Clock::now();
    submit += std::chrono::duration<double, std::milli>(t1 - t0).count();
    finish += std::chrono::duration<double, std::milli>(t2 - t1).count();
    moved += w->imageQueue.FirstPointBuffer() != buffer;
    buffer = w->imageQueue.FirstPointBuffer();
  }
  SaveFramePng(1280, 720);
  const double n = double(state.iterations());
  state.counters["submit_ms"] = submit / n;
  state.counters["finish_ms"] = finish / n;
  state.counters["buffer_moved"] = moved;
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A GL table that calls nothing: what the scene drawing itself costs the UI thread (scan
// simulation and geometry), without the driver's work.
class NoDriver : public LBeamscapeGl {
public:
  void Begin(GLenum) override {}
  void End() override {}
  void Vertex2f(GLfloat, GLfloat) override {}
  void Vertex3f(GLfloat, GLfloat, GLfloat) override {}
  void TexCoord2f(GLfloat, GLfloat) override {}
  void TexCoord3f(GLfloat, GLfloat, GLfloat) override {}
  void Color3f(GLfloat, GLfloat, GLfloat) override {}
  void BindTexture(GLenum, GLuint) override {}
  void Enable(GLenum) override {}
  void Disable(GLenum) override {}
  void EnableClientState(GLenum) override {}
  void DisableClientState(GLenum) override {}
  void VertexPointer(GLint, GLenum, GLsizei, const void*) override {}
  void ColorPointer(GLint, GLenum, GLsizei, const void*) override {}
  void TexCoordPointer(GLint, GLenum, GLsizei, const void*) override {}
  void DrawArrays(GLenum, GLint, GLsizei) override {}
};

void BM_SceneFrameWithoutDriver(benchmark::State& state)
{
  BenchWindow* w = Window();
  if (!w || !w->MakeCurrent()) {
    state.SkipWithError("no GL window");
    return;
  }
  NoDriver none;
  LBeamscapeGl* driver = w->gl;
  w->gl = &none;
  // The first frame allocates the lists; the steady frames are measured.
  w->RenderFrame();
  for (auto _ : state)
    w->RenderFrame();
  w->gl = driver;
}
BENCHMARK(BM_SceneFrameWithoutDriver)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the calling thread alone (a pool without workers): what the images cost without
// being built side by side.
void BM_SceneFrameWithoutDriverOneThread(benchmark::State& state)
{
  BenchWindow* w = Window();
  if (!w || !w->MakeCurrent()) {
    state.SkipWithError("no GL window");
    return;
  }
  NoDriver none;
  LSysTaskPool alone(0, "Scene bench");
  LBeamscapeGl* driver = w->gl;
  w->gl = &none;
  w->scenePool = &alone;
  w->RenderFrame();
  for (auto _ : state)
    w->RenderFrame();
  w->scenePool = nullptr;
  w->gl = driver;
}
BENCHMARK(BM_SceneFrameWithoutDriverOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The typical show with `workers` builders beside the user-interface thread (-1: the shared pool).
void RunTypical(benchmark::State& state, int workers)
{
  BenchWindow* w = Window();
  if (!w || !w->MakeCurrent()) {
    state.SkipWithError("no GL window");
    return;
  }
  std::vector<std::unique_ptr<LDspImage>> typical;
  for (int i = 0; i < 8; ++i)
    typical.push_back(MakeImage(i, 2000));
  w->images.swap(typical);
  NoDriver none;
  std::unique_ptr<LSysTaskPool> pool;
  if (workers >= 0) {
    pool = std::make_unique<LSysTaskPool>(workers, "Scene bench");
    w->scenePool = pool.get();
  }
  LBeamscapeGl* driver = w->gl;
  w->gl = &none;
  w->RenderFrame();
  for (auto _ : state)
    w->RenderFrame();
  w->gl = driver;
  // With NZQ_BENCH_TYPICAL_PNG set, one frame of the typical show drawn for real, as a PNG.
  if (workers < 0 && std::getenv("NZQ_BENCH_TYPICAL_PNG")) {
    w->RenderFrame();
    glFinish();
    SaveFramePng(1280, 720, "NZQ_BENCH_TYPICAL_PNG");
  }
  w->scenePool = nullptr;
  w->images.swap(typical);
}

void BM_SceneFrameWithoutDriverTypical(benchmark::State& state) { RunTypical(state, -1); }
BENCHMARK(BM_SceneFrameWithoutDriverTypical)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneFrameWithoutDriverTypicalOneThread(benchmark::State& state) { RunTypical(state, 0); }
BENCHMARK(BM_SceneFrameWithoutDriverTypicalOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
