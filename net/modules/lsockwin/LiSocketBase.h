#pragma once
// LiSocketBase: the interface of a socket implementation object behind the LSocket handles.
// The system's one implementation is LiSocketVCpp (Winsock). Objects live in reference-counted
// blocks (AMem<LiSocketBase>) shared by the handles; the use count says how many handles opened
// or adopted the object, and only the last of them (or a forced close) closes the system socket.
//
// Every operation runs with SysLock held by the caller (the LSocket handle, a socket set or the
// layer's timer tasks); waits inside release it completely and take it back at the same depth.
// Times are in ticks of 10 ms. Results are true/false or byte counts; the reason of a failure is
// left in the status (LSocketStatus).

#include <cstdint>

#include "net/modules/lsockwin/LSocketStatus.h"
#include "platform/net/WinSock.h"
#include "system/defines/GNodeList.h"
#include "system/defines/amem/AMem.h"

class LiSocketBase : public GNode<LiSocketBase> {
public:
  LiSocketBase() = default;
  ~LiSocketBase() override = default;

  int UseCount() const { return m_useCount; }
  void AddUse() { ++m_useCount; }
  // Lowers the use count, never below 0; returns the new count.
  int DropUse()
  {
    if (m_useCount > 0)
      --m_useCount;
    return m_useCount;
  }
  int GetStatus() const { return m_status; }
  void SetStatus(LSocketStatus status) { m_status = int(status); }

  // Address and port (host order) the socket is bound to; false (Invalid) when not bound.
  virtual bool GetLocalAddress(std::uint32_t* address, int* port) = 0;
  // The peer; false (NotConnected) unless connecting or connected.
  virtual bool GetPeerAddress(std::uint32_t* address, int* port) = 0;
  virtual bool Bind(std::uint32_t address, int port) = 0;
  virtual bool Listen(int backlog) = 0;
  // A new object for the next incoming connection, or null.
  virtual bool Accept(AMem<LiSocketBase>* newObject, std::int32_t timeoutTicks) = 0;
  virtual bool Connect(std::uint32_t address, int port, std::int32_t timeoutTicks) = 0;
  virtual bool WaitConnected(std::int32_t timeoutTicks) = 0;
  virtual bool Poll() = 0;
  // Bytes that a receive could take now (at most one segment and one byte), 0 when none.
  virtual int PeekAvailable() = 0;
  // Note the inverted result: false with the system socket in *handle when the socket can be
  // waited on for reading; true (and an invalid handle) when it cannot, so that the next
  // receive reports why.
  virtual bool GetReadWaitHandle(winsock::SOCKET* handle) = 0;
  virtual bool GetWriteWaitHandle(winsock::SOCKET* handle) = 0;
  virtual int Receive(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags) = 0;
  virtual int ReceiveFrom(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags,
    std::uint32_t* address, int* port) = 0;
  virtual int Send(const void* data, int length, std::int32_t timeoutTicks, int flags) = 0;
  virtual int SendTo(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port) = 0;
  virtual bool Flush() = 0;
  virtual bool RequestPushFlush() = 0;
  virtual bool FlushNoPush() = 0;
  virtual bool RequestFlush() = 0;
  virtual bool ShutdownReceive(bool drain) = 0;
  virtual bool ShutdownSend() = 0;
  virtual bool Close() = 0;
  virtual bool CloseGraceful(std::int32_t timeoutTicks) = 0;

private:
  int m_useCount { 0 };
  int m_status { 0 };
};
