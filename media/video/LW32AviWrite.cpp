/*
 * Writes an AVI file through the Video for Windows library, under a work name that becomes the
 * destination at the end. Create opens the file and puts a compressing stream on top of the video
 * stream; an audio stream may follow, and then frames and sound are written. Sound goes straight
 * to its stream when the input and output formats match, and otherwise through m_converter, which
 * is filled and drained in a loop. Close unwinds this in a fixed order, from converter to streams
 * to file to destination, and setup failures reach it through Fail.
 */
#include "media/video/LW32AviWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/sound/WaveFormatFunctions.h"
#include "platform/base/LastError.h"

namespace {

// The largest frame the writer accepts (bytes of one uncompressed frame).
constexpr std::int64_t kMaxImageBytes = 0x40000000;
constexpr char kWorkExtension[] = "tmp";

} // namespace

LW32AviWrite::~LW32AviWrite() { Close(true); }

int LW32AviWrite::Fail(int result)
{
  Close(false);
  return result;
}

void LW32AviWrite::NoteError()
{
  if (!m_error.IsError())
    m_error.SetSystemError(GetLastError());
}

int LW32AviWrite::Create(const XAString<char>& name, int rate, int width, int height, int bits, HWND parent,
                         const AVICOMPRESSOPTIONS* options)
{
  Close(false);
  m_fileName = name;
  m_error.Clear();
  m_keptPath.Clear();
  m_removedUnfinished = false;
  if (!m_libraryInitialised) {
    AVIFileInit();
    m_libraryInitialised = true;
  }
  // Sizes whose frame bytes do not fit the header's 32-bit fields are refused up front.
  const std::int64_t absHeight = std::llabs(std::int64_t(height));
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 16
  // bytes. The 64-bit arithmetic keeps width times bits from overflowing.
  const std::int64_t stride = ((std::int64_t(width) * bits + 31) / 32) * 4;
  if (width <= 0 || height == 0 || bits <= 0 || bits > 32 || stride * absHeight > kMaxImageBytes)
    return Fail(kError);

  // The work file is journaled, so a run that is killed leaves nothing behind after the next
  // start.
  if (!m_destination.Begin(name, kWorkExtension)) {
    m_error = m_destination.Reason();
    return Fail(kError);
  }
  m_fileName = m_destination.Path();
  if (AVIFileOpenA(&m_file, m_destination.WorkPath().CStr(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
    NoteError();
    return Fail(kError);
  }
  if (!m_videoFormat && !m_videoFormat.AllocRaw(kVideoFormatBytes))
    return Fail(kError);
  std::memset(m_videoFormat.Data(), 0, kVideoFormatBytes);

  const DWORD imageSize = DWORD(stride * absHeight);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(m_videoFormat.Data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  // A negative height, which marks a top-down bitmap, keeps its sign here, while the image size
  // and the frame rectangle use its absolute value.
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = WORD(bits);
  header->biCompression = BI_RGB;
  header->biSizeImage = imageSize;

  m_videoStreamInfo = AVISTREAMINFOA {};
  m_videoStreamInfo.fccType = streamtypeVIDEO;
  m_videoStreamInfo.fccHandler = 0;
  // Rate over scale gives frames per second, so a rate of 2997 over 100 is 29.97.
  m_videoStreamInfo.dwScale = kFrameScale;
  m_videoStreamInfo.dwRate = DWORD(rate);
  m_videoStreamInfo.dwSuggestedBufferSize = imageSize;
  m_videoStreamInfo.rcFrame = RECT { 0, 0, width, LONG(absHeight) };
  if (AVIFileCreateStreamA(m_file, &m_videoStream, &m_videoStreamInfo) != AVIERR_OK)
    return Fail(kError);

  if (!options) {
    // The dialog's answer is marked as held only when it was confirmed, so after a cancelled
    // dialog the next file asks again.
    if (!m_dialogOptionsHeld) {
      m_dialogOptions = AVICOMPRESSOPTIONS {};
      AVICOMPRESSOPTIONS* list[1] = { &m_dialogOptions };
      PAVISTREAM streams[1] = { m_videoStream };
      if (!AVISaveOptions(parent, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, streams, list))
        return Fail(kCancelled);
      m_dialogOptionsHeld = true;
    }
    options = &m_dialogOptions;
  }
  if (AVIMakeCompressedStream(&m_compressedStream, m_videoStream, const_cast<AVICOMPRESSOPTIONS*>(options), nullptr) !=
      AVIERR_OK)
    return Fail(kError);
  // The block was zeroed, so biClrUsed is 0 and just the 40 header bytes are passed, without a
  // palette.
  if (AVIStreamSetFormat(m_compressedStream, 0, header, LONG(sizeof(BITMAPINFOHEADER) + header->biClrUsed * 4)) !=
      AVIERR_OK)
    return Fail(kError);
  m_videoHeader = header;
  return kSuccess;
}

bool LW32AviWrite::WriteVideoFrame(const void* pixels)
{
  if (!m_file || !m_compressedStream || !m_videoHeader)
    return false;
  // The index moves on even when the write fails, so FrameIndex can run ahead of FramesWritten.
  // The caller's pixels must hold biSizeImage bytes.
  const LONG index = m_frameIndex++;
  LONG bytesWritten = 0;
  if (AVIStreamWrite(m_compressedStream, index, 1, const_cast<void*>(pixels), LONG(m_videoHeader->biSizeImage),
                     AVIIF_KEYFRAME, nullptr, &bytesWritten) != AVIERR_OK) {
    NoteError();
    return false;
  }
  m_totalBytes += bytesWritten;
  ++m_framesWritten;
  return true;
}

int LW32AviWrite::AddAudioStream(const WAVEFORMATEX* input, const WAVEFORMATEX* output, HWND parent,
                                 HACMDRIVERID driverId, HACMDRIVER driver)
{
  if (!m_file || m_audioStream)
    return kError;
  // An output format remembered from an earlier file is dropped when the input differs, and the
  // dialog then starts from the input format. The comparison must come before the stored input is
  // replaced.
  if (!output && m_audioInputFormat && m_audioOutputFormat &&
      !WaveFormatEqual(reinterpret_cast<const WAVEFORMATEX*>(m_audioInputFormat.Data()), input))
    m_audioOutputFormat.Clear();
  m_audioInputFormat = WaveFormatToBlob(input);
  if (!m_audioInputFormat)
    return Fail(kError);
  const auto* in = reinterpret_cast<const WAVEFORMATEX*>(m_audioInputFormat.Data());
  if (output) {
    m_audioOutputFormat = WaveFormatToBlob(output);
    if (!m_audioOutputFormat)
      return Fail(kError);
  } else {
    const WAVEFORMATEX* initial = m_audioOutputFormat ? reinterpret_cast<const WAVEFORMATEX*>(m_audioOutputFormat.Data()) : in;
    AMem<char> chosen = LAcmCodec::ChooseFormat(in, initial, parent, nullptr);
    if (!chosen)
      return Fail(kCancelled);
    m_audioOutputFormat = chosen;
  }
  auto* out = reinterpret_cast<WAVEFORMATEX*>(m_audioOutputFormat.Data());
  // A format without a block size cannot be counted in samples.
  if (out->nBlockAlign == 0 || in->nBlockAlign == 0)
    return Fail(kError);

  m_audioStreamInfo = AVISTREAMINFOA {};
  m_audioStreamInfo.fccType = streamtypeAUDIO;
  m_audioStreamInfo.dwQuality = 0xFFFFFFFF;

  if (!WaveFormatEqual(in, out)) {
    if (!m_converter.New() || !m_converter->Open(in, out, driverId, driver))
      return Fail(kError);
  }
  // Rate over scale is samples per second: 16-bit stereo PCM at 44100 has 176400 bytes per second
  // and blocks of 4, which gives 44100.
  m_audioStreamInfo.dwScale = out->nBlockAlign;
  m_audioStreamInfo.dwRate = out->nAvgBytesPerSec;
  m_audioStreamInfo.dwSampleSize = out->nBlockAlign;
  if (out->wFormatTag == kWaveFormatMpegLayer3 && out->nSamplesPerSec > 0 && out->nAvgBytesPerSec > 0) {
    // Whole frames only: the byte rate of the frames' integral lengths.
    double frameLength = double(out->nAvgBytesPerSec) * 8.0 * kMp3SamplesPerFrameBytes / double(out->nSamplesPerSec);
    if (out->nSamplesPerSec < kMp3HalfFrameBelowRate)
      frameLength /= 2.0;
    // At 16000 bytes per second and 44100 samples per second a frame comes to 417.96 bytes; cut to
    // 417, the rate becomes 15963. The converter was opened above with the rate as chosen.
    out->nAvgBytesPerSec = DWORD(double(out->nAvgBytesPerSec) * std::floor(frameLength) / frameLength + 0.5);
    m_audioStreamInfo.dwScale = 1;
    m_audioStreamInfo.dwRate = out->nAvgBytesPerSec;
    m_audioStreamInfo.dwSampleSize = 1;
  }
  if (AVIFileCreateStreamA(m_file, &m_audioStream, &m_audioStreamInfo) != AVIERR_OK)
    return Fail(kError);
  if (AVIStreamSetFormat(m_audioStream, 0, out, WaveFormatSize(out)) != AVIERR_OK)
    return Fail(kError);
  return kSuccess;
}

int LW32AviWrite::AddPcmAudioStream(int samplesPerSecond, int channels, int bits, const WAVEFORMATEX* output,
                                    HWND parent, HACMDRIVERID driverId, HACMDRIVER driver)
{
  WAVEFORMATEX input;
  WaveFormatSetPcm(&input, samplesPerSecond, channels, bits);
  return AddAudioStream(&input, output, parent, driverId, driver);
}

bool LW32AviWrite::WriteAudioBlock(const void* data, int length, LONG& bytesWritten)
{
  const auto* out = reinterpret_cast<const WAVEFORMATEX*>(m_audioOutputFormat.Data());
  // The division relies on AddAudioStream refusing a block size of 0; 4096 bytes in blocks of 4
  // are 1024 samples.
  const LONG samples = length / out->nBlockAlign;
  LONG samplesWritten = 0;
  bytesWritten = 0;
  if (AVIStreamWrite(m_audioStream, m_audioPosition, samples, const_cast<void*>(data), length, AVIIF_KEYFRAME,
                     &samplesWritten, &bytesWritten) != AVIERR_OK) {
    NoteError();
    return false;
  }
  m_audioPosition += samplesWritten;
  m_audioBytes += bytesWritten;
  m_totalBytes += bytesWritten;
  return true;
}

bool LW32AviWrite::DrainConverter(bool& produced)
{
  void* pending = nullptr;
  int size = 0;
  while (m_converter->GetOutput(pending, size)) {
    produced = true;
    LONG bytesWritten = 0;
    if (!WriteAudioBlock(pending, size, bytesWritten))
      return false;
    // A write that takes nothing would never drain the converter.
    if (bytesWritten <= 0)
      return false;
    // Consumes just what the file took, so the rest of a partial write comes round again in the
    // next pass.
    m_converter->ConsumeOutput(bytesWritten);
  }
  return true;
}

bool LW32AviWrite::WriteAudio(const void* data, int length)
{
  if (!m_file || !m_audioStream || !m_audioInputFormat || !m_audioOutputFormat)
    return false;
  if (length < 0 || (length > 0 && !data))
    return false;
  if (!m_converter) {
    LONG bytesWritten = 0;
    return WriteAudioBlock(data, length, bytesWritten);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  int consumed = 0;
  while (consumed < length) {
    bool moved = false;
    void* space = nullptr;
    int spaceSize = 0;
    // Fills the converter as far as it has room, then drains it to make room again. The moved flag
    // records progress on either side, so a converter that neither takes nor gives anything ends
    // the call with false instead of looping forever.
    while (consumed < length && m_converter->GetInputSpace(space, spaceSize) && spaceSize > 0) {
      const int n = std::min(length - consumed, spaceSize);
      std::memcpy(space, bytes + consumed, std::size_t(n));
      m_converter->CommitInput(n);
      consumed += n;
      moved = true;
    }
    if (!DrainConverter(moved))
      return false;
    if (!moved)
      return false;
  }
  return true;
}

bool LW32AviWrite::FlushAudio()
{
  if (!m_file || !m_audioStream || !m_converter || !m_audioInputFormat || !m_audioOutputFormat)
    return false;
  for (int pass = 0; pass < kMaxFlushPasses; ++pass) {
    // Each pass commits no new input and drains what comes out; the first pass without output ends
    // the flush.
    m_converter->CommitInput(0);
    bool produced = false;
    if (!DrainConverter(produced))
      return false;
    if (!produced)
      return true;
  }
  return false;
}

bool LW32AviWrite::Close(bool final, bool complete)
{
  // Content: a frame or sound whose bytes reached the file (not only the stream layer: a full
  // disk takes none), counted once the compressor has given back what it held.
  bool written = false;
  m_removedUnfinished = false;
  // The converter's remaining sound must be written while the audio stream is still open.
  if (m_converter) {
    FlushAudio();
    m_converter.Clear();
  }
  if (m_audioStream) {
    written = AVIStreamLength(m_audioStream) > 0;
    AVIStreamRelease(m_audioStream);
    m_audioStream = nullptr;
  }
  // Released before the video stream beneath it, so that frames the compressor held back count in
  // the length read below.
  if (m_compressedStream) {
    AVIStreamRelease(m_compressedStream);
    m_compressedStream = nullptr;
  }
  if (m_videoStream) {
    written = written || AVIStreamLength(m_videoStream) > 0;
    AVIStreamRelease(m_videoStream);
    m_videoStream = nullptr;
  }
  // The dialog's options may include memory the library allocated, so they are given back through
  // it, and not before the final close.
  if (final && m_dialogOptionsHeld) {
    AVICOMPRESSOPTIONS* list[1] = { &m_dialogOptions };
    AVISaveOptionsFree(1, list);
    m_dialogOptionsHeld = false;
  }
  // The last release finishes the file and tells whether it was written whole.
  bool whole = true;
  if (m_file) {
    AVIFileRelease(m_file);
    whole = GetLastError() == ERROR_SUCCESS;
    if (!whole)
      NoteError();
    m_file = nullptr;
  }
  bool placed = true;
  if (!written) {
    // A run that failed tells that nothing of it is kept.
    m_removedUnfinished = !m_destination.WorkPath().IsEmpty() && (!whole || !complete || m_error.IsError());
    m_destination.Discard();
  } else if (!m_destination.WorkPath().IsEmpty()) {
    // Place is tried only after the file has been released, and is skipped for a broken or
    // incomplete file, which is kept instead. If Place fails and a work file remains, that is kept
    // too.
    placed = whole && complete && m_destination.Place();
    if (!placed && !m_destination.WorkPath().IsEmpty())
      m_destination.Keep();
    if (m_destination.Reason().IsError() && !m_error.IsError())
      m_error = m_destination.Reason();
    m_keptPath = m_destination.KeptPath();
  }
  m_videoFormat.Clear();
  // The header pointer leads into the block just cleared, and WriteVideoFrame refuses frames while
  // it is null.
  m_videoHeader = nullptr;
  m_frameIndex = 0;
  m_framesWritten = 0;
  if (final) {
    m_audioInputFormat.Clear();
    m_audioOutputFormat.Clear();
  }
  m_audioPosition = 0;
  m_audioBytes = 0;
  m_totalBytes = 0;
  // Balances the AVIFileInit in Create, after the streams and the file have been released.
  if (final && m_libraryInitialised) {
    AVIFileExit();
    m_libraryInitialised = false;
  }
  return placed;
}
