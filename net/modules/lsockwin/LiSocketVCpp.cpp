/*
 * Carries one TCP or UDP socket on a non-blocking Winsock handle and builds timed calls from it by
 * waiting in select. Send gathers TCP data in a segment buffer that empties when more comes than
 * fits, on a flush or from the timer tasks, while datagrams go straight to SendRaw. WaitWritable
 * completes a connection and Reset returns the object to its unopened state. Waits release
 * SysLock, so state is checked again after them; the buffer also has its own mutex, which Send
 * keeps through its waits.
 */
#include "net/modules/lsockwin/LiSocketVCpp.h"

#include <cstring>

#include "net/modules/lsockwin/LSockWin.h"
#include "platform/base/Threads.h"
#include "platform/base/TimeFunctions.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/SysTime.h"

namespace {

using winsock::SOCKET;

// OpenSystemSocket retries while the address family is not (yet) available: every 100 ms for
// at most 10 s, with SysLock held.
constexpr DWORD kFamilyRetryMs = 100;
constexpr DWORD kFamilyRetryLimitMs = 10000;
// Reads that drain input, and those that empty a socket being closed gracefully.
constexpr int kDrainChunk = 256;
constexpr int kGracefulChunk = 16;
// PeekAvailable looks at most this far: one segment and one byte.
constexpr int kPeekBytes = LiSocketVCpp::kSegmentBytes + 1;
constexpr int kTicksPerSecond = 100;
constexpr int kMicrosecondsPerTick = 10000;
constexpr int kDatagramFlags = kSendDatagramAlternate | kSendDatagramReserved;

// Unsigned tick arithmetic stays right when the counter wraps. Remaining turns negative once the
// deadline has passed, and SelectOne takes that as a plain poll.
std::uint32_t Deadline(std::int32_t timeoutTicks) { return GetSysTicks() + std::uint32_t(timeoutTicks); }
std::int32_t Remaining(std::uint32_t deadline) { return std::int32_t(deadline - GetSysTicks()); }

// select on one socket for the given sets, with SysLock released completely while at least one
// tick is to be waited.
int SelectOne(SOCKET s, bool read, bool write, std::int32_t ticks, bool* ready)
{
  if (ticks < 0)
    ticks = 0;
  winsock::fd_set rs {};
  winsock::fd_set ws {};
  winsock::fd_set es {};
  // The exception set ends the wait when a connect fails. The result is then above 0 while *ready
  // stays false, which is how WaitWritable tells a failure from a time-out.
  winsock::FdSet(s, &es);
  if (read)
    winsock::FdSet(s, &rs);
  if (write)
    winsock::FdSet(s, &ws);
  // 250 ticks become 2 seconds and 500000 microseconds.
  winsock::timeval tv { long(ticks / kTicksPerSecond), long((ticks % kTicksPerSecond) * kMicrosecondsPerTick) };
  int rc = 0;
  if (ticks >= 1) {
    std::int32_t depth = 0;
    SysLock.UnlockAll(&depth);
    rc = winsock::select(0, read ? &rs : nullptr, write ? &ws : nullptr, &es, &tv);
    SysLock.Relock(depth);
  } else {
    rc = winsock::select(0, read ? &rs : nullptr, write ? &ws : nullptr, &es, &tv);
  }
  *ready = rc > 0 && ((read && winsock::FdIsSet(s, &rs)) || (write && winsock::FdIsSet(s, &ws)));
  return rc;
}

bool LocalName(SOCKET s, std::uint32_t* address, int* port)
{
  winsock::sockaddr_in a {};
  int length = int(sizeof a);
  if (winsock::getsockname(s, reinterpret_cast<winsock::sockaddr*>(&a), &length) != 0)
    return false;
  *address = winsock::ntohl(a.sin_addr.S_addr);
  *port = winsock::ntohs(a.sin_port);
  return true;
}

bool PeerName(SOCKET s, std::uint32_t* address, int* port)
{
  winsock::sockaddr_in a {};
  int length = int(sizeof a);
  if (winsock::getpeername(s, reinterpret_cast<winsock::sockaddr*>(&a), &length) != 0)
    return false;
  *address = winsock::ntohl(a.sin_addr.S_addr);
  *port = winsock::ntohs(a.sin_port);
  return true;
}

winsock::sockaddr_in MakeAddress(std::uint32_t address, int port)
{
  winsock::sockaddr_in a {};
  a.sin_family = winsock::AF_INET;
  a.sin_port = winsock::htons(std::uint16_t(port));
  a.sin_addr.S_addr = winsock::htonl(address);
  return a;
}

bool WouldBlock() { return winsock::WSAGetLastError() == winsock::WSAEWOULDBLOCK; }

bool SetIntOption(SOCKET s, int level, int name, int value)
{
  return winsock::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), int(sizeof value)) == 0;
}

// Clears the busy flag when a Send or flush leaves, on every way out.
class BusyScope {
public:
  // The flag must be false on entry, because the destructor clears it without restoring an earlier
  // value; callers therefore test it first.
  explicit BusyScope(bool* busy) : m_busy(busy) { *m_busy = true; }
  ~BusyScope() { *m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  bool* m_busy;
};

} // namespace

AMem<LiSocketBase> LiSocketVCpp::Make(bool tcp)
{
  // The object starts with a use count of 0; the handle that takes it adds its own use. Null after
  // two failed tries.
  AMem<LiSocketBase> object;
  for (int attempt = 0; attempt < 2 && !object; ++attempt)
    object.New<LiSocketVCpp>(tcp);
  return object;
}

LiSocketVCpp::LiSocketVCpp(bool tcp) : m_tcp(tcp)
{
  if (!LSockWin::IsStarted())
    LSockWin::Init();
  SysLock.Lock();
  Reset();
  SysLock.Unlock();
}

LiSocketVCpp::~LiSocketVCpp()
{
  // The timer tasks reach this object through the socket table under SysLock.
  SysLock.Lock();
  LiSocketVCpp::Close();
  SysLock.Unlock();
  // The mutex goes last, since the Close above still locks it in Reset.
  m_mutex.CloseAndDestroy();
}

bool LiSocketVCpp::OpenSystemSocket()
{
  // An accepted connection arrives with its system socket already set and needs just the options
  // below.
  if (m_socket == winsock::INVALID_SOCKET) {
    const DWORD start = timeGetTime();
    for (;;) {
      m_socket = winsock::socket(winsock::AF_INET, m_tcp ? winsock::SOCK_STREAM : winsock::SOCK_DGRAM,
        m_tcp ? winsock::IPPROTO_TCP : winsock::IPPROTO_UDP);
      // Just the missing address family is worth another try; other errors end the loop at once.
      if (m_socket != winsock::INVALID_SOCKET || winsock::WSAGetLastError() != winsock::WSAEAFNOSUPPORT)
        break;
      if (timeGetTime() - start >= kFamilyRetryLimitMs)
        break;
      Sleep(kFamilyRetryMs);
    }
  }
  if (m_socket == winsock::INVALID_SOCKET) {
    // Close comes before SetStatus because its flush can leave NotConnected in the status, which
    // would hide the real reason.
    Close();
    SetStatus(LSocketStatus::General);
    return false;
  }
  // Waiting is left to select, which can run with SysLock released. A blocking recv or send would
  // hold SysLock and stop the other users of the layer.
  winsock::u_long nonBlocking = 1;
  if (winsock::ioctlsocket(m_socket, winsock::FIONBIO, &nonBlocking) != 0) {
    Close();
    SetStatus(LSocketStatus::General);
    return false;
  }
  // Datagrams are not buffered, so just TCP objects need the timer tasks.
  if (m_tcp)
    LSockWin::AddSocket(this);
  // Winsock refuses datagrams to the broadcast address unless SO_BROADCAST is set.
  if (!SetIntOption(m_socket, winsock::SOL_SOCKET, winsock::SO_REUSEADDR, 1) ||
    (!m_tcp && !SetIntOption(m_socket, winsock::SOL_SOCKET, winsock::SO_BROADCAST, 1))) {
    Close();
    SetStatus(LSocketStatus::General);
    return false;
  }
  // A socket from accept is marked connecting and already has its local address, so it must not be
  // bound again.
  if (!m_bound || m_connecting || m_connected)
    return true;
  const winsock::sockaddr_in local = MakeAddress(m_localAddress, m_localPort);
  // The name is read back because the system picks the port when 0 is asked for; GetLocalAddress
  // then gives the real one.
  if (winsock::bind(m_socket, reinterpret_cast<const winsock::sockaddr*>(&local), int(sizeof local)) != 0 ||
    !LocalName(m_socket, &m_localAddress, &m_localPort)) {
    Close();
    SetStatus(LSocketStatus::General);
    return false;
  }
  return true;
}

bool LiSocketVCpp::EnsureOpen()
{
  // Address 0 and port 0 let the system choose, which is what a client needs that did not call
  // Bind itself.
  if (!m_bound)
    return Bind(0, 0);
  if (m_socket == winsock::INVALID_SOCKET)
    return OpenSystemSocket();
  return true;
}

bool LiSocketVCpp::CheckWritable()
{
  if (m_connected || m_connecting)
    return true;
  // A datagram socket can send without a connection, so it is opened on first need; TCP has to be
  // connecting or connected.
  if (!m_tcp && (m_socket != winsock::INVALID_SOCKET || EnsureOpen()))
    return true;
  SetStatus(LSocketStatus::NotConnected);
  return false;
}

bool LiSocketVCpp::CheckReadable()
{
  // Tested first, so that input being drained is not handed to a reader even though the connection
  // still stands.
  if (m_receiveDraining || m_receiveClosed) {
    SetStatus(LSocketStatus::Shutdown);
    return false;
  }
  // A listening socket counts as readable because select reports a waiting connection that way,
  // and Accept relies on it.
  if (m_connected || m_connecting || m_listening)
    return true;
  if (!m_tcp && (m_socket != winsock::INVALID_SOCKET || EnsureOpen()))
    return true;
  SetStatus(LSocketStatus::NotConnected);
  return false;
}

bool LiSocketVCpp::GetLocalAddress(std::uint32_t* address, int* port)
{
  if (address)
    *address = m_localAddress;
  if (port)
    *port = m_localPort;
  if (m_bound)
    return true;
  SetStatus(LSocketStatus::Invalid);
  return false;
}

bool LiSocketVCpp::GetPeerAddress(std::uint32_t* address, int* port)
{
  if (address)
    *address = m_peerAddress;
  if (port)
    *port = m_peerPort;
  if (m_connecting || m_connected)
    return true;
  SetStatus(LSocketStatus::NotConnected);
  return false;
}

bool LiSocketVCpp::Bind(std::uint32_t address, int port)
{
  if (m_connecting || m_connected) {
    SetStatus(LSocketStatus::General);
    return false;
  }
  // Clears the earlier socket and binding, so the new address has to be stored after it.
  // OpenSystemSocket then binds from these fields.
  Close();
  m_localAddress = address;
  m_localPort = port;
  m_bound = true;
  if (!OpenSystemSocket()) {
    m_localAddress = 0;
    m_localPort = 0;
    m_bound = false;
    return false;
  }
  return true;
}

bool LiSocketVCpp::Listen(int backlog)
{
  if (!m_tcp) {
    SetStatus(LSocketStatus::NotSupported);
    return false;
  }
  if (!EnsureOpen())
    return false;
  if (winsock::listen(m_socket, backlog) != 0) {
    SetStatus(LSocketStatus::General);
    return false;
  }
  m_listening = true;
  return true;
}

bool LiSocketVCpp::Accept(AMem<LiSocketBase>* newObject, std::int32_t timeoutTicks)
{
  newObject->Clear();
  if (!m_tcp) {
    SetStatus(LSocketStatus::NotSupported);
    return false;
  }
  if (!m_listening) {
    SetStatus(LSocketStatus::General);
    return false;
  }
  if (!WaitReadable(timeoutTicks))
    return false;
  const SOCKET accepted = winsock::accept(m_socket, nullptr, nullptr);
  if (accepted == winsock::INVALID_SOCKET) {
    SetStatus(LSocketStatus::General);
    return false;
  }
  AMem<LiSocketBase> object = Make(true);
  if (!object) {
    winsock::closesocket(accepted);
    SetStatus(LSocketStatus::OutOfMemory);
    return false;
  }
  auto* connection = static_cast<LiSocketVCpp*>(object.Data());
  connection->m_socket = accepted;
  // Marked as connecting so that OpenSystemSocket skips the bind and WaitWritable turns the object
  // into a connected one with the addresses the system reports.
  connection->m_connecting = true;
  connection->m_localAddress = m_localAddress;
  connection->m_localPort = m_localPort;
  connection->m_bound = true;
  // If a step fails, the local reference is the last one, and the destructor closes the accepted
  // socket.
  if (!connection->OpenSystemSocket() || !connection->WaitWritable(0))
    return false;
  *newObject = object;
  return true;
}

bool LiSocketVCpp::Connect(std::uint32_t address, int port, std::int32_t timeoutTicks)
{
  if (m_connected)
    return true;
  // A time-out leaves the attempt running with m_connecting set. A later call goes on waiting for
  // that attempt and ignores its own address and port.
  if (!m_connecting) {
    if (!EnsureOpen())
      return false;
    const winsock::sockaddr_in peer = MakeAddress(address, port);
    if (winsock::connect(m_socket, reinterpret_cast<const winsock::sockaddr*>(&peer), int(sizeof peer)) != 0) {
      const int error = winsock::WSAGetLastError();
      // WSAEWOULDBLOCK is the usual answer of a non-blocking connect: the attempt goes on in the
      // background and select reports its end.
      if (error != winsock::WSAEWOULDBLOCK && error != winsock::WSAEISCONN) {
        SetStatus(LSocketStatus::General);
        return false;
      }
    }
    m_peerAddress = address;
    m_peerPort = port;
    m_connecting = true;
  }
  return WaitWritable(timeoutTicks);
}

bool LiSocketVCpp::WaitConnected(std::int32_t timeoutTicks)
{
  if (m_connected)
    return true;
  if (m_connecting)
    return WaitWritable(timeoutTicks);
  SetStatus(LSocketStatus::General);
  return false;
}

bool LiSocketVCpp::WaitWritable(std::int32_t timeoutTicks)
{
  const std::uint32_t deadline = Deadline(timeoutTicks);
  if (!CheckWritable())
    return false;
  // Remembered because another thread may close or replace the socket while select runs with
  // SysLock released; the loop below accepts the connection just for this same handle.
  const SOCKET s = m_socket;
  bool writable = false;
  const int rc = SelectOne(s, false, true, Remaining(deadline), &writable);
  if (!writable) {
    // A result of 0 means that time ran out; anything else here is a select error or a failed
    // connect.
    SetStatus(rc == 0 ? LSocketStatus::Timeout : LSocketStatus::General);
    return false;
  }
  if (m_connected)
    return true;
  if (m_connecting) {
    // The peer's name may not be readable at once although the socket is writable, so it is asked
    // for again each tick until the deadline. With a time-out of 0 there is one try.
    for (;;) {
      std::uint32_t localAddress = 0;
      int localPort = 0;
      std::uint32_t peerAddress = 0;
      int peerPort = 0;
      if (m_socket == s && LocalName(s, &localAddress, &localPort) && PeerName(s, &peerAddress, &peerPort)) {
        m_listening = false;
        m_connecting = false;
        m_connected = true;
        m_localAddress = localAddress;
        m_localPort = localPort;
        m_bound = true;
        m_peerAddress = peerAddress;
        m_peerPort = peerPort;
        return true;
      }
      if (Remaining(deadline) <= 0) {
        SetStatus(LSocketStatus::Timeout);
        return false;
      }
      SysSleepTicks(1);
    }
  }
  if (!m_tcp && m_socket != winsock::INVALID_SOCKET && m_bound)
    return true;
  SetStatus(LSocketStatus::NotConnected);
  return false;
}

bool LiSocketVCpp::WaitReadable(std::int32_t timeoutTicks)
{
  if (!CheckReadable())
    return false;
  const std::uint32_t deadline = Deadline(timeoutTicks);
  // A connection still being made is completed first, and both waits share one deadline.
  if (m_connecting && !m_connected && !WaitWritable(Remaining(deadline)))
    return false;
  const std::int32_t remaining = Remaining(deadline);
  bool readable = false;
  const int rc = SelectOne(m_socket, true, false, remaining, &readable);
  // SelectOne gives up SysLock just when it waits at least one tick, so a plain poll needs no
  // second look at the state.
  if (remaining >= 1) {
    // Another thread may have shut the socket down while SysLock was released.
    if (m_receiveDraining || m_receiveClosed) {
      SetStatus(LSocketStatus::Shutdown);
      return false;
    }
    if (m_tcp && !m_connecting && !m_connected && !m_listening) {
      SetStatus(LSocketStatus::NotConnected);
      return false;
    }
  }
  // An exception counts as readable too, so that the following recv meets the error and reports
  // it.
  if (rc > 0)
    return true;
  SetStatus(rc == 0 ? LSocketStatus::Timeout : LSocketStatus::General);
  return false;
}

bool LiSocketVCpp::Poll()
{
  if (!m_tcp)
    return m_connecting || m_connected;
  // An idle connection can be neither writable nor readable for the moment; that shows as Timeout
  // and still counts as alive. Other failures give false.
  return WaitWritable(0) || WaitReadable(0) || GetStatus() == int(LSocketStatus::Timeout);
}

int LiSocketVCpp::PeekAvailable()
{
  if (!WaitReadable(0))
    return 0;
  char peek[kPeekBytes];
  // MSG_PEEK leaves the data in place for the next receive. The end of the stream and errors both
  // come out as 0.
  const int n = winsock::recv(m_socket, peek, kPeekBytes, winsock::MSG_PEEK);
  return n > 0 ? n : 0;
}

bool LiSocketVCpp::GetReadWaitHandle(winsock::SOCKET* handle)
{
  *handle = winsock::INVALID_SOCKET;
  if (CheckReadable()) {
    *handle = m_socket;
    return false;
  }
  return true;
}

bool LiSocketVCpp::GetWriteWaitHandle(winsock::SOCKET* handle)
{
  *handle = winsock::INVALID_SOCKET;
  if (CheckWritable()) {
    *handle = m_socket;
    return false;
  }
  return true;
}

int LiSocketVCpp::Receive(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags)
{
  return ReceiveFrom(buffer, minimum, maximum, timeoutTicks, flags, nullptr, nullptr);
}

int LiSocketVCpp::ReceiveFrom(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags,
  std::uint32_t* address, int* port)
{
  // Without this the loop could not reach its minimum. A maximum of 0 is left out on purpose of
  // the rule: minimum 1 with maximum 0 waits for input and returns 0 without taking any.
  if (maximum != 0 && maximum < minimum)
    minimum = maximum;
  if (flags != 0) {
    SetStatus(LSocketStatus::NotSupported);
    return -1;
  }
  // With nothing required, the call takes what is there and does not wait.
  if (minimum <= 0)
    timeoutTicks = 0;
  const std::uint32_t deadline = Deadline(timeoutTicks);
  char* out = static_cast<char*>(buffer);
  int received = 0;
  // With minimum 100 and maximum 500 on TCP, reads of 60 and 30 bytes give 90, so the loop waits
  // again; a further 200 makes 290 and ends it.
  do {
    if (!m_tcp)
      received = 0; // a datagram never continues an earlier one
    if (!WaitReadable(Remaining(deadline))) {
      if (received > 0)
        return received;
      // A caller tells the cases apart by the result: 0 is a time-out with no data, -1 a failure
      // whose reason is in the status.
      return GetStatus() == int(LSocketStatus::Timeout) ? 0 : -1;
    }
    if (maximum <= 0)
      return 0;
    int n = 0;
    if (m_connecting || m_connected) {
      n = winsock::recv(m_socket, out + received, maximum - received, 0);
      if (address)
        *address = m_peerAddress;
      if (port)
        *port = m_peerPort;
    } else {
      winsock::sockaddr_in from {};
      int fromLength = int(sizeof from);
      n = winsock::recvfrom(m_socket, out + received, maximum - received, 0, reinterpret_cast<winsock::sockaddr*>(&from),
        &fromLength);
      if (n >= 0) {
        if (address)
          *address = winsock::ntohl(from.sin_addr.S_addr);
        if (port)
          *port = winsock::ntohs(from.sin_port);
      }
    }
    if (n == 0) {
      if (m_tcp)
        m_receiveClosed = true; // the peer closed its sending side
      SetStatus(LSocketStatus::Shutdown);
      // Bytes gathered before the end are delivered first; on TCP the next receive then fails in
      // CheckReadable with Shutdown.
      return received > 0 ? received : -1;
    }
    if (n < 0) {
      // In a do loop, continue goes to the condition: a minimum of 0 ends the call here, a larger
      // one waits again for the time that is left.
      if (WouldBlock())
        continue;
      SetStatus(LSocketStatus::General);
      return received > 0 ? received : -1;
    }
    received += n;
  } while (received < minimum);
  return received;
}

int LiSocketVCpp::SendRaw(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port)
{
  if ((flags & ~kDatagramFlags) != 0) {
    SetStatus(LSocketStatus::NotSupported);
    return -1;
  }
  const std::uint32_t deadline = Deadline(timeoutTicks);
  const char* in = static_cast<const char*>(data);
  int sent = 0;
  // TCP goes on until all bytes are out, while a datagram is handed over in one call and not
  // continued.
  while (sent < length && (m_tcp || sent == 0)) {
    if (!WaitWritable(Remaining(deadline))) {
      if (sent > 0)
        break;
      // A time-out gives the count sent so far, which may be 0; other failures with nothing sent
      // give -1.
      if (GetStatus() != int(LSocketStatus::Timeout))
        return -1;
      break;
    }
    int n = 0;
    if (m_connecting || m_connected) {
      n = winsock::send(m_socket, in + sent, length - sent, 0);
    } else {
      const winsock::sockaddr_in to = MakeAddress(address, port);
      n = winsock::sendto(m_socket, in + sent, length - sent, 0, reinterpret_cast<const winsock::sockaddr*>(&to),
        int(sizeof to));
    }
    if (n < 0) {
      if (!WouldBlock()) {
        SetStatus(LSocketStatus::General);
        return sent > 0 ? sent : -1;
      }
      if (Remaining(deadline) <= 0) {
        SetStatus(LSocketStatus::Timeout);
        break;
      }
      // The socket looked writable but took nothing; the pause keeps the loop from spinning until
      // there is room.
      SysSleepTicks(1);
      continue;
    }
    sent += n;
  }
  return sent;
}

int LiSocketVCpp::Send(const void* data, int length, std::int32_t timeoutTicks, int flags)
{
  if (!m_connecting && !m_connected) {
    SetStatus(LSocketStatus::NotConnected);
    return -1;
  }
  if (!m_tcp)
    return SendRaw(data, length, timeoutTicks, flags, m_peerAddress, m_peerPort);
  // With data waiting nothing is queued and the result is 0, but the flush flags below still take
  // effect.
  if ((flags & kSendIfBufferEmpty) && m_count > 0)
    length = 0;
  // Another Send can be waiting with SysLock released. Calling in now would mix the two streams in
  // the buffer, so it is refused.
  if (m_busy) {
    SetStatus(LSocketStatus::Busy);
    return -1;
  }
  BusyScope busy(&m_busy);
  m_mutex.Lock();
  LMutexLock unlock(&m_mutex);
  const std::uint32_t deadline = Deadline(timeoutTicks);
  const char* in = static_cast<const char*>(data);
  int queued = 0;
  while (queued < length) {
    // Checked in each round, because SendBuffered may have waited and another thread closed or
    // shut down the socket meanwhile.
    if (!m_connecting && !m_connected) {
      SetStatus(LSocketStatus::NotConnected);
      return -1;
    }
    if (m_sendShutdown || m_sendShutdownPending) {
      SetStatus(LSocketStatus::Shutdown);
      return -1;
    }
    // With 100 bytes free and 250 to send, 100 are copied, the full buffer is sent, and then as
    // much of the other 150 as fits. A buffer that the last bytes just fill is not sent here.
    int n = kSegmentBytes - m_count;
    if (n > length - queued)
      n = length - queued;
    std::memcpy(m_buffer + m_count, in + queued, std::size_t(n));
    m_count += n;
    queued += n;
    if (queued < length) {
      const int result = SendBuffered(Remaining(deadline), false);
      if (result <= 0)
        return queued > 0 ? queued : result;
    }
  }
  // Flushes that other threads asked for during this Send are served now, push before plain. They
  // do not wait; what the system does not take stays for the 100 ms task.
  if (m_count == 0) {
    m_pushAfterBusy = false;
    m_plainAfterBusy = false;
  } else if (m_pushAfterBusy || (flags & kSendFlushPush)) {
    SendBuffered(0, true);
    m_pushAfterBusy = false;
    m_plainAfterBusy = false;
  } else if (m_plainAfterBusy || (flags & kSendFlushNoPush)) {
    SendBuffered(0, false);
    m_pushAfterBusy = false;
    m_plainAfterBusy = false;
  } else if (flags & kSendRequestPush) {
    m_pushRequested = true;
  } else if (flags & kSendRequestNoPush) {
    m_plainRequested = true;
  }
  return queued;
}

int LiSocketVCpp::SendTo(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port)
{
  if (m_tcp || (flags & ~kDatagramFlags) != 0) {
    SetStatus(LSocketStatus::NotSupported);
    return -1;
  }
  return SendRaw(data, length, timeoutTicks, flags, address, port);
}

int LiSocketVCpp::SendBuffered(std::int32_t timeoutTicks, bool push)
{
  // Cleared first, since this sending is what the requests asked for.
  m_pushRequested = false;
  m_plainRequested = false;
  if (m_count == 0)
    return 0;
  // TCP_NODELAY on sends small amounts at once, off lets the system gather them. The option is
  // touched just when the wanted mode changes.
  if (m_noDelay != push) {
    SetIntOption(m_socket, winsock::IPPROTO_TCP, winsock::TCP_NODELAY, push ? 1 : 0);
    m_noDelay = push;
  }
  const int sent = SendRaw(m_buffer, m_count, timeoutTicks, 0, m_peerAddress, m_peerPort);
  if (sent > 0) {
    // After a partial send the rest moves to the front: of 1000 bytes with 600 sent, 400 remain
    // and m_count becomes 400.
    std::memmove(m_buffer, m_buffer + sent, std::size_t(m_count - sent));
    m_count -= sent;
  }
  return sent;
}

bool LiSocketVCpp::FlushNow(bool push)
{
  if (!m_tcp)
    return true;
  if ((!m_connecting && !m_connected) || m_socket == winsock::INVALID_SOCKET) {
    SetStatus(LSocketStatus::NotConnected);
    return false;
  }
  if (m_busy) {
    // The running Send flushes when it ends.
    if (push)
      m_pushAfterBusy = true;
    else
      m_plainAfterBusy = true;
    return true;
  }
  BusyScope busy(&m_busy);
  m_mutex.Lock();
  // Runs with no waiting time, and its result is not passed on: FlushNow returns true even when
  // bytes stay behind.
  SendBuffered(0, push);
  m_mutex.Unlock();
  return true;
}

bool LiSocketVCpp::Flush() { return FlushNow(true); }

bool LiSocketVCpp::FlushNoPush()
{
  // Cleared here as well, because FlushNow can return before it reaches SendBuffered.
  m_plainRequested = false;
  return FlushNow(false);
}

bool LiSocketVCpp::RequestPushFlush()
{
  if (!m_tcp)
    return true;
  if ((!m_connecting && !m_connected) || m_socket == winsock::INVALID_SOCKET) {
    SetStatus(LSocketStatus::NotConnected);
    return false;
  }
  m_pushRequested = true;
  return true;
}

bool LiSocketVCpp::RequestFlush()
{
  if (!m_tcp)
    return true;
  if ((!m_connecting && !m_connected) || m_socket == winsock::INVALID_SOCKET) {
    SetStatus(LSocketStatus::NotConnected);
    return false;
  }
  m_plainRequested = true;
  return true;
}

int LiSocketVCpp::DiscardInput(int chunk)
{
  // The chunk must not exceed kDrainChunk, the size of this array. The result is 0 when the peer
  // has ended its stream and negative when nothing more is there now or an error occurred.
  char scratch[kDrainChunk];
  int n = 0;
  do {
    n = winsock::recv(m_socket, scratch, chunk, 0);
  } while (n > 0);
  return n;
}

bool LiSocketVCpp::ShutdownReceive(bool drain)
{
  if ((!m_connecting && !m_connected) || m_socket == winsock::INVALID_SOCKET)
    return Close();
  // Nothing to do when the receiving side is already in the state asked for.
  if ((m_receiveDraining && drain) || (m_receiveClosed && !m_receiveDraining))
    return true;
  if (drain) {
    // Set before reading, so that receives are refused from now on. The end of the stream, or an
    // error other than would-block, finishes the drain at once below.
    m_receiveDraining = true;
    m_receiveClosed = false;
    if (DiscardInput(kDrainChunk) < 0 && WouldBlock())
      return true; // the 100 ms task goes on draining
  } else if (winsock::shutdown(m_socket, winsock::SD_RECEIVE) != 0) {
    return Close();
  }
  m_receiveDraining = false;
  m_receiveClosed = true;
  return true;
}

bool LiSocketVCpp::ShutdownSend()
{
  if (m_socket == winsock::INVALID_SOCKET)
    return Close();
  if (m_sendShutdown)
    return true;
  // Buffered data has to leave before SD_SEND, after which the system takes no more. While some
  // remains, the pending flag makes Send refuse new data, so the buffer can run empty.
  Flush();
  if (m_count == 0) {
    if (winsock::shutdown(m_socket, winsock::SD_SEND) != 0)
      return Close();
    m_sendShutdownPending = false;
    m_sendShutdown = true;
  } else {
    m_sendShutdownPending = true; // the 100 ms task completes it once the buffer has gone out
  }
  return true;
}

bool LiSocketVCpp::Close()
{
  // One attempt without waiting; bytes that do not go out are dropped when Reset clears the
  // buffer.
  Flush();
  m_localAddress = 0;
  m_localPort = 0;
  m_bound = false;
  Reset();
  return true;
}

bool LiSocketVCpp::CloseGraceful(std::int32_t timeoutTicks)
{
  Flush();
  if (m_socket != winsock::INVALID_SOCKET) {
    // Tells the peer that no more data follows, so that it can finish and close its own side.
    winsock::shutdown(m_socket, winsock::SD_SEND);
    const std::uint32_t deadline = Deadline(timeoutTicks);
    // Input is read and thrown away until the peer ends, an error occurs or time runs out. Closing
    // a TCP socket with unread input can reset the connection and lose data still on its way to
    // the peer.
    while (WaitReadable(Remaining(deadline))) {
      char scratch[kGracefulChunk];
      int n = 0;
      if (m_connecting || m_connected) {
        n = winsock::recv(m_socket, scratch, kGracefulChunk, 0);
      } else {
        winsock::sockaddr_in from {};
        int fromLength = int(sizeof from);
        n = winsock::recvfrom(m_socket, scratch, kGracefulChunk, 0, reinterpret_cast<winsock::sockaddr*>(&from), &fromLength);
      }
      if (n <= 0)
        break;
    }
  }
  return Close();
}

void LiSocketVCpp::ResetFlags()
{
  m_listening = false;
  m_connecting = false;
  m_connected = false;
  if (m_socket != winsock::INVALID_SOCKET) {
    // Leaves the table while the handle is still valid; for a datagram socket, which was not
    // entered, this finds nothing.
    LSockWin::RemoveSocket(this);
    winsock::closesocket(m_socket);
    m_socket = winsock::INVALID_SOCKET;
  }
  m_sendShutdownPending = false;
  m_sendShutdown = false;
  m_receiveDraining = false;
  m_receiveClosed = false;
}

void LiSocketVCpp::Reset()
{
  // The system socket goes first, so that a Send waiting on it with SysLock released fails and
  // gives the buffer's mutex back; then the buffer state is cleared under that mutex.
  ResetFlags();
  m_mutex.Lock();
  // Repeated because the state may have changed while this call waited for the mutex.
  ResetFlags();
  m_noDelay = false;
  m_count = 0;
  m_pushAfterBusy = false;
  m_plainAfterBusy = false;
  m_pushRequested = false;
  m_plainRequested = false;
  m_peerAddress = 0;
  m_peerPort = 0;
  m_mutex.Unlock();
}

void LiSocketVCpp::OnTimer100ms()
{
  // 0 means that the peer has finished, which ends the drain; a negative result leaves it for the
  // next pass.
  if (m_receiveDraining && m_socket != winsock::INVALID_SOCKET && DiscardInput(kDrainChunk) == 0) {
    m_receiveClosed = true;
    m_receiveDraining = false;
  }
  // Does not wait: a Send that holds the mutex through a long wait would otherwise stop the task
  // for all the other sockets. FlushNow locks the mutex again inside, so it has to allow nesting.
  if (m_mutex.TryLock(0) > 0) {
    // Needs no request, so data that was sent without a flush flag still goes out with one of
    // these passes.
    FlushNoPush();
    // ShutdownSend looks at the buffer again and stays pending if data is left, so this repeats
    // until the buffer is empty.
    if (m_sendShutdownPending && !m_sendShutdown)
      ShutdownSend();
    m_mutex.Unlock();
  }
}

void LiSocketVCpp::OnTimer10ms()
{
  if (m_mutex.TryLock(0) > 0) {
    // Push wins when both are requested; SendBuffered then clears both flags, so the data is not
    // flushed twice.
    if (m_pushRequested)
      Flush();
    else if (m_plainRequested)
      FlushNoPush();
    m_mutex.Unlock();
  }
}
