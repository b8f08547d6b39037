/*
 * Checks the handle-based memory manager and its wrappers. A block carries a reference count and a
 * lock count; handles add references, locked pointers add a reference and a lock, and the destroy
 * callback runs once when the last reference goes. The tests read the counts from copies of the
 * block header and record callbacks and heap requests in globals, which the fixture resets before
 * each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "system/modules/hmem/HMem.h"
#include "system/modules/hmem/LHMemHandle.h"
#include "system/modules/hmem/LHMemPtr.h"
#include "system/modules/hmem/LHMemString.h"

namespace {

HMemBlockHeader Header(HMemHandleValue h)
{
  HMemBlockHeader header;
  EXPECT_TRUE(hmem_header(h, &header));
  return header;
}

int g_destroyCalls = 0;
std::int32_t g_destroyUserData = 0;
void CountDestroy(void*, std::int32_t userData)
{
  ++g_destroyCalls;
  g_destroyUserData = userData;
}

// A heap that refuses more than g_heapLimit data bytes and records what was asked.
std::size_t g_heapLimit = 0;
std::vector<std::size_t> g_heapRequests;
// The header is allowed on top of the limit, so limits in the tests can be given in data bytes.
void* LimitedAlloc(std::size_t bytes)
{
  g_heapRequests.push_back(bytes);
  return bytes > g_heapLimit + kHMemHeaderBytes ? nullptr : std::malloc(bytes);
}

// The new block already has one reference, which Attach takes over without adding another; the
// returned handle is thus the sole owner.
LHMemHandle NewBlock(std::uint32_t size, HMemDestroyFn destroy = &hmem_destroy_nothing, std::int32_t userData = 0)
{
  HMemHandleValue h = kHMemNoBlock;
  alloc_hmem(&h, size, size, 0, false, destroy, userData);
  LHMemHandle handle;
  handle.Attach(h);
  return handle;
}

} // namespace

class HMem : public ::testing::Test {
protected:
  void SetUp() override
  {
    g_destroyCalls = 0;
    g_heapRequests.clear();
    liveBefore = hmem_live_blocks();
  }
  void TearDown() override
  {
    // This also runs after a failed assertion, so the limited heap cannot leak into the next test.
    hmem_set_heap(nullptr, nullptr);
    EXPECT_EQ(hmem_live_blocks(), liveBefore);
  }
  int liveBefore { 0 };
};

TEST_F(HMem, AllocationRoundsAndFallsBackHalfwayToTheMinimum)
{
  HMemHandleValue h = 0;
  // Ten bytes are rounded up to 12. The lock requested here holds the only reference, so unlocking
  // the data frees the block and its header can no longer be read.
  void* data = alloc_hmem(&h, 10, 10, 0, true, nullptr, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
  HMemBlockHeader header = Header(h);
  EXPECT_EQ(header.capacity, 12u);
  EXPECT_EQ(header.handle, h);
  EXPECT_EQ(header.lockCount, 1);
  EXPECT_EQ(header.refCount, 1);
  EXPECT_EQ(hmem_handle_of(data), h);
  unlock_hmem(data);
  EXPECT_FALSE(hmem_header(h, nullptr));

  // The request for 1000 is refused and the next one, for 550, fits.
  g_heapLimit = 600;
  hmem_set_heap(&LimitedAlloc, nullptr);
  data = alloc_hmem(&h, 100, 1000, 0, false, nullptr, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Header(h).capacity, 550u); // the midpoint of 100 and 1000, not rounded again
  ASSERT_EQ(g_heapRequests.size(), 2u);
  EXPECT_GE(g_heapRequests[0], 1000 + kHMemHeaderBytes);
  EXPECT_LT(g_heapRequests[1], 600 + kHMemHeaderBytes);
  release_hmem(h);

  // Even the minimum of 100 is refused now, so the call must give up and set the handle to the
  // no-block value.
  g_heapLimit = 50;
  g_heapRequests.clear();
  h = 0;
  EXPECT_EQ(alloc_hmem(&h, 100, 1000, 0, false, nullptr, 0), nullptr);
  EXPECT_EQ(h, kHMemNoBlock);
  EXPECT_LE(g_heapRequests.size(), 12u); // halving towards the minimum ends
}

TEST_F(HMem, HandlesCountReferencesAndTheCallbackRunsOnce)
{
  {
    LHMemHandle a = NewBlock(16, &CountDestroy, 77);
    HMemHandleValue value = a.Value();
    {
      LHMemHandle b(a);
      LHMemHandle c;
      c = b;
      EXPECT_EQ(Header(value).refCount, 3);
      // Self-assignment is risky for counted handles: dropping the reference before taking it
      // again could destroy the block.
      a = a; // assigning to itself changes nothing
      c = c;
      EXPECT_EQ(Header(value).refCount, 3);
    }
    EXPECT_EQ(g_destroyCalls, 0);
    EXPECT_EQ(Header(value).refCount, 1);
  }
  EXPECT_EQ(g_destroyCalls, 1);
  EXPECT_EQ(g_destroyUserData, 77);
}

TEST_F(HMem, LockedPointerKeepsTheBlockAlive)
{
  LHMemHandle handle = NewBlock(8, &CountDestroy);
  HMemHandleValue value = handle.Value();
  LHMemPtr ptr(handle);
  ASSERT_NE(ptr.Data(), nullptr);
  std::memcpy(ptr.Data(), "1234567", 8);
  EXPECT_EQ(Header(value).lockCount, 1);
  // The pointer has its own reference, so the data outlives the handle it was made from.
  handle.Reset();
  EXPECT_EQ(g_destroyCalls, 0);
  EXPECT_STREQ(ptr.As<char>(), "1234567");

  LHMemPtr copy(ptr);
  EXPECT_EQ(Header(value).lockCount, 2);
  LHMemHandle back;
  back.AssignFromPtr(copy);
  // The three references belong to ptr, copy and back, as the original handle has let go.
  EXPECT_EQ(Header(value).refCount, 3);
  ptr.Reset();
  // Assigning a null pointer releases what copy held, which leaves back as the last owner.
  copy = ptr;
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(g_destroyCalls, 0);
  back.Reset();
  EXPECT_EQ(g_destroyCalls, 1);

  // A stale handle names nothing, also once its slot holds a new block.
  LHMemHandle fresh = NewBlock(8);
  EXPECT_NE(fresh.Value(), value);
  // The calls take the handle by address and may rewrite it, as lock_hmem does with 0 below, so
  // they work on a copy.
  HMemHandleValue stale = value;
  addref_hmem(&stale);
  release_hmem(stale);
  EXPECT_EQ(lock_hmem(&stale), nullptr);
  EXPECT_EQ(Header(fresh.Value()).refCount, 1);

  HMemHandleValue null = 0;
  EXPECT_EQ(lock_hmem(&null), nullptr);
  EXPECT_EQ(null, kHMemNoBlock);
}

TEST_F(HMem, AllocationsThroughTheLockedPointer)
{
  LHMemPtr bytes;
  ASSERT_NE(bytes.AllocBytes(10, 0), nullptr);
  HMemBlockHeader header = Header(bytes.Handle());
  EXPECT_EQ(header.capacity, 12u);
  EXPECT_EQ(header.lockCount, 1);
  // The user data records the size asked for, 10, while the capacity shows the rounded 12.
  EXPECT_EQ(header.userData, 10);
  LHMemPtr words;
  // A word is two bytes, so five words need 10 bytes and get 12. The failed request for -1 words
  // also drops the block held before.
  ASSERT_NE(words.AllocWords(5, 0), nullptr);
  EXPECT_EQ(Header(words.Handle()).capacity, 12u);
  EXPECT_EQ(words.AllocWords(-1, 0), nullptr);
  EXPECT_TRUE(words.IsNull());

  // Three characters and the terminator fill the 4 bytes exactly; an empty text takes no block.
  LHMemString abc("abc");
  EXPECT_EQ(abc.Length(), 3);
  EXPECT_STREQ(abc.Text(), "abc");
  EXPECT_EQ(Header(abc.Handle()).capacity, 4u);
  LHMemString empty("");
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_TRUE(empty.IsNull());
  LHMemString none(nullptr);
  EXPECT_TRUE(none.IsNull());
}

namespace {
// The callback receives only the data and a number, so the other block reaches it through this
// global.
LHMemHandle* g_other = nullptr;
bool g_otherThreadFinished = false;

// Releases another block here and on a second thread while this block dies: HMemLock must not be
// held across the callback.
void ReleaseOther(void*, std::int32_t)
{
  // The extra reference keeps the other block alive while the second thread copies and releases
  // its handle.
  LHMemHandle extra(*g_other);
  // The promise is shared with the detached thread, which may outlive this function if the wait
  // times out.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done] {
    LHMemHandle copy(*g_other);
    copy.Reset();
    done->set_value();
  }).detach();
  // The bounded wait turns a deadlock on the manager's lock into a failed test instead of a
  // hanging one.
  g_otherThreadFinished = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  extra.Reset();
  // This releases the last reference, so CountDestroy runs inside the callback of the dying block.
  g_other->Reset();
}
} // namespace

TEST_F(HMem, DestroyCallbackMayReleaseOtherBlocks)
{
  LHMemHandle other = NewBlock(4, &CountDestroy);
  g_other = &other;
  g_otherThreadFinished = false;
  {
    LHMemHandle dying = NewBlock(4, &ReleaseOther);
  }
  EXPECT_TRUE(g_otherThreadFinished);
  EXPECT_TRUE(other.IsNull());
  EXPECT_EQ(g_destroyCalls, 1);
  g_other = nullptr;
}

TEST_F(HMem, CountsStayConsistentAcrossThreads)
{
  LHMemHandle shared = NewBlock(64, &CountDestroy);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each round takes and returns two references and one lock, 8000 rounds in all. The main
    // thread's handle keeps the block alive, so only a lost update could change the final counts
    // of 1 and 0.
    threads.emplace_back([&shared] {
      for (int i = 0; i < 2000; ++i) {
        LHMemHandle copy(shared);
        LHMemPtr ptr(copy);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  HMemBlockHeader header = Header(shared.Value());
  EXPECT_EQ(header.refCount, 1);
  EXPECT_EQ(header.lockCount, 0);
  shared.Reset();
  EXPECT_EQ(g_destroyCalls, 1);
}
