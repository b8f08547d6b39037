#include "platform/base/TimeZone.h"

#include <ctime>
#include <mutex>

namespace {
// tzset and the globals it fills are not safe against concurrent callers.
std::mutex g_tzMutex;
} // namespace

long runtime_timezone_seconds()
{
  std::lock_guard<std::mutex> lock(g_tzMutex);
  tzset();
  return timezone;
}
