#pragma once
// LDspDllConnectionToServer: a command connection as the client keeps it, current or in its
// pool of idle connections (a list node). It runs the handshake and the four requests of the
// DSP command protocol:
//
//   handshake on the DSP's port 8204: DSP -> version header (oldest compatible at most 1);
//   client -> version 1, 0; DSP -> count call port. Requests then go over a second connection
//   to the call port, and the first one is closed.
//   request 1  count 1, count time-out, string command              reply: error record
//   request 4  count 4, count time-out                              reply: error record, int32
//   request 11 count 11, count time-out, string name, count a..d    reply: error record, int32,
//                                                                    double
//   request 13 count 13, count time-out, count 1, string name, count a..d
//                                                                    reply: as 11, then string
//
// Used only under the owning LDspDllClient's lock; texts are in the DSP character set here.

#include <cstdint>

#include "net/LDspDllConnection.h"
#include "system/defines/GNodeList.h"
#include "system/defines/XAString.h"
#include "system/modules/CError.h"

enum class DspDllRequest : int {
  CommandLine = 1,
  QueryTime = 4,
  CallFunction = 11,
  CallFunctionText = 13,
};

class LDspDllConnectionToServer : public GNode<LDspDllConnectionToServer>, public LDspDllConnection {
public:
  static constexpr int kCommandPort = 8204;
  static constexpr int kClientVersion = 1;
  static constexpr int kClientOldest = 0;
  static constexpr std::int32_t kConnectTimeoutTicks = 1000;
  // The count request 13 carries before the function name.
  static constexpr int kTextCallMarker = 1;

  LDspDllConnectionToServer() = default;
  ~LDspDllConnectionToServer() override;

  // A new connection after its handshake with the DSP at address (port: the command port, which
  // tests move). Returned also when the handshake failed, with the reason in its archive's
  // error; none only when no memory is left.
  static AMem<LDspDllConnectionToServer> Open(std::uint32_t address, const AMem<char>& buffer, int port = kCommandPort);
  bool Connect(std::uint32_t address, const AMem<char>& buffer, int port = kCommandPort);

  CError SendCommand(const XAString<char>& text, std::int32_t callTimeout);
  // time is 0 after a failure.
  CError QueryTime(std::int32_t* time, std::int32_t callTimeout);
  // Request 13 when text is given, else request 11; the outputs are 0, 0.0 and empty after a
  // failure.
  CError CallFunction(const XAString<char>& name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                      std::int32_t* result, double* value, XAString<char>* text, std::int32_t callTimeout);

private:
  // Starts a request: input left over from an earlier exchange is stale.
  void BeginRequest(DspDllRequest request, std::int32_t callTimeout);
  // Pushes the request out and reads the reply's error record, waiting call time-out + 1000
  // ticks for it; a transport failure replaces the result and aborts the connection.
  CError ReadReply(std::int32_t callTimeout);
  // After the reply fields: true when the result is an error, or becomes the archive's error
  // (the connection is then aborted).
  bool CheckError(CError& result);
};
