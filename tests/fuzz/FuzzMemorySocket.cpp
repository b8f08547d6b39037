#include "tests/fuzz/FuzzMemorySocket.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kPeerAddress = 0x7F000001;
constexpr int kPeerPort = 8204;
} // namespace

FuzzMemorySocket::FuzzMemorySocket(const std::uint8_t* data, std::size_t size, int pieceBytes)
  : m_bytes(data, data + size), m_pieceBytes(std::max(pieceBytes, 1))
{
}

LSocket FuzzMemorySocket::Make(const std::uint8_t* data, std::size_t size, int pieceBytes)
{
  AMem<LiSocketBase> object;
  object.New<FuzzMemorySocket>(data, size, pieceBytes);
  LSocket socket;
  socket.Adopt(object);
  return socket;
}

bool FuzzMemorySocket::Refuse()
{
  SetStatus(LSocketStatus::NotSupported);
  return false;
}

bool FuzzMemorySocket::GetLocalAddress(std::uint32_t* address, int* port)
{
  *address = kPeerAddress;
  *port = 0;
  return true;
}

bool FuzzMemorySocket::GetPeerAddress(std::uint32_t* address, int* port)
{
  *address = kPeerAddress;
  *port = kPeerPort;
  return true;
}

bool FuzzMemorySocket::Bind(std::uint32_t, int) { return Refuse(); }
bool FuzzMemorySocket::Listen(int) { return Refuse(); }
bool FuzzMemorySocket::Accept(AMem<LiSocketBase>*, std::int32_t) { return Refuse(); }
bool FuzzMemorySocket::Connect(std::uint32_t, int, std::int32_t) { return Refuse(); }
bool FuzzMemorySocket::WaitConnected(std::int32_t) { return m_open; }
bool FuzzMemorySocket::Poll() { return m_open; }

int FuzzMemorySocket::PeekAvailable()
{
  return m_open ? int(std::min<std::size_t>(m_bytes.size() - m_at, std::size_t(m_pieceBytes))) : 0;
}

bool FuzzMemorySocket::GetReadWaitHandle(winsock::SOCKET* handle)
{
  *handle = winsock::INVALID_SOCKET;
  return true;
}

bool FuzzMemorySocket::GetWriteWaitHandle(winsock::SOCKET* handle)
{
  *handle = winsock::INVALID_SOCKET;
  return true;
}

int FuzzMemorySocket::Receive(void* buffer, int, int maximum, std::int32_t, int)
{
  if (!m_open) {
    SetStatus(LSocketStatus::NotConnected);
    return -1;
  }
  const std::size_t left = m_bytes.size() - m_at;
  if (left == 0) {
    SetStatus(LSocketStatus::Shutdown);
    return -1;
  }
  const std::size_t n = std::min({ left, std::size_t(std::max(maximum, 0)), std::size_t(m_pieceBytes) });
  if (n > 0)
    std::memcpy(buffer, m_bytes.data() + m_at, n);
  m_at += n;
  return int(n);
}

int FuzzMemorySocket::ReceiveFrom(void*, int, int, std::int32_t, int, std::uint32_t*, int*)
{
  Refuse();
  return -1;
}

int FuzzMemorySocket::Send(const void*, int length, std::int32_t, int)
{
  if (!m_open) {
    SetStatus(LSocketStatus::NotConnected);
    return -1;
  }
  return std::max(length, 0);
}

int FuzzMemorySocket::SendTo(const void*, int, std::int32_t, int, std::uint32_t, int)
{
  Refuse();
  return -1;
}

bool FuzzMemorySocket::Flush() { return m_open; }
bool FuzzMemorySocket::RequestPushFlush() { return m_open; }
bool FuzzMemorySocket::FlushNoPush() { return m_open; }
bool FuzzMemorySocket::RequestFlush() { return m_open; }
bool FuzzMemorySocket::ShutdownReceive(bool) { return true; }
bool FuzzMemorySocket::ShutdownSend() { return true; }

bool FuzzMemorySocket::Close()
{
  m_open = false;
  return true;
}

bool FuzzMemorySocket::CloseGraceful(std::int32_t) { return Close(); }
