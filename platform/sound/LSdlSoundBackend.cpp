/*
 * Opens SDL's audio subsystem for each device and makes secondary buffers that are handed out only
 * once their own SDL output is open.
 */
#include "platform/sound/LSdlSoundBackend.h"

#include <SDL2/SDL.h>

#include "platform/sound/LSdlSoundBuffer.h"

LSdlSoundBackend& LSdlSoundBackend::Instance()
{
  static LSdlSoundBackend instance;
  return instance;
}

HRESULT LSdlSoundBackend::OpenDevice(const GUID* device)
{
  if (device) {
    const GUID none {};
    if (device->Data1 != none.Data1 || device->Data2 != none.Data2 || device->Data3 != none.Data3)
      return DSERR_NODRIVER;
    for (BYTE b : device->Data4)
      if (b != 0)
        return DSERR_NODRIVER;
  }
  // SDL counts these calls, so the subsystem stays up until CloseDevice has matched each success.
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? DS_OK : DSERR_NODRIVER;
}

void LSdlSoundBackend::CloseDevice() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

HRESULT LSdlSoundBackend::NewStreamBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags,
                                          LDSoundBuffer** buffer)
{
  *buffer = nullptr;
  auto* made = new LSdlSoundBuffer(device, format, bytes, flags);
  if (const HRESULT opened = made->Open(); FAILED(opened)) {
    // The destructor is private, so a buffer that failed to open is destroyed by dropping its only
    // reference.
    made->Release();
    return opened;
  }
  *buffer = made;
  return DS_OK;
}
