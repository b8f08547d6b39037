/*
 * Maps the registry calls onto RegistryStore and keeps the table of open keys. A handle is either
 * one of three predefined constants or the address of an OpenKey record in a mutex-guarded set. A
 * call resolves its handle to a copy of root, path and rights, checks the rights if it reads or
 * changes a value, and passes root and path on to the store. The handle mutex is not held while
 * the store works, and a record holds no values, so a query always asks the store.
 */
#include "platform/registry/Registry.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/base/LastError.h"
#include "platform/registry/RegistryStore.h"

namespace {

// An open key: which root, the path below it, and the rights it was opened with.
struct OpenKey {
  RegistryRoot root;
  // Normalised by Below and empty for the root itself; the caller's letter case is kept, because
  // the store folds names when it looks them up.
  std::string path;
  REGSAM access;
};

// The open keys; the mutex guards the set (the OpenKey records are never changed after opening).
std::mutex& HandleMutex()
{
  static std::mutex m;
  return m;
}
std::unordered_set<OpenKey*>& Handles()
{
  static std::unordered_set<OpenKey*> handles;
  return handles;
}

// Leaves root unchanged when it returns false. The constants have no record in the set, so they
// must be tested before the set is searched.
bool Predefined(HKEY key, RegistryRoot& root)
{
  if (key == HKEY_CLASSES_ROOT)
    root = RegistryRoot::ClassesRoot;
  else if (key == HKEY_CURRENT_USER)
    root = RegistryRoot::CurrentUser;
  else if (key == HKEY_LOCAL_MACHINE)
    root = RegistryRoot::LocalMachine;
  else
    return false;
  return true;
}

// The root, path and rights behind a key handle; false for a handle that is not open.
bool Resolve(HKEY key, OpenKey& out)
{
  if (Predefined(key, out.root)) {
    out.path.clear();
    out.access = KEY_ALL_ACCESS;
    return true;
  }
  std::lock_guard<std::mutex> lock(HandleMutex());
  // The handle is only compared as a pointer until it is found, so a closed or invented handle
  // gives false without its memory being read.
  auto it = Handles().find(reinterpret_cast<OpenKey*>(key));
  if (it == Handles().end())
    return false;
  // Copied under the lock: another thread may close the handle, and delete the record, as soon as
  // the lock is released.
  out = **it;
  return true;
}

// With parent "Software\App" and subKey "Net\" the result is "Software\App\Net". Below a root the
// joined text starts with a backslash, which NormalizePath drops.
std::string Below(const std::string& path, LPCSTR subKey)
{
  std::string joined = path;
  if (subKey && *subKey)
    joined += "\\" + std::string(subKey);
  return RegistryStore::NormalizePath(joined);
}

LONG Open(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, bool create, LPDWORD disposition)
{
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKey parent;
  if (!Resolve(key, parent))
    return ERROR_INVALID_HANDLE;
  std::string path = Below(parent.path, subKey);
  RegistryStore& store = RegistryStore::Instance();
  bool created = false;
  if (create) {
    LONG r = store.CreateKey(parent.root, path, &created);
    if (r != ERROR_SUCCESS)
      return r;
  } else if (!store.KeyExists(parent.root, path)) {
    return ERROR_FILE_NOT_FOUND;
  }
  auto* open = new (std::nothrow) OpenKey { parent.root, path, access };
  if (!open)
    return ERROR_NOT_ENOUGH_MEMORY;
  {
    // The record is complete before it enters the set, and the caller gets the handle only
    // afterwards.
    std::lock_guard<std::mutex> lock(HandleMutex());
    Handles().insert(open);
  }
  *result = reinterpret_cast<HKEY>(open);
  if (disposition)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

} // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*, PHKEY result,
  LPDWORD disposition)
{
  return Open(key, subKey, access, result, true, disposition);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
  return Open(key, subKey, access, result, false, nullptr);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
  OpenKey open;
  if (!Resolve(key, open))
    return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  if (data && !size)
    return ERROR_INVALID_PARAMETER;
  RegistryStore::Value value;
  LONG r = RegistryStore::Instance().QueryValue(open.root, open.path, name ? name : "", &value);
  if (r != ERROR_SUCCESS)
    return r;
  // Set before the size check, so the caller learns the type even when the buffer is too small.
  if (type)
    *type = value.type;
  DWORD needed = DWORD(value.data.size());
  if (!data) {
    if (size)
      *size = needed;
    return ERROR_SUCCESS;
  }
  // A 12-byte value with *size 8 sets *size to 12 and leaves the buffer untouched.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed > 0)
    std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
  OpenKey open;
  if (!Resolve(key, open))
    return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  // Null data with size 0 is accepted and stores an empty value.
  if (!data && size > 0)
    return ERROR_NOACCESS;
  return RegistryStore::Instance().SetValue(open.root, open.path, name ? name : "", type, data, size);
}

LONG RegDeleteValueA(HKEY key, LPCSTR name)
{
  OpenKey open;
  if (!Resolve(key, open))
    return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  return RegistryStore::Instance().DeleteValue(open.root, open.path, name ? name : "");
}

LONG RegCloseKey(HKEY key)
{
  // Closing a predefined root succeeds without effect, and the root stays usable.
  RegistryRoot root;
  if (Predefined(key, root))
    return ERROR_SUCCESS;
  OpenKey* open = nullptr;
  {
    std::lock_guard<std::mutex> lock(HandleMutex());
    auto it = Handles().find(reinterpret_cast<OpenKey*>(key));
    if (it == Handles().end())
      return ERROR_INVALID_HANDLE;
    open = *it;
    // Erasing under the lock lets just one of two simultaneous closes find the record. Resolve
    // hands out copies, so nobody still uses it when it is deleted below.
    Handles().erase(it);
  }
  delete open;
  return ERROR_SUCCESS;
}
