// The Write AVI command end to end: the live window (320 x 240 on the offscreen GL driver) inside
// the application's main window, shows with an Ogg Vorbis tone, the Save AVI window driven as a
// user drives it, and the files that come out, read by an independent parser, ffprobe and an
// ffmpeg decode.
//
// The flow runs on this thread from start to end and pumps the messages itself, so the test acts
// from a window timer of the main window: a script of steps, each waiting for its condition.
// Timers need time to pass, so these tests run on the real clock; a script that overruns its
// bound closes the Save AVI window, which ends the flow. Frame read-back goes through a recorder
// that notes the play clock of every render, can draw a pattern of its own instead of the GL
// frame, and can fail from a given render on.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/scene/LBeamscapeReadback.h"
#include "media/image/LRasterImage.h"
#include "media/sound/WaveFormatFunctions.h"
#include "platform/fs/NativeNames.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiInput.h"
#include "platform/video/IcmTestCompressors.h"
#include "production/LSaveAviDlg.h"
#include "system/modules/SysTime.h"
#include "tests/beamscape/window/PlaybackTestSupport.h"
#include "tests/beamscape/window/TimerScript.h"
#include "tests/platform/video/AviTestParser.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/system/fs/TempTree.h"

namespace {

namespace fs = std::filesystem;
using playtest::kSecond;
using playtest::kStart;

constexpr char kFailed[] =
  "Write AVI failed!\n\nMake sure the output path is valid and writable.\n\nAnother reason for failures could be "
  "the resolution.\nSome video codecs can only handle image sizes that are\n a multiple of 4, 16 or 32.\n\nAudio "
  "codecs might require a license for encoding or\nsupport are playback only.\n\nTry another video/audio codec, "
  "check all files are acessible\nand try again.\n";
constexpr char kAbortQuestion[] = "Do you really want to abort?";

constexpr UINT_PTR kScriptTimer = 0x5D;
constexpr UINT kScriptTimerMs = 10;
constexpr auto kRunBound = std::chrono::seconds(60);
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The Save AVI window, found among the top-level windows; null when there is none.
LSaveAviDlg* SaveAviWindow()
{
  int n = 0;
  for (HWND h = GetTopWindow(nullptr); h && n < 1000; h = GetWindow(h, GW_HWNDNEXT), ++n)
    if (auto* dialog = dynamic_cast<LSaveAviDlg*>(CWnd::FromHandlePermanent(h)))
      return dialog;
  return nullptr;
}

void Press(int id)
{
  if (LSaveAviDlg* dialog = SaveAviWindow())
    PostMessageA(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

bool Idle()
{
  LSaveAviDlg* dialog = SaveAviWindow();
  return dialog && !dialog->IsRunning() && dialog->IsWindowEnabled() && IsWindowEnabled(GetDlgItem(dialog->m_hWnd, IDOK));
}

bool IdleWith(const char* status)
{
  return Idle() && std::string(SaveAviWindow()->StatusText().CStr()) == status;
}


class MainWindow : public CWnd {
public:
  MainWindow()
  {
    CreateEx(0, nullptr, "Nzq Creator", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 50, kWidth, kHeight, nullptr, nullptr);
  }
  ~MainWindow() override
  {
    if (m_hWnd)
      DestroyWindow();
  }
  TimerScript script { kRunBound, [] {
    if (LSaveAviDlg* dialog = SaveAviWindow())
      dialog->DestroyWindow();
  } };

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_TIMER && wParam == kScriptTimer) {
      script.Tick();
      return 0;
    }
    // No modal dialog is expected (a file or format dialog would mean the flow asked for
    // something the test did not want): cancel it.
    if (message == WM_ENTERIDLE && wParam == 0) {
      ++unexpectedDialogs;
      EndDialog(reinterpret_cast<HWND>(lParam), IDCANCEL);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

public:
  int unexpectedDialogs { 0 };
  // Modal dialogs a test expects the flow to show (and has cancelled like the others).
  int expectedDialogs { 0 };
};

// The red byte the pattern gives a render at show time t.
std::uint8_t Marker(std::int64_t t) { return std::uint8_t((t / 1000) % 251); }

class FlowReadback : public LBeamscapeReadback {
public:
  void PixelStorei(GLenum name, GLint value) override { Driver().PixelStorei(name, value); }
  void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) override
  {
    const std::int64_t t = window->playClock.Value();
    if (y == 0 && (times.empty() || times.back() != t))
      times.push_back(t);
    if (failFrom >= 0 && int(times.size()) > failFrom) {
      failing = true;
      return;
    }
    if (!pattern) {
      Driver().ReadPixels(x, y, width, height, format, type, pixels);
      return;
    }
    auto* bytes = static_cast<std::uint8_t*>(pixels);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        std::uint8_t* p = bytes + (std::size_t(r) * std::size_t(width) + std::size_t(c)) * 4;
        p[0] = std::uint8_t((y + r) & 0xFF);
        p[1] = std::uint8_t((y + r) >> 8);
        p[2] = Marker(t);
        p[3] = 0xFF;
      }
  }
  GLenum GetError() override { return failing ? GLenum(GL_INVALID_OPERATION) : Driver().GetError(); }

  LBeamscape* window { nullptr };
  bool pattern { false };
  int failFrom { -1 }; // renders after this many distinct times fail
  bool failing { false };
  std::vector<std::int64_t> times; // the play clock of every render, in order
};

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first frame of a file as ffmpeg decodes it: top row first, 3 bytes per pixel (B, G, R).
std::vector<std::uint8_t> DecodeFirstFrame(const std::string& avi, const std::string& raw)
{
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + avi + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + raw + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "ffmpeg must be installed (scripts/deps.sh): " << command;
  const std::string bytes = Slurp(raw);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
  if (a.size() != b.size() || a.empty())
    return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
  if (sum == 0.0)
    return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// The sound bytes of the file's sound stream, in order.
std::vector<std::uint8_t> SoundBytes(const avi_test::AviFile& file)
{
  std::vector<std::uint8_t> out;
  for (const avi_test::Chunk& c : file.ChunksOf("01wb")) {
    const std::vector<std::uint8_t> data = file.Data(c);
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

int VideoChunks(const avi_test::AviFile& file)
{
  return int(file.ChunksOf("00db").size() + file.ChunksOf("00dc").size());
}

class LBeamscapeWriteAviTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    m_clockWasVirtual = clock_is_virtual();
    clock_set_real();
    message_box_preset_answers({});
    message_box_take_log();
    shell_execute_set_recording(true);
    shell_execute_take_log();
    m_app = std::make_unique<CWinApp>("WriteAviTest");
    m_app->m_pMainWnd = &m_main;
    ASSERT_NE(m_window.New<LBeamscapeDsp>(), nullptr);
    W().readback = &m_readback;
    m_readback.window = &W();
    ASSERT_TRUE(W().CreateAsChild(&m_main, nullptr));
    ASSERT_NE(SetTimer(m_main.m_hWnd, kScriptTimer, kScriptTimerMs, nullptr), 0u);
    ::PumpMessages();
    ASSERT_EQ(W().clientWidth, kWidth);
    ASSERT_EQ(W().clientHeight, kHeight);
    // Uncompressed video and PCM sound unless a test chooses otherwise.
    W().aviOptions.SetHandler(0, make_fourcc('D', 'I', 'B', ' '));
    WAVEFORMATEX pcm;
    WaveFormatSetPcm(&pcm, 44100, 2, 16);
    W().aviSoundFormat = WaveFormatToBlob(&pcm);
    W().aviFrameRate = 25.0f;
  }
  void TearDown() override
  {
    KillTimer(m_main.m_hWnd, kScriptTimer);
    pin_driver_libraries();
    m_window.Clear();
    m_app->m_pMainWnd = nullptr;
    m_app.reset();
    ::PumpMessages();
    message_box_preset_answers({});
    shell_execute_set_recording(false);
    if (m_clockWasVirtual)
      clock_set_virtual(clock_now_us());
  }

  LBeamscapeDsp& W() { return *m_window; }
  std::string Path(const std::string& name) { return m_tree.Path(name); }

  // A show of length from start with a tone of toneSeconds (none for 0), opened and paused.
  void OpenShow(const std::string& name, std::int64_t length, double toneSeconds, std::int64_t start = kStart)
  {
    std::string ogg;
    if (toneSeconds > 0) {
      ogg = Path(name + ".ogg");
      playtest::EncodeTone(ogg, 44100, 2, toneSeconds);
    }
    playtest::WriteShow(Path(name + ".nzq"), length, ogg, start);
    ASSERT_TRUE(W().OpenFile(Path(name + ".nzq").c_str(), XAString<char>(), -1, nullptr, false));
    W().Pause();
  }

  // Save in the idle window, then close it once the run says Done.
  static std::vector<TimerScript::Step> SaveThenClose()
  {
    return { { [] { return Idle(); }, [] { Press(IDOK); } },
             { [] { return IdleWith("Done."); }, [] { Press(IDCANCEL); } } };
  }

  // The whole command with the script; the command's result.
  bool Run(std::vector<TimerScript::Step> steps)
  {
    m_main.script.Set(std::move(steps));
    const bool result = W().OnWriteAvi(XAString<char>());
    EXPECT_TRUE(m_main.script.Finished()) << "the script stopped before step " << m_main.script.Reached();
    EXPECT_EQ(m_main.unexpectedDialogs, m_main.expectedDialogs);
    m_main.unexpectedDialogs = m_main.expectedDialogs = 0;
    EXPECT_FALSE(W().busy);
    EXPECT_FALSE(W().writingAvi);
    return result;
  }

  // ffprobe's streams of a file, video first.
  static std::vector<avi_test::ProbeStream> ProbeFile(const std::string& path)
  {
    EXPECT_TRUE(avi_test::HaveFfprobe()) << "ffprobe must be installed (scripts/deps.sh)";
    return avi_test::Probe(path);
  }

  // The window's frame at the show time t, top row first, 3 bytes per pixel; without the
  // overlay texts, as a file's frames are written unless asked to show them.
  std::vector<std::uint8_t> CaptureAt(std::int64_t t)
  {
    W().playClock.Set(t, 0, GetSysTimeUs());
    LHMemPtr image;
    const bool infos = W().displayInfos;
    W().displayInfos = false;
    EXPECT_TRUE(W().CaptureFrame(image, true));
    W().displayInfos = infos;
    std::vector<std::uint8_t> out;
    if (image.IsNull())
      return out;
    const LRasterImage* raster = image.As<LRasterImage>();
    const LHMemPtr pixels = raster->LockPixels();
    const auto* bytes = pixels.As<const std::uint8_t>();
    for (int i = 0; i < raster->Width() * raster->Height(); ++i)
      out.insert(out.end(), bytes + 4 * i, bytes + 4 * i + 3);
    return out;
  }

  // The file's first frame as ffmpeg decodes it is the window's frame at the show's start
  // (uncompressed: byte for byte).
  void ExpectFirstFrameRendered(const std::string& name, std::int64_t start = kStart)
  {
    const std::vector<std::uint8_t> decoded = DecodeFirstFrame(Path(name + ".avi"), Path(name + ".raw"));
    EXPECT_TRUE(decoded == CaptureAt(start)) << name;
  }

  TempTree m_tree;
  bool m_clockWasVirtual { false };
  LTestSoundBackend m_sound;
  MainWindow m_main;
  std::unique_ptr<CWinApp> m_app;
  FlowReadback m_readback;
  AMem<LBeamscapeDsp> m_window;
};

} // namespace

// Every codec: a 2 s show at 25 fps gives 50 frames, and its 44100 Hz stereo sound exactly
// 2 s of 16-bit samples; the first decoded frame is the frame the window renders at the start.
TEST_F(LBeamscapeWriteAviTest, EveryFrameAndTheSoundOfTheShowGoIntoTheFile)
{
  struct Case {
    const char* name;
    FOURCC handler;
    const char* codec;
    bool exact;
  };
  const Case cases[] = {
    { "dib", make_fourcc('D', 'I', 'B', ' '), "rawvideo", true },
    { "ffv1", make_fourcc('F', 'F', 'V', '1'), "ffv1", true },
    { "mjpeg", make_fourcc('M', 'J', 'P', 'G'), "mjpeg", false },
    { "h264", make_fourcc('H', '2', '6', '4'), "h264", false },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenShow(c.name, 2 * kSecond, 3.0);
    W().aviOptions.SetHandler(c.handler == make_fourcc('D', 'I', 'B', ' ') ? 0 : ICTYPE_VIDEO, c.handler);
    W().aviOptions.SetQuality(7500);
    m_readback.times.clear();
    EXPECT_FALSE(Run(SaveThenClose())) << "closing the window ends the command as cancelled";
    EXPECT_TRUE(message_box_take_log().empty());
    EXPECT_TRUE(shell_execute_take_log().empty());
    EXPECT_EQ(W().aviOptions.fccHandler, c.handler) << "the settings are kept";

    const std::string avi = Path(std::string(c.name) + ".avi");
    const avi_test::AviFile file = avi_test::Parse(avi);
    EXPECT_TRUE(file.errors.empty()) << file.errors.front();
    EXPECT_EQ(VideoChunks(file), 50);
    EXPECT_EQ(SoundBytes(file).size(), 352800u);
    ASSERT_EQ(m_readback.times.size(), 50u);
    EXPECT_EQ(m_readback.times.front(), kStart);
    EXPECT_EQ(m_readback.times.back(), kStart + 49 * 40000);

    const auto streams = ProbeFile(avi);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], c.codec);
    EXPECT_EQ(streams[0]["nb_read_frames"], "50");
    EXPECT_EQ(streams[0]["width"], "320");
    EXPECT_EQ(streams[0]["height"], "240");
    EXPECT_NEAR(std::atof(streams[0]["duration"].c_str()), 2.0, 0.001);
    EXPECT_EQ(streams[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(streams[1]["sample_rate"], "44100");
    EXPECT_EQ(streams[1]["channels"], "2");

    const std::vector<std::uint8_t> decoded = DecodeFirstFrame(avi, Path(std::string(c.name) + ".raw"));
    const std::vector<std::uint8_t> rendered = CaptureAt(kStart);
    ASSERT_EQ(decoded.size(), rendered.size());
    if (c.exact)
      EXPECT_TRUE(decoded == rendered);
    else
      EXPECT_GE(Psnr(decoded, rendered), 35.0);
  }
}

// At 29.97 fps frame i starts at start + i x 10^8 / 2997 us: a 1 s show has 30 frames, the last
// at 967634 us, and each one's sound runs to the next one's start.
TEST_F(LBeamscapeWriteAviTest, FrameTimesAreCountedFromTheStartWithoutDrift)
{
  OpenShow("ntsc", kSecond, 2.0);
  W().aviFrameRate = 29.97f;
  EXPECT_FALSE(Run(SaveThenClose()));
  ASSERT_EQ(m_readback.times.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i)
    EXPECT_EQ(m_readback.times[i], kStart + std::int64_t(i) * 100000000 / 2997) << i;
  EXPECT_EQ(m_readback.times[29], kStart + 967634);

  const std::string avi = Path("ntsc.avi");
  const avi_test::AviFile file = avi_test::Parse(avi);
  EXPECT_TRUE(file.errors.empty());
  ASSERT_FALSE(file.streams.empty());
  EXPECT_EQ(file.streams[0].rate, 2997u);
  EXPECT_EQ(file.streams[0].scale, 100u);
  // Up to the start of frame 30: (10^8 / 2997 x 30 ... ) = 1000999 us of sound.
  const std::int64_t samples = (std::int64_t(30) * 100000000 / 2997) * 44100 / 1000000;
  EXPECT_EQ(std::int64_t(SoundBytes(file).size()), samples * 4);
  const auto streams = ProbeFile(avi);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["nb_read_frames"], "30");
  ExpectFirstFrameRendered("ntsc");
}

// A show that starts half a second before its sound, with one second of tone in two seconds:
// silence first, the tone, then silence to the end; no sample lost or added.
TEST_F(LBeamscapeWriteAviTest, SoundBeforeItsStartAndAfterItsEndIsSilence)
{
  OpenShow("gaps", 2 * kSecond, 1.0, kStart - kSecond / 2);
  EXPECT_FALSE(Run(SaveThenClose()));
  const avi_test::AviFile file = avi_test::Parse(Path("gaps.avi"));
  EXPECT_TRUE(file.errors.empty());
  const std::vector<std::uint8_t> sound = SoundBytes(file);
  ASSERT_EQ(sound.size(), 352800u);
  const auto silent = [&sound](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (sound[i] != 0)
        return false;
    return true;
  };
  const std::size_t toneStart = 22050 * 4;
  const std::size_t toneEnd = 66150 * 4;
  EXPECT_TRUE(silent(0, toneStart));
  EXPECT_FALSE(silent(toneStart, toneStart + 400)) << "the tone starts with the sound";
  EXPECT_FALSE(silent(toneEnd - 400, toneEnd)) << "the tone lasts its second";
  EXPECT_TRUE(silent(toneEnd + 4 * 4410, sound.size())) << "the decoder ran dry: silence";
  const auto streams = ProbeFile(Path("gaps.avi"));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["nb_read_frames"], "50");
  EXPECT_EQ(streams[1]["sample_rate"], "44100");
  ExpectFirstFrameRendered("gaps", kStart - kSecond / 2);
}

// Interlaced frames are rendered at the frame's start and halfway; counted from the top line
// the second render gives the lower field when the upper field is first, else the upper field.
TEST_F(LBeamscapeWriteAviTest, InterlacedFramesTakeTheLaterFieldFromTheRenderHalfway)
{
  m_readback.pattern = true;
  for (const int height : { 240, 241 })
    for (const bool upperFirst : { true, false }) {
      SCOPED_TRACE(std::to_string(height) + (upperFirst ? " upper first" : " lower first"));
      ::SetWindowPos(W().m_hWnd, nullptr, 0, 0, kWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      ::PumpMessages();
      ASSERT_EQ(W().clientHeight, height);
      const std::string name = "fields" + std::to_string(height) + (upperFirst ? "u" : "l");
      OpenShow(name, kSecond / 5, 0.0);
      W().aviInterlaced = true;
      W().aviUpperFieldFirst = upperFirst;
      m_readback.times.clear();
      EXPECT_FALSE(Run(SaveThenClose()));
      ASSERT_EQ(m_readback.times.size(), 10u) << "two renders for each of 5 frames";

      const avi_test::AviFile file = avi_test::Parse(Path(name + ".avi"));
      EXPECT_TRUE(file.errors.empty());
      const auto frames = file.ChunksOf("00db");
      ASSERT_EQ(frames.size(), 5u);
      const auto streams = ProbeFile(Path(name + ".avi"));
      ASSERT_FALSE(streams.empty());
      EXPECT_EQ(streams[0]["nb_read_frames"], "5");
      EXPECT_EQ(streams[0]["height"], std::to_string(height));
      const std::size_t stride = std::size_t(((kWidth * 24 + 31) / 32) * 4);
      for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::vector<std::uint8_t> data = file.Data(frames[k]);
        ASSERT_EQ(data.size(), stride * std::size_t(height));
        const std::int64_t t0 = kStart + std::int64_t(k) * 40000;
        const std::int64_t t1 = t0 + 40000;
        for (int row = 0; row < height; ++row) {
          // Bottom-up rows: file row r is line height - 1 - r counted from the top (0 = first).
          const int line = height - 1 - row;
          const bool lowerField = line % 2 == 1;
          const bool later = upperFirst ? lowerField : !lowerField;
          const std::uint8_t* pixel = &data[std::size_t(row) * stride + std::size_t(3 * (kWidth - 1))];
          ASSERT_EQ(pixel[2], Marker(later ? (t0 + t1) / 2 : t0)) << "frame " << k << " row " << row;
          ASSERT_EQ(pixel[0], std::uint8_t(row & 0xFF)) << "frame " << k << " row " << row;
        }
      }
    }
}

// A compressor that takes no 24-bit frames gets 32-bit ones, unpacked: the picture (rows that
// differ, which a frame packed for 24 bits but read as 32 would scramble) comes out whole.
TEST_F(LBeamscapeWriteAviTest, ACompressorRefusing24BitFramesGets32BitFrames)
{
  IcTestCompressor refusing;
  // A JPEG four-character code that common players know, apart from the built-in compressor's.
  refusing.handler = make_fourcc('I', 'J', 'P', 'G');
  refusing.name = u"T32";
  refusing.description = u"Test 32-bit only";
  refusing.flags = VIDCF_QUALITY;
  refusing.refuses24Bit = true;
  refusing.encoder = "mjpeg";
  IcTestCompressorScope scope({ refusing });
  m_readback.pattern = true;
  OpenShow("deep", kSecond, 2.0);
  W().aviOptions.SetHandler(ICTYPE_VIDEO, refusing.handler);
  W().aviOptions.SetQuality(10000);
  EXPECT_FALSE(Run(SaveThenClose()));
  EXPECT_TRUE(message_box_take_log().empty()) << "no failure";
  EXPECT_EQ(W().aviOptions.fccHandler, refusing.handler);
  const std::string avi = Path("deep.avi");
  const avi_test::AviFile file = avi_test::Parse(avi);
  EXPECT_TRUE(file.errors.empty());
  const auto streams = ProbeFile(avi);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_name"], "mjpeg");
  EXPECT_EQ(streams[0]["nb_read_frames"], "25");
  EXPECT_GE(Psnr(DecodeFirstFrame(avi, Path("deep.raw")), CaptureAt(kStart)), 35.0);
}

// Abort during a run: asked first, then "Aborted!", the window idle again, a valid file with the
// frames written so far, and "Play AVI when done" opens it.
TEST_F(LBeamscapeWriteAviTest, AbortKeepsAValidShorterFileThatIsPlayedWhenAsked)
{
  OpenShow("long", 10 * kSecond, 2.0);
  const auto running = [this] {
    LSaveAviDlg* dialog = SaveAviWindow();
    return dialog && dialog->IsRunning() && m_readback.times.size() >= 5;
  };
  EXPECT_FALSE(Run({ { [] { return Idle(); },
                       [] {
                         SendMessageA(GetDlgItem(SaveAviWindow()->m_hWnd, LSaveAviDlg::IDC_PLAY_WHEN_DONE), BM_CLICK, 0, 0);
                         Press(IDOK);
                       } },
                     { running,
                       [] {
                         message_box_preset_answers({ IDYES });
                         Press(IDCANCEL);
                       } },
                     { [] { return IdleWith("Aborted!"); }, [] { Press(IDCANCEL); } } }));
  const auto boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u) << "only the question";
  EXPECT_NE(boxes[0].text.find(kAbortQuestion), std::string::npos);

  const std::string avi = Path("long.avi");
  const avi_test::AviFile file = avi_test::Parse(avi);
  EXPECT_TRUE(file.errors.empty());
  const int frames = VideoChunks(file);
  EXPECT_GE(frames, 5);
  EXPECT_LT(frames, 250);
  EXPECT_EQ(SoundBytes(file).size(), std::size_t(frames) * 1764 * 4) << "the sound of the frames written";
  const auto streams = ProbeFile(avi);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["nb_read_frames"], std::to_string(frames));
  ExpectFirstFrameRendered("long");

  const auto opened = shell_execute_take_log();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].operation, "open");
  EXPECT_EQ(fs::path(opened[0].file), fs::path(avi));
  EXPECT_EQ(opened[0].showCommand, SW_SHOWNA);
}

// One way to put the file in place, for every way a run ends once it has written frames: it
// replaces the destination only after a run that reached its end or that the user ended; after a
// failure (the disk full, a frame that cannot be rendered, a destination that can no longer be
// replaced) the destination stays byte for byte and what was written is kept beside it, named in
// the box with the reason, a valid shorter video; a disk with no room for one frame keeps nothing
// and the box says so; a read-only destination is refused before anything is rendered.
TEST_F(LBeamscapeWriteAviTest, TheFileReplacesTheDestinationOnlyAfterARunThatEndedWell)
{
  enum class End { Done, Aborted, DiskFull, NoRoom, RenderFails, DestinationBecomesAFolder, ReadOnly };
  struct Case {
    const char* name;
    End end;
    const char* reason;  // in the box; null: no box
    bool replaced;       // the destination holds the new video
    bool kept;           // what was written is kept as "<name> (unfinished).avi"
  };
  const Case cases[] = {
    { "done", End::Done, nullptr, true, false },
    { "aborted", End::Aborted, nullptr, true, false },
    { "full", End::DiskFull, "File too large", false, true },
    { "nothing", End::NoRoom, "File too large", false, false },
    { "failing", End::RenderFails, "", false, true },
    { "folder", End::DestinationBecomesAFolder, "Permission denied", false, true },
    { "locked", End::ReadOnly, "Permission denied", false, false },
  };
  const std::string old = "RIFF an earlier video, not to be lost";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string avi = Path(std::string(c.name) + ".avi");
    const std::string unfinished = Path(std::string(c.name) + " (unfinished).avi");
    std::ofstream(avi, std::ios::binary) << old;
    if (c.end == End::ReadOnly)
      m_tree.ReadOnly(std::string(c.name) + ".avi");
    OpenShow(c.name, 2 * kSecond, 1.0);
    m_readback.times.clear();
    m_readback.failFrom = c.end == End::RenderFails ? 10 : -1;
    m_readback.failing = false;
    message_box_preset_answers({ IDOK, IDOK });
    const auto framesRendered = [this](std::size_t n) {
      return [this, n] {
        LSaveAviDlg* dialog = SaveAviWindow();
        return dialog && dialog->IsRunning() && m_readback.times.size() >= n;
      };
    };
    std::vector<TimerScript::Step> steps = { { [] { return Idle(); },
                                               [] {
                                                 SendMessageA(GetDlgItem(SaveAviWindow()->m_hWnd, LSaveAviDlg::IDC_OVERWRITE),
                                                              BM_CLICK, 0, 0);
                                                 Press(IDOK);
                                               } } };
    if (c.end == End::Aborted)
      steps.push_back({ framesRendered(5), [] {
                         message_box_preset_answers({ IDYES });
                         Press(IDCANCEL);
                       } });
    if (c.end == End::DestinationBecomesAFolder)
      steps.push_back({ framesRendered(3), [&] {
                         fs::remove(avi);
                         fs::create_directory(avi);
                         std::ofstream(avi + "/inside") << "x";
                       } });
    if (c.end == End::Done || c.end == End::Aborted)
      steps.push_back({ [&c] { return IdleWith(c.end == End::Done ? "Done." : "Aborted!"); }, [] { Press(IDCANCEL); } });
    bool result = false;
    {
      // Uncompressed 320 x 240 frames of 230,400 bytes: the file is full in the fifth frame.
      std::optional<FileSizeLimit> full;
      if (c.end == End::DiskFull || c.end == End::NoRoom) {
        full.emplace(c.end == End::DiskFull ? 1024 * 1024 : 0);
        ASSERT_TRUE(full->Ok());
      }
      result = Run(std::move(steps));
    }
    m_readback.failFrom = -1;
    m_readback.failing = false;
    EXPECT_FALSE(result);

    const auto boxes = message_box_take_log();
    const std::size_t questions = c.end == End::Aborted ? 1 : 0;
    ASSERT_EQ(boxes.size(), questions + (c.reason ? 1 : 0));
    if (c.reason) {
      const std::string& text = boxes.back().text;
      EXPECT_EQ(text.rfind(std::string(kFailed) + "\n" + avi, 0), 0u) << text;
      if (*c.reason) {
        EXPECT_NE(text.find(std::string("\n\n") + c.reason), std::string::npos) << text;
      }
      if (c.kept) {
        EXPECT_NE(text.find("\n\nWhat was written is kept as\n" + unfinished), std::string::npos) << text;
      }
      EXPECT_EQ(text.find("\n\nNothing was kept: not one frame reached the file.") != std::string::npos,
                c.end == End::NoRoom)
        << text;
      EXPECT_EQ(text.find("/xy"), std::string::npos) << "a work file named: " << text;
      EXPECT_EQ(boxes.back().caption, "Write AVI");
    }
    if (c.end == End::ReadOnly) {
      EXPECT_TRUE(m_readback.times.empty()) << "refused before the first frame";
    }

    if (c.replaced) {
      const avi_test::AviFile file = avi_test::Parse(avi);
      EXPECT_TRUE(file.errors.empty());
      if (c.end == End::Done)
        EXPECT_EQ(VideoChunks(file), 50);
      else
        EXPECT_GE(VideoChunks(file), 5);
    } else if (c.end != End::DestinationBecomesAFolder) {
      EXPECT_EQ(Slurp(avi), old);
    }
    EXPECT_EQ(fs::exists(unfinished), c.kept);
    if (c.kept && c.end == End::DiskFull) {
      // What fitted, with its index: the frames before the disk filled.
      EXPECT_LE(fs::file_size(unfinished), 1024u * 1024);
      const avi_test::AviFile file = avi_test::Parse(unfinished);
      EXPECT_TRUE(file.errors.empty());
      EXPECT_GE(VideoChunks(file), 3);
      EXPECT_GE(file.idx1.size(), std::size_t(VideoChunks(file)));
      EXPECT_EQ(file.avih[4], std::uint32_t(VideoChunks(file))) << "the main header's frame count";
    } else if (c.kept) {
      // Finished: every frame the run rendered.
      const avi_test::AviFile file = avi_test::Parse(unfinished);
      EXPECT_TRUE(file.errors.empty());
      EXPECT_EQ(VideoChunks(file), c.end == End::RenderFails ? 10 : 50);
    }
    for (const auto& entry : fs::directory_iterator(m_tree.Path("")))
      EXPECT_NE(entry.path().filename().string().rfind("xy", 0), 0u) << "a work file was left: " << entry.path();
  }
}

// A run that ends before its first frame is written leaves an earlier file of the destination
// byte for byte as it was, and no work file beside it: a compressor that refuses the frames, the
// "MPEG" sound format (no variants) whose format question is cancelled, a first frame that cannot
// be rendered (a show without length).
TEST_F(LBeamscapeWriteAviTest, ARunThatWritesNoFrameKeepsTheEarlierFile)
{
  IcTestCompressor queriesOnly;
  queriesOnly.handler = make_fourcc('Q', 'O', 'N', 'L');
  queriesOnly.name = u"TQO";
  queriesOnly.description = u"Test compressor without an encoder";
  queriesOnly.flags = VIDCF_QUALITY;
  IcTestCompressorScope scope({ queriesOnly });

  const auto chooseMpeg = [] {
    HWND dialog = SaveAviWindow()->m_hWnd;
    HWND tags = GetDlgItem(dialog, LSaveAviDlg::IDC_FORMAT_TAG);
    const int count = int(SendMessageA(tags, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[256] = {};
      if (SendMessageA(tags, CB_GETLBTEXTLEN, WPARAM(i), 0) >= LRESULT(sizeof text))
        continue;
      SendMessageA(tags, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      if (std::string(text).rfind("MPEG ", 0) == 0 && std::string(text).rfind("MPEG Layer", 0) != 0) {
        SendMessageA(tags, CB_SETCURSEL, WPARAM(i), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(LSaveAviDlg::IDC_FORMAT_TAG, CBN_SELCHANGE), LPARAM(tags));
        break;
      }
    }
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, LSaveAviDlg::IDC_FORMAT), CB_GETCOUNT, 0, 0), 0) << "no variants";
  };

  struct Case {
    const char* name;
    std::int64_t length;
    FOURCC handler;
    bool mpeg;
    int failFrom;
    bool box;
  };
  const Case cases[] = {
    { "refused", kSecond, queriesOnly.handler, false, -1, true },
    { "mpeg", kSecond, make_fourcc('D', 'I', 'B', ' '), true, -1, false },
    { "instant", 0, make_fourcc('D', 'I', 'B', ' '), false, 0, true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string avi = Path(std::string(c.name) + ".avi");
    const std::string old = "RIFF an earlier video, not to be lost";
    std::ofstream(avi, std::ios::binary) << old;
    OpenShow(c.name, c.length, 1.0);
    W().aviOptions.SetHandler(c.handler == make_fourcc('D', 'I', 'B', ' ') ? 0 : ICTYPE_VIDEO, c.handler);
    // PCM sound again after the "MPEG" case.
    WAVEFORMATEX pcm;
    WaveFormatSetPcm(&pcm, 44100, 2, 16);
    W().aviSoundFormat = WaveFormatToBlob(&pcm);
    W().aviAcmDriverId = 0;
    W().aviAcmDriverName.Clear();
    m_readback.failFrom = c.failFrom;
    m_readback.failing = false;
    message_box_preset_answers({ IDOK });
    m_main.expectedDialogs = c.mpeg ? 1 : 0;
    EXPECT_FALSE(Run({ { [] { return Idle(); },
                         [&c, &chooseMpeg] {
                           SendMessageA(GetDlgItem(SaveAviWindow()->m_hWnd, LSaveAviDlg::IDC_OVERWRITE), BM_CLICK, 0, 0);
                           if (c.mpeg)
                             chooseMpeg();
                           Press(IDOK);
                         } } }));
    m_readback.failFrom = -1;
    m_readback.failing = false;
    const auto boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      // A file refused at the start was never a run's; a run that wrote no frame says so.
      const std::string nothing = c.failFrom == 0 ? "\n\nNothing was kept: not one frame reached the file." : "";
      EXPECT_EQ(boxes[0].text, std::string(kFailed) + "\n" + avi + nothing) << "nothing was written, nothing is kept";
    }
    EXPECT_EQ(SaveAviWindow(), nullptr) << "the window closed";
    EXPECT_EQ(Slurp(avi), old);
    for (const auto& entry : fs::directory_iterator(m_tree.Path("")))
      EXPECT_NE(entry.path().filename().string().rfind("xy", 0), 0u) << "a work file was left: " << entry.path();
  }
}

// The frames of a run follow show time only: repaints of the window during a run (uncovered,
// a parameter changed) change nothing in the file, with drifting fog and the laser rate shown.
TEST_F(LBeamscapeWriteAviTest, RepaintsDuringARunChangeNoFrame)
{
  // One show for all runs: the overlay names it.
  const auto run = [this](float phase, bool repaint) {
    OpenShow("fog", kSecond, 0.0);
    LBeamscapePars& p = W().pars;
    p.o_fog_force = 1;
    p.o_fog_intensity = 0.6f;
    p.o_fog_speed = 2.0f;
    p.o_fog_dir = 30.0f;
    p.o_fog_dir2 = 60.0f;
    p.o_draw_plane = false;
    for (float& f : W().fogPhase)
      f = phase;
    W().displayInfos = true;
    W().displayLaserFps = true;
    W().showInfosWhileWriting = true;
    int repaints = 0;
    // The overlay goes into the frames (the window is preset from showInfosWhileWriting).
    EXPECT_FALSE(Run({ { [] { return Idle(); },
                         [] {
                           SendMessageA(GetDlgItem(SaveAviWindow()->m_hWnd, LSaveAviDlg::IDC_OVERWRITE), BM_CLICK, 0, 0);
                           Press(IDOK);
                         } },
                       { [this, repaint, &repaints] {
                          if (repaint && SaveAviWindow() && SaveAviWindow()->IsRunning()) {
                            // A repaint from the desktop, and one asked for by the window itself.
                            RedrawWindow(W().m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                            W().Redraw();
                            ++repaints;
                          }
                          return IdleWith("Done.");
                        },
                         [] { Press(IDCANCEL); } } }));
    if (repaint) {
      EXPECT_GT(repaints, 0);
    }
    const avi_test::AviFile file = avi_test::Parse(Path("fog.avi"));
    EXPECT_TRUE(file.errors.empty());
    std::vector<std::vector<std::uint8_t>> frames;
    for (const avi_test::Chunk& chunk : file.ChunksOf("00db"))
      frames.push_back(file.Data(chunk));
    EXPECT_EQ(frames.size(), 25u);
    return frames;
  };
  const auto plain = run(0.25f, false);
  const auto repainted = run(0.25f, true);
  ASSERT_EQ(plain.size(), repainted.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_TRUE(plain[i] == repainted[i]) << "frame " << i;
  // The fog is in the frames: another phase gives other frames.
  const auto other = run(0.75f, false);
  ASSERT_FALSE(other.empty());
  EXPECT_FALSE(plain.front() == other.front());
}

// Alt+A opens the command when it may run; busy or full screen, the key is taken and nothing
// opens. A busy window refuses the command itself.
TEST_F(LBeamscapeWriteAviTest, AltAOpensTheCommandWhenItMayRun)
{
  OpenShow("keys", kSecond, 0.0);
  EXPECT_TRUE(W().CanWriteAvi());
  int opened = 0;
  m_main.script.Set({ { [] { return Idle(); },
                        [&opened] {
                          ++opened;
                          Press(IDCANCEL);
                        } } });
  ui_input_key(VK_MENU, true);
  ::PumpMessages();
  EXPECT_TRUE(W().OnSysKey('A', 1, 0));
  EXPECT_EQ(opened, 1);

  W().busy = true;
  EXPECT_FALSE(W().CanWriteAvi());
  EXPECT_TRUE(W().OnSysKey('A', 1, 0));
  EXPECT_FALSE(W().OnWriteAvi(XAString<char>()));
  W().busy = false;
  ui_input_key(VK_MENU, false);
  ::PumpMessages();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(fs::exists(Path("keys.avi")));
  EXPECT_TRUE(message_box_take_log().empty());
}

// The Browse buttons by keyboard: after each file dialog Save AVI is the active window again
// with the focus on the button used, and the main window stays disabled, so the keys go on to
// Save AVI (Alt+S is its Save, not the main window's menu).
TEST_F(LBeamscapeWriteAviTest, SaveAviIsActiveWithTheFocusOnBrowseAfterItsFileDialog)
{
  OpenShow("browse", kSecond, 0.0);
  struct Seen {
    bool active, focusOnButton, mainEnabled;
  };
  std::vector<Seen> seen;
  const auto pressByKeyboard = [](int id) {
    SetFocus(GetDlgItem(SaveAviWindow()->m_hWnd, id));
    ui_input_key(VK_SPACE, true);
    ui_input_key(VK_SPACE, false);
  };
  const auto look = [&](int id) {
    HWND dialog = SaveAviWindow()->m_hWnd;
    seen.push_back({ GetActiveWindow() == dialog, GetFocus() == GetDlgItem(dialog, id), IsWindowEnabled(m_main.m_hWnd) != FALSE });
  };
  m_main.expectedDialogs = 2;
  EXPECT_FALSE(Run({ { [] { return Idle(); }, [&] { pressByKeyboard(LSaveAviDlg::IDC_BROWSE_SOURCE); } },
                     { [this] { return Idle() && m_main.unexpectedDialogs == 1; },
                       [&] {
                         look(LSaveAviDlg::IDC_BROWSE_SOURCE);
                         pressByKeyboard(LSaveAviDlg::IDC_BROWSE_DESTINATION);
                       } },
                     { [this] { return Idle() && m_main.unexpectedDialogs == 2; },
                       [&] {
                         look(LSaveAviDlg::IDC_BROWSE_DESTINATION);
                         Press(IDCANCEL);
                       } } }));
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(s.focusOnButton);
    EXPECT_FALSE(s.mainEnabled);
  }
}

// A show whose name differs from its neighbour's only in letters the code page lacks (both show
// as "???"): its video, written beside it, replaces the one of its own name and leaves the
// neighbour's byte for byte as it was.
TEST_F(LBeamscapeWriteAviTest, TheVideoReplacesTheFileOfItsOwnNameOnly)
{
  const std::string fon = Path("\xD1\x84\xD0\xBE\xD0\xBD.avi"); // фон.avi
  const std::string shou = Path("\xD1\x88\xD0\xBE\xD1\x83");    // шоу
  std::ofstream(fon, std::ios::binary) << "RIFF the neighbour's video";
  std::ofstream(shou + ".avi", std::ios::binary) << "RIFF an earlier video of this show";
  const std::string held = fs_ansi_from_utf8(shou.c_str()); // as the command line gives it
  playtest::WriteShow(held + ".nzq", kSecond, std::string(), kStart);
  ASSERT_TRUE(W().OpenFile(XAString<char>((held + ".nzq").c_str()), XAString<char>(), -1, nullptr, false));
  W().Pause();
  W().aviOptions.SetHandler(0, make_fourcc('D', 'I', 'B', ' '));
  EXPECT_FALSE(Run({ { [] { return Idle(); },
                       [] {
                         SendMessageA(GetDlgItem(SaveAviWindow()->m_hWnd, LSaveAviDlg::IDC_OVERWRITE), BM_CLICK, 0, 0);
                         Press(IDOK);
                       } },
                     { [] { return IdleWith("Done."); }, [] { Press(IDCANCEL); } } }));
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_EQ(Slurp(fon), "RIFF the neighbour's video");
  const avi_test::AviFile file = avi_test::Parse(shou + ".avi");
  EXPECT_TRUE(file.errors.empty()) << file.errors.front();
  EXPECT_EQ(VideoChunks(file), 25);
}
