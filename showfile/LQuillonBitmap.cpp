#include "showfile/LQuillonBitmap.h"

#include "media/image/LJPegReader.h"
#include "media/image/LPngReader.h"
#include "media/image/LRasterImage.h"
#include "platform/base/CodePage1252.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"

namespace {
constexpr LQuillonBitmap::Kind kFallbackOrder[] = { LQuillonBitmap::Kind::Png, LQuillonBitmap::Kind::Jpeg,
                                                    LQuillonBitmap::Kind::Bmp };
} // namespace

LQuillonBitmap& LQuillonBitmap::operator=(const LQuillonBitmap& other)
{
  if (&other == this)
    return *this;
  m_image = other.m_image;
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
  m_image.Reset();
  SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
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

LHMemHandle LQuillonBitmap::DecodeAs(Kind kind) const
{
  // Each attempt reads the bytes from their start through its own archive; reader errors stay
  // there, since a failed attempt only means the next reader is tried.
  LArchiveXString<XAString<char>> archive(m_fileBytes, m_fileBytes.Length());
  LHMemPtr result;
  switch (kind) {
  case Kind::Png: {
    LPngReader reader(false);
    if (reader.Read(result, nullptr, &archive).IsError())
      result.Reset();
    break;
  }
  case Kind::Jpeg: {
    LJPegReader reader;
    if (reader.Read(result, nullptr, &archive, LJPegReader::kNoLimit, LJPegReader::kNoLimit).IsError())
      result.Reset();
    break;
  }
  case Kind::Bmp:
    if (!LRasterImage::ReadBmp(result, archive, nullptr, true, false))
      result.Reset();
    break;
  }
  LHMemHandle image;
  if (!result.IsNull()) {
    LHMemPtr converted = result.As<LRasterImage>()->ConvertTo32Bit();
    if (!converted.IsNull())
      image.AssignFromPtr(converted);
  }
  return image;
}

LHMemHandle LQuillonBitmap::Decode()
{
  if (!m_image.IsNull() || m_fileBytes.IsEmpty())
    return m_image;
  LHMemHandle image = DecodeAs(m_kind);
  if (image.IsNull()) {
    for (Kind kind : kFallbackOrder) {
      if (kind == m_kind)
        continue;
      image = DecodeAs(kind);
      if (!image.IsNull()) {
        m_kind = kind;
        break;
      }
    }
  }
  m_image = image;
  return m_image;
}

CError LQuillonBitmap::Load(const char* path, const XAString<char>* bytes, float sizeX, float sizeY,
                            float positionX, float positionY, float intensity)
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
  if (Decode().IsNull()) {
    Clear();
    return CError::FromText("Cannot read image! (invalid/unknown format)");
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
