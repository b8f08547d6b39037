#pragma once
// LArchiveFile: the archive over a file handle. Show files, parameter files, the fog cache, BMP
// and WAV files and the encoder's output are read and written through it; the enciphering layer
// stacks on top of it. An archive reads or writes, never both: Attach gives its 1024-byte
// transfer buffer to the base as the read buffer or as the write buffer.
//
// Sizes and positions are signed 32-bit: a file of 2 GiB or more is refused when it is opened,
// and a write that would take a file past 2 GiB - 1 bytes fails, each with an error.
//
// Like every archive it has no lock; its owner serialises its use.

#include <cstdint>

#include "platform/fs/FileApi.h"
#include "system/archive/LArchiveBase.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"

// The ways Open opens a file.
enum class LArchiveFileMode : int {
  Read = 0,       // an existing file
  Update = 1,     // overwrite inside an existing file from its start
  Create = 2,     // a new or emptied file
  CreatePath = 3, // as Create, after making the file's folder and any missing parent
  Append = 4,     // write after the end of the file, which is made when missing
};

class LArchiveFile : public LArchiveBase {
public:
  static constexpr int kBufferBytes = 1024;
  static constexpr int kFallbackBytes = 16;

  LArchiveFile() = default;
  LArchiveFile(const char* name, int mode, bool own) { Open(name, mode, own); }
  ~LArchiveFile() override;

  int UnbufferedReadRaw(void* destination, int min, int max) override;
  // Moves the file pointer forward by exactly min bytes (past the end is no error here).
  int UnbufferedSkipRaw(int min, int max) override;
  int UnbufferedWriteRaw(const void* source, int length) override;
  // Writes out pending bytes, detaches the buffer and closes the handle when owned or forced;
  // the handle is forgotten in any case. True when no error is held.
  bool Close(bool force) override;
  int GetSize() override;
  bool IsSeekable() override { return true; }
  int SeekRel(int delta) override;

  // Closes, resets the base and attaches the handle for writing or reading; false (with the
  // operating system's text for the last error) for INVALID_HANDLE_VALUE.
  virtual bool Attach(HANDLE handle, bool write, bool own);
  // Opens the file (name in the Windows character set) in one of the LArchiveFileMode modes; any
  // other mode reads.
  virtual bool Open(const char* name, int mode, bool own);
  bool Open(const char* name, LArchiveFileMode mode, bool own) { return Open(name, int(mode), own); }

  HANDLE Handle() const { return m_handle; }

private:
  // The file's size in bytes; -1 with the error recorded when it cannot be read.
  std::int64_t FileSize();

  HANDLE m_handle { INVALID_HANDLE_VALUE };
  bool m_own { false };
  bool m_writing { false };
  AMem<char> m_buffer;
  char m_fallback[kFallbackBytes] {};
};

// The whole file as a string; the empty string on any failure (the error is not passed on).
XAString<char> LoadFileToString(const char* name);
