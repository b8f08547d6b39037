/*
 * Checks two scope guards against the process and handle functions: one raises the priority class
 * of the process and restores it, the other owns an event handle. The priority test counts class
 * changes relative to a starting value, so superfluous system calls are noticed as well as wrong
 * results.
 */
#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "platform/base/Process.h"
#include "system/modules/LHandleHolder.h"
#include "system/modules/LPriorityClassSaver.h"

namespace {

TEST(LPriorityClassSaver, RaisesOnceAndRestoresTheSavedClass)
{
  ASSERT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
  const DWORD changes = process_priority_class_changes();
  {
    LPriorityClassSaver saver(HIGH_PRIORITY_CLASS);
    EXPECT_EQ(saver.Saved(), std::int32_t(NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(saver.Raised(), std::int32_t(HIGH_PRIORITY_CLASS));
    saver.Set(true);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), HIGH_PRIORITY_CLASS);
    saver.Set(true); // already raised: the system is not asked again
    EXPECT_EQ(process_priority_class_changes(), changes + 1);
    saver.Restore();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(process_priority_class_changes(), changes + 2);
    // Raising again after Restore is the third change, which leaves the fourth to the destructor.
    saver.Set(true);
  } // the destructor returns to the saved class
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
  EXPECT_EQ(process_priority_class_changes(), changes + 4);

  // A request numerically below the process's class raises nothing.
  ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
  {
    LPriorityClassSaver lower(NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(lower.Raised(), std::int32_t(HIGH_PRIORITY_CLASS));
    lower.Set(true);
    // The fifth change is the test's own SetPriorityClass call; the guard adds none here or when
    // it is destroyed.
    EXPECT_EQ(process_priority_class_changes(), changes + 5);
  }
  EXPECT_EQ(process_priority_class_changes(), changes + 5);
  // The class belongs to the whole process, and this test asserts the normal class when it starts.
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

TEST(LHandleHolder, HoldsAnAutoResetEventAndClosesIt)
{
  HANDLE handle = nullptr;
  {
    LHandleHolder holder(LHandleHolder::kEvent);
    handle = holder.Handle();
    ASSERT_NE(handle, nullptr);
    // The event starts unsignalled, and the first successful wait consumes the signal, so the
    // third wait times out again.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
    SetEvent(handle);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
  }
  EXPECT_FALSE(CloseHandle(handle)); // closed by the holder
  LHandleHolder empty(HANDLE(nullptr));
  EXPECT_EQ(empty.Handle(), nullptr);
}

} // namespace
