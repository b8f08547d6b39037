#pragma once
// LSocket: the socket handle that callers own and copy. It holds a shared reference to an
// implementation object (LiSocketVCpp) and forwards each operation to it while holding SysLock
// for the whole call (the implementation releases it only inside its waits), so at most one
// thread is inside the socket layer at a time apart from those waiting in select.
//
// Copies share one implementation object and raise its use count; closing through a handle
// lowers it, and only the last user (or a forced close) closes the system socket. The object is
// freed with the last reference. Without an implementation every operation fails with status
// NoSocket ("Socket error: Invalid socket!").
//
// IPv4 addresses and ports are in host order; times are in ticks of 10 ms.

#include <cstdint>

#include "net/modules/lsockwin/LiSocketBase.h"
#include "system/defines/XAString.h"

class LSocket {
public:
  LSocket() = default;
  LSocket(const LSocket& other);
  LSocket& operator=(const LSocket& other)
  {
    Assign(other);
    return *this;
  }
  virtual ~LSocket();

  int GetStatus() const;
  static XAString<char> StatusText(int code);
  XAString<char> GetStatusText() const { return StatusText(GetStatus()); }

  // Protocol 6 (TCP) or 17 (UDP), type 0. The system socket is created on first need.
  bool Create(int protocol, int type);
  // Shares the other handle's object; true when this handle now has one.
  bool Assign(const LSocket& other);
  // Takes an implementation object made outside the socket layer (an in-memory stand-in that
  // tests and fuzz targets use in place of a system socket) as this handle's, after closing the
  // current one; false for none.
  bool Adopt(const AMem<LiSocketBase>& implementation);
  bool HasImplementation() const { return bool(m_implementation); }
  const AMem<LiSocketBase>& Implementation() const { return m_implementation; }

  bool GetLocalAddress(std::uint32_t* address, int* port);
  bool GetPeerAddress(std::uint32_t* address, int* port);
  bool Bind(std::uint32_t address, int port);
  // The serving side, for peers of the system's own protocols: Listen, then Accept gives the
  // next connection to the handle accepted (which becomes its only user).
  bool Listen(int backlog);
  bool Accept(LSocket& accepted, std::int32_t timeoutTicks);
  bool Connect(std::uint32_t address, int port, std::int32_t timeoutTicks);
  int Receive(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags);
  int ReceiveFrom(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags, std::uint32_t* address,
    int* port);
  int Send(const void* data, int length, std::int32_t timeoutTicks, int flags);
  int SendTo(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port);
  bool Flush(int ignored = 0);
  bool RequestFlush();
  // ShutdownReceive(drain), then ShutdownSend; true when both succeeded.
  bool Shutdown(bool drain);
  bool Close(bool force = false);
  bool CloseGraceful(std::int32_t timeoutTicks, bool force);

private:
  // Status NoSocket when there is no implementation; then false.
  bool Check();

  AMem<LiSocketBase> m_implementation;
  int m_status { int(LSocketStatus::NoSocket) };
};
