/*
 * Converts NDspCom datagrams between structs and bytes, with every 32-bit field stored highest
 * byte first. On receipt, ndspcom_parse_header checks the datagram and yields a payload pointer
 * and length, which then go to the timecode or DSP record parser. For sending, a write function
 * fills a payload buffer and ndspcom_build puts the header in front of it. Nothing is kept between
 * calls.
 */
#include "net/NDspComPacket.h"

#include <cstring>

namespace {

constexpr int kMaxPayloadBytes = kNDspComMaxDatagramBytes - kNDspComHeaderBytes;

std::uint32_t ReadU32(const unsigned char* p)
{
  // Widening each byte before the shift keeps a top byte of 0x80 or more out of the sign bit of
  // int.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void WriteU32(unsigned char* p, std::uint32_t v)
{
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

} // namespace

bool ndspcom_parse_header(const unsigned char* data, int length, NDspComHeader* header, const unsigned char** payload,
  int* payloadLength)
{
  if (!data || length < kNDspComHeaderBytes || length > kNDspComMaxDatagramBytes)
    return false;
  NDspComHeader h;
  h.type = ReadU32(data);
  h.version = ReadU32(data + 4);
  h.reserved = ReadU32(data + 8);
  h.payloadLength = ReadU32(data + 12);
  // The length check above keeps this subtraction from going negative. A payload shorter than the
  // datagram is accepted and the surplus bytes are ignored; the outputs are written only on
  // success.
  if (h.payloadLength > std::uint32_t(length - kNDspComHeaderBytes) || h.version > kNDspComVersion)
    return false;
  *header = h;
  *payload = data + kNDspComHeaderBytes;
  *payloadLength = int(h.payloadLength);
  return true;
}

bool ndspcom_parse_timecode(const unsigned char* payload, int length, NDspComTimecode* timecode)
{
  if (!payload || length < kNDspComTimecodeBytes)
    return false;
  timecode->rateCode = std::int32_t(ReadU32(payload));
  timecode->reserved = std::int32_t(ReadU32(payload + 4));
  timecode->value = std::int32_t(ReadU32(payload + 8));
  return true;
}

bool ndspcom_parse_dsp_record(const unsigned char* payload, int length, NDspComDspRecord* record)
{
  if (!payload || length < kNDspComDspRecordBytes)
    return false;
  record->kind = std::int32_t(ReadU32(payload));
  record->info = std::int32_t(ReadU32(payload + 4));
  record->address = ReadU32(payload + 8);
  const char* name = reinterpret_cast<const char*>(payload + 12);
  int n = 0;
  // A name may fill the whole field without a terminating zero, so the field size also bounds the
  // scan.
  while (n < kNDspComNameFieldBytes && name[n] != '\0')
    ++n;
  record->name = XAString<char>(name, n);
  return true;
}

int ndspcom_build(std::uint32_t type, const void* payload, int payloadLength, unsigned char* out)
{
  // A null payload is allowed only with length 0. The caller's buffer must hold the header plus
  // the payload.
  if (payloadLength < 0 || payloadLength > kMaxPayloadBytes || (payloadLength > 0 && !payload))
    return -1;
  WriteU32(out, type);
  WriteU32(out + 4, kNDspComVersion);
  WriteU32(out + 8, 0);
  WriteU32(out + 12, std::uint32_t(payloadLength));
  if (payloadLength > 0)
    std::memcpy(out + kNDspComHeaderBytes, payload, std::size_t(payloadLength));
  return kNDspComHeaderBytes + payloadLength;
}

void ndspcom_write_timecode(const NDspComTimecode& timecode, unsigned char out[kNDspComTimecodeBytes])
{
  WriteU32(out, std::uint32_t(timecode.rateCode));
  WriteU32(out + 4, std::uint32_t(timecode.reserved));
  WriteU32(out + 8, std::uint32_t(timecode.value));
}

void ndspcom_write_dsp_record(const NDspComDspRecord& record, unsigned char out[kNDspComDspRecordBytes])
{
  // Clearing first leaves zeros behind a short name, so no stale bytes are sent.
  std::memset(out, 0, kNDspComDspRecordBytes);
  WriteU32(out, std::uint32_t(record.kind));
  WriteU32(out + 4, std::uint32_t(record.info));
  WriteU32(out + 8, record.address);
  int n = record.name.Length();
  if (n > kNDspComNameMaxChars)
    n = kNDspComNameMaxChars;
  if (n > 0)
    std::memcpy(out + 12, record.name.CStr(), std::size_t(n));
}

// A negative value succeeds with -1 as the result; an unknown rate code fails and leaves the
// output untouched.
bool ndspcom_timecode_us(std::int32_t rateCode, std::int32_t value, std::int64_t* microseconds)
{
  const std::int64_t v = value;
  std::int64_t us = 0;
  switch (NDspComRate(rateCode)) {
  case NDspComRate::Frames25Default:
  case NDspComRate::Frames25:
    us = v * 40000;
    break;
  case NDspComRate::Milliseconds:
    us = v * 1000;
    break;
  case NDspComRate::Frames24:
  case NDspComRate::Frames30:
  case NDspComRate::Frames50:
  case NDspComRate::Frames60:
    // The code itself is the divisor. Multiplying first keeps precision: code 30 and value 3 give
    // 100000, while dividing first would give 99999.
    us = v * 1000000 / rateCode;
    break;
  case NDspComRate::Hundredths:
    us = v * 10000;
    break;
  default:
    return false;
  }
  *microseconds = value < 0 ? -1 : us;
  return true;
}
