#include "platform/base/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <vector>

#include "platform/base/Threads.h"

namespace {

std::atomic<bool> g_virtual { false };
std::atomic<std::uint64_t> g_virtualUs { 0 };
// Added to the monotonic clock so that the real clock, after a test's virtual clock, goes on
// from where the virtual clock stood instead of going back.
std::atomic<std::uint64_t> g_realOffsetUs { 0 };

// The dispatcher's state lives for the whole process (never destroyed), so that waits and thread
// ends that happen while the runtime runs its exit handlers still find it.
struct Dispatcher {
  std::mutex mutex;
  // Every sleeper of the dispatcher waits here.
  std::condition_variable wake;
  // clock_wait_for_sleeper waits here; told when a thread starts to sleep.
  std::condition_variable sleeperArrived;
  // Guarded by mutex: counts notifications, so clock_wait_until_us can tell a wake-up.
  std::uint64_t generation { 0 };
  // Guarded by mutex: the threads sleeping now, one entry per sleep, each sleep numbered.
  struct Sleeper {
    std::uint32_t threadId;
    std::uint64_t serial;
  };
  std::vector<Sleeper> sleepers;
  std::uint64_t sleepSerial { 0 };
  // Guarded by mutex: sleepSerial when the virtual clock was last stepped.
  std::uint64_t sleepSerialAtStep { 0 };
  // Guarded by mutex: the virtual wall time, valid while the clock is virtual.
  std::int64_t wallBaseUs { 0 };
  std::uint64_t wallAtVirtualUs { 0 };
};

Dispatcher& D()
{
  static Dispatcher* d = new Dispatcher;
  return *d;
}

std::uint64_t RealNowUs()
{
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

std::int64_t RealWallUs()
{
  timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1000000 + std::int64_t(ts.tv_nsec) / 1000;
}

} // namespace

std::uint64_t clock_now_us() { return g_virtual.load() ? g_virtualUs.load() : RealNowUs() + g_realOffsetUs.load(); }

void clock_set_virtual(std::uint64_t startUs)
{
  {
    std::lock_guard<std::mutex> lock(D().mutex);
    D().wallBaseUs = g_virtual.load() ? D().wallBaseUs + std::int64_t(g_virtualUs.load() - D().wallAtVirtualUs) : RealWallUs();
    D().wallAtVirtualUs = startUs;
    g_virtualUs.store(startUs);
    g_virtual.store(true);
  }
  clock_wake_all();
}

void clock_advance_us(std::uint64_t deltaUs)
{
  if (!g_virtual.load())
    return;
  std::lock_guard<std::mutex> lock(D().mutex);
  g_virtualUs.fetch_add(deltaUs);
  D().sleepSerialAtStep = D().sleepSerial;
  clock_dispatch_notify_locked();
}

void clock_set_real()
{
  {
    std::lock_guard<std::mutex> lock(D().mutex);
    if (g_virtual.load()) {
      const std::uint64_t virtualNow = g_virtualUs.load();
      const std::uint64_t realNow = RealNowUs() + g_realOffsetUs.load();
      if (virtualNow > realNow)
        g_realOffsetUs.fetch_add(virtualNow - realNow);
    }
    g_virtual.store(false);
  }
  clock_wake_all();
}

bool clock_is_virtual() { return g_virtual.load(); }

std::int64_t clock_wall_now_us()
{
  if (!g_virtual.load())
    return RealWallUs();
  std::lock_guard<std::mutex> lock(D().mutex);
  return D().wallBaseUs + std::int64_t(g_virtualUs.load() - D().wallAtVirtualUs);
}

void clock_set_virtual_wall_us(std::int64_t unixUs)
{
  if (!g_virtual.load())
    return;
  std::lock_guard<std::mutex> lock(D().mutex);
  D().wallBaseUs = unixUs;
  D().wallAtVirtualUs = g_virtualUs.load();
}

void clock_wake_all()
{
  std::lock_guard<std::mutex> lock(D().mutex);
  clock_dispatch_notify_locked();
}

bool clock_wait_until_us(std::uint64_t deadlineUs)
{
  std::unique_lock<std::mutex> lock(D().mutex);
  const std::uint64_t generation = D().generation;
  for (;;) {
    if (clock_now_us() >= deadlineUs)
      return true;
    if (D().generation != generation)
      return false;
    clock_dispatch_sleep(lock, deadlineUs);
  }
}

std::mutex& clock_dispatch_mutex() { return D().mutex; }

bool clock_dispatch_sleep(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineUs)
{
  Dispatcher& d = D();
  const std::uint64_t now = clock_now_us();
  if (now >= deadlineUs)
    return true;
  const std::uint64_t serial = ++d.sleepSerial;
  d.sleepers.push_back({ GetCurrentThreadId(), serial });
  d.sleeperArrived.notify_all();
  if (g_virtual.load() || deadlineUs == UINT64_MAX) {
    d.wake.wait(lock); // only a notification or a step of the clock moves on
  } else {
    // Waits in slices of at most an hour, so that an absurd deadline cannot overflow the
    // library's own conversions; the caller loops anyway.
    const std::uint64_t slice = std::min<std::uint64_t>(deadlineUs - now, 3600ull * 1000000ull);
    d.wake.wait_for(lock, std::chrono::microseconds(slice));
  }
  d.sleepers.erase(std::find_if(d.sleepers.begin(), d.sleepers.end(), [&](const Dispatcher::Sleeper& e) { return e.serial == serial; }));
  return clock_now_us() >= deadlineUs;
}

void clock_dispatch_notify_locked()
{
  ++D().generation;
  D().wake.notify_all();
}

bool clock_wait_for_sleeper(std::uint32_t threadId, std::uint32_t realTimeoutMs, std::uint64_t afterSerial,
                            std::uint64_t* serial)
{
  Dispatcher& d = D();
  std::unique_lock<std::mutex> lock(d.mutex);
  return d.sleeperArrived.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] {
    for (const Dispatcher::Sleeper& e : d.sleepers) {
      if (e.threadId == threadId && e.serial > afterSerial) {
        if (serial)
          *serial = e.serial;
        return true;
      }
    }
    return false;
  });
}

std::uint64_t clock_sleep_serial()
{
  std::lock_guard<std::mutex> lock(D().mutex);
  return D().sleepSerial;
}

std::uint64_t clock_step_serial()
{
  std::lock_guard<std::mutex> lock(D().mutex);
  return D().sleepSerialAtStep;
}
