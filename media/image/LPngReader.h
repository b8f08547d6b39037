#pragma once
// LPngReader: decodes a PNG picture from a file or an archive into an unnamed 32-bit
// LRasterImage. Every colour type and depth ends as 8-bit blue, green, red and a fourth byte;
// transparency is kept as alpha, or composited onto a background colour when the reader is built
// without alpha. Failures are reported by short numbered texts.
//
// libpng reports its errors by a long jump back into Decode; everything that must survive the
// jump or be freed after it is a member, and Decode keeps no object with a destructor alive
// across a library call. A reader is used by one thread at a time.

#include <cstdint>
#include <cstdio>
#include <memory>

#include <png.h>

#include "media/image/LRowShrinker.h"
#include "system/archive/LArchiveBase.h"
#include "system/modules/CError.h"
#include "system/modules/hmem/LHMemPtr.h"

class LPngReader {
public:
  // Screen gamma for pictures that state their own gamma.
  static constexpr double kScreenGamma = 2.2;
  // Largest decompressed ancillary chunk (a colour profile) the library may build.
  static constexpr png_alloc_size_t kMaxChunkBytes = 8000000;
  // Maxima that never reduce a picture.
  static constexpr std::int32_t kNoLimit = 0x7FFFFFFF;

  explicit LPngReader(bool keepAlpha) : m_keepAlpha(keepAlpha) {}
  virtual ~LPngReader();
  LPngReader(const LPngReader&) = delete;
  LPngReader& operator=(const LPngReader&) = delete;

  // Decodes from archive (at its position) or, without one, from the file of that name (Windows
  // character set). On success result holds an image with flags 4, or 0x104 when alpha is kept
  // and the picture has transparency, and the CError is empty. On failure the text of the
  // failing step is returned and, with an archive, also recorded in its CError; result is left
  // as it was, except that damage found after the pixel data ("Read error! (PNG5)") comes when
  // result already holds the decoded picture.
  // A picture larger than maxWidth x maxHeight comes reduced to fit them, its proportions kept
  // (LRowShrinker): a picture stored row by row is reduced while it is decoded and never held at
  // its full size; an interlaced one is reduced right after. The limits of LRasterImage apply to
  // the size the file states, reduced or not.
  CError Read(LHMemPtr& result, const char* fileName, LArchiveBase* archive, std::int32_t maxWidth = kNoLimit,
              std::int32_t maxHeight = kNoLimit);

  // The size the file states, once its header was read (also when the picture was refused for
  // it); 0 before.
  std::uint32_t Width() const { return m_width; }
  std::uint32_t Height() const { return m_height; }
  std::int32_t BitDepth() const { return m_bitDepth; }
  std::int32_t ColourType() const { return m_colourType; }
  bool HasAlpha() const { return m_alpha; }

private:
  // Closes the file and destroys the libpng structures and the buffers of a read.
  void CleanUp();
  // Steps up to the creation of the libpng structures; null or the failure's text.
  const char* Start(const char* fileName, LArchiveBase* archive);
  // The steps under libpng's error return point; null or the failure's text.
  const char* Decode(LHMemPtr& result, LArchiveBase* archive, std::int32_t maxWidth, std::int32_t maxHeight);
  // Decodes row by row into the shrinker; null or the failure's text.
  const char* DecodeReduced(LHMemPtr& result, std::int32_t width, std::int32_t height);
  void SetTransformations();
  // Builds the image over the decoded pixels into result; false when it cannot be built.
  bool StoreResult(LHMemPtr& result);
  static void ReadCallback(png_structp png, png_bytep data, std::size_t length);

  const bool m_keepAlpha;
  png_structp m_read { nullptr };
  png_infop m_info { nullptr };
  std::FILE* m_file { nullptr }; // owned while open
  std::uint32_t m_width { 0 };
  std::uint32_t m_height { 0 };
  std::int32_t m_bitDepth { 0 };
  std::int32_t m_colourType { 0 };
  bool m_alpha { false };
  double m_fileGamma { 0.0 };
  double m_screenGamma { 0.0 };
  std::uint32_t m_rowBytes { 0 };
  // The pixel block being decoded and the row pointers into it; members so that a long jump
  // leaves nothing to unwind.
  LHMemPtr m_pixels;
  std::unique_ptr<png_bytep[]> m_rows;
  // A picture decoded reduced: the one row being decoded and the reduction it goes into.
  std::unique_ptr<png_byte[]> m_row;
  LRowShrinker m_shrinker;
};
