#include "platform/gdi/GdiFace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/base/CodePage1252.h"

namespace {

// Guards the FreeType library, every face and the face cache.
std::mutex& EngineMutex()
{
  static std::mutex m;
  return m;
}

FT_Library Library()
{
  static FT_Library library = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&library) != 0)
      library = nullptr;
  }
  return library;
}

struct FaceKey {
  std::string file;
  int index;
  int height;
  bool mono;
  bool operator<(const FaceKey& o) const
  {
    return std::tie(file, index, height, mono) < std::tie(o.file, o.index, o.height, o.mono);
  }
};

std::map<FaceKey, std::weak_ptr<GdiFace>>& FaceCache()
{
  static std::map<FaceKey, std::weak_ptr<GdiFace>> cache;
  return cache;
}

// Faces and families that resolve to the same file are kept alive for reuse.
std::vector<std::shared_ptr<GdiFace>>& KeptFaces()
{
  static std::vector<std::shared_ptr<GdiFace>> kept;
  return kept;
}

bool EqualNoCase(const char* a, const char* b)
{
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z')
      ca = char(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z')
      cb = char(cb - 'A' + 'a');
    if (ca != cb)
      return false;
  }
  return *a == *b;
}

int FcWeightOf(LONG weight)
{
  if (weight <= 0)
    return FC_WEIGHT_REGULAR;
  if (weight < 350)
    return FC_WEIGHT_LIGHT;
  if (weight < 550)
    return weight < 450 ? FC_WEIGHT_REGULAR : FC_WEIGHT_MEDIUM;
  if (weight < 650)
    return FC_WEIGHT_DEMIBOLD;
  return weight < 850 ? FC_WEIGHT_BOLD : FC_WEIGHT_BLACK;
}

bool FindFile(const std::string& family, const LOGFONTA& lf, std::string& file, int& index)
{
  static bool inited = false;
  if (!inited) {
    if (!FcInit())
      return false;
    inited = true;
    // Fontconfig keeps its configuration until told to let go.
    std::atexit([] { FcFini(); });
  }
  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOf(lf.lfWeight));
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* path = nullptr;
  int i = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &i) != FcResultMatch)
      i = 0;
    index = i;
  }
  FcPatternDestroy(match);
  return ok;
}

} // namespace

std::uint32_t gdi_cp1252_to_unicode(unsigned char c) { return cp1252_shown(c); }

std::string GdiFace::MapFaceName(const char* faceName)
{
  static const char* const kSans[] = { "", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Tahoma",
    "Arial", "Helvetica", "Segoe UI", "Verdana", "System" };
  static const char* const kMono[] = { "Courier", "Courier New", "Fixedsys", "Terminal", "Consolas", "Lucida Console" };
  static const char* const kSerif[] = { "Times", "Times New Roman", "MS Serif" };
  const char* name = faceName ? faceName : "";
  for (const char* n : kSans)
    if (EqualNoCase(name, n))
      return "Liberation Sans";
  for (const char* n : kMono)
    if (EqualNoCase(name, n))
      return "Liberation Mono";
  for (const char* n : kSerif)
    if (EqualNoCase(name, n))
      return "Liberation Serif";
  return name;
}

std::shared_ptr<GdiFace> GdiFace::Resolve(const LOGFONTA& lf)
{
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  const std::string family = MapFaceName(face);
  std::lock_guard<std::mutex> lock(EngineMutex());
  FT_Library library = Library();
  if (!library)
    return nullptr;
  FaceKey key;
  if (!FindFile(family, lf, key.file, key.index))
    return nullptr;
  // Positive heights ask for the cell height, negative ones for the character (em) height.
  key.height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
  key.mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  auto it = FaceCache().find(key);
  if (it != FaceCache().end())
    if (std::shared_ptr<GdiFace> cached = it->second.lock())
      return cached;

  FT_Face ftFace = nullptr;
  if (FT_New_Face(library, key.file.c_str(), key.index, &ftFace) != 0)
    return nullptr;
  FT_Size_RequestRec request {};
  request.type = key.height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.height = FT_Long(std::min(std::abs(key.height), 2048)) * 64;
  if (FT_Request_Size(ftFace, &request) != 0) {
    FT_Done_Face(ftFace);
    return nullptr;
  }
  std::shared_ptr<GdiFace> f(new GdiFace());
  f->m_face = ftFace;
  f->m_mono = key.mono;
  f->m_family = ftFace->family_name ? ftFace->family_name : family;
  const FT_Size_Metrics& m = ftFace->size->metrics;
  f->m_ascent = int((m.ascender + 63) >> 6);
  f->m_descent = int((-m.descender + 63) >> 6);
  const int em = int((m.y_ppem));
  f->m_internalLeading = std::max(0, f->m_ascent + f->m_descent - em);
  f->m_maxWidth = int((m.max_advance + 63) >> 6);
  if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2)); os2 && ftFace->units_per_EM)
    f->m_averageWidth = int((long long)os2->xAvgCharWidth * m.x_ppem / ftFace->units_per_EM);
  else
    f->m_averageWidth = f->m_maxWidth / 2;
  FaceCache()[key] = f;
  KeptFaces().push_back(f);
  return f;
}

GdiFace::~GdiFace()
{
  if (m_face)
    FT_Done_Face(static_cast<FT_Face>(m_face));
}

const GdiFace::Glyph& GdiFace::GetGlyph(std::uint32_t codePoint)
{
  std::lock_guard<std::mutex> lock(EngineMutex());
  auto it = m_glyphs.find(codePoint);
  if (it != m_glyphs.end())
    return it->second;
  Glyph g;
  FT_Face face = static_cast<FT_Face>(m_face);
  const FT_Int32 flags = FT_LOAD_RENDER | (m_mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL);
  // Code 0 is the digits of a carried character: no glyph, no advance.
  if (codePoint != 0 && FT_Load_Char(face, codePoint, flags) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = int((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.coverage.assign(std::size_t(g.width) * std::size_t(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        std::uint8_t v;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
          v = src[x];
        g.coverage[std::size_t(y) * g.width + x] = v;
      }
    }
  }
  return m_glyphs.emplace(codePoint, std::move(g)).first->second;
}

const std::vector<std::uint8_t>* GdiFace::Table(std::uint32_t tag)
{
  std::lock_guard<std::mutex> lock(EngineMutex());
  auto it = m_tables.find(tag);
  if (it != m_tables.end())
    return &it->second;
  if (m_missingTables.count(tag))
    return nullptr;
  FT_Face face = static_cast<FT_Face>(m_face);
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) {
    m_missingTables[tag] = true;
    return nullptr;
  }
  std::vector<std::uint8_t> bytes(length);
  if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) {
    m_missingTables[tag] = true;
    return nullptr;
  }
  bytes.resize(length);
  return &m_tables.emplace(tag, std::move(bytes)).first->second;
}
