#pragma once
// NetDspComHandler: the one receiver of DSP discovery and timecode traffic (UDP port 8201). It
// binds a UDP socket to the port, runs the task "NDspCom Receiver", keeps the DSP directory up
// to date from the DSPs' announcements, stores the last timecode received, and after its start
// broadcasts a short series of queries so that the DSPs answer at once: five of kind 3, 20 to 29
// ticks apart, then three of kind 2, 100 to 149 ticks apart; afterwards it only listens.
//
// Threads: the receiver task owns the socket's receiving side and the query state; Start and
// Stop run under SysLock; the timecode is written by the receiver and read by the UI thread as
// one atomic 64-bit value. Start happens on first need and only once; Stop at program exit.

#include <atomic>
#include <cstdint>

#include "net/LDspDirectory.h"
#include "net/NDspComPacket.h"
#include "net/modules/lsockwin/LSocket.h"
#include "platform/base/Win32Types.h"

class LSysTask;

class NetDspComHandler {
public:
  static constexpr char kTaskName[] = "NDspCom Receiver";
  static constexpr std::int32_t kTaskStackBytes = 4096;
  static constexpr std::int32_t kFirstScanTicks = 150;
  static constexpr std::int32_t kStopJoinTicks = 1000;
  static constexpr int kFirstPhaseRounds = 5;
  static constexpr int kSecondPhaseRounds = 3;
  static constexpr int kListenRounds = 5;
  static constexpr std::int32_t kFirstPhaseBaseTicks = 20;
  static constexpr std::int32_t kSecondPhaseBaseTicks = 100;
  static constexpr std::int32_t kIdleBaseTicks = 2000;

  // The directory is not owned; it must outlive every record the receiver delivers, which its
  // closed flag ensures for the global one.
  explicit NetDspComHandler(LDspDirectory* directory);
  // Stops the handler.
  virtual ~NetDspComHandler();
  NetDspComHandler(const NetDspComHandler&) = delete;
  NetDspComHandler& operator=(const NetDspComHandler&) = delete;

  // The port bound and the port broadcasts go to (both 8201); a test sets its own before Start.
  void SetPorts(int bindPort, int sendPort);

  // Nothing when started. Else binds the socket, starts the receiver task and the first scan
  // window; with restartQueries a completed query series begins again.
  void Start(bool restartQueries);
  // Ticks left of the first scan window (1.5 s from the start), 0 once it has passed; starts
  // the handler first when needed.
  std::int32_t FirstScanRemaining();
  // The last timecode received in microseconds, -1 when none or the sender is stopped.
  std::int64_t GetTimecodeUs() const;
  // Broadcasts one datagram from the handler's socket; true when it went out whole.
  bool Send(std::uint32_t type, const void* payload, int payloadLength, bool alternate);
  // Closes the socket, joins the receiver and closes the directory. The handler stays started.
  void Stop();

  bool IsStarted() const { return m_started.load(); }
  // The receiver task's thread (GetCurrentThreadId), 0 before it runs.
  DWORD ReceiverThreadId() const { return m_receiverThreadId.load(); }
  // The local port of the socket (known once bound), 0 when none.
  int LocalPort();

private:
  static void ReceiverThread(void* userData, std::int32_t argument);
  void ReceiverLoop();
  void HandleDatagram(const unsigned char* data, int length);
  void HandleTimecode(const NDspComTimecode& timecode);
  void HandleDspRecord(const NDspComDspRecord& record);
  std::int32_t NextReceiveTimeout(std::uint32_t now);
  std::int32_t OnReceiveTimeout(std::uint32_t now);
  void SendQuery(bool send, bool first);

  LDspDirectory* m_directory { nullptr };
  int m_bindPort { kNDspComPort };
  int m_sendPort { kNDspComPort };
  std::atomic<bool> m_started { false };
  // The tick of the start (never 0), cleared once the first scan window has passed.
  std::atomic<std::int32_t> m_firstScanStart { 0 };
  LSocket m_socket;
  std::atomic<bool> m_stop { false };
  // Cleared by the task when it ends; SysLock.
  LSysTask* m_task { nullptr };
  std::atomic<DWORD> m_receiverThreadId { 0 };
  std::atomic<std::int64_t> m_timecodeUs { -1 };

  // Query state, used by the receiver task only (and by Start before the task exists). The
  // first phase counts as complete until a start asks for queries.
  int m_firstPhaseRounds { kFirstPhaseRounds };
  int m_secondPhaseRounds { 0 };
  int m_listenAfterKind3 { kListenRounds };
  int m_listenAfterKind2 { 0 };
  // 0 when no query is scheduled.
  std::int32_t m_nextQueryTick { 0 };
  // Toggles with every query and goes out as the alternate flag.
  bool m_alternate { false };
};

// The process-wide handler and directory, constructed together on the first use of either (the
// application makes it at start-up, in its order of globals), in this order, and destroyed in
// reverse at exit.
NetDspComHandler& net_dsp_com_handler();
LDspDirectory& dsp_directory();
