#pragma once
// LSdlSoundBuffer: a secondary buffer played by an SDL audio device of its own. The device is
// opened paused with the buffer; Play resumes it and Stop pauses it. The audio callback runs on
// SDL's audio thread and takes the buffer's lock while it consumes the ring; the buffer never
// calls into SDL while holding that lock, since SDL holds its device lock around the callback.

#include <SDL2/SDL.h>

#include "platform/sound/LDSoundBuffer.h"

class LSdlSoundBuffer : public LDSoundBuffer {
public:
  LSdlSoundBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags);

  // Allocates the ring and opens the SDL device; DS_OK, DSERR_OUTOFMEMORY or DSERR_ALLOCATED.
  HRESULT Open();

  HRESULT GetStatus(DWORD* status) override;

  // The device period in bytes: how far the write cursor leads while playing.
  DWORD PeriodBytes() const { return m_periodBytes; }

private:
  ~LSdlSoundBuffer() override;

  HRESULT StartOutput() override;
  void StopOutput() override;
  HRESULT RestoreOutput() override;
  DWORD WriteLeadLocked() const override { return m_periodBytes; }

  bool OpenAudio();
  void CloseAudio();
  // SDL's audio thread: fills the device's stream from the ring, silence past what plays.
  static void AudioCallback(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID m_audio { 0 };
  // Set on the calling thread while the device is closed; read by the callback.
  DWORD m_periodBytes { 0 };
};
