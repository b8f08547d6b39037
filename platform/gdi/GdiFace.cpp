/*
 * Turns a GDI font request into a FreeType face and hands out its glyph bitmaps, metrics and raw
 * font tables. Resolve maps the face name, asks fontconfig for a file and opens it through
 * OpenLocked, which shares one face per file, index, height and mono flag. Glyphs and tables are
 * loaded on first use and stored in the face, with failures stored too. A character the face lacks
 * goes through GetCarriedGlyph, which searches fontconfig's fallback order and ends at a drawn
 * box. Public calls that touch FreeType take one global mutex; the methods ending in Locked expect
 * the caller to hold it already.
 */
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

namespace {

// Guards the FreeType library, every face and the face cache.
std::mutex& EngineMutex()
{
  // Not recursive, so code that holds it must call GlyphLocked or OpenLocked and not GetGlyph or
  // Resolve, which would lock it a second time.
  static std::mutex m;
  return m;
}

// Tries to start FreeType once. A failure is remembered as null, so later calls fail at once
// instead of trying again.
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

// The height keeps its sign: 16 asks for a cell height and -16 for an em height, which give
// different sizes and so separate faces.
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

// Holds weak references, so an entry alone keeps no face open; the strong ones in KeptFaces do
// that.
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

// Folds ASCII letters only, whatever the locale.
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
  // True only if both strings ended together: "Arial" against "Arial Black" stops at a null and a
  // space, so they differ.
  return *a == *b;
}

// Fontconfig has its own weight scale, so GDI weights are sorted into bands: 300 gives light, 400
// regular, 500 medium, 600 demibold, 700 and 800 bold, 900 black. Zero or less means no preference
// and gives regular.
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

// Installed faces in fontconfig's order of fallback, per family, weight and slant asked for;
// kept until the process ends.
using FallbackKey = std::tuple<std::string, int, int>;
std::map<FallbackKey, FcFontSet*>& FallbackOrders()
{
  // Allocated and never deleted, so the map still exists when the exit handler in FontconfigReady
  // walks it, whatever the order of static destruction.
  static auto* orders = new std::map<FallbackKey, FcFontSet*>();
  return *orders;
}

bool FontconfigReady()
{
  // Set only on success, so a failed FcInit is tried again at the next call and the exit handler
  // is registered once.
  static bool inited = false;
  if (!inited) {
    if (!FcInit())
      return false;
    inited = true;
    // Fontconfig keeps its configuration until told to let go, and so do the fallback orders.
    std::atexit([] {
      // The font sets must go before FcFini, which tears down the library they belong to.
      for (auto& [key, set] : FallbackOrders())
        FcFontSetDestroy(set);
      FallbackOrders().clear();
      FcFini();
    });
  }
  return true;
}

// A pattern for a family at a weight and slant, with fontconfig's substitutions; null on failure.
FcPattern* FamilyPattern(const std::string& family, int fcWeight, int fcSlant)
{
  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
  FcPatternAddInteger(pattern, FC_SLANT, fcSlant);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configured rules have to run before the defaults fill in what is still unset; matching and
  // sorting expect a pattern that went through both. The caller destroys the returned pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

bool FindFile(const std::string& family, const LOGFONTA& lf, std::string& file, int& index)
{
  if (!FontconfigReady())
    return false;
  FcPattern* pattern = FamilyPattern(family, FcWeightOf(lf.lfWeight), lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (!pattern)
    return false;
  FcResult result = FcResultNoMatch;
  // Gives the nearest installed font, so a family that is not installed still yields a file.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* path = nullptr;
  int i = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    // The path belongs to the match pattern, so it is copied before that pattern is destroyed.
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &i) != FcResultMatch)
      i = 0;
    index = i;
  }
  FcPatternDestroy(match);
  return ok;
}

// The first face in the fallback order of a family that has a character and that FreeType draws
// at any size as coverage: outlines, not colour bitmaps.
bool FindFallbackFile(const std::string& family, int fcWeight, bool italic, char32_t code, std::string& file, int& index)
{
  if (!FontconfigReady())
    return false;
  const int fcSlant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  // A reference to the map slot, so the sort below stores its result directly. A slot left null by
  // a failure is sorted again at the next call.
  FcFontSet*& order = FallbackOrders()[FallbackKey { family, fcWeight, fcSlant }];
  if (!order) {
    FcPattern* pattern = FamilyPattern(family, fcWeight, fcSlant);
    if (!pattern)
      return false;
    FcResult result = FcResultNoMatch;
    // Untrimmed: every installed face, the most like the family first.
    order = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!order)
      return false;
  }
  for (int f = 0; f < order->nfont; ++f) {
    const FcPattern* font = order->fonts[f];
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, FcChar32(code)))
      continue;
    FcBool flag = FcFalse;
    // A font is skipped only if it says it is not scalable; one without the property passes. The
    // colour test below works the same way.
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag)
      continue;
    flag = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &flag) == FcResultMatch && flag)
      continue;
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path)
      continue;
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
      index = 0;
    return true;
  }
  return false;
}

} // namespace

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
  // A name in none of the tables goes on unchanged for fontconfig to match.
  return name;
}

std::shared_ptr<GdiFace> GdiFace::Resolve(const LOGFONTA& lf)
{
  // One byte longer than the GDI field, so a name that fills all of lfFaceName still ends in a
  // null.
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  const std::string family = MapFaceName(face);
  std::lock_guard<std::mutex> lock(EngineMutex());
  std::string file;
  int index = 0;
  if (!Library() || !FindFile(family, lf, file, index))
    return nullptr;
  // Positive heights ask for the cell height, negative ones for the character (em) height.
  std::shared_ptr<GdiFace> f =
    OpenLocked(file, index, lf.lfHeight == 0 ? 16 : int(lf.lfHeight), lf.lfQuality == NONANTIALIASED_QUALITY, family);
  // The first request to reach a shared face sets the family, weight and slant used for its
  // fallback search; later requests that land on the same face leave them alone. A face first
  // opened as a fallback gets them here.
  if (f && f->m_requested.empty()) {
    f->m_requested = family;
    f->m_weight = FcWeightOf(lf.lfWeight);
    f->m_italic = lf.lfItalic != 0;
  }
  return f;
}

std::shared_ptr<GdiFace> GdiFace::OpenLocked(const std::string& file, int index, int height, bool mono, const std::string& family)
{
  FT_Library library = Library();
  if (!library)
    return nullptr;
  const FaceKey key { file, index, height, mono };
  auto it = FaceCache().find(key);
  if (it != FaceCache().end())
    if (std::shared_ptr<GdiFace> cached = it->second.lock())
      return cached;

  FT_Face ftFace = nullptr;
  if (FT_New_Face(library, key.file.c_str(), key.index, &ftFace) != 0)
    return nullptr;
  FT_Size_RequestRec request {};
  request.type = key.height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  // FreeType takes sizes in 64ths of a pixel: a height of -13 becomes 13 * 64 = 832, as an em
  // size. The size is capped at 2048 pixels, while the key keeps the height asked for.
  request.height = FT_Long(std::min(std::abs(key.height), 2048)) * 64;
  // No GdiFace owns the FreeType face yet, so a failure has to close it by hand.
  if (FT_Request_Size(ftFace, &request) != 0) {
    FT_Done_Face(ftFace);
    return nullptr;
  }
  std::shared_ptr<GdiFace> f(new GdiFace());
  f->m_face = ftFace;
  f->m_mono = key.mono;
  f->m_family = ftFace->family_name ? ftFace->family_name : family;
  const FT_Size_Metrics& m = ftFace->size->metrics;
  // Rounded up to whole pixels so that no part of a row is lost. The descender is negative below
  // the baseline, so its sign is flipped: -192 gives (192 + 63) >> 6 = 3.
  f->m_ascent = int((m.ascender + 63) >> 6);
  f->m_descent = int((-m.descender + 63) >> 6);
  const int em = int((m.y_ppem));
  f->m_pixelsPerEm = em;
  f->m_internalLeading = std::max(0, f->m_ascent + f->m_descent - em);
  f->m_maxWidth = int((m.max_advance + 63) >> 6);
  // The average width is in font units and is scaled to pixels: 1200 units at 16 pixels per em and
  // 2048 units per em give 9. The test on units_per_EM also guards the division.
  if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2)); os2 && ftFace->units_per_EM)
    f->m_averageWidth = int((long long)os2->xAvgCharWidth * m.x_ppem / ftFace->units_per_EM);
  else
    f->m_averageWidth = f->m_maxWidth / 2;
  FaceCache()[key] = f;
  // Nothing removes entries from this list, so an opened face lasts until the process shuts down
  // and later requests for the same key find it in the cache.
  KeptFaces().push_back(f);
  return f;
}

GdiFace::~GdiFace()
{
  if (m_face)
    FT_Done_Face(static_cast<FT_Face>(m_face));
}

// The reference points into m_glyphs and is used after the lock is released, so stored glyphs must
// stay in place.
const GdiFace::Glyph& GdiFace::GetGlyph(std::uint32_t codePoint)
{
  std::lock_guard<std::mutex> lock(EngineMutex());
  return GlyphLocked(codePoint);
}

const GdiFace::Glyph& GdiFace::GlyphLocked(std::uint32_t codePoint)
{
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
    // Rounded to the nearest pixel: 600 / 64 is 9.375, and (600 + 32) >> 6 gives 9.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.coverage.assign(std::size_t(g.width) * std::size_t(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
      // Rows are pitch bytes apart, which can differ from the width because of padding.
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

// Tries this face, then an installed fallback, then the box. The result has its own cache because
// GlyphLocked would store this face's missing-glyph shape for a character it lacks. Boxes are
// cached as well, so a failed search is not repeated.
const GdiFace::Glyph& GdiFace::GetCarriedGlyph(char32_t code)
{
  std::lock_guard<std::mutex> lock(EngineMutex());
  auto it = m_carriedGlyphs.find(code);
  if (it != m_carriedGlyphs.end())
    return it->second;
  Glyph g;
  std::string file;
  int index = 0;
  if (FT_Get_Char_Index(static_cast<FT_Face>(m_face), FT_ULong(code)) != 0) {
    g = GlyphLocked(code);
  } else if (FindFallbackFile(m_requested.empty() ? m_family : m_requested, m_weight ? m_weight : FC_WEIGHT_REGULAR, m_italic,
               code, file, index)) {
    // At this face's em size, on its baseline; the fallback face is kept with the others.
    std::shared_ptr<GdiFace> fallback = OpenLocked(file, index, -std::max(1, m_pixelsPerEm), m_mono, m_family);
    // Fontconfig's character list is checked against the opened face, since index 0 would draw the
    // missing-glyph shape instead of the letter.
    if (fallback && FT_Get_Char_Index(static_cast<FT_Face>(fallback->m_face), FT_ULong(code)) != 0)
      g = fallback->GlyphLocked(code);
    else
      g = BoxGlyph();
  } else {
    g = BoxGlyph();
  }
  return m_carriedGlyphs.emplace(code, std::move(g)).first->second;
}

// An outlined box about as high as a capital letter and half an em wide, lines as thick as an
// underline: the letter is there, no installed face can draw it.
GdiFace::Glyph GdiFace::BoxGlyph() const
{
  const int em = std::max(1, m_pixelsPerEm);
  const int line = std::max(1, (em + 8) / 16);
  Glyph g;
  g.rows = std::max(2 * line + 1, (em * 7 + 5) / 10);
  g.width = std::max(2 * line + 1, (em + 1) / 2);
  g.left = std::max(1, em / 12);
  // The top equals the height, so the box stands on the baseline.
  g.top = g.rows;
  g.advance = g.width + 2 * g.left;
  g.coverage.assign(std::size_t(g.width) * std::size_t(g.rows), 0);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      if (y < line || y >= g.rows - line || x < line || x >= g.width - line)
        g.coverage[std::size_t(y) * g.width + x] = 255;
  return g;
}

// Returns a pointer into m_tables, or null if the font has no such table or it is empty. The tag
// goes to FreeType as given, which expects the first letter in the highest byte.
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
  // With no buffer and a length of zero, this call only reports the table's size; the second call
  // reads the bytes.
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
