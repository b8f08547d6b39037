#pragma once
// The seam between the DirectSound-shaped objects and what makes the sound: the real backend
// plays through SDL2 audio, the test backend lets a test move the cursors and inject failures.
// DirectSoundCreate uses the installed backend; a backend must outlive the devices and buffers
// made while it was installed.

#include "platform/sound/DSound.h"

class LDSoundDevice;
class LDSoundBuffer;

// The operations at which a backend may inject a failure.
enum class LSoundOp : int {
  CreateDevice = 0,
  SetCooperativeLevel = 1,
  CreateSoundBuffer = 2,
  SetFormat = 3,
  GetFormat = 4,
  QueryInterface = 5,
  SetNotificationPositions = 6,
  Lock = 7,
  Unlock = 8,
  Play = 9,
  Stop = 10,
  GetStatus = 11,
  GetCurrentPosition = 12,
  SetCurrentPosition = 13,
  Restore = 14,
};
constexpr int kSoundOpCount = 15;

class LSoundBackend {
public:
  virtual ~LSoundBackend() = default;

  // Readies the output for a new device (null or all-zero GUID: the default device); DS_OK or
  // a DSERR_ code. Each success is paired with one CloseDevice when the device goes.
  virtual HRESULT OpenDevice(const GUID* device) = 0;
  virtual void CloseDevice() = 0;
  // A new secondary buffer of a checked PCM format and size, holding one reference.
  virtual HRESULT NewStreamBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags,
                                  LDSoundBuffer** buffer) = 0;
  // An injected failure for the operation, or DS_OK to run it. Only the test backend fails.
  virtual HRESULT Fault(LSoundOp) { return DS_OK; }
};

// Installs the backend for the devices made from now on; null reinstalls the SDL2 backend.
// Returns the backend that was installed before.
LSoundBackend* sound_set_backend(LSoundBackend* backend);
LSoundBackend& sound_backend();
