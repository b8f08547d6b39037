/*
 * Carries the archive's raw reads and writes over a socket and turns its failures and time-outs
 * into archive errors. Buffered output is flushed before the socket is closed, replaced or handed
 * on. WaitForInput fills the read buffer through the same raw read as ordinary input, with
 * m_waiting switching it to a single quiet receive.
 */
#include "net/LArchiveSocket.h"

LArchiveSocket::~LArchiveSocket()
{
  // Flushed here because m_socket is destroyed before the base class's destructor runs.
  if (HasWriteBuffer())
    Flush();
}

void LArchiveSocket::SetSocketError() { Error().SetError(m_socket.GetStatusText()); }

int LArchiveSocket::UnbufferedReadRaw(void* destination, int min, int max)
{
  char* out = static_cast<char*>(destination);
  if (m_waiting) {
    const int n = m_socket.Receive(out, 1, max, m_waitTimeout, m_receiveFlags);
    if (n < 0) {
      SetSocketError();
      return 0;
    }
    return n;
  }
  int got = 0;
  for (;;) {
    // Each call waits the whole time-out for at least one byte, so only silence ends the read.
    const int n = m_socket.Receive(out + got, min > 0 ? 1 : 0, max - got, m_timeout, m_receiveFlags);
    if (n < 0) {
      SetSocketError();
      return got;
    }
    if (n == 0) {
      if (got < min)
        Error().SetError("UnbufferedReadRaw: Timeout!");
      return got;
    }
    got += n;
    // With min 10 and max 100, a receive of 4 bytes asks again for up to 96, and 8 more end the
    // read with 12.
    if (got >= min)
      return got;
  }
}

int LArchiveSocket::UnbufferedWriteRaw(const void* source, int length)
{
  const char* in = static_cast<const char*>(source);
  int sent = 0;
  while (length > 0) {
    const int n = m_socket.Send(in, length, m_timeout, m_sendFlags);
    if (n < 0) {
      SetSocketError();
      break;
    }
    in += n;
    length -= n;
    if (n == 0) {
      Error().SetError("UnbufferedWriteRaw: Timeout!");
      break;
    }
    sent += n;
  }
  return sent;
}

bool LArchiveSocket::Close(bool force)
{
  if (HasWriteBuffer())
    FlushNow();
  m_socket.Close(force);
  return Error().State() == ErrorState::None || Error().State() == ErrorState::Information;
}

bool LArchiveSocket::AttachSocket(const LSocket& socket)
{
  if (HasWriteBuffer())
    Flush();
  return m_socket.Assign(socket);
}

LSocket LArchiveSocket::DetachSocket()
{
  if (HasWriteBuffer())
    Flush();
  // The copy shares the connection and must exist before Close, which would otherwise end it.
  LSocket copy(m_socket);
  m_socket.Close(false);
  return copy;
}

void LArchiveSocket::FlushNow()
{
  Flush();
  m_socket.Flush();
}

void LArchiveSocket::FlushDeferred()
{
  Flush();
  m_socket.RequestFlush();
}

bool LArchiveSocket::WaitForInput(std::int32_t timeoutTicks)
{
  if (ReadBufferedCount() > 0)
    return true;
  if (!HasReadBuffer())
    return false;
  m_waiting = true;
  m_waitTimeout = timeoutTicks;
  const int available = FillReadBuffer(1);
  // Reset at once, or later reads would use the wrong time-out and pass over silence without an
  // error.
  m_waiting = false;
  return available > 0;
}
