#pragma once
// LAviCompressOptions: video compression options (the compressor, key-frame interval, quality,
// data rate) with the compressor's private state as an owned parameter block, and the archive
// form in which the Write AVI settings store them.
//
// The parameter block is movable global memory, kept locked for the object's life, with
// lpParms pointing at its bytes; the object remembers the block's handle. A default object is
// all zero.
//
// Archive form: version 0/0; count 44; the eleven 32-bit words of the record in the 32-bit
// layout, little-endian; the parameter block as a counted blob; two reserved counts 0. The
// pointer words are written as 0 and read as no pointer: an address means nothing outside the
// process that wrote it (the format size word is kept as read).

#include <cstdint>

#include "platform/base/GlobalMemory.h"
#include "platform/video/Vfw.h"

class LArchiveBase;

class LAviCompressOptions : public AVICOMPRESSOPTIONS {
public:
  static constexpr int kRecordBytes = 44;
  static constexpr int kRecordWords = 11;
  // A stored parameter block larger than this is refused as if memory ran out; codec states
  // are a few dozen bytes.
  static constexpr int kMaxParamsBytes = 16 * 1024 * 1024;

  LAviCompressOptions() = default;
  LAviCompressOptions(const LAviCompressOptions& other) : AVICOMPRESSOPTIONS() { Assign(other); }
  LAviCompressOptions& operator=(const LAviCompressOptions& other)
  {
    Assign(other);
    return *this;
  }
  virtual ~LAviCompressOptions();

  void FreeParams();
  void Clear();
  // Deep copy of record, its parameter block included; false (unchanged) when memory runs out.
  bool Assign(const AVICOMPRESSOPTIONS& record);
  void SetHandler(DWORD streamType, DWORD handler);
  void SetKeyFrameEvery(bool on, DWORD interval);
  void SetDataRate(bool on, DWORD bytesPerSecond);
  void SetQuality(DWORD quality) { dwQuality = quality; }
  bool IsValid() const { return (dwFlags & AVICOMPRESSF_VALID) != 0; }

  bool GetCodecState(HIC compressor);
  // Sends the parameter block to the compressor; false when nothing was sent.
  bool SetCodecState(HIC compressor) const;

  void Write(LArchiveBase& archive) const;
  void Read(LArchiveBase& archive);

  // The eleven words in the stored layout.
  void ToRecordBytes(std::uint8_t* out) const;

private:
  // A locked movable block of size bytes; null when memory runs out.
  static void* AllocParams(int size, HGLOBAL& handle);
  void InstallParams(void* pointer, HGLOBAL handle, int size);

  HGLOBAL m_paramsBlock { nullptr };
};
