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
// and time (int64) per entry, the part replacing the slot's entries from that index on (a part of
// no entries from index 0 names the slot's DSP alone, and leaves its entries); a count of
// parameter parts, each a server (count) and its records: a count, then channel, sub-channel
// (counts) and the record (LChannelParams, compact), the part replacing the server's records;
// then the recording's flags (count: kKeepsDspTimes), which notes of older runs lack.
// A block holds only what changed since the one before (a turn that changed nothing writes
// none), so the notes grow with the images, not with the time. A block is applied only whole
// and sound: each slot's positions ascend below the data end, its times do not go back and leave
// room for the closing image behind them.
//
// A block names only records that are on the disk: the show file's data is synced before the
// block is written, and the block is synced after it, so that a power cut, which may keep from
// the disk whatever was not synced and in any order, loses at most what came after the last
// block. Blocks are written at most once per interval (the syncs are not free), and at the next
// Write when a slot has begun that no block names. Every Write, due or not, first hands what the
// recording holds to the system (no sync): a killed program, whose data the system keeps, leaves
// records behind the last block that the completion places by the recorder's own rules
// (LQuillonRecordReplay).
//
// A slot is named the moment it begins, by a block of its own (no entries), before more of its
// records can reach the file (LQuillonRecordFeed names it right after the delivery that began
// it): what a killed program left behind the last block then never has a slot the notes do not
// name, and a record such a slot could have sent is never taken for another's. That block is not
// synced (a kill keeps what was written; a power cut loses what came after the last synced block
// anyway), so that naming waits for no disk.
//
// Written by the thread that drives the recording, between deliveries: the notes read the
// stream under its lock, and sync outside it, so that no delivery waits for a disk; and by the
// delivering threads for the blocks that name a slot, under the notes' own lock, which is held
// for writes alone. The stream knows nothing of its notes. Failures to write are not the
// recording's: the recording goes on, and Failure says why it is not protected meanwhile. The
// notes keep trying, once per interval: a block that failed is cut off again and what it held
// goes into the next, so that the notes read whole up to the last block written, however many
// failed.

#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/Handles.h"
#include "showfile/LChannelParams.h"
#include "showfile/LQuillonStream.h"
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
    // The end of the data when the last block was written: every entry's record starts below.
    std::int32_t dataEnd { 0 };
    Slot slots[LQuillonStream::kMaxSlots];
    std::vector<ParamRecord> params[LQuillonStream::kMaxServers];
    bool hasParams[LQuillonStream::kMaxServers] {};
    // The recording kept the DSPs' own times (LQuillonStream::SetKeepDspTimes).
    bool keepDspTimes { false };
    // Stretches of the data whose records a damaged block may have named: from the data end of
    // the last sound block before the damage to that of the first sound block behind it. A
    // record there that no sound block names is not known to have been replaced: it is placed as
    // the records behind the notes are.
    struct Gap {
      std::int32_t from { 0 };
      std::int32_t to { 0 };
    };
    std::vector<Gap> gaps;
  };
  // The recording's flags in a block.
  static constexpr int kKeepsDspTimes = 1;

  // Raw magic of a block.
  static constexpr char kMagic[4] = { 'N', 'Q', 'R', 'N' };
  // Only the blocks within the notes' first this many bytes are read: a recording is completed as
  // it stood when the last of them was written (the notes of a recording within the show file's
  // size limit can still reach this with many slots of small or empty images over hours).
  static constexpr int kMaxNotesBytes = 256 * 1024 * 1024;
  // A time that leaves no room behind it for the closing image.
  static constexpr std::int64_t kTimeLimit = INT64_MAX - LQuillonStream::kClosingImageDelayUs;

  LQuillonRecoveryNotes() = default;
  ~LQuillonRecoveryNotes() { Close(); }
  LQuillonRecoveryNotes(const LQuillonRecoveryNotes&) = delete;
  LQuillonRecoveryNotes& operator=(const LQuillonRecoveryNotes&) = delete;

  // What keeps the notes from being up to date: nothing, the notes file cannot be made, a block
  // cannot be written into it or synced, or the show file cannot be handed to the system or
  // synced (a block may name only records that are on the disk).
  enum class Failure { None, OpenNotes, WriteNotes, WriteShow, SyncShow };

  // Starts notes in a new file at path (empty: no notes are kept; Write still hands the records
  // to the system). After
  // the first block, Write adds one only once intervalTicks (system ticks of 10 ms) have passed
  // since the last one, unless a slot has begun that no block names. False when the file cannot
  // be made (Failure says why); Write then tries again.
  bool Open(const char* path, std::int32_t intervalTicks = 0);
  // Hands what the stream recorded to the system, with or without notes, and, when a block is
  // due, appends what changed since the last block. False when that failed, or there are no
  // notes (Failure says why); while it fails, the next attempt at a block is made once
  // intervalTicks have passed, and the first that succeeds clears Failure.
  bool Write(LQuillonStream& stream);
  // Appends a block that names a slot that has just begun and its DSP, unsynced. Any thread; takes
  // no lock but the notes' own.
  void NameSlot(int slot, int server);
  void Close();

  const XAString<char>& Path() const { return m_path; }
  Failure LastFailure() const { return m_failure; }
  // The system's error code of the failure (0 where the system gave none).
  std::uint32_t FailureCode() const { return m_failureCode; }
  // Whether a block has been written: a killed recording is completed from the notes up to the
  // end time that block says (ProtectedUntil, microseconds of show time).
  bool AnyBlock() const { return m_said.anyBlock; }
  std::int64_t ProtectedUntil() const { return m_said.endTime; }

  // Reads the notes at path; false when they hold no whole block.
  static bool Read(const char* path, State& state);

private:
  // What a slot's parts in the notes have said so far: its entry count and last entry (which
  // the stream may replace), its server and its ends-with-empty mark.
  struct WrittenSlot {
    std::int32_t count { 0 };
    Entry last;
    std::int32_t server { -1 };
    bool endsEmpty { false };
  };

  // What the blocks written so far say: the header of the last, per slot its parts, per server
  // the parameter part last written and the stream's ParamChanges when it was read.
  struct Said {
    bool anyBlock { false };
    std::int64_t startTime { 0 };
    std::int64_t endTime { 0 };
    std::int32_t dataEnd { 0 };
    WrittenSlot slots[LQuillonStream::kMaxSlots];
    XAString<char> params[LQuillonStream::kMaxServers];
    bool paramsRead { false };
    std::uint64_t paramChanges { 0 };
    bool keepDspTimes { false };
  };

  // The index of the first of the slot's entries that its next part is to hold; -1 when the
  // slot has nothing new. The stream's lock held.
  std::int32_t ChangedFrom(LQuillonStream& stream, int slot) const;
  bool OpenFile();
  // Appends a framed block behind the last whole one (cutting off what a failed one left). The
  // notes' lock held.
  bool AppendBlock(const XAString<char>& block);
  // The block of a payload: magic, length, payload and CRC; empty when memory ran out.
  static XAString<char> Frame(const XAString<char>& payload);
  bool Fail(Failure failure, std::uint32_t code);

  // The header values of the last block in the file, which a block naming a slot repeats.
  struct InFile {
    std::int64_t startTime { 0 };
    std::int64_t endTime { 0 };
    std::int32_t dataEnd { 0 };
    int flags { 0 };
  };

  XAString<char> m_path;
  // Guards the file handle's position, its byte counts and m_inFile: the delivering threads
  // append the blocks that name a slot. Never held for a sync.
  std::mutex m_fileLock;
  HANDLE m_file { INVALID_HANDLE_VALUE };
  InFile m_inFile;
  std::int32_t m_intervalTicks { 0 };
  // When the last block was written, or the last attempt failed (GetSysTicks).
  std::uint32_t m_lastBlockTick { 0 };
  Failure m_failure { Failure::None };
  std::uint32_t m_failureCode { 0 };
  // The bytes of the whole blocks written; a failed block may have left more behind them.
  std::int64_t m_wholeBytes { 0 };
  bool m_cutOff { false };
  Said m_said;
};
