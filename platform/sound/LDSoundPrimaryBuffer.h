#pragma once
// LDSoundPrimaryBuffer: the device's primary buffer. It carries the output format the program
// asks for, which the device keeps; the backend converts each secondary buffer to the output
// itself, so the format is only kept and reported, and nothing is played from this buffer.

#include <atomic>

#include "platform/sound/DSound.h"

class LDSoundDevice;

class LDSoundPrimaryBuffer : public IDirectSoundBuffer {
public:
  // Holds a reference to the device.
  explicit LDSoundPrimaryBuffer(LDSoundDevice* device);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* size1, void** part2, DWORD* size2, DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  // Needs the priority cooperative level.
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* part1, DWORD size1, void* part2, DWORD size2) override;
  HRESULT Restore() override;

private:
  ~LDSoundPrimaryBuffer() override;

  LDSoundDevice* m_device;
  std::atomic<ULONG> m_references { 1 };
};
