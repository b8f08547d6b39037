#include "system/modules/LSysTaskPool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/base/Handles.h"
#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysTime.h"

namespace {

constexpr char kSharedPoolName[] = "LSysTaskPool";

// The shared pool outlives every static destructor: it is never deleted, only stopped by the
// exit handler, so a late caller still finds a pool (whose jobs then run on the caller).
LSysTaskPool* g_shared { nullptr };

void StopShared()
{
  if (g_shared)
    g_shared->Stop();
}

} // namespace

LSysTaskPool::Batch::~Batch()
{
  if (m_pool) {
    LSysTaskPool* pool = m_pool;
    pool->Cancel(*this);
    pool->Wait(*this, kWaitForever);
  }
}

LSysTaskPool::LSysTaskPool(std::int32_t workers, const char* name)
  : m_name(name && *name ? name : kSharedPoolName), m_workerCount(std::max<std::int32_t>(workers, 0)),
    m_workers(std::size_t(m_workerCount))
{
  for (Worker& w : m_workers)
    w.pool = this;
}

LSysTaskPool::~LSysTaskPool() { Stop(); }

LSysTaskPool& LSysTaskPool::Shared()
{
  static LSysTaskPool* pool = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    g_shared = new LSysTaskPool(std::int32_t(std::clamp(cores, 1u, 64u)), kSharedPoolName);
    std::atexit(&StopShared);
    return g_shared;
  }();
  return *pool;
}

void LSysTaskPool::StartWorkers()
{
  // Created under SysLock, so that no worker can clear its record's pointer before it is stored.
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  for (std::int32_t i = 0; i < m_workerCount && !m_stop.load(); ++i) {
    const std::string name = m_name + " " + std::to_string(i + 1);
    LSysTask* task = SysTaskCreate(name.c_str(), 0, &WorkerBody, 0, &m_workers[std::size_t(i)], i);
    m_workers[std::size_t(i)].task = task;
    if (task && task->Thread() && task->Thread() != INVALID_HANDLE_VALUE)
      m_liveWorkers.fetch_add(1);
  }
}

void LSysTaskPool::WorkerBody(void* userData, std::int32_t)
{
  auto* self = static_cast<Worker*>(userData);
  LSysTaskPool* pool = self->pool;
  while (!pool->m_stop.load()) {
    if (Batch* batch = pool->Acquire(*self)) {
      RunJobs(*batch);
      pool->Release(*batch);
      continue;
    }
    pool->Sleep(*self);
  }

  SysLock.Lock();
  self->task = nullptr;
  SysUnlock();
}

LSysTaskPool::Batch* LSysTaskPool::Acquire(Worker& worker)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Batch* batch : m_batches) {
    if (!batch->m_cancelled.load() && batch->m_next.load() < batch->m_count) {
      ++batch->m_running;
      worker.idle = false;
      return batch;
    }
  }
  worker.idle = true;
  return nullptr;
}

void LSysTaskPool::Sleep(Worker& worker)
{
  std::unique_lock<std::mutex> lock(m_mutex);
  worker.wake.wait_for(lock, std::chrono::microseconds(std::int64_t(kIdleWaitTicks) * kSysTickUs),
                       [&] { return worker.woken || m_stop.load(); });
  worker.woken = false;
}

void LSysTaskPool::RunJobs(Batch& batch)
{
  while (!batch.m_cancelled.load(std::memory_order_relaxed)) {
    const std::int32_t index = batch.m_next.fetch_add(1);
    if (index >= batch.m_count)
      break;
    batch.m_fn(batch.m_context, index);
  }
}

void LSysTaskPool::Release(Batch& batch)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  --batch.m_running;
  if (IsDone(batch))
    m_finished.notify_all();
}

bool LSysTaskPool::IsDone(const Batch& batch) const
{
  return (batch.m_cancelled.load() || batch.m_next.load() >= batch.m_count) && batch.m_running == 0;
}

void LSysTaskPool::Detach(Batch& batch)
{
  m_batches.erase(std::remove(m_batches.begin(), m_batches.end(), &batch), m_batches.end());
  batch.m_pool = nullptr;
}

void LSysTaskPool::Start(Batch& batch)
{
  if (batch.m_pool || batch.m_count == 0)
    return;
  bool startWorkers = false;
  // Only sleeping workers are woken, no more than the batch has jobs: a busy worker looks for
  // the next batch itself when its job ends. A worker marks itself idle under the pool's lock
  // when it finds no work, so one that looked before the batch was added is woken, and one
  // that looks after it finds the batch.
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    startWorkers = !m_started && m_workerCount > 0;
    m_started = true;
    batch.m_pool = this;
    m_batches.push_back(&batch);
    std::int32_t woken = 0;
    for (Worker& w : m_workers) {
      if (woken >= batch.m_count)
        break;
      if (w.idle) {
        w.idle = false;
        w.woken = true;
        w.wake.notify_one();
        ++woken;
      }
    }
  }
  if (startWorkers)
    StartWorkers();
}

bool LSysTaskPool::Wait(Batch& batch, std::int32_t ticks)
{
  if (batch.m_pool != this)
    return batch.m_pool == nullptr;

  if (m_liveWorkers.load() == 0) {
    // Nobody else will run the jobs: the caller does, looking at the time between jobs.
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++batch.m_running;
    }
    const std::uint32_t start = GetSysTicks();
    while (!batch.m_cancelled.load()) {
      const std::int32_t index = batch.m_next.fetch_add(1);
      if (index >= batch.m_count)
        break;
      batch.m_fn(batch.m_context, index);
      if (ticks >= 0 && std::int32_t(GetSysTicks() - start) >= ticks)
        break;
    }
    Release(batch);
  }

  std::int32_t depth = 0;
  SysLock.UnlockAll(&depth);
  bool done = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto isDone = [&] { return IsDone(batch); };
    if (ticks < 0)
      m_finished.wait(lock, isDone);
    else if (ticks > 0)
      m_finished.wait_for(lock, std::chrono::milliseconds(std::int64_t(ticks) * 10), isDone);
    done = IsDone(batch);
    if (done)
      Detach(batch);
  }
  SysLock.Relock(depth);
  return done;
}

void LSysTaskPool::Cancel(Batch& batch)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (batch.m_pool != this)
    return;
  batch.m_cancelled.store(true);
  if (IsDone(batch))
    m_finished.notify_all();
}

void LSysTaskPool::Run(Batch& batch)
{
  Start(batch);
  Wait(batch, kWaitForever);
}

void LSysTaskPool::Stop()
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  m_stop.store(true);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Worker& w : m_workers) {
      w.woken = true;
      w.wake.notify_one();
    }
  }
  // Join releases SysLock while it waits, and a worker clears its pointer under SysLock as it
  // ends, before its record leaves the task list. So the records are taken while SysLock is
  // still held: a worker that ends while another one is joined is joined too, not skipped
  // while its thread is still on its way out. The record of one that has gone is no longer
  // listed, and Join returns at once.
  for (Worker& w : m_workers)
    w.joining = w.task;
  for (Worker& w : m_workers) {
    if (LSysTask* task = std::exchange(w.joining, nullptr))
      LSysTask::Join(task, kStopJoinTicks);
  }
  m_liveWorkers.store(0);
}
