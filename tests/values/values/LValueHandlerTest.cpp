#include "values/values/LValueHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/values/values/ValuesTestSupport.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LMsgRegistryNode.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueTransaction.h"
#include "values/messages/LValueTransactionManager.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerBiRef.h"
#include "values/values/LValueHandlerFromRef.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueHandlerToRef.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

using IntHandler = LValueHandlerT<LValueInt>;
using DoubleHandler = LValueHandlerT<LValueDoubleFmt1>;
using TextHandler = LValueHandlerT<LValueString>;

// What the bound controls send: quiet and interactive, from an edit or a spin.
constexpr uint32_t kFromEdit = VALUE_MSG_QUIET | VALUE_MSG_INTERACTIVE | VALUE_MSG_FROM_EDIT;
constexpr uint32_t kFromSpin = VALUE_MSG_QUIET | VALUE_MSG_INTERACTIVE | VALUE_MSG_FROM_SPIN;
// An interactive sender that wants the errors.
constexpr uint32_t kLoud = VALUE_MSG_INTERACTIVE | VALUE_MSG_FROM_EDIT;
constexpr uint32_t kProgrammatic = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

// A tree of handlers below a start node of the test's own, reached only through references:
//   Scene.Fog.Density  int 0..100, 0.01 per whole step
//   Scene.Fog.Colour   double 0..1
//   Scene.Title        text, at most 8 characters
//   Scene.Mode         int 0..3
// The node is declared first so that it outlives every reference that starts from it; the
// listeners come before the references that forward to them.
class ValueTree : public testing::Test {
protected:
  void SetUp() override
  {
    density = std::make_unique<IntHandler>(LValueInt(50, 0, 100, 0.01, 0.0, true, true));
    colour = std::make_unique<DoubleHandler>(LValueDoubleFmt1(0.5, 0.0, 1.0, 0.1, 0.0, 1, 4, 0));
    title = std::make_unique<TextHandler>(LValueString("Intro", 8, false, true));
    mode = std::make_unique<IntHandler>(LValueInt(0, 0, 3, 1.0, 0.0, false, true));
    names.Name(density.get(), "Density");
    names.Name(colour.get(), "Colour");
    names.Name(title.get(), "Title");
    names.Name(mode.get(), "Mode");
    ASSERT_TRUE(density->Register("Scene.Fog.Density", &root));
    ASSERT_TRUE(colour->Register("Scene.Fog.Colour", &root));
    ASSERT_TRUE(title->Register("Scene.Title", &root));
    ASSERT_TRUE(mode->Register("Scene.Mode", &root));
  }

  void TearDown() override { EXPECT_EQ(GetValueTransactionManager()->GetState(), LValueTransactionState::Idle); }

  static int32_t IntOf(LValueHandlerRef& ref) { return ref.GetHandler()->GetValue()->GetInt(VALUE_ATTR_VALUE); }
  static double DoubleOf(LValueHandlerRef& ref) { return ref.GetHandler()->GetValue()->GetDouble(VALUE_ATTR_VALUE); }
  static std::string TextOf(LValueHandlerRef& ref) { return Str(ref.GetHandler()->GetValue()->GetText(VALUE_ATTR_VALUE)); }

  LMsgRegistryNode root;
  EventLog log;
  HandlerNames names;
  std::unique_ptr<IntHandler> density;
  std::unique_ptr<DoubleHandler> colour;
  std::unique_ptr<TextHandler> title;
  std::unique_ptr<IntHandler> mode;
};

} // namespace

TEST_F(ValueTree, SetTextQuietAndInteractive)
{
  LValueHandlerBiRef edit;
  ASSERT_TRUE(edit.Bind("scene.fog.DENSITY", &root)) << "paths compare without case";
  EXPECT_EQ(edit.GetResolvedHandler(), density.get());

  LValueMsgResult result = edit.SetTextSz(kFromEdit, " 42 mm", VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(edit), 42) << "quiet: a number followed by other text sets the number";
  EXPECT_EQ(result.m_error.State(), ErrorState::None);

  result = edit.SetTextSz(kLoud, " 43 mm", VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(edit), 42);
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "At line 0, col 4: Nothing else expected!");
  EXPECT_EQ(result.m_errorPosition, 4);

  result = edit.SetTextSz(kFromEdit, "mm", VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(edit), 42) << "quiet: a text without a number changes nothing";
  EXPECT_EQ(result.m_error.State(), ErrorState::None);

  result = edit.SetTextSz(kLoud, "mm", VALUE_ATTR_VALUE);
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "At line 0, col 0: Integer value expected!");
  EXPECT_EQ(result.m_errorPosition, 0);

  // Range: quiet clamps, loud fails the transaction and the committed value stays.
  result = edit.SetTextSz(kLoud, "250", VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(edit), 42);
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "Value ($$c1250$$c0) is not in range $$c1[0, 100]$$c0!");
  EXPECT_EQ(result.m_errorPosition, -1);
  result = edit.SetTextSz(kFromEdit, "250", VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(edit), 100);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);

  // A double through its own path, with the error column of a bad exponent.
  LValueHandlerBiRef colourEdit;
  ASSERT_TRUE(colourEdit.Bind("Scene.Fog.Colour", &root));
  result = colourEdit.SetTextSz(kLoud, "\t.25e", VALUE_ATTR_VALUE);
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "At line 0, col 1: Exponent syntax error!");
  EXPECT_EQ(result.m_errorPosition, 1);
  EXPECT_DOUBLE_EQ(DoubleOf(colourEdit), 0.5);
  result = colourEdit.SetTextSz(kFromEdit, "\t.25e1x", VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(DoubleOf(colourEdit), 1.0) << "2.5 clamped to the maximum";
  EXPECT_EQ(TextOf(colourEdit), Str(XAString<char>::Format("%.^f", 1.0, 1, 4, 0)));
}

TEST_F(ValueTree, StepsAccumulateToAWholeStep)
{
  LValueHandlerBiRef spin;
  ASSERT_TRUE(spin.Bind("Scene.Fog.Density", &root));
  int32_t auxiliary = 0;
  int32_t count = 0;
  // Each click is a whole step count of 0.01: the hundredth one moves the value by 1.
  for (int click = 1; click <= 100; ++click) {
    count += VALUE_STEP_ONE;
    spin.Step(kFromSpin, auxiliary, count, VALUE_ATTR_VALUE);
    if (click < 100) {
      ASSERT_EQ(IntOf(spin), 50) << click;
      ASSERT_EQ(count, click * VALUE_STEP_ONE) << click;
    }
  }
  EXPECT_EQ(IntOf(spin), 51);
  EXPECT_EQ(count, 0);

  // Far past the minimum: exactly the minimum, and the count is used up.
  count = -(1 << 30);
  spin.Step(kFromSpin, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(spin), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(ValueTree, NextValueAndResetToDefault)
{
  LValueHandlerBiRef button;
  ASSERT_TRUE(button.Bind("Scene.Mode", &root));
  std::vector<int32_t> seen;
  for (int i = 0; i < 5; ++i) {
    button.StepToNext(kFromSpin, VALUE_ATTR_VALUE);
    seen.push_back(IntOf(button));
  }
  EXPECT_EQ(seen, (std::vector<int32_t> { 1, 2, 3, 0, 1 }));

  LValueHandlerBiRef edit;
  ASSERT_TRUE(edit.Bind("Scene.Fog.Density", &root));
  edit.SetInt(kFromEdit, 70, VALUE_ATTR_VALUE);
  const LValue* live = edit.GetHandler()->GetValue();
  EXPECT_FALSE(live->IsDefault(VALUE_ATTR_VALUE)) << "marked while it differs from its default";
  edit.ResetToDefault(kFromEdit | VALUE_MSG_PHASE_RESET, VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(edit), 50);
  EXPECT_TRUE(live->IsDefault(VALUE_ATTR_VALUE));
}

TEST_F(ValueTree, ClampingAndCutting)
{
  LValueHandlerBiRef text;
  ASSERT_TRUE(text.Bind("Scene.Title", &root));
  LValueMsgResult result = text.SetTextSz(kFromEdit, "Finale in the rain", VALUE_ATTR_VALUE);
  EXPECT_EQ(TextOf(text), "Finale i");
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  result = text.SetTextSz(kLoud, "Encore and more", VALUE_ATTR_VALUE);
  EXPECT_EQ(TextOf(text), "Finale i") << "a loud length error drops the change";
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "Maximum of 8 chars allowed!");
  text.SetInt(kProgrammatic, 3, VALUE_ATTR_MAX);
  EXPECT_EQ(TextOf(text), "Fin");

  // A programmatic narrowing of the range moves the value at once.
  LValueHandlerToRef setter;
  ASSERT_TRUE(setter.Bind("Scene.Fog.Density", &root));
  setter.SetInt(kProgrammatic, 20, VALUE_ATTR_MAX);
  EXPECT_EQ(IntOf(setter), 20);
  setter.SetDouble(kProgrammatic, -5.7, VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(setter), 0);
}

TEST_F(ValueTree, CommitNoticesInOrder)
{
  // A control (K), a listener at the same path (L) and a cache at the group node (Q).
  NoticeListener control(log, names, "K");
  NoticeListener listener(log, names, "L");
  NoticeListener cache(log, names, "Q");
  LValueHandlerBiRef k;
  LValueHandlerFromRef l;
  LMsgRegistryFromRef q;
  ASSERT_TRUE(k.Attach(&control, "Scene.Fog.Density", &root));
  ASSERT_TRUE(l.Attach(&listener, "Scene.Fog.Density", &root));
  ASSERT_TRUE(q.Attach(&cache, "Scene", &root));
  ASSERT_EQ(l.GetResolvedHandler(), density.get());

  // The change notice comes while the working copy is still separate.
  std::vector<std::pair<int32_t, int32_t>> seen;
  listener.onChanged = [&](LValueNotifyMsg& notice) {
    seen.emplace_back(notice.m_handler->GetValue()->GetInt(VALUE_ATTR_VALUE), notice.m_handler->GetEdit()->GetInt(VALUE_ATTR_VALUE));
  };
  const LValueMsgResult result = k.SetInt(kFromEdit, 60, VALUE_ATTR_VALUE);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  EXPECT_EQ(log, (EventLog { "K changed Density", "L changed Density", "Q changed *", "K committed Density", "L committed Density", "Q committed *" }));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>> { { 50, 60 } }));
  EXPECT_EQ(IntOf(k), 60);
  EXPECT_FALSE(density->IsEditing());
  // Notices carry the request's flags, and each reference stamps itself as their source.
  EXPECT_EQ(control.flags, (std::vector<uint32_t> { kFromEdit, kFromEdit }));
  EXPECT_EQ(control.sources.front(), k.AsSourceID());
  EXPECT_EQ(listener.sources.front(), l.AsSourceID());

  // A loud range error: the handler's own receivers hear of the discard, the group nothing.
  log.clear();
  k.SetInt(kLoud, 101, VALUE_ATTR_VALUE);
  EXPECT_EQ(log, (EventLog { "K discarded Density", "L discarded Density" }));
  EXPECT_EQ(IntOf(k), 60);

  // A query finds the handler without opening a transaction.
  log.clear();
  EXPECT_EQ(k.QueryHandler(), density.get());
  EXPECT_TRUE(log.empty());
}

TEST_F(ValueTree, ChangesInOneTransactionCommitTogether)
{
  NoticeListener listener(log, names, "L");
  LValueHandlerFromRef l;
  ASSERT_TRUE(l.Attach(&listener, "Scene.Fog.Density", &root));
  LValueHandlerToRef densityRef;
  LValueHandlerToRef colourRef;
  ASSERT_TRUE(densityRef.Bind("Scene.Fog.Density", &root));
  ASSERT_TRUE(colourRef.Bind("Scene.Fog.Colour", &root));
  {
    LValueTransaction transaction(kProgrammatic);
    densityRef.SetInt(kProgrammatic, 10, VALUE_ATTR_VALUE);
    densityRef.SetInt(kProgrammatic, 20, VALUE_ATTR_VALUE);
    colourRef.SetDouble(kProgrammatic, 0.75, VALUE_ATTR_VALUE);
    EXPECT_EQ(IntOf(densityRef), 50) << "the live value waits for the end";
    EXPECT_EQ(density->Edit().Value(), 20) << "both requests went to one working copy";
    EXPECT_DOUBLE_EQ(DoubleOf(colourRef), 0.5);
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(IntOf(densityRef), 20);
  EXPECT_DOUBLE_EQ(DoubleOf(colourRef), 0.75);
  EXPECT_EQ(log, (EventLog { "L changed Density", "L committed Density" }));

  // An error in the second request drops both changes.
  log.clear();
  {
    LValueTransaction transaction(VALUE_MSG_INTERACTIVE);
    densityRef.SetInt(VALUE_MSG_INTERACTIVE, 30, VALUE_ATTR_VALUE);
    colourRef.SetDouble(VALUE_MSG_INTERACTIVE, 7.0, VALUE_ATTR_VALUE);
    densityRef.SetInt(VALUE_MSG_INTERACTIVE, 40, VALUE_ATTR_VALUE);
    transaction.Release();
    const XAString<char> rangeError = XAString<char>::Format("Value ($$c1%^u$$c0) is not in range $$c1[%^u, %^u]$$c0!", 7.0, 0.0, 1.0);
    EXPECT_EQ(Str(transaction.GetMsg().m_error.GetErrorText()), "Indirect " + Str(rangeError));
    EXPECT_EQ(transaction.GetMsg().m_errorPosition, -1);
  }
  EXPECT_EQ(IntOf(densityRef), 20);
  EXPECT_DOUBLE_EQ(DoubleOf(colourRef), 0.75);
  EXPECT_EQ(log, (EventLog { "L discarded Density" }));
  EXPECT_FALSE(density->IsEditing());
  EXPECT_FALSE(colour->IsEditing());
}

TEST_F(ValueTree, DummyHandlerStandsInUntilAHandlerIsThere)
{
  NoticeListener control(log, names, "K");
  LValueHandlerBiRef k;
  // Bound before anything is registered at the path: the dummy value shows.
  EXPECT_FALSE(k.Attach(&control, "Scene.Fog.Height", &root));
  EXPECT_EQ(k.GetHandler(), GetDummyValueHandler());
  EXPECT_TRUE(k.GetHandler()->GetValue()->GetText(VALUE_ATTR_VALUE).IsEmpty());
  EXPECT_TRUE(k.GetHandler()->GetValue()->IsEnabled());
  LValueMsgResult result = k.SetInt(kLoud, 5, VALUE_ATTR_VALUE);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  EXPECT_EQ(k.QueryHandler(), nullptr);
  LValueHandlerToRef unbound;
  EXPECT_EQ(unbound.GetHandler(), GetDummyValueHandler());
  EXPECT_EQ(unbound.SetInt(kLoud, 5, VALUE_ATTR_VALUE).m_error.State(), ErrorState::None);

  auto height = std::make_unique<IntHandler>(LValueInt(3, 0, 10, 1.0, 0.0, false, true));
  names.Name(height.get(), "Height");
  ASSERT_TRUE(height->Register("Scene.Fog.Height", &root));
  EXPECT_EQ(k.GetHandler(), height.get()) << "the next use resolves the new handler";
  k.SetInt(kFromEdit, 4, VALUE_ATTR_VALUE);
  EXPECT_EQ(IntOf(k), 4);
  EXPECT_EQ(log, (EventLog { "K changed Height", "K committed Height" }));

  // The handler goes: the reference forgets it and falls back to the dummy value.
  height.reset();
  EXPECT_EQ(k.GetResolvedHandler(), nullptr);
  EXPECT_EQ(k.GetHandler(), GetDummyValueHandler());
  log.clear();
  result = k.SetInt(kLoud, 6, VALUE_ATTR_VALUE);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  EXPECT_TRUE(log.empty());

  // A handler registered later under the same path is found by the next query.
  auto again = std::make_unique<IntHandler>(LValueInt(9, 0, 10, 1.0, 0.0, false, true));
  ASSERT_TRUE(again->Register("SCENE.fog.height", &root));
  EXPECT_EQ(IntOf(k), 9);
  EXPECT_EQ(k.GetResolvedHandler(), again.get());
}

TEST_F(ValueTree, ReferencesToOnePathShareTheHandler)
{
  NoticeListener first(log, names, "A");
  NoticeListener second(log, names, "B");
  LValueHandlerFromRef a;
  LValueHandlerBiRef b;
  ASSERT_TRUE(a.Attach(&first, "Scene.Title", &root));
  ASSERT_TRUE(b.Attach(&second, "Scene.Title", &root));
  EXPECT_EQ(a.GetHandler(), b.GetHandler());
  b.SetTextSz(kFromEdit, "Act II", VALUE_ATTR_VALUE);
  EXPECT_EQ(log, (EventLog { "A changed Title", "B changed Title", "A committed Title", "B committed Title" }));

  // Destroying the handler makes both forget it; a sender sees an empty result afterwards.
  title.reset();
  EXPECT_EQ(a.GetResolvedHandler(), nullptr);
  EXPECT_EQ(b.GetResolvedHandler(), nullptr);
  EXPECT_EQ(b.GetHandler(), GetDummyValueHandler());
  EXPECT_EQ(a.GetHandler(), GetDummyValueHandler());
}

TEST_F(ValueTree, HandlerDestroyedOnItsOwnChangeNoticeEndsTheTransactionSafely)
{
  // A listener at the path closes what owns the handler when the value changes; the handler
  // goes while it is still sending its change notice.
  NoticeListener listener(log, names, "L");
  NoticeListener group(log, names, "G");
  LValueHandlerFromRef l;
  LMsgRegistryFromRef g;
  ASSERT_TRUE(l.Attach(&listener, "Scene.Fog.Density", &root));
  ASSERT_TRUE(g.Attach(&group, "Scene", &root));
  listener.onChanged = [&](LValueNotifyMsg&) { density.reset(); };
  LValueHandlerToRef setter;
  ASSERT_TRUE(setter.Bind("Scene.Fog.Density", &root));
  const LValueMsgResult result = setter.SetInt(kFromEdit, 60, VALUE_ATTR_VALUE);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  // Nothing more of the vanished handler is sent: no group notice for its ancestors, no commit.
  EXPECT_EQ(log, (EventLog { "L changed Density" }));
  EXPECT_EQ(setter.GetResolvedHandler(), nullptr);
  EXPECT_EQ(l.GetResolvedHandler(), nullptr);
  EXPECT_EQ(setter.GetHandler(), GetDummyValueHandler());
}

TEST_F(ValueTree, FromRefWithoutHandlerHearsTheGroupNotices)
{
  NoticeListener group(log, names, "G");
  LValueHandlerFromRef fog;
  EXPECT_FALSE(fog.Attach(&group, "Scene.Fog", &root)) << "no handler answers at a group node";
  EXPECT_TRUE(fog.IsConnected()) << "it stays a receiver of the node";
  LValueHandlerToRef setter;
  ASSERT_TRUE(setter.Bind("Scene.Fog.Colour", &root));
  setter.SetDouble(kProgrammatic, 0.25, VALUE_ATTR_VALUE);
  EXPECT_EQ(log, (EventLog { "G changed *", "G committed *" }));

  // A receiver that changes another value on a change notice: the second value joins the same
  // transaction and its group notices are not repeated.
  log.clear();
  LValueHandlerToRef follower;
  ASSERT_TRUE(follower.Bind("Scene.Fog.Density", &root));
  NoticeListener colourListener(log, names, "C");
  LValueHandlerFromRef colourWatch;
  ASSERT_TRUE(colourWatch.Attach(&colourListener, "Scene.Fog.Colour", &root));
  colourListener.onChanged = [&](LValueNotifyMsg& notice) {
    if (notice.m_flags & VALUE_MSG_INTERACTIVE)
      follower.SetInt(notice.m_flags & ~VALUE_MSG_INTERACTIVE, 99, VALUE_ATTR_VALUE);
  };
  setter.SetDouble(kProgrammatic | VALUE_MSG_INTERACTIVE, 0.125, VALUE_ATTR_VALUE);
  EXPECT_EQ(log, (EventLog { "C changed Colour", "G changed *", "C committed Colour", "G committed *" }));
  EXPECT_EQ(IntOf(follower), 99);
  EXPECT_DOUBLE_EQ(DoubleOf(setter), 0.125);
}

TEST_F(ValueTree, HandlerWorkingCopyLifecycle)
{
  EXPECT_FALSE(density->IsEditing());
  EXPECT_FALSE(density->RestoreBackup()) << "no working copy to commit";
  ASSERT_TRUE(density->BeginEdit());
  const LValue* copy = density->GetEdit();
  EXPECT_NE(copy, density->GetValue());
  ASSERT_TRUE(density->BeginEdit());
  EXPECT_EQ(density->GetEdit(), copy) << "a second BeginEdit keeps the one working copy";
  EXPECT_EQ(density->Edit().Value(), 50);
  EXPECT_TRUE(density->DropBackup());
  EXPECT_EQ(density->GetEdit(), density->GetValue());

  // Modify messages straight to the handler's receiver run in their own transaction.
  LValueModifyMsgToReceiver direct(density->AsReceiver());
  direct.SetInt(kProgrammatic, 33, VALUE_ATTR_VALUE);
  EXPECT_EQ(density->Value().Value(), 33);
  EXPECT_EQ(direct.QueryHandler(), density.get());

  // The dummy handler takes nothing and has no working copy.
  LValueHandler* dummy = GetDummyValueHandler();
  LValueModifyMsgToReceiver toDummy(dummy->AsReceiver());
  EXPECT_EQ(toDummy.QueryHandler(), nullptr);
  EXPECT_FALSE(dummy->BeginEdit());
  EXPECT_EQ(GetTransactionManager(nullptr), GetValueTransactionManager());
  EXPECT_EQ(GetTransactionManager(density.get()), GetValueTransactionManager());
}
