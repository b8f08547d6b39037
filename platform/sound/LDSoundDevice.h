#pragma once
// LDSoundDevice: the IDirectSound of both backends. It keeps the cooperative level, makes the
// primary buffer itself and asks its backend for secondary buffers.

#include <atomic>

#include "platform/sound/LSoundBackend.h"

class LDSoundDevice : public IDirectSound {
public:
  // Takes over one OpenDevice of the backend, closed when the device goes.
  explicit LDSoundDevice(LSoundBackend& backend);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

  DWORD CooperativeLevel() const { return m_level; }
  const WAVEFORMATEX& PrimaryFormat() const { return m_primaryFormat; }
  void SetPrimaryFormat(const WAVEFORMATEX& format) { m_primaryFormat = format; }
  HRESULT Fault(LSoundOp op) { return m_backend.Fault(op); }

  // Checks a PCM format: tag 1, 1 to 8 channels, 8 or 16 bits, 100 to 200000 samples per
  // second, and block align and average bytes per second that agree with them.
  static bool IsValidPcmFormat(const WAVEFORMATEX& format);

private:
  ~LDSoundDevice() override;

  LSoundBackend& m_backend;
  std::atomic<ULONG> m_references { 1 };
  // 0 until SetCooperativeLevel succeeds.
  DWORD m_level { 0 };
  // The primary buffer's format; until the program sets one, 22050 Hz, 8 bits, stereo.
  WAVEFORMATEX m_primaryFormat { WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0 };
};
