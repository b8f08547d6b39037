#pragma once
// LDspDllClient: the command connection to the selected DSP, a pool of up to 10 idle connections
// to DSPs selected before (oldest first), and one retry of a request on a fresh connection when
// the connection broke.
//
// Every operation holds the client's own lock for its whole duration, network waits included;
// the owning LOBDspDll takes its lock first. All connections share the client's one buffer
// block, which only the current connection uses.

#include <cstdint>

#include "net/LDspDllBase.h"
#include "net/LDspDllConnectionToServer.h"
#include "system/defines/GNodeList.h"
#include "system/modules/CError.h"
#include "system/modules/LMutex.h"

class LDspDllClient : public LDspDllBase {
public:
  static constexpr int kMaxPooled = 10;
  static constexpr std::int32_t kDefaultCallTimeoutTicks = 1000;

  LDspDllClient() = default;
  // Drops the pool, the current connection and the buffer; connections no one else holds close.
  virtual ~LDspDllClient();
  LDspDllClient(const LDspDllClient&) = delete;
  LDspDllClient& operator=(const LDspDllClient&) = delete;

  // The command port of the DSPs (8204); tests move it before the first SelectDsp.
  void SetPort(int port) { m_port = port; }

  // Makes the DSP at address the current one, from the pool or by a new connection; a healthy
  // current connection left behind goes to the pool.
  CError SelectDsp(std::uint32_t address, std::int32_t callTimeout);
  // One request each, retried once on a new connection when the connection broke. Texts are in
  // the DSP character set. Outputs are written only when a request was made.
  CError SendCommand(const XAString<char>& text);
  // The time is -1 before anything else.
  CError QueryTime(std::int32_t* time);
  CError CallFunction(const XAString<char>& name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                      std::int32_t* result, double* value, XAString<char>* text);

  // For tests and diagnostics; call under no other client operation.
  int PoolCount() const { return m_pool.Count(); }
  const AMem<LDspDllConnectionToServer>& Current() const { return m_current; }
  std::int32_t CallTimeout() const { return m_callTimeout; }

private:
  enum class Kind { Command, Time, Function };
  CError Request(Kind kind, const XAString<char>& text, const std::int32_t* args, std::int32_t* time, std::int32_t* result,
                 double* value, XAString<char>* outText);
  bool AllocBuffer();

  LMutex m_lock { nullptr };
  AMem<char> m_buffer;
  CError m_error;
  std::int32_t m_retriesLeft { 0 };
  AMem<LDspDllConnectionToServer> m_current;
  std::int32_t m_callTimeout { kDefaultCallTimeoutTicks };
  GNodeList<LDspDllConnectionToServer> m_pool;
  int m_port { LDspDllConnectionToServer::kCommandPort };
};
