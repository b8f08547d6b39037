#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "media/sound/WaveFormatFunctions.h"
#include "media/video/LAviCompressOptions.h"
#include "media/video/LW32AviWrite.h"
#include "tests/platform/video/AviTestParser.h"
#include "tests/platform/fs/FileSizeLimit.h"

namespace {

struct TempDir {
  TempDir()
  {
    char pattern[] = "/tmp/nzq_aviw_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  XAString<char> File(const char* name) const { return XAString<char>((path + "/" + name).c_str()); }
  std::string path;
};

LAviCompressOptions Options(FOURCC handler)
{
  LAviCompressOptions options;
  options.SetHandler(streamtypeVIDEO, handler);
  options.SetQuality(7500);
  return options;
}

std::vector<std::uint8_t> Frame(const LW32AviWrite& writer, int seed)
{
  std::vector<std::uint8_t> pixels(writer.VideoHeader()->biSizeImage);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = std::uint8_t((i * 7 + std::size_t(seed) * 13) & 0xFF);
  return pixels;
}

std::vector<std::uint8_t> Tone(int bytes, int seed)
{
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
  for (int i = 0; i + 1 < bytes; i += 2) {
    std::int16_t s = std::int16_t(((i / 2) * 97 + seed * 31) % 16000 - 8000);
    data[std::size_t(i)] = std::uint8_t(s);
    data[std::size_t(i) + 1] = std::uint8_t(s >> 8);
  }
  return data;
}

} // namespace

TEST(LW32AviWrite, VideoHeaderFollowsTheArguments)
{
  TempDir dir;
  struct Case {
    const char* what;
    int rate, width, height, bits;
    LONG storedHeight;
    int frameBottom;
    DWORD imageSize;
  } cases[] = {
    { "width 321, 24 bits: stride 964", 2500, 321, 10, 24, 10, 10, 964 * 10 },
    { "top-down", 2500, 64, -240, 24, -240, 240, 192 * 240 },
    { "29.97 fps", 2997, 32, 16, 32, 16, 16, 128 * 16 },
  };
  LAviCompressOptions raw = Options(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LW32AviWrite writer;
    XAString<char> path = dir.File("h.avi");
    ASSERT_EQ(writer.Create(path, c.rate, c.width, c.height, c.bits, nullptr, &raw), 0);
    ASSERT_NE(writer.VideoHeader(), nullptr);
    EXPECT_EQ(writer.VideoHeader()->biSizeImage, c.imageSize);
    auto pixels = Frame(writer, 1);
    ASSERT_TRUE(writer.WriteVideoFrame(pixels.data()));
    EXPECT_EQ(writer.TotalBytes(), std::int32_t(c.imageSize));
    writer.Close(false);

    avi_test::AviFile f = avi_test::Parse(path.CStr());
    ASSERT_TRUE(f.errors.empty());
    ASSERT_EQ(f.streams.size(), 1u);
    EXPECT_EQ(f.streams[0].scale, 100u);
    EXPECT_EQ(f.streams[0].rate, std::uint32_t(c.rate));
    EXPECT_EQ(f.streams[0].frame[3], c.frameBottom);
    EXPECT_EQ(LONG(avi_test::Le32(&f.streams[0].format[8])), c.storedHeight);
    EXPECT_EQ(avi_test::Le32(&f.streams[0].format[20]), c.imageSize);
    auto chunks = f.ChunksOf("00db");
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(f.Data(chunks[0]), pixels);
  }
  // Nonsense sizes are refused before anything is created.
  LW32AviWrite writer;
  EXPECT_EQ(writer.Create(dir.File("none.avi"), 2500, 0, 10, 24, nullptr, &raw), 2);
  EXPECT_EQ(writer.Create(dir.File("none.avi"), 2500, 100000, 100000, 32, nullptr, &raw), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/none.avi"));
  EXPECT_FALSE(writer.WriteVideoFrame(nullptr));
}

TEST(LW32AviWrite, OptionsDialogIsAskedOncePerObjectUntilAFinalClose)
{
  TempDir dir;
  int asked = 0;
  bool answer = true;
  avi_set_save_options_responder([&](HWND, UINT flags, AVICOMPRESSOPTIONS& options) -> INT_PTR {
    ++asked;
    EXPECT_EQ(flags, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE);
    if (!answer)
      return FALSE;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = make_fourcc('M', 'J', 'P', 'G');
    options.dwQuality = 8000;
    options.dwFlags = AVICOMPRESSF_VALID;
    // The dialog's parameter blocks are fixed global memory, freed by AVISaveOptionsFree.
    options.lpParms = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 8);
    options.cbParms = 8;
    return TRUE;
  });
  const std::size_t blocksBefore = global_memory_block_count();
  {
    LW32AviWrite writer;
    XAString<char> path = dir.File("d.avi");
    ASSERT_EQ(writer.Create(path, 2500, 32, 32, 24, nullptr, nullptr), 0);
    EXPECT_TRUE(writer.DialogOptionsHeld());
    writer.Close(false);
    ASSERT_EQ(writer.Create(path, 2500, 32, 32, 24, nullptr, nullptr), 0);
    EXPECT_EQ(asked, 1);
    writer.Close(true);
    EXPECT_EQ(global_memory_block_count(), blocksBefore);
    ASSERT_EQ(writer.Create(path, 2500, 32, 32, 24, nullptr, nullptr), 0);
    EXPECT_EQ(asked, 2);
    writer.Close(true);
    // Cancelling gives 1 and leaves nothing held.
    answer = false;
    EXPECT_EQ(writer.Create(path, 2500, 32, 32, 24, nullptr, nullptr), 1);
    EXPECT_FALSE(writer.DialogOptionsHeld());
    EXPECT_EQ(writer.VideoHeader(), nullptr);
  }
  avi_set_save_options_responder(nullptr);
  EXPECT_EQ(global_memory_block_count(), blocksBefore);
  EXPECT_EQ(avi_live_object_count(), 0);
}

TEST(LW32AviWrite, EqualSoundFormatsAreWrittenUnchangedOneChunkPerCall)
{
  TempDir dir;
  LAviCompressOptions raw = Options(0);
  LW32AviWrite writer;
  XAString<char> path = dir.File("pcm.avi");
  ASSERT_EQ(writer.Create(path, 2500, 16, 16, 24, nullptr, &raw), 0);
  WAVEFORMATEX pcm;
  WaveFormatSetPcm(&pcm, 44100, 2, 16);
  ASSERT_EQ(writer.AddPcmAudioStream(44100, 2, 16, &pcm, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(writer.HasConverter());
  EXPECT_EQ(writer.AddPcmAudioStream(44100, 2, 16, &pcm, nullptr, nullptr, nullptr), 2); // one sound stream only
  std::vector<std::vector<std::uint8_t>> parts { Tone(400, 1), Tone(4, 2), Tone(7056, 3) };
  for (const auto& part : parts)
    ASSERT_TRUE(writer.WriteAudio(part.data(), int(part.size())));
  EXPECT_EQ(writer.AudioPosition(), (400 + 4 + 7056) / 4);
  EXPECT_EQ(writer.AudioBytes(), 400 + 4 + 7056);
  writer.Close(false);

  avi_test::AviFile f = avi_test::Parse(path.CStr());
  ASSERT_TRUE(f.errors.empty());
  auto chunks = f.ChunksOf("01wb");
  ASSERT_EQ(chunks.size(), parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    EXPECT_EQ(f.Data(chunks[i]), parts[i]);
  EXPECT_EQ(f.streams[1].scale, 4u);
  EXPECT_EQ(f.streams[1].rate, 176400u);
  EXPECT_EQ(f.streams[1].length, std::uint32_t((400 + 4 + 7056) / 4));
  EXPECT_EQ(f.streams[1].quality, 0xFFFFFFFFu);

  // Without a file there is nothing to add to.
  LW32AviWrite closed;
  EXPECT_EQ(closed.AddPcmAudioStream(44100, 2, 16, &pcm, nullptr, nullptr, nullptr), 2);
  EXPECT_FALSE(closed.WriteAudio(parts[0].data(), 4));
}

TEST(LW32AviWrite, Mp3OutputRatesFitWholeFrames)
{
  TempDir dir;
  struct Case {
    int rate, channels, bytesPerSecond;
    DWORD stored;
  } cases[] = { { 44100, 2, 16000, 15963 }, { 48000, 2, 16000, 16000 }, { 24000, 1, 8000, 8000 } };
  LAviCompressOptions raw = Options(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    LW32AviWrite writer;
    XAString<char> path = dir.File("mp3.avi");
    ASSERT_EQ(writer.Create(path, 2500, 16, 16, 24, nullptr, &raw), 0);
    MPEGLAYER3WAVEFORMAT mp3;
    WaveFormatSetMp3(&mp3.wfx, c.rate, c.channels, c.bytesPerSecond * 8, 0);
    ASSERT_EQ(writer.AddPcmAudioStream(c.rate, c.channels, 16, &mp3.wfx, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(writer.HasConverter());
    EXPECT_EQ(writer.AudioOutputFormat()->nAvgBytesPerSec, c.stored);
    EXPECT_EQ(writer.AudioStreamInfo().dwScale, 1u);
    EXPECT_EQ(writer.AudioStreamInfo().dwRate, c.stored);
    EXPECT_EQ(writer.AudioStreamInfo().dwSampleSize, 1u);
    writer.Close(true);
  }
}

TEST(LW32AviWrite, ShowWithEveryCodecAndConvertedSoundProbes)
{
  TempDir dir;
  struct Case {
    FOURCC handler;
    const char* probeName;
  } cases[] = { { make_fourcc('M', 'J', 'P', 'G'), "mjpeg" },
                { make_fourcc('F', 'F', 'V', '1'), "ffv1" },
                { make_fourcc('F', 'M', 'P', '4'), "mpeg4" },
                { make_fourcc('H', '2', '6', '4'), "h264" } };
  const int frames = 25;
  for (const Case& c : cases) {
    ICINFO info;
    if (!ICInfo(ICTYPE_VIDEO, c.handler, &info))
      continue;
    SCOPED_TRACE(c.probeName);
    LAviCompressOptions options = Options(c.handler);
    options.SetKeyFrameEvery(true, 10);
    LW32AviWrite writer;
    XAString<char> path = dir.File((std::string(c.probeName) + ".avi").c_str());
    // The flow's fallback: 24 bits first, 32 when the compressor refuses.
    ASSERT_EQ(writer.Create(path, 2500, 96, 64, 32, nullptr, &options), 0);
    MPEGLAYER3WAVEFORMAT mp3;
    WaveFormatSetMp3(&mp3.wfx, 44100, 2, 128000, 0);
    ASSERT_EQ(writer.AddPcmAudioStream(44100, 2, 16, &mp3.wfx, nullptr, nullptr, nullptr), 0);
    for (int i = 0; i < frames; ++i) {
      auto pixels = Frame(writer, i);
      ASSERT_TRUE(writer.WriteVideoFrame(pixels.data()));
      auto sound = Tone(1764 * 4, i);
      ASSERT_TRUE(writer.WriteAudio(sound.data(), int(sound.size())));
    }
    writer.Close(false);
    EXPECT_EQ(avi_live_object_count(), 0);

    avi_test::AviFile f = avi_test::Parse(path.CStr());
    ASSERT_TRUE(f.errors.empty());
    EXPECT_EQ(f.streams[0].handler, std::string(reinterpret_cast<const char*>(&c.handler), 4));
    EXPECT_EQ(f.ChunksOf("00dc").size(), std::size_t(frames));
    // Key frames every 10 frames at most.
    int sinceKey = 0;
    for (const auto& e : f.idx1)
      if (e.id == "00dc") {
        sinceKey = (e.flags & AVIIF_KEYFRAME) ? 0 : sinceKey + 1;
        EXPECT_LT(sinceKey, 10);
      }
    EXPECT_FALSE(f.ChunksOf("01wb").empty());
    if (!avi_test::HaveFfprobe())
      continue;
    auto probe = avi_test::Probe(path.CStr());
    ASSERT_EQ(probe.size(), 2u);
    EXPECT_EQ(probe[0]["codec_name"], c.probeName);
    EXPECT_EQ(probe[0]["nb_read_frames"], std::to_string(frames));
    EXPECT_NEAR(std::atof(probe[0]["duration"].c_str()), 1.0, 1e-3);
    EXPECT_EQ(probe[1]["codec_name"], "mp3");
    EXPECT_EQ(probe[1]["channels"], "2");
    // One second of sound went in; the decoded layer-3 frames (1152 samples each) hold all of
    // it, plus the encoder's delay and padding.
    EXPECT_NEAR(std::atof(probe[1]["nb_read_frames"].c_str()) * 1152 / 44100, 1.0, 0.1);
  }
}

// The encoders work on all cores (several frames at a time, held back and written late, or
// slices of a frame; and the colour conversion); the file must still hold one frame per frame
// given, in order, also when the file ends before the encoder gave any back. Each frame is one flat grey, a step brighter
// than the one before; ffmpeg decodes the file and every frame must come back at its level.
TEST(LW32AviWrite, ThreadedEncodersKeepTheFramesInOrder)
{
  // scripts/deps.sh installs ffmpeg: without it the check fails rather than passing unseen.
  ASSERT_EQ(std::system("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is not installed";
  TempDir dir;
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  constexpr int kFrames = 24;
  const FOURCC handlers[] = { make_fourcc('H', '2', '6', '4'), make_fourcc('F', 'M', 'P', '4'),
                              make_fourcc('M', 'J', 'P', 'G') };
  for (const FOURCC handler : handlers) {
    ICINFO info;
    if (!ICInfo(ICTYPE_VIDEO, handler, &info))
      continue;
    const std::string name(reinterpret_cast<const char*>(&handler), 4);
    SCOPED_TRACE(name);
    LAviCompressOptions options = Options(handler);
    options.SetQuality(10000);
    options.SetKeyFrameEvery(true, 10);
    LW32AviWrite writer;
    const XAString<char> path = dir.File((name + ".avi").c_str());
    ASSERT_EQ(writer.Create(path, 2500, kWidth, kHeight, 24, nullptr, &options), 0);
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<std::uint8_t> pixels(writer.VideoHeader()->biSizeImage, std::uint8_t(20 + 8 * i));
      ASSERT_TRUE(writer.WriteVideoFrame(pixels.data()));
    }
    writer.Close(false);

    const std::string decoded = dir.path + "/" + name + ".gray";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + std::string(path.CStr()) +
                                "' -f rawvideo -pix_fmt gray '" + decoded + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::size_t frameBytes = std::size_t(kWidth) * kHeight;
    ASSERT_EQ(std::filesystem::file_size(decoded), frameBytes * kFrames);
    std::FILE* file = std::fopen(decoded.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> frame(frameBytes);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(std::fread(frame.data(), 1, frameBytes, file), frameBytes);
      double sum = 0;
      for (std::uint8_t v : frame)
        sum += v;
      // Decoded to full-range grey, each frame comes back at its own level, 8 from the next.
      EXPECT_NEAR(sum / double(frameBytes), 20.0 + 8 * i, 3.0) << "frame " << i;
    }
    std::fclose(file);
  }
}

// The file is written beside the destination under a work name and replaces it only when it
// holds something: closed empty, an earlier file stays byte for byte; a folder that does not
// exist is not made.
TEST(LW32AviWrite, AnEarlierFileIsReplacedOnlyByAFileWithFrames)
{
  TempDir dir;
  LAviCompressOptions raw = Options(0);
  const XAString<char> path = dir.File("v.avi");
  const std::string old = "RIFF an earlier video";
  std::ofstream(path.CStr(), std::ios::binary) << old;
  const auto contents = [&path] {
    std::ifstream in(path.CStr(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto entries = [&dir] {
    return std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator());
  };

  LW32AviWrite writer;
  ASSERT_EQ(writer.Create(path, 2500, 16, 16, 24, nullptr, &raw), 0);
  const std::string work = writer.WorkFileName().CStr();
  EXPECT_EQ(std::filesystem::path(work).parent_path(), std::filesystem::path(dir.path));
  EXPECT_TRUE(std::filesystem::exists(work));
  EXPECT_EQ(contents(), old) << "untouched while written";
  EXPECT_TRUE(writer.Close(false));
  EXPECT_EQ(contents(), old) << "closed without a frame";
  EXPECT_FALSE(std::filesystem::exists(work));
  EXPECT_EQ(entries(), 1);

  ASSERT_EQ(writer.Create(path, 2500, 16, 16, 24, nullptr, &raw), 0);
  const auto pixels = Frame(writer, 3);
  ASSERT_TRUE(writer.WriteVideoFrame(pixels.data()));
  EXPECT_TRUE(writer.Close(false));
  EXPECT_EQ(entries(), 1);
  avi_test::AviFile f = avi_test::Parse(path.CStr());
  ASSERT_TRUE(f.errors.empty());
  ASSERT_EQ(f.ChunksOf("00db").size(), 1u);

  EXPECT_EQ(writer.Create(dir.File("missing/v.avi"), 2500, 16, 16, 24, nullptr, &raw), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/missing"));
}

// A file that cannot be written whole is no success: a disk that fills while the frames are
// written makes the frame that finds no room fail and Close report it with the system's reason;
// the earlier file stays byte for byte and what was written is kept beside it, a valid shorter
// video with its index and its length in the headers (the room for them was set aside as the
// file grew). A disk with no room for a single frame keeps nothing. A run that failed on its own
// part (complete false) is kept the same way.
TEST(LW32AviWrite, AFileNotWrittenWholeIsReportedAndKeptBesideTheDestination)
{
  enum class Fail { NoRoomAtAll, ALittleRoom, TheRun };
  for (const Fail fail : { Fail::NoRoomAtAll, Fail::ALittleRoom, Fail::TheRun }) {
    SCOPED_TRACE(int(fail));
    TempDir dir;
    LAviCompressOptions raw = Options(0);
    const XAString<char> path = dir.File("v.avi");
    const std::string old = "RIFF an earlier video";
    std::ofstream(path.CStr(), std::ios::binary) << old;
    LW32AviWrite writer;
    ASSERT_EQ(writer.Create(path, 2500, 64, 64, 24, nullptr, &raw), 0);
    const auto pixels = Frame(writer, 5);
    bool closed = true;
    int frames = 0;
    {
      // Frames of 12,296 bytes with their chunk header: a few fit in 64 KiB with the headers.
      std::optional<FileSizeLimit> full;
      if (fail == Fail::NoRoomAtAll)
        full.emplace(0);
      else if (fail == Fail::ALittleRoom)
        full.emplace(64 * 1024);
      for (int i = 0; i < 10 && writer.WriteVideoFrame(pixels.data()); ++i)
        ++frames;
      closed = writer.Close(false, fail != Fail::TheRun);
    }
    // Nothing to put in place is no failure of Close; the frame's was reported.
    EXPECT_EQ(closed, fail == Fail::NoRoomAtAll);
    EXPECT_EQ(frames, fail == Fail::NoRoomAtAll ? 0 : fail == Fail::TheRun ? 10 : frames);
    if (fail == Fail::TheRun)
      EXPECT_FALSE(writer.Error().IsError());
    else
      EXPECT_EQ(std::string(writer.Error().GetErrorText().CStr()), "File too large");
    std::ifstream in(path.CStr(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), old);
    const std::string kept = dir.path + "/v (unfinished).avi";
    if (fail == Fail::NoRoomAtAll) {
      EXPECT_TRUE(writer.KeptPath().IsEmpty());
      EXPECT_TRUE(writer.RemovedUnfinished());
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
      continue;
    }
    ASSERT_GT(frames, 0);
    if (fail == Fail::ALittleRoom) {
      EXPECT_LT(frames, 10);
    }
    EXPECT_EQ(std::string(writer.KeptPath().CStr()), kept);
    EXPECT_FALSE(writer.RemovedUnfinished());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 2);
    // Finished: the frames written, indexed, counted in the headers, no room left behind them.
    const avi_test::AviFile f = avi_test::Parse(kept);
    EXPECT_TRUE(f.errors.empty()) << (f.errors.empty() ? "" : f.errors[0]);
    EXPECT_EQ(f.ChunksOf("00db").size(), std::size_t(frames));
    EXPECT_EQ(f.idx1.size(), std::size_t(frames));
    EXPECT_EQ(f.avih[4], std::uint32_t(frames)) << "the main header's frame count";
    ASSERT_EQ(f.streams.size(), 1u);
    EXPECT_EQ(f.streams[0].length, std::uint32_t(frames));
    EXPECT_EQ(std::filesystem::file_size(kept), f.bytes.size());
    if (fail == Fail::ALittleRoom && avi_test::HaveFfprobe()) {
      const auto probe = avi_test::Probe(kept);
      ASSERT_EQ(probe.size(), 1u);
      EXPECT_EQ(probe[0]["nb_read_frames"], std::to_string(frames));
      EXPECT_NEAR(std::atof(probe[0]["duration"].c_str()), frames / 25.0, 1e-6) << "a length players show";
    }
  }
}
