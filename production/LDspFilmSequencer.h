#pragma once
// LDspFilmSequencer: the "Auto" of the record flow. It records a show in passes by driving one
// DSP over its command connection: for each output number in turn, the films that played on
// that output before the run go to one recording output and every other film is muted, the
// show plays from time 0, and the pass ends once the DSP's time code has passed the script end
// or stands still. At the end, or on any failure, the films' outputs and the DSP's mode are put
// back.
//
// A plain object on the record flow's stack, polled by its loop on the user-interface thread;
// it has no thread or timer of its own. Each DSP call blocks with the client's own time-out.
// Times are ticks of 10 ms (GetSysTicks); DSP values are taken as the DSP gives them.

#include <cstdint>

class LOBDspDll;

class LDspFilmSequencer {
public:
  static constexpr int kFilms = 16;
  static constexpr int kOutputs = 16;
  // The time code is asked for at most once per this many ticks.
  static constexpr std::int32_t kPollGapTicks = 100;
  // A time code that has not changed for more than this many ticks ends the pass.
  static constexpr std::int32_t kStillTicks = 500;
  // A moving time code ends the pass once it is this far past the script end (DSP units).
  static constexpr std::int32_t kScriptEndMargin = 500;

  // Selectors of the DSP function "DspInfo" (first argument; the second picks read or write).
  enum : std::int32_t { kInfoOutput = 100, kInfoFilm = 110, kInfoMode = 300 };

  // No run: neither active nor failed.
  void Init();
  // Stops the DSP, reads its films, outputs and script, and starts the first pass. False on
  // any failure, and also when no film can play at all.
  bool Start(LOBDspDll* client);
  // True while the run goes on; false when it has ended, Failed() telling a failure from the
  // end of the last pass.
  bool Poll();
  // Starts the next pass that has a film; false when none is left (Failed() clear) or on a
  // failure (Failed() set).
  bool NextFilm();
  // Ends an active run and puts the DSP back as far as it can; always false.
  bool Restore();
  // Restore, at the end of the record flow.
  void Finish() { Restore(); }

  bool IsActive() const { return m_active; }
  bool Failed() const { return m_failed; }
  // The DSP's script start and end, in its time-code unit.
  std::int32_t ScriptStart() const { return m_scriptStart; }
  std::int32_t ScriptEnd() const { return m_scriptEnd; }
  std::int32_t Pass() const { return m_pass; }
  std::int32_t RecordOutput() const { return m_recordOutput; }

private:
  // The command's result; the caller decides whether it matters.
  bool Command(const char* text);
  // A DSP function with an integer answer.
  bool Function(const char* name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                std::int32_t* result);
  // "ReDirect film<film> " and the output number (1-based), or "None" for output -1.
  bool Redirect(int film, std::int32_t output);

  bool m_active { false };
  bool m_failed { false };
  LOBDspDll* m_client { nullptr }; // the window's command client; not owned
  std::int32_t m_savedMode { 0 };
  // Per film (index 0..15): its output before the run (0-based, negative = none), and whether
  // it takes no part in the passes.
  std::int32_t m_filmTarget[kFilms] {};
  bool m_filmSkipped[kFilms] {};
  std::int32_t m_recordOutput { 0 };
  std::int32_t m_pass { -1 };
  std::uint32_t m_lastPollTick { 0 };
  std::int32_t m_lastTime { -1 };
  std::uint32_t m_lastChangeTick { 0 };
  std::int32_t m_scriptStart { 0 };
  std::int32_t m_scriptEnd { 0 };
};
