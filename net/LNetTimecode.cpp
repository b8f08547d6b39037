/*
 * Broadcasts the player's position as timecode and keeps the switches for sending and following,
 * where turning one on turns the other off. A position passes through SendPosition, which drops
 * repeats, to Send, which checks the range, builds the datagram and broadcasts it. Following is
 * only a flag here, plus a started discovery receiver. The free functions at the end forward to
 * one process-wide object.
 */
#include "net/LNetTimecode.h"

#include <climits>

#include "net/NDspComPacket.h"
#include "net/NetDspComHandler.h"
#include "net/modules/lsockwin/LSocketStatus.h"

LNetTimecode& net_timecode()
{
  // Built on first use; the application makes that use at start-up, in its order of globals.
  static LNetTimecode timecode;
  return timecode;
}

LNetTimecode::LNetTimecode(NetDspComHandler* handler) : m_handler(handler), m_port(kNDspComPort) {}

LNetTimecode::~LNetTimecode() { m_socket.Close(true); }

// Looked up at each call and not in the constructor, so building this object does not touch the
// process-wide receiver.
NetDspComHandler& LNetTimecode::Handler() { return m_handler ? *m_handler : net_dsp_com_handler(); }

std::int32_t LNetTimecode::FramesOfUs(std::int64_t positionUs)
{
  // Tested before the division, which would turn -1 into frame 0. Otherwise 79999 us gives frame 1
  // and 80000 us gives frame 2.
  if (positionUs < 0)
    return kStopped;
  const std::int64_t frames = positionUs / kFrameUs;
  return frames > INT32_MAX ? INT32_MAX : std::int32_t(frames);
}

void LNetTimecode::Send(std::int32_t value)
{
  // This also drops the capped INT32_MAX that FramesOfUs returns for huge positions.
  if (value != kStopped && (value < 0 || value > kMaxValue))
    return;
  NDspComTimecode timecode;
  timecode.rateCode = std::int32_t(NDspComRate::Frames25Default);
  timecode.value = value;
  unsigned char payload[kNDspComTimecodeBytes];
  ndspcom_write_timecode(timecode, payload);
  unsigned char datagram[kNDspComHeaderBytes + kNDspComTimecodeBytes];
  const int length = ndspcom_build(std::uint32_t(NDspComType::Timecode), payload, kNDspComTimecodeBytes, datagram);
  if (length < 0)
    return;
  // Created at the first send; if that fails, the next call tries again.
  if (!m_socket.HasImplementation() && !m_socket.Create(kSocketProtocolUdp, 0))
    return;
  // A lost datagram is only a lost frame of timecode; nothing is reported.
  m_socket.SendTo(datagram, length, kSendTimeoutTicks, kSendFlags, kIpBroadcast, m_port);
}

void LNetTimecode::SendPosition(std::int32_t value)
{
  if (!m_sending || value == m_lastSent)
    return;
  // Recorded whatever becomes of the datagram, so a lost position is not repeated.
  m_lastSent = value;
  Send(value);
}

bool LNetTimecode::StartSend()
{
  const bool wasFollowing = m_following;
  if (wasFollowing)
    StopSync();
  m_sending = true;
  return wasFollowing;
}

void LNetTimecode::StopSend()
{
  // Receivers that follow hear once that the position is gone.
  if (m_lastSent != kStopped) {
    // Back at -1, a later start sends its first position even if it equals the last one sent
    // before the stop.
    m_lastSent = kStopped;
    Send(kStopped);
  }
  m_sending = false;
}

void LNetTimecode::StartSync()
{
  // Stopping first lets the final -1 go out before following begins.
  if (m_sending)
    StopSend();
  NetDspComHandler& handler = Handler();
  if (!handler.IsStarted())
    handler.Start(true);
  m_following = true;
}

// The discovery receiver keeps running; only the flag is cleared.
void LNetTimecode::StopSync() { m_following = false; }

void LNetTimecode::ToggleSend()
{
  if (m_sending)
    StopSend();
  else
    StartSend();
}

void LNetTimecode::ToggleSync()
{
  if (m_following)
    StopSync();
  else
    StartSync();
}

// Goes past SendPosition, so it sends even while the switch is off and repeats equal values.
void SendNetTimecode(std::int32_t value) { net_timecode().Send(value); }
bool IsSendNetTimecode() { return net_timecode().IsSending(); }
bool IsSyncToNetTimecode() { return net_timecode().IsFollowing(); }
bool StartSendNetTimecode() { return net_timecode().StartSend(); }
void StopSendNetTimecode() { net_timecode().StopSend(); }
void StartSyncToNetTimecode() { net_timecode().StartSync(); }
void StopSyncToNetTimecode() { net_timecode().StopSync(); }
void ToggleSendNetTimecode() { net_timecode().ToggleSend(); }
void ToggleSyncToNetTimecode() { net_timecode().ToggleSync(); }
