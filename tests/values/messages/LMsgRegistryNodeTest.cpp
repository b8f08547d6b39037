/*
 * Exercises the tree of path-named message nodes: how a dotted path finds or creates a node, how
 * long nodes live, and how a message passes from a sender through a node to the receivers
 * connected there. The tests build a local root, connect logging receivers at paths, send or
 * deliver a message, and compare the order of entries in the shared EventLog, which they clear
 * after setup so that the comparison covers just the step under test. Lifetime matters throughout:
 * a node stays while a handle, a child or a connection uses it, and a raw node pointer is good for
 * no longer than that.
 */
#include "values/messages/LMsgRegistryNode.h"

#include <gtest/gtest.h>

#include "tests/values/messages/MsgTestSupport.h"
#include "values/messages/LMsgSourceSR.h"
#include "values/messages/LRegisterValueDependantsMsg.h"
#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueTransactionManager.h"

namespace {

class TestMsg : public LMsg {};

// Stands in for a value handler at this layer: it receives what is sent to its node and sends
// its own messages through a distributor that the node is connected to.
struct FakeHandler : LoggingReceiverMS {
  FakeHandler(EventLog& log, std::string name) : LoggingReceiverMS(log, std::move(name)) {}
  // One call ties both directions to the node at the path: out becomes a source of the node, and
  // the handler becomes a receiver there.
  bool Register(LMsgRegistryNode& start, const char* path) { return start.ConnectSourceAndReceiver(&out, this, path, 0); }
  // As a member it is destroyed before the LoggingReceiverMS base, so the sending side goes before
  // the receiving side.
  LMsgDistributor out;
};

// The handle is released on return, so the result is a borrowed pointer. It stays valid if
// something else, such as a connection, uses the node; for a path that nobody uses, the node would
// vanish again and the pointer would dangle.
LMsgRegistryNode* Lookup(LMsgRegistryNode& start, const char* path)
{
  AMem<LMsgRegistryNode> handle;
  return start.FindOrCreate(path, handle);
}

} // namespace

TEST(LMsgRegistryNode, Matches)
{
  LMsgRegistryNode root;
  AMem<LMsgRegistryNode> handle;
  LMsgRegistryNode* fog = root.FindOrCreate("Fog", handle);
  ASSERT_NE(fog, nullptr);
  struct Case {
    const char* path;
    bool matches;
  };
  // Just the first segment is compared, without regard to case, and it must end where the name
  // ends: "FOG.Density" matches because a dot follows, "Fogger" fails because more letters follow,
  // and "Fo" is too short.
  for (const Case& c : { Case { "fog", true }, Case { "FOG.Density", true }, Case { "Fog.", true }, Case { "Fogger", false }, Case { "Fo", false },
         Case { "", false }, Case { nullptr, false } })
    EXPECT_EQ(fog->Matches(c.path), c.matches) << (c.path ? c.path : "(null)");
  EXPECT_TRUE(root.Matches(nullptr));
  EXPECT_TRUE(root.Matches("anything.at.all"));
}

TEST(LMsgRegistryNode, LookupIsCaseInsensitiveAndCreatesSiblings)
{
  LMsgRegistryNode root;
  EventLog log;
  FakeHandler h(log, "H");
  ASSERT_TRUE(h.Register(root, "Sky.Fog"));
  LMsgRegistryNode* fog = Lookup(root, "SKY.fog");
  ASSERT_NE(fog, nullptr);
  EXPECT_TRUE(fog->IsConnected(&h));
  // The name keeps the spelling of the call that created the node; finding it as "SKY.fog" does
  // not rename it.
  EXPECT_STREQ(fog->GetName().CStr(), "Fog");

  AMem<LMsgRegistryNode> handle;
  LMsgRegistryNode* fogger = root.FindOrCreate("Sky.Fogger", handle);
  ASSERT_NE(fogger, nullptr);
  EXPECT_NE(fogger, fog);
  // A shared prefix is not enough to reuse a node: both hang under the one Sky node, which
  // therefore has two children.
  EXPECT_EQ(fogger->GetParent(), fog->GetParent());
  EXPECT_EQ(fog->GetParent()->GetChildCount(), 2);
  EXPECT_EQ(handle.Data(), fogger);
}

TEST(LMsgRegistryNode, PathSyntax)
{
  LMsgRegistryNode root;
  // Separate handles keep the earlier nodes alive, so the pointer comparisons below are made
  // against the same node and not against one created anew.
  AMem<LMsgRegistryNode> ha, hb, hc, hd;
  LMsgRegistryNode* a = root.FindOrCreate("a", ha);
  ASSERT_NE(a, nullptr);
  // A single dot at the end or the start adds no segment, so both spellings lead to the existing
  // node.
  EXPECT_EQ(root.FindOrCreate("a.", hb), a);
  EXPECT_EQ(root.FindOrCreate(".a", hc), a);
  LMsgRegistryNode* dotB = root.FindOrCreate("a..b", hd);
  ASSERT_NE(dotB, nullptr);
  // The first dot ends "a"; the second becomes part of the next name. The child is thus ".b",
  // directly under a, with no empty-named node between them.
  EXPECT_STREQ(dotB->GetName().CStr(), ".b");
  EXPECT_EQ(dotB->GetParent(), a);
  EXPECT_EQ(root.GetChildCount(), 1);
  // Blanks and other characters belong to the segment.
  AMem<LMsgRegistryNode> he;
  LMsgRegistryNode* spaced = root.FindOrCreate("a. x y", he);
  ASSERT_NE(spaced, nullptr);
  EXPECT_STREQ(spaced->GetName().CStr(), " x y");
  // The start node itself for an empty or null path.
  AMem<LMsgRegistryNode> hf;
  EXPECT_EQ(root.FindOrCreate("", hf), &root);
  EXPECT_EQ(root.FindOrCreate(nullptr, hf), &root);
  EXPECT_TRUE(hf.IsNull()) << "an embedded node has no block";
}

TEST(LMsgRegistryNode, UnusedBranchVanishesWhenHandleIsReleased)
{
  LMsgRegistryNode root;
  {
    AMem<LMsgRegistryNode> handle;
    LMsgRegistryNode* z = root.FindOrCreate("x.y.z", handle);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(root.GetChildCount(), 1);
    LMsgRegistryNode* y = z->GetParent();
    EXPECT_STREQ(y->GetName().CStr(), "y");
    EXPECT_STREQ(y->GetParent()->GetName().CStr(), "x");
    // The handle holds z alone. A node with a child holds a reference to itself, which keeps y and
    // x in place; the leaf z has no child and relies on the handle.
    EXPECT_TRUE(y->HoldsSelfReference());
    EXPECT_FALSE(z->HoldsSelfReference());
  }
  // Releasing the handle ends z, which leaves y without a child, and then x, so the whole branch
  // goes in one cascade.
  EXPECT_EQ(root.GetChildCount(), 0);

  // The same on the global root, which stays.
  LMsgRegistryNode* global = GetMsgRegistryRoot();
  // The global root is shared by the whole process, so the count is compared with its starting
  // value instead of zero.
  const int before = global->GetChildCount();
  {
    AMem<LMsgRegistryNode> handle;
    ASSERT_NE(global->FindOrCreate("UnusedBranchTest.y.z", handle), nullptr);
    EXPECT_EQ(global->GetChildCount(), before + 1);
  }
  EXPECT_EQ(global->GetChildCount(), before);
  EXPECT_EQ(GetMsgRegistryRoot(), global);
}

TEST(LMsgRegistryNode, NodeLivesWhileConnectedAndGoesWithLastConnection)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiver r(log, "R");
  ASSERT_TRUE(root.ConnectReceiver(&r, "p.q", 0));
  LMsgRegistryNode* q = Lookup(root, "p.q");
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->IsConnected(&r));
  // This was the last use of the node: q and its parent p are gone after the call, and q must not
  // be touched again.
  EXPECT_TRUE(q->Disconnect(&r));
  EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(LMsgRegistryNode, RelayReachesHandlerAndNoticesReachReceiversAtThePath)
{
  LMsgRegistryNode root;
  EventLog log;
  FakeHandler h(log, "H");
  LoggingReceiverSS atQ(log, "atQ"), atP(log, "atP");
  ASSERT_TRUE(h.Register(root, "p.q"));
  ASSERT_TRUE(root.ConnectReceiver(&atQ, "p.q", 0));
  ASSERT_TRUE(root.ConnectReceiver(&atP, "p", 0));
  LMsgRegistryNode* q = Lookup(root, "p.q");
  log.clear();

  // A request sent to the node reaches the handler, with the node as source.
  LMsgSourceSR sender;
  ASSERT_TRUE(sender.Connect(static_cast<LMsgReceiverMS*>(q), 0));
  TestMsg request;
  sender.Send(request);
  // Delivery follows the order of connection, and the handler registered before atQ connected. atP
  // hears nothing, since a relay does not climb to the parent.
  EXPECT_EQ(log, (EventLog { "H", "atQ" }));
  ASSERT_EQ(h.seenSources.size(), 1u);
  // The cast goes through the distributor base because that is the identity the node stamps on
  // what it relays. The handler sees the node, not the original sender.
  EXPECT_EQ(h.seenSources[0], static_cast<LMsgSourceID*>(static_cast<LMsgDistributor*>(q)));
  // The stamp lasts for the delivery alone; afterwards the message has its former source, here
  // null.
  EXPECT_EQ(request.m_source, nullptr);
  log.clear();

  // The handler's notice goes through the node to the receivers at p.q (the handler itself is one
  // of them and ignores it), not to p.
  TestMsg notice;
  h.out.Send(notice);
  EXPECT_EQ(log, (EventLog { "H", "atQ" }));
  EXPECT_EQ(notice.m_source, nullptr);
  sender.DisconnectReceiver();
}

TEST(LMsgRegistryNode, RegisterDependantsIsConsumedAndOtherMessagesRelayed)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiver r(log, "R");
  ASSERT_TRUE(root.ConnectReceiver(&r, "a", 0));
  LMsgRegistryNode* a = Lookup(root, "a");
  log.clear();
  LRegisterValueDependantsMsg reg(nullptr);
  // The node answers true itself and passes nothing on, even though the message was built with
  // null.
  EXPECT_TRUE(a->Receive(reg));
  EXPECT_TRUE(log.empty());
  LValueNotifyMsg notice(0, nullptr, LValueMsg());
  EXPECT_TRUE(a->Receive(notice));
  EXPECT_EQ(log, (EventLog { "R" }));
  a->Disconnect(&r);
}

TEST(LMsgRegistryNode, RegisterDependantsAddsEachAncestorOnce)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiver c1(log, "c1"), c2(log, "c2");
  ASSERT_TRUE(root.ConnectReceiver(&c1, "a.b.c", 0));
  ASSERT_TRUE(root.ConnectReceiver(&c2, "a.b.d", 0));
  LMsgRegistryNode* c = Lookup(root, "a.b.c");
  LMsgRegistryNode* d = Lookup(root, "a.b.d");
  LMsgRegistryNode* b = Lookup(root, "a.b");
  LMsgRegistryNode* a = Lookup(root, "a");

  LValueTransactionManager manager;
  // Outside a transaction nothing is added.
  c->RegisterDependants(&manager, 0);
  // AddDependant answers false here because no transaction is open. Inside one, false means that
  // the receiver was already added, which the loop below relies on.
  EXPECT_FALSE(manager.AddDependant(static_cast<LMsgReceiverMS*>(c)));

  LValueModifyMsg context(VALUE_MODIFY_SET_INT, VALUE_ATTR_VALUE, 0);
  // A null handler opens a transaction that has no participant yet.
  ASSERT_TRUE(manager.Enter(nullptr, &context));
  c->RegisterDependants(&manager, 0);
  // c and d share the ancestors b, a and the root, so this call and the repeated one for c meet
  // entries that are already there and must not double them.
  d->RegisterDependants(&manager, 0);
  c->RegisterDependants(&manager, 0);
  for (LMsgRegistryNode* n : { b, a, &root })
    EXPECT_FALSE(manager.AddDependant(static_cast<LMsgReceiverMS*>(n))) << "already added: " << n->GetName().CStr();
  // The changed value's own node is left out.
  EXPECT_TRUE(manager.AddDependant(static_cast<LMsgReceiverMS*>(c)));
  // Ends the transaction while the nodes still exist; the disconnects below then take away their
  // last uses.
  manager.Reset();
  c->Disconnect(&c1);
  d->Disconnect(&c2);
}

TEST(LMsgRegistryNode, ReceiverLeavingDuringRelayEndsTheNodeSafely)
{
  // The node's only receiver disconnects itself while the node relays to it: the node loses its
  // last use during its own delivery and must go only after the relay is over.
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiver r(log, "R");
  ASSERT_TRUE(root.ConnectReceiver(&r, "n", 0));
  LMsgRegistryNode* n = Lookup(root, "n");
  r.onReceive = [&](LMsg&) { n->Disconnect(&r); };
  log.clear();
  TestMsg m;
  // n is dangling once this returns, so the checks below look at the root and the log instead.
  EXPECT_TRUE(n->Receive(m));
  EXPECT_EQ(root.GetChildCount(), 0);
  // The receiver logs the message before its action runs, and "R-" when it is disconnected, hence
  // this order.
  EXPECT_EQ(log, (EventLog { "R", "R-" }));
}

TEST(LMsgRegistryNode, EmbeddedParentDestroyedFirstLeavesOrphans)
{
  EventLog log;
  LoggingReceiver r(log, "R");
  // Declared outside the block so that the handle outlives the root and the node is left without a
  // parent.
  AMem<LMsgRegistryNode> keep;
  {
    LMsgRegistryNode root;
    ASSERT_NE(root.FindOrCreate("orphan", keep), nullptr);
    ASSERT_TRUE(keep->Connect(&r, 0));
  }
  EXPECT_EQ(keep->GetParent(), nullptr);
  // The orphan still works as a node: the handle keeps it, and losing its receiver must not lead
  // it to the destroyed root.
  keep->Disconnect(&r);
}
