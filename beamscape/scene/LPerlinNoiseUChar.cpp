#include "beamscape/scene/LPerlinNoiseUChar.h"

#include <algorithm>
#include <cstring>

#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "system/archive/LArchiveBase.h"

namespace {

// First block of a read from an archive of unknown size; it doubles as bytes arrive.
constexpr std::int32_t kFirstReadChunk = 1 << 20;

constexpr char kSizeMismatch[] = "Fog data size does not match its dimensions!";
constexpr char kEndOfFile[] = "End of file!";

} // namespace

LPerlinNoiseUChar::~LPerlinNoiseUChar() = default;

LPerlinNoiseUChar& LPerlinNoiseUChar::Global()
{
  static LPerlinNoiseUChar volume;
  return volume;
}

void LPerlinNoiseUChar::Clear()
{
  ClearSize();
  m_data.Clear();
}

bool LPerlinNoiseUChar::FromFloat(const LPerlinNoiseFloat& volume)
{
  Clear();
  const std::int64_t count = std::int64_t(volume.Width()) * volume.Height() * volume.Depth();
  if (!volume.HasData() || count <= 0 || count > INT32_MAX || !m_data.AllocRaw(int(count))) {
    Clear();
    return false;
  }
  SetSize(volume.Width(), volume.Height(), volume.Depth());
  volume.ToBytes(m_data.Data());
  return true;
}

void LPerlinNoiseUChar::Write(LArchiveBase& archive) const
{
  archive.WriteVersion(kVersion, kOldestReadable);
  archive.WriteCount(m_width);
  archive.WriteCount(m_height);
  archive.WriteCount(m_depth);
  const std::int32_t count = HasData() ? m_width * m_height * m_depth : 0;
  archive.WriteCount(count);
  if (count > 0)
    archive.WriteRaw(m_data.Data(), count);
}

void LPerlinNoiseUChar::Read(LArchiveBase& archive)
{
  Clear();
  archive.ReadVersion2(kVersion, kOldestReadable);
  const std::int32_t width = archive.ReadCount();
  const std::int32_t height = archive.ReadCount();
  const std::int32_t depth = archive.ReadCount();
  if (archive.IsError())
    return;
  const std::int32_t count = archive.ReadCount();
  if (archive.IsError())
    return;
  // The texture builder reads width x height x depth bytes: the stored count must be exactly
  // that, and the archive must hold it, before a block of that size is trusted.
  if (width < 1 || height < 1 || depth < 1 || std::int64_t(width) * height * depth != count) {
    archive.Error().SetError(kSizeMismatch);
    return;
  }
  if (!ReadBytes(archive, count)) {
    Clear();
    return;
  }
  SetSize(width, height, depth);
}

bool LPerlinNoiseUChar::ReadBytes(LArchiveBase& archive, std::int32_t count)
{
  const std::int32_t size = archive.GetSize();
  if (size > 0) {
    if (std::int64_t(size) - archive.Tell() < count) {
      archive.Error().SetError(kEndOfFile);
      return false;
    }
    if (!m_data.AllocRaw(count)) {
      archive.Error().SetOutOfMemory();
      return false;
    }
    archive.ReadRaw(m_data.Data(), count, count);
    return !archive.IsError();
  }
  // The archive cannot tell what remains: the block grows only as far as bytes really arrive.
  std::int32_t capacity = std::min(count, kFirstReadChunk);
  std::int32_t got = 0;
  AMem<unsigned char> block;
  if (!block.AllocRaw(capacity)) {
    archive.Error().SetOutOfMemory();
    return false;
  }
  for (;;) {
    got += std::max(archive.ReadRaw(block.Data() + got, capacity - got, capacity - got), 0);
    if (archive.IsError() || got < capacity) {
      archive.Error().SetError(kEndOfFile); // kept when the archive has recorded its own error
      return false;
    }
    if (got == count)
      break;
    const std::int32_t next = capacity > count / 2 ? count : capacity * 2;
    AMem<unsigned char> bigger;
    if (!bigger.AllocRaw(next)) {
      archive.Error().SetOutOfMemory();
      return false;
    }
    std::memcpy(bigger.Data(), block.Data(), std::size_t(got));
    block = std::move(bigger);
    capacity = next;
  }
  m_data = std::move(block);
  return true;
}
