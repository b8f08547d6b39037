/*
 * Wraps a GDI pen so that the handle it creates is deleted with the object.
 */
#pragma once

#include "platform/gdi/CGdiObject.h"

class CPen : public CGdiObject {
public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  /* Null gives null; the result may be a temporary wrapper, so it must not be kept past
     DeleteTempMap. */
  static CPen* FromHandle(HPEN pen) { return TempOf<CPen>(pen); }
};
