#include "system/modules/LSysTaskPool.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "system/modules/LMutex.h"
#include "system/modules/LSysTask.h"

namespace {

struct Counts {
  std::vector<std::atomic<int>> runs;
  explicit Counts(int n) : runs(std::size_t(n)) {}
  static void Job(void* context, std::int32_t index) { ++static_cast<Counts*>(context)->runs[std::size_t(index)]; }
};

// Jobs that hold their worker until the test opens the gate.
struct Gate {
  std::atomic<bool> open { false };
  std::atomic<int> entered { 0 };
  static void Job(void* context, std::int32_t)
  {
    auto* gate = static_cast<Gate*>(context);
    ++gate->entered;
    while (!gate->open.load())
      std::this_thread::yield();
  }
  // Bounded: a pool that never runs the jobs fails the test instead of hanging it.
  bool AwaitEntered(int n) const
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (entered.load() < n) {
      if (std::chrono::steady_clock::now() >= end)
        return false;
      std::this_thread::yield();
    }
    return true;
  }
};

TEST(LSysTaskPool, EveryJobRunsExactlyOnceWhateverTheWorkerCount)
{
  for (int workers : { 0, 1, 3 }) {
    LSysTaskPool pool(workers, "PoolTest");
    for (int round = 0; round < 3; ++round) {
      Counts counts(997);
      LSysTaskPool::Batch batch(&Counts::Job, &counts, 997);
      pool.Start(batch);
      while (!pool.Wait(batch, 1)) {
      }
      for (const auto& n : counts.runs)
        ASSERT_EQ(n.load(), 1) << workers << " workers";
    }
  }
}

TEST(LSysTaskPool, WorkersAreNamedTasksThatStopJoins)
{
  LSysTaskPool pool(2, "PoolNames");
  Counts counts(10);
  LSysTaskPool::Batch batch(&Counts::Job, &counts, 10);
  pool.Run(batch);
  EXPECT_NE(SysTaskFind("PoolNames 1"), nullptr);
  EXPECT_NE(SysTaskFind("PoolNames 2"), nullptr);
  pool.Stop();
  EXPECT_EQ(SysTaskFind("PoolNames 1"), nullptr);
  EXPECT_EQ(SysTaskFind("PoolNames 2"), nullptr);

  // After the stop the waiting thread runs the jobs.
  Counts later(5);
  LSysTaskPool::Batch again(&Counts::Job, &later, 5);
  pool.Run(again);
  for (const auto& n : later.runs)
    EXPECT_EQ(n.load(), 1);
}

TEST(LSysTaskPool, CancelSkipsJobsNotBegunAndWaitsForRunningOnes)
{
  LSysTaskPool pool(2, "PoolCancel");
  Gate gate;
  LSysTaskPool::Batch batch(&Gate::Job, &gate, 100);
  pool.Start(batch);
  ASSERT_TRUE(gate.AwaitEntered(2));
  EXPECT_FALSE(pool.Wait(batch, 0));
  EXPECT_FALSE(pool.Wait(batch, 1)); // the poll step of a user-interface thread
  pool.Cancel(batch);
  EXPECT_TRUE(batch.IsCancelled());
  EXPECT_FALSE(pool.Wait(batch, 0)); // two jobs still run
  gate.open = true;
  EXPECT_TRUE(pool.Wait(batch, LSysTaskPool::kWaitForever));
  EXPECT_EQ(gate.entered.load(), 2);
  EXPECT_TRUE(pool.Wait(batch, 0)); // reported done: no longer the pool's
}

TEST(LSysTaskPool, WaitReleasesSysLockMeanwhile)
{
  LSysTaskPool pool(1, "PoolLocks");
  Gate gate;
  LSysTaskPool::Batch batch(&Gate::Job, &gate, 50);
  pool.Start(batch);
  ASSERT_TRUE(gate.AwaitEntered(1));
  SysLock.Lock();
  // The job ends only after another thread has had SysLock, which this thread holds.
  std::atomic<bool> took { false };
  std::thread other([&] {
    SysLock.Lock();
    took = true;
    SysLock.Unlock();
    gate.open = true;
  });
  bool done = false;
  for (int step = 0; step < 3000 && !done; ++step)
    done = pool.Wait(batch, 1);
  gate.open = true;
  other.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(took.load());
  EXPECT_TRUE(SysLock.IsOwnedByCurrentThread());
  SysLock.Unlock();
}

TEST(LSysTaskPool, ABatchLeftRunningIsCancelledAndAwaitedByItsDestructor)
{
  LSysTaskPool pool(1, "PoolDtor");
  Gate gate;
  std::thread opener;
  {
    LSysTaskPool::Batch batch(&Gate::Job, &gate, 50);
    pool.Start(batch);
    ASSERT_TRUE(gate.AwaitEntered(1));
    opener = std::thread([&] {
      while (!batch.IsCancelled())
        std::this_thread::yield();
      gate.open = true;
    });
  }
  opener.join();
  EXPECT_EQ(gate.entered.load(), 1); // nothing began after the cancel
}

// Sleeping workers are woken by Start, one per job, long before their idle wait would have
// them look again (kIdleWaitTicks, 1 s): a lost wake-up shows as jobs that begin that late.
TEST(LSysTaskPool, StartWakesSleepingWorkersOnePerJob)
{
  LSysTaskPool pool(3, "PoolWake");
  Counts first(3);
  LSysTaskPool::Batch warm(&Counts::Job, &first, 3);
  pool.Run(warm);
  std::this_thread::sleep_for(std::chrono::milliseconds(50)); // every worker asleep
  for (int jobs : { 1, 3 }) {
    Gate gate;
    LSysTaskPool::Batch batch(&Gate::Job, &gate, jobs);
    const auto started = std::chrono::steady_clock::now();
    pool.Start(batch);
    while (gate.entered.load() < jobs && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(800))
      std::this_thread::yield();
    EXPECT_EQ(gate.entered.load(), jobs) << jobs << " jobs";
    gate.open = true;
    EXPECT_TRUE(pool.Wait(batch, LSysTaskPool::kWaitForever));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(LSysTaskPool, SharedPoolHasAWorkerPerProcessor)
{
  LSysTaskPool& shared = LSysTaskPool::Shared();
  EXPECT_EQ(&shared, &LSysTaskPool::Shared());
  EXPECT_GE(shared.WorkerCount(), 1);
  Counts counts(64);
  LSysTaskPool::Batch batch(&Counts::Job, &counts, 64);
  shared.Run(batch);
  for (const auto& n : counts.runs)
    EXPECT_EQ(n.load(), 1);
}

} // namespace
