#pragma once
// The drawing interface the system was written against: device contexts over 32-bit BGRA
// rasters, pens, brushes, fonts, bitmaps and DIB sections, and the blits between them.
// Everything is software; fonts come from FreeType with fontconfig face matching.
//
// Handles are never reused, so a deleted or made-up handle is refused (null, FALSE or 0)
// instead of touching memory. Objects selected into a device context stay alive until they
// are deselected even when their handle was deleted meanwhile.
//
// Thread: the functions may be called from any thread; one device context must not be used
// by two threads at the same time.

#include "platform/base/Win32Types.h"

struct HDC__;
struct HPEN__;
struct HBRUSH__;
struct HFONT__;
struct HBITMAP__;
struct HRGN__;
using HDC = HDC__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;
using HGDIOBJ = void*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight { 0 };
  LONG lfWidth { 0 };
  LONG lfEscapement { 0 };
  LONG lfOrientation { 0 };
  LONG lfWeight { 0 };
  BYTE lfItalic { 0 };
  BYTE lfUnderline { 0 };
  BYTE lfStrikeOut { 0 };
  BYTE lfCharSet { 0 };
  BYTE lfOutPrecision { 0 };
  BYTE lfClipPrecision { 0 };
  BYTE lfQuality { 0 };
  BYTE lfPitchAndFamily { 0 };
  CHAR lfFaceName[LF_FACESIZE] {};
};
using LOGFONT = LOGFONTA;

struct TEXTMETRICA {
  LONG tmHeight { 0 };
  LONG tmAscent { 0 };
  LONG tmDescent { 0 };
  LONG tmInternalLeading { 0 };
  LONG tmExternalLeading { 0 };
  LONG tmAveCharWidth { 0 };
  LONG tmMaxCharWidth { 0 };
  LONG tmWeight { 0 };
  LONG tmOverhang { 0 };
  LONG tmDigitizedAspectX { 96 };
  LONG tmDigitizedAspectY { 96 };
  BYTE tmFirstChar { 32 };
  BYTE tmLastChar { 255 };
  BYTE tmDefaultChar { 31 };
  BYTE tmBreakChar { 32 };
  BYTE tmItalic { 0 };
  BYTE tmUnderlined { 0 };
  BYTE tmStruckOut { 0 };
  BYTE tmPitchAndFamily { 0 };
  BYTE tmCharSet { 0 };
};
using TEXTMETRIC = TEXTMETRICA;

struct LOGPEN {
  UINT lopnStyle { 0 };
  POINT lopnWidth {};
  COLORREF lopnColor { 0 };
};

struct LOGBRUSH {
  UINT lbStyle { 0 };
  COLORREF lbColor { 0 };
  std::uintptr_t lbHatch { 0 };
};

// Records of bitmaps as the BMP file and the clipboard store them: packed, little-endian.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType { 0 };
  DWORD bfSize { 0 };
  WORD bfReserved1 { 0 };
  WORD bfReserved2 { 0 };
  DWORD bfOffBits { 0 };
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  DWORD biSize { 0 };
  LONG biWidth { 0 };
  LONG biHeight { 0 };
  WORD biPlanes { 0 };
  WORD biBitCount { 0 };
  DWORD biCompression { 0 };
  DWORD biSizeImage { 0 };
  LONG biXPelsPerMeter { 0 };
  LONG biYPelsPerMeter { 0 };
  DWORD biClrUsed { 0 };
  DWORD biClrImportant { 0 };
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue { 0 };
  BYTE rgbGreen { 0 };
  BYTE rgbRed { 0 };
  BYTE rgbReserved { 0 };
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType { 0 };
  LONG bmWidth { 0 };
  LONG bmHeight { 0 };
  LONG bmWidthBytes { 0 };
  WORD bmPlanes { 0 };
  WORD bmBitsPixel { 0 };
  LPVOID bmBits { nullptr };
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Stock objects.
enum : int {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  DKGRAY_BRUSH = 3,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
  HOLLOW_BRUSH = NULL_BRUSH,
  WHITE_PEN = 6,
  BLACK_PEN = 7,
  NULL_PEN = 8,
  OEM_FIXED_FONT = 10,
  ANSI_FIXED_FONT = 11,
  ANSI_VAR_FONT = 12,
  SYSTEM_FONT = 13,
  DEVICE_DEFAULT_FONT = 14,
  SYSTEM_FIXED_FONT = 16,
  DEFAULT_GUI_FONT = 17,
};

// GetObjectType results.
enum : DWORD { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_MEMDC = 10 };

// Pen styles.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6 };
// Brush styles.
enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3 };

// Background modes, raster operations of lines (ROP2), blits (ROP3) and stretching.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16 };
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum : int { MM_TEXT = 1 };

// Fonts.
enum : int { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900 };
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255 };
enum : BYTE { OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, OUT_TT_ONLY_PRECIS = 7 };
enum : BYTE { CLIP_DEFAULT_PRECIS = 0 };
enum : BYTE { DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5 };
enum : BYTE { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30 };
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// Text alignment.
enum : UINT { TA_LEFT = 0, TA_TOP = 0, TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };

// DrawText formats.
enum : UINT {
  DT_TOP = 0x0,
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_END_ELLIPSIS = 0x8000,
  DT_PATH_ELLIPSIS = 0x4000,
  DT_HIDEPREFIX = 0x100000,
};

// DrawState.
enum : UINT { DST_TEXT = 0x1, DST_PREFIXTEXT = 0x2, DSS_NORMAL = 0x0, DSS_DISABLED = 0x20 };

// System colours.
enum : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
  COLOR_3DFACE = COLOR_BTNFACE,
  COLOR_3DSHADOW = COLOR_BTNSHADOW,
  COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
  COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT,
  COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT,
};
constexpr int kSysColorCount = 31;

DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
// Changes system colours for this process (a test or a theme); brushes follow.
BOOL SetSysColors(int count, const int* indices, const COLORREF* colors);

HGDIOBJ GetStockObject(int index);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// A brush of an 8 x 8 monochrome pattern: set bits draw in the background colour, clear bits
// in the text colour of the device context, as monochrome pattern brushes do.
HBRUSH CreatePatternBrush8x8(const BYTE rows[8]);
// The 50 % checkerboard brush of the framework (one shared object, never deleted).
HBRUSH GetHalftoneBrush();
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
  LPCSTR faceName);
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
// The screen's resolution in dots per inch, which turns point sizes into pixels: 96 (the
// reference) at a text scale of 100 %; the window layer sets it from the desktop's scale.
constexpr int kGdiReferenceDpi = 96;
int gdi_screen_dpi();
void gdi_set_screen_dpi(int dpi);
// A size in tenths of a point in pixels at the screen's resolution, halves rounded up as the
// desktop rounds them.
int gdi_point_pixels(int tenths);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int SetMapMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
UINT SetTextAlign(HDC dc, UINT align);
int SetStretchBltMode(HDC dc, int mode);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT rect);
// Clip region results.
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
int GetTextFaceA(HDC dc, int size, LPSTR name);
// Reads length bytes at offset of the font's table (tag as four bytes, first in the low byte,
// 0 for the whole font file); with a null buffer gives the table's size. GDI_ERROR when the
// font has no such table or the range lies outside it.
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD length);
using DRAWSTATEPROC = BOOL (*)(HDC, LPARAM, WPARAM, int, int);
BOOL DrawStateA(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM dataLength, int x, int y, int cx, int cy,
  UINT flags);

inline BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) { return TextOutA(dc, x, y, text, length); }
inline int DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) { return DrawTextA(dc, text, length, rect, format); }
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectA(object, size, buffer); }

// Rectangle helpers of the window layer that drawing code uses too.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(LPRECT dst, const RECT* src);
