/*
 * Implements the parts of the device context wrapper that do more than forward one call. Ownership
 * rests on m_hDC alone: the destructor deletes whatever handle is there, so the temporary wrappers
 * kept by FromHandle must have theirs cleared before they are destroyed, which DeleteTempMap does.
 * The drawing helpers build on each other: Draw3dRect draws its four edges with the coordinate
 * form of FillSolidRect, which accepts negative extents.
 */
#include "platform/gdi/CDC.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

// Temporary wrappers of this thread, by handle; they never own the handle.
thread_local std::map<HDC, std::unique_ptr<CDC>> t_tempDcs;

} // namespace

CDC::~CDC()
{
  if (m_hDC)
    ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC dc)
{
  // A handle already held is not replaced, because that would lose the only record of it; DeleteDC
  // or Detach must empty the wrapper first.
  if (!dc || m_hDC)
    return FALSE;
  m_hDC = dc;
  return TRUE;
}

HDC CDC::Detach()
{
  HDC dc = m_hDC;
  m_hDC = nullptr;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC()
{
  if (!m_hDC)
    return FALSE;
  // Detach empties m_hDC before the delete, so the destructor cannot delete the handle a second
  // time.
  return ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC dc)
{
  if (!dc)
    return nullptr;
  std::unique_ptr<CDC>& slot = t_tempDcs[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = dc;
  }
  return slot.get();
}

void CDC::DeleteTempMap()
{
  // Without this the destructor would delete device contexts that belong to others. Pointers from
  // FromHandle dangle after the clear.
  for (auto& [h, dc] : t_tempDcs)
    dc->m_hDC = nullptr;
  t_tempDcs.clear();
}

CGdiObject* CDC::SelectObject(CGdiObject* object) { return CGdiObject::FromHandle(Select(object)); }

CPoint CDC::SetViewportOrg(int x, int y)
{
  POINT old {};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetViewportOrg() const
{
  POINT p {};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color)
{
  if (!rect)
    return;
  ::SetBkColor(m_hDC, color);
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
  RECT r { x, y, x + cx, y + cy };
  // With x = 10 and cx = -1 the edges come as 10 and 9; swapped, they fill column 9.
  if (r.right < r.left)
    std::swap(r.left, r.right);
  if (r.bottom < r.top)
    std::swap(r.top, r.bottom);
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight)
{
  if (rect)
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
  // Top and left edges in the first colour, bottom and right edges in the second; the
  // bottom-right colour owns the two outer corners.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  // The extent of -1 paints the column just inside the right edge: x = 0 and cx = 10 gives column
  // 9. The top edge stopped at column 8, which leaves this corner to the second colour.
  FillSolidRect(x + cx, y, -1, cy, bottomRight);
  FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

CPoint CDC::MoveTo(int x, int y)
{
  POINT old {};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

BOOL CDC::TextOut(int x, int y, LPCSTR text) { return ::TextOutA(m_hDC, x, y, text, text ? int(std::strlen(text)) : 0); }

CSize CDC::GetTextExtent(LPCSTR text, int length) const
{
  SIZE s {};
  ::GetTextExtentPoint32A(m_hDC, text, length, &s);
  return s;
}

CSize CDC::GetTextExtent(LPCSTR text) const { return GetTextExtent(text, text ? int(std::strlen(text)) : 0); }

BOOL CDC::DrawState(CPoint pt, CSize size, LPCSTR text, UINT flags, BOOL prefixText, int textLength, CBrush* brush)
{
  const UINT type = prefixText ? DST_PREFIXTEXT : DST_TEXT;
  return ::DrawStateA(m_hDC, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr, nullptr,
    reinterpret_cast<LPARAM>(text), WPARAM(textLength), pt.x, pt.y, size.cx, size.cy, (flags & ~0xFu) | type);
}
