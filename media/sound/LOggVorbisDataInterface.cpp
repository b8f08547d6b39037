/*
 * Connects the decoding library to a C++ byte source: opening hands over the object with four free
 * functions, which cast the pointer back and call its virtual methods.
 */
#include "media/sound/LOggVorbisDataInterface.h"

#include <cerrno>

std::size_t LOggVorbisDataInterface::Read(void*, std::size_t, std::size_t)
{
  // The library takes a zero count with errno set as a read error, and without it as the end of
  // the data.
  errno = EINVAL;
  return 0;
}

int LOggVorbisDataInterface::Seek(std::int64_t, int) { return -1; }

int LOggVorbisDataInterface::Close() { return -1; }

std::int64_t LOggVorbisDataInterface::Tell() { return -1; }

int LOggVorbisDataInterface::OpenVorbisFile(OggVorbis_File* state)
{
  // Each callback casts back to the base type, the exact type of the pointer passed here.
  const ov_callbacks callbacks { ov_read_cb, ov_seek_cb, ov_close_cb, ov_tell_cb };
  return ov_open_callbacks(this, state, nullptr, 0, callbacks);
}

std::size_t ov_read_cb(void* buffer, std::size_t size, std::size_t count, void* source)
{
  if (!source) {
    errno = EINVAL;
    return 0;
  }
  return static_cast<LOggVorbisDataInterface*>(source)->Read(buffer, size, count);
}

int ov_seek_cb(void* source, ogg_int64_t offset, int origin)
{
  if (!source)
    return -1;
  return static_cast<LOggVorbisDataInterface*>(source)->Seek(offset, origin);
}

int ov_close_cb(void* source)
{
  if (!source)
    return -1;
  return static_cast<LOggVorbisDataInterface*>(source)->Close();
}

long ov_tell_cb(void* source)
{
  if (!source)
    return -1;
  return static_cast<long>(static_cast<LOggVorbisDataInterface*>(source)->Tell());
}
