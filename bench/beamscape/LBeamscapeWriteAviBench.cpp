// Writing a 1280 x 720 show of 300 frames (12 s at 25 fps) as an AVI video, with MJPEG and with
// H.264 (quality 7500, a key frame every 25 frames for H.264, every frame for MJPEG, one thread):
//   - WholeFlow: the Write AVI command as the user runs it (Save pressed in the Save AVI window):
//     render, read-back, pack, compress, write; timed from Save to "Done.".
//   - WriterAlone: LW32AviWrite alone on the same frames, already rendered and packed.
//   - CommandLine: the ffmpeg command line encoding the same raw BGR frames with the same codec,
//     quality, key-frame interval and threads, the anchor.
// WholeFlow and WriterAlone also write the frames uncompressed: the flow's own cost per frame.
// Counter fps: frames per second of each.
//
// For comparing a run's frames between builds: with NZQ_AVI_BENCH_KEEP set to a folder, the whole
// flow keeps each file it wrote there (wholeflow-<codec>.avi); with NZQ_AVI_BENCH_RENDERED set as
// well the frames are the rendered ones, not the pictures. A second into the run the window as
// it shows the frames is kept there too (wholeflow-<codec>.ppm). The case with argument 3 writes FFV1.
//
// The frames: the visualisation renders and reads back every frame for real; what the read-back
// delivers is then overwritten by a picture with detail and motion (30 pictures in a loop), so
// that the compressors get the same content in all three cases rather than the empty scene.

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/scene/LBeamscapeReadback.h"
#include "bench/BenchScratch.h"
#include "media/image/PixelPacking.h"
#include "media/video/LW32AviWrite.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/framework/CWinApp.h"
#include "production/LSaveAviDlg.h"
#include "showfile/LQuillonStream.h"
#include "system/modules/SysTime.h"
#include "tests/showfile/ShowfileTestUtil.h"
#include "tests/system/fs/TempTree.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 300;
constexpr int kPictures = 30;
constexpr int kRate100 = 2500;
constexpr std::int64_t kStart = 3600000000LL;
constexpr std::int64_t kFrameUs = 40000;
constexpr UINT_PTR kTimer = 0x5E;
constexpr DWORD kQuality = 7500;
constexpr int kH264KeyFrames = 25;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Picture k of the loop, 32-bit bottom-up rows: gradients with a moving square and fine noise.
void FillPicture(int k, std::uint8_t* pixels)
{
  std::uint32_t noise = 0x12345678u + std::uint32_t(k) * 7919u;
  const int squareX = 100 + k * 30;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = pixels + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
      const bool square = x >= squareX && x < squareX + 200 && y >= 260 && y < 460;
      p[0] = std::uint8_t(square ? 40 : (x * 255 / kWidth + ((noise >> 24) & 7)));
      p[1] = std::uint8_t(square ? 220 : (y * 255 / kHeight));
      p[2] = std::uint8_t(square ? 90 : ((x + y + k * 8) & 0xFF));
      p[3] = 0xFF;
    }
}

// The 30 pictures as 32-bit frames, made once.
const std::vector<std::vector<std::uint8_t>>& Pictures()
{
  static const std::vector<std::vector<std::uint8_t>> pictures = [] {
    std::vector<std::vector<std::uint8_t>> all(kPictures);
    for (int k = 0; k < kPictures; ++k) {
      all[std::size_t(k)].resize(std::size_t(kWidth) * kHeight * 4);
      FillPicture(k, all[std::size_t(k)].data());
    }
    return all;
  }();
  return pictures;
}

// The GL read-back, then the picture of the frame at the play clock over what it read.
class PictureReadback : public LBeamscapeReadback {
public:
  void PixelStorei(GLenum name, GLint value) override { Driver().PixelStorei(name, value); }
  void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) override
  {
    Driver().ReadPixels(x, y, width, height, format, type, pixels);
    if (rendered || width != kWidth || x != 0)
      return;
    const std::int64_t frame = (window->playClock.Value() - kStart) / kFrameUs;
    const std::vector<std::uint8_t>& picture = Pictures()[std::size_t(frame % kPictures)];
    std::memcpy(pixels, picture.data() + std::size_t(y) * kWidth * 4, std::size_t(height) * kWidth * 4);
  }
  GLenum GetError() override { return Driver().GetError(); }
  LBeamscape* window { nullptr };
  bool rendered { false };
};

LSaveAviDlg* SaveAviWindow()
{
  int n = 0;
  for (HWND h = GetTopWindow(nullptr); h && n < 1000; h = GetWindow(h, GW_HWNDNEXT), ++n)
    if (auto* dialog = dynamic_cast<LSaveAviDlg*>(CWnd::FromHandlePermanent(h)))
      return dialog;
  return nullptr;
}

class MainWindow : public CWnd {
public:
  MainWindow()
  {
    CreateEx(0, nullptr, "Nzq Creator", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight, nullptr, nullptr);
  }
  ~MainWindow() override
  {
    if (m_hWnd)
      DestroyWindow();
  }
  std::function<void()> onTimer;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_TIMER && wParam == kTimer) {
      if (onTimer)
        onTimer();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Codec argument of the cases: MJPEG, H.264, or frames written as they are (the flow's own cost).
enum Codec : int { kMjpeg = 0, kH264 = 1, kUncompressed = 2, kFfv1 = 3 };

void SetCodec(LAviCompressOptions& options, int codec)
{
  const bool h264 = codec == kH264;
  if (codec == kUncompressed) {
    options.SetHandler(0, make_fourcc('D', 'I', 'B', ' '));
    return;
  }
  if (codec == kFfv1) {
    options.SetHandler(ICTYPE_VIDEO, make_fourcc('F', 'F', 'V', '1'));
    return;
  }
  options.SetHandler(ICTYPE_VIDEO, h264 ? make_fourcc('H', '2', '6', '4') : make_fourcc('M', 'J', 'P', 'G'));
  options.SetQuality(kQuality);
  if (h264)
    options.SetKeyFrameEvery(true, kH264KeyFrames);
}

// The window layer, the GL window of the show's size and the show.
struct Setup {
  TempTree tree;
  bool ok { false };
  std::unique_ptr<CWinApp> app;
  std::unique_ptr<MainWindow> main;
  AMem<LBeamscapeDsp> window;
  PictureReadback readback;

  Setup()
  {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!tree.Ok() || !ui_use_headless())
      return;
    setenv("NZQ_REGISTRY_DIR", tree.Path("settings").c_str(), 1);
    app = std::make_unique<CWinApp>("WriteAviBench");
    main = std::make_unique<MainWindow>();
    app->m_pMainWnd = main.get();
    window.New<LBeamscapeDsp>();
    RECT rect { 0, 0, kWidth, kHeight };
    if (!window->CreateAsChild(main.get(), &rect))
      return;
    window->readback = &readback;
    readback.window = window.Data();
    const std::string show = tree.Path("show.nzq");
    {
      LQuillonStream stream;
      if (!stream.Create(show.c_str()))
        return;
      stream.SetWriting(false);
      stream.Lock().Lock();
      stream.SetTimeRange(kStart, kStart + std::int64_t(kFrames) * kFrameUs);
      // An image every half second, so that the show has something to draw.
      for (std::int64_t t = 0; t < std::int64_t(kFrames) * kFrameUs; t += 500000) {
        LDspImage image;
        showtest::SetWords(image, showtest::Cat({ showtest::TimeWord(t / 10), showtest::Header(0x0F0000, 0, 0),
                                                  showtest::MoveColour(int(t / 1000) % 30000, 500, 0x204060u, 3, false) }));
        stream.RecordImageAt(0, 0, kStart + t, &image, 0, 0);
      }
      stream.Lock().Unlock();
      if (!stream.Close(false))
        return;
    }
    ok = window->OpenFile(show.c_str(), XAString<char>(), -1, nullptr, false) && window->clientWidth == kWidth &&
         window->clientHeight == kHeight;
    Pictures();
  }
  ~Setup()
  {
    window.Clear();
    if (app)
      app->m_pMainWnd = nullptr;
    main.reset();
    app.reset();
  }
};

void BM_WholeFlow(benchmark::State& state)
{
  // The window and the application live only as long as the case: nothing of the window layer
  // is left for the process's exit. Its files lie in the scratch folder.
  bench_scratch_folder();
  Setup s;
  if (!s.ok) {
    state.SkipWithError("no GL window or show");
    return;
  }
  SetCodec(s.window->aviOptions, int(state.range(0)));
  s.window->aviSoundFormat.Clear();
  const char* keep = getenv("NZQ_AVI_BENCH_KEEP");
  s.readback.rendered = keep && getenv("NZQ_AVI_BENCH_RENDERED");
  double saved = 0;
  double done = 0;
  bool pressed = false;
  bool shot = false;
  s.main->onTimer = [&] {
    LSaveAviDlg* dialog = SaveAviWindow();
    if (keep && dialog && dialog->IsRunning() && !shot && Now() - saved > 1.0) {
      // The window as it shows the run's frames: keep/wholeflow-<codec>.ppm.
      shot = true;
      std::vector<std::uint32_t> pixels;
      int width = 0, height = 0;
      if (ui_compose_window(s.main->m_hWnd, pixels, width, height)) {
        std::ofstream out(std::filesystem::path(keep) / ("wholeflow-" + std::to_string(state.range(0)) + ".ppm"), std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (std::uint32_t p : pixels)
          out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
      }
    }
    if (!dialog || dialog->IsRunning() || !dialog->IsWindowEnabled())
      return;
    if (!pressed) {
      pressed = true;
      saved = Now();
      PostMessageA(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (std::string(dialog->StatusText().CStr()) == "Done.") {
      done = Now();
      PostMessageA(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
  };
  SetTimer(s.main->m_hWnd, kTimer, 5, nullptr);
  for (auto _ : state) {
    pressed = false;
    done = 0;
    // The file of an earlier case would make the flow ask for another destination.
    std::filesystem::remove(s.tree.Path("show.avi"));
    s.window->OnWriteAvi(XAString<char>());
  }
  KillTimer(s.main->m_hWnd, kTimer);
  s.main->onTimer = nullptr;
  if (done <= saved) {
    state.SkipWithError("the run did not finish");
    return;
  }
  state.counters["fps"] = kFrames / (done - saved);
  state.counters["file_MB"] = double(std::filesystem::file_size(s.tree.Path("show.avi"))) / 1e6;
  if (keep)
    std::filesystem::copy_file(s.tree.Path("show.avi"),
                               std::filesystem::path(keep) / ("wholeflow-" + std::to_string(state.range(0)) + ".avi"),
                               std::filesystem::copy_options::overwrite_existing);
}

void BM_WriterAlone(benchmark::State& state)
{
  bench_scratch_folder();
  TempTree tree;
  LAviCompressOptions options;
  SetCodec(options, int(state.range(0)));
  // The frames as the flow hands them over: 24-bit rows packed in place.
  std::vector<std::vector<std::uint8_t>> frames = Pictures();
  for (auto& frame : frames)
    pack_rgb32_rows_to_rgb24(kWidth, kHeight, frame.data());
  const std::string path = tree.Path("alone.avi");
  double seconds = 0;
  for (auto _ : state) {
    LW32AviWrite writer;
    const double start = Now();
    if (writer.Create(path.c_str(), kRate100, kWidth, kHeight, 24, nullptr, &options) != LW32AviWrite::kSuccess) {
      state.SkipWithError("the writer could not create the file");
      return;
    }
    for (int i = 0; i < kFrames; ++i)
      if (!writer.WriteVideoFrame(frames[std::size_t(i % kPictures)].data())) {
        state.SkipWithError("a frame could not be written");
        return;
      }
    writer.Close(false);
    seconds = Now() - start;
  }
  state.counters["fps"] = kFrames / seconds;
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

void BM_CommandLine(benchmark::State& state)
{
  bench_scratch_folder();
  TempTree tree;
  const bool h264 = state.range(0) != 0;
  // The 30 pictures as raw top-down BGR frames; the command line loops them to 300 frames.
  const std::string raw = tree.Path("frames.bgr");
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<std::uint8_t> row(std::size_t(kWidth) * 3);
    for (const auto& picture : Pictures())
      for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x)
          std::memcpy(&row[std::size_t(x) * 3], &picture[(std::size_t(y) * kWidth + std::size_t(x)) * 4], 3);
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
  }
  // Quality 7500 is the compressors' quantiser 9 for MJPEG (31 - 30 q / 10000) and rate factor
  // 13 for H.264 (51 - 51 q / 10000), with the medium preset and no latency.
  const std::string codec = h264 ? "-c:v libx264 -preset medium -tune zerolatency -crf 13 -g 25 -bf 0 -pix_fmt yuv420p"
                                 : "-c:v mjpeg -q:v 9 -g 1 -pix_fmt yuvj420p";
  const std::string out = tree.Path("ffmpeg.avi");
  const std::string command = "ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(kFrames / kPictures - 1) +
                              " -f rawvideo -pix_fmt bgr24 -s 1280x720 -r 25 -i '" + raw + "' -frames:v 300 " + codec +
                              " -threads 1 -f avi '" + out + "'";
  double seconds = 0;
  for (auto _ : state) {
    const double start = Now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg could not run (scripts/deps.sh installs it)");
      return;
    }
    seconds = Now() - start;
  }
  state.counters["fps"] = kFrames / seconds;
  state.counters["file_MB"] = double(std::filesystem::file_size(out)) / 1e6;
}

} // namespace

// Argument: 0 MJPEG, 1 H.264, 2 uncompressed (the flow alone: render, read-back, pack, write), 3 FFV1.
BENCHMARK(BM_WholeFlow)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WriterAlone)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CommandLine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
