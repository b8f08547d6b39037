// Enciphering and deciphering a show-file body: 64 MiB through the enciphering layer over memory,
// each way, beside the bare block cipher over the same bytes. Writing into a string archive
// includes growing fresh memory; writing into a reused block shows the layer alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "system/archive/BlockCipher.h"
#include "system/archive/LArchiveCrypt.h"
#include "system/archive/LArchiveXString.h"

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

void BM_CryptWriteReusedMemory64MiB(benchmark::State& state)
{
  const std::vector<char>& body = Body();
  MemorySink raw(std::size_t(kBodyBytes) + 1024);
  for (auto _ : state) {
    raw.Open();
    LArchiveCrypt crypt;
    crypt.Attach(&raw, false);
    for (int done = 0; done < kBodyBytes; done += kChunkBytes)
      crypt.WriteRaw(body.data() + done, kChunkBytes);
    if (!crypt.Close(false) || raw.Size() != kBodyBytes + LArchiveCrypt::kDataOffset)
      state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_CryptWriteReusedMemory64MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CryptWrite64MiB(benchmark::State& state)
{
  const std::vector<char>& body = Body();
  for (auto _ : state) {
    XAString<char> raw = Encipher(body);
    benchmark::DoNotOptimize(raw.CStr());
    if (raw.Length() != kBodyBytes + LArchiveCrypt::kDataOffset)
      state.SkipWithError("unexpected raw size");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_CryptWrite64MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CryptRead64MiB(benchmark::State& state)
{
  const XAString<char> raw = Encipher(Body());
  std::vector<char> out(kChunkBytes);
  for (auto _ : state) {
    StringArchive in(raw.CStr(), raw.Length(), false);
    LArchiveCrypt crypt;
    crypt.Attach(&in, false);
    for (int done = 0; done < kBodyBytes; done += kChunkBytes)
      crypt.ReadRaw(out.data(), kChunkBytes, kChunkBytes);
    benchmark::DoNotOptimize(out.data());
    if (crypt.IsError())
      state.SkipWithError("read failed");
    crypt.Close(false);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_CryptRead64MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The cipher alone, for comparison: what the layer adds is whitening, copies and raw access.
void BM_BlockCipher64MiB(benchmark::State& state)
{
  std::vector<std::uint8_t> data(Body().begin(), Body().begin() + kBodyBytes);
  const std::uint16_t key[kBlockCipherKeyWords] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  std::uint16_t schedule[kBlockCipherSubkeys];
  block_cipher_expand_key(key, schedule);
  for (auto _ : state) {
    block_cipher_run(schedule, data.data(), kBodyBytes / kBlockCipherBlockBytes);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kBodyBytes);
}
BENCHMARK(BM_BlockCipher64MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
