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
// The destination is taken through LDestination: one that exists read-only, or whose folder takes
// no file, is refused by Create; the file is written under a work name beside it ("xy", eight
// hexadecimal digits, ".tmp"). Close puts it in place when it holds something (a video frame or
// sound), was written whole (every chunk, the indexes and the headers) and the run says it is
// complete: an aborted run that wrote frames is a valid shorter video. A file with something in
// it (the bytes of a frame or of sound in the file) that is not whole, or whose run failed, is
// kept beside the destination as "<name> (unfinished).avi", a valid shorter video too where the
// failure came between two chunks (a full disk: the room for the indexes and headers is set
// aside as the file grows); the destination then stays byte for byte. A file closed without
// anything in it (a compressor that refused the frame size, a cancelled format question, a first
// frame that failed, a disk with no room for one) is deleted. Error, KeptPath and
// RemovedUnfinished tell what happened, until the next Create.

#include <cstdint>

#include "media/sound/LAcmCodec.h"
#include "platform/sound/WaveFormat.h"
#include "platform/video/Vfw.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"
#include "system/fs/LDestination.h"
#include "system/modules/CError.h"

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
  // Finishes the file and puts it in place (complete: the run reached its end or was ended by
  // the user). False when it had content but was not put in place (Error and KeptPath say why
  // and where it is); true otherwise, also without an open file.
  bool Close(bool final, bool complete = true);

  // The destination (until the next Create); WorkFileName the file being written until Close.
  const XAString<char>& FileName() const { return m_fileName; }
  const XAString<char>& WorkFileName() const { return m_destination.WorkPath(); }
  // The first failure of the file since Create, with the system's reason where there is one.
  const CError& Error() const { return m_error; }
  // Where a file that was not put in place is kept; empty when none is.
  const XAString<char>& KeptPath() const { return m_keptPath; }
  // The run failed before anything of it reached the file, which was deleted: nothing is kept.
  bool RemovedUnfinished() const { return m_removedUnfinished; }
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
  // Takes the thread's last error as the file's failure, unless one is held.
  void NoteError();
  // Writes converted (or caller's) bytes to the sound stream and advances the counters.
  bool WriteAudioBlock(const void* data, int length, LONG& bytesWritten);
  // Moves the converter's pending output into the file; sets produced when any was there.
  bool DrainConverter(bool& produced);

  bool m_libraryInitialised { false };
  XAString<char> m_fileName;
  // The work file, until Close puts it in place, keeps it or removes it.
  LDestination m_destination;
  CError m_error;
  XAString<char> m_keptPath;
  bool m_removedUnfinished { false };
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
