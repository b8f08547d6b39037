#pragma once
// Test helpers: a thread whose start and end a test awaits with a bound in real time, and a
// scope that runs the process clock virtually.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"

// Every real-time wait of a test ends after this long, so a fault fails the test instead of
// hanging it.
constexpr int kTestBoundMs = 20000;

// True once the thread (GetCurrentThreadId) sleeps in a wait of the platform begun after both the
// sleep numbered *serial and the last step of the clock; *serial then receives its number. False
// when it does not within realTimeoutMs. A wait for a lock is a sleep too.
inline bool SleptSinceStep(std::uint32_t threadId, std::uint32_t realTimeoutMs, std::uint64_t* serial)
{
  const std::uint64_t stepped = clock_step_serial();
  return clock_wait_for_sleeper(threadId, realTimeoutMs, *serial > stepped ? *serial : stepped, serial);
}

class TestThread {
public:
  explicit TestThread(std::function<void()> body)
  {
    m_idFuture = m_id.get_future();
    m_doneFuture = m_done.get_future();
    m_thread = std::thread([this, body = std::move(body)] {
      m_id.set_value(GetCurrentThreadId());
      body();
      m_done.set_value();
    });
  }
  // A thread still running here would go on using the test's state (and this object's) after
  // they are gone. It gets a bound to end (a test may have let it go after a failed Finish); one
  // that does not end then ends the program, its failure already reported.
  ~TestThread()
  {
    if (Finish())
      return;
    std::fprintf(stderr, "A test's thread did not end; the test program stops here.\n");
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  // The thread's id (GetCurrentThreadId); 0 when it did not start in time.
  DWORD Id()
  {
    if (!m_haveId) {
      if (m_idFuture.wait_for(std::chrono::milliseconds(kTestBoundMs)) != std::future_status::ready)
        return 0;
      m_idValue = m_idFuture.get();
      m_haveId = true;
    }
    return m_idValue;
  }
  // True once the thread sleeps in a wait of the platform that began after both the sleep this
  // call saw last and the last step of the virtual clock (so a test that stepped the clock knows
  // the thread has looked at it); false when the thread ended instead or did not sleep within
  // boundMs. A wait for a lock is a sleep too.
  bool Sleeping(int boundMs = kTestBoundMs)
  {
    if (Id() == 0)
      return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < end) {
      if (SleptSinceStep(Id(), kPollMs, &m_lastSleep))
        return true;
      if (IsDone())
        return false;
    }
    return false;
  }
  bool IsDone() { return m_doneFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits up to boundMs for the end of the body and joins the thread. False when it did not end:
  // the test fails (once per thread) and the thread stays here, so a later call may wait again.
  bool Finish(int boundMs = kTestBoundMs)
  {
    if (!m_thread.joinable())
      return true;
    if (m_doneFuture.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready) {
      if (!m_reported)
        ADD_FAILURE() << "A test's thread did not end within " << boundMs << " ms";
      m_reported = true;
      return false;
    }
    m_thread.join();
    return true;
  }

private:
  std::promise<DWORD> m_id;
  std::promise<void> m_done;
  std::future<DWORD> m_idFuture;
  std::future<void> m_doneFuture;
  std::thread m_thread;
  // How often Sleeping looks whether the thread has ended instead (real milliseconds).
  static constexpr std::uint32_t kPollMs = 10;

  DWORD m_idValue { 0 };
  std::uint64_t m_lastSleep { 0 };
  bool m_haveId { false };
  bool m_reported { false };
};

// The process clock stands still for the scope (starting where it is, or later) and moves only
// when the test steps it. The mode found is restored: a test program whose environment keeps the
// clock virtual for every test must not find it real after one such scope.
class VirtualClockScope {
public:
  explicit VirtualClockScope(std::uint64_t startUs = 0) : m_wasVirtual(clock_is_virtual())
  {
    clock_set_virtual(startUs > clock_now_us() ? startUs : clock_now_us());
  }
  ~VirtualClockScope()
  {
    if (!m_wasVirtual)
      clock_set_real();
  }
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;

  void StepMs(std::uint64_t ms) { clock_advance_us(ms * 1000u); }
  // Steps the clock by stepMs each time the thread sleeps, until the thread has ended. A busy
  // machine may have it sleep for a lock before it reads the clock, so no count of steps is
  // enough, and the count says nothing about the time it waited. False when it did not end
  // within kTestBoundMs of real time.
  bool StepUntilDone(TestThread& thread, std::uint64_t stepMs)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestBoundMs);
    while (!thread.IsDone()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      if (thread.Sleeping(int(left.count())))
        StepMs(stepMs);
    }
    return true;
  }

private:
  bool m_wasVirtual;
};
