#include "system/modules/LSysTask.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

#include "platform/base/Handles.h"
#include "platform/base/Threads.h"
#include "system/defines/LList.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/amem/AMem.h"
#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/SysTime.h"
#include "system/modules/SysUtilities.h"

namespace {

constexpr char kAdoptedTaskName[] = "Auto generated Task";
constexpr std::int32_t kStaticPoolSize = 10;
// Stacks below this size are not worth asking for: the default stack is larger.
constexpr std::int32_t kMinStackSize = 0x100000;
// Ticks above this are taken as milliseconds, so that the product with 10 cannot overflow.
constexpr std::int32_t kMaxScaledTicks = 214748364;
// A joiner looks at the task's exit code at least this often (in ticks), in case the signal of
// the task's end does not reach it.
constexpr std::int32_t kJoinStepTicks = 10;

struct TaskNode {
  LListNode link;
  LSysTask* task { nullptr };
};

// Lives on the joining thread's stack while it waits.
struct JoinWaiter {
  LListNode link;
  LSysTask* awaited { nullptr };
  LSysTask* waiting { nullptr };
  std::uint32_t mask { 0 };
};

// List nodes are read back as records: each link is the first member of a standard-layout record.
static_assert(std::is_standard_layout_v<TaskNode> && std::is_standard_layout_v<JoinWaiter>);

// All of the following are guarded by SysLock. The lists are made on first use and never
// destroyed, so that tasks ending while the runtime runs its exit handlers still find them.
LListHead* g_taskList { nullptr };
LListHead* g_joinWaiters { nullptr };
constinit LSysTask g_staticTasks[kStaticPoolSize];
std::int32_t g_staticTasksUsed { 0 };
constinit TaskNode g_staticNodes[kStaticPoolSize];
std::int32_t g_staticNodesUsed { 0 };

// The thread-local slot that holds each thread's task.
std::once_flag g_slotOnce;
DWORD g_slot { TLS_OUT_OF_INDEXES };
std::atomic<bool> g_timeBaseKicked { false };

void EnsureSlot()
{
  std::call_once(g_slotOnce, [] { g_slot = TlsAlloc(); });
  // The first use of the slot also starts the time base (whose resync task comes back here).
  if (!g_timeBaseKicked.exchange(true))
    GetSysTimeUsEx(false);
}

template <typename F> void ForEachNode(LListHead* list, F&& f)
{
  if (!list)
    return;
  for (LListNode* node = list->First(); node->next;) {
    LListNode* next = node->next; // f may unlink the node
    f(node);
    node = next;
  }
}

// With SysLock held.
TaskNode* FindNode(const LSysTask* task)
{
  TaskNode* found = nullptr;
  ForEachNode(g_taskList, [&](LListNode* node) {
    auto* taskNode = reinterpret_cast<TaskNode*>(node);
    if (!found && taskNode->task == task)
      found = taskNode;
  });
  return found;
}

bool IsPoolNode(const TaskNode* node) { return node >= g_staticNodes && node < g_staticNodes + kStaticPoolSize; }

} // namespace

// The task layer's access to the records' fields.
struct LSysTaskAccess {
  static void Fill(LSysTask* task, char* name, std::int32_t reserved, LSysTaskEntry entry, std::int32_t stackSize,
                   void* userData, std::int32_t argument, bool isStatic)
  {
    task->m_link = nullptr;
    task->m_name = name;
    task->m_reserved = reserved;
    task->m_entry = entry;
    task->m_userData = userData;
    task->m_argument = argument;
    task->m_stackSize = stackSize;
    task->m_static = isStatic;
    task->m_thread = INVALID_HANDLE_VALUE;
    task->m_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    task->m_allocatedSignals = LSysTask::kReservedSignals;
    task->m_pendingSignals = 0;
    task->m_awaitedSignals = 0;
  }

  // With SysLock held. False when no node could be had (the record then stays unregistered).
  static bool Register(LSysTask* task)
  {
    if (!g_taskList) {
      g_taskList = new (std::nothrow) LListHead;
      g_joinWaiters = new (std::nothrow) LListHead;
      if (!g_taskList || !g_joinWaiters) {
        delete g_taskList;
        delete g_joinWaiters;
        g_taskList = g_joinWaiters = nullptr;
        return false;
      }
    }
    if (FindNode(task))
      return true;
    TaskNode* node = nullptr;
    if (task->m_static && g_staticNodesUsed < kStaticPoolSize)
      node = &g_staticNodes[g_staticNodesUsed++];
    else
      node = new (std::nothrow) TaskNode;
    if (!node)
      return false;
    node->task = task;
    g_taskList->AddTail(&node->link);
    return true;
  }

  // The thread's end; nothing for a static record.
  static void Exit(LSysTask* task)
  {
    if (task->m_static)
      return;
    SysLock.Lock();
    ForEachNode(g_joinWaiters, [&](LListNode* node) {
      auto* waiter = reinterpret_cast<JoinWaiter*>(node);
      if (waiter->awaited == task)
        LSysTask::SendSignals(waiter->waiting, waiter->mask);
    });
    if (TaskNode* node = FindNode(task)) {
      node->link.Remove();
      if (!IsPoolNode(node))
        delete node;
    }
    // Nobody reads the thread handle of an unregistered record, so it is closed here.
    CloseHandle(task->m_thread);
    task->m_thread = INVALID_HANDLE_VALUE;
    std::free(task->m_name);
    task->m_name = nullptr;
    CloseHandle(task->m_event);
    task->m_event = nullptr;
    delete task;
    TlsSetValue(g_slot, nullptr);
    SysUnlock();
  }

  static DWORD Trampoline(LPVOID parameter)
  {
    auto* task = static_cast<LSysTask*>(parameter);
    TlsSetValue(g_slot, task);
    // Waits until the creator, which holds SysLock while it starts the thread, has stored the
    // thread handle.
    SysLock.Lock();
    SysUnlock();
    task->m_entry(task->m_userData, task->m_argument);
    Exit(task);
    return 0;
  }

  static LSysTask* Adopt()
  {
    SysLock.Lock();
    LMutexLock unlock(&SysLock);
    LSysTask* task = nullptr;
    if (g_staticTasksUsed < kStaticPoolSize)
      task = &g_staticTasks[g_staticTasksUsed++];
    else
      task = new (std::nothrow) LSysTask;
    if (!task)
      return nullptr;
    // The name of a static record is not copied; it is never written through.
    Fill(task, const_cast<char*>(kAdoptedTaskName), 0, nullptr, 0, nullptr, 0, true);
    Register(task);
    TlsSetValue(g_slot, task);
    return task;
  }
};

LSysTask* SysTaskCreate(const char* name, std::int32_t reserved, LSysTaskEntry entry, std::int32_t stackSize,
                        void* userData, std::int32_t argument)
{
  EnsureSlot();
  auto* task = new (std::nothrow) LSysTask;
  if (!task)
    return nullptr;
  char* ownName = str_dup(name);
  LSysTaskAccess::Fill(task, ownName, reserved, entry, stackSize, userData, argument, false);

  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  LSysTaskAccess::Register(task);
  if (entry) {
    const std::size_t stack = stackSize >= kMinStackSize ? std::size_t(stackSize) : 0;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, stack, &LSysTaskAccess::Trampoline, task, 0, &threadId);
    task->m_thread = thread ? thread : INVALID_HANDLE_VALUE;
  }
  return task;
}

LSysTask* SysTaskFind(const char* name)
{
  if (!name || !*name)
    return nullptr;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  LSysTask* found = nullptr;
  ForEachNode(g_taskList, [&](LListNode* node) {
    LSysTask* task = reinterpret_cast<TaskNode*>(node)->task;
    if (!found && task->m_name && str_equal_nocase(task->m_name, name))
      found = task;
  });
  return found;
}

LSysTask* SysTaskCurrent(const char* name)
{
  EnsureSlot();
  if (name && *name)
    return SysTaskFind(name);
  if (auto* task = static_cast<LSysTask*>(TlsGetValue(g_slot)))
    return task;
  return LSysTaskAccess::Adopt();
}

std::int32_t LSysTask::AllocSignal(LSysTask* task)
{
  if (!task)
    return -1;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  for (std::int32_t bit = 0; bit < 32; ++bit) {
    const std::uint32_t flag = 1u << bit;
    if (!(task->m_allocatedSignals & flag)) {
      task->m_allocatedSignals |= flag;
      task->m_pendingSignals &= ~flag;
      return bit;
    }
  }
  return -1;
}

void LSysTask::FreeSignal(LSysTask* task, std::int32_t bit)
{
  if (!task || bit < 0 || bit > 31)
    return;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  task->m_allocatedSignals &= ~(1u << bit);
}

std::uint32_t LSysTask::TakeSignals(LSysTask* task, std::uint32_t mask)
{
  if (!task)
    return 0;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  const std::uint32_t taken = task->m_pendingSignals & mask;
  task->m_pendingSignals &= ~taken;
  return taken;
}

void LSysTask::SendSignals(LSysTask* task, std::uint32_t mask)
{
  if (!task)
    return;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  task->m_pendingSignals |= mask;
  if (task->m_awaitedSignals & task->m_pendingSignals)
    SetEvent(task->m_event);
}

std::uint32_t LSysTask::WaitSignals(LSysTask* task, std::uint32_t mask, std::int32_t ticks, std::int32_t count,
                                    const HANDLE* handles)
{
  if (!task)
    return 0;
  if (count < 0 || !handles)
    count = 0;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  std::uint32_t taken = task->m_pendingSignals & mask;
  if (taken) {
    task->m_pendingSignals &= ~taken;
    return taken;
  }
  if (count > 0) {
    const DWORD polled = WaitForMultipleObjects(DWORD(count), handles, FALSE, 0);
    if (polled != WAIT_TIMEOUT && polled != WAIT_FAILED)
      return 0;
  }
  if (ticks <= 0)
    return 0;
  const DWORD ms = ticks <= kMaxScaledTicks ? DWORD(ticks) * 10u : DWORD(ticks);

  HANDLE local[kLocalWaitHandles];
  AMem<HANDLE> block;
  HANDLE* all = local;
  if (count + 1 > kLocalWaitHandles) {
    all = block.AllocRaw(count + 1);
    if (!all)
      return 0;
  }
  all[0] = task->m_event;
  for (std::int32_t i = 0; i < count; ++i)
    all[i + 1] = handles[i];

  ResetEvent(task->m_event);
  task->m_awaitedSignals = mask;
  SysWaitForHandles(DWORD(count + 1), all, FALSE, ms);
  task->m_awaitedSignals = 0;
  taken = task->m_pendingSignals & mask;
  task->m_pendingSignals &= ~taken;
  return taken;
}

bool LSysTask::Join(LSysTask* task, std::int32_t ticks)
{
  if (!task)
    return false;
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  // Looked up before the record is touched: an ended task's record is gone.
  if (!g_taskList || !FindNode(task))
    return true;
  LSysTask* self = SysTaskCurrent(nullptr);
  const std::int32_t bit = AllocSignal(self);
  if (bit < 0)
    return false;
  JoinWaiter waiter;
  waiter.awaited = task;
  waiter.waiting = self;
  waiter.mask = 1u << bit;
  g_joinWaiters->AddTail(&waiter.link);

  const std::uint32_t deadline = GetSysTicks() + std::uint32_t(ticks);
  bool ended = false;
  for (;;) {
    const std::int32_t remaining = std::int32_t(deadline - GetSysTicks());
    if (remaining <= 0)
      break;
    if (WaitSignals(self, waiter.mask, remaining < kJoinStepTicks ? remaining : kJoinStepTicks, 0, nullptr)) {
      ended = true;
      break;
    }
    // SysLock is held again here, so the task cannot have freed its record since the wait
    // took the pending signals.
    DWORD code = 0;
    if (!GetExitCodeThread(task->m_thread, &code) || code != STILL_ACTIVE) {
      ended = true;
      break;
    }
  }
  waiter.link.Remove();
  FreeSignal(self, bit);
  return ended;
}
