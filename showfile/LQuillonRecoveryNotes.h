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
// replacing the server's records; then the recording's flags (count: kKeepsDspTimes), the
// block's serial number and the serial of the last block that held parameter parts (int32 each;
// 0: none). Notes of older runs lack the flags, or the serials. A block that holds parameter parts
// holds one for every DSP that has parameters, so that the last such block says all of them. A
// block holds only what changed since the one before (a turn that changed nothing writes none),
// so the notes grow with the images, not with the time. A block is applied only whole and sound:
// each slot's positions ascend below the data end, its times do not go back and leave room for
// the closing image behind them.
//
// Every block reads on its own: its times, data end and flags are the recording's, and each slot
// part names the slot's DSP. The notes are kept twice, the same blocks in two files in different
// places (the journal's and one beside the show file, say): a copy that cannot be written does
// not stop the other, and the recording is protected while one of them is up to date. Reading
// takes each block, by its serial, from whichever copy holds it sound. A block that neither holds
// (damaged, or cut short by the kill) costs only itself: reading goes on at the next, whose parts
// follow what the blocks before the loss kept (a part that continues a slot beyond the entries
// kept leaves those between unnamed), and the stretch of data the lost blocks may have named is
// kept in State::gaps. Notes without serials (older runs) are one copy, read in their order.
//
// The notes are written ahead of the records: no byte of a record reaches the system before a
// block names it. The layer says when it is about to hand data over (LArchiveCrypt::SetHandOver:
// its buffer full, a piece of a large image, WriteOut); the feed (LQuillonRecordFeed) passes that
// on to Ahead, which, where the data goes beyond what the blocks cover, appends a block naming
// every entry the stream holds, in the same locked section of the stream's lock. The stream adds
// a record's entry before it writes the record, so a killed program leaves no record in the file
// that the notes do not name, and nothing is guessed; a record named whose bytes never reached
// the file is simply absent (the completion reads a record only where it was written). Every
// Write (a turn of the recording) appends the block of what changed and then hands the records to
// the system (LArchiveCrypt::WriteOut), both under the stream's lock. A power cut may keep from
// the disk whatever was not synced, in any order: at most once per interval, outside the lock,
// the notes are synced and then the show file's data, so that what the synced notes name is on
// the disk, or absent.
//
// Written by the thread that drives the recording and by the delivering threads, all holding the
// stream's lock; the notes' own lock, taken after it, guards the copies and what the blocks said
// against the recording's thread opening or closing them. No sync is made under either. The
// stream knows nothing of its notes. Failures to write are not the recording's: the recording
// goes on, and Failure says why it is not protected meanwhile. Only a copy's own failure holds
// blocks back from it, and only from it: a copy that failed is tried again once per interval, a
// block that failed is cut off again and what it held goes into the next, so that each copy reads
// whole up to the last block written to it, however many failed. The show's failing write or
// sync holds back no block: its records are named as ever, and its sync is tried again at the
// next that is due.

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
    // The last block that held parameters was lost in both copies: the parameters are those of
    // an earlier block, or missing.
    bool paramsLost { false };
    // The recording kept the DSPs' own times (LQuillonStream::SetKeepDspTimes).
    bool keepDspTimes { false };
    // Stretches of the data whose records a lost block may have named: from the data end of the
    // last block read before the loss (0, before the data, where none is) to that of the first
    // read behind it, in the order of the notes. A record there that no block read names is not
    // known to have been replaced: it is placed as the records behind the notes are.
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
  // Only the blocks within each copy's first this many bytes are read: a recording is completed
  // as it stood when the last of them was written (the notes of a recording within the show
  // file's size limit can still reach this with many slots of small or empty images over hours).
  static constexpr int kMaxNotesBytes = 256 * 1024 * 1024;
  // A time that leaves no room behind it for the closing image.
  static constexpr std::int64_t kTimeLimit = INT64_MAX - LQuillonStream::kClosingImageDelayUs;

  LQuillonRecoveryNotes() = default;
  ~LQuillonRecoveryNotes() { Close(); }
  LQuillonRecoveryNotes(const LQuillonRecoveryNotes&) = delete;
  LQuillonRecoveryNotes& operator=(const LQuillonRecoveryNotes&) = delete;

  // What keeps the notes from being up to date: nothing, neither copy can be made, a block can be
  // written into neither or synced in neither, or the show file cannot be handed to the system or
  // synced (a power cut may lose what the blocks name).
  enum class Failure { None, OpenNotes, WriteNotes, WriteShow, SyncShow };

  // Starts notes in two new files, the copies at path and twinPath (either empty: that copy is
  // not kept; both: no notes are kept, and Write still hands the records to the system). Write
  // syncs the notes and the show at the first block and then, while blocks come, once
  // intervalTicks (system ticks of 10 ms) have passed since the last sync. False when neither
  // copy can be made (Failure says why); Write then tries again, and tries a copy that could not
  // be made once per interval.
  bool Open(const char* path, const char* twinPath, std::int32_t intervalTicks = 0);
  // Appends the block that names what changed since the last block, unsynced, and hands what the
  // stream recorded to the system, with or without notes, both under the stream's lock; then,
  // when due, syncs the notes and the show's data, outside it. False when any of it failed, or
  // there are no notes (Failure says why, until the attempt that succeeds): a copy that failed is
  // tried again once intervalTicks have passed, a failed sync at the next one due, the show's
  // write at every turn. Called by the thread that drives the recording, which alone closes the
  // stream.
  bool Write(LQuillonStream& stream);
  // The layer is about to hand the stream's data up to handedEnd to the system: where that goes
  // beyond what the blocks cover and a record is not yet named, appends the block that names it,
  // unsynced, to each copy that is up to date. Called with the stream's lock held (any thread;
  // the feed passes the layer's call on); takes the notes' own.
  void Ahead(LQuillonStream& stream, std::int64_t handedEnd);
  void Close();

  // The copies' paths, as Open took them.
  const XAString<char>& Path() const { return m_copies[0].path; }
  const XAString<char>& TwinPath() const { return m_copies[1].path; }
  // Failure, its system's error code (0 where the system gave none) and, for the notes' own
  // failures, the copy that failed (the first that has a path). The recording's thread only.
  Failure LastFailure() const { return m_failure; }
  std::uint32_t FailureCode() const { return m_failureCode; }
  const XAString<char>& FailurePath() const { return m_failurePath; }
  // Whether a block has been synced with the show's data: a recording killed or cut off by a
  // power cut is completed from the notes at least up to the end time the last such block says
  // (ProtectedUntil, microseconds of show time); a kill keeps the blocks written since, too.
  bool AnyBlock() const { return m_synced.anyBlock; }
  std::int64_t ProtectedUntil() const { return m_synced.endTime; }

  // Reads the notes from their copies at path and twinPath (either empty or null: none there),
  // every sound block applied in the order of their serials; false when they hold none.
  static bool Read(const char* path, const char* twinPath, State& state);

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
  // the parameter part last written and the stream's ParamChanges when it was read, the serial
  // of the last block and of the last that held parameters.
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
    std::int32_t serial { 0 };
    std::int32_t paramsSerial { 0 };
  };

  // One copy of the notes.
  struct Copy {
    XAString<char> path;
    HANDLE file { INVALID_HANDLE_VALUE };
    // The bytes of the whole blocks written; a failed block may have left more behind them.
    std::int64_t wholeBytes { 0 };
    bool cutOff { false };
    // The last attempt to make or write it failed, when (GetSysTicks) and why: it is tried again
    // at a turn once the interval has passed.
    bool failing { false };
    Failure failure { Failure::None };
    std::uint32_t code { 0 };
    std::uint32_t failTick { 0 };
    // Blocks written, and how many of them the last sync covered.
    std::uint64_t blocks { 0 };
    std::uint64_t syncedBlocks { 0 };
  };
  static constexpr int kCopies = 2;

  // The index of the first of the slot's entries that its next part is to hold; -1 when the
  // slot has nothing new. The stream's lock held.
  std::int32_t ChangedFrom(LQuillonStream& stream, int slot) const;
  // Appends the block of what changed since the last one, when anything did, its data end
  // dataEnd, to every copy that is open and up to date (retry: and to those failing whose
  // interval has passed); false when no copy took it (the notes then say what they said before).
  // The stream's lock and the notes' held.
  bool AppendChanges(LQuillonStream& stream, std::int32_t dataEnd, std::uint32_t nowTick, bool retry);
  // Makes the copy's file; false with the system's error.
  static bool OpenCopy(Copy& copy);
  // Appends a framed block behind the copy's last whole one (cutting off what a failed one left);
  // false with the system's error.
  static bool AppendBlock(Copy& copy, const XAString<char>& block);
  static void CopyFailed(Copy& copy, Failure failure, std::uint32_t nowTick);
  // The block of a payload: magic, length, payload and CRC; empty when memory ran out.
  static XAString<char> Frame(const XAString<char>& payload);
  // Whether intervalTicks have passed from sinceTick to nowTick.
  bool Passed(std::uint32_t sinceTick, std::uint32_t nowTick) const;
  // Whether a copy is open and up to date. The notes' lock held.
  bool AnyUpToDate() const;
  // Sets what Failure says: that neither copy is up to date, else the show's own failure. The
  // notes' lock held.
  void SetFailure();

  // What the last block synced with the show's data said.
  struct Synced {
    bool anyBlock { false };
    std::int64_t endTime { 0 };
  };

  // Guards the copies, m_said, m_covered and the failure: the delivering threads append blocks
  // while the recording's thread may write, open or close the notes. Taken after the stream's
  // lock; never held for a sync.
  std::mutex m_fileLock;
  Copy m_copies[kCopies];
  std::int32_t m_intervalTicks { 0 };
  // When the last sync was made (GetSysTicks). The recording's thread only.
  std::uint32_t m_lastSyncTick { 0 };
  // Written by the recording's thread under the notes' lock.
  Failure m_failure { Failure::None };
  std::uint32_t m_failureCode { 0 };
  XAString<char> m_failurePath;
  // The show's own failure (WriteShow, SyncShow or None) and its code, until a write or sync of
  // the show succeeds. The recording's thread only.
  Failure m_showFailure { Failure::None };
  std::uint32_t m_showFailureCode { 0 };
  Said m_said;
  // Every entry whose record begins below this is named by the blocks written.
  std::int64_t m_covered { 0 };
  Synced m_synced;
};
