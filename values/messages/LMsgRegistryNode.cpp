/*
 * Grows, links and prunes the tree of named relay nodes. The path calls go through FindOrCreate,
 * which walks or extends the tree and returns a counted handle, then change the links of the node
 * they got. Changes to its links or children end in UpdateSelfReference, which decides whether a
 * node keeps itself alive. A message enters at Receive and is either consumed, climbing the
 * parents to register them, or sent on to the receivers.
 */
#include "values/messages/LMsgRegistryNode.h"

#include <new>

#include "system/defines/StrFunctions.h"
#include "values/messages/LRegisterValueDependantsMsg.h"
#include "values/messages/LValueTransactionManager.h"

LMsgRegistryNode* GetMsgRegistryRoot()
{
  // Never destroyed: nodes below it and global handlers may still reach it during exit.
  alignas(LMsgRegistryNode) static unsigned char storage[sizeof(LMsgRegistryNode)];
  static LMsgRegistryNode* root = new (storage) LMsgRegistryNode();
  return root;
}

LMsgRegistryNode::~LMsgRegistryNode()
{
  // The block is going; nothing may take a reference to it any more.
  m_ownBlock = nullptr;
  // This may take away the parent's last use and destroy it within the call, so m_parent is not
  // read again.
  if (m_parent)
    m_parent->RemoveChild(this);
  // Children live on as orphans as long as something references them.
  for (int i = m_children.GetSize() - 1; i >= 0; --i) {
    m_children[i]->m_parent = nullptr;
    m_children.Remove(m_children.At(i), 1);
  }
  m_self.Clear();
  m_name.Clear();
  // The distributor base tells every receiver, then the receiver base leaves every source.
}

AMem<LMsgRegistryNode> LMsgRegistryNode::KeepAlive() const
{
  AMem<LMsgRegistryNode> keep;
  if (m_ownBlock)
    keep.Attach(m_ownBlock);
  return keep;
}

// Name and parent do not count as use. A node made for a path whose connection is then refused
// therefore goes when the caller's handle does.
bool LMsgRegistryNode::IsInUse() const { return m_children.GetSize() > 0 || GetSourceCount() > 0 || GetReceiverCount() > 0; }

void LMsgRegistryNode::UpdateSelfReference()
{
  if (!m_ownBlock)
    return;
  if (IsInUse()) {
    // One self reference stands for all links together, so a single Clear gives it up.
    if (m_self.IsNull())
      m_self.Attach(m_ownBlock);
  } else if (!m_self.IsNull()) {
    m_self.Clear();
  }
}

bool LMsgRegistryNode::Receive(LMsg& message)
{
  // A receiver may leave the node during the relay; the node stays until the relay is over.
  AMem<LMsgRegistryNode> keep = KeepAlive();
  // The qualified call runs the decoder's class test; an unqualified one would enter this override
  // again.
  if (!LRegisterValueDependantsMsgDecoder::Receive(message))
    Send(message);
  return true;
}

void LMsgRegistryNode::OnRegisterValueDependants(LRegisterValueDependantsMsg& message) { RegisterDependants(message.m_manager, 0); }

bool LMsgRegistryNode::OnConnect(LMsgSourceInterface* source)
{
  AMem<LMsgRegistryNode> keep = KeepAlive();
  const bool ok = LMsgReceiverMS::OnConnect(source);
  UpdateSelfReference();
  return ok;
}

void LMsgRegistryNode::OnDisconnect(LMsgSourceInterface* source)
{
  // Losing the last source drops the self reference below; this handle puts off the destruction
  // until the function returns.
  AMem<LMsgRegistryNode> keep = KeepAlive();
  LMsgReceiverMS::OnDisconnect(source);
  UpdateSelfReference();
}

bool LMsgRegistryNode::Connect(LMsgReceiverInterface* receiver, int32_t priority)
{
  AMem<LMsgRegistryNode> keep = KeepAlive();
  const bool ok = LMsgDistributor::Connect(receiver, priority);
  UpdateSelfReference();
  return ok;
}

bool LMsgRegistryNode::Disconnect(LMsgReceiverInterface* receiver)
{
  AMem<LMsgRegistryNode> keep = KeepAlive();
  const bool ok = LMsgDistributor::Disconnect(receiver);
  // Has to follow the base call: judged earlier, the count would still include the leaving
  // receiver and the node would go on holding itself.
  UpdateSelfReference();
  return ok;
}

// For the name "Fog", "fog.Density" and "FOG" match, while "Foggy" fails because a 'g' follows the
// name.
bool LMsgRegistryNode::Matches(const char* path) const
{
  if (m_name.IsEmpty())
    return true;
  if (!path)
    return false;
  const char* name = m_name.CStr();
  int i = 0;
  // A path shorter than the name stops the loop at its NUL, which differs from the name's
  // character there, so nothing behind it is read.
  for (; name[i]; ++i) {
    if (str_upper((unsigned char)name[i]) != str_upper((unsigned char)path[i]))
      return false;
  }
  return path[i] == '\0' || path[i] == '.';
}

LMsgRegistryNode* LMsgRegistryNode::FindOrCreate(const char* path, AMem<LMsgRegistryNode>& handle)
{
  if (!Matches(path))
    return nullptr;
  // Only an unnamed node gets this far with a null path; null then means the node itself.
  if (!path) {
    handle = KeepAlive();
    return this;
  }
  const char* rest = path + m_name.Length();
  // Drops the separator: node "a" turns "a.b" into "b", and "a." into the empty rest that ends the
  // search at "a".
  if (*rest == '.')
    ++rest;
  if (*rest == '\0') {
    handle = KeepAlive();
    return this;
  }
  for (int i = 0; i < m_children.GetSize(); ++i) {
    if (LMsgRegistryNode* found = m_children[i]->FindOrCreate(rest, handle))
      return found;
  }
  // The segment is the rest up to the next '.', searched from its second character, so a rest
  // that starts with '.' keeps that dot in the name ("a..b" gives a child ".b" below "a").
  int length = 1;
  while (rest[length] && rest[length] != '.')
    ++length;
  AMem<LMsgRegistryNode> block;
  LMsgRegistryNode* child = block.New<LMsgRegistryNode>();
  if (!child)
    return nullptr;
  // Must be set before the recursion. Without it KeepAlive returns an empty handle and
  // UpdateSelfReference does nothing, so the child would die with the local block.
  child->m_ownBlock = child;
  child->m_name = XAString<char>(rest, length);
  // The length test catches a name that was not copied in full; such a node would answer to the
  // wrong paths.
  if (child->m_name.Length() != length || !AddChild(child))
    return nullptr; // the node dies with the block
  // The local block carries the child through this call. Afterwards either a child of its own
  // makes it hold itself or the handle refers to it; if the recursion failed, neither is so and
  // its destructor takes it out of the list.
  return child->FindOrCreate(rest, handle);
}

bool LMsgRegistryNode::AddChild(LMsgRegistryNode* child)
{
  for (int i = 0; i < m_children.GetSize(); ++i) {
    if (m_children[i] == child) {
      child->m_parent = this;
      return true;
    }
  }
  child->m_parent = this;
  if (!m_children.Append(child)) {
    // A pointer left here would dangle later, as this node clears m_parent only in children it has
    // listed.
    child->m_parent = nullptr;
    return false;
  }
  UpdateSelfReference();
  return true;
}

bool LMsgRegistryNode::RemoveChild(LMsgRegistryNode* child)
{
  for (int i = 0; i < m_children.GetSize(); ++i) {
    if (m_children[i] == child) {
      m_children.Remove(m_children.At(i), 1);
      // Nothing of this node may be used after this call, which can destroy it.
      UpdateSelfReference();
      return true;
    }
  }
  return false;
}

bool LMsgRegistryNode::ConnectReceiver(LMsgReceiverInterface* receiver, const char* path, int32_t priority)
{
  // Bridges the gap until Connect has given a new node its first use.
  AMem<LMsgRegistryNode> handle;
  LMsgRegistryNode* node = FindOrCreate(path, handle);
  return node && node->Connect(receiver, priority);
}

bool LMsgRegistryNode::ConnectSource(LMsgSourceInterface* source, const char* path)
{
  AMem<LMsgRegistryNode> handle;
  LMsgRegistryNode* node = FindOrCreate(path, handle);
  return node && source && source->Connect(static_cast<LMsgReceiverMS*>(node), 0);
}

bool LMsgRegistryNode::ConnectSourceAndReceiver(LMsgSourceInterface* source, LMsgReceiverInterface* receiver, const char* path, int32_t priority)
{
  AMem<LMsgRegistryNode> handle;
  LMsgRegistryNode* node = FindOrCreate(path, handle);
  // The source is tested before the receiver is connected, so a null source leaves no half-made
  // connection.
  if (!node || !source || !node->Connect(receiver, priority))
    return false;
  if (!source->Connect(static_cast<LMsgReceiverMS*>(node), 0)) {
    node->Disconnect(receiver);
    return false;
  }
  return true;
}

void LMsgRegistryNode::RegisterDependants(LValueTransactionManager* manager, int32_t depth)
{
  if (!manager)
    return;
  // The node that got the message has depth 0 and is not offered. For a message at "a.b.c", "b" is
  // offered at -1, "a" at -2 and the root at -3; if "b" is refused, "a" and the root are not
  // asked.
  if (depth < 0 && !manager->AddDependant(static_cast<LMsgReceiverMS*>(this)))
    return;
  if (m_parent)
    m_parent->RegisterDependants(manager, depth - 1);
}
