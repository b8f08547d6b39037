/*
 * Opens a sound device on the installed backend. The arguments are checked first, then the backend
 * may refuse through Fault or OpenDevice, and only then is the device object made and handed to
 * the caller.
 */
#include "platform/sound/DSound.h"

#include "platform/sound/LDSoundDevice.h"

const GUID IID_IDirectSoundNotify { 0xB0210783, 0x89CD, 0x11D0, { 0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16 } };

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, IUnknown* outer)
{
  if (!directSound)
    return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer)
    return DSERR_NOAGGREGATION;
  LSoundBackend& backend = sound_backend();
  if (const HRESULT fault = backend.Fault(LSoundOp::CreateDevice); FAILED(fault))
    return fault;
  if (const HRESULT opened = backend.OpenDevice(device); FAILED(opened))
    return opened;
  *directSound = new LDSoundDevice(backend);
  return DS_OK;
}
