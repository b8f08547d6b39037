/*
 * Checks a streaming wrapper around the Windows Audio Compression Manager that converts sound from
 * one wave format to another. Input is written into a window the codec owns and then committed; a
 * full window, or a commit of zero bytes, triggers the conversion. The output can be copied out or
 * consumed in place, and it has to be drained before more input is accepted.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/sound/LAcmCodec.h"
#include "media/sound/WaveFormatFunctions.h"

namespace {

WAVEFORMATEX Pcm(int rate, int channels, int bits)
{
  WAVEFORMATEX f;
  WaveFormatSetPcm(&f, rate, channels, bits);
  return f;
}

// Mu-law stores one byte per sample, so the block size and byte rate computed for 8-bit PCM stay
// correct and only the tag changes.
WAVEFORMATEX MuLaw(int rate, int channels)
{
  WAVEFORMATEX f = Pcm(rate, channels, 8);
  f.wFormatTag = WAVE_FORMAT_MULAW;
  return f;
}

} // namespace

TEST(AcmCodec, InputWindowIsAFifthOfASecondWithinBounds)
{
  // The window is the source's byte rate divided by five: 176400 / 5 = 35280. The second case
  // gives 1600, raised to 4096, and the third 1600000, capped at 1048576.
  struct Case {
    WAVEFORMATEX source, destination;
    int window;
  } cases[] = {
    { Pcm(44100, 2, 16), Pcm(44100, 2, 8), 35280 },
    { Pcm(8000, 1, 8), Pcm(8000, 1, 16), 4096 },
    { Pcm(250000, 8, 32), Pcm(250000, 8, 16), 1048576 },
  };
  for (const Case& c : cases) {
    AMem<LAcmCodec> codec;
    ASSERT_TRUE(codec.New());
    ASSERT_TRUE(codec->Open(&c.source, &c.destination)) << c.window;
    EXPECT_EQ(codec->InputWindowSize(), c.window);
    // The output window must hold a whole converted input window: 4096 bytes of 8-bit input become
    // 8192 bytes at 16 bits.
    EXPECT_GE(codec->OutputWindowSize(), c.window * c.destination.nBlockAlign / c.source.nBlockAlign);
    EXPECT_STREQ(codec->DriverDetails().szShortName, "PCM Converter");
  }
  LAcmCodec codec;
  const WAVEFORMATEX pcm8 = Pcm(8000, 1, 8);
  const WAVEFORMATEX mulaw = MuLaw(8000, 1);
  EXPECT_FALSE(codec.Open(&mulaw, &pcm8));
  EXPECT_FALSE(codec.IsOpen());
  EXPECT_FALSE(codec.Open(nullptr, &pcm8));
}

TEST(AcmCodec, PushPullContract)
{
  // 24-bit mono to 16-bit: the 4096-byte window holds 1365 frames and one byte more.
  const WAVEFORMATEX source = Pcm(6000, 1, 24), destination = Pcm(6000, 1, 16);
  LAcmCodec codec;
  ASSERT_TRUE(codec.Open(&source, &destination));
  void* space = nullptr;
  int size = 0;
  ASSERT_TRUE(codec.GetInputSpace(space, size));
  ASSERT_EQ(size, 4096);
  auto* in = static_cast<unsigned char*>(space);
  // Only the top byte of each little-endian 24-bit frame is set, to the frame's number. Reduction
  // to 16 bits keeps the upper two bytes, so the high byte of output sample 7 is 7.
  for (int i = 0; i < 4096; ++i)
    in[i] = static_cast<unsigned char>(i % 3 == 2 ? i / 3 : 0);

  // A partial window waits for more input.
  EXPECT_TRUE(codec.CommitInput(100));
  void* out = nullptr;
  int pending = 0;
  EXPECT_FALSE(codec.GetOutput(out, pending));
  ASSERT_TRUE(codec.GetInputSpace(space, size));
  EXPECT_EQ(size, 3996);
  // Filling the window converts whole frames; the odd byte stays for the next conversion.
  ASSERT_TRUE(codec.CommitInput(size));
  ASSERT_TRUE(codec.GetOutput(out, pending));
  EXPECT_EQ(pending, 1365 * 2);
  // While output is pending, the codec neither offers input space nor accepts a commit.
  EXPECT_FALSE(codec.GetInputSpace(space, size));
  EXPECT_FALSE(codec.CommitInput(10));
  const auto* samples = static_cast<const unsigned char*>(out);
  EXPECT_EQ(samples[2 * 7 + 1], 7);
  // Consuming more than is pending is allowed and simply empties the output.
  EXPECT_TRUE(codec.ConsumeOutput(1 << 30));
  EXPECT_FALSE(codec.GetOutput(out, pending));
  ASSERT_TRUE(codec.GetInputSpace(space, size));
  // The byte left over from 4096 = 1365 * 3 + 1 still occupies the window.
  EXPECT_EQ(size, 4095);
}

TEST(AcmCodec, ReadOutputAndConsumeInPlace)
{
  const WAVEFORMATEX source = Pcm(8000, 1, 16), destination = MuLaw(8000, 1);
  for (bool inPlace : { false, true }) {
    LAcmCodec codec;
    ASSERT_TRUE(codec.Open(&source, &destination));
    void* space = nullptr;
    int size = 0;
    ASSERT_TRUE(codec.GetInputSpace(space, size));
    std::memset(space, 0, 50);
    ASSERT_TRUE(codec.CommitInput(50));
    // 50 bytes are far short of the 4096-byte window, so without this empty commit nothing would
    // be converted. The 25 samples of silence become 25 mu-law bytes.
    ASSERT_TRUE(codec.CommitInput(0));
    char buffer[32];
    if (!inPlace) {
      EXPECT_EQ(codec.ReadOutput(buffer, 10), 10);
      EXPECT_EQ(codec.ReadOutput(buffer, 10), 10);
      EXPECT_EQ(codec.ReadOutput(buffer, 10), 5);
      EXPECT_EQ(codec.ReadOutput(buffer, 10), 0);
      // Mu-law encodes a zero sample as 0xFF.
      EXPECT_EQ(static_cast<unsigned char>(buffer[4]), 0xFF);
    } else {
      void* first = nullptr;
      void* later = nullptr;
      int pending = 0;
      ASSERT_TRUE(codec.GetOutput(first, pending));
      EXPECT_EQ(pending, 25);
      ASSERT_TRUE(codec.ConsumeOutput(10));
      ASSERT_TRUE(codec.GetOutput(later, pending));
      EXPECT_EQ(static_cast<char*>(later), static_cast<char*>(first) + 10);
      EXPECT_EQ(pending, 15);
    }
    codec.Close();
    // A closed codec answers -1, which callers can tell from the 0 of an open one with nothing
    // pending.
    EXPECT_EQ(codec.ReadOutput(buffer, 10), -1);
  }
}

TEST(AcmCodec, ChooseFormatCancelledGivesNothing)
{
  const WAVEFORMATEX source = Pcm(44100, 2, 16);
  EXPECT_FALSE(LAcmCodec::ChooseFormat(&source, &source, nullptr, nullptr));
  EXPECT_FALSE(LAcmCodec::ChooseFormat(nullptr, nullptr, nullptr, "Sound"));
}
