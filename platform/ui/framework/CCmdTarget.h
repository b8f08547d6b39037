#pragma once
// The root of the framework classes that receive commands: it owns the message-map lookup and
// the command routing through OnCmdMsg. UI thread only.

#include "platform/ui/framework/AfxMsgMap.h"

class CCmdTarget;

struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget { nullptr };
  AfxThunk pfn { nullptr };
};

class CCmdTarget {
public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  // Looks for a command entry (CN_COMMAND, CN_UPDATE_COMMAND_UI or a control notification
  // code) of this object's maps and calls it. With pHandlerInfo only reports whether one exists.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // The first entry for the message, code and id in the maps from the most derived class up.
  static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  friend class CWnd;
};
