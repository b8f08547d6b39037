#pragma once
// A stand-in for a network DSP on the preview stream: it listens on a control port, sends its
// version header, reads the client's, names its data port and accepts the data connection there.
// On the data connection it reads channel requests and keep-alives; the test queues the
// messages it sends (Params, Image, NoImage, ChangeNotice or any raw bytes). A newer data
// connection replaces the older one; queued messages wait for its channel request. It runs on its
// own thread.

#include <atomic>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>

#include "showfile/LChannelParams.h"
#include "tests/net/FakeDspStream.h"

struct FakeChannelRequest {
  int version { -1 };
  int oldest { -1 };
  std::uint32_t mask { 0 };
  std::vector<std::int32_t> values;
  int trailer { -1 };
};

class FakeDspPreviewPeer {
public:
  ~FakeDspPreviewPeer()
  {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }
  // controlPort 0: one of the system's choice. Several DSPs on different loopback addresses can
  // share one port, as real DSPs share 8208.
  bool Open(std::uint32_t address = kLoopback, int controlPort = 0)
  {
    if (!m_control.Open(address, controlPort) || !m_data.Open(address, 0))
      return false;
    m_thread = std::thread([this] { Serve(); });
    return true;
  }
  int Port() const { return m_control.Port(); }

  void SetVersion(int version, int oldest)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = version;
    m_oldest = oldest;
  }
  // Queues bytes for the current data connection.
  void Send(const std::vector<unsigned char>& bytes)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.push_back(bytes);
  }
  // Closes the current data connection.
  void Drop() { m_dropRequested = true; }

  int Handshakes() const { return m_handshakes.load(); }
  int KeepAlives() const { return m_keepAlives.load(); }
  std::vector<FakeChannelRequest> Requests()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  // All queued messages have gone out.
  bool Sent()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out.empty();
  }

  static std::vector<unsigned char> ChangeNotice() { return FakeWriter().Count(11).Bytes(); }
  static std::vector<unsigned char> Params(int ch, int subCh, const LChannelParams& params)
  {
    FakeWriter w;
    w.Count(20).Count(ch).Count(subCh);
    params.Write(w.Archive(), false);
    return w.Bytes();
  }
  // Announces the number of words unless a test names another count.
  static constexpr int kCountOfWords = INT_MIN;
  static std::vector<unsigned char> Image(int channel, std::int32_t a, std::int32_t b,
                                          const std::vector<std::uint32_t>& words, int declaredCount = kCountOfWords)
  {
    FakeWriter w;
    w.Count(21).Count(channel).Int32(a).Int32(b).Count(declaredCount == kCountOfWords ? int(words.size()) : declaredCount);
    for (std::uint32_t word : words)
      w.Int32(std::int32_t(word));
    return w.Bytes();
  }
  static std::vector<unsigned char> NoImage(int channel, std::int32_t a, std::int32_t b)
  {
    return FakeWriter().Count(22).Count(channel).Int32(a).Int32(b).Bytes();
  }

private:
  void Serve()
  {
    while (!m_stop.load()) {
      const winsock::SOCKET control = m_control.Accept();
      if (control != winsock::INVALID_SOCKET)
        Handshake(control);
      const winsock::SOCKET data = m_data.Accept();
      if (data != winsock::INVALID_SOCKET) {
        m_stream = std::make_unique<FakeStream>(data);
        m_ready = false;
      }
      if (m_dropRequested.exchange(false) && m_stream)
        m_stream.reset();
      if (m_stream) {
        m_stream->Poll();
        while (m_stream->Buffered() > 0 && ReadMessage())
          ;
        if (m_ready)
          SendQueued();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Handshake(winsock::SOCKET socket)
  {
    FakeStream stream(socket);
    int version = 0, oldest = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      version = m_version;
      oldest = m_oldest;
    }
    int clientVersion = 0, clientOldest = 0;
    if (!stream.Send(FakeWriter().Version(version, oldest).Bytes()) || !stream.ReadCount(&clientVersion) ||
        !stream.ReadCount(&clientOldest))
      return;
    ++m_handshakes;
    stream.Send(FakeWriter().Count(m_data.Port()).Bytes());
  }

  void SendQueued()
  {
    for (;;) {
      std::vector<unsigned char> bytes;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_out.empty())
          return;
        bytes = m_out.front();
      }
      const bool sent = m_stream->Send(bytes);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_out.pop_front();
      if (!sent)
        return;
    }
  }

  bool ReadMessage()
  {
    int command = -1;
    if (!m_stream->ReadCount(&command))
      return false;
    if (command == 0) {
      ++m_keepAlives;
      return true;
    }
    FakeChannelRequest r;
    std::int32_t mask = 0;
    if (command != 10 || !m_stream->ReadCount(&r.version) || !m_stream->ReadCount(&r.oldest) || !m_stream->ReadInt32(&mask))
      return false;
    r.mask = std::uint32_t(mask);
    for (int bit = 0; bit < 32; ++bit) {
      std::int32_t v = 0;
      if ((r.mask >> bit) & 1) {
        if (!m_stream->ReadInt32(&v))
          return false;
        r.values.push_back(v);
      }
    }
    if (!m_stream->ReadCount(&r.trailer))
      return false;
    m_ready = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(r);
    return true;
  }

  FakeListener m_control;
  FakeListener m_data;
  std::thread m_thread;
  std::atomic<bool> m_stop { false };
  std::atomic<bool> m_dropRequested { false };
  std::atomic<int> m_handshakes { 0 };
  std::atomic<int> m_keepAlives { 0 };
  // Used by the serving thread only. Messages go out once the current data connection has
  // sent its channel request, so none is lost to a connection the client is leaving.
  std::unique_ptr<FakeStream> m_stream;
  bool m_ready { false };

  // Guards the settings, the queue and the request log.
  std::mutex m_mutex;
  int m_version { 0 };
  int m_oldest { 0 };
  std::deque<std::vector<unsigned char>> m_out;
  std::vector<FakeChannelRequest> m_requests;
};
