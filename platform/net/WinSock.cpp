#include "platform/net/WinSock.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/LastError.h"
#include "platform/net/NativeSockets.h"

namespace {

std::atomic<int> g_startups { 0 };
std::atomic<std::uint32_t> g_broadcastRedirect { 0 };
std::atomic<std::uint32_t> g_multicastRedirect { 0 };
std::atomic<bool> g_loopbackOnly { false };

constexpr std::uint32_t kLoopbackNet = 0x7F000000;
constexpr std::uint32_t kLoopbackMask = 0xFF000000;
constexpr std::uint32_t kMulticastNet = 0xE0000000;
constexpr std::uint32_t kMulticastMask = 0xF0000000;
constexpr std::uint32_t kMulticastGroupBits = 0x00FFFFFF;

int Failed(int error)
{
  SetLastError(DWORD(error));
  return winsock::SOCKET_ERROR;
}

// The descriptor behind a socket handle, or -1 (with WSAENOTSOCK recorded).
int Fd(winsock::SOCKET s)
{
  if (s == winsock::INVALID_SOCKET || s > winsock::SOCKET(INT_MAX)) {
    SetLastError(DWORD(winsock::WSAENOTSOCK));
    return -1;
  }
  return int(s);
}

// Host-order address and port of a Winsock address record; false (WSAEFAULT or WSAEAFNOSUPPORT
// recorded) when it is too short or not IPv4.
bool ReadAddress(const winsock::sockaddr* name, int length, std::uint32_t* address, int* port)
{
  if (!name || length < int(sizeof(winsock::sockaddr_in))) {
    SetLastError(DWORD(winsock::WSAEFAULT));
    return false;
  }
  winsock::sockaddr_in in {};
  std::memcpy(&in, name, sizeof in);
  if (in.sin_family != winsock::AF_INET) {
    SetLastError(DWORD(winsock::WSAEAFNOSUPPORT));
    return false;
  }
  *address = winsock::ntohl(in.sin_addr.S_addr);
  *port = winsock::ntohs(in.sin_port);
  return true;
}

// Fills a Winsock address record when the caller gave room for one.
void WriteAddress(winsock::sockaddr* name, int* length, std::uint32_t address, int port)
{
  if (!name || !length || *length < int(sizeof(winsock::sockaddr_in)))
    return;
  winsock::sockaddr_in in {};
  in.sin_family = winsock::AF_INET;
  in.sin_port = winsock::htons(std::uint16_t(port));
  in.sin_addr.S_addr = winsock::htonl(address);
  std::memcpy(name, &in, sizeof in);
  *length = int(sizeof in);
}

// The part getsockname and getpeername share: query(fd, &address, &port, &error) is
// native_net::local_name or native_net::peer_name.
int SocketName(winsock::SOCKET s, winsock::sockaddr* name, int* length, int (*query)(int, std::uint32_t*, int*, int*))
{
  const int fd = Fd(s);
  if (fd < 0)
    return winsock::SOCKET_ERROR;
  if (!name || !length || *length < int(sizeof(winsock::sockaddr_in)))
    return Failed(winsock::WSAEFAULT);
  std::uint32_t address = 0;
  int port = 0;
  int error = 0;
  if (query(fd, &address, &port, &error) < 0)
    return Failed(error);
  WriteAddress(name, length, address, port);
  return 0;
}

// The destination a datagram or connection really goes to, after the test seams; false with
// WSAEACCES when the loopback restriction refuses it.
bool Destination(std::uint32_t* address)
{
  const std::uint32_t redirect = g_broadcastRedirect.load();
  if (*address == winsock::INADDR_BROADCAST && redirect != 0)
    *address = redirect;
  const std::uint32_t multicast = g_multicastRedirect.load();
  if ((*address & kMulticastMask) == kMulticastNet && multicast != 0)
    *address = (multicast & ~kMulticastGroupBits) | (*address & kMulticastGroupBits);
  if (g_loopbackOnly.load() && (*address & kLoopbackMask) != kLoopbackNet) {
    SetLastError(DWORD(winsock::WSAEACCES));
    return false;
  }
  return true;
}

// The selects in progress and their wake-up objects, so that closing a socket ends every select
// that waits on it at once, as under Winsock, instead of leaving it to its time-out. A socket
// closed while a select is on its way to waiting, or while it waits, is marked in the waiter:
// its number may already belong to another object (the select's own wake-up object, say), so it
// must not be looked at again.
struct SelectWaiter {
  std::vector<int> fds;
  std::vector<char> closed; // guarded by WaitersMutex
  std::atomic<bool> anyClosed { false };
  int wakeFd { -1 };
};

std::mutex& WaitersMutex()
{
  static std::mutex* mutex = new std::mutex; // never destroyed: selects may run during exit
  return *mutex;
}

// Guarded by WaitersMutex.
std::vector<SelectWaiter*>& Waiters()
{
  static std::vector<SelectWaiter*>* waiters = new std::vector<SelectWaiter*>;
  return *waiters;
}

// The socket numbers handed out and not yet closed; guarded by WaitersMutex.
std::vector<bool>& OpenSockets()
{
  static std::vector<bool>* open = new std::vector<bool>;
  return *open;
}

void MarkOpen(int fd, bool open)
{
  std::vector<bool>& sockets = OpenSockets();
  if (std::size_t(fd) >= sockets.size())
    sockets.resize(std::size_t(fd) + 1, false);
  sockets[std::size_t(fd)] = open;
}

void NoteOpened(int fd)
{
  std::lock_guard<std::mutex> lock(WaitersMutex());
  MarkOpen(fd, true);
}

class WaiterRegistration {
public:
  // A socket that is closed already counts as closed during the wait.
  WaiterRegistration(const std::vector<native_net::PollEntry>& entries, int wakeFd)
  {
    m_waiter.wakeFd = wakeFd;
    std::lock_guard<std::mutex> lock(WaitersMutex());
    const std::vector<bool>& open = OpenSockets();
    for (const native_net::PollEntry& e : entries) {
      m_waiter.fds.push_back(e.fd);
      const bool isOpen = std::size_t(e.fd) < open.size() && open[std::size_t(e.fd)];
      m_waiter.closed.push_back(isOpen ? 0 : 1);
      if (!isOpen)
        m_waiter.anyClosed = true;
    }
    Waiters().push_back(&m_waiter);
  }
  ~WaiterRegistration()
  {
    std::lock_guard<std::mutex> lock(WaitersMutex());
    std::vector<SelectWaiter*>& waiters = Waiters();
    for (std::size_t i = 0; i < waiters.size(); ++i) {
      if (waiters[i] == &m_waiter) {
        waiters.erase(waiters.begin() + std::ptrdiff_t(i));
        break;
      }
    }
  }
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;

  // When a socket of the wait was closed: its entry becomes failed and nothing else of it, the
  // other entries keep their last results, and the count of entries that are ready is returned.
  // Otherwise -1: the entries are to be looked at.
  int ClosedResult(std::vector<native_net::PollEntry>& entries) const
  {
    if (!m_waiter.anyClosed.load())
      return -1;
    std::lock_guard<std::mutex> lock(WaitersMutex());
    int ready = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (m_waiter.closed[i]) {
        entries[i].readable = false;
        entries[i].writable = false;
        entries[i].failed = true;
      }
      if (entries[i].readable || entries[i].writable || entries[i].failed)
        ++ready;
    }
    return ready;
  }

private:
  SelectWaiter m_waiter;
};

// Closes a socket and ends the selects that wait on it.
int CloseAndWake(int fd, int* error)
{
  std::lock_guard<std::mutex> lock(WaitersMutex());
  MarkOpen(fd, false);
  const int rc = native_net::close_socket(fd, error);
  for (SelectWaiter* w : Waiters())
    for (std::size_t i = 0; i < w->fds.size(); ++i)
      if (w->fds[i] == fd) {
        w->closed[i] = 1;
        w->anyClosed = true;
        native_net::wake_signal(w->wakeFd);
      }
  return rc;
}

// The real-time wait of select: the sockets and the wake-up object; a socket closed meanwhile
// shows as failed.
int RealWait(std::vector<native_net::PollEntry>& entries, std::int64_t timeoutUs, int* error)
{
  const int wake = native_net::wake_create(error);
  if (wake < 0)
    return -1;
  int result = 0;
  {
    WaiterRegistration registration(entries, wake);
    result = registration.ClosedResult(entries);
    if (result < 0) {
      result = native_net::poll_sockets_or_wake(entries.data(), int(entries.size()), wake, timeoutUs, error);
      const int closed = registration.ClosedResult(entries);
      if (closed >= 0)
        result = closed;
      else if (result == 0 && timeoutUs != 0)
        result = native_net::poll_sockets(entries.data(), int(entries.size()), 0, error);
    }
  }
  native_net::wake_close(wake);
  return result;
}

int SetBits(const winsock::fd_set* set, winsock::SOCKET s) { return set && winsock::FdIsSet(s, set) ? 1 : 0; }

// The sockets of the three sets as poll entries, each socket once.
bool CollectEntries(const winsock::fd_set* r, const winsock::fd_set* w, const winsock::fd_set* e,
  std::vector<native_net::PollEntry>* entries, std::vector<winsock::SOCKET>* sockets)
{
  for (const winsock::fd_set* set : { r, w, e }) {
    if (!set)
      continue;
    if (set->fd_count > UINT(winsock::kFdSetSize)) {
      SetLastError(DWORD(winsock::WSAEINVAL));
      return false;
    }
    for (UINT i = 0; i < set->fd_count; ++i) {
      const winsock::SOCKET s = set->fd_array[i];
      bool known = false;
      for (winsock::SOCKET k : *sockets)
        known = known || k == s;
      if (known)
        continue;
      const int fd = Fd(s);
      if (fd < 0)
        return false;
      native_net::PollEntry entry;
      entry.fd = fd;
      entry.wantRead = SetBits(r, s) != 0;
      entry.wantWrite = SetBits(w, s) != 0;
      entries->push_back(entry);
      sockets->push_back(s);
    }
  }
  return true;
}

// Rewrites the sets to the ready sockets and returns their count (a socket counts once per set).
int StoreResults(winsock::fd_set* r, winsock::fd_set* w, winsock::fd_set* e, const std::vector<native_net::PollEntry>& entries,
  const std::vector<winsock::SOCKET>& sockets)
{
  winsock::fd_set readOut {};
  winsock::fd_set writeOut {};
  winsock::fd_set exceptOut {};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const winsock::SOCKET s = sockets[i];
    if (r && winsock::FdIsSet(s, r) && entries[i].readable)
      winsock::FdSet(s, &readOut);
    if (w && winsock::FdIsSet(s, w) && entries[i].writable)
      winsock::FdSet(s, &writeOut);
    if (e && winsock::FdIsSet(s, e) && entries[i].failed)
      winsock::FdSet(s, &exceptOut);
  }
  int count = 0;
  if (r) {
    *r = readOut;
    count += int(r->fd_count);
  }
  if (w) {
    *w = writeOut;
    count += int(w->fd_count);
  }
  if (e) {
    *e = exceptOut;
    count += int(e->fd_count);
  }
  return count;
}

// Any entry that counts for the caller's sets.
bool AnyReady(const std::vector<native_net::PollEntry>& entries, const std::vector<winsock::SOCKET>& sockets,
  const winsock::fd_set* e)
{
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].readable || entries[i].writable || (entries[i].failed && SetBits(e, sockets[i])))
      return true;
  return false;
}

// The wait of select under the virtual clock: the caller sleeps in the clock's dispatcher, so
// that only a step of the clock ends the time-out, while a helper thread polls the sockets and
// wakes the dispatcher when one becomes ready. Returns the poll result of the last check.
int VirtualWait(std::vector<native_net::PollEntry>& entries, const std::vector<winsock::SOCKET>& sockets,
  const winsock::fd_set* e, std::uint64_t deadlineUs)
{
  int error = 0;
  const int wake = native_net::wake_create(&error);
  if (wake < 0)
    return Failed(error);
  std::atomic<bool> helperDone { false };
  std::thread helper;
  auto startHelper = [&] {
    helperDone = false;
    helper = std::thread([copy = entries, wake, &helperDone]() mutable {
      int ignored = 0;
      native_net::poll_sockets_or_wake(copy.data(), int(copy.size()), wake, -1, &ignored);
      helperDone = true;
      clock_wake_all();
    });
  };
  WaiterRegistration registration(entries, wake);
  startHelper();
  int result = 0;
  {
    std::unique_lock<std::mutex> lock(clock_dispatch_mutex());
    for (;;) {
      result = registration.ClosedResult(entries);
      if (result >= 0)
        break;
      result = native_net::poll_sockets(entries.data(), int(entries.size()), 0, &error);
      if (result < 0 || AnyReady(entries, sockets, e))
        break;
      if (clock_now_us() >= deadlineUs) {
        result = 0;
        break;
      }
      if (helperDone.load() && result == 0) {
        // The helper saw a readiness that is gone again (another thread took the data): watch anew.
        // An error on a socket the caller did not ask exceptions for stays reported, so then
        // only the clock can end the wait.
        lock.unlock();
        helper.join();
        startHelper();
        lock.lock();
        continue;
      }
      clock_dispatch_sleep(lock, deadlineUs);
    }
  }
  native_net::wake_signal(wake);
  helper.join();
  native_net::wake_close(wake);
  if (result < 0)
    return Failed(error);
  return result;
}

} // namespace

namespace winsock {

int WSAStartup(WORD versionRequested, WSADATA* data)
{
  const int major = versionRequested & 0xFF;
  const int minor = (versionRequested >> 8) & 0xFF;
  const bool supported = major > 1 || (major == 1 && minor >= 1);
  // A request above the highest version is granted the highest.
  const bool aboveHighest = major > 2 || (major == 2 && minor > 2);
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = supported && !aboveHighest ? versionRequested : kHighestVersion;
    data->wHighVersion = kHighestVersion;
    std::strcpy(data->szDescription, "BSD sockets");
    std::strcpy(data->szSystemStatus, "Running");
  }
  if (!supported)
    return WSAVERNOTSUPPORTED;
  if (!data)
    return WSAEFAULT;
  ++g_startups;
  return 0;
}

int WSACleanup()
{
  int n = g_startups.load();
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0)
    return Failed(WSANOTINITIALISED);
  return 0;
}

int WSAGetLastError() { return int(GetLastError()); }
void WSASetLastError(int error) { SetLastError(DWORD(error)); }

SOCKET socket(int af, int type, int protocol)
{
  if (g_startups.load() <= 0) {
    SetLastError(DWORD(WSANOTINITIALISED));
    return INVALID_SOCKET;
  }
  if (af != AF_INET) {
    SetLastError(DWORD(WSAEAFNOSUPPORT));
    return INVALID_SOCKET;
  }
  const bool stream = type == SOCK_STREAM;
  if ((!stream && type != SOCK_DGRAM) || (protocol != 0 && protocol != (stream ? IPPROTO_TCP : IPPROTO_UDP))) {
    SetLastError(DWORD(stream || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT));
    return INVALID_SOCKET;
  }
  int error = 0;
  const int fd = native_net::open_socket(stream, &error);
  if (fd < 0) {
    SetLastError(DWORD(error));
    return INVALID_SOCKET;
  }
  NoteOpened(fd);
  return SOCKET(fd);
}

int closesocket(SOCKET s)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  int error = 0;
  const int rc = CloseAndWake(fd, &error);
  return rc < 0 ? Failed(error) : 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (!argp)
    return Failed(WSAEFAULT);
  int error = 0;
  if (cmd == FIONBIO)
    return native_net::set_nonblocking(fd, *argp != 0, &error) < 0 ? Failed(error) : 0;
  if (cmd == FIONREAD) {
    int count = 0;
    if (native_net::available_bytes(fd, &count, &error) < 0)
      return Failed(error);
    *argp = u_long(count);
    return 0;
  }
  return Failed(WSAEINVAL);
}

namespace {

bool NativeOption(int level, int name, native_net::Option* option)
{
  if (level == SOL_SOCKET && name == SO_REUSEADDR)
    *option = native_net::Option::ReuseAddress;
  else if (level == SOL_SOCKET && name == SO_BROADCAST)
    *option = native_net::Option::Broadcast;
  else if (level == IPPROTO_TCP && name == TCP_NODELAY)
    *option = native_net::Option::NoDelay;
  else
    return false;
  return true;
}

} // namespace

int setsockopt(SOCKET s, int level, int name, const char* value, int length)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  native_net::Option option {};
  if (!NativeOption(level, name, &option))
    return Failed(WSAENOPROTOOPT);
  if (!value || length < 1)
    return Failed(WSAEFAULT);
  // Winsock takes a BOOL option from a one-byte value as well.
  int v = 0;
  if (length >= int(sizeof v))
    std::memcpy(&v, value, sizeof v);
  else
    v = static_cast<unsigned char>(value[0]);
  int error = 0;
  return native_net::set_option(fd, option, v != 0 ? 1 : 0, &error) < 0 ? Failed(error) : 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (!value || !length || *length < int(sizeof(int)))
    return Failed(WSAEFAULT);
  int v = 0;
  int error = 0;
  int rc = 0;
  native_net::Option option {};
  if (level == SOL_SOCKET && name == SO_ERROR) {
    rc = native_net::take_socket_error(fd, &v, &error);
  } else if (level == SOL_SOCKET && name == SO_TYPE) {
    rc = native_net::is_stream(fd, &error);
    v = rc == 1 ? SOCK_STREAM : SOCK_DGRAM;
  } else if (NativeOption(level, name, &option)) {
    rc = native_net::get_option(fd, option, &v, &error);
    v = v != 0 ? 1 : 0;
  } else {
    return Failed(WSAENOPROTOOPT);
  }
  if (rc < 0)
    return Failed(error);
  std::memcpy(value, &v, sizeof v);
  *length = int(sizeof v);
  return 0;
}

int bind(SOCKET s, const sockaddr* name, int length)
{
  const int fd = Fd(s);
  std::uint32_t address = 0;
  int port = 0;
  if (fd < 0 || !ReadAddress(name, length, &address, &port))
    return SOCKET_ERROR;
  int error = 0;
  return native_net::bind_socket(fd, address, port, &error) < 0 ? Failed(error) : 0;
}

int listen(SOCKET s, int backlog)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  int error = 0;
  return native_net::listen_socket(fd, backlog, &error) < 0 ? Failed(error) : 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length)
{
  const int fd = Fd(s);
  if (fd < 0)
    return INVALID_SOCKET;
  std::uint32_t peer = 0;
  int port = 0;
  int error = 0;
  const int accepted = native_net::accept_socket(fd, &peer, &port, &error);
  if (accepted < 0) {
    SetLastError(DWORD(error));
    return INVALID_SOCKET;
  }
  NoteOpened(accepted);
  WriteAddress(address, length, peer, port);
  return SOCKET(accepted);
}

int connect(SOCKET s, const sockaddr* name, int length)
{
  const int fd = Fd(s);
  std::uint32_t address = 0;
  int port = 0;
  if (fd < 0 || !ReadAddress(name, length, &address, &port) || !Destination(&address))
    return SOCKET_ERROR;
  int error = 0;
  // BSD reports the completion of a non-blocking connect once more as success; Winsock says
  // already connected to every connect of a connected stream socket.
  std::uint32_t peer = 0;
  int peerPort = 0;
  if (native_net::is_stream(fd, &error) == 1 && native_net::peer_name(fd, &peer, &peerPort, &error) == 0)
    return Failed(WSAEISCONN);
  if (native_net::connect_socket(fd, address, port, &error) < 0) {
    // A second connect while the first is still under way: Winsock says would-block as well.
    if (error == WSAEALREADY)
      error = WSAEWOULDBLOCK;
    return Failed(error);
  }
  return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* length) { return SocketName(s, name, length, native_net::local_name); }

int getpeername(SOCKET s, sockaddr* name, int* length) { return SocketName(s, name, length, native_net::peer_name); }

int recv(SOCKET s, char* buffer, int length, int flags)
{
  return recvfrom(s, buffer, length, flags, nullptr, nullptr);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (length < 0 || (!buffer && length > 0))
    return Failed(WSAEFAULT);
  if ((flags & ~MSG_PEEK) != 0)
    return Failed(WSAEOPNOTSUPP);
  std::uint32_t address = 0;
  int port = 0;
  int error = 0;
  const long n = native_net::receive_from(fd, buffer, std::size_t(length), (flags & MSG_PEEK) != 0, &address, &port, &error);
  if (n < 0)
    return Failed(error);
  WriteAddress(from, fromLength, address, port);
  return int(n);
}

int send(SOCKET s, const char* data, int length, int flags)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (length < 0 || (!data && length > 0))
    return Failed(WSAEFAULT);
  if (flags != 0)
    return Failed(WSAEOPNOTSUPP);
  int error = 0;
  const long n = native_net::send_data(fd, data, std::size_t(length), &error);
  return n < 0 ? Failed(error) : int(n);
}

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (length < 0 || (!data && length > 0))
    return Failed(WSAEFAULT);
  if (flags != 0)
    return Failed(WSAEOPNOTSUPP);
  std::uint32_t address = 0;
  int port = 0;
  if (!ReadAddress(to, toLength, &address, &port) || !Destination(&address))
    return SOCKET_ERROR;
  int error = 0;
  const long n = native_net::send_to(fd, data, std::size_t(length), address, port, &error);
  return n < 0 ? Failed(error) : int(n);
}

int shutdown(SOCKET s, int how)
{
  const int fd = Fd(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (how < SD_RECEIVE || how > SD_BOTH)
    return Failed(WSAEINVAL);
  int error = 0;
  return native_net::shutdown_socket(fd, how, &error) < 0 ? Failed(error) : 0;
}

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout)
{
  std::vector<native_net::PollEntry> entries;
  std::vector<SOCKET> sockets;
  if (!CollectEntries(readfds, writefds, exceptfds, &entries, &sockets))
    return SOCKET_ERROR;
  if (entries.empty())
    return Failed(WSAEINVAL); // Winsock refuses a select without sockets
  std::int64_t timeoutUs = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
      return Failed(WSAEINVAL);
    timeoutUs = std::int64_t(timeout->tv_sec) * 1000000 + timeout->tv_usec;
  }
  int error = 0;
  int result = 0;
  if (clock_is_virtual() && timeoutUs != 0) {
    const std::uint64_t deadline = timeoutUs < 0 ? UINT64_MAX : clock_now_us() + std::uint64_t(timeoutUs);
    result = VirtualWait(entries, sockets, exceptfds, deadline);
    if (result < 0)
      return SOCKET_ERROR;
  } else if (timeoutUs == 0) {
    result = native_net::poll_sockets(entries.data(), int(entries.size()), 0, &error);
    if (result < 0)
      return Failed(error);
  } else {
    result = RealWait(entries, timeoutUs, &error);
    if (result < 0)
      return Failed(error);
  }
  if (result == 0) {
    for (fd_set* set : { readfds, writefds, exceptfds })
      if (set)
        FdZero(set);
    return 0;
  }
  return StoreResults(readfds, writefds, exceptfds, entries, sockets);
}

} // namespace winsock

void net_redirect_broadcast(std::uint32_t address) { g_broadcastRedirect.store(address); }
std::uint32_t net_broadcast_redirect() { return g_broadcastRedirect.load(); }
void net_redirect_multicast(std::uint32_t network) { g_multicastRedirect.store(network); }
std::uint32_t net_multicast_redirect() { return g_multicastRedirect.load(); }
void net_restrict_to_loopback(bool on) { g_loopbackOnly.store(on); }
bool net_restricted_to_loopback() { return g_loopbackOnly.load(); }
