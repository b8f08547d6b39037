/*
 * Runs value transactions against a small registry and checks the exact order of events. A request
 * enters the manager and changes a working copy in its handler; leaving the outermost level
 * announces the changes and then commits the copies, or discards them if an error came up. Nested
 * requests join the open transaction, so nothing is announced before the last level is left.
 * Handlers and listeners write to one shared log, and the expected lists fix the order: changed,
 * commit, committed, with listeners following their handler and group notices for ancestors at the
 * end of a phase.
 */
#include "values/messages/LValueTransactionManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/values/messages/ValueTestSupport.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueTransaction.h"

namespace {

// Not zero, so that messages which repeat the request's flags can be told from those that start
// afresh with 0.
constexpr uint32_t kControlFlags = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END | VALUE_MSG_INTERACTIVE | VALUE_MSG_FROM_SPIN;

// The registry of one test: handlers H1 at a.b.c and H2 at a.b.d, H3 at z; a listener L attached
// at a.b.c and a cache Q attached at a through registry references; a control K whose reference
// has resolved to H1 and is connected straight to its distributor.
class ValueTransactionTest : public ::testing::Test {
protected:
  // The order here shapes the expected logs. H1's distributor gets its node as a receiver first
  // and K afterwards, so L, which hears through the node, comes before K.
  void SetUp() override
  {
    SetGroupNoticeHandlerGetter(&TestDummyHandler);
    ASSERT_TRUE(h1.Register("a.b.c", &root));
    ASSERT_TRUE(h2.Register("a.b.d", &root));
    ASSERT_TRUE(h3.Register("z", &root));
    ASSERT_TRUE(lRef.Attach(&l, "a.b.c", &root));
    ASSERT_TRUE(qRef.Attach(&q, "a", &root));
    ASSERT_TRUE(kRef.SetReceiver(&k));
    ASSERT_TRUE(kRef.ConnectDirect(h1.AsDistributor(), 0));
  }

  // Goes straight to the handler without passing a node. The handler opens a transaction at its
  // manager, or joins the one that is open.
  LValueMsgResult SetInt(LValueHandler& h, int value, uint32_t flags = kControlFlags)
  {
    return LValueModifyMsgToReceiver(h.AsReceiver()).SetInt(flags, value, VALUE_ATTR_VALUE);
  }

  // Members are destroyed in reverse order, so log, manager and root must stay ahead of the
  // handlers that use them, and the listeners ahead of the references that point to them.
  EventLog log;
  LValueTransactionManager manager;
  LMsgRegistryNode root;
  LValueHandler h1 { &log, "H1", 1, 100, &manager };
  LValueHandler h2 { &log, "H2", 2, 100, &manager };
  LValueHandler h3 { &log, "H3", 3, 100, &manager };
  NoticeListener l { log, "L" };
  NoticeListener q { log, "Q" };
  NoticeListener k { log, "K" };
  LMsgRegistryFromRef lRef;
  LMsgRegistryFromRef qRef;
  LMsgRegistryFromRef kRef;
};

} // namespace

TEST_F(ValueTransactionTest, SingleRequestAnnouncesThenCommits)
{
  // Adds both values to L's entries: during the announcement the live value is still 1 while the
  // working copy already holds 5.
  l.showValues = true;
  LValueMsgResult result = SetInt(h1, 5);
  // Q sits at a, an ancestor of a.b.c, so it gets one group notice per phase, after the listeners
  // of H1 itself.
  EXPECT_EQ(log, (EventLog { "H1 changed", "L changed H1 live=1 edit=5", "K changed H1", "Q changed *", "H1 commit", "H1 committed", "L committed H1",
                     "K committed H1", "Q committed *" }));
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  EXPECT_EQ(h1.Live(), 5);
  EXPECT_FALSE(h1.Editing());
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Idle);
  // The fresh commit carries flags 0; the announcement and the committed step carry the
  // request's flags, and so do the notices they cause.
  EXPECT_EQ(h1.contextFlags, (std::vector<uint32_t> { kControlFlags, 0, kControlFlags }));
  EXPECT_EQ(k.flags, (std::vector<uint32_t> { kControlFlags, kControlFlags }));
  EXPECT_EQ(q.flags, (std::vector<uint32_t> { kControlFlags, kControlFlags }));
}

TEST_F(ValueTransactionTest, FailedRequestDiscardsWithoutGroupNotices)
{
  LValueMsgResult result = SetInt(h1, 500);
  // The request failed before anything was announced, so the ancestors have nothing to take back
  // and Q stays silent, while H1's own listeners are told.
  EXPECT_EQ(log, (EventLog { "H1 discard", "H1 discarded", "L discarded H1", "K discarded H1" }));
  EXPECT_STREQ(result.m_error.GetErrorText().CStr(), "Value out of range!");
  EXPECT_EQ(result.m_errorPosition, 3);
  EXPECT_EQ(h1.Live(), 1);
  EXPECT_FALSE(h1.Editing());
  EXPECT_EQ(h1.contextFlags, (std::vector<uint32_t> { 0, kControlFlags }));
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Idle);
}

TEST_F(ValueTransactionTest, GroupedRequestsAnnounceInJoinOrderAndCommitTogether)
{
  {
    // Holds the outermost level without a handler of its own, so the requests below enter and
    // leave at depth 2 and finish nothing.
    LValueTransaction t(VALUE_MSG_QUIET | VALUE_MSG_PHASE_END, &manager);
    EXPECT_EQ(manager.GetDepth(), 1);
    EXPECT_EQ(manager.GetFirstHandler(), nullptr);
    SetInt(h1, 10);
    SetInt(h2, 20);
    // H1 already takes part, so its existing working copy goes from 10 to 11 and no second one is
    // made.
    SetInt(h1, 11);
    EXPECT_TRUE(log.empty()) << "nested levels announce nothing";
    EXPECT_EQ(h1.Live(), 1);
    EXPECT_EQ(h1.Edit(), 11);
    EXPECT_EQ(h2.Live(), 2);
  }
  // Both commits come before the first committed notice, so a listener that hears of H1 already
  // finds the new value of H2. Q hears once per phase for both handlers.
  EXPECT_EQ(log, (EventLog { "H1 changed", "L changed H1", "K changed H1", "H2 changed", "Q changed *", "H1 commit", "H2 commit", "H1 committed",
                     "L committed H1", "K committed H1", "H2 committed", "Q committed *" }));
  EXPECT_EQ(h1.Live(), 11);
  EXPECT_EQ(h2.Live(), 20);
  EXPECT_EQ(h1.workingCopies, 1);
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Idle);
}

TEST_F(ValueTransactionTest, ErrorInNestedRequestFailsTheGroupWithIndirectText)
{
  LValueTransaction t(VALUE_MSG_QUIET | VALUE_MSG_PHASE_END, &manager);
  // The request that failed gets the original text; the group around it gets the indirect version
  // checked below.
  LValueMsgResult first = SetInt(h1, 500);
  EXPECT_STREQ(first.m_error.GetErrorText().CStr(), "Value out of range!");
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Failed);
  // A failed transaction takes no further handler: H2 logs the refusal and makes no working copy.
  LValueMsgResult second = SetInt(h2, 20);
  EXPECT_EQ(second.m_error.State(), ErrorState::None) << "a dropped request reports nothing of its own";
  // Released by hand so that the outcome can be read from t while it still exists.
  t.Release();
  EXPECT_EQ(log, (EventLog { "H2 refused", "H1 discard", "H1 discarded", "L discarded H1", "K discarded H1" }));
  EXPECT_STREQ(t.GetMsg().m_error.GetErrorText().CStr(), "Indirect Value out of range!");
  // Code and position described the nested request, so they are not carried over to the outer one.
  EXPECT_EQ(t.GetMsg().m_error.Code(), 0);
  EXPECT_EQ(t.GetMsg().m_errorPosition, -1);
  EXPECT_EQ(h1.Live(), 1);
  EXPECT_EQ(h2.Live(), 2);
  EXPECT_FALSE(h2.Editing());
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Idle);
}

TEST_F(ValueTransactionTest, NestedInformationBecomesIndirectInformation)
{
  LValueTransaction t(0, &manager);
  {
    LValueMsg inner;
    CError info;
    info.SetInfo("clamped", 7);
    inner.SetError(info, 4);
    // The inner block ends the lock, which leaves the nested level and hands the information in
    // inner to the outer transaction.
    LValueTransactionLock lock(nullptr, &inner, &manager);
    ASSERT_TRUE(lock.Join());
  }
  // Information does not fail the transaction, unlike the error in the previous test.
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Open);
  t.Release();
  EXPECT_TRUE(t.GetMsg().m_error.IsInfo());
  EXPECT_STREQ(t.GetMsg().m_error.GetInfoText().CStr(), "Indirect clamped");
  EXPECT_EQ(t.GetMsg().m_error.Code(), 0);
  EXPECT_EQ(t.GetMsg().m_errorPosition, -1);
}

TEST_F(ValueTransactionTest, ChangeDuringAnnouncementJoinsTheSameTransaction)
{
  // Q hears the group notice of a and changes H2 (at a.b.d): H2 is announced next, before the
  // root hears anything, and the ancestors already told are not told again.
  bool reacted = false;
  q.onChanged = [&](LValueNotifyMsg&) {
    // Limits the reaction to one request, whatever further changed notices arrive.
    if (!reacted) {
      reacted = true;
      SetInt(h2, 22, VALUE_MSG_QUIET | VALUE_MSG_PHASE_END);
    }
  };
  SetInt(h1, 5);
  // H2 is announced after Q has spoken but still before the first commit. It shares the ancestor a
  // with H1, and Q is nevertheless told once per phase.
  EXPECT_EQ(log, (EventLog { "H1 changed", "L changed H1", "K changed H1", "Q changed *", "H2 changed", "H1 commit", "H2 commit", "H1 committed",
                     "L committed H1", "K committed H1", "H2 committed", "Q committed *" }));
  EXPECT_EQ(h2.Live(), 22);
}

TEST_F(ValueTransactionTest, ReceiverErrorDuringAnnouncementFailsTheTransaction)
{
  // L refuses the change of H1; H2, joined in the same group, is never announced and is told
  // last. The group notices of the ancestors H1 registered become discard notices.
  l.onChanged = [](LValueNotifyMsg& n) { n.SetErrorText("Not now!", 0); };
  {
    LValueTransaction t(VALUE_MSG_QUIET, &manager);
    SetInt(h1, 5);
    SetInt(h2, 6);
    t.Release();
    // The text has no "Indirect" prefix because the error was raised against the outermost level
    // itself and not in a nested request.
    EXPECT_STREQ(t.GetMsg().m_error.GetErrorText().CStr(), "Not now!");
  }
  // K and Q are told of the discard although they had not heard of the change, so a listener must
  // cope with a discarded notice that has no changed notice before it.
  EXPECT_EQ(log, (EventLog { "H1 changed", "L changed H1", "H1 discard", "H2 discard", "H1 discarded", "L discarded H1", "K discarded H1",
                     "H2 discarded", "Q discarded *" }));
  EXPECT_EQ(h1.Live(), 1);
  EXPECT_EQ(h2.Live(), 2);
}

TEST_F(ValueTransactionTest, ChangeOnCommittedRunsASecondTransactionFirst)
{
  bool reacted = false;
  l.onCommitted = [&](LValueNotifyMsg&) {
    if (!reacted) {
      reacted = true;
      // By now the values are committed and the manager takes a new transaction, so this request
      // runs to its end inside L's callback.
      SetInt(h3, 33);
    }
  };
  {
    LValueTransaction t(0, &manager);
    SetInt(h1, 5);
    SetInt(h2, 6);
  }
  // The three H3 entries sit between the notices to L and K. They bring no group notice to Q,
  // because z lies outside the branch of a.
  EXPECT_EQ(log, (EventLog { "H1 changed", "L changed H1", "K changed H1", "H2 changed", "Q changed *", "H1 commit", "H2 commit", "H1 committed",
                     "L committed H1", "H3 changed", "H3 commit", "H3 committed", "K committed H1", "H2 committed", "Q committed *" }));
  EXPECT_EQ(h3.Live(), 33);
}

TEST_F(ValueTransactionTest, ManagerBookkeeping)
{
  LValueMsg context;
  EXPECT_FALSE(manager.Leave(&context)) << "idle";
  EXPECT_EQ(manager.GetDepth(), 0);
  EXPECT_FALSE(manager.AddDependant(&l)) << "no transaction open";

  // A handler that cannot make its working copy is not entered.
  h2.failBeginEdit = true;
  EXPECT_FALSE(manager.Enter(&h2, &context));
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Idle);
  // The refused entry leaves no connection from the manager behind.
  EXPECT_EQ(h2.GetSourceCount(), 1) << "only its node";

  ASSERT_TRUE(manager.Enter(&h1, &context));
  EXPECT_EQ(manager.GetFirstHandler(), &h1);
  EXPECT_EQ(manager.GetContext(), &context);
  // Entering the same handler again is allowed and just raises the depth; H1 stays the first
  // handler.
  ASSERT_TRUE(manager.Enter(&h1, &context));
  EXPECT_EQ(manager.GetDepth(), 2);
  EXPECT_TRUE(manager.AddDependant(&l));
  EXPECT_FALSE(manager.AddDependant(&l)) << "already added";
  // A context is required even when a transaction is already open.
  EXPECT_FALSE(manager.Enter(nullptr, nullptr));

  // A reset tells the taking part handlers to drop their copies, and nothing else.
  manager.Reset();
  EXPECT_EQ(log, (EventLog { "H1 discard" }));
  EXPECT_FALSE(h1.Editing());
  EXPECT_EQ(manager.GetState(), LValueTransactionState::Idle);
  EXPECT_EQ(manager.GetDepth(), 0);
  EXPECT_EQ(manager.GetContext(), nullptr);
  EXPECT_EQ(h1.GetSourceCount(), 1);
}

TEST_F(ValueTransactionTest, ManagerDestroyedWithOpenTransactionDiscards)
{
  // Declared before the block so that it outlives the manager, whose destructor still has to tell
  // it to drop its copy.
  LValueHandler h(&log, "H", 0);
  {
    LValueTransactionManager local;
    LValueMsg context;
    ASSERT_TRUE(local.Enter(&h, &context));
    EXPECT_TRUE(h.Editing());
  }
  EXPECT_EQ(log, (EventLog { "H discard" }));
  EXPECT_FALSE(h.Editing());
  // This handler has no node, so after the manager has let go no source is left.
  EXPECT_EQ(h.GetSourceCount(), 0);
}

TEST(ValueTransactionGlobal, HandlersWithoutManagerUseTheGlobalOne)
{
  EventLog log;
  LValueHandler h(&log, "H", 0);
  {
    // With no manager given, the transaction uses the global one, and so does the handler, which
    // is why the request below joins it and the live value stays 0 until the block ends.
    LValueTransaction t(VALUE_MSG_QUIET);
    EXPECT_EQ(GetValueTransactionManager()->GetDepth(), 1);
    LValueModifyMsgToReceiver(h.AsReceiver()).SetInt(0, 9, VALUE_ATTR_VALUE);
    EXPECT_EQ(h.Live(), 0);
  }
  EXPECT_EQ(h.Live(), 9);
  // The global manager is shared by the process and has to be idle again for whatever uses it
  // next.
  EXPECT_EQ(GetValueTransactionManager()->GetState(), LValueTransactionState::Idle);
  EXPECT_EQ(log, (EventLog { "H changed", "H commit", "H committed" }));
}
