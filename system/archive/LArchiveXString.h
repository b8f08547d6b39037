#pragma once
// LArchiveXString<S>: the archive over memory. Opened for writing it collects the bytes in a
// growing string that GetString copies out; opened for reading it serves a string (shared, never
// written) or a caller's buffer (read in place, or copied first).
//
// Writing grows the content to twice the needed size when it no longer fits. Reading may also be
// used while writing: the enciphering layer reads back blocks it wrote through this archive.
// Bytes still in the write buffer are dropped by the destructor; Close and GetString flush.
//
// Like every archive it has no lock; its owner serialises its use. Instantiated for
// XAString<char> only.

#include "system/archive/LArchiveBase.h"
#include "system/defines/XAString.h"

template <typename S> class LArchiveXString : public LArchiveBase {
public:
  // Capacity of the transfer buffer and the least capacity of the content.
  static constexpr int kTransferBytes = 1024;

  LArchiveXString() = default;
  explicit LArchiveXString(int capacity) { OpenWrite(capacity); }
  LArchiveXString(const S& text, int length) { OpenRead(text, length); }
  LArchiveXString(const void* buffer, int length, bool copy) { OpenReadBuffer(buffer, length, copy); }
  ~LArchiveXString() override;

  // Opens for writing with room for capacity bytes of content.
  bool OpenWrite(int capacity);
  // Reads the first length bytes of text (all of them when length is negative; a longer length
  // is cut to the text). The text's block is shared, not copied.
  bool OpenRead(const S& text, int length);
  // Reads length bytes of the caller's buffer. Without copy they are read in place and the
  // caller keeps the memory alive until Close; with copy later changes to it are not seen.
  bool OpenReadBuffer(const void* buffer, int length, bool copy);

  // A copy of the content (after writing out pending bytes); empty when there is none.
  S GetString();

  int UnbufferedReadRaw(void* destination, int min, int max) override;
  int UnbufferedSkipRaw(int min, int max) override;
  // Refused with an error unless opened for writing: a string being read is shared.
  int UnbufferedWriteRaw(const void* source, int length) override;
  bool Close(bool force) override;
  int GetSize() override;
  bool IsSeekable() override { return true; }
  int SeekRel(int delta) override;

private:
  enum class Mode { Closed, Read, Write };

  void Clear();
  bool AllocTransfer(int requested);
  bool MakeRoom(int bytes);

  Mode m_mode { Mode::Closed };
  S m_transfer; // its length is the capacity of the base's read or write buffer
  char* m_transferChars { nullptr };
  S m_content; // its length is the capacity; the bytes written or the string being read
  const char* m_contentChars { nullptr }; // reading a buffer in place: the caller's bytes
  int m_size { 0 };                       // bytes of valid content
  int m_position { 0 };                   // next byte to read or write, 0 <= position <= size
};

extern template class LArchiveXString<XAString<char>>;
