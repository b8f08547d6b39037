// Enciphering and deciphering a show-file body: 64 MiB through the enciphering layer over memory,
// each way, beside the bare block cipher over the same bytes, on each path of the cipher the
// processor has (argument: 0 portable, 1 SSE2, 2 AVX2), and beside libgcrypt's IDEA in ECB mode
// over the same bytes with the same key, which gives the same output (checked before timing).
// Writing into a string archive includes growing fresh memory; writing into a reused block
// shows the layer alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "system/archive/BlockCipher.h"
#include "system/archive/LArchiveCrypt.h"
#include "system/archive/LArchiveXString.h"

#ifdef NZQ_HAVE_LIBGCRYPT
#include <gcrypt.h>
#endif

namespace {

using StringArchive = LArchiveXString<XAString<char>>;

constexpr int kBodyBytes = 64 << 20;
// The show-file stream writes records of a few KiB; reads and writes go in such pieces.
constexpr int kChunkBytes = 16 << 10;

const std::vector<char>& Body()
{
  static const std::vector<char> body = [] {
    std::vector<char> b(std::size_t(kBodyBytes) + kChunkBytes);
    std::uint32_t x = 12345;
    for (char& c : b) {
      x = x * 1103515245u + 12345u;
      c = char(x >> 24);
    }
    return b;
  }();
  return body;
}

// Keeps the raw bytes when the layer closes the archive.
class KeepingArchive : public StringArchive {
public:
  using StringArchive::StringArchive;
  bool Close(bool force) override
  {
    if (!m_kept)
      m_bytes = GetString();
    m_kept = true;
    return StringArchive::Close(force);
  }
  XAString<char> m_bytes;
  bool m_kept { false };
};

XAString<char> Encipher(const std::vector<char>& body)
{
  KeepingArchive raw(kBodyBytes + 1024);
  LArchiveCrypt crypt;
  crypt.Attach(&raw, false);
  for (int done = 0; done < kBodyBytes; done += kChunkBytes)
    crypt.WriteRaw(body.data() + done, kChunkBytes);
  crypt.Close(false);
  return raw.m_bytes;
}

// A raw archive over one reused, already touched block of memory: the write figure then shows
// the layer's own cost rather than the first touch of 64 MiB of fresh pages.
class MemorySink : public LArchiveBase {
public:
  explicit MemorySink(std::size_t capacity) : m_bytes(capacity, 0) {}
  void Open()
  {
    Reset();
    m_size = m_position = 0;
    SetWriteBuffer(m_transfer, int(sizeof m_transfer));
  }
  int UnbufferedReadRaw(void* destination, int min, int max) override
  {
    const int n = std::max(std::min(max, m_size - m_position), 0);
    std::memcpy(destination, m_bytes.data() + m_position, std::size_t(n));
    m_position += n;
    if (n < min)
      Error().SetError("End of file!");
    return n;
  }
  int UnbufferedWriteRaw(const void* source, int length) override
  {
    if (length <= 0 || std::size_t(m_position) + std::size_t(length) > m_bytes.size())
      return 0;
    std::memcpy(m_bytes.data() + m_position, source, std::size_t(length));
    m_position += length;
    m_size = std::max(m_size, m_position);
    return length;
  }
  bool Close(bool) override
  {
    Flush();
    SetWriteBuffer(nullptr, 0);
    return !IsError();
  }
  int GetSize() override
  {
    Flush();
    return m_size;
  }
  bool IsSeekable() override { return true; }
  int SeekRel(int delta) override
  {
    Flush();
    m_position = std::clamp(m_position + delta, 0, m_size);
    SetPosition(m_position);
    return m_position;
  }
  int Size() const { return m_size; }

private:
  std::vector<char> m_bytes;
  char m_transfer[1024] {};
  int m_size { 0 };
  int m_position { 0 };
};

// Makes the layer use the path of the benchmark's first argument; false (the benchmark skipped)
// where the processor lacks it.
bool UsePath(benchmark::State& state)
{
  const BlockCipherPath path = BlockCipherPath(state.range(0));
  if (!block_cipher_use_path(path)) {
    state.SkipWithError("path not available on this processor");
    return false;
  }
  state.SetLabel(block_cipher_path_name(path));
  return true;
}

struct BestPathAgain {
  ~BestPathAgain() { block_cipher_use_path(block_cipher_best_path()); }
};

void BM_CryptWriteReusedMemory64MiB(benchmark::State& state)
{
  if (!UsePath(state))
    return;
  BestPathAgain restore;
  const std::vector<char>& body = Body();
  MemorySink raw(std::size_t(kBodyBytes) + 1024);
  for (auto _ : state) {
    raw.Open();
    LArchiveCrypt crypt;
    crypt.Attach(&raw, false);
    for (int done = 0; done < kBodyBytes; done += kChunkBytes)
      crypt.WriteRaw(body.data() + done, kChunkBytes);
    if (!crypt.Close(false) || raw.Size() != kBodyBytes + LArchiveCrypt::kDataOffset) {
      state.SkipWithError("write failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_CryptWriteReusedMemory64MiB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CryptWrite64MiB(benchmark::State& state)
{
  const std::vector<char>& body = Body();
  for (auto _ : state) {
    XAString<char> raw = Encipher(body);
    benchmark::DoNotOptimize(raw.CStr());
    if (raw.Length() != kBodyBytes + LArchiveCrypt::kDataOffset) {
      state.SkipWithError("unexpected raw size");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_CryptWrite64MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CryptRead64MiB(benchmark::State& state)
{
  const XAString<char> raw = Encipher(Body());
  if (!UsePath(state))
    return;
  BestPathAgain restore;
  std::vector<char> out(kChunkBytes);
  for (auto _ : state) {
    StringArchive in(raw.CStr(), raw.Length(), false);
    LArchiveCrypt crypt;
    crypt.Attach(&in, false);
    for (int done = 0; done < kBodyBytes; done += kChunkBytes)
      crypt.ReadRaw(out.data(), kChunkBytes, kChunkBytes);
    benchmark::DoNotOptimize(out.data());
    const bool failed = crypt.IsError();
    crypt.Close(false);
    if (failed) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_CryptRead64MiB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The key of the cipher benchmarks: words 1 … 8, which libgcrypt takes as the bytes
// 00 01 00 02 … 00 08 (its words are big-endian pairs).
constexpr std::uint16_t kKeyWords[kBlockCipherKeyWords] = { 1, 2, 3, 4, 5, 6, 7, 8 };

// The cipher alone, for comparison: what the layer adds is whitening, copies and raw access.
// Arguments: path, then 0 enciphering, 1 deciphering.
void BM_BlockCipher64MiB(benchmark::State& state)
{
  const BlockCipherPath path = BlockCipherPath(state.range(0));
  if (!block_cipher_has_path(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  state.SetLabel(std::string(block_cipher_path_name(path)) + (state.range(1) ? " decipher" : " encipher"));
  std::vector<std::uint8_t> data(Body().begin(), Body().begin() + kBodyBytes);
  std::uint16_t schedule[kBlockCipherSubkeys];
  block_cipher_expand_key(kKeyWords, schedule);
  if (state.range(1)) {
    std::uint16_t encrypt[kBlockCipherSubkeys];
    std::copy(schedule, schedule + kBlockCipherSubkeys, encrypt);
    block_cipher_invert_key(encrypt, schedule);
  }
  for (auto _ : state) {
    block_cipher_run_path(path, schedule, data.data(), kBodyBytes / kBlockCipherBlockBytes);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_BlockCipher64MiB)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef NZQ_HAVE_LIBGCRYPT
// libgcrypt's IDEA, ECB, in place over the same 64 MiB. Argument: 0 enciphering, 1 deciphering.
void BM_LibgcryptIdeaEcb64MiB(benchmark::State& state)
{
  static const bool ready = [] {
    if (!gcry_check_version(nullptr))
      return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  gcry_cipher_hd_t handle = nullptr;
  if (!ready || gcry_cipher_open(&handle, GCRY_CIPHER_IDEA, GCRY_CIPHER_MODE_ECB, 0) != 0) {
    state.SkipWithError("libgcrypt has no IDEA");
    return;
  }
  std::uint8_t key[16];
  for (int i = 0; i < kBlockCipherKeyWords; ++i) {
    key[2 * i] = std::uint8_t(kKeyWords[i] >> 8);
    key[2 * i + 1] = std::uint8_t(kKeyWords[i]);
  }
  gcry_cipher_setkey(handle, key, sizeof key);
  std::vector<std::uint8_t> data(Body().begin(), Body().begin() + kBodyBytes);

  // Same output as ours, or the comparison means nothing.
  std::vector<std::uint8_t> theirs(data.begin(), data.begin() + 4096);
  std::vector<std::uint8_t> ours = theirs;
  std::uint16_t schedule[kBlockCipherSubkeys];
  block_cipher_expand_key(kKeyWords, schedule);
  block_cipher_run(schedule, ours.data(), int(ours.size()) / kBlockCipherBlockBytes);
  gcry_cipher_encrypt(handle, theirs.data(), theirs.size(), nullptr, 0);
  if (ours != theirs) {
    gcry_cipher_close(handle);
    state.SkipWithError("libgcrypt's output differs from ours");
    return;
  }

  state.SetLabel(state.range(0) ? "decipher" : "encipher");
  for (auto _ : state) {
    if (state.range(0))
      gcry_cipher_decrypt(handle, data.data(), data.size(), nullptr, 0);
    else
      gcry_cipher_encrypt(handle, data.data(), data.size(), nullptr, 0);
    benchmark::DoNotOptimize(data.data());
  }
  gcry_cipher_close(handle);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_LibgcryptIdeaEcb64MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

} // namespace
