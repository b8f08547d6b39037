#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "media/sound/LAudioFile.h"
#include "tests/media/sound/OggVorbisTestData.h"
#include "tests/media/sound/SoundTestFiles.h"

using namespace soundtest;
using codectest::AsBytes;
using codectest::Rms;
using codectest::Tone;
using codectest::ToneFrequency;

namespace {

std::vector<std::int16_t> ReadAll(LAudioFile& file, int piece = 10000)
{
  std::vector<BYTE> all;
  std::vector<BYTE> buffer(static_cast<std::size_t>(piece));
  for (int pass = 0; pass < 100000; ++pass) {
    const int n = file.Read(buffer.data(), piece);
    if (n <= 0) {
      EXPECT_EQ(n, 0) << file.m_error.GetErrorText().CStr();
      break;
    }
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return codectest::AsSamples(all);
}

std::vector<BYTE> To8Bit(const std::vector<std::int16_t>& samples)
{
  std::vector<BYTE> bytes;
  for (std::int16_t s : samples)
    bytes.push_back(BYTE((s >> 8) + 128));
  return bytes;
}

// A 32-bit number as the four 7-bit bytes of an ID3v2 size.
void PutSynchsafe(std::vector<BYTE>& out, std::uint32_t value)
{
  for (int shift = 21; shift >= 0; shift -= 7)
    out.push_back(BYTE((value >> shift) & 0x7F));
}

// An ID3v2 tag of one frame (version 3: frame sizes as plain big-endian numbers; version 4:
// synchsafe, here with a footer).
std::vector<BYTE> Id3Tag(int version, const char* frameId, const std::vector<BYTE>& frameBody)
{
  std::vector<BYTE> frame(frameId, frameId + 4);
  if (version == 4) {
    PutSynchsafe(frame, std::uint32_t(frameBody.size()));
  } else {
    for (int shift = 24; shift >= 0; shift -= 8)
      frame.push_back(BYTE(frameBody.size() >> shift));
  }
  frame.insert(frame.end(), { 0, 0 });
  frame.insert(frame.end(), frameBody.begin(), frameBody.end());
  const BYTE flags = version == 4 ? 0x10 : 0;
  std::vector<BYTE> tag = { 'I', 'D', '3', BYTE(version), 0, flags };
  PutSynchsafe(tag, std::uint32_t(frame.size()));
  tag.insert(tag.end(), frame.begin(), frame.end());
  if (version == 4) {
    const std::vector<BYTE> footer = { '3', 'D', 'I', BYTE(version), 0, flags };
    tag.insert(tag.end(), footer.begin(), footer.end());
    PutSynchsafe(tag, std::uint32_t(frame.size()));
  }
  return tag;
}

// The header of an 8000 Hz mono MPEG 2.5 layer-3 frame, which picture bytes may well hold.
const std::vector<BYTE> kFalseFrameStart = { 0xFF, 0xE3, 0x18, 0xC4 };

// A cover picture: the PNG signature, then bytes as varied as compressed pixels, with false frame
// starts among them.
std::vector<BYTE> CoverPicture(std::size_t bytes)
{
  std::vector<BYTE> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
  std::uint32_t state = 12345;
  while (png.size() < bytes) {
    if (png.size() % 4096 == 100)
      png.insert(png.end(), kFalseFrameStart.begin(), kFalseFrameStart.end());
    state = state * 1664525u + 1013904223u;
    png.push_back(BYTE(state >> 24));
  }
  return png;
}

} // namespace

TEST(AudioFile, Mp3AfterTagsAndFalseFrameStartsKeepsItsFormatAndSound)
{
  TempDir dir;
  const std::vector<BYTE> mp3 = Mp3Tone(48000, 2, 24000);
  ASSERT_FALSE(mp3.empty());
  std::vector<BYTE> apic = { 0 };
  const char* mime = "image/png";
  apic.insert(apic.end(), mime, mime + std::strlen(mime) + 1);
  apic.insert(apic.end(), { 3, 0 }); // front cover, no description
  const std::vector<BYTE> picture = CoverPicture(40 * 1024);
  apic.insert(apic.end(), picture.begin(), picture.end());
  std::vector<BYTE> junk(500, 0x20);
  std::copy(kFalseFrameStart.begin(), kFalseFrameStart.end(), junk.begin() + 30);

  struct Case {
    const char* name;
    std::vector<BYTE> before;
  } cases[] = {
    { "plain.mp3", {} },
    { "small-tag.mp3", Id3Tag(4, "TIT2", { 3, 'T', 'o', 'n', 'e' }) },
    { "cover.mp3", Id3Tag(3, "APIC", apic) },
    { "junk.mp3", junk },
  };
  std::vector<std::int16_t> reference;
  for (const Case& c : cases) {
    std::vector<BYTE> file = c.before;
    file.insert(file.end(), mp3.begin(), mp3.end());
    ASSERT_TRUE(WriteFile(dir.Path(c.name), file));
    LAudioFile audio;
    ASSERT_TRUE(audio.Open(dir.Path(c.name).c_str())) << c.name << ": " << audio.m_error.GetErrorText().CStr();
    EXPECT_EQ(audio.m_kind, LAudioFileKind::Mpeg) << c.name;
    EXPECT_EQ(audio.m_rate, 48000) << c.name;
    EXPECT_EQ(audio.m_channels, 2) << c.name;
    const auto samples = ReadAll(audio);
    if (reference.empty()) {
      reference = samples;
      ASSERT_GE(reference.size(), 2u * 24000u);
    } else {
      EXPECT_EQ(samples, reference) << c.name;
    }
  }
}

TEST(AudioFile, ReadsTheWavAndMp3VariantsUsersHave)
{
  TempDir dir;
  std::vector<BYTE> mp3Format;
  const std::vector<BYTE> mp3 = Mp3Tone(44100, 2, 44100, &mp3Format);
  ASSERT_FALSE(mp3.empty());
  // A WAV file holding MP3: the layer-3 record as its format, a fact chunk, the frames as data.
  std::vector<BYTE> mp3Fmt(mp3Format.begin() + 16, mp3Format.end());
  std::vector<BYTE> fact;
  PutLe(fact, 44100, 4);
  const std::vector<BYTE> list = { 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 1, 0, 0, 0, 'x' };

  ASSERT_TRUE(WriteFile(dir.Path("8bit-mono.wav"),
                        WavBuilder().PcmFmt(1, 22050, 8).Chunk("data", To8Bit(Tone(440.0, 22050, 1, 22050))).Bytes()));
  ASSERT_TRUE(WriteFile(dir.Path("16bit-stereo.wav"),
                        WavBuilder().PcmFmt(2, 44100, 16).Chunk("data", AsBytes(Tone(440.0, 44100, 2, 44100))).Bytes()));
  ASSERT_TRUE(WriteFile(dir.Path("list.wav"), WavBuilder()
                                                .PcmFmt(1, 16000, 16)
                                                .Chunk("LIST", list)
                                                .Chunk("data", AsBytes(Tone(440.0, 16000, 1, 16000)))
                                                .Bytes()));
  ASSERT_TRUE(WriteFile(dir.Path("mp3.wav"), WavBuilder()
                                               .Fmt(WAVE_FORMAT_MPEGLAYER3, 2, 44100, 16000, 1, 0, mp3Fmt)
                                               .Chunk("fact", fact)
                                               .Chunk("data", mp3)
                                               .Bytes()));
  ASSERT_TRUE(WriteFile(dir.Path("tone.mp3"), mp3));
  ASSERT_TRUE(SoxTone(dir.Path("ima.wav"), 22050, 1, "-e ima-adpcm")) << "sox is needed (scripts/deps.sh)";
  ASSERT_TRUE(SoxTone(dir.Path("ima-stereo.wav"), 44100, 2, "-e ima-adpcm"));
  ASSERT_TRUE(SoxTone(dir.Path("mulaw.wav"), 8000, 1, "-e u-law"));
  ASSERT_TRUE(SoxTone(dir.Path("alaw.wav"), 8000, 2, "-e a-law"));

  struct Case {
    const char* name;
    LAudioFileKind kind;
    int rate, channels; // asked for
    int slackFrames;    // allowed beyond one second (codec padding and delay)
  } cases[] = {
    { "8bit-mono.wav", LAudioFileKind::Pcm, 44100, 2, 0 },
    { "16bit-stereo.wav", LAudioFileKind::Pcm, 22050, 1, 0 },
    { "list.wav", LAudioFileKind::Pcm, 16000, 2, 0 },
    { "ima.wav", LAudioFileKind::Compressed, 44100, 1, 1100 },
    { "ima-stereo.wav", LAudioFileKind::Compressed, 44100, 2, 1100 },
    { "mulaw.wav", LAudioFileKind::Compressed, 8000, 1, 0 },
    { "alaw.wav", LAudioFileKind::Compressed, 16000, 1, 0 },
    { "mp3.wav", LAudioFileKind::Mpeg, 44100, 1, 3 * 1152 },
    { "tone.mp3", LAudioFileKind::Mpeg, 22050, 2, 3 * 1152 },
  };
  for (const Case& c : cases) {
    LAudioFile file;
    ASSERT_TRUE(file.Open(dir.Path(c.name).c_str())) << c.name << ": " << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_kind, c.kind) << c.name;
    EXPECT_EQ(file.m_bits, 16) << c.name;
    ASSERT_TRUE(file.SetOutputFormat(c.rate, c.channels, 16)) << c.name << ": " << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_blockAlign, 2 * c.channels);
    EXPECT_FLOAT_EQ(file.GetProgress(), 0.0f);
    const auto samples = ReadAll(file);
    EXPECT_FLOAT_EQ(file.GetProgress(), 1.0f) << c.name;
    const int frames = int(samples.size()) / c.channels;
    EXPECT_GE(frames, c.rate - c.rate / 500) << c.name;
    EXPECT_LE(frames, c.rate + c.rate / 500 + c.slackFrames * c.rate / file.m_sourceRate) << c.name;
    for (int ch = 0; ch < c.channels; ++ch) {
      EXPECT_NEAR(ToneFrequency(samples, c.channels, ch, c.rate), 440.0, 2.0) << c.name << " channel " << ch;
      EXPECT_NEAR(Rms(samples, c.channels, ch, std::size_t(c.rate / 10), std::size_t(c.rate * 8 / 10)),
                  0.5 / std::sqrt(2.0), 0.02)
        << c.name << " channel " << ch;
    }
  }
}

TEST(AudioFile, WidensEightBitSamples)
{
  TempDir dir;
  std::vector<BYTE> data(1000, 0x80);
  data[0] = 0x80;
  data[1] = 0xFF;
  data[2] = 0x00;
  ASSERT_TRUE(WriteFile(dir.Path("a.wav"), WavBuilder().PcmFmt(1, 8000, 8).Chunk("data", data).Bytes()));
  LAudioFile file;
  ASSERT_TRUE(file.Open(dir.Path("a.wav").c_str()));
  EXPECT_EQ(file.m_kind, LAudioFileKind::Pcm);
  EXPECT_TRUE(file.m_widen);
  EXPECT_EQ(file.m_bits, 16);
  EXPECT_EQ(file.m_blockAlign, 2);
  EXPECT_EQ(file.m_sourceLength, 1000);
  EXPECT_EQ(file.m_decodedLength, 2000);
  std::int16_t samples[50];
  ASSERT_EQ(file.Read(samples, 100), 100);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[1], 32512);
  EXPECT_EQ(samples[2], -32768);
  EXPECT_EQ(samples[49], 0);
  // SetOutputFormat with nothing to change makes no codec; a real change only once.
  EXPECT_TRUE(file.SetOutputFormat(0, 0, 0));
  EXPECT_TRUE(file.SetOutputFormat(8000, 1, 16));
  EXPECT_TRUE(file.SetOutputFormat(11025, 0, 0));
  EXPECT_FALSE(file.SetOutputFormat(22050, 0, 0));
  EXPECT_EQ(file.m_rate, 11025);
}

TEST(AudioFile, DecodedLengthOfLargeFilesIsNotCutTo32Bits)
{
  TempDir dir;
  // A sparse 8-bit file of 1.5 GiB of data decodes to 3 GiB.
  const std::string path = dir.Path("large.wav");
  const std::uint32_t dataBytes = 1536u * 1024u * 1024u;
  ASSERT_TRUE(WriteFile(path, WavBuilder().PcmFmt(1, 8000, 8).ChunkClaiming("data", dataBytes, {}).Bytes()));
  std::filesystem::resize_file(path, 44 + std::uintmax_t(dataBytes));
  LAudioFile file;
  ASSERT_TRUE(file.Open(path.c_str())) << file.m_error.GetErrorText().CStr();
  EXPECT_EQ(file.m_sourceLength, std::int64_t(dataBytes));
  EXPECT_EQ(file.m_decodedLength, 2 * std::int64_t(dataBytes));
}

TEST(AudioFile, KindByContentNotByName)
{
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.Path("wav.OGG"),
                        WavBuilder().PcmFmt(1, 8000, 16).Chunk("data", AsBytes(Tone(440, 8000, 1, 800))).Bytes()));
  const auto ogg = oggtest::EncodeTone(2, 44100, 44100, 7, 0.5f);
  ASSERT_FALSE(ogg.empty());
  ASSERT_TRUE(WriteFile(dir.Path("ogg.wav"), std::vector<BYTE>(ogg.begin(), ogg.end())));
  ASSERT_TRUE(WriteFile(dir.Path("text.mp3"), std::vector<BYTE>(5000, 'x')));

  LAudioFile file;
  ASSERT_TRUE(file.Open(dir.Path("wav.OGG").c_str()));
  EXPECT_EQ(file.m_kind, LAudioFileKind::Pcm);
  EXPECT_EQ(file.m_decodedLength, 1600);
  ASSERT_TRUE(file.Open(dir.Path("ogg.wav").c_str()));
  EXPECT_EQ(file.m_kind, LAudioFileKind::OggVorbis);
  EXPECT_EQ(file.m_rate, 44100);
  EXPECT_EQ(file.m_channels, 2);
  EXPECT_EQ(file.m_decodedLength, 44100 * 4);
  EXPECT_GT(file.GetVorbisQuality(), 0.2f);
  EXPECT_LT(file.GetVorbisQuality(), 0.8f);
  ASSERT_TRUE(file.SetOutputFormat(22050, 1, 16));
  const auto samples = ReadAll(file);
  EXPECT_NEAR(double(samples.size()), 22050.0, 60.0);
  EXPECT_FALSE(file.Open(dir.Path("text.mp3").c_str()));
  EXPECT_STREQ(file.m_error.GetErrorText().CStr(), "Unrecognized audio file format!");
  EXPECT_EQ(file.m_kind, LAudioFileKind::None);
  EXPECT_FALSE(file.Open(dir.Path("missing.wav").c_str()));
  EXPECT_STREQ(file.m_error.GetErrorText().CStr(), "Unrecognized audio file format!");
  EXPECT_EQ(file.Read(nullptr, 0), -1);
}
