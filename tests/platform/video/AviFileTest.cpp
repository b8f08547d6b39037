/*
 * Writes small AVI files through the Video for Windows style calls and reads them back with an
 * independent parser, and with ffprobe where it is present. A shared writer produces video with
 * optional sound, and the tests run it for each installed codec and again with a tiny RIFF limit
 * that forces several RIFFs. The last test makes calls that must be refused and checks that they
 * leave the file intact. Handles are counted, and the file is complete only when its streams and
 * the file itself have been released, so parsing comes after that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video/Vfw.h"
#include "platform/sound/WaveFormat.h"
#include "tests/platform/video/AviTestParser.h"

namespace {

// A handler of 0 means uncompressed. The probe name is what ffprobe calls the codec and also names
// the test file. In the chunk id, 00 is the stream number, "db" marks uncompressed frames and "dc"
// compressed ones.
struct CodecCase {
  FOURCC handler;
  const char* probeName;
  const char* chunkId;
};

// The frame number shifts the pattern by 8, so neighbouring frames differ. Values wrap at 256, so
// frame 32 would look like frame 0 again; the tests stay below that.
std::vector<std::uint8_t> TestFrame(int width, int height, int bits, int frame)
{
  // Bitmap rows are padded to whole 32-bit units: 64 pixels of 24 bits are 1536 bits, or 192
  // bytes. The padding bytes, where there are any, stay zero.
  const int stride = ((width * bits + 31) / 32) * 4;
  std::vector<std::uint8_t> pixels(std::size_t(stride) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bits / 8; ++c)
        pixels[std::size_t(y) * stride + x * (bits / 8) + c] = std::uint8_t((x * 4 + y * 2 + frame * 8 + c * 60) & 0xFF);
  return pixels;
}

// Writes frames of a 25 fps video through a compressed stream, and with sound a 22050 Hz mono
// 16-bit PCM stream with one chunk of 882 samples per frame.
void WriteTestFile(const std::string& path, FOURCC handler, int width, int height, int frames, bool sound)
{
  // A failed ASSERT leaves only this function, not the calling test, which then goes on to its own
  // checks of the file.
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info;
  info.fccType = streamtypeVIDEO;
  // The rate is dwRate / dwScale, 2500 / 100 = 25 frames a second, which the main header must show
  // as 40000 microseconds per frame.
  info.dwScale = 100;
  info.dwRate = 2500;
  info.rcFrame = RECT { 0, 0, width, height };
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileCreateStreamA(file, &video, &info), AVIERR_OK);
  AVICOMPRESSOPTIONS options;
  options.fccType = streamtypeVIDEO;
  options.fccHandler = handler;
  options.dwQuality = 7500;
  // The key frame flag is what makes the interval in dwKeyFrameEvery count.
  options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
  options.dwKeyFrameEvery = 5;
  PAVISTREAM compressed = nullptr;
  // From here on the format and the frames go to the compressed stream, which passes its output to
  // the plain one. Handler 0 takes the same route.
  ASSERT_EQ(AVIMakeCompressedStream(&compressed, video, &options, nullptr), AVIERR_OK);
  BITMAPINFOHEADER header;
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  // For 64 by 48 this is 192 * 48 = 9216 bytes, the same size TestFrame produces.
  header.biSizeImage = DWORD(((width * 24 + 31) / 32) * 4 * height);
  ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &header, sizeof header), AVIERR_OK);

  PAVISTREAM audio = nullptr;
  WAVEFORMATEX wave { WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0 };
  if (sound) {
    AVISTREAMINFOA a;
    a.fccType = streamtypeAUDIO;
    // One unit of this stream is one sample: 44100 / 2 gives 22050 a second, and each takes 2
    // bytes.
    a.dwScale = 2;
    a.dwRate = 44100;
    a.dwSampleSize = 2;
    ASSERT_EQ(AVIFileCreateStreamA(file, &audio, &a), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(audio, 0, &wave, sizeof wave), AVIERR_OK);
  }
  // 22050 / 25 = 882 samples last exactly as long as one video frame.
  std::vector<std::int16_t> samples(882);
  for (int i = 0; i < frames; ++i) {
    auto pixels = TestFrame(width, height, 24, i);
    LONG bytes = 0;
    LONG written = 0;
    ASSERT_EQ(AVIStreamWrite(compressed, i, 1, pixels.data(), LONG(pixels.size()), AVIIF_KEYFRAME, &written, &bytes),
              AVIERR_OK);
    // A frame the compressor holds back is written later (no bytes now); the file must still
    // have every frame (checked by the caller).
    EXPECT_EQ(written, 1);
    EXPECT_GE(bytes, 0);
    if (sound) {
      // The values stay between -10000 and 9999, so they fit 16 bits, and the start shifts with
      // each frame.
      for (std::size_t s = 0; s < samples.size(); ++s)
        samples[s] = std::int16_t((int(s) * 37 + i * 1000) % 20000 - 10000);
      // Positions in an audio stream count samples, so frame i starts at i * 882, while the size
      // is given in bytes.
      ASSERT_EQ(AVIStreamWrite(audio, i * 882, 882, samples.data(), 882 * 2, AVIIF_KEYFRAME, nullptr, nullptr),
                AVIERR_OK);
    }
  }
  if (audio)
    AVIStreamRelease(audio);
  AVIStreamRelease(compressed);
  AVIStreamRelease(video);
  // The streams hold references to the file, so they are released first. A result of 0 shows that
  // this was the last one.
  EXPECT_EQ(AVIFileRelease(file), 0u);
}

std::vector<CodecCase> InstalledCases()
{
  // Uncompressed video needs no compressor, so it is listed without asking. The others are added
  // only if ICInfo finds them, which keeps the tests usable where H.264 is absent.
  std::vector<CodecCase> cases { { 0, "rawvideo", "00db" } };
  const CodecCase known[] = { { make_fourcc('M', 'J', 'P', 'G'), "mjpeg", "00dc" },
                              { make_fourcc('F', 'F', 'V', '1'), "ffv1", "00dc" },
                              { make_fourcc('F', 'M', 'P', '4'), "mpeg4", "00dc" },
                              { make_fourcc('H', '2', '6', '4'), "h264", "00dc" } };
  for (const CodecCase& c : known) {
    ICINFO info;
    if (ICInfo(ICTYPE_VIDEO, c.handler, &info))
      cases.push_back(c);
  }
  return cases;
}

} // namespace

TEST(AviFile, EveryInstalledCodecWritesAFileThatParsesAndProbes)
{
  avi_test::TempDir dir;
  const int frames = 12;
  // Motion JPEG, FFV1 and MPEG-4 come with every libavcodec build we support.
  ASSERT_GE(InstalledCases().size(), 4u);
  for (const CodecCase& c : InstalledCases()) {
    SCOPED_TRACE(c.probeName);
    std::string path = dir.File((std::string(c.probeName) + ".avi").c_str());
    WriteTestFile(path, c.handler, 64, 48, frames, true);
    // Zero shows that the writer released every handle, so the file is finished before it is
    // parsed.
    EXPECT_EQ(avi_live_object_count(), 0);

    avi_test::AviFile f = avi_test::Parse(path);
    EXPECT_TRUE(f.errors.empty()) << f.errors.front();
    ASSERT_EQ(f.riffForms, std::vector<std::string> { "AVI " });
    ASSERT_EQ(f.streams.size(), 2u);
    EXPECT_EQ(f.avih[4], std::uint32_t(frames)); // total frames
    EXPECT_EQ(f.avih[0], 40000u);               // microseconds per frame
    EXPECT_EQ(f.avih[6], 2u);
    EXPECT_EQ(f.avih[8], 64u);
    EXPECT_EQ(f.avih[9], 48u);
    const avi_test::StreamHeader& v = f.streams[0];
    EXPECT_EQ(v.type, "vids");
    EXPECT_EQ(v.scale, 100u);
    EXPECT_EQ(v.rate, 2500u);
    EXPECT_EQ(v.length, std::uint32_t(frames));
    ASSERT_GE(v.format.size(), 40u);
    // biCompression lies 16 bytes into the format, which is why its length is asserted first. For
    // uncompressed video it is 0, equal to the handler.
    EXPECT_EQ(avi_test::Le32(&v.format[16]), c.handler); // biCompression
    // A file with a single RIFF needs no super index, so its place in the header is filled with
    // JUNK. The large file test expects "indx" there.
    EXPECT_EQ(v.superIndexTag, "JUNK");
    const avi_test::StreamHeader& a = f.streams[1];
    EXPECT_EQ(a.type, "auds");
    // The length counts samples, not chunks: 12 * 882 = 10584.
    EXPECT_EQ(a.length, std::uint32_t(frames * 882));
    EXPECT_EQ(a.sampleSize, 2u);

    // Every data chunk is indexed once in idx1, at the offset of its header relative to the
    // 'movi' type word, with its size; the first video frame is a key frame.
    auto videoChunks = f.ChunksOf(c.chunkId);
    ASSERT_EQ(videoChunks.size(), std::size_t(frames));
    ASSERT_EQ(f.ChunksOf("01wb").size(), std::size_t(frames));
    // Equal counts are asserted first because the loop below uses one index for both lists.
    ASSERT_EQ(f.idx1.size(), f.chunks.size());
    ASSERT_EQ(f.moviPositions.size(), 1u);
    for (std::size_t i = 0; i < f.chunks.size(); ++i) {
      EXPECT_EQ(f.idx1[i].id, f.chunks[i].id);
      EXPECT_EQ(f.idx1[i].offset, f.chunks[i].position - f.moviPositions[0]);
      EXPECT_EQ(f.idx1[i].size, f.chunks[i].size);
    }
    EXPECT_EQ(f.idx1[0].flags & AVIIF_KEYFRAME, AVIIF_KEYFRAME);
    EXPECT_EQ(f.hasDmlh, true);
    EXPECT_EQ(f.dmlhFrames, std::uint32_t(frames));

    if (!avi_test::HaveFfprobe())
      continue;
    auto probe = avi_test::Probe(path);
    // Two entries must exist before they are read below. If the probe failed, its error text is
    // shown instead.
    ASSERT_EQ(probe.size(), 2u) << (probe.empty() ? "" : probe[0]["error"]);
    EXPECT_EQ(probe[0]["codec_type"], "video");
    EXPECT_EQ(probe[0]["codec_name"], c.probeName);
    EXPECT_EQ(probe[0]["nb_read_frames"], std::to_string(frames));
    EXPECT_NEAR(std::atof(probe[0]["duration"].c_str()), frames / 25.0, 1e-3);
    EXPECT_EQ(probe[1]["codec_type"], "audio");
    EXPECT_EQ(probe[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(probe[1]["sample_rate"], "22050");
  }
}

TEST(AviFile, FilesBeyondTheRiffLimitCarryOpenDmlIndexes)
{
  avi_test::TempDir dir;
  std::string path = dir.File("big.avi");
  // 64 x 48 x 24-bit frames are 9216 bytes; with a 40000-byte limit each RIFF holds a few.
  avi_set_riff_limit(40000);
  const int frames = 30;
  WriteTestFile(path, 0, 64, 48, frames, true);
  avi_set_riff_limit(0);

  avi_test::AviFile f = avi_test::Parse(path);
  ASSERT_TRUE(f.errors.empty()) << f.errors.front();
  // A frame with its sound takes 9216 + 1764 bytes and two 8-byte headers, 10996 in all. Thirty of
  // them are 329880 bytes, which cannot fit in fewer than nine RIFFs of 40000.
  ASSERT_GT(f.riffForms.size(), 3u);
  EXPECT_EQ(f.riffForms[0], "AVI ");
  for (std::size_t i = 1; i < f.riffForms.size(); ++i)
    EXPECT_EQ(f.riffForms[i], "AVIX");
  // Every RIFF stays below the limit.
  std::uint64_t pos = 0;
  while (pos + 8 <= f.bytes.size()) {
    // The stored size leaves out the 8 bytes of tag and size, so they are added both for the limit
    // and for the step to the next RIFF. Ending exactly at the file size shows that nothing trails
    // the last one.
    std::uint32_t size = avi_test::Le32(&f.bytes[pos + 4]);
    EXPECT_LE(size + 8u, 40000u);
    pos += 8 + size;
  }
  EXPECT_EQ(pos, f.bytes.size());

  EXPECT_EQ(f.dmlhFrames, std::uint32_t(frames));
  const auto firstRiffFrames = f.avih[4];
  // The main header counts only the frames of the first RIFF, while the extended header above has
  // all 30.
  EXPECT_LT(firstRiffFrames, std::uint32_t(frames));
  // idx1 covers the first RIFF only.
  std::size_t firstRiffChunks = 0;
  for (const auto& c : f.chunks)
    firstRiffChunks += c.riff == 0 ? 1 : 0;
  EXPECT_EQ(f.idx1.size(), firstRiffChunks);

  // For each stream the super index names one standard index per RIFF; together they point
  // at every chunk of the stream, in order, with its size and key flag.
  const char* ids[2] = { "00db", "01wb" };
  // Durations are in each stream's own units: 30 frames for video, 30 * 882 = 26460 samples for
  // sound.
  const std::uint32_t totals[2] = { std::uint32_t(frames), std::uint32_t(frames * 882) };
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(ids[s]);
    EXPECT_EQ(f.streams[std::size_t(s)].superIndexTag, "indx");
    auto super = f.Super(s);
    EXPECT_EQ(super.size(), f.riffForms.size());
    auto chunks = f.ChunksOf(ids[s]);
    // This runs on across all the indexes of a stream without being reset, so a chunk that is
    // skipped, repeated or out of order shows up as a mismatch.
    std::size_t next = 0;
    std::uint32_t duration = 0;
    for (const auto& e : super) {
      auto it = f.standardIndexes.find(e.offset);
      ASSERT_NE(it, f.standardIndexes.end());
      EXPECT_EQ(it->second.chunkId, ids[s]);
      // An index chunk is 8 bytes of chunk header, 24 of fixed fields and 8 per entry, so three
      // entries make 56.
      EXPECT_EQ(e.size, 8 + 24 + 8 * it->second.entries.size());
      duration += e.duration;
      for (const auto& [offset, size] : it->second.entries) {
        ASSERT_LT(next, chunks.size());
        // These entries point at a chunk's data, 8 bytes past its header, whereas those in idx1
        // point at the header itself.
        EXPECT_EQ(it->second.base + offset, chunks[next].position + 8);
        // The top bit of the size marks a frame that is not a key frame, so it is masked off here
        // and checked on its own below.
        EXPECT_EQ(size & 0x7FFFFFFF, chunks[next].size);
        EXPECT_EQ(size & 0x80000000, 0u); // uncompressed frames and PCM are all key
        ++next;
      }
    }
    EXPECT_EQ(next, chunks.size());
    EXPECT_EQ(duration, totals[s]);
  }

  if (avi_test::HaveFfprobe()) {
    auto probe = avi_test::Probe(path);
    ASSERT_EQ(probe.size(), 2u);
    EXPECT_EQ(probe[0]["nb_read_frames"], std::to_string(frames));
    EXPECT_NEAR(std::atof(probe[0]["duration"].c_str()), frames / 25.0, 1e-3);
  }
}

TEST(AviFile, RefusesBadCallsWithoutTouchingTheFile)
{
  avi_test::TempDir dir;
  std::string path = dir.File("bad.avi");
  PAVIFILE file = nullptr;
  // Opening for reading alone is refused, and the handle stays null and no file appears.
  EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_BADFLAGS);
  EXPECT_EQ(file, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(AVIFileOpenA(&file, (dir.path + "/missing/x.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);

  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info;
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = 25;
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileCreateStreamA(file, &video, &info), AVIERR_OK);
  std::uint8_t pixels[16 * 16 * 3] {};
  // No format yet, then a write at the wrong position.
  EXPECT_EQ(AVIStreamWrite(video, 0, 1, pixels, sizeof pixels, 0, nullptr, nullptr), AVIERR_BADFORMAT);
  BITMAPINFOHEADER header;
  header.biSize = 40;
  header.biWidth = 15;
  header.biHeight = 16;
  header.biPlanes = 1;
  header.biBitCount = 24;
  // A 15 pixel row is 45 bytes, padded to 48, so the image takes 768 bytes, exactly the size of
  // the pixels array.
  header.biSizeImage = 48 * 16;
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &header, 40), AVIERR_OK);
  // The next frame is number 0, so 3 is refused. The refusal uses up nothing: frame 0 is still
  // accepted further down.
  EXPECT_EQ(AVIStreamWrite(video, 3, 1, pixels, sizeof pixels, 0, nullptr, nullptr), AVIERR_BADPARAM);

  // An odd width is refused by the H.264 compressor when the format is set.
  ICINFO icinfo;
  if (ICInfo(ICTYPE_VIDEO, make_fourcc('H', '2', '6', '4'), &icinfo)) {
    AVICOMPRESSOPTIONS options;
    options.fccHandler = make_fourcc('H', '2', '6', '4');
    PAVISTREAM compressed = nullptr;
    PAVIFILE other = nullptr;
    PAVISTREAM otherVideo = nullptr;
    ASSERT_EQ(AVIFileOpenA(&other, dir.File("odd.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStreamA(other, &otherVideo, &info), AVIERR_OK);
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, otherVideo, &options, nullptr), AVIERR_OK);
    // The same header was accepted by the uncompressed stream above, so the refusal comes from the
    // compressor.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &header, 40), AVIERR_BADFORMAT);
    AVIStreamRelease(compressed);
    AVIStreamRelease(otherVideo);
    AVIFileRelease(other);
  }
  // A compressor that is not installed.
  AVICOMPRESSOPTIONS missing;
  missing.fccHandler = make_fourcc('N', 'O', 'N', 'E');
  PAVISTREAM none = nullptr;
  EXPECT_EQ(AVIMakeCompressedStream(&none, video, &missing, nullptr), AVIERR_NOCOMPRESSOR);

  ASSERT_EQ(AVIStreamWrite(video, 0, 1, pixels, sizeof pixels, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
  // Streams cannot be added or reformatted once data was written.
  PAVISTREAM late = nullptr;
  EXPECT_EQ(AVIFileCreateStreamA(file, &late, &info), AVIERR_READONLY);
  EXPECT_EQ(AVIStreamSetFormat(video, 0, &header, 40), AVIERR_READONLY);

  // The stream keeps the file alive; stale handles are refused afterwards.
  EXPECT_EQ(AVIFileRelease(file), 1u);
  EXPECT_EQ(AVIStreamRelease(video), 0u);
  EXPECT_EQ(AVIStreamRelease(video), 0u);
  EXPECT_EQ(AVIStreamWrite(video, 1, 1, pixels, sizeof pixels, 0, nullptr, nullptr), AVIERR_BADHANDLE);
  // This also covers the refused calls: none of them may leave an object behind.
  EXPECT_EQ(avi_live_object_count(), 0);
  avi_test::AviFile f = avi_test::Parse(path);
  EXPECT_TRUE(f.errors.empty());
  // Only one write was accepted, so a second chunk would mean that a refused write had reached the
  // file.
  EXPECT_EQ(f.ChunksOf("00db").size(), 1u);
}
