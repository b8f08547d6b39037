#pragma once
// LSockWin: the process-wide part of the Winsock socket layer: the one-time start of Winsock,
// the table of open TCP implementation objects, and the two timer tasks that flush buffered
// data, drain input and complete half-closes in the background. The table holds non-owning
// pointers: an object enters when its system socket is created and leaves when it is closed,
// and its destructor closes it under SysLock, so a task walking the table under SysLock never
// meets a destroyed object.

#include <cstdint>

class LiSocketVCpp;

class LSockWin {
public:
  static constexpr int kMaxTableEntries = 256;
  static constexpr std::int32_t kTaskStackBytes = 8192;
  static constexpr std::int32_t kExitJoinTicks = 1000;
  static constexpr std::int32_t k100msTaskTicks = 10;
  static constexpr std::int32_t k10msTaskTicks = 1;
  static constexpr char k100msTaskName[] = "LSockWin: TimerTask_100ms";
  static constexpr char k10msTaskName[] = "LSockWin: TimerTask_10ms";

  // Run by the constructor of every implementation object until the layer has started: starts
  // Winsock and the timer tasks and registers Exit with the exit handlers. Nothing once started
  // or exiting.
  static void Init();
  // Stops and joins the timer tasks; the layer cannot start again.
  static void Exit();
  static bool IsStarted();

  // The socket table; callers hold SysLock.
  static void AddSocket(LiSocketVCpp* socket);
  static void RemoveSocket(LiSocketVCpp* socket);
  static int TableCount();
  static bool InTable(const LiSocketVCpp* socket);

private:
  static void TimerTask100ms(void* userData, std::int32_t argument);
  static void TimerTask10ms(void* userData, std::int32_t argument);
  // One pass over a snapshot of the table; an object closed meanwhile is skipped.
  static void TimerPass(bool hundredMs);
  static void StartWinsock();
};
