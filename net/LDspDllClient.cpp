/*
 * Sends requests to the selected DSP over the current connection and keeps healthy connections to
 * other DSPs for reuse. SelectDsp has to come first: it sets the current connection and the
 * time-out that later requests use. The three public requests only pack their arguments for
 * Request, which holds the retry loop. m_error collects the outcome of the running operation, and
 * callers get a copy of it.
 */
#include "net/LDspDllClient.h"

#include "system/modules/LMutexLock.h"

LDspDllClient::~LDspDllClient()
{
  // Connections go before the buffer block they share, and the lock goes last.
  m_pool.RemoveAll();
  m_current.Clear();
  m_buffer.Clear();
  m_error.Clear();
  m_lock.CloseAndDestroy();
}

bool LDspDllClient::AllocBuffer()
{
  return m_buffer || m_buffer.AllocRaw(LDspDllConnection::kBlockBytes) != nullptr;
}

CError LDspDllClient::SelectDsp(std::uint32_t address, std::int32_t callTimeout)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  m_error.Clear();
  m_callTimeout = callTimeout;
  AllocBuffer(); // without it each connection makes its own
  if (!(m_current && m_current->Address() == address && m_current->IsHealthy())) {
    AMem<LDspDllConnectionToServer> next;
    // The search begins at the connection pooled last. A match leaves the pool before it becomes
    // current, so it is never in both places.
    for (AMem<LDspDllConnectionToServer> node = m_pool.Last(); node; GNodeList<LDspDllConnectionToServer>::StepBack(node)) {
      if (node->Address() == address) {
        m_pool.Remove(node);
        next = node;
        break;
      }
    }
    if (!next) {
      // A failed handshake still yields a connection; it becomes current below and its error is
      // what the caller gets.
      next = LDspDllConnectionToServer::Open(address, m_buffer, m_port);
      if (!next)
        m_error.SetOutOfMemory();
    }
    // A broken connection is not pooled but released by the assignment below. The match was taken
    // out first, so with a full pool a switch to a pooled DSP evicts nothing: 10 - 1 + 1 = 10. A
    // switch to a new DSP makes 11 and drops the oldest.
    if (m_current && m_current->IsHealthy()) {
      m_pool.PushBack(m_current);
      while (m_pool.Count() > kMaxPooled)
        m_pool.PopFront();
    }
    m_current = next;
  }
  if (!m_current)
    m_error.SetError("SYSTEM: no current connection!");
  else if (!m_current->IsHealthy())
    m_error.Merge(m_current->Error());
  return m_error;
}

CError LDspDllClient::Request(Kind kind, const XAString<char>& text, const std::int32_t* args, std::int32_t* time,
                              std::int32_t* result, double* value, XAString<char>* outText)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  m_error.Clear();
  // One retry means at most one reconnection. If the first pass breaks, the count goes from 1 to 0
  // and a fresh connection is opened; if that one breaks too, the loop ends with its error.
  m_retriesLeft = 1;
  if (!m_current) {
    m_error.SetError("No current connection");
    return m_error;
  }
  for (;;) {
    CError reply;
    if (!m_current->IsHealthy()) {
      // A connection whose handshake failed (it may still hold the control socket) or that broke
      // before is never used again: nothing is written onto it, and the request goes at once on
      // a fresh connection, as after a transport failure.
      m_current->Abort();
      m_error.Assign(m_current->Error());
      // The outputs of a failed request.
      if (time)
        *time = 0;
      if (result)
        *result = 0;
      if (value)
        *value = 0.0;
      if (outText)
        outText->Clear();
    } else {
      switch (kind) {
      case Kind::Command:
        reply = m_current->SendCommand(text, m_callTimeout);
        break;
      case Kind::Time:
        reply = m_current->QueryTime(time, m_callTimeout);
        break;
      case Kind::Function:
        reply = m_current->CallFunction(text, args[0], args[1], args[2], args[3], result, value, outText, m_callTimeout);
        break;
      }
      m_error.Assign(reply);
      // Abort clears the connected flag on a transport failure, so an error with the flag still
      // set ends the loop without a retry.
      if (!reply.IsError() || m_current->IsConnected())
        break; // success, or the DSP itself answered with an error
    }
    if (m_retriesLeft <= 0) {
      m_error.Assign(m_current->Error());
      break;
    }
    --m_retriesLeft;
    // Still 0 when the connection ran out of memory in Prepare, before Connect stored the address;
    // there is then nothing to reconnect to.
    const std::uint32_t address = m_current->Address();
    if (address == 0) {
      m_error.Assign(CError::FromText("SYSTEM: Current DSP address unknown/invalid"));
      break;
    }
    AMem<LDspDllConnectionToServer> fresh = LDspDllConnectionToServer::Open(address, m_buffer, m_port);
    if (!fresh) {
      m_error.Assign(CError::FromOutOfMemory());
      break;
    }
    m_current = fresh;
    // A failed handshake ends the request at once. The broken connection stays current, and the
    // next request starts by replacing it.
    if (!m_current->IsHealthy()) {
      m_error.Assign(m_current->Error());
      break;
    }
  }
  return m_error;
}

CError LDspDllClient::SendCommand(const XAString<char>& text)
{
  return Request(Kind::Command, text, nullptr, nullptr, nullptr, nullptr, nullptr);
}

CError LDspDllClient::QueryTime(std::int32_t* time)
{
  // The -1 survives only when no connection is selected, because Request then returns before it
  // writes outputs; a failed request leaves 0.
  if (time)
    *time = -1;
  return Request(Kind::Time, XAString<char>(), nullptr, time, nullptr, nullptr, nullptr);
}

CError LDspDllClient::CallFunction(const XAString<char>& name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                   std::int32_t* result, double* value, XAString<char>* text)
{
  const std::int32_t args[4] = { a, b, c, d };
  return Request(Kind::Function, name, args, nullptr, result, value, text);
}
