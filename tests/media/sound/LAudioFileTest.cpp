/*
 * Opens sound files through LAudioFile and checks what comes back: the recognised kind, the
 * reported format and lengths, the decoded samples and the error texts. Tests write their files
 * into a TempDir, built from bytes in memory or made by sox and ffmpeg, then call Open, in some
 * cases SetOutputFormat, and pull the sound with Read until it returns 0. The sound is made of
 * sine tones of known frequency and level, so a wrong rate, a swapped channel or a wrong mixing
 * weight shows up as a number. The helpers build tags, pictures and format records, and measure
 * single tones in the decoded samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "media/sound/LAudioFile.h"
#include "platform/fs/NativeNames.h"
#include "tests/media/sound/OggVorbisTestData.h"
#include "tests/media/sound/SoundTestFiles.h"

using namespace soundtest;
using codectest::AsBytes;
using codectest::Rms;
using codectest::Tone;
using codectest::ToneFrequency;

namespace {

// Read returns 0 at the end of the sound and a negative number on failure. A failure is recorded
// together with the file's error text, and the samples read until then are still returned. The
// limit on passes ends the loop for a reader that never reports its end.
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
    // Read may deliver less than a full piece, so only the n bytes it reported are taken; the rest
    // of the buffer is left over from earlier passes.
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return codectest::AsSamples(all);
}

std::vector<BYTE> To8Bit(const std::vector<std::int16_t>& samples)
{
  // 8-bit WAV samples are unsigned with silence at 128, so the high byte is kept and shifted up:
  // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
  std::vector<BYTE> bytes;
  for (std::int16_t s : samples)
    bytes.push_back(BYTE((s >> 8) + 128));
  return bytes;
}

// A 32-bit number as the four 7-bit bytes of an ID3v2 size.
void PutSynchsafe(std::vector<BYTE>& out, std::uint32_t value)
{
  // The highest seven bits go first and the top bit of each byte stays clear, so a size can never
  // look like an MPEG frame start. 300 becomes 0, 0, 2, 44, as 2 x 128 + 44. Only 28 bits fit, so
  // values must stay below 2^28.
  for (int shift = 21; shift >= 0; shift -= 7)
    out.push_back(BYTE((value >> shift) & 0x7F));
}

// An ID3v2 tag of one frame (version 3: frame sizes as plain big-endian numbers; version 4:
// synchsafe, here with a footer).
std::vector<BYTE> Id3Tag(int version, const char* frameId, const std::vector<BYTE>& frameBody)
{
  // Exactly four characters are taken, so frameId must have at least that many.
  std::vector<BYTE> frame(frameId, frameId + 4);
  if (version == 4) {
    PutSynchsafe(frame, std::uint32_t(frameBody.size()));
  } else {
    for (int shift = 24; shift >= 0; shift -= 8)
      frame.push_back(BYTE(frameBody.size() >> shift));
  }
  // The two flag bytes complete the ten-byte frame header: four of name, four of size, two of
  // flags.
  frame.insert(frame.end(), { 0, 0 });
  frame.insert(frame.end(), frameBody.begin(), frameBody.end());
  // Bit 0x10 announces the footer. It has to agree with the footer appended below, as a reader
  // learns only from this flag that ten more bytes follow the frames.
  const BYTE flags = version == 4 ? 0x10 : 0;
  std::vector<BYTE> tag = { 'I', 'D', '3', BYTE(version), 0, flags };
  // The tag's size counts neither its own ten-byte header nor the footer. The "TIT2" tag with a
  // body of 5 bytes has a frame of 15, states 15 and takes 10 + 15 + 10 = 35 bytes; skipping only
  // 25 would stop at the footer.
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
  // A fixed start value gives the same picture in every run, so a failure can be repeated.
  std::uint32_t state = 12345;
  while (png.size() < bytes) {
    // The size reaches 100, 4196, 8292 and so on, one false start at each; inserting four bytes
    // moves it past the value, so none is doubled. A picture of 40 KiB gets ten of them.
    if (png.size() % 4096 == 100)
      png.insert(png.end(), kFalseFrameStart.begin(), kFalseFrameStart.end());
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    png.push_back(BYTE(state >> 24));
  }
  return png;
}

} // namespace

// The same MP3 data is opened bare and behind three different prefixes. The prefixes must change
// neither the reported format nor a single decoded sample.
TEST(AudioFile, Mp3AfterTagsAndFalseFrameStartsKeepsItsFormatAndSound)
{
  TempDir dir;
  const std::vector<BYTE> mp3 = Mp3Tone(48000, 2, 24000);
  ASSERT_FALSE(mp3.empty());
  // Text encoding 0, the MIME type, front cover, no description.
  const std::string head = std::string(1, '\0') + "image/png" + std::string(1, '\0') + "\x03" + std::string(1, '\0');
  std::vector<BYTE> apic(head.begin(), head.end());
  const std::vector<BYTE> picture = CoverPicture(40 * 1024);
  apic.insert(apic.end(), picture.begin(), picture.end());
  // The false start sits 30 bytes into the filler, with no tag to say how much to skip. A reader
  // that believed the first match would report 8000 Hz mono instead of 48000 Hz stereo.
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
  // Filled by the first case, so "plain.mp3" has to stay at the head of the list; the later ones
  // are compared with it.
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
      // Half a second of stereo at 48000 Hz is at least 48000 samples. Without this check an empty
      // result could pass as the reference.
      ASSERT_GE(reference.size(), 2u * 24000u);
    } else {
      EXPECT_EQ(samples, reference) << c.name;
    }
  }
}

// Opens one second of a 440 Hz tone in several encodings, asks for an output format that often
// differs from the file's, and checks length, pitch and level of what is read.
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
  // The list is 13 bytes long, an odd number. RIFF puts a pad byte after such a chunk without
  // counting it in the size, so a reader has to step over it to find the data chunk.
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
  // The numbers given to Fmt make up the first 16 bytes of the format record, which is why mp3Fmt
  // leaves those out of mp3Format and begins with the size field of the extra bytes.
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
    // Checked before SetOutputFormat: decoded sound is 16-bit from the start, also for the 8-bit,
    // ADPCM, mu-law and A-law files.
    EXPECT_EQ(file.m_bits, 16) << c.name;
    ASSERT_TRUE(file.SetOutputFormat(c.rate, c.channels, 16)) << c.name << ": " << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_blockAlign, 2 * c.channels);
    // Progress is 0 after the format was set and nothing read yet, and must arrive at exactly 1
    // once ReadAll has reached the end, whatever conversion lies between.
    EXPECT_FLOAT_EQ(file.GetProgress(), 0.0f);
    const auto samples = ReadAll(file);
    EXPECT_FLOAT_EQ(file.GetProgress(), 1.0f) << c.name;
    const int frames = int(samples.size()) / c.channels;
    // The length may be off by one part in 500, for instance 88 frames at 44100 Hz, to leave room
    // for rate conversion.
    EXPECT_GE(frames, c.rate - c.rate / 500) << c.name;
    // The slack is counted in frames of the file, so it is scaled to the rate asked for: 3 x 1152
    // = 3456 frames at 44100 Hz become 1728 at 22050 Hz, which allows "tone.mp3" up to 22050 + 44
    // + 1728 = 23822 frames.
    EXPECT_LE(frames, c.rate + c.rate / 500 + c.slackFrames * c.rate / file.m_sourceRate) << c.name;
    for (int ch = 0; ch < c.channels; ++ch) {
      EXPECT_NEAR(ToneFrequency(samples, c.channels, ch, c.rate), 440.0, 2.0) << c.name << " channel " << ch;
      // A sine at half of full scale has an RMS of 0.5 / 1.414 = 0.354. Measuring starts a tenth
      // of a second in, to keep codec delay at the start out of it. The level has to hold for mono
      // and stereo output alike, so a mix of two equal channels must not get louder.
      EXPECT_NEAR(Rms(samples, c.channels, ch, std::size_t(c.rate / 10), std::size_t(c.rate * 8 / 10)),
                  0.5 / std::sqrt(2.0), 0.02)
        << c.name << " channel " << ch;
    }
  }
}

TEST(AudioFile, WidensEightBitSamples)
{
  TempDir dir;
  // 0x80 is silence in unsigned 8-bit sound; only the second and third samples differ, and they
  // are the two extremes.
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
  // The source length counts bytes in the file, the decoded length bytes after widening, so 1000
  // one-byte samples give 2000.
  EXPECT_EQ(file.m_sourceLength, 1000);
  EXPECT_EQ(file.m_decodedLength, 2000);
  std::int16_t samples[50];
  // Read's length is in bytes of decoded sound: 100 bytes fill the 50 samples and use up 50 bytes
  // of the file.
  ASSERT_EQ(file.Read(samples, 100), 100);
  EXPECT_EQ(samples[0], 0);
  // Widening is (byte - 128) x 256: 0xFF gives 127 x 256 = 32512 and 0x00 gives -128 x 256 =
  // -32768, so the positive side ends short of 32767.
  EXPECT_EQ(samples[1], 32512);
  EXPECT_EQ(samples[2], -32768);
  EXPECT_EQ(samples[49], 0);
  // SetOutputFormat with nothing to change makes no codec; a real change only once.
  EXPECT_TRUE(file.SetOutputFormat(0, 0, 0));
  // Zero keeps the present value, and these three numbers equal the present format, so neither
  // call uses up the one change allowed.
  EXPECT_TRUE(file.SetOutputFormat(8000, 1, 16));
  EXPECT_TRUE(file.SetOutputFormat(11025, 0, 0));
  EXPECT_FALSE(file.SetOutputFormat(22050, 0, 0));
  // The refused second change must leave the format of the first one in place.
  EXPECT_EQ(file.m_rate, 11025);
}

TEST(AudioFile, DecodedLengthOfLargeFilesIsNotCutTo32Bits)
{
  TempDir dir;
  // A sparse 8-bit file of 1.5 GiB of data decodes to 3 GiB.
  const std::string path = dir.Path("large.wav");
  // 1,610,612,736 bytes still fit a signed 32-bit number, but the doubled length of 3,221,225,472
  // does not and would wrap to -1,073,741,824.
  const std::uint32_t dataBytes = 1536u * 1024u * 1024u;
  ASSERT_TRUE(WriteFile(path, WavBuilder().PcmFmt(1, 8000, 8).ChunkClaiming("data", dataBytes, {}).Bytes()));
  // The builder wrote only the headers, 12 + 24 + 8 = 44 bytes, with a data chunk that claims its
  // full size. Growing the file makes the claim true without writing the data; where sparse files
  // are supported it takes almost no disk space.
  std::filesystem::resize_file(path, 44 + std::uintmax_t(dataBytes));
  LAudioFile file;
  ASSERT_TRUE(file.Open(path.c_str())) << file.m_error.GetErrorText().CStr();
  EXPECT_EQ(file.m_sourceLength, std::int64_t(dataBytes));
  // Widened before doubling, so that the expected value cannot overflow either.
  EXPECT_EQ(file.m_decodedLength, 2 * std::int64_t(dataBytes));
}

TEST(AudioFile, KindByContentNotByName)
{
  TempDir dir;
  // The names contradict the contents on purpose: a WAV file called .OGG, an Ogg file called .wav
  // and plain text called .mp3.
  ASSERT_TRUE(WriteFile(dir.Path("wav.OGG"),
                        WavBuilder().PcmFmt(1, 8000, 16).Chunk("data", AsBytes(Tone(440, 8000, 1, 800))).Bytes()));
  const auto ogg = oggtest::EncodeTone(2, 44100, 44100, 7, 0.5f);
  ASSERT_FALSE(ogg.empty());
  ASSERT_TRUE(WriteFile(dir.Path("ogg.wav"), std::vector<BYTE>(ogg.begin(), ogg.end())));
  ASSERT_TRUE(WriteFile(dir.Path("text.mp3"), std::vector<BYTE>(5000, 'x')));

  LAudioFile file;
  ASSERT_TRUE(file.Open(dir.Path("wav.OGG").c_str()));
  EXPECT_EQ(file.m_kind, LAudioFileKind::Pcm);
  // 800 mono frames of 2 bytes each.
  EXPECT_EQ(file.m_decodedLength, 1600);
  // The same object is opened again without being closed, so Open has to replace everything the
  // previous file left behind.
  ASSERT_TRUE(file.Open(dir.Path("ogg.wav").c_str()));
  EXPECT_EQ(file.m_kind, LAudioFileKind::OggVorbis);
  EXPECT_EQ(file.m_rate, 44100);
  EXPECT_EQ(file.m_channels, 2);
  EXPECT_EQ(file.m_decodedLength, 44100 * 4);
  // Encoded at 0.5; the reported quality only has to fall in a wide band around that.
  EXPECT_GT(file.GetVorbisQuality(), 0.2f);
  EXPECT_LT(file.GetVorbisQuality(), 0.8f);
  ASSERT_TRUE(file.SetOutputFormat(22050, 1, 16));
  const auto samples = ReadAll(file);
  EXPECT_NEAR(double(samples.size()), 22050.0, 60.0);
  // A failed Open after a successful one must not leave the Ogg file's kind visible, hence the
  // check for None below.
  EXPECT_FALSE(file.Open(dir.Path("text.mp3").c_str()));
  EXPECT_STREQ(file.m_error.GetErrorText().CStr(), "Unrecognized audio file format!");
  EXPECT_EQ(file.m_kind, LAudioFileKind::None);
  // A file that does not exist gives the same text as one whose content nobody recognises.
  EXPECT_FALSE(file.Open(dir.Path("missing.wav").c_str()));
  EXPECT_STREQ(file.m_error.GetErrorText().CStr(), "Unrecognized audio file format!");
  // With no file open, Read answers -1 and not 0, so a caller can tell this from the end of the
  // sound.
  EXPECT_EQ(file.Read(nullptr, 0), -1);
}

// Sound files in folders named with letters beyond ASCII, given as the program holds their
// paths (a file dialog's result), open and read as anywhere else.
TEST(AudioFile, OpensFilesInFoldersOfAnyAlphabet)
{
  TempDir dir;
  const auto ogg = oggtest::EncodeTone(1, 22050, 22050, 7, 0.5f);
  ASSERT_FALSE(ogg.empty());
  // The names are spelled as UTF-8 bytes, so they do not depend on how the compiler reads this
  // source. In the first one the escape ends before the k, since k is not a hexadecimal digit.
  for (const char* name : { "\xC5\xA0koda", "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE" }) { // Škoda, Видео
    SCOPED_TRACE(name);
    const std::string folder = dir.Path(name);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFile(folder + "/tone.ogg", std::vector<BYTE>(ogg.begin(), ogg.end())));
    ASSERT_TRUE(WriteFile(folder + "/tone.wav", WavBuilder().PcmFmt(1, 8000, 16).Chunk("data", AsBytes(Tone(440, 8000, 1, 800))).Bytes()));
    // The folder is created under its UTF-8 name, while Open gets the converted form the program
    // holds. The test passes only if Open finds its way back to the same folder.
    const std::string held = fs_ansi_from_utf8(folder.c_str());
    LAudioFile file;
    ASSERT_TRUE(file.Open((held + "/tone.ogg").c_str())) << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_kind, LAudioFileKind::OggVorbis);
    // Mono, so the number of samples is the number of frames; the count must be exact, with no
    // encoder padding left at the end.
    EXPECT_EQ(ReadAll(file).size(), 22050u);
    ASSERT_TRUE(file.Open((held + "/tone.wav").c_str())) << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_kind, LAudioFileKind::Pcm);
    EXPECT_EQ(ReadAll(file).size(), 800u);
  }
}

namespace {

// The amplitude (0..1 of full scale) of a tone of frequency Hz in one channel, over count frames
// from first; count and the frequency must make whole cycles.
double ToneLevel(const std::vector<std::int16_t>& samples, int channels, int channel, double frequency, int rate,
                 std::size_t first, std::size_t count)
{
  // Correlates the channel with a cosine and a sine of the wanted frequency, so the phase of the
  // tone does not matter. Over whole cycles, other tones that also make whole cycles cancel out,
  // which lets one tone be measured inside a mix.
  double re = 0.0, im = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    // The index is not checked against the size, so callers must make sure that first + count
    // frames exist.
    const double x = samples[(first + n) * std::size_t(channels) + std::size_t(channel)] / 32768.0;
    const double phase = 2.0 * M_PI * frequency * double(n) / rate;
    re += x * std::cos(phase);
    im += x * std::sin(phase);
  }
  // A sine of amplitude A adds up to A x count / 2, so this factor gives A back: 0.25 over 19200
  // frames sums to 2400, and 2 x 2400 / 19200 = 0.25.
  return 2.0 * std::sqrt(re * re + im * im) / double(count);
}

// Interleaved 16-bit samples with a sine of its own frequency in each channel, at amplitude.
std::vector<std::int16_t> ChannelTones(const std::vector<double>& frequencies, int rate, int frames, double amplitude)
{
  // The number of frequencies sets the number of channels, in the same order. The amplitude must
  // not exceed 1, or the samples would leave the 16-bit range.
  const std::size_t channels = frequencies.size();
  std::vector<std::int16_t> samples(std::size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c)
      samples[std::size_t(i) * channels + c] =
        std::int16_t(std::lrint(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequencies[c] * i / rate)));
  return samples;
}

// The format chunk's extra bytes of an extensible PCM record: size 22, valid bits, speaker mask
// and the PCM sub-format identifier.
std::vector<BYTE> ExtensiblePcm(WORD bits, std::uint32_t mask)
{
  std::vector<BYTE> extra;
  // 22 counts what follows the size field: 2 bytes of valid bits, 4 of speaker mask and 16 of
  // identifier.
  PutLe(extra, 22, 2);
  PutLe(extra, bits, 2);
  PutLe(extra, mask, 4);
  const BYTE pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
  extra.insert(extra.end(), pcm, pcm + 16);
  return extra;
}

} // namespace

// A distinct tone per speaker makes each mixing weight measurable on its own and shows at once if
// a container's channel order was misread.
TEST(AudioFile, SurroundFilesMixDownToStereoAlikeFromWavAndOgg)
{
  TempDir dir;
  const int rate = 48000;
  const int frames = rate / 2;
  const double amplitude = 0.25;
  // One tone per speaker, in WAV order: front left 300 Hz, front right 500, centre 700, low
  // frequency 100, back left 900, back right 1100. The Ogg file is encoded from it by ffmpeg,
  // which stores the channels in Vorbis order (front left, centre, front right, back left, back
  // right, low frequency).
  const std::vector<double> tones = { 300, 500, 700, 100, 900, 1100 };
  ASSERT_TRUE(WriteFile(dir.Path("surround.wav"), WavBuilder()
                                                    .PcmFmt(6, rate, 16)
                                                    .Chunk("data", AsBytes(ChannelTones(tones, rate, frames, amplitude)))
                                                    .Bytes()));
  // Encodes the WAV file just written, so it has to come after it. -nostdin keeps ffmpeg from
  // reading the terminal of the test run, and -y keeps it from asking before it overwrites.
  const std::string encode = "ffmpeg -nostdin -loglevel error -y -i '" + dir.Path("surround.wav") +
                             "' -c:a libvorbis -q:a 8 '" + dir.Path("surround.ogg") + "'";
  ASSERT_EQ(std::system(encode.c_str()), 0) << "ffmpeg with libvorbis is needed (scripts/deps.sh)";

  // Fronts at full weight, centre and backs 3 dB lower, low frequency dropped; all scaled by
  // 1 / (1 + 2 x 0.7071) so that a side cannot pass full scale.
  const double front = amplitude / (1.0 + std::sqrt(2.0));
  // With an amplitude of 0.25 a front tone arrives at 0.25 / 2.414 = 0.104, and a centre or back
  // tone at 0.073.
  const double lower = front / std::sqrt(2.0);
  struct Expected {
    double frequency;
    double left, right;
  } expected[] = {
    { 300, front, 0 }, { 500, 0, front }, { 700, lower, lower }, { 100, 0, 0 }, { 900, lower, 0 }, { 1100, 0, lower },
  };
  std::vector<std::vector<double>> levels;
  for (const char* name : { "surround.wav", "surround.ogg" }) {
    LAudioFile file;
    ASSERT_TRUE(file.Open(dir.Path(name).c_str())) << name << ": " << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_channels, 6) << name;
    // Rate 0 keeps 48000 Hz, so only the channels are mixed, and the sample count below can be
    // exact for both files.
    ASSERT_TRUE(file.SetOutputFormat(0, 2, 16)) << name << ": " << file.m_error.GetErrorText().CStr();
    const auto samples = ReadAll(file);
    ASSERT_EQ(samples.size(), std::size_t(2 * frames)) << name;
    std::vector<double> found;
    for (const Expected& e : expected)
      for (int side = 0; side < 2; ++side) {
        // 0.4 s from 0.05 s on: whole cycles of every tone, away from the encoder's edges.
        const double level = ToneLevel(samples, 2, side, e.frequency, rate, rate / 20, std::size_t(rate * 2 / 5));
        EXPECT_NEAR(level, side == 0 ? e.left : e.right, 0.004) << name << ", " << e.frequency << " Hz, side " << side;
        found.push_back(level);
      }
    levels.push_back(found);
  }
  // Each file has two entries per tone, left then right, hence i / 2 and i % 2. This holds the two
  // files to each other as well as to the calculated levels.
  for (std::size_t i = 0; i < levels[0].size(); ++i)
    EXPECT_NEAR(levels[0][i], levels[1][i], 0.004) << "tone " << i / 2 << ", side " << i % 2;

  // A WAV file that names its speakers is mixed by them: 3.1 (front left, front right, centre,
  // low frequency), not the four corners four channels have without names.
  const std::vector<double> threeOne = { 300, 500, 700, 100 };
  // Mask 0x0F sets the bits for front left, front right, centre and low frequency, in the order of
  // the channels. A frame is 4 x 2 = 8 bytes, which gives the rate x 8 bytes per second.
  ASSERT_TRUE(WriteFile(dir.Path("3.1.wav"), WavBuilder()
                                                .Fmt(WAVE_FORMAT_EXTENSIBLE, 4, rate, rate * 8, 8, 16, ExtensiblePcm(16, 0x0F))
                                                .Chunk("data", AsBytes(ChannelTones(threeOne, rate, frames, amplitude)))
                                                .Bytes()));
  LAudioFile file;
  ASSERT_TRUE(file.Open(dir.Path("3.1.wav").c_str())) << file.m_error.GetErrorText().CStr();
  ASSERT_TRUE(file.SetOutputFormat(0, 2, 16)) << file.m_error.GetErrorText().CStr();
  const auto samples = ReadAll(file);
  // Only one lowered speaker joins each front here, so the scale is 1 / 1.707 instead of 1 /
  // 2.414: fronts arrive at 0.146 and the centre at 0.104.
  const double sideFront = amplitude / (1.0 + 1.0 / std::sqrt(2.0));
  const std::size_t first = rate / 20, count = std::size_t(rate * 2 / 5);
  EXPECT_NEAR(ToneLevel(samples, 2, 0, 300, rate, first, count), sideFront, 0.002);
  // The right side tells the two layouts apart: taken as four corners, the third channel would be
  // back left and missing here, and the fourth would be back right and bring in the 100 Hz.
  EXPECT_NEAR(ToneLevel(samples, 2, 1, 700, rate, first, count), sideFront / std::sqrt(2.0), 0.002);
  EXPECT_LT(ToneLevel(samples, 2, 1, 100, rate, first, count), 0.002);
}

TEST(AudioFile, ChainedOggLinksOfAnotherFormatAreConvertedToTheFirst)
{
  TempDir dir;
  // Four seconds of mono at 22050 Hz (440 Hz), then four seconds of stereo at 44100 Hz (440 Hz
  // left, 660 Hz right), and the same two links the other way round. Each link spans several
  // pages: the decoding library starts a chained file at its second link when the first one's
  // sound fits on a single page.
  const int seconds = 4;
  const auto mono = oggtest::EncodeTone(1, 22050, seconds * 22050, 1, 0.6f);
  const auto stereo = oggtest::EncodeTone(2, 44100, seconds * 44100, 2, 0.6f);
  ASSERT_FALSE(mono.empty());
  ASSERT_FALSE(stereo.empty());
  // Ogg streams may simply follow one another in a file, so joining the bytes of two complete ones
  // makes a valid chained file.
  std::vector<BYTE> monoFirst(mono.begin(), mono.end()), stereoFirst(stereo.begin(), stereo.end());
  monoFirst.insert(monoFirst.end(), stereo.begin(), stereo.end());
  stereoFirst.insert(stereoFirst.end(), mono.begin(), mono.end());
  ASSERT_TRUE(WriteFile(dir.Path("mono-first.ogg"), monoFirst));
  ASSERT_TRUE(WriteFile(dir.Path("stereo-first.ogg"), stereoFirst));

  // The first link sets the output format. Mixed to mono, each tone of the stereo link falls from
  // 0.5 to 0.25; widened to stereo, the mono link keeps its 440 Hz at 0.5 in the left channel and
  // has no 660 Hz.
  struct Case {
    const char* name;
    int rate, channels;
    // Levels of 440 and 660 Hz in channel 0 of the second link.
    double second440, second660;
  } cases[] = {
    { "mono-first.ogg", 22050, 1, 0.25, 0.25 },
    { "stereo-first.ogg", 44100, 2, 0.5, 0.0 },
  };
  for (const Case& c : cases) {
    LAudioFile file;
    ASSERT_TRUE(file.Open(dir.Path(c.name).c_str())) << c.name << ": " << file.m_error.GetErrorText().CStr();
    EXPECT_EQ(file.m_rate, c.rate) << c.name;
    EXPECT_EQ(file.m_channels, c.channels) << c.name;
    // The length covers both links at the first one's format: 8 s x 22050 x 2 = 352800 bytes for
    // mono first, 8 s x 44100 x 4 = 1411200 for stereo first.
    EXPECT_EQ(file.m_decodedLength, std::int64_t(2 * seconds * c.rate) * c.channels * 2) << c.name;
    // 333 is no multiple of a sample or a frame, so these reads ask for lengths that end inside
    // one, also around the change of links. The total must still come out in whole frames.
    for (int piece : { 10000, 333 }) {
      LAudioFile again;
      ASSERT_TRUE(again.Open(dir.Path(c.name).c_str()));
      const auto samples = ReadAll(again, piece);
      ASSERT_EQ(samples.size() % std::size_t(c.channels), 0u);
      // Also makes sure that the windows measured below lie inside the samples.
      ASSERT_GE(samples.size(), std::size_t(2 * seconds * c.rate - 64) * std::size_t(c.channels));
      const int frames = int(samples.size()) / c.channels;
      EXPECT_NEAR(frames, 2 * seconds * c.rate, 64) << c.name << ", pieces of " << piece;
      // half is the frame where the second link begins. Each window starts one second into its
      // link and lasts 0.2 s, which is 88 cycles of 440 Hz and 132 of 660 Hz.
      const std::size_t half = std::size_t(seconds * c.rate), window = std::size_t(c.rate / 5);
      EXPECT_NEAR(ToneLevel(samples, c.channels, 0, 440, c.rate, half / 4, window), 0.5, 0.03) << c.name;
      EXPECT_NEAR(ToneLevel(samples, c.channels, 0, 440, c.rate, half + half / 4, window), c.second440, 0.03)
        << c.name;
      EXPECT_NEAR(ToneLevel(samples, c.channels, 0, 660, c.rate, half + half / 4, window), c.second660, 0.03)
        << c.name;
    }
  }
}

// Once a file's container is recognised, the specific reason for refusing it must reach the caller
// and not be replaced by the general message, which is left for content that nothing recognises.
TEST(AudioFile, AFileOneReaderRecognisesKeepsThatReadersError)
{
  TempDir dir;
  ASSERT_TRUE(SoxTone(dir.Path("ms-adpcm.wav"), 22050, 1, "-e ms-adpcm", 0.2)) << "sox is needed (scripts/deps.sh)";
  ASSERT_TRUE(SoxTone(dir.Path("gsm.wav"), 8000, 1, "-e gsm-full-rate", 0.2));
  // There is no data chunk, so the search for one runs to the end of the file; that is the second
  // line of the expected text.
  ASSERT_TRUE(WriteFile(dir.Path("no-data.wav"), WavBuilder().PcmFmt(1, 8000, 16).Chunk("LIST", { 1, 2 }).Bytes()));
  ASSERT_TRUE(WriteFile(dir.Path("12-bit.wav"),
                        WavBuilder().Fmt(WAVE_FORMAT_EXTENSIBLE, 2, 8000, 8000 * 4, 4, 12, ExtensiblePcm(12, 3))
                          .Chunk("data", std::vector<BYTE>(400, 0))
                          .Bytes()));
  // An Ogg stream of another codec: a first page whose packet is not a Vorbis header.
  std::vector<BYTE> opus;
  {
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    unsigned char head[19] = { 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2 };
    ogg_packet packet {};
    packet.packet = head;
    packet.bytes = sizeof(head);
    // Marks the packet as the beginning of a stream, which puts the flag for a first page into the
    // page header.
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    // Flushing forces a page out although one small packet would not fill it. The page points into
    // memory owned by the stream, so it is copied before the next call and before the stream is
    // cleared.
    while (ogg_stream_flush(&stream, &page) != 0) {
      opus.insert(opus.end(), page.header, page.header + page.header_len);
      opus.insert(opus.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&stream);
  }
  ASSERT_TRUE(WriteFile(dir.Path("opus.ogg"), opus));
  const auto vorbis = oggtest::EncodeTone(1, 8000, 8000, 5);
  // The first page, with Vorbis's 30-byte identification header, takes 27 + 1 + 30 = 58 bytes.
  // Cutting at 60 keeps it whole, so the file is recognised as Vorbis and fails only at the
  // headers that should follow.
  ASSERT_TRUE(WriteFile(dir.Path("cut.ogg"), std::vector<BYTE>(vorbis.begin(), vorbis.begin() + 60)));
  ASSERT_TRUE(WriteFile(dir.Path("text.mp3"), std::vector<BYTE>(5000, 'x')));

  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
    { "ms-adpcm.wav", "WAV file compressed in a format that cannot be decoded: MS ADPCM (tag 2)!" },
    { "gsm.wav", "WAV file compressed in a format that cannot be decoded: GSM 6.10 (tag 49)!" },
    { "12-bit.wav", "WAV file with samples that cannot be decoded: 12 bits, 2 channels, 8000 Hz!" },
    { "no-data.wav", "Cannot open WAV file!\nEnd of file!" },
    { "opus.ogg", "Ogg file whose sound is not Vorbis (Opus, FLAC or another codec) cannot be decoded!" },
    { "cut.ogg", "Cannot open OggVorbis file!" },
    { "text.mp3", "Unrecognized audio file format!" },
  };
  for (const Case& c : cases) {
    LAudioFile file;
    EXPECT_FALSE(file.Open(dir.Path(c.name).c_str())) << c.name;
    EXPECT_STREQ(file.m_error.GetErrorText().CStr(), c.error) << c.name;
    EXPECT_EQ(file.m_kind, LAudioFileKind::None) << c.name;
  }
}
