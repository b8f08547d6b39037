#pragma once
// Helpers of the playback and playlist tests: show files made with the show-file stream (images on
// two slots at known times, with an Ogg Vorbis tone from the encoder or without sound), shortcut
// files, a window on the test sound device whose buffers follow the virtual clock, and a thread
// that moves the virtual clock on whenever the UI thread sleeps.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "beamscape/window/LBeamscapeDsp.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisEncoderDataSrcInterface.h"
#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/sound/LTestSoundBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/WinCtrl.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveFile.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"
#include "tests/platform/base/ThreadTestSupport.h"
#include "tests/showfile/ShowfileTestUtil.h"

namespace playtest {

constexpr std::int64_t kSecond = 1000000;
// Shows start where their sound starts: one hour.
constexpr std::int64_t kStart = LBeamscape::kSoundOriginUs;

// A sine tone of 440 Hz, 16-bit PCM.
class ToneSource : public LOggVorbisEncoderDataSrcInterface {
public:
  ToneSource(int rate, int channels, int frames) : m_rate(rate), m_channels(channels), m_frames(frames) {}
  float GetProgress() override { return m_frames ? float(m_position) / float(m_frames) : 1.0f; }
  int Read(void* buffer, int length) override
  {
    auto* out = static_cast<unsigned char*>(buffer);
    int n = 0;
    while (n + 2 * m_channels <= length && m_position < m_frames) {
      const int v = int(12000 * std::sin(2 * std::numbers::pi * 440.0 * m_position / m_rate));
      for (int c = 0; c < m_channels; ++c) {
        out[n++] = std::uint8_t(v & 0xFF);
        out[n++] = std::uint8_t((v >> 8) & 0xFF);
      }
      ++m_position;
    }
    return n;
  }

private:
  int m_rate, m_channels, m_frames, m_position { 0 };
};

inline void EncodeTone(const std::string& path, int rate, int channels, double seconds)
{
  LOggVorbisEncoder encoder;
  ASSERT_TRUE(encoder.Init(rate, channels, 16, 0.0f, false));
  LArchiveFile out(path.c_str(), int(LArchiveFileMode::Create), true);
  ToneSource tone(rate, channels, int(rate * seconds));
  ASSERT_TRUE(encoder.Encode(tone, out, nullptr));
  ASSERT_TRUE(out.Close(false));
}

// The image a slot shows from a time on: its words carry the slot and the time in 10 us units.
inline LDspImage MarkedImage(int slot, std::int64_t time)
{
  LDspImage image;
  showtest::SetWords(image, showtest::Cat({ showtest::TimeWord(time / 10), showtest::Header(0x0F0000, slot, 0),
                                            showtest::MoveColour(1000 * slot, 500, 0x204060u, 3, false) }));
  return image;
}

// A show from start for length: slot 0 (server 0, image channel 0) has an image every 0.5 s,
// slot 1 (server 0, image channel 1) one every second; ogg, when given, is its sound.
inline void WriteShow(const std::string& path, std::int64_t length, const std::string& ogg = std::string(),
                      std::int64_t start = kStart)
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetWriting(false);
  if (!ogg.empty()) {
    ASSERT_TRUE(stream.ImportAudioFile(ogg.c_str()));
  }
  stream.Lock().Lock();
  stream.SetTimeRange(start, start + length);
  for (std::int64_t t = 0; t < length; t += kSecond / 2) {
    const LDspImage a = MarkedImage(0, t);
    EXPECT_TRUE(stream.RecordImageAt(0, 0, start + t, &a, 0, 0));
    if (t % kSecond == 0) {
      const LDspImage b = MarkedImage(1, t);
      EXPECT_TRUE(stream.RecordImageAt(0, 1, start + t, &b, 0, 0));
    }
  }
  stream.Lock().Unlock();
  ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
}

inline void Put16(std::string& s, std::size_t v)
{
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, std::size_t v)
{
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}

// The bytes of a shortcut file whose link information names target as its local path.
inline std::string ShortcutTo(const std::string& target)
{
  std::string bytes;
  Put32(bytes, 0x4C);
  const unsigned char clsid[16] = { 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46 };
  bytes.append(reinterpret_cast<const char*>(clsid), 16);
  Put32(bytes, 0x2); // link information only
  Put32(bytes, 0x10);
  bytes.append(24, '\0');
  Put32(bytes, 0);
  Put32(bytes, 0);
  Put32(bytes, 1);
  Put16(bytes, 0);
  bytes.append(10, '\0');
  const std::size_t header = 0x1C;
  std::string volume;
  Put32(volume, 0x11);
  Put32(volume, 3);
  Put32(volume, 0x12345678);
  Put32(volume, 0x10);
  volume += '\0';
  const std::size_t baseAt = header + volume.size();
  const std::size_t suffixAt = baseAt + target.size() + 1;
  std::string info;
  Put32(info, suffixAt + 1);
  Put32(info, header);
  Put32(info, 1); // volume id and local base path
  Put32(info, header);
  Put32(info, baseAt);
  Put32(info, 0);
  Put32(info, suffixAt);
  info += volume;
  info += target;
  info += '\0';
  info += '\0';
  bytes += info;
  Put32(bytes, 0);
  return bytes;
}

// While it lives, a thread moves the virtual clock on by one tick each time the given thread
// sleeps, as time would pass for a thread that waits.
class SleepStepper {
public:
  explicit SleepStepper(DWORD thread) : m_thread(thread), m_worker([this] { Run(); }) {}
  ~SleepStepper()
  {
    m_stop = true;
    m_worker.join();
  }
  SleepStepper(const SleepStepper&) = delete;
  SleepStepper& operator=(const SleepStepper&) = delete;
  int Steps() const { return m_steps; }

private:
  void Run()
  {
    std::uint64_t serial = clock_sleep_serial();
    while (!m_stop) {
      if (clock_wait_for_sleeper(m_thread, 20, serial, &serial)) {
        clock_advance_us(10000);
        ++m_steps;
      }
    }
  }
  DWORD m_thread;
  std::atomic<bool> m_stop { false };
  std::atomic<int> m_steps { 0 };
  std::thread m_worker;
};

// A small visible top-level window (frames cost little) that runs a script from the idle
// notifications of a modal dialog it owns, and cancels the dialog when there is none.
class ScriptedParent : public CWnd {
public:
  static constexpr int kLeft = 100;
  static constexpr int kTop = 50;
  ScriptedParent() { CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kLeft, kTop, 160, 120, nullptr, nullptr); }
  ~ScriptedParent() override
  {
    if (m_hWnd)
      DestroyWindow();
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
  {
    if (message != WM_ENTERIDLE)
      return CWnd::OnWndMsg(message, wParam, lParam, result);
    HWND dialog = reinterpret_cast<HWND>(lParam);
    ++dialogs;
    if (script) {
      std::function<void(HWND)> step = std::move(script);
      script = nullptr;
      step(dialog);
    } else {
      EndDialog(dialog, IDCANCEL);
    }
    *result = 0;
    return TRUE;
  }
  std::function<void(HWND)> script;
  int dialogs { 0 };
};

// The process clock for a test: virtual (moving only when stepped) or real; the mode found comes
// back when the test ends.
class ClockModeScope {
public:
  explicit ClockModeScope(bool virtualClock) : m_wasVirtual(clock_is_virtual())
  {
    if (virtualClock)
      clock_set_virtual(clock_now_us());
    else
      clock_set_real();
  }
  ~ClockModeScope()
  {
    if (m_wasVirtual)
      clock_set_virtual(clock_now_us());
    else
      clock_set_real();
  }
  ClockModeScope(const ClockModeScope&) = delete;
  ClockModeScope& operator=(const ClockModeScope&) = delete;

private:
  bool m_wasVirtual;
};

// A visualisation window as a child of a parent, on the test sound device whose buffers play by
// the virtual clock (or by the real one, for a test that runs on it), with a listener that
// records the notices.
class PlaybackTest : public testing::Test {
protected:
  explicit PlaybackTest(bool virtualClock = true) : m_clock(virtualClock) {}
  void SetUp() override
  {
    message_box_take_log();
    m_sound.SetFollowClock(true);
    ASSERT_NE(m_window.New<LBeamscapeDsp>(), nullptr);
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    pin_driver_libraries();
    PumpMessages();
    W().SetStatusCallback(&m_status);
  }
  void TearDown() override
  {
    W().SetStatusCallback(nullptr);
    m_window.Clear();
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    EXPECT_TRUE(boxes.empty()) << "a message box nobody expected: " << (boxes.empty() ? "" : boxes[0].text);
  }
  LBeamscapeDsp& W() { return *m_window; }
  // Runs frames of the frame timer for ms of virtual time.
  void Frames(int ms)
  {
    for (int i = 0; i < ms / 10; ++i)
      PassMs(10);
  }
  LTestSoundBuffer* Ring() { return m_sound.LastBuffer(); }
  std::int64_t Played()
  {
    std::int64_t played = 0;
    std::int64_t written = 0;
    EXPECT_TRUE(W().soundPlayer.GetPosition(played, written));
    return played;
  }
  std::int64_t Written()
  {
    std::int64_t played = 0;
    std::int64_t written = 0;
    EXPECT_TRUE(W().soundPlayer.GetPosition(played, written));
    return written;
  }
  std::int64_t Now() { return W().playClock.Value(); }

  // The clock of this test, the mode found again when it ends (the socket tasks that a test may
  // start are joined at exit by the real clock).
  ClockModeScope m_clock;
  LTestSoundBackend m_sound;
  ScriptedParent m_parent;
  AMem<LBeamscapeDsp> m_window;
  RecordingStatus m_status;
};

} // namespace playtest
