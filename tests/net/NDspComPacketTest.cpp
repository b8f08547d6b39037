/*
 * Checks the NDspCom packet functions on plain byte buffers, without a network. Header builds
 * datagrams by hand, so that the parser meets bad lengths and versions as well as good ones. The
 * other tests cover the conversion of timecodes to microseconds and a record's way through
 * writing, building and parsing.
 */
#include "net/NDspComPacket.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes four words, high byte first, with the third always 0, and leaves the payload zero. A word
// that does not fit in total is left out whole, so 15 bytes hold just three words.
std::vector<unsigned char> Header(std::uint32_t type, std::uint32_t version, std::uint32_t payloadLength, int total)
{
  std::vector<unsigned char> d(std::size_t(total), 0);
  const std::uint32_t words[4] = { type, version, 0, payloadLength };
  for (int i = 0; i < 4 && (i + 1) * 4 <= total; ++i)
    for (int b = 0; b < 4; ++b)
      d[std::size_t(i * 4 + b)] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
  return d;
}

TEST(NDspComPacket, HeaderAcceptanceChecksLengthsAndVersion)
{
  struct Case {
    const char* what;
    std::uint32_t version;
    std::uint32_t payloadLength;
    int total;
    bool accepted;
  };
  // The limits are a 16-byte header and at most 256 bytes of payload. 0xFFFFFFF0 + 16 is 0 in 32
  // bits, so a length check that adds the two without care would accept that packet.
  const Case cases[] = {
    { "timecode", 1, 12, 28, true },
    { "version 0", 0, 12, 28, true },
    { "version 2", 2, 12, 28, false },
    { "15 bytes", 1, 0, 15, false },
    { "header only", 1, 0, 16, true },
    { "payload claims more than arrived", 1, 13, 28, false },
    { "huge payload length", 1, 0xFFFFFFF0u, 28, false },
    { "bytes beyond the payload", 1, 4, 28, true },
    { "longest", 1, 256, 272, true },
    { "too long", 1, 257, 273, false },
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> d = Header(1, c.version, c.payloadLength, c.total);
    NDspComHeader header;
    const unsigned char* payload = nullptr;
    int length = -1;
    EXPECT_EQ(ndspcom_parse_header(d.data(), int(d.size()), &header, &payload, &length), c.accepted) << c.what;
    if (c.accepted) {
      // The length comes from the header, not from what arrived: the packet with 12 bytes behind
      // its header that claims 4 yields 4.
      EXPECT_EQ(length, int(c.payloadLength)) << c.what;
      // The payload points into the datagram itself, so it is valid only as long as d is.
      EXPECT_EQ(payload, d.data() + kNDspComHeaderBytes);
    }
  }
}

TEST(NDspComPacket, TimecodeRates)
{
  struct Case {
    std::int32_t rate;
    std::int32_t value;
    bool known;
    std::int64_t us;
  };
  // Rate 0 counts as 25, and rate 1 means the value is in milliseconds. Fractions are cut off: 31
  // frames at 30 give 1033333. A negative value at a known rate gives -1, and the last case needs
  // 64-bit arithmetic.
  const Case cases[] = {
    { 25, 250, true, 10000000 }, { 0, 250, true, 10000000 }, { 24, 24, true, 1000000 }, { 1, 1000, true, 1000000 },
    { 30, 31, true, 1033333 },   { 50, 1, true, 20000 },     { 60, 1, true, 16666 },     { 100, 7, true, 70000 },
    { 25, -1, true, -1 },        { 1, -5, true, -1 },        { 7, 100, false, 0 },      { -1, 1, false, 0 },
    { 25, 0x7FFFFFFF, true, std::int64_t(0x7FFFFFFF) * 40000 },
  };
  for (const Case& c : cases) {
    std::int64_t us = 12345;
    EXPECT_EQ(ndspcom_timecode_us(c.rate, c.value, &us), c.known) << c.rate;
    if (c.known) {
      EXPECT_EQ(us, c.us) << c.rate << " " << c.value;
    }
  }
}

TEST(NDspComPacket, DspRecordRoundTripAndHostileNames)
{
  NDspComDspRecord record;
  record.kind = 0;
  record.info = -7;
  record.address = 0xC0A8000A;
  record.name = "DSP-A";
  unsigned char payload[kNDspComDspRecordBytes];
  ndspcom_write_dsp_record(record, payload);
  unsigned char datagram[kNDspComMaxDatagramBytes];
  // 16 bytes of header and 48 of record.
  ASSERT_EQ(ndspcom_build(2, payload, kNDspComDspRecordBytes, datagram), 64);
  NDspComHeader header;
  const unsigned char* body = nullptr;
  int length = 0;
  ASSERT_TRUE(ndspcom_parse_header(datagram, 64, &header, &body, &length));
  EXPECT_EQ(header.type, 2u);
  EXPECT_EQ(header.version, 1u);
  NDspComDspRecord back;
  ASSERT_TRUE(ndspcom_parse_dsp_record(body, length, &back));
  EXPECT_EQ(back.info, -7);
  EXPECT_EQ(back.address, 0xC0A8000Au);
  EXPECT_STREQ(back.name.CStr(), "DSP-A");
  // One byte short of a full record is refused.
  EXPECT_FALSE(ndspcom_parse_dsp_record(body, 47, &back));

  // A name field without a terminator ends with the field; a long name is cut when written.
  std::memset(payload + 12, 'N', kNDspComNameFieldBytes);
  ASSERT_TRUE(ndspcom_parse_dsp_record(payload, kNDspComDspRecordBytes, &back));
  EXPECT_EQ(back.name.Length(), kNDspComNameFieldBytes);
  record.name = "0123456789012345678901234567890123456789";
  ndspcom_write_dsp_record(record, payload);
  ASSERT_TRUE(ndspcom_parse_dsp_record(payload, kNDspComDspRecordBytes, &back));
  EXPECT_EQ(back.name.Length(), kNDspComNameMaxChars);

  NDspComTimecode timecode;
  EXPECT_FALSE(ndspcom_parse_timecode(payload, 11, &timecode));
  // The length must be refused before anything is copied, as payload holds only 48 bytes.
  EXPECT_EQ(ndspcom_build(1, payload, 257, datagram), -1);
}

} // namespace
