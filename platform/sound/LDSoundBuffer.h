#pragma once
// LDSoundBuffer: a secondary buffer, a ring of PCM bytes played from its play cursor. The
// common part of both backends: memory, Lock and Unlock, status, cursors and the stop
// notification. A backend derives from it to move the play cursor (the SDL2 audio callback, or
// the test) and to start and stop its output.
//
// m_lock guards the cursors, the state flags and the notification events; the backend's audio
// thread takes it while it consumes bytes. The ring memory is not guarded: the program writes
// only parts it locked outside the stretch the output is about to play, and the output reads
// them only after Unlock, which takes m_lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/LSoundBackend.h"

class LDSoundBuffer : public IDirectSoundBuffer, public IDirectSoundNotify {
public:
  // Holds a reference to the device. format must be a checked PCM format, bytes a whole number
  // of its frames within DSBSIZE_MIN..DSBSIZE_MAX.
  LDSoundBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags);

  // Allocates the ring (silent); false when out of memory.
  bool Init();

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(const GUID& iid, void** object) override;

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* size1, void** part2, DWORD* size2, DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  // The format of a secondary buffer is fixed when it is made.
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* part1, DWORD size1, void* part2, DWORD size2) override;
  HRESULT Restore() override;

  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

  const WAVEFORMATEX& Format() const { return m_format; }
  DWORD Size() const { return m_size; }
  DWORD Flags() const { return m_flags; }

protected:
  // Released through Release only; a backend stops its output in its own destructor first.
  ~LDSoundBuffer() override;

  // Backend hooks, called without m_lock held, on the thread that calls the buffer.
  // Start the output after the buffer was set playing; a failure stops it again.
  virtual HRESULT StartOutput() { return DS_OK; }
  // Stop the output after the buffer stopped; when this returns the output no longer consumes.
  virtual void StopOutput() { }
  // Give a lost buffer its output back; called by Restore before the lost state is cleared.
  virtual HRESULT RestoreOutput() { return DS_OK; }

  // With m_lock held: the cursors to report. By default the write cursor runs WriteLeadLocked
  // bytes ahead of the play cursor while playing and stands on it while stopped.
  virtual void CursorsLocked(DWORD& playCursor, DWORD& writeCursor) const;
  virtual DWORD WriteLeadLocked() const { return 0; }
  // With m_lock held: the play cursor was set (SetCurrentPosition, Stop at the end of the data).
  virtual void PlayCursorSetLocked(DWORD) { }

  // With m_lock held, for the backend's output: takes up to bytes from the play cursor and
  // advances it, copying them to out when given. A buffer played without looping stops at its
  // end (and signals its stop events). Returns the bytes taken: 0 while stopped or lost.
  DWORD ConsumeLocked(BYTE* out, DWORD bytes);
  // With m_lock held: the output was lost; the buffer stops and reports DSBSTATUS_BUFFERLOST
  // until Restore.
  void LoseLocked();
  // With m_lock held: stop playing and signal the stop events when it was playing.
  void StopLocked();
  HRESULT Fault(LSoundOp op);

  // The ring; its address never changes while the buffer lives.
  const BYTE* Memory() const { return m_memory.get(); }
  // The byte that sounds silent in this format.
  BYTE SilenceByte() const { return m_format.wBitsPerSample == 8 ? 0x80 : 0x00; }

  mutable std::mutex m_lock;
  bool m_playing { false };
  bool m_looping { false };
  bool m_lost { false };
  DWORD m_playCursor { 0 };

private:
  LDSoundDevice* m_device;
  std::atomic<ULONG> m_references { 1 };
  const WAVEFORMATEX m_format;
  const DWORD m_size;
  const DWORD m_flags;
  std::unique_ptr<BYTE[]> m_memory;
  // Events signalled when the buffer stops (DSBPN_OFFSETSTOP); not owned.
  std::vector<HANDLE> m_stopEvents;
};
