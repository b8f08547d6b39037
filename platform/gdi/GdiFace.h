#pragma once
// A font face at one size: FreeType glyphs found through fontconfig. The faces the system asks
// for ("MS Sans Serif", "Tahoma", "Arial", "Helvetica", "Courier") map to installed
// metric-compatible families first. Faces are cached and shared; every FreeType call is made
// under one process-wide lock, so faces may be used from any thread.
//
// A letter that code page 1252 lacks (held carried, CodePage1252.h) is drawn with the face when
// it has the letter (the families above have Latin, Greek and Cyrillic), else with the first
// installed face in fontconfig's order of fallback for the family that has it, at the same size,
// else as a box: never as a '?'.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/WinGdi.h"

class GdiFace {
public:
  struct Glyph {
    int advance { 0 };
    int left { 0 };
    int top { 0 };
    int width { 0 };
    int rows { 0 };
    std::vector<std::uint8_t> coverage; // rows x width, 0..255
  };

  // The face for a logical font, or null when no font file can be found or loaded.
  static std::shared_ptr<GdiFace> Resolve(const LOGFONTA& logFont);
  // The family the requested face name is mapped to before fontconfig is asked.
  static std::string MapFaceName(const char* faceName);

  ~GdiFace();

  int Ascent() const { return m_ascent; }
  int Descent() const { return m_descent; }
  int Height() const { return m_ascent + m_descent; }
  int InternalLeading() const { return m_internalLeading; }
  int AverageWidth() const { return m_averageWidth; }
  int MaxWidth() const { return m_maxWidth; }
  const std::string& Family() const { return m_family; }

  // The glyph of a Unicode code point in this face (code 0: none, no advance); stays valid as
  // long as the face.
  const Glyph& GetGlyph(std::uint32_t codePoint);
  // The glyph of a letter held carried: this face's, a fallback face's or a box (see above);
  // stays valid as long as the face.
  const Glyph& GetCarriedGlyph(char32_t code);
  // Bytes of an sfnt table (tag as FreeType builds it, 0 for the whole file); empty when the
  // font has no such table.
  const std::vector<std::uint8_t>* Table(std::uint32_t tag);

private:
  GdiFace() = default;

  // The face of a font file at a size (positive: cell height, negative: em height); the
  // caller holds the engine's lock.
  static std::shared_ptr<GdiFace> OpenLocked(
    const std::string& file, int index, int height, bool mono, const std::string& family);
  // The caller holds the engine's lock.
  const Glyph& GlyphLocked(std::uint32_t codePoint);
  Glyph BoxGlyph() const;

  void* m_face { nullptr }; // FT_Face
  bool m_mono { false };
  int m_pixelsPerEm { 0 };
  int m_ascent { 0 };
  int m_descent { 0 };
  int m_internalLeading { 0 };
  int m_averageWidth { 0 };
  int m_maxWidth { 0 };
  std::string m_family;
  // What fontconfig was asked for: its fallback order for a letter the face lacks.
  std::string m_requested;
  int m_weight { 0 };
  bool m_italic { false };
  std::unordered_map<std::uint32_t, Glyph> m_glyphs;
  std::unordered_map<char32_t, Glyph> m_carriedGlyphs;
  std::map<std::uint32_t, std::vector<std::uint8_t>> m_tables;
  std::map<std::uint32_t, bool> m_missingTables;
};
