/*
 * Checks that runtime_timezone_seconds follows TZ at each call, giving standard time's seconds
 * west of UTC: "IST-5:30" is east, so -(5 * 3600 + 30 * 60) = -19800.
 */
#include "platform/base/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(TimeZone, FollowsTheRuntimeSetting)
{
  const char* saved = std::getenv("TZ");
  std::string restore = saved ? saved : "";
  struct Case {
    const char* tz;
    long seconds;
  };
  const Case cases[] = { { "UTC0", 0 }, { "EST5EDT", 18000 }, { "CET-1CEST", -3600 }, { "IST-5:30", -19800 } };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(runtime_timezone_seconds(), c.seconds) << c.tz;
  }
  if (saved)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
  runtime_timezone_seconds();
}
