#include "tests/platform/base/ThreadTestSupport.h"

#include <atomic>
#include <future>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A thread that has not ended when its test stops waiting fails that test, and it is kept (with
// everything of the helper it uses) until it ends, so it cannot write into freed memory.
TEST(TestThread, AThreadThatOutlivesItsWaitFailsTheTestAndIsKeptUntilItEnds)
{
  std::promise<void> release;
  std::future<void> released = release.get_future();
  std::atomic<bool> ended { false };
  {
    TestThread late([&] {
      released.wait();
      ended = true;
    });
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(late.Finish(10)), "did not end within 10 ms");
    EXPECT_FALSE(late.IsDone());
    release.set_value();
  }
  EXPECT_TRUE(ended.load()); // joined, not let go
}

} // namespace
