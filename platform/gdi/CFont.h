/*
 * Builds fonts from a description, a parameter list or a point size and leaves ownership of the
 * handle to CGdiObject.
 */
#pragma once

#include <cstring>

#include "platform/gdi/CGdiObject.h"

class CDC;

class CFont : public CGdiObject {
public:
  CFont() = default;
  BOOL CreateFontIndirect(const LOGFONTA* logFont) { return Attach(::CreateFontIndirectA(logFont)); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face)
  {
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
      outPrecision, clipPrecision, quality, pitchAndFamily, face));
  }
  // Point size in tenths of a point, at the screen's resolution.
  BOOL CreatePointFont(int pointSize, LPCSTR face, CDC* = nullptr)
  {
    LOGFONTA lf {};
    // A negative height asks for the character height without internal leading. At 96 dpi, 90
    // tenths gives (90 * 96 + 360) / 720 = 12, so lfHeight is -12.
    lf.lfHeight = -gdi_point_pixels(pointSize);
    lf.lfWeight = FW_NORMAL;
    // The copy stops one short of the array, so the zero from the initializer still ends a long
    // name.
    if (face)
      std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
  }
  int GetLogFont(LOGFONTA* logFont) const { return GetObject(sizeof(LOGFONTA), logFont); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT font) { return TempOf<CFont>(font); }
};
