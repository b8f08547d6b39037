/*
 * Runs one background task that turns DSP datagrams into directory entries and a current timecode,
 * and sends the start-up queries from that same task. Each pass of the receiver loop works out how
 * long it may wait, runs a query round if one is due, then waits in a receive; what arrives passes
 * the header check and goes to the handler for its type. The query counters belong to the receiver
 * once it runs, while the timecode, stop flag and scan window are atomics shared with callers.
 */
#include "net/NetDspComHandler.h"

#include "platform/base/Threads.h"
#include "system/modules/LMutex.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysRandom.h"
#include "system/modules/SysTime.h"

namespace {

// The process-wide pair, built together on first use: the handler first (it keeps only the
// directory's address), then the directory. At exit they go in reverse, the directory first; the
// handler's Stop then finds it closed through the flag that outlives it.
struct DiscoveryGlobals {
  NetDspComHandler handler { &directory };
  LDspDirectory directory { &dsp_directory_closed_flag() };
};

DiscoveryGlobals& Discovery()
{
  static DiscoveryGlobals globals;
  return globals;
}

} // namespace

NetDspComHandler& net_dsp_com_handler() { return Discovery().handler; }
LDspDirectory& dsp_directory() { return Discovery().directory; }

NetDspComHandler::NetDspComHandler(LDspDirectory* directory) : m_directory(directory) {}

NetDspComHandler::~NetDspComHandler() { Stop(); }

void NetDspComHandler::SetPorts(int bindPort, int sendPort)
{
  m_bindPort = bindPort;
  m_sendPort = sendPort;
}

void NetDspComHandler::Start(bool restartQueries)
{
  if (m_started.load())
    return;
  SysLock.Lock();
  if (!m_started.load()) {
    // The first phase counts as complete by default, so a start without restartQueries opens with
    // the second-phase queries.
    if (restartQueries && m_firstPhaseRounds >= kFirstPhaseRounds) {
      m_firstPhaseRounds = 0;
      m_nextQueryTick = 0;
    }
    // A failed bind is not reported: the socket then opens on an ephemeral port at its first
    // receive, where no DSP broadcast arrives.
    m_socket.Create(kSocketProtocolUdp, 0);
    m_socket.Bind(0, m_bindPort);
    m_stop = false;
    m_task = SysTaskCreate(kTaskName, 0, &ReceiverThread, kTaskStackBytes, this, 0);
    // Before the start shows: a caller that sees it started finds the window open.
    const std::int32_t now = std::int32_t(GetSysTicks());
    // 0 stands for a passed window, so a start at tick 0 is recorded as 1.
    m_firstScanStart = now != 0 ? now : 1;
    m_started = true;
  }
  SysLock.Unlock();
}

std::int32_t NetDspComHandler::FirstScanRemaining()
{
  if (!m_started.load())
    Start(true);
  // Without the system lock: a lookup asks every tick while the socket calls of the receiver hold
  // that lock.
  std::int32_t start = m_firstScanStart.load();
  if (start == 0)
    return 0;
  std::int32_t remaining = kFirstScanTicks - (std::int32_t(GetSysTicks()) - start);
  // A start at tick 0, stored as 1 and read back within the same tick, gives 150 - (0 - 1) = 151,
  // which is cut to 150.
  if (remaining > kFirstScanTicks)
    remaining = kFirstScanTicks;
  if (remaining <= 0) {
    // Clearing the start makes the end final: otherwise the window would seem open again once the
    // tick difference wrapped to negative. The exchange clears only the value this call has
    // judged.
    m_firstScanStart.compare_exchange_strong(start, 0);
    remaining = 0;
  }
  return remaining;
}

std::int64_t NetDspComHandler::GetTimecodeUs() const
{
  const std::int64_t t = m_timecodeUs.load();
  return t < 0 ? -1 : t;
}

bool NetDspComHandler::Send(std::uint32_t type, const void* payload, int payloadLength, bool alternate)
{
  // Header and longest payload fill the buffer exactly, 16 + 256 = 272; for a longer payload
  // ndspcom_build answers -1 and nothing is sent.
  unsigned char datagram[kNDspComMaxDatagramBytes];
  const int length = ndspcom_build(type, payload, payloadLength, datagram);
  if (length < 0)
    return false;
  const int sent =
    m_socket.SendTo(datagram, length, 0, alternate ? kSendDatagramAlternate : 0, kIpBroadcast, m_sendPort);
  return sent == length;
}

void NetDspComHandler::Stop()
{
  SysLock.Lock();
  // Raised before the socket closes, so that a receive ended by the close finds the flag set and
  // the loop exits.
  m_stop = true;
  m_socket.CloseGraceful(0, true);
  LSysTask::Join(m_task, kStopJoinTicks);
  SysLock.Unlock();
  if (m_directory)
    m_directory->Close();
}

int NetDspComHandler::LocalPort()
{
  std::uint32_t address = 0;
  int port = 0;
  return m_socket.GetLocalAddress(&address, &port) ? port : 0;
}

void NetDspComHandler::ReceiverThread(void* userData, std::int32_t)
{
  static_cast<NetDspComHandler*>(userData)->ReceiverLoop();
}

void NetDspComHandler::ReceiverLoop()
{
  m_receiverThreadId = GetCurrentThreadId();
  unsigned char datagram[kNDspComMaxDatagramBytes];
  while (!m_stop.load()) {
    const std::uint32_t now = GetSysTicks();
    // A due query is noticed here, not from the receive's result: once the scheduled tick is
    // reached the remainder is 0 or less. The tick stays fixed while timecodes arrive, so steady
    // timecode traffic cannot hold a query back.
    std::int32_t timeout = NextReceiveTimeout(now);
    if (timeout < 1)
      timeout = OnReceiveTimeout(now);
    std::uint32_t sender = 0;
    int senderPort = 0;
    const int n = m_socket.ReceiveFrom(datagram, kNDspComHeaderBytes, kNDspComMaxDatagramBytes, timeout, 0, &sender,
      &senderPort);
    if (n >= kNDspComHeaderBytes && !m_stop.load())
      HandleDatagram(datagram, n);
  }
  SysLock.Lock();
  m_task = nullptr;
  SysLock.Unlock();
}

void NetDspComHandler::HandleDatagram(const unsigned char* data, int length)
{
  NDspComHeader header;
  const unsigned char* payload = nullptr;
  int payloadLength = 0;
  if (!ndspcom_parse_header(data, length, &header, &payload, &payloadLength))
    return;
  switch (NDspComType(header.type)) {
  case NDspComType::Timecode: {
    NDspComTimecode timecode;
    if (ndspcom_parse_timecode(payload, payloadLength, &timecode)) {
      SysLock.Lock();
      HandleTimecode(timecode);
      SysLock.Unlock();
    }
    break;
  }
  case NDspComType::DspRecord: {
    NDspComDspRecord record;
    if (ndspcom_parse_dsp_record(payload, payloadLength, &record))
      HandleDspRecord(record);
    break;
  }
  default:
    break; // type 3 and unknown types: nothing
  }
}

void NetDspComHandler::HandleTimecode(const NDspComTimecode& timecode)
{
  std::int64_t us = 0;
  // An unknown rate code leaves the previous timecode in place; a negative value stores -1, which
  // reads as stopped.
  if (ndspcom_timecode_us(timecode.rateCode, timecode.value, &us))
    m_timecodeUs = us;
}

void NetDspComHandler::HandleDspRecord(const NDspComDspRecord& record)
{
  switch (NDspComRecordKind(record.kind)) {
  case NDspComRecordKind::Remove:
    if (record.address != 0 && m_directory)
      m_directory->Remove(record.address);
    return;
  case NDspComRecordKind::QuerySecond:
    // Only a finished listening count starts over with a newly drawn wait. While one is running
    // the schedule is left alone, so frequent records of this kind cannot keep postponing the next
    // round.
    if (m_listenAfterKind2 >= kListenRounds) {
      m_listenAfterKind2 = 0;
      m_nextQueryTick = 0;
    }
    break;
  case NDspComRecordKind::QueryFirst:
    if (m_listenAfterKind3 >= kListenRounds) {
      m_listenAfterKind3 = 0;
      m_nextQueryTick = 0;
    }
    break;
  case NDspComRecordKind::Announce:
    break;
  default:
    return;
  }
  // Queries of other hosts (address 0) never enter the directory.
  if (record.address != 0 && m_directory)
    m_directory->AddOrUpdate(record.name, record.address, record.info);
}

std::int32_t NetDspComHandler::NextReceiveTimeout(std::uint32_t now)
{
  // Unsigned subtraction carries the wait across the tick counter's wrap: next tick 5 at now
  // 0xFFFFFFFB gives 10.
  if (m_nextQueryTick != 0)
    return std::int32_t(std::uint32_t(m_nextQueryTick) - now);
  std::int32_t base = kIdleBaseTicks;
  if (m_firstPhaseRounds < kFirstPhaseRounds || m_listenAfterKind3 < kListenRounds)
    base = kFirstPhaseBaseTicks;
  else if (m_secondPhaseRounds < kSecondPhaseRounds || m_listenAfterKind2 < kListenRounds)
    base = kSecondPhaseBaseTicks;
  const std::int32_t half = base / 2;
  const std::int32_t timeout = base + random_below(half > 0 ? half : 1);
  m_nextQueryTick = std::int32_t(now + std::uint32_t(timeout));
  if (m_nextQueryTick == 0)
    m_nextQueryTick = 1; // 0 means none scheduled
  return timeout;
}

// One round sends at most one query and advances at most one listening count. After the three
// second-phase queries the kind 2 count stands at 3, so, unless a record restarts a count, two
// more rounds pass at the 100-tick base without sending before the idle base applies.
std::int32_t NetDspComHandler::OnReceiveTimeout(std::uint32_t now)
{
  bool send = false;
  bool first = false;
  if (m_firstPhaseRounds < kFirstPhaseRounds) {
    send = first = true;
    ++m_firstPhaseRounds;
  } else if (m_secondPhaseRounds < kSecondPhaseRounds) {
    send = true;
    ++m_secondPhaseRounds;
  }
  bool listen = !first;
  if (m_listenAfterKind3 < kListenRounds) {
    listen = true;
    ++m_listenAfterKind3;
  } else if (m_listenAfterKind2 < kListenRounds && listen) {
    ++m_listenAfterKind2;
  }
  SendQuery(send, first);
  // Forces a new draw; with the old tick left in place the next call would return its expired
  // remainder.
  m_nextQueryTick = 0;
  return NextReceiveTimeout(now);
}

void NetDspComHandler::SendQuery(bool send, bool first)
{
  if (!send)
    return;
  NDspComDspRecord query;
  query.kind = std::int32_t(first ? NDspComRecordKind::QueryFirst : NDspComRecordKind::QuerySecond);
  unsigned char payload[kNDspComDspRecordBytes];
  ndspcom_write_dsp_record(query, payload);
  Send(std::uint32_t(NDspComType::DspRecord), payload, kNDspComDspRecordBytes, m_alternate);
  m_alternate = !m_alternate;
}
