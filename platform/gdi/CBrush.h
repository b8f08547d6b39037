#pragma once

#include "platform/gdi/CGdiObject.h"

class CBrush : public CGdiObject {
public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateSysColorBrush(int index)
  {
    // The shared system brush is stock: attaching it is harmless, deleting it does nothing.
    return Attach(::GetSysColorBrush(index));
  }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH brush) { return TempOf<CBrush>(brush); }
};
