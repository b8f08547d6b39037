#include "system/archive/LArchiveCrypt.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/base/TimeFunctions.h"
#include "system/modules/Crc32.h"
#include "system/modules/LSysTaskPool.h"

namespace {

constexpr int kBlockBytes = kBlockCipherBlockBytes; // 8
constexpr int kTransferBytes = 1024;
// The block buffer holds the transfer buffer's bytes plus room for the partial blocks at
// either end.
constexpr int kBlockSlack = 16;
// The block buffer: writing gathers this many bytes before enciphering them into the raw
// archive, so that long writes go out in few raw writes; reading deciphers ahead of what is asked,
// from one transfer buffer's worth after a seek up to this many bytes while reading goes on in
// order: few raw reads for a long record, little waste for a short one read at random.
constexpr int kBlockBufferBytes = 32768;
// Writes of at least kBulkMinBytes skip the block buffer: their whole blocks are enciphered in
// a buffer of kBulkBytes at a time and written out in one raw write each, by a worker while the
// next piece is enciphered into the other buffer.
constexpr int kBulkMinBytes = 65536;
constexpr int kBulkBytes = 262144;
// Runs of at least kParallelMinBytes are enciphered or deciphered in parts of kPartBytes side
// by side: below that, handing parts to other threads costs more than it saves.
constexpr int kParallelMinBytes = 131072;
constexpr int kPartBytes = 32768;

// Header fields (plaintext offsets, big-endian).
constexpr int kHeaderZero = 0;
constexpr int kHeaderLength = 8;
constexpr int kHeaderVersion = 16;
constexpr int kHeaderOldest = 20;
constexpr int kHeaderReserved = 24;
constexpr int kHeaderCrc = 28;
constexpr std::int32_t kFormatVersion = 0;
constexpr std::int32_t kOldestCompatible = 0;

// The program's key. The cipher's key words are its bytes taken as little-endian pairs.
constexpr unsigned char kKey[16] = { 0x5e, 0x1c, 0x07, 0xa9, 0xd3, 0xb2, 0x46, 0x8f,
                                     0x9a, 0x0e, 0x71, 0xc4, 0xb8, 0xd2, 0x5f, 0x36 };

// Seeks of the raw archive are limited to 32 bits per call; any offset of ours is reached in
// at most two, a few more allow for an archive that moves less than asked.
constexpr int kMaxSeekSteps = 4;

const char kTextEndOfFile[] = "End of file!";
const char kTextRawInvalid[] = "RawArchive not valid!";

void PutBig(unsigned char* out, std::uint64_t value, int width)
{
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

std::uint64_t GetBig(const unsigned char* in, int width)
{
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value = (value << 8) | in[i];
  return value;
}

// A block as one big-endian 64-bit number, for the whitening of long runs.
std::uint64_t GetBlock(const unsigned char* in)
{
  std::uint64_t value;
  std::memcpy(&value, in, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

void PutBlock(unsigned char* out, std::uint64_t value)
{
  if (std::endian::native == std::endian::little)
    value = __builtin_bswap64(value);
  std::memcpy(out, &value, sizeof value);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The current UTC time as a FILETIME: 100-nanosecond intervals since 1601-01-01.
std::uint64_t FileTimeNow()
{
  SYSTEMTIME t;
  GetSystemTime(&t);
  static constexpr int kDaysBeforeMonth[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
  const int month = std::clamp<int>(t.wMonth, 1, 12);
  std::int64_t days = 0;
  for (int year = 1601; year < t.wYear; ++year)
    days += IsLeapYear(year) ? 366 : 365;
  days += kDaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(t.wYear) ? 1 : 0);
  days += std::max<int>(t.wDay, 1) - 1;
  const std::int64_t seconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
  return std::uint64_t(seconds) * 10000000u + std::uint64_t(t.wMilliseconds) * 10000u;
}

} // namespace

LArchiveCrypt::LArchiveCrypt()
{
  std::uint16_t keyWords[kBlockCipherKeyWords];
  for (int i = 0; i < kBlockCipherKeyWords; ++i)
    keyWords[i] = std::uint16_t(kKey[2 * i] | (kKey[2 * i + 1] << 8));
  block_cipher_expand_key(keyWords, m_encryptKey);
  block_cipher_invert_key(m_encryptKey, m_decryptKey);
  Close(false);
}

LArchiveCrypt::~LArchiveCrypt()
{
  Close(false);
  // Volatile stores, so that the wipe is not dropped as a dead store.
  volatile std::uint16_t* e = m_encryptKey;
  volatile std::uint16_t* d = m_decryptKey;
  for (int i = 0; i < kBlockCipherSubkeys; ++i) {
    e[i] = 0;
    d[i] = 0;
  }
}

void LArchiveCrypt::MergeRaw()
{
  if (m_raw)
    Error().Merge(m_raw->Error());
}

bool LArchiveCrypt::RawGoTo(std::int64_t offset)
{
  if (!m_raw)
    return false;
  FinishRawWrite();
  for (int step = 0; m_rawPosition != offset; ++step) {
    if (step == kMaxSeekSteps) {
      Error().SetError("RawArchive seek failed!");
      return false;
    }
    const int delta = int(std::clamp<std::int64_t>(offset - m_rawPosition, INT_MIN, INT_MAX));
    const std::int64_t before = m_raw->Tell();
    m_raw->SeekRel(delta);
    m_rawPosition += std::int64_t(m_raw->Tell()) - before;
    if (m_raw->IsError()) {
      MergeRaw();
      return false;
    }
  }
  return true;
}

int LArchiveCrypt::RawReadAt(std::int64_t offset, char* destination, int count)
{
  FinishRawWrite(); // m_rawSize may still grow
  // Never ask for bytes past the raw size: the raw archive would record its end of file,
  // where a short block is only a case to handle here.
  if (count <= 0 || offset < 0 || offset >= m_rawSize)
    return 0;
  count = int(std::min<std::int64_t>(count, m_rawSize - offset));
  if (!RawGoTo(offset))
    return 0;
  int got = 0;
  if (m_mode == Mode::Reading) {
    const int buffered = std::min(m_raw->ReadBufferedCount(), count);
    if (buffered > 0) {
      std::memcpy(destination, m_raw->ReadCursor(), std::size_t(buffered));
      m_raw->SkipRaw(buffered, buffered);
      got = buffered;
    }
  } else {
    m_raw->Flush();
  }
  if (got < count) {
    const int rest = count - got;
    const int read = std::min(m_raw->UnbufferedReadRaw(destination + got, rest, rest), rest);
    if (read > 0) {
      m_raw->SetPosition(m_raw->Tell() + read);
      got += read;
    }
  }
  MergeRaw();
  m_rawPosition += got;
  return got;
}

// The write of one bulk piece. The worker touches the raw archive alone until the owner has
// waited for the batch; the owner takes in the outcome.
struct LArchiveCrypt::PendingWrite {
  LArchiveBase* raw { nullptr };
  const char* data { nullptr };
  int count { 0 };
  int written { 0 };
  bool begun { false };
  bool active { false };
  std::unique_ptr<LSysTaskPool::Batch> batch;

  void Write()
  {
    begun = true;
    written = std::min(raw->UnbufferedWriteRaw(data, count), count);
  }
  static void Job(void* context, std::int32_t) { static_cast<PendingWrite*>(context)->Write(); }
};

void LArchiveCrypt::StartRawWrite(std::int64_t offset, const char* data, int count)
{
  if (count <= 0 || !RawGoTo(offset))
    return;
  m_raw->Flush();
  MergeRaw();
  if (IsError())
    return;
  LSysTaskPool& pool = LSysTaskPool::Shared();
  if (!m_pending || pool.WorkerCount() <= 0) {
    RawWriteAt(offset, data, count);
    return;
  }
  PendingWrite& w = *m_pending;
  w.raw = m_raw;
  w.data = data;
  w.count = count;
  w.written = 0;
  w.begun = false;
  w.active = true;
  w.batch = std::make_unique<LSysTaskPool::Batch>(&PendingWrite::Job, &w, 1);
  pool.Start(*w.batch);
}

bool LArchiveCrypt::FinishRawWrite()
{
  if (!m_pending || !m_pending->active)
    return !IsError();
  PendingWrite& w = *m_pending;
  // A write no worker has taken yet is done here: the wait ends even when every worker is busy
  // (as when the writer is a worker itself).
  LSysTaskPool& pool = LSysTaskPool::Shared();
  pool.Cancel(*w.batch);
  pool.Wait(*w.batch, LSysTaskPool::kWaitForever);
  w.batch.reset();
  w.active = false;
  if (!w.begun)
    w.Write();
  if (w.written > 0) {
    m_raw->SetPosition(m_raw->Tell() + w.written);
    m_rawPosition += w.written;
    m_rawSize = std::max(m_rawSize, m_rawPosition);
  }
  MergeRaw();
  return !IsError();
}

int LArchiveCrypt::RawWriteAt(std::int64_t offset, const char* source, int count)
{
  if (count <= 0 || !RawGoTo(offset))
    return 0;
  m_raw->Flush();
  const int written = std::min(m_raw->UnbufferedWriteRaw(source, count), count);
  if (written > 0) {
    m_raw->SetPosition(m_raw->Tell() + written);
    m_rawPosition += written;
    m_rawSize = std::max(m_rawSize, m_rawPosition);
  }
  MergeRaw();
  return std::max(written, 0);
}

void LArchiveCrypt::Encipher(char* data, int count, std::int64_t layerOffset) const
{
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  const int blocks = count / kBlockBytes;
  std::uint64_t q = std::uint64_t(layerOffset);
  for (int i = 0; i < blocks; ++i, q += kBlockBytes) {
    unsigned char* block = bytes + i * kBlockBytes;
    PutBlock(block, GetBlock(block) + m_fileValue + q);
  }
  block_cipher_run(m_encryptKey, bytes, blocks);
}

void LArchiveCrypt::Decipher(char* data, int count, std::int64_t layerOffset) const
{
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  const int blocks = count / kBlockBytes;
  block_cipher_run(m_decryptKey, bytes, blocks);
  std::uint64_t q = std::uint64_t(layerOffset);
  for (int i = 0; i < blocks; ++i, q += kBlockBytes) {
    unsigned char* block = bytes + i * kBlockBytes;
    PutBlock(block, GetBlock(block) - m_fileValue - q);
  }
}

// One long run cut into parts; whoever takes a part does all of it, so the bytes do not depend
// on who takes which.
struct LArchiveCrypt::PartRun {
  const LArchiveCrypt* layer { nullptr };
  char* data { nullptr };
  const char* from { nullptr };
  int count { 0 };
  std::int64_t layerOffset { 0 };
  bool encipher { false };
  int parts { 0 };
  std::atomic<int> next { 0 };

  void TakeParts()
  {
    for (int p = next.fetch_add(1); p < parts; p = next.fetch_add(1)) {
      const int at = p * kPartBytes;
      const int n = std::min(kPartBytes, count - at);
      if (from != data)
        std::memcpy(data + at, from + at, std::size_t(n));
      if (encipher)
        layer->Encipher(data + at, n, layerOffset + at);
      else
        layer->Decipher(data + at, n, layerOffset + at);
    }
  }
  static void Job(void* context, std::int32_t) { static_cast<PartRun*>(context)->TakeParts(); }
};

void LArchiveCrypt::CipherRun(char* data, const char* from, int count, std::int64_t layerOffset, bool encipher) const
{
  PartRun run;
  run.layer = this;
  run.data = data;
  run.from = from;
  run.count = count;
  run.layerOffset = layerOffset;
  run.encipher = encipher;
  run.parts = (count + kPartBytes - 1) / kPartBytes;
  if (count < kParallelMinBytes) {
    run.TakeParts();
    return;
  }
  // The caller takes parts too and, once none is left, calls off the helpers that have not
  // begun: the run ends even when every worker is busy, as when the caller is a worker itself.
  LSysTaskPool& pool = LSysTaskPool::Shared();
  LSysTaskPool::Batch helpers(&PartRun::Job, &run, std::min(run.parts - 1, pool.WorkerCount()));
  pool.Start(helpers);
  run.TakeParts();
  pool.Cancel(helpers);
  pool.Wait(helpers, LSysTaskPool::kWaitForever);
}

bool LArchiveCrypt::ReadHeader()
{
  unsigned char header[kHeaderBytes];
  char* raw = reinterpret_cast<char*>(header);
  if (RawReadAt(kPrefixBytes, raw, kHeaderBytes) < kHeaderBytes) {
    Error().SetError(kTextEndOfFile);
    return false;
  }
  // The zero field was whitened with F alone: deciphering it with F = 0 yields F.
  m_fileValue = 0;
  Decipher(raw, kBlockBytes, 0);
  m_fileValue = GetBig(header, kBlockBytes);
  std::memset(header + kHeaderZero, 0, kBlockBytes);
  Decipher(raw + kBlockBytes, kHeaderBytes - kBlockBytes, kBlockBytes);

  const std::int64_t length = std::int64_t(GetBig(header + kHeaderLength, 8));
  const std::int32_t version = std::int32_t(GetBig(header + kHeaderVersion, 4));
  const std::int32_t oldest = std::int32_t(GetBig(header + kHeaderOldest, 4));
  const std::uint32_t storedCrc = std::uint32_t(GetBig(header + kHeaderCrc, 4));
  if (crc32_calc(header, kHeaderCrc) != storedCrc) {
    Error().SetError("Invalid format!");
    return false;
  }
  if (oldest > kFormatVersion) {
    Error().SetError("Cannot handle incompatible (newer) format!");
    return false;
  }
  if (version < kOldestCompatible) {
    Error().SetError("Cannot handle incompatible (older) format!");
    return false;
  }
  // Only whole blocks that are present count; a negative length counts as none.
  const std::int64_t present = std::max<std::int64_t>(m_rawSize - kDataOffset, 0) & ~std::int64_t(kBlockBytes - 1);
  m_length = std::clamp<std::int64_t>(m_wholeRaw ? present : length, 0, std::min(present, kMaxLength));
  return !IsError();
}

bool LArchiveCrypt::WriteHeader()
{
  if (m_rawSize < kPrefixBytes) {
    const char zeros[kPrefixBytes] = {};
    const int missing = int(kPrefixBytes - m_rawSize);
    if (RawWriteAt(m_rawSize, zeros, missing) < missing)
      return false;
  }
  unsigned char header[kHeaderBytes] = {};
  PutBig(header + kHeaderLength, std::uint64_t(m_length), 8);
  PutBig(header + kHeaderVersion, std::uint32_t(kFormatVersion), 4);
  PutBig(header + kHeaderOldest, std::uint32_t(kOldestCompatible), 4);
  PutBig(header + kHeaderReserved, 0, 4);
  PutBig(header + kHeaderCrc, crc32_calc(header, kHeaderCrc), 4);
  char* raw = reinterpret_cast<char*>(header);
  Encipher(raw, kHeaderBytes, 0);
  return RawWriteAt(kPrefixBytes, raw, kHeaderBytes) == kHeaderBytes;
}

bool LArchiveCrypt::Attach(LArchiveBase* raw, bool append, bool wholeRaw)
{
  Close(false);
  Reset();
  m_wholeRaw = wholeRaw;
  m_raw = raw;
  if (!raw || raw == this) {
    m_raw = nullptr;
    Error().SetError(kTextRawInvalid);
    return false;
  }
  // A raw archive with a write buffer is written, one with only a read buffer is read.
  if (!raw->HasReadBuffer() && !raw->HasWriteBuffer()) {
    MergeRaw();
    Error().SetError(kTextRawInvalid);
  }
  m_mode = raw->HasWriteBuffer() ? Mode::Writing : Mode::Reading;
  MergeRaw();
  if (IsError()) {
    Close(false);
    return false;
  }

  char* transfer = m_transfer.AllocRaw(kTransferBytes);
  int transferBytes = kTransferBytes;
  if (!transfer) {
    transfer = m_transferFallback;
    transferBytes = int(sizeof m_transferFallback);
  }
  if (m_mode == Mode::Writing)
    SetWriteBuffer(transfer, transferBytes);
  else
    SetReadBuffer(transfer, transferBytes);
  // Whole blocks either way (the slack is two blocks).
  m_blockCapacity = transferBytes + kBlockSlack;
  if (transferBytes == kTransferBytes) {
    m_block = m_blockBuffer.AllocRaw(kBlockBufferBytes + kBlockSlack);
    if (m_block)
      m_blockCapacity = kBlockBufferBytes + kBlockSlack;
  }
  if (!m_block)
    m_block = m_blockBuffer.AllocRaw(m_blockCapacity);
  if (!m_block) {
    Error().SetOutOfMemory();
    Close(false);
    return false;
  }
  m_readAhead = std::min(transferBytes + kBlockSlack, m_blockCapacity);
  m_blockFill = m_blockCursor = 0;

  m_rawSize = raw->GetSize();
  m_rawPosition = raw->Tell();
  MergeRaw();
  m_length = m_position = 0;

  if (m_mode == Mode::Writing && !IsError()) {
    bool keep = false;
    if (m_rawSize >= kDataOffset) {
      keep = ReadHeader();
      if (!keep) {
        // Not a layer (or one we refuse): a new layer is started over it.
        Error().Clear();
        m_length = 0;
        m_rawSize = raw->GetSize();
        m_rawPosition = raw->Tell();
        MergeRaw();
      }
    }
    if (keep) {
      if (append) {
        m_position = m_length;
        SetPosition(int(m_length));
      }
    } else if (!IsError()) {
      m_fileValue = FileTimeNow();
      WriteHeader();
    }
  } else if (m_mode == Mode::Reading) {
    ReadHeader();
  }
  if (IsError()) {
    Close(false);
    return false;
  }
  return true;
}

void LArchiveCrypt::LoadPartialBlock()
{
  const int a = int(m_position % kBlockBytes);
  const std::int64_t start = m_position - a;
  if (RawReadAt(start + kDataOffset, m_block, kBlockBytes) == kBlockBytes)
    Decipher(m_block, kBlockBytes, start + kHeaderBytes);
  else
    std::memset(m_block, 0, kBlockBytes); // keeps the buffer on the block boundary
  m_blockFill = a;
}

void LArchiveCrypt::WriteOutBlockBuffer()
{
  HandingOver(m_position);
  const std::int64_t start = m_position - m_blockFill;
  Encipher(m_block, m_blockFill, start + kHeaderBytes);
  RawWriteAt(start + kDataOffset, m_block, m_blockFill);
  m_blockFill = 0;
}

void LArchiveCrypt::CompleteBlockBuffer()
{
  if (m_blockFill == 0)
    return;
  HandingOver(m_position);
  const int oldFill = m_blockFill;
  if (m_blockFill % kBlockBytes != 0) {
    int missing = kBlockBytes - m_blockFill % kBlockBytes;
    const int keep = int(std::min<std::int64_t>(missing, m_length - m_position));
    if (keep > 0) {
      // Bytes of this block behind the position are data already: keep them.
      const int a = int(m_position % kBlockBytes);
      const std::int64_t start = m_position - a;
      char block[kBlockBytes];
      if (RawReadAt(start + kDataOffset, block, kBlockBytes) == kBlockBytes) {
        Decipher(block, kBlockBytes, start + kHeaderBytes);
        std::memcpy(m_block + m_blockFill, block + a, std::size_t(keep));
        m_blockFill += keep;
        missing -= keep;
      }
    }
    std::memset(m_block + m_blockFill, 0, std::size_t(missing));
    m_blockFill += missing;
  }
  const std::int64_t start = m_position - oldFill;
  Encipher(m_block, m_blockFill, start + kHeaderBytes);
  RawWriteAt(start + kDataOffset, m_block, m_blockFill);
  m_blockFill = 0;
}

bool LArchiveCrypt::WriteOut()
{
  if (m_mode != Mode::Writing)
    return !IsError();
  Flush();
  // The next write into the same block reads it back (LoadPartialBlock).
  CompleteBlockBuffer();
  FinishRawWrite();
  if (m_raw) {
    m_raw->Flush();
    MergeRaw();
  }
  return !IsError();
}

int LArchiveCrypt::WriteBulk(const char* source, int count)
{
  if (!m_bulk) {
    if (!m_bulk.AllocRaw(2 * kBulkBytes))
      return 0;
    m_pending = std::make_unique<PendingWrite>();
    m_bulkTurn = 0;
  }
  // The block buffer starts on a block boundary, so filling it up to the next one leaves it
  // with whole blocks only (never more than its capacity, also a whole number of blocks).
  const int head = std::min(int((kBlockBytes - m_position % kBlockBytes) % kBlockBytes), count);
  int taken = 0;
  if (head > 0) {
    std::memcpy(m_block + m_blockFill, source, std::size_t(head));
    m_blockFill += head;
    m_position += head;
    m_length = std::max(m_length, m_position);
    taken = head;
  }
  while (count - taken >= kBlockBytes && !IsError()) {
    // The other buffer may still be on its way out; this one is free. The blocks waiting in
    // the block buffer (first piece only) lead the piece, so that they go out in the same raw
    // write and nothing waits for the previous piece before this one is enciphered.
    char* bulk = m_bulk.Data() + m_bulkTurn * kBulkBytes;
    const int lead = m_blockFill;
    const std::int64_t start = m_position - lead;
    const int n = std::min(count - taken, kBulkBytes - lead) & ~(kBlockBytes - 1);
    if (lead > 0) {
      std::memcpy(bulk, m_block, std::size_t(lead));
      Encipher(bulk, lead, start + kHeaderBytes);
      m_blockFill = 0;
    }
    CipherRun(bulk + lead, source + taken, n, m_position + kHeaderBytes, true);
    HandingOver(m_position + n);
    StartRawWrite(start + kDataOffset, bulk, lead + n);
    m_bulkTurn = 1 - m_bulkTurn;
    m_position += n;
    m_length = std::max(m_length, m_position);
    taken += n;
  }
  return taken;
}

int LArchiveCrypt::WriteBytes(const char* source, int count)
{
  int taken = 0;
  while (taken < count && !IsError()) {
    if (m_blockFill == 0 && m_position % kBlockBytes != 0)
      LoadPartialBlock();
    if (source && count - taken >= kBulkMinBytes) {
      const int bulk = WriteBulk(source + taken, count - taken);
      if (bulk > 0) {
        taken += bulk;
        continue;
      }
    }
    const int k = std::min(m_blockCapacity - m_blockFill, count - taken);
    if (source)
      std::memcpy(m_block + m_blockFill, source + taken, std::size_t(k));
    else
      std::memset(m_block + m_blockFill, 0, std::size_t(k));
    m_position += k;
    m_length = std::max(m_length, m_position);
    m_blockFill += k;
    taken += k;
    if (m_blockFill == m_blockCapacity)
      WriteOutBlockBuffer();
  }
  return taken;
}

bool LArchiveCrypt::FillGapToPosition()
{
  // After a seek past the data, the bytes between the old end and the position read as zeros:
  // they are written as such, so that every block below the length exists in the raw archive.
  const std::int64_t target = m_position;
  m_position = m_length;
  while (m_position < target && !IsError()) {
    const int chunk = int(std::min<std::int64_t>(target - m_position, kTransferBytes));
    if (WriteBytes(nullptr, chunk) < chunk)
      break;
  }
  const bool done = m_position == target;
  m_position = target;
  return done;
}

int LArchiveCrypt::UnbufferedWriteRaw(const void* source, int length)
{
  if (length <= 0 || IsError())
    return 0;
  if (m_mode != Mode::Writing) {
    Error().SetError(m_mode == Mode::Detached ? kTextRawInvalid : "LArchiveCrypt: not open for writing!");
    return 0;
  }
  if (m_position < 0 || length > kMaxLength - m_position) {
    Error().SetError("LArchiveCrypt: write outside the archive's 2 GiB range!");
    return 0;
  }
  if (m_position > m_length && !FillGapToPosition())
    return 0;
  return WriteBytes(static_cast<const char*>(source), length);
}

void LArchiveCrypt::LoadReadBlocks()
{
  if (m_position < 0)
    return;
  const int a = int(m_position % kBlockBytes);
  const std::int64_t start = m_position - a;
  const std::int64_t end = (m_length + kBlockBytes - 1) & ~std::int64_t(kBlockBytes - 1);
  const int n = int(std::min<std::int64_t>(end - start, m_readAhead));
  m_blockFill = m_blockCursor = 0;
  if (n <= 0)
    return;
  m_readAhead = std::min(2 * m_readAhead, m_blockCapacity);
  const int got = RawReadAt(start + kDataOffset, m_block, n) & ~(kBlockBytes - 1);
  if (got <= 0)
    return;
  Decipher(m_block, got, start + kHeaderBytes);
  m_blockFill = got;
  m_blockCursor = a;
}

int LArchiveCrypt::UnbufferedReadRaw(void* destination, int min, int max)
{
  if (m_mode != Mode::Reading) {
    if (max > 0)
      Error().SetError(m_mode == Mode::Detached ? kTextRawInvalid : "LArchiveCrypt: not open for reading!");
    return 0;
  }
  char* out = static_cast<char*>(destination);
  int delivered = 0;
  int b = 0;
  do {
    if (m_blockCursor >= m_blockFill && m_position >= 0 && m_position % kBlockBytes == 0) {
      // The whole blocks of a large read go from the raw archive straight into the destination,
      // deciphered there. (Refills of the transfer buffer are smaller and read ahead.)
      const std::int64_t end = (m_length + kBlockBytes - 1) & ~std::int64_t(kBlockBytes - 1);
      const int n = int(std::min<std::int64_t>(end - m_position, max - delivered)) & ~(kBlockBytes - 1);
      if (n >= 2 * kTransferBytes) {
        const int got = RawReadAt(m_position + kDataOffset, out + delivered, n) & ~(kBlockBytes - 1);
        if (got > 0) {
          m_blockFill = m_blockCursor = 0; // the kept blocks no longer stand at the position
          CipherRun(out + delivered, out + delivered, got, m_position + kHeaderBytes, false);
          delivered += got;
          m_position += got;
          b = got;
          continue;
        }
      }
    }
    if (m_blockCursor >= m_blockFill)
      LoadReadBlocks();
    b = std::max(std::min(m_blockFill - m_blockCursor, max - delivered), 0);
    if (b > 0) {
      std::memcpy(out + delivered, m_block + m_blockCursor, std::size_t(b));
      m_blockCursor += b;
      delivered += b;
      m_position += b;
    }
  } while (b > 0 && delivered < min);
  if (delivered < min)
    Error().SetError(kTextEndOfFile);
  return delivered;
}

int LArchiveCrypt::UnbufferedSkipRaw(int min, int max)
{
  if (m_mode != Mode::Reading) {
    if (max > 0)
      Error().SetError(m_mode == Mode::Detached ? kTextRawInvalid : "LArchiveCrypt: not open for reading!");
    return 0;
  }
  int r = 0;
  if (m_blockCursor < m_blockFill && max > 0) {
    r = std::min(m_blockFill - m_blockCursor, max);
    m_blockCursor += r;
    m_position += r;
  }
  int t = 0;
  if (max - r > 0 && m_position >= 0 && m_position < m_length) {
    // Skipping stops at the length itself; the block buffer is used up here, and the position
    // leaves it behind.
    t = int(std::min<std::int64_t>(max - r, m_length - m_position));
    m_position += t;
    m_blockFill = m_blockCursor = 0;
  }
  if (r + t < min)
    Error().SetError(kTextEndOfFile);
  return r + t;
}

int LArchiveCrypt::SeekRel(int delta)
{
  if (delta == 0 || m_mode == Mode::Detached)
    return Tell();
  const std::int64_t target = std::int64_t(Tell()) + delta;
  if (target < INT_MIN || target > INT_MAX) {
    Error().SetError("LArchiveCrypt::Invalid seek position!");
    return Tell();
  }
  if (m_mode == Mode::Writing) {
    Flush();
    CompleteBlockBuffer();
  } else {
    const int unread = ReadBufferedCount();
    if (delta > 0 && delta <= unread) {
      SkipRaw(delta, delta);
      return Tell();
    }
    DiscardReadBuffer();
    // Blocks already deciphered stay while the target lies among them: a reader that moves from
    // record to record nearby (the images of one tick) deciphers each block once.
    const std::int64_t kept = m_position - m_blockCursor;
    if (m_blockFill > 0 && target >= kept && target < kept + m_blockFill) {
      m_blockCursor = int(target - kept);
    } else {
      m_blockFill = m_blockCursor = 0;
      m_readAhead = std::min(kTransferBytes + kBlockSlack, m_blockCapacity);
    }
  }
  SetPosition(int(target));
  m_position = target;
  return Tell();
}

int LArchiveCrypt::GetSize()
{
  if (m_mode == Mode::Writing)
    Flush();
  return int(m_length);
}

bool LArchiveCrypt::Close(bool force)
{
  FinishRawWrite();
  if (m_mode == Mode::Writing) {
    Flush();
    CompleteBlockBuffer();
    if (m_length != 0)
      WriteHeader();
    if (m_raw) {
      m_raw->Flush();
      MergeRaw();
    }
    SetWriteBuffer(nullptr, 0);
  } else if (m_mode == Mode::Reading) {
    SetReadBuffer(nullptr, 0);
  }
  m_transfer.Clear();
  FinishRawWrite();
  if (m_raw) {
    m_raw->Close(force);
    MergeRaw();
    m_raw = nullptr;
  }
  m_mode = Mode::Detached;
  m_fileValue = 0;
  m_rawSize = m_rawPosition = 0;
  m_length = m_position = 0;
  m_blockBuffer.Clear();
  m_bulk.Clear();
  m_pending.reset();
  m_block = nullptr;
  m_blockCapacity = m_blockFill = m_blockCursor = 0;
  m_readAhead = 0;
  SetPositionBase(0);
  return !IsError();
}
