#include "media/sound/LOggVorbisDataFile.h"

#include <sys/types.h>

#include <cerrno>

#include "platform/fs/NativeNames.h"

LOggVorbisDataFile::~LOggVorbisDataFile() { Close(); }

bool LOggVorbisDataFile::Open(const char* name)
{
  if (!name) {
    Close();
    return false;
  }
  // The name as the program holds it: the file layer gives its name on disk.
  return Attach(std::fopen(fs_native_path(name).c_str(), "rb"));
}

bool LOggVorbisDataFile::Attach(std::FILE* file)
{
  Close();
  if (!file)
    return false;
  m_file = file;
  return true;
}

std::size_t LOggVorbisDataFile::Read(void* buffer, std::size_t size, std::size_t count)
{
  if (!m_file || !buffer) {
    errno = EINVAL;
    return 0;
  }
  return std::fread(buffer, size, count, m_file);
}

int LOggVorbisDataFile::Seek(std::int64_t offset, int origin)
{
  if (!m_file)
    return -1;
  int whence = SEEK_SET;
  switch (static_cast<LOggVorbisSeekOrigin>(origin)) {
  case LOggVorbisSeekOrigin::Begin:
    whence = SEEK_SET;
    break;
  case LOggVorbisSeekOrigin::Current:
    whence = SEEK_CUR;
    break;
  case LOggVorbisSeekOrigin::End:
    whence = SEEK_END;
    break;
  default:
    return -1;
  }
  // The whole 64-bit offset is passed on; off_t is 64 bits wide on the platforms we build for.
  static_assert(sizeof(off_t) >= sizeof(std::int64_t), "64-bit file offsets are required");
  return fseeko(m_file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int LOggVorbisDataFile::Close()
{
  if (!m_file)
    return 0;
  const int result = std::fclose(m_file);
  m_file = nullptr;
  return result == 0 ? 0 : -1;
}

std::int64_t LOggVorbisDataFile::Tell()
{
  if (!m_file)
    return -1;
  const off_t position = ftello(m_file);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}
