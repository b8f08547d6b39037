/*
 * Runs one preview stream on a task of its own and keeps the latest channel states received.
 * SetTarget stores a name and mask, raises m_retarget and starts or wakes the task; the task then
 * connects, loops over incoming commands, and on an end or failure drops the states, tells the
 * owner and retries. Incoming params and images go to the callback first and into m_states second.
 * m_lock guards the states and the byte count, SysLock guards the target, owner, callback, task
 * and signal mask, and where both are needed m_lock is taken first.
 */
#include "net/LQuillonConnectionToServer.h"

#include <algorithm>

#include "net/LOBDspDll.h"
#include "net/LQuillonClient.h"
#include "showfile/LQuillonClientCallback.h"
#include "net/modules/lsockwin/LSocketSet.h"
#include "platform/base/Threads.h"
#include "system/defines/StrFunctions.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTask.h"

namespace {

constexpr int kMaxPort = 65535;
constexpr int kWordBytes = 4;
// One bit of the request mask for each image channel.
constexpr int kChannelMaskBits = 32;
// A channel request names each requested channel with this value.
constexpr std::int32_t kRequestAnyValue = -1;
// Dropped words are read in pieces of this many bytes.
constexpr int kSkipChunkBytes = 1 << 16;

} // namespace

LQuillonConnectionToServer::~LQuillonConnectionToServer()
{
  // The task uses the states, the target name and the lock, so it has to be stopped before they
  // are cleared.
  StopThread();
  m_lock.Lock();
  m_states.Clear();
  m_lock.Unlock();
  m_targetName.Clear();
  m_lock.CloseAndDestroy();
}

void LQuillonConnectionToServer::SetOwner(LQuillonClient* owner)
{
  SysLock.Lock();
  m_owner = owner;
  SysLock.Unlock();
}

void LQuillonConnectionToServer::SetCallback(LQuillonClientCallback* callback)
{
  SysLock.Lock();
  m_callback = callback;
  SysLock.Unlock();
}

LQuillonClientCallback* LQuillonConnectionToServer::GetCallback()
{
  SysLock.Lock();
  LQuillonClientCallback* callback = m_callback;
  SysLock.Unlock();
  return callback;
}

LQuillonClientCallback* LQuillonConnectionToServer::CallbackUnlessLeaving()
{
  SysLock.Lock();
  // Once a new target is pending, params and images of the old one are no longer delivered.
  // SetTarget raises the flag under SysLock too, so flag and callback are read as a pair; the
  // callback itself is called after the unlock.
  LQuillonClientCallback* callback = m_retarget.load() ? nullptr : m_callback;
  SysLock.Unlock();
  return callback;
}

LQuillonClient* LQuillonConnectionToServer::GetOwner()
{
  SysLock.Lock();
  LQuillonClient* owner = m_owner;
  SysLock.Unlock();
  return owner;
}

void LQuillonConnectionToServer::SetDiscovery(NetDspComHandler* handler, LDspDirectory* directory)
{
  m_discovery = handler;
  m_directory = directory;
}

XAString<char> LQuillonConnectionToServer::GetDspName()
{
  SysLock.Lock();
  XAString<char> name = m_targetName;
  SysLock.Unlock();
  return name;
}

bool LQuillonConnectionToServer::SetTarget(const char* name, std::uint32_t channelMask)
{
  m_lock.Lock();
  LMutexLock unlockOwn(&m_lock);
  SysLock.Lock();
  LMutexLock unlockSys(&SysLock);
  // The same name and mask leave a running stream alone; a change in either one makes the task
  // connect again.
  if (str_equal_nocase(m_targetName.CStr(), name) && m_channelMask == channelMask)
    return true;
  // Cleared here and not just by the task, so that a WaitConnected right after this call does not
  // count the old stream as the new one.
  m_connected = false;
  m_targetName = name;
  m_channelMask = channelMask;
  m_retarget = true;
  // The signal only cuts a wait short; the request itself is in m_retarget. A task that has not
  // set up its signal yet still finds the flag when it enters its loop.
  if (m_task)
    LSysTask::SendSignals(m_task, m_signalMask);
  else
    StartThread();
  return true;
}

void LQuillonConnectionToServer::StartThread()
{
  if (m_task)
    return;
  // The new task's first step takes SysLock, so it cannot go on before m_task is stored. After a
  // stop no task is started again.
  SysLock.Lock();
  if (!m_task && !m_stop.load())
    m_task = SysTaskCreate(kTaskName, 0, &TaskEntry, kTaskStackBytes, this, 0);
  SysLock.Unlock();
}

void LQuillonConnectionToServer::StopThread()
{
  SysLock.Lock();
  // Set before the signal, so that the task finds the flag when it wakes and leaves its loop
  // instead of waiting again.
  m_stop = true;
  if (m_task) {
    LSysTask::SendSignals(m_task, m_signalMask);
    LSysTask::Join(m_task, kStopJoinTicks);
  }
  SysLock.Unlock();
}

bool LQuillonConnectionToServer::CollectParams(LChannelStateList& list)
{
  m_lock.Lock();
  LMutexLock unlock(&m_lock);
  // When the list cannot take another entry, those already appended stay in it.
  for (int i = 0; i < m_states.GetSize(); ++i)
    if (!list.Append(m_states[i]))
      return false;
  return true;
}

std::int32_t LQuillonConnectionToServer::TakeByteCount()
{
  m_lock.Lock();
  // Reading and zeroing under one lock means that bytes added by ReceiveImage are counted exactly
  // once.
  const std::int32_t bytes = m_receivedBytes;
  m_receivedBytes = 0;
  m_lock.Unlock();
  return bytes;
}

void LQuillonConnectionToServer::NotifyOwner()
{
  // SysLock stays held across the call, so SetOwner cannot change the owner in the middle of it.
  SysLock.Lock();
  if (m_owner)
    m_owner->MarkChanged();
  SysLock.Unlock();
}

void LQuillonConnectionToServer::OwnerSetError(const XAString<char>& name, const XAString<char>& text)
{
  if (LQuillonClient* owner = GetOwner())
    owner->SetError(name, text);
}

void LQuillonConnectionToServer::OwnerClearError(const XAString<char>& name)
{
  if (LQuillonClient* owner = GetOwner())
    owner->ClearError(name);
}

// Opens the stream in two stages. The control connection exchanges versions, the DSP's first, and
// yields a port number; the data connection to that port then carries the channel request and
// everything after it. A false return leaves the reason in the archive's error, and the next
// attempt's Prepare clears up whatever socket is still attached.
bool LQuillonConnectionToServer::Connect(const XAString<char>& name, std::uint32_t channelMask)
{
  if (!Prepare())
    return false;
  std::uint32_t address = 0;
  {
    // A temporary command client, only to resolve the name.
    LOBDspDll resolver;
    // Only a complete pair replaces the resolver's own defaults.
    if (m_discovery && m_directory)
      resolver.SetDiscovery(m_discovery, m_directory);
    // Needed before the lookup: FindDsp asks for the remaining scan time before its first refresh
    // would have started the discovery. A plain name can keep this call waiting until the first
    // scan window has passed.
    resolver.Init();
    if (!resolver.TryResolveDspAddress(name, &address)) {
      m_archive.Error().SetError("Cannot connect to DSP!");
      return false;
    }
  }
  LSocket control;
  if (!control.Create(kSocketProtocolTcp, 0) || !control.Connect(address, m_port, kConnectTimeoutTicks)) {
    m_archive.Error().SetError("Cannot connect to DSP!");
    return false;
  }
  m_archive.AttachSocket(control);
  m_archive.SetTimeout(kConnectTimeoutTicks);
  if (!m_archive.ReadVersion(kClientVersion, kClientVersion))
    return false;
  m_archive.WriteVersion(kClientVersion, kClientVersion);
  // Writes are buffered, so the version has to be sent out before the task waits for the port
  // number.
  m_archive.FlushNow();
  const int dataPort = m_archive.ReadCount();
  if (m_archive.IsError())
    return false;
  LSocket data;
  // The port comes from the network and is used only within 1 to 65535.
  if (dataPort <= 0 || dataPort > kMaxPort || !data.Create(kSocketProtocolTcp, 0) ||
      !data.Connect(address, dataPort, kConnectTimeoutTicks)) {
    m_archive.Error().SetError("Cannot connect to DSP! (2)");
    return false;
  }
  // Bytes the DSP sent ahead on the control connection belong to no message.
  m_archive.DiscardReadBuffer();
  m_archive.AttachSocket(data);
  m_archive.SetTimeout(kReadTimeoutTicks);
  return SendChannelRequest(channelMask);
}

// Sends the command, the version, the mask, one value for each set bit from the lowest up, and a
// closing count of 0. Mask 5 has bits 0 and 2 set, so two values follow it. The single check at
// the end covers the writes before it.
bool LQuillonConnectionToServer::SendChannelRequest(std::uint32_t channelMask)
{
  m_archive.WriteCount(int(PreviewCommand::ChannelRequest));
  m_archive.WriteVersion(kClientVersion, kClientVersion);
  m_archive.WriteInt32(std::int32_t(channelMask));
  for (int bit = 0; bit < kChannelMaskBits; ++bit)
    if (channelMask & (std::uint32_t(1) << bit))
      m_archive.WriteInt32(kRequestAnyValue);
  m_archive.WriteCount(0);
  m_archive.FlushNow();
  return !m_archive.IsError();
}

bool LQuillonConnectionToServer::SendKeepAlive()
{
  m_archive.WriteCount(int(PreviewCommand::KeepAlive));
  m_archive.FlushNow();
  return !m_archive.IsError();
}

// Returns true when the task was asked to stop or change target and false when the stream failed;
// the caller reports an error only for false.
bool LQuillonConnectionToServer::ReceiveLoop()
{
  LSocketSet set;
  set.Add(m_archive.Socket());
  SysLock.Lock();
  const std::uint32_t signalMask = m_signalMask;
  SysLock.Unlock();
  while (!m_stop.load()) {
    // Ends on input, on the task's signal or after the silence time. The flags are checked first,
    // since a signal brings no data.
    LSocketSet::Wait(&set, nullptr, 0, kSilenceTicks, signalMask);
    if (m_stop.load() || m_retarget.load())
      return true;
    bool arrived = false;
    // One wake-up can stand for several commands, so they are read until no input is left. The
    // flags are checked between commands to keep a busy stream from delaying a stop or a new
    // target.
    while (m_archive.WaitForInput(0)) {
      if (m_stop.load() || m_retarget.load())
        return true;
      if (m_archive.IsError())
        return false;
      arrived = true;
      if (!ReadCommand())
        return false;
    }
    // A broken socket makes the wait above return at once; its error ends the stream here.
    if (m_archive.IsError())
      return false;
    // A round without any command sends a keep-alive, and a failing write there ends the stream.
    if (!arrived && !SendKeepAlive())
      return false;
  }
  return true;
}

bool LQuillonConnectionToServer::ReadCommand()
{
  const int command = m_archive.ReadCount();
  if (m_archive.IsError())
    return false;
  return HandleCommand(command);
}

bool LQuillonConnectionToServer::HandleCommand(int command)
{
  switch (PreviewCommand(command)) {
  case PreviewCommand::KeepAlive:
    return true;
  // Marks the owner's snapshot as out of date; params and images are stored without doing so.
  case PreviewCommand::ChangeNotice:
    NotifyOwner();
    return true;
  case PreviewCommand::Params:
    return ReceiveParams();
  case PreviewCommand::Image:
    return ReceiveImage(false);
  case PreviewCommand::NoImage:
    return ReceiveImage(true);
  // Commands carry no general length, so an unknown one cannot be skipped to find the next, and
  // the stream has to end.
  default:
    return HandleUnknownCommand();
  }
}

bool LQuillonConnectionToServer::ReceiveParams()
{
  const int ch = m_archive.ReadCount();
  const int subCh = m_archive.ReadCount();
  LChannelParams params;
  params.Read(m_archive);
  // Checked once after all the reads, so params cut off by a broken stream reach neither the
  // callback nor the states.
  if (m_archive.IsError())
    return false;
  if (LQuillonClientCallback* callback = CallbackUnlessLeaving())
    callback->OnParams(m_server, ch, subCh, params);
  // Taken only after the callback has returned, so a slow callback does not hold up CollectParams
  // or TakeByteCount.
  m_lock.Lock();
  const bool stored = m_states.SetParams(ch, subCh, params);
  m_lock.Unlock();
  if (!stored) {
    m_archive.Error().SetOutOfMemory();
    return false;
  }
  return true;
}

void LQuillonConnectionToServer::SkipWords(std::int64_t count)
{
  // Computed in 64 bits, because a count near the 32-bit limit times 4 would overflow. 20000 words
  // are 80000 bytes, skipped as 65536 and then 14464; a short skip ends the loop.
  std::int64_t bytes = count * kWordBytes;
  while (bytes > 0 && !m_archive.IsError()) {
    const int chunk = int(std::min<std::int64_t>(bytes, kSkipChunkBytes));
    if (m_archive.SkipRaw(chunk, chunk) < chunk)
      break;
    bytes -= chunk;
  }
}

// Handles both image commands. Without words the image reference stays empty and is passed on that
// way, to the callback as well as to the states.
bool LQuillonConnectionToServer::ReceiveImage(bool withoutWords)
{
  const int imageChannel = m_archive.ReadCount();
  const std::int32_t sequenceA = m_archive.ReadInt32();
  const std::int32_t sequenceB = m_archive.ReadInt32();
  AMem<LDspImage> image;
  int stored = 0;
  if (!withoutWords) {
    if (!image.Alloc(1)) {
      m_archive.Error().SetOutOfMemory();
      return false;
    }
    const int count = m_archive.ReadCount();
    if (m_archive.IsError())
      return false;
    // A negative count is an array of no words: nothing follows it, the image is empty and the
    // stream goes on.
    stored = std::clamp(count, 0, LDspImage::kMaxWords);
    std::uint32_t* words = image->Words();
    if (stored > 0 && m_archive.ReadRaw(words, stored * kWordBytes, stored * kWordBytes) == stored * kWordBytes) {
      // The words arrive big-endian.
      const auto* bytes = reinterpret_cast<const unsigned char*>(words);
      for (int i = 0; i < stored; ++i) {
        const unsigned char* b = bytes + i * kWordBytes;
        // The four bytes are combined before the word is written back over them, so converting in
        // place works whatever the machine's byte order. Bytes 0, 0, 1, 2 give 258.
        words[i] = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
      }
    }
    // Words beyond kMaxWords are read and dropped, so that the next read starts at a command. A
    // count of kMaxWords + 10 skips 10; a count of -3 stores and skips nothing.
    SkipWords(std::int64_t(std::max(count, 0)) - stored);
    image->SetCount(stored);
  }
  if (m_archive.IsError())
    return false;
  if (LQuillonClientCallback* callback = CallbackUnlessLeaving())
    callback->OnImage(m_server, imageChannel, image, sequenceA, sequenceB);
  m_lock.Lock();
  // Counts only the words kept, so skipped ones are not in the total.
  if (!withoutWords)
    m_receivedBytes += stored * kWordBytes;
  const bool kept = m_states.SetImage(imageChannel, image);
  m_lock.Unlock();
  if (!kept) {
    m_archive.Error().SetOutOfMemory();
    return false;
  }
  return true;
}

void LQuillonConnectionToServer::TaskEntry(void* userData, std::int32_t)
{
  static_cast<LQuillonConnectionToServer*>(userData)->PreviewCliThread();
}

// The task's life: take over a pending target, connect, receive until the stream ends, clean up,
// wait, and start again until m_stop is set. It works on its own copies of name and mask, so
// SetTarget can change the stored ones at any time.
void LQuillonConnectionToServer::PreviewCliThread()
{
  SysLock.Lock();
  LSysTask* task = SysTaskCurrent(nullptr);
  const std::int32_t bit = LSysTask::AllocSignal(task);
  // Stored under SysLock because SetTarget and StopThread read it there. If no signal is available
  // the mask is 0, and waits end without a wake-up from those two.
  m_signalMask = bit >= 0 ? std::uint32_t(1) << bit : 0;
  const std::uint32_t signalMask = m_signalMask;
  m_threadId = GetCurrentThreadId();
  SysLock.Unlock();

  XAString<char> name;
  std::uint32_t mask = 0;
  while (!m_stop.load()) {
    if (m_retarget.load()) {
      // Uses the old name, before it is replaced, so that an error of the former target does not
      // remain with the owner.
      OwnerClearError(name);
      SysLock.Lock();
      if (m_retarget.load()) {
        // The flag is lowered in the same locked step that copies name and mask. A SetTarget that
        // comes later raises it again and is picked up on the next pass.
        m_retarget = false;
        name = m_targetName;
        mask = m_channelMask;
      }
      SysLock.Unlock();
    }
    if (!name.IsEmpty()) {
      if (Connect(name, mask)) {
        // Removes the error of an earlier failed attempt before the connection counts as
        // connected.
        OwnerClearError(name);
        m_connected = true;
        // Uses GetCallback, not CallbackUnlessLeaving, here and for OnDisconnected, so that a
        // pending new target does not suppress these two reports.
        if (LQuillonClientCallback* callback = GetCallback())
          callback->OnConnected(m_server);
        const bool ok = ReceiveLoop();
        m_connected = false;
        if (!ok)
          OwnerSetError(name, XAString<char>::Format("Connection to \"%s\" failed!", name.CStr()));
        m_lock.Lock();
        // The states are dropped before the owner is notified. In the other order a rebuild could
        // still collect them and then count as up to date.
        m_states.Clear();
        m_lock.Unlock();
        NotifyOwner();
        if (LQuillonClientCallback* callback = GetCallback())
          callback->OnDisconnected(m_server);
      } else {
        // The owner gets a text with the DSP's name; the exact reason stays in the archive's
        // error.
        OwnerSetError(name, XAString<char>::Format("Cannot connect to \"%s\"!", name.CStr()));
      }
    }
    // The pause before the next attempt, or for a target when the name is empty. It is left out
    // when a stop or new target is pending and cut short by the signal.
    if (!m_stop.load() && !m_retarget.load())
      LSysTask::WaitSignals(task, signalMask, kRetryWaitTicks, 0, nullptr);
  }
  // A connection that is going away leaves no error of its own behind.
  OwnerClearError(name);
  SysLock.Lock();
  // Cleared under SysLock, so that later calls do not signal a task that has ended.
  m_task = nullptr;
  m_signalMask = 0;
  SysLock.Unlock();
}
