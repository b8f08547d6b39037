/*
 * Holds one set of Video for Windows compression settings with an owned copy of the codec's
 * private state, and moves both to and from an archive. AllocParams obtains a locked block,
 * InstallParams takes it over and FreeParams gives it up; Assign, GetCodecState and Read build the
 * block along this path. Write and Read must keep the same field order, since the archive is a
 * plain sequence.
 */
#include "media/video/LAviCompressOptions.h"

#include <cstring>

#include "system/archive/LArchiveBase.h"

namespace {

void PutWord(std::uint8_t* out, DWORD value)
{
  out[0] = std::uint8_t(value);
  out[1] = std::uint8_t(value >> 8);
  out[2] = std::uint8_t(value >> 16);
  out[3] = std::uint8_t(value >> 24);
}

// Each byte is widened to DWORD before the shift, because a byte of 0x80 or more shifted by 24 as
// an int would reach the sign bit. The bytes 78 56 34 12 give 0x12345678.
DWORD GetWord(const std::uint8_t* in)
{
  return DWORD(in[0]) | (DWORD(in[1]) << 8) | (DWORD(in[2]) << 16) | (DWORD(in[3]) << 24);
}

} // namespace

LAviCompressOptions::~LAviCompressOptions() { Clear(); }

void* LAviCompressOptions::AllocParams(int size, HGLOBAL& handle)
{
  handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size));
  if (!handle)
    return nullptr;
  void* pointer = GlobalLock(handle);
  if (!pointer) {
    GlobalFree(handle);
    handle = nullptr;
  }
  return pointer;
}

// Takes ownership without freeing an earlier block, so callers release theirs first; a null
// pointer gives a size of 0.
void LAviCompressOptions::InstallParams(void* pointer, HGLOBAL handle, int size)
{
  m_paramsBlock = handle;
  lpParms = pointer;
  cbParms = pointer ? DWORD(size) : 0;
}

void LAviCompressOptions::FreeParams()
{
  if (m_paramsBlock) {
    if (!GlobalUnlock(m_paramsBlock))
      GlobalFree(m_paramsBlock);
    m_paramsBlock = nullptr;
  }
  lpParms = nullptr;
  cbParms = 0;
}

void LAviCompressOptions::Clear()
{
  FreeParams();
  static_cast<AVICOMPRESSOPTIONS&>(*this) = AVICOMPRESSOPTIONS {};
}

bool LAviCompressOptions::Assign(const AVICOMPRESSOPTIONS& record)
{
  if (&record == static_cast<AVICOMPRESSOPTIONS*>(this))
    return true;
  HGLOBAL handle = nullptr;
  void* copy = nullptr;
  const int size = int(record.cbParms);
  if (record.lpParms && size > 0) {
    // The copy is made before Clear, so a failed allocation leaves the present settings and block
    // untouched.
    copy = AllocParams(size, handle);
    if (!copy)
      return false;
    std::memcpy(copy, record.lpParms, std::size_t(size));
  }
  Clear();
  static_cast<AVICOMPRESSOPTIONS&>(*this) = record;
  InstallParams(copy, handle, size);
  return true;
}

void LAviCompressOptions::SetHandler(DWORD streamType, DWORD handler)
{
  // Clearing first drops a key-frame interval, data rate or quality set earlier, so choose the
  // handler before them.
  Clear();
  fccType = streamType;
  fccHandler = handler;
  dwFlags |= AVICOMPRESSF_VALID;
}

void LAviCompressOptions::SetKeyFrameEvery(bool on, DWORD interval)
{
  if (on) {
    dwFlags |= AVICOMPRESSF_KEYFRAMES;
    dwKeyFrameEvery = interval;
  } else {
    dwFlags &= ~AVICOMPRESSF_KEYFRAMES;
    dwKeyFrameEvery = 0;
  }
}

void LAviCompressOptions::SetDataRate(bool on, DWORD bytesPerSecond)
{
  if (on) {
    dwFlags |= AVICOMPRESSF_DATARATE;
    dwBytesPerSecond = bytesPerSecond;
  } else {
    dwFlags &= ~AVICOMPRESSF_DATARATE;
    dwBytesPerSecond = 0;
  }
}

bool LAviCompressOptions::GetCodecState(HIC compressor)
{
  FreeParams();
  if (!compressor)
    return false;
  // With a null buffer the compressor answers with the size of its state; the second message fills
  // the block. A size of 0 counts as success without a block.
  LRESULT size = ICSendMessage(compressor, ICM_GETSTATE, 0, 0);
  if (size > 0) {
    if (size > kMaxParamsBytes)
      return false;
    HGLOBAL handle = nullptr;
    void* block = AllocParams(int(size), handle);
    if (!block)
      return false;
    InstallParams(block, handle, int(size));
    ICSendMessage(compressor, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(block), DWORD_PTR(size));
  }
  return true;
}

bool LAviCompressOptions::SetCodecState(HIC compressor) const
{
  if (!IsValid() || !compressor || !lpParms)
    return false;
  ICSendMessage(compressor, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(lpParms), cbParms);
  return true;
}

void LAviCompressOptions::ToRecordBytes(std::uint8_t* out) const
{
  // The words are listed one by one because the structure's pointers are wider in a 64-bit
  // process; dwInterleaveEvery is word 10, so it lands at byte 40.
  const DWORD words[kRecordWords] = { fccType, fccHandler, dwKeyFrameEvery, dwQuality, dwBytesPerSecond, dwFlags,
                                      0, cbFormat, 0, cbParms, dwInterleaveEvery };
  for (int i = 0; i < kRecordWords; ++i)
    PutWord(out + 4 * i, words[i]);
}

void LAviCompressOptions::Write(LArchiveBase& archive) const
{
  std::uint8_t record[kRecordBytes];
  ToRecordBytes(record);
  archive.WriteVersion(0, 0);
  archive.WriteCount(kRecordBytes);
  archive.WriteRaw(record, kRecordBytes);
  archive.WriteBlob(lpParms, lpParms ? int(cbParms) : 0);
  archive.WriteCount(0);
  archive.WriteCount(0);
}

void LAviCompressOptions::Read(LArchiveBase& archive)
{
  Clear();
  archive.ReadVersion2Ex(0, 0, nullptr);
  if (archive.IsError())
    return;
  const int n = archive.ReadCount();
  if (n == kRecordBytes) {
    std::uint8_t record[kRecordBytes] {};
    archive.ReadRaw(record, kRecordBytes, kRecordBytes);
    fccType = GetWord(record);
    fccHandler = GetWord(record + 4);
    dwKeyFrameEvery = GetWord(record + 8);
    dwQuality = GetWord(record + 12);
    dwBytesPerSecond = GetWord(record + 16);
    dwFlags = GetWord(record + 20);
    lpFormat = nullptr;
    cbFormat = GetWord(record + 28);
    dwInterleaveEvery = GetWord(record + 40);
    const int m = archive.ReadCount();
    if (m > 0) {
      HGLOBAL handle = nullptr;
      void* block = m <= kMaxParamsBytes ? AllocParams(m, handle) : nullptr;
      if (block) {
        // Installed before it is filled, so that Clear at the end frees it if the read fails.
        InstallParams(block, handle, m);
        archive.ReadRaw(block, m, m);
      } else {
        archive.Error().SetError("Out of memory!");
        archive.SkipRaw(m, m);
      }
    }
  } else if (n < 0) {
    archive.Error().SetError("Invalid compression options!");
  } else {
    // A record of another size is skipped with its blob, which leaves the cleared defaults and
    // keeps the archive in step for the two counts that follow.
    if (n > 0)
      archive.SkipRaw(n, n);
    const int m = archive.ReadCount();
    if (m > 0)
      archive.SkipRaw(m, m);
  }
  archive.ReadCount();
  archive.ReadCount();
  if (archive.IsError())
    Clear();
}
