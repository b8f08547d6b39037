/*
 * Stores and reports the output format through the device, and answers the remaining buffer calls
 * without playing anything. The format lives in the device, not here, so it outlasts this object
 * and is the same for each primary buffer of that device. The reference taken in the constructor
 * keeps the device alive until the destructor gives it back.
 */
#include "platform/sound/LDSoundPrimaryBuffer.h"

#include <cstring>

#include "platform/sound/LDSoundDevice.h"

LDSoundPrimaryBuffer::LDSoundPrimaryBuffer(LDSoundDevice* device) : m_device(device) { m_device->AddRef(); }

LDSoundPrimaryBuffer::~LDSoundPrimaryBuffer() { m_device->Release(); }

ULONG LDSoundPrimaryBuffer::AddRef() { return ++m_references; }

ULONG LDSoundPrimaryBuffer::Release()
{
  const ULONG left = --m_references;
  if (left == 0)
    delete this;
  return left;
}

HRESULT LDSoundPrimaryBuffer::QueryInterface(const GUID&, void** object)
{
  if (object)
    *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT LDSoundPrimaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written)
{
  if (const HRESULT fault = m_device->Fault(LSoundOp::GetFormat); FAILED(fault))
    return fault;
  if (!format && !written)
    return DSERR_INVALIDPARAM;
  // A smaller size gets a cut-off copy: with size 10 only the first 10 bytes are written.
  const DWORD copied = size < sizeof(WAVEFORMATEX) ? size : DWORD(sizeof(WAVEFORMATEX));
  if (format)
    std::memcpy(format, &m_device->PrimaryFormat(), copied);
  // Without a format pointer the full structure size is reported, so a caller can ask how much
  // room it needs first.
  if (written)
    *written = format ? copied : DWORD(sizeof(WAVEFORMATEX));
  return DS_OK;
}

HRESULT LDSoundPrimaryBuffer::SetFormat(const WAVEFORMATEX* format)
{
  if (const HRESULT fault = m_device->Fault(LSoundOp::SetFormat); FAILED(fault))
    return fault;
  if (!format)
    return DSERR_INVALIDPARAM;
  // A level of 0, meaning none was set yet, is refused here along with DSSCL_NORMAL.
  if (m_device->CooperativeLevel() < DSSCL_PRIORITY)
    return DSERR_PRIOLEVELNEEDED;
  WAVEFORMATEX copy;
  std::memcpy(&copy, format, sizeof copy);
  // Plain PCM carries no extra bytes, so whatever the caller left in cbSize is not kept or
  // reported later.
  copy.cbSize = 0;
  if (!LDSoundDevice::IsValidPcmFormat(copy))
    return DSERR_BADFORMAT;
  m_device->SetPrimaryFormat(copy);
  return DS_OK;
}

// Nothing plays from the primary buffer here: it holds no ring to lock, play or position.
HRESULT LDSoundPrimaryBuffer::GetCurrentPosition(DWORD*, DWORD*) { return DSERR_INVALIDCALL; }

HRESULT LDSoundPrimaryBuffer::GetStatus(DWORD* status)
{
  if (!status)
    return DSERR_INVALIDPARAM;
  *status = 0;
  return DS_OK;
}

HRESULT LDSoundPrimaryBuffer::Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) { return DSERR_INVALIDCALL; }

HRESULT LDSoundPrimaryBuffer::Play(DWORD, DWORD, DWORD) { return DSERR_INVALIDCALL; }

HRESULT LDSoundPrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

// Succeeds because there is never any output to stop, which agrees with the status of 0.
HRESULT LDSoundPrimaryBuffer::Stop() { return DS_OK; }

HRESULT LDSoundPrimaryBuffer::Unlock(void*, DWORD, void*, DWORD) { return DSERR_INVALIDCALL; }

HRESULT LDSoundPrimaryBuffer::Restore() { return DS_OK; }
