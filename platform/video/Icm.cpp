// The Video Compression Manager over the built-in compressors. The table of kinds is fixed;
// which of them are installed is decided once, by asking libavcodec for their encoders. Open
// compressors are objects of this file; the set of live handles, guarded by g_handleLock, lets
// every call refuse a stale or foreign handle.

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/video/IcmTestCompressors.h"
#include "platform/video/LAvCodecCompressor.h"
#include "platform/video/Vfw.h"

// A handle is a pointer to this object, which owns one compressor together with its settings and
// running encoder.
struct HIC__ {
  explicit HIC__(const LVideoCompressorKind& kind) : compressor(kind) {}
  LAvCodecCompressor compressor;
};

namespace {

constexpr FOURCC kTypeVideoUpper = make_fourcc('V', 'I', 'D', 'C');

// The order here is the order of enumeration, less the kinds whose encoders are absent. Encoder
// names are tried from left to right, so H.264 takes libopenh264 only where libx264 is absent.
const LVideoCompressorKind kKinds[] = {
  { make_fourcc('M', 'J', 'P', 'G'), { "mjpeg", nullptr }, u"MJPEG", u"Motion JPEG (libavcodec)", VIDCF_QUALITY, false,
    7500, 1 },
  { make_fourcc('F', 'F', 'V', '1'), { "ffv1", nullptr }, u"FFV1", u"FFV1 lossless (libavcodec)", 0, false, 10000, 1 },
  { make_fourcc('F', 'M', 'P', '4'), { "mpeg4", nullptr }, u"MPEG-4",
    u"MPEG-4 Part 2 (libavcodec)", VIDCF_QUALITY | VIDCF_CRUNCH | VIDCF_TEMPORAL, false, 7500, 25 },
  { make_fourcc('H', '2', '6', '4'), { "libx264", "libopenh264" }, u"H.264",
    u"H.264 / AVC (libavcodec)", VIDCF_QUALITY | VIDCF_CRUNCH | VIDCF_TEMPORAL, true, 7500, 25 },
};

// The static is initialised once even if several threads arrive together, and its pointers stay
// valid because kKinds lasts as long as the process.
const std::vector<const LVideoCompressorKind*>& Installed()
{
  static const std::vector<const LVideoCompressorKind*> installed = [] {
    std::vector<const LVideoCompressorKind*> list;
    for (const LVideoCompressorKind& kind : kKinds)
      if (LAvCodecCompressor::IsAvailable(kind))
        list.push_back(&kind);
    return list;
  }();
  return installed;
}

// The built-in compressors, then those a test has installed.
std::vector<const LVideoCompressorKind*> AllKinds()
{
  std::vector<const LVideoCompressorKind*> kinds = Installed();
  for (const LVideoCompressorKind* kind : ic_test_compressor_kinds())
    kinds.push_back(kind);
  return kinds;
}

bool IsVideoType(DWORD type) { return type == 0 || type == ICTYPE_VIDEO || type == kTypeVideoUpper; }

// A number below the count of kinds is an index, and a larger one is a handler code. With three
// kinds, 2 gives the third, while 3 is compared as a code.
const LVideoCompressorKind* FindKind(DWORD type, DWORD handler)
{
  if (!IsVideoType(type))
    return nullptr;
  const auto installed = AllKinds();
  if (handler < installed.size())
    return installed[handler];
  for (const LVideoCompressorKind* kind : installed)
    if (fold_fourcc(kind->handler) == fold_fourcc(handler))
      return kind;
  return nullptr;
}

std::mutex g_handleLock;
std::set<const HIC__*>& LiveHandles()
{
  static std::set<const HIC__*> handles;
  return handles;
}

// The address is looked up and not dereferenced, so a handle already closed can be asked about.
// The lock covers this lookup alone, so closing a handle must not overlap another call on it.
bool IsLive(HIC compressor)
{
  std::lock_guard<std::mutex> lock(g_handleLock);
  return compressor && LiveHandles().count(compressor) != 0;
}

} // namespace

// Callers can enumerate by passing 0, 1, 2 and so on as the handler until the result is FALSE.
BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* info)
{
  if (!info)
    return FALSE;
  const LVideoCompressorKind* kind = FindKind(fccType, fccHandler);
  if (!kind)
    return FALSE;
  LAvCodecCompressor::FillInfo(*kind, *info);
  return TRUE;
}

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode)
{
  if (mode != ICMODE_COMPRESS && mode != ICMODE_FASTCOMPRESS && mode != ICMODE_QUERY)
    return nullptr;
  const auto installed = AllKinds();
  const LVideoCompressorKind* kind = nullptr;
  // Opening takes a handler, never an index.
  if (IsVideoType(fccType))
    for (const LVideoCompressorKind* k : installed)
      if (fold_fourcc(k->handler) == fold_fourcc(fccHandler))
        kind = k;
  if (!kind)
    return nullptr;
  auto* compressor = new (std::nothrow) HIC__(*kind);
  if (!compressor)
    return nullptr;
  // The handle enters the set only once its compressor is fully constructed.
  std::lock_guard<std::mutex> lock(g_handleLock);
  LiveHandles().insert(compressor);
  return compressor;
}

// The result is the number of bytes copied. A null info is stopped here because Message would take
// it as a question about the size.
LRESULT ICGetInfo(HIC compressor, ICINFO* info, DWORD size)
{
  if (!IsLive(compressor) || !info)
    return 0;
  return compressor->compressor.Message(ICM_GETINFO, reinterpret_cast<DWORD_PTR>(info), size);
}

LRESULT ICSendMessage(HIC compressor, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2)
{
  if (!IsLive(compressor))
    return ICERR_BADHANDLE;
  return compressor->compressor.Message(message, parameter1, parameter2);
}

LRESULT ICClose(HIC compressor)
{
  {
    // Lookup and removal share one lock, so of two threads closing the same handle only one
    // reaches the delete.
    std::lock_guard<std::mutex> lock(g_handleLock);
    if (!compressor || LiveHandles().erase(compressor) == 0)
      return ICERR_BADHANDLE;
  }
  // The lock is released by now, so tearing down an encoder does not hold up calls on other
  // handles.
  delete compressor;
  return ICERR_OK;
}
