#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisStream.h"
#include "showfile/LQuillonStream.h"
#include "tests/showfile/ShowfileTestUtil.h"

using namespace showtest;
namespace fs = std::filesystem;

namespace {

// The child process of the kill test: the test program started again with NZQ_COMPRESS_CHILD set
// to "source|destination" runs one compression pass, before any test, and exits. It writes a line
// to its standard input (the parent's pipe) as the pass starts.
class CompressChildEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    const char* spec = std::getenv("NZQ_COMPRESS_CHILD");
    if (!spec)
      return;
    const std::string s(spec);
    const std::size_t bar = s.find('|');
    if (bar == std::string::npos)
      std::_Exit(2);
    if (write(0, "go\n", 3) != 3)
      std::_Exit(2);
    const CError e = LQuillonStream::CompressDefault(nullptr, s.substr(0, bar).c_str(), s.substr(bar + 1).c_str(), 60,
                                                     true, false, 20.0f);
    std::_Exit(e.IsError() ? 1 : 0);
  }
};
const ::testing::Environment* const g_compressChild = ::testing::AddGlobalTestEnvironment(new CompressChildEnvironment);

// A folder of its own per test, also used as TMP, removed afterwards.
class QuillonStreamTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Read once, before TMP points into a folder of a test.
    static const fs::path base = fs::temp_directory_path();
    m_dir = base / (std::string("nzq_stream_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "tmp");
    const char* tmp = std::getenv("TMP");
    m_oldTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMP", (m_dir / "tmp").c_str(), 1);
  }
  // TMP goes back to what it was: a folder removed here must not stay the temporary folder of
  // the tests that follow.
  void TearDown() override
  {
    if (m_oldTmp)
      setenv("TMP", m_oldTmp->c_str(), 1);
    else
      unsetenv("TMP");
    fs::remove_all(m_dir);
  }
  std::string Path(const char* name) const { return (m_dir / name).string(); }
  int TmpFileCount() const { return int(std::distance(fs::directory_iterator(m_dir / "tmp"), fs::directory_iterator())); }

  fs::path m_dir;
  std::optional<std::string> m_oldTmp;
};

Bytes FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A small image whose words survive the codec at full quality (rate code a multiple of 256).
LDspImage MakeImage(int seed)
{
  LDspImage image;
  SetWords(image, Cat({ TimeWord(0), Header(0x0F0000, seed % 4, seed % 16),
                        MoveColour(seed * 100, -seed * 50, 0x102030u + unsigned(seed), 3, false), Move(seed, seed) }));
  return image;
}

struct Recorded {
  int srv;
  int imageChannel;
  std::int64_t time;
  int seed; // -1: empty image
};

// Records the images through the stream and closes it; writing cleared keeps the recorded order.
void RecordShow(const std::string& path, const std::vector<Recorded>& images, bool compressOnClose,
                const char* userData0 = nullptr)
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetWriting(compressOnClose);
  stream.Lock().Lock();
  LChannelParams params;
  params.frameRate = 40;
  stream.SetChannelParams(0, 1, 2, params);
  for (const auto& r : images) {
    if (r.seed < 0) {
      ASSERT_TRUE(stream.RecordImageAt(r.srv, r.imageChannel, r.time, nullptr, 0, 0));
    } else {
      const LDspImage image = MakeImage(r.seed);
      ASSERT_TRUE(stream.RecordImageAt(r.srv, r.imageChannel, r.time, &image, 0, 0));
    }
  }
  stream.Lock().Unlock();
  if (userData0)
    stream.SetUserData(0, userData0);
  ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
}

const std::vector<Recorded> kShow = {
  { 0, 2, 1000000, 1 }, { 0, 0, 1000000, 2 }, { 0, 2, 1040000, 3 }, { 1, 0, 1050000, 4 }, { 0, 2, 1080000, 5 },
};

// Writes a show file by hand: prefix, layer, header 1, header 2 and the given index bytes, so
// that damaged files can be made.
void WriteHandMadeFile(const std::string& path, const Bytes& prefix, std::int32_t indexPosition,
                       std::int32_t indexEnd, std::int32_t fileEnd, const Bytes& index, std::int32_t data = 42,
                       std::int64_t start = 0, std::int64_t end = 1000)
{
  LArchiveFile file(path.c_str(), int(LArchiveFileMode::Create), true);
  file.WriteRaw(prefix.data(), int(prefix.size()));
  file.Flush();
  LArchiveCrypt layer;
  ASSERT_TRUE(layer.Attach(&file, false));
  layer.WriteInt32(indexPosition);
  layer.WriteInt64(start);
  layer.WriteInt64(end);
  layer.WriteVersion(1, 0);
  layer.WriteInt32(42);
  layer.WriteInt32(indexEnd);
  layer.WriteInt32(data);
  layer.WriteInt32(data);
  layer.WriteInt32(fileEnd);
  layer.WriteRaw(index.data(), int(index.size()));
  ASSERT_TRUE(layer.Close(false));
}

const Bytes kPrefix = { 'N', 'Z', 'Q', 0, 2, 0, 0, 0 };

} // namespace

TEST_F(QuillonStreamTest, RecordedOrderRoundTrip)
{
  const std::string path = Path("show.nzq");
  RecordShow(path, kShow, false, "hello");

  const Bytes raw = FileBytes(path);
  ASSERT_GE(raw.size(), 96u);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 8), kPrefix);
  EXPECT_EQ(Bytes(raw.begin() + 8, raw.begin() + 64), Bytes(56, 0));

  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(path.c_str())) << stream.GetError().GetErrorText().CStr();
  // Images of DSP 0 on image channels 2, 0 and of DSP 1 on 0 get slots 0, 1, 2.
  EXPECT_EQ(stream.SlotsUsed(), 3);
  EXPECT_EQ(stream.SlotServer(0), 0);
  EXPECT_EQ(stream.SlotServer(2), 1);
  EXPECT_EQ(stream.EndOfHeaders(), 42);
  EXPECT_EQ(stream.DataStart(), 42);
  EXPECT_EQ(stream.IndexPosition(), stream.DataEnd());
  EXPECT_EQ(stream.FileEnd(), stream.IndexEnd());
  EXPECT_EQ(stream.UserData(0), XAString<char>("hello"));
  EXPECT_EQ(stream.GetImageCount(), 0);
  EXPECT_TRUE(stream.ParamsTable(0));
  EXPECT_EQ(stream.ParamsTable(0)->Get(1, 2).frameRate, 40);

  LDspImage image;
  EXPECT_FALSE(stream.ReadImage(0, 999999, image)); // before the first entry
  ASSERT_TRUE(stream.ReadImage(0, 1039999, image));
  EXPECT_EQ(WordsOf(image), WordsOf(MakeImage(1)));
  ASSERT_TRUE(stream.ReadImage(0, 1080000, image));
  EXPECT_EQ(WordsOf(image), WordsOf(MakeImage(5)));
  // Each slot got its closing image 100 ms after its last one.
  ASSERT_TRUE(stream.ReadImage(0, 1180000, image));
  EXPECT_EQ(image.Count(), 0);
  ASSERT_TRUE(stream.ReadImage(2, 5000000000LL, image));
  EXPECT_EQ(image.Count(), 0);
  EXPECT_FALSE(stream.ReadImage(32, 1000000, image));
  EXPECT_FALSE(stream.ReadImage(-1, 1000000, image));

  std::int64_t first = 0, last = 0;
  ASSERT_TRUE(stream.GetImageTimeRange(&first, &last));
  EXPECT_EQ(first, 1000000);
  EXPECT_EQ(last, 1180000);
}

TEST_F(QuillonStreamTest, RecordingSlotsSequenceNumbersAndJumps)
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("rec.nzq").c_str()));
  stream.SetWriting(false);
  stream.Lock().Lock();
  const LDspImage image = MakeImage(1);
  // The two highest sequence numbers followed by 2 lose 0 and 1; 5 after 5 loses none.
  for (int b : { 65534, 65535, 2, 5, 5 })
    ASSERT_TRUE(stream.RecordImageAt(0, 0, 10000000 + b, &image, 0, b));
  EXPECT_EQ(stream.LostImages(), 4); // 3 and 4 between 2 and 5, plus 0 and 1
  // 1.5 s back stays in the slot and replaces its last entry; 3 s back takes a new slot.
  ASSERT_TRUE(stream.RecordImageAt(0, 0, 8600000, &image, 0, 0));
  EXPECT_EQ(stream.SlotsUsed(), 1);
  EXPECT_EQ(stream.SlotList(0)[stream.SlotList(0).GetSize() - 1].time, 8600000);
  ASSERT_TRUE(stream.RecordImageAt(0, 0, 5000000, &image, 0, 0));
  EXPECT_EQ(stream.SlotsUsed(), 2);
  // An empty image at the slot's last time is dropped, but counted.
  const int count = stream.GetImageCount();
  ASSERT_TRUE(stream.RecordImageAt(0, 0, 5000000, nullptr, 0, 0));
  EXPECT_EQ(stream.GetImageCount(), count + 1);
  EXPECT_EQ(stream.SlotList(1).GetSize(), 1);
  // An empty image on a channel that never had an image records nothing.
  ASSERT_TRUE(stream.RecordImageAt(3, 3, 5000000, nullptr, 0, 0));
  EXPECT_EQ(stream.SlotsUsed(), 2);
  EXPECT_FALSE(stream.RecordImageAt(32, 0, 1, &image, 0, 0));
  stream.Lock().Unlock();
  // Abort leaves the file without index.
  EXPECT_TRUE(stream.Close(true));
  LQuillonStream reader;
  ASSERT_TRUE(reader.Open(Path("rec.nzq").c_str()));
  EXPECT_EQ(reader.IndexPosition(), 0);
  EXPECT_EQ(reader.SlotsUsed(), 0);
}

TEST_F(QuillonStreamTest, CloseOfARecordingCompressesIntoStreamableOrder)
{
  const std::string path = Path("show.nzq");
  RecordShow(path, kShow, true);
  EXPECT_EQ(TmpFileCount(), 0);

  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(path.c_str())) << stream.GetError().GetErrorText().CStr();
  EXPECT_TRUE(stream.Codec().IsActive());
  EXPECT_EQ(stream.IndexPosition(), stream.EndOfHeaders());
  EXPECT_EQ(stream.DataStart(), stream.IndexEnd());
  EXPECT_EQ(stream.FileEnd(), stream.DataEnd());
  EXPECT_EQ(stream.SlotsUsed(), 3);
  LDspImage image;
  // Short-form times are whole milliseconds; the words survive the codec (times aside).
  ASSERT_TRUE(stream.ReadImage(0, 1040000, image));
  EXPECT_TRUE(image.Equals(MakeImage(3)));
  ASSERT_TRUE(stream.ReadImage(2, 1050000, image));
  EXPECT_TRUE(image.Equals(MakeImage(4)));
  // Only the channel parameters that the images use are kept.
  ASSERT_TRUE(stream.PresenceTable(0));
}

TEST_F(QuillonStreamTest, MalformedFilesAreRefused)
{
  const std::string path = Path("bad.nzq");
  RecordShow(path, kShow, false);
  const Bytes good = FileBytes(path);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* text; // expected error text, null: any error or none
  };
  Bytes badMagic = good;
  badMagic[1] = 'X';
  Bytes newer = good;
  newer[5] = 3; // oldest reader version 3
  std::vector<Case> cases = {
    { "empty", {}, nullptr },
    { "bad magic", badMagic, "Invalid Nzq file!" },
    { "newer prefix", newer, "Cannot handle incompatible (newer) format!" },
    { "prefix only", Bytes(good.begin(), good.begin() + 64), nullptr },
    { "layer header cut", Bytes(good.begin(), good.begin() + 90), nullptr },
    { "half the file", Bytes(good.begin(), good.begin() + long(good.size() / 2)), "File too short!" },
    // The prefix's blob claims 2^31 - 1 bytes: skipping it passes the largest file position.
    { "huge prefix blob", { 'N', 'Z', 'Q', 0, 2, 0, 0, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0 }, "End of file!" },
  };
  for (auto& c : cases) {
    WriteFileBytes(path, c.bytes);
    LQuillonStream stream;
    EXPECT_FALSE(stream.Open(path.c_str())) << c.name;
    EXPECT_TRUE(stream.GetError().IsError()) << c.name;
    if (c.text) {
      EXPECT_STREQ(stream.GetError().GetErrorText().CStr(), c.text) << c.name;
    }
    EXPECT_FALSE(stream.IsOpen());
  }

  // Hand-made indexes (index at 42, right behind the headers).
  struct IndexCase {
    const char* name;
    Bytes index;
    std::int32_t indexPosition;
    bool opens;
  };
  const std::vector<IndexCase> indexCases = {
    { "reserved tag 9 is ignored", { 9, 5, 7, 0 }, 42, true },
    { "unknown tag 10", { 10, 0 }, 42, false },
    { "out-of-range slot dropped", { 2, 40, 0, 1, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0, 1, 0 }, 42, true },
    { "huge entry count", { 2, 0, 0, 255, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }, 42, false },
    { "huge user data", { 32, 0, 255, 0x7F, 0xFF, 0xFF, 0xFF, 'a' }, 42, false },
    { "negative audio length", { 1, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0 }, 42, false },
    { "index position past the end", { 0 }, 100000, false },
    { "negative index position", { 0 }, -5, false },
    { "index ends without end tag", { 32, 1, 2, 'h', 'i' }, 42, false },
  };
  for (const auto& c : indexCases) {
    WriteHandMadeFile(path, kPrefix, c.indexPosition, 0, 0, c.index);
    LQuillonStream stream;
    EXPECT_EQ(stream.Open(path.c_str()), c.opens) << c.name << ": " << stream.GetError().GetErrorText().CStr();
  }

  // A partial open of a file whose stored time range spans the whole int64 range.
  WriteHandMadeFile(path, kPrefix, 42, 0, 100000, { 2, 0, 0, 1, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0, 5, 0 }, 42,
                    INT64_MIN, INT64_MAX);
  {
    const Bytes bytes = FileBytes(path);
    LQuillonStream partial;
    std::int32_t needed = 0;
    ASSERT_TRUE(partial.OpenPartial(ToString(bytes), -1, &needed, false));
    EXPECT_EQ(partial.PlayableLimit(), 5);
    EXPECT_NEAR(partial.PlayableFraction(), 0.5f, 1e-3);
  }

  // An entry pointing outside the data reads nothing and does not crash.
  WriteHandMadeFile(path, kPrefix, 42, 0, 0, { 2, 0, 0, 1, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(path.c_str()));
  LDspImage image;
  EXPECT_FALSE(stream.ReadImage(0, 5, image));
}

TEST_F(QuillonStreamTest, OpenPartial)
{
  const std::string recorded = Path("rec.nzq");
  RecordShow(recorded, kShow, false);
  const Bytes bytes = FileBytes(recorded);

  LQuillonStream stream;
  std::int32_t needed = -1;
  EXPECT_FALSE(stream.OpenPartial(ToString(bytes), 100, &needed, true));
  EXPECT_EQ(needed, 256);
  EXPECT_FALSE(stream.GetError().IsError());

  // The index is at the end: half the bytes ask for the index end + 256.
  ASSERT_TRUE(stream.Open(recorded.c_str()));
  const std::int32_t indexEnd = stream.IndexEnd();
  stream.Close(false);
  EXPECT_FALSE(stream.OpenPartial(ToString(bytes), int(bytes.size() / 2), &needed, true));
  EXPECT_EQ(needed, indexEnd + 256);
  EXPECT_FALSE(stream.GetError().IsError());

  // Streamable: the bytes up to a little past the index play what has arrived.
  const std::string streamable = Path("stream.nzq");
  EXPECT_FALSE(LQuillonStream::MakeStreamable(nullptr, 0, 1, recorded.c_str(), streamable.c_str()).IsError());
  const Bytes sbytes = FileBytes(streamable);
  ASSERT_TRUE(stream.Open(streamable.c_str()));
  const std::int32_t sIndexEnd = stream.IndexEnd();
  const std::int64_t fullEnd = stream.EndTime();
  stream.Close(false);
  // 96 raw bytes of prefix and layer header, then the index and a few records.
  const int cut = 96 + sIndexEnd + 40;
  ASSERT_TRUE(stream.OpenPartial(ToString(sbytes), cut, &needed, false)) << stream.GetError().GetErrorText().CStr();
  EXPECT_GT(stream.AvailableLength(), 0);
  EXPECT_TRUE(stream.IsPartial());
  EXPECT_EQ(stream.EndTime(), fullEnd);
  const std::int64_t limit = stream.PlayableLimit();
  EXPECT_GT(limit, 0);
  LDspImage image;
  EXPECT_FALSE(stream.ReadImage(0, limit, image));
  ASSERT_TRUE(stream.OpenPartial(ToString(sbytes), cut, &needed, true));
  EXPECT_EQ(stream.EndTime(), stream.PlayableLimit());
  // The whole buffer is a complete file.
  ASSERT_TRUE(stream.OpenPartial(ToString(sbytes), -1, &needed, true));
  EXPECT_EQ(stream.AvailableLength(), 0);
  EXPECT_FLOAT_EQ(stream.PlayableFraction(), 1.0f);
}

TEST_F(QuillonStreamTest, StreamableOrder)
{
  const std::string path = Path("rec.nzq");
  RecordShow(path, kShow, false, "u");
  const Bytes before = FileBytes(path);

  const std::string other = Path("other.nzq");
  ASSERT_FALSE(LQuillonStream::MakeStreamable(nullptr, 0, 1, path.c_str(), other.c_str()).IsError());
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(TmpFileCount(), 0);

  LQuillonStream a, b;
  ASSERT_TRUE(a.Open(path.c_str()));
  ASSERT_TRUE(b.Open(other.c_str()));
  EXPECT_EQ(b.IndexPosition(), b.EndOfHeaders());
  EXPECT_EQ(b.DataStart(), b.IndexEnd());
  EXPECT_EQ(b.DataEnd() - b.DataStart(), a.DataEnd() - a.DataStart());
  EXPECT_EQ(b.UserData(0), XAString<char>("u"));
  LDspImage ia, ib;
  for (const auto& r : kShow) {
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(a.ReadImage(slot, r.time, ia), b.ReadImage(slot, r.time, ib));
      EXPECT_EQ(WordsOf(ia), WordsOf(ib));
    }
  }
  b.Close(false);

  // Already streamable: untouched.
  const Bytes streamed = FileBytes(other);
  ASSERT_FALSE(LQuillonStream::MakeStreamable(nullptr, 0, 1, other.c_str(), nullptr).IsError());
  EXPECT_EQ(FileBytes(other), streamed);

  // An empty data block with the index behind it is refused.
  WriteHandMadeFile(path, kPrefix, 42, 43, 43, { 0 }, 41);
  EXPECT_STREQ(LQuillonStream::MakeStreamable(nullptr, 0, 1, path.c_str(), nullptr).GetErrorText().CStr(),
               "passM: Invalid data in Nzq file!");
}

namespace {

// PCM of a 440 Hz tone between silent stretches, 16-bit mono at 8000 Hz.
class TonePcm : public LOggVorbisEncoderDataSrcInterface {
public:
  TonePcm(int silentFrames, int toneFrames, int tailFrames) : m_silent(silentFrames), m_tone(toneFrames), m_total(silentFrames + toneFrames + tailFrames) {}
  float GetProgress() override { return float(m_pos) / float(m_total); }
  int Read(void* buffer, int length) override
  {
    auto* out = static_cast<unsigned char*>(buffer);
    int n = 0;
    while (n + 2 <= length && m_pos < m_total) {
      const bool loud = m_pos >= m_silent && m_pos < m_silent + m_tone;
      const int v = loud ? int(20000 * std::sin(2 * std::numbers::pi * 440.0 * m_pos / 8000.0)) : 0;
      out[n] = std::uint8_t(v & 0xFF);
      out[n + 1] = std::uint8_t((v >> 8) & 0xFF);
      n += 2;
      ++m_pos;
    }
    return n;
  }

private:
  int m_silent, m_tone, m_total, m_pos { 0 };
};

void EncodeTone(const std::string& path, int silentFrames, int toneFrames, int tailFrames)
{
  LOggVorbisEncoder encoder;
  ASSERT_TRUE(encoder.Init(8000, 1, 16, 0.3f, false));
  LArchiveFile out(path.c_str(), int(LArchiveFileMode::Create), true);
  TonePcm pcm(silentFrames, toneFrames, tailFrames);
  ASSERT_TRUE(encoder.Encode(pcm, out, nullptr));
  ASSERT_TRUE(out.Close(false));
}

} // namespace

TEST_F(QuillonStreamTest, EmbeddedSoundChunksAndDataSource)
{
  const std::string path = Path("snd.nzq");
  Bytes sound(20000);
  for (std::size_t i = 0; i < sound.size(); ++i)
    sound[i] = std::uint8_t(i * 7 + 3);
  const std::string soundFile = Path("sound.ogg");
  WriteFileBytes(soundFile, sound);
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(path.c_str()));
    stream.SetWriting(false);
    ASSERT_TRUE(stream.ImportAudioFile(soundFile.c_str()));
    EXPECT_FALSE(stream.ImportAudioFile(soundFile.c_str())); // already holds sound
    ASSERT_EQ(stream.AudioList().GetSize(), 3);
    EXPECT_EQ(stream.AudioList()[2].time, 16384);
    ASSERT_TRUE(stream.Close(false));
  }
  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(path.c_str()));
  EXPECT_EQ(stream.AudioLength(), 20000);
  EXPECT_FALSE(stream.ImportAudioFile(soundFile.c_str())); // opened for reading
  std::vector<std::uint8_t> buffer(10000);
  EXPECT_EQ(stream.Read(buffer.data(), 1, 10000), 8192u);
  EXPECT_EQ(stream.Tell(), 8192);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 8192, sound.begin()));
  EXPECT_EQ(stream.Read(buffer.data(), 1, 10000), 8192u);
  EXPECT_EQ(stream.Read(buffer.data(), 1, 10000), 3616u);
  EXPECT_EQ(stream.Read(buffer.data(), 1, 10000), 0u);
  // Item size 4 at 8190: two bytes read, no whole item.
  ASSERT_EQ(stream.Seek(8190, 0), 0);
  EXPECT_EQ(stream.Read(buffer.data(), 4, 3), 0u);
  EXPECT_EQ(stream.Tell(), 8192);

  struct SeekCase {
    std::int64_t offset;
    int whence;
    int result;
    std::int64_t cursor;
  };
  for (const SeekCase& c : { SeekCase { 0, 2, 0, 20000 }, SeekCase { 1, 2, -1, 20000 }, SeekCase { -5, 0, -1, 0 },
                             SeekCase { 7, 3, -1, 0 }, SeekCase { 100, 0, 0, 100 }, SeekCase { -50, 1, 0, 50 } }) {
    EXPECT_EQ(stream.Seek(c.offset, c.whence), c.result);
    EXPECT_EQ(stream.Tell(), c.cursor);
  }

  // Extraction copies the sound byte for byte; without sound nothing is created.
  const std::string extracted = Path("out.ogg");
  EXPECT_FALSE(stream.ExtractAudio(extracted.c_str()).IsError());
  EXPECT_EQ(FileBytes(extracted), sound);
  EXPECT_TRUE(stream.ExtractAudio(Path("missing/dir/x.ogg").c_str()).IsError());

  const std::string silent = Path("silent.nzq");
  RecordShow(silent, kShow, false);
  EXPECT_STREQ(LQuillonStream::ExtractAudioFile(silent.c_str(), Path("none.ogg").c_str()).GetErrorText().CStr(),
               "No audio present in Nzq file");
  EXPECT_FALSE(fs::exists(Path("none.ogg")));
  EXPECT_TRUE(LQuillonStream::ExtractAudioFile(Path("nothere.nzq").c_str(), Path("none.ogg").c_str()).IsError());
  EXPECT_FALSE(fs::exists(Path("none.ogg")));
}

TEST_F(QuillonStreamTest, CompressReplacesSoundAndAdjustsTimes)
{
  // Sound: 2 s silent, 1 s tone, 2 s silent; it plays from the seed time (one hour).
  const std::string ogg = Path("tone.ogg");
  EncodeTone(ogg, 16000, 8000, 16000);
  const std::int64_t seed = LQuillonStream::kSeedTime;
  const std::vector<Recorded> show = {
    { 0, 0, seed + 2500000, 1 }, { 0, 0, seed + 2540000, 2 }, { 0, 0, seed + 2580000, 2 }, { 0, 0, seed + 2620000, 2 },
  };
  const std::string path = Path("show.nzq");
  RecordShow(path, show, false);

  const CError result = LQuillonStream::Compress(nullptr, path.c_str(), nullptr, true, 100, true, false, 20.0f, true,
                                                 ogg.c_str(), false, nullptr, 0, false, nullptr, nullptr, 0);
  ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
  EXPECT_EQ(TmpFileCount(), 0);
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    EXPECT_EQ(stream.AudioLength(), std::int32_t(FileBytes(ogg).size()));
    // Three equal images in a row keep only the first; the last entry (closing image) stays.
    EXPECT_EQ(stream.SlotList(0).GetSize(), 3);
    {
      // The stream is the decoder's data source; one decoder at a time shares its cursor.
      LOggVorbisStream decoder;
      ASSERT_TRUE(decoder.Reopen(&stream));
      EXPECT_EQ(decoder.GetRate(), 8000);
    }
    std::int64_t first = 0, last = 0, start = 0, end = 0;
    ASSERT_TRUE(stream.GetAudioTimeRange(&start, &end, &first, &last, 10));
    EXPECT_EQ(start, seed);
    EXPECT_NEAR(double(end - seed), 5000000.0, 100000.0);
    EXPECT_NEAR(double(first - seed), 2000000.0, 50000.0);
    EXPECT_NEAR(double(last - seed), 3000000.0, 50000.0);
    const std::string extracted = Path("x.ogg");
    EXPECT_FALSE(stream.ExtractAudio(extracted.c_str()).IsError());
    EXPECT_EQ(FileBytes(extracted), FileBytes(ogg));
  }

  // Images span 2.5..2.72 s, the audible sound 2..3 s, kept with 1 s margins.
  ASSERT_TRUE(LQuillonStream::AdjustFileTimes(path.c_str()));
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    EXPECT_NEAR(double(stream.StartTime() - seed), 1000000.0, 50000.0);
    EXPECT_NEAR(double(stream.EndTime() - seed), 4000000.0, 50000.0);
  }
  // Negative times keep what is stored.
  ASSERT_TRUE(LQuillonStream::WriteFileTimes(path.c_str(), 7, -1));
  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(path.c_str()));
  EXPECT_EQ(stream.StartTime(), 7);
  EXPECT_NEAR(double(stream.EndTime() - seed), 4000000.0, 50000.0);
}

namespace {

class AbortAt : public LQuillonCompressProgressInterface {
public:
  explicit AbortAt(int call) : m_call(call) {}
  bool OnCompressProgress(const char*, float fraction) override
  {
    m_last = fraction;
    return ++m_calls != m_call;
  }
  int m_call;
  int m_calls { 0 };
  float m_last { 0.0f };
};

} // namespace

TEST_F(QuillonStreamTest, FailedCompressionLeavesTheFileUntouched)
{
  const std::string path = Path("show.nzq");
  RecordShow(path, kShow, false);
  const Bytes before = FileBytes(path);

  // Missing sound file.
  CError result = LQuillonStream::Compress(nullptr, path.c_str(), nullptr, true, 100, false, false, 0, true,
                                           Path("nosound.ogg").c_str(), false, nullptr, 0, false, nullptr, nullptr, 0);
  EXPECT_EQ(std::string(result.GetErrorText().CStr()), "Error while creating '" + path + "'!");
  EXPECT_EQ(FileBytes(path), before);
  // Abort at the second report.
  AbortAt abort(2);
  result = LQuillonStream::CompressDefault(&abort, path.c_str(), nullptr, 100, true, false, 20.0f);
  EXPECT_STREQ(result.GetErrorText().CStr(), "Aborted by user!");
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(TmpFileCount(), 0);
  // A source that is not a show file.
  const std::string junk = Path("junk.nzq");
  WriteFileBytes(junk, { 1, 2, 3 });
  result = LQuillonStream::CompressDefault(nullptr, junk.c_str(), nullptr, 100, true, false, 20.0f);
  EXPECT_TRUE(result.IsError());
  EXPECT_EQ(FileBytes(junk), Bytes({ 1, 2, 3 }));

  // A full run reports fractions up to 1.
  AbortAt never(-1);
  result = LQuillonStream::CompressDefault(&never, path.c_str(), nullptr, 100, true, false, 20.0f);
  ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
  EXPECT_NEAR(never.m_last, 1.0f, 1e-4);
}

// The writability check creates nothing: a run that fails leaves under the destination's name
// what was there before, or nothing.
TEST_F(QuillonStreamTest, FailedCompressionLeavesNoFileUnderTheDestinationName)
{
  const std::string show = Path("show.nzq");
  RecordShow(show, kShow, false);
  const std::string junk = Path("junk.nzq");
  WriteFileBytes(junk, { 1, 2, 3 });
  const std::string old = Path("old.nzq");
  const Bytes oldBytes = { 'o', 'l', 'd' };
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    bool destinationExists;
    int abortAt; // -1: never
  };
  const Case cases[] = {
    { "missing source", Path("missing.nzq"), Path("new.nzq"), false, -1 },
    { "not a show file", junk, Path("new.nzq"), false, -1 },
    { "aborted by the user", show, Path("new.nzq"), false, 2 },
    { "missing source, old destination", Path("missing.nzq"), old, true, -1 },
    { "aborted, old destination", show, old, true, 3 },
    { "destination in a missing folder", show, Path("nofolder/new.nzq"), false, -1 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.destinationExists)
      WriteFileBytes(c.destination, oldBytes);
    AbortAt abort(c.abortAt);
    const CError result = LQuillonStream::CompressDefault(&abort, c.source.c_str(), c.destination.c_str(), 100, true,
                                                          false, 20.0f);
    EXPECT_TRUE(result.IsError());
    if (c.destinationExists)
      EXPECT_EQ(FileBytes(c.destination), oldBytes);
    else
      EXPECT_FALSE(fs::exists(c.destination));
    EXPECT_EQ(TmpFileCount(), 0);
    // No probe file is left beside the destination.
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "tmp" || name == "show.nzq" || name == "junk.nzq" || name == "old.nzq") << name;
    }
  }
}

// A pass killed at any moment leaves under the destination's name nothing, the old file or a
// complete new one.
TEST_F(QuillonStreamTest, KilledCompressionLeavesNothingTheOldOrTheNewFile)
{
  const std::string source = Path("source.nzq");
  std::vector<Recorded> images;
  for (int i = 0; i < 1500; ++i)
    images.push_back({ 0, i % 3, 1000000 + std::int64_t(i) * 10000, i % 200 });
  RecordShow(source, images, false);
  const std::string destination = Path("dest.nzq");
  const Bytes oldBytes = { 'o', 'l', 'd' };

  // Runs the pass in a child; kills it afterMs after it started the pass (never when negative).
  // The child's run time from its start line to its end, in milliseconds.
  auto runChild = [&](double afterMs, double* ranMs) {
    const std::string spec = "NZQ_COMPRESS_CHILD=" + source + "|" + destination;
    int out[2];
    if (pipe(out) != 0)
      return false;
    const pid_t pid = fork();
    if (pid < 0)
      return false;
    if (pid == 0) {
      dup2(out[1], 0);
      close(out[0]);
      close(out[1]);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      putenv(const_cast<char*>(spec.c_str()));
      // Environments are set up only when a test is to run: this one, which the child never reaches.
      execl("/proc/self/exe", "showfile_tests", "--gtest_filter=QuillonStreamTest.KilledCompressionLeavesNothingTheOldOrTheNewFile",
            static_cast<char*>(nullptr));
      _exit(3);
    }
    close(out[1]);
    char line[8] = {};
    const bool started = read(out[0], line, 3) == 3;
    close(out[0]);
    const auto start = std::chrono::steady_clock::now();
    if (started && afterMs >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(afterMs * 1000)));
      kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (ranMs)
      *ranMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return started && (afterMs >= 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  };

  double fullMs = 0;
  ASSERT_TRUE(runChild(-1, &fullMs));
  LQuillonStream complete;
  ASSERT_TRUE(complete.Open(destination.c_str())) << complete.GetError().GetErrorText().CStr();
  complete.Close(false);

  std::mt19937 random(11);
  std::uniform_real_distribution<double> moment(0.0, fullMs);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const bool hadOld = round % 2 == 0;
    if (hadOld)
      WriteFileBytes(destination, oldBytes);
    else
      fs::remove(destination);
    ASSERT_TRUE(runChild(moment(random), nullptr));
    if (!fs::exists(destination)) {
      EXPECT_FALSE(hadOld);
      continue;
    }
    const Bytes now = FileBytes(destination);
    if (hadOld && now == oldBytes)
      continue;
    LQuillonStream stream;
    EXPECT_TRUE(stream.Open(destination.c_str())) << stream.GetError().GetErrorText().CStr();
  }
}

TEST_F(QuillonStreamTest, FrameRateLimitAndUserData)
{
  // One slot, images 20 ms apart: a limit of 25 per second keeps every second one.
  std::vector<Recorded> show;
  for (int i = 0; i < 9; ++i)
    show.push_back({ 0, 0, 1000000 + 20000 * i, i + 1 });
  const std::string path = Path("fps.nzq");
  RecordShow(path, show, false, "old0");
  const XAString<char> userData[2] = { "", "new1" };
  const std::uint8_t marks[2] = { 1, 0 };
  const std::string dest = Path("dest.nzq");
  const CError result = LQuillonStream::Compress(nullptr, path.c_str(), dest.c_str(), false, 0, false, true, 25.0f,
                                                 false, nullptr, false, nullptr, 0, false, userData, marks, 2);
  ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(dest.c_str()));
  EXPECT_FALSE(stream.Codec().IsActive()); // raw source, compress cleared: raw images
  // 9 images and the closing one: kept 0, 2, 4, 6, 8 and the closing image.
  const LQuillonIndex& list = stream.SlotList(0);
  ASSERT_EQ(list.GetSize(), 6);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(list[i].time, 1000000 + 40000 * i);
  EXPECT_TRUE(stream.UserData(0).IsEmpty());
  EXPECT_EQ(stream.UserData(1), XAString<char>("new1"));
}

namespace {

// The file's prefix and its deciphered layer: what a compression pass writes, less the layer's
// per-file whitening value (the time the file was made).
Bytes PlainContent(const std::string& path)
{
  Bytes content = FileBytes(path);
  content.resize(std::min<std::size_t>(content.size(), LArchiveCrypt::kPrefixBytes));
  LArchiveFile file(path.c_str(), int(LArchiveFileMode::Read), true);
  LArchiveCrypt layer;
  if (!layer.Attach(&file, false))
    return {};
  const int size = layer.GetSize();
  Bytes plain(std::size_t(size), 0);
  if (layer.ReadRaw(plain.data(), size, size) != size)
    return {};
  content.insert(content.end(), plain.begin(), plain.end());
  return content;
}

} // namespace

// Images are read, decoded and coded in lanes side by side; the file must not depend on their
// number: one lane, several, and more lanes than a last batch has images. Three slots of two
// servers, runs of equal images for the duplicate removal, a source already compressed (pass 1
// decodes), and sound interleaved with the images.
TEST_F(QuillonStreamTest, CompressionPassWritesTheSameFileWithAnyNumberOfLanes)
{
  const std::string ogg = Path("tone.ogg");
  EncodeTone(ogg, 4000, 8000, 4000);
  const std::int64_t seed = LQuillonStream::kSeedTime;
  std::vector<Recorded> show;
  for (int k = 0; k < 23; ++k) {
    show.push_back({ 0, 0, seed + 40000 * k, k / 3 });
    show.push_back({ 0, 3, seed + 40000 * k + 10000, 50 + k });
    if (k % 2 == 0)
      show.push_back({ 1, 1, seed + 40000 * k + 20000, 100 + k % 7 });
  }
  const std::string source = Path("source.nzq");
  RecordShow(source, show, false);
  const std::string compressed = Path("compressed.nzq");
  ASSERT_FALSE(LQuillonStream::CompressDefault(nullptr, source.c_str(), compressed.c_str(), 100, false, false, 20.0f)
                 .IsError());

  for (const std::string& from : { source, compressed }) {
    Bytes reference;
    for (const int lanes : { 1, 3, 16 }) {
      LQuillonStream::SetPassLanes(lanes);
      const std::string out = Path(("out" + std::to_string(lanes) + ".nzq").c_str());
      const CError result = LQuillonStream::Compress(nullptr, from.c_str(), out.c_str(), true, 60, true, false, 20.0f,
                                                     true, ogg.c_str(), false, nullptr, 0, false, nullptr, nullptr, 0);
      ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
      const Bytes content = PlainContent(out);
      ASSERT_GT(content.size(), 1000u);
      if (lanes == 1)
        reference = content;
      else
        EXPECT_TRUE(content == reference) << from << ": " << lanes << " lanes";
    }
    LQuillonStream::SetPassLanes(0);
  }
  EXPECT_EQ(TmpFileCount(), 0);
}

namespace {

// An image of words moves and colour changes, different for every seed.
LDspImage MakeLargeImage(int seed, int moves)
{
  std::mt19937 rng { std::uint32_t(seed) };
  std::vector<std::uint32_t> words = Cat({ TimeWord(0), Header(0x0F0000, seed % 4, seed % 16) });
  for (int i = 0; i < moves; ++i) {
    const int x = int(rng() % 60000) - 30000;
    const int y = int(rng() % 60000) - 30000;
    const std::vector<std::uint32_t> move =
      i % 9 == 0 ? MoveColour(x, y, rng() & 0xFFFFFF, int(rng() % 8), i % 18 == 0) : Move(x, y);
    words.insert(words.end(), move.begin(), move.end());
  }
  LDspImage image;
  SetWords(image, words);
  return image;
}

// Slot s's images, for reading by time: slot s starts at s × 7 ms, then one image every
// (20 + s) ms; every fifth is empty.
void RecordSlotsShow(const std::string& path, int slots, int perSlot)
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetWriting(false);
  stream.Lock().Lock();
  for (int k = 0; k < perSlot; ++k) {
    for (int s = 0; s < slots; ++s) {
      const std::int64_t time = LQuillonStream::kSeedTime + s * 7000 + std::int64_t(k) * (20000 + 1000 * s);
      if (k % 5 == 4) {
        ASSERT_TRUE(stream.RecordImageAt(s, 0, time, nullptr, 0, 0));
      } else {
        const LDspImage image = MakeLargeImage(s * 1000 + k, 300 + 97 * ((s + k) % 11));
        ASSERT_TRUE(stream.RecordImageAt(s, 0, time, &image, 0, 0));
      }
    }
  }
  stream.Lock().Unlock();
  ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
}

// What a frame of the player shows, read one slot after another with ReadImage: each slot's
// words, or nothing; and the stream's error text afterwards.
struct Frame {
  std::vector<std::vector<std::uint32_t>> slots;
  std::vector<bool> present;
  std::string error;
  bool operator==(const Frame&) const = default;
};

Frame FrameByReadImage(LQuillonStream& stream, std::int64_t time, int slots)
{
  Frame frame;
  LDspImage image;
  for (int s = 0; s < slots; ++s) {
    const bool read = stream.ReadImage(s, time, image);
    frame.present.push_back(read);
    frame.slots.push_back(read ? WordsOf(image) : std::vector<std::uint32_t>());
  }
  frame.error = stream.GetError().GetErrorText().CStr();
  return frame;
}

Frame FrameByTick(LQuillonStream& stream, std::int64_t time, int slots)
{
  Frame frame;
  const bool ok = stream.ReadTickImages(time, slots);
  for (int s = 0; s < slots; ++s) {
    const LDspImage* image = stream.TickImage(s);
    frame.present.push_back(image != nullptr);
    frame.slots.push_back(image ? WordsOf(*image) : std::vector<std::uint32_t>());
  }
  frame.error = stream.GetError().GetErrorText().CStr();
  EXPECT_EQ(ok, frame.error.empty());
  return frame;
}

} // namespace

// A frame's images read side by side on the pool, keeping the slots whose record did not
// change, are the images ReadImage gives one slot after another: from the recorded (raw) and
// the compressed file, from a file and from memory, on one lane and on many, for times going
// forward, standing still, jumping back, before some slots begin and past the end.
TEST_F(QuillonStreamTest, TickImagesAreThoseOfReadImageOnAnyNumberOfLanes)
{
  constexpr int kSlots = 12;
  const std::string raw = Path("raw.nzq");
  RecordSlotsShow(raw, kSlots, 12);
  const std::string compressed = Path("compressed.nzq");
  ASSERT_FALSE(LQuillonStream::CompressDefault(nullptr, raw.c_str(), compressed.c_str(), 100, false, false, 20.0f)
                 .IsError());
  std::vector<std::int64_t> times;
  for (std::int64_t t = -5000; t < 450000; t += 6000)
    times.push_back(LQuillonStream::kSeedTime + t);
  times.push_back(times[10]);
  times.push_back(times[3]);
  times.push_back(times[3]);
  times.push_back(times[40]);

  for (const std::string& path : { raw, compressed }) {
    for (const bool memory : { false, true }) {
      for (const int lanes : { 1, 0, 3 }) {
        SCOPED_TRACE(path + (memory ? " from memory, " : ", ") + std::to_string(lanes) + " lanes");
        LQuillonStream::SetTickLanes(lanes);
        LQuillonStream reference;
        ASSERT_TRUE(reference.Open(path.c_str()));
        LQuillonStream stream;
        std::int32_t needed = 0;
        ASSERT_TRUE(memory ? stream.OpenPartial(ToString(FileBytes(path)), -1, &needed, true)
                           : stream.Open(path.c_str()));
        // More slots than the file has: those have no image.
        for (const std::int64_t t : times)
          ASSERT_TRUE(FrameByTick(stream, t, kSlots + 1) == FrameByReadImage(reference, t, kSlots + 1))
            << "at " << t - LQuillonStream::kSeedTime;
      }
    }
  }
  LQuillonStream::SetTickLanes(0);
}

// A record whose word count runs past the end of the file: the frame fails as ReadImage one
// slot after another does, the slots before it keep their images, none from it on has one, and
// the stream's error is that slot's, whichever lane met it.
TEST_F(QuillonStreamTest, TickImagesFailAtTheSlotReadImageFailsAt)
{
  constexpr int kSlots = 10;
  const std::string damaged = Path("damaged.nzq");
  RecordSlotsShow(damaged, kSlots, 4);
  const std::int64_t time = LQuillonStream::kSeedTime + 70000;
  std::int32_t position = 0;
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Open(damaged.c_str()));
    position = stream.SlotList(6).FindByTime(time)->position;
  }
  const Bytes content = PlainContent(damaged);
  {
    LArchiveFile file(damaged.c_str(), int(LArchiveFileMode::Create), true);
    file.WriteRaw(content.data(), LArchiveCrypt::kPrefixBytes);
    file.Flush();
    LArchiveCrypt layer;
    ASSERT_TRUE(layer.Attach(&file, false));
    layer.WriteRaw(content.data() + LArchiveCrypt::kPrefixBytes, int(content.size()) - LArchiveCrypt::kPrefixBytes);
    layer.Seek(position);
    layer.WriteCount(int(LQuillonStream::RecordTag::RawImage));
    layer.WriteCount(0x7FFFFFF0);
    ASSERT_TRUE(layer.Close(false));
  }

  Frame expected;
  {
    LQuillonStream reference;
    ASSERT_TRUE(reference.Open(damaged.c_str()));
    expected = FrameByReadImage(reference, time, kSlots);
  }
  ASSERT_FALSE(expected.error.empty()) << "the damaged record must fail";
  ASSERT_TRUE(expected.present[5]);
  ASSERT_FALSE(expected.present[6]);
  for (const int lanes : { 1, 0, 2 }) {
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    LQuillonStream::SetTickLanes(lanes);
    LQuillonStream stream;
    ASSERT_TRUE(stream.Open(damaged.c_str()));
    EXPECT_TRUE(FrameByTick(stream, time, kSlots) == expected);
    // And so it stays: the stream holds the error.
    const Frame after = FrameByTick(stream, time - 20000, kSlots);
    EXPECT_EQ(std::count(after.present.begin(), after.present.end(), true), 0);
  }
  LQuillonStream::SetTickLanes(0);
}
