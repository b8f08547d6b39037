#pragma once
// A stand-in for a network DSP on the discovery and timecode protocol: a UDP socket on the
// loopback address that receives the handler's (redirected) broadcasts and sends announcements,
// removals and timecode datagrams to the handler's port.

#include <cstdint>
#include <vector>

#include "net/NDspComPacket.h"
#include "tests/net/NetTestSupport.h"

class FakeDspPeer {
public:
  bool Open() { return MakeUdp(m_socket, &m_port); }
  int Port() const { return m_port; }

  // Sends the raw bytes to the handler.
  bool SendRaw(const std::vector<unsigned char>& bytes, int handlerPort)
  {
    return m_socket.SendTo(bytes.data(), int(bytes.size()), 100, 0, kLoopback, handlerPort) == int(bytes.size());
  }
  static std::vector<unsigned char> Datagram(NDspComType type, const unsigned char* payload, int length)
  {
    std::vector<unsigned char> out(std::size_t(kNDspComHeaderBytes + length));
    ndspcom_build(std::uint32_t(type), payload, length, out.data());
    return out;
  }
  static std::vector<unsigned char> Timecode(std::int32_t rateCode, std::int32_t value)
  {
    NDspComTimecode t;
    t.rateCode = rateCode;
    t.value = value;
    unsigned char payload[kNDspComTimecodeBytes];
    ndspcom_write_timecode(t, payload);
    return Datagram(NDspComType::Timecode, payload, kNDspComTimecodeBytes);
  }
  static std::vector<unsigned char> Record(NDspComRecordKind kind, std::uint32_t address, const char* name, std::int32_t info)
  {
    NDspComDspRecord r;
    r.kind = std::int32_t(kind);
    r.address = address;
    r.name = name;
    r.info = info;
    unsigned char payload[kNDspComDspRecordBytes];
    ndspcom_write_dsp_record(r, payload);
    return Datagram(NDspComType::DspRecord, payload, kNDspComDspRecordBytes);
  }

  // The next datagram that has arrived, without waiting; empty when none.
  std::vector<unsigned char> Poll()
  {
    unsigned char buffer[kNDspComMaxDatagramBytes];
    const int n = m_socket.Receive(buffer, 0, kNDspComMaxDatagramBytes, 0, 0);
    return n > 0 ? std::vector<unsigned char>(buffer, buffer + n) : std::vector<unsigned char>();
  }

private:
  LSocket m_socket;
  int m_port { 0 };
};
