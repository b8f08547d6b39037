// The archive encoding's two hot paths, typed values through the buffer and large blocks around
// it, measured over an in-memory archive beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "system/archive/LArchiveBase.h"

namespace {

// Measures an archive's cost per value and per block by running it over a byte vector, so no file
// access enters the figures. MemoryArchive supplies the raw reads and writes, and the base class
// does the encoding and buffering in front of them. Write cases refill one vector in each
// iteration; read cases fill it once before timing and then open a new archive on it per
// iteration. Bytes reach the vector for certain only after a flush, so each writer is flushed or
// destroyed before its vector is used. The memcpy cases at the end give the floor to compare with.
constexpr int kValues = 1000000;
constexpr int kBlobBytes = 64 << 20;
constexpr int kBufferBytes = 1024; // what the file and string archives attach

// An archive over a byte vector: writes append, reads serve the vector from the front.
class MemoryArchive : public LArchiveBase {
public:
  // The archive only refers to the vector, which must outlive it. Writing clears the old contents
  // but keeps the capacity, so repeated iterations reuse the same memory.
  explicit MemoryArchive(std::vector<char>& storage, bool write) : m_storage(storage)
  {
    if (write) {
      m_storage.clear();
      SetWriteBuffer(m_buffer, kBufferBytes);
    } else {
      SetReadBuffer(m_buffer, kBufferBytes);
    }
  }
  // Flushing has to happen here, while m_buffer and the UnbufferedWriteRaw override still exist;
  // in the base destructor both would be gone. The read cases' setup blocks rely on it, as they
  // never call Flush themselves.
  ~MemoryArchive() override { Flush(); }

  int UnbufferedReadRaw(void* destination, int min, int max) override
  {
    // Serves what is left, up to max. With 100 bytes left and max 1024, n is 100: enough for min
    // 1, but for min 200 the 100 bytes are still delivered and the error is set.
    int n = std::min(max, int(m_storage.size()) - m_position);
    std::memcpy(destination, m_storage.data() + m_position, std::size_t(n));
    m_position += n;
    if (n < min)
      Error().SetError("End of file!");
    return n;
  }
  int UnbufferedWriteRaw(const void* source, int length) override
  {
    const char* p = static_cast<const char*>(source);
    m_storage.insert(m_storage.end(), p, p + length);
    return length;
  }
  bool Close(bool) override
  {
    // Flushed before the error check, so that the result also covers the buffered tail.
    Flush();
    return !IsError();
  }
  int GetSize() override { return int(m_storage.size()); }

private:
  std::vector<char>& m_storage;
  // Used by reads only; writes append at the vector's end.
  int m_position { 0 };
  char m_buffer[kBufferBytes];
};

// Counts of every length class: one byte, three bytes and five bytes.
int CountValue(int i) { return (i % 3 == 0) ? i % 254 : (i % 3 == 1) ? 254 + i % 60000 : 70000 + i; }

void BM_ArchiveWriteInt32(benchmark::State& state)
{
  std::vector<char> storage;
  // Four bytes per value, reserved up front so that growing the vector isn't timed.
  storage.reserve(std::size_t(kValues) * 4);
  for (auto _ : state) {
    MemoryArchive archive(storage, true);
    for (int i = 0; i < kValues; ++i)
      archive.WriteInt32(i);
    // Up to a buffer's worth of values may still be waiting; this brings them into the timed work
    // and into storage.
    archive.Flush();
    benchmark::DoNotOptimize(storage.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kValues) * 4);
}
BENCHMARK(BM_ArchiveWriteInt32)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadInt32(benchmark::State& state)
{
  std::vector<char> storage;
  {
    // The enclosing block ends this archive's life, and so flushes it, before the first read.
    MemoryArchive archive(storage, true);
    for (int i = 0; i < kValues; ++i)
      archive.WriteInt32(i);
  }
  for (auto _ : state) {
    // A new archive per iteration starts again at position 0 with nothing buffered.
    MemoryArchive archive(storage, false);
    std::int32_t sum = 0;
    for (int i = 0; i < kValues; ++i)
      sum += archive.ReadInt32();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kValues) * 4);
}
BENCHMARK(BM_ArchiveReadInt32)->Unit(benchmark::kMillisecond);

void BM_ArchiveWriteCount(benchmark::State& state)
{
  std::vector<char> storage;
  // Five bytes is the longest class, so this is an upper bound: the classes take turns (i = 0, 1,
  // 2 gives 0, 255, 70002), averaging about three bytes.
  storage.reserve(std::size_t(kValues) * 5);
  for (auto _ : state) {
    MemoryArchive archive(storage, true);
    for (int i = 0; i < kValues; ++i)
      archive.WriteCount(CountValue(i));
    archive.Flush();
    benchmark::DoNotOptimize(storage.data());
  }
  // Throughput counts encoded bytes, not four per value. Each iteration writes the same values, so
  // the final size holds for all of them.
  state.SetBytesProcessed(state.iterations() * std::int64_t(storage.size()));
}
BENCHMARK(BM_ArchiveWriteCount)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadCount(benchmark::State& state)
{
  std::vector<char> storage;
  {
    MemoryArchive archive(storage, true);
    for (int i = 0; i < kValues; ++i)
      archive.WriteCount(CountValue(i));
  }
  for (auto _ : state) {
    MemoryArchive archive(storage, false);
    int sum = 0;
    for (int i = 0; i < kValues; ++i)
      sum += archive.ReadCount();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(storage.size()));
}
BENCHMARK(BM_ArchiveReadCount)->Unit(benchmark::kMillisecond);

void BM_ArchiveWriteBlob(benchmark::State& state)
{
  std::vector<char> blob(kBlobBytes, 'b');
  std::vector<char> storage;
  // The 16 spare bytes leave room for the count written ahead of the blob.
  storage.reserve(std::size_t(kBlobBytes) + 16);
  for (auto _ : state) {
    MemoryArchive archive(storage, true);
    archive.WriteBlob(blob.data(), kBlobBytes);
    archive.Flush();
    benchmark::DoNotOptimize(storage.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kBlobBytes));
}
BENCHMARK(BM_ArchiveWriteBlob)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadBlob(benchmark::State& state)
{
  std::vector<char> storage;
  {
    std::vector<char> blob(kBlobBytes, 'b');
    MemoryArchive archive(storage, true);
    archive.WriteBlob(blob.data(), kBlobBytes);
  }
  // Allocated and zeroed once outside the loop, so its pages are already touched when timing
  // starts, unlike in the string case below.
  std::vector<char> destination(kBlobBytes);
  for (auto _ : state) {
    MemoryArchive archive(storage, false);
    // The blob's length comes first in the stream and must be consumed before its bytes.
    int count = archive.ReadCount();
    archive.ReadCountMinMax(destination.data(), count, 0, kBlobBytes, true);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kBlobBytes));
}
BENCHMARK(BM_ArchiveReadBlob)->Unit(benchmark::kMillisecond);

// The same 64 MiB read as a string: allocation included.
void BM_ArchiveReadBlobAsString(benchmark::State& state)
{
  std::vector<char> storage;
  {
    std::vector<char> blob(kBlobBytes, 'b');
    MemoryArchive archive(storage, true);
    archive.WriteBlob(blob.data(), kBlobBytes);
  }
  for (auto _ : state) {
    MemoryArchive archive(storage, false);
    // Declared inside the loop so that each iteration pays for a new string.
    XAString<char> text;
    archive.ReadString(text);
    benchmark::DoNotOptimize(text.CStr());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kBlobBytes));
}
BENCHMARK(BM_ArchiveReadBlobAsString)->Unit(benchmark::kMillisecond);

// memcpy of the bytes each case above moves: 4 MB of int32 values and the 64 MiB blob.
void BM_Memcpy(benchmark::State& state)
{
  const std::size_t bytes = std::size_t(state.range(0));
  std::vector<char> source(bytes, 's');
  std::vector<char> destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    // Makes the compiler treat the copied bytes as observed, so it can't drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(kValues * 4)->Arg(kBlobBytes)->Unit(benchmark::kMillisecond);

// memcpy into a fresh allocation each time, as reading a string must: on machines where first
// touches of memory are dear this, not the copy, sets the pace.
void BM_MemcpyFreshDestination(benchmark::State& state)
{
  const std::size_t bytes = std::size_t(state.range(0));
  std::vector<char> source(bytes, 's');
  for (auto _ : state) {
    XAString<char> destination;
    std::memcpy(destination.AllocBuffer(int(bytes)), source.data(), bytes);
    benchmark::DoNotOptimize(destination.CStr());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_MemcpyFreshDestination)->Arg(kBlobBytes)->Unit(benchmark::kMillisecond);

} // namespace
