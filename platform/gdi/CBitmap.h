/*
 * Wraps a bitmap handle in the ownership rules of CGdiObject: each create call hands its new
 * handle to Attach, which refuses it when the wrapper already holds one.
 */
#pragma once

#include "platform/gdi/CGdiObject.h"

class CDC;

class CBitmap : public CGdiObject {
public:
  CBitmap() = default;
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
  {
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
  }
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP bitmap) { return TempOf<CBitmap>(bitmap); }
};
