#pragma once
// LBitLArchive: a bit stream inside a byte archive (LArchiveBase), so that a compressed record
// or a table block sits between ordinary archive fields. Every error of the bit stream is
// recorded in the byte archive's error holder. The byte archive is not owned; it must outlive
// this object, whose destructor flushes, so that the stream ends on a byte boundary and the
// next archive field starts at the following byte.

#include "showfile/LBitArchiveBytes.h"

class LArchiveBase;

class LBitLArchive : public LBitArchiveBytes {
public:
  explicit LBitLArchive(LArchiveBase* archive) : m_archive(archive) {}
  ~LBitLArchive() override { LBitLArchive::Flush(); }

  CError& GetError() override;
  const CError& GetError() const override;
  // One byte of the archive; 0 at its end and without an archive.
  std::uint8_t ReadByte() override;
  void WriteByte(std::uint8_t byte) override;
  // The unread part of the byte archive's read buffer.
  int BufferedBytes(const std::uint8_t*& bytes) override;
  void TakeBytes(int count) override;
  // Refills the read buffer when the archive's size says the bytes are there.
  bool ShowBytes(int count) override;

private:
  LArchiveBase* m_archive { nullptr };
};
