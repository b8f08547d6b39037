/*
 * Opens a command connection to a DSP and runs requests over it, one at a time. Connect does the
 * handshake on the command port, then moves the archive to a second socket on the port the DSP
 * names. Each request takes the same path: BeginRequest, its arguments, ReadReply, the remaining
 * reply fields in wire order, CheckError. The DSP's own errors arrive in the returned CError,
 * while transport failures are held by the archive and abort the connection.
 */
#include "net/LDspDllConnectionToServer.h"

#include <climits>

#include "net/modules/lsockwin/LSocket.h"

namespace {

constexpr int kMaxPort = 65535;

} // namespace

LDspDllConnectionToServer::~LDspDllConnectionToServer() { Abort(); }

AMem<LDspDllConnectionToServer> LDspDllConnectionToServer::Open(std::uint32_t address, const AMem<char>& buffer, int port)
{
  AMem<LDspDllConnectionToServer> connection;
  if (!connection.New())
    return connection;
  connection->Connect(address, buffer, port);
  return connection;
}

bool LDspDllConnectionToServer::Connect(std::uint32_t address, const AMem<char>& buffer, int port)
{
  if (!Prepare(buffer))
    return false;
  // Stored before any connection attempt, so the client still knows where to reconnect when this
  // one fails.
  m_address = address;
  LSocket control;
  if (address == 0 || !control.Create(kSocketProtocolTcp, 0) || !control.Connect(address, port, kConnectTimeoutTicks)) {
    m_archive.Error().SetError("Cannot connect to DSP!");
    return false;
  }
  std::uint32_t peer = 0;
  int peerPort = 0;
  if (!control.GetPeerAddress(&peer, &peerPort)) {
    m_archive.Error().SetError("Connection failed!");
    return false;
  }
  // From here on the address is the one the socket reports for its peer; the call connection uses
  // it, and the client compares it when it looks for a DSP.
  m_address = peer;
  m_archive.AttachSocket(control);
  m_connected = 1;
  // From here a failed handshake aborts: the control connection is let go at once and the
  // connection counts as broken (the error recorded first stays the reason).
  if (!m_archive.ReadVersion(kClientVersion, kClientOldest)) {
    Abort();
    return false;
  }
  m_archive.WriteVersion(kClientVersion, kClientOldest);
  // The header must leave the write buffer before the next read, since the DSP answers it with the
  // call port.
  m_archive.FlushNow();
  const int callPort = m_archive.ReadCount();
  if (m_archive.IsError()) {
    Abort();
    return false;
  }
  LSocket call;
  // The port comes from the network, so a value such as 0 or 70000 is refused before a socket is
  // made.
  if (callPort <= 0 || callPort > kMaxPort || !call.Create(kSocketProtocolTcp, 0) ||
      !call.Connect(m_address, callPort, kConnectTimeoutTicks)) {
    m_archive.Error().SetError("Cannot connect to DSP! (2)");
    Abort();
    return false;
  }
  // Bytes the DSP sent ahead on the control connection belong to no request.
  m_archive.DiscardReadBuffer();
  m_archive.AttachSocket(call);
  m_archive.SetTimeout(kArchiveTimeoutTicks);
  return true;
}

void LDspDllConnectionToServer::BeginRequest(DspDllRequest request, std::int32_t callTimeout)
{
  m_archive.DiscardBuffers();
  m_archive.WriteCount(int(request));
  m_archive.WriteCount(callTimeout);
}

CError LDspDllConnectionToServer::ReadReply(std::int32_t callTimeout)
{
  m_archive.FlushNow();
  // The DSP may use the whole call time-out before it answers, so the wait is longer by 1000
  // ticks: 1000 gives 2000. A time-out near INT_MAX is capped instead of overflowing, and a
  // negative one such as -5000 gives -4000, which is raised to 1000.
  const std::int32_t replyWait = callTimeout > INT_MAX - kArchiveTimeoutTicks ? INT_MAX : callTimeout + kArchiveTimeoutTicks;
  m_archive.SetTimeout(replyWait < kArchiveTimeoutTicks ? kArchiveTimeoutTicks : replyWait);
  CError result;
  result.Read(m_archive);
  // The long wait is for the error record only; the fields after it get the normal time-out.
  m_archive.SetTimeout(kArchiveTimeoutTicks);
  if (m_archive.IsError()) {
    result.Assign(m_archive.Error());
    Abort();
  }
  return result;
}

bool LDspDllConnectionToServer::CheckError(CError& result)
{
  // An error already in the result is kept: either the DSP reported it, or ReadReply put it there
  // and has aborted the connection.
  if (result.IsError())
    return true;
  if (m_archive.IsError()) {
    result.Assign(m_archive.Error());
    Abort();
    return true;
  }
  return false;
}

CError LDspDllConnectionToServer::SendCommand(const XAString<char>& text, std::int32_t callTimeout)
{
  BeginRequest(DspDllRequest::CommandLine, callTimeout);
  m_archive.WriteString(text);
  CError result = ReadReply(callTimeout);
  CheckError(result);
  return result;
}

CError LDspDllConnectionToServer::QueryTime(std::int32_t* time, std::int32_t callTimeout)
{
  BeginRequest(DspDllRequest::QueryTime, callTimeout);
  CError result = ReadReply(callTimeout);
  // Read before the check, so that a failure of this read counts as a failure of the request.
  const std::int32_t value = m_archive.ReadInt32();
  const bool failed = CheckError(result);
  if (time)
    *time = failed ? 0 : value;
  return result;
}

CError LDspDllConnectionToServer::CallFunction(const XAString<char>& name, std::int32_t a, std::int32_t b, std::int32_t c,
                                               std::int32_t d, std::int32_t* result, double* value, XAString<char>* text,
                                               std::int32_t callTimeout)
{
  // The text pointer picks the request number, the marker and the extra reply string; the three
  // must agree, or both sides lose their place in the stream.
  BeginRequest(text ? DspDllRequest::CallFunctionText : DspDllRequest::CallFunction, callTimeout);
  if (text)
    m_archive.WriteCount(kTextCallMarker);
  m_archive.WriteString(name);
  m_archive.WriteCount(a);
  m_archive.WriteCount(b);
  m_archive.WriteCount(c);
  m_archive.WriteCount(d);
  CError reply = ReadReply(callTimeout);
  const std::int32_t r = m_archive.ReadInt32();
  const double v = m_archive.ReadDouble();
  XAString<char> t;
  if (text)
    m_archive.ReadString(t);
  // The fields wait in locals until the whole reply is in. If the integer arrives but the double
  // does not, the caller gets 0, 0.0 and an empty text, not half a result.
  const bool failed = CheckError(reply);
  if (result)
    *result = failed ? 0 : r;
  if (value)
    *value = failed ? 0.0 : v;
  if (text)
    *text = failed ? XAString<char>() : t;
  return reply;
}
