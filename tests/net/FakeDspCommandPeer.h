#pragma once
// A stand-in for a network DSP on the command protocol: it listens on a control port, sends its
// version header, reads the client's, names its call port, accepts the call connection there and
// answers every request with an error record and the reply fields. A test sets the answers and
// can make the DSP drop a connection instead of answering, stay silent, send an incompatible
// version, name a call port where nothing listens or stall the handshake, and counts bytes that
// reach a control connection after its handshake. A responder may answer each request by its
// content instead of the one set answer, and the log keeps every request in order. It runs on
// its own thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "tests/net/FakeDspStream.h"

struct FakeCommandRequest {
  int kind { 0 };
  int timeout { 0 };
  int marker { 0 }; // request 13 only
  std::string text; // command line or function name, as sent (DSP character set)
  int args[4] { 0, 0, 0, 0 };
};

class FakeDspCommandPeer {
public:
  struct Answer {
    int state { 0 };
    int code { 0 };
    std::string message;
    std::int32_t time { 0 };
    std::int32_t result { 0 };
    double value { 0.0 };
    std::string text;
  };

  ~FakeDspCommandPeer()
  {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }
  // Listens on address:controlPort (0: a port of the system's choice) and starts serving.
  bool Open(std::uint32_t address = kLoopback, int controlPort = 0)
  {
    if (!m_control.Open(address, controlPort) || !m_call.Open(address, 0))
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
  void SetCallPort(int port)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callPortOverride = port;
  }
  void SetAnswer(const Answer& answer)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
  }
  // Answers each request by its content (on the serving thread, without the peer's lock, so it
  // may use the peer); an empty function goes back to the set answer.
  using Responder = std::function<Answer(const FakeCommandRequest&)>;
  void SetResponder(Responder responder)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
  }
  // The next n requests close their connection instead of an answer.
  void DropNext(int n)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drop = n;
  }
  // The next n requests get no answer.
  void SilenceNext(int n)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silence = n;
  }

  // The next n handshakes stop after the client's version header: the DSP never names its call
  // port and keeps the control connection open.
  void StallNext(int n)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stall = n;
  }

  int Handshakes() const { return m_handshakes.load(); }
  // Bytes that arrived on control connections after their handshake had ended (a client that
  // wrote a request onto one).
  int StrayControlBytes() const { return m_strayControlBytes.load(); }
  // Call connections the client closed.
  int ClosedByClient() const { return m_closedByClient.load(); }
  std::vector<FakeCommandRequest> Requests()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  void ClearRequests()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
  }

private:
  void Serve()
  {
    while (!m_stop.load()) {
      const winsock::SOCKET control = m_control.Accept();
      if (control != winsock::INVALID_SOCKET)
        Handshake(control);
      for (auto it = m_controls.begin(); it != m_controls.end();) {
        FakeStream& stream = **it;
        stream.Poll();
        m_strayControlBytes += int(stream.TakeAll());
        if (stream.PeerClosed())
          it = m_controls.erase(it);
        else
          ++it;
      }
      const winsock::SOCKET call = m_call.Accept();
      if (call != winsock::INVALID_SOCKET)
        m_streams.push_back(std::make_unique<FakeStream>(call));
      for (auto it = m_streams.begin(); it != m_streams.end();) {
        FakeStream& stream = **it;
        stream.Poll();
        if (stream.Buffered() > 0 && !ServeRequest(stream))
          stream.Close();
        if (stream.PeerClosed() && stream.Buffered() == 0) {
          ++m_closedByClient;
          stream.Close();
        }
        if (!stream.IsOpen())
          it = m_streams.erase(it);
        else
          ++it;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Handshake(winsock::SOCKET socket)
  {
    auto stream = std::make_unique<FakeStream>(socket);
    int version = 0, oldest = 0, port = 0;
    bool stall = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      version = m_version;
      oldest = m_oldest;
      port = m_callPortOverride != 0 ? m_callPortOverride : m_call.Port();
      stall = m_stall > 0;
      if (stall)
        --m_stall;
    }
    if (!stream->Send(FakeWriter().Version(version, oldest).Bytes()))
      return;
    // A client refuses a DSP whose oldest compatible version is above its own (1) and sends no
    // header of its own then.
    if (oldest <= 1) {
      int clientVersion = 0, clientOldest = 0;
      if (!stream->ReadCount(&clientVersion) || !stream->ReadCount(&clientOldest))
        return;
      ++m_handshakes;
      if (!stall && !stream->Send(FakeWriter().Count(port).Bytes()))
        return;
    }
    // The control connection stays open until the client closes it; what arrives on it from now
    // on belongs to no handshake.
    m_controls.push_back(std::move(stream));
  }

  // False when the connection is to be closed.
  bool ServeRequest(FakeStream& stream)
  {
    FakeCommandRequest r;
    if (!stream.ReadCount(&r.kind) || !stream.ReadCount(&r.timeout))
      return false;
    bool ok = true;
    switch (r.kind) {
    case 1:
      ok = stream.ReadString(&r.text);
      break;
    case 4:
      break;
    case 13:
      ok = stream.ReadCount(&r.marker);
      [[fallthrough]];
    case 11:
      ok = ok && stream.ReadString(&r.text);
      for (int& a : r.args)
        ok = ok && stream.ReadCount(&a);
      break;
    default:
      return false;
    }
    if (!ok)
      return false;
    Answer answer;
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(r);
      if (m_drop > 0) {
        --m_drop;
        return false;
      }
      if (m_silence > 0) {
        --m_silence;
        return true;
      }
      answer = m_answer;
      responder = m_responder;
    }
    if (responder)
      answer = responder(r);
    FakeWriter reply;
    reply.Error(answer.state, answer.code, answer.message);
    if (r.kind == 4)
      reply.Int32(answer.time);
    if (r.kind == 11 || r.kind == 13)
      reply.Int32(answer.result).Double(answer.value);
    if (r.kind == 13)
      reply.String(answer.text);
    return stream.Send(reply.Bytes());
  }

  FakeListener m_control;
  FakeListener m_call;
  std::thread m_thread;
  std::atomic<bool> m_stop { false };
  std::atomic<int> m_handshakes { 0 };
  std::atomic<int> m_closedByClient { 0 };
  std::atomic<int> m_strayControlBytes { 0 };
  // Used by the serving thread only.
  std::vector<std::unique_ptr<FakeStream>> m_streams;
  std::vector<std::unique_ptr<FakeStream>> m_controls; // after their handshake

  // Guards the settings and the request log.
  std::mutex m_mutex;
  int m_version { 1 };
  int m_oldest { 0 };
  int m_callPortOverride { 0 };
  Answer m_answer;
  Responder m_responder;
  int m_drop { 0 };
  int m_silence { 0 };
  int m_stall { 0 };
  std::vector<FakeCommandRequest> m_requests;
};
