#pragma once
// The BSD socket calls under WinSock.cpp, with neutral names and types: the C library's socket
// headers are included only by NativeSockets.cpp, so that their macros (AF_INET, FD_SET, ...)
// never meet the Winsock names.
//
// Addresses and ports are in host order. Every call returns -1 on failure and stores the Winsock
// error number for the errno value in *error; on success *error is left alone.

#include <cstddef>
#include <cstdint>

namespace native_net {

enum class Option : int {
  ReuseAddress = 0,
  Broadcast = 1,
  NoDelay = 2,
};

// The Winsock error number (WSAE...) for an errno value.
int wsa_error_from_errno(int error);

int open_socket(bool stream, int* error);
int close_socket(int fd, int* error);
int set_nonblocking(int fd, bool on, int* error);
int set_option(int fd, Option option, int value, int* error);
int get_option(int fd, Option option, int* value, int* error);
// The pending error of the socket as a Winsock number (0 for none); clears it.
int take_socket_error(int fd, int* value, int* error);
// 1 for a stream socket, 0 for a datagram socket.
int is_stream(int fd, int* error);
int available_bytes(int fd, int* count, int* error);

int bind_socket(int fd, std::uint32_t address, int port, int* error);
int listen_socket(int fd, int backlog, int* error);
int accept_socket(int fd, std::uint32_t* address, int* port, int* error);
int connect_socket(int fd, std::uint32_t address, int port, int* error);
int local_name(int fd, std::uint32_t* address, int* port, int* error);
int peer_name(int fd, std::uint32_t* address, int* port, int* error);

// Datagram sockets: a datagram longer than length is consumed and fails with WSAEMSGSIZE.
long receive(int fd, void* buffer, std::size_t length, bool peek, int* error);
long receive_from(int fd, void* buffer, std::size_t length, bool peek, std::uint32_t* address, int* port, int* error);
// Never raises SIGPIPE.
long send_data(int fd, const void* data, std::size_t length, int* error);
long send_to(int fd, const void* data, std::size_t length, std::uint32_t address, int port, int* error);
// how: 0 receive, 1 send, 2 both.
int shutdown_socket(int fd, int how, int* error);

struct PollEntry {
  int fd { -1 };
  bool wantRead { false };
  bool wantWrite { false };
  // Results.
  bool readable { false };
  bool writable { false };
  bool failed { false };
};
// Waits until an entry is ready, at most timeoutUs (negative: without limit; EINTR restarts
// with the time left). Returns the number of ready entries, 0 on time-out.
int poll_sockets(PollEntry* entries, int count, std::int64_t timeoutUs, int* error);

// A wake-up object: poll_sockets_or_wake returns once an entry is ready, the object is
// signalled or timeoutUs has passed (negative: no limit). Returns the number of ready entries.
int wake_create(int* error);
void wake_signal(int wakeFd);
void wake_close(int wakeFd);
int poll_sockets_or_wake(PollEntry* entries, int count, int wakeFd, std::int64_t timeoutUs, int* error);

} // namespace native_net
