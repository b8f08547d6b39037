/*
 * Plays a peer from memory: the constructor joins the runs into one byte array and notes where
 * each ends, Send moves the release mark to the next run end, and Receive copies out bytes between
 * the read position and that mark. With nothing left to read, the result depends on whether runs
 * are still held back: 0 if so, Shutdown if not. Binding, listening, accepting, connecting and
 * datagram calls fail with NotSupported. After Close, sends and receives fail as not connected.
 */
#include "tests/fuzz/FuzzMemorySocket.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kPeerAddress = 0x7F000001;
constexpr int kPeerPort = 8204;
} // namespace

// A piece size below 1 is raised to 1; with 0, Receive could never advance.
FuzzMemorySocket::FuzzMemorySocket(const std::vector<Bytes>& runs, bool answers, int pieceBytes)
  : m_pieceBytes(std::max(pieceBytes, 1))
{
  for (const Bytes& run : runs) {
    m_bytes.insert(m_bytes.end(), run.begin(), run.end());
    m_runEnds.push_back(m_bytes.size());
  }
  if (!answers) {
    m_runsReleased = m_runEnds.size();
    m_released = m_bytes.size();
  }
}

LSocket FuzzMemorySocket::Make(const std::vector<Bytes>& runs, bool answers, int pieceBytes)
{
  AMem<LiSocketBase> object;
  object.New<FuzzMemorySocket>(runs, answers, pieceBytes);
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
  return m_open ? int(std::min<std::size_t>(m_released - m_at, std::size_t(m_pieceBytes))) : 0;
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
  const std::size_t left = m_released - m_at;
  // An empty last run, once released, also ends here with Shutdown, while an empty earlier run
  // gives 0.
  if (left == 0) {
    if (m_runsReleased < m_runEnds.size())
      return 0; // the peer has not answered yet: the wait times out
    SetStatus(LSocketStatus::Shutdown);
    return -1;
  }
  // With 10 bytes left, a maximum of 4 and pieces of 3, this hands out 3; the minimum asked for is
  // ignored.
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
  // Runs of 3 and 5 bytes have ends 3 and 8: the first non-empty send releases up to 3, the second
  // up to 8, later ones nothing.
  if (length > 0 && m_runsReleased < m_runEnds.size())
    m_released = m_runEnds[m_runsReleased++];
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
