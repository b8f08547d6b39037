#pragma once
// LNetTimecode: the NetTimecode switches. Sending broadcasts the player's position in frames of
// 1/25 s as a timecode datagram of the discovery protocol (UDP port 8201); following makes the
// player take its position from the timecode that the discovery receiver stores. The two
// exclude each other. The socket is its own, separate from the discovery receiver's, created on
// the first send and never bound explicitly, so the system's own receiver hears it too.
//
// Threads: the UI thread only (the player's frame step and the menu commands); the socket layer
// takes SysLock inside its calls. The followed timecode is written by the receiver task and read
// through NetDspComHandler::GetTimecodeUs.

#include <cstdint>

#include "net/modules/lsockwin/LSocket.h"

class NetDspComHandler;

class LNetTimecode {
public:
  // 9000000 frames at 25 per second are 100 hours; -1 says the sender is stopped.
  static constexpr std::int32_t kMaxValue = 8999999;
  static constexpr std::int32_t kStopped = -1;
  static constexpr std::int64_t kFrameUs = 40000;
  static constexpr std::int32_t kSendTimeoutTicks = 100;
  static constexpr int kSendFlags = 0x6000; // datagram flags of the socket layer; no effect

  // handler: the discovery receiver started when following begins (not owned); null means the
  // process-wide one.
  explicit LNetTimecode(NetDspComHandler* handler = nullptr);
  virtual ~LNetTimecode();
  LNetTimecode(const LNetTimecode&) = delete;
  LNetTimecode& operator=(const LNetTimecode&) = delete;

  // Broadcasts one datagram with the value; nothing for a value outside 0..8999999 other than
  // -1. Does not change the last value sent.
  void Send(std::int32_t value);
  // The player's call once per rendered frame while sending: the position in frames (-1 while
  // stopped) goes out when it differs from the last value sent, which it then becomes.
  void SendPosition(std::int32_t value);

  bool IsSending() const { return m_sending; }
  bool IsFollowing() const { return m_following; }
  std::int32_t LastValueSent() const { return m_lastSent; }
  void SetLastValueSent(std::int32_t value) { m_lastSent = value; }

  // Stops following and sets sending; returns whether following was on.
  bool StartSend();
  // Sends -1 once when a position had been sent, then clears sending.
  void StopSend();
  // Stops sending, starts the discovery receiver when it has not started, sets following.
  void StartSync();
  void StopSync();
  void ToggleSend();
  void ToggleSync();

  // The destination port (8201); a test sets its own before sending.
  void SetPort(int port) { m_port = port; }

  // The frame count of a play position in microseconds (truncated); -1 for a negative position.
  static std::int32_t FramesOfUs(std::int64_t positionUs);

private:
  NetDspComHandler& Handler();

  NetDspComHandler* m_handler { nullptr };
  bool m_sending { false };
  bool m_following { false };
  std::int32_t m_lastSent { kStopped };
  LSocket m_socket;
  int m_port;
};

// The process-wide switches, constructed on first use (the application makes it at start-up,
// in its order of globals) and destroyed at exit.
LNetTimecode& net_timecode();

// The menu and player entry points, on the process-wide switches.
void SendNetTimecode(std::int32_t value);
bool IsSendNetTimecode();
bool IsSyncToNetTimecode();
bool StartSendNetTimecode();
void StopSendNetTimecode();
void StartSyncToNetTimecode();
void StopSyncToNetTimecode();
void ToggleSendNetTimecode();   // "Send NetTimecode"
void ToggleSyncToNetTimecode(); // "Sync to NetTimecode"
