#pragma once
// The datagrams of DSP discovery and timecode on UDP port 8201: a 16-byte header and a payload,
// all integers 32-bit big-endian. Datagrams come from the network, so every length is checked
// against what arrived before a field is read.

#include <cstdint>

#include "system/defines/XAString.h"

constexpr int kNDspComPort = 8201;
constexpr int kNDspComHeaderBytes = 16;
// The longest datagram the receiver takes: the header and 256 payload bytes.
constexpr int kNDspComMaxDatagramBytes = 272;
constexpr std::uint32_t kNDspComVersion = 1;
constexpr int kNDspComTimecodeBytes = 12;
constexpr int kNDspComDspRecordBytes = 48;
constexpr int kNDspComNameFieldBytes = 36;
constexpr int kNDspComNameMaxChars = 32;

enum class NDspComType : std::uint32_t {
  Timecode = 1,
  DspRecord = 2,
  Reserved = 3, // checked by the DSPs, ignored here
};

enum class NDspComRecordKind : std::int32_t {
  Announce = 0,
  Remove = 1,
  QuerySecond = 2, // announcement, or a query of the second phase (address 0)
  QueryFirst = 3,  // announcement, or a query of the first phase (address 0)
};

// Rate codes of a timecode and the unit of its value.
enum class NDspComRate : std::int32_t {
  Frames25Default = 0,
  Milliseconds = 1,
  Frames24 = 24,
  Frames25 = 25,
  Frames30 = 30,
  Frames50 = 50,
  Frames60 = 60,
  Hundredths = 100,
};

struct NDspComHeader {
  std::uint32_t type { 0 };
  std::uint32_t version { kNDspComVersion };
  std::uint32_t reserved { 0 };
  std::uint32_t payloadLength { 0 };
};

struct NDspComTimecode {
  std::int32_t rateCode { 0 };
  std::int32_t reserved { 0 };
  // A position in the rate's unit; negative (-1) when the sender is stopped.
  std::int32_t value { 0 };
};

struct NDspComDspRecord {
  std::int32_t kind { 0 };
  // Opaque, announced by the DSP.
  std::int32_t info { 0 };
  // IPv4 of the DSP, host order; 0 in a query.
  std::uint32_t address { 0 };
  // Ends at the first NUL of the 36-byte field, never beyond it.
  XAString<char> name;
};

// The header of an acceptable datagram: 16 to 272 bytes, the whole payload present (bytes beyond
// it are ignored), version 0 or 1. payload and payloadLength receive the payload.
bool ndspcom_parse_header(const unsigned char* data, int length, NDspComHeader* header, const unsigned char** payload,
  int* payloadLength);
// False when the payload is shorter than the record.
bool ndspcom_parse_timecode(const unsigned char* payload, int length, NDspComTimecode* timecode);
bool ndspcom_parse_dsp_record(const unsigned char* payload, int length, NDspComDspRecord* record);

// A whole datagram (header with version 1, then the payload) in out, which holds
// kNDspComHeaderBytes + payloadLength bytes; returns its length, -1 when the payload is negative
// or longer than 256 bytes.
int ndspcom_build(std::uint32_t type, const void* payload, int payloadLength, unsigned char* out);
void ndspcom_write_timecode(const NDspComTimecode& timecode, unsigned char out[kNDspComTimecodeBytes]);
// The name is cut to 32 characters and the field filled with zeros.
void ndspcom_write_dsp_record(const NDspComDspRecord& record, unsigned char out[kNDspComDspRecordBytes]);

// Microseconds of a timecode value (64-bit, divisions truncate); -1 for a negative value. False
// for an unknown rate code.
bool ndspcom_timecode_us(std::int32_t rateCode, std::int32_t value, std::int64_t* microseconds);
