// Text output of the drawing layer: TextOutA, DrawTextA, DrawStateA, measuring and font data.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/gdi/GdiFace.h"
#include "platform/gdi/GdiObjects.h"

namespace {

constexpr int kTabChars = 8;

std::shared_ptr<GdiFace> FaceOf(GdiDc& d)
{
  if (!d.m_state.font)
    return nullptr;
  GdiFont& f = *d.m_state.font;
  if (!f.m_face)
    f.m_face = GdiFace::Resolve(f.m_logFont);
  return f.m_face;
}

// The glyph of the letter at text[at] (length bytes in all) and the bytes it takes: a byte of
// the code page as it shows, a carried letter as itself, whole (a mark without one after it is
// a letter that is not known: '?'). Bytes other than the mark take the plain path, so text of
// the code page alone draws and measures as it always has.
const GdiFace::Glyph& LetterAt(GdiFace& face, const char* text, int length, int at, int& bytes)
{
  const unsigned char byte = static_cast<unsigned char>(text[at]);
  bytes = 1;
  if (byte != kCarriedMark)
    return face.GetGlyph(cp1252_shown(byte));
  const Cp1252Char ch = cp1252_read_char(text + at, std::size_t(length - at));
  if (ch.kind != Cp1252Char::Kind::Carried)
    return face.GetGlyph('?');
  bytes = ch.length;
  return face.GetCarriedGlyph(ch.code);
}

int RunWidth(GdiFace& face, const char* text, int length)
{
  int w = 0;
  for (int i = 0, bytes = 1; i < length; i += bytes)
    w += LetterAt(face, text, length, i, bytes).advance;
  return w;
}

// Draws a run with its baseline at raster row baseline, starting at raster column x, clipped
// to clip (raster pixels). underlineFrom/To select characters to underline (prefix letters).
int DrawRun(const GdiTarget& t, GdiFace& face, int x, int baseline, const char* text, int length, COLORREF color,
  const RECT& clip, bool underlineAll, int underlineIndex = -1)
{
  const std::uint32_t pixel = gdi_pixel(color);
  const int r = int(pixel >> 16) & 0xFF, g = int(pixel >> 8) & 0xFF, b = int(pixel) & 0xFF;
  const int startX = x;
  for (int i = 0, bytes = 1; i < length; i += bytes) {
    const GdiFace::Glyph& glyph = LetterAt(face, text, length, i, bytes);
    for (int gy = 0; gy < glyph.rows; ++gy) {
      const int y = baseline - glyph.top + gy;
      if (y < clip.top || y >= clip.bottom)
        continue;
      std::uint32_t* row = t.raster.Row(y);
      for (int gx = 0; gx < glyph.width; ++gx) {
        const int px = x + glyph.left + gx;
        if (px < clip.left || px >= clip.right)
          continue;
        const int a = glyph.coverage[std::size_t(gy) * glyph.width + gx];
        if (a == 0)
          continue;
        const std::uint32_t d = row[px];
        const int dr = int(d >> 16) & 0xFF, dg = int(d >> 8) & 0xFF, db = int(d) & 0xFF;
        const int nr = (r * a + dr * (255 - a) + 127) / 255;
        const int ng = (g * a + dg * (255 - a) + 127) / 255;
        const int nb = (b * a + db * (255 - a) + 127) / 255;
        row[px] = std::uint32_t(nr << 16 | ng << 8 | nb);
      }
    }
    if (underlineAll || i == underlineIndex) {
      // One pixel thick at the usual sizes, thicker for large text (a font at twice the scale).
      const int thickness = std::max(1, (face.Height() + 8) / 16);
      for (int y = baseline + 1; y < baseline + 1 + thickness; ++y) {
        if (y < clip.top || y >= clip.bottom)
          continue;
        const int x0 = std::max<int>(x, clip.left), x1 = std::min<int>(x + glyph.advance, clip.right);
        std::uint32_t* row = t.raster.Row(y);
        for (int px = x0; px < x1; ++px)
          row[px] = pixel;
      }
    }
    x += glyph.advance;
  }
  return x - startX;
}

// One line of DrawText after prefix processing: the characters and the underlined one.
struct TextLine {
  std::string text;
  int underline { -1 };
  int width { 0 };
};

TextLine StripPrefix(const std::string& s, bool prefix)
{
  TextLine line;
  if (!prefix) {
    line.text = s;
    return line;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        line.text += '&';
        ++i;
      } else if (i + 1 < s.size()) {
        line.underline = int(line.text.size());
      }
      continue;
    }
    line.text += s[i];
  }
  return line;
}

std::string ExpandTabs(const std::string& s, GdiFace& face, bool expand)
{
  if (!expand || s.find('\t') == std::string::npos)
    return s;
  // Tab stops every eight average characters, filled with spaces of the face.
  std::string out;
  const int space = std::max(1, face.GetGlyph(' ').advance);
  const int stop = std::max(1, kTabChars * face.AverageWidth());
  int x = 0;
  for (int i = 0, bytes = 1; i < int(s.size()); i += bytes) {
    if (s[std::size_t(i)] == '\t') {
      bytes = 1;
      const int next = (x / stop + 1) * stop;
      while (x < next) {
        out += ' ';
        x += space;
      }
    } else {
      x += LetterAt(face, s.data(), int(s.size()), i, bytes).advance;
      out.append(s, std::size_t(i), std::size_t(bytes));
    }
  }
  return out;
}

// Cuts the line after its last whole letter that leaves room for "...", and adds the dots.
void FitEllipsis(TextLine& line, GdiFace& face, int maxWidth)
{
  if (line.width <= maxWidth)
    return;
  const int room = maxWidth - RunWidth(face, "...", 3);
  const char* text = line.text.data();
  const int length = int(line.text.size());
  int cut = 0;
  for (int i = 0, bytes = 1, w = 0; i < length; i += bytes) {
    w += LetterAt(face, text, length, i, bytes).advance;
    if (w > room)
      break;
    cut = i + bytes;
  }
  line.text.resize(std::size_t(cut));
  line.text += "...";
  if (line.underline >= cut)
    line.underline = -1;
  line.width = RunWidth(face, line.text.c_str(), int(line.text.size()));
}

// Shortens a path that does not fit in its middle, between two whole letters: as much of its
// start as fits, "...", and its last part from the last separator ('/' or '\\') on, so that the
// name stays in sight. When even "..." and that part do not fit, "..." and as much of the end as
// fits: the end of a name (its extension) says more than its start.
void FitPathEllipsis(TextLine& line, GdiFace& face, int maxWidth)
{
  if (line.width <= maxWidth)
    return;
  const char* text = line.text.data();
  const int length = int(line.text.size());
  // Where each letter starts, and the width of the letters before it; the last entry is the end.
  std::vector<int> starts, before;
  for (int i = 0, bytes = 1, w = 0; i < length; i += bytes) {
    starts.push_back(i);
    before.push_back(w);
    w += LetterAt(face, text, length, i, bytes).advance;
  }
  starts.push_back(length);
  before.push_back(line.width);
  const int room = maxWidth - RunWidth(face, "...", 3);
  // A separator is a byte of its own, never inside a carried letter.
  const std::size_t separator = line.text.find_last_of("/\\");
  const int last = separator == std::string::npos ? 0 : int(separator);
  std::size_t tail = std::size_t(std::lower_bound(starts.begin(), starts.end(), last) - starts.begin());
  std::size_t head = 0;
  if (line.width - before[tail] <= room) {
    while (head < tail && before[head + 1] + line.width - before[tail] <= room)
      ++head;
  } else {
    while (tail + 1 < starts.size() && line.width - before[tail] > room)
      ++tail;
  }
  const int headBytes = starts[head], tailBytes = starts[tail];
  if (line.underline >= tailBytes)
    line.underline += headBytes + 3 - tailBytes;
  else if (line.underline >= headBytes)
    line.underline = -1;
  line.text = line.text.substr(0, std::size_t(headBytes)) + "..." + line.text.substr(std::size_t(tailBytes));
  line.width = RunWidth(face, line.text.c_str(), int(line.text.size()));
}

std::vector<TextLine> LayoutLines(const std::string& text, GdiFace& face, UINT format, int maxWidth)
{
  const bool prefix = !(format & DT_NOPREFIX);
  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::string s;
    for (char c : text)
      if (c != '\r' && c != '\n')
        s += c;
    paragraphs.push_back(s);
  } else {
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        paragraphs.push_back(cur);
        cur.clear();
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
          ++i;
      } else {
        cur += text[i];
      }
    }
    paragraphs.push_back(cur);
  }
  std::vector<TextLine> lines;
  for (const std::string& p : paragraphs) {
    TextLine whole = StripPrefix(ExpandTabs(p, face, format & DT_EXPANDTABS), prefix);
    whole.width = RunWidth(face, whole.text.c_str(), int(whole.text.size()));
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || whole.width <= maxWidth) {
      lines.push_back(whole);
      continue;
    }
    // Word breaks: fill each line with whole words; a word wider than the line stands alone.
    std::size_t pos = 0;
    const std::string& s = whole.text;
    while (pos < s.size()) {
      // Whole letters: a carried one is never split between lines.
      std::size_t end = pos, lastBreak = std::string::npos;
      int w = 0;
      while (end < s.size()) {
        if (s[end] == ' ')
          lastBreak = end;
        int bytes = 1;
        w += LetterAt(face, s.data(), int(s.size()), int(end), bytes).advance;
        if (w > maxWidth && end > pos)
          break;
        end += std::size_t(bytes);
      }
      if (end < s.size() && lastBreak != std::string::npos && lastBreak > pos)
        end = lastBreak;
      else if (end < s.size()) {
        const std::size_t space = s.find(' ', pos);
        if (space != std::string::npos && space > end) {
          end = space; // the word is longer than the line: keep it whole
        }
      }
      TextLine line;
      line.text = s.substr(pos, end - pos);
      if (whole.underline >= int(pos) && whole.underline < int(end))
        line.underline = whole.underline - int(pos);
      line.width = RunWidth(face, line.text.c_str(), int(line.text.size()));
      lines.push_back(line);
      pos = end;
      while (pos < s.size() && s[pos] == ' ')
        ++pos;
    }
  }
  return lines;
}

} // namespace

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || !size || length < 0 || (length > 0 && !text))
    return FALSE;
  std::shared_ptr<GdiFace> face = FaceOf(*d);
  if (!face)
    return FALSE;
  size->cx = RunWidth(*face, text, length);
  size->cy = face->Height();
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || !tm)
    return FALSE;
  std::shared_ptr<GdiFace> face = FaceOf(*d);
  if (!face)
    return FALSE;
  *tm = TEXTMETRICA {};
  tm->tmAscent = face->Ascent();
  tm->tmDescent = face->Descent();
  tm->tmHeight = face->Height();
  tm->tmInternalLeading = face->InternalLeading();
  tm->tmAveCharWidth = face->AverageWidth();
  tm->tmMaxCharWidth = face->MaxWidth();
  const LOGFONTA& lf = d->m_state.font->m_logFont;
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

int GetTextFaceA(HDC dc, int size, LPSTR name)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || !d->m_state.font)
    return 0;
  const char* face = d->m_state.font->m_logFont.lfFaceName;
  const int length = int(strnlen(face, LF_FACESIZE));
  if (!name)
    return length + 1;
  if (size <= 0)
    return 0;
  const int n = std::min(length, size - 1);
  std::memcpy(name, face, std::size_t(n));
  name[n] = 0;
  return n;
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD length)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return GDI_ERROR;
  std::shared_ptr<GdiFace> face = FaceOf(*d);
  if (!face)
    return GDI_ERROR;
  // The tag arrives with its first character in the low byte; FreeType wants it in the high.
  const std::uint32_t tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
  const std::vector<std::uint8_t>* bytes = face->Table(tag);
  if (!bytes)
    return GDI_ERROR;
  if (!buffer || length == 0)
    return DWORD(bytes->size());
  if (offset >= bytes->size())
    return GDI_ERROR;
  const DWORD n = std::min<DWORD>(length, DWORD(bytes->size() - offset));
  std::memcpy(buffer, bytes->data() + offset, n);
  return n;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || length < 0 || (length > 0 && !text))
    return FALSE;
  std::shared_ptr<GdiFace> face = FaceOf(*d);
  if (!face)
    return FALSE;
  GdiDcState& s = d->m_state;
  if (s.textAlign & TA_UPDATECP) {
    x = s.position.x;
    y = s.position.y;
  }
  const int width = RunWidth(*face, text, length);
  if ((s.textAlign & TA_CENTER) == TA_CENTER)
    x -= width / 2;
  else if (s.textAlign & TA_RIGHT)
    x -= width;
  int top = y;
  if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
    top = y - face->Ascent();
  else if (s.textAlign & TA_BOTTOM)
    top = y - face->Height();
  if (s.textAlign & TA_UPDATECP)
    s.position.x += width;
  GdiTarget t;
  if (!d->Resolve(t))
    return TRUE;
  const int rx = x + t.origin.x, ry = top + t.origin.y;
  if (s.bkMode == OPAQUE) {
    GdiBrush bk;
    bk.m_color = s.bkColor;
    gdi_fill_rect_raster(t, s, RECT { rx, ry, rx + width, ry + face->Height() }, bk, R2_COPYPEN);
  }
  DrawRun(t, *face, rx, ry + face->Ascent(), text, length, s.textColor, t.clip, s.font->m_logFont.lfUnderline != 0);
  return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || !rect || (length != 0 && !text))
    return 0;
  if (length < 0)
    length = int(std::strlen(text));
  std::shared_ptr<GdiFace> face = FaceOf(*d);
  if (!face)
    return 0;
  const std::string s(text ? text : "", std::size_t(length));
  const int maxWidth = std::max<int>(0, rect->right - rect->left);
  std::vector<TextLine> lines = LayoutLines(s, *face, format, maxWidth);
  for (TextLine& line : lines) {
    if (format & DT_PATH_ELLIPSIS)
      FitPathEllipsis(line, *face, maxWidth);
    if (format & DT_END_ELLIPSIS)
      FitEllipsis(line, *face, maxWidth);
  }
  const int lineHeight = face->Height();
  const int total = lineHeight * int(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const TextLine& line : lines)
      widest = std::max(widest, line.width);
    // The widest line, also when the lines were broken to fit the rectangle's width.
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineHeight;
  }
  GdiTarget t;
  if (!d->Resolve(t))
    return total;
  RECT clip = t.clip;
  if (!(format & DT_NOCLIP)) {
    RECT r = *rect;
    OffsetRect(&r, t.origin.x, t.origin.y);
    IntersectRect(&clip, &clip, &r);
  }
  const GdiDcState& st = d->m_state;
  for (const TextLine& line : lines) {
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (maxWidth - line.width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - line.width;
    const int rx = x + t.origin.x, ry = y + t.origin.y;
    if (st.bkMode == OPAQUE) {
      GdiBrush bk;
      bk.m_color = st.bkColor;
      GdiTarget clipped = t;
      clipped.clip = clip;
      gdi_fill_rect_raster(clipped, st, RECT { rx, ry, rx + line.width, ry + lineHeight }, bk, R2_COPYPEN);
    }
    const int underline = (format & DT_HIDEPREFIX) ? -1 : line.underline;
    DrawRun(t, *face, rx, ry + face->Ascent(), line.text.c_str(), int(line.text.size()), st.textColor, clip,
      st.font->m_logFont.lfUnderline != 0, underline);
    y += lineHeight;
  }
  if (format & DT_SINGLELINE)
    return (format & (DT_VCENTER | DT_BOTTOM)) ? y - rect->top : lineHeight;
  return total;
}

BOOL DrawStateA(HDC dc, HBRUSH, DRAWSTATEPROC proc, LPARAM data, WPARAM dataLength, int x, int y, int, int, UINT flags)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return FALSE;
  const UINT type = flags & 0xF;
  if (type != DST_TEXT && type != DST_PREFIXTEXT) {
    if (proc)
      return proc(dc, data, dataLength, 0, 0);
    return FALSE;
  }
  const char* text = reinterpret_cast<const char*>(data);
  if (!text)
    return FALSE;
  const int length = dataLength ? int(dataLength) : int(std::strlen(text));
  const UINT format = DT_SINGLELINE | DT_NOCLIP | (type == DST_TEXT ? UINT(DT_NOPREFIX) : 0u);
  SIZE size {};
  GetTextExtentPoint32A(dc, text, length, &size);
  const COLORREF savedText = d->m_state.textColor;
  const int savedMode = d->m_state.bkMode;
  d->m_state.bkMode = TRANSPARENT;
  RECT r { x, y, x + size.cx + 2, y + size.cy + 2 };
  if (flags & DSS_DISABLED) {
    // Embossed: the highlight one pixel down and right, the shadow on top of it.
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    d->m_state.textColor = GetSysColor(COLOR_3DHILIGHT);
    DrawTextA(dc, text, length, &shifted, format);
    d->m_state.textColor = GetSysColor(COLOR_3DSHADOW);
    DrawTextA(dc, text, length, &r, format);
  } else {
    DrawTextA(dc, text, length, &r, format);
  }
  d->m_state.textColor = savedText;
  d->m_state.bkMode = savedMode;
  return TRUE;
}
