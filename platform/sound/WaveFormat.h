#pragma once
// The PCM format record of the Windows multimedia interfaces: 18 packed little-endian bytes, as
// sound buffers, codecs and WAV files exchange it.

#include "platform/base/Win32Types.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag { 0 };
  WORD nChannels { 0 };
  DWORD nSamplesPerSec { 0 };
  DWORD nAvgBytesPerSec { 0 };
  WORD nBlockAlign { 0 };
  WORD wBitsPerSample { 0 };
  WORD cbSize { 0 };
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 packed bytes");
