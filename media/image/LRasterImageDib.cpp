// Packed DIBs and the clipboard: SaveDIB, LRasterImage::SaveHDib, ReadBmpToHDib, FromHDib,
// PasteFromClipboard and CopyToClipboard.
//
// A packed DIB is converted to and from an image only through a complete BMP file in a string
// archive, so the BMP reader and writer stay the one codec; this file adds or strips the 14-byte
// file header. All of it runs on the calling thread; the clipboard guards itself.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "media/image/DibFunctions.h"
#include "media/image/LRasterImage.h"
#include "platform/clipboard/Clipboard.h"
#include "system/archive/LArchiveXString.h"

namespace {

using LStringArchive = LArchiveXString<XAString<char>>;

constexpr int kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr int kTableEntryBytes = 4;
constexpr std::uint32_t kColoursUsedMask = 0xFFFF;
constexpr std::int64_t kMaxFileBytes = INT32_MAX;

enum class Compression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };
// BI_BITFIELDS: three 4-byte masks (red, green, blue) follow the 40-byte header.
constexpr int kBitFieldMasksBytes = 12;

// Room beyond the DIB for the file header when it is written as a BMP file.
constexpr int kFileSlackBytes = 4096;
// The clipboard's BMP file starts with this much room.
constexpr int kCopyInitialBytes = 0x10000;
// A BMP file of unstated length is read in pieces of this size.
constexpr int kReadPieceBytes = 1 << 20;

constexpr const char* kNilText = "SaveDIB, bitmap NIL!";
constexpr const char* kUnsupportedText = "SaveDIB, Unsupported format!";
constexpr const char* kIncompleteText = "SaveDIB, bitmap data incomplete!";
constexpr const char* kCannotLockText = "Cannot lock HDIB!";
constexpr const char* kInvalidBmpText = "Invalid BMP file!";
constexpr const char* kNullDibText = "HDIB is NULL!";
constexpr const char* kCannotOpenText = "Cannot open Clipboard!";
constexpr const char* kNoBitmapText = "No bitmap on Clipboard!";
constexpr const char* kCannotPutText = "Cannot put bitmap to Clipboard!";

void PutLe(unsigned char* p, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    p[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t U32(const unsigned char* p)
{
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// A new fixed global block holding size bytes; null when it cannot be had.
HGLOBAL CopyToGlobal(const unsigned char* bytes, std::size_t size)
{
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
  if (!block)
    return nullptr;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  if (size > 0)
    std::memcpy(p, bytes, size);
  GlobalUnlock(block);
  return block;
}

// Reads bytes bytes into a new fixed global block from an archive that does not state its size:
// the buffer grows with what arrives, so a stated size alone never allocates. Null when the
// archive comes short (it records why) or memory runs out (recorded here).
HGLOBAL ReadUnsized(LArchiveBase& archive, std::int64_t bytes)
{
  std::unique_ptr<unsigned char[]> data;
  std::int64_t capacity = 0;
  std::int64_t have = 0;
  while (have < bytes) {
    const std::int64_t piece = std::min<std::int64_t>(bytes - have, kReadPieceBytes);
    if (have + piece > capacity) {
      const std::int64_t grown = std::min<std::int64_t>(std::max(capacity * 2, have + piece), bytes);
      std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[std::size_t(grown)]);
      if (!bigger) {
        archive.Error().SetOutOfMemory();
        return nullptr;
      }
      if (have > 0)
        std::memcpy(bigger.get(), data.get(), std::size_t(have));
      data = std::move(bigger);
      capacity = grown;
    }
    const int got = archive.ReadRaw(data.get() + have, int(piece), int(piece));
    if (archive.IsError())
      return nullptr;
    have += got;
  }
  HGLOBAL block = CopyToGlobal(data.get(), std::size_t(bytes));
  if (!block)
    archive.Error().SetOutOfMemory();
  return block;
}

// Everything the archive has been given, pending bytes written out first; false when it holds
// an error.
bool WrittenBytes(LStringArchive& writer, XAString<char>& bytes)
{
  writer.Flush();
  bytes = writer.GetString();
  return !writer.IsError();
}

} // namespace

bool SaveDIB(LArchiveBase& archive, const BITMAPINFOHEADER* dib, const void* colours, const void* bits,
             std::int64_t dibBytes)
{
  if (!dib) {
    archive.Error().SetError(kNilText);
    return false;
  }
  if (dibBytes >= 0 && dibBytes < 4) {
    archive.Error().SetError(kIncompleteText);
    return false;
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(dib);
  if (U32(raw) != kInfoHeaderBytes) {
    archive.Error().SetError(kUnsupportedText);
    return false;
  }
  if (dibBytes >= 0 && dibBytes < std::int64_t(kInfoHeaderBytes)) {
    archive.Error().SetError(kIncompleteText);
    return false;
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, raw, sizeof header);

  std::int64_t entries = header.biClrUsed & kColoursUsedMask;
  if (entries == 0)
    entries = header.biBitCount == 1 ? 2 : header.biBitCount == 4 ? 16 : header.biBitCount == 8 ? 256 : 0;
  std::int64_t tableBytes = entries * kTableEntryBytes;
  // The masks of a bit-field DIB stand where a colour table would; they travel with it so that
  // the pixel bits are taken from where they start.
  if (header.biCompression == std::uint32_t(Compression::BitFields) && entries == 0 &&
      (header.biBitCount == 16 || header.biBitCount == 32))
    tableBytes = kBitFieldMasksBytes;

  std::int64_t imageBytes = 0;
  if (header.biCompression == std::uint32_t(Compression::Rle8) ||
      header.biCompression == std::uint32_t(Compression::Rle4)) {
    imageBytes = header.biSizeImage;
  } else {
    // Row size and row count are each within 64 bits, their product need not be: the check
    // comes before the multiplication.
    const std::int64_t rowBytes = ((std::int64_t(header.biBitCount) * header.biWidth + 31) / 32) * 4;
    const std::int64_t rows = std::llabs(header.biHeight);
    if (rowBytes < 0 || (rows > 0 && rowBytes > kMaxFileBytes / rows)) {
      archive.Error().SetError(kUnsupportedText);
      return false;
    }
    imageBytes = rowBytes * rows;
    if (imageBytes > kMaxFileBytes) {
      archive.Error().SetError(kUnsupportedText);
      return false;
    }
    header.biSizeImage = DWORD(imageBytes);
  }
  const std::int64_t offset = kFileHeaderBytes + std::int64_t(kInfoHeaderBytes) + tableBytes;
  const std::int64_t fileSize = offset + imageBytes;
  if (fileSize > kMaxFileBytes) {
    archive.Error().SetError(kUnsupportedText);
    return false;
  }
  // Parts not passed separately are read from the block, which must hold them.
  // Pixel bits taken from the block lie after the table, whether or not the table is passed.
  const std::int64_t needed =
    std::int64_t(kInfoHeaderBytes) + (bits ? (colours ? 0 : tableBytes) : tableBytes + imageBytes);
  if (dibBytes >= 0 && needed > dibBytes) {
    archive.Error().SetError(kIncompleteText);
    return false;
  }

  unsigned char fileHeader[kFileHeaderBytes] = {};
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  PutLe(fileHeader + 2, std::uint32_t(fileSize), 4);
  PutLe(fileHeader + 10, std::uint32_t(offset), 4);
  archive.WriteRaw(fileHeader, kFileHeaderBytes);
  archive.WriteRaw(&header, int(sizeof header));
  const unsigned char* afterHeader = raw + kInfoHeaderBytes;
  if (tableBytes > 0)
    archive.WriteRaw(colours ? colours : afterHeader, int(tableBytes));
  if (imageBytes > 0)
    archive.WriteRaw(bits ? bits : afterHeader + tableBytes, int(imageBytes));
  return !archive.IsError();
}

bool LRasterImage::SaveHDib(LArchiveBase& archive, HGLOBAL dib)
{
  void* p = GlobalLock(dib);
  if (!p) {
    archive.Error().SetError(kCannotLockText);
    return false;
  }
  SaveDIB(archive, static_cast<const BITMAPINFOHEADER*>(p), nullptr, nullptr, std::int64_t(GlobalSize(dib)));
  GlobalUnlock(dib);
  return !archive.IsError();
}

bool LRasterImage::ReadBmpToHDib(LArchiveBase& archive, HGLOBAL& dib)
{
  dib = nullptr;
  unsigned char fileHeader[kFileHeaderBytes] = {};
  archive.ReadRaw(fileHeader, kFileHeaderBytes, kFileHeaderBytes);
  if (archive.IsError())
    return false;
  const std::uint32_t fileSize = U32(fileHeader + 2);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M' || fileSize <= std::uint32_t(kFileHeaderBytes) ||
      fileSize > kMaxFileBytes) {
    archive.Error().SetError(kInvalidBmpText);
    return false;
  }
  const std::int64_t bytes = std::int64_t(fileSize) - kFileHeaderBytes;

  const int size = archive.GetSize();
  if (size <= 0) {
    dib = ReadUnsized(archive, bytes);
    return dib != nullptr && !archive.IsError();
  }
  if (bytes > std::int64_t(size) - archive.Tell()) {
    // Fewer bytes remain than the header states: the archive records the shortage itself,
    // and nothing is allocated for bytes that are not there.
    archive.SkipRaw(int(bytes), int(bytes));
    archive.Error().SetError(kInvalidBmpText);
    return false;
  }
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, std::size_t(bytes));
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block)
      GlobalFree(block);
    archive.Error().SetOutOfMemory();
    return false;
  }
  archive.ReadRaw(p, int(bytes), int(bytes));
  GlobalUnlock(block);
  if (archive.IsError()) {
    GlobalFree(block);
    return false;
  }
  dib = block;
  return true;
}

CError LRasterImage::FromHDib(HGLOBAL dib, LHMemPtr& result, const char* name, bool trueColour, bool alpha)
{
  result.Reset();
  if (!dib)
    return CError::FromText(kNullDibText);
  const std::int64_t capacity =
    std::min<std::int64_t>(std::int64_t(GlobalSize(dib)) + kFileSlackBytes, kMaxFileBytes);
  LStringArchive writer;
  XAString<char> bytes;
  if (!writer.OpenWrite(int(capacity)) || !SaveHDib(writer, dib) || !WrittenBytes(writer, bytes))
    return writer.Error();
  LStringArchive reader;
  if (!reader.OpenRead(bytes, -1) || !ReadBmp(result, reader, name, trueColour, alpha))
    return reader.Error();
  return CError();
}

CError LRasterImage::PasteFromClipboard(LHMemPtr& result, const char* name, bool trueColour, bool alpha)
{
  result.Reset();
  if (!OpenClipboard(nullptr))
    return CError::FromText(kCannotOpenText);
  HANDLE data = GetClipboardData(CF_DIB);
  // Decoded while the clipboard is open: the block is the clipboard's, lent until it closes.
  CError error = data ? FromHDib(data, result, name, trueColour, alpha) : CError::FromText(kNoBitmapText);
  CloseClipboard();
  return error;
}

CError LRasterImage::CopyToClipboard() const
{
  LStringArchive writer;
  XAString<char> bytes;
  if (!writer.OpenWrite(kCopyInitialBytes) || !WriteBmp(writer) || !WrittenBytes(writer, bytes))
    return writer.Error();
  LStringArchive reader;
  HGLOBAL dib = nullptr;
  if (!reader.OpenRead(bytes, -1) || !ReadBmpToHDib(reader, dib))
    return reader.Error();

  if (!OpenClipboard(nullptr)) {
    GlobalFree(dib);
    return CError::FromText(kCannotOpenText);
  }
  CError error;
  // On success the block is the clipboard's; on failure it stays ours to free.
  if (!SetClipboardData(CF_DIB, dib)) {
    GlobalFree(dib);
    error = CError::FromText(kCannotPutText);
  }
  CloseClipboard();
  return error;
}
