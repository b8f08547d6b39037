// Playback of shows in the visualisation window on the virtual clock: the sound drives the
// picture, pause, mute, the ends of a show and of the playlist, steps, a show still arriving,
// NetTimecode both ways, a file that goes bad while playing, and real sound through SDL's
// dummy driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include <unistd.h>

#include "net/LNetTimecode.h"
#include "net/NetDspComHandler.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "system/modules/SysTime.h"
#include "tests/beamscape/window/PlaybackTestSupport.h"
#include "tests/net/FakeDspPeer.h"
#include "tests/system/fs/TempTree.h"

using namespace playtest;

namespace {

// The shows of these tests, made once per program.
struct Shows {
  Shows()
  {
    EncodeTone(tree.Path("tone44.ogg"), 44100, 2, 3.0);
    EncodeTone(tree.Path("tone48.ogg"), 48000, 2, 1.0);
    WriteShow(sound3s, 3 * kSecond, tree.Path("tone44.ogg"));
    WriteShow(sound48, kSecond, tree.Path("tone48.ogg"));
    WriteShow(silent2s, 2 * kSecond);
    WriteShow(other2s, 2 * kSecond);
    WriteShow(long60s, 60 * kSecond);
    WriteShow(long12s, 12 * kSecond);
    WriteShow(short05s, kSecond / 2);
    WriteShow(loop2s, 2 * kSecond, tree.Path("tone44.ogg"));
    WriteShow(sound20s, 20 * kSecond, tree.Path("tone44.ogg"));
  }
  TempTree tree;
  const std::string sound3s { tree.Path("sound3s.nzq") };
  const std::string sound48 { tree.Path("sound48.nzq") };
  const std::string silent2s { tree.Path("silent2s.nzq") };
  const std::string other2s { tree.Path("other2s.nzq") };
  const std::string long60s { tree.Path("long60s.nzq") };
  const std::string long12s { tree.Path("long12s.nzq") };
  const std::string short05s { tree.Path("short05s.nzq") };
  // Its sound runs on past its end: a loop is heard as a gap or a jump of the tone.
  const std::string loop2s { tree.Path("loop2s.nzq") };
  // Its three seconds of sound, then silence: the player's clock runs on.
  const std::string sound20s { tree.Path("sound20s.nzq") };
};

const Shows& Library()
{
  static const Shows shows;
  return shows;
}

bool Open(LBeamscape& w, const std::string& path) { return w.OpenFile(path.c_str(), XAString<char>(), -1, nullptr, true); }
bool Add(LBeamscape& w, const std::string& path) { return w.AddFile(path.c_str(), XAString<char>(), -1, nullptr, true); }

bool AllSilent(const std::vector<BYTE>& bytes)
{
  return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

// bytes of a show's sound decoded from sample on.
std::vector<BYTE> DecodedSound(const char* path, std::int64_t sample, int bytes)
{
  LQuillonStream stream;
  LOggVorbisStream decoder; // reads the stream: goes first
  std::vector<BYTE> out(std::size_t(bytes), 0);
  if (!stream.Open(path) || !decoder.Reopen(&stream) || !decoder.SeekPcm(sample))
    return {};
  int got = 0;
  while (got < bytes) {
    bool changed = false;
    const int n = decoder.ReadUntilChange(out.data() + got, bytes - got, changed);
    if (n <= 0)
      break;
    got += n;
  }
  out.resize(std::size_t(got));
  return out;
}

// A seek's block, written at once: a fifth of a second of 44.1 kHz.
constexpr std::int64_t kBlockFrames = 8820;

// The first whole microsecond of the sample at bytes, as the player's clock tells it.
std::int64_t UsOfBytes(std::int64_t bytes, int rate, int frame) { return (bytes / frame * kSecond + rate - 1) / rate; }

// The last state notice ("state ...") and the position notice after it.
std::string LastState(const std::vector<std::string>& calls)
{
  std::string found;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind("state ", 0) == 0)
      found = calls[i] + (i + 1 < calls.size() && calls[i + 1].rfind("position ", 0) == 0 ? " | " + calls[i + 1] : "");
  return found;
}

// The window, counting the scenes it renders, and those rendered while a frame advances its
// clock (a render nested in another frame). The next scene takes nextSceneUs of the virtual clock,
// as a heavy show's first one does on a slow driver.
class CountingWindow : public LBeamscapeDsp {
public:
  void Tick() override
  {
    ++m_ticking;
    LBeamscapeDsp::Tick();
    --m_ticking;
  }
  void DrawScene() override
  {
    ++scenes;
    if (m_ticking > 0)
      ++scenesInTick;
    LBeamscapeDsp::DrawScene();
    clock_advance_us(std::exchange(nextSceneUs, 0));
  }
  int scenes { 0 };
  int scenesInTick { 0 };
  std::uint64_t nextSceneUs { 0 };

private:
  int m_ticking { 0 };
};

// The driver, its next slowDraws lists taking drawUs each of the virtual clock; it notes the
// longest time the window's sound ring went without a pump meanwhile.
class SlowGl : public LBeamscapeGl {
public:
  explicit SlowGl(LBeamscape& window) : m_window(window) {}
  void DrawArrays(GLenum mode, GLint first, GLsizei count) override
  {
    LBeamscapeGl::DrawArrays(mode, first, count);
    if (slowDraws <= 0)
      return;
    --slowDraws;
    clock_advance_us(drawUs);
    unfedUs = std::max(unfedUs, std::uint32_t(GetSysTimeUs() - m_window.soundPump.WatchUs()));
  }
  int slowDraws { 0 };
  std::uint64_t drawUs { 0 };
  std::uint32_t unfedUs { 0 };

private:
  LBeamscape& m_window;
};

// The frames of bytes that sound (not all zero), in order: what a listener tells apart, whatever
// the silences between them.
std::vector<BYTE> Sounding(const std::vector<BYTE>& bytes)
{
  std::vector<BYTE> out;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    if (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3])
      out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + 4));
  return out;
}

// Runs the message loop, as the program does, for ms of real time.
void RunRealMs(int ms)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class CountedPlaybackTest : public PlaybackTest {
protected:
  void SetUp() override
  {
    PlaybackTest::SetUp();
    W().SetStatusCallback(nullptr);
    m_window.Clear();
    ASSERT_NE(m_window.New<CountingWindow>(), nullptr);
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    PumpMessages();
    W().SetStatusCallback(&m_status);
  }
  CountingWindow& C() { return static_cast<CountingWindow&>(W()); }
};

// The same window and sound device on the real clock: frames come from the window's timer.
class RealClockPlaybackTest : public PlaybackTest {
protected:
  RealClockPlaybackTest() : PlaybackTest(false) {}
};

// Heard (without silences) from where expected begins: the sound before a press goes on into it
// for as long as the press takes (on the real clock), a beginning of before, what the ring held
// from the play cursor as the listening began.
std::vector<BYTE> WithoutTheSoundBefore(const std::vector<BYTE>& heard, const std::vector<BYTE>& before,
                                        const std::vector<BYTE>& expected)
{
  constexpr std::size_t kSureBytes = 64 * 4;
  const auto at = [](const std::vector<BYTE>& bytes, std::size_t i) { return bytes.begin() + std::ptrdiff_t(i); };
  const auto expectedBegins = [&](std::size_t i) {
    const std::size_t n = std::min({ kSureBytes, heard.size() - i, expected.size() });
    return std::equal(expected.begin(), at(expected, n), at(heard, i));
  };
  std::size_t i = 0;
  while (i + 4 <= std::min(heard.size(), before.size()) && !expectedBegins(i) &&
         std::equal(at(before, i), at(before, i + 4), at(heard, i)))
    i += 4;
  return std::vector<BYTE>(at(heard, i), heard.end());
}

// A press on the frame bar's track as the bar makes it, ending at the middle of the 3 s show
// (sample 66150): press() pauses and seeks (a click there, or a drag on to there), and the button
// is released after run(holdMs), while the target's block (a fifth of a second) still plays or
// after it. What the device played from the press on, silences left out, is first (what the
// places a drag passed let be heard) and then the show's sound from the target, once, on to at
// least 0.6 s of it.
void ExpectPressHeardOnce(LBeamscape& w, LTestSoundBuffer& ring, const std::function<void()>& press,
                          const std::vector<BYTE>& first, int holdMs, const std::function<void(int)>& run)
{
  // What played up to the press is not the press's; the sound from there on goes on into it.
  ring.KeepPlayed(true);
  ring.TakePlayed();
  const std::vector<BYTE> before = Sounding(ring.Contents(ring.PlayCursor(), 17640));
  ASSERT_TRUE(w.Pause());
  press();
  run(holdMs);
  ASSERT_TRUE(w.PlayAfterPress());
  // The frames run until 0.6 s of the target's sound were heard (at most 10 s of them).
  const std::size_t wanted = first.size() + 176400 * 6 / 10;
  std::vector<BYTE> played;
  for (int round = 0; round < 100 && Sounding(played).size() < wanted + before.size(); ++round) {
    run(100);
    const std::vector<BYTE> more = ring.TakePlayed();
    played.insert(played.end(), more.begin(), more.end());
  }
  ring.KeepPlayed(false);
  std::vector<BYTE> expected = first;
  const std::vector<BYTE> show = Sounding(DecodedSound(w.currentPath.CStr(), 66150, 4 * 44100));
  expected.insert(expected.end(), show.begin(), show.end());
  const std::vector<BYTE> heard = WithoutTheSoundBefore(Sounding(played), before, expected);
  ASSERT_GE(heard.size(), wanted) << "the show plays on after the release";
  ASSERT_LT(heard.size(), expected.size());
  // Where the two part, for the message: the first byte heard that is not the press's.
  const auto parted = std::mismatch(heard.begin(), heard.end(), expected.begin()).first - heard.begin();
  expected.resize(heard.size());
  EXPECT_TRUE(heard == expected) << "heard " << heard.size() << " bytes that are not the press's places, each once; "
                                 << "they part at byte " << parted;
}

// The longest stretch of silent frames (4 bytes) between the first and the last frame that sounds.
std::size_t LongestSilenceInside(const std::vector<BYTE>& bytes)
{
  std::size_t longest = 0;
  std::size_t run = 0;
  bool sounded = false;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    if (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3]) {
      if (sounded)
        longest = std::max(longest, run);
      sounded = true;
      run = 0;
    } else {
      ++run;
    }
  }
  return longest;
}

// The 3 s show paused and seeked to its middle (sample 66150) on a device whose write cursor runs
// leadBytes ahead of its play cursor (a device period), then played on after wait() by the
// release of a press on the frame bar (afterPress) or by Play. None of the show's samples is
// left out or replaced by silence: what is heard from the seek on is its sound from the middle,
// through the seek's block and on after it; Play once that block is over starts at the middle
// again. The only silence heard is the one the device had taken after that block while the sound
// was held (played, or between its play and write cursors, which no write can reach), up to
// slackFrames more for the time the release itself takes. Whether Play came after the block goes
// to playedAfterTheBlock when given.
void ExpectNoGapAfterASeek(LBeamscape& w, LTestSoundBuffer& ring, DWORD leadBytes, bool afterPress,
                           const std::function<void()>& wait, const std::function<void(int)>& run,
                           std::size_t slackFrames, bool* playedAfterTheBlock = nullptr)
{
  constexpr std::int64_t kTarget = 66150;
  ASSERT_TRUE(w.Pause());
  // The paused player has gone on to silence.
  run(100);
  ring.KeepPlayed(true);
  ring.TakePlayed();
  ASSERT_TRUE(w.SeekFraction(0.5f));
  ring.SetCursors(ring.PlayCursor(), ring.PlayCursor() + leadBytes);
  wait();
  // Frames of silence the device has taken after the block (the sound is held meanwhile), as the
  // played counter stands: before Play, and after it, where the counter stands still on the
  // device's place when the new sound went in (on the real clock, Play comes a moment later).
  const auto taken = [&w, leadBytes] {
    std::int64_t played = 0;
    std::int64_t written = 0;
    EXPECT_TRUE(w.soundPlayer.GetPosition(played, written));
    return std::max<std::int64_t>((played + leadBytes) / 4 - kTarget - kBlockFrames, 0);
  };
  const std::int64_t takenBefore = taken();
  ASSERT_TRUE(afterPress ? w.PlayAfterPress() : w.Play());
  const std::int64_t held = std::max(takenBefore, taken());
  // All that is listened to below (0.3 s past the block) was written by Play itself: frames shown
  // late on a busy machine cannot leave a gap in it.
  std::int64_t playedAtPlay = 0;
  std::int64_t writtenAtPlay = 0;
  ASSERT_TRUE(w.soundPlayer.GetPosition(playedAtPlay, writtenAtPlay));
  EXPECT_GE(writtenAtPlay / 4, kTarget + kBlockFrames + 44100 * 3 / 10);
  // Play found the block over when it went on at the place again, or, released, right after the
  // block (it is a tenth of a second into the block at least).
  const std::int64_t goesOnAt = (w.playClock.Value() - kStart) * 44100 / kSecond;
  const bool over = goesOnAt == (afterPress ? kTarget + kBlockFrames : kTarget);
  if (playedAfterTheBlock)
    *playedAfterTheBlock = over;
  std::vector<BYTE> expected;
  if (over && !afterPress)
    expected = Sounding(DecodedSound(w.currentPath.CStr(), kTarget, int(kBlockFrames * 4)));
  // Up to the show's end: a frame that takes long on a busy machine lets much more than the 0.3 s
  // below be heard.
  const std::vector<BYTE> show = Sounding(DecodedSound(w.currentPath.CStr(), kTarget, int(4 * (3 * 44100 - kTarget))));
  expected.insert(expected.end(), show.begin(), show.end());
  // At least 0.3 s past the block (at most 10 s of frames).
  const std::size_t wanted = std::size_t(kBlockFrames * 4) + 176400 * 3 / 10;
  std::vector<BYTE> heard;
  for (int round = 0; round < 200 && Sounding(heard).size() < wanted; ++round) {
    run(50);
    const std::vector<BYTE> more = ring.TakePlayed();
    heard.insert(heard.end(), more.begin(), more.end());
  }
  ring.KeepPlayed(false);
  const std::vector<BYTE> sounding = Sounding(heard);
  ASSERT_GE(sounding.size(), wanted);
  ASSERT_LT(sounding.size(), expected.size());
  const auto parted = std::mismatch(sounding.begin(), sounding.end(), expected.begin()).first - sounding.begin();
  EXPECT_EQ(parted, std::ptrdiff_t(sounding.size())) << "a part of the show's sound is missing";
  EXPECT_LE(LongestSilenceInside(heard), std::size_t(held) + slackFrames) << held << " frames taken while held";
}

// Pauses the 3 s show, moves it by seek() and plays it again after run(300), when the new place's
// block has been heard: the show plays from the place chosen, the first sound heard (silences
// left out) its first samples.
void ExpectPlayFromTheChosenPlace(LBeamscape& w, LTestSoundBuffer& ring, const std::function<void()>& seek,
                                  const std::function<void(int)>& run)
{
  ASSERT_TRUE(w.Pause());
  seek();
  const std::int64_t chosen = w.playClock.Value();
  run(300);
  ring.KeepPlayed(true);
  ring.TakePlayed();
  ASSERT_TRUE(w.Play());
  EXPECT_EQ(w.playClock.Value(), chosen);
  // A twentieth of a second of the show's sound (at most 10 s of frames).
  const std::int64_t sample = (chosen - kStart) * 44100 / kSecond;
  const std::vector<BYTE> show = Sounding(DecodedSound(w.currentPath.CStr(), sample, 8820));
  std::vector<BYTE> heard;
  for (int round = 0; round < 100 && Sounding(heard).size() < show.size(); ++round) {
    run(50);
    const std::vector<BYTE> more = ring.TakePlayed();
    heard.insert(heard.end(), more.begin(), more.end());
  }
  ring.KeepPlayed(false);
  heard = Sounding(heard);
  ASSERT_GE(heard.size(), show.size());
  heard.resize(show.size());
  EXPECT_TRUE(heard == show) << "the first sound heard is not the show's at sample " << sample;
}

// Unmutes a show that has played muted for run(300), on a device whose write cursor runs a
// period (4096 bytes, 23 ms) ahead of its play cursor: the first sound the player is given goes
// right behind that period, and what is heard from there is the show's sound of that place.
void ExpectUnmuteHeardAtOnce(LBeamscape& w, LTestSoundBuffer& ring, const std::function<void(int)>& run)
{
  ASSERT_TRUE(w.SetMute(true));
  run(300);
  constexpr DWORD kLead = 4096;
  const DWORD cursor = ring.PlayCursor();
  ring.SetCursors(cursor, cursor + kLead);
  ring.KeepPlayed(true);
  ring.TakePlayed();
  ASSERT_TRUE(w.SetMute(false));
  std::int64_t played = 0;
  std::int64_t written = 0;
  ASSERT_TRUE(w.soundPlayer.GetPosition(played, written));
  // The unmute wrote four blocks.
  const std::int64_t first = written - 4 * w.soundPump.BlockSize();
  EXPECT_LE(first - played, std::int64_t(kLead));
  run(100);
  const std::vector<BYTE> heard = Sounding(ring.TakePlayed());
  ring.KeepPlayed(false);
  const std::vector<BYTE> show = Sounding(DecodedSound(w.currentPath.CStr(), first / 4, 8820));
  ASSERT_GE(heard.size(), show.size());
  EXPECT_TRUE(std::equal(show.begin(), show.end(), heard.begin()));
}

// A stretch of what a listener hears: the show's sound from a sample on, for frames frames at
// most (-1: up to the end of the sound), whether silence may come before it (the sound was held
// meanwhile), and whether it goes on where the stretch before it stopped (a pause and Play): that
// one then ends right before its sample and is heard whole. Its sound is decoded once the
// listening is over.
struct Stretch {
  std::int64_t sample { 0 };
  std::int64_t frames { -1 };
  bool afterSilence { false };
  bool goesOn { false };
  std::vector<BYTE> sound {};
};

// Whether heard is the stretches one after another: each a beginning of its sound, at least a
// frame long, the next one right behind it, and the last one running to the end of heard. Heard's
// first frames may be silent. With lateFrames (frames shown late on a busy machine), anything may
// follow a stretch heard beyond its block before the next one begins, unless silence is to come
// (the sound held): the ring may have run dry, or the sound been put where it would be by then.
// An empty text when it is, else where it is not.
std::string StretchesOneAfterAnother(const std::vector<BYTE>& heard, const std::vector<Stretch>& stretches,
                                     bool lateFrames)
{
  constexpr std::size_t kFrame = 4;
  // The end of a stretch may agree with the beginning of the next for a few frames by chance (a
  // tone passing through the same values); a beginning is taken as found when this many agree.
  constexpr std::size_t kChanceFrames = 16;
  constexpr std::size_t kSureFrames = 64;
  const std::size_t frames = heard.size() / kFrame;
  const auto frame = [](const std::vector<BYTE>& bytes, std::size_t f) {
    return bytes.begin() + std::ptrdiff_t(f * kFrame);
  };
  const auto silent = [&](std::size_t f) {
    return std::all_of(frame(heard, f), frame(heard, f + 1), [](BYTE b) { return b == 0; });
  };
  // The frames from heard's frame at on that agree with sound from its frame from on.
  const auto agree = [&](std::size_t at, const std::vector<BYTE>& sound, std::size_t from) {
    std::size_t n = 0;
    while (at + n < frames && from + n < sound.size() / kFrame &&
           std::equal(frame(sound, from + n), frame(sound, from + n + 1), frame(heard, at + n)))
      ++n;
    return n;
  };
  const auto skipSilence = [&](std::size_t at) {
    while (at < frames && silent(at))
      ++at;
    return at;
  };
  std::size_t at = skipSilence(0);
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const std::string which = "stretch " + std::to_string(i) + " at heard frame " + std::to_string(at);
    const std::size_t run = agree(at, stretches[i].sound, 0);
    if (run == 0)
      return which + ": its sound does not begin there";
    at += run;
    const bool last = i + 1 == stretches.size();
    const bool loose = lateFrames && run >= std::size_t(kBlockFrames) && (last || !stretches[i + 1].afterSilence);
    if (last) {
      if (at == frames || loose)
        return std::string();
      return which + ": parts from its sound after " + std::to_string(run) + " frames";
    }
    const Stretch& next = stretches[i + 1];
    if (next.goesOn && run != stretches[i].sound.size() / kFrame)
      return which + ": stops after " + std::to_string(run) + " frames, not where the next one goes on";
    const auto nextBegins = [&](std::size_t begin) {
      return begin < frames &&
        agree(begin, next.sound, 0) >= std::min({ kSureFrames, frames - begin, next.sound.size() / kFrame });
    };
    bool found = false;
    for (std::size_t back = 0; back <= std::min(run - 1, kChanceFrames) && !found; ++back) {
      const std::size_t begin = next.afterSilence ? skipSilence(at - back) : at - back;
      if (nextBegins(begin)) {
        at = begin;
        found = true;
      }
    }
    for (std::size_t begin = at; loose && !found && begin < frames; ++begin) {
      if (nextBegins(begin)) {
        at = begin;
        found = true;
      }
    }
    if (!found)
      return which + ": after " + std::to_string(run) + " frames of it comes neither more of it nor the next one";
  }
  return "nothing heard";
}

// Plays the 3 s show from a pause and moves it by steps while it plays: each step goes somewhere
// (a seek, or a press on the frame bar held and released) and returns the stretches it lets be
// heard; run(ms) lets time pass between steps. The device runs in periods of 1,024 frames (23 ms
// at 44.1 kHz), as SDL's does, and on the virtual clock each of its calls takes 0.3 ms, the time
// the program spends around it. What the device played from the pause on is the show's sound
// where it played on, then each step's stretches in turn: no sample of a place is left out or
// heard twice, and no silence comes between them but where a stretch allows it. On the real clock
// a busy machine may show frames late: where a step comes only after a stretch's block is over,
// the ring may have run dry or the sound been moved on before it.
void ExpectStretchesOneAfterAnother(LBeamscape& w, LTestSoundBackend& device, int steps,
                                    const std::function<std::vector<Stretch>(int step)>& step,
                                    const std::function<void(int)>& run)
{
  LTestSoundBuffer& ring = *device.LastBuffer();
  ring.SetPeriod(4096);
  device.SetCallCostUs(300);
  ASSERT_TRUE(w.Pause());
  // The sound the pause lets play on (two periods) is over.
  run(80);
  ring.KeepPlayed(true);
  ring.TakePlayed();
  ASSERT_TRUE(w.Play());
  std::vector<Stretch> stretches { { (w.playClock.Value() - kStart) * 44100 / kSecond } };
  for (int i = 0; i < steps; ++i) {
    // 30 to 52 ms apart, at every phase of a device period.
    run(30 + i * 7 % 23);
    const std::vector<Stretch> more = step(i);
    if (!more.empty() && more.front().goesOn)
      stretches.back().frames = more.front().sample - stretches.back().sample;
    stretches.insert(stretches.end(), more.begin(), more.end());
  }
  run(50);
  const std::vector<BYTE> heard = ring.TakePlayed();
  ring.KeepPlayed(false);
  device.SetCallCostUs(0);
  for (Stretch& s : stretches)
    s.sound = DecodedSound(w.currentPath.CStr(), s.sample, int(s.frames < 0 ? 3 * 176400 : s.frames * 4));
  const bool realClock = !clock_is_virtual();
  EXPECT_EQ(StretchesOneAfterAnother(heard, stretches, realClock), "");
  if (!realClock) {
    EXPECT_EQ(w.soundPlayer.GetUnderruns(), 0);
  }
}

// The place the step goes to, in the show's first 1.5 s: its sample's time is a whole number of
// microseconds, or not (the sample a fifth of a second later likewise).
std::int64_t PlaceOfStep(int step) { return 100000 + std::int64_t(step) * 263137 % 1400000; }

// A seek while the show plays: the place's sound.
std::vector<Stretch> SeekWhilePlaying(LBeamscape& w, int step)
{
  const std::int64_t place = PlaceOfStep(step);
  EXPECT_TRUE(w.SeekAbsolute(kStart + place, false));
  return { { place * 44100 / kSecond } };
}

// A press on the frame bar (a pause and a seek) while the show plays, held for 300 ms, then
// released: the place's block, silence while held, and the show's sound from the sample right
// after the block, where the picture goes on too.
std::vector<Stretch> PressWhilePlaying(LBeamscape& w, int step, const std::function<void(int)>& run)
{
  const std::int64_t place = PlaceOfStep(step);
  const std::int64_t sample = place * 44100 / kSecond;
  EXPECT_TRUE(w.Pause());
  EXPECT_TRUE(w.SeekAbsolute(kStart + place, false));
  run(300);
  EXPECT_TRUE(w.PlayAfterPress());
  EXPECT_EQ((w.playClock.Value() - kStart) * 44100 / kSecond, sample + kBlockFrames)
    << "released after the press at " << place << " us";
  return { { sample, kBlockFrames }, { sample + kBlockFrames, -1, true } };
}

// A click on the frame bar while the show plays, released after run(holdMs) before the device has
// reached the place's block (it still plays what it took before the press, a period at most):
// the place's sound from its first sample on, without a silence before or inside it. A click
// in which the device was stopped (which may let a period of silence through) counts in stopped.
std::vector<Stretch> ClickReleasedAtOnce(LBeamscape& w, LTestSoundBackend& device, int step, int holdMs,
                                         const std::function<void(int)>& run, int& stopped)
{
  const std::int64_t place = PlaceOfStep(step);
  const int stops = device.Calls(LSoundOp::Stop);
  EXPECT_TRUE(w.Pause());
  EXPECT_TRUE(w.SeekAbsolute(kStart + place, false));
  run(holdMs);
  EXPECT_TRUE(w.PlayAfterPress());
  if (device.Calls(LSoundOp::Stop) != stops)
    ++stopped;
  return { { place * 44100 / kSecond } };
}

// Space, and Space again after run(waitMs): the show stops at the sample the pause holds, the
// picture and the sound alike, and goes on with that sample after the silence.
std::vector<Stretch> PauseAndPlay(LBeamscape& w, int waitMs, const std::function<void(int)>& run)
{
  EXPECT_TRUE(w.Pause());
  const std::int64_t held = w.playClock.Value();
  run(waitMs);
  EXPECT_EQ(w.playClock.Value(), held);
  EXPECT_TRUE(w.Play());
  EXPECT_EQ(w.playClock.Value(), held) << "Play after " << waitMs << " ms";
  return { { (held - kStart) * 44100 / kSecond, -1, true, true } };
}

// A seek to 1.2 s while the show plays, then a frame that takes as long as slowFrame() lets pass
// (half a second at least): the sound the seek wrote carries the device through it, so that the
// place's first half second is heard whole, right behind the sound before it.
void ExpectASlowFrameAfterASeekHeardWhole(LBeamscape& w, LTestSoundBuffer& ring, const std::function<void()>& slowFrame)
{
  constexpr std::int64_t kPlace = 52920;
  constexpr std::size_t kHalfSecond = 22050 * 4;
  ring.SetPeriod(4096);
  ring.KeepPlayed(true);
  ring.TakePlayed();
  ASSERT_TRUE(w.SeekAbsolute(kStart + 1200000, false));
  slowFrame();
  // The device catches up with the clock when asked where it is.
  std::int64_t played = 0;
  std::int64_t written = 0;
  ASSERT_TRUE(w.soundPlayer.GetPosition(played, written));
  const std::vector<BYTE> heard = ring.TakePlayed();
  ring.KeepPlayed(false);
  const std::vector<BYTE> place = DecodedSound(w.currentPath.CStr(), kPlace, int(kHalfSecond));
  ASSERT_EQ(place.size(), kHalfSecond);
  const auto at = std::search(heard.begin(), heard.end(), place.begin(), place.begin() + 256);
  ASSERT_NE(at, heard.end()) << "the place's sound is not heard";
  // Before it, the sound before the seek: no silence.
  EXPECT_EQ(LongestSilenceInside(std::vector<BYTE>(heard.begin(), at + 4)), 0u);
  const std::size_t after = std::size_t(heard.end() - at);
  ASSERT_GE(after, kHalfSecond);
  EXPECT_TRUE(std::equal(place.begin(), place.end(), at)) << "the place's first half second, whole";
}

// Runs frames of the virtual clock for ms, at a millisecond's precision.
void RunFramesMs(int ms)
{
  for (int i = 0; i < ms / 10; ++i)
    PassMs(10);
  PassMs(ms % 10);
}

} // namespace

TEST_F(PlaybackTest, TheSoundsPlayedCounterDrivesThePicture)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  ASSERT_TRUE(W().soundPlayer.HasBuffer());
  EXPECT_EQ(W().soundPump.BlockSize(), 35280) << "0.2 s of 44.1 kHz stereo";
  EXPECT_EQ(W().playClock.Value(), kStart);

  // The ring's five seconds are filled at once, and every frame tops them up by what was played;
  // what it wrote is the tone.
  for (int i = 0; i < 3; ++i) {
    PassMs(10);
    EXPECT_EQ(Written() - Played(), 882000);
  }
  EXPECT_FALSE(AllSilent(Ring()->Contents(8820, 35280)));
  Frames(970);
  // A second of sound played: 176,400 bytes, heard at 1:00:01; the picture takes that time.
  EXPECT_EQ(Played(), 176400);
  EXPECT_EQ(W().soundClock.Value(), kStart + kSecond);
  EXPECT_EQ(Now(), kStart + kSecond);
  EXPECT_EQ(W().playClock.Rate(), LPlayClock::kRealTime);
  // The ring never holds more than its five seconds.
  Frames(500);
  EXPECT_LE(Written() - Played(), 882000);
  EXPECT_GT(Written() - Played(), 882000 - 2 * 35280);

  // 48 kHz stereo: blocks of the largest size, in a ring of its own five seconds.
  ASSERT_TRUE(Open(W(), Library().sound48));
  EXPECT_EQ(W().soundPump.BlockSize(), 38400);
  PassMs(10);
  EXPECT_EQ(Written() - Played(), 960000);
}

TEST_F(PlaybackTest, PauseStopsTheClockAndPlaysSilence)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(500);
  EXPECT_EQ(Now(), kStart + 500000);
  ASSERT_TRUE(W().Pause());
  EXPECT_TRUE(W().paused);
  EXPECT_TRUE(W().soundHeld);
  EXPECT_EQ(W().playClock.Rate(), 0);
  const std::int64_t held = Now();
  EXPECT_EQ(held, kStart + 500000);
  Frames(300);
  EXPECT_EQ(Now(), held);
  // The player restarted at the pause and has been fed silence since: the whole ring.
  EXPECT_TRUE(AllSilent(Ring()->Contents(0, Ring()->Size())));

  ASSERT_TRUE(W().Play());
  EXPECT_FALSE(W().soundHeld);
  Frames(200);
  EXPECT_EQ(W().playClock.Rate(), LPlayClock::kRealTime);
  EXPECT_NEAR(double(Now() - held), 200000.0, 10000.0);
  EXPECT_FALSE(AllSilent(Ring()->Contents(0, Ring()->Size())));
  EXPECT_TRUE(W().TogglePlayPause());
  EXPECT_TRUE(W().paused);
  EXPECT_TRUE(W().TogglePlayPause());
  EXPECT_FALSE(W().paused);

  // Stop: back to the start, paused.
  ASSERT_TRUE(W().Stop());
  Frames(50);
  EXPECT_EQ(Now(), kStart);
  EXPECT_TRUE(W().paused);
}

TEST_F(PlaybackTest, MutingPlaysSilenceWhileTheClockRunsAndUnmutingGoesOnAtTheClock)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(500);
  m_status.Take();
  ASSERT_TRUE(W().SetMute(true));
  const std::int64_t muted = Now();
  Frames(300);
  // The restarted player begins again with the next frame's block.
  EXPECT_NEAR(double(Now() - muted), 290000.0, 10000.0);
  EXPECT_EQ(W().playClock.Rate(), LPlayClock::kRealTime);
  EXPECT_TRUE(AllSilent(Ring()->Contents(0, Ring()->Size())));

  ASSERT_TRUE(W().SetMute(false));
  // The decoder goes on at the sound of the player's write position: the position the clock
  // will reach when that byte is heard.
  EXPECT_EQ(W().soundSample * 4, Written());
  EXPECT_EQ(kStart + UsOfBytes(Written(), 44100, 4), Now() + UsOfBytes(Written() - Played(), 44100, 4));
  Frames(20);
  EXPECT_FALSE(AllSilent(Ring()->Contents(0, Ring()->Size())));
  const std::vector<std::string> calls = m_status.Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "muted"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "unmuted"), calls.end());
  EXPECT_TRUE(W().ToggleMute());
  EXPECT_TRUE(W().muted);
}

TEST_F(PlaybackTest, APressOnTheFrameBarIsHeardOnceHoweverLongItIsHeld)
{
  // Released while the target's block plays, and after it: held on, the sound stays silent and
  // the show goes on after the block at the release. Dragged on from a quarter of the show, that
  // place plays its block for 0.1 s, then the target its own.
  const auto click = [this] { ASSERT_TRUE(W().SeekFraction(0.5f)); };
  const auto drag = [this] {
    ASSERT_TRUE(W().SeekFraction(0.25f));
    Frames(100);
    ASSERT_TRUE(W().SeekFraction(0.5f));
  };
  const std::vector<BYTE> quarter = Sounding(DecodedSound(Library().sound3s.c_str(), 33075, 17640));
  struct Case {
    const char* what;
    std::function<void()> press;
    const std::vector<BYTE>* first;
    int holdMs;
  };
  const std::vector<BYTE> none;
  const Case cases[] = {
    { "a click", click, &none, 50 },     { "a click held", click, &none, 300 },
    { "a click held long", click, &none, 1000 }, { "a drag", drag, &quarter, 50 },
    { "a drag held", drag, &quarter, 300 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Open(W(), Library().sound3s));
    Frames(230);
    ExpectPressHeardOnce(W(), *Ring(), c.press, *c.first, c.holdMs, [this](int ms) { Frames(ms); });
  }
}

TEST_F(RealClockPlaybackTest, APressOnTheFrameBarIsHeardOnceHoweverLongItIsHeld)
{
  for (const int holdMs : { 300, 1000 }) {
    SCOPED_TRACE(holdMs);
    ASSERT_TRUE(Open(W(), Library().sound3s));
    RunRealMs(230);
    ExpectPressHeardOnce(W(), *Ring(), [this] { ASSERT_TRUE(W().SeekFraction(0.5f)); }, {}, holdMs, &RunRealMs);
  }
}

TEST_F(PlaybackTest, PlayingOnAroundTheEndOfASeeksBlockLeavesNoGap)
{
  // A device period of 4096 bytes (23 ms): near the end of the seek's block, the device already
  // takes what follows the block in the ring. The release and Play come 0.19 to 0.21 s after the
  // seek.
  struct Case {
    bool afterPress;
    int waitMs;
  };
  const Case cases[] = { { true, 190 }, { true, 195 }, { true, 200 }, { true, 205 }, { true, 210 },
                         { false, 190 }, { false, 195 }, { false, 210 } };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.afterPress ? "released" : "Play") + " after " + std::to_string(c.waitMs) + " ms");
    ASSERT_TRUE(Open(W(), Library().sound3s));
    Frames(230);
    const auto wait = [this, &c] {
      Frames(c.waitMs / 10 * 10);
      PassMs(c.waitMs % 10);
    };
    // Two frames of slack: a tone may pass through zero.
    ExpectNoGapAfterASeek(W(), *Ring(), 4096, c.afterPress, wait, [this](int ms) { Frames(ms); }, 2);
  }
}

TEST_F(RealClockPlaybackTest, PlayingOnAroundTheEndOfASeeksBlockLeavesNoGap)
{
  // A device that leads by a tenth of a second, released when half of it lies beyond the seek's
  // block; a busy machine may release later. A hundredth of a second of slack for the release.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  ExpectNoGapAfterASeek(W(), *Ring(), 17640, true, [] { RunRealMs(150); }, &RunRealMs, 441);
}

TEST_F(PlaybackTest, SeeksWhilePlayingGoFromSoundToSoundWithoutSilence)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(230);
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 100, [this](int step) { return SeekWhilePlaying(W(), step); }, &RunFramesMs);
}

TEST_F(RealClockPlaybackTest, SeeksWhilePlayingGoFromSoundToSoundWithoutSilence)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 100, [this](int step) { return SeekWhilePlaying(W(), step); }, &RunRealMs);
}

TEST_F(PlaybackTest, PlayAfterAPauseGoesOnAtTheSampleThePauseHeld)
{
  // Play at once, 30 ms and a second after the pause, at every phase of the device's period: the
  // device plays up to the sample the pause held, then silence, then that sample's sound on.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(230);
  const int waits[] = { 0, 30, 1000 };
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 9, [this, &waits](int step) { return PauseAndPlay(W(), waits[step % 3], &RunFramesMs); },
    &RunFramesMs);
}

TEST_F(RealClockPlaybackTest, PlayAfterAPauseGoesOnAtTheSampleThePauseHeld)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  const int waits[] = { 0, 30, 1000 };
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 3, [this, &waits](int step) { return PauseAndPlay(W(), waits[step], &RunRealMs); }, &RunRealMs);
}

TEST_F(PlaybackTest, APauseAfterALoopHoldsTheLoopsPlaceAndPlayGoesOnThere)
{
  // The single show loops in its sound at 2.1 s (its end and the margin). Paused 10 ms past the
  // loop before a frame has seen the player there: the show is held at the pass's start, where
  // the sound is, not past its end (where the next frame would take it back to the start).
  ASSERT_TRUE(Open(W(), Library().loop2s));
  const std::int64_t loop = 92610;
  for (int frame = 0; frame < 300 && (!W().soundPump.IsLoopWritten() || Played() / 4 < loop - 441); ++frame)
    PassMs(10);
  ASSERT_EQ(W().soundPump.LoopAt(), loop);
  clock_advance_us(std::uint64_t(UsOfBytes((loop - Played() / 4 + 441) * 4, 44100, 4)));
  ASSERT_TRUE(W().Pause());
  const std::int64_t held = Now();
  EXPECT_GE(held, kStart);
  EXPECT_LT(held, kStart + 20000);
  Frames(100);
  EXPECT_EQ(Now(), held);
  EXPECT_TRUE(W().paused);
  ASSERT_TRUE(W().Play());

  // Paused 0.3 s into the next pass, on a device of periods: the pass goes on where it was held.
  Ring()->SetPeriod(4096);
  Frames(300);
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 3, [this](int step) { return PauseAndPlay(W(), step * 20, &RunFramesMs); }, &RunFramesMs);
  EXPECT_LT(Now(), kStart + kSecond);
}

TEST_F(PlaybackTest, AFrameOfHalfASecondAfterASeekFindsTheSoundGoingOn)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(230);
  ExpectASlowFrameAfterASeekHeardWhole(W(), *Ring(), [] { clock_advance_us(550000); });
  PassMs(10);
  EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
}

TEST_F(RealClockPlaybackTest, AFrameOfHalfASecondAfterASeekFindsTheSoundGoingOn)
{
  // Nothing is pumped while the thread sleeps: the frame.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  ExpectASlowFrameAfterASeekHeardWhole(W(), *Ring(), [] { std::this_thread::sleep_for(std::chrono::milliseconds(550)); });
}

TEST_F(PlaybackTest, AHeldPressGoesOnAtTheSampleAfterItsBlock)
{
  // Its place's block heard right after the sound before the press, and the show going on at
  // the place plus exactly 200 ms, for places that are a whole number of microseconds after it
  // and places that are not.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(230);
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 12, [this](int step) { return PressWhilePlaying(W(), step, &RunFramesMs); }, &RunFramesMs);
}

TEST_F(RealClockPlaybackTest, AHeldPressGoesOnAtTheSampleAfterItsBlock)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 3, [this](int step) { return PressWhilePlaying(W(), step, &RunRealMs); }, &RunRealMs);
}

TEST_F(PlaybackTest, AClickReleasedBeforeItsBlockIsHeardGoesOnWithoutSilence)
{
  // Released 0, 4 or 8 ms after the press, at every phase of the device's period.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(230);
  int stopped = 0;
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 60,
    [this, &stopped](int step) { return ClickReleasedAtOnce(W(), m_sound, step, step % 3 * 4, &RunFramesMs, stopped); },
    &RunFramesMs);
  EXPECT_EQ(stopped, 0) << "clicks that stopped the device";
}

TEST_F(RealClockPlaybackTest, AClickReleasedBeforeItsBlockIsHeardGoesOnWithoutSilence)
{
  // A frame shown late on a busy machine may let the ring run dry, which stops the device.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  int stopped = 0;
  ExpectStretchesOneAfterAnother(
    W(), m_sound, 20, [this, &stopped](int step) { return ClickReleasedAtOnce(W(), m_sound, step, 0, &RunRealMs, stopped); },
    &RunRealMs);
  EXPECT_LT(stopped, 5) << "clicks that stopped the device";
}

TEST_F(PlaybackTest, PlayInTheLastFramesOfASeeksBlockOnADeviceOfPeriodsLeavesNoGap)
{
  // The device takes periods of 4096 bytes (23 ms); each call costs 0.3 ms up to Play, which then
  // finds the device where the test saw it. Play comes 130 to 199 ms after the seek, when less of
  // the block is left than a period and a twentieth of a second, at every phase of a period: the
  // show goes on behind the block, no silence is heard but what the device had taken after the
  // block, and the device, still playing the block, is not stopped (stopped, it would let a
  // period of silence through whenever one passed meanwhile).
  for (int waitMs = 130; waitMs < 200; waitMs += 3) {
    SCOPED_TRACE("Play after " + std::to_string(waitMs) + " ms");
    ASSERT_TRUE(Open(W(), Library().sound3s));
    Ring()->SetPeriod(4096);
    m_sound.SetCallCostUs(300);
    Frames(230);
    const auto wait = [this, waitMs] {
      Frames(waitMs / 10 * 10);
      PassMs(waitMs % 10);
      m_sound.SetCallCostUs(0);
    };
    const int stops = m_sound.Calls(LSoundOp::Stop);
    bool over = false;
    ExpectNoGapAfterASeek(W(), *Ring(), 4096, false, wait, [this](int ms) { Frames(ms); }, 2, &over);
    if (!over) {
      EXPECT_EQ(m_sound.Calls(LSoundOp::Stop), stops) << "the device was stopped while it played the block";
    }
  }
}

TEST_F(RealClockPlaybackTest, PlayInTheLastFramesOfASeeksBlockOnADeviceOfPeriodsLeavesNoGap)
{
  // 150 ms after the seek; a busy machine may play later, after the block.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Ring()->SetPeriod(4096);
  RunRealMs(230);
  const int stops = m_sound.Calls(LSoundOp::Stop);
  bool over = false;
  ExpectNoGapAfterASeek(W(), *Ring(), 4096, false, [] { RunRealMs(150); }, &RunRealMs, 441, &over);
  if (!over) {
    EXPECT_EQ(m_sound.Calls(LSoundOp::Stop), stops) << "the device was stopped while it played the block";
  }
}

TEST_F(PlaybackTest, PlayAfterASeekWhilePausedStartsAtTheChosenPlace)
{
  struct Case {
    const char* what;
    std::function<void()> seek;
  };
  const Case cases[] = {
    { "Home", [this] { ASSERT_TRUE(W().OnKey(VK_HOME, 1, 0)); } },
    { "Left", [this] { ASSERT_TRUE(W().OnKey(VK_LEFT, 1, 0)); } },
    { "a click on the frame bar", [this] { ASSERT_TRUE(W().SeekFraction(0.5f)); } },
    { "a drag along the frame bar",
      [this] {
        ASSERT_TRUE(W().SeekFraction(0.25f));
        Frames(100);
        ASSERT_TRUE(W().SeekFraction(0.5f));
      } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Open(W(), Library().sound3s));
    Frames(1000);
    ExpectPlayFromTheChosenPlace(W(), *Ring(), c.seek, [this](int ms) { Frames(ms); });
  }
}

TEST_F(RealClockPlaybackTest, PlayAfterASeekWhilePausedStartsAtTheChosenPlace)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(230);
  ExpectPlayFromTheChosenPlace(W(), *Ring(), [this] { ASSERT_TRUE(W().OnKey(VK_HOME, 1, 0)); }, &RunRealMs);
}

TEST_F(PlaybackTest, UnmutingIsHeardAtOnceAndNotWhilePaused)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(500);
  ExpectUnmuteHeardAtOnce(W(), *Ring(), [this](int ms) { Frames(ms); });

  // Paused, the show stays silent when it is unmuted.
  ASSERT_TRUE(W().Pause());
  ASSERT_TRUE(W().SetMute(true));
  Frames(50);
  Ring()->KeepPlayed(true);
  ASSERT_TRUE(W().SetMute(false));
  Frames(300);
  const std::vector<BYTE> heard = Ring()->TakePlayed();
  EXPECT_GT(heard.size(), 0u);
  EXPECT_TRUE(AllSilent(heard));
}

TEST_F(RealClockPlaybackTest, UnmutingIsHeardAtOnce)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  RunRealMs(300);
  ExpectUnmuteHeardAtOnce(W(), *Ring(), &RunRealMs);
}

TEST_F(PlaybackTest, TheEndsOfShowsAndOfThePlaylist)
{
  struct Case {
    const char* what;
    std::vector<std::string> shows;
    std::int64_t margin; // past the end of the first show
    int nextEntry;
    const char* notice;
  };
  const Case cases[] = {
    { "one show with sound loops", { Library().sound3s }, 100000, 0, "playlist 0/1 wrapped" },
    { "one show without sound loops", { Library().silent2s }, 10000, 0, "playlist 0/1 wrapped" },
    { "two shows move on", { Library().silent2s, Library().other2s }, 1000000, 1, "playlist 1/2 wrapped" },
    // The second is added once the first has written its loop into the ring.
    { "two shows with sound move on", { Library().loop2s, Library().sound3s }, 1000000, 1, "playlist 1/2 wrapped" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Open(W(), c.shows[0]));
    PassMs(10);
    for (std::size_t i = 1; i < c.shows.size(); ++i)
      ASSERT_TRUE(Add(W(), c.shows[i]));
    const std::size_t buffers = m_sound.Buffers().size();
    const std::int64_t end = W().stream.EndTime();
    ASSERT_TRUE(W().SeekAbsolute(end - 50000, false));
    m_status.Take();
    // Frame by frame until the show changes; the last position seen is within a frame of the
    // end plus the margin.
    std::int64_t last = Now();
    for (int frame = 0; frame < 300 && W().currentEntry == 0 && Now() >= last; ++frame) {
      last = Now();
      PassMs(10);
    }
    EXPECT_EQ(W().currentEntry, c.nextEntry);
    EXPECT_LT(last, end + c.margin);
    EXPECT_GE(last + 10000, end + c.margin);
    EXPECT_EQ(Now(), W().stream.StartTime()) << "the next show starts at its start";
    EXPECT_EQ(m_sound.Buffers().size(), buffers) << "the sound device stays open";
    EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
    const std::vector<std::string> calls = m_status.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.notice), calls.end());
  }
}

TEST_F(CountedPlaybackTest, ASingleShowLoopsInItsSoundWithoutOpeningAnythingAgainOrRenderingInsideTheFrame)
{
  // The show is removed once open: opening it again would fail with a message box.
  const std::string show = Library().tree.Path("loop-removed.nzq");
  std::filesystem::copy_file(Library().loop2s, show, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(Open(W(), show));
  std::filesystem::remove(show);
  PassMs(10);
  LTestSoundBuffer* const ring = Ring();
  const std::size_t buffers = m_sound.Buffers().size();

  // The ring holds the show up to its end and the margin (2.1 s), then its start again: the same
  // sound as the first pass, and no silence at the loop.
  ASSERT_EQ(W().soundPump.LoopAt(), 92610);
  EXPECT_EQ(W().soundPump.LoopSamples(), 92610);
  const DWORD loop = 92610 * 4;
  EXPECT_EQ(ring->Contents(88200, 44100), ring->Contents(loop + 88200, 44100));
  EXPECT_EQ(ring->Contents(loop, 44100), ring->Contents(2 * loop, 44100));
  EXPECT_FALSE(AllSilent(ring->Contents(loop - 441 * 4, 441 * 4)));
  EXPECT_FALSE(AllSilent(ring->Contents(loop, 441 * 4)));

  // Frame by frame across the loop: the picture goes back to the start when the player plays it,
  // one render a frame, none inside one.
  m_status.Take();
  C().scenes = 0;
  std::int64_t last = Now();
  int frames = 0;
  for (; frames < 300 && Now() >= last; ++frames) {
    last = Now();
    PassMs(10);
  }
  EXPECT_GE(last, kStart + 2090000);
  EXPECT_LT(last, kStart + 2100000);
  EXPECT_GE(Now(), kStart);
  EXPECT_LT(Now(), kStart + 10000);
  EXPECT_EQ(C().scenes, frames);
  EXPECT_EQ(C().scenesInTick, 0);
  EXPECT_EQ(W().currentEntry, 0);
  EXPECT_TRUE(W().stream.IsOpen());
  EXPECT_EQ(m_sound.Buffers().size(), buffers) << "the sound device stays open";
  EXPECT_EQ(Ring(), ring);
  EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
  const std::vector<std::string> calls = m_status.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "playlist 0/1 wrapped"), 1);

  // Two more loops, as smooth (frames of 0.1 s: the ring is written ahead all the same).
  for (int i = 0; i < 42; ++i)
    PassMs(100);
  EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
  EXPECT_EQ(C().scenesInTick, 0);
  EXPECT_EQ(W().soundPump.LoopsHeard(), 3);
}

TEST_F(PlaybackTest, TheSoundGoesOnByItsOwnTimeWhenFramesAreSlow)
{
  ASSERT_TRUE(Open(W(), Library().sound3s));
  PassMs(10);
  // Frames of 0.7 s, as a heavy show draws on a software driver: the player never runs dry and
  // the picture shows the time of the sound it hears, the frames between dropped.
  for (int frame = 1; frame <= 8; ++frame) {
    SCOPED_TRACE(frame);
    PassMs(700);
    EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
    EXPECT_EQ(Played(), std::int64_t(441) * 4 * (1 + 70 * frame));
    EXPECT_EQ(Now(), W().soundClock.Value());
    EXPECT_GE(Written() - Played(), 882000 - 35280);
  }
  // 5.61 s heard of a show that loops every 3.1 s.
  EXPECT_EQ(Now(), kStart + 2510000);

  // Frames of 7 s, longer than the ring: the player went round it into sound it had played before,
  // which its counters cannot tell. The show goes on where the sound is by now, the ring refilled
  // from there.
  ASSERT_TRUE(Open(W(), Library().sound20s));
  PassMs(10);
  for (int frame = 1; frame <= 2; ++frame) {
    SCOPED_TRACE(frame);
    PassMs(7000);
    EXPECT_EQ(Now(), kStart + 10000 + 7 * kSecond * frame);
    EXPECT_EQ(Now(), W().soundClock.Value());
    EXPECT_EQ(Written() - Played(), 882000);
    // Its sound ended at 3 s: none of it is left in the ring to be heard again.
    EXPECT_TRUE(AllSilent(Ring()->Contents(0, Ring()->Size())));
  }

  // A frame of 6 s whose two images take 3 s each to draw: the ring is topped up between them, so
  // it never goes as long as it lasts without new sound.
  ASSERT_TRUE(Open(W(), Library().sound20s));
  PassMs(10);
  SlowGl slow(W());
  W().gl = &slow;
  slow.slowDraws = 2;
  slow.drawUs = 3 * kSecond;
  PassMs(10);
  W().gl = &LBeamscapeGl::Mesa();
  EXPECT_EQ(slow.slowDraws, 0);
  EXPECT_EQ(slow.unfedUs, 3 * kSecond);
  EXPECT_EQ(Now(), kStart + 6020000);
  EXPECT_EQ(Now(), W().soundClock.Value());
}

TEST_F(PlaybackTest, AfterASeekTheRingFillsOverAFewFramesWithoutRunningDry)
{
  // A seek while playing leaves four blocks ahead of the player (a frame longer than that catches
  // up). Each frame then writes what the player used since the last and two blocks more, so a
  // frame after a seek decodes a few blocks, not the ring's five seconds; slow frames still fill
  // it, and the player never runs dry.
  constexpr std::int64_t kBlock = 35280;
  constexpr std::int64_t kRing = 882000;
  for (const int frameMs : { 10, 100, 200 }) {
    SCOPED_TRACE(frameMs);
    ASSERT_TRUE(Open(W(), Library().sound20s));
    PassMs(1000);
    ASSERT_EQ(Written() - Played(), kRing);
    ASSERT_TRUE(W().SeekAbsolute(kStart + 10 * kSecond, false));
    EXPECT_EQ(Written() - Played(), 4 * kBlock);
    int frames = 0;
    for (; frames < 100 && Written() - Played() < kRing - kBlock; ++frames) {
      const std::int64_t written = Written();
      const std::int64_t played = Played();
      PassMs(frameMs);
      EXPECT_LE(Written() - written, Played() - played + 3 * kBlock);
      EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
    }
    EXPECT_GE(frames, 3);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(Now(), W().soundClock.Value());
  }

  // A frame of two images of 0.7 s each just after a seek, when the ring holds 1.2 s: it is
  // topped up between them once half of that has played, not only after a second.
  ASSERT_TRUE(Open(W(), Library().sound20s));
  PassMs(1000);
  ASSERT_TRUE(W().SeekAbsolute(kStart + 10 * kSecond, false));
  SlowGl slow(W());
  W().gl = &slow;
  slow.slowDraws = 2;
  slow.drawUs = 700000;
  PassMs(10);
  W().gl = &LBeamscapeGl::Mesa();
  EXPECT_EQ(slow.slowDraws, 0);
  EXPECT_EQ(W().soundPlayer.GetUnderruns(), 0);
  EXPECT_EQ(slow.unfedUs, 700000u);
  EXPECT_EQ(Now(), kStart + 10 * kSecond + 1410000);
  EXPECT_EQ(Now(), W().soundClock.Value());
}

TEST_F(CountedPlaybackTest, AShowsSoundStartsOnceItsFirstFrameIsDrawn)
{
  // The first frame of a heavy show on a slow driver outlasts the ring: nothing is heard meanwhile,
  // so the show starts at its start once its picture is there. A show given on the command line
  // is opened before the window is shown: its first frame is the first one shown.
  for (const bool shown : { true, false }) {
    SCOPED_TRACE(shown ? "open in a shown window" : "open before the window is shown");
    W().ShowWindow(shown ? SW_SHOW : SW_HIDE);
    C().scenes = 0;
    C().nextSceneUs = 6 * kSecond;
    ASSERT_TRUE(Open(W(), Library().sound3s));
    if (!shown) {
      PassMs(10);
      EXPECT_EQ(C().scenes, 0);
      EXPECT_FALSE(W().soundPlayer.IsPlaying());
      W().ShowWindow(SW_SHOW);
      PassMs(10);
    }
    EXPECT_GE(C().scenes, 1);
    EXPECT_EQ(Played(), 0);
    EXPECT_TRUE(W().soundPlayer.IsPlaying());
    PassMs(10);
    EXPECT_EQ(Played(), 1764);
    EXPECT_EQ(Now(), kStart + 10000);
  }

  // The same at a change of show in a playlist, where the player is kept: the next show's first
  // frame is drawn while the player and the clock wait, and it plays from its start with it.
  ASSERT_TRUE(Open(W(), Library().sound3s));
  ASSERT_TRUE(Add(W(), Library().sound20s));
  const std::int64_t end = W().stream.EndTime();
  for (int n = 0; n < 400 && Now() < end; ++n)
    PassMs(10);
  ASSERT_EQ(W().currentEntry, 0);
  C().nextSceneUs = 6 * kSecond;
  PassMs(10);
  ASSERT_EQ(W().currentEntry, 1);
  EXPECT_EQ(C().nextSceneUs, 0u);
  EXPECT_EQ(Now(), kStart);
  EXPECT_EQ(Played(), 0);
  EXPECT_TRUE(W().soundPlayer.IsPlaying());
  PassMs(10);
  EXPECT_EQ(Played(), 1764);
  EXPECT_EQ(Now(), kStart + 10000);
}

TEST_F(CountedPlaybackTest, ASeekIsDrawnOnceByTheNextFrame)
{
  struct Case {
    const char* what;
    std::function<bool(LBeamscape&)> seek;
    std::int64_t to;
  };
  const Case cases[] = {
    { "the key", [](LBeamscape& w) { return w.OnKey(VK_RIGHT, 1, 0); }, kStart + 1500000 },
    { "the bar", [](LBeamscape& w) { return w.SeekFraction(0.5f); }, kStart + 30 * kSecond },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Open(W(), Library().long60s));
    PassMs(1000);
    m_status.Take();
    C().scenes = 0;
    ASSERT_TRUE(c.seek(W()));
    EXPECT_EQ(Now(), c.to);
    EXPECT_EQ(C().scenes, 0);
    // The listeners hear of the new position at once.
    const std::vector<std::string> calls = m_status.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rfind("position ", 0), 0u);
    PassMs(10);
    EXPECT_EQ(C().scenes, 1);
    EXPECT_EQ(Now(), c.to + 10000);
  }
}

TEST_F(PlaybackTest, EveryStartPutsTheNewPositionsFirstSampleAtThePlayCursor)
{
  // After each way of starting somewhere, the player's played counter is the clock's position and
  // the bytes at its play cursor are the show's decoded sound from there: nothing of the position
  // is skipped, nothing the ring held before is heard.
  struct Case {
    const char* what;
    bool playingBefore; // the 3 s show has played for 0.23 s
    std::function<void()> act;
  };
  const auto press = [this] {
    // The frame bar: the press pauses and seeks; the new position's first block is heard.
    ASSERT_TRUE(W().Pause());
    ASSERT_TRUE(W().SeekFraction(0.5f));
  };
  const Case cases[] = {
    { "open", false, [this] { ASSERT_TRUE(Open(W(), Library().sound3s)); } },
    { "a step", true, [this] { ASSERT_TRUE(W().OnKey(VK_RIGHT, 1, 0)); } },
    { "a press on the bar", true, press },
    { "its release", true,
      [this, press] {
        press();
        Frames(50);
        ASSERT_TRUE(W().PlayAfterPress());
      } },
    { "Space twice", true,
      [this] {
        ASSERT_TRUE(W().TogglePlayPause());
        Frames(50);
        ASSERT_TRUE(W().TogglePlayPause());
      } },
    { "the next show of the playlist", true,
      [this] {
        ASSERT_TRUE(Add(W(), Library().sound20s));
        ASSERT_TRUE(W().NextFile());
      } },
  };
  constexpr int kCompared = 8820;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    W().CloseAll(false);
    if (c.playingBefore) {
      ASSERT_TRUE(Open(W(), Library().sound3s));
      Frames(230);
    }
    c.act();
    const std::int64_t sample = (Now() - kStart) * 44100 / kSecond;
    ASSERT_TRUE(W().soundPlayer.IsPlaying());
    EXPECT_EQ(Played(), sample * 4);
    const std::vector<BYTE> heard = Ring()->Contents(Ring()->PlayCursor(), kCompared);
    EXPECT_EQ(heard, DecodedSound(W().currentPath.CStr(), sample, kCompared));
  }
}

TEST_F(CountedPlaybackTest, EveryDrawnFrameIsShownAndTheSoundStartsWithTheFirst)
{
  // Files given by a path (as dropped or on the command line) draw a frame as the show opens and
  // another when the list is done, before the message loop runs again; a seek, frames of the timer.
  HeadlessBackend& screen = static_cast<HeadlessBackend&>(ui_backend());
  C().scenes = 0;
  const int presented = screen.PresentCount();
  ASSERT_TRUE(W().OpenPaths(Library().sound3s.c_str(), true));
  EXPECT_EQ(C().scenes, 2);
  EXPECT_EQ(screen.PresentCount() - presented, C().scenes);
  // The sound started with the first of them, at the show's first sample.
  EXPECT_TRUE(W().soundPlayer.IsPlaying());
  EXPECT_EQ(Played(), 0);
  Frames(100);
  ASSERT_TRUE(W().SeekFraction(0.5f));
  Frames(100);
  EXPECT_EQ(C().scenes, 22);
  EXPECT_EQ(screen.PresentCount() - presented, C().scenes);
}

TEST_F(PlaybackTest, StepsAndSeeks)
{
  // Back beyond the start by more than the margin: the previous show, one second before its end.
  ASSERT_TRUE(Open(W(), Library().silent2s));
  ASSERT_TRUE(Add(W(), Library().other2s));
  ASSERT_TRUE(W().OpenPlaylistEntry(1, false, true, nullptr, true));
  ASSERT_TRUE(W().StepBack());
  EXPECT_EQ(W().currentEntry, 0);
  EXPECT_EQ(Now(), W().stream.EndTime() - kSecond);

  struct Case {
    const char* show;
    int flags;
    std::int64_t from; // after the start
    std::int64_t to;
  };
  const Case cases[] = {
    { Library().long60s.c_str(), LBeamscape::kStepEnd, 0, 55 * kSecond },
    { Library().long12s.c_str(), LBeamscape::kStepEnd, 0, 9 * kSecond },
    { Library().long60s.c_str(), LBeamscape::kStepBeginning, 30 * kSecond, 0 },
    { Library().long60s.c_str(), LBeamscape::kStepForward, 30 * kSecond, 30 * kSecond + 500000 },
    { Library().long60s.c_str(), LBeamscape::kStepBackward | LBeamscape::kStepFast, 30 * kSecond, 28 * kSecond },
    { Library().long60s.c_str(), LBeamscape::kStepForward | LBeamscape::kStepFrame, 30 * kSecond, 30 * kSecond + 10000 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.show) + " " + std::to_string(c.flags));
    ASSERT_TRUE(Open(W(), c.show));
    ASSERT_TRUE(W().Pause());
    ASSERT_TRUE(W().SeekAbsolute(kStart + c.from, false));
    ASSERT_TRUE(W().Step(c.flags));
    EXPECT_EQ(Now(), kStart + c.to);
  }
  // Fractions; targets are kept inside the show.
  ASSERT_TRUE(W().SeekFraction(0.25f));
  EXPECT_EQ(Now(), kStart + 15 * kSecond);
  ASSERT_TRUE(W().SeekAbsolute(kStart + 100 * kSecond, false));
  EXPECT_EQ(Now(), kStart + 60 * kSecond);
  ASSERT_TRUE(W().SeekAbsolute(0, false));
  EXPECT_EQ(Now(), kStart);

  // A step past the end of a single show, while it plays with its loop in the ring, rewinds it
  // at once: the picture is never set past the end.
  ASSERT_TRUE(Open(W(), Library().loop2s));
  ASSERT_TRUE(W().SeekAbsolute(W().stream.EndTime() - 500000, false));
  Frames(50);
  ASSERT_GE(W().soundPump.LoopAt(), 0);
  m_status.Take();
  ASSERT_TRUE(W().Step(LBeamscape::kStepForward | LBeamscape::kStepFast));
  EXPECT_EQ(Now(), kStart);
  PassMs(10);
  EXPECT_LT(Now(), kStart + 20000);
  const std::vector<std::string> calls = m_status.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "playlist 0/1 wrapped"), 1);

  // Opened at its end, a show shorter than a second starts at its start.
  ASSERT_TRUE(Open(W(), Library().short05s));
  ASSERT_TRUE(W().OpenPlaylistEntry(0, true, true, nullptr, true));
  EXPECT_EQ(Now(), kStart);

  // Without a show every transport operation refuses.
  W().CloseAll(false);
  EXPECT_FALSE(W().Play());
  EXPECT_FALSE(W().Pause());
  EXPECT_FALSE(W().Stop());
  EXPECT_FALSE(W().StepForward());
  EXPECT_FALSE(W().SeekFraction(0.5f));
  EXPECT_FALSE(W().NextFile());
}

TEST_F(PlaybackTest, AShowStillArrivingIsHeldAtItsLimitUntilTenSecondsMoreHaveCome)
{
  // The 60 s show in index-first order, so that its first bytes play.
  const std::string streamable = Library().tree.Path("partial.nzq");
  ASSERT_FALSE(LQuillonStream::MakeStreamable(nullptr, 0, 1, Library().long60s.c_str(), streamable.c_str()).IsError());
  std::ifstream in(streamable, std::ios::binary);
  const showtest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const XAString<char> data = showtest::ToString(bytes);
  // The playable limit of the first cut bytes (0 when they hold the whole show, -1 when they
  // do not open), and the shortest cut that plays up to a time.
  const auto limitOf = [&](int cut) -> std::int64_t {
    LQuillonStream probe;
    std::int32_t needed = 0;
    return probe.OpenPartial(data, cut, &needed, false) ? probe.PlayableLimit() : -1;
  };
  const auto cutFor = [&](std::int64_t time) {
    int low = 1;
    int high = int(bytes.size());
    while (low < high) {
      const int middle = low + (high - low) / 2;
      const std::int64_t limit = limitOf(middle);
      if (limit == 0 || limit >= time)
        high = middle;
      else
        low = middle + 1;
    }
    return low;
  };
  const int cut0 = cutFor(kStart + 5 * kSecond);
  const int cutA = cutFor(kStart + 20 * kSecond);
  const std::int64_t limitA = limitOf(cutA);
  const int cutB = cutFor(limitA + 5 * kSecond);
  const int cutC = cutFor(limitA + 10 * kSecond);
  ASSERT_LT(limitOf(cut0), kStart + 10 * kSecond);
  ASSERT_LT(limitOf(cutB), limitA + 10 * kSecond);

  // Opened without playing, with less than ten seconds there: it waits at its start.
  std::int32_t needed = 0;
  ASSERT_TRUE(W().OpenFile(XAString<char>(), data, cut0, &needed, false));
  EXPECT_EQ(W().playlist[0].path, XAString<char>("<nzq>"));
  EXPECT_TRUE(W().stream.IsPartial());
  Frames(100);
  EXPECT_TRUE(W().holding);
  EXPECT_EQ(Now(), kStart);
  // Twenty seconds there: it plays.
  W().stream.OpenPartial(data, cutA, &needed, false);
  Frames(1000);
  EXPECT_FALSE(W().holding);
  EXPECT_EQ(Now(), kStart + 990000);
  // A seek goes at most to just before the limit; playing on holds there.
  ASSERT_TRUE(W().SeekAbsolute(kStart + 59 * kSecond, false));
  EXPECT_EQ(Now(), limitA - 1);
  Frames(100);
  EXPECT_TRUE(W().holding);
  EXPECT_EQ(Now(), limitA - 1);

  // Five seconds more are not enough; ten are.
  W().stream.OpenPartial(data, cutB, &needed, false);
  Frames(100);
  EXPECT_TRUE(W().holding);
  EXPECT_EQ(Now(), limitA - 1);
  W().stream.OpenPartial(data, cutC, &needed, false);
  Frames(1000);
  EXPECT_FALSE(W().holding);
  EXPECT_EQ(Now(), limitA - 1 + 990000);

  // A show in memory too short to open asks for more bytes, quietly, and leaves nothing open.
  needed = 0;
  EXPECT_FALSE(W().OpenFile(XAString<char>(), data, 100, &needed, true));
  EXPECT_GE(needed, 256);
  EXPECT_FALSE(W().IsShowOpen());
}

TEST_F(PlaybackTest, FollowingNetTimecodeHoldsThePictureInsideTheShowWithTheSoundHeld)
{
  ASSERT_TRUE(net_restricted_to_loopback());
  ASSERT_TRUE(Open(W(), Library().sound3s));
  Frames(100);
  StartSyncToNetTimecode();
  const int port = net_dsp_com_handler().LocalPort();
  ASSERT_NE(port, 0);
  FakeDspPeer dsp;
  ASSERT_TRUE(dsp.Open());
  struct Case {
    std::int64_t received; // microseconds, sent as milliseconds
    std::int64_t shown;
  };
  const Case cases[] = {
    { kStart + 1500000, kStart + 1500000 },
    { 5000000, kStart },                       // before the start
    { kStart + 3600 * kSecond, kStart + 3 * kSecond }, // after the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    ASSERT_TRUE(dsp.SendRaw(FakeDspPeer::Timecode(1, std::int32_t(c.received / 1000)), port));
    ASSERT_TRUE(WaitUntil([&] { return net_dsp_com_handler().GetTimecodeUs() == c.received; }));
    Frames(30);
    EXPECT_EQ(Now(), c.shown);
    EXPECT_TRUE(W().paused);
    EXPECT_TRUE(W().soundHeld);
    EXPECT_EQ(W().currentEntry, 0) << "no advance at the ends";
  }
  // A stopped sender leaves the picture where it is.
  ASSERT_TRUE(dsp.SendRaw(FakeDspPeer::Timecode(25, -1), port));
  ASSERT_TRUE(WaitUntil([&] { return net_dsp_com_handler().GetTimecodeUs() == -1; }));
  Frames(30);
  EXPECT_EQ(Now(), kStart + 3 * kSecond);
  StopSyncToNetTimecode();
}

TEST_F(PlaybackTest, SendingNetTimecodeGoesOutOncePerFrameNumberAndMinusOneWhilePaused)
{
  ASSERT_TRUE(net_restricted_to_loopback());
  net_redirect_broadcast(kLoopback);
  LSocket listener;
  int port = 0;
  ASSERT_TRUE(MakeUdp(listener, &port));
  net_timecode().SetPort(port);
  const auto drain = [&] {
    std::vector<std::int32_t> values;
    for (int guard = 0; guard < 1000; ++guard) {
      std::uint8_t buffer[64];
      const int n = listener.Receive(buffer, 1, int(sizeof buffer), 0, 0);
      if (n <= 0)
        break;
      if (n == 28)
        values.push_back(std::int32_t(std::uint32_t(buffer[24]) << 24 | std::uint32_t(buffer[25]) << 16 |
                                      std::uint32_t(buffer[26]) << 8 | buffer[27]));
    }
    return values;
  };

  ASSERT_TRUE(Open(W(), Library().silent2s));
  StartSendNetTimecode();
  Frames(200);
  // 20 frames of 10 ms are five frames of 40 ms: each number once, in order.
  const std::vector<std::int32_t> playing = drain();
  ASSERT_GE(playing.size(), 5u);
  ASSERT_LE(playing.size(), 6u);
  for (std::size_t i = 1; i < playing.size(); ++i)
    EXPECT_EQ(playing[i], playing[i - 1] + 1);
  EXPECT_EQ(playing.back(), std::int32_t(Now() / 40000));
  ASSERT_TRUE(W().Pause());
  Frames(100);
  EXPECT_EQ(drain(), std::vector<std::int32_t> { -1 });
  StopSendNetTimecode();
  net_timecode().SetPort(kNDspComPort);
}

TEST_F(PlaybackTest, AFileThatGoesBadWhilePlayingIsReportedOnceAndTheNextPlays)
{
  // Long enough that the later images lie beyond what the reader has already buffered.
  const std::string damaged = Library().tree.Path("damaged.nzq");
  WriteShow(damaged, 600 * kSecond);
  ASSERT_TRUE(Open(W(), damaged));
  ASSERT_TRUE(Add(W(), Library().silent2s));
  // The file loses all but its start under the player, which then plays on into the lost part.
  ASSERT_EQ(truncate(damaged.c_str(), 300), 0);
  message_box_preset_answers({ IDOK });
  ASSERT_TRUE(W().SeekFraction(0.9f));
  Frames(100);
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "OpenNzq failed!");
  EXPECT_EQ(boxes[0].text.rfind(damaged + "\n\n", 0), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(W().playlist.GetSize(), 1);
  EXPECT_EQ(W().currentPath, XAString<char>(Library().silent2s.c_str()));
}

TEST_F(PlaybackTest, TitleAndStatesReachTheListener)
{
  const std::string folder = Library().tree.Path("five");
  Library().tree.Dir("five");
  for (int i = 1; i <= 5; ++i)
    WriteShow(folder + "/b" + std::to_string(i) + ".nzq", kSecond);
  W().SetTitle("Nzq Creator");
  ASSERT_TRUE(W().OpenPaths(folder.c_str(), true));
  ASSERT_EQ(W().playlist.GetSize(), 5);
  m_status.Take();
  ASSERT_TRUE(W().OpenPlaylistEntry(2, false, true, nullptr, true));
  PassMs(10);
  std::vector<std::string> calls = m_status.Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "title Nzq Creator - b3.nzq (3 of 5)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "playlist 2/5"), calls.end());
  EXPECT_EQ(LastState(calls), "state 3 several open | position 0.010000 1.000000");
  W().SetTitle("");
  EXPECT_EQ(std::string(W().title.CStr()), "b3.nzq (3 of 5)");

  ASSERT_TRUE(W().Stop());
  PassMs(10);
  EXPECT_EQ(LastState(m_status.Take()), "state 2 several open | position 0.000000 1.000000");
  ASSERT_TRUE(W().Play());
  Frames(250);
  ASSERT_TRUE(W().Pause());
  PassMs(10);
  EXPECT_EQ(LastState(m_status.Take()), "state 4 several open | position 0.250000 1.000000");

  W().SetTitle("Nzq Creator");
  ASSERT_TRUE(Open(W(), folder + "/b1.nzq"));
  EXPECT_EQ(std::string(W().title.CStr()), "Nzq Creator - b1.nzq");
  W().CloseAll(false);
  PassMs(10);
  EXPECT_EQ(LastState(m_status.Take()), "state 1");
}

// The SDL2 device with SDL's dummy driver, which plays in real time on its own thread.
TEST(PlaybackRealDevice, AToneShowPlaysAndThePictureFollowsThePlayedCounter)
{
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  VirtualClockScope clock;
  ScriptedParent parent;
  AMem<LBeamscapeDsp> window;
  ASSERT_NE(window.New(), nullptr);
  LBeamscapeDsp& w = *window;
  ASSERT_TRUE(w.CreateAsChild(&parent, nullptr));
  ASSERT_TRUE(Open(w, Library().sound3s));
  ASSERT_TRUE(w.soundPlayer.HasBuffer());
  std::int64_t played = 0;
  std::int64_t written = 0;
  // At most five seconds of real time for the driver to play a tenth of a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    PassMs(10);
    ASSERT_TRUE(w.soundPlayer.GetPosition(played, written));
    if (played >= 17640)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(played, 17640);
  EXPECT_GT(written, played);
  // The picture shows what had been played when the frame pumped.
  std::int64_t before = 0;
  ASSERT_TRUE(w.soundPlayer.GetPosition(before, written));
  PassMs(10);
  std::int64_t after = 0;
  ASSERT_TRUE(w.soundPlayer.GetPosition(after, written));
  EXPECT_GE(w.playClock.Value(), kStart + UsOfBytes(before, 44100, 4));
  EXPECT_LE(w.playClock.Value(), kStart + UsOfBytes(after, 44100, 4));
  window.Clear();
}
