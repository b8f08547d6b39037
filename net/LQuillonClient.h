#pragma once
// LQuillonClient: the preview client. One preview connection per selected DSP, keyed by the
// DSP's name (ignoring case); each gets the lowest server number no other connection uses and
// the client's callback. The client keeps one error record for all its connections (the last
// report wins), merges their channel states into a snapshot for the live view, and adds up the
// bytes received.
//
// The public operations run on the owner's thread (the UI thread). Guards: the client's lock
// guards the connection array, the callback and the byte total; SysLock guards the snapshot,
// its out-of-date flag and the error record. Connections call SetError, ClearError and
// MarkChanged on their tasks and take only SysLock there, so a WaitConnected that holds the
// client's lock never blocks them. Lock order: the client's lock, then a connection's lock or
// SysLock.

#include <cstdint>

#include "net/LChannelStateList.h"
#include "net/LQuillonConnectionToServer.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/modules/LMutex.h"

class LDspDirectory;
class LQuillonClientCallback;
class NetDspComHandler;

class LQuillonClient {
public:
  static constexpr int kConnectionGrowth = 16;

  LQuillonClient() = default;
  // Destroys every connection (joining its task).
  virtual ~LQuillonClient();
  LQuillonClient(const LQuillonClient&) = delete;
  LQuillonClient& operator=(const LQuillonClient&) = delete;

  // For connections added later: the DSPs' preview port and the discovery; tests move them.
  void SetPort(int port) { m_port = port; }
  void SetDiscovery(NetDspComHandler* handler, LDspDirectory* directory);

  // Bit i of the mask requests image channel i. A connection of that name (ignoring case) gets
  // the new target; otherwise a new connection starts. False when no memory is left.
  bool AddServer(const char* name, std::int32_t channelMask);
  // Destroys the connections one by one, last first, each outside the client's lock.
  void RemoveAllServers();
  // The callee of every connection; none stops the deliveries. Not owned.
  void SetCallback(LQuillonClientCallback* callback);
  // True once every connection is connected. False at once with the stored error when one is
  // held; false with "Connecting..." and the first connection still connecting after timeout
  // ticks.
  bool WaitConnected(std::int32_t timeoutTicks, XAString<char>* text, XAString<char>* name = nullptr);
  // The merged snapshot, rebuilt when a connection reported a change; callers compare the
  // reference with the previous one. None only when no memory was left for a rebuild.
  AMem<LChannelStateList> GetChannelParams();
  // The bytes of image words received so far (reset afterwards when asked).
  std::int32_t GetReceivedBytes(bool reset);
  // True when an error text is held.
  bool GetError(XAString<char>* text, XAString<char>* name = nullptr);

  // Called by the connections on their tasks; each takes only SysLock.
  void SetError(const XAString<char>& name, const XAString<char>& text);
  void ClearError(const XAString<char>& name);
  virtual void MarkChanged();

  // The connections in order of creation; for tests and diagnostics on the owner's thread.
  int ServerCount();
  AMem<LQuillonConnectionToServer> Server(int index);

private:
  LMutex m_lock { nullptr };
  AMem<LChannelStateList> m_snapshot;
  bool m_snapshotOutOfDate { true };
  HArray<AMem<LQuillonConnectionToServer>> m_connections { 0, kConnectionGrowth };
  std::int32_t m_receivedBytes { 0 };
  LQuillonClientCallback* m_callback { nullptr };
  XAString<char> m_errorText;
  XAString<char> m_errorName;

  int m_port { LQuillonConnectionToServer::kPreviewPort };
  NetDspComHandler* m_discovery { nullptr };
  LDspDirectory* m_directory { nullptr };
};
