#pragma once
// LArchiveBase: the buffered base of every archive and the archive encoding in which every
// record the system stores or sends is written.
//
// Encoding: integers big-endian two's complement; floats and doubles as their IEEE bit patterns,
// big-endian; bools one byte 0 or 1; counts compact (one byte 0..253, or 254 and an unsigned
// 16-bit value, or 255 and a signed 32-bit value); strings and blobs a count and the bytes;
// version headers two counts (version, oldest version able to read it).
//
// The derived class owns the buffer memory (typically 1024 bytes) and attaches it as read
// buffer, write buffer or both; the base only points into it. Errors never stop an archive:
// every failure is recorded in its CError (the first one wins) and reads give zeros or empty
// values, so callers check once per record or file. An archive has no lock; its owner
// serialises its use.

#include <cstdint>

#include "system/archive/LArchiveImplementationInterface.h"
#include "system/defines/XAString.h"
#include "system/modules/CError.h"

class LArchiveBase : public LArchiveImplementationInterface {
public:
  // Marks of the compact count.
  static constexpr int kCountMaxByte = 253;
  static constexpr unsigned char kCount16 = 254;
  static constexpr unsigned char kCount32 = 255;
  static constexpr int kCountMax16 = 65535;
  // maxLength of ReadString that accepts a string of any length.
  static constexpr int kAnyLength = 0x7FFFFFFF;

  LArchiveBase();
  LArchiveBase(const LArchiveBase&) = delete;
  LArchiveBase& operator=(const LArchiveBase&) = delete;
  // Neither flushes nor closes: derived archives close in their own destructors.
  ~LArchiveBase() override = default;

  // Writes out pending output, clears the error, detaches both buffers and zeroes the position
  // and the version fields.
  void Reset();

  CError& Error() { return m_error; }
  const CError& Error() const { return m_error; }
  // True in the error states (error, file-system error), not for information.
  bool IsError() const { return m_error.IsError(); }
  XAString<char> GetErrorText() const { return m_error.GetErrorText(); }

  // Buffers (memory of the derived class). A null pointer and 0 detach.
  void SetReadBuffer(char* buffer, int capacity);
  // Writes out what the old write buffer holds before attaching the new one.
  void SetWriteBuffer(char* buffer, int capacity);
  bool HasReadBuffer() const { return m_readStart != nullptr; }
  bool HasWriteBuffer() const { return m_writeStart != nullptr; }
  int ReadBufferedCount() const { return int(m_readEnd - m_readCursor); }
  const char* ReadCursor() const { return m_readCursor; }
  void DiscardReadBuffer() { m_readCursor = m_readEnd = m_readStart; }
  void DiscardWriteBuffer() { m_writeCursor = m_writeStart; }
  void DiscardBuffers()
  {
    DiscardReadBuffer();
    DiscardWriteBuffer();
  }

  // Logical position: that of the next byte the caller reads or writes.
  int Tell() const;
  // Makes Tell return position.
  void SetPosition(int position);
  int Seek(int position);

  // Defaults for derived archives without these abilities.
  int UnbufferedSkipRaw(int min, int max) override;
  int GetSize() override { return 0; }
  bool IsSeekable() override { return false; }
  int SeekRel(int delta) override;

  // Raw transfer; each returns the number of bytes transferred.
  int ReadRaw(void* destination, int min, int max);
  int SkipRaw(int min, int max);
  int WriteRaw(const void* source, int length);
  int Flush();
  // Makes at least need unread bytes available when the source has them; returns the bytes
  // available (never more than the buffer holds).
  int FillReadBuffer(int need);
  // Consumes a block of available bytes whose length the caller has read: the first
  // min(available, max) go to destination (none for a null destination), the rest are skipped.
  // Records an error when available < min, or when strict and available > max.
  int ReadCountMinMax(void* destination, int available, int min, int max, bool strict);

  void WriteUInt8(int value);
  void WriteUInt16(int value);
  void WriteInt32(std::int32_t value);
  void WriteInt64(std::int64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteBool(int value);
  void WriteCount(int count);
  // Count, then the bytes (nothing more when count <= 0).
  void WriteBlob(const void* data, int count);
  // Count of the characters, then the characters; null writes count 0.
  void WriteCString(const char* text);
  void WriteString(const XAString<char>& text);
  void WriteVersion(int version, int oldest);
  // The archive form of a CError: count state; unless none, count code and the message.
  void WriteError(const CError& error);

  // Readers give 0, false or an empty value when fewer bytes remain than they need; those bytes
  // stay unread and the derived class has recorded the shortage.
  int ReadUInt8();
  int ReadUInt16();
  std::int32_t ReadInt32();
  std::int64_t ReadInt64();
  float ReadFloat();
  double ReadDouble();
  bool ReadBool();
  int ReadCount();
  // A count-prefixed string cut to maxLength characters; the archive ends up after the whole
  // stored string. Returns the characters kept (0 and an empty string on failure).
  int ReadString(XAString<char>& text, int maxLength = kAnyLength);
  // The next count raw bytes; empty when count <= 0, when an error is held already, or when
  // fewer bytes remain.
  XAString<char> ReadStringBytes(int count);
  XAString<char> ReadAll() { return ReadStringBytes(GetSize()); }
  // Reads a count and skips that many bytes.
  void SkipBlob();

  // Version header check: false with "Cannot handle incompatible (newer) format!" when
  // current < stored oldest, with "Cannot handle incompatible (old) format!" when the stored
  // version < oldestReadable, and also when the archive holds an error.
  bool ReadVersion(int current, int oldestReadable);
  bool ReadVersionEx(int current, int oldestReadable, int* version);
  // The same for the second version pair, but an error held before does not make it fail.
  bool ReadVersion2(int current, int oldestReadable);
  bool ReadVersion2Ex(int current, int oldestReadable, int* version);
  int Version() const { return m_version; }
  int OldestCompatible() const { return m_oldestCompatible; }
  int Version2() const { return m_version2; }
  int OldestCompatible2() const { return m_oldestCompatible2; }

protected:
  // Derived archives move the position base as their source moves.
  int PositionBase() const { return m_positionBase; }
  void SetPositionBase(int position) { m_positionBase = position; }

private:
  // Reads width bytes for a typed reader into out; false (nothing consumed) when fewer remain.
  bool ReadFixed(unsigned char* out, int width);
  // Writes width encoded bytes, through the buffer when it can hold them.
  void WriteFixed(const unsigned char* bytes, int width);
  // Fills text with the next count bytes without trusting count for the allocation, then skips
  // trailing bytes (also when the allocation fails). False and an empty text when fewer bytes
  // arrive or memory runs out.
  bool ReadBytesInto(XAString<char>& text, int count, int trailing);
  void SkipBytes(int count);
  bool CheckVersion(int current, int oldestReadable, int storedVersion, int storedOldest);

  CError m_error;

  char* m_readStart { nullptr };
  int m_readCapacity { 0 };
  char* m_readCursor { nullptr }; // next unread byte
  char* m_readEnd { nullptr };    // one past the last fetched byte

  char* m_writeStart { nullptr };
  int m_writeCapacity { 0 };
  char* m_writeCursor { nullptr }; // pending output runs from the start to here
  char* m_writeEnd { nullptr };

  // Bytes the derived class has delivered (reading) or accepted (writing) so far.
  int m_positionBase { 0 };

  int m_version { 0 };
  int m_oldestCompatible { 0 };
  int m_version2 { 0 };
  int m_oldestCompatible2 { 0 };
};
