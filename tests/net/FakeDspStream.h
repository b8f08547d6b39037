#pragma once
// The TCP side of the fake DSPs of the command protocol and the preview stream. A fake DSP is a
// device outside the process: it talks through the Winsock layer directly (non-blocking, polled
// in real time with short pauses), never through the system's socket layer, so it takes no
// SysLock and never sleeps on the process clock that a test may be stepping. Every wait is
// bounded by kNetTestBoundMs of real time.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/WinSock.h"
#include "system/archive/LArchiveXString.h"
#include "tests/net/NetTestSupport.h"

// Bytes in the archive encoding, for messages of the fake DSPs.
class FakeWriter {
public:
  FakeWriter() { m_archive.OpenWrite(1024); }
  LArchiveBase& Archive() { return m_archive; }
  FakeWriter& Count(int v) { return m_archive.WriteCount(v), *this; }
  FakeWriter& Int32(std::int32_t v) { return m_archive.WriteInt32(v), *this; }
  FakeWriter& Double(double v) { return m_archive.WriteDouble(v), *this; }
  FakeWriter& String(const std::string& s) { return m_archive.WriteBlob(s.data(), int(s.size())), *this; }
  FakeWriter& Version(int version, int oldest) { return m_archive.WriteVersion(version, oldest), *this; }
  // An error record: count state; unless 0, count code and string message.
  FakeWriter& Error(int state, int code, const std::string& message)
  {
    Count(state);
    if (state != 0)
      Count(code).String(message);
    return *this;
  }
  std::vector<unsigned char> Bytes()
  {
    const XAString<char> s = m_archive.GetString();
    return std::vector<unsigned char>(s.CStr(), s.CStr() + s.Length());
  }

private:
  LArchiveXString<XAString<char>> m_archive;
};

// One accepted connection of a fake DSP with the bytes received and not yet parsed.
class FakeStream {
public:
  explicit FakeStream(winsock::SOCKET s = winsock::INVALID_SOCKET) : m_socket(s) {}
  ~FakeStream() { Close(); }
  FakeStream(const FakeStream&) = delete;
  FakeStream& operator=(const FakeStream&) = delete;

  bool IsOpen() const { return m_socket != winsock::INVALID_SOCKET; }
  bool PeerClosed() const { return m_peerClosed; }
  void Close()
  {
    if (IsOpen())
      winsock::closesocket(m_socket);
    m_socket = winsock::INVALID_SOCKET;
  }

  // Takes what has arrived, without waiting.
  void Poll()
  {
    if (!IsOpen() || m_peerClosed)
      return;
    char buffer[4096];
    for (;;) {
      const int n = winsock::recv(m_socket, buffer, int(sizeof buffer), 0);
      if (n > 0) {
        m_in.insert(m_in.end(), buffer, buffer + n);
        continue;
      }
      if (n == 0 || winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK)
        m_peerClosed = true;
      return;
    }
  }
  std::size_t Buffered() const { return m_in.size() - m_read; }
  // Drops the unparsed bytes; returns how many there were.
  std::size_t TakeAll()
  {
    const std::size_t n = Buffered();
    m_in.clear();
    m_read = 0;
    return n;
  }
  // True once n unparsed bytes are there; false when the peer closed or the bound passed.
  bool Need(std::size_t n)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetTestBoundMs);
    for (;;) {
      Poll();
      if (Buffered() >= n)
        return true;
      if (m_peerClosed || !IsOpen() || std::chrono::steady_clock::now() >= end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bool ReadBytes(unsigned char* out, std::size_t n)
  {
    if (!Need(n))
      return false;
    std::memcpy(out, m_in.data() + m_read, n);
    m_read += n;
    return true;
  }
  bool ReadCount(int* value)
  {
    unsigned char b[4];
    if (!ReadBytes(b, 1))
      return false;
    if (b[0] < 254) {
      *value = b[0];
      return true;
    }
    if (b[0] == 254) {
      if (!ReadBytes(b, 2))
        return false;
      *value = (b[0] << 8) | b[1];
      return true;
    }
    std::int32_t v = 0;
    if (!ReadInt32(&v))
      return false;
    *value = v;
    return true;
  }
  bool ReadInt32(std::int32_t* value)
  {
    unsigned char b[4];
    if (!ReadBytes(b, 4))
      return false;
    *value = std::int32_t((std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3]);
    return true;
  }
  bool ReadString(std::string* text)
  {
    int n = 0;
    if (!ReadCount(&n) || n < 0 || n > 65536)
      return false;
    std::vector<unsigned char> bytes(std::size_t(n) + 1);
    if (!ReadBytes(bytes.data(), std::size_t(n)))
      return false;
    text->assign(reinterpret_cast<const char*>(bytes.data()), std::size_t(n));
    return true;
  }
  // Sends everything (false when the connection refuses it within the bound).
  bool Send(const std::vector<unsigned char>& bytes)
  {
    std::size_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetTestBoundMs);
    while (sent < bytes.size() && IsOpen()) {
      const int n = winsock::send(m_socket, reinterpret_cast<const char*>(bytes.data()) + sent, int(bytes.size() - sent), 0);
      if (n > 0) {
        sent += std::size_t(n);
        continue;
      }
      if (winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK || std::chrono::steady_clock::now() >= end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sent == bytes.size();
  }

private:
  winsock::SOCKET m_socket;
  std::vector<unsigned char> m_in;
  std::size_t m_read { 0 };
  bool m_peerClosed { false };
};

// A non-blocking listening socket of a fake DSP.
class FakeListener {
public:
  ~FakeListener() { Close(); }
  // Listens on address:port (port 0: one of the system's choice).
  bool Open(std::uint32_t address, int port)
  {
    static const bool started = [] {
      winsock::WSADATA data {};
      return winsock::WSAStartup(0x0202, &data) == 0;
    }();
    if (!started)
      return false;
    m_socket = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, winsock::IPPROTO_TCP);
    if (m_socket == winsock::INVALID_SOCKET)
      return false;
    winsock::u_long on = 1;
    winsock::ioctlsocket(m_socket, winsock::FIONBIO, &on);
    winsock::sockaddr_in a {};
    a.sin_family = winsock::AF_INET;
    a.sin_port = winsock::htons(std::uint16_t(port));
    a.sin_addr.S_addr = winsock::htonl(address);
    if (winsock::bind(m_socket, reinterpret_cast<winsock::sockaddr*>(&a), int(sizeof a)) != 0 ||
        winsock::listen(m_socket, 16) != 0)
      return false;
    int length = int(sizeof a);
    if (winsock::getsockname(m_socket, reinterpret_cast<winsock::sockaddr*>(&a), &length) != 0)
      return false;
    m_port = winsock::ntohs(a.sin_port);
    return true;
  }
  int Port() const { return m_port; }
  // The next pending connection (non-blocking), or an invalid socket.
  winsock::SOCKET Accept()
  {
    if (m_socket == winsock::INVALID_SOCKET)
      return winsock::INVALID_SOCKET;
    const winsock::SOCKET s = winsock::accept(m_socket, nullptr, nullptr);
    if (s != winsock::INVALID_SOCKET) {
      winsock::u_long on = 1;
      winsock::ioctlsocket(s, winsock::FIONBIO, &on);
    }
    return s;
  }
  void Close()
  {
    if (m_socket != winsock::INVALID_SOCKET)
      winsock::closesocket(m_socket);
    m_socket = winsock::INVALID_SOCKET;
  }

private:
  winsock::SOCKET m_socket { winsock::INVALID_SOCKET };
  int m_port { 0 };
};
