#pragma once
// LBeamscapeOverlayText: the overlay's font and its texts. The font raster holds every character
// of the overlay font twice, plain and with a grey rim, packed into one power-of-two square; the
// texture made of it is drawn from as textured triangles, a text at a time. It knows the GL call
// table, the view it is given and the texture slot its owner binds, nothing of the window.
// Thread: the one on which the context is current (the user-interface thread).

#include <cstdint>
#include <functional>

#include "beamscape/scene/LBeamscapeGl.h"
#include "beamscape/scene/LBeamscapeGlState.h"
#include "system/defines/XAString.h"
#include "system/modules/hmem/LHMemHandle.h"

// One character of the overlay font.
struct LBeamscapeGlyph {
  bool valid { false };
  int width { 0 };
  int height { 0 };
  float texLeft { 0 }, texTop { 0 }, texRight { 0 }, texBottom { 0 };
  float shadowLeft { 0 }, shadowTop { 0 }, shadowRight { 0 }, shadowBottom { 0 };
};

class LBeamscapeOverlayText {
public:
  static constexpr int kGlyphs = 256;
  // The font's height at 96 dpi (the owner scales it to the desktop's text scale).
  static constexpr int kFontHeight = 16;

  // Where the texts go: the size of a pixel at eye distance 1 with the offsets of odd sizes, the
  // client size, and whether shadowed texts get their shadow (o_draw_text_shadow).
  struct View {
    float pixelSize { 0 };
    float pixelOffsetX { 0 };
    float pixelOffsetY { 0 };
    int clientWidth { 0 };
    int clientHeight { 0 };
    bool shadows { true };
  };

  // Makes the font raster and the glyph table once, with a font of fontHeight pixels; false
  // when it cannot be had.
  bool BuildRaster(int fontHeight);
  bool HasRaster() const;
  // Uploads the raster's green bytes as the opacity of texture t, binding it with bind; false
  // without a raster. The caller makes the context current.
  bool Upload(LBeamscapeGl& gl, LBeamscapeTexture& t, const std::function<void()>& bind) const;

  // Draws a text at (x, y) in view units, the bottom left of its first line, snapped to the pixel
  // grid, in colour 0x00BBGGRR (red in the low byte); with shadow (and the view's shadows) a dark
  // rim is drawn first. bind binds the font texture. Lines end at CR LF, CR or LF.
  void Draw(LBeamscapeGl& gl, const View& view, float x, float y, const XAString<char>& text, std::uint32_t colour,
            bool shadow, const std::function<void()>& bind) const;
  // The position x, y in the view of a text at pixel px, py from the top left (AtPixel), of a
  // text whose last line ends at py from the bottom (FromBottom), and of a text whose right edge
  // is px from the right and whose bottom is py from the bottom (BottomRight).
  void AtPixel(const View& view, int px, int py, float& x, float& y) const;
  void FromBottom(const View& view, int px, int py, const XAString<char>& text, float& x, float& y) const;
  void BottomRight(const View& view, int px, int py, const XAString<char>& text, bool shadow, float& x, float& y) const;
  // Width (the longest line) and height (up to the last line with a glyph) in pixels.
  void Measure(const XAString<char>& text, bool shadows, bool shadow, int& width, int& height) const;
  static int CountLines(const XAString<char>& text);

  LBeamscapeGlyph glyphs[kGlyphs] {};
  int glyphHeight { 0 };
  int glyphSpacing { 1 };
  LHMemHandle fontRaster;
};
