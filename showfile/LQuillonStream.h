#pragma once
// LQuillonStream: the show file (.nzq) and the one object through which it is created, recorded
// into, opened (whole, or from the first bytes of a file that is still arriving), read by time
// and closed. It also serves the embedded Ogg Vorbis sound to the decoder (as its data source)
// and runs the class-level rewrite passes that work on files by path: compression, streamable
// order, time range, sound extraction.
//
// File layout: an 8-byte plain prefix ("NZQ\0", version header, empty string, empty blob) padded
// with zeros to raw offset 64, then the enciphering layer (LArchiveCrypt). Inside the layer:
// header 1 (index position, start and end time), header 2 (version header, end of headers,
// index end, data start, data end, file end), the data records (audio chunks, raw, empty and
// compressed images) and the index (tagged entries ending with tag 0). Every position stored in
// the file is a byte offset in the deciphered stream.
//
// Threads: the player and the flows use a stream on the UI thread; while recording, the preview
// connections deliver from their own "PreviewCli" tasks through the LQuillonClientCallback
// overrides. m_lock (recursive) is taken by every public
// operation for its whole run; the helpers documented "lock held" take none of their own. The
// stream's error is the layer's CError (first error wins); it survives Close and is cleared
// when the next Create, Open or OpenPartial attaches the layer.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/LOggVorbisDataInterface.h"
#include "showfile/LChannelParamsTable.h"
#include "showfile/LDspImage.h"
#include "showfile/LDspImageCodec.h"
#include "showfile/LQuillonBitmap.h"
#include "showfile/LQuillonClientCallback.h"
#include "showfile/LQuillonIndex.h"
#include "showfile/LQuillonPlacer.h"
#include "showfile/LQuillonRecordProgressInterface.h"
#include "system/archive/BlockCipher.h"
#include "system/archive/LArchiveCrypt.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"
#include "system/fs/LKilledRecording.h"
#include "system/fs/LWorkFileLock.h"
#include "system/modules/CError.h"
#include "system/modules/LMutex.h"
#include "system/modules/LPlayClock.h"

class LQuillonStream : public LQuillonClientCallback, public LOggVorbisDataInterface {
public:
  static constexpr int kMaxServers = LQuillonPlacer::kMaxServers;
  static constexpr int kMaxSlots = 32;
  static constexpr int kMaxImageChannels = LQuillonPlacer::kMaxImageChannels;
  static constexpr int kMaxPictures = 4;
  static constexpr int kMaxUserData = 4;
  static constexpr int kPresenceCount = LChannelParamsTable::kChannels * LChannelParamsTable::kSubChannels;

  // Start and end time of a new file before its first image; the embedded sound plays from here.
  static constexpr std::int64_t kSeedTime = 3600000000LL;
  // Closing image appended behind the last image of a slot when a recording ends.
  static constexpr std::int64_t kClosingImageDelayUs = 100000;
  // How a recording places its images (LQuillonPlacer).
  static constexpr std::int64_t kJumpBackUs = LQuillonPlacer::kJumpBackUs;
  static constexpr std::int64_t kClockToleranceUs = LQuillonPlacer::kClockToleranceUs;
  // The most a recording from the DSPs may write into the deciphered stream, its closing images
  // and index included: the show file's 2 GiB limit.
  static constexpr std::int64_t kRecordLimitBytes = LArchiveCrypt::kMaxLength;
  // Sound bytes per audio-chunk record.
  static constexpr int kAudioChunkBytes = 8192;
  // Extra bytes asked of a partial buffer beyond what is known to be needed.
  static constexpr int kPartialSlack = 256;
  // Slack of a chunk's end in a partial buffer (the layer's block and record overhead).
  static constexpr int kChunkEndSlack = 64;
  // Copy buffer of the streamable pass and of the sound extraction.
  static constexpr int kCopyBufferBytes = 262144;
  // Ticks between two console lines of a recording.
  static constexpr std::int32_t kConsoleTicks = 33;

  // Prefix and header values.
  static constexpr int kFileVersion = 2;
  static constexpr int kFileOldestReader = 0;
  static constexpr int kHeader2Version = 1;

  // Tags of the data records.
  enum class RecordTag : int { Audio = 1, RawImage = 2, EmptyImage = 3, CompressedImage = 6 };
  // Tags of the index.
  enum class IndexTag : int {
    End = 0,
    AudioList = 1,
    ImageListLongClosed = 2,
    ImageListLongOpen = 3,
    ChannelParams = 4,
    CodecTables = 5,
    ImageListShortClosed = 6,
    ImageListShortOpen = 7,
    Bitmap = 8,
    Reserved = 9,
    UserData = 32,
  };

  LQuillonStream();
  // Closes without abort: a stream still recording is finalised (and compressed).
  ~LQuillonStream() override;
  LQuillonStream(const LQuillonStream&) = delete;
  LQuillonStream& operator=(const LQuillonStream&) = delete;

  // --- lifecycle (LQuillonStream.cpp) ---
  bool Create(const char* path);
  bool Open(const char* path);
  // buffer holds the first length bytes of a show file (negative: the whole string). A false
  // result with *needed > 0 and no error asks for at least *needed bytes.
  bool OpenPartial(const XAString<char>& buffer, int length, std::int32_t* needed, bool clampEnd);
  // Finalises a recording (unless abort), closes and resets; after a recording that set the
  // writing flag runs the default compression pass (CompressRecording), which works on the file
  // by its path: not where the path no longer names the file the stream created and wrote
  // (GetFileReplaced). The compressed show it puts in place stays locked (TakeRewrittenLock).
  // True when no error is held.
  bool Close(bool abort);
  CError GetError();
  std::int32_t GetImageCount();

  // The slot's image at the time into image. Allocates nothing: a raw record is read straight into
  // the image's words (deciphered and turned in place), a compressed one decoded from the
  // layer's buffer.
  bool ReadImage(std::int32_t slot, std::int64_t time, LDspImage& image);
  // Lock held. Reads the image record at the entry; true unless the stream holds an error.
  bool ReadImageAtEntry(const LQuillonIndexEntry* entry, LDspImage& image);

  // --- one frame of the player (LQuillonStreamTick.cpp) ---
  // Reads the images of slots 0 .. count - 1 at the time; afterwards TickImage(slot) is the
  // slot's image, or null where ReadImage would have failed. A slot whose record at the time is
  // the one it holds from the last call keeps its image; the others are read side by side by
  // lanes, each with its own reader of the file (the calling thread is one of them, the others
  // run on the shared task pool). The images are those ReadImage gives one slot after another,
  // and so is the error: false when the stream holds one, and then the slots from the first
  // that failed on have no image. The images stay the stream's, until the next call or Close.
  bool ReadTickImages(std::int64_t time, std::int32_t count);
  const LDspImage* TickImage(std::int32_t slot) const;
  // How many lanes ReadTickImages uses at most: 1 reads on the calling thread alone, 0 (the
  // default) one per worker of the shared pool and the calling thread. Any thread; takes effect
  // at the next call.
  static void SetTickLanes(std::int32_t lanes);

  void SetTimeRange(std::int64_t start, std::int64_t end);
  // number -1: the first place without a picture. False for a number of 4 or more.
  bool SetBitmap(const LQuillonBitmap& picture, int number);
  bool SetUserData(int number, const XAString<char>& text);

  // Lock held (of both streams where two are involved).
  bool RelocateIndex(std::int32_t delta, std::int32_t low, std::int32_t high);
  bool WriteIndex(LQuillonStream& target);
  void RewriteHeaders(LQuillonStream& target);
  void UpdatePlayableRange(bool clampEnd);
  bool WriteFileHeader(LArchiveBase& raw, const char* path);
  bool ReadFileHeader(LArchiveBase& raw, const char* path, std::int32_t* needed, bool clampEnd);

  // --- recording (LQuillonStreamRecord.cpp) ---
  // The preview client's deliveries, on its "PreviewCli" tasks; each takes the lock for its whole
  // run, so the images of several DSPs are written one after another. The results of the
  // recording operations are dropped: the client ignores them. OnDisconnected is left as the
  // base has it: a DSP that goes away just stops delivering.
  // Forgets the sequence numbers of the server: a (re)connected DSP numbers its images afresh.
  void OnConnected(std::int32_t server) override;
  void OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params) override;
  // The image is only read; none records an empty image for the channel.
  void OnImage(std::int32_t server, std::int32_t imageChannel, const AMem<LDspImage>& image, std::int32_t sequenceA,
               std::int32_t sequenceB) override;

  void SetRecordProgress(LQuillonRecordProgressInterface* progress, std::int32_t intervalTicks);
  // The size limit of recordings (kRecordLimitBytes unless lowered, as tests do); a stream takes
  // the value when it is created. Any thread.
  static void SetRecordLimit(std::int64_t bytes);
  static std::int64_t RecordLimit();
  // Each takes the lock. Images that arrived but could not be recorded (no free slot, no valid
  // time); whether the recording stopped at its size limit (nothing is recorded after that, and
  // what was recorded still fits with its closing images and index).
  std::int32_t GetRefusedImages();
  bool GetLimitReached();
  // The Win32 error for which the recording's file could not take more (ERROR_DISK_FULL when the
  // disk is full, ERROR_FILE_TOO_LARGE past the process's file size limit); 0 while it can.
  // The room for the closing images and the index is set aside in the file ahead of the records,
  // so the recording then stops as at its size limit: what was recorded is completed by Close.
  std::uint32_t GetWriteFailure();
  // Whether the recording takes no more images: its size limit, a write failure as above, or any
  // other error of its file (which Close then reports).
  bool GetRecordingStopped();
  // The images of every DSP keep the times the DSP gives them, also where its clock is far from
  // the recording's or jumps back (the film sequencer plays each pass from time 0 again, and
  // its passes are to play together). Off after Create.
  void SetKeepDspTimes(bool keep);
  bool KeepDspTimes() const { return m_placer.KeepDspTimes(); }
  // The error of the compression pass that the last Close ran after a recording (none when it
  // ran through or did not run). The pass replaces the file only with a complete result, so the
  // recording is then there as finalised, uncompressed; Close does not fail for it.
  CError GetCompressFailure();
  // Whether the last Close found that its path no longer named the file the stream had created
  // (another file put under its name, or none): the file it wrote was finalised through the
  // stream's own handle, and its compression pass did not run. Kept until the next Close.
  bool GetFileReplaced();
  // The lock on the compressed show the last Close put under its path, for whoever goes on
  // with the file (LDestination::FollowRewritten): moved into into; none is held where the pass
  // did not put one there. Let go by the next Close otherwise.
  void TakeRewrittenLock(LWorkFileLock& into);
  // The compression pass Close runs after a recording, on the show at path, reporting to
  // progress. The compressed show is locked (into rewritten; let go on return where that is
  // null) before it replaces the show under its name: the lock goes along with the file, so that
  // no other run has it in between, and none is held where it did not replace it.
  static CError CompressRecording(LQuillonCompressProgressInterface* progress, const char* path,
                                  LWorkFileLock* rewritten = nullptr);
  // Called, where set, the moment CompressRecording has put its compressed show under the path,
  // with the path: where another opener would come in, the place a test lets one in. Null: none.
  using RewrittenHook = void (*)(void* context, const char* path);
  static void SetRewrittenHook(RewrittenHook hook, void* context);
  // The recording operations below are called with the lock held (the public entry points of a
  // recording take it; tests and the rewrite passes take it through Lock()).
  bool SetChannelParams(int srv, int ch, int subCh, const LChannelParams& params);
  // The image's own time words give its time, moved onto the recording's clock when srv's clock
  // is far from it; no image records an empty image at the time of srv's record clock (its last
  // image's end, running on since): LQuillonPlacer decides.
  bool RecordImage(int srv, int imageChannel, const LDspImage* image, int sequenceA, int sequenceB);
  // compressed: the image's record bits made beforehand with this stream's tables (by the
  // compression pass), written as they are instead of compressing the image here.
  bool RecordImageAt(int srv, int imageChannel, std::int64_t time, const LDspImage* image, int sequenceA, int sequenceB,
                     const XAString<char>* compressed = nullptr);
  int GetStreamSlot(int srv, int imageChannel);
  int FindStreamSlot(int srv, int imageChannel) const;
  // Forgets the sequence numbers of every image channel of srv (a reconnected DSP).
  void ResetLostCounters(int srv);
  bool AddImageEntry(int slot, std::int64_t time, bool empty);
  void ReportRecordProgress(std::int64_t time);
  // The progress call that tells the size limit was reached, made once without waiting for the
  // interval.
  void LimitReachedProgress();
  bool Finalize();

  // --- interrupted recordings (LQuillonStreamRecover.cpp) ---
  // What CompleteInterrupted made of a file, beyond its error: completed (from the notes, or
  // from its images alone where no notes name one that reads); completed in part (records could
  // not be placed beyond doubt, or written data follows where they stop reading); no image in it
  // reads; it cannot be completed and is best kept as it is (it does not read as a recording); or
  // it failed in a way that may pass (memory, reading or writing a file: a full disk, a lost
  // right).
  enum class RecoveryResult { Completed, CompletedFromImages, Partly, NoImage, KeptAsItIs, MayPass };
  // Completes the show file at path that a recording left when its program was killed, as Stop
  // would have: its records are placed by the recorder's own decisions (LQuillonRecordReplay),
  // as the notes (LQuillonRecoveryNotes, read from their copies at notesPath and twinNotesPath,
  // either empty) name them, and the rest where they can be placed beyond doubt; the records
  // placed get their closing images, the channel parameters and the index, the compress pass runs
  // and the time range is set to the images. The file is first cut behind the last record placed
  // (the room set aside ahead of the records goes). A file that is whole already is left as it
  // is. Completed, the error is none or information: what the show does not hold as Stop would
  // have (times that may be early, parameters the notes lost, no notes). Partly (a record that
  // reads could not be placed), the file at path is left as it is, never cut: the show of what was
  // placed is made at partlyInto from the file's records up to the last placed (nothing behind
  // them is copied), the error saying what it leaves out of what was recorded; without
  // partlyInto it is not made. Before the cut, nothing changes the file completed.
  static CError CompleteInterrupted(const char* path, const char* notesPath, const char* twinNotesPath,
                                    RecoveryResult* result = nullptr, const char* partlyInto = nullptr);
  // The completer of the start-up clean-up (LWorkFileJournal::CleanJournal) for the work file of a
  // recording whose program was killed, with one placing of its records: Completed when it is a
  // whole show now (the reason then says what it does not hold as Stop would have), Partly when
  // records could not be placed (the show of what could is made in a work file beside it, which
  // the outcome names, the file itself staying as it was left), Nothing when it holds no record
  // that reads, AsItIs with the reason when it cannot be completed (it is then kept as it is),
  // Later with the reason when completing failed in a way that may pass (the disk full, say).
  // Asked onlyIfAgrees, Disagrees with the reason, nothing done, where the records the notes name
  // are not where they name them (or no notes tell).
  static LKilledRecording::Completion CompleteKilledRecording(const char* path, const char* notesPath,
                                                              const char* twinNotesPath,
                                                              LKilledRecording::CompletionResult& outcome);
  // Whether the file at path holds a record behind its headers that reads and was written (a
  // recording killed before its first image, or before it first handed its records to the
  // system, holds none: only zeros set aside).
  static bool HasRecords(const char* path);

  // --- embedded sound (LQuillonStreamAudio.cpp) ---
  bool WriteAudio(std::int32_t offset, const void* data, std::int32_t length);
  bool WriteAudioBuffer(std::int32_t offset, const XAString<char>& bytes);
  bool ImportAudioFile(const char* path);
  bool ReadAudioChunk(const LQuillonIndexEntry* entry, std::int32_t& offset, XAString<char>& bytes);
  std::int32_t AudioChunkEnd(const LQuillonIndexEntry* entry) const;
  std::int32_t UpdatePlayableAudio();
  // Copies sound bytes from offset; returns the count, -1 when none could be read at all.
  std::int32_t ReadAudio(std::int32_t offset, void* destination, std::int32_t minimum, std::int32_t maximum);

  // The Ogg Vorbis data source over the embedded sound; each takes the lock. A read that finds
  // nothing readable (no chunk for the offset, a failed read) returns 0 with errno set, which
  // the decoder takes as a read error; a plain 0 is the end or a chunk not yet arrived.
  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override;
  int Seek(std::int64_t offset, int whence) override;
  int Close() override;
  std::int64_t Tell() override;

  // Writes the embedded sound unchanged into a file.
  CError ExtractAudio(const char* path);
  static CError ExtractAudioFile(const char* showPath, const char* path);

  // --- time range (LQuillonStreamTimes.cpp) ---
  bool GetImageTimeRange(std::int64_t* first, std::int64_t* last);
  bool GetAudioTimeRange(std::int64_t* soundStart, std::int64_t* soundEnd, std::int64_t* firstAudible,
                         std::int64_t* lastAudible, std::int32_t threshold);
  static bool WriteFileTimes(const char* path, std::int64_t start, std::int64_t end);
  static bool AdjustFileTimes(const char* path);

  // --- rewrite passes (LQuillonStreamStreamable.cpp, LQuillonStreamCompress.cpp) ---
  static CError MakeStreamable(LQuillonCompressProgressInterface* progress, float base, float span, const char* path,
                               const char* newPath);
  static CError Compress(LQuillonCompressProgressInterface* progress, const char* sourcePath,
                         const char* destinationPath, bool compress, std::int32_t quality, bool removeDuplicates,
                         bool reduceFrameRate, float frameRateLimit, bool replaceSound, const char* soundPath,
                         bool deleteBitmaps, const LQuillonBitmap* bitmaps, std::int32_t bitmapCount,
                         bool deleteUserData, const XAString<char>* userData, const std::uint8_t* userDataDeleteMarks,
                         std::int32_t userDataCount);
  static CError CompressDefault(LQuillonCompressProgressInterface* progress, const char* sourcePath,
                                const char* destinationPath, std::int32_t quality, bool removeDuplicates,
                                bool reduceFrameRate, float frameRateLimit);
  // How many images the compression pass reads and codes at once, each on a worker of the
  // shared task pool (LSysTaskPool::Shared) with its own reader of the source; 1 does all on the
  // calling thread, 0 (the default) one per worker of the pool. The file written is the same
  // byte for byte whatever the number. Any thread; takes effect at the next pass.
  static void SetPassLanes(std::int32_t lanes);

  // The stream's recursive lock, for callers that chain several lock-held operations.
  LMutex& Lock() { return m_lock; }

  // Fields read directly by the player and the flows (between calls, on their thread).
  bool IsOpen() const { return m_open; }
  const XAString<char>& Path() const { return m_path; }
  bool IsWriting() const { return m_writing; }
  void SetWriting(bool writing) { m_writing = writing; }
  std::int64_t StartTime() const { return m_startTime; }
  std::int64_t EndTime() const { return m_endTime; }
  bool IsPartial() const { return m_partial; }
  std::int32_t AvailableLength() const { return m_availableLength; }
  std::int64_t PlayableLimit() const { return m_playableLimit; }
  float PlayableFraction() const { return m_playableFraction; }
  std::int32_t SlotsUsed() const { return m_slotsUsed; }
  std::int32_t SlotServer(int slot) const { return slot >= 0 && slot < kMaxSlots ? m_slotServer[slot] : -1; }
  bool SlotEndsWithEmpty(int slot) const { return slot >= 0 && slot < kMaxSlots && m_slotEndsEmpty[slot]; }
  LQuillonIndex& SlotList(int slot) { return m_slotLists[slot]; }
  std::int32_t LostImages() const { return m_lostImages; }
  std::int32_t RefusedImages() const { return m_refusedImages; }
  std::int64_t SizeLimit() const { return m_recordLimit; }
  std::int32_t AudioLength() const { return m_audioLength; }
  std::int32_t PlayableAudioLength() const { return m_playableAudioLength; }
  std::int32_t AudioCursor() const { return m_audioCursor; }
  const LQuillonIndex& AudioList() const { return m_audioList; }
  const LQuillonBitmap& Picture(int number) const
  {
    return number >= 0 && number < kMaxPictures ? m_pictures[number] : m_emptyPicture;
  }
  std::int32_t PictureCount() const { return m_pictureCount; }
  const XAString<char>& UserData(int number) const
  {
    return number >= 0 && number < kMaxUserData ? m_userData[number] : m_emptyText;
  }
  const AMem<LChannelParamsTable>& ParamsTable(int srv) const { return m_paramTables[srv]; }
  const AMem<bool>& PresenceTable(int srv) const { return m_presenceTables[srv]; }
  // Moves with every SetChannelParams call: tables that may have changed since a reading of it
  // are those of a later reading.
  std::uint64_t ParamChanges() const { return m_paramChanges; }
  LDspImageCodec& Codec() { return m_codec; }
  LArchiveCrypt& Layer() { return m_layer; }
  // The file under the layer (closed while the stream is).
  const LArchiveFile& File() const { return m_file; }
  std::int32_t IndexPosition() const { return m_indexPosition; }
  std::int32_t IndexEnd() const { return m_indexEnd; }
  std::int32_t EndOfHeaders() const { return m_endOfHeaders; }
  std::int32_t DataStart() const { return m_dataStart; }
  std::int32_t DataEnd() const { return m_dataEnd; }
  std::int32_t FileEnd() const { return m_fileEnd; }
  std::int32_t Header1Position() const { return m_header1Position; }

private:
  // The file's plain prefix starts with this; a file without it is refused with kTextInvalidFile.
  static constexpr char kFileMagic[4] = { 'N', 'Z', 'Q', '\0' };
  static constexpr const char* kTextInvalidFile = "Invalid Nzq file!";
  // The layer (LArchiveCrypt) enciphers whole cipher blocks; its last block is padded.
  static constexpr std::int32_t kLayerBlockBytes = kBlockCipherBlockBytes;

  // The working state of one compression run (LQuillonStreamCompress.cpp).
  struct CompressRun;
  // The completion of a killed recording (LQuillonStreamRecover.cpp).
  struct Recovery;
  // A second reader of the file for a lane of ReadTickImages; the raw archives are declared
  // first, so that they outlive the layer, which closes them.
  struct TickLane {
    LArchiveFile file;
    LArchiveXString<XAString<char>> memory;
    LArchiveCrypt layer;
  };
  // The state of one ReadTickImages call (LQuillonStreamTick.cpp).
  struct TickRun;

  // Reads the image record at position (within the layer) into image; true unless the layer
  // holds an error. Touches only layer and image, and reads codec.
  static bool ReadImageRecord(LArchiveCrypt& layer, const LDspImageCodec& codec, std::int32_t position,
                              LDspImage& image);
  // Where the record at position ends, when it reads as an image record (its image into image)
  // that ends at limit at the latest; -1 otherwise. For the file a killed recording left.
  static std::int32_t VerifiedRecordEnd(LArchiveCrypt& layer, const LDspImageCodec& codec, std::int32_t position,
                                        std::int32_t limit, LDspImage& image);
  // Lock held. Makes the readers of lanes 1 .. lanes - 1 where they are missing; false when one
  // cannot be made or does not read this file as the stream does (the tick is then read on the
  // calling thread).
  bool OpenTickLanes(int lanes);

  // Lock held. Resets every field to its closed value; the error stays.
  void ResetFields();
  // Lock held. Opens the file at path that a killed recording left, for reading or for update:
  // its layer as long as the file holds, the header positions found as the recording wrote them
  // (LQuillonStreamRecover.cpp).
  bool OpenUnfinished(const char* path, bool update);
  // Lock held. The parts of ReadFileHeader.
  bool ReadIndex();
  void WriteHeader1(LArchiveBase& archive, std::int32_t indexPosition) const;
  void WriteHeader2(LArchiveBase& archive, const LQuillonStream& positions) const;
  int UserDataOldestReader() const;
  // Lock held. Allocates the parameter and presence tables of srv; false when memory runs out.
  bool EnsureParamTables(int srv, bool presenceAll);
  // Lock held. Writes the records of an empty image into a known slot (closing images).
  bool RecordEmptyInSlot(int slot, std::int64_t time, int srv, int imageChannel);
  // Lock held. Whether a record of recordBytes and its index entry still fit below the size
  // limit together with everything the finalisation adds (closing images, index) and
  // paramBytes more of parameter records in the index, with that room set aside in the file.
  // False marks the limit reached, or the write failure when the room cannot be had.
  bool RoomForRecord(std::int64_t recordBytes, std::int64_t paramBytes);
  // Lock held. Sets room aside in the file for the layer's bytes up to plainEnd (a step more
  // where it can be had); false with m_writeFailure when it cannot be had.
  bool ReserveRoom(std::int64_t plainEnd);
  // Lock held. Gives back the room not used (the file ends with the layer's last block at
  // rawEnd) and closes m_roomFile.
  void ReleaseRoom(std::int64_t rawEnd);
  bool Stopped() const { return m_limitReached || m_writeFailure != 0 || m_layer.IsError(); }
  // Lock held. The bytes the records of srv's parameter table take in the index.
  std::int64_t ParamTableIndexBytes(int srv) const;
  void ConsoleLine(bool emptyImage, std::int64_t time, int wordCount, int srv, int imageChannel, int slot);

  // Recursive; guards every field below.
  LMutex m_lock;
  bool m_open { false };
  // Set by Create: the layer writes a file this stream made, so Close finalises it.
  bool m_created { false };
  XAString<char> m_path;
  bool m_writing { false };
  std::int32_t m_imageCount { 0 };
  std::int64_t m_seedTime { kSeedTime };
  std::int64_t m_startTime { 0 };
  std::int64_t m_endTime { 0 };
  // Decides the slots and times of the images recorded.
  LQuillonPlacer m_placer;
  bool m_timeRangeFixed { false };
  std::uint32_t m_lastConsoleTick { 0 };

  LArchiveFile m_file;
  LArchiveXString<XAString<char>> m_memory;
  LArchiveCrypt m_layer;
  // The bytes read by OpenPartial (shared, not copied), for the readers of the lanes.
  XAString<char> m_memoryText;
  int m_memoryLength { 0 };

  // ReadTickImages: each slot's image and the position of the record it holds (-1: none); the
  // images stay allocated from one show to the next, the lanes' readers (with their files) go
  // with Close. m_tickLanesFailed: they could not be made for this file; not tried again.
  AMem<LDspImage> m_tickImages[kMaxSlots];
  std::int32_t m_tickRecords[kMaxSlots] {};
  std::vector<std::unique_ptr<TickLane>> m_tickLanes;
  bool m_tickLanesFailed { false };

  std::int32_t m_header1Position { 0 };
  std::int32_t m_header2Position { 0 };
  std::int32_t m_endOfHeaders { 0 };
  std::int32_t m_indexPosition { 0 };
  std::int32_t m_indexEnd { 0 };
  std::int32_t m_dataStart { 0 };
  std::int32_t m_dataEnd { 0 };
  std::int32_t m_fileEnd { 0 };
  int m_storedVersion { 0 };

  bool m_partial { false };
  std::int32_t m_availableLength { 0 };
  std::int64_t m_playableLimit { 0 };
  float m_playableFraction { 0.0f };

  AMem<LChannelParamsTable> m_paramTables[kMaxServers];
  // kPresenceCount marks per server, index Ch * 16 + SubCh.
  AMem<bool> m_presenceTables[kMaxServers];
  LDspImageCodec m_codec;

  LQuillonIndex m_slotLists[kMaxSlots];
  bool m_slotEndsEmpty[kMaxSlots] {};
  std::int32_t m_slotServer[kMaxSlots] {};
  std::int32_t m_slotsUsed { 0 };
  std::int32_t m_lostImages { 0 };
  std::int32_t m_refusedImages { 0 };
  // Size limit of a recording from the DSPs (RecordLimit when created) and whether it was hit.
  std::int64_t m_recordLimit { kRecordLimitBytes };
  bool m_limitReached { false };
  bool m_limitReachedReported { false };
  // Room set aside for a recording from the DSPs: a second handle of the file (the layer's may
  // be busy with a write on a worker), through which the file is made longer ahead of the
  // records, and the raw end it has been made to reach. The Win32 error when it could not grow.
  HANDLE m_roomFile { INVALID_HANDLE_VALUE };
  std::int64_t m_roomEnd { 0 };
  std::uint32_t m_writeFailure { 0 };
  // Kept from the last Close until the next.
  CError m_compressFailure;
  bool m_fileReplaced { false };
  // Held on the show the last Close's compression pass put in place, until taken.
  LWorkFileLock m_rewrittenLock;
  // The file Create made, as the system identifies it; unknown for any other stream.
  LWorkFileLock::Identity m_createdId;
  // The parameter records' share of the index, kept up to date as records arrive.
  std::int64_t m_paramIndexBytes { 0 };
  std::uint64_t m_paramChanges { 0 };
  std::int32_t m_lastSequence[kMaxServers][kMaxImageChannels] {};

  // Not owned.
  LQuillonRecordProgressInterface* m_recordProgress { nullptr };
  std::int32_t m_recordProgressInterval { 0 };
  std::uint32_t m_lastProgressTick { 0 };
  // Whether m_lastProgressTick is a report's: any tick, 0 too, may be one.
  bool m_progressReported { false };

  LQuillonIndex m_audioList;
  std::int32_t m_audioLength { 0 };
  std::int32_t m_playableAudioLength { 0 };
  std::int32_t m_audioCursor { 0 };
  std::int32_t m_cachedChunkOffset { 0 };
  XAString<char> m_cachedChunk;

  LQuillonBitmap m_emptyPicture;
  LQuillonBitmap m_pictures[kMaxPictures];
  std::int32_t m_pictureCount { 0 };
  XAString<char> m_userData[kMaxUserData];
  XAString<char> m_emptyText;
};
