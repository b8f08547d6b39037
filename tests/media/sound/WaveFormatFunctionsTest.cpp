/*
 * Checks that MPEG audio frame headers decode into the right fields and that wave format records
 * are sized, compared, copied and stored correctly. Header sets four raw bytes and Decode turns
 * them into fields, which WaveFormatSetMp3FromHeader and WaveFormatSetMpeg carry over into format
 * records. The archive test reads records back in the order they were written, then feeds in
 * counts that must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/sound/LMpegAudioHeader.h"
#include "media/sound/WaveFormatFunctions.h"
#include "system/archive/LArchiveXString.h"

namespace {

LMpegAudioHeader Header(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3)
{
  LMpegAudioHeader h;
  h.bytes[0] = b0;
  h.bytes[1] = b1;
  h.bytes[2] = b2;
  h.bytes[3] = b3;
  return h;
}

} // namespace

TEST(MpegAudioHeader, DecodesKnownHeaders)
{
  // version and layer are the raw header bits: version 3 is MPEG 1, 2 is MPEG 2 and 0 is MPEG 2.5,
  // while layer 1 is layer III and 3 is layer I. Frame lengths round down: 144 * 128000 / 44100 is
  // 417.9, so 417.
  struct Case {
    unsigned char b[4];
    int version, layer, bitRate, sampleRate, samples, frameLength, mode, channels;
  } cases[] = {
    { { 0xFF, 0xFB, 0x90, 0x64 }, 3, 1, 128000, 44100, 1152, 417, 1, 2 },
    { { 0xFF, 0xF3, 0x90, 0x64 }, 2, 1, 80000, 22050, 576, 261, 1, 2 },
    { { 0xFF, 0xF5, 0x90, 0x64 }, 2, 2, 80000, 22050, 1152, 522, 1, 2 },
    // MPEG 1 layer I, 32 kHz, 384 kbit/s with padding, single channel: (12 * 384000 / 32000 + 1) * 4.
    { { 0xFF, 0xFF, 0xCA, 0xC0 }, 3, 3, 384000, 32000, 384, 580, 3, 1 },
    // MPEG 2.5 layer III, 8 kHz, 8 kbit/s.
    { { 0xFF, 0xE3, 0x18, 0xC4 }, 0, 1, 8000, 8000, 576, 72, 3, 1 },
  };
  for (const Case& c : cases) {
    LMpegAudioHeader h = Header(c.b[0], c.b[1], c.b[2], c.b[3]);
    ASSERT_TRUE(h.Decode()) << std::hex << int(c.b[1]) << int(c.b[2]);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.bitRate, c.bitRate);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.samplesPerFrame, c.samples);
    EXPECT_EQ(h.frameLength, c.frameLength);
    EXPECT_EQ(h.mode, c.mode);
    EXPECT_EQ(h.channels, c.channels);
  }
  LMpegAudioHeader h = Header(0xFF, 0xFB, 0x90, 0x64);
  ASSERT_TRUE(h.Decode());
  // The lowest bit of 0xFB is set, which in an MPEG header means no CRC, so crc is the inverse of
  // that bit.
  EXPECT_EQ(h.crc, 0);
  EXPECT_EQ(h.padding, 0);
  EXPECT_EQ(h.copy, 0);
  EXPECT_EQ(h.rights, 0);

  // Each entry changes one byte of the valid FF FB 90 64, so the refusal can only come from that
  // change.
  const unsigned char invalid[][4] = {
    { 0xFE, 0xFB, 0x90, 0x64 }, // no sync
    { 0xFF, 0xDB, 0x90, 0x64 }, // sync bits incomplete
    { 0xFF, 0xEB, 0x90, 0x64 }, // reserved version
    { 0xFF, 0xF9, 0x90, 0x64 }, // reserved layer
    { 0xFF, 0xFB, 0xF0, 0x64 }, // bit-rate index 15
    { 0xFF, 0xFB, 0x9C, 0x64 }, // sampling index 3
  };
  for (const auto& b : invalid) {
    LMpegAudioHeader bad = Header(b[0], b[1], b[2], b[3]);
    EXPECT_FALSE(bad.Decode()) << std::hex << int(b[1]) << " " << int(b[2]);
  }
}

TEST(WaveFormat, SizeCopyEqualAndBlob)
{
  WAVEFORMATEX a, b;
  WaveFormatSetPcm(&a, 44100, 2, 16);
  EXPECT_EQ(a.nBlockAlign, 4);
  EXPECT_EQ(a.nAvgBytesPerSec, 176400u);
  b = a;
  // PCM has no extra bytes, so a stray cbSize must be ignored: the size stays 18, not 25, and the
  // records still compare equal.
  b.cbSize = 7;
  EXPECT_EQ(WaveFormatSize(&b), 18);
  EXPECT_EQ(WaveFormatSize(nullptr), 0);
  EXPECT_TRUE(WaveFormatEqual(&a, &b));
  EXPECT_FALSE(WaveFormatEqual(&a, nullptr));
  b.nSamplesPerSec = 48000;
  EXPECT_FALSE(WaveFormatEqual(&a, &b));

  b = a;
  b.cbSize = 7;
  AMem<char> blob = WaveFormatToBlob(&b);
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob.Count(), 18);
  EXPECT_EQ(WaveFormatOf(blob)->cbSize, 0);
  EXPECT_FALSE(WaveFormatToBlob(nullptr));

  MPEGLAYER3WAVEFORMAT mp3a, mp3b;
  WaveFormatSetMp3(&mp3a.wfx, 44100, 2, 128000, 417);
  // The copy runs past wfx, 18 + 12 = 30 bytes, so the target must have room for the extra fields
  // behind it.
  WaveFormatCopy(&mp3a.wfx, &mp3b.wfx);
  EXPECT_EQ(std::memcmp(&mp3a, &mp3b, sizeof(mp3a)), 0);
  EXPECT_TRUE(WaveFormatEqual(&mp3a.wfx, &mp3b.wfx));
  mp3b.nCodecDelay = 0;
  EXPECT_FALSE(WaveFormatEqual(&mp3a.wfx, &mp3b.wfx));
}

TEST(WaveFormat, MpegRecordsFromHeader)
{
  LMpegAudioHeader h = Header(0xFF, 0xFB, 0x90, 0x64);
  ASSERT_TRUE(h.Decode());
  MPEGLAYER3WAVEFORMAT mp3;
  WaveFormatSetMp3FromHeader(&mp3.wfx, h);
  EXPECT_EQ(mp3.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
  EXPECT_EQ(mp3.wfx.nAvgBytesPerSec, 16000u);
  EXPECT_EQ(mp3.wfx.cbSize, 12);
  EXPECT_EQ(mp3.wID, 1);
  EXPECT_EQ(mp3.fdwFlags, 2u);
  EXPECT_EQ(mp3.nBlockSize, 417);
  EXPECT_EQ(mp3.nFramesPerBlock, 1);
  EXPECT_EQ(mp3.nCodecDelay, 1393);

  MPEG1WAVEFORMAT mpeg;
  WaveFormatSetMpeg(&mpeg.wfx, h);
  EXPECT_EQ(mpeg.wfx.wFormatTag, WAVE_FORMAT_MPEG);
  EXPECT_EQ(mpeg.wfx.cbSize, 22);
  // The raw layer and mode bits, both 1, become flag values here: 4 for layer III and 2 for joint
  // stereo.
  EXPECT_EQ(mpeg.fwHeadLayer, 4);
  EXPECT_EQ(mpeg.dwHeadBitrate, 128000u);
  EXPECT_EQ(mpeg.fwHeadMode, 2);
  // The home bit of FF FB 90 64 is set; no CRC, no copyright.
  EXPECT_EQ(mpeg.fwHeadFlags, 16 + 4);
}

TEST(WaveFormat, ArchiveFormRoundTripAndHostileCounts)
{
  WAVEFORMATEX pcm;
  WaveFormatSetPcm(&pcm, 22050, 1, 8);
  pcm.cbSize = 0x1234;
  MPEGLAYER3WAVEFORMAT mp3;
  WaveFormatSetMp3(&mp3.wfx, 48000, 1, 64000, 192);

  LArchiveXString<XAString<char>> out(64);
  WaveFormatWrite(&pcm, out);
  // A null record is stored as a single count byte of 0. The reader must consume it, or the MP3
  // record behind it would be misread.
  WaveFormatWrite(nullptr, out);
  WaveFormatWrite(&mp3.wfx, out);
  const XAString<char> bytes = out.GetString();
  // Count 18, then the record as it lies in memory, its cbSize field included.
  ASSERT_EQ(bytes.Length(), 1 + 18 + 1 + 1 + 30);
  EXPECT_EQ(bytes.CStr()[0], 18);
  EXPECT_EQ(std::memcmp(bytes.CStr() + 1, &pcm, 18), 0);

  LArchiveXString<XAString<char>> in(bytes, -1);
  AMem<char> a, b, c;
  WaveFormatRead(a, in);
  WaveFormatRead(b, in);
  WaveFormatRead(c, in);
  ASSERT_FALSE(in.IsError());
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Count(), 18);
  EXPECT_TRUE(WaveFormatEqual(WaveFormatOf(a), &pcm));
  EXPECT_FALSE(b);
  ASSERT_TRUE(c);
  EXPECT_EQ(std::memcmp(c.Data(), &mp3, sizeof(mp3)), 0);

  // Counts that cannot describe a record: too short, shorter than its cbSize says, and one far
  // beyond any record (refused before anything is allocated for it).
  struct Bad {
    // The first byte is the count. The first two entries supply all the bytes they count, so they
    // are not refused for running out of input; the second counts 20 while its cbSize of 100 calls
    // for 118.
    std::vector<unsigned char> bytes;
  } bad[] = {
    { { 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
    { { 20, 0x55, 0, 1, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0 } },
    { { 255, 0x00, 0x40, 0x00, 0x00 } },
  };
  for (const Bad& entry : bad) {
    LArchiveXString<XAString<char>> hostile(entry.bytes.data(), int(entry.bytes.size()), true);
    AMem<char> block;
    WaveFormatRead(block, hostile);
    EXPECT_FALSE(block);
    // A null record leaves the block empty too, so only the archive's error state tells a refused
    // record from an absent one.
    EXPECT_TRUE(hostile.IsError());
  }
}
