#pragma once
// LAvCodecCompressor: one open built-in video compressor, an encoder of libavcodec behind the
// compressor messages (ICM_...). It takes 24- or 32-bit BI_RGB frames (bottom-up or top-down),
// converts them with libswscale to the encoder's pixel format and gives one compressed frame
// per input frame: the encoders run without frame delay (no B-frames, no look-ahead, threads
// by slices only), as AVI files expect, unless the caller takes frames late: then H.264 and
// MJPEG encode on frame threads and give their frames, still one per input frame and in order,
// some calls later (ICM_COMPRESS_ALLOW_LATE, ICM_COMPRESS_LATE).
//
// Owned by its HIC object (Icm.cpp); used by one thread at a time.

#include <cstdint>
#include <memory>

#include "platform/video/LVideoCodecState.h"
#include "platform/video/Vfw.h"

// What the compressor table knows of one kind of compressor.
struct LVideoCompressorKind {
  FOURCC handler { 0 };
  // libavcodec encoder names, tried in order.
  const char* encoders[2] { nullptr, nullptr };
  const char16_t* name { nullptr };
  const char16_t* description { nullptr };
  DWORD flags { 0 };
  // The encoder needs even widths and heights (4:2:0 chroma).
  bool evenSize { false };
  DWORD defaultQuality { 7500 };
  DWORD defaultKeyFrameInterval { 25 };
  // Only 32-bit frames are taken (test compressors, IcmTestCompressors.h).
  bool refuses24Bit { false };
};

class LAvCodecCompressor {
public:
  explicit LAvCodecCompressor(const LVideoCompressorKind& kind);
  ~LAvCodecCompressor();
  LAvCodecCompressor(const LAvCodecCompressor&) = delete;
  LAvCodecCompressor& operator=(const LAvCodecCompressor&) = delete;

  // Whether the installed libavcodec has an encoder for the kind.
  static bool IsAvailable(const LVideoCompressorKind& kind);
  // The ICINFO of the kind.
  static void FillInfo(const LVideoCompressorKind& kind, ICINFO& info);

  // Handles one compressor message; window is the handle the configure and about windows are
  // owned by.
  LRESULT Message(UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2);

  const LVideoCodecState& State() const { return m_state; }

private:
  struct Encoder;

  LRESULT Query(const BITMAPINFOHEADER* input) const;
  LRESULT GetFormat(const BITMAPINFOHEADER* input, BITMAPINFOHEADER* output) const;
  LRESULT GetSize(const BITMAPINFOHEADER* input) const;
  LRESULT Begin(const BITMAPINFOHEADER* input);
  LRESULT Compress(ICCOMPRESS& request);
  // Takes the next compressed frame into the request: 1 with a frame or (late frames allowed,
  // not yet flushed) none held, 0 when a flushed encoder has none left, or an ICERR_ code.
  LRESULT Receive(ICCOMPRESS& request);
  // ICM_COMPRESS_LATE: flushes the encoder once, then gives its held frames one per call.
  LRESULT Late(ICCOMPRESS& request);
  void End();
  LRESULT Configure(HWND window, DWORD_PTR flags);
  LRESULT About(HWND window, DWORD_PTR flags);

  const LVideoCompressorKind& m_kind;
  LVideoCodecState m_state;
  // The sequence about to be compressed (ICM_COMPRESS_FRAMES_INFO); 0 = not given.
  DWORD m_rate { 0 };
  DWORD m_scale { 0 };
  DWORD m_sequenceQuality { ICQUALITY_DEFAULT };
  LONG m_sequenceKeyRate { 0 };
  LONG m_sequenceDataRate { 0 };
  // The caller takes frames late (ICM_COMPRESS_ALLOW_LATE); holds for the next Begin.
  bool m_allowLate { false };
  std::unique_ptr<Encoder> m_encoder;
};
