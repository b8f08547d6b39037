#pragma once
// LSocketSet: up to 32 sockets that one thread waits on together with its task's signals. The
// set holds shared copies of the handles (raising their use counts).

#include <cstdint>

#include "net/modules/lsockwin/LSocket.h"

class LSocketSet {
public:
  static constexpr int kMaxSockets = 32;
  // A wait slices its select into at most this many ticks, so task signals are seen promptly.
  static constexpr std::int32_t kSliceTicks = 10;

  // False without an implementation or when full; true without change for a socket whose object
  // the set holds already.
  bool Add(const LSocket& socket);
  int Count() const { return m_count; }

  // True when a socket of the read set is readable (or cannot be waited on, so that the next
  // receive reports why), one of the write set writable, or a signal of the mask arrived on the
  // calling task; false at the time-out. SysLock is released completely during the waits.
  static bool Wait(LSocketSet* readSet, LSocketSet* writeSet, int ignored, std::int32_t timeoutTicks, std::uint32_t signalMask);

private:
  LSocket m_sockets[kMaxSockets];
  int m_count { 0 };
};
