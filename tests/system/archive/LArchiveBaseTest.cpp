/*
 * Pins the byte format and the buffering of LArchiveBase through ScriptedArchive, which reads from
 * one string, collects written bytes in another and can imitate short reads, a full disk or a
 * source of unknown size. Typed calls go through the base class's buffer, if one is set, and reach
 * the two Unbuffered overrides from there. Written bytes may still sit in that buffer, so the
 * tests flush before they compare output. An error stays in the archive, and several tests read on
 * after one to fix what is still delivered.
 */
#include "system/archive/LArchiveBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }
std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

// An archive over a byte string whose source delivers short reads: each UnbufferedReadRaw gives
// at most `chunk` bytes beyond the minimum asked for, as a socket does.
class ScriptedArchive : public LArchiveBase {
public:
  enum class Mode { Read, Write };

  // With a capacity of 0 or less no buffer is handed to the base class and the archive works
  // unbuffered; the vector still gets one byte. The buffer is owned here, and the base class is
  // given only its address.
  ScriptedArchive(Mode mode, int capacity, std::string input = {}, int chunk = 1) : m_input(std::move(input)), m_chunk(chunk)
  {
    m_buffer.resize(std::size_t(std::max(capacity, 1)));
    if (capacity <= 0)
      return;
    if (mode == Mode::Read)
      SetReadBuffer(m_buffer.data(), capacity);
    else
      SetWriteBuffer(m_buffer.data(), capacity);
  }
  // Flushing has to happen here, while m_buffer and output still exist; by the time the base
  // destructor runs they are gone.
  ~ScriptedArchive() override { Close(false); }

  int UnbufferedReadRaw(void* destination, int min, int max) override
  {
    ++readCalls;
    int available = int(m_input.size()) - m_position;
    // The larger of min and m_chunk is delivered, limited by max and by what is left: min 2, max
    // 16 and chunk 7 give 7 bytes with 30 left, but 1 byte and an error with 1 left. The bytes of
    // a short read are still copied and count as consumed.
    int n = std::min({ available, max, std::max(min, m_chunk) });
    std::memcpy(destination, m_input.data() + m_position, std::size_t(std::max(n, 0)));
    m_position += std::max(n, 0);
    if (n < min)
      Error().SetError("End of file!");
    return n;
  }
  int UnbufferedWriteRaw(const void* source, int length) override
  {
    // The size is logged before the failure check, so refused writes are listed as well.
    writeSizes.push_back(length);
    if (failWrites) {
      Error().SetError("UnbufferedWriteRaw: Disk full!");
      return 0;
    }
    output.append(static_cast<const char*>(source), std::size_t(length));
    return length;
  }
  bool Close(bool) override
  {
    Flush();
    return !IsError();
  }
  // A socket-like source knows no size.
  int GetSize() override { return reportSize ? int(m_input.size()) : 0; }

  // Counts what the source has handed out, which can be ahead of Tell() by the bytes still
  // buffered.
  int SourcePosition() const { return m_position; }

  std::string output;
  std::vector<int> writeSizes;
  int readCalls { 0 };
  bool failWrites { false };
  bool reportSize { true };

private:
  std::vector<char> m_buffer;
  std::string m_input;
  int m_position { 0 };
  int m_chunk;
};

using Mode = ScriptedArchive::Mode;

// Buffer capacity and chunk of the source for the round-trip tables: the file archive's
// buffer, its 16-byte fallback, and one-byte deliveries.
struct Shape {
  int capacity;
  int chunk;
};
const Shape kShapes[] = { { 1024, 1 }, { 1024, 4096 }, { 16, 1 }, { 16, 7 }, { 0, 1 } };

} // namespace

TEST(LArchiveBase, CompactCountVectors)
{
  struct Case {
    int count;
    std::string bytes;
  };
  // Counts up to 253 take one byte. 0xFE announces 16 bits and 0xFF 32 bits, high byte first, so
  // 254 itself already needs the three-byte form FE 00 FE. Negative counts use the 32-bit form.
  const Case cases[] = {
    { 0, Bytes({ 0x00 }) },
    { 253, Bytes({ 0xFD }) },
    { 254, Bytes({ 0xFE, 0x00, 0xFE }) },
    { 65535, Bytes({ 0xFE, 0xFF, 0xFF }) },
    { 65536, Bytes({ 0xFF, 0x00, 0x01, 0x00, 0x00 }) },
    { -1, Bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }) },
    { INT_MIN, Bytes({ 0xFF, 0x80, 0x00, 0x00, 0x00 }) },
  };
  for (const Case& c : cases) {
    ScriptedArchive out(Mode::Write, 1024);
    out.WriteCount(c.count);
    out.Flush();
    EXPECT_EQ(out.output, c.bytes) << c.count;
    for (const Shape& shape : kShapes) {
      ScriptedArchive in(Mode::Read, shape.capacity, c.bytes, shape.chunk);
      EXPECT_EQ(in.ReadCount(), c.count);
      EXPECT_FALSE(in.IsError());
    }
  }
  // The long forms are accepted for small values too.
  ScriptedArchive in(Mode::Read, 1024, Bytes({ 0xFE, 0x00, 0x05, 0xFF, 0x00, 0x00, 0x00, 0x05 }));
  EXPECT_EQ(in.ReadCount(), 5);
  EXPECT_EQ(in.ReadCount(), 5);
}

TEST(LArchiveBase, TypedValueVectorsAndRoundTrips)
{
  ScriptedArchive out(Mode::Write, 1024);
  out.WriteDouble(1.0);
  out.WriteFloat(1.0f);
  // Values too wide for their type lose the high bits: 0x1FF is stored as FF and 0x12345 as 23 45.
  out.WriteUInt8(0x1FF);
  out.WriteUInt16(0x12345);
  out.WriteInt32(-2);
  out.WriteInt64(0x0102030405060708LL);
  out.WriteBool(0x100); // only the low byte counts
  out.WriteBool(2);
  out.Flush();
  const std::string want = Bytes({ 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0xFF, 0x23, 0x45, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1 });
  EXPECT_EQ(out.output, want);

  for (const Shape& shape : kShapes) {
    ScriptedArchive out2(Mode::Write, shape.capacity);
    // The first round takes 32 bytes, as its count of -10 needs five, and the others take 30.
    // Since 30 is no multiple of 16, values are split across the small buffer's edge at changing
    // places, and the 1502 bytes in all overflow the 1024-byte buffer too.
    for (int i = 0; i < 50; ++i) {
      out2.WriteInt32(i * 1000003 - 7);
      out2.WriteDouble(i / 3.0);
      out2.WriteFloat(float(i) * -0.25f);
      out2.WriteInt64(-(std::int64_t(i) << 40));
      out2.WriteUInt16(i * 1111);
      out2.WriteCount(i * 1337 - 10);
      out2.WriteBool(i & 1);
    }
    out2.Flush();
    ScriptedArchive in(Mode::Read, shape.capacity, out2.output, shape.chunk);
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(in.ReadInt32(), i * 1000003 - 7) << shape.capacity << "/" << shape.chunk;
      ASSERT_EQ(in.ReadDouble(), i / 3.0);
      ASSERT_EQ(in.ReadFloat(), float(i) * -0.25f);
      ASSERT_EQ(in.ReadInt64(), -(std::int64_t(i) << 40));
      ASSERT_EQ(in.ReadUInt16(), (i * 1111) & 0xFFFF);
      ASSERT_EQ(in.ReadCount(), i * 1337 - 10);
      ASSERT_EQ(in.ReadBool(), (i & 1) != 0);
    }
    EXPECT_FALSE(in.IsError());
    EXPECT_EQ(in.Tell(), int(out2.output.size()));
  }
}

TEST(LArchiveBase, ReadsPastTheEndGiveZerosAndRecordTheErrorOnce)
{
  ScriptedArchive in(Mode::Read, 1024, Bytes({ 0xAA, 0xBB, 0xCC }));
  // Four bytes are wanted and three exist: the result is 0 and nothing is consumed, so smaller
  // reads can still use them in spite of the error.
  EXPECT_EQ(in.ReadInt32(), 0);
  EXPECT_EQ(Str(in.GetErrorText()), "End of file!");
  // The three bytes stay unread.
  EXPECT_EQ(in.ReadBufferedCount(), 3);
  EXPECT_EQ(in.ReadUInt16(), 0xAABB);
  EXPECT_EQ(in.ReadInt64(), 0);
  EXPECT_EQ(in.ReadDouble(), 0.0);
  EXPECT_EQ(in.ReadUInt8(), 0xCC);
  EXPECT_EQ(in.ReadUInt8(), 0);
  EXPECT_EQ(in.ReadCount(), 0);
  EXPECT_FALSE(in.ReadBool());
  XAString<char> s("old");
  EXPECT_EQ(in.ReadString(s), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(in.Error().State(), ErrorState::Error);
  EXPECT_EQ(Str(in.GetErrorText()), "End of file!");
  EXPECT_EQ(in.Tell(), 3);

  // A count that promises more than arrives leaves no half-filled string behind.
  ScriptedArchive shortString(Mode::Read, 16, Bytes({ 0x05, 'a', 'b' }));
  EXPECT_EQ(shortString.ReadString(s), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(shortString.IsError());
}

TEST(LArchiveBase, Strings)
{
  struct Case {
    const char* text;
    std::string bytes;
  };
  // A null pointer and an empty text are stored alike, as a count of 0. Both writers must give the
  // same bytes, hence the doubled expectation below.
  const Case cases[] = { { nullptr, Bytes({ 0 }) }, { "", Bytes({ 0 }) }, { "abc", Bytes({ 3, 'a', 'b', 'c' }) } };
  for (const Case& c : cases) {
    ScriptedArchive out(Mode::Write, 1024);
    out.WriteCString(c.text);
    out.WriteString(XAString<char>(c.text));
    out.Flush();
    EXPECT_EQ(out.output, c.bytes + c.bytes);
  }

  // A stored string longer than maxLength is cut, and the archive is left after all of it.
  ScriptedArchive in(Mode::Read, 16, Bytes({ 6, 'a', 'b', 'c', 'd', 'e', 'f', 0x2A, 2, 'x', 'y' }), 1);
  XAString<char> s;
  EXPECT_EQ(in.ReadString(s, 3), 3);
  EXPECT_EQ(Str(s), "abc");
  EXPECT_EQ(in.ReadUInt8(), 0x2A);
  // A limit of 0 still skips the two stored characters, which brings the position to 1 + 6 + 1 + 1
  // + 2 = 11.
  EXPECT_EQ(in.ReadString(s, 0), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(in.Tell(), 11);

  // Strings of every length class survive each buffer shape; NULs inside are kept.
  std::string big(70000, 'q');
  // With 70000 characters the count needs the five-byte form, while "short" uses the one-byte
  // form.
  big[100] = 0;
  for (const Shape& shape : kShapes) {
    ScriptedArchive out(Mode::Write, shape.capacity);
    out.WriteString(XAString<char>("short"));
    XAString<char> bigString;
    std::memcpy(bigString.AllocBuffer(int(big.size())), big.data(), big.size());
    out.WriteString(bigString);
    out.WriteBlob("\x01\x02\x03", 3);
    out.WriteInt32(77);
    out.Flush();
    ScriptedArchive back(Mode::Read, shape.capacity, out.output, shape.chunk);
    EXPECT_EQ(back.ReadString(s), 5);
    EXPECT_EQ(Str(s), "short");
    EXPECT_EQ(back.ReadString(s), int(big.size()));
    EXPECT_EQ(Str(s), big);
    back.SkipBlob();
    EXPECT_EQ(back.ReadInt32(), 77);
    EXPECT_FALSE(back.IsError());
  }
}

TEST(LArchiveBase, HostileStringCountsAreRefused)
{
  // Negative count.
  ScriptedArchive negative(Mode::Read, 1024, Bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 'a' }));
  XAString<char> s("old");
  EXPECT_EQ(negative.ReadString(s), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(Str(negative.GetErrorText()), "LArchiveBase::ReadCountMinMax: -2 bytes available, but min 0 bytes required!");

  // A count of almost 2 GiB over a few bytes: no allocation of that size, an end-of-file error.
  std::string data = Bytes({ 0xFF, 0x7F, 0xFF, 0xFF, 0xFF }) + std::string(3000000, 'z');
  ScriptedArchive huge(Mode::Read, 1024, data, 100000);
  EXPECT_EQ(huge.ReadString(s), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(Str(huge.GetErrorText()), "End of file!");
  EXPECT_EQ(huge.SourcePosition(), int(data.size()));

  // The five count bytes give -256, and a negative count is an error for blobs too.
  ScriptedArchive blob(Mode::Read, 1024, Bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x07 }));
  blob.SkipBlob();
  EXPECT_TRUE(blob.IsError());
}

TEST(LArchiveBase, LargeStringsWithAndWithoutAKnownSize)
{
  std::string big(5000000, 0);
  // i * 7 alone repeats every 256 bytes, so blocks of 4096 would all look alike; the i / 4096 term
  // makes a swapped or repeated block show.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = char(i * 7 + i / 4096);
  ScriptedArchive out(Mode::Write, 1024);
  XAString<char> text;
  std::memcpy(text.AllocBuffer(int(big.size())), big.data(), big.size());
  out.WriteString(text);
  out.WriteUInt8(0x5A);
  out.Flush();
  // Without a known size GetSize returns 0, which must not be taken for an empty source.
  for (bool reportSize : { true, false }) {
    ScriptedArchive in(Mode::Read, 1024, out.output, 65536);
    in.reportSize = reportSize;
    XAString<char> back;
    EXPECT_EQ(in.ReadString(back), int(big.size()));
    EXPECT_EQ(Str(back), big);
    EXPECT_EQ(in.ReadUInt8(), 0x5A);
    EXPECT_FALSE(in.IsError());
  }
}

TEST(LArchiveBase, StringBytesAndReadAll)
{
  ScriptedArchive in(Mode::Read, 16, "0123456789abcdefghij", 3);
  EXPECT_EQ(Str(in.ReadStringBytes(4)), "0123");
  EXPECT_TRUE(in.ReadStringBytes(0).IsEmpty());
  EXPECT_TRUE(in.ReadStringBytes(-3).IsEmpty());
  // Exactly the 16 bytes left of 20, so this read succeeds and the next one fails.
  EXPECT_EQ(Str(in.ReadStringBytes(16)), "456789abcdefghij");
  EXPECT_TRUE(in.ReadStringBytes(1).IsEmpty());
  EXPECT_TRUE(in.IsError());
  // Nothing more is read once an error is held.
  EXPECT_TRUE(in.ReadStringBytes(1).IsEmpty());

  ScriptedArchive all(Mode::Read, 16, "whole file contents");
  EXPECT_EQ(Str(all.ReadAll()), "whole file contents");
}

TEST(LArchiveBase, CountMinMax)
{
  ScriptedArchive in(Mode::Read, 16, "abcdefgh");
  char buffer[8] = {};
  EXPECT_EQ(in.ReadCountMinMax(buffer, 5, 0, 3, false), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(in.Tell(), 5); // the two extra bytes are skipped
  EXPECT_FALSE(in.IsError());
  // With the last argument true, a count above the maximum is also an error, though the bytes that
  // fit are still delivered.
  EXPECT_EQ(in.ReadCountMinMax(buffer, 2, 0, 1, true), 1);
  EXPECT_EQ(Str(in.GetErrorText()), "LArchiveBase::ReadCountMinMax: 2 bytes available, but max 1 bytes expected!");

  ScriptedArchive tooFew(Mode::Read, 16, "abc");
  // Below the minimum nothing is stored, so a null destination will do here, but the announced
  // byte is still skipped.
  EXPECT_EQ(tooFew.ReadCountMinMax(nullptr, 1, 2, 4, false), 0);
  EXPECT_EQ(Str(tooFew.GetErrorText()), "LArchiveBase::ReadCountMinMax: 1 bytes available, but min 2 bytes required!");
  EXPECT_EQ(tooFew.Tell(), 1);
}

TEST(LArchiveBase, VersionHeaders)
{
  struct Case {
    std::string stored;
    int current;
    int oldestReadable;
    bool ok;
    const char* error;
  };
  // A header is refused as newer when its second number exceeds current, and as old when its first
  // is below oldestReadable. So 3, 1 passes for current 1 although 3 is higher, and 2, 0 fails
  // because 2 < 3.
  const Case cases[] = {
    { Bytes({ 0, 0 }), 0, 0, true, "" },
    { Bytes({ 1, 1 }), 0, 0, false, "Cannot handle incompatible (newer) format!" },
    { Bytes({ 3, 1 }), 1, 0, true, "" },
    { Bytes({ 2, 0 }), 5, 3, false, "Cannot handle incompatible (old) format!" },
  };
  for (const Case& c : cases) {
    // The header is stored twice, once for ReadVersionEx and once for ReadVersion2, which keeps
    // its result apart in Version2().
    ScriptedArchive in(Mode::Read, 1024, c.stored + c.stored);
    int version = -1;
    EXPECT_EQ(in.ReadVersionEx(c.current, c.oldestReadable, &version), c.ok);
    EXPECT_EQ(version, (unsigned char)c.stored[0]);
    EXPECT_EQ(in.Version(), version);
    EXPECT_EQ(in.OldestCompatible(), (unsigned char)c.stored[1]);
    EXPECT_EQ(Str(in.GetErrorText()), c.error);
    EXPECT_EQ(in.ReadVersion2(c.current, c.oldestReadable), c.ok);
    EXPECT_EQ(in.Version2(), version);
  }

  ScriptedArchive out(Mode::Write, 1024);
  out.WriteVersion(300, 2);
  out.Flush();
  EXPECT_EQ(out.output, Bytes({ 0xFE, 0x01, 0x2C, 0x02 }));

  // After an earlier end of file the counts read as 0, 0: only ReadVersion2 passes.
  ScriptedArchive ended(Mode::Read, 1024, "");
  ended.ReadInt32();
  EXPECT_FALSE(ended.ReadVersion(0, 0));
  EXPECT_TRUE(ended.ReadVersion2(0, 0));
}

TEST(LArchiveBase, ErrorRecords)
{
  struct Case {
    std::string bytes;
    ErrorState state;
    int code;
    const char* errorText;
    const char* anyText;
  };
  // A record is the state byte, then a code as a count and a text, both left out for state 0.
  // GetErrorText hides the informational text that GetAnyText shows.
  const Case cases[] = {
    { Bytes({ 0 }), ErrorState::None, 0, "", "" },
    { Bytes({ 1, 4, 2, 'h', 'i' }), ErrorState::Information, 4, "", "hi" },
    { Bytes({ 2, 0xFE, 0x01, 0x00, 3, 'b', 'a', 'd' }), ErrorState::Error, 256, "bad", "bad" },
    { Bytes({ 3, 5, 0 }), ErrorState::FileSystem, 5, "Filesystem error (5)!", "Filesystem error (5)!" },
    { Bytes({ 3, 5, 4, 'g', 'o', 'n', 'e' }), ErrorState::FileSystem, 5, "gone", "gone" },
  };
  for (const Case& c : cases) {
    ScriptedArchive in(Mode::Read, 16, c.bytes + Bytes({ 0x99 }));
    CError e;
    e.SetError("previous", 9);
    e.Read(in);
    EXPECT_EQ(e.State(), c.state);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(Str(e.GetErrorText()), c.errorText);
    EXPECT_EQ(Str(e.GetAnyText()), c.anyText);
    EXPECT_EQ(in.ReadUInt8(), 0x99);
    EXPECT_FALSE(in.IsError());

    // The text "Filesystem error (5)!" stands in for an empty one only when asked for: the record
    // is written back with its empty string.
    ScriptedArchive out(Mode::Write, 16);
    out.WriteError(e);
    out.Flush();
    EXPECT_EQ(out.output, c.bytes);
  }

  // State 7 is unknown. Reading stops after that byte, both the object and the archive get the
  // error, and the object's code 12 stays.
  ScriptedArchive bad(Mode::Read, 16, Bytes({ 7, 1, 1, 'x' }));
  CError e;
  e.SetInfo("kept code", 12);
  e.Read(bad);
  EXPECT_EQ(e.State(), ErrorState::Error);
  EXPECT_EQ(e.Code(), 12);
  EXPECT_EQ(Str(e.GetErrorText()), "CError::Read () invalid!");
  EXPECT_EQ(Str(bad.GetErrorText()), "CError::Read () invalid!");
  EXPECT_EQ(bad.Tell(), 1);
}

TEST(LArchiveBase, PositionsAndBufferBypass)
{
  ScriptedArchive out(Mode::Write, 16);
  out.SetPosition(100);
  out.WriteRaw("0123456789", 10);
  EXPECT_EQ(out.Tell(), 110);
  out.Flush();
  EXPECT_EQ(out.Tell(), 110);
  EXPECT_EQ(out.writeSizes, std::vector<int>({ 10 }));

  // A block that overflows the free space by a whole buffer goes straight through after a flush;
  // smaller ones fill the buffer first.
  std::string block(40, 'b');
  // With 2 bytes buffered, 14 are free, and 40 exceed them by 26, more than a whole buffer: the 2
  // are flushed and the 40 go directly. With 1 buffered, 20 exceed the 15 free by only 5, so the
  // buffer is filled, written as 16, and keeps 5.
  out.WriteRaw("xy", 2);
  out.WriteRaw(block.data(), 40);
  out.WriteRaw("z", 1);
  out.WriteRaw(block.data(), 20);
  EXPECT_EQ(out.writeSizes, std::vector<int>({ 10, 2, 40, 16 }));
  EXPECT_EQ(out.Tell(), 173);
  out.Flush();
  EXPECT_EQ(out.output, "0123456789xy" + block + "z" + block.substr(0, 20));

  // Reading: blocks at least as large as the buffer bypass it.
  std::string data(200, 0);
  for (int i = 0; i < 200; ++i)
    data[std::size_t(i)] = char(i);
  ScriptedArchive in(Mode::Read, 16, data, 1000);
  EXPECT_EQ(in.ReadUInt8(), 0);
  EXPECT_EQ(in.ReadBufferedCount(), 15);
  char buffer[200];
  // 15 bytes come from the buffer and the other 85 straight from the source.
  EXPECT_EQ(in.ReadRaw(buffer, 100, 100), 100);
  EXPECT_EQ(std::string(buffer, 100), data.substr(1, 100));
  EXPECT_EQ(in.ReadBufferedCount(), 0);
  EXPECT_EQ(in.Tell(), 101);
  EXPECT_EQ(in.SkipRaw(5, 5), 5);
  EXPECT_EQ(in.ReadUInt8(), 106);
  EXPECT_EQ(in.SkipRaw(50, 50), 50); // part buffered, the rest through the default skip
  EXPECT_EQ(in.ReadUInt8(), 157);
  EXPECT_EQ(in.Tell(), 158);
  EXPECT_EQ(in.ReadRaw(buffer, 0, 100), 15); // what is buffered satisfies a minimum of 0
  // 173 bytes are consumed by now, so 27 are left, enough for the minimum of 20.
  EXPECT_EQ(in.ReadRaw(buffer, 20, 100), 27);
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(in.ReadRaw(buffer, 1, 1), 0);
  EXPECT_TRUE(in.IsError());
}

TEST(LArchiveBase, SeekAndReset)
{
  ScriptedArchive in(Mode::Read, 16, "abcdef");
  in.ReadUInt8();
  EXPECT_EQ(in.Seek(1), 1); // already there: no seek
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(in.Seek(4), 1);
  EXPECT_EQ(Str(in.GetErrorText()), "LArchiveBase::SeekRel () unsupported!");
  EXPECT_FALSE(in.IsSeekable());

  // Reset forgets error, position, version and buffer but does not rewind the source. With the
  // default chunk of 1 only 'a' had been fetched, so 'b' comes next; with a larger chunk, bytes
  // fetched ahead would have gone with the buffer.
  in.Reset();
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(in.Tell(), 0);
  EXPECT_EQ(in.Version(), 0);
  EXPECT_EQ(in.ReadUInt8(), 'b'); // no buffer now: straight from the source
}

TEST(LArchiveBase, FailedFlushDropsTheBufferedBytes)
{
  ScriptedArchive out(Mode::Write, 16);
  out.failWrites = true;
  out.WriteInt32(1);
  out.Flush();
  EXPECT_EQ(Str(out.GetErrorText()), "UnbufferedWriteRaw: Disk full!");
  out.failWrites = false;
  // The first four bytes are gone for good and do not count in Tell, but writing works again. The
  // error stays, which is why Close reports failure.
  out.WriteInt32(2);
  out.Flush();
  EXPECT_EQ(out.output, Bytes({ 0, 0, 0, 2 }));
  EXPECT_EQ(out.Tell(), 4);
  EXPECT_FALSE(out.Close(false));
}
