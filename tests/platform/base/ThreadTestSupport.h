#pragma once
// Test helpers: a thread whose start and end a test awaits with a bound in real time, and a
// scope that runs the process clock virtually.

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"

// Every real-time wait of a test ends after this long, so a fault fails the test instead of
// hanging it.
constexpr int kTestBoundMs = 20000;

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
  ~TestThread() { Finish(); }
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
  // True once the thread sleeps in a wait of the platform that began after the sleep this call
  // saw last (so a test that stepped the clock knows the thread has looked at it); false when
  // the thread ended instead or did not sleep in time.
  bool Sleeping()
  {
    if (Id() == 0)
      return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestBoundMs);
    while (std::chrono::steady_clock::now() < end) {
      if (clock_wait_for_sleeper(Id(), kPollMs, m_lastSleep, &m_lastSleep))
        return true;
      if (IsDone())
        return false;
    }
    return false;
  }
  bool IsDone() { return m_doneFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits for the end of the body; false (and the thread is let go) when it did not end in time.
  bool Finish()
  {
    if (!m_thread.joinable())
      return m_finished;
    if (m_doneFuture.wait_for(std::chrono::milliseconds(kTestBoundMs)) != std::future_status::ready) {
      m_thread.detach();
      m_finished = false;
      return false;
    }
    m_thread.join();
    m_finished = true;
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
  bool m_finished { false };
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

private:
  bool m_wasVirtual;
};
