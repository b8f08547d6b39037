#pragma once
// LQuillonBitmap: one background picture of a show: the picture file's bytes as loaded (PNG,
// JPEG or BMP/DIB), its name and kind, the player's five placement values and, once decoded, the
// picture as a 32-bit raster image shared between copies. Show files and parameter files store
// the record; the player decodes it when it builds its textures.
//
// No lock: the owning stream or player guards it.

#include <cstdint>

#include "system/defines/XAString.h"
#include "system/modules/CError.h"
#include "system/modules/hmem/LHMemHandle.h"

class LArchiveBase;

class LQuillonBitmap {
public:
  enum class Kind : std::int32_t { Png = 0, Jpeg = 1, Bmp = 2 };
  // Record versions: 0 stores no kind (PNG, or the kind follows from the name).
  static constexpr int kVersionNoKind = 0;
  static constexpr int kVersionKind = 1;

  // Maxima that never reduce a picture.
  static constexpr std::int32_t kNoLimit = 0x7FFFFFFF;

  LQuillonBitmap() { Clear(); }
  LQuillonBitmap(const LQuillonBitmap& other) { *this = other; }
  virtual ~LQuillonBitmap() = default;
  // Shares the decoded image; copies everything else.
  LQuillonBitmap& operator=(const LQuillonBitmap& other);

  void Clear();
  bool HasFile() const { return !m_fileBytes.IsEmpty(); }
  // Kind from the name's extension, ignoring case: bmp and dib BMP, png PNG, anything else JPEG.
  void SetKindFromName();
  // The decoded image at its full size (decoding it first when needed); no image when the bytes
  // decode with none of the readers. A reader other than the kind's that succeeds sets the kind.
  LHMemHandle Decode() { return Decode(kNoLimit, kNoLimit); }
  // The same, reduced to fit maxWidth x maxHeight with its proportions kept, for a picture that
  // is drawn no larger: a PNG stored row by row and a JPEG are reduced while they are decoded,
  // others right after, so the full size is held briefly at most. The image is kept: a later call
  // with the same maxima returns it, one that it fits at its full size too.
  LHMemHandle Decode(std::int32_t maxWidth, std::int32_t maxHeight);
  // Why the last decode that gave no image failed, when a reader knew: the picture's size and
  // the limit it passes (LRasterImage::TooLargeText). Empty otherwise.
  const XAString<char>& DecodeFailure() const { return m_decodeFailure; }
  // Lets go of the decoded image (other records may still share it); the file bytes stay and the
  // next Decode makes it again.
  void ReleaseImage();
  // Takes bytes when given (then path serves only for the name), else reads the file at path;
  // decodes (within the maxima, as Decode) and sets the placement. The file archive's error, the
  // reason a valid picture was refused when a reader knew it (DecodeFailure: its size and the
  // limit), or "Cannot read image! (invalid/unknown format)"; the record is left cleared on failure.
  CError Load(const char* path, const XAString<char>* bytes, float sizeX, float sizeY, float positionX,
              float positionY, float intensity, std::int32_t maxWidth = kNoLimit, std::int32_t maxHeight = kNoLimit);
  void SetPlacement(float sizeX, float sizeY, float positionX, float positionY, float intensity);

  // The serial record. Read does not decode; a stored kind outside 0..2 records
  // "Incompatible format (481)!" in the archive and takes the kind from the name.
  void Write(LArchiveBase& archive) const;
  void Read(LArchiveBase& archive);

  const LHMemHandle& Image() const { return m_image; }
  Kind GetKind() const { return m_kind; }
  const XAString<char>& FileName() const { return m_fileName; }
  const XAString<char>& FileBytes() const { return m_fileBytes; }
  float SizeX() const { return m_sizeX; }
  float SizeY() const { return m_sizeY; }
  float PositionX() const { return m_positionX; }
  float PositionY() const { return m_positionY; }
  float Intensity() const { return m_intensity; }

private:
  // The image that the reader of kind makes of the bytes, reduced to fit the maxima; no block
  // when it fails. reduced tells whether the image is smaller than the picture; a picture beyond
  // the readers' limits sets tooLarge to the reason.
  LHMemHandle DecodeAs(Kind kind, std::int32_t maxWidth, std::int32_t maxHeight, bool& reduced,
                       XAString<char>& tooLarge) const;

  LHMemHandle m_image;
  // The maxima the image was decoded for, and whether it is smaller than the picture.
  std::int32_t m_imageMaxWidth { kNoLimit };
  std::int32_t m_imageMaxHeight { kNoLimit };
  bool m_imageReduced { false };
  XAString<char> m_decodeFailure;
  Kind m_kind { Kind::Png };
  XAString<char> m_fileName;
  XAString<char> m_fileBytes;
  float m_sizeX { 0.0f };
  float m_sizeY { 0.0f };
  float m_positionX { 0.0f };
  float m_positionY { 0.0f };
  float m_intensity { 0.0f };
};
