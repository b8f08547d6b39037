// The streamable order: a recorded file (index behind the data) is rewritten with its index
// directly behind the headers, so that a reader receiving the file can start once the index has
// arrived. The data block is copied byte for byte; only the index is decoded and written again
// with its positions shifted by the distance the data moves.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "showfile/LQuillonStream.h"
#include "showfile/QuillonPassFiles.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTaskPool.h"

namespace {

const char* const kTextInvalidData = "passM: Invalid data in Nzq file!";
const char* const kTextProgress = "Compressing (passM)...";

bool FitsPosition(std::int64_t v) { return v >= 0 && v <= INT_MAX; }

// One read of the data block, done by a worker of the shared pool while the caller writes the
// chunk before it: the source layer is touched by that worker alone until the read is waited
// for.
struct ChunkRead {
  LArchiveCrypt* layer { nullptr };
  char* buffer { nullptr };
  int chunk { 0 };
  int got { 0 };

  static void Job(void* context, std::int32_t)
  {
    ChunkRead& read = *static_cast<ChunkRead*>(context);
    read.got = read.layer->ReadRaw(read.buffer, read.chunk, read.chunk);
  }
};

} // namespace

CError LQuillonStream::MakeStreamable(LQuillonCompressProgressInterface* progress, float base, float span,
                                      const char* path, const char* newPath)
{
  std::fputs("Making streamable...\r", stderr);
  if (!newPath || !*newPath)
    newPath = path;

  // Destroyed in reverse order: the locks are let go, the streams close their files, then the
  // temporary file is deleted unless it was moved into place.
  LTmpFile tmp;
  LQuillonStream source;
  LQuillonStream target;
  source.m_lock.Lock();
  LMutexLock sourceGuard(&source.m_lock);
  target.m_lock.Lock();
  LMutexLock targetGuard(&target.m_lock);

  if (!source.Open(path))
    return source.GetError();
  if (source.m_indexPosition <= source.m_dataStart)
    return CError();
  const std::int64_t dataLength = std::int64_t(source.m_dataEnd) - source.m_dataStart;
  const std::int64_t indexLength = std::int64_t(source.m_indexEnd) - source.m_indexPosition;
  // The data block must lie inside what the file holds, or the copy would run past it.
  if (dataLength <= 0 || indexLength <= 0 || source.m_dataStart < 0 || source.m_dataEnd > source.m_layer.GetSize())
    return CError::FromText(kTextInvalidData);

  if (!quillon_pass::CreateTmpFile(tmp, "tmp"))
    return CError::FromText("Cannot create tmp file!");
  if (!target.Create(tmp.CStr()))
    return target.GetError();
  target.m_writing = false;

  const std::int64_t newIndexPosition = target.m_endOfHeaders;
  const std::int64_t newIndexEnd = newIndexPosition + indexLength;
  const std::int64_t newDataStart = newIndexEnd;
  const std::int64_t newDataEnd = newDataStart + dataLength;
  if (!FitsPosition(newDataEnd) || newDataEnd > LArchiveCrypt::kMaxLength)
    return CError::FromText(kTextInvalidData);
  target.m_indexPosition = std::int32_t(newIndexPosition);
  target.m_indexEnd = std::int32_t(newIndexEnd);
  target.m_dataStart = std::int32_t(newDataStart);
  target.m_dataEnd = std::int32_t(newDataEnd);
  target.m_fileEnd = std::int32_t(newDataEnd);
  const std::int32_t shift = std::int32_t(newDataStart - source.m_dataStart);

  if (!source.RelocateIndex(shift, target.m_dataStart, target.m_dataEnd))
    return CError::FromText(kTextInvalidData);
  if (!source.WriteIndex(target))
    return target.GetError();
  if (target.m_indexEnd != newIndexEnd)
    return CError::FromText(kTextInvalidData);

  AMem<char> buffers[2];
  if (!buffers[0].AllocRaw(kCopyBufferBytes) || !buffers[1].AllocRaw(kCopyBufferBytes))
    return CError::FromOutOfMemory();
  source.m_layer.Seek(source.m_dataStart);
  target.m_layer.Seek(target.m_dataStart);
  // The next chunk is read while this one is written. Declared after the streams, so that a
  // read still running when this returns is waited for before they go.
  ChunkRead read;
  read.layer = &source.m_layer;
  std::unique_ptr<LSysTaskPool::Batch> reading;
  auto startRead = [&](char* into, std::int64_t left) {
    read.buffer = into;
    read.chunk = int(std::min<std::int64_t>(left, kCopyBufferBytes));
    read.got = 0;
    reading = std::make_unique<LSysTaskPool::Batch>(&ChunkRead::Job, &read, 1);
    LSysTaskPool::Shared().Start(*reading);
  };
  auto finishRead = [&]() {
    LSysTaskPool::Shared().Wait(*reading, LSysTaskPool::kWaitForever);
    reading.reset();
    return read.got == read.chunk && !source.m_layer.IsError();
  };
  std::int64_t remaining = dataLength;
  std::int64_t done = 0;
  int current = 0;
  bool copied = !source.m_layer.IsError() && !target.m_layer.IsError();
  if (copied)
    startRead(buffers[current].Data(), remaining);
  while (copied && remaining > 0) {
    if (!finishRead()) {
      copied = false;
      break;
    }
    const int chunk = read.chunk;
    if (remaining > chunk)
      startRead(buffers[1 - current].Data(), remaining - chunk);
    if (progress && !progress->OnCompressProgress(kTextProgress, base + span * float(double(done) / double(dataLength))))
      return CError::FromText("Aborted by user!");
    target.m_layer.WriteRaw(buffers[current].Data(), chunk);
    if (target.m_layer.IsError())
      break;
    remaining -= chunk;
    done += chunk;
    current = 1 - current;
  }
  if (reading)
    finishRead();
  if (source.m_layer.IsError() || !copied || remaining > 0) {
    CError error = source.GetError();
    if (!error.IsError())
      error = CError::FromText(kTextInvalidData);
    return error;
  }
  if (!source.Close(false))
    return source.GetError();
  if (!target.Close(false))
    return target.GetError();

  bool copiedOnly = false;
  if (!quillon_pass::ReplaceFile(tmp.CStr(), newPath, &copiedOnly) && !copiedOnly)
    return CError::FromLastSystemError();
  if (!copiedOnly)
    tmp.Detach();
  return CError();
}
