#pragma once
// LMsgRegistryRef: the common base of the named references, which reach the message registry by
// path instead of by pointer. A reference stores its path and starting node, lets the registry
// create missing nodes when it connects, and connects again after its connection was lost (the
// other side forgets nothing: it calls ForgetConnection).
//
// The starting node is a plain pointer: it must outlive the reference (the global root always
// does). Used on the user-interface thread only.

#include "system/defines/XAString.h"

class LMsgRegistryNode;

class LMsgRegistryRef {
public:
  LMsgRegistryRef() = default;
  virtual ~LMsgRegistryRef() = default;
  LMsgRegistryRef(const LMsgRegistryRef&) = delete;
  LMsgRegistryRef& operator=(const LMsgRegistryRef&) = delete;

  virtual void Disconnect() = 0;
  virtual bool Connect() = 0;
  virtual void ForgetConnection() { m_connected = false; }

  // Binds to the path below the node (null: the global root) and connects. A connected reference
  // bound again to the same path (in any letter case) and node only connects.
  bool Bind(const char* path, LMsgRegistryNode* node);

  bool IsConnected() const { return m_connected; }
  const XAString<char>& GetPath() const { return m_path; }
  LMsgRegistryNode* GetNode() const { return m_node; }

protected:
  bool m_connected { false };
  XAString<char> m_path;
  // Not owned.
  LMsgRegistryNode* m_node { nullptr };
};
