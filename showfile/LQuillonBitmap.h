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

  LQuillonBitmap() { Clear(); }
  LQuillonBitmap(const LQuillonBitmap& other) { *this = other; }
  virtual ~LQuillonBitmap() = default;
  // Shares the decoded image; copies everything else.
  LQuillonBitmap& operator=(const LQuillonBitmap& other);

  void Clear();
  bool HasFile() const { return !m_fileBytes.IsEmpty(); }
  // Kind from the name's extension, ignoring case: bmp and dib BMP, png PNG, anything else JPEG.
  void SetKindFromName();
  // The decoded image (decoding it first when needed); no image when the bytes decode with none
  // of the readers. A reader other than the kind's that succeeds sets the kind.
  LHMemHandle Decode();
  // Takes bytes when given (then path serves only for the name), else reads the file at path;
  // decodes and sets the placement. The file archive's error, or "Cannot read image!
  // (invalid/unknown format)"; the record is left cleared on failure.
  CError Load(const char* path, const XAString<char>* bytes, float sizeX, float sizeY, float positionX,
              float positionY, float intensity);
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
  // The image that the reader of kind makes of the bytes; no block when it fails.
  LHMemHandle DecodeAs(Kind kind) const;

  LHMemHandle m_image;
  Kind m_kind { Kind::Png };
  XAString<char> m_fileName;
  XAString<char> m_fileBytes;
  float m_sizeX { 0.0f };
  float m_sizeY { 0.0f };
  float m_positionX { 0.0f };
  float m_positionY { 0.0f };
  float m_intensity { 0.0f };
};
