#include "system/archive/LArchiveCrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "system/archive/BlockCipher.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/Crc32.h"
#include "tests/system/archive/ReferenceCipher.h"

using StringArchive = LArchiveXString<XAString<char>>;

namespace {

std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }
std::string ErrorText(const LArchiveBase& a) { return Str(a.GetErrorText()); }

// A string archive that keeps its content when closed: the layer closes its raw archive, and
// the test wants to look at the raw bytes afterwards.
class CapturingArchive : public StringArchive {
public:
  bool Close(bool force) override
  {
    if (!m_closed) {
      m_captured = Str(GetString());
      m_closed = true;
    }
    return StringArchive::Close(force);
  }
  // Opens for writing over existing raw bytes, standing at offset 0 (a file opened in mode 1).
  void OpenOver(const std::string& bytes)
  {
    OpenWrite(0);
    if (!bytes.empty())
      WriteRaw(bytes.data(), int(bytes.size()));
    Seek(0);
    m_closed = false;
  }
  const std::string& Captured() const { return m_captured; }

private:
  std::string m_captured;
  bool m_closed { false };
};

// A raw archive that accepts only so many bytes, then fails like a full disk.
class FullDiskArchive : public StringArchive {
public:
  explicit FullDiskArchive(int budget) : StringArchive(0), m_budget(budget) {}
  int UnbufferedWriteRaw(const void* source, int length) override
  {
    if (length > m_budget) {
      Error().SetError("UnbufferedWriteRaw: Disk full!");
      return 0;
    }
    m_budget -= length;
    return StringArchive::UnbufferedWriteRaw(source, length);
  }

private:
  int m_budget;
};

// A layer read from raw bytes. The raw archive is declared first, so that it outlives the
// layer, which closes it.
struct LayerReader {
  explicit LayerReader(const std::string& bytes)
  {
    raw.OpenReadBuffer(bytes.data(), int(bytes.size()), true);
    attached = crypt.Attach(&raw, false);
  }
  StringArchive raw;
  LArchiveCrypt crypt;
  bool attached { false };
};

// 2023-11-14 22:13:20.123 UTC.
constexpr std::int64_t kWallUs = 1700000000123000;
constexpr std::uint64_t kWallFileTime = (1700000000ull + 11644473600ull) * 10000000ull + 123 * 10000ull;

std::string Pattern(std::size_t n, int seed)
{
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = char((i * 131 + std::size_t(seed) * 17 + 5) & 0xFF);
  return s;
}

class LArchiveCryptTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    clock_set_virtual(clock_now_us());
    clock_set_virtual_wall_us(kWallUs);
  }
  void TearDown() override { clock_set_real(); }

  // Writes data into a new layer over the given raw bytes; returns the raw bytes after Close.
  std::string NewLayer(const std::string& data, const std::string& rawBefore = {})
  {
    CapturingArchive raw;
    raw.OpenOver(rawBefore);
    LArchiveCrypt crypt;
    EXPECT_TRUE(crypt.Attach(&raw, false));
    if (!data.empty())
      crypt.WriteRaw(data.data(), int(data.size()));
    EXPECT_TRUE(crypt.Close(false)) << ErrorText(crypt);
    return raw.Captured();
  }

  ReferenceCipher m_ref;
};

} // namespace

TEST_F(LArchiveCryptTest, EmptyLayerIsPrefixAndHeader)
{
  const std::string raw = NewLayer({});
  ASSERT_EQ(raw.size(), 96u);
  EXPECT_EQ(raw.substr(0, 64), std::string(64, '\0'));
  // The first header block enciphers F: the FILETIME of the wall clock.
  EXPECT_EQ(m_ref.FileValueOf(raw), kWallFileTime);
  const std::string h = m_ref.Header(raw);
  EXPECT_EQ(ReferenceCipher::Get(h, 8, 8), 0u);  // length
  EXPECT_EQ(ReferenceCipher::Get(h, 16, 4), 0u); // version
  EXPECT_EQ(ReferenceCipher::Get(h, 20, 4), 0u); // oldest compatible
  EXPECT_EQ(ReferenceCipher::Get(h, 28, 4), crc32_calc(h.data(), 28));
}

TEST_F(LArchiveCryptTest, TenBytesTakeOneHeaderAndTwoBlocks)
{
  const std::string raw = NewLayer("0123456789");
  ASSERT_EQ(raw.size(), 112u);
  const std::uint64_t f = m_ref.FileValueOf(raw);
  EXPECT_EQ(ReferenceCipher::Get(m_ref.Header(raw), 8, 8), 10u);
  EXPECT_EQ(m_ref.DecipherAt(raw, 96, f), "01234567");
  EXPECT_EQ(m_ref.DecipherAt(raw, 104, f), std::string("89") + std::string(6, '\0'));

  LayerReader reader(raw);
  LArchiveCrypt& crypt = reader.crypt;
  ASSERT_TRUE(reader.attached) << ErrorText(crypt);
  EXPECT_EQ(crypt.GetSize(), 10);
  EXPECT_EQ(crypt.FileValue(), kWallFileTime);
  char buffer[17] = {};
  // Up to the end of the last block reads succeed; the 17th byte is past it.
  EXPECT_EQ(crypt.ReadRaw(buffer, 16, 16), 16);
  EXPECT_EQ(std::string(buffer, 16), std::string("0123456789") + std::string(6, '\0'));
  EXPECT_FALSE(crypt.IsError());
  EXPECT_EQ(crypt.ReadUInt8(), 0);
  EXPECT_EQ(ErrorText(crypt), "End of file!");
}

TEST_F(LArchiveCryptTest, KeepsTheOuterPrefixAndStartsAfterIt)
{
  // The show-file stream writes its prefix first; it may still sit in the raw write buffer.
  const std::string prefix = Pattern(64, 1);
  CapturingArchive raw;
  raw.OpenWrite(0);
  raw.WriteRaw(prefix.data(), 64);
  LArchiveCrypt crypt;
  ASSERT_TRUE(crypt.Attach(&raw, false));
  crypt.WriteInt32(0x01020304);
  ASSERT_TRUE(crypt.Close(false));
  const std::string& out = raw.Captured();
  ASSERT_EQ(out.size(), 104u);
  EXPECT_EQ(out.substr(0, 64), prefix);
  EXPECT_EQ(m_ref.DecipherAt(out, 96, m_ref.FileValueOf(out)), std::string("\x01\x02\x03\x04", 4) + std::string(4, '\0'));
}

TEST_F(LArchiveCryptTest, LayersStartedAtDifferentTimesDifferInEveryBlock)
{
  const std::string data = Pattern(40, 2);
  const std::string a = NewLayer(data);
  clock_advance_us(1000); // one millisecond later
  const std::string b = NewLayer(data);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(m_ref.FileValueOf(b) - m_ref.FileValueOf(a), 10000u);
  for (std::size_t off = 64; off < a.size(); off += 8)
    EXPECT_NE(a.substr(off, 8), b.substr(off, 8)) << "block at " << off;
}

TEST_F(LArchiveCryptTest, HeaderChecksAndTheirTexts)
{
  const std::string good = NewLayer(Pattern(24, 3));
  struct Case {
    const char* name;
    std::int32_t version;
    std::int32_t oldest;
    std::uint32_t crcDelta;
    const char* text;
  };
  const Case cases[] = {
    { "wrong CRC", 0, 0, 1, "Invalid format!" },
    { "newer", 0, 1, 0, "Cannot handle incompatible (newer) format!" },
    { "older", -1, 0, 0, "Cannot handle incompatible (older) format!" },
    { "newer wins over older", -1, 1, 0, "Cannot handle incompatible (newer) format!" },
    { "newer version, still readable", 5, 0, 0, nullptr },
  };
  for (const Case& c : cases) {
    std::string raw = good;
    m_ref.WriteHeader(raw, 24, c.version, c.oldest, c.crcDelta);
    LayerReader reader(raw);
    StringArchive& in = reader.raw;
    LArchiveCrypt& crypt = reader.crypt;
    const bool ok = reader.attached;
    if (c.text) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(ErrorText(crypt), c.text) << c.name;
      // A failed attach leaves the layer detached and the raw archive closed.
      EXPECT_EQ(crypt.ReadUInt8(), 0);
      EXPECT_EQ(in.GetSize(), 0) << c.name;
    } else {
      EXPECT_TRUE(ok) << c.name;
      EXPECT_EQ(Str(crypt.ReadAll()), Pattern(24, 3));
    }
  }
  // A corrupted first block (F) breaks the CRC too.
  std::string raw = good;
  raw[64] = char(raw[64] ^ 0x40);
  LayerReader reader(raw);
  EXPECT_FALSE(reader.attached);
  EXPECT_EQ(ErrorText(reader.crypt), "Invalid format!");
}

TEST_F(LArchiveCryptTest, WritingOverAnInvalidLayerStartsANewOne)
{
  std::string old = NewLayer(Pattern(50, 4));
  old[70] = char(old[70] ^ 1); // the header no longer deciphers
  clock_advance_us(5000);
  CapturingArchive raw;
  raw.OpenOver(old);
  LArchiveCrypt crypt;
  ASSERT_TRUE(crypt.Attach(&raw, true)) << ErrorText(crypt);
  EXPECT_FALSE(crypt.IsError());
  EXPECT_EQ(crypt.Tell(), 0);
  EXPECT_EQ(crypt.GetSize(), 0);
  EXPECT_EQ(crypt.FileValue(), kWallFileTime + 50000);
  crypt.WriteRaw("abc", 3);
  ASSERT_TRUE(crypt.Close(false));
  // The old raw bytes beyond the new data stay; the new layer reads back alone.
  EXPECT_EQ(raw.Captured().size(), old.size());
  LayerReader reader(raw.Captured());
  ASSERT_TRUE(reader.attached);
  EXPECT_EQ(Str(reader.crypt.ReadAll()), "abc");
}

TEST_F(LArchiveCryptTest, LengthIsClampedToTheBlocksPresent)
{
  const std::string base = NewLayer(Pattern(200, 5)).substr(0, 200);
  struct Case {
    std::int64_t claimed;
    int expected;
  };
  const Case cases[] = { { 1000, 104 }, { 104, 104 }, { 50, 50 }, { -5, 0 }, { std::int64_t(1) << 40, 104 } };
  for (const Case& c : cases) {
    std::string raw = base;
    m_ref.WriteHeader(raw, c.claimed, 0, 0);
    LayerReader reader(raw);
    LArchiveCrypt& crypt = reader.crypt;
    ASSERT_TRUE(reader.attached) << c.claimed;
    EXPECT_EQ(crypt.GetSize(), c.expected) << c.claimed;
    EXPECT_EQ(Str(crypt.ReadAll()), Pattern(200, 5).substr(0, std::size_t(c.expected))) << c.claimed;
    EXPECT_FALSE(crypt.IsError()) << c.claimed;
  }
}

TEST_F(LArchiveCryptTest, AppendContinuesAtTheEndOverwriteKeepsTheNeighbours)
{
  const std::string data = Pattern(20, 6);
  const std::string raw = NewLayer(data);
  {
    CapturingArchive out;
    out.OpenOver(raw);
    LArchiveCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&out, true));
    EXPECT_EQ(crypt.Tell(), 20);
    EXPECT_EQ(crypt.FileValue(), kWallFileTime); // the existing layer is kept
    crypt.WriteRaw("XY", 2);
    ASSERT_TRUE(crypt.Close(false));
    LayerReader reader(out.Captured());
    ASSERT_TRUE(reader.attached);
    EXPECT_EQ(Str(reader.crypt.ReadAll()), data + "XY");
  }
  {
    CapturingArchive out;
    out.OpenOver(raw);
    LArchiveCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&out, false));
    EXPECT_EQ(crypt.Tell(), 0);
    EXPECT_EQ(crypt.Seek(5), 5);
    crypt.WriteRaw("abcd", 4);
    ASSERT_TRUE(crypt.Close(false));
    std::string expected = data;
    expected.replace(5, 4, "abcd");
    LayerReader reader(out.Captured());
    ASSERT_TRUE(reader.attached);
    EXPECT_EQ(reader.crypt.GetSize(), 20);
    EXPECT_EQ(Str(reader.crypt.ReadAll()), expected);
  }
}

TEST_F(LArchiveCryptTest, SkipStopsAtTheLength)
{
  struct Case {
    int length;
    int skipped;
    bool endOfFile;
  };
  const Case cases[] = { { 40, 40, true }, { 100, 50, false } };
  for (const Case& c : cases) {
    const std::string raw = NewLayer(Pattern(std::size_t(c.length), 7));
    LayerReader reader(raw);
    LArchiveCrypt& crypt = reader.crypt;
    ASSERT_TRUE(reader.attached);
    EXPECT_EQ(crypt.UnbufferedSkipRaw(50, 50), c.skipped);
    EXPECT_EQ(crypt.IsError(), c.endOfFile);
    if (c.endOfFile)
      EXPECT_EQ(ErrorText(crypt), "End of file!");
    else
      EXPECT_EQ(crypt.ReadUInt8(), static_cast<unsigned char>(Pattern(100, 7)[50]));
  }
}

TEST_F(LArchiveCryptTest, UnusableRawArchivesAreRefused)
{
  LArchiveCrypt crypt;
  EXPECT_FALSE(crypt.Attach(nullptr, false));
  EXPECT_EQ(ErrorText(crypt), "RawArchive not valid!");

  // Too short to hold a header.
  StringArchive shortRaw(XAString<char>(std::string(90, 'x').c_str()), -1);
  EXPECT_FALSE(crypt.Attach(&shortRaw, false));
  EXPECT_EQ(ErrorText(crypt), "End of file!");

  // A closed archive has no buffers: nothing can be written through it.
  StringArchive closed;
  EXPECT_FALSE(crypt.Attach(&closed, false));
  EXPECT_TRUE(crypt.IsError());

  // A raw archive that already holds an error.
  StringArchive failed(XAString<char>(std::string(200, 'x').c_str()), -1);
  failed.Seek(-1);
  EXPECT_FALSE(crypt.Attach(&failed, false));
  EXPECT_EQ(ErrorText(crypt), "LArchiveXString::Invalid seek position!");
}

// Small writes fail in the block buffer's raw write; large ones in a raw write that runs on a
// worker while the next piece is enciphered, and the failure still reaches the layer.
TEST_F(LArchiveCryptTest, RawWriteFailuresReachTheLayer)
{
  struct Case {
    int budget;
    int length;
  };
  for (const Case c : { Case { 2000, 5000 }, Case { 300000, 1000000 }, Case { 600000, 700000 } }) {
    SCOPED_TRACE(c.length);
    FullDiskArchive raw(c.budget);
    LArchiveCrypt crypt;
    ASSERT_TRUE(crypt.Attach(&raw, false));
    const std::string data = Pattern(c.length, 8);
    crypt.WriteRaw(data.data(), int(data.size()));
    EXPECT_FALSE(crypt.Close(false));
    EXPECT_EQ(ErrorText(crypt), "UnbufferedWriteRaw: Disk full!");
  }
}

TEST_F(LArchiveCryptTest, WritesOutsideTheDataAreSafe)
{
  // Past the length, at a position inside a block that was never written: the gap reads as zeros.
  CapturingArchive raw;
  raw.OpenOver({});
  LArchiveCrypt crypt;
  ASSERT_TRUE(crypt.Attach(&raw, false));
  crypt.WriteRaw("abc", 3);
  EXPECT_EQ(crypt.Seek(21), 21);
  crypt.WriteRaw("xyz", 3);
  EXPECT_EQ(crypt.GetSize(), 24);
  // Before the start: refused, the header stays intact.
  crypt.Seek(-8);
  EXPECT_EQ(crypt.WriteRaw("bad!bad!", 8), 8); // taken by the write buffer...
  crypt.Flush();                                // ...and refused when it reaches the layer
  EXPECT_TRUE(crypt.IsError());
  crypt.Close(false);
  LayerReader reader(raw.Captured());
  ASSERT_TRUE(reader.attached) << ErrorText(reader.crypt);
  EXPECT_EQ(Str(reader.crypt.ReadAll()), std::string("abc") + std::string(18, '\0') + "xyz");

  // Reads before the start end with "End of file!".
  reader.crypt.Seek(-4);
  EXPECT_EQ(reader.crypt.ReadUInt8(), 0);
  EXPECT_EQ(ErrorText(reader.crypt), "End of file!");
}

// Random sessions of writes, seeks, overwrites and appends, each followed by a full read-back,
// against a plain string that models the plaintext.
TEST_F(LArchiveCryptTest, RandomSessionsMatchAPlainModel)
{
  constexpr int kSeeds = 4;
  constexpr int kSessions = 120;
  constexpr std::size_t kMaxModel = 12000;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 rng { std::uint32_t(seed) };
    auto below = [&](int n) { return int(rng() % std::uint32_t(n)); };
    const std::string prefix = Pattern(64, 100 + seed);
    std::string rawBytes = prefix; // the show-file stream's prefix, before any layer
    std::string model;
    std::uint64_t fileValue = 0;
    for (int session = 0; session < kSessions; ++session) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " session " + std::to_string(session));
      const bool append = below(2) == 0;
      CapturingArchive raw;
      raw.OpenOver(rawBytes);
      LArchiveCrypt crypt;
      ASSERT_TRUE(crypt.Attach(&raw, append)) << ErrorText(crypt);
      if (session == 0)
        fileValue = crypt.FileValue();
      ASSERT_EQ(crypt.FileValue(), fileValue);
      std::size_t pos = append ? model.size() : 0;
      ASSERT_EQ(crypt.Tell(), int(pos));
      const int ops = 1 + below(6);
      for (int op = 0; op < ops; ++op) {
        const int kind = below(10);
        if (kind < 6) {
          // A write: a short run, typed values, or a long block past the buffers.
          const int n = kind < 3 ? 1 + below(20) : (kind < 5 ? 1 + below(300) : 1 + below(2500));
          if (pos + std::size_t(n) > kMaxModel)
            continue;
          const std::string bytes = Pattern(std::size_t(n), below(1000));
          if (kind == 0 && n >= 4) {
            crypt.WriteInt32(std::int32_t(ReferenceCipher::Get(bytes, 0, 4)));
            crypt.WriteRaw(bytes.data() + 4, n - 4);
          } else {
            crypt.WriteRaw(bytes.data(), n);
          }
          if (pos > model.size())
            model.resize(pos, '\0');
          model.replace(pos, std::min(std::size_t(n), model.size() - pos), bytes);
          pos += std::size_t(n);
        } else if (kind < 9) {
          // A seek anywhere in the data, sometimes a little past its end.
          pos = std::size_t(below(int(model.size()) + (kind == 8 ? 20 : 1)));
          ASSERT_EQ(crypt.Seek(int(pos)), int(pos));
        } else {
          ASSERT_EQ(crypt.GetSize(), int(model.size())); // a seek past the end alone does not extend
        }
        ASSERT_EQ(crypt.Tell(), int(pos));
        ASSERT_FALSE(crypt.IsError()) << ErrorText(crypt);
      }
      ASSERT_TRUE(crypt.Close(false)) << ErrorText(crypt);
      rawBytes = raw.Captured();
      ASSERT_EQ(rawBytes.substr(0, 64), prefix);
      if (model.empty())
        ASSERT_EQ(rawBytes.size(), 96u);
      else
        ASSERT_EQ(rawBytes.size(), 96 + (model.size() + 7) / 8 * 8);

      // Read back: everything at once, then random seeks and reads.
      LayerReader reader(rawBytes);
      ASSERT_TRUE(reader.attached) << ErrorText(reader.crypt);
      ASSERT_EQ(reader.crypt.GetSize(), int(model.size()));
      ASSERT_EQ(Str(reader.crypt.ReadAll()), model);
      for (int r = 0; r < 4 && !model.empty(); ++r) {
        const int at = below(int(model.size()));
        const int n = 1 + below(1500);
        reader.crypt.Seek(at);
        std::string got(std::size_t(n), '\0');
        // Whole blocks are deciphered: the zero padding of the last block is readable too.
        const std::size_t readable = (model.size() + 7) / 8 * 8 - std::size_t(at);
        const int want = int(std::min<std::size_t>(std::size_t(n), readable));
        const int read = reader.crypt.ReadRaw(got.data(), want, n);
        ASSERT_EQ(read, want);
        std::string expected = model.substr(std::size_t(at), std::size_t(read));
        expected.resize(std::size_t(read), '\0');
        ASSERT_EQ(got.substr(0, std::size_t(read)), expected);
        ASSERT_FALSE(reader.crypt.IsError()) << ErrorText(reader.crypt);
      }
    }
  }
}

// Reading deciphers ahead as reading goes on in order, keeps what it deciphered for seeks nearby,
// and large reads decipher whole blocks in the caller's memory: runs of reads of every size,
// typed values and short seeks back and forth among them, from random places to the end, give
// the data as written.
TEST_F(LArchiveCryptTest, ReadsOfEverySizeGiveTheData)
{
  const std::string data = Pattern(150001, 77);
  LayerReader reader(NewLayer(data));
  ASSERT_TRUE(reader.attached) << ErrorText(reader.crypt);
  std::mt19937 rng(5);
  for (int run = 0; run < 12; ++run) {
    int at = run == 0 ? 0 : int(rng() % data.size());
    ASSERT_EQ(reader.crypt.Seek(at), at);
    while (at < int(data.size())) {
      const int kind = int(rng() % 5);
      const int limit = int(data.size()) - at;
      if (kind == 4) {
        // Back or ahead by up to a few KiB, as a reader going from record to record does.
        at = std::clamp(at + int(rng() % 12001) - 6000, 0, int(data.size()) - 1);
        ASSERT_EQ(reader.crypt.Seek(at), at);
        continue;
      }
      if (kind == 0 && limit >= 4) {
        const std::uint32_t expected = std::uint32_t(ReferenceCipher::Get(data.substr(std::size_t(at), 4), 0, 4));
        ASSERT_EQ(std::uint32_t(reader.crypt.ReadInt32()), expected) << at;
        at += 4;
        continue;
      }
      const int n = std::min(limit, kind == 1 ? 1 + int(rng() % 40) : kind == 2 ? 1 + int(rng() % 1500) : 1 + int(rng() % 9000));
      std::string got(std::size_t(n), '\0');
      ASSERT_EQ(reader.crypt.ReadRaw(got.data(), n, n), n);
      ASSERT_EQ(got, data.substr(std::size_t(at), std::size_t(n))) << "run " << run << " at " << at;
      at += n;
    }
    ASSERT_FALSE(reader.crypt.IsError()) << ErrorText(reader.crypt);
  }
}

// Large writes encipher their whole blocks in parts on several threads, and large reads
// decipher them so: the raw bytes are those of the same data written a little at a time, for
// writes that start and end off the block boundaries, write over data in the middle, and cut
// the parts at odd places; reading back in large and small pieces gives the data.
TEST_F(LArchiveCryptTest, LargeWritesAndReadsMatchSmallOnes)
{
  struct Write {
    int at;     // -1: at the end
    int length;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
  };
  const std::vector<Case> cases = {
    { "aligned, a whole number of parts", { { -1, 262144 }, { -1, 262144 } } },
    { "odd start and odd length", { { -1, 5 }, { -1, 300001 }, { -1, 3 } } },
    { "more than the bulk buffer at once", { { -1, 7 }, { -1, 700003 } } },
    { "just at the thresholds", { { -1, 65536 }, { -1, 1 }, { -1, 131072 }, { -1, 131071 } } },
    { "over the middle, ends inside blocks", { { -1, 400000 }, { 1003, 200005 }, { 131069, 65541 } } },
    { "past the end from the middle", { { -1, 70000 }, { 33, 250000 } } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same writes twice: as they are, and cut into pieces of at most 1000 bytes, which
    // always go through the block buffer on this thread.
    std::string model;
    std::string raws[2];
    for (int cut = 0; cut < 2; ++cut) {
      CapturingArchive raw;
      raw.OpenOver({});
      LArchiveCrypt crypt;
      ASSERT_TRUE(crypt.Attach(&raw, false));
      model.clear();
      int seed = 0;
      for (const Write& w : c.writes) {
        const int at = w.at < 0 ? int(model.size()) : w.at;
        // Not periodic, so that a part taken from the wrong place shows.
        std::mt19937 rng(std::uint32_t(++seed));
        std::string bytes(std::size_t(w.length), '\0');
        for (char& b : bytes)
          b = char(rng() & 0xFF);
        ASSERT_EQ(crypt.Seek(at), at);
        if (cut == 0) {
          ASSERT_EQ(crypt.WriteRaw(bytes.data(), w.length), w.length);
        } else {
          for (int done = 0; done < w.length;) {
            const int n = std::min(1000, w.length - done);
            ASSERT_EQ(crypt.WriteRaw(bytes.data() + done, n), n);
            done += n;
          }
        }
        if (std::size_t(at) + bytes.size() > model.size())
          model.resize(std::size_t(at) + bytes.size());
        model.replace(std::size_t(at), bytes.size(), bytes);
      }
      ASSERT_TRUE(crypt.Close(false)) << ErrorText(crypt);
      raws[cut] = raw.Captured();
    }
    ASSERT_EQ(raws[0].size(), raws[1].size());
    EXPECT_TRUE(raws[0] == raws[1]);

    LayerReader reader(raws[0]);
    ASSERT_TRUE(reader.attached) << ErrorText(reader.crypt);
    ASSERT_EQ(reader.crypt.GetSize(), int(model.size()));
    std::string all(model.size(), '\0');
    ASSERT_EQ(reader.crypt.ReadRaw(all.data(), int(all.size()), int(all.size())), int(all.size()));
    EXPECT_TRUE(all == model);
    // A large read that starts off a block boundary, and one that starts on one inside.
    for (const int at : { 3, 131072 }) {
      const int n = int(model.size()) - at;
      std::string part(std::size_t(n), '\0');
      reader.crypt.Seek(at);
      ASSERT_EQ(reader.crypt.ReadRaw(part.data(), n, n), n);
      EXPECT_TRUE(part == model.substr(std::size_t(at))) << at;
    }
    ASSERT_FALSE(reader.crypt.IsError()) << ErrorText(reader.crypt);
  }
}
