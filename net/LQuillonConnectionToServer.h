#pragma once
// LQuillonConnectionToServer: the preview stream of one DSP (TCP port 8208, then the data port
// the DSP names). Its task "PreviewCli" connects, requests the wanted image channels, receives
// until the connection breaks or the target changes, and connects again; what arrives goes to
// the callback on the task's thread and is kept as the latest state per image channel.
//
//   handshake: DSP -> version header (oldest compatible 0); client -> version 0, 0;
//              DSP -> count data port; everything else goes over the data connection.
//   client -> DSP: 10 channel request (version 0, 0; int32 mask; int32 -1 per set bit; count 0),
//                  0 keep-alive (after each 1500 ticks without data).
//   DSP -> client: 0 keep-alive; 11 change notice; 20 count Ch, count SubCh, channel record;
//                  21 count image channel, int32 sequence A, int32 sequence B, counted int32 words
//                  (at most 24576 kept); 22 as 21 without words (no image); anything else ends
//                  the stream.
//
// Guards: SysLock guards owner, callback, task, signal mask, stop, target name, channel mask and
// retarget; the connection's own lock guards the channel states and the byte counter. The
// connected flag is written by the task and SetTarget and read by the owner without a lock.
// Lock order: the own lock, then SysLock. The task never holds its own lock while it calls the
// owner or the callback. The port and the discovery are set by the owner before SetTarget.

#include <atomic>
#include <cstdint>

#include "net/LChannelStateList.h"
#include "net/LQuillonConnectionBase.h"
#include "platform/base/Win32Types.h"
#include "system/defines/XAString.h"
#include "system/modules/LMutex.h"

class LDspDirectory;
class LQuillonClient;
class LQuillonClientCallback;
class LSysTask;
class NetDspComHandler;

enum class PreviewCommand : int {
  KeepAlive = 0,
  ChannelRequest = 10,
  ChangeNotice = 11,
  Params = 20,
  Image = 21,
  NoImage = 22,
};

class LQuillonConnectionToServer : public LQuillonConnectionBase {
public:
  static constexpr int kPreviewPort = 8208;
  static constexpr int kClientVersion = 0;
  static constexpr char kTaskName[] = "PreviewCli";
  static constexpr std::int32_t kTaskStackBytes = 4096;
  static constexpr std::int32_t kStopJoinTicks = 100000;
  static constexpr std::int32_t kRetryWaitTicks = 500;
  static constexpr std::int32_t kSilenceTicks = 1500;
  static constexpr std::int32_t kReadTimeoutTicks = 1000;

  LQuillonConnectionToServer() = default;
  // Stops and joins the task.
  ~LQuillonConnectionToServer() override;

  void SetServer(std::int32_t server) { m_server = server; }
  std::int32_t Server() const { return m_server; }
  void SetOwner(LQuillonClient* owner);
  void SetCallback(LQuillonClientCallback* callback);
  LQuillonClientCallback* GetCallback();
  // The DSPs' preview port (8208) and the discovery used to resolve names; tests move them.
  void SetPort(int port) { m_port = port; }
  void SetDiscovery(NetDspComHandler* handler, LDspDirectory* directory);

  XAString<char> GetDspName();
  // A new name (ignoring case) or mask: not connected, retarget, and the task woken or started.
  // Always true.
  bool SetTarget(const char* name, std::uint32_t channelMask);
  void StartThread();
  // Ends the task for good: stop, its signal, a join of up to 100000 ticks.
  void StopThread();
  // Appends shared copies of the channel states to the list.
  bool CollectParams(LChannelStateList& list);
  // The bytes of image words received since the last call.
  std::int32_t TakeByteCount();
  // Tells the owner that the channel states changed.
  virtual void NotifyOwner();

  bool IsConnected() const { return m_connected.load(); }
  // The task's thread (GetCurrentThreadId) once it runs, 0 before.
  DWORD TaskThreadId() const { return m_threadId.load(); }

  // The task's side.
  bool Connect(const XAString<char>& name, std::uint32_t channelMask);
  bool ReceiveLoop();
  bool ReadCommand();
  bool HandleCommand(int command);
  bool ReceiveParams();
  bool ReceiveImage(bool withoutWords);
  bool SendChannelRequest(std::uint32_t channelMask);
  bool SendKeepAlive();
  void PreviewCliThread();

private:
  static void TaskEntry(void* userData, std::int32_t argument);
  LQuillonClient* GetOwner();
  // The callback, or none once the connection is to be left for a new target or mask: what it
  // still reads belongs to the old one, and a callback set since then (a recording that starts
  // on fresh connections) must not get it.
  LQuillonClientCallback* CallbackUnlessLeaving();
  void OwnerSetError(const XAString<char>& name, const XAString<char>& text);
  void OwnerClearError(const XAString<char>& name);
  // Reads and drops count image words that are not kept.
  void SkipWords(std::int64_t count);

  LMutex m_lock { nullptr };
  std::int32_t m_server { -1 };
  LQuillonClient* m_owner { nullptr };
  LQuillonClientCallback* m_callback { nullptr };
  std::atomic<bool> m_stop { false };
  LSysTask* m_task { nullptr };
  std::uint32_t m_signalMask { 0 };
  std::atomic<bool> m_connected { false };
  XAString<char> m_targetName;
  std::uint32_t m_channelMask { 0 };
  std::atomic<bool> m_retarget { false };
  LChannelStateList m_states;
  std::int32_t m_receivedBytes { 0 };

  int m_port { kPreviewPort };
  NetDspComHandler* m_discovery { nullptr };
  LDspDirectory* m_directory { nullptr };
  std::atomic<DWORD> m_threadId { 0 };
};
