/*
 * Checks how messages travel from a source to its receivers: by falling priority, until one marks
 * the message handled or the list ends. Receivers write every call into a shared log, a bare name
 * for a message, "+" for a connect and "-" for a disconnect, and the tests compare whole logs, so
 * order counts as much as content. Much of it lets a receiver change or destroy the distributor in
 * the middle of a delivery. The rest covers the source with a single receiver and receivers that
 * leave their sources by themselves.
 */
#include "values/messages/LMsgDistributor.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/values/messages/MsgTestSupport.h"
#include "values/messages/LMsgSourceSR.h"

namespace {

class TestMsg : public LMsg {};

// Receivers U (9), V (5), W (1) connected to one distributor, and X left unconnected; the log
// is cleared after the connects so that each case sees only what follows.
struct UVW {
  // The log comes first because the receivers refer to it, and the distributor last. Members are
  // destroyed in reverse, so the distributor goes while its receivers and the log are still alive.
  EventLog log;
  LoggingReceiver u { log, "U" };
  LoggingReceiver v { log, "V" };
  LoggingReceiver w { log, "W" };
  LoggingReceiver x { log, "X" };
  std::unique_ptr<LMsgDistributor> dist = std::make_unique<LMsgDistributor>();

  UVW()
  {
    dist->Connect(&u, 9);
    dist->Connect(&v, 5);
    dist->Connect(&w, 1);
    log.clear();
  }
  EventLog Send()
  {
    TestMsg m;
    // A callback may have destroyed the distributor in an earlier call, and then nothing is sent.
    if (dist)
      dist->Send(m);
    EventLog out = log;
    log.clear();
    return out;
  }
};

} // namespace

TEST(LMsgDistributor, PriorityOrderAndEqualPrioritiesInConnectOrder)
{
  EventLog log;
  LoggingReceiver u(log, "U"), v(log, "V"), w(log, "W");
  LMsgDistributor dist;
  EXPECT_TRUE(dist.Connect(&u, 3));
  EXPECT_TRUE(dist.Connect(&v, 5));
  EXPECT_TRUE(dist.Connect(&w, 3));
  EXPECT_EQ(log, (EventLog { "U+", "V+", "W+" }));
  log.clear();
  TestMsg m;
  dist.Send(m);
  // V leads with 5; U and W share 3 and keep the order in which they connected.
  EXPECT_EQ(log, (EventLog { "V", "U", "W" }));
  EXPECT_EQ(dist.FirstReceiver(), &v);
  // The source is stamped on the message only while it is being delivered: receivers see the
  // distributor, and afterwards it is null again.
  EXPECT_EQ(m.m_source, nullptr);
  for (LMsgSourceID* seen : u.seenSources)
    EXPECT_EQ(seen, static_cast<LMsgSourceID*>(&dist));
}

TEST(LMsgDistributor, HandledEndsDelivery)
{
  UVW t;
  t.v.onReceive = [](LMsg& m) { m.m_handled = true; };
  EXPECT_EQ(t.Send(), (EventLog { "U", "V" }));
}

TEST(LMsgDistributor, ReconnectAndRefusedConnect)
{
  UVW t;
  EXPECT_TRUE(t.dist->Connect(&t.w, 1));
  EXPECT_TRUE(t.log.empty()) << "same priority: no OnConnect";
  // A new priority is carried out as a disconnect and a connect. W moves from 1 to 7, between U at
  // 9 and V at 5.
  EXPECT_TRUE(t.dist->Connect(&t.w, 7));
  EXPECT_EQ(t.log, (EventLog { "W-", "W+" }));
  t.log.clear();
  EXPECT_EQ(t.Send(), (EventLog { "U", "W", "V" }));

  t.x.acceptConnect = false;
  EXPECT_FALSE(t.dist->Connect(&t.x, 4));
  // The distributor tells a receiver that refuses the connect that it is disconnected, and does
  // not keep it.
  EXPECT_EQ(t.log, (EventLog { "X+", "X-" }));
  EXPECT_FALSE(t.dist->IsConnected(&t.x));
  EXPECT_EQ(t.dist->GetReceiverCount(), 3);
  t.log.clear();
  EXPECT_FALSE(t.dist->Disconnect(&t.x));
  EXPECT_TRUE(t.log.empty());
}

// Re-entrancy: what a receiver does to the distributor while it runs.
TEST(LMsgDistributorReentrancy, DisconnectSelf)
{
  UVW t;
  t.v.onReceive = [&](LMsg&) { t.dist->Disconnect(&t.v); };
  EXPECT_EQ(t.Send(), (EventLog { "U", "V", "V-", "W" }));
  EXPECT_EQ(t.Send(), (EventLog { "U", "W" }));
}

TEST(LMsgDistributorReentrancy, DisconnectAnother)
{
  UVW t;
  t.u.onReceive = [&](LMsg&) { t.dist->Disconnect(&t.w); };
  EXPECT_EQ(t.Send(), (EventLog { "U", "W-", "V" }));
  // Removing one that was already called does not skip the next.
  UVW s;
  s.v.onReceive = [&](LMsg&) { s.dist->Disconnect(&s.u); };
  // With U gone the list is V, W. The delivery must still go on with W and not step over it.
  EXPECT_EQ(s.Send(), (EventLog { "U", "V", "U-", "W" }));
}

TEST(LMsgDistributorReentrancy, ConnectDuringDelivery)
{
  struct Case {
    int32_t priority;
    EventLog expected;
  };
  // U, at 9, is running when X connects. At 3 or 5 X lands behind V and is reached; at 10 it lands
  // ahead of U and is not. At 9 it ranks behind its equal U, yet the delivery goes on with V,
  // which was next before the callback.
  for (const Case& c : { Case { 3, { "U", "X+", "V", "X", "W" } }, Case { 10, { "U", "X+", "V", "W" } }, Case { 5, { "U", "X+", "V", "X", "W" } },
         Case { 9, { "U", "X+", "V", "W" } } }) {
    UVW t;
    t.u.onReceive = [&](LMsg&) { t.dist->Connect(&t.x, c.priority); };
    EXPECT_EQ(t.Send(), c.expected) << "priority " << c.priority;
  }
}

TEST(LMsgDistributorReentrancy, LastReceiverConnectsAnother)
{
  UVW t;
  t.w.onReceive = [&](LMsg&) { t.dist->Connect(&t.x, 0); };
  // Nothing came after W when it was called, so X, connected behind it, waits for the next
  // message.
  EXPECT_EQ(t.Send(), (EventLog { "U", "V", "W", "X+" }));
  // The callback is removed so that the second send does not connect X again.
  t.w.onReceive = nullptr;
  EXPECT_EQ(t.Send(), (EventLog { "U", "V", "W", "X" }));
}

TEST(LMsgDistributorReentrancy, DestroyDistributorFromCallback)
{
  UVW t;
  t.v.onReceive = [&](LMsg&) { t.dist.reset(); };
  // W never gets the message. The dying distributor disconnects all three, last receiver first,
  // and Send has to return without touching it again.
  EXPECT_EQ(t.Send(), (EventLog { "U", "V", "W-", "V-", "U-" }));
}

TEST(LMsgDistributorReentrancy, NestedDeliveriesBothAdjusted)
{
  // The inner delivery (sent from U) removes W; the outer one must not call W either.
  UVW t;
  bool inner = false;
  t.u.onReceive = [&](LMsg&) {
    // The inner send calls U again; without this flag it would send without end.
    if (inner)
      return;
    inner = true;
    TestMsg m2;
    t.dist->Send(m2);
  };
  t.v.onReceive = [&](LMsg&) {
    if (inner)
      t.dist->Disconnect(&t.w);
  };
  // The second U and the first V belong to the inner delivery, which removes W. The outer delivery
  // then reaches V, whose repeated disconnect finds nothing and logs nothing.
  EXPECT_EQ(t.Send(), (EventLog { "U", "U", "V", "W-", "V" }));
}

TEST(LMsgDistributorReentrancy, NestedSendShowsItsOwnSource)
{
  EventLog log;
  LoggingReceiver a(log, "A"), b(log, "B");
  LMsgDistributor outer, inner;
  outer.Connect(&a, 0);
  inner.Connect(&b, 0);
  LMsgSourceID* seenAfterInner = nullptr;
  a.onReceive = [&](LMsg& m) {
    inner.Send(m);
    // The same message passes through both distributors. The inner one must put back the stamp it
    // found, so A sees the outer source again after the nested send.
    seenAfterInner = m.m_source;
  };
  TestMsg m;
  outer.Send(m);
  ASSERT_EQ(b.seenSources.size(), 1u);
  EXPECT_EQ(b.seenSources[0], static_cast<LMsgSourceID*>(&inner));
  EXPECT_EQ(seenAfterInner, static_cast<LMsgSourceID*>(&outer));
  EXPECT_EQ(m.m_source, nullptr);
}

TEST(LMsgDistributor, ExceptionFromReceiverRestoresStampAndUnlinksCursor)
{
  UVW t;
  t.u.onReceive = [](LMsg&) { throw 1; };
  TestMsg m;
  EXPECT_THROW(t.dist->Send(m), int);
  // The exception reaches the caller, but the stamp is taken off on the way out.
  EXPECT_EQ(m.m_source, nullptr);
  t.u.onReceive = nullptr;
  t.log.clear();
  // A stale cursor would be moved by this disconnect and crash or misbehave under the sanitizer.
  t.dist->Disconnect(&t.v);
  EXPECT_EQ(t.log, (EventLog { "V-" }));
  t.log.clear();
  EXPECT_EQ(t.Send(), (EventLog { "U", "W" }));
}

TEST(LMsgSourceSR, SecondConnectReplacesFirst)
{
  EventLog log;
  LoggingReceiver u(log, "U"), v(log, "V");
  LMsgSourceSR source;
  EXPECT_TRUE(source.Connect(&u, 0));
  EXPECT_TRUE(source.Connect(&u, 5));
  EXPECT_TRUE(source.Connect(&v, 0));
  // Connecting U again, even with another priority, logs nothing. V then pushes U out, and U is
  // told before V is asked.
  EXPECT_EQ(log, (EventLog { "U+", "U-", "V+" }));
  log.clear();
  TestMsg m;
  source.Send(m);
  EXPECT_EQ(log, (EventLog { "V" }));
  EXPECT_FALSE(source.Disconnect(&u));
  // A refused connect is dropped without OnDisconnect.
  log.clear();
  u.acceptConnect = false;
  EXPECT_FALSE(source.Connect(&u, 0));
  // V is dropped before U is asked, so U's refusal leaves the source with no receiver at all.
  EXPECT_EQ(log, (EventLog { "V-", "U+" }));
  EXPECT_EQ(source.GetReceiver(), nullptr);
}

TEST(LMsgReceivers, SingleSourceReceiverMovesBetweenSources)
{
  EventLog log;
  LMsgDistributor d1, d2;
  {
    LoggingReceiverSS r(log, "R");
    d1.Connect(&r, 0);
    // This receiver holds one source at a time: connecting it to the second takes it off the
    // first, and its destructor takes it off the second.
    d2.Connect(&r, 0);
    EXPECT_FALSE(d1.IsConnected(&r));
    EXPECT_TRUE(d2.IsConnected(&r));
    EXPECT_EQ(r.GetSource(), &d2);
  }
  EXPECT_EQ(d2.GetReceiverCount(), 0);
}

TEST(LMsgReceivers, MultiSourceReceiverLeavesAllOnDestruction)
{
  EventLog log;
  LMsgDistributor d1, d2, d3;
  {
    LoggingReceiverMS r(log, "R");
    EXPECT_TRUE(d1.Connect(&r, 0));
    EXPECT_TRUE(d2.Connect(&r, 1));
    EXPECT_TRUE(d3.Connect(&r, 2));
    EXPECT_EQ(r.GetSourceCount(), 3);
    EXPECT_TRUE(d2.Disconnect(&r));
    EXPECT_EQ(r.GetSourceCount(), 2);
    // Connected again after a disconnect, so that the destructor has three sources to leave.
    d2.Connect(&r, 0);
  }
  EXPECT_EQ(d1.GetReceiverCount(), 0);
  EXPECT_EQ(d2.GetReceiverCount(), 0);
  EXPECT_EQ(d3.GetReceiverCount(), 0);
}

TEST(LMsgReceivers, DestroyReceiverDuringDelivery)
{
  // A receiver that destroys a later one (a multi-source receiver leaves the distributor in its
  // destructor): the delivery skips it without touching freed memory.
  EventLog log;
  LoggingReceiver a(log, "A");
  auto b = std::make_unique<LoggingReceiverMS>(log, "B");
  LoggingReceiver c(log, "C");
  LMsgDistributor dist;
  dist.Connect(&a, 3);
  dist.Connect(b.get(), 2);
  dist.Connect(&c, 1);
  a.onReceive = [&](LMsg&) { b.reset(); };
  log.clear();
  TestMsg m;
  dist.Send(m);
  EXPECT_EQ(log, (EventLog { "A", "C" }));
}
