#include "showfile/LDspImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "ShowfileTestUtil.h"
#include "showfile/LBitLArchive.h"
#include "showfile/LDspImage.h"
#include "showfile/LScanPoint.h"
#include "system/archive/LArchiveCrypt.h"

using namespace showtest;

namespace {

using Words = std::vector<std::uint32_t>;

std::unique_ptr<LDspImage> ImageOf(const Words& words)
{
  auto image = std::make_unique<LDspImage>();
  SetWords(*image, words);
  return image;
}

// Gathers statistics over the images and builds the tables.
void Train(LDspImageCodec& codec, int quality, const std::vector<Words>& images)
{
  codec.SetQuality(quality);
  ASSERT_TRUE(codec.InitStatistics());
  for (const Words& w : images)
    ImageOf(w)->Compress(codec, nullptr);
  ASSERT_TRUE(codec.BuildTables());
}

Bytes CompressToBytes(LDspImageCodec& codec, const Words& words)
{
  return Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    EXPECT_TRUE(ImageOf(words)->Compress(codec, &bits));
  });
}

Words Decompressed(const LDspImageCodec& codec, const Bytes& bytes, XAString<char>* error = nullptr)
{
  MemArchive archive(ToString(bytes), -1);
  auto image = std::make_unique<LDspImage>();
  {
    LBitLArchive bits(&archive);
    EXPECT_TRUE(image->Decompress(codec, bits));
  }
  if (error)
    *error = archive.GetErrorText();
  return WordsOf(*image);
}

// Compress with tables trained on the image itself, then decompress.
Words RoundTrip(const Words& words, int quality = 100)
{
  LDspImageCodec codec;
  Train(codec, quality, { words });
  return Decompressed(codec, CompressToBytes(codec, words));
}

// A typical recorded image: time, header, a figure of moves with colour changes and holds.
Words TypicalImage(std::mt19937& random, int points)
{
  Words w = Cat({ TimeWord(random() % 100000), Header(0xF0000 + (random() % 4) * 0x10000, random() % 4, random() % 16, 3, 40, 40) });
  std::uniform_int_distribution<int> step(-900, 900);
  int x = 0, y = 0;
  for (int i = 0; i < points; ++i) {
    x = std::clamp(x + step(random), -32768, 32767);
    y = std::clamp(y + step(random), -32768, 32767);
    if (i % 17 == 0) {
      const std::uint32_t colours[] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0 };
      w = Cat({ w, MoveColour(x, y, colours[random() % 5], int(random() % 64), i % 34 == 0) });
    } else {
      w = Cat({ w, Move(x, y) });
    }
    if (i % 9 == 0)
      w = Cat({ w, Hold(int(1 + random() % 20)) });
  }
  return w;
}

// The samples the scanner simulation draws for an image, mechanics off.
std::vector<LScanPoint> Samples(const Words& words)
{
  std::vector<LScanPoint> points(65536);
  const int n = ImageOf(words)->SimulateScan(points.data(), int(points.size()), nullptr, false, false, 1, 1, 1, 1, 1,
                                              nullptr, nullptr);
  points.resize(std::size_t(n));
  return points;
}

} // namespace

TEST(LDspImageCodec, QualitySetsTheWidths)
{
  struct Case {
    int quality, coordinate, colour, rate;
  } cases[] = { { 0, 8, 4, 12 }, { 60, 8, 4, 12 }, { 61, 9, 4, 12 }, { 75, 10, 5, 16 }, { 90, 12, 6, 16 }, { 91, 16, 8, 16 }, { 100, 16, 8, 16 } };
  for (const Case& c : cases) {
    LDspImageCodec codec;
    codec.SetQuality(c.quality);
    EXPECT_EQ(codec.CoordinateBits(), c.coordinate) << c.quality;
    EXPECT_EQ(codec.ColourBits(), c.colour) << c.quality;
    EXPECT_EQ(codec.RateBits(), c.rate) << c.quality;
  }
  LDspImageCodec codec;
  codec.SetQuality(60);
  EXPECT_EQ(codec.QuantiseColour(0xFFFFFF), 0xFFFu);
  EXPECT_EQ(codec.ExpandColour(0xFFF), 0xF0F0F0u);
  EXPECT_EQ(codec.CoordinateQuantum(), 256);
  EXPECT_EQ(codec.MinCoordinate(), -128);
  EXPECT_EQ(codec.MaxCoordinate(), 127);
}

TEST(LDspImageCodec, EmptyAndTimeOnlyImagesCodeToTheEndMark)
{
  for (const Words& words : { Words {}, TimeWord(12345) }) {
    LDspImageCodec codec;
    Train(codec, 100, { words });
    EXPECT_EQ(codec.Table(LDspImageCodec::kFlags).LeafCount(), 1);
    Bytes bytes = CompressToBytes(codec, words);
    EXPECT_TRUE(bytes.empty()); // a one-symbol table codes 0 in no bits
    EXPECT_TRUE(Decompressed(codec, bytes).empty());
  }
}

TEST(LDspImageCodec, RoundTripAtFullQualityIsExactExceptRateAndTimes)
{
  const Words source = Cat({ TimeWord(777), Header(0x0F1234, 1, 2, 9, 10, 20), MoveColour(-32768, 32767, 0x123456, 7, false),
                             Hold(200), Move(5, -5), ColourWord(3, 0xABCDEF, 63, true), { 0x120u }, Bitmap(42, -100, 100, 0x010203, 70000),
                             Header(0x0F1234, 1, 2, 9, 10, 20), Header(0x0F1234, 3, 4, 9, 10, 20) });
  const Words expected = Cat({ TimeWord(0), Header(0x0F1200, 1, 2, 9, 10, 20), MoveColour(-32768, 32767, 0x123456, 7, false),
                               Hold(200), Move(5, -5), ColourWord(3, 0xABCDEF, 63, true), { 0x120u },
                               Bitmap(42, -100, 100, 0x010203, 65535), { 3u << 16 | 4u << 8 | 48u } });
  EXPECT_EQ(RoundTrip(source), expected);
}

TEST(LDspImageCodec, RecodedCommands)
{
  struct Case {
    const char* name;
    Words source;
    Words expected;
  } cases[] = {
    { "timed header becomes header",
      { 36u | 10u << 16 | 20u << 8, 0x1E0000u, 0x050102u, 1u, 2u },
      Cat({ TimeWord(0), Header(0x1E0000, 1, 2, 5, 10, 20) }) },
    { "move to the current place is a hold", Cat({ Move(0, 0), Move(0, 0) }), Cat({ TimeWord(0), Hold(1), Hold(1) }) },
    { "colour equal to a bitmap's is a hold",
      Cat({ Bitmap(1, 0, 0, 0x00FF00, 5), ColourWord(4, 0x00FF00, 0, true) }),
      Cat({ TimeWord(0), Bitmap(1, 0, 0, 0x00FF00, 5), Hold(4) }) },
    { "index change alone is a colour word", Cat({ ColourWord(2, 0, 9, true) }), Cat({ TimeWord(0), ColourWord(2, 0, 9, true) }) },
    { "blanking mode without hold", Cat({ { 0x20u }, { 0x120u } }), Cat({ TimeWord(0), { 0x20u }, { 0x120u } }) },
    { "move then hold of the rest", Cat({ Move(1, 1), Hold(0), { 0x7Fu, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } }),
      Cat({ TimeWord(0), Move(1, 1) }) },
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundTrip(c.source), c.expected) << c.name;
}

TEST(LDspImageCodec, LowerQualitiesKeepTheShape)
{
  std::mt19937 random(7);
  std::vector<Words> images;
  for (int i = 0; i < 20; ++i)
    images.push_back(TypicalImage(random, 300));
  for (int quality : { 50, 65, 75, 85, 100 }) {
    LDspImageCodec codec;
    Train(codec, quality, images);
    const std::int32_t q = codec.CoordinateQuantum();
    for (const Words& source : images) {
      const Words out = Decompressed(codec, CompressToBytes(codec, source));
      // The same samples are drawn, each within one quantum of its place, in the same colours
      // (their top four bits, which every width keeps).
      const std::vector<LScanPoint> a = Samples(source);
      const std::vector<LScanPoint> b = Samples(out);
      ASSERT_EQ(a.size(), b.size()) << quality;
      for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_LT(std::abs(a[i].x - b[i].x), q) << quality << " sample " << i;
        ASSERT_LT(std::abs(a[i].y - b[i].y), q) << quality << " sample " << i;
        ASSERT_EQ(a[i].blanked, b[i].blanked) << quality << " sample " << i;
        ASSERT_EQ(a[i].red >> 4, b[i].red >> 4) << quality << " sample " << i;
      }
    }
  }
}

TEST(LDspImageCodec, TablesRecordRoundTrip)
{
  std::mt19937 random(11);
  const Words image = TypicalImage(random, 200);
  LDspImageCodec codec;
  Train(codec, 85, { image });
  Bytes record = Written([&](MemArchive& archive) {
    codec.Write(archive);
    archive.WriteUInt8(0xEE); // the next field after the bit stream
  });
  MemArchive archive(ToString(record), -1);
  LDspImageCodec read;
  ASSERT_TRUE(read.Read(archive));
  EXPECT_EQ(archive.ReadUInt8(), 0xEE);
  EXPECT_TRUE(read.IsActive());
  EXPECT_EQ(read.CoordinateBits(), 12);
  EXPECT_EQ(Decompressed(read, CompressToBytes(codec, image)), Decompressed(codec, CompressToBytes(codec, image)));

  // An inactive codec stores one bool.
  LDspImageCodec idle;
  EXPECT_EQ(Written([&](MemArchive& a) { idle.Write(a); }), (Bytes { 0 }));
}

TEST(LDspImageCodec, DecompressWithoutTables)
{
  LDspImageCodec codec;
  XAString<char> error;
  EXPECT_TRUE(Decompressed(codec, Bytes { 0xFF, 0xFF }, &error).empty());
  EXPECT_STREQ(error.CStr(), "Decoding Error (2480)");
}

TEST(LDspImageCodec, MalformedInputIsRefused)
{
  LDspImageCodec trained;
  std::mt19937 random(3);
  Train(trained, 100, { TypicalImage(random, 50) });
  const Bytes good = Written([&](MemArchive& a) { trained.Write(a); });

  struct Case {
    const char* name;
    Bytes record;
    const char* error;
  } cases[] = {
    { "newer record", { 1, 1, 1 }, "Cannot handle incompatible (newer) format!" },
    { "coordinate bits 0", { 1, 0, 0, 0, 8, 16, 1 }, "Invalid image codec settings!" },
    { "coordinate bits 40", { 1, 0, 0, 40, 8, 16, 1 }, "Invalid image codec settings!" },
    { "colour bits 9", { 1, 0, 0, 16, 9, 16, 1 }, "Invalid image codec settings!" },
    { "rate bits 25", { 1, 0, 0, 16, 8, 25, 1 }, "Invalid image codec settings!" },
    { "cut after the widths", { 1, 0, 0, 16, 8, 16, 1 }, "UnbufferedReadRaw: End of file!" },
    { "cut inside the tables", Bytes(good.begin(), good.begin() + long(good.size() / 2)), "UnbufferedReadRaw: End of file!" },
  };
  for (const Case& c : cases) {
    MemArchive archive(ToString(c.record), -1);
    LDspImageCodec codec;
    EXPECT_FALSE(codec.Read(archive)) << c.name;
    EXPECT_STREQ(archive.GetErrorText().CStr(), c.error) << c.name;
    EXPECT_FALSE(codec.IsActive()) << c.name;
    EXPECT_EQ(codec.CoordinateBits(), 16) << c.name;
  }

  // Random compressed records never run past the image or hang: every stream either ends or is
  // cut off by the word limit.
  std::mt19937 noise(5);
  for (int round = 0; round < 200; ++round) {
    Bytes junk(std::size_t(noise() % 600));
    for (auto& b : junk)
      b = std::uint8_t(noise());
    const Words out = Decompressed(trained, junk);
    EXPECT_LE(out.size(), std::size_t(LDspImage::kMaxWords));
  }
}

// Only the prediction is clamped to the coordinate range: a residual that carries the sum past
// the range gives the sum's low 16 bits, and a count beyond 255 (from tables of another writer)
// is placed as it is, as every reader of the format decodes such a stream.
TEST(LDspImageCodec, DamagedStreamsDecodeAsEveryReaderDecodesThem)
{
  using C = LDspImageCodec;
  LDspImageCodec codec;
  codec.SetQuality(100);
  ASSERT_TRUE(codec.InitStatistics());
  ASSERT_TRUE(codec.Statistics(C::kCount).Init(0, 1000));
  const std::int32_t moveX = C::kHasCount | C::kXChanged;
  for (std::int32_t flags : { 0, moveX, std::int32_t(C::kHasCount) })
    ASSERT_TRUE(codec.Statistics(C::kFlags).Add(flags, 1));
  for (std::int32_t count : { 1, 300 })
    ASSERT_TRUE(codec.Statistics(C::kCount).Add(count, 1));
  ASSERT_TRUE(codec.Statistics(C::kCoordinate).Add(30000, 1));
  for (int q = 0; q < C::kQuantities; ++q) {
    if (q != C::kFlags && q != C::kCount && q != C::kCoordinate) { // every table needs a symbol
      ASSERT_TRUE(codec.Statistics(q).Add(codec.Statistics(q).Min(), 1));
    }
  }
  ASSERT_TRUE(codec.BuildTables());

  const Bytes stream = Written([&](MemArchive& archive) {
    LBitLArchive bits(&archive);
    auto put = [&](int quantity, std::int32_t value) { EXPECT_TRUE(codec.Table(quantity).Encode(value, bits)); };
    // x: 0 + 30000, then the prediction 32767 (clamped from 60000) + 30000 = 62767.
    for (int i = 0; i < 2; ++i) {
      put(C::kFlags, moveX);
      put(C::kCount, 1);
      put(C::kCoordinate, 30000);
    }
    put(C::kFlags, C::kHasCount);
    put(C::kCount, 300);
    put(C::kFlags, 0);
  });
  XAString<char> error;
  const Words out = Decompressed(codec, stream, &error);
  EXPECT_TRUE(error.IsEmpty()) << error.CStr();
  EXPECT_EQ(out, Cat({ TimeWord(0), Move(30000, 0), Move(62767 & 0xFFFF, 0), { 300u << 8 } }));
}

TEST(LDspImageCodec, TablesThatNeverEndARecordAreStopped)
{
  // A flags table whose only symbol changes the bitmap duration: every record decodes without
  // reading a bit and writes no word. The decoder must still stop.
  LDspImageCodec codec;
  codec.SetQuality(100);
  ASSERT_TRUE(codec.InitStatistics());
  ASSERT_TRUE(codec.Statistics(LDspImageCodec::kFlags).Add(LDspImageCodec::kDurationChanged, 1));
  for (int q = 1; q < LDspImageCodec::kQuantities; ++q)
    ASSERT_TRUE(codec.Statistics(q).Add(codec.Statistics(q).Min(), 1));
  ASSERT_TRUE(codec.BuildTables());
  XAString<char> error;
  EXPECT_EQ(Decompressed(codec, Bytes {}, &error).size(), 3u); // just the time word
  EXPECT_STREQ(error.CStr(), "Invalid compressed image!");
}

namespace {

// A bit stream over a byte archive that shows at most `shown` bytes ahead to table decoders: with
// none they read bit by bit along the tree, as the decoder did before it had tables; with a few
// the window runs dry in every state of a code.
class NarrowView : public LBitLArchive {
public:
  NarrowView(LArchiveBase* archive, int shown) : LBitLArchive(archive), m_shown(shown) {}
  int BufferedBytes(const std::uint8_t*& bytes) override
  {
    return std::min(LBitLArchive::BufferedBytes(bytes), m_shown);
  }
  bool ShowBytes(int count) override { return m_shown > 0 && LBitLArchive::ShowBytes(count); }

private:
  int m_shown;
};

// Keeps the bytes written into it when the enciphering layer closes it.
class KeepingArchive : public MemArchive {
public:
  bool Close(bool force) override
  {
    if (!m_kept)
      m_bytes = GetString();
    m_kept = true;
    return MemArchive::Close(force);
  }
  XAString<char> m_bytes;
  bool m_kept { false };
};

// The bytes inside an enciphering layer, as a show file holds them: read back through it, the
// decoder sees them a transfer buffer (1 KiB) at a time.
XAString<char> Enciphered(const Bytes& bytes)
{
  KeepingArchive raw;
  raw.OpenWrite(0);
  LArchiveCrypt layer;
  EXPECT_TRUE(layer.Attach(&raw, false));
  if (!bytes.empty())
    layer.WriteRaw(bytes.data(), int(bytes.size()));
  EXPECT_TRUE(layer.Close(false));
  return raw.m_bytes;
}

struct DecodedRun {
  std::vector<Words> images;
  int end { 0 };
  std::string error;
  bool operator==(const DecodedRun&) const = default;
};

// Decodes `images` images one after another from the bytes, as a stream reads its records;
// layered: from inside an enciphering layer.
DecodedRun DecodeRun(const LDspImageCodec& codec, const Bytes& bytes, int images, int shown, bool layered)
{
  MemArchive plain(ToString(bytes), -1);
  const XAString<char> enciphered = layered ? Enciphered(bytes) : XAString<char>();
  MemArchive raw(enciphered, -1);
  LArchiveCrypt layer;
  if (layered) {
    EXPECT_TRUE(layer.Attach(&raw, false));
  }
  LArchiveBase& archive = layered ? static_cast<LArchiveBase&>(layer) : plain;
  DecodedRun run;
  auto image = std::make_unique<LDspImage>();
  for (int i = 0; i < images; ++i) {
    {
      NarrowView bits(&archive, shown);
      image->Decompress(codec, bits);
    }
    run.images.push_back(WordsOf(*image));
  }
  run.end = archive.Tell();
  run.error = archive.GetErrorText().CStr();
  return run;
}

} // namespace

// The table decoder against the tree walked bit by bit, over valid streams and damaged ones
// (bits flipped, cut short, spans overwritten): the same images, the same end position, the
// same error. The count table gets codes of up to 24 bits, past both lookup tables.
TEST(LDspImageCodec, TableDecodingMatchesTheBitByBitWalk)
{
  std::mt19937 random(99);
  std::vector<Words> corpus;
  for (int i = 0; i < 8; ++i)
    corpus.push_back(TypicalImage(random, i == 3 ? 1200 : 40 + 50 * i));
  corpus.push_back(Cat({ TimeWord(5), Hold(1), Hold(2), Hold(20) }));
  const int images = int(corpus.size());

  for (const int quality : { 100, 60 }) {
    LDspImageCodec codec;
    codec.SetQuality(quality);
    ASSERT_TRUE(codec.InitStatistics());
    for (const Words& w : corpus)
      ImageOf(w)->Compress(codec, nullptr);
    std::int32_t weight = 1, previous = 1;
    for (int count = 24; count >= 1; --count) {
      ASSERT_TRUE(codec.Statistics(LDspImageCodec::kCount).Add(count, weight));
      const std::int32_t next = weight + previous;
      previous = weight;
      weight = next;
    }
    ASSERT_TRUE(codec.BuildTables());
    const Bytes valid = Written([&](MemArchive& archive) {
      for (const Words& w : corpus) {
        LBitLArchive bits(&archive);
        EXPECT_TRUE(ImageOf(w)->Compress(codec, &bits));
      }
    });

    for (int trial = 0; trial < 36; ++trial) {
      Bytes bytes = valid;
      if (trial > 0) {
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        switch (trial % 3) {
        case 0:
          for (int k = 0; k < 1 + trial % 4; ++k)
            bytes[at(random)] ^= std::uint8_t(1u << (random() % 8));
          break;
        case 1:
          bytes.resize(at(random));
          break;
        default: {
          const std::size_t start = at(random);
          for (std::size_t k = start; k < std::min(bytes.size(), start + 1 + random() % 64); ++k)
            bytes[k] = std::uint8_t(random());
          break;
        }
        }
      }
      for (const bool layered : { false, true }) {
        const DecodedRun bitByBit = DecodeRun(codec, bytes, images, 0, layered);
        if (trial == 0) {
          ASSERT_TRUE(bitByBit.error.empty()) << bitByBit.error;
          ASSERT_EQ(bitByBit.end, int(bytes.size()));
        }
        for (const int shown : { INT_MAX, 3, 1 })
          ASSERT_EQ(DecodeRun(codec, bytes, images, shown, layered), bitByBit)
            << "quality " << quality << " trial " << trial << " shown " << shown << " layered " << layered;
      }
    }
  }
}
