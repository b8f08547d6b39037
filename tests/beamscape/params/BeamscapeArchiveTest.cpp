// The parameter archive, which travels in parameter files and show files: byte layout, round
// trips, and archives that are damaged or hostile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>
#include <utility>

#include "system/archive/LArchiveXString.h"
#include "tests/beamscape/params/ParamsTestSupport.h"

namespace {

using BeamscapeArchive = ParamsTest;
using StringArchive = LArchiveXString<XAString<char>>;

const Bytes kHeader = { 0x00, 0x00 };
// The end record: count 0 and four 32-bit zeros.
const Bytes kEnd = Bytes(17, 0x00);

Bytes Concat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Id(uint32_t id) { return { uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id) }; }

Bytes ToBytes(const LBeamscapePars& p, uint32_t mask)
{
  XAString<char> text;
  EXPECT_TRUE(p.ToText(text, mask));
  return BytesOf(text);
}

bool Contains(const Bytes& haystack, const Bytes& needle) { return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end(); }

// A record with a value other than the built-in one in every block.
LBeamscapePars ChangedRecord()
{
  LBeamscapePars p;
  p.o_graphics_force = 1;
  p.o_fog_cloud_mix = 0.7f;
  p.o_sim_intensity = false;
  p.o_fog_rot = -123.456f;
  p.o_draw_circle = true;
  p.o_bg1 = 0;
  p.o_bg1_load = true;
  p.o_bg1_filename = "C:\\Shows\\Backdrop \xE4.png";
  p.o_bg3_pos_y = -19.5f;
  p.o_fog_cloud_coverage = 33;
  p.o_beam_detect_epsilon = 0.000123f;
  p.o_fog_acos = true;
  return p;
}

} // namespace

TEST_F(BeamscapeArchive, LayoutToTheByte)
{
  const LBeamscapePars defaults;
  const Bytes showFile = ToBytes(defaults, kBeamscapeMaskShowFile);
  // Header, then row 1 (int 2) and row 2 (double 1.0), as the records are laid out.
  const Bytes head = Concat({ kHeader, { 0x02, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x02 },
    { 0x03, 0x00, 0x00, 0x11, 0x10, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } });
  ASSERT_GE(showFile.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), showFile.begin()));
  EXPECT_TRUE(std::equal(kEnd.begin(), kEnd.end(), showFile.end() - 17));
  // The float 0.3 widened exactly; a bool record; block C's and D's records are absent.
  EXPECT_TRUE(Contains(showFile, { 0x03, 0x00, 0x00, 0x30, 0x10, 0x3F, 0xD3, 0x33, 0x33, 0x40, 0x00, 0x00, 0x00 }));
  EXPECT_TRUE(Contains(showFile, { 0x01, 0x00, 0x00, 0x60, 0x00, 0x01 }));
  EXPECT_FALSE(Contains(showFile, Concat({ { 0x02 }, Id(0x7100) })));
  EXPECT_FALSE(Contains(showFile, Concat({ { 0x02 }, Id(0x10010) })));

  // Walked record by record, the show-file archive holds block A's two runs in table order.
  const std::pair<int, uint32_t> blockA[] = { { 2, 0x1100 }, { 3, 0x1110 }, { 3, 0x1120 }, { 3, 0x1130 }, { 3, 0x1140 },
    { 3, 0x1150 }, { 2, 0x1200 }, { 3, 0x1210 }, { 3, 0x1220 }, { 3, 0x1230 }, { 3, 0x1240 }, { 2, 0x1300 }, { 3, 0x1310 },
    { 2, 0x1320 }, { 2, 0x1400 }, { 3, 0x1410 }, { 3, 0x2000 }, { 3, 0x3000 }, { 3, 0x3010 }, { 3, 0x3020 }, { 3, 0x3030 },
    { 3, 0x3040 }, { 3, 0x3050 }, { 1, 0x6000 }, { 1, 0x6010 }, { 1, 0x6020 }, { 3, 0x6110 }, { 3, 0x6120 } };
  std::size_t at = kHeader.size();
  for (const auto& [type, id] : blockA) {
    ASSERT_LT(at + 5, showFile.size());
    EXPECT_EQ(showFile[at], type);
    EXPECT_EQ(Bytes(showFile.begin() + std::ptrdiff_t(at + 1), showFile.begin() + std::ptrdiff_t(at + 5)), Id(id));
    at += 5 + (type == 1 ? 1 : type == 2 ? 4 : 8);
  }
  EXPECT_EQ(at + kEnd.size(), showFile.size());
  EXPECT_EQ(showFile.size(), 342u);
  EXPECT_EQ(ToBytes(defaults, kBeamscapeMaskParameterFile).size(), 686u);
  EXPECT_EQ(ToBytes(defaults, kBeamscapeMaskAll).size(), 1339u);

  // A text record: count and bytes, no terminator; each name adds its length.
  LBeamscapePars named;
  named.o_bg0_filename = "a.png";
  const Bytes file = ToBytes(named, kBeamscapeMaskParameterFile);
  EXPECT_EQ(file.size(), 686u + 5u);
  EXPECT_TRUE(Contains(file, Concat({ { 0x04 }, Id(0x7120), { 0x05, 'a', '.', 'p', 'n', 'g' }, { 0x03 }, Id(0x7130) })));
}

TEST_F(BeamscapeArchive, EmptyMaskIsHeaderAndEndOnly)
{
  const Bytes bytes = ToBytes(LBeamscapePars(), 0);
  EXPECT_EQ(bytes, Concat({ kHeader, kEnd }));
  ASSERT_EQ(bytes.size(), 19u);
  LBeamscapePars p = ChangedRecord();
  StringArchive archive(TextOf(bytes), -1);
  p.Read(archive, false);
  EXPECT_FALSE(archive.IsError());
  EXPECT_TRUE(p.Equals(ChangedRecord(), kBeamscapeMaskAll));
}

TEST_F(BeamscapeArchive, RoundTripRestoresTheWrittenBlocks)
{
  const LBeamscapePars written = ChangedRecord();
  XAString<char> text;
  ASSERT_TRUE(written.ToText(text, kBeamscapeMaskAll));
  // With the reset flag, every parameter comes back; the floats are the same floats.
  LBeamscapePars other = ChangedRecord();
  other.o_fog_speed = 99.0f;
  other.o_bg2_filename = "stale.bmp";
  StringArchive archive(text, -1);
  other.o_fog_mul = 3.0f;
  other.Read(archive, true);
  EXPECT_FALSE(archive.IsError()) << archive.GetErrorText().CStr();
  for (int i = 0; i < kBeamscapeParamCount; ++i) {
    const LBeamscapeParamRow& row = BeamscapeParamRows[i];
    if (row.kind == BeamscapeParamKind::Double) {
      EXPECT_EQ(other.*row.floatField, written.*row.floatField) << row.name;
    }
  }
  EXPECT_TRUE(other.Equals(written, kBeamscapeMaskAll));

  // A show-file text applied with its own mask changes block A only.
  LBeamscapePars fromAll;
  ASSERT_TRUE(fromAll.FromText(text, kBeamscapeMaskShowFile));
  LBeamscapePars expected;
  expected.CopyFrom(written, kBeamscapeMaskShowFile);
  EXPECT_TRUE(fromAll.Equals(expected, kBeamscapeMaskAll));
  EXPECT_FALSE(fromAll.o_draw_circle);
  EXPECT_EQ(fromAll.o_bg1_filename.Length(), 0);
}

TEST_F(BeamscapeArchive, InsideAnEnclosingFormat)
{
  // A parameter file: its own version header, the parameter archive, and whatever follows.
  StringArchive out(0);
  out.WriteVersion(3, 1);
  ChangedRecord().Write(out, kBeamscapeMaskParameterFile);
  out.WriteInt32(0x12345678);
  const XAString<char> bytes = out.GetString();
  ASSERT_FALSE(out.IsError());

  StringArchive in(bytes, -1);
  ASSERT_TRUE(in.ReadVersion(3, 1));
  LBeamscapePars p;
  p.Read(in, false);
  EXPECT_FALSE(in.IsError());
  // The parameter archive's header went to the second version pair.
  EXPECT_EQ(in.Version(), 3);
  EXPECT_EQ(in.OldestCompatible(), 1);
  EXPECT_EQ(in.ReadInt32(), 0x12345678);
  LBeamscapePars expected;
  expected.CopyFrom(ChangedRecord(), kBeamscapeMaskParameterFile);
  EXPECT_TRUE(p.Equals(expected, kBeamscapeMaskAll));
}

TEST_F(BeamscapeArchive, ImperfectAndHostileArchives)
{
  const Bytes text300(300, 'x');
  const Bytes fog3d = Concat({ { 0x01 }, Id(0x4040), { 0x01 } });
  const struct Case {
    const char* what;
    Bytes bytes;
    const char* error; // null: read without an error
    bool forceGeneric; // o_force_generic_opengl afterwards, when read without an error
    int graphicsForce; // o_graphics_force likewise
  } cases[] = {
    { "unknown id with a long text is skipped", Concat({ kHeader, { 0x04 }, Id(0x7FFF), { 0xFE, 0x01, 0x2C }, text300, fog3d, kEnd }), nullptr, true, 1 },
    { "a known id with another type takes its kind's reset value",
      Concat({ kHeader, { 0x02 }, Id(0x4000), { 0x00, 0x00, 0x00, 0x01 }, fog3d, kEnd }), nullptr, false, 1 },
    { "the same id twice: the last wins", Concat({ kHeader, { 0x02 }, Id(0x1100), Id(1), { 0x02 }, Id(0x1100), Id(0), fog3d, kEnd }), nullptr, true, 0 },
    { "unknown type", Concat({ kHeader, fog3d, { 0x07 }, Id(0x1100), Id(0), kEnd }), "Format error!", false, 0 },
    { "negative type", Concat({ kHeader, fog3d, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, Id(0x1100), kEnd }), "Format error!", false, 0 },
    { "a newer format", Concat({ { 0x00, 0x01 }, fog3d, kEnd }), "Cannot handle incompatible (newer) format!", false, 0 },
    { "an older format", Concat({ { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00 }, fog3d, kEnd }), "Cannot handle incompatible (old) format!", false, 0 },
    { "ends inside a value", Concat({ kHeader, fog3d, { 0x03 }, Id(0x1110), { 0x3F, 0xF0 } }), "UnbufferedReadRaw: End of file!", false, 0 },
    { "ends before the trailing zeros", Concat({ kHeader, fog3d, { 0x00 }, Bytes(8, 0x00) }), "UnbufferedReadRaw: End of file!", false, 0 },
    { "ends without an end record", Concat({ kHeader, fog3d }), "UnbufferedReadRaw: End of file!", false, 0 },
    { "a text length far beyond the data", Concat({ kHeader, fog3d, { 0x04 }, Id(0x7120), { 0xFF, 0x7F, 0xFF, 0xFF, 0xF0 }, Bytes(40, 'y') }),
      "UnbufferedReadRaw: End of file!", false, 0 },
    { "nothing at all", Bytes(), "UnbufferedReadRaw: End of file!", false, 0 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LBeamscapePars p;
    p.o_force_generic_opengl = true;
    p.o_graphics_force = 1;
    p.o_sim_o = 9;
    StringArchive archive(TextOf(c.bytes), -1);
    p.Read(archive, false);
    if (c.error) {
      EXPECT_STREQ(archive.GetErrorText().CStr(), c.error);
      // Any error leaves the whole record at the built-in defaults.
      EXPECT_TRUE(p.Equals(LBeamscapePars(), kBeamscapeMaskAll));
      // The text form refuses the same bytes and changes nothing.
      LBeamscapePars untouched = ChangedRecord();
      EXPECT_FALSE(untouched.FromText(TextOf(c.bytes), kBeamscapeMaskAll));
      EXPECT_TRUE(untouched.Equals(ChangedRecord(), kBeamscapeMaskAll));
      continue;
    }
    EXPECT_FALSE(archive.IsError()) << archive.GetErrorText().CStr();
    // What follows the records was read, what the archive lacks kept its value.
    EXPECT_TRUE(p.o_fog_3d);
    EXPECT_EQ(p.o_sim_o, 9);
    EXPECT_EQ(p.o_force_generic_opengl, c.forceGeneric);
    EXPECT_EQ(p.o_graphics_force, c.graphicsForce);
    EXPECT_EQ(archive.Tell(), int(c.bytes.size()));
  }
}

TEST_F(BeamscapeArchive, DoublesBeyondTheFloatRange)
{
  // 1e300 and -1e300 as IEEE doubles, big-endian.
  const Bytes huge = { 0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C };
  const Bytes negativeHuge = { 0xFE, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C };
  const Bytes bytes = Concat({ kHeader, { 0x03 }, Id(0x3020), huge, { 0x03 }, Id(0x3030), negativeHuge, kEnd });
  LBeamscapePars p;
  ASSERT_TRUE(p.FromText(TextOf(bytes), kBeamscapeMaskAll));
  EXPECT_EQ(p.o_fog_speed, FLT_MAX);
  EXPECT_EQ(p.o_fog_dir, -FLT_MAX);
  // The handlers clamp them into their ranges.
  p.SendToHandlers(kBeamscapeMaskAll);
  EXPECT_EQ(LiveValue("o_fog_speed")->GetDouble(VALUE_ATTR_VALUE), 1000000.0);
  EXPECT_EQ(LiveValue("o_fog_dir")->GetDouble(VALUE_ATTR_VALUE), -360.0);
}

TEST_F(BeamscapeArchive, TextFormEdges)
{
  LBeamscapePars p = ChangedRecord();
  EXPECT_FALSE(p.FromText(XAString<char>(), kBeamscapeMaskAll));
  EXPECT_TRUE(p.Equals(ChangedRecord(), kBeamscapeMaskAll));

  // Cut anywhere inside the four trailing zeros: refused, unchanged.
  const Bytes full = ToBytes(LBeamscapePars(), kBeamscapeMaskAll);
  for (std::size_t cut = 1; cut <= 16; ++cut) {
    const Bytes shorter(full.begin(), full.end() - std::ptrdiff_t(cut));
    EXPECT_FALSE(p.FromText(TextOf(shorter), kBeamscapeMaskAll)) << cut;
    EXPECT_TRUE(p.Equals(ChangedRecord(), kBeamscapeMaskAll)) << cut;
  }
  // Data after the end record is not looked at.
  Bytes longer = full;
  longer.push_back(0x99);
  EXPECT_TRUE(p.FromText(TextOf(longer), kBeamscapeMaskAll));
  EXPECT_TRUE(p.Equals(LBeamscapePars(), kBeamscapeMaskAll));

  // A text form above 64 KiB: a 70000-byte name takes the four-byte count.
  LBeamscapePars big;
  XAString<char> name;
  char* chars = name.AllocBuffer(70000);
  ASSERT_NE(chars, nullptr);
  std::memset(chars, 'n', 70000);
  big.o_bg2_filename = name;
  XAString<char> text;
  ASSERT_TRUE(big.ToText(text, kBeamscapeMaskParameterFile));
  EXPECT_EQ(text.Length(), 686 + 70000 + 4);
  EXPECT_TRUE(Contains(BytesOf(text), Concat({ { 0x04 }, Id(0x7320), { 0xFF, 0x00, 0x01, 0x11, 0x70, 'n', 'n' } })));
  LBeamscapePars back;
  ASSERT_TRUE(back.FromText(text, kBeamscapeMaskParameterFile));
  EXPECT_EQ(back.o_bg2_filename.Length(), 70000);
  EXPECT_TRUE(back.Equals(big, kBeamscapeMaskAll));
}

TEST_F(BeamscapeArchive, DamagedCopiesNeverCrash)
{
  XAString<char> text;
  ASSERT_TRUE(ChangedRecord().ToText(text, kBeamscapeMaskAll));
  const Bytes good = BytesOf(text);
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = good;
    const int flips = 1 + int(random() % 4);
    for (int f = 0; f < flips; ++f)
      bad[random() % bad.size()] = uint8_t(random());
    if (round % 3 == 0)
      bad.resize(random() % bad.size());
    LBeamscapePars p = ChangedRecord();
    const bool taken = p.FromText(TextOf(bad), kBeamscapeMaskAll);
    if (!taken) {
      EXPECT_TRUE(p.Equals(ChangedRecord(), kBeamscapeMaskAll));
    }
    // Every field stays something the record can hold: bools 0 or 1.
    for (int i = 0; i < kBeamscapeParamCount; ++i) {
      const LBeamscapeParamRow& row = BeamscapeParamRows[i];
      if (row.kind == BeamscapeParamKind::Bool) {
        unsigned char byte = 0;
        std::memcpy(&byte, &(p.*row.boolField), 1);
        EXPECT_LE(byte, 1) << row.name;
      }
    }
  }
}
