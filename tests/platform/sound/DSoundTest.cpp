/*
 * Checks the DirectSound interface: creating buffers, locking the ring, playing, stopping,
 * notifying and the lifetime of the device. In the DSoundTest cases an LTestSoundBackend stands in
 * for the hardware and must exist before the device is created, since the device picks it up
 * without being passed it. The test then moves playback by hand through Advance, or lets it follow
 * a virtual clock that it steps itself, so cursor positions can be compared exactly. The last test
 * installs no such backend and runs against SDL's dummy driver in real time.
 */
#include "platform/sound/DSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/Handles.h"
#include "platform/sound/LTestSoundBackend.h"

namespace {

// Derives the block size and byte rate from the rest: 44100 Hz, 2 channels and 16 bits give 4
// bytes a frame and 176400 a second. Fields not set here are zero, which the byte-wise comparison
// of formats relies on.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits)
{
  WAVEFORMATEX f {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

// Keeps the pointer to the format, not a copy, so the format must live until CreateSoundBuffer has
// returned. A null format is allowed and is what a primary buffer needs.
DSBUFFERDESC Describe(WAVEFORMATEX* format, DWORD bytes, DWORD flags)
{
  DSBUFFERDESC d {};
  d.dwSize = sizeof d;
  d.dwFlags = flags;
  d.dwBufferBytes = bytes;
  d.lpwfxFormat = format;
  return d;
}

// A device at the priority level on the installed backend, released at the end.
struct Device {
  // Uses EXPECT because ASSERT returns from the function, which a constructor does not allow.
  // After a failure the pointer can stay null, hence the checks here and in the destructor.
  Device()
  {
    EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    if (device) {
      EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
  }
  ~Device()
  {
    if (device)
      device->Release();
  }
  // The format is taken by value, so its address stays good for the whole call. The caller owns
  // the buffer returned and has to release it; a null result means that creation failed.
  IDirectSoundBuffer* Buffer(WAVEFORMATEX format, DWORD bytes, DWORD flags)
  {
    const DSBUFFERDESC d = Describe(&format, bytes, flags);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    return buffer;
  }
  IDirectSound* device { nullptr };
};

} // namespace

TEST(DSoundTest, CreateSoundBufferChecksItsDescription)
{
  // Declared before the device so that it is in place for DirectSoundCreate and destroyed after
  // the device is released.
  LTestSoundBackend backend;
  IDirectSound* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  WAVEFORMATEX good = Pcm(44100, 2, 16);
  IDirectSoundBuffer* buffer = nullptr;
  DSBUFFERDESC d = Describe(&good, 4000, 0);
  EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DSERR_INVALIDCALL) << "no cooperative level yet";
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);

  WAVEFORMATEX badTag = good;
  badTag.wFormatTag = 2;
  WAVEFORMATEX badAlign = good;
  // Two channels of 16 bits need 4, so the format contradicts itself.
  badAlign.nBlockAlign = 3;
  WAVEFORMATEX badBits = Pcm(44100, 2, 24);
  WAVEFORMATEX noChannels = Pcm(44100, 0, 16);
  struct Case {
    DSBUFFERDESC description;
    HRESULT result;
  };
  DSBUFFERDESC shortSize = Describe(&good, 4000, 0);
  shortSize.dwSize = 20;
  // A bad size, pointer or flag combination gives DSERR_INVALIDPARAM, a format that cannot be
  // played DSERR_BADFORMAT. DSBSIZE_MAX + 1 is a whole number of frames, so that row fails for its
  // size alone. A primary buffer takes neither size nor format here: with both it is refused,
  // without them it is created.
  const Case cases[] = {
    { Describe(&good, 4000, 0), DS_OK },
    { shortSize, DSERR_INVALIDPARAM },
    { Describe(nullptr, 4000, 0), DSERR_INVALIDPARAM },
    { Describe(&good, 4002, 0), DSERR_INVALIDPARAM },  // not whole frames
    { Describe(&good, 0, 0), DSERR_INVALIDPARAM },
    { Describe(&good, DSBSIZE_MAX + 1, 0), DSERR_INVALIDPARAM },
    { Describe(&badTag, 4000, 0), DSERR_BADFORMAT },
    { Describe(&badAlign, 4000, 0), DSERR_BADFORMAT },
    { Describe(&badBits, 4000, 0), DSERR_BADFORMAT },
    { Describe(&noChannels, 4000, 0), DSERR_BADFORMAT },
    { Describe(&good, 4000, DSBCAPS_PRIMARYBUFFER), DSERR_INVALIDPARAM },
    { Describe(nullptr, 0, DSBCAPS_PRIMARYBUFFER), DS_OK },
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Reset so that the pointer checked below can only come from this call.
    buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&cases[i].description, &buffer, nullptr), cases[i].result) << "case " << i;
    EXPECT_EQ(buffer != nullptr, SUCCEEDED(cases[i].result)) << "case " << i;
    if (buffer)
      buffer->Release();
  }
  EXPECT_EQ(device->CreateSoundBuffer(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM);
  device->Release();
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST(DSoundTest, PrimaryBufferKeepsTheFormatAtPriorityLevel)
{
  LTestSoundBackend backend;
  IDirectSound* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  DSBUFFERDESC d = Describe(nullptr, 0, DSBCAPS_PRIMARYBUFFER);
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  const WAVEFORMATEX wanted = Pcm(48000, 2, 16);
  // At normal level the format may not be changed. The same buffer accepts it once the level is
  // raised, so it need not be created again.
  EXPECT_EQ(primary->SetFormat(&wanted), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
  WAVEFORMATEX got {};
  DWORD size = 0;
  ASSERT_EQ(primary->GetFormat(&got, sizeof got, &size), DS_OK);
  // Seven fields: five of 2 bytes and two of 4.
  EXPECT_EQ(size, 18u);
  EXPECT_EQ(std::memcmp(&got, &wanted, sizeof got), 0);
  void* p1 = nullptr;
  DWORD s1 = 0;
  EXPECT_EQ(primary->Lock(0, 4, &p1, &s1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  primary->Release();
  device->Release();
}

TEST(DSoundTest, LockHandsOutTheRingInTwoPartsWhenItWraps)
{
  LTestSoundBackend backend;
  Device d;
  IDirectSoundBuffer* buffer = d.Buffer(Pcm(8000, 1, 16), 100, 0);
  ASSERT_NE(buffer, nullptr);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD s1 = 0;
  DWORD s2 = 0;
  // From byte 90 of 100 there are 10 bytes to the end, and the other 20 of the 30 come from the
  // start of the ring. The first part therefore lies 90 bytes after the second.
  ASSERT_EQ(buffer->Lock(90, 30, &p1, &s1, &p2, &s2, 0), DS_OK);
  EXPECT_EQ(s1, 10u);
  EXPECT_EQ(s2, 20u);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(static_cast<BYTE*>(p1) - static_cast<BYTE*>(p2), 90);
  std::memset(p1, 0xAA, s1);
  std::memset(p2, 0xBB, s2);
  EXPECT_EQ(buffer->Unlock(p1, s1, p2, s2), DS_OK);
  // Reads across the seam: bytes 98 and 99 come from the first part, 0 and 1 from the second.
  EXPECT_EQ(backend.LastBuffer()->Contents(98, 4), (std::vector<BYTE> { 0xAA, 0xAA, 0xBB, 0xBB }));

  // The flag makes the call ignore offset and count; without it, the same zero count is refused
  // further down.
  ASSERT_EQ(buffer->Lock(0, 0, &p1, &s1, &p2, &s2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(s1, 100u);
  EXPECT_EQ(s2, 0u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(buffer->Unlock(p1, s1, p2, s2), DS_OK);

  // The offset must lie inside the ring, so 100 is already too far, and the count may not exceed
  // the ring's size.
  EXPECT_EQ(buffer->Lock(100, 4, &p1, &s1, &p2, &s2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 101, &p1, &s1, &p2, &s2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 0, &p1, &s1, &p2, &s2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(static_cast<BYTE*>(p1) + 98, 4, nullptr, 0), DSERR_INVALIDPARAM);

  // While the buffer is lost, its status shows that flag alone, and Lock and Play are refused
  // until Restore succeeds.
  backend.LastBuffer()->Lose();
  DWORD status = 0;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(buffer->Lock(0, 4, &p1, &s1, &p2, &s2, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
  ASSERT_EQ(buffer->Restore(), DS_OK);
  EXPECT_EQ(buffer->Lock(0, 4, &p1, &s1, &p2, &s2, 0), DS_OK);
  buffer->Release();
}

TEST(DSoundTest, StopNotificationAndTheEndOfAOneShotBuffer)
{
  LTestSoundBackend backend;
  Device d;
  IDirectSoundBuffer* buffer = d.Buffer(Pcm(8000, 1, 16), 100, DSBCAPS_CTRLPOSITIONNOTIFY);
  ASSERT_NE(buffer, nullptr);
  void* object = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &object), DS_OK);
  auto* notify = static_cast<IDirectSoundNotify*>(object);
  // An auto-reset event: a wait that succeeds also clears it. Each wait with a timeout of zero
  // thus asks, without delay, whether a stop was signalled since the last successful one.
  const HANDLE stopped = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DSBPOSITIONNOTIFY atStop { DSBPN_OFFSETSTOP, stopped };
  DSBPOSITIONNOTIFY inside { 50, stopped };
  // A position inside the ring is not supported, only the stop.
  EXPECT_EQ(notify->SetNotificationPositions(1, &inside), DSERR_UNSUPPORTED);
  ASSERT_EQ(notify->SetNotificationPositions(1, &atStop), DS_OK);
  LTestSoundBuffer* test = backend.LastBuffer();

  // Played without looping, the buffer stops at its end and signals the event.
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  // Positions cannot be set while the buffer plays.
  EXPECT_EQ(notify->SetNotificationPositions(1, &atStop), DSERR_INVALIDCALL);
  EXPECT_EQ(test->Advance(60), 60u);
  EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_TIMEOUT);
  // Advance returns the bytes really played: after the first 60 only 40 of the 100 are left.
  EXPECT_EQ(test->Advance(60), 40u);
  EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
  DWORD status = 1;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);

  // Looping, it wraps; Stop signals, a second Stop does not.
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Playback started at 0 again after the one-shot end, so 130 bytes make one full turn and end at
  // 30.
  EXPECT_EQ(test->Advance(130), 130u);
  DWORD play = 0;
  DWORD write = 0;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 30u);
  ASSERT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
  ASSERT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_TIMEOUT);

  // A buffer without position notification has no notify interface.
  IDirectSoundBuffer* plain = d.Buffer(Pcm(8000, 1, 16), 100, 0);
  // Set to something other than null so that the check below shows the failed call cleared it.
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  plain->Release();
  // QueryInterface handed out a reference of its own, so it is released apart from the buffer's.
  notify->Release();
  buffer->Release();
  CloseHandle(stopped);
}

TEST(DSoundTest, ABufferKeepsItsDeviceOpen)
{
  LTestSoundBackend backend;
  IDirectSoundBuffer* buffer = nullptr;
  {
    Device d;
    buffer = d.Buffer(Pcm(8000, 1, 16), 100, 0);
    EXPECT_EQ(backend.OpenDevices(), 1);
  }
  // The Device has given up its reference by now, but the buffer still holds the device open and
  // can even be played.
  EXPECT_EQ(backend.OpenDevices(), 1);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  buffer->Release();
}

TEST(DSoundTest, AClockFollowingBufferPlaysTheSteppedTime)
{
  // Starts the virtual clock at the present time; from here it moves just by the steps the test
  // makes. The inner scope ends before the clock is set back, so backend and device are gone by
  // then.
  clock_set_virtual(clock_now_us());
  {
    LTestSoundBackend backend;
    backend.SetFollowClock(true);
    Device d;
    constexpr DWORD kFrame = 4;
    constexpr DWORD kRing = 44100 * kFrame; // one second
    IDirectSoundBuffer* buffer = d.Buffer(Pcm(44100, 2, 16), kRing, 0);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(backend.LastBuffer()->IsFollowingClock());
    const auto cursors = [&] {
      // Start at 1 so that a call which leaves them unset is not mistaken for position 0. No
      // period is set in this test, so the two cursors must agree.
      DWORD play = 1;
      DWORD write = 1;
      EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
      EXPECT_EQ(play, write) << "the write cursor moves with the play cursor";
      return play;
    };

    clock_advance_us(500000);
    EXPECT_EQ(cursors(), 0u) << "a stopped buffer stands still";
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock_advance_us(10000);
    // 10 ms at 44100 Hz are 441 frames.
    EXPECT_EQ(cursors(), 441 * kFrame);
    // Steps of 1 ms are 44.1 frames: whole frames play, and the fractions add up.
    for (int i = 0; i < 10; ++i) {
      clock_advance_us(1000);
      EXPECT_EQ(cursors() % kFrame, 0u);
    }
    // Ten steps of 44.1 frames add 441. Rounding down at each step would add just 440 and end at
    // 881.
    EXPECT_EQ(cursors(), 882 * kFrame);
    clock_advance_us(2000000); // two turns of the ring
    EXPECT_EQ(cursors(), 882 * kFrame);
    clock_advance_us(5000);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    clock_advance_us(300000);
    // The 5 ms before the stop are 220.5 frames, of which 220 whole ones count; the 300 ms after
    // it add nothing.
    EXPECT_EQ(cursors(), (882 + 220) * kFrame) << "played up to the stop, then stood still";

    // Played once, the buffer stops at its end, however far the clock went.
    ASSERT_EQ(buffer->SetCurrentPosition(kRing - 441 * kFrame), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    clock_advance_us(3000000);
    DWORD status = 1;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(cursors(), 0u);

    // Switched off, the test moves the cursors again.
    backend.LastBuffer()->FollowClock(false);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock_advance_us(100000);
    EXPECT_EQ(cursors(), 0u);
    EXPECT_EQ(backend.LastBuffer()->Advance(8), 8u);
    EXPECT_EQ(cursors(), 8u);
    buffer->Release();
  }
  clock_set_real();
}

TEST(DSoundTest, ADeviceOfPeriodsTakesWholePeriodsAndPlaysSilenceWhileStopped)
{
  clock_set_virtual(clock_now_us());
  {
    LTestSoundBackend backend;
    backend.SetFollowClock(true);
    // Periods of 100 frames at 44.1 kHz: 2,267.6 us.
    backend.SetPeriod(400);
    Device d;
    constexpr DWORD kRing = 4000;
    IDirectSoundBuffer* buffer = d.Buffer(Pcm(44100, 2, 16), kRing, 0);
    ASSERT_NE(buffer, nullptr);
    LTestSoundBuffer* test = backend.LastBuffer();
    void* part = nullptr;
    DWORD size = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &part, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Any value but zero will do, so that data and silence can be told apart in what was played.
    std::memset(part, 0x11, size);
    ASSERT_EQ(buffer->Unlock(part, size, nullptr, 0), DS_OK);
    test->KeepPlayed(true);
    DWORD play = 1;
    DWORD write = 1;

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 400u) << "the write cursor leads by a period";
    // A period lasts 100 / 44100 s, about 2267.6 us: at 2267 it is still running, and one more
    // microsecond completes it.
    clock_advance_us(2267);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u) << "nothing before the period has passed";
    clock_advance_us(1);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u);
    EXPECT_EQ(write, 800u);

    // Stopped, it plays a period of silence each time one passes; started again, it takes the next
    // period where the one it is in ends.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    clock_advance_us(2 * 2268);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u);
    EXPECT_EQ(write, 400u);
    clock_advance_us(1000);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock_advance_us(1000);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u);
    clock_advance_us(268);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 800u);
    // The steps since the first Play add up to 9072 us, just past the end of the fourth period at
    // about 9070.3. That makes one period of data, two of silence and one of data, 1600 bytes in
    // all.
    std::vector<BYTE> heard(400, 0x11);
    heard.insert(heard.end(), 800, 0);
    heard.insert(heard.end(), 400, 0x11);
    EXPECT_EQ(test->TakePlayed(), heard);

    // Each call to the device takes its cost of the clock: a period passes between two calls.
    backend.SetCallCostUs(2268);
    const std::uint64_t before = clock_now_us();
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(clock_now_us() - before, 2268u);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // One period on from 800: the time GetStatus took has been played, while the cost of
    // GetCurrentPosition does not show in the position it reports.
    EXPECT_EQ(play, 1200u);
    // Back to zero, so that the clock again moves by the explicit steps alone.
    backend.SetCallCostUs(0);

    // Played once from 200 bytes before its end, it stops inside the next period: silence fills it.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    ASSERT_EQ(buffer->SetCurrentPosition(kRing - 200), DS_OK);
    // Throws away what was heard up to here, so that the next comparison starts with the one-shot
    // play.
    test->TakePlayed();
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    clock_advance_us(2268);
    heard.assign(200, 0x11);
    heard.insert(heard.end(), 200, 0);
    EXPECT_EQ(test->TakePlayed(), heard);
    buffer->Release();
  }
  clock_set_real();
}

TEST(DSoundSdlTest, TheDummyDriverConsumesTheRingInRealTime)
{
  // Has to come before the device is created, because SDL reads the driver name when its audio
  // starts.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Device d;
  ASSERT_NE(d.device, nullptr);
  IDirectSoundBuffer* buffer = d.Buffer(Pcm(44100, 2, 16), 44100 * 4, DSBCAPS_CTRLPOSITIONNOTIFY);
  ASSERT_NE(buffer, nullptr);
  DWORD play = 1;
  DWORD write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Bounded wait of at most five seconds for the callback to move the play cursor.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    if (play > 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(play, 0u);
  EXPECT_EQ(play % 4, 0u);
  // The write cursor leads by one device period (a power of two of frames near 20 ms).
  const DWORD lead = (write + 44100 * 4 - play) % (44100 * 4);
  // The bounds are wide, about 6 to 46 ms at this rate, since the driver chooses the period.
  EXPECT_GE(lead, 256u * 4);
  EXPECT_LE(lead, 2048u * 4);
  EXPECT_EQ(lead % 4, 0u);

  ASSERT_EQ(buffer->Stop(), DS_OK);
  DWORD status = 1;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  buffer->Release();
}
