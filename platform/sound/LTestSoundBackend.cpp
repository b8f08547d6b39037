/*
 * Counts calls, injects failures and sets up test buffers, installing itself on construction and
 * putting the previous backend back on destruction.
 */
#include "platform/sound/LTestSoundBackend.h"

#include "platform/base/Clock.h"

LTestSoundBackend::LTestSoundBackend() { m_previous = sound_set_backend(this); }

LTestSoundBackend::~LTestSoundBackend()
{
  // Dropping a last reference may also end the device, which calls CloseDevice here, so this
  // happens while the members still exist.
  for (LTestSoundBuffer* buffer : m_buffers)
    buffer->Release();
  sound_set_backend(m_previous);
}

void LTestSoundBackend::FailNext(LSoundOp op, HRESULT result, int count)
{
  m_failures[static_cast<int>(op)] = Failure { result, count };
}

HRESULT LTestSoundBackend::Fault(LSoundOp op)
{
  const int index = static_cast<int>(op);
  ++m_calls[index];
  // The clock moves before the failure is looked up, so a call that fails costs time too.
  if (m_callCostUs > 0)
    clock_advance_us(m_callCostUs);
  Failure& failure = m_failures[index];
  if (failure.count <= 0)
    return DS_OK;
  // After FailNext with a count of 2, two calls fail and the third runs.
  --failure.count;
  return failure.result;
}

HRESULT LTestSoundBackend::OpenDevice(const GUID*)
{
  ++m_openDevices;
  return DS_OK;
}

void LTestSoundBackend::CloseDevice() { --m_openDevices; }

HRESULT LTestSoundBackend::NewStreamBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags,
                                           LDSoundBuffer** buffer)
{
  auto* made = new LTestSoundBuffer(device, format, bytes, flags);
  if (!made->Init()) {
    made->Release();
    *buffer = nullptr;
    return DSERR_OUTOFMEMORY;
  }
  made->FollowClock(m_followClock);
  made->SetPeriod(m_periodBytes);
  // The caller owns the first reference; this second one belongs to m_buffers and is released in
  // the destructor.
  made->AddRef();
  m_buffers.push_back(made);
  *buffer = made;
  return DS_OK;
}
