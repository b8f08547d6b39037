/*
 * Keeps the set of preview connections and presents them to the owner as one client. AddServer
 * sets up a connection and hands it a target, which starts its task; from then on the task reports
 * back through SetError, ClearError and MarkChanged. The owner's side polls: WaitConnected watches
 * the connections, GetChannelParams collects their states when the out-of-date flag is set, and
 * GetReceivedBytes gathers their counters. RemoveAllServers ends the tasks again and has to run
 * before the fields they report into go away.
 */
#include "net/LQuillonClient.h"

#include "system/defines/StrFunctions.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/SysTime.h"

LQuillonClient::~LQuillonClient()
{
  // The connections go first, because their tasks still write the error record and the out-of-date
  // flag through this object.
  RemoveAllServers();
  SysLock.Lock();
  m_errorText.Clear();
  m_errorName.Clear();
  m_snapshot.Clear();
  SysLock.Unlock();
  m_lock.CloseAndDestroy();
}

void LQuillonClient::SetDiscovery(NetDspComHandler* handler, LDspDirectory* directory)
{
  m_discovery = handler;
  m_directory = directory;
}

bool LQuillonClient::AddServer(const char* name, std::int32_t channelMask)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  const int count = m_connections.GetSize();
  for (int i = 0; i < count; ++i)
    if (str_equal_nocase(m_connections[i]->GetDspName().CStr(), name))
      return m_connections[i]->SetTarget(name, std::uint32_t(channelMask));
  // The lowest server number no connection uses: walk until a walk finds no match.
  std::int32_t server = 0;
  // One walk is not enough when the numbers are out of order. With 1, 0, 2 in the array the first
  // walk moves 0 to 1, the second moves 1 to 3, and the third finds no match, so 3 is given.
  for (bool matched = true; matched;) {
    matched = false;
    for (int i = 0; i < count; ++i) {
      if (m_connections[i]->Server() == server) {
        ++server;
        matched = true;
      }
    }
  }
  AMem<LQuillonConnectionToServer> connection;
  if (!connection.New())
    return false;
  connection->SetServer(server);
  connection->SetOwner(this);
  connection->SetCallback(m_callback);
  connection->SetPort(m_port);
  connection->SetDiscovery(m_discovery, m_directory);
  if (!m_connections.Append(connection))
    return false;
  // The target comes last because setting it starts the task, which relies on the owner, callback,
  // port and discovery set above.
  return connection->SetTarget(name, std::uint32_t(channelMask));
}

void LQuillonClient::RemoveAllServers()
{
  for (;;) {
    AMem<LQuillonConnectionToServer> last;
    m_lock.Lock();
    const int size = m_connections.GetSize();
    if (size > 0) {
      // The entry is moved out under the lock and destroyed after the unlock, so waiting for its
      // task does not keep the lock. The size is read afresh on each pass.
      last.Take(m_connections[size - 1]);
      m_connections.Remove(m_connections.At(size - 1), 1);
    }
    m_lock.Unlock();
    if (!last)
      break;
    last.Clear(); // the connection's destructor stops and joins its task
  }
}

void LQuillonClient::SetCallback(LQuillonClientCallback* callback)
{
  m_lock.Lock();
  m_callback = callback;
  for (int i = 0; i < m_connections.GetSize(); ++i)
    m_connections[i]->SetCallback(callback);
  m_lock.Unlock();
}

bool LQuillonClient::WaitConnected(std::int32_t timeoutTicks, XAString<char>* text, XAString<char>* name)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  SysLock.Lock();
  if (!m_errorText.IsEmpty()) {
    *text = m_errorText;
    if (name)
      *name = m_errorName;
    SysLock.Unlock();
    return false;
  }
  // SysLock must be free during the wait, since the tasks take it on their way to being connected.
  // The stored error is looked at only once, before the loop; with no connections at all the loop
  // returns true at once.
  SysLock.Unlock();
  const std::uint32_t start = GetSysTicks();
  for (;;) {
    text->Clear();
    LQuillonConnectionToServer* connecting = nullptr;
    for (int i = 0; i < m_connections.GetSize() && !connecting; ++i)
      if (!m_connections[i]->IsConnected())
        connecting = m_connections[i].Data();
    if (!connecting)
      return true;
    *text = "Connecting...";
    if (name)
      *name = connecting->GetDspName();
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFFE to 3 gives 5.
    // With a time-out of 0 the connections are checked once, without sleeping.
    std::int32_t elapsed = std::int32_t(GetSysTicks() - start);
    if (elapsed < 0)
      elapsed = -elapsed;
    if (elapsed >= timeoutTicks)
      return false;
    SysSleepTicks(1);
  }
}

AMem<LChannelStateList> LQuillonClient::GetChannelParams()
{
  AMem<LChannelStateList> snapshot;
  SysLock.Lock();
  // This first look needs no client lock, so an unchanged snapshot is returned without waiting for
  // it. The look is repeated under the lock in case another call rebuilt the snapshot meanwhile.
  if (!m_snapshotOutOfDate) {
    snapshot = m_snapshot;
    SysLock.Unlock();
    return snapshot;
  }
  SysLock.Unlock();

  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  SysLock.Lock();
  if (!m_snapshotOutOfDate) {
    snapshot = m_snapshot;
    SysLock.Unlock();
    return snapshot;
  }
  // Cleared before the states are collected: a change reported during the collecting sets the flag
  // again and leads to another rebuild. Cleared afterwards, that report would be lost.
  m_snapshotOutOfDate = false;
  SysLock.Unlock();

  // A new list is built for each rebuild, so lists handed out earlier are not altered. SysLock is
  // not held here, because CollectParams takes a connection's lock, which comes before SysLock in
  // the order.
  if (!snapshot.New())
    return snapshot;
  for (int i = 0; i < m_connections.GetSize(); ++i)
    m_connections[i]->CollectParams(*snapshot);
  SysLock.Lock();
  m_snapshot = snapshot;
  SysLock.Unlock();
  return snapshot;
}

std::int32_t LQuillonClient::GetReceivedBytes(bool reset)
{
  m_lock.Lock();
  // Taking a connection's count sets it to 0, so the sum has to be kept here. With 100 kept and 40
  // and 60 taken the result is 200, and without a reset the next call starts from 200.
  for (int i = 0; i < m_connections.GetSize(); ++i)
    m_receivedBytes += m_connections[i]->TakeByteCount();
  const std::int32_t total = m_receivedBytes;
  if (reset)
    m_receivedBytes = 0;
  m_lock.Unlock();
  return total;
}

bool LQuillonClient::GetError(XAString<char>* text, XAString<char>* name)
{
  SysLock.Lock();
  *text = m_errorText;
  if (name)
    *name = m_errorName;
  SysLock.Unlock();
  return !text->IsEmpty();
}

void LQuillonClient::SetError(const XAString<char>& name, const XAString<char>& text)
{
  if (text.IsEmpty()) {
    ClearError(name);
    return;
  }
  SysLock.Lock();
  m_errorText = text;
  m_errorName = name;
  SysLock.Unlock();
}

void LQuillonClient::ClearError(const XAString<char>& name)
{
  SysLock.Lock();
  // Only the connection that reported the error can clear it, so one connection's success does not
  // hide another's failure.
  if (!m_errorText.IsEmpty() && str_equal_nocase(m_errorName.CStr(), name.CStr())) {
    m_errorText.Clear();
    m_errorName.Clear();
  }
  SysLock.Unlock();
}

void LQuillonClient::MarkChanged()
{
  // NotifyOwner calls this with SysLock already held, so SysLock must allow its holder to take it
  // again.
  SysLock.Lock();
  m_snapshotOutOfDate = true;
  SysLock.Unlock();
}

int LQuillonClient::ServerCount()
{
  m_lock.Lock();
  const int count = m_connections.GetSize();
  m_lock.Unlock();
  return count;
}

AMem<LQuillonConnectionToServer> LQuillonClient::Server(int index)
{
  m_lock.Lock();
  AMem<LQuillonConnectionToServer> connection;
  if (index >= 0 && index < m_connections.GetSize())
    connection = m_connections[index];
  m_lock.Unlock();
  return connection;
}
