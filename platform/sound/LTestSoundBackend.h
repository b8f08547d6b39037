#pragma once
// LTestSoundBackend: a sound backend for tests. Its buffers play nothing: the test moves their
// play and write cursors, makes them lost and makes any operation fail.
//
// Constructing it installs it for the devices made from then on; destroying it reinstalls the
// backend that was there before and drops its references to the buffers it made. It must
// outlive every device and buffer made while it was installed. One test thread uses it.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sound/LSoundBackend.h"
#include "platform/sound/LTestSoundBuffer.h"

class LTestSoundBackend : public LSoundBackend {
public:
  LTestSoundBackend();
  ~LTestSoundBackend() override;
  LTestSoundBackend(const LTestSoundBackend&) = delete;
  LTestSoundBackend& operator=(const LTestSoundBackend&) = delete;

  // The next count calls of the operation fail with the result (a DSERR_ code).
  void FailNext(LSoundOp op, HRESULT result = DSERR_GENERIC, int count = 1);
  // How often the operation was called, failed or not.
  int Calls(LSoundOp op) const { return m_calls[static_cast<int>(op)]; }

  // The buffers made so far, oldest first; the backend keeps each alive while it lives.
  const std::vector<LTestSoundBuffer*>& Buffers() const { return m_buffers; }
  LTestSoundBuffer* LastBuffer() const { return m_buffers.empty() ? nullptr : m_buffers.back(); }
  // Devices open now.
  int OpenDevices() const { return m_openDevices; }
  // Buffers made from now on play by themselves, following the process clock (see
  // LTestSoundBuffer::FollowClock).
  void SetFollowClock(bool on) { m_followClock = on; }
  // Buffers made from now on run in periods of bytes (see LTestSoundBuffer::SetPeriod).
  void SetPeriod(DWORD bytes) { m_periodBytes = bytes; }
  // From now on every operation of a device or buffer moves the virtual clock on by us before
  // it runs: the time a program spends around each call, so that a device of periods may pass
  // a period between two calls (the real clock is not moved).
  void SetCallCostUs(std::uint64_t us) { m_callCostUs = us; }

  HRESULT OpenDevice(const GUID* device) override;
  void CloseDevice() override;
  HRESULT NewStreamBuffer(LDSoundDevice* device, const WAVEFORMATEX& format, DWORD bytes, DWORD flags,
                          LDSoundBuffer** buffer) override;
  HRESULT Fault(LSoundOp op) override;

private:
  struct Failure {
    HRESULT result { DS_OK };
    int count { 0 };
  };

  LSoundBackend* m_previous { nullptr };
  std::array<Failure, kSoundOpCount> m_failures {};
  std::array<int, kSoundOpCount> m_calls {};
  std::vector<LTestSoundBuffer*> m_buffers;
  int m_openDevices { 0 };
  bool m_followClock { false };
  DWORD m_periodBytes { 0 };
  std::uint64_t m_callCostUs { 0 };
};
