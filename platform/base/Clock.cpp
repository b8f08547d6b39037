#include "platform/base/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

std::atomic<bool> g_virtual { false };
std::atomic<std::uint64_t> g_virtualUs { 0 };

// Guards nothing but the wake-ups of clock_wait_until_us.
std::mutex& WaitMutex()
{
  static std::mutex m;
  return m;
}
std::condition_variable& WaitCv()
{
  static std::condition_variable cv;
  return cv;
}
std::uint64_t g_wakeGeneration { 0 }; // guarded by WaitMutex

std::uint64_t RealNowUs()
{
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

std::uint64_t clock_now_us() { return g_virtual.load() ? g_virtualUs.load() : RealNowUs(); }

void clock_set_virtual(std::uint64_t startUs)
{
  g_virtualUs.store(startUs);
  g_virtual.store(true);
  clock_wake_all();
}

void clock_advance_us(std::uint64_t deltaUs)
{
  if (!g_virtual.load())
    return;
  g_virtualUs.fetch_add(deltaUs);
  clock_wake_all();
}

void clock_set_real()
{
  g_virtual.store(false);
  clock_wake_all();
}

bool clock_is_virtual() { return g_virtual.load(); }

void clock_wake_all()
{
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    ++g_wakeGeneration;
  }
  WaitCv().notify_all();
}

bool clock_wait_until_us(std::uint64_t deadlineUs)
{
  std::unique_lock<std::mutex> lock(WaitMutex());
  const std::uint64_t generation = g_wakeGeneration;
  for (;;) {
    const std::uint64_t now = clock_now_us();
    if (now >= deadlineUs)
      return true;
    if (g_wakeGeneration != generation)
      return false;
    if (g_virtual.load())
      WaitCv().wait(lock); // only a step of the clock or a wake-up moves on
    else
      WaitCv().wait_for(lock, std::chrono::microseconds(deadlineUs - now));
  }
}
