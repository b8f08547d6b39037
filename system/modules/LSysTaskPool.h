#pragma once
// LSysTaskPool: a small pool of worker tasks for work that is split only for speed (the fog
// volume's slices, the compression pass's images). A caller hands it a batch of numbered jobs,
// then waits for the batch in short steps, so that a user-interface thread can look at its
// cancel button between the steps; a cancelled batch skips the jobs nobody has begun.
//
// Jobs of one batch run in any order and on any worker; the batch's owner makes them write
// disjoint data, so the result does not depend on the number of workers or on their timing.
//
// The workers are named tasks (SysTaskCreate) started with the first batch. A worker without
// work sleeps on a condition of its own, woken by Start (only sleeping workers are woken, no
// more than the batch has jobs) or after kIdleWaitTicks to look at the stop flag; Stop sets the
// stop flag under SysLock, wakes every worker and joins each with a time-out. The shared pool is
// made on first use and stopped at exit.
//
// Threads: Start, Wait and Cancel may be called from any thread, by the owner of the batch.
// The pool's own lock guards the list of started batches and their running counts; it is never
// held while SysLock is taken, so callers may hold SysLock (waits release it meanwhile).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class LSysTask;

class LSysTaskPool {
public:
  using JobFn = void (*)(void* context, std::int32_t index);

  // How long Stop waits for each worker (5 s in ticks).
  static constexpr std::int32_t kStopJoinTicks = 500;
  // An idle worker looks at the stop flag at least this often, in ticks.
  static constexpr std::int32_t kIdleWaitTicks = 100;
  // Wait's tick count that means without limit.
  static constexpr std::int32_t kWaitForever = -1;

  // count jobs fn(context, 0 ... count - 1). A started batch must stay alive until Wait has
  // reported it done; the destructor cancels and waits for one that is still running.
  class Batch {
  public:
    Batch(JobFn fn, void* context, std::int32_t count) : m_fn(fn), m_context(context), m_count(count > 0 ? count : 0) {}
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    std::int32_t Count() const { return m_count; }
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

  private:
    friend class LSysTaskPool;
    JobFn m_fn;
    void* m_context;
    std::int32_t m_count;
    std::atomic<std::int32_t> m_next { 0 }; // the next job to hand out
    std::atomic<bool> m_cancelled { false };
    LSysTaskPool* m_pool { nullptr };       // while started and not yet reported done
    std::int32_t m_running { 0 };           // workers inside the batch; guarded by the pool's lock
  };

  // A pool of up to workers tasks named "<name> <n>"; 0 or fewer workers run every job on the
  // waiting thread.
  LSysTaskPool(std::int32_t workers, const char* name);
  ~LSysTaskPool();
  LSysTaskPool(const LSysTaskPool&) = delete;
  LSysTaskPool& operator=(const LSysTaskPool&) = delete;

  // The process's shared pool: one worker per processor, made on first use, stopped at exit.
  static LSysTaskPool& Shared();

  std::int32_t WorkerCount() const { return m_workerCount; }

  // Hands the batch to the workers (starting them when this is the first batch). A batch with
  // no jobs, or one that is started already, is left as it is.
  void Start(Batch& batch);
  // True once every job of the batch has run, or once a cancelled batch has no job running;
  // the batch is then no longer the pool's. False when ticks passed first (0 only looks;
  // kWaitForever waits as long as it takes). When the pool has no running worker the calling
  // thread runs the jobs itself, looking at the time between jobs. SysLock is released while
  // the call sleeps.
  bool Wait(Batch& batch, std::int32_t ticks);
  // Jobs not yet begun are skipped; running ones finish. Wait still has to report the batch done.
  void Cancel(Batch& batch);
  // Start and Wait without limit.
  void Run(Batch& batch);

  // Stops and joins the workers (each for up to kStopJoinTicks). Batches started later run on
  // the waiting thread. Also what the destructor and the shared pool's exit handler do.
  void Stop();

private:
  struct Worker {
    LSysTaskPool* pool { nullptr };
    LSysTask* task { nullptr }; // guarded by SysLock; cleared by the task before it ends
    LSysTask* joining { nullptr }; // the task Stop still has to join
    // Guarded by the pool's lock: the worker found no work and sleeps (or is about to), and it
    // was told to look again.
    bool idle { false };
    bool woken { false };
    std::condition_variable wake;
  };

  static void WorkerBody(void* userData, std::int32_t index);
  void StartWorkers();
  // A started batch with jobs left, now counted as running one more worker; null when none,
  // and the worker is then marked idle.
  Batch* Acquire(Worker& worker);
  // Sleeps until Start or Stop wakes the worker, or kIdleWaitTicks have passed.
  void Sleep(Worker& worker);
  // Runs jobs of the batch until none is left or it is cancelled.
  static void RunJobs(Batch& batch);
  void Release(Batch& batch);
  bool IsDone(const Batch& batch) const;
  void Detach(Batch& batch);

  std::string m_name;
  std::int32_t m_workerCount { 0 };
  std::atomic<bool> m_stop { false };
  std::atomic<std::int32_t> m_liveWorkers { 0 };
  std::vector<Worker> m_workers;      // sized once by the constructor

  mutable std::mutex m_mutex;         // guards the fields below and every batch's m_running
  std::condition_variable m_finished; // a batch became done
  std::vector<Batch*> m_batches;      // started, not yet reported done
  bool m_started { false };
};
