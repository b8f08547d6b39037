/*
 * Builds WAV and MP3 files, opens them with LWavFile and checks the format fields, the data bytes
 * and the error texts. In the reading tests WavBuilder or Mp3Tone makes the bytes, WriteFile
 * stores them in a TempDir, Open parses them and ReadAllData collects the sound data. The last
 * test goes the other way, through Create, Write and Close, and then checks the stored bytes. The
 * TempDir is declared before the LWavFile objects, so its folder is removed after they are gone.
 */
#include <gtest/gtest.h>

#include "media/sound/LWavFile.h"
#include "tests/media/sound/SoundTestFiles.h"

using namespace soundtest;

namespace {

// The step of 7 shares no factor with 256, so the values repeat only after 256 bytes and a lost or
// shifted piece shows up in a comparison. Products are cut to a byte: i = 39 gives 273, stored as
// 17.
std::vector<BYTE> Ramp(int n)
{
  std::vector<BYTE> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    v[std::size_t(i)] = BYTE(i * 7);
  return v;
}

// The default piece makes the last Read a short one: 1001 bytes are 27 pieces of 37 and a rest of
// 2.
std::vector<BYTE> ReadAllData(LWavFile& wav, int piece = 37)
{
  std::vector<BYTE> all;
  std::vector<BYTE> buffer(static_cast<std::size_t>(piece));
  // The limit lets a Read that never reports the end fail a comparison instead of hanging the
  // test.
  for (int pass = 0; pass < 100000; ++pass) {
    const int n = wav.Read(buffer.data(), piece);
    if (n <= 0)
      break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return all;
}

} // namespace

TEST(WavFile, ReadsLayoutsUsersHave)
{
  TempDir dir;
  const std::vector<BYTE> data = Ramp(1001);
  const std::vector<BYTE> list = { 'I', 'N', 'F', 'O', 'a', 'b', 'c' }; // odd size, padded
  // An 18-byte PCM format chunk (with a cbSize field) as many programs write it.
  const std::vector<BYTE> cbSize = { 0, 0 };
  // In the last case 9 data bytes and a pad byte come before any format, so DataSize must be 1001
  // and not 9.
  struct Case {
    const char* name;
    std::vector<BYTE> file;
  } cases[] = {
    { "plain", WavBuilder().PcmFmt(1, 8000, 8).Chunk("data", data).Bytes() },
    { "lower case names", WavBuilder("riff", "wave").Fmt(1, 1, 8000, 8000, 1, 8, {}, "FMT ").Chunk("Data", data).Bytes() },
    { "odd LIST before data", WavBuilder().PcmFmt(1, 8000, 8).Chunk("LIST", list).Chunk("data", data).Bytes() },
    { "18-byte fmt chunk", WavBuilder().Fmt(1, 1, 8000, 8000, 1, 8, cbSize).Chunk("data", data).Bytes() },
    { "data before fmt skipped", WavBuilder().Chunk("data", Ramp(9)).PcmFmt(1, 8000, 8).Chunk("data", data).Bytes() },
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path("case.wav");
    ASSERT_TRUE(WriteFile(path, c.file));
    LWavFile wav;
    ASSERT_TRUE(wav.Open(path.c_str(), false, false)) << c.name << ": " << wav.GetErrorText().CStr();
    EXPECT_EQ(wav.SamplesPerSecond(), 8000) << c.name;
    EXPECT_EQ(wav.Channels(), 1) << c.name;
    EXPECT_EQ(wav.BitsPerSample(), 8) << c.name;
    EXPECT_EQ(wav.DataSize(), 1001) << c.name;
    EXPECT_EQ(ReadAllData(wav), data) << c.name;
    // The data is used up by now, so Read must return 0 without touching the null buffer.
    EXPECT_EQ(wav.Read(nullptr, 10), 0) << c.name;
  }
}

TEST(WavFile, RefusesWhatIsNotAWavFile)
{
  TempDir dir;
  const std::vector<BYTE> data = Ramp(100);
  // The first two bytes are cbSize, low byte first: 0x01, 0x01 is 257 and 0x00, 0x01 is 256, one
  // on either side of the limit.
  std::vector<BYTE> extra257(2 + 257, 0), extra256(2 + 256, 0);
  extra257[0] = 0x01;
  extra257[1] = 0x01;
  extra256[0] = 0x00;
  extra256[1] = 0x01;
  std::vector<BYTE> hugeChunk = WavBuilder().ChunkClaiming("JUNK", 0xC2C2D2D2u, { 0x42 }).Bytes();
  hugeChunk[4] = 0xFF; // a RIFF size large enough to be taken
  // Where compressed is true, a non-PCM tag is allowed and the refusal has another cause. The
  // wrong byte rate is 176401 against 44100 * 4 = 176400. The format without channels has a
  // matching rate, 8000 * 0 = 0, so comparing rates alone would not catch it.
  struct Case {
    const char* name;
    std::vector<BYTE> file;
    bool compressed;
    const char* error;
  } cases[] = {
    { "not RIFF", WavBuilder("RIFX").PcmFmt(1, 8000, 8).Chunk("data", data).Bytes(), true, "Unknown format (Wave)!" },
    { "not WAVE", WavBuilder("RIFF", "AVI ").PcmFmt(1, 8000, 8).Chunk("data", data).Bytes(), true,
      "Unknown format (Wave)!" },
    { "bytes per second off by one",
      WavBuilder().Fmt(1, 2, 44100, 176401, 4, 16).Chunk("data", data).Bytes(), false, "Unknown format (Wave)!" },
    { "compressed when only PCM is allowed",
      WavBuilder().Fmt(0x11, 1, 22050, 11100, 512, 4, { 2, 0, 0xF9, 0x03 }).Chunk("data", data).Bytes(), false,
      "Unknown format (Wave)!" },
    { "no channels", WavBuilder().Fmt(1, 0, 8000, 0, 0, 8).Chunk("data", data).Bytes(), true, "Unknown format (Wave)!" },
    { "extra size 257", WavBuilder().Fmt(0x55, 1, 8000, 1000, 1, 0, extra257).Chunk("data", data).Bytes(), true,
      "Unknown format (Wave)!" },
    { "data only before fmt", WavBuilder().Chunk("data", data).PcmFmt(1, 8000, 8).Bytes(), true, "End of file!" },
    // 21 bytes: a chunk whose size passes the largest archive position.
    { "chunk larger than any file", hugeChunk, true, "End of file!" },
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path("bad.wav");
    ASSERT_TRUE(WriteFile(path, c.file));
    LWavFile wav;
    EXPECT_FALSE(wav.Open(path.c_str(), c.compressed, false)) << c.name;
    EXPECT_STREQ(wav.GetErrorText().CStr(), c.error) << c.name;
  }
  // An extra size of exactly 256 is read.
  const std::string path = dir.Path("extra256.wav");
  ASSERT_TRUE(WriteFile(path, WavBuilder().Fmt(0x55, 1, 8000, 1000, 1, 0, extra256).Chunk("data", data).Bytes()));
  LWavFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), true, false)) << wav.GetErrorText().CStr();
  EXPECT_EQ(wav.Format()->cbSize, 256);
  EXPECT_EQ(ReadAllData(wav), data);
}

// The chunk claims 0x7FFFFFF0 bytes but 500 follow, so DataSize must be cut to what the file
// holds. The read size of 4096 is larger still, so the request must come back short.
TEST(WavFile, DataChunkClaimingMoreThanTheFileIsReadToTheEnd)
{
  TempDir dir;
  const std::vector<BYTE> data = Ramp(500);
  const std::string path = dir.Path("cut.wav");
  ASSERT_TRUE(WriteFile(path, WavBuilder().PcmFmt(1, 8000, 8).ChunkClaiming("data", 0x7FFFFFF0u, data).Bytes()));
  LWavFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), true, true));
  EXPECT_EQ(wav.DataSize(), 500);
  EXPECT_EQ(ReadAllData(wav, 4096), data);
}

TEST(WavFile, Mp3FallbackFindsAHeaderOnlyNearTheStart)
{
  TempDir dir;
  std::vector<BYTE> format;
  const std::vector<BYTE> mp3 = Mp3Tone(44100, 2, 11025, &format);
  // Mp3Tone returns an empty vector when encoding fails; the cases below would then search nothing
  // but zeros.
  ASSERT_GT(mp3.size(), 1000u);
  // The leading zeros hold no sync bits, so no header can start before offset. The search must
  // reach 10000 bytes and give up before 20000.
  for (int offset : { 0, 10000, 20000 }) {
    std::vector<BYTE> file(std::size_t(offset), 0);
    file.insert(file.end(), mp3.begin(), mp3.end());
    const std::string path = dir.Path("tone.mp3");
    ASSERT_TRUE(WriteFile(path, file));
    LWavFile wav;
    const bool opened = wav.Open(path.c_str(), true, true);
    if (offset <= 10000) {
      ASSERT_TRUE(opened) << offset;
      EXPECT_EQ(wav.Format()->wFormatTag, WAVE_FORMAT_MPEGLAYER3);
      EXPECT_EQ(wav.SamplesPerSecond(), 44100);
      EXPECT_EQ(wav.Channels(), 2);
      EXPECT_EQ(wav.BitsPerSample(), 0);
      // The whole file is the data, the zeros before the first frame included.
      EXPECT_EQ(wav.DataStart(), 0);
      EXPECT_EQ(wav.DataSize(), int(file.size()));
    } else {
      EXPECT_FALSE(opened);
      EXPECT_STREQ(wav.GetErrorText().CStr(), "Unknown format (Wave)!");
    }
    // Without MP3 allowed, or with another extension, the file is no WAV file.
    LWavFile strict;
    EXPECT_FALSE(strict.Open(path.c_str(), true, false));
  }
  const std::string text = dir.Path("notes.mp3");
  // The byte 'x' is 0x78, so no 0xFF sync byte occurs and the extension alone must not be enough.
  ASSERT_TRUE(WriteFile(text, std::vector<BYTE>(3000, 'x')));
  LWavFile wav;
  EXPECT_FALSE(wav.Open(text.c_str(), true, true));
  EXPECT_STREQ(wav.GetErrorText().CStr(), "Unknown format (Wave)!");
}

TEST(WavFile, WritesA44ByteHeaderThatReadsBack)
{
  TempDir dir;
  const std::string path = dir.Path("out.wav");
  const std::vector<BYTE> data = Ramp(1000);
  {
    LWavFile wav;
    ASSERT_TRUE(wav.Create(path.c_str(), 22050, 2, 16));
    // Two uneven writes show that the data size in the header covers their sum and not just the
    // last one.
    ASSERT_TRUE(wav.Write(data.data(), 600));
    ASSERT_TRUE(wav.Write(data.data() + 600, 400));
    ASSERT_TRUE(wav.Close());
  }
  const std::vector<BYTE> file = ReadFile(path);
  ASSERT_EQ(file.size(), 1044u);
  // With an empty data chunk this header differs from the written one only in its two size fields,
  // which are checked apart: 0x040C is 1036, the file size less 8, and 0x03E8 is 1000.
  const std::vector<BYTE> expected = WavBuilder().PcmFmt(2, 22050, 16).Chunk("data", {}).Bytes();
  ASSERT_EQ(expected.size(), 44u);
  // "RIFF", size 1036, "WAVE", the PCM fmt chunk, "data", size 1000.
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 8, file.begin() + 40),
            std::vector<BYTE>(expected.begin() + 8, expected.begin() + 40));
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 8),
            (std::vector<BYTE> { 'R', 'I', 'F', 'F', 0x0C, 0x04, 0, 0 }));
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 40, file.begin() + 44), (std::vector<BYTE> { 0xE8, 0x03, 0, 0 }));
  LWavFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), false, false));
  EXPECT_EQ(wav.RiffSize(), 1036);
  EXPECT_EQ(ReadAllData(wav), data);
  EXPECT_FALSE(wav.WriteHeader());
  EXPECT_STREQ(wav.GetErrorText().CStr(), "File not opened for writing!");
}
