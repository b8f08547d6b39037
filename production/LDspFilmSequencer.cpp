/*
 * Records a show pass by pass through text commands and function calls to a DSP. Start saves the
 * films' outputs and the mode, picks the recording output and hands over to NextFilm, which
 * redirects the films and plays; Poll watches the time code and calls NextFilm again when a pass
 * is over. These three set m_failed before their work and clear it on success, so an early return
 * reports a failure. Once m_active is set, failures also go through Restore.
 */
#include "production/LDspFilmSequencer.h"

#include "net/LOBDspDll.h"
#include "system/defines/XAString.h"
#include "system/modules/SysTime.h"

namespace {

// The distance of two readings of the wrapping 32-bit tick counter.
std::int64_t TickDistance(std::uint32_t a, std::uint32_t b)
{
  // The unsigned difference wraps with the counter: 5 after 0xFFFFFFFB gives 10. Widening to 64
  // bits first keeps the negation below from overflowing.
  const std::int64_t d = std::int32_t(a - b);
  return d < 0 ? -d : d;
}

} // namespace

void LDspFilmSequencer::Init()
{
  m_active = false;
  m_failed = false;
}

bool LDspFilmSequencer::Command(const char* text) { return m_client && m_client->SendCommand(text); }

bool LDspFilmSequencer::Function(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                 std::int32_t* result)
{
  double value = 0.0;
  return m_client && m_client->CallFunction(name, a, b, c, d, result, &value);
}

bool LDspFilmSequencer::Redirect(int film, std::int32_t output)
{
  const XAString<char> line = output < 0 ? XAString<char>::Format("ReDirect film%d None", film)
                                         : XAString<char>::Format("ReDirect film%d %d", film, output + 1);
  return Command(line.CStr());
}

bool LDspFilmSequencer::Start(LOBDspDll* client)
{
  // A run still active is put back through its own client before m_client is replaced.
  Restore();
  m_failed = true;
  m_client = client;
  if (!m_client)
    return false;

  // The DSP stops and runs on its internal time code from here on; nothing switches it back.
  Command("Break");
  Command("S1");
  Command("Stop");
  Command("SetTimeCodeInternal");

  // Until m_active is set, a plain return is enough: no film has been redirected yet, and Restore
  // would do nothing.
  if (!Function("DspInfo", kInfoMode, 0, 0, 0, &m_savedMode))
    return false;

  for (int i = 0; i < kFilms; ++i) {
    std::int32_t target = -1;
    std::int32_t kind = 0;
    if (!Function("DspInfo", kInfoFilm, 0, i, 0, &target) || !Function("DspInfo", kInfoFilm, 1, i, 0, &kind))
      return false;
    if (target >= kOutputs)
      return false;
    m_filmTarget[i] = target;
    m_filmSkipped[i] = kind <= 1;
  }

  // The present output with the largest weight records; on equal weights the lower one.
  std::int32_t chosen = -1;
  std::int32_t chosenWeight = 0;
  for (int j = 0; j < kOutputs; ++j) {
    std::int32_t present = 0;
    std::int32_t weight = 0;
    if (!Function("DspInfo", kInfoOutput, 2, j, 0, &present) || !Function("DspInfo", kInfoOutput, 3, j, 0, &weight))
      return false;
    // The test for chosen < 0 accepts the first present output whatever its weight. Weights 3, 7,
    // 7 choose index 1.
    if (present != 0 && (chosen < 0 || weight > chosenWeight)) {
      chosen = j;
      chosenWeight = weight;
    }
  }
  if (chosen < 0)
    return false;

  if (!Function("Script", 0, 0, 0, 0, &m_scriptStart) || !Function("Script", 1, 0, 0, 0, &m_scriptEnd))
    return false;

  // NextFilm increments before it looks, so the first pass is output 0.
  m_pass = -1;
  m_recordOutput = chosen;
  m_failed = false;
  m_lastPollTick = m_lastChangeTick = GetSysTicks();
  m_lastTime = -1;
  // Set before the mode is written, because Restore returns at once without it.
  m_active = true;

  std::int32_t ignored = 0;
  if (!Function("DspInfo", kInfoMode, 1, 0, 0, &ignored)) {
    Restore();
    m_failed = true;
    return false;
  }
  return NextFilm();
}

bool LDspFilmSequencer::NextFilm()
{
  m_failed = true;
  if (!m_active)
    return false;
  bool hasFilm = false;
  do {
    if (++m_pass >= kOutputs) {
      Restore();
      m_failed = false;
      return false;
    }
    // Passes without a film are skipped, but their mutes are sent all the same.
    for (int i = 0; i < kFilms; ++i) {
      if (m_filmTarget[i] < 0 || m_filmSkipped[i])
        continue;
      const bool plays = m_filmTarget[i] == m_pass;
      hasFilm = hasFilm || plays;
      if (!Redirect(i + 1, plays ? m_recordOutput : -1)) {
        Restore();
        return false;
      }
    }
  } while (!hasFilm);

  Command("SetTime 0");
  if (!Command("Play 0")) {
    Restore();
    return false;
  }
  m_failed = false;
  // Both clocks restart, so that stillness in the previous pass does not count against this one.
  m_lastPollTick = m_lastChangeTick = GetSysTicks();
  m_lastTime = -1;
  return true;
}

bool LDspFilmSequencer::Poll()
{
  m_failed = true;
  if (!m_active)
    return false;
  const std::uint32_t now = GetSysTicks();
  if (TickDistance(now, m_lastPollTick) < kPollGapTicks) {
    m_failed = false;
    return true;
  }
  m_lastPollTick = now;
  std::int32_t time = 0;
  if (!m_client || !m_client->QueryTime(&time)) {
    Restore();
    return false;
  }

  bool over = false;
  // After the reset to -1, a first reading of 0 counts as a change. With a script end of 12000, a
  // moving time code ends the pass from 12501 on.
  if (time != m_lastTime) {
    m_lastTime = time;
    m_lastChangeTick = now;
    // In 64 bits: the script end comes from the DSP and may lie anywhere.
    over = std::int64_t(time) > std::int64_t(m_scriptEnd) + kScriptEndMargin;
  } else {
    over = TickDistance(now, m_lastChangeTick) > kStillTicks;
  }
  if (!over) {
    m_failed = false;
    return true;
  }
  Command("Stop");
  return NextFilm();
}

bool LDspFilmSequencer::Restore()
{
  if (!m_active)
    return false;
  // Cleared first, so that Finish after an earlier Restore sends nothing more.
  m_active = false;
  Command("Break");
  Command("S1");
  Command("Stop");
  // Every film that had an output gets it back, those that took no part included.
  for (int i = 0; i < kFilms; ++i)
    if (m_filmTarget[i] >= 0 && !Redirect(i + 1, m_filmTarget[i]))
      return false;
  std::int32_t ignored = 0;
  Function("DspInfo", kInfoMode, 1, m_savedMode, 0, &ignored);
  return false;
}
