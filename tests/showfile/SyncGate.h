#pragma once
// The disk under the show-file tests: every fdatasync of the test program (FlushFileBuffers)
// passes through g_syncGate, which counts the syncs, holds them while closed (at most a minute)
// and fails them while told to (after letting a number of them pass). The gate and the fdatasync that takes it are defined in
// LQuillonRecoveryTest.cpp.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace showtest {

struct SyncGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed { false };
  int waiting { 0 };
  int passed { 0 };
  // The errno the syncs fail with; 0 while they succeed. While failing, this many more pass first.
  int failing { 0 };
  int passBeforeFailing { 0 };

  // Waits while the gate is closed; the errno the sync is to fail with, 0 when it goes on.
  int Pass()
  {
    std::unique_lock<std::mutex> lock(mutex);
    ++passed;
    ++waiting;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::minutes(1), [this] { return !closed; });
    --waiting;
    if (failing != 0 && passBeforeFailing > 0) {
      --passBeforeFailing;
      return 0;
    }
    return failing;
  }
  void Set(bool close)
  {
    std::lock_guard<std::mutex> lock(mutex);
    closed = close;
    changed.notify_all();
  }
  void Fail(int error, int passFirst = 0)
  {
    std::lock_guard<std::mutex> lock(mutex);
    failing = error;
    passBeforeFailing = passFirst;
  }
  bool WaitForWaiter()
  {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(1), [this] { return waiting > 0; });
  }
  // The syncs of this program so far, failed ones included.
  int Passed()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return passed;
  }
};
extern SyncGate g_syncGate;

} // namespace showtest
