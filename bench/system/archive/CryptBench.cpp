// Enciphering and deciphering a show-file body: 64 MiB through the enciphering layer over a
// string archive, each way, beside the bare block cipher over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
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
