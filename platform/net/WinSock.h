#pragma once
// The Winsock calls the socket layer makes, over BSD sockets: IPv4 TCP and UDP, non-blocking
// sockets, select, and the Winsock error numbers (WSAGetLastError, which is also GetLastError).
//
// The names live in the namespace winsock because the C library declares socket, bind, select
// and fd_set with other types, and defines AF_INET, SOL_SOCKET and the like as macros. For the
// same reason no BSD header is included here, and the descriptor-set macros of Winsock are the
// functions FdZero, FdSet, FdClr and FdIsSet.
//
// Differences from BSD that the socket layer relies on and that this layer provides:
// - a call that would block reports WSAEWOULDBLOCK (10035), also for a connect in progress;
// - a datagram longer than the receive buffer fails with WSAEMSGSIZE (10040) and is consumed;
// - sending on a connection the peer has closed fails with an error and never raises SIGPIPE;
// - select reports a failed connect in the exception set, not as writable, and its time-out
//   runs on the process clock (platform/base/Clock.h): with the virtual clock it ends when a
//   test steps the clock past it, while readiness of a socket still ends it at once.
//
// Addresses and ports in sockaddr_in are in network byte order, as on Windows.

#include <cstdint>

#include "platform/base/Win32Types.h"

namespace winsock {

using SOCKET = UINT_PTR;
using u_short = std::uint16_t;
using u_long = std::uint32_t;

constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
constexpr int TCP_NODELAY = 0x0001;

constexpr long FIONBIO = long(0x8004667EL);
constexpr long FIONREAD = long(0x4004667FL);

constexpr int MSG_PEEK = 0x2;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr u_long INADDR_ANY = 0x00000000;
constexpr u_long INADDR_LOOPBACK = 0x7F000001;
constexpr u_long INADDR_BROADCAST = 0xFFFFFFFF;

// Winsock error numbers (WSABASEERR + the BSD number).
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

struct in_addr {
  u_long S_addr; // network byte order
};

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  std::int16_t sin_family;
  u_short sin_port; // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};

constexpr int kFdSetSize = 64;

// The Winsock descriptor set: a count and up to 64 sockets.
struct fd_set {
  UINT fd_count;
  SOCKET fd_array[kFdSetSize];
};

struct timeval {
  long tv_sec;
  long tv_usec;
};

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

// The highest version this layer grants: 2.2.
constexpr WORD kHighestVersion = 0x0202;

inline void FdZero(fd_set* set) { set->fd_count = 0; }
// Adds the socket unless the set holds it already or is full.
inline void FdSet(SOCKET s, fd_set* set)
{
  for (UINT i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s)
      return;
  if (set->fd_count < UINT(kFdSetSize))
    set->fd_array[set->fd_count++] = s;
}
inline void FdClr(SOCKET s, fd_set* set)
{
  for (UINT i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) {
      for (UINT j = i + 1; j < set->fd_count; ++j)
        set->fd_array[j - 1] = set->fd_array[j];
      --set->fd_count;
      return;
    }
  }
}
inline bool FdIsSet(SOCKET s, const fd_set* set)
{
  for (UINT i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s)
      return true;
  return false;
}

constexpr std::uint16_t htons(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }
constexpr std::uint16_t ntohs(std::uint16_t v) { return htons(v); }
constexpr std::uint32_t htonl(std::uint32_t v)
{
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
constexpr std::uint32_t ntohl(std::uint32_t v) { return htonl(v); }

// Grants the requested version when it lies between 1.1 and 2.2 (wVersion = the request), else
// WSAVERNOTSUPPORTED with wVersion = 2.2. Returns 0 or the error number. Counted: every
// successful start is matched by one WSACleanup.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// Only AF_INET with SOCK_STREAM/IPPROTO_TCP (or 0) and SOCK_DGRAM/IPPROTO_UDP (or 0).
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
// FIONBIO (non-zero *argp: non-blocking) and FIONREAD (bytes that a receive would return).
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
// SOL_SOCKET with SO_REUSEADDR, SO_BROADCAST; IPPROTO_TCP with TCP_NODELAY; 4-byte values.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// SOL_SOCKET with SO_ERROR (the pending error as a Winsock number, then cleared), SO_TYPE,
// SO_REUSEADDR, SO_BROADCAST; IPPROTO_TCP with TCP_NODELAY.
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int bind(SOCKET s, const sockaddr* name, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int connect(SOCKET s, const sockaddr* name, int length);
int getsockname(SOCKET s, sockaddr* name, int* length);
int getpeername(SOCKET s, sockaddr* name, int* length);
int recv(SOCKET s, char* buffer, int length, int flags);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int send(SOCKET s, const char* data, int length, int flags);
int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength);
int shutdown(SOCKET s, int how);
// nfds is ignored. A null time-out waits without limit. Returns the number of sockets left in
// the sets, 0 on time-out, SOCKET_ERROR on failure; every set is empty when none is given.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);

} // namespace winsock

// Test seams of the network layer. They are process-wide and meant to be set by a test before
// it starts traffic and reset when it ends.
//
// Datagrams sent to 255.255.255.255 go to this IPv4 address (host order) instead; 0 sends them
// to the broadcast address as asked.
void net_redirect_broadcast(std::uint32_t address);
std::uint32_t net_broadcast_redirect();
// Datagrams sent to a multicast address (224.0.0.0/4) go to the address that keeps their lower
// 24 bits and takes the top byte of this one (host order): with 127.0.0.0, 239.255.2.3 becomes
// 127.255.2.3, so that a test still tells the groups apart on loopback; 0 sends them as asked.
void net_redirect_multicast(std::uint32_t network);
std::uint32_t net_multicast_redirect();
// While set, connect and sendto refuse, with WSAEACCES, every destination outside 127.0.0.0/8
// (after the broadcast and multicast redirects), so that a test cannot reach the network by mistake.
void net_restrict_to_loopback(bool on);
bool net_restricted_to_loopback();
