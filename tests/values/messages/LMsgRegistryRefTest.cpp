/*
 * Exercises the references that tie a sender, a receiver or both to a path in the node tree.
 * Binding or attaching resolves the path from a start node and connects there; a direct connection
 * replaces the node with another endpoint, while path and start node are kept so that a later
 * Connect returns to the node. A reference may be the sole user of a node, so the tests count
 * children to see branches come and go. The source stamp of a message is valid just during
 * delivery and is therefore captured inside callbacks.
 */
#include "values/messages/LMsgRegistryBiRef.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LMsgRegistryToRef.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/values/messages/MsgTestSupport.h"
#include "values/messages/LMsgDistributor.h"
#include "values/messages/LMsgRegistryNode.h"

namespace {

class TestMsg : public LMsg {};

// Gives the identity that a node stamps on messages it relays, reached through its distributor
// base, the sending side.
LMsgSourceID* IdOf(LMsgRegistryNode* n) { return static_cast<LMsgSourceID*>(static_cast<LMsgDistributor*>(n)); }

// The pointer is borrowed, as the handle ends here: a connection or a reference must hold the node
// while the caller uses it.
LMsgRegistryNode* Lookup(LMsgRegistryNode& start, const char* path)
{
  AMem<LMsgRegistryNode> handle;
  return start.FindOrCreate(path, handle);
}

// A handler stand-in: receives at its node and sends its notices through its own distributor.
struct FakeHandler : LoggingReceiverMS {
  FakeHandler(EventLog& log, std::string name) : LoggingReceiverMS(log, std::move(name)) {}
  bool Register(LMsgRegistryNode& start, const char* path) { return start.ConnectSourceAndReceiver(&out, this, path, 0); }
  // Delivery happens inside Send, so the log is complete when this returns.
  void Notify()
  {
    TestMsg m;
    out.Send(m);
  }
  LMsgDistributor out;
};

} // namespace

TEST(LMsgRegistryToRef, SendsToTheNodeOnlyWhenConnected)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiver r(log, "R");
  ASSERT_TRUE(root.ConnectReceiver(&r, "a.b", 0));
  log.clear();
  LMsgRegistryToRef ref;
  ASSERT_TRUE(ref.Bind("A.B", &root));
  // Bind has already connected the reference, so it must be disconnected to reach the state of
  // being bound without a connection.
  ref.Disconnect();
  EXPECT_FALSE(ref.IsConnected());
  TestMsg m;
  ref.Send(m);
  EXPECT_TRUE(log.empty()) << "bound but not connected delivers nothing";

  ASSERT_TRUE(ref.Connect());
  LMsgRegistryNode* node = Lookup(root, "a.b");
  EXPECT_EQ(ref.GetReceiver(), static_cast<LMsgReceiverMS*>(node));
  // The same message can be sent again because each delivery puts its source back.
  ref.Send(m);
  EXPECT_EQ(log, (EventLog { "R" }));
  ASSERT_EQ(r.seenSources.size(), 1u);
  EXPECT_EQ(r.seenSources[0], IdOf(node)) << "through the node, with the node as source";
  EXPECT_EQ(m.m_source, nullptr);
  node->Disconnect(&r);
}

TEST(LMsgRegistryToRef, ReferenceStampsItselfAsSource)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiverMS direct(log, "D");
  LMsgRegistryToRef ref;
  ASSERT_TRUE(ref.Bind("x", &root));
  ASSERT_TRUE(ref.ConnectDirect(&direct));
  EXPECT_EQ(root.GetChildCount(), 0) << "the node at x lost its only source";
  TestMsg m;
  ref.Send(m);
  ASSERT_EQ(direct.seenSources.size(), 1u);
  // With no node between them the receiver sees the reference itself; through a node it would see
  // the node.
  EXPECT_EQ(direct.seenSources[0], static_cast<LMsgSourceID*>(&ref));
}

TEST(LMsgRegistryToRef, BranchVanishesWithTheReference)
{
  LMsgRegistryNode root;
  {
    LMsgRegistryToRef ref;
    ASSERT_TRUE(ref.Bind("m.n.o", &root));
    // The root counts its direct children: m alone, with n and o below it.
    EXPECT_EQ(root.GetChildCount(), 1);
  }
  EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(LMsgRegistryFromRef, ForwardsWithItselfAsSourceAndRestoresTheStamp)
{
  LMsgRegistryNode root;
  EventLog log;
  FakeHandler h(log, "H");
  LoggingReceiver target(log, "T");
  ASSERT_TRUE(h.Register(root, "v.w"));
  LMsgRegistryFromRef ref;
  ASSERT_TRUE(ref.Attach(&target, "v.w", &root));
  log.clear();

  LMsgSourceID* stampDuringForward = nullptr;
  // The stamp has to be read during delivery, since it is back to null by the time Send returns.
  target.onReceive = [&](LMsg& m) { stampDuringForward = m.m_source; };
  TestMsg notice;
  h.out.Send(notice);
  // Registration also made the handler a receiver at its own node, and it connected before the
  // reference, so it is logged first.
  EXPECT_EQ(log, (EventLog { "H", "T" }));
  EXPECT_EQ(stampDuringForward, ref.AsSourceID());
  EXPECT_EQ(notice.m_source, nullptr);
}

TEST(LMsgRegistryFromRef, DestructionLeavesReceiverAndNode)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiverSS target(log, "T");
  LMsgRegistryNode* node = nullptr;
  AMem<LMsgRegistryNode> keep;
  {
    LMsgRegistryFromRef ref;
    ASSERT_TRUE(ref.Attach(&target, "k", &root));
    // The extra handle keeps the node past the end of the reference; without it the node would
    // vanish in the same moment and its receiver count could not be read.
    node = root.FindOrCreate("k", keep);
    EXPECT_TRUE(node->IsConnected(ref.AsReceiver()));
    EXPECT_NE(target.GetSource(), nullptr);
  }
  // The reference cuts both sides as it goes: the receiver loses its source, and the node loses
  // its receiver.
  EXPECT_EQ(target.GetSource(), nullptr);
  EXPECT_EQ(node->GetReceiverCount(), 0);
}

// References made before anything is registered at their path bind when a handler appears
// there, follow it directly once connected to it, and fall back to the node when it goes.
TEST(LMsgRegistryRefs, BindBeforeTheHandlerExistsAndFallBackWhenItGoes)
{
  LMsgRegistryNode root;
  EventLog log;
  LoggingReceiver target(log, "T");
  LMsgRegistryFromRef from;
  ASSERT_TRUE(from.Attach(&target, "late.value", &root));
  LMsgRegistryToRef to;
  ASSERT_TRUE(to.Bind("late.value", &root));

  // Held by pointer so that the handler can be destroyed in the middle of the test.
  auto h = std::make_unique<FakeHandler>(log, "H");
  ASSERT_TRUE(h->Register(root, "LATE.Value"));
  log.clear();
  h->Notify();
  // The reference connected at the node first, so it hears before the handler itself.
  EXPECT_EQ(log, (EventLog { "T", "H" })) << "the notice reaches the early reference through the node";
  log.clear();
  TestMsg request;
  to.Send(request);
  // The early reference is itself a receiver at the node, so a request from the other reference
  // reaches T as well as the handler.
  EXPECT_EQ(log, (EventLog { "T", "H" }));

  // Connected straight to the handler, bypassing the node.
  ASSERT_TRUE(from.ConnectDirect(&h->out, 0));
  ASSERT_TRUE(to.ConnectDirect(h.get()));
  // With both references connected elsewhere, the handler's registration is what still holds this
  // node.
  LMsgRegistryNode* node = Lookup(root, "late.value");
  EXPECT_FALSE(node->IsConnected(from.AsReceiver()));

  // Destroying the handler takes down its distributor and its receiver side, which leaves both
  // references unconnected instead of pointing at a dead object. Its node loses its last use too.
  h.reset();
  EXPECT_FALSE(from.IsConnected());
  EXPECT_FALSE(to.IsConnected());
  log.clear();
  to.Send(request);
  EXPECT_TRUE(log.empty());

  // The next Connect goes through the node at the path again.
  ASSERT_TRUE(from.Connect());
  ASSERT_TRUE(to.Connect());
  // Looked up afresh, because the earlier node went with the handler and the old pointer must not
  // be used.
  node = Lookup(root, "late.value");
  EXPECT_TRUE(node->IsConnected(from.AsReceiver()));
  to.Send(request);
  // T hears the request through the new node; there is no handler to hear it.
  EXPECT_EQ(log, (EventLog { "T" }));
}

TEST(LMsgRegistryRef, BindKeepsOrRenewsTheConnection)
{
  // Two roots let the same path name two different nodes.
  LMsgRegistryNode root, other;
  EventLog log;
  LMsgDistributor direct;
  LMsgRegistryFromRef ref;
  ASSERT_TRUE(ref.Bind("Sky.Fog", &root));
  // The direct connection makes a reconnect visible: had the next Bind connected again, the
  // reference would have moved from here to the node.
  ASSERT_TRUE(ref.ConnectDirect(&direct, 0));
  // Same path in another case, same node: the connection stays as it is.
  ASSERT_TRUE(ref.Bind("SKY.FOG", &root));
  EXPECT_TRUE(direct.IsConnected(ref.AsReceiver()));
  // The path keeps the spelling of the first Bind, since the second one counted as equal.
  EXPECT_STREQ(ref.GetPath().CStr(), "Sky.Fog");
  // Another node: reconnected there.
  ASSERT_TRUE(ref.Bind("SKY.FOG", &other));
  EXPECT_FALSE(direct.IsConnected(ref.AsReceiver()));
  EXPECT_TRUE(Lookup(other, "sky.fog")->IsConnected(ref.AsReceiver()));
  // A null node is the global root; a null path equals the empty one.
  ASSERT_TRUE(ref.Bind(nullptr, nullptr));
  EXPECT_EQ(ref.GetNode(), GetMsgRegistryRoot());
  EXPECT_TRUE(GetMsgRegistryRoot()->IsConnected(ref.AsReceiver()));
  // The global root outlives the test, so the reference is taken off it before the local objects
  // end.
  ref.Disconnect();
  EXPECT_EQ(other.GetChildCount(), 0);
}

TEST(LMsgRegistryBiRef, SendsAndReceivesWithOneIdentity)
{
  LMsgRegistryNode root;
  EventLog log;
  FakeHandler h(log, "H");
  LoggingReceiver target(log, "T");
  ASSERT_TRUE(h.Register(root, "bi"));
  LMsgRegistryBiRef ref;
  ASSERT_TRUE(ref.Attach(&target, "bi", &root));
  LMsgRegistryNode* node = Lookup(root, "bi");
  EXPECT_EQ(ref.GetSendReceiver(), static_cast<LMsgReceiverMS*>(node));
  log.clear();

  // Sent to the node, relayed to the handler and back to the reference's own receiving side.
  LMsgSourceID* seenByHandler = nullptr;
  h.onReceive = [&](LMsg& m) { seenByHandler = m.m_source; };
  TestMsg m;
  ref.Send(m);
  // The reference both sends to the node and receives from it, so its own message comes back to T
  // after the handler has had it.
  EXPECT_EQ(log, (EventLog { "H", "T" }));
  EXPECT_EQ(seenByHandler, IdOf(node));

  // Straight to the handler: both directions.
  ASSERT_TRUE(ref.ConnectDirect(&h.out, &h, 0));
  EXPECT_EQ(node->GetReceiverCount(), 1) << "only the handler is left at the node";
  log.clear();
  ref.Send(m);
  EXPECT_EQ(log, (EventLog { "H" }));
  // Without the node in between, the handler sees the reference's own identity.
  EXPECT_EQ(seenByHandler, ref.AsSourceID());
  log.clear();
  h.Notify();
  // The distributor has two receivers: the node, connected at registration, and then the
  // reference. The node relays to H first, and T follows.
  EXPECT_EQ(log, (EventLog { "H", "T" }));

  ref.Disconnect();
  EXPECT_FALSE(ref.IsConnected());
  EXPECT_FALSE(h.out.IsConnected(ref.AsReceiver()));
  EXPECT_EQ(h.GetSourceCount(), 1) << "only the node sends to the handler";
}

TEST(LMsgRegistryRef, ConnectWithoutNodeFails)
{
  LMsgRegistryToRef to;
  LMsgRegistryFromRef from;
  LMsgRegistryBiRef bi;
  // Connect needs an earlier Bind or Attach. Without one it reports false and does not fall back
  // to the global root, which a Bind with a null node would select.
  EXPECT_FALSE(to.Connect());
  EXPECT_FALSE(from.Connect());
  EXPECT_FALSE(bi.Connect());
}
