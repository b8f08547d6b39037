/*
 * Finds message-map entries and runs commands through them. OnCmdMsg starts from the object's most
 * derived map, and the first match wins, so a derived entry hides a base one.
 */
#include "platform/ui/framework/CCmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
  static const AFX_MSGMAP_ENTRY entries[] = { { 0, 0, 0, 0, nullptr } };
  static const AFX_MSGMAP map = { nullptr, &entries[0] };
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (e->nMessage != message || e->nCode != code)
        continue;
      // Other messages, reflected ones included, match on message and code alone.
      if (message == WM_COMMAND || message == WM_NOTIFY) {
        if (id < e->nID || id > e->nLastID)
          continue;
      }
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, UINT(nCode), nID);
  if (!e)
    return FALSE;
  // A query stops here: it reports the target and thunk without running the handler.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    pHandlerInfo->pfn = e->pfn;
    return TRUE;
  }
  // The result is dropped; callers learn only whether the command was handled.
  LRESULT result = 0;
  UINT id = nID;
  // Range entries receive the id; update entries their CCmdUI.
  void* extra = UINT(nCode) == CN_UPDATE_COMMAND_UI ? pExtra : &id;
  return e->pfn(this, WM_COMMAND, WPARAM(nID), 0, extra, &result);
}
