/*
 * Answers queries about the running process and turns a priority class into nice values.
 * SetPriorityClass looks up the class's offset, adds it to a baseline nice value and applies the
 * sum to the threads listed in /proc/self/task. The recorded class and the baseline share one
 * mutex. The baseline is read once, before any change made here, so successive classes do not add
 * up.
 */
#include "platform/base/Process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/base/Handles.h"
#include "platform/base/LastError.h"

namespace {

// Guards the recorded class and the baseline nice value.
std::mutex& PriorityMutex()
{
  // Never deleted, so the mutex stays usable while static objects are being destroyed at exit.
  static std::mutex* m = new std::mutex;
  return *m;
}
DWORD g_priorityClass { NORMAL_PRIORITY_CLASS }; // guarded by PriorityMutex
int g_baselineNice { 0 };                        // guarded by PriorityMutex
bool g_baselineKnown { false };                  // guarded by PriorityMutex
std::atomic<DWORD> g_changes { 0 };

bool NiceOffset(DWORD priorityClass, int* offset)
{
  switch (priorityClass) {
  case IDLE_PRIORITY_CLASS: *offset = 19; return true;
  case BELOW_NORMAL_PRIORITY_CLASS: *offset = 5; return true;
  case NORMAL_PRIORITY_CLASS: *offset = 0; return true;
  case ABOVE_NORMAL_PRIORITY_CLASS: *offset = -5; return true;
  case HIGH_PRIORITY_CLASS: *offset = -10; return true;
  case REALTIME_PRIORITY_CLASS: *offset = -20; return true;
  default: return false;
  }
}

void NoteBaselineLocked()
{
  if (g_baselineKnown)
    return;
  // -1 is a valid nice value as well as the failure result, so only errno, cleared first, tells
  // them apart.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  g_baselineNice = errno == 0 ? nice : 0;
  g_baselineKnown = true;
}

// Linux keeps a nice value per thread; the process's class is every thread's.
void ApplyNice(int nice)
{
  DIR* dir = opendir("/proc/self/task");
  if (!dir) {
    // On Linux, id 0 reaches only the calling thread, so this fallback leaves the others as they
    // are.
    setpriority(PRIO_PROCESS, 0, nice);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    // The entries "." and ".." convert to 0 and are skipped below.
    const int tid = std::atoi(entry->d_name);
    if (tid > 0)
      setpriority(PRIO_PROCESS, id_t(tid), nice); // EPERM/EACCES: not permitted, only recorded
  }
  closedir(dir);
}

} // namespace

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

BOOL GetComputerNameA(LPSTR buffer, DWORD* size)
{
  if (!size || (!buffer && *size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    set_last_error_from_errno(errno);
    return FALSE;
  }
  const DWORD length = DWORD(std::strlen(name));
  // The terminator needs room too: a 4-letter name fails with size 4 and reports 5.
  if (*size <= length) {
    *size = length + 1;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name, length + 1);
  *size = length;
  return TRUE;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass)
{
  int offset = 0;
  if (process != GetCurrentProcess() || !NiceOffset(priorityClass, &offset))
    return FALSE;
  std::lock_guard<std::mutex> lock(PriorityMutex());
  NoteBaselineLocked();
  int nice = g_baselineNice + offset;
  // Keeps the sum in the nice range: baseline 5 with the idle class gives 24, which becomes 19.
  nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
  ApplyNice(nice);
  g_priorityClass = priorityClass;
  g_changes.fetch_add(1);
  return TRUE;
}

DWORD GetPriorityClass(HANDLE process)
{
  if (process != GetCurrentProcess())
    return 0;
  std::lock_guard<std::mutex> lock(PriorityMutex());
  NoteBaselineLocked();
  return g_priorityClass;
}

DWORD process_priority_class_changes() { return g_changes.load(); }

DWORD GetVersion() { return (DWORD(7601) << 16) | (DWORD(1) << 8) | DWORD(6); }
