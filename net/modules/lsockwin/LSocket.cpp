/*
 * Passes socket operations from a handle to its implementation object under SysLock. Create,
 * Assign, Adopt and Accept attach an object and add a use; Close and CloseGraceful take it out of
 * the handle first, drop the use and then decide whether the system socket goes too. Check stands
 * before the forwarded calls and turns an empty handle into a failure with its own status. The
 * handle's status field matters while no object is attached, so the closing calls save the
 * object's last status there.
 */
#include "net/modules/lsockwin/LSocket.h"

#include "net/modules/lsockwin/LiSocketVCpp.h"
#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"

namespace {

// Holds SysLock for the rest of the scope.
class SysLockScope {
public:
  // Scopes nest, for instance when Create calls Close, so this relies on SysLock counting how
  // often its owner has taken it.
  SysLockScope() { SysLock.Lock(); }
  ~SysLockScope() { SysLock.Unlock(); }
  SysLockScope(const SysLockScope&) = delete;
  SysLockScope& operator=(const SysLockScope&) = delete;
};

// Indexed by the value of LSocketStatus, so the order must follow that enumeration: Timeout is 5
// and finds "Socket error: Timeout!" at index 5.
constexpr const char* kStatusTexts[] = {
  "Socket status: no error.",
  "Socket error: Invalid socket!",
  "Socket error: Invalid type!",
  "Socket error: Invalid protocol!",
  "Socket error: Out of memory!",
  "Socket error: Timeout!",
  "Socket error: Invalid!",
  "Socket error: General error!",
  "Socket error: Address in use!",
  "Socket error: Destination unreachable!",
  "Socket error: Operation not supported!",
  "Socket error: Broken pipe!",
  "Socket error: Not connected!",
  "Socket error: Connection reset!",
  "Socket error: Connection refused!",
  "Socket error: Connection aborted!",
  "Socket error: Connection shutdown!",
  "Socket error: Receive timeout!",
  "Socket error: Busy!",
  "Socket error: Unknown!",
};
constexpr int kStatusTextCount = int(sizeof kStatusTexts / sizeof kStatusTexts[0]);

} // namespace

LSocket::LSocket(const LSocket& other) { Assign(other); }

// Not forced, so the system socket stays open while other handles still use the object.
LSocket::~LSocket() { Close(false); }

int LSocket::GetStatus() const
{
  SysLockScope lock;
  // Handles sharing an object report one common status; the handle's own field answers once the
  // object is gone.
  return m_implementation ? m_implementation->GetStatus() : m_status;
}

XAString<char> LSocket::StatusText(int code)
{
  if (code < 0 || code >= kStatusTextCount)
    return XAString<char>("Socket error: <unknown>?!");
  return XAString<char>(kStatusTexts[code]);
}

bool LSocket::Check()
{
  if (m_implementation)
    return true;
  m_status = int(LSocketStatus::NoSocket);
  return false;
}

bool LSocket::Create(int protocol, int type)
{
  SysLockScope lock;
  // The old object is let go before the arguments are checked, so a Create that fails leaves the
  // handle empty.
  Close(false);
  if (type != 0) {
    m_status = int(LSocketStatus::InvalidType);
    return false;
  }
  if (protocol != kSocketProtocolTcp && protocol != kSocketProtocolUdp) {
    m_status = int(LSocketStatus::InvalidProtocol);
    return false;
  }
  AMem<LiSocketBase> object = LiSocketVCpp::Make(protocol == kSocketProtocolTcp);
  if (!object) {
    m_status = int(LSocketStatus::OutOfMemory);
    return false;
  }
  // The use count is separate from the memory reference: it says how many handles count as
  // openers, while the reference keeps the object allocated.
  object->AddUse();
  m_implementation = object;
  m_status = object->GetStatus();
  return true;
}

bool LSocket::Assign(const LSocket& other)
{
  SysLockScope lock;
  // When both handles share the object already, the use count must stay as it is, or the later
  // closes would not bring it to 0.
  if (&other == this || (m_implementation && m_implementation == other.m_implementation))
    return bool(m_implementation);
  // Keep the other's object alive while this handle lets go of its own (it may be the last
  // reference to a socket that the other handle is part of).
  const AMem<LiSocketBase> shared = other.m_implementation;
  const int otherStatus = other.m_status;
  // Close takes the object out of the handle, so one round is enough unless another object is put
  // in meanwhile.
  while (m_implementation)
    Close(false);
  m_implementation = shared;
  if (m_implementation) {
    m_status = m_implementation->GetStatus();
    m_implementation->AddUse();
  } else {
    m_status = otherStatus;
  }
  return bool(m_implementation);
}

bool LSocket::Adopt(const AMem<LiSocketBase>& implementation)
{
  SysLockScope lock;
  // The argument can be a reference to this handle's own member, as Implementation returns it, and
  // the Close below empties that member. The copy keeps the object alive.
  const AMem<LiSocketBase> adopted = implementation;
  while (m_implementation)
    Close(false);
  if (!adopted) {
    m_status = int(LSocketStatus::NoSocket);
    return false;
  }
  m_implementation = adopted;
  m_implementation->AddUse();
  m_status = m_implementation->GetStatus();
  return true;
}

bool LSocket::GetLocalAddress(std::uint32_t* address, int* port)
{
  SysLockScope lock;
  if (!Check()) {
    if (address)
      *address = 0;
    if (port)
      *port = 0;
    return false;
  }
  return m_implementation->GetLocalAddress(address, port);
}

bool LSocket::GetPeerAddress(std::uint32_t* address, int* port)
{
  SysLockScope lock;
  if (!Check()) {
    if (address)
      *address = 0;
    if (port)
      *port = 0;
    return false;
  }
  return m_implementation->GetPeerAddress(address, port);
}

bool LSocket::Bind(std::uint32_t address, int port)
{
  SysLockScope lock;
  return Check() && m_implementation->Bind(address, port);
}

bool LSocket::Listen(int backlog)
{
  SysLockScope lock;
  return Check() && m_implementation->Listen(backlog);
}

bool LSocket::Accept(LSocket& accepted, std::int32_t timeoutTicks)
{
  SysLockScope lock;
  if (!Check())
    return false;
  // The handle named accepted may be this one, so the local references keep both objects alive
  // across the Close below. When the accept fails, that handle keeps what it had.
  const AMem<LiSocketBase> object = m_implementation;
  AMem<LiSocketBase> connection;
  if (!object->Accept(&connection, timeoutTicks) || !connection)
    return false;
  accepted.Close(false);
  connection->AddUse();
  accepted.m_implementation = connection;
  accepted.m_status = connection->GetStatus();
  return true;
}

bool LSocket::Connect(std::uint32_t address, int port, std::int32_t timeoutTicks)
{
  SysLockScope lock;
  if (!Check())
    return false;
  // Local references keep the object alive should another thread close this handle while the
  // call waits with SysLock released.
  const AMem<LiSocketBase> object = m_implementation;
  return object->Connect(address, port, timeoutTicks);
}

int LSocket::Receive(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags)
{
  SysLockScope lock;
  if (!Check())
    return -1;
  const AMem<LiSocketBase> object = m_implementation;
  return object->Receive(buffer, minimum, maximum, timeoutTicks, flags);
}

int LSocket::ReceiveFrom(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags, std::uint32_t* address,
  int* port)
{
  SysLockScope lock;
  if (!Check()) {
    if (address)
      *address = 0;
    if (port)
      *port = 0;
    return -1;
  }
  const AMem<LiSocketBase> object = m_implementation;
  return object->ReceiveFrom(buffer, minimum, maximum, timeoutTicks, flags, address, port);
}

int LSocket::Send(const void* data, int length, std::int32_t timeoutTicks, int flags)
{
  SysLockScope lock;
  if (!Check())
    return -1;
  const AMem<LiSocketBase> object = m_implementation;
  return object->Send(data, length, timeoutTicks, flags);
}

int LSocket::SendTo(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port)
{
  SysLockScope lock;
  if (!Check())
    return -1;
  const AMem<LiSocketBase> object = m_implementation;
  return object->SendTo(data, length, timeoutTicks, flags, address, port);
}

bool LSocket::Flush(int)
{
  SysLockScope lock;
  // With the Winsock object, true means that a flush was possible; bytes the system did not take
  // stay in the buffer.
  return Check() && m_implementation->Flush();
}

bool LSocket::RequestFlush()
{
  SysLockScope lock;
  return Check() && m_implementation->RequestFlush();
}

bool LSocket::Shutdown(bool drain)
{
  SysLockScope lock;
  if (!Check())
    return false;
  // Two separate statements, so that the sending side is shut down even when the receiving side
  // fails; joining the calls with && would skip it.
  const bool received = m_implementation->ShutdownReceive(drain);
  const bool sent = m_implementation->ShutdownSend();
  return received && sent;
}

bool LSocket::Close(bool force)
{
  SysLockScope lock;
  if (!Check())
    return false;
  AMem<LiSocketBase> object;
  object.Take(m_implementation);
  const int remaining = object->DropUse();
  bool result = true;
  // With two handles on one object the first Close lowers the count from 2 to 1 and leaves the
  // socket open; the second reaches 0 and closes it. A forced close shuts it for the other handles
  // as well, which still hold the object.
  if (remaining == 0 || force) {
    result = object->Close();
    // The handle no longer refers to the object, so its final status is saved for GetStatus.
    m_status = object->GetStatus();
  }
  object.Clear();
  return result;
}

bool LSocket::CloseGraceful(std::int32_t timeoutTicks, bool force)
{
  SysLockScope lock;
  if (!Check())
    return false;
  AMem<LiSocketBase> object;
  object.Take(m_implementation);
  // Read before the use is dropped: a count of 1 means that this handle is the last user, and 0 is
  // treated the same.
  const bool last = object->UseCount() < 2;
  object->DropUse();
  bool result = true;
  if (last || force) {
    result = object->CloseGraceful(timeoutTicks);
    m_status = object->GetStatus();
  }
  object.Clear();
  return result;
}
