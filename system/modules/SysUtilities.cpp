/*
 * Small helpers for memory blocks, string copies, tolerant comparison of doubles and the Windows
 * version class; they are independent of each other, and only the version class keeps a cached
 * state.
 */
#include "system/modules/SysUtilities.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/base/Process.h"
#include "system/defines/StrFunctions.h"

void mem_copy(const void* source, std::int32_t length, void* destination)
{
  if (length <= 0 || !source || !destination)
    return;
  // memmove lets the two ranges overlap.
  std::memmove(destination, source, std::size_t(length));
}

void mem_fill(std::uint8_t value, std::int32_t length, void* destination)
{
  if (length <= 0 || !destination)
    return;
  std::memset(destination, value, std::size_t(length));
}

// Returns -1 for equal and 0 for different; an empty range counts as equal.
std::int32_t mem_equal(const void* a, std::int32_t length, const void* b)
{
  if (length <= 0)
    return -1;
  return std::memcmp(a, b, std::size_t(length)) == 0 ? -1 : 0;
}

// The copy comes from malloc and belongs to the caller, who must release it with free.
char* str_dup(const char* s)
{
  if (!s)
    return nullptr;
  const std::int32_t length = str_len(s);
  auto* copy = static_cast<char*>(std::malloc(std::size_t(str_dup_bytes(length))));
  if (!copy)
    return nullptr;
  std::memcpy(copy, s, std::size_t(length) + 1);
  return copy;
}

bool double_nearly_equal(double a, double b)
{
  const bool aLarger = std::fabs(a) >= std::fabs(b);
  const double x = aLarger ? a : b;
  const double y = aLarger ? b : a;
  // One millionth of the larger magnitude: 1000000 and 1000001 are equal, 1000000 and 1000002 are
  // not. The minimum keeps the tolerance usable near zero.
  double tolerance = std::fabs(x) * 0.000001;
  if (tolerance < kNearlyEqualMinTolerance)
    tolerance = kNearlyEqualMinTolerance;
  return x - tolerance <= y && y <= x + tolerance;
}

std::int32_t windows_version_class(std::uint32_t versionWord)
{
  // The low byte holds the major version, and a clear top bit marks the NT family.
  const std::uint32_t major = versionWord & 0xFF;
  const bool ntFamily = (versionWord & 0x80000000u) == 0;
  if (ntFamily)
    return std::int32_t(major >= 5 ? WindowsVersionClass::NtModern : WindowsVersionClass::NtOld);
  return std::int32_t(major < 4 ? WindowsVersionClass::Old : WindowsVersionClass::Consumer);
}

std::int32_t GetWindowsVersionClass()
{
  static std::atomic<std::int32_t> cached { 0 };
  std::int32_t value = cached.load(std::memory_order_relaxed);
  // 0 means not yet determined; threads racing here store the same result.
  if (value == 0) {
    value = windows_version_class(GetVersion());
    cached.store(value, std::memory_order_relaxed);
  }
  return value;
}

HWND GetConsoleWindowHandle() { return nullptr; }
