/*
 * Hands out sound buffers for one reference-counted device and holds the settings they share.
 * CreateSoundBuffer works only after SetCooperativeLevel has stored a level; it then makes the
 * primary buffer directly, or checks the format and size of a secondary one and passes the request
 * to the backend. Both calls ask Fault before they take effect, so an injected failure leaves the
 * device as it was.
 */
#include "platform/sound/LDSoundDevice.h"

#include <cstring>

#include "platform/sound/LDSoundBuffer.h"
#include "platform/sound/LDSoundPrimaryBuffer.h"

namespace {

constexpr DWORD kMinRate = 100;
constexpr DWORD kMaxRate = 200000;
constexpr WORD kMaxChannels = 8;

} // namespace

LDSoundDevice::LDSoundDevice(LSoundBackend& backend) : m_backend(backend) { }

// Pairs with the OpenDevice taken over at construction. Buffers hold references to the device, so
// this runs only once they have let go.
LDSoundDevice::~LDSoundDevice() { m_backend.CloseDevice(); }

ULONG LDSoundDevice::AddRef() { return ++m_references; }

ULONG LDSoundDevice::Release()
{
  // The count goes into a local because m_references is gone once delete has run.
  const ULONG left = --m_references;
  if (left == 0)
    delete this;
  return left;
}

HRESULT LDSoundDevice::QueryInterface(const GUID&, void** object)
{
  if (object)
    *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT LDSoundDevice::SetCooperativeLevel(HWND, DWORD level)
{
  if (const HRESULT fault = Fault(LSoundOp::SetCooperativeLevel); FAILED(fault))
    return fault;
  if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY)
    return DSERR_INVALIDPARAM;
  m_level = level;
  return DS_OK;
}

bool LDSoundDevice::IsValidPcmFormat(const WAVEFORMATEX& format)
{
  if (format.wFormatTag != WAVE_FORMAT_PCM)
    return false;
  if (format.nChannels < 1 || format.nChannels > kMaxChannels)
    return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
    return false;
  if (format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate)
    return false;
  // 16-bit stereo at 22050 Hz must give 2 * 2 = 4 bytes per frame and 88200 bytes per second.
  const DWORD blockAlign = DWORD(format.wBitsPerSample / 8) * format.nChannels;
  return format.nBlockAlign == blockAlign && format.nAvgBytesPerSec == blockAlign * format.nSamplesPerSec;
}

HRESULT LDSoundDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer)
{
  if (!buffer)
    return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  // *buffer is null from here on, so a failure below leaves the caller with null.
  if (outer)
    return DSERR_NOAGGREGATION;
  if (!description || description->dwSize != sizeof(DSBUFFERDESC))
    return DSERR_INVALIDPARAM;
  if (m_level == 0)
    return DSERR_INVALIDCALL;
  if (const HRESULT fault = Fault(LSoundOp::CreateSoundBuffer); FAILED(fault))
    return fault;

  if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (description->dwBufferBytes != 0 || description->lpwfxFormat)
      return DSERR_INVALIDPARAM;
    *buffer = new LDSoundPrimaryBuffer(this);
    return DS_OK;
  }

  if (!description->lpwfxFormat)
    return DSERR_INVALIDPARAM;
  WAVEFORMATEX format;
  std::memcpy(&format, description->lpwfxFormat, sizeof format);
  if (!IsValidPcmFormat(format))
    return DSERR_BADFORMAT;
  const DWORD bytes = description->dwBufferBytes;
  // The format check has ruled out a block align of zero, so the remainder is defined. With 4-byte
  // frames, 4098 bytes leave 2 over and are refused.
  if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % format.nBlockAlign != 0)
    return DSERR_INVALIDPARAM;
  LDSoundBuffer* made = nullptr;
  if (const HRESULT created = m_backend.NewStreamBuffer(this, format, bytes, description->dwFlags, &made);
      FAILED(created))
    return created;
  *buffer = made;
  return DS_OK;
}
