/*
 * Checks an Ogg Vorbis decoder and its file-backed relatives by decoding tones encoded in memory
 * and comparing the result with what went in. Encoded bytes go into a MemorySource, Reopen
 * attaches the decoder to it, and the tests then read PCM either call by call or through Drain,
 * which gathers the output and notes where a new logical stream was reported. Damaged input is
 * made by altering the encoded bytes before the source is built, with SetGranule patching single
 * pages. The file tests write into a TempDir of their own that is removed at the end. The source
 * has to stay alive until the decoder is closed.
 */
#include "media/sound/LOggVorbisStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "media/sound/LOggVorbisDataFile.h"
#include "media/sound/LOggVorbisStreamFile.h"
#include "tests/media/sound/OggVorbisTestData.h"

using oggtest::EncodeTone;
using oggtest::MemorySource;

namespace {

// Reads the whole decoder output, counting the calls that report a new logical stream.
struct Drained {
  std::vector<unsigned char> bytes;
  // Holds the output size before each call that reported a change, so the switch itself may lie
  // further on, inside the bytes that call returned.
  std::vector<std::size_t> changesAt;
};

// Stops at the first result of zero or less, so the end of the data and an error look alike here;
// callers compare the byte count to tell whether everything was decoded.
Drained Drain(LOggVorbisStream& stream, int chunk = 4096)
{
  Drained out;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(chunk));
  // Bounds the loop so that a decoder that never reports the end fails a test instead of hanging
  // it.
  for (int guard = 0; guard < 100000; ++guard) {
    bool changed = false;
    const std::size_t before = out.bytes.size();
    const int n = stream.ReadUntilChange(buffer.data(), chunk, changed);
    if (n <= 0)
      break;
    if (changed)
      out.changesAt.push_back(before);
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

// Takes interleaved 16-bit samples and gives the level of one channel relative to full scale. With
// 8 bytes of stereo there are two frames, and channel 1 reads samples 1 and 3. No whole frame
// gives 0 rather than a division by zero.
double Rms(const std::vector<unsigned char>& pcm, int channels, int channel)
{
  const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.data());
  const std::size_t frames = pcm.size() / 2 / static_cast<std::size_t>(channels);
  double sum = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] / 32768.0;
    sum += v * v;
  }
  return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
}

class TempDir {
public:
  TempDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "nzq-ogg-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string holds the real name only after
    // success. On failure m_path stays empty, which Ok reports and the destructor relies on to
    // remove nothing.
    if (mkdtemp(pattern.data()))
      m_path = pattern;
  }
  ~TempDir()
  {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ignored);
  }
  std::string File(const char* name) const { return (std::filesystem::path(m_path) / name).string(); }
  bool Ok() const { return !m_path.empty(); }

private:
  std::string m_path;
};

bool WriteFile(const std::string& name, const std::vector<unsigned char>& data)
{
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that it runs even after a short write; with the operands swapped the
  // file would stay open then. Its result counts because buffered data may reach the disk only
  // here.
  return std::fclose(f) == 0 && ok;
}

// Sets the granule position of the index-th Ogg page (negative: counted from the end) and
// recomputes the page's checksum, as a damaged or hostile file could carry it.
void SetGranule(std::vector<unsigned char>& data, int index, std::int64_t granule)
{
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  // Walks from page to page: a header of 27 bytes, whose last byte gives the number of segments,
  // then one length byte per segment, then the body. Segment lengths of 255 and 10 make a page of
  // 27 + 2 + 265 = 294 bytes.
  while (at + 27 <= data.size() && std::memcmp(&data[at], "OggS", 4) == 0) {
    starts.push_back(at);
    const int segments = data[at + 26];
    std::size_t body = 0;
    for (int i = 0; i < segments; ++i)
      body += data[at + 27 + static_cast<std::size_t>(i)];
    at += 27 + static_cast<std::size_t>(segments) + body;
  }
  // With five pages, -1 selects page 4. An index too far below zero wraps to a huge unsigned value
  // and is caught by the check that follows.
  const std::size_t page = static_cast<std::size_t>(index < 0 ? static_cast<int>(starts.size()) + index : index);
  // A failed assertion returns from this helper only; the calling test is marked as failed but
  // runs on with the data unchanged.
  ASSERT_LT(page, starts.size());
  const std::size_t start = starts[page];
  const std::size_t end = page + 1 < starts.size() ? starts[page + 1] : data.size();
  // The granule position occupies header bytes 6 to 13, lowest byte first. For 1 << 40 the only
  // byte set is number 5, at offset 11.
  for (int i = 0; i < 8; ++i)
    data[start + 6 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint64_t>(granule) >> (8 * i));
  const long headerBytes = 27 + data[start + 26];
  // The view points into data itself, so the checksum is written straight into the page. This must
  // follow the granule change, which the checksum covers; libogg discards a page whose checksum
  // does not match.
  ogg_page view {};
  view.header = &data[start];
  view.header_len = headerBytes;
  view.body = &data[start] + headerBytes;
  view.body_len = static_cast<long>(end - start) - headerBytes;
  ogg_page_checksum_set(&view);
}

} // namespace

struct ToneCase {
  int channels;
  int rate;
  // Counts samples per channel, so 50000 stereo frames make 200000 bytes of 16-bit output.
  long frames;
};

class OggVorbisToneTest : public testing::TestWithParam<ToneCase> { };

TEST_P(OggVorbisToneTest, DecodesPropertiesLengthAndSignal)
{
  const ToneCase c = GetParam();
  MemorySource source(EncodeTone(c.channels, c.rate, c.frames, 7));
  LOggVorbisStream stream;
  ASSERT_TRUE(stream.Reopen(&source));
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_TRUE(stream.IsSeekable());
  EXPECT_EQ(stream.GetChannels(), c.channels);
  EXPECT_EQ(stream.GetRate(), c.rate);
  EXPECT_EQ(stream.GetBytesPerFrame(), 2 * c.channels);
  EXPECT_EQ(stream.GetPcmLength(), c.frames);
  // The division truncates: 30000 frames at 44100 Hz give 680272 us, while 11025 frames at 22050
  // Hz give exactly 500000.
  EXPECT_EQ(stream.GetLengthUs(), c.frames * 1000000LL / c.rate);
  EXPECT_EQ(stream.GetLengthBytes(), c.frames * 2 * c.channels);
  EXPECT_GT(stream.GetRawLength(), 0);
  EXPECT_GT(stream.GetNominalBitrate(), 0);
  EXPECT_GT(stream.GetQuality(), -0.2f);

  // Odd chunk sizes make ReadUntilChange gather across decoder calls and stop on whole frames.
  const Drained all = Drain(stream, 1001);
  EXPECT_TRUE(all.changesAt.empty());
  // Since Drain also stops on an error, this count is what shows the tone was decoded to its end.
  // It must hold before the levels below mean anything.
  ASSERT_EQ(static_cast<std::int64_t>(all.bytes.size()), stream.GetLengthBytes());
  EXPECT_EQ(stream.TellUs(), stream.GetLengthUs());
  // A sine at half amplitude has an RMS of 0.354; the lossy codec keeps it close.
  for (int ch = 0; ch < c.channels; ++ch)
    EXPECT_NEAR(Rms(all.bytes, c.channels, ch), 0.3536, 0.03) << "channel " << ch;

  // Reading to the end leaves the source open; it is closed once, by Close.
  EXPECT_EQ(source.closes, 0);
  stream.Close();
  EXPECT_EQ(source.closes, 1);
  EXPECT_FALSE(stream.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, OggVorbisToneTest,
  testing::Values(ToneCase { 1, 44100, 30000 }, ToneCase { 2, 44100, 50000 }, ToneCase { 2, 22050, 11025 }));

TEST(LOggVorbisStreamTest, ChainedStreamsReportOneChangeAtTheSecondStream)
{
  // Each link spans several pages: the decoding library starts a chained file at its second
  // link when the first one's audio fits on a single page.
  std::vector<unsigned char> data = EncodeTone(2, 44100, 88200, 1);
  const std::vector<unsigned char> second = EncodeTone(1, 22050, 44100, 2);
  data.insert(data.end(), second.begin(), second.end());
  // 88200 stereo frames of 4 bytes are 352800 bytes, and 44100 mono frames of 2 bytes add 88200,
  // for 441000 in all.
  const std::size_t firstBytes = 88200u * 4;
  const std::size_t totalBytes = firstBytes + 44100u * 2;

  // Chunk by chunk the change comes exactly with the first bytes of the second stream.
  {
    MemorySource source(data);
    LOggVorbisStream stream;
    ASSERT_TRUE(stream.Reopen(&source));
    EXPECT_EQ(stream.GetChannels(), 2);
    EXPECT_EQ(stream.GetRate(), 44100);
    // The length adds the frames of both links although their rates and channel counts differ,
    // whereas the channels and rate above are those of the first link.
    EXPECT_EQ(stream.GetPcmLength(), 88200 + 44100);
    std::vector<std::size_t> changesAt;
    std::size_t total = 0;
    std::vector<char> buffer(4096);
    for (int guard = 0; guard < 10000; ++guard) {
      bool changed = false;
      const int n = stream.ReadChunk(buffer.data(), 4096, changed);
      if (n <= 0)
        break;
      if (changed)
        changesAt.push_back(total);
      // Added after the change is noted, so a recorded offset is where the reporting chunk begins.
      total += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(changesAt, std::vector<std::size_t> { firstBytes });
    EXPECT_EQ(total, totalBytes);
    EXPECT_EQ(stream.GetCurrentLogicalStream(), 1);
    EXPECT_EQ(stream.GetChannels(), 1);
    EXPECT_EQ(stream.GetRate(), 22050);
    EXPECT_EQ(stream.GetBytesPerFrame(), 2);
  }

  // ReadUntilChange ends the call that takes in the first chunk of the second stream, with the
  // new properties already cached.
  {
    MemorySource source(data);
    LOggVorbisStream stream;
    ASSERT_TRUE(stream.Reopen(&source));
    const Drained all = Drain(stream, 3000);
    ASSERT_EQ(all.changesAt.size(), 1u);
    // Together the two bounds require the reporting call to start at most 2999 bytes before byte
    // 352800 and not after it, so the first byte of the second stream falls within its 3000-byte
    // buffer.
    EXPECT_LE(all.changesAt[0], firstBytes);
    EXPECT_GT(all.changesAt[0] + 3000, firstBytes);
    EXPECT_EQ(all.bytes.size(), totalBytes);
    EXPECT_EQ(stream.GetChannels(), 1);
  }
}

TEST(LOggVorbisStreamTest, SeekPcmAndTellUs)
{
  MemorySource source(EncodeTone(2, 44100, 2 * 44100, 3));
  LOggVorbisStream stream;
  ASSERT_TRUE(stream.Reopen(&source));
  // Draining also leaves the decoder at the end, so the first seek below has to go backwards.
  const std::vector<unsigned char> reference = Drain(stream).bytes;
  ASSERT_EQ(reference.size(), 2u * 44100 * 4);

  struct Target {
    std::int64_t sample;
    std::int64_t us;
  };
  // Times are truncated: sample 1000 lies at 22675.7 us and is reported as 22675. The order gives
  // three backward seeks and then a forward one, and the last target leaves 200 frames, enough for
  // the 100 read.
  for (const Target t : { Target { 44100, 1000000 }, Target { 1000, 22675 }, Target { 0, 0 }, Target { 88000, 1995464 } }) {
    ASSERT_TRUE(stream.SeekPcm(t.sample)) << t.sample;
    // Checked before the read, which moves the position on by 100 frames.
    EXPECT_EQ(stream.TellUs(), t.us);
    std::vector<unsigned char> buffer(400);
    ASSERT_EQ(stream.Read(buffer.data(), 400), 400);
    const auto at = reference.begin() + static_cast<std::ptrdiff_t>(t.sample * 4);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), at)) << "sample " << t.sample;
  }

  // A seek to the sample the decoder stands on does not touch the decoder or the source.
  ASSERT_TRUE(stream.SeekPcm(44100));
  // Taken after a seek that does move the decoder, since the loop left it at sample 88100; only
  // the repeated seek must leave both values alone.
  const int seeks = source.seeks;
  const std::int64_t raw = stream.TellRaw();
  EXPECT_TRUE(stream.SeekPcm(44100));
  EXPECT_EQ(source.seeks, seeks);
  EXPECT_EQ(stream.TellRaw(), raw);

  EXPECT_FALSE(stream.SeekPcm(10 * 44100));
}

TEST(LOggVorbisStreamTest, ClosedDecoderAndEmptyReads)
{
  LOggVorbisStream stream;
  char buffer[16];
  // Starts as true so that the later check for false shows the flag was cleared and not merely
  // left untouched.
  bool changed = true;
  EXPECT_EQ(stream.ReadChunk(buffer, sizeof buffer, changed), -1);
  EXPECT_EQ(stream.ReadUntilChange(buffer, sizeof buffer, changed), -1);
  EXPECT_FALSE(stream.SeekPcm(0));
  EXPECT_EQ(stream.TellRaw(), -1);
  EXPECT_EQ(stream.TellUs(), -1);
  EXPECT_EQ(stream.GetQuality(), 0.0f);
  EXPECT_EQ(stream.GetChannels(), 2);
  EXPECT_EQ(stream.GetRate(), 44100);

  // Mono, so that the channel count differs from the 2 of a closed decoder and shows both the
  // opening and the closing.
  MemorySource source(EncodeTone(1, 44100, 4410, 4));
  ASSERT_TRUE(stream.Reopen(&source));
  EXPECT_EQ(stream.GetChannels(), 1);
  // Room for zero bytes is no error on an open decoder: the result is 0, not the -1 of a closed
  // one, and the position stays at the start.
  EXPECT_EQ(stream.ReadUntilChange(buffer, 0, changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(stream.TellUs(), 0);
  // The source is declared after the stream here and so is destroyed first; closing now ends its
  // use in time.
  stream.Close();
  // Closing restores the reset properties.
  EXPECT_EQ(stream.GetChannels(), 2);
  EXPECT_EQ(stream.GetPcmLength(), 0);
}

TEST(LOggVorbisStreamTest, RefusesDataThatIsNotOggVorbis)
{
  const std::vector<unsigned char> valid = EncodeTone(2, 44100, 4410, 5);
  std::vector<unsigned char> noise(20000);
  // A fixed seed gives the same noise in every run. The top byte is used because the low bits of
  // such a generator repeat after short periods.
  std::uint32_t x = 12345;
  for (auto& b : noise) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 24);
  }
  std::vector<unsigned char> corrupt = valid;
  // The first Ogg page of a Vorbis stream holds just the 30-byte identification header and takes
  // 58 bytes, so damage from byte 60 on spares it. The XOR value is not zero, so each byte hit
  // really changes.
  for (std::size_t i = 60; i < corrupt.size(); i += 7)
    corrupt[i] ^= 0x5A;
  // The order matters: the loop below lets only index 3, the damaged copy, open.
  const std::vector<std::vector<unsigned char>> inputs = {
    {},
    noise,
    std::vector<unsigned char>(valid.begin(), valid.begin() + 100),
    corrupt,
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    MemorySource source(inputs[i]);
    LOggVorbisStream stream;
    const bool opened = stream.Reopen(&source);
    if (!opened) {
      EXPECT_FALSE(stream.IsOpen()) << i;
      EXPECT_EQ(stream.GetChannels(), 2) << i;
      continue;
    }
    // Damage past the headers may open; reading must then end without a crash.
    EXPECT_EQ(i, 3u) << "input " << i << " should not open";
    Drain(stream);
  }
}

TEST(LOggVorbisStreamTest, HugeGranulePositionsSaturateTheTimesInsteadOfOverflowing)
{
  // The last page's granule position sets the length in samples; the times derived from it are
  // held at the 64-bit limit rather than overflowing.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t granule;
    std::int64_t lengthUs;
    std::int64_t lengthBytes;
  };
  // At 1 << 40 samples the product with 1000000 is about 1.1e18 and still fits in 64 bits. At 1 <<
  // 62 four bytes per frame already give 2 to the power of 64, and the time would be about 1e20
  // us, so both stop at the limit.
  const Case cases[] = {
    { std::int64_t(1) << 40, 24932236457505, std::int64_t(1) << 42 }, // still exact
    { std::int64_t(1) << 62, kMax, kMax },
    { kMax, kMax, kMax },
  };
  const std::vector<unsigned char> tone = EncodeTone(2, 44100, 441000, 10);
  for (const Case& c : cases) {
    std::vector<unsigned char> data = tone;
    SetGranule(data, -1, c.granule);
    MemorySource source(data);
    LOggVorbisStream stream;
    ASSERT_TRUE(stream.Reopen(&source)) << c.granule;
    // The sample count itself is not limited; it equals the granule position even at the maximum.
    EXPECT_EQ(stream.GetPcmLength(), c.granule);
    EXPECT_EQ(stream.GetLengthUs(), c.lengthUs) << c.granule;
    EXPECT_EQ(stream.GetLengthBytes(), c.lengthBytes) << c.granule;
  }

  // A page in the middle moves the play position there: TellUs saturates as well.
  std::vector<unsigned char> data = tone;
  SetGranule(data, 3, std::int64_t(1) << 62);
  MemorySource source(data);
  LOggVorbisStream stream;
  ASSERT_TRUE(stream.Reopen(&source));
  std::vector<unsigned char> buffer(4096);
  // Keeps the highest time seen, because later pages carry their ordinary positions and the last
  // value read may be small again.
  std::int64_t latest = 0;
  for (int guard = 0; guard < 10000 && stream.Read(buffer.data(), 4096) > 0; ++guard)
    latest = std::max(latest, stream.TellUs());
  EXPECT_EQ(latest, kMax);
}

TEST(LOggVorbisStreamTest, FileDecoderOpensReopensAndRefusesMissingFiles)
{
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string stereo = dir.File("stereo.ogg");
  const std::string mono = dir.File("mono.ogg");
  ASSERT_TRUE(WriteFile(stereo, EncodeTone(2, 44100, 8820, 8)));
  ASSERT_TRUE(WriteFile(mono, EncodeTone(1, 22050, 2205, 9)));

  LOggVorbisStreamFile file;
  ASSERT_TRUE(file.Open(stereo.c_str()));
  EXPECT_EQ(file.GetChannels(), 2);
  EXPECT_EQ(file.GetPcmLength(), 8820);
  file.Close();
  ASSERT_TRUE(file.Open(mono.c_str()));
  EXPECT_EQ(file.GetChannels(), 1);
  EXPECT_EQ(file.GetRate(), 22050);
  EXPECT_EQ(Drain(file).bytes.size(), 2205u * 2);
  // Opening another name while open replaces the first.
  ASSERT_TRUE(file.Open(stereo.c_str()));
  EXPECT_EQ(file.GetChannels(), 2);

  // The stereo file is still open at this point, so a failed Open also gives up the file that was
  // open before it.
  EXPECT_FALSE(file.Open(dir.File("missing.ogg").c_str()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(nullptr));
}

TEST(LOggVorbisDataFileTest, SeeksWithTheFullSixtyFourBitOffset)
{
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string name = dir.File("large.bin");
  // A sparse file of 5 GiB with a marker past 4 GiB: a seek that dropped the high half of the
  // offset would land 4 GiB early and read zeros.
  const std::int64_t markerAt = (std::int64_t(1) << 32) + 10;
  {
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Every Linux file system a build runs on holds sparse files; no data blocks are written.
    const bool sized = ::ftruncate(fd, std::int64_t(5) << 30) == 0;
    const bool marked = ::pwrite(fd, "MARK", 4, markerAt) == 4;
    ::close(fd);
    // Asserted only after the descriptor is closed, since a failed assertion leaves the test at
    // once.
    ASSERT_TRUE(sized && marked) << "cannot make a sparse 5 GiB file in " << name;
  }

  LOggVorbisDataFile file;
  ASSERT_TRUE(file.Open(name.c_str()));
  ASSERT_EQ(file.Seek(markerAt, 0), 0);
  EXPECT_EQ(file.Tell(), markerAt);
  char marker[4] = {};
  ASSERT_EQ(file.Read(marker, 1, 4), 4u);
  EXPECT_EQ(std::string(marker, 4), "MARK");
  // The read moved the position 4 bytes past the marker's start; origin 1 counts from there, so -4
  // leads back to it.
  ASSERT_EQ(file.Seek(-4, 1), 0);
  EXPECT_EQ(file.Tell(), markerAt);
  // Origin 2 counts from the end: 5 GiB less 1 GiB is 4 GiB. The low 32 bits of that are all zero,
  // so a position cut to 32 bits would show as 0.
  ASSERT_EQ(file.Seek(-(std::int64_t(1) << 30), 2), 0);
  EXPECT_EQ(file.Tell(), std::int64_t(4) << 30);
  // An origin other than 0, 1 or 2 is refused.
  EXPECT_EQ(file.Seek(0, 7), -1);
  EXPECT_EQ(file.Close(), 0);
}

TEST(LOggVorbisDataFileTest, WithoutAFileEveryOperationFailsCleanly)
{
  LOggVorbisDataFile file;
  char marker[4] = {};
  // Cleared first so that the EINVAL below must come from the read. A result of 0 could also mean
  // the end of a file, so errno is what marks it as an error.
  errno = 0;
  EXPECT_EQ(file.Read(marker, 1, 4), 0u);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.Tell(), -1);
  // Closing with nothing open counts as success, unlike the seek and the position query above.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_FALSE(file.Attach(nullptr));
}
