#pragma once
// LRasterImage: the one picture type of the system.
//
// An image is this small header kept in a memory-manager block; its pixels, palette and name live
// in blocks of their own that the header names by handle and holds one counted reference on each.
// Images travel as LHMemPtr values (a locked reference to the header block) and are copied by
// adding references, never by copying pixels. Operations that change size or format build a new
// image; apart from a caller filling a freshly created image and CopyFieldRows nothing writes
// into an existing one.
//
// Pixels: rows top-down, each starting at a multiple of 4 bytes. Indexed images hold one palette
// index per byte, 16-bit images one little-endian word per pixel (blue bits 0-4, green 5-9,
// red 10-14), 32-bit images four bytes blue, green, red, fourth byte. Palette entries are 4 bytes:
// unused, red, green, blue.
//
// No lock of its own: reference counts and locks are the memory manager's, and an image being
// filled belongs to the thread that created it.

#include <cstdint>

#include "platform/base/GlobalMemory.h"
#include "system/archive/LArchiveBase.h"
#include "system/defines/XAString.h"
#include "system/modules/hmem/LHMemHandle.h"
#include "system/modules/hmem/LHMemPtr.h"
#include "system/modules/hmem/LHMemString.h"

class LRasterImage {
public:
  // Format flags. Exactly one of Indexed, Bits16 and Bits32 is set.
  static constexpr std::int32_t kFlagIndexed = 0x1;
  static constexpr std::int32_t kFlagBits16 = 0x2;
  static constexpr std::int32_t kFlagBits32 = 0x4;
  // Only with kFlagIndexed: a small palette on a small image; nothing reads it.
  static constexpr std::int32_t kFlagSmallIndexed = 0x10;
  // Only with kFlagBits32: the fourth byte is alpha.
  static constexpr std::int32_t kFlagAlpha = 0x100;
  static constexpr std::int32_t kFlagReserved = 0x200;
  // 32-bit with alpha.
  static constexpr std::int32_t kFlagsBits32Alpha = kFlagBits32 | kFlagAlpha;
  // Bits that decide whether two images have the same pixel format.
  static constexpr std::int32_t kFormatMask = kFlagIndexed | kFlagBits16 | kFlagBits32 | kFlagAlpha | kFlagReserved;

  static constexpr std::int32_t kMaxPaletteEntries = 256;
  // Limits of the small indexed image.
  static constexpr std::int32_t kSmallPaletteEntries = 64;
  static constexpr std::int32_t kSmallSide = 256;
  static constexpr int kPaletteEntryBytes = 4;

  // Limits every producer checks before it allocates pixels: the scalers work in 16.16 fixed
  // point within 32 bits, and no picture of a file may ask for more than 1 GiB of pixels.
  static constexpr std::int32_t kMaxSide = 32767;
  static constexpr std::int64_t kMaxPixelBytes = std::int64_t(1) << 30;
  // The most pixels a 32-bit picture of a file may have within kMaxPixelBytes.
  static constexpr std::int64_t kMaxPixels = kMaxPixelBytes / 4;

  // Whether a picture of the size a file states is beyond those limits as a 32-bit image.
  static bool IsTooLarge(std::int64_t width, std::int64_t height);
  // Why such a picture is refused, naming its size and the limit it passes (one line).
  static XAString<char> TooLargeText(std::int64_t width, std::int64_t height);

  // Row length in 16-bit words of a row of width pixels in the format of flags; 0 for a width
  // below 1 or a flags word without a format bit.
  static std::int32_t RowLengthFor(std::int32_t flags, std::int32_t width);
  // Bytes per pixel of the format: 1, 2 or 4; 0 without a format bit.
  static int PixelBytesFor(std::int32_t flags);

  // Creators return a locked pointer on the new header; a null pointer (handle -1) is an invalid
  // image. The caller keeps its own references on the blocks it passes.
  static LHMemPtr CreateFromHandles(const LHMemString& name, std::int32_t width, std::int32_t height,
                                    std::int32_t rowLength, std::int32_t flags, std::int32_t paletteCount,
                                    HMemHandleValue palette, HMemHandleValue pixels);
  // Copies height x rowLength words of pixels and paletteCount 4-byte entries.
  static LHMemPtr CreateFromPixels(const char* name, std::int32_t width, std::int32_t height, std::int32_t rowLength,
                                   std::int32_t flags, std::int32_t paletteCount, const void* paletteEntries,
                                   const void* pixelWords);
  // A 32-bit image (with alpha when asked); its pixels zero-filled when asked, else as allocated.
  // Invalid for a side below 1 or above kMaxSide.
  static LHMemPtr CreateBlank(const char* name, std::int32_t width, std::int32_t height, bool zeroFill, bool alpha);
  // New blocks holding copies; invalid for count <= 0, no source or a failed allocation.
  static LHMemPtr CopyPalette(const void* entries, std::int32_t count);
  static LHMemPtr CopyPixels(const void* words, std::int32_t count);
  // A new palette block of count entries, every colour black; invalid for count <= 0 or above
  // kMaxPaletteEntries.
  static LHMemPtr AllocPalette(std::int32_t count);
  // A locked pointer on the block a handle names (null for -1 or a block that is gone).
  static LHMemPtr LockBlock(HMemHandleValue handle);

  // Decodes a BMP file from the archive at its position into result (released first). trueColour:
  // files deeper than 16 bits become 32-bit images, else 16-bit ones; alpha: 32-bit files keep
  // their fourth byte as alpha. Every failure is recorded in the archive's CError; true when the
  // archive holds no error at the end. With stated, the size the file's header states (0 x 0
  // when it was not reached), also when the picture is refused for it.
  struct StatedSize {
    std::int64_t width { 0 };
    std::int64_t height { 0 };
  };
  static bool ReadBmp(LHMemPtr& result, LArchiveBase& archive, const char* name, bool trueColour, bool alpha,
                      StatedSize* stated = nullptr);

  // BMP writing, packed DIBs (the clipboard's CF_DIB form) and the clipboard. Every conversion
  // between an image and a packed DIB goes through a complete BMP file in a string archive.
  // Writes this image as a BMP file at the archive's position: indexed images as 8-bit RLE8 (the
  // archive must be seekable), 32-bit with alpha as 32 bits, everything else as 24 bits. Failures
  // are recorded in the archive's CError; true when it holds no error.
  bool WriteBmp(LArchiveBase& archive) const;
  // Writes the BMP file at path; a failure leaves neither a partial file nor a changed one.
  CError SaveBmpFile(const char* path) const;
  // Writes the packed DIB in the global block as a BMP file.
  static bool SaveHDib(LArchiveBase& archive, HGLOBAL dib);
  // Reads a BMP file into a new fixed global block holding it without its file header; dib is
  // null unless the result is true. The caller owns the block.
  static bool ReadBmpToHDib(LArchiveBase& archive, HGLOBAL& dib);
  // Decodes a packed DIB (as ReadBmp) into result; the block stays the caller's.
  static CError FromHDib(HGLOBAL dib, LHMemPtr& result, const char* name, bool trueColour, bool alpha);
  // The clipboard's CF_DIB picture into result (released first).
  static CError PasteFromClipboard(LHMemPtr& result, const char* name, bool trueColour, bool alpha);
  // Puts this image on the clipboard as CF_DIB; other formats on it stay.
  CError CopyToClipboard() const;

  std::int32_t Width() const { return m_width; }
  std::int32_t Height() const { return m_height; }
  // In 16-bit words, padding included.
  std::int32_t RowLength() const { return m_rowLength; }
  std::int32_t TotalLength() const { return m_totalLength; }
  std::int32_t Flags() const { return m_flags; }
  std::int32_t PaletteCount() const { return m_paletteCount; }
  HMemHandleValue OwnHandle() const { return m_ownHandle; }
  std::int32_t NameLength() const { return m_nameLength; }

  // The blocks' handles, without adding a reference.
  HMemHandleValue GetPixelHandle() const { return m_pixelHandle; }
  HMemHandleValue GetPaletteHandle() const { return m_paletteHandle; }
  LHMemPtr LockPixels() const { return LockBlock(m_pixelHandle); }
  LHMemPtr LockPalette() const { return LockBlock(m_paletteHandle); }
  // A copy of the name; empty when there is none.
  XAString<char> GetName() const;

  // A 32-bit image of the same pixels: the same header for a 32-bit image, a converted copy of an
  // indexed or 16-bit one. Palette indices beyond the palette become black.
  LHMemPtr ConvertTo32Bit() const;
  // Copies the even (or odd) rows of other into this image; false, copying nothing, when the
  // images differ in format, size or row length or a pixel block cannot be locked.
  bool CopyFieldRows(const LRasterImage* other, bool even);

  // Nearest-neighbour resampling to |width| x |height|; a negative width mirrors left to right,
  // a negative height top to bottom. The own size returns the same header.
  LHMemPtr Scale(std::int32_t width, std::int32_t height) const;
  // A 32-bit image reduced to width x height (neither above this image's), each pixel the mean
  // of the pixels it covers (LRowShrinker); other formats are converted first. The own size
  // returns the same header; a larger size or a failure an invalid image.
  LHMemPtr Shrink(std::int32_t width, std::int32_t height) const;
  // The rectangle (x, y, regionWidth, regionHeight) resampled to |width| x |height|, wrapping
  // coordinates that leave the image, so that a larger rectangle tiles it.
  LHMemPtr ScaleRegion(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                       std::int32_t regionWidth, std::int32_t regionHeight) const;

private:
  LRasterImage() = default;

  // Builds a header over the given blocks, taking a reference on each that exists.
  static LHMemPtr Build(HMemHandleValue nameHandle, std::int32_t nameLength, std::int32_t width,
                        std::int32_t height, std::int32_t rowLength, std::int32_t flags, std::int32_t paletteCount,
                        HMemHandleValue palette, HMemHandleValue pixels);
  // Releases the pixel, palette and name blocks when the header block goes.
  static void DestroyHeader(void* data, std::int32_t userData);
  // A new locked reference on this header.
  LHMemPtr SelfReference() const { return LockBlock(m_ownHandle); }
  // A result of the given size with this image's name, format and palette and a new pixel
  // block; invalid when the size is out of range or the block cannot be had.
  LHMemPtr BuildSibling(std::int32_t width, std::int32_t height) const;
  // Shared start of the scalers: checks this image's layout against its pixel block, locks the
  // source pixels and builds a w x h result with its pixels locked. False when any step fails.
  bool BeginScale(std::int32_t w, std::int32_t h, LHMemPtr& source, LHMemPtr& result, LHMemPtr& pixels) const;

  // The stored layout of the header, in this order.
  HMemHandleValue m_ownHandle { kHMemNoBlock }; // a plain copy, not a counted reference
  HMemHandleValue m_nameHandle { kHMemNoBlock };
  std::int32_t m_nameLength { 0 };
  std::int32_t m_width { 0 };
  std::int32_t m_height { 0 };
  std::int32_t m_rowLength { 0 };
  std::int32_t m_totalLength { 0 };
  std::int32_t m_flags { 0 };
  std::int32_t m_paletteCount { 0 };
  HMemHandleValue m_paletteHandle { kHMemNoBlock };
  HMemHandleValue m_pixelHandle { kHMemNoBlock };
};
