#pragma once
// LVideoCodecState: the private state of a built-in video compressor, as ICM_GETSTATE hands it
// out and ICM_SETSTATE takes it back; stored by callers in the compression options' parameter
// block. The serialised record is 24 bytes, each word little-endian:
//   handler (the compressor's four-character code), version (1), quality (0 .. 10000),
//   key-frame interval (frames, 1 .. kMaxKeyFrameInterval), bit rate (bits per second,
//   0 = quality decides), speed (0 fast, 1 medium, 2 slow).
// Parse refuses a record of another size, handler or version and clamps the values.

#include <cstdint>

#include "platform/base/Win32Types.h"

struct LVideoCodecState {
  static constexpr int kRecordBytes = 24;
  static constexpr DWORD kVersion = 1;
  static constexpr DWORD kMaxKeyFrameInterval = 100000;
  static constexpr DWORD kMaxBitRate = 1000000000;
  enum class Speed : DWORD { Fast = 0, Medium = 1, Slow = 2 };

  DWORD handler { 0 };
  DWORD quality { 7500 };
  DWORD keyFrameInterval { 25 };
  DWORD bitRate { 0 };
  Speed speed { Speed::Medium };

  // Writes the record into out (kRecordBytes bytes).
  void Serialize(std::uint8_t* out) const;
  // Reads a record for the given handler; false (state unchanged) when it is not one.
  bool Parse(const std::uint8_t* data, std::int64_t size, DWORD expectedHandler);
};
