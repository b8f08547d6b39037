// LBeamscapeOverlayText: the overlay's font raster and glyph table, its texture, and texts drawn
// from it as textured triangles.

#include "beamscape/scene/LBeamscapeOverlayText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>
#include <vector>

#include "beamscape/scene/LW32GetGlyphIndices.h"
#include "media/image/LRasterImage.h"
#include "media/image/LWBmp.h"
#include "platform/base/CodePage1252.h"

namespace {

constexpr int kFirstRasterSide = 256;
// The largest raster tried: a font that does not fit is given up rather than grown forever.
constexpr int kMaxRasterSide = 4096;
// Order is preference: CreateOverlayFont takes the first face that the system reports back under
// the same name.
constexpr const char* kFontFaces[] = { "Tahoma", "Arial", "Helvetica", "Courier" };
constexpr COLORREF kShadowGrey = RGB(64, 64, 64);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Returns the length of the line break at text[i] (CR LF 2, a lone CR or LF 1), 0 for none.
int LineBreakAt(const char* text, int i, int length)
{
  // The i + 1 < length test comes first, so a CR that ends the text counts as a break of one and
  // nothing past the end is looked at.
  if (text[i] == '\r')
    return (i + 1 < length && text[i + 1] == '\n') ? 2 : 1;
  return text[i] == '\n' ? 1 : 0;
}

// Walks the characters of a text: visit(code) for each character, newLine() at each line end.
template <typename Visit, typename NewLine> void WalkText(const XAString<char>& text, Visit visit, NewLine newLine)
{
  const char* s = text.CStr();
  const int n = text.Length();
  for (int i = 0; i < n;) {
    const int brk = LineBreakAt(s, i, n);
    if (brk) {
      newLine();
      i += brk;
      continue;
    }
    // A carried character (a name's letter the code page lacks) shows as its '?' alone.
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte == kCarriedMark)
      visit(static_cast<unsigned char>('?'));
    else if (!cp1252_is_carried_digit(byte))
      visit(byte);
    ++i;
  }
}

// One glyph cell of the packing, before it is known whether the square is large enough.
struct Placement {
  // Pixels from the square's top left; right and bottom lie just past the glyph, so right - x is
  // its width in the texture.
  int x, y, right, bottom;
};

// Packs the valid glyphs into a d x d square: every plain glyph, then every shadowed one, in
// rows. Draws them into dc when draw is set. Returns the last row's bottom.
int PackGlyphs(HDC dc, const LBeamscapeGlyph* glyphs, int d, bool draw, Placement* plain, Placement* shadow)
{
  int x = 0;
  int rowTop = 0;
  int rowBottom = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int code = 0; code < LBeamscapeOverlayText::kGlyphs; ++code) {
      const LBeamscapeGlyph& g = glyphs[code];
      if (!g.valid)
        continue;
      // Both passes reserve width + 4 by height + 4 for a cell, the figures BuildRaster sums into
      // its area. x and the row carry over from the plain pass to the shadowed one.
      if (x + g.width + 4 > d) {
        x = 0;
        rowTop = rowBottom;
      }
      rowBottom = std::max(rowBottom, rowTop + g.height + 4);
      const char c = static_cast<char>(code);
      if (pass == 0) {
        x += 2;
        if (draw)
          TextOutA(dc, x, rowTop + 2, &c, 1);
        // The box leaves out the two-pixel margin. A 7 x 16 glyph at x = 0 in the top row gets 2,
        // 2, 9, 18, and the next cell starts at x = 11.
        plain[code] = { x, rowTop + 2, x + g.width, rowTop + 2 + g.height };
        x += g.width + 2;
      } else {
        // Grey strokes first, white ones over them: in the other order the grey would cover parts
        // of the white body. The strokes' offsets of 1 to 3 stay inside the cell.
        if (draw) {
          SetTextColor(dc, kShadowGrey);
          TextOutA(dc, x + 1, rowTop + 1, &c, 1);
          TextOutA(dc, x + 2, rowTop + 1, &c, 1);
          TextOutA(dc, x + 1, rowTop + 2, &c, 1);
          SetTextColor(dc, kWhite);
          TextOutA(dc, x + 3, rowTop + 3, &c, 1);
          TextOutA(dc, x + 3, rowTop + 2, &c, 1);
          TextOutA(dc, x + 2, rowTop + 3, &c, 1);
        }
        // The box is width + 2 by height + 2, the size in pixels of the quad that Draw's shadow
        // pass lays it on; change both together.
        shadow[code] = { x + 1, rowTop + 1, x + g.width + 3, rowTop + g.height + 3 };
        x += g.width + 4;
      }
    }
  }
  return rowBottom;
}

// The first of the faces whose created font keeps the requested name; a font without a face
// name when none does.
HFONT CreateOverlayFont(int fontHeight)
{
  for (const char* face : kFontFaces) {
    HFONT font = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
    if (!font)
      continue;
    LOGFONTA logFont {};
    // The system may hand out a substitute for a face it lacks, so a font counts only when its
    // reported name matches, ignoring case; otherwise it is deleted and the next face tried.
    if (GetObjectA(font, int(sizeof(logFont)), &logFont) == int(sizeof(logFont)) &&
        strcasecmp(logFont.lfFaceName, face) == 0)
      return font;
    DeleteObject(font);
  }
  return CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "");
}

} // namespace

// ---- font raster and texture

bool LBeamscapeOverlayText::BuildRaster(int fontHeight)
{
  // Once a raster exists, a call with another fontHeight changes nothing and still returns true.
  if (!fontRaster.IsNull())
    return true;
  int side = kFirstRasterSide;
  // Each round measures the font on a fresh surface and either finishes, fails or starts over with
  // a larger side. A font that needs 512 fails to fit the first 256 surface, so the second round
  // is the one that draws.
  for (;;) {
    LWBmp surface;
    HDC mem = surface.CreateCompatible(side, side, side, side, side, side, true);
    if (!mem)
      return false;
    HFONT font = CreateOverlayFont(fontHeight);
    if (!font)
      return false;
    HGDIOBJ previousFont = SelectObject(mem, font);

    bool present[kGlyphs] = {};
    LW32GetGlyphIndices map(mem);
    // Without a presence map every code from 32 up is taken as present; the control codes below
    // stay invalid and are skipped by the drawing and measuring.
    if (!map.PresenceMap(present, kGlyphs - 1)) {
      for (int code = 32; code < kGlyphs; ++code)
        present[code] = true;
    }
    std::int64_t area = 0;
    glyphHeight = 0;
    for (int code = 0; code < kGlyphs; ++code) {
      LBeamscapeGlyph& g = glyphs[code];
      // Cleared each round, since a repeated round would otherwise keep the measures of the one
      // before.
      g = LBeamscapeGlyph();
      if (!present[code])
        continue;
      const char c = static_cast<char>(code);
      SIZE extent {};
      if (!GetTextExtentPoint32A(mem, &c, 1, &extent) || extent.cx < 0 || extent.cy < 0)
        continue;
      g.valid = true;
      g.width = extent.cx;
      g.height = extent.cy;
      // Times 2 for the plain and the shadowed cell: a 7 x 16 glyph adds 11 * 20 * 2 = 440.
      area += std::int64_t(g.width + 4) * (g.height + 4) * 2;
      glyphHeight = std::max(glyphHeight, g.height);
    }
    glyphSpacing = 1;

    // The smallest power of two whose square holds the area: 224 glyphs of 7 x 16 need 98560, more
    // than 256 * 256 = 65536, so d becomes 512. Space lost at row ends can still make the packing
    // too tall, hence the second loop.
    std::int64_t d = 1;
    while (d * d < area)
      d *= 2;
    std::vector<Placement> plain(kGlyphs), shadow(kGlyphs);
    // Measured first, drawn once the square is known to be large enough.
    while (d <= kMaxRasterSide && PackGlyphs(mem, glyphs, int(d), false, plain.data(), shadow.data()) > d)
      d *= 2;
    if (d > kMaxRasterSide) {
      // GDI does not delete a font that is still selected into a device context, so the previous
      // one goes back first; the same holds at the other two places.
      SelectObject(mem, previousFont);
      DeleteObject(font);
      return false;
    }
    if (d > side) {
      SelectObject(mem, previousFont);
      DeleteObject(font);
      side = int(d);
      continue;
    }
    RECT square { 0, 0, int(d), int(d) };
    // Black is opacity 0 once Upload takes the green byte, so everything outside the glyphs stays
    // transparent.
    FillRect(mem, &square, HBRUSH(GetStockObject(BLACK_BRUSH)));
    // With an opaque background each of the six overlapping strokes of a shadowed glyph would wipe
    // out the ones before it.
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, kWhite);
    PackGlyphs(mem, glyphs, int(d), true, plain.data(), shadow.data());
    SelectObject(mem, previousFont);
    DeleteObject(font);

    LHMemPtr image;
    if (!surface.GetImage(image, false))
      return false;
    // A small font may need less than the first surface. The image is cut to its top left d x d,
    // unscaled, because the texture coordinates below are fractions of d.
    if (d < side) {
      const LRasterImage* whole = image.As<LRasterImage>();
      LHMemPtr cropped = whole->ScaleRegion(int(d), int(d), 0, 0, int(d), int(d));
      if (cropped.IsNull())
        return false;
      image = cropped;
    }
    const float scale = 1.0f / float(d);
    for (int code = 0; code < kGlyphs; ++code) {
      LBeamscapeGlyph& g = glyphs[code];
      if (!g.valid)
        continue;
      g.texLeft = float(plain[code].x) * scale;
      g.texTop = float(plain[code].y) * scale;
      g.texRight = float(plain[code].right) * scale;
      g.texBottom = float(plain[code].bottom) * scale;
      g.shadowLeft = float(shadow[code].x) * scale;
      g.shadowTop = float(shadow[code].y) * scale;
      g.shadowRight = float(shadow[code].right) * scale;
      g.shadowBottom = float(shadow[code].bottom) * scale;
    }
    // Stored last, so after a failure fontRaster stays null and a later call tries again, though
    // glyphs and glyphHeight may already have been overwritten.
    fontRaster.AssignFromPtr(image);
    return true;
  }
}

bool LBeamscapeOverlayText::HasRaster() const
{
  LHMemPtr image(fontRaster);
  return image.As<LRasterImage>() != nullptr;
}

// Every failure returns before the first GL call, leaving t and its old contents as they were. A
// texture that already has a name is filled anew under that name.
bool LBeamscapeOverlayText::Upload(LBeamscapeGl& gl, LBeamscapeTexture& t, const std::function<void()>& bind) const
{
  // The upload: the green byte of every pixel as the glyphs' opacity.
  LHMemPtr image(fontRaster);
  const LRasterImage* raster = image.As<LRasterImage>();
  if (!raster)
    return false;
  const int width = raster->Width();
  const int height = raster->Height();
  LHMemPtr pixels = raster->LockPixels();
  if (pixels.IsNull() || width < 1 || height < 1)
    return false;
  const auto* source = pixels.As<const unsigned char>();
  // The source is stepped by its own row length, which may exceed four bytes times the width;
  // alpha is packed without gaps.
  const std::size_t rowBytes = std::size_t(raster->RowLength()) * 2;
  std::vector<unsigned char> alpha(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = source[std::size_t(y) * rowBytes + std::size_t(x) * 4 + 1];

  if (!t.name)
    gl.GenTextures(1, &t.name);
  // Name and target are set before bind() runs, so that the callback can bind the slot from them.
  t.target = GL_TEXTURE_2D;
  bind();
  // The alpha rows are exactly width bytes long; with GL's default alignment of 4, a width such as
  // 2 would be read with padding that is not there. The default is put back after the upload.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Only level 0 is uploaded, and GL's default minifying filter would need mipmaps. Nearest also
  // keeps the glyphs sharp, as Draw gives each texel one pixel.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  t.allocatedWidth = t.usedWidth = width;
  t.allocatedHeight = t.usedHeight = height;
  t.allocatedDepth = t.usedDepth = 1;
  t.valid = true;
  return true;
}

// ---- texts

void LBeamscapeOverlayText::Draw(LBeamscapeGl& gl, const View& view, float x, float y, const XAString<char>& text,
                                 std::uint32_t colour, bool shadow, const std::function<void()>& bind) const
{
  if (text.IsEmpty())
    return;
  // These are GL's own initial blend factors, restored at the end if the queries write nothing.
  GLint savedSource = GL_ONE;
  GLint savedDestination = GL_ZERO;
  gl.GetIntegerv(GL_BLEND_SRC, &savedSource);
  gl.GetIntegerv(GL_BLEND_DST, &savedDestination);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The blending and the binding must be set before Begin: GL accepts neither between Begin and
  // End.
  bind();
  gl.Begin(GL_TRIANGLES);
  const float p = view.pixelSize;
  // Rounds up to whole pixels, so pixelSize must not be 0. With a pixel of 0.01, x = 0.123 becomes
  // 0.13, plus the offset for odd sizes.
  const float x0 = std::ceil(x / p) * p + view.pixelOffsetX;
  const float y0 = std::ceil(y / p) * p + view.pixelOffsetY;
  const float lineStep = float(glyphHeight) * p;

  // Two triangles share the diagonal from bottom left to top right. The raster's rows run
  // downwards while the view's y grows upwards, so the smaller texture coordinate tt belongs to
  // the top edge.
  const auto quad = [&gl](float left, float bottom, float right, float top, float tl, float tt, float tr, float tb) {
    gl.TexCoord2f(tl, tb);
    gl.Vertex2f(left, bottom);
    gl.TexCoord2f(tr, tb);
    gl.Vertex2f(right, bottom);
    gl.TexCoord2f(tr, tt);
    gl.Vertex2f(right, top);
    gl.TexCoord2f(tl, tb);
    gl.Vertex2f(left, bottom);
    gl.TexCoord2f(tr, tt);
    gl.Vertex2f(right, top);
    gl.TexCoord2f(tl, tt);
    gl.Vertex2f(left, top);
  };

  const bool shadowPass = view.shadows && shadow;
  if (shadowPass) {
    gl.Color3f(0.0f, 0.0f, 0.0f);
    // The shadowed glyph is one pixel larger on every side, so it starts one pixel to the left and
    // below to put its rim evenly around the plain glyph.
    const float startX = x0 - p;
    float penX = startX;
    float penY = y0 - p;
    WalkText(
      text,
      [&](unsigned char code) {
        const LBeamscapeGlyph& g = glyphs[code];
        if (!g.valid)
          return;
        quad(penX, penY, penX + float(g.width + 2) * p, penY + float(g.height + 2) * p, g.shadowLeft, g.shadowTop,
             g.shadowRight, g.shadowBottom);
        penX += float(g.width + 1) * p;
      },
      [&] {
        penX = startX;
        penY -= lineStep;
      });
  }
  gl.Color3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
  float penX = x0;
  float penY = y0;
  // BuildRaster sets glyphSpacing to 1, matching the + 1 of the shadow pass's pen; if the two
  // differed, the letters would drift away from their rims along the line.
  const int advanceExtra = shadowPass ? glyphSpacing : 0;
  WalkText(
    text,
    [&](unsigned char code) {
      const LBeamscapeGlyph& g = glyphs[code];
      if (!g.valid)
        return;
      quad(penX, penY, penX + float(g.width) * p, penY + float(g.height) * p, g.texLeft, g.texTop, g.texRight,
           g.texBottom);
      penX += float(g.width + advanceExtra) * p;
    },
    [&] {
      penX = x0;
      penY -= lineStep;
    });
  // The blend factors can be restored only after End. The texture binding and the current colour
  // are left as the text set them.
  gl.End();
  gl.BlendFunc(GLenum(savedSource), GLenum(savedDestination));
}

void LBeamscapeOverlayText::AtPixel(const View& view, int px, int py, float& x, float& y) const
{
  // The view's origin is the middle of the client area. In 800 x 600 with glyphs 16 high, pixel
  // 10, 10 gives x = -390 and y = 274 pixels; doubling before the division keeps the half pixel of
  // odd sizes.
  const float p = view.pixelSize;
  x = float(2 * px - view.clientWidth) * p / 2.0f;
  y = float(view.clientHeight - 2 * (py + glyphHeight)) * p / 2.0f;
}

void LBeamscapeOverlayText::FromBottom(const View& view, int px, int py, const XAString<char>& text, float& x, float& y) const
{
  const float p = view.pixelSize;
  x = float(2 * px - view.clientWidth) * p / 2.0f;
  const int lines = CountLines(text);
  y = float(2 * py - view.clientHeight) * p / 2.0f;
  // Draw starts at the first line and works down, so y is raised by the lines below it: 600 high,
  // py 10 and three lines of 16 give -290 + 32 = -258 pixels.
  if (lines > 1)
    y += float((lines - 1) * glyphHeight) * p;
}

void LBeamscapeOverlayText::BottomRight(const View& view, int px, int py, const XAString<char>& text, bool shadow, float& x,
                                        float& y) const
{
  int w = 0;
  int h = 0;
  Measure(text, view.shadows, shadow, w, h);
  const float p = view.pixelSize;
  x = float(view.clientWidth - 2 * (px + w)) * p / 2.0f;
  // The first line's bottom lies h - glyphHeight above the last one's. With h 32, glyphs 16 high,
  // py 10 and a height of 600 this is -274 pixels, and the second line ends at -290, 10 above the
  // edge.
  y = float((h + py - glyphHeight) * 2 - view.clientHeight) * p / 2.0f;
}

void LBeamscapeOverlayText::Measure(const XAString<char>& text, bool shadows, bool shadow, int& width, int& height) const
{
  width = 0;
  height = 0;
  if (text.IsEmpty())
    return;
  const int extra = (shadows && shadow) ? 2 : 0;
  int line = 1;
  int lineWidth = 0;
  // Breaks at the end add no height: "A" followed by two line breaks is three lines for CountLines
  // but one glyphHeight here.
  int lastLineWithGlyph = 0;
  WalkText(
    text,
    [&](unsigned char code) {
      const LBeamscapeGlyph& g = glyphs[code];
      if (!g.valid)
        return;
      lineWidth += g.width + extra;
      lastLineWithGlyph = line;
    },
    [&] {
      width = std::max(width, lineWidth);
      lineWidth = 0;
      ++line;
    });
  // The last line has no break after it, so newLine never compared its width.
  width = std::max(width, lineWidth);
  height = glyphHeight * lastLineWithGlyph;
}

int LBeamscapeOverlayText::CountLines(const XAString<char>& text)
{
  if (text.IsEmpty())
    return 0;
  // Starts at 1 because breaks separate lines: "A" with a CR LF after it counts as 2, the empty
  // line included.
  int lines = 1;
  WalkText(text, [](unsigned char) {}, [&lines] { ++lines; });
  return lines;
}
