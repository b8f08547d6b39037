#pragma once
// LSdlSoundBackend: sound through SDL2 audio. Each secondary buffer opens its own SDL audio
// device in the buffer's format (SDL converts to what the hardware takes); the device's callback
// reads the ring at the play cursor and advances it, and the write cursor runs one device
// period ahead of the play cursor. Which output SDL uses is its choice (SDL_AUDIODRIVER selects
// a driver; "dummy" consumes the sound in real time without a sound card).

#include <mutex>

#include "platform/sound/LSoundBackend.h"

class LSdlSoundBackend : public LSoundBackend {
public:
  // The one instance; lives for the whole process.
  static LSdlSoundBackend& Instance();

  // Initialises SDL's audio subsystem (counted: one per open device). Only the default device
  // is offered: a null or all-zero GUID.
  HRESULT OpenDevice(const GUID* device) override;
  void CloseDevice() override;
  HRESULT NewStreamBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags,
                          LDSoundBuffer** buffer) override;
};
