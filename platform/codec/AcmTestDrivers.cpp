/*
 * Keeps one process-wide driver set under a mutex; readers get a copy whose shared pointers keep
 * its drivers alive after a replacement.
 */
#include "platform/codec/AcmTestDrivers.h"

#include <mutex>

namespace {

std::mutex g_lock; // guards the set
AcmTestDriverSet& Installed()
{
  static AcmTestDriverSet set;
  return set;
}

} // namespace

void acm_install_test_drivers(AcmTestDriverSet set)
{
  std::lock_guard<std::mutex> lock(g_lock);
  Installed() = std::move(set);
}

AcmTestDriverSet acm_test_drivers()
{
  std::lock_guard<std::mutex> lock(g_lock);
  return Installed();
}
