#pragma once
// LQuillonRecoveryNotes: notes kept beside a recording while it runs, from which a recording
// whose program was killed (a crash, a power cut) is completed at the next start
// (LQuillonStream::CompleteInterrupted). A show file holds its index, its channel parameters and
// its time range only once it is finalised; until then they live in the stream's memory. The
// notes hold them as they grow: per slot its DSP and the position and time of every image record,
// the parameter records of every DSP, the time range and the end of the data.
//
// Layout: blocks appended one after another, each the raw magic "NQRN", the payload's length
// (int32), the payload and its CRC-32 (int32, integers in the archives' order). A block cut short
// by the kill, or damaged, ends the notes there. Payload: start and end time (int64 each), the
// data end (int32); a count of slot parts, each slot, server (counts), ends-with-empty (bool), the
// index of its first entry in this part and the entry count (int32 each), then position (int32)
// and time (int64) per entry, the part replacing the slot's entries from that index on; a count of
// parameter parts, each a server (count) and its records: a count, then channel, sub-channel
// (counts) and the record (LChannelParams, compact), the part replacing the server's records.
//
// Written by the thread that drives the recording, between deliveries (Write takes the stream's
// lock); read by one thread. Failures to write are not the recording's: they only make the
// notes end earlier.

#include <cstdint>
#include <vector>

#include "showfile/LChannelParams.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveFile.h"
#include "system/defines/XAString.h"

class LQuillonRecoveryNotes {
public:
  struct Entry {
    std::int32_t position { 0 };
    std::int64_t time { 0 };
  };
  struct Slot {
    std::int32_t server { -1 };
    bool endsEmpty { true };
    std::vector<Entry> entries;
  };
  struct ParamRecord {
    int ch { 0 };
    int subCh { 0 };
    LChannelParams params;
  };
  // What the notes say, every whole block applied in order.
  struct State {
    std::int64_t startTime { 0 };
    std::int64_t endTime { 0 };
    std::int32_t dataEnd { 0 };
    Slot slots[LQuillonStream::kMaxSlots];
    std::vector<ParamRecord> params[LQuillonStream::kMaxServers];
    bool hasParams[LQuillonStream::kMaxServers] {};
  };

  // Raw magic of a block.
  static constexpr char kMagic[4] = { 'N', 'Q', 'R', 'N' };
  // Notes larger than this are not read (a recording's notes stay far below).
  static constexpr int kMaxNotesBytes = 256 * 1024 * 1024;

  LQuillonRecoveryNotes() = default;
  ~LQuillonRecoveryNotes() { Close(); }
  LQuillonRecoveryNotes(const LQuillonRecoveryNotes&) = delete;
  LQuillonRecoveryNotes& operator=(const LQuillonRecoveryNotes&) = delete;

  // Starts notes in a new file at path (empty: no notes are kept, and Write does nothing).
  bool Open(const char* path);
  // Appends what the stream recorded since the last call. False when the notes could not be
  // written (they are then kept no further).
  bool Write(LQuillonStream& stream);
  void Close();

  // Reads the notes at path; false when they hold no whole block.
  static bool Read(const char* path, State& state);

private:
  LArchiveFile m_file;
  bool m_open { false };
  // Per slot the entries already in the notes; per server the parameter part last written.
  std::int32_t m_written[LQuillonStream::kMaxSlots] {};
  XAString<char> m_params[LQuillonStream::kMaxServers];
};
