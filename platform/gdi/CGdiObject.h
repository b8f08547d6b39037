#pragma once
// The framework's wrapper of a GDI object handle. An object owns the handle it created or was
// attached to and deletes it on destruction. FromHandle gives the wrapper of a handle: the
// owning one when there is one, else a temporary wrapper that lives until DeleteTempMap (the
// application calls it when idle). UI thread only.

#include "platform/gdi/WinGdi.h"

class CGdiObject {
public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject();

  HGDIOBJ m_hObject { nullptr };

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const { return ::GetObjectA(m_hObject, size, buffer); }

  static CGdiObject* FromHandle(HGDIOBJ object);
  static void DeleteTempMap();

protected:
  // The temporary wrapper of a handle of the derived type T.
  template <typename T> static T* TempOf(HGDIOBJ object);
  static CGdiObject* FindPermanent(HGDIOBJ object);
  static void KeepTemporary(CGdiObject* object);
};

template <typename T> T* CGdiObject::TempOf(HGDIOBJ object)
{
  if (!object)
    return nullptr;
  if (CGdiObject* known = FindPermanent(object))
    return static_cast<T*>(known);
  T* temp = new T();
  temp->m_hObject = object; // temporary wrappers never own their handle
  KeepTemporary(temp);
  return temp;
}
