/*
 * Runs IPv4 sockets on Linux calls while reporting failures in Winsock numbers. Operations build
 * or split a sockaddr_in where an address is involved, make the system call and pass a failure
 * through Fail, which translates errno. Both poll functions share one loop: entries become pollfd
 * records, ppoll waits, and TakeResults writes the outcome back into the entries. The code keeps
 * no state of its own between calls, so descriptors and wake-up objects belong to the caller, who
 * must close them.
 */
#include "platform/net/NativeSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace native_net {

namespace {

constexpr int kWsaBase = 10000;

// Must run directly after the failed call, before anything else can change errno. Its constant -1
// lets callers report a failure in a single return expression.
int Fail(int* error)
{
  *error = wsa_error_from_errno(errno);
  return -1;
}

// Converts from host to network order, so callers must not swap bytes themselves. The cast keeps
// the low 16 bits of port: 65616 becomes 80.
sockaddr_in MakeAddress(std::uint32_t address, int port)
{
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(port));
  a.sin_addr.s_addr = htonl(address);
  return a;
}

// Either output may be null, which is how receive asks for no sender.
void SplitAddress(const sockaddr_in& a, std::uint32_t* address, int* port)
{
  if (address)
    *address = ntohl(a.sin_addr.s_addr);
  if (port)
    *port = ntohs(a.sin_port);
}

bool OptionLevel(Option option, int* level, int* name)
{
  switch (option) {
  case Option::ReuseAddress:
    *level = SOL_SOCKET;
    *name = SO_REUSEADDR;
    return true;
  case Option::Broadcast:
    *level = SOL_SOCKET;
    *name = SO_BROADCAST;
    return true;
  case Option::NoDelay:
    *level = IPPROTO_TCP;
    *name = TCP_NODELAY;
    return true;
  }
  // Reached only by a value outside the enumeration; set_option and get_option turn it into 10042.
  return false;
}

// An entry that wants neither direction still belongs in the poll set: the system reports POLLERR,
// POLLHUP and POLLNVAL unasked, and that is how a wait for exceptions alone works.
short PollEvents(const PollEntry& e)
{
  short events = 0;
  if (e.wantRead)
    events |= POLLIN;
  if (e.wantWrite)
    events |= POLLOUT;
  return events;
}

// Winsock's view of a poll result: readable when data, the peer's end or an error can be
// received; writable only without an error (a failed connect is an exception, not writable).
int TakeResults(PollEntry* entries, int count, const std::vector<pollfd>& fds)
{
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    const short r = fds[std::size_t(i)].revents;
    PollEntry& e = entries[i];
    // POLLHUP is left out, so an orderly end by the peer counts as readable and not as failed.
    e.failed = (r & (POLLERR | POLLNVAL)) != 0;
    e.readable = e.wantRead && (r & (POLLIN | POLLHUP | POLLERR)) != 0;
    e.writable = e.wantWrite && (r & POLLOUT) != 0 && !e.failed;
    // An entry counts once even when several results are set. The total can be 0 although ppoll
    // returned more, for example for POLLHUP on an entry that wants only writing.
    if (e.readable || e.writable || e.failed)
      ++ready;
  }
  return ready;
}

// The monotonic clock is unaffected by changes to the system date, which would otherwise stretch
// or cut short a wait. 2 s and 500000 ns give 2000500.
std::uint64_t MonotonicUs()
{
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

// Example: ECONNREFUSED is 111 on Linux and comes out as 10061. Several errno values can share one
// result, so the mapping cannot be reversed.
int wsa_error_from_errno(int error)
{
  // The Winsock numbers are 10000 plus the numbers of 4.3BSD, which Linux does not share.
  switch (error) {
  case 0: return 0;
  case EAGAIN:
#if EWOULDBLOCK != EAGAIN
  // Where both names have the same value, as on Linux, a second case label would not compile.
  case EWOULDBLOCK:
#endif
  case EINPROGRESS: return kWsaBase + 35; // a connect in progress is would-block under Winsock
  case EINTR: return kWsaBase + 4;
  case EBADF: return kWsaBase + 9;
  case EACCES: return kWsaBase + 13;
  case EFAULT: return kWsaBase + 14;
  case EINVAL: return kWsaBase + 22;
  case EMFILE:
  case ENFILE: return kWsaBase + 24;
  case EALREADY: return kWsaBase + 37;
  case ENOTSOCK: return kWsaBase + 38;
  case EDESTADDRREQ: return kWsaBase + 39;
  case EMSGSIZE: return kWsaBase + 40;
  case EPROTOTYPE: return kWsaBase + 41;
  case ENOPROTOOPT: return kWsaBase + 42;
  case EPROTONOSUPPORT: return kWsaBase + 43;
  case ESOCKTNOSUPPORT: return kWsaBase + 44;
  case EOPNOTSUPP: return kWsaBase + 45;
  case EPFNOSUPPORT: return kWsaBase + 46;
  case EAFNOSUPPORT: return kWsaBase + 47;
  case EADDRINUSE: return kWsaBase + 48;
  case EADDRNOTAVAIL: return kWsaBase + 49;
  case ENETDOWN: return kWsaBase + 50;
  case ENETUNREACH: return kWsaBase + 51;
  case ENETRESET: return kWsaBase + 52;
  case ECONNABORTED: return kWsaBase + 53;
  case ECONNRESET: return kWsaBase + 54;
  case ENOBUFS:
  case ENOMEM: return kWsaBase + 55;
  case EISCONN: return kWsaBase + 56;
  case ENOTCONN: return kWsaBase + 57;
  case ESHUTDOWN:
  case EPIPE: return kWsaBase + 58; // sending after the connection ended
  case ETIMEDOUT: return kWsaBase + 60;
  case ECONNREFUSED: return kWsaBase + 61;
  case EHOSTUNREACH: return kWsaBase + 65;
  default: return kWsaBase + 50; // no closer Winsock meaning than "network down"
  }
}

int open_socket(bool stream, int* error)
{
  const int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, stream ? IPPROTO_TCP : IPPROTO_UDP);
  return fd < 0 ? Fail(error) : fd;
}

// EINTR counts as success because Linux has already released the descriptor by then. Closing again
// could hit a number that another thread has just been given.
int close_socket(int fd, int* error) { return ::close(fd) < 0 && errno != EINTR ? Fail(error) : 0; }

int set_nonblocking(int fd, bool on, int* error)
{
  // The present flags are read first so that only O_NONBLOCK changes and the others survive.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0)
    return Fail(error);
  return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0 ? Fail(error) : 0;
}

int set_option(int fd, Option option, int value, int* error)
{
  int level = 0;
  int name = 0;
  if (!OptionLevel(option, &level, &name)) {
    *error = kWsaBase + 42;
    return -1;
  }
  return ::setsockopt(fd, level, name, &value, sizeof value) < 0 ? Fail(error) : 0;
}

int get_option(int fd, Option option, int* value, int* error)
{
  int level = 0;
  int name = 0;
  if (!OptionLevel(option, &level, &name)) {
    *error = kWsaBase + 42;
    return -1;
  }
  socklen_t length = sizeof *value;
  return ::getsockopt(fd, level, name, value, &length) < 0 ? Fail(error) : 0;
}

// Two errors are kept apart: *value receives the socket's pending error, *error is set only when
// the query itself fails.
int take_socket_error(int fd, int* value, int* error)
{
  int pending = 0;
  socklen_t length = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) < 0)
    return Fail(error);
  *value = wsa_error_from_errno(pending);
  return 0;
}

// The result has three values, so test for a negative one before using it as a yes or no.
int is_stream(int fd, int* error)
{
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) < 0)
    return Fail(error);
  return type == SOCK_STREAM ? 1 : 0;
}

int available_bytes(int fd, int* count, int* error)
{
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) < 0)
    return Fail(error);
  *count = n;
  return 0;
}

int bind_socket(int fd, std::uint32_t address, int port, int* error)
{
  const sockaddr_in a = MakeAddress(address, port);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0 ? Fail(error) : 0;
}

int listen_socket(int fd, int backlog, int* error) { return ::listen(fd, backlog) < 0 ? Fail(error) : 0; }

int accept_socket(int fd, std::uint32_t* address, int* port, int* error)
{
  sockaddr_in a {};
  socklen_t length = sizeof a;
  int s = -1;
  do {
    // Close-on-exec is not inherited from the listening socket and has to be requested for each
    // accepted one.
    s = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0)
    return Fail(error);
  SplitAddress(a, address, port);
  return s;
}

// Not repeated after EINTR, unlike sending and receiving: the attempt continues in the background,
// and a second call would report it as already under way. A non-blocking connect normally fails
// here with 10035 and is completed by waiting for writability.
int connect_socket(int fd, std::uint32_t address, int port, int* error)
{
  const sockaddr_in a = MakeAddress(address, port);
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0 ? Fail(error) : 0;
}

int local_name(int fd, std::uint32_t* address, int* port, int* error)
{
  sockaddr_in a {};
  socklen_t length = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) < 0)
    return Fail(error);
  SplitAddress(a, address, port);
  return 0;
}

int peer_name(int fd, std::uint32_t* address, int* port, int* error)
{
  sockaddr_in a {};
  socklen_t length = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) < 0)
    return Fail(error);
  SplitAddress(a, address, port);
  return 0;
}

long receive_from(int fd, void* buffer, std::size_t length, bool peek, std::uint32_t* address, int* port, int* error)
{
  int streamError = 0;
  const int stream = is_stream(fd, &streamError);
  if (stream < 0) {
    *error = streamError;
    return -1;
  }
  // On a datagram socket MSG_TRUNC makes the call return the datagram's whole length, so that an
  // over-long datagram can fail as it does under Winsock; on a stream it would discard data.
  const int flags = (peek ? MSG_PEEK : 0) | (stream ? 0 : MSG_TRUNC);
  sockaddr_in a {};
  socklen_t alength = sizeof a;
  ssize_t n = -1;
  do {
    n = ::recvfrom(fd, buffer, length, flags, reinterpret_cast<sockaddr*>(&a), &alength);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return Fail(error);
  // Example: a 100-byte datagram read into 64 bytes gives n = 100 and fails with 10040, the first
  // 64 bytes already being in the buffer. With peek the datagram stays queued.
  if (!stream && std::size_t(n) > length) {
    *error = kWsaBase + 40; // WSAEMSGSIZE: the datagram is gone, as under Winsock
    return -1;
  }
  // A stream receive supplies no sender address, so the caller gets address 0 and port 0.
  if (alength >= sizeof a && a.sin_family == AF_INET)
    SplitAddress(a, address, port);
  else
    SplitAddress(sockaddr_in {}, address, port);
  return long(n);
}

long receive(int fd, void* buffer, std::size_t length, bool peek, int* error)
{
  return receive_from(fd, buffer, length, peek, nullptr, nullptr, error);
}

// May send less than length; the caller has to continue with the rest. Repeating after EINTR
// duplicates nothing, since that error means no byte was taken. MSG_NOSIGNAL turns a broken
// connection into EPIPE, hence 10058.
long send_data(int fd, const void* data, std::size_t length, int* error)
{
  ssize_t n = -1;
  do {
    n = ::send(fd, data, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(error) : long(n);
}

long send_to(int fd, const void* data, std::size_t length, std::uint32_t address, int port, int* error)
{
  const sockaddr_in a = MakeAddress(address, port);
  ssize_t n = -1;
  do {
    n = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(error) : long(n);
}

int shutdown_socket(int fd, int how, int* error)
{
  // Anything other than 0 or 1 shuts down both directions, so the range check is up to the caller.
  const int native = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, native) < 0 ? Fail(error) : 0;
}

int poll_sockets(PollEntry* entries, int count, std::int64_t timeoutUs, int* error)
{
  return poll_sockets_or_wake(entries, count, -1, timeoutUs, error);
}

int wake_create(int* error)
{
  // Nothing here reads the counter back, so once signalled the object stays readable and ends
  // later waits at once too.
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd < 0 ? Fail(error) : fd;
}

void wake_signal(int wakeFd)
{
  const std::uint64_t one = 1;
  // The result can be ignored: a full counter refuses the write, but then the object is readable
  // already.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void wake_close(int wakeFd) { ::close(wakeFd); }

// A return of 0 can mean a time-out or a wake-up without a ready socket. On a time-out the
// entries' result fields are not rewritten.
int poll_sockets_or_wake(PollEntry* entries, int count, int wakeFd, std::int64_t timeoutUs, int* error)
{
  std::vector<pollfd> fds(std::size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i)
    fds[std::size_t(i)] = pollfd { entries[i].fd, PollEvents(entries[i]), 0 };
  // Appended last so that fds[i] still matches entries[i]; TakeResults looks only at the first
  // count records.
  if (wakeFd >= 0)
    fds.push_back(pollfd { wakeFd, POLLIN, 0 });
  // Taken once, outside the loop, so that interrupted waits share one time limit.
  const std::uint64_t start = MonotonicUs();
  for (;;) {
    timespec ts {};
    timespec* tsp = nullptr;
    if (timeoutUs >= 0) {
      const std::uint64_t elapsed = MonotonicUs() - start;
      // Comparing first keeps the remainder from going negative. With a limit of 2500000 and
      // 1000000 elapsed, 1500000 is left: 1 s and 500000000 ns. At 0, ppoll still checks the
      // sockets once without waiting.
      const std::int64_t left = elapsed >= std::uint64_t(timeoutUs) ? 0 : timeoutUs - std::int64_t(elapsed);
      ts.tv_sec = time_t(left / 1000000);
      ts.tv_nsec = long(left % 1000000) * 1000;
      tsp = &ts;
    }
    const int n = ::ppoll(fds.data(), nfds_t(fds.size()), tsp, nullptr);
    if (n >= 0)
      return n == 0 ? 0 : TakeResults(entries, count, fds);
    if (errno != EINTR)
      return Fail(error);
  }
}

} // namespace native_net
