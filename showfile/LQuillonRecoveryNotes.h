#pragma once
// LQuillonRecoveryNotes: notes kept beside a recording while it runs, from which a recording
// whose program was killed (a crash, a power cut) is completed at the next start
// (LQuillonStream::CompleteInterrupted). A show file holds its index, its channel parameters and
// its time range only once it is finalised; until then they live in the stream's memory. The
// notes hold them as they grow: per slot its DSP and the position and time of every image record,
// the parameter records of every DSP, the time range and the end of the data.
//
// Layout: blocks appended one after another, each the raw magic "NQRN", the payload's length
// (int32), the payload and its CRC-32 (int32, integers in the archives' order). Payload: start
// and end time (int64 each), the data end (int32); a count of slot parts, each slot, server
// (counts), ends-with-empty (bool), the index of its first entry in this part and the entry count
// (int32 each), then position (int32) and time (int64) per entry, the part replacing the slot's
// entries from that index on (a part of no entries from index 0 names the slot's DSP alone, and
// leaves its entries); a count of parameter parts, each a server (count) and its records: a
// count, then channel, sub-channel (counts) and the record (LChannelParams, compact), the part
// replacing the server's records; then the recording's flags (count: kKeepsDspTimes), which notes
// of older runs lack. A block holds only what changed since the one before (a turn that changed
// nothing writes none), so the notes grow with the images, not with the time. A block is applied
// only whole and sound: each slot's positions ascend below the data end, its times do not go back
// and leave room for the closing image behind them.
//
// Every block reads on its own: its times, data end and flags are the recording's, and each slot
// part names the slot's DSP. A block that does not read (damaged, or cut short by the kill) costs
// only itself: reading goes on at the next sound block, whose parts follow what the blocks before
// the damage kept (a part that continues a slot beyond the entries kept leaves those between
// unnamed), and the stretch of data the lost blocks may have named is kept in State::gaps.
//
// Every Write hands what the recording holds to the system and appends the block that names it,
// in one locked section of the stream's lock (LQuillonStream::Lock): a block names exactly the
// records the system has, and a killed program, whose data the system keeps, leaves behind the
// last block at most the records of the turn it interrupted, which the completion places by the
// recorder's own rules (LQuillonRecordReplay). A power cut may keep from the disk whatever was
// not synced, in any order: at most once per interval, outside the lock, the show file's data is
// synced and then the notes, so that it loses at most what came after the last sync (the
// completion reads a record only where it was written). The syncs are not free, and no delivery
// waits for them.
//
// A slot is named by a block of its own (no entries) before any of its records can reach the
// file: the delivery that begins it names it in the same locked section (LQuillonRecordFeed; a
// slot that a DSP's clock going back begins, right after that delivery), so that what a killed
// program left behind the last block never has a slot the notes do not name, and a record such
// a slot could have sent is never taken for another's.
//
// Written by the thread that drives the recording and by the delivering threads, all holding the
// stream's lock; the notes' own lock, taken after it, guards the file against the recording's
// thread opening or closing it. No sync is made under either. The stream knows nothing of its
// notes. Failures to write are not the recording's: the recording goes on, and Failure says why
// it is not protected meanwhile. The notes keep trying, once per interval: a block that failed
// is cut off again and what it held goes into the next, so that the notes read whole up to the
// last block written, however many failed.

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
    // the last sound block before the damage (0, before the data, where none is) to that of the
    // first sound block behind it, in the order of the notes. A record there that no sound block
    // names is not known to have been replaced: it is placed as the records behind the notes
    // are.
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
  // cannot be written into it or synced, or the show file cannot be handed to the system (no
  // block may name its records) or synced (a power cut may lose what the blocks name).
  enum class Failure { None, OpenNotes, WriteNotes, WriteShow, SyncShow };

  // Starts notes in a new file at path (empty: no notes are kept; Write still hands the records
  // to the system). Write syncs the show and the notes at the first block and then, while blocks
  // come, once intervalTicks (system ticks of 10 ms) have passed since the last sync. False when
  // the file cannot be made (Failure says why); Write then tries again.
  bool Open(const char* path, std::int32_t intervalTicks = 0);
  // Hands what the stream recorded to the system, with or without notes, and appends the block
  // that names what changed since the last block, unsynced, both under the stream's lock; then,
  // when due, syncs the show's data and the notes, outside it. False when any of it failed, or
  // there are no notes (Failure says why); while it fails, blocks and syncs are tried again once
  // intervalTicks have passed, and the first attempt that succeeds clears Failure. Called by the
  // thread that drives the recording, which alone closes the stream.
  bool Write(LQuillonStream& stream);
  // Appends a block that names a slot and its DSP, unsynced, before any of the slot's records can
  // reach the file. Called with the stream's lock held (any thread); takes the notes' own.
  void NameSlot(int slot, int server);
  void Close();

  const XAString<char>& Path() const { return m_path; }
  Failure LastFailure() const { return m_failure; }
  // The system's error code of the failure (0 where the system gave none).
  std::uint32_t FailureCode() const { return m_failureCode; }
  // Whether a block has been synced with the show's data: a recording killed or cut off by a
  // power cut is completed from the notes at least up to the end time the last such block says
  // (ProtectedUntil, microseconds of show time); a kill keeps the blocks written since, too.
  bool AnyBlock() const { return m_synced.anyBlock; }
  std::int64_t ProtectedUntil() const { return m_synced.endTime; }

  // Reads the notes at path, every sound block applied in order; false when they hold none.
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
  // Appends the block of what changed since the last one, when anything did; false with the
  // system's error when it cannot be written (the notes then say what they said before). The
  // stream's lock held.
  bool AppendChanges(LQuillonStream& stream);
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

  // What the last block synced with the show's data said.
  struct Synced {
    bool anyBlock { false };
    std::int64_t endTime { 0 };
  };

  XAString<char> m_path;
  // Guards the file handle, its position, its byte counts and m_inFile: the delivering threads
  // append the blocks that name a slot while the recording's thread may open or close the
  // notes. Taken after the stream's lock; never held for a sync.
  std::mutex m_fileLock;
  HANDLE m_file { INVALID_HANDLE_VALUE };
  InFile m_inFile;
  std::int32_t m_intervalTicks { 0 };
  // When the last sync was made, or the last attempt failed (GetSysTicks).
  std::uint32_t m_lastSyncTick { 0 };
  Failure m_failure { Failure::None };
  std::uint32_t m_failureCode { 0 };
  // The bytes of the whole blocks written; a failed block may have left more behind them.
  std::int64_t m_wholeBytes { 0 };
  bool m_cutOff { false };
  Said m_said;
  Synced m_synced;
  // A block was written since the last sync.
  bool m_unsynced { false };
};
