/*
 * Feeds the buffered archive base from a Win32 file handle. Open turns the mode into CreateFileA
 * flags and passes the handle to Attach, which drops the former file and gives the base one
 * transfer buffer for one direction. From then on m_writing tells Close, GetSize and SeekRel
 * whether pending output must be written before they use the handle. Failures go into the base's
 * error object, so a returned 0 has to be read together with IsError.
 */
#include "system/archive/LArchiveFile.h"

#include <algorithm>
#include <climits>

#include "system/defines/XAFsName.h"
#include "system/fs/FsServices.h"

namespace {

constexpr const char* kEndOfFile = "End of file!";
constexpr const char* kDiskFull = "UnbufferedWriteRaw: Disk full!";
constexpr const char* kTooLarge = "File too large (2 GiB or more)!";

// SetFilePointer with a 32-bit distance; false when it failed.
bool MovePointer(HANDLE handle, LONG distance, DWORD* position)
{
  // 0xFFFFFFFF is the failure mark but can also be a valid position, so the last error decides.
  DWORD result = SetFilePointer(handle, distance, nullptr, FILE_CURRENT);
  if (result == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
    return false;
  *position = result;
  return true;
}

} // namespace

LArchiveFile::~LArchiveFile()
{
  Close(false);
  m_buffer.Clear();
}

std::int64_t LArchiveFile::FileSize()
{
  DWORD high = 0;
  DWORD low = GetFileSize(m_handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    Error().SetLastSystemError();
    return -1;
  }
  return std::int64_t((std::uint64_t(high) << 32) | low);
}

bool LArchiveFile::Attach(HANDLE handle, bool write, bool own)
{
  Close(false);
  Reset();
  char* buffer = m_buffer.AllocRaw(kBufferBytes);
  int capacity = kBufferBytes;
  if (!buffer) {
    buffer = m_fallback;
    capacity = kFallbackBytes;
  }
  if (write)
    SetWriteBuffer(buffer, capacity);
  else
    SetReadBuffer(buffer, capacity);
  m_writing = write;
  if (handle == INVALID_HANDLE_VALUE) {
    Error().SetLastSystemError();
    return false;
  }
  // Taken over before the size check, so that an owned handle refused there is still closed by the
  // next Close or the destructor.
  m_handle = handle;
  m_own = own;
  std::int64_t size = FileSize();
  if (size > INT_MAX) {
    Error().SetError(kTooLarge);
    return false;
  }
  return size >= 0;
}

bool LArchiveFile::Open(const char* name, int mode, bool own)
{
  // An owned old handle goes before CreateFileA: opened for writing it shares nothing, and
  // reopening the same file would fail.
  Close(false);
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = 0;
  DWORD creation = CREATE_ALWAYS;
  bool write = true;
  switch (LArchiveFileMode(mode)) {
  case LArchiveFileMode::Update:
    creation = OPEN_EXISTING;
    break;
  case LArchiveFileMode::Create:
    break;
  case LArchiveFileMode::CreatePath: {
    // The file's folder and its parents; the open below reports what still fails.
    const XAString<char> folder = XAFsName<char>(name).DirPart();
    if (!folder.IsEmpty())
      fs_create_dir_path(folder.CStr());
    break;
  }
  case LArchiveFileMode::Append:
    creation = OPEN_ALWAYS;
    break;
  case LArchiveFileMode::Read:
  default:
    access = GENERIC_READ;
    share = FILE_SHARE_READ;
    creation = OPEN_EXISTING;
    write = false;
    break;
  }
  HANDLE handle = CreateFileA(name ? name : "", access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!Attach(handle, write, own))
    return false;
  if (LArchiveFileMode(mode) == LArchiveFileMode::Append) {
    int size = GetSize();
    // For a 300-byte file the pointer moves from 0 to 300, and SetPosition tells the base, as the
    // raw skip does not. A failed GetSize also gives 0, which the final IsError sorts out.
    if (size > 0) {
      if (UnbufferedSkipRaw(size, size) < size)
        return false;
      SetPosition(size);
    }
  }
  return !IsError();
}

bool LArchiveFile::Close(bool force)
{
  // Detached before anything is released, because the flush needs both the buffer and the open
  // handle.
  if (m_writing)
    SetWriteBuffer(nullptr, 0); // writes out what is pending first
  else
    SetReadBuffer(nullptr, 0);
  m_writing = false;
  m_buffer.Clear();
  if (m_handle != INVALID_HANDLE_VALUE && (m_own || force)) {
    if (!CloseHandle(m_handle))
      Error().SetLastSystemError();
  }
  m_handle = INVALID_HANDLE_VALUE;
  m_own = false;
  // An error held from an earlier read or write also gives false; LoadFileToString relies on this
  // to reject a partly read text.
  return !IsError();
}

int LArchiveFile::GetSize()
{
  if (m_writing)
    Flush();
  if (m_handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    Error().SetLastSystemError();
    return 0;
  }
  std::int64_t size = FileSize();
  if (size < 0)
    return 0;
  if (size > INT_MAX) {
    Error().SetError(kTooLarge);
    return 0;
  }
  return int(size);
}

int LArchiveFile::UnbufferedReadRaw(void* destination, int min, int max)
{
  if (max <= 0)
    return 0;
  DWORD got = 0;
  if (!ReadFile(m_handle, destination, DWORD(max), &got, nullptr)) {
    // End of file is judged by min alone: with 2 bytes left, min 4 returns 2 and records the
    // error, min 0 returns 2 without one.
    if (GetLastError() != ERROR_HANDLE_EOF) {
      Error().SetLastSystemError();
      return 0;
    }
  }
  if (int(got) < min)
    Error().SetError(kEndOfFile);
  return int(got);
}

int LArchiveFile::UnbufferedSkipRaw(int min, int)
{
  if (min <= 0)
    return 0;
  // Positions are 32-bit and no file this archive opens is larger (GetSize refuses it), so a
  // skip beyond the largest position passes the end of the file: it stops there.
  const int room = INT_MAX - std::max(PositionBase(), 0);
  // With the base at INT_MAX - 10 and min 50, room is 10: the error is recorded, the pointer moves
  // 10 and 10 is returned.
  if (min > room) {
    Error().SetError(kEndOfFile);
    min = room;
    if (min <= 0)
      return 0;
  }
  DWORD position = 0;
  if (!MovePointer(m_handle, min, &position)) {
    Error().SetLastSystemError();
    return 0;
  }
  return min;
}

int LArchiveFile::UnbufferedWriteRaw(const void* source, int length)
{
  if (length <= 0)
    return 0;
  if (PositionBase() > INT_MAX - length) {
    Error().SetError(kTooLarge);
    return 0;
  }
  DWORD written = 0;
  if (!WriteFile(m_handle, source, DWORD(length), &written, nullptr)) {
    Error().SetLastSystemError();
    return 0;
  }
  if (int(written) < length)
    Error().SetError(kDiskFull);
  return int(written);
}

int LArchiveFile::SeekRel(int delta)
{
  if (delta == 0)
    return Tell();
  if (m_writing) {
    Flush();
  } else {
    // The file pointer is ahead of the reader by the unread bytes. With 1024 read and 24 used,
    // unread is 1000: a delta of 1500 becomes 500 and lands on 1524, a delta of -10 becomes -1010
    // and lands on 14.
    int unread = ReadBufferedCount();
    if (delta >= 0 && delta <= unread) {
      SkipRaw(delta, delta);
      return Tell();
    }
    DiscardReadBuffer();
    delta -= unread;
  }
  DWORD before = 0;
  DWORD after = 0;
  // The zero move only reads the pointer. The difference is what counts, since Attach accepts a
  // handle that does not stand at the file's start.
  if (!MovePointer(m_handle, 0, &before) || !MovePointer(m_handle, delta, &after)) {
    Error().SetLastSystemError();
    return 0;
  }
  SetPosition(Tell() + int(std::int64_t(after) - std::int64_t(before)));
  return Tell();
}

XAString<char> LoadFileToString(const char* name)
{
  LArchiveFile file(name, int(LArchiveFileMode::Read), true);
  if (file.IsError())
    return XAString<char>();
  XAString<char> text = file.ReadStringBytes(file.GetSize());
  if (!file.Close(false))
    return XAString<char>();
  return text;
}
