#pragma once
// Named tasks and their signals.
//
// Every thread of the system other than the user-interface thread is a task started by
// SysTaskCreate. A task is an LSysTask record in the process-wide task list, a thread running
// the entry function, an auto-reset event and 32 signal bits through which other threads wake
// it. Any other thread (the user-interface thread, threads the runtime starts) gets a record on
// demand from SysTaskCurrent, so every thread can wait for signals and join tasks.
//
// The stop protocol of task owners: the body allocates a signal bit at its start and publishes
// the mask; it loops until its owner's stop flag is set, waiting for the mask with a time-out in
// ticks; the owner, holding SysLock, sets the stop flag, sends the mask and joins the task with
// a time-out; before the body returns it clears, holding SysLock, the owner's pointer to it.
//
// The task list, the join waiters, every record's masks and the record pools are guarded by
// SysLock; every operation here takes it itself (callers may hold it already), and every wait
// releases it completely meanwhile. The operations on a task are static and take the record
// pointer, so that a null task gives the documented result.
//
// Times are in ticks of 10 ms.

#include <cstdint>

#include "platform/base/Win32Types.h"

using LSysTaskEntry = void (*)(void* userData, std::int32_t argument);

class LSysTask {
public:
  // Allocated signals of a new record: bits 0-7 are never handed out.
  static constexpr std::uint32_t kReservedSignals = 0xFF;
  // Wait handles that fit the wait's own array; more take a block.
  static constexpr std::int32_t kLocalWaitHandles = 8;

  constexpr LSysTask() = default;
  LSysTask(const LSysTask&) = delete;
  LSysTask& operator=(const LSysTask&) = delete;

  const char* Name() const { return m_name; }
  bool IsStatic() const { return m_static; }
  HANDLE Thread() const { return m_thread; }

  // The lowest free signal bit (0-31), now allocated and not pending; -1 when all are taken or
  // the task is null.
  static std::int32_t AllocSignal(LSysTask* task);
  // Frees the bit when it is 0-31.
  static void FreeSignal(LSysTask* task, std::int32_t bit);
  // The pending signals within the mask, now cleared; 0 for a null task.
  static std::uint32_t TakeSignals(LSysTask* task, std::uint32_t mask);
  // Adds the mask to the pending signals and wakes the task when it awaits any of them. Only for
  // live records.
  static void SendSignals(LSysTask* task, std::uint32_t mask);
  // The signals within the mask that were taken: pending ones at once, else the ones that
  // arrive within ticks. 0 on time-out, when one of the count handles is signalled first (a
  // signalled handle is found by polling before any wait), or for a null task.
  static std::uint32_t WaitSignals(LSysTask* task, std::uint32_t mask, std::int32_t ticks, std::int32_t count,
                                   const HANDLE* handles);
  // True when the task has ended (or is not registered: a pointer to an ended task may be joined
  // safely), false on time-out, when the caller cannot wait, or for a null task.
  static bool Join(LSysTask* task, std::int32_t ticks);

private:
  friend LSysTask* SysTaskCreate(const char*, std::int32_t, LSysTaskEntry, std::int32_t, void*, std::int32_t);
  friend LSysTask* SysTaskCurrent(const char*);
  friend LSysTask* SysTaskFind(const char*);
  friend struct LSysTaskAccess;

  void* m_link { nullptr };  // always null
  char* m_name { nullptr };  // owned (str_dup) unless the record is static
  std::int32_t m_reserved { 0 }; // given at creation; nothing reads it
  LSysTaskEntry m_entry { nullptr };
  void* m_userData { nullptr };
  std::int32_t m_argument { 0 };
  std::int32_t m_stackSize { 0 };
  // Not owned by the task layer: the name is not copied, the record is never deleted and its
  // thread's end is not observed.
  bool m_static { false };
  HANDLE m_thread { nullptr }; // INVALID_HANDLE_VALUE when there is none
  HANDLE m_event { nullptr };  // auto-reset, set when an awaited signal arrives
  std::uint32_t m_allocatedSignals { kReservedSignals };
  std::uint32_t m_pendingSignals { 0 };
  std::uint32_t m_awaitedSignals { 0 }; // 0 while the task is not waiting
};

// A new registered task whose thread runs entry(userData, argument); stackSize is honoured from
// 1 MiB up, smaller requests get the default stack. Null when the record cannot be allocated.
// When the thread cannot be started the record stays registered without a thread.
LSysTask* SysTaskCreate(const char* name, std::int32_t reserved, LSysTaskEntry entry, std::int32_t stackSize,
                        void* userData, std::int32_t argument);
// With a non-empty name: the registered task of that name (case-insensitive) or null. Without:
// the calling thread's task, adopting the thread as "Auto generated Task" when it has none.
LSysTask* SysTaskCurrent(const char* name);
// The first registered task whose name equals name case-insensitively; null for a null or empty
// name or when none matches.
LSysTask* SysTaskFind(const char* name);
