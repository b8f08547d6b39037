#pragma once
// LMsgRegistryNode: one node of the message registry, a tree addressed by dotted paths
// ("Beamscape.Fog.Density"; segments compare case-insensitively, one leading and one trailing
// '.' are ignored). A node is a relay: whatever reaches it is sent on to its receivers in
// priority order. Value handlers register at a path by becoming a receiver of the node and by
// taking the node as a receiver of their notices.
//
// Lifetime: a node created by FindOrCreate lives in its own reference-counted block and holds a
// counted reference to itself while it is in use (it has a child, a source or a receiver);
// callers of FindOrCreate hold one for their operation. When the last reference goes the node
// is destroyed and leaves its parent, which may then go in turn, so unused branches vanish from
// the leaf upwards. The global root and nodes embedded in other objects have no block and live
// as long as their storage; an embedded node must outlive the references that start from it.
//
// The children list holds plain pointers and no reference. Used on one thread only; no lock.

#include <cstdint>

#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"
#include "values/messages/LMsgDistributor.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LRegisterValueDependantsMsgDecoder.h"

class LValueTransactionManager;

class LMsgRegistryNode : public LMsgReceiverMS, public LMsgDistributor, public LRegisterValueDependantsMsgDecoder {
public:
  LMsgRegistryNode() = default;
  ~LMsgRegistryNode() override;

  // Register-dependants messages are consumed; everything else is relayed to the receivers with
  // this node as source. Always true.
  bool Receive(LMsg& message) override;
  bool OnConnect(LMsgSourceInterface* source) override;
  void OnDisconnect(LMsgSourceInterface* source) override;
  bool Connect(LMsgReceiverInterface* receiver, int32_t priority) override;
  bool Disconnect(LMsgReceiverInterface* receiver) override;
  void OnRegisterValueDependants(LRegisterValueDependantsMsg& message) override;

  // Whether the path starts with this node's name as a whole segment; an unnamed node matches
  // every path.
  bool Matches(const char* path) const;
  // The node for the path below this one, created segment by segment when missing; null when
  // this node does not match or memory runs out. The handle receives a counted reference to the
  // found node's block (null for a node without one) and keeps it alive for the caller.
  LMsgRegistryNode* FindOrCreate(const char* path, AMem<LMsgRegistryNode>& handle);

  bool ConnectReceiver(LMsgReceiverInterface* receiver, const char* path, int32_t priority);
  bool ConnectSource(LMsgSourceInterface* source, const char* path);
  // Connects the receiver to the node at the path, then the source to that node; undoes the
  // first step when the second fails.
  bool ConnectSourceAndReceiver(LMsgSourceInterface* source, LMsgReceiverInterface* receiver, const char* path, int32_t priority);

  bool AddChild(LMsgRegistryNode* child);
  bool RemoveChild(LMsgRegistryNode* child);
  // Takes or drops the self reference by whether the node is in use; dropping it may destroy
  // the node, so callers touch nothing of it afterwards.
  void UpdateSelfReference();
  // Offers this node (when depth < 0) and then its ancestors to the transaction manager; stops
  // at the first that the manager refuses.
  void RegisterDependants(LValueTransactionManager* manager, int32_t depth);

  const XAString<char>& GetName() const { return m_name; }
  LMsgRegistryNode* GetParent() const { return m_parent; }
  int GetChildCount() const { return m_children.GetSize(); }
  LMsgRegistryNode* GetChild(int index) const { return m_children[index]; }
  bool HoldsSelfReference() const { return !m_self.IsNull(); }

private:
  bool IsInUse() const;
  // A counted reference to the own block for the length of an operation that may end the
  // node's use; null for nodes without a block.
  AMem<LMsgRegistryNode> KeepAlive() const;

  XAString<char> m_name;
  LMsgRegistryNode* m_parent { nullptr };
  // The data pointer of the block that holds this node; set only for nodes the registry made.
  LMsgRegistryNode* m_ownBlock { nullptr };
  AMem<LMsgRegistryNode> m_self;
  HArray<LMsgRegistryNode*> m_children;
};

// The global root, built in static storage on the first call and never destroyed.
LMsgRegistryNode* GetMsgRegistryRoot();
