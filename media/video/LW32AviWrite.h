#pragma once
// LW32AviWrite: an AVI file with one compressed video stream and at most one sound stream,
// the sound converted on the way to the format chosen for the file.
//
// The video compression options chosen in the options dialog and the two sound formats outlive
// Close(false), so that the next file written with the same object reuses them without asking;
// Close(true) forgets them and ends this object's use of the AVI library. Platform failures
// give 2 (or false) without a message: the caller words its own. Used by the user-interface
// thread only (the dialogs are modal on it).
//
// The file is written under a work name beside the destination ("xy", eight hexadecimal digits,
// ".tmp") and replaces the destination when it is closed with something in it (a video frame or
// sound). A file closed empty (a compressor that refused the frame size, a cancelled format
// question, a first frame that failed) is deleted, and whatever the destination held stays as it
// was.

#include <cstdint>

#include "media/sound/LAcmCodec.h"
#include "platform/sound/WaveFormat.h"
#include "platform/video/Vfw.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"
#include "system/fs/LTmpFile.h"

class LW32AviWrite {
public:
  enum Result : int { kSuccess = 0, kCancelled = 1, kError = 2 };
  // A BITMAPINFOHEADER and room for a 256-entry palette.
  static constexpr int kVideoFormatBytes = 1068;
  static constexpr int kFrameScale = 100;
  static constexpr WORD kWaveFormatMpegLayer3 = 85;
  static constexpr double kMp3SamplesPerFrameBytes = 144.0;
  static constexpr DWORD kMp3HalfFrameBelowRate = 30000;
  // FlushAudio gives up after this many passes that still produce output.
  static constexpr int kMaxFlushPasses = 65536;

  LW32AviWrite() = default;
  virtual ~LW32AviWrite();
  LW32AviWrite(const LW32AviWrite&) = delete;
  LW32AviWrite& operator=(const LW32AviWrite&) = delete;

  // rate: frames per 100 seconds; bits: 24 or 32; options null: the dialog's (asked once).
  int Create(const XAString<char>& name, int rate, int width, int height, int bits, HWND parent,
             const AVICOMPRESSOPTIONS* options);
  bool WriteVideoFrame(const void* pixels);
  int AddAudioStream(const WAVEFORMATEX* input, const WAVEFORMATEX* output, HWND parent, HACMDRIVERID driverId,
                     HACMDRIVER driver);
  int AddPcmAudioStream(int samplesPerSecond, int channels, int bits, const WAVEFORMATEX* output, HWND parent,
                        HACMDRIVERID driverId, HACMDRIVER driver);
  bool WriteAudio(const void* data, int length);
  bool FlushAudio();
  // Finishes the file and puts it in place; false when it had content but could not be put in
  // place (the work file is deleted then). Without an open file: true.
  bool Close(bool final);

  // The destination; WorkFileName the file being written until Close.
  const XAString<char>& FileName() const { return m_fileName; }
  const XAString<char>& WorkFileName() const { return m_workFile; }
  const BITMAPINFOHEADER* VideoHeader() const { return m_videoHeader; }
  const AVISTREAMINFOA& VideoStreamInfo() const { return m_videoStreamInfo; }
  const AVISTREAMINFOA& AudioStreamInfo() const { return m_audioStreamInfo; }
  const WAVEFORMATEX* AudioOutputFormat() const { return reinterpret_cast<const WAVEFORMATEX*>(m_audioOutputFormat.Data()); }
  bool HasConverter() const { return bool(m_converter); }
  bool DialogOptionsHeld() const { return m_dialogOptionsHeld; }
  std::int32_t FrameIndex() const { return m_frameIndex; }
  std::int32_t FramesWritten() const { return m_framesWritten; }
  std::int32_t AudioPosition() const { return m_audioPosition; }
  std::int32_t AudioBytes() const { return m_audioBytes; }
  std::int32_t TotalBytes() const { return m_totalBytes; }

private:
  int Fail(int result);
  // Writes converted (or caller's) bytes to the sound stream and advances the counters.
  bool WriteAudioBlock(const void* data, int length, LONG& bytesWritten);
  // Moves the converter's pending output into the file; sets produced when any was there.
  bool DrainConverter(bool& produced);

  bool m_libraryInitialised { false };
  XAString<char> m_fileName;
  // Owned until Close puts it in place.
  LTmpFile m_workFile;
  PAVIFILE m_file { nullptr };
  PAVISTREAM m_videoStream { nullptr };
  PAVISTREAM m_compressedStream { nullptr };
  AVISTREAMINFOA m_videoStreamInfo {};
  AVICOMPRESSOPTIONS m_dialogOptions {};
  bool m_dialogOptionsHeld { false };
  PAVISTREAM m_audioStream { nullptr };
  AVISTREAMINFOA m_audioStreamInfo {};
  AMem<char> m_videoFormat;
  BITMAPINFOHEADER* m_videoHeader { nullptr };
  std::int32_t m_frameIndex { 0 };
  // Frames the stream took (a compressor may hold their bytes back for a while).
  std::int32_t m_framesWritten { 0 };
  AMem<char> m_audioInputFormat;
  AMem<char> m_audioOutputFormat;
  AMem<LAcmCodec> m_converter;
  std::int32_t m_audioPosition { 0 };
  std::int32_t m_audioBytes { 0 };
  std::int32_t m_totalBytes { 0 };
};
