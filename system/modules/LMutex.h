#pragma once
// LMutex: the system's recursive lock over an operating-system mutex, and SysLock, the
// process-wide instance that guards the task layer, the time base, the socket layer and the
// state that the network, player and production code hand between threads.
//
// Two rules make the many locks safe together:
// 1. A thread that holds SysLock and waits for another LMutex waits for both at once, with
//    SysLock released meanwhile, so the holder of the other lock can take SysLock, finish and
//    let go. Either lock may therefore be taken while the other is held.
// 2. Every sleep and wait of the system library releases SysLock completely and takes it back to
//    the same depth afterwards (SysWaitForHandles, SysSleepMs, LSysTask::WaitSignals).
//
// The record is valid whenever it is first used: it is constant-initialised (all zero, no
// dynamic constructor), so a static record that an earlier static initialiser has already
// initialised stays valid, and the first lock operation initialises it. The destructor does
// nothing; static records are never closed, embedded ones are closed with CloseAndDestroy.
//
// Times are given in ticks of 10 ms.

#include <atomic>
#include <cstdint>

#include "platform/base/Win32Types.h"

class LMutex {
public:
  static constexpr std::uint32_t kMagic = 0x37465711;
  // Lock waits with this many ticks, which means without limit.
  static constexpr std::int32_t kWaitForeverTicks = 2147483647;
  // Tick counts above this wait without limit (the product with 10 ms would not fit 32 bits).
  static constexpr std::uint32_t kMaxTimedTicks = 429496729;

  constexpr LMutex() = default;
  // An embedded lock: Init with the name (callers pass none).
  explicit LMutex(const char* name) { Init(name); }
  ~LMutex() = default;
  LMutex(const LMutex&) = delete;
  LMutex& operator=(const LMutex&) = delete;

  // Makes sure SysLock exists, then (unless this is SysLock) creates the operating-system mutex,
  // not owned; the name is not shared between locks.
  void Init(const char* name = nullptr);
  // Clears the magic and closes the mutex; nothing for a record that is not initialised.
  void Close();
  void CloseAndDestroy() { Close(); }

  // The new depth (1 or more) when acquired within ticks, 0 when not. 0 or fewer ticks only
  // try. A holder of SysLock that waits here waits jointly (rule 1).
  std::int32_t TryLock(std::int32_t ticks);
  // TryLock without limit; returns the new depth.
  std::int32_t Lock() { return TryLock(kWaitForeverTicks); }
  // Gives up one level; returns the remaining depth. 0 and no effect when the record is not
  // initialised or the calling thread does not own the lock.
  std::int32_t Unlock();
  // Releases the lock completely when the calling thread owns it and stores the depth it had;
  // stores 0 and changes nothing otherwise.
  void UnlockAll(std::int32_t* savedDepth);
  // Takes the lock depth times; nothing for 0 or less.
  void Relock(std::int32_t depth);

  bool IsInitialised() const { return m_magic.load(std::memory_order_acquire) == kMagic; }
  // Thread id (GetCurrentThreadId) of the owner; -1 when free, 0 before initialisation.
  std::int32_t Owner() const { return m_owner.load(std::memory_order_relaxed); }
  // The owner's acquisitions through this record; meaningful to the owner.
  std::int32_t Depth() const { return m_depth.load(std::memory_order_relaxed); }
  bool IsOwnedByCurrentThread() const;
  HANDLE Handle() const { return m_handle; }

private:
  // Creates SysLock's mutex; runs once per process.
  static void CreateSysLock();
  // Init for a record that a lock operation finds without magic. Serialised across threads:
  // two first users that each created a mutex would each lock a different one.
  void InitOnFirstUse();

  // Written once by Init before the magic is published (release); read after the magic.
  std::atomic<std::uint32_t> m_magic { 0 };
  HANDLE m_handle { nullptr };
  // Written only by the owning thread while it holds the mutex; read by any thread (a holder of
  // SysLock tests whether it owns it).
  std::atomic<std::int32_t> m_owner { 0 };
  std::atomic<std::int32_t> m_depth { 0 };
};

// The process-wide system lock.
extern LMutex SysLock;
// The memory manager's lock.
extern LMutex HMemLock;

// LMutex::Unlock on SysLock: the unwinding path of code that took SysLock.
void SysUnlock();

// The operating system's wait for several handles (result as WaitForMultipleObjects returns it)
// with SysLock fully released during the wait and taken back to its depth afterwards. A wait of
// 0 ms only polls and keeps SysLock.
DWORD SysWaitForHandles(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
