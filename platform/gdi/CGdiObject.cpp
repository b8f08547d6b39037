/*
 * Tracks which wrapper owns a GDI handle. Attach enters the wrapper in t_permanent, and
 * DeleteObject deletes the handle only if that entry still names this wrapper. Both tables are per
 * thread, so a wrapper has to be deleted on the thread that attached it.
 */
#include "platform/gdi/CGdiObject.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/CBitmap.h"
#include "platform/gdi/CDC.h"

namespace {

// Wrappers that own their handle, by handle; and the temporary wrappers of this thread.
thread_local std::map<HGDIOBJ, CGdiObject*> t_permanent;
thread_local std::vector<std::unique_ptr<CGdiObject>> t_temporary;

} // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object)
{
  if (!object || m_hObject)
    return FALSE;
  m_hObject = object;
  t_permanent[object] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
  HGDIOBJ h = m_hObject;
  if (h) {
    auto it = t_permanent.find(h);
    // Two wrappers can attach one shared system brush; the later one holds the entry, which the
    // earlier one must leave in place.
    if (it != t_permanent.end() && it->second == this)
      t_permanent.erase(it);
  }
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject()
{
  auto it = t_permanent.find(m_hObject);
  if (!m_hObject || it == t_permanent.end() || it->second != this) {
    m_hObject = nullptr; // a temporary wrapper: the handle is someone else's
    return FALSE;
  }
  return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FindPermanent(HGDIOBJ object)
{
  auto it = t_permanent.find(object);
  return it == t_permanent.end() ? nullptr : it->second;
}

void CGdiObject::KeepTemporary(CGdiObject* object) { t_temporary.emplace_back(object); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return TempOf<CGdiObject>(object); }

void CGdiObject::DeleteTempMap()
{
  // Each destructor calls DeleteObject, which does nothing once the handle is null.
  for (auto& t : t_temporary)
    t->m_hObject = nullptr;
  t_temporary.clear();
  CDC::DeleteTempMap();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
