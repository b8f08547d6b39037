/*
 * Converts audio from one wave format to another through a Windows ACM stream, using one input and
 * one output window that stay prepared for the life of the stream. After Open, the caller fills
 * the space GetInputSpace offers and reports it with CommitInput, which converts once the window
 * is full or the input ends. The output must then be drained, by ReadOutput or by GetOutput with
 * ConsumeOutput, before more input is accepted. ChooseFormat stands apart and only shows the
 * system's format dialog.
 */
#include "media/sound/LAcmCodec.h"

#include <algorithm>
#include <cstring>

#include "media/sound/WaveFormatFunctions.h"

LAcmCodec::LAcmCodec() { Close(); }

LAcmCodec::~LAcmCodec() { Close(); }

void LAcmCodec::Close()
{
  if (m_prepared) {
    // ACM wants the header unprepared with the lengths it was prepared with, but cbSrcLength has
    // since served as the fill count. This must also happen before the stream closes.
    m_header.cbSrcLength = DWORD(m_inputWindowSize);
    m_header.cbDstLength = DWORD(m_outputWindowSize);
    acmStreamUnprepareHeader(m_stream, &m_header, 0);
  }
  m_prepared = false;
  if (m_stream)
    acmStreamClose(m_stream, 0);
  m_stream = nullptr;
  // A driver handed in by the caller stays open; only one opened from an id is closed here.
  if (m_ownDriver && m_driver)
    acmDriverClose(m_driver, 0);
  m_driver = nullptr;
  m_ownDriver = false;
  m_driverDetails = ACMDRIVERDETAILSA {};
  m_driverDetails.cbStruct = sizeof(m_driverDetails);
  m_header = ACMSTREAMHEADER {};
  m_inputWindow.Clear();
  m_outputWindow.Clear();
  m_inputWindowSize = m_outputWindowSize = m_outputReadPosition = 0;
  m_startPending = false;
}

bool LAcmCodec::Open(const WAVEFORMATEX* source, const WAVEFORMATEX* destination, HACMDRIVERID driverId,
                     HACMDRIVER driver)
{
  Close();
  const AMem<char> sourceCopy = WaveFormatToBlob(source);
  const AMem<char> destinationCopy = WaveFormatToBlob(destination);
  if (!sourceCopy || !destinationCopy)
    return false;
  if (driver) {
    m_driver = driver;
  } else if (driverId) {
    if (acmDriverOpen(&m_driver, driverId, 0) != MMSYSERR_NOERROR || !m_driver) {
      m_driver = nullptr;
      return false;
    }
    m_ownDriver = true;
  }
  // With neither a driver nor an id, m_driver is null and ACM looks for a driver that can do the
  // conversion.
  if (acmStreamOpen(&m_stream, m_driver, WaveFormatOf(sourceCopy), WaveFormatOf(destinationCopy), nullptr, 0, 0,
                    ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
    m_stream = nullptr;
    Close();
    return false;
  }
  // The stream is asked which driver it uses, since ACM may have picked it. A failure here does
  // not fail Open; the details just stay unfilled.
  HACMDRIVERID streamDriver = nullptr;
  if (acmDriverID(m_stream, &streamDriver, 0) == MMSYSERR_NOERROR)
    acmDriverDetailsA(streamDriver, &m_driverDetails, 0);

  const std::int64_t fifth = std::int64_t(WaveFormatOf(sourceCopy)->nAvgBytesPerSec) / kInputWindowDivisor;
  m_inputWindowSize = std::int32_t(std::clamp<std::int64_t>(fifth, kMinInputWindow, kMaxInputWindow));
  if (!m_inputWindow.AllocRaw(m_inputWindowSize)) {
    Close();
    return false;
  }
  DWORD outputSize = 0;
  // ACM states the output room a full input window needs, so one conversion fits the output
  // window. The upper limit keeps the size within a signed 32-bit int.
  if (acmStreamSize(m_stream, DWORD(m_inputWindowSize), &outputSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
      outputSize == 0 || outputSize > 0x7FFFFFFF || !m_outputWindow.AllocRaw(int(outputSize))) {
    Close();
    return false;
  }
  m_outputWindowSize = std::int32_t(outputSize);
  m_header.cbStruct = sizeof(m_header);
  m_header.pbSrc = reinterpret_cast<BYTE*>(m_inputWindow.Data());
  m_header.cbSrcLength = DWORD(m_inputWindowSize);
  m_header.pbDst = reinterpret_cast<BYTE*>(m_outputWindow.Data());
  m_header.cbDstLength = DWORD(m_outputWindowSize);
  if (acmStreamPrepareHeader(m_stream, &m_header, 0) != MMSYSERR_NOERROR) {
    Close();
    return false;
  }
  m_prepared = true;
  // The header was prepared with the full window size; from here on cbSrcLength counts the bytes
  // waiting in the input window.
  m_header.cbSrcLength = 0;
  m_header.cbSrcLengthUsed = 0;
  m_header.cbDstLengthUsed = 0;
  m_outputReadPosition = 0;
  m_startPending = true;
  return true;
}

bool LAcmCodec::GetInputSpace(void*& pointer, int& size)
{
  pointer = nullptr;
  size = 0;
  // Input is refused while output is pending, because the next conversion writes over the output
  // window from its start.
  if (!m_prepared || Pending() > 0 || int(m_header.cbSrcLength) >= m_inputWindowSize)
    return false;
  pointer = m_inputWindow.Data() + m_header.cbSrcLength;
  size = m_inputWindowSize - int(m_header.cbSrcLength);
  return true;
}

bool LAcmCodec::CommitInput(int n)
{
  if (!m_prepared || Pending() > 0)
    return false;
  n = std::max(n, 0);
  m_header.cbSrcLength = DWORD(std::min<std::int64_t>(std::int64_t(m_header.cbSrcLength) + n, m_inputWindowSize));
  const bool full = int(m_header.cbSrcLength) >= m_inputWindowSize;
  // A partly filled window just waits for more; n of 0 or less marks the end of the input and
  // converts what is there.
  if (n >= 1 && !full)
    return true;
  DWORD flags = 0;
  if (m_startPending) {
    flags |= ACM_STREAMCONVERTF_START;
    m_startPending = false;
  }
  // A full window converts whole blocks only and keeps the remainder for the next round; at the
  // end, the last partial data is flushed as well.
  flags |= full ? ACM_STREAMCONVERTF_BLOCKALIGN : ACM_STREAMCONVERTF_END;
  if (acmStreamConvert(m_stream, &m_header, flags) != MMSYSERR_NOERROR)
    return false;
  m_outputReadPosition = 0;
  // Unconverted bytes move to the front: if 960 of 1000 bytes were used, the last 40 go to offset
  // 0 and new input follows them. Capping used keeps the unsigned subtraction from wrapping.
  const DWORD used = std::min(m_header.cbSrcLengthUsed, m_header.cbSrcLength);
  const DWORD rest = m_header.cbSrcLength - used;
  if (rest > 0 && used > 0)
    std::memmove(m_inputWindow.Data(), m_inputWindow.Data() + used, rest);
  m_header.cbSrcLength = rest;
  return true;
}

void LAcmCodec::TakeAllOutput()
{
  m_outputReadPosition = 0;
  m_header.cbDstLengthUsed = 0;
}

int LAcmCodec::ReadOutput(void* buffer, int length)
{
  if (!m_prepared)
    return -1;
  if (length <= 0)
    return length;
  // May return fewer bytes than asked for; 0 means nothing is pending and more input is needed.
  const int n = std::min(length, Pending());
  if (n <= 0)
    return 0;
  std::memcpy(buffer, m_outputWindow.Data() + m_outputReadPosition, std::size_t(n));
  m_outputReadPosition += n;
  // Draining the last byte resets the output counters, which lets input be accepted again.
  if (Pending() <= 0)
    TakeAllOutput();
  return n;
}

bool LAcmCodec::GetOutput(void*& pointer, int& size)
{
  pointer = nullptr;
  size = 0;
  if (!m_prepared || Pending() <= 0)
    return false;
  // Points straight into the output window, so it is valid only until the next conversion or
  // Close.
  pointer = m_outputWindow.Data() + m_outputReadPosition;
  size = Pending();
  return true;
}

bool LAcmCodec::ConsumeOutput(int n)
{
  if (!m_prepared)
    return false;
  // Consuming more than is pending counts as consuming all of it.
  n = std::clamp(n, 0, std::max(Pending(), 0));
  m_outputReadPosition += n;
  if (Pending() <= 0)
    TakeAllOutput();
  return true;
}

AMem<char> LAcmCodec::ChooseFormat(const WAVEFORMATEX* enumeration, const WAVEFORMATEX* initial, HWND parent,
                                   const char* title)
{
  DWORD size = 0;
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) != MMSYSERR_NOERROR)
    return AMem<char>();
  // The dialog writes its choice into this buffer, so it is sized for the largest format of the
  // installed drivers.
  size = std::max<DWORD>(sizeof(WAVEFORMATEX), size);
  AMem<char> buffer;
  if (!buffer.AllocRaw(int(size)))
    return AMem<char>();
  std::memset(buffer.Data(), 0, size);
  auto* format = reinterpret_cast<WAVEFORMATEX*>(buffer.Data());

  ACMFORMATCHOOSEA choose;
  choose.cbStruct = sizeof(choose);
  choose.hwndOwner = parent;
  choose.pszTitle = (title && *title) ? title : kAcmFormatChooseTitle;
  choose.pwfx = format;
  choose.cbwfx = size;
  if (initial && DWORD(WaveFormatSize(initial)) <= size) {
    WaveFormatCopy(initial, format);
    choose.fdwStyle |= ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
  }
  AMem<char> enumerationCopy;
  if (enumeration) {
    enumerationCopy = WaveFormatToBlob(enumeration);
    if (!enumerationCopy)
      return AMem<char>();
    choose.pwfxEnum = reinterpret_cast<WAVEFORMATEX*>(enumerationCopy.Data());
    choose.fdwEnum = ACM_FORMATENUMF_CONVERT;
  }
  // A cancelled dialog and a failed one both give an empty blob.
  if (acmFormatChooseA(&choose) != MMSYSERR_NOERROR)
    return AMem<char>();
  return WaveFormatToBlob(format);
}
