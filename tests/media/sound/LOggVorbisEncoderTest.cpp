/*
 * Encodes tones to Ogg Vorbis and decodes the result again to check format, length, pitch and
 * level. Some tests go from a sound file straight to a file or a memory archive; the others drive
 * LOggVorbisEncoder directly, which needs a successful Init before Encode. There ToneSource feeds
 * the encoder and RecordingProgress receives its reports. ToneSource moves the virtual clock
 * forward with each read, so in tests that hold a VirtualClock time depends on the blocks read and
 * not on the speed of the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisStreamFile.h"
#include "platform/base/Clock.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "tests/media/sound/SoundTestFiles.h"

using namespace soundtest;
using codectest::AsBytes;
using codectest::Rms;
using codectest::Tone;
using codectest::ToneFrequency;

namespace {

// The caller passes the decoder in, so that it can ask for rate and channels afterwards. A file
// that does not open gives an empty result, and a read error ends the loop just like the end of
// the sound.
std::vector<std::int16_t> DecodeOgg(const std::string& path, LOggVorbisStreamFile& ogg)
{
  std::vector<BYTE> all;
  if (!ogg.Open(path.c_str()))
    return {};
  std::vector<BYTE> buffer(8192);
  for (int pass = 0; pass < 100000; ++pass) {
    const int n = ogg.Read(buffer.data(), int(buffer.size()));
    if (n <= 0)
      break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return codectest::AsSamples(all);
}

class RecordingProgress : public LOggVorbisEncoderProgressInterface {
public:
  // Aborts at the call numbered abortAt (1 = the first), never for 0.
  explicit RecordingProgress(int abortAt = 0) : m_abortAt(abortAt) {}
  CError Progress(float fraction) override
  {
    // Recorded before the check, so the report that aborts is counted too: aborting at 3 leaves
    // three fractions.
    fractions.push_back(fraction);
    if (int(fractions.size()) == m_abortAt)
      return CError::FromText("Aborted by user!");
    return CError();
  }
  std::vector<float> fractions;

private:
  int m_abortAt { 0 };
};

// A stereo tone of the given length that lets 20 ms of virtual time pass per block and can
// fail after a number of blocks.
class ToneSource : public LOggVorbisEncoderDataSrcInterface {
public:
  ToneSource(int frames, int failAfterBlocks = -1)
    : m_bytes(AsBytes(Tone(440.0, 44100, 2, frames))), m_failAfter(failAfterBlocks)
  {
  }
  // An empty source counts as finished, which also avoids dividing zero by zero.
  float GetProgress() override { return m_bytes.empty() ? 1.0f : float(m_position) / float(m_bytes.size()); }
  int Read(void* buffer, int length) override
  {
    // Counted before the failure check, so the failing call is included: with failAfterBlocks at
    // 20, the 21st read returns -1 and reads stays at 21.
    ++reads;
    clock_advance_us(20000);
    if (m_failAfter >= 0 && reads > m_failAfter)
      return -1;
    // Cut to what is left, so the last block may be short and each read after it returns 0 for the
    // end.
    const int n = int(std::min<std::size_t>(std::size_t(length), m_bytes.size() - m_position));
    if (n > 0)
      std::memcpy(buffer, m_bytes.data() + m_position, std::size_t(n));
    m_position += std::size_t(n);
    return n;
  }
  int reads { 0 };

private:
  std::vector<BYTE> m_bytes;
  std::size_t m_position { 0 };
  int m_failAfter { -1 };
};

// Runs a test body on the virtual clock and goes back to the real one afterwards.
struct VirtualClock {
  // Starts from the present time, so the clock does not jump when it becomes virtual. The
  // destructor also runs when a failed ASSERT leaves the test early, so later tests get the real
  // clock back.
  VirtualClock() { clock_set_virtual(clock_now_us()); }
  ~VirtualClock() { clock_set_real(); }
};

std::uint32_t FirstPageSerial(const std::vector<BYTE>& ogg)
{
  // An Ogg page keeps its serial number in bytes 14 to 17, lowest byte first, so 18 bytes are
  // needed; 1, 2, 0, 0 reads as 513. Shorter input gives 0.
  if (ogg.size() < 18)
    return 0;
  return std::uint32_t(ogg[14]) | std::uint32_t(ogg[15]) << 8 | std::uint32_t(ogg[16]) << 16 |
         std::uint32_t(ogg[17]) << 24;
}

} // namespace

TEST(OggVorbisEncoder, EncodesAFileWithRateChangeAndMonoDownmix)
{
  TempDir dir;
  // Left a tone, right silent: the mono mix is the tone at half its level.
  std::vector<std::int16_t> stereo = Tone(440.0, 44100, 2, 44100 * 2);
  // Samples are interleaved, so the odd positions are the right channel.
  for (std::size_t i = 1; i < stereo.size(); i += 2)
    stereo[i] = 0;
  const std::string input = dir.Path("in.wav");
  ASSERT_TRUE(WriteFile(input, WavBuilder().PcmFmt(2, 44100, 16).Chunk("data", AsBytes(stereo)).Bytes()));

  RecordingProgress progress;
  const std::string output = dir.Path("out.ogg");
  const CError result = EncodeAudioFileToOgg(input.c_str(), output.c_str(), 0.5f, 22050, 1, &progress);
  ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
  ASSERT_FALSE(progress.fractions.empty());
  EXPECT_FLOAT_EQ(progress.fractions.back(), 1.0f);
  // Reports may repeat a value but never go back, and the last one is exactly 1.
  EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));

  const std::vector<BYTE> bytes = ReadFile(output);
  const std::string text(bytes.begin(), bytes.end());
  // Vorbis stores its comments as plain text in the header, so they can be found in the raw bytes.
  EXPECT_NE(text.find("ENCODER=QV"), std::string::npos);

  LOggVorbisStreamFile ogg;
  const auto samples = DecodeOgg(output, ogg);
  EXPECT_EQ(ogg.GetRate(), 22050);
  EXPECT_EQ(ogg.GetChannels(), 1);
  // Two seconds at 22050 Hz in mono; the margin is for the rate conversion.
  EXPECT_NEAR(double(samples.size()), 44100.0, 50.0);
  EXPECT_NEAR(ToneFrequency(samples, 1, 0, 22050), 440.0, 1.0);
  EXPECT_NEAR(Rms(samples, 1, 0, 2205, 40000), 0.25 / std::sqrt(2.0), 0.015);
}

TEST(OggVorbisEncoder, StereoAtTheFilesRate)
{
  TempDir dir;
  const std::string input = dir.Path("in.wav");
  ASSERT_TRUE(WriteFile(input, WavBuilder().PcmFmt(2, 44100, 16).Chunk("data", AsBytes(Tone(440.0, 44100, 2, 22050))).Bytes()));
  LArchiveXString<XAString<char>> archive(1024);
  // Zero for rate and channels keeps those of the file, and the progress receiver may be null.
  const CError result = EncodeAudioToOgg(input.c_str(), archive, 0.3f, 0, 0, nullptr);
  ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
  const XAString<char> ogg = archive.GetString();
  const std::string path = dir.Path("out.ogg");
  // Encoded data contains zero bytes, so its end comes from Length and not from a terminator. It
  // goes to disk because the decoder opens a path.
  ASSERT_TRUE(WriteFile(path, std::vector<BYTE>(ogg.CStr(), ogg.CStr() + ogg.Length())));
  LOggVorbisStreamFile decoder;
  const auto samples = DecodeOgg(path, decoder);
  EXPECT_EQ(decoder.GetRate(), 44100);
  EXPECT_EQ(decoder.GetChannels(), 2);
  EXPECT_NEAR(double(samples.size()) / 2, 22050.0, 10.0);
  EXPECT_NEAR(ToneFrequency(samples, 2, 1, 44100), 440.0, 1.0);
}

TEST(OggVorbisEncoder, AbortStopsAndReports)
{
  VirtualClock clock;
  LOggVorbisEncoder encoder;
  ASSERT_TRUE(encoder.Init(44100, 2, 16, 0.5f, false));
  // Ten minutes of sound; the third report aborts.
  ToneSource source(44100 * 600);
  RecordingProgress progress(3);
  LArchiveXString<XAString<char>> archive(1024);
  EXPECT_FALSE(encoder.Encode(source, archive, &progress));
  EXPECT_STREQ(encoder.Error().GetErrorText().CStr(), "Aborted by user!");
  EXPECT_EQ(progress.fractions.size(), 3u);
  // Ten minutes of sound would take thousands of blocks, so fewer than 20 reads show that the
  // abort took effect at once.
  EXPECT_LT(source.reads, 20);
}

TEST(OggVorbisEncoder, ReadFailureFinishesTheStream)
{
  VirtualClock clock;
  TempDir dir;
  LOggVorbisEncoder encoder;
  ASSERT_TRUE(encoder.Init(44100, 2, 16, 0.5f, false));
  ToneSource source(44100 * 10, 20);
  const std::string path = dir.Path("cut.ogg");
  {
    LArchiveFile archive;
    ASSERT_TRUE(archive.Open(path.c_str(), LArchiveFileMode::Create, true));
    EXPECT_FALSE(encoder.Encode(source, archive, nullptr));
    EXPECT_TRUE(archive.Close(false));
  }
  EXPECT_STREQ(encoder.Error().GetErrorText().CStr(), "Read error on audio file!");
  EXPECT_EQ(source.reads, 21);
  LOggVorbisStreamFile decoder;
  const auto samples = DecodeOgg(path, decoder);
  // The 20 blocks read before the failure, 1024 frames of two channels each, must all be playable:
  // Encode reports the error but still completes the stream.
  EXPECT_EQ(samples.size(), 20u * 1024u * 2u);
}

TEST(OggVorbisEncoder, RefusalsAndFreshSerials)
{
  LOggVorbisEncoder encoder;
  EXPECT_FALSE(encoder.Init(44100, 6, 16, 0.5f, false));
  EXPECT_STREQ(encoder.Error().GetErrorText().CStr(), "Encoder: Only 8/16 bits mono/stereo supported!");
  EXPECT_FALSE(encoder.Init(44100, 2, 24, 0.5f, false));
  // Two channels of 16 bits pass the format check, so the zero rate is refused at a later step and
  // with another text.
  EXPECT_FALSE(encoder.Init(0, 2, 16, 0.5f, false));
  EXPECT_STREQ(encoder.Error().GetErrorText().CStr(), "Encoder init failed!");
  // Never initialised, unlike the encoder above, whose refused Init calls must not keep it from
  // being used below.
  LOggVorbisEncoder fresh;
  ToneSource source(100);
  LArchiveXString<XAString<char>> archive(64);
  EXPECT_FALSE(fresh.Encode(source, archive, nullptr));
  EXPECT_STREQ(fresh.Error().GetErrorText().CStr(), "Encoder not initialized!");

  std::vector<std::uint32_t> serials;
  for (int i = 0; i < 2; ++i) {
    VirtualClock clock;
    ASSERT_TRUE(encoder.Init(22050, 1, 8, 0.1f, false));
    // An empty source is no error: Encode succeeds and still writes the first page, from which the
    // serial number is read.
    ToneSource empty(0);
    LArchiveXString<XAString<char>> out(64);
    ASSERT_TRUE(encoder.Encode(empty, out, nullptr));
    const XAString<char> ogg = out.GetString();
    serials.push_back(FirstPageSerial(std::vector<BYTE>(ogg.CStr(), ogg.CStr() + ogg.Length())));
  }
  // The same encoder with the same settings and input must still number each stream differently,
  // as chained Ogg streams are told apart by their serials.
  EXPECT_NE(serials[0], serials[1]);
}
