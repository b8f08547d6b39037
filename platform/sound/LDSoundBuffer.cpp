/*
 * Implements a ring of PCM that callers fill through Lock and Unlock while ConsumeLocked takes
 * bytes from it at the play cursor. The cursor and the playing, looping and lost states are shared
 * between threads and guarded by m_lock; methods whose names end in Locked expect the caller to
 * hold it. StartOutput, StopOutput and RestoreOutput are called with the lock released. Init has
 * to succeed before the buffer is used, since the constructor allocates no ring. Requests pass
 * through the device's Fault, which can make them fail before they change any state.
 */
#include "platform/sound/LDSoundBuffer.h"

#include <cstring>
#include <new>

#include "platform/base/Handles.h"
#include "platform/sound/LDSoundDevice.h"

namespace {

bool SameGuid(const GUID& a, const GUID& b)
{
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
    std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

} // namespace

LDSoundBuffer::LDSoundBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags)
  : m_device(device), m_format(format), m_size(bytes), m_flags(flags)
{
  m_device->AddRef();
}

LDSoundBuffer::~LDSoundBuffer() { m_device->Release(); }

// Kept apart from the constructor so that a failed allocation comes back as false instead of an
// exception. The ring starts as silence, whose byte depends on the format; it is not zero for
// 8-bit PCM.
bool LDSoundBuffer::Init()
{
  m_memory.reset(new (std::nothrow) BYTE[m_size]);
  if (!m_memory)
    return false;
  std::memset(m_memory.get(), SilenceByte(), m_size);
  return true;
}

ULONG LDSoundBuffer::AddRef() { return ++m_references; }

ULONG LDSoundBuffer::Release()
{
  // The count is copied because the member is gone after the delete.
  const ULONG left = --m_references;
  if (left == 0)
    delete this;
  return left;
}

HRESULT LDSoundBuffer::QueryInterface(const GUID& iid, void** object)
{
  if (!object)
    return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (const HRESULT fault = Fault(LSoundOp::QueryInterface); FAILED(fault))
    return fault;
  // The interface is offered only if the buffer was created with the notification flag. The cast
  // matters: through a void pointer the caller must receive the address of that base, which can
  // differ from this.
  if (SameGuid(iid, IID_IDirectSoundNotify) && (m_flags & DSBCAPS_CTRLPOSITIONNOTIFY)) {
    AddRef();
    *object = static_cast<IDirectSoundNotify*>(this);
    return DS_OK;
  }
  return E_NOINTERFACE;
}

HRESULT LDSoundBuffer::Fault(LSoundOp op) { return m_device->Fault(op); }

void LDSoundBuffer::CursorsLocked(DWORD& playCursor, DWORD& writeCursor) const
{
  playCursor = m_playCursor;
  // While playing, the write cursor runs ahead by the lead and wraps: size 1000, play cursor 900
  // and lead 200 give 100. When stopped, nothing is committed and the two are equal.
  writeCursor = m_playing ? (m_playCursor + WriteLeadLocked()) % m_size : m_playCursor;
}

HRESULT LDSoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor)
{
  if (const HRESULT fault = Fault(LSoundOp::GetCurrentPosition); FAILED(fault))
    return fault;
  std::lock_guard guard(m_lock);
  DWORD play = 0;
  DWORD write = 0;
  CursorsLocked(play, write);
  if (playCursor)
    *playCursor = play;
  if (writeCursor)
    *writeCursor = write;
  return DS_OK;
}

HRESULT LDSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written)
{
  if (const HRESULT fault = Fault(LSoundOp::GetFormat); FAILED(fault))
    return fault;
  if (!format && !written)
    return DSERR_INVALIDPARAM;
  // A smaller size yields a truncated copy. With a null format, written receives the full size
  // instead, so a caller can ask first.
  const DWORD copied = size < sizeof(WAVEFORMATEX) ? size : DWORD(sizeof(WAVEFORMATEX));
  if (format)
    std::memcpy(format, &m_format, copied);
  if (written)
    *written = format ? copied : DWORD(sizeof(WAVEFORMATEX));
  return DS_OK;
}

HRESULT LDSoundBuffer::GetStatus(DWORD* status)
{
  if (!status)
    return DSERR_INVALIDPARAM;
  *status = 0;
  if (const HRESULT fault = Fault(LSoundOp::GetStatus); FAILED(fault))
    return fault;
  std::lock_guard guard(m_lock);
  if (m_playing)
    *status |= DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0);
  if (m_lost)
    *status |= DSBSTATUS_BUFFERLOST;
  return DS_OK;
}

HRESULT LDSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* size1, void** part2, DWORD* size2,
                            DWORD flags)
{
  if (!part1 || !size1)
    return DSERR_INVALIDPARAM;
  *part1 = nullptr;
  *size1 = 0;
  if (part2)
    *part2 = nullptr;
  if (size2)
    *size2 = 0;
  if (const HRESULT fault = Fault(LSoundOp::Lock); FAILED(fault))
    return fault;
  if (flags & ~DSBLOCK_ENTIREBUFFER)
    return DSERR_INVALIDPARAM;
  // Only the length is replaced; offset still counts, so a non-zero one hands out the whole ring
  // in two parts.
  if (flags & DSBLOCK_ENTIREBUFFER)
    bytes = m_size;
  if (offset >= m_size || bytes == 0 || bytes > m_size)
    return DSERR_INVALIDPARAM;
  {
    std::lock_guard guard(m_lock);
    if (m_lost)
      return DSERR_BUFFERLOST;
  }
  // In a ring of 1000, offset 900 with 300 bytes gives 100 at the end and 200 at the start. A
  // caller that leaves out part2 or size2 gets only the first part. m_lock is not held between
  // Lock and Unlock.
  const DWORD first = bytes < m_size - offset ? bytes : m_size - offset;
  *part1 = m_memory.get() + offset;
  *size1 = first;
  if (bytes > first && part2 && size2) {
    *part2 = m_memory.get();
    *size2 = bytes - first;
  }
  return DS_OK;
}

HRESULT LDSoundBuffer::Unlock(void* part1, DWORD size1, void* part2, DWORD size2)
{
  if (const HRESULT fault = Fault(LSoundOp::Unlock); FAILED(fault))
    return fault;
  const BYTE* begin = m_memory.get();
  const BYTE* end = begin + m_size;
  const auto inside = [begin, end](void* part, DWORD size) {
    const auto* p = static_cast<const BYTE*>(part);
    // A null part is fine only with size 0. Testing p <= end first keeps end - p from going
    // negative.
    return !p ? size == 0 : p >= begin && p <= end && size <= DWORD(end - p);
  };
  if (!inside(part1, size1) || !inside(part2, size2))
    return DSERR_INVALIDPARAM;
  // Taking the lock publishes the bytes written to the output thread, which reads under it.
  std::lock_guard guard(m_lock);
  return DS_OK;
}

HRESULT LDSoundBuffer::Play(DWORD reserved, DWORD, DWORD flags)
{
  if (const HRESULT fault = Fault(LSoundOp::Play); FAILED(fault))
    return fault;
  if (reserved != 0 || (flags & ~DSBPLAY_LOOPING))
    return DSERR_INVALIDPARAM;
  {
    std::lock_guard guard(m_lock);
    if (m_lost)
      return DSERR_BUFFERLOST;
    m_looping = (flags & DSBPLAY_LOOPING) != 0;
    // Calling Play on a playing buffer changes only the looping flag; the cursor and the output go
    // on as they are.
    if (m_playing)
      return DS_OK;
    // Set before the output starts, since ConsumeLocked gives nothing while this is false. If the
    // start fails it is taken back directly, not through StopLocked, so no stop event is
    // signalled.
    m_playing = true;
  }
  const HRESULT started = StartOutput();
  if (FAILED(started)) {
    std::lock_guard guard(m_lock);
    m_playing = false;
    m_looping = false;
  }
  return started;
}

HRESULT LDSoundBuffer::Stop()
{
  if (const HRESULT fault = Fault(LSoundOp::Stop); FAILED(fault))
    return fault;
  {
    std::lock_guard guard(m_lock);
    StopLocked();
  }
  StopOutput();
  return DS_OK;
}

// Events are signalled only on the change from playing to stopped, so a second Stop is silent. The
// cursor stays put, and a later Play goes on from there.
void LDSoundBuffer::StopLocked()
{
  const bool wasPlaying = m_playing;
  m_playing = false;
  m_looping = false;
  if (wasPlaying)
    for (HANDLE event : m_stopEvents)
      SetEvent(event);
}

HRESULT LDSoundBuffer::SetCurrentPosition(DWORD position)
{
  if (const HRESULT fault = Fault(LSoundOp::SetCurrentPosition); FAILED(fault))
    return fault;
  if (position >= m_size)
    return DSERR_INVALIDPARAM;
  std::lock_guard guard(m_lock);
  // Rounded down to a whole frame, so channels and sample bytes stay aligned: with a block of 4
  // bytes, position 10 becomes 8.
  m_playCursor = position - position % m_format.nBlockAlign;
  PlayCursorSetLocked(m_playCursor);
  return DS_OK;
}

HRESULT LDSoundBuffer::SetFormat(const WAVEFORMATEX*) { return DSERR_INVALIDCALL; }

HRESULT LDSoundBuffer::Restore()
{
  if (const HRESULT fault = Fault(LSoundOp::Restore); FAILED(fault))
    return fault;
  {
    std::lock_guard guard(m_lock);
    if (!m_lost)
      return DS_OK;
  }
  // The lost state is cleared only after the output has come back, so a failed attempt can be
  // repeated. The ring is not refilled here.
  if (const HRESULT restored = RestoreOutput(); FAILED(restored))
    return restored;
  std::lock_guard guard(m_lock);
  m_lost = false;
  return DS_OK;
}

HRESULT LDSoundBuffer::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
  if (const HRESULT fault = Fault(LSoundOp::SetNotificationPositions); FAILED(fault))
    return fault;
  if (count > 0 && !positions)
    return DSERR_INVALIDPARAM;
  // Collected apart first, so a bad entry leaves the earlier events in place; a count of 0 removes
  // them all. The handles are stored as given and must stay open while the buffer may signal them.
  std::vector<HANDLE> events;
  for (DWORD i = 0; i < count; ++i) {
    if (!positions[i].hEventNotify)
      return DSERR_INVALIDPARAM;
    // Positions inside the ring are not needed by the program and are refused.
    if (positions[i].dwOffset != DSBPN_OFFSETSTOP)
      return DSERR_UNSUPPORTED;
    events.push_back(positions[i].hEventNotify);
  }
  std::lock_guard guard(m_lock);
  if (m_playing)
    return DSERR_INVALIDCALL;
  m_stopEvents = std::move(events);
  return DS_OK;
}

// Copies from the play cursor and moves it on; a null out moves it without copying. With size
// 1000, cursor 900 and 300 bytes wanted, a looping buffer gives 100 + 200 and ends at 200. One
// that does not loop gives 100, returns to 0 and stops, so the caller must handle a short count.
DWORD LDSoundBuffer::ConsumeLocked(BYTE* out, DWORD bytes)
{
  if (!m_playing || m_lost)
    return 0;
  DWORD taken = 0;
  // m_playing is tested again each round because StopLocked clears it at the end of the ring.
  while (taken < bytes && m_playing) {
    const DWORD toEnd = m_size - m_playCursor;
    const DWORD n = bytes - taken < toEnd ? bytes - taken : toEnd;
    if (out)
      std::memcpy(out + taken, m_memory.get() + m_playCursor, n);
    taken += n;
    m_playCursor += n;
    if (m_playCursor == m_size) {
      m_playCursor = 0;
      if (!m_looping)
        StopLocked();
    }
  }
  return taken;
}

// Stopping first signals the stop events to anyone waiting. After that Lock and Play answer
// DSERR_BUFFERLOST until Restore succeeds.
void LDSoundBuffer::LoseLocked()
{
  StopLocked();
  m_lost = true;
}
