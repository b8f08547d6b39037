/*
 * Starts Winsock once for the process and runs two timer tasks over a table of open socket
 * objects. An implementation object's constructor triggers Init; sockets then enter and leave the
 * table themselves, while the tasks sleep, copy the table and call the timer method of the entries
 * still present. The flags, the task pointers and the table are shared under SysLock, and once the
 * exiting flag is set the tasks run out and Init does nothing.
 */
#include "net/modules/lsockwin/LSockWin.h"

#include <cstdlib>

#include "net/modules/lsockwin/LiSocketVCpp.h"
#include "platform/net/WinSock.h"
#include "system/modules/FailureReporter.h"
#include "system/modules/LMutex.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysTime.h"

namespace {

constexpr WORD kWinsockVersion2 = 0x0002; // 2.0
constexpr WORD kWinsockVersion1 = 0x0101; // 1.1
constexpr char kModule[] = "modules/lsockwin";
constexpr char kUnsupportedVersion[] = "Unsupported version of winsock.dll!\n";

// All of this is guarded by SysLock.
bool g_started = false;
bool g_exiting = false;
LSysTask* g_task100ms = nullptr;
LSysTask* g_task10ms = nullptr;
LiSocketVCpp* g_table[LSockWin::kMaxTableEntries] {};
int g_tableCount = 0;

void ExitHandler() { LSockWin::Exit(); }

} // namespace

void LSockWin::StartWinsock()
{
  winsock::WSADATA data {};
  WORD asked = kWinsockVersion2;
  int rc = winsock::WSAStartup(asked, &data);
  if (rc != 0 || data.wVersion != asked) {
    // A startup that succeeded with another version has to be matched by WSACleanup before asking
    // again; one that failed must not be.
    if (rc == 0)
      winsock::WSACleanup();
    asked = kWinsockVersion1;
    rc = winsock::WSAStartup(asked, &data);
    if (rc != 0)
      FailT(kModule, __LINE__, kUnsupportedVersion);
  }
  // Here asked holds the version tried last, so this one test covers both ways through the code
  // above.
  if (data.wVersion != asked)
    FailT(kModule, __LINE__, kUnsupportedVersion);
}

void LSockWin::Init()
{
  SysLock.Lock();
  // Tested again under the lock, since two constructors may both have seen IsStarted return false.
  if (!g_started && !g_exiting) {
    g_tableCount = 0;
    // Both tasks begin by taking SysLock, which is held here, so they make no pass before Winsock
    // has started.
    g_task100ms = SysTaskCreate(k100msTaskName, 0, &TimerTask100ms, kTaskStackBytes, nullptr, 0);
    g_task10ms = SysTaskCreate(k10msTaskName, 0, &TimerTask10ms, kTaskStackBytes, nullptr, 0);
    std::atexit(&ExitHandler);
    StartWinsock();
    g_started = true;
  }
  SysLock.Unlock();
}

void LSockWin::Exit()
{
  SysLock.Lock();
  // Set before the joins, because the task loops and a running pass end by this flag.
  g_exiting = true;
  LSysTask::Join(g_task100ms, kExitJoinTicks);
  LSysTask::Join(g_task10ms, kExitJoinTicks);
  g_task100ms = nullptr;
  g_task10ms = nullptr;
  SysLock.Unlock();
}

bool LSockWin::IsStarted()
{
  SysLock.Lock();
  const bool started = g_started;
  SysLock.Unlock();
  return started;
}

void LSockWin::AddSocket(LiSocketVCpp* socket)
{
  for (int i = 0; i < g_tableCount; ++i)
    if (g_table[i] == socket)
      return;
  if (g_tableCount < kMaxTableEntries)
    g_table[g_tableCount++] = socket;
}

void LSockWin::RemoveSocket(LiSocketVCpp* socket)
{
  for (int i = 0; i < g_tableCount; ++i) {
    if (g_table[i] == socket) {
      // Closes the gap and keeps the order: removing B from A, B, C leaves A, C, a count of 2 and
      // a null third slot.
      for (int j = i + 1; j < g_tableCount; ++j)
        g_table[j - 1] = g_table[j];
      g_table[--g_tableCount] = nullptr;
      return;
    }
  }
}

int LSockWin::TableCount()
{
  SysLock.Lock();
  const int count = g_tableCount;
  SysLock.Unlock();
  return count;
}

bool LSockWin::InTable(const LiSocketVCpp* socket)
{
  for (int i = 0; i < g_tableCount; ++i)
    if (g_table[i] == socket)
      return true;
  return false;
}

void LSockWin::TimerPass(bool hundredMs)
{
  // Walking the table itself would miss entries, because RemoveSocket moves the later ones down.
  // InTable compares pointers without following them, so a stale entry in the copy is not touched.
  LiSocketVCpp* snapshot[kMaxTableEntries];
  const int count = g_tableCount;
  for (int i = 0; i < count; ++i)
    snapshot[i] = g_table[i];
  for (int i = 0; i < count && !g_exiting; ++i) {
    // A flush that fails may close its socket, which takes it out of the table.
    if (!InTable(snapshot[i]))
      continue;
    if (hundredMs)
      snapshot[i]->OnTimer100ms();
    else
      snapshot[i]->OnTimer10ms();
  }
}

void LSockWin::TimerTask100ms(void*, std::int32_t)
{
  SysLock.Lock();
  while (!g_exiting) {
    SysSleepTicks(k100msTaskTicks);
    if (!g_exiting)
      TimerPass(true);
  }
  SysLock.Unlock();
}

void LSockWin::TimerTask10ms(void*, std::int32_t)
{
  SysLock.Lock();
  while (!g_exiting) {
    SysSleepTicks(k10msTaskTicks);
    if (!g_exiting)
      TimerPass(false);
  }
  SysLock.Unlock();
}
