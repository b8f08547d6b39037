/*
 * Gathers sockets into sets and waits until one is ready, a task signal arrives or the time runs
 * out. Wait reads the system handles once under SysLock, then calls select in short slices with
 * the lock released and looks for signals after those that report nothing. Sockets added to a set
 * during a wait are therefore not seen by it. Without handles it waits for signals alone.
 */
#include "net/modules/lsockwin/LSocketSet.h"

#include "system/modules/LMutex.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysTime.h"

namespace {

constexpr int kTicksPerSecond = 100;
constexpr int kMicrosecondsPerTick = 10000;

// Collects the wait handles of a set; true when one of its sockets cannot be waited on.
bool CollectHandles(const LSocket* sockets, int count, bool read, winsock::fd_set* handles, winsock::fd_set* exceptions)
{
  for (int i = 0; i < count; ++i) {
    const AMem<LiSocketBase>& object = sockets[i].Implementation();
    if (!object)
      continue;
    winsock::SOCKET handle = winsock::INVALID_SOCKET;
    const bool cannotWait = read ? object->GetReadWaitHandle(&handle) : object->GetWriteWaitHandle(&handle);
    if (cannotWait)
      return true;
    // A descriptor set holds at most 64 handles; further ones are left out.
    winsock::FdSet(handle, handles);
    // Winsock reports a failed non-blocking connect through the exception set, so without this
    // entry the wait would sleep through it. Two full sets of 32 sockets give 64 handles, which
    // just fit.
    winsock::FdSet(handle, exceptions);
  }
  return false;
}

} // namespace

bool LSocketSet::Add(const LSocket& socket)
{
  SysLock.Lock();
  bool result = false;
  if (socket.HasImplementation()) {
    bool present = false;
    for (int i = 0; i < m_count && !present; ++i)
      present = m_sockets[i].Implementation() == socket.Implementation();
    if (present) {
      result = true;
    } else if (m_count < kMaxSockets) {
      // The shared copy adds a use, so an unforced close of the caller's handle leaves the socket
      // open for the set.
      m_sockets[m_count++].Assign(socket);
      result = true;
    }
  }
  SysLock.Unlock();
  return result;
}

bool LSocketSet::Wait(LSocketSet* readSet, LSocketSet* writeSet, int, std::int32_t timeoutTicks, std::uint32_t signalMask)
{
  // SysLock guards the objects while their handles are collected; the waits below release it
  // completely, whatever depth the caller held.
  SysLock.Lock();
  const std::uint32_t deadline = GetSysTicks() + std::uint32_t(timeoutTicks);
  winsock::fd_set reads {};
  winsock::fd_set writes {};
  winsock::fd_set exceptions {};
  bool ready = (readSet && CollectHandles(readSet->m_sockets, readSet->m_count, true, &reads, &exceptions)) ||
    (writeSet && CollectHandles(writeSet->m_sockets, writeSet->m_count, false, &writes, &exceptions));
  if (ready) {
    SysLock.Unlock();
    return true;
  }
  LSysTask* task = SysTaskCurrent(nullptr);
  // Winsock's select fails at once when it gets no sockets, so it cannot serve as a plain wait.
  if (reads.fd_count == 0 && writes.fd_count == 0) {
    ready = LSysTask::WaitSignals(task, signalMask, timeoutTicks, 0, nullptr) != 0;
    SysLock.Unlock();
    return ready;
  }
  std::int32_t slice = 0;
  do {
    // The unsigned difference stays right when the tick counter wraps: deadline 5 and now
    // 0xFFFFFFFB give 10. A time-out of 25 ticks runs as slices of 10, 10 and 5, then one last
    // poll with 0.
    slice = std::int32_t(deadline - GetSysTicks());
    if (slice < 0)
      slice = 0;
    if (slice > kSliceTicks)
      slice = kSliceTicks;
    // select overwrites its sets with the results, so each round needs new copies.
    winsock::fd_set r = reads;
    winsock::fd_set w = writes;
    winsock::fd_set e = exceptions;
    winsock::timeval tv { long(slice / kTicksPerSecond), long((slice % kTicksPerSecond) * kMicrosecondsPerTick) };
    int rc = 0;
    if (slice > 0) {
      std::int32_t depth = 0;
      SysLock.UnlockAll(&depth);
      rc = winsock::select(0, reads.fd_count ? &r : nullptr, writes.fd_count ? &w : nullptr, &e, &tv);
      SysLock.Relock(depth);
    } else {
      rc = winsock::select(0, reads.fd_count ? &r : nullptr, writes.fd_count ? &w : nullptr, &e, &tv);
    }
    // An error from select also ends the wait with true, which leaves it to the next socket call
    // to report the cause.
    if (rc != 0 || (signalMask != 0 && LSysTask::TakeSignals(task, signalMask) != 0)) {
      SysLock.Unlock();
      return true;
    }
  } while (slice > 0);
  SysLock.Unlock();
  return false;
}
