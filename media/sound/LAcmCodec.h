#pragma once
// LAcmCodec: converts sound from one WAVEFORMATEX format to another through the audio
// compression manager, as a push-pull converter with one input and one output window. The
// producer fills the input window (GetInputSpace, CommitInput); a full window, or the end of
// the input (CommitInput of 0), is converted at once; the consumer then takes the converted
// bytes (ReadOutput, or GetOutput and ConsumeOutput in place) before more input is accepted.
//
// Kept in a reference-counted object block (AMem<LAcmCodec>::New) and used by one thread at a
// time. Failures are false or -1 results without a message; callers word their own.

#include <cstdint>

#include "platform/codec/MsAcm.h"
#include "system/defines/amem/AMem.h"

class LAcmCodec {
public:
  // The input window holds a fifth of a second of the source, within these bounds.
  static constexpr int kMinInputWindow = 4096;
  static constexpr int kMaxInputWindow = 1048576;
  static constexpr int kInputWindowDivisor = 5;

  LAcmCodec();
  virtual ~LAcmCodec();
  LAcmCodec(const LAcmCodec&) = delete;
  LAcmCodec& operator=(const LAcmCodec&) = delete;

  // Opens a conversion from source to destination through driver (not owned), or through the
  // driver identifier (opened and owned), or through whichever driver the manager picks.
  bool Open(const WAVEFORMATEX* source, const WAVEFORMATEX* destination, HACMDRIVERID driverId = nullptr,
            HACMDRIVER driver = nullptr);
  void Close();

  // The free part of the input window; false while output is pending or the window is full.
  bool GetInputSpace(void*& pointer, int& size);
  // Adds n bytes written into the input space and converts when the window is full; n <= 0
  // ends the input and converts what the window holds.
  bool CommitInput(int n);
  // Copies up to length pending output bytes; -1 when not open.
  int ReadOutput(void* buffer, int length);
  // The pending output in place; false when not open or nothing is pending.
  bool GetOutput(void*& pointer, int& size);
  bool ConsumeOutput(int n);

  bool IsOpen() const { return m_prepared; }
  int InputWindowSize() const { return m_inputWindowSize; }
  int OutputWindowSize() const { return m_outputWindowSize; }
  const ACMDRIVERDETAILSA& DriverDetails() const { return m_driverDetails; }

  // Lets the user choose a format (those enumeration converts to, when given), starting at
  // initial; the title defaults to "Choose audio format". Empty on cancel or failure.
  static AMem<char> ChooseFormat(const WAVEFORMATEX* enumeration, const WAVEFORMATEX* initial, HWND parent,
                                 const char* title);

private:
  int Pending() const { return int(m_header.cbDstLengthUsed) - m_outputReadPosition; }
  void TakeAllOutput();

  HACMDRIVER m_driver { nullptr };
  bool m_ownDriver { false };
  HACMSTREAM m_stream { nullptr };
  ACMDRIVERDETAILSA m_driverDetails {};
  ACMSTREAMHEADER m_header {};
  bool m_prepared { false };
  AMem<char> m_inputWindow;
  std::int32_t m_inputWindowSize { 0 };
  AMem<char> m_outputWindow;
  std::int32_t m_outputWindowSize { 0 };
  std::int32_t m_outputReadPosition { 0 };
  bool m_startPending { false };
};
