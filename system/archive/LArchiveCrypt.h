#pragma once
// LArchiveCrypt: an archive that stores everything written to it enciphered inside another
// archive, the raw archive, and deciphers on reading. Show files are its users: their stream
// writes a plain 64-byte prefix into the raw archive, then attaches this layer.
//
// Raw layout: bytes 0..63 the outer prefix (zero-filled when a new layer starts over a shorter
// raw archive), 64..95 the header (four enciphered blocks: zero, length, format version, oldest
// compatible version, reserved, CRC-32), from 96 the data in 8-byte blocks; plaintext byte p
// lies in the block at raw offset 96 + p − (p mod 8). The last block is padded with zeros.
//
// A block at layer offset q (raw offset − 64) is whitened by adding the per-file value F and q
// to it as a big-endian 64-bit number, then enciphered with the 64-bit block cipher under a key
// fixed in the program. The first header block holds zero and thus enciphers F itself, which
// is how a reader finds F. F is the UTC time as a FILETIME when the layer was started.
//
// The layer reads or writes, as the raw archive does: a raw archive with a read buffer is read,
// one without is written (appended to, or overwritten in place from the start; partial blocks
// keep the bytes around what is overwritten). The header is rewritten by Close. Positions and
// lengths stay below 2 GiB − 104 bytes, so raw offsets fit the archives' 32-bit positions.
//
// Long runs of whole blocks (a large read, or a large write that covers whole blocks) are
// enciphered or deciphered in parts side by side on the shared task pool; each block depends only
// on its own bytes and its offset, so the bytes are those of one thread.
//
// A large write hands its enciphered blocks to a worker of the shared pool for the raw write and
// returns: the caller enciphers the next piece while the previous one is written (two bulk
// buffers take turns). Everything else that touches the raw archive waits for that write first;
// a failure of it shows in the layer's error from then on (at the latest after Close). The raw
// archive must not be used by anyone else while the layer is attached.
//
// The raw archive is not owned (never deleted) but is closed by Close. No lock: the owner (the
// show-file stream) serialises all use.
//
// Writing, an owner may be told before data is handed to the raw archive (SetHandOver): a
// recording names its records in notes of its own before any of their bytes can reach the
// system.

#include <cstdint>
#include <memory>

#include "system/archive/BlockCipher.h"
#include "system/archive/LArchiveBase.h"
#include "system/defines/amem/AMem.h"

class LArchiveCrypt : public LArchiveBase {
public:
  // Raw offsets of the layer.
  static constexpr int kPrefixBytes = 64;
  static constexpr int kHeaderBytes = 32;
  static constexpr int kDataOffset = kPrefixBytes + kHeaderBytes; // 96
  // Largest plaintext length: its last block must end within the 32-bit raw positions.
  static constexpr std::int64_t kMaxLength = (0x7FFFFFFF - kDataOffset) & ~std::int64_t(7);

  LArchiveCrypt();
  ~LArchiveCrypt() override;

  // Starts reading or writing over raw, according to the buffer the raw archive has. Writing
  // keeps a valid existing layer (append: continue at its end; else overwrite from its start)
  // and starts a new one over anything else. False, with the error recorded and raw closed,
  // when the raw archive is unusable or (reading) its header is refused. wholeRaw: the layer is
  // as long as the whole blocks the raw archive holds, whatever its header says (the header of a
  // layer whose writer was killed still has the length it started with).
  bool Attach(LArchiveBase* raw, bool append, bool wholeRaw = false);

  int UnbufferedReadRaw(void* destination, int min, int max) override;
  int UnbufferedSkipRaw(int min, int max) override;
  int UnbufferedWriteRaw(const void* source, int length) override;
  // Hands everything written so far, a last partial block included, to the raw archive, and the
  // raw archive's buffer to the system: a reader of the file, or the next start after the writer
  // was killed, finds it there (a sync it is not). Writing goes on where it was. False when an
  // error is held.
  bool WriteOut();
  // Finishes writing (last block, header), closes the raw archive and detaches.
  bool Close(bool force) override;
  // The plaintext length (after taking in pending output when writing).
  int GetSize() override;
  bool IsSeekable() override { return true; }
  int SeekRel(int delta) override;

  // The per-file value of the attached layer (0 when detached).
  std::uint64_t FileValue() const { return m_fileValue; }

  // Called, on the thread that writes, before the layer hands the data up to end (a plaintext
  // position) to the raw archive: a full block buffer, a piece of a large write, or WriteOut and
  // what completes the last block. Not for the header. Kept across Attach and Close; null
  // clears it.
  using HandOverCall = void (*)(void* context, std::int64_t end);
  void SetHandOver(HandOverCall call, void* context)
  {
    m_handOver = call;
    m_handOverContext = context;
  }

private:
  enum class Mode { Detached, Reading, Writing };

  void MergeRaw();
  // Raw access at absolute offsets; see the layout above.
  bool RawGoTo(std::int64_t offset);
  int RawReadAt(std::int64_t offset, char* destination, int count);
  int RawWriteAt(std::int64_t offset, const char* source, int count);

  // Whitening and the cipher over count bytes (whole blocks) that stand at layer offset q.
  void Encipher(char* data, int count, std::int64_t layerOffset) const;
  void Decipher(char* data, int count, std::int64_t layerOffset) const;
  // The same over a long run: from is copied into data first (unless they are the same), and
  // a run long enough is cut into parts that workers of the shared pool and the calling thread
  // take one by one.
  struct PartRun;
  void CipherRun(char* data, const char* from, int count, std::int64_t layerOffset, bool encipher) const;

  // The raw write of a bulk piece, running on a worker while the caller goes on.
  struct PendingWrite;
  // Starts writing count bytes of data (which stay untouched until the write is finished) at
  // the raw offset; written at once where no worker can take it.
  void StartRawWrite(std::int64_t offset, const char* data, int count);
  // Waits for the started write, if any, and takes in its outcome. False on an error.
  bool FinishRawWrite();

  bool ReadHeader();
  bool WriteHeader();

  // The write path behind UnbufferedWriteRaw; also writes the zeros of a gap.
  int WriteBytes(const char* source, int count);
  // A large write from the position on: the bytes up to the next block boundary go into the
  // block buffer, whose blocks then lead the first piece; whole blocks are enciphered in m_bulk
  // and written straight to the raw archive. Returns the bytes taken; 0 when m_bulk cannot be had.
  int WriteBulk(const char* source, int count);
  bool FillGapToPosition();
  void LoadPartialBlock();
  // Tells the owner (SetHandOver) that the data up to end goes to the raw archive now.
  void HandingOver(std::int64_t end)
  {
    if (m_handOver)
      m_handOver(m_handOverContext, end);
  }
  void WriteOutBlockBuffer();
  void CompleteBlockBuffer();
  void LoadReadBlocks();

  LArchiveBase* m_raw { nullptr }; // not owned; closed by Close
  std::uint16_t m_encryptKey[kBlockCipherSubkeys] {};
  std::uint16_t m_decryptKey[kBlockCipherSubkeys] {};
  std::uint64_t m_fileValue { 0 };
  std::int64_t m_rawSize { 0 };     // raised as data is written beyond it
  std::int64_t m_rawPosition { 0 }; // where the raw archive stands
  std::int64_t m_length { 0 };      // plaintext length
  std::int64_t m_position { 0 };    // next plaintext byte this layer delivers or accepts
  Mode m_mode { Mode::Detached };
  bool m_wholeRaw { false }; // Attach's choice, for ReadHeader

  // The base's read or write buffer: 1024 bytes, or the fallback inside the object.
  AMem<char> m_transfer;
  char m_transferFallback[16] {};
  // Deciphered blocks. It starts at a block boundary: writing, at position − fill; reading, at
  // position − cursor, the block that held the position when it was loaded. Reading keeps the
  // blocks handed out (cursor = fill) until the position leaves them, for seeks back among them.
  AMem<char> m_blockBuffer;
  char* m_block { nullptr };
  int m_blockCapacity { 0 };
  int m_blockFill { 0 };
  int m_blockCursor { 0 }; // reading: the next byte to hand out
  int m_readAhead { 0 };   // reading: bytes the next load deciphers at most
  // Writing: the enciphered blocks of large writes, two buffers taking turns, made on first use.
  AMem<char> m_bulk;
  int m_bulkTurn { 0 };
  std::unique_ptr<PendingWrite> m_pending; // made with m_bulk; active while a write runs
  HandOverCall m_handOver { nullptr };
  void* m_handOverContext { nullptr };
};
