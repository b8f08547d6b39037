#include "media/sound/LW32DSnd.h"

#include <algorithm>

#include "platform/base/Handles.h"
#include "system/modules/SysUtilities.h"

namespace {

// A ring of five seconds when the caller names no size.
constexpr std::int64_t kDefaultRingSeconds = 5;
// Playing starts once a tenth of a second is buffered.
constexpr std::int32_t kStartThresholdDivisor = 10;
// A play cursor that seems to have advanced by more than nine tenths of the ring has in fact
// moved back a little (a jitter of the device).
constexpr std::int32_t kHighWaterDivisor = 10;
// The gapless reposition leaves a fifth of a second, in the buffer's bytes, beyond the write
// cursor: time for the caller to write the new position's sound before the device reaches it.
constexpr std::int32_t kMarginDivisor = 5;
// ContinueAfter leaves at least a twentieth of a second between the write cursor and the end of
// the sound the ring holds, and a cutting MoveTo keeps as much of it: time for the caller to
// decode and write what follows before the device reaches it.
constexpr std::int32_t kFollowMarginDivisor = 20;
constexpr WORD kMaxChannels = 8;

WAVEFORMATEX PcmFormat(std::int32_t rate, std::int32_t channels, std::int32_t bits)
{
  WAVEFORMATEX format {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  return format;
}

// Rates, channel counts and sample sizes a PCM ring can hold; anything else would give a frame
// of 0 bytes and divisions by zero.
bool IsPlayableFormat(std::int32_t rate, std::int32_t channels, std::int32_t bits)
{
  return rate > 0 && channels >= 1 && channels <= kMaxChannels && (bits == 8 || bits == 16);
}

} // namespace

LW32DSnd::~LW32DSnd() { Release(); }

bool LW32DSnd::Open(HWND window, std::int32_t rate, std::int32_t channels, std::int32_t bits, const GUID* device)
{
  Release();
  if (FAILED(DirectSoundCreate(device, &m_device, nullptr))) {
    Release();
    return false;
  }
  // The output here does not follow a window's focus, so a process without any window (and
  // without a console window, which no process has here) sets the level with none.
  if (!window)
    window = static_cast<HWND>(GetConsoleWindowHandle());
  if (FAILED(m_device->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
    Release();
    return false;
  }
  m_cooperativeLevelSet = true;
  if (!SetPrimaryFormat(rate, channels, bits)) {
    Release();
    return false;
  }
  return true;
}

bool LW32DSnd::SetPrimaryFormat(std::int32_t rate, std::int32_t channels, std::int32_t bits)
{
  if (!m_device)
    return false;
  if (!IsPlayableFormat(rate, channels, bits))
    return false;
  DSBUFFERDESC description {};
  description.dwSize = sizeof(DSBUFFERDESC);
  description.dwFlags = DSBCAPS_PRIMARYBUFFER;
  description.dwBufferBytes = 0;
  description.lpwfxFormat = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  if (FAILED(m_device->CreateSoundBuffer(&description, &primary, nullptr)))
    return false;
  m_primaryFormatRequested = PcmFormat(rate, channels, bits);
  const bool set = SUCCEEDED(primary->SetFormat(&m_primaryFormatRequested));
  primary->GetFormat(&m_primaryFormatObtained, sizeof(WAVEFORMATEX), nullptr);
  primary->Release();
  return set;
}

bool LW32DSnd::CreateStreamBuffer(std::int32_t rate, std::int32_t channels, std::int32_t bits, DWORD extraFlags,
                                  std::int32_t size)
{
  if (!m_device)
    return false;
  ReleaseBuffer();
  if (!IsPlayableFormat(rate, channels, bits))
    return false;

  m_bufferFormat = PcmFormat(rate, channels, bits);
  const std::int64_t blockAlign = m_bufferFormat.nBlockAlign;
  std::int64_t bytes = size;
  if (bytes < 1)
    bytes = kDefaultRingSeconds * m_bufferFormat.nAvgBytesPerSec;
  bytes = (bytes + blockAlign - 1) / blockAlign * blockAlign;
  // A ring the device cannot hold (five seconds of a very high rate, say) is refused before
  // anything is created; the 32-bit size fields could not hold it either.
  if (bytes > static_cast<std::int64_t>(DSBSIZE_MAX)) {
    m_bufferFormat = WAVEFORMATEX {};
    return false;
  }
  m_bufferSize = static_cast<std::int32_t>(bytes);

  DSBUFFERDESC description {};
  description.dwSize = sizeof(DSBUFFERDESC);
  description.dwFlags = extraFlags | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY;
  description.dwBufferBytes = static_cast<DWORD>(m_bufferSize);
  description.lpwfxFormat = &m_bufferFormat;
  if (FAILED(m_device->CreateSoundBuffer(&description, &m_buffer, nullptr))) {
    Release();
    return false;
  }
  void* notify = nullptr;
  if (FAILED(m_buffer->QueryInterface(IID_IDirectSoundNotify, &notify))) {
    Release();
    return false;
  }
  m_notify = static_cast<IDirectSoundNotify*>(notify);
  m_stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!m_stopEvent) {
    Release();
    return false;
  }
  DSBPOSITIONNOTIFY stop {};
  stop.dwOffset = DSBPN_OFFSETSTOP;
  stop.hEventNotify = m_stopEvent;
  if (FAILED(m_notify->SetNotificationPositions(1, &stop))) {
    Release();
    return false;
  }

  m_bytesPerFrame = bits * channels / 8;
  m_startThreshold = std::min<std::int32_t>(
    static_cast<std::int32_t>(m_bufferFormat.nAvgBytesPerSec) / kStartThresholdDivisor, m_bufferSize);
  m_highWaterMark = m_bufferSize - m_bufferSize / kHighWaterDivisor;
  return Restart(false, false, 0);
}

std::int64_t LW32DSnd::RingMod(std::int64_t value) const
{
  const std::int64_t r = value % m_bufferSize;
  return r < 0 ? r + m_bufferSize : r;
}

bool LW32DSnd::StartIfReady()
{
  if (m_playRequested && !m_playing && m_written - m_played >= m_startThreshold) {
    if (FAILED(m_buffer->Play(0, 0, m_looping ? DSBPLAY_LOOPING : 0)))
      return false;
    m_playing = true;
  }
  return true;
}

bool LW32DSnd::Restart(bool clear, bool setPosition, std::int64_t position)
{
  if (!m_buffer)
    return false;
  DWORD status = 0;
  if (FAILED(m_buffer->GetStatus(&status)))
    return false;
  if (status & DSBSTATUS_PLAYING)
    m_buffer->Stop();
  m_playing = false;

  if (setPosition)
    m_written = position;
  // The bytes still in the ring are abandoned: the time line continues at written.
  m_played = m_written;
  m_writeOffset = 0;
  m_lastPlayCursor = 0;
  m_moveDue = false;
  m_followDue = false;
  m_leadIn = 0;
  m_buffer->SetCurrentPosition(0);

  if ((status & DSBSTATUS_BUFFERLOST) && FAILED(m_buffer->Restore()))
    return false;

  if (clear)
    Silence(0, m_bufferSize);

  StartIfReady();
  return true;
}

void LW32DSnd::Silence(std::int64_t offset, std::int64_t bytes)
{
  if (bytes < 1)
    return;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD size1 = 0;
  DWORD size2 = 0;
  const auto size = static_cast<DWORD>(std::min<std::int64_t>(bytes, m_bufferSize));
  if (FAILED(m_buffer->Lock(static_cast<DWORD>(RingMod(offset)), size, &part1, &size1, &part2, &size2, 0)))
    return;
  // Silence is the middle value for unsigned 8-bit samples, 0 for signed 16-bit ones.
  const std::uint8_t silence = m_bufferFormat.wBitsPerSample == 8 ? 0x80 : 0x00;
  mem_fill(silence, static_cast<std::int32_t>(size1), part1);
  mem_fill(silence, static_cast<std::int32_t>(size2), part2);
  m_buffer->Unlock(part1, size1, part2, size2);
}

bool LW32DSnd::RestoreIfLost()
{
  if (!m_buffer)
    return false;
  DWORD status = 0;
  if (FAILED(m_buffer->GetStatus(&status)))
    return false;
  if (!(status & DSBSTATUS_BUFFERLOST))
    return true;
  return Restart(false, false, 0);
}

bool LW32DSnd::UpdatePosition(DWORD* playCursor, DWORD* writeCursor)
{
  if (!m_buffer)
    return false;
  DWORD p = 0;
  DWORD w = 0;
  if (FAILED(m_buffer->GetCurrentPosition(&p, &w)))
    return false;

  std::int64_t d = static_cast<std::int64_t>(p) - m_lastPlayCursor;
  if (d < 0)
    d += m_bufferSize;
  if (d >= m_highWaterMark) {
    // The play cursor moved back by less than a tenth of the ring: count nothing, and report
    // the cursors as they stood, with the distance to the write cursor shrunk by the jitter.
    d -= m_bufferSize;
    const std::int64_t x = std::max<std::int64_t>(RingMod(static_cast<std::int64_t>(w) - p) + d, 0);
    p = static_cast<DWORD>(m_lastPlayCursor);
    w = static_cast<DWORD>(RingMod(p + x));
  } else {
    // What the device plays before a move's place (all of it while the move waits for its write)
    // is not the time line's, nor, while a follow waits for its write, what it plays past the
    // sound it follows.
    const std::int64_t before = m_moveDue ? d : std::min(d, m_leadIn);
    if (!m_moveDue)
      m_leadIn -= before;
    std::int64_t counted = d - before;
    if (m_followDue)
      counted = std::min(counted, std::max<std::int64_t>(m_followEnd - m_played, 0));
    m_played += counted;
    m_lastPlayCursor = static_cast<std::int32_t>(p);
  }
  if (playCursor)
    *playCursor = p;
  if (writeCursor)
    *writeCursor = w;

  // The write cursor's place on the time line lies ahead of played by what is not lead-in.
  const std::int64_t ahead = std::max<std::int64_t>(RingMod(static_cast<std::int64_t>(w) - p) - m_leadIn, 0);
  if (!m_moveDue && !m_followDue && m_played + ahead > m_written) {
    // The device has reached bytes that were never written: start over at written once
    // enough new data has come.
    ++m_underruns;
    Restart(false, false, 0);
    if (playCursor || writeCursor) {
      if (FAILED(m_buffer->GetCurrentPosition(&p, &w)))
        return false;
      if (playCursor)
        *playCursor = p;
      if (writeCursor)
        *writeCursor = w;
    }
  }
  return true;
}

std::int32_t LW32DSnd::Write(const void* data, std::int32_t length)
{
  if (!m_buffer)
    return -1;
  if (length <= 0)
    return 0;
  if (!RestoreIfLost())
    return 0;
  DWORD p = 0;
  DWORD w = 0;
  if (!UpdatePosition(&p, &w))
    return -1;

  const std::int64_t ahead = RingMod(static_cast<std::int64_t>(w) - p);
  const bool placing = m_moveDue || m_followDue;
  std::int32_t skipped = 0;
  if (m_followDue) {
    // The follow takes place: the data begins with the sound at the written counter, and the
    // ring holds that sound up to the write cursor's place (at most up to the end it follows):
    // that much of the data is there already, and the rest goes at the write cursor. The
    // device's bytes up to there that are not that sound (lead-in, silence past the end) are
    // not counted.
    const std::int64_t leadIn = std::min(m_leadIn, ahead);
    const std::int64_t at = std::max(m_played, std::min(m_played + ahead - leadIn, m_followEnd));
    const std::int64_t there = std::max<std::int64_t>(at - m_written, 0);
    if (there >= length) {
      m_written += length;
      return length;
    }
    skipped = static_cast<std::int32_t>(there);
    data = static_cast<const std::uint8_t*>(data) + skipped;
    length -= skipped;
    m_followDue = false;
    m_leadIn = ahead - (at - m_played);
    m_written = at;
    m_writeOffset = static_cast<std::int32_t>(w);
  } else if (placing) {
    // The move takes place: its first byte goes where the device will take sound next, and
    // what lies before it, up to the play cursor, plays out first.
    m_moveDue = false;
    m_leadIn = ahead;
    m_writeOffset = static_cast<std::int32_t>(w);
  }
  std::int64_t room = m_bufferSize - (m_written - m_played) - m_leadIn;
  // Nothing is written between the play and the write cursor: those bytes are on their way out.
  room = std::min<std::int64_t>(room, m_bufferSize - ahead);

  std::int32_t taken = 0;
  if (room > 0) {
    const auto n = static_cast<DWORD>(std::min<std::int64_t>(length, room));
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD size1 = 0;
    DWORD size2 = 0;
    if (FAILED(m_buffer->Lock(static_cast<DWORD>(m_writeOffset), n, &part1, &size1, &part2, &size2, 0)))
      return -1;
    // Whole frames only: exactly r bytes come off the end, first from part 2, the rest from
    // part 1.
    const DWORD r = (size1 + size2) % m_bufferFormat.nBlockAlign;
    if (r <= size2) {
      size2 -= r;
    } else {
      const DWORD oldSize2 = size2;
      size2 = 0;
      size1 = r - oldSize2 > size1 ? 0 : size1 - (r - oldSize2);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    mem_copy(bytes, static_cast<std::int32_t>(size1), part1);
    if (size1 > 0)
      mem_copy(bytes + size1, static_cast<std::int32_t>(size2), part2);
    else
      size2 = 0;
    // The bytes are in the ring whatever Unlock reports, so they are counted.
    m_buffer->Unlock(part1, size1, part2, size2);
    taken = static_cast<std::int32_t>(size1 + size2);
    m_written += taken;
    m_writeOffset = static_cast<std::int32_t>(RingMod(static_cast<std::int64_t>(m_writeOffset) + taken));
  }
  // Nothing the ring held before the move is heard should the caller not write in time.
  if (placing)
    Silence(m_writeOffset, m_bufferSize - ahead - taken);
  StartIfReady();
  return skipped + taken;
}

bool LW32DSnd::Play(bool loop)
{
  if (!m_buffer)
    return false;
  if (loop != m_looping)
    Stop();
  m_playRequested = true;
  m_looping = loop;
  if (!RestoreIfLost())
    return false;
  if (!UpdatePosition(nullptr, nullptr))
    return false;
  return StartIfReady();
}

bool LW32DSnd::Stop()
{
  if (!m_buffer)
    return false;
  m_playRequested = false;
  m_looping = false;
  const bool stopped = SUCCEEDED(m_buffer->Stop());
  if (m_playing && stopped)
    m_playing = false;
  return true;
}

bool LW32DSnd::GetPosition(std::int64_t& played, std::int64_t& written)
{
  if (!UpdatePosition(nullptr, nullptr)) {
    played = -1;
    written = -1;
    return false;
  }
  played = m_played;
  written = m_written;
  return true;
}

bool LW32DSnd::SetPosition(std::int64_t position, bool restart, bool clear)
{
  if (!m_buffer)
    return false;
  const std::int64_t blockAlign = m_bufferFormat.nBlockAlign;
  const std::int64_t margin =
    (static_cast<std::int64_t>(m_bufferFormat.nAvgBytesPerSec) / kMarginDivisor + blockAlign - 1) / blockAlign *
    blockAlign;
  return Reposition(position, restart, clear, margin);
}

bool LW32DSnd::ContinueAt(std::int64_t position) { return m_buffer && Reposition(position, false, false, 0); }

bool LW32DSnd::MoveTo(std::int64_t position, bool cut)
{
  DWORD p = 0;
  DWORD w = 0;
  if (!m_buffer || !UpdatePosition(&p, &w))
    return false;
  if (!m_playing)
    return Restart(true, true, position);
  m_moveDue = true;
  m_followDue = false;
  m_leadIn = 0;
  m_played = position;
  m_written = position;
  if (cut) {
    const std::int64_t keep = RingMod(static_cast<std::int64_t>(w) - p) +
      static_cast<std::int64_t>(m_bufferFormat.nAvgBytesPerSec) / kFollowMarginDivisor;
    Silence(static_cast<std::int64_t>(p) + keep, m_bufferSize - keep);
  }
  return true;
}

bool LW32DSnd::ContinueAfter(std::int64_t soundEnd)
{
  DWORD p = 0;
  DWORD w = 0;
  if (!m_buffer || !UpdatePosition(&p, &w))
    return false;
  if (!m_playing)
    return Restart(true, true, m_played);
  if (m_moveDue || m_followDue)
    return true; // the next write is placed at the write cursor already
  const std::int64_t lead = RingMod(static_cast<std::int64_t>(w) - p);
  // Of the bytes up to the write cursor, those before the played counter's byte are not the time
  // line's; lead-in beyond the write cursor is written over.
  const std::int64_t leadIn = std::min(m_leadIn, lead);
  const std::int64_t ahead = lead - leadIn;
  const std::int64_t margin = static_cast<std::int64_t>(m_bufferFormat.nAvgBytesPerSec) / kFollowMarginDivisor;
  if (soundEnd <= m_written && soundEnd - m_played >= ahead + margin) {
    // The ring's bytes after soundEnd are dropped: the next write goes where they began.
    m_writeOffset = static_cast<std::int32_t>(RingMod(m_writeOffset - (m_written - soundEnd)));
    m_written = soundEnd;
    return true;
  }
  // Too close to the end of the sound to write behind it in time: the device is not stopped, and
  // the next write goes at its write cursor as it finds it, heard as the sample after what the
  // device plays up to there: the sound up to that place, or up to soundEnd and some of the
  // silence after it. The written counter is that place as it stands now; the write skips what of
  // its data the device has taken meanwhile.
  m_followDue = true;
  m_followEnd = soundEnd;
  m_written = std::max(m_played, std::min(m_played + ahead, soundEnd));
  return true;
}

bool LW32DSnd::HoldAfter(std::int64_t& end)
{
  DWORD p = 0;
  DWORD w = 0;
  end = -1;
  if (!m_buffer || !UpdatePosition(&p, &w))
    return false;
  const std::int64_t lead = RingMod(static_cast<std::int64_t>(w) - p);
  // The time line's bytes the device has taken, and those kept past them.
  const std::int64_t ahead = std::max<std::int64_t>(lead - m_leadIn, 0);
  if (!m_playing || m_moveDue || m_followDue) {
    end = m_played + (m_playing && !m_moveDue ? std::min(ahead, std::max<std::int64_t>(m_followEnd - m_played, 0)) : 0);
    Silence(w, m_bufferSize - lead);
    return true;
  }
  const std::int64_t kept = std::max<std::int64_t>(std::min(ahead + lead, m_written - m_played), 0);
  end = m_played + kept;
  // From the play cursor, the lead-in and then the time line up to end. Nothing is silenced
  // between the play and the write cursor: those bytes are on their way out.
  const std::int64_t upToEnd = std::min(m_leadIn, lead) + kept;
  const std::int64_t from = std::max(upToEnd, lead);
  Silence(static_cast<std::int64_t>(p) + from, m_bufferSize - from);
  return true;
}

bool LW32DSnd::Reposition(std::int64_t position, bool restart, bool clear, std::int64_t margin)
{
  DWORD p = 0;
  DWORD w = 0;
  if (!restart && !clear && UpdatePosition(&p, &w)) {
    // Whatever the ring plays is the new position's from here on.
    m_moveDue = false;
    m_followDue = false;
    m_leadIn = 0;
    if (!m_playing) {
      // Nothing of the ring is on its way out: the next byte written is the first one heard,
      // where the play cursor stands, and it sounds at position.
      m_played = position;
      m_written = position;
      m_writeOffset = m_lastPlayCursor;
      return true;
    }
    const std::int64_t ahead = RingMod(static_cast<std::int64_t>(w) - p);
    std::int64_t d = ahead + margin;
    if (d >= m_bufferSize)
      d = m_bufferSize - m_bufferFormat.nBlockAlign;
    m_played = position;
    m_written = position + d;
    m_writeOffset = static_cast<std::int32_t>(RingMod(m_lastPlayCursor + d));
    return true;
  }
  return Restart(clear, true, position);
}

bool LW32DSnd::IsSounding()
{
  DWORD p = 0;
  DWORD w = 0;
  if (!m_buffer || !UpdatePosition(&p, &w) || !m_playing)
    return false;
  const std::int64_t lead = RingMod(static_cast<std::int64_t>(w) - p);
  if (lead == 0)
    return false;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD size1 = 0;
  DWORD size2 = 0;
  if (FAILED(m_buffer->Lock(p, static_cast<DWORD>(lead), &part1, &size1, &part2, &size2, 0)))
    return false;
  const std::uint8_t silence = m_bufferFormat.wBitsPerSample == 8 ? 0x80 : 0x00;
  const auto silent = [silence](const void* part, DWORD size) {
    const auto* bytes = static_cast<const std::uint8_t*>(part);
    return std::all_of(bytes, bytes + size, [silence](std::uint8_t b) { return b == silence; });
  };
  const bool sounding = !silent(part1, size1) || !silent(part2, size2);
  m_buffer->Unlock(part1, 0, part2, 0);
  return sounding;
}

bool LW32DSnd::AdvancePosition(std::int64_t bytes)
{
  if (!m_buffer)
    return false;
  m_played += bytes;
  m_written += bytes;
  return true;
}

bool LW32DSnd::GetStatus(DWORD& status)
{
  DWORD s = 0;
  if (!m_buffer || FAILED(m_buffer->GetStatus(&s))) {
    status = 0;
    return false;
  }
  status = s;
  m_playing = (s & DSBSTATUS_PLAYING) != 0;
  return true;
}

void LW32DSnd::ReleaseBuffer()
{
  if (m_notify) {
    m_notify->Release();
    m_notify = nullptr;
  }
  if (m_buffer) {
    if (m_playing)
      m_buffer->Stop();
    m_buffer->Release();
    m_buffer = nullptr;
  }
  m_playing = false;
  if (m_stopEvent) {
    CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
  }
  m_bufferFormat = WAVEFORMATEX {};
  m_underruns = 0;
  m_moveDue = false;
  m_followDue = false;
  m_leadIn = 0;
}

void LW32DSnd::Release()
{
  ReleaseBuffer();
  if (m_device) {
    m_device->Release();
    m_device = nullptr;
  }
  m_primaryFormatRequested = WAVEFORMATEX {};
  m_primaryFormatObtained = WAVEFORMATEX {};
  m_cooperativeLevelSet = false;
  m_bytesPerFrame = 4;
  m_bufferSize = 0;
  m_startThreshold = 0;
  m_highWaterMark = 0;
  m_underruns = 0;
  m_playRequested = false;
  m_looping = false;
  m_playing = false;
  m_played = 0;
  m_lastPlayCursor = 0;
  m_written = 0;
  m_writeOffset = 0;
}
