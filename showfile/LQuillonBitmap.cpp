#include "showfile/LQuillonBitmap.h"

#include "media/image/LJPegReader.h"
#include "media/image/LPngReader.h"
#include "media/image/LRasterImage.h"
#include "media/image/LRowShrinker.h"
#include "platform/base/CodePage1252.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"

namespace {
constexpr LQuillonBitmap::Kind kFallbackOrder[] = { LQuillonBitmap::Kind::Png, LQuillonBitmap::Kind::Jpeg,
                                                    LQuillonBitmap::Kind::Bmp };
constexpr char kCannotRead[] = "Cannot read image! (invalid/unknown format)";

// The maximum the JPEG reader is given for a maximum of the result: it halves the picture while
// decoding as long as a side is above it, so the picture it delivers stays at least as large as
// the result, and the rest of the reduction averages every pixel.
std::int32_t JpegMaximum(std::int32_t maximum)
{
  return maximum >= LQuillonBitmap::kNoLimit / 2 ? LQuillonBitmap::kNoLimit : 2 * maximum - 1;
}

} // namespace

LQuillonBitmap& LQuillonBitmap::operator=(const LQuillonBitmap& other)
{
  if (&other == this)
    return *this;
  m_image = other.m_image;
  m_imageMaxWidth = other.m_imageMaxWidth;
  m_imageMaxHeight = other.m_imageMaxHeight;
  m_imageReduced = other.m_imageReduced;
  m_decodeFailure = other.m_decodeFailure;
  m_kind = other.m_kind;
  m_fileName = other.m_fileName;
  m_fileBytes = other.m_fileBytes;
  m_sizeX = other.m_sizeX;
  m_sizeY = other.m_sizeY;
  m_positionX = other.m_positionX;
  m_positionY = other.m_positionY;
  m_intensity = other.m_intensity;
  return *this;
}

void LQuillonBitmap::Clear()
{
  m_fileName.Clear();
  m_fileBytes.Clear();
  m_kind = Kind::Png;
  ReleaseImage();
  m_decodeFailure.Clear();
  SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

void LQuillonBitmap::ReleaseImage()
{
  m_image.Reset();
  m_imageMaxWidth = m_imageMaxHeight = kNoLimit;
  m_imageReduced = false;
}

void LQuillonBitmap::SetPlacement(float sizeX, float sizeY, float positionX, float positionY, float intensity)
{
  m_sizeX = sizeX;
  m_sizeY = sizeY;
  m_positionX = positionX;
  m_positionY = positionY;
  m_intensity = intensity;
}

void LQuillonBitmap::SetKindFromName()
{
  const XAFsName<char> extension = XAFsName<char>(m_fileName).Extension();
  if (str_equal_nocase(extension.CStr(), "bmp") || str_equal_nocase(extension.CStr(), "dib"))
    m_kind = Kind::Bmp;
  else if (str_equal_nocase(extension.CStr(), "png"))
    m_kind = Kind::Png;
  else
    m_kind = Kind::Jpeg;
}

LHMemHandle LQuillonBitmap::DecodeAs(Kind kind, std::int32_t maxWidth, std::int32_t maxHeight, bool& reduced,
                                     XAString<char>& tooLarge) const
{
  // Each attempt reads the bytes from their start through its own archive; reader errors stay
  // there, since a failed attempt only means the next reader is tried.
  LArchiveXString<XAString<char>> archive(m_fileBytes, m_fileBytes.Length());
  LHMemPtr result;
  LRasterImage::StatedSize stated;
  switch (kind) {
  case Kind::Png: {
    LPngReader reader(false);
    if (reader.Read(result, nullptr, &archive, maxWidth, maxHeight).IsError())
      result.Reset();
    stated = { reader.Width(), reader.Height() };
    break;
  }
  case Kind::Jpeg: {
    LJPegReader reader;
    if (reader.Read(result, nullptr, &archive, JpegMaximum(maxWidth), JpegMaximum(maxHeight)).IsError())
      result.Reset();
    stated = { reader.Width(), reader.Height() };
    break;
  }
  case Kind::Bmp:
    if (!LRasterImage::ReadBmp(result, archive, nullptr, true, false, &stated))
      result.Reset();
    break;
  }
  // The limits hold for the picture as its file states it, also where a reader would have
  // reduced it while decoding: every kind of picture is refused at the same size.
  if (LRasterImage::IsTooLarge(stated.width, stated.height)) {
    tooLarge = LRasterImage::TooLargeText(stated.width, stated.height);
    return LHMemHandle();
  }
  LHMemHandle image;
  const LRasterImage* raster = result.As<LRasterImage>();
  if (!raster)
    return image;
  LHMemPtr converted = raster->ConvertTo32Bit();
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (!converted.IsNull() &&
      LRowShrinker::FitSize(raster->Width(), raster->Height(), maxWidth, maxHeight, width, height)) {
    result.Reset();
    converted = converted.As<LRasterImage>()->Shrink(width, height);
  } else {
    converted.Reset();
  }
  if (!converted.IsNull()) {
    image.AssignFromPtr(converted);
    reduced = width < stated.width || height < stated.height;
  }
  return image;
}

LHMemHandle LQuillonBitmap::Decode(std::int32_t maxWidth, std::int32_t maxHeight)
{
  if (m_fileBytes.IsEmpty())
    return m_image;
  if (!m_image.IsNull()) {
    if (maxWidth == m_imageMaxWidth && maxHeight == m_imageMaxHeight)
      return m_image;
    // The picture at its full size serves any maxima: as it is, or reduced from it.
    const LHMemPtr held(m_image);
    const LRasterImage* raster = held.As<LRasterImage>();
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!m_imageReduced && raster &&
        LRowShrinker::FitSize(raster->Width(), raster->Height(), maxWidth, maxHeight, width, height)) {
      if (width == raster->Width() && height == raster->Height())
        return m_image;
      const LHMemPtr shrunk = raster->Shrink(width, height);
      if (!shrunk.IsNull()) {
        m_image.AssignFromPtr(shrunk);
        m_imageMaxWidth = maxWidth;
        m_imageMaxHeight = maxHeight;
        m_imageReduced = true;
        return m_image;
      }
    }
  }
  ReleaseImage();
  m_decodeFailure.Clear();
  bool reduced = false;
  XAString<char> tooLarge;
  LHMemHandle image = DecodeAs(m_kind, maxWidth, maxHeight, reduced, tooLarge);
  if (image.IsNull()) {
    for (Kind kind : kFallbackOrder) {
      if (kind == m_kind)
        continue;
      image = DecodeAs(kind, maxWidth, maxHeight, reduced, tooLarge);
      if (!image.IsNull()) {
        m_kind = kind;
        break;
      }
    }
  }
  if (image.IsNull()) {
    m_decodeFailure = tooLarge;
    return m_image;
  }
  m_image = image;
  m_imageMaxWidth = maxWidth;
  m_imageMaxHeight = maxHeight;
  m_imageReduced = reduced;
  return m_image;
}

CError LQuillonBitmap::Load(const char* path, const XAString<char>* bytes, float sizeX, float sizeY,
                            float positionX, float positionY, float intensity, std::int32_t maxWidth,
                            std::int32_t maxHeight)
{
  Clear();
  if (bytes)
    m_fileBytes = *bytes;
  if (m_fileBytes.IsEmpty()) {
    LArchiveFile file(path, int(LArchiveFileMode::Read), true);
    if (!file.IsError())
      m_fileBytes = file.ReadAll();
    if (file.IsError()) {
      CError error = file.Error();
      Clear();
      return error;
    }
  }
  m_fileName = XAFsName<char>(path).NamePart();
  SetKindFromName();
  if (Decode(maxWidth, maxHeight).IsNull()) {
    // A picture refused for its size is a valid one: its text says so, and nothing of a format.
    const XAString<char> reason = m_decodeFailure;
    Clear();
    return CError::FromText(reason.IsEmpty() ? XAString<char>(kCannotRead) : reason);
  }
  SetPlacement(sizeX, sizeY, positionX, positionY, intensity);
  return CError();
}

void LQuillonBitmap::Write(LArchiveBase& archive) const
{
  const int version = m_kind != Kind::Png ? kVersionKind : kVersionNoKind;
  archive.WriteVersion(version, version);
  archive.WriteString(m_fileBytes);
  if (m_fileBytes.IsEmpty())
    return;
  // Show and parameter files keep plain Windows-1252: a carried letter is stored as '?'.
  archive.WriteString(XAString<char>(cp1252_plain(m_fileName.CStr()).c_str()));
  if (version == kVersionKind)
    archive.WriteCount(std::int32_t(m_kind));
  archive.WriteFloat(m_sizeX);
  archive.WriteFloat(m_sizeY);
  archive.WriteFloat(m_positionX);
  archive.WriteFloat(m_positionY);
  archive.WriteFloat(m_intensity);
}

void LQuillonBitmap::Read(LArchiveBase& archive)
{
  Clear();
  int version = 0;
  if (!archive.ReadVersion2Ex(kVersionKind, kVersionNoKind, &version))
    return;
  archive.ReadString(m_fileBytes);
  if (m_fileBytes.IsEmpty())
    return;
  archive.ReadString(m_fileName);
  if (version == kVersionNoKind) {
    SetKindFromName();
  } else {
    const int kind = archive.ReadCount();
    if (kind < int(Kind::Png) || kind > int(Kind::Bmp)) {
      archive.Error().SetError("Incompatible format (481)!");
      SetKindFromName();
    } else {
      m_kind = Kind(kind);
    }
  }
  m_sizeX = archive.ReadFloat();
  m_sizeY = archive.ReadFloat();
  m_positionX = archive.ReadFloat();
  m_positionY = archive.ReadFloat();
  m_intensity = archive.ReadFloat();
}
