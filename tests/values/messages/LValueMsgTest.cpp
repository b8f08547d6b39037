/*
 * Checks how value requests and notices are packed into messages, delivered and unpacked again.
 * Encoders turn a call such as SetInt into a message, send it and give the outcome back to the
 * caller; decoders turn a received message into a call chosen by its kind. Errors travel back
 * inside the message: a receiver records one with SetError, and the encoder returns it as a
 * result, merges it into the caller's context or drops it, depending on the kind of message. The
 * test receivers copy what they need during Receive, while the message and its source stamp are
 * still in place.
 */
#include "values/messages/LValueMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/base/CodePage1252.h"
#include "tests/values/messages/ValueTestSupport.h"
#include "values/messages/LMsgSourceSR.h"
#include "values/messages/LRegisterValueDependantsMsg.h"
#include "values/messages/LRegisterValueDependantsMsgDecoder.h"
#include "values/messages/LValueContextMsgEncoder.h"
#include "values/messages/LValueContextMsgTo.h"
#include "values/messages/LValueModifyMsgEncoder.h"
#include "values/messages/LValueModifyMsgTo.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueNotifyMsgTo.h"

namespace {

// Builds an entry of the information level, which ranks below an error and does not mark a message
// as handled.
CError Info(const char* text)
{
  CError e;
  e.SetInfo(text, 0);
  return e;
}

// Keeps a copy of the last modify message it received and runs an optional action on it.
class RequestCatcher : public LMsgReceiverInterface {
public:
  bool Receive(LMsg& message) override
  {
    // The cast also accepts derived classes, unlike the decoders, which ask for the exact class.
    // Other messages are refused with false and leave the recorded fields alone.
    auto* request = dynamic_cast<LValueModifyMsg*>(&message);
    if (!request)
      return false;
    ++count;
    kind = request->m_kind;
    attribute = request->m_attribute;
    flags = request->m_flags;
    intValue = request->m_intValue;
    doubleValue = request->m_doubleValue;
    text = request->m_text;
    source = message.m_source;
    // Runs after the copying, so what the action changes in the message does not show in the
    // recorded fields.
    if (action)
      action(*request);
    return true;
  }
  int count { 0 };
  int32_t kind { -1 }, attribute { -1 }, intValue { 0 };
  uint32_t flags { 0 };
  double doubleValue { 0.0 };
  XAString<char> text;
  LMsgSourceID* source { nullptr };
  std::function<void(LValueModifyMsg&)> action;
};

// Records which decoder operation ran.
class ModifyDecoderProbe : public LValueModifyMsgDecoder {
public:
  void OnQueryHandler(LValueModifyMsg&) override { called = "query"; }
  void OnSetBool(LValueModifyMsg&) override { called = "bool"; }
  void OnSetInt(LValueModifyMsg&) override { called = "int"; }
  void OnSetDouble(LValueModifyMsg&) override { called = "double"; }
  void OnSetText(LValueModifyMsg&) override { called = "text"; }
  void OnSetPosition(LValueModifyMsg&) override { called = "position"; }
  void OnStep(LValueModifyMsg&) override { called = "step"; }
  void OnStepToNext(LValueModifyMsg&) override { called = "next"; }
  void OnResetToDefault(LValueModifyMsg&) override { called = "reset"; }
  // Stays empty when no operation ran, which is how a refusal is recognised.
  std::string called;
};

class DerivedModifyMsg : public LValueModifyMsg {
public:
  // Carries the same data as a plain set-int request, so a refusal can come from nothing but its
  // class.
  DerivedModifyMsg() : LValueModifyMsg(VALUE_MODIFY_SET_INT, VALUE_ATTR_VALUE, 0) {}
};

} // namespace

TEST(LValueMsg, FirstErrorRule)
{
  struct Case {
    const char* name;
    CError held;
    CError given;
    bool replaced;
    bool handled;
  };
  // The levels rank none, information, error, and the given entry replaces the held one only if it
  // ranks higher; between equals the first one stays. A given error marks the message as handled
  // even when it is not stored: "error by error" keeps "e" and its position, yet ends up handled.
  const Case cases[] = {
    { "none by none", CError(), CError(), false, false },
    { "none by info", CError(), Info("i"), true, false },
    { "none by error", CError(), CError::FromText("e"), true, true },
    { "info by info", Info("i"), Info("j"), false, false },
    { "info by error", Info("i"), CError::FromText("e"), true, true },
    { "error by info", CError::FromText("e"), Info("i"), false, false },
    { "error by error", CError::FromText("e"), CError::FromText("f"), false, true },
  };
  for (const Case& c : cases) {
    LValueMsg m;
    // Assigned to the field directly, because SetError would mark the message as handled for a
    // held error and would then ignore the second call altogether.
    m.m_error.Assign(c.held);
    // Position 1 stands for the held entry and 7 for the given one, so the position tells which of
    // them survived.
    m.m_errorPosition = 1;
    m.SetError(c.given, 7);
    EXPECT_EQ(m.m_errorPosition, c.replaced ? 7 : 1) << c.name;
    EXPECT_STREQ(m.m_error.Message().CStr(), (c.replaced ? c.given : c.held).Message().CStr()) << c.name;
    EXPECT_EQ(m.m_handled, c.handled) << c.name;
  }
}

TEST(LValueMsg, HandledMessageRecordsNothingAndCopiesStartAfresh)
{
  LValueMsg m(VALUE_MSG_QUIET);
  m.m_handled = true;
  // A handled message takes no further entry: neither the text nor the position 2 is stored, and
  // the position keeps its initial -1.
  m.SetErrorText("late", 2);
  EXPECT_EQ(m.m_error.State(), ErrorState::None);
  EXPECT_EQ(m.m_errorPosition, -1);

  LValueMsg a(0x10409);
  a.SetErrorText("bad", 4);
  LValueMsgResult none;
  EXPECT_EQ(none.m_errorPosition, -1);
  // The copy takes over flags, error and position, but not the handled mark that SetErrorText left
  // on the original, so it can collect a new outcome.
  LValueMsg copy(a);
  EXPECT_EQ(copy.m_flags, 0x10409u);
  EXPECT_EQ(copy.m_errorPosition, 4);
  EXPECT_STREQ(copy.m_error.GetErrorText().CStr(), "bad");
  EXPECT_FALSE(copy.m_handled);
  EXPECT_EQ(copy.m_source, nullptr);
}

TEST(LValueModifyMsgEncoder, PayloadOfEachSender)
{
  RequestCatcher catcher;
  LValueModifyMsgToReceiver to(&catcher);

  to.SetBool(VALUE_MSG_QUIET, true, VALUE_ATTR_ENABLED);
  EXPECT_EQ(catcher.kind, VALUE_MODIFY_SET_BOOL);
  EXPECT_EQ(catcher.attribute, VALUE_ATTR_ENABLED);
  EXPECT_EQ(catcher.flags, VALUE_MSG_QUIET);
  // A bool fills both number fields, so a receiver may read either of them.
  EXPECT_EQ(catcher.intValue, 1);
  EXPECT_EQ(catcher.doubleValue, 1.0);

  to.SetInt(0, -5, VALUE_ATTR_VALUE);
  EXPECT_EQ(catcher.kind, VALUE_MODIFY_SET_INT);
  // The integer is mirrored in the double field.
  EXPECT_EQ(catcher.doubleValue, -5.0);

  struct DoubleCase {
    double value;
    int32_t truncated;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The integer field holds the value cut off towards zero, so -2.9 gives -2 and not -3. Values
  // beyond the range stop at the limits, and NaN gives 0; a plain cast would be undefined for
  // those three inputs.
  for (const DoubleCase& c : { DoubleCase { 2.9, 2 }, DoubleCase { -2.9, -2 }, DoubleCase { 1e20, INT32_MAX }, DoubleCase { -1e20, INT32_MIN }, DoubleCase { nan, 0 } }) {
    to.SetDouble(0, c.value, VALUE_ATTR_VALUE);
    EXPECT_EQ(catcher.kind, VALUE_MODIFY_SET_DOUBLE);
    EXPECT_EQ(catcher.intValue, c.truncated) << c.value;
  }

  // Null text is sent as empty text, so the receiver need not tell them apart.
  to.SetTextSz(0, nullptr, VALUE_ATTR_VALUE);
  EXPECT_EQ(catcher.kind, VALUE_MODIFY_SET_TEXT);
  EXPECT_TRUE(catcher.text.IsEmpty());
  to.SetTextSz(0, "12 px", VALUE_ATTR_DEFAULT);
  EXPECT_STREQ(catcher.text.CStr(), "12 px");
  EXPECT_EQ(catcher.attribute, VALUE_ATTR_DEFAULT);

  to.StepToNext(0, VALUE_ATTR_VALUE);
  EXPECT_EQ(catcher.kind, VALUE_MODIFY_NEXT);
  to.ResetToDefault(VALUE_MSG_PHASE_RESET, VALUE_ATTR_VALUE);
  EXPECT_EQ(catcher.kind, VALUE_MODIFY_RESET);
  EXPECT_EQ(catcher.flags, VALUE_MSG_PHASE_RESET);
  EXPECT_EQ(catcher.source, nullptr) << "straight to the receiver, unstamped";
}

TEST(LValueModifyMsgEncoder, StepWritesBackAndResultCarriesTheError)
{
  RequestCatcher catcher;
  LValueModifyMsgToReceiver to(&catcher);
  // The receiver uses part of the count and leaves the auxiliary word alone, as a value at its
  // maximum does.
  catcher.action = [](LValueModifyMsg& m) {
    // The count is given in units of VALUE_STEP_ONE, here three whole steps.
    EXPECT_EQ(m.m_stepCount, 3 * VALUE_STEP_ONE);
    m.m_stepCount = 0;
  };
  int32_t aux = 77;
  int32_t count = 3 * VALUE_STEP_ONE;
  // Both aux and count are passed in and written back. The receiver sets the count to 0 and the
  // caller's variable follows, while aux comes back as 77 because nobody changed it.
  LValueMsgResult result = to.Step(VALUE_MSG_FINE_STEP, aux, count, VALUE_ATTR_VALUE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(aux, 77);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  EXPECT_EQ(result.m_errorPosition, -1);

  // Information from one receiver, then an error from another: the error wins; an information
  // after the error is ignored.
  catcher.action = [](LValueModifyMsg& m) {
    m.SetError(Info("clamped"), 1);
    m.SetErrorText("Value ($$c1200$$c0) is not in range $$c1[0, 100]$$c0!", 5);
    m.SetError(Info("later"), 9);
  };
  result = to.SetInt(0, 200, VALUE_ATTR_VALUE);
  EXPECT_TRUE(result.m_error.IsError());
  EXPECT_STREQ(result.m_error.GetErrorText().CStr(), "Value ($$c1200$$c0) is not in range $$c1[0, 100]$$c0!");
  // Text and position are replaced together: 5 belongs to the error, not 1 from the earlier
  // information or 9 from the later one.
  EXPECT_EQ(result.m_errorPosition, 5);
}

TEST(LValueModifyMsgEncoder, SenderStampsAndQueryWithoutAnswerIsNull)
{
  RequestCatcher catcher;
  LMsgSourceSR source;
  source.Connect(&catcher, 0);
  // Sends through a source object instead of calling the receiver, which is why the message
  // arrives stamped.
  LValueModifyMsgTo to(&source, nullptr);
  to.SetInt(0, 1, VALUE_ATTR_VALUE);
  EXPECT_EQ(catcher.source, static_cast<LMsgSourceID*>(&source));
  // The catcher accepts the query but puts no handler into it, so the answer stays null although
  // the message was delivered.
  EXPECT_EQ(to.QueryHandler(), nullptr);
  EXPECT_EQ(catcher.kind, VALUE_MODIFY_QUERY);
  EXPECT_EQ(catcher.attribute, 0);

  LValueModifyMsgTo nowhere(nullptr, nullptr);
  EXPECT_EQ(nowhere.QueryHandler(), nullptr);
  // With nothing to send through, the result is the same as after a success. A result without an
  // error therefore does not prove that a receiver took the request.
  EXPECT_EQ(nowhere.SetInt(0, 1, VALUE_ATTR_VALUE).m_error.State(), ErrorState::None);

  LValueHandler handler(nullptr, "H", 0);
  // A real handler answers the query with its own address.
  EXPECT_EQ(LValueModifyMsgToReceiver(handler.AsReceiver()).QueryHandler(), &handler);
}

TEST(LValueModifyMsgDecoder, DispatchByExactClassAndKind)
{
  // The position in this array is the kind number, from 0 for the query to 8 for the reset, so the
  // test pins the numeric order of the kinds.
  const char* expected[] = { "query", "bool", "int", "double", "text", "position", "step", "next", "reset" };
  for (int32_t kind = 0; kind <= 8; ++kind) {
    // A new probe for each kind, so that a name left from the previous round cannot satisfy the
    // check.
    ModifyDecoderProbe probe;
    LValueModifyMsg m(kind, VALUE_ATTR_VALUE, 0);
    EXPECT_TRUE(probe.Receive(m));
    EXPECT_EQ(probe.called, expected[kind]);
  }
  ModifyDecoderProbe probe;
  // The first number past the known kinds: the class is right, but there is no operation to call.
  LValueModifyMsg nine(9, VALUE_ATTR_VALUE, 0);
  EXPECT_FALSE(probe.Receive(nine));
  DerivedModifyMsg derived;
  EXPECT_FALSE(probe.Receive(derived));
  LValueNotifyMsg notice(VALUE_NOTIFY_CHANGED, nullptr, LValueMsg());
  EXPECT_FALSE(probe.Receive(notice));
  // This probe saw the three refused messages, and none of them reached an operation.
  EXPECT_TRUE(probe.called.empty());
}

TEST(LValueModifyMsg, TextConversionsAreMadeOnceAndKept)
{
  LValueModifyMsg m(VALUE_MODIFY_SET_TEXT, VALUE_ATTR_VALUE, 0);
  m.m_text = "abc";
  const XAWString& wide = m.GetWideText();
  EXPECT_TRUE(wide_str_equal(wide.CStr(), u"abc"));
  // Holding the block keeps its memory in use, so a second conversion could not end up at the same
  // address and pass unnoticed.
  const AMem<char16_t> block = m.m_wideText.Block();
  EXPECT_TRUE(m.GetWideText().Block() == block) << "the second call converts nothing";

  LValueModifyMsg w(VALUE_MODIFY_SET_TEXT, VALUE_ATTR_VALUE, 0);
  // Only the wide form is set here, so GetText has to build the narrow one from it.
  w.m_wideText = u"x\u20ACy\u4E2Dz";
  // The euro sign has a Windows form; the CJK character has none and is carried.
  const XAString<char>& narrow = w.GetText();
  // In Windows-1252 the euro sign is the single byte 0x80. The expected bytes for U+4E2D come from
  // the code page helper, so the test does not fix how a carried character is spelled.
  std::string expected = "x\x80y";
  cp1252_append_carried(expected, 0x4E2D);
  EXPECT_EQ(std::string(narrow.CStr()), expected + "z");

  LValueModifyMsg empty(VALUE_MODIFY_SET_TEXT, VALUE_ATTR_VALUE, 0);
  // With neither form set there is nothing to convert, and both getters give empty text.
  EXPECT_TRUE(empty.GetText().IsEmpty());
  EXPECT_TRUE(empty.GetWideText().IsEmpty());
}

TEST(WideStrEqual, Cases)
{
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  // Null counts as empty text, so it equals u"" and another null but not u"a". The pair "ab" and
  // "abc" shows that a common prefix is not enough.
  for (const Case& c : { Case { u"abc", u"abc", true }, Case { u"abc", u"abd", false }, Case { u"ab", u"abc", false }, Case { nullptr, u"", true },
         Case { nullptr, nullptr, true }, Case { u"a", nullptr, false } })
    EXPECT_EQ(wide_str_equal(c.a, c.b), c.equal);
}

TEST(LValueNotifyMsgDecoder, KindsAndRefusals)
{
  EventLog log;
  NoticeListener listener(log, "L");
  LValueHandler h(nullptr, "H", 0);
  LValueNotifyMsg discarded(VALUE_NOTIFY_DISCARDED, &h, LValueMsg());
  EXPECT_TRUE(listener.Receive(discarded));
  // No notice operation belongs to kind 3, so the decoder refuses it although the class is right.
  LValueNotifyMsg three(3, &h, LValueMsg());
  EXPECT_FALSE(listener.Receive(three));
  LValueModifyMsg request(VALUE_MODIFY_SET_INT, VALUE_ATTR_VALUE, 0);
  EXPECT_FALSE(listener.Receive(request));
  // The single entry shows that the two refused messages ran no callback.
  EXPECT_EQ(log, (EventLog { "L discarded H" }));

  // The decoder works without an override: it refuses a notice and accepts its own message class,
  // even one built with null.
  LRegisterValueDependantsMsgDecoder registerDecoder;
  EXPECT_FALSE(registerDecoder.Receive(discarded));
  LRegisterValueDependantsMsg reg(nullptr);
  EXPECT_TRUE(registerDecoder.Receive(reg));
}

TEST(LValueNotifyMsgEncoder, OnlyChangedNoticesBringErrorsBack)
{
  EventLog log;
  NoticeListener listener(log, "L");
  listener.onChanged = [](LValueNotifyMsg& n) { n.SetErrorText("refused", 2); };
  listener.onCommitted = [](LValueNotifyMsg& n) { n.SetErrorText("too late", 2); };
  LValueNotifyMsgTo to(&listener);

  LValueMsg committedContext(VALUE_MSG_INTERACTIVE);
  to.SendCommitted(nullptr, committedContext);
  // The listener did record an error, but in the notice. By the time of a committed notice a
  // refusal comes too late, so the encoder does not carry it into the context.
  EXPECT_EQ(committedContext.m_error.State(), ErrorState::None);
  EXPECT_FALSE(committedContext.m_handled);

  LValueMsg changedContext(VALUE_MSG_INTERACTIVE);
  to.SendChanged(nullptr, changedContext);
  // A changed notice can still be refused: error, position and handled mark all arrive in the
  // caller's context.
  EXPECT_STREQ(changedContext.m_error.GetErrorText().CStr(), "refused");
  EXPECT_EQ(changedContext.m_errorPosition, 2);
  EXPECT_TRUE(changedContext.m_handled);
  EXPECT_EQ(listener.flags, (std::vector<uint32_t> { VALUE_MSG_INTERACTIVE, VALUE_MSG_INTERACTIVE }));
}

TEST(LValueNotifyMsgEncoder, GroupNoticesCarryTheDummyHandler)
{
  // Group notices belong to no single value, so a getter has to supply the handler they carry; the
  // log shows the dummy one as "*".
  SetGroupNoticeHandlerGetter(&TestDummyHandler);
  EventLog log;
  NoticeListener listener(log, "L");
  LValueNotifyMsgTo to(&listener);
  LValueMsg context;
  to.SendGroupChanged(context);
  to.SendGroupDiscarded(context);
  to.SendGroupCommitted(context);
  EXPECT_EQ(log, (EventLog { "L changed *", "L discarded *", "L committed *" }));
}

TEST(LValueContextMsgEncoder, ChangedMergesTheErrorOthersAreFreshOrCopied)
{
  LValueHandler h(nullptr, "H", 0);
  // Fails the announcement as a notice receiver would.
  class Failing : public LMsgReceiverInterface {
  public:
    bool Receive(LMsg& message) override
    {
      // Unchecked, which holds because this receiver is given nothing but context messages in this
      // test.
      auto& m = static_cast<LValueContextMsg&>(message);
      kinds.push_back(m.m_kind);
      flags.push_back(m.m_flags);
      managers.push_back(m.m_manager);
      // An error is set on each message, so the context shows which of the sends bring it back.
      m.SetErrorText("no", 0);
      return true;
    }
    std::vector<int32_t> kinds;
    std::vector<uint32_t> flags;
    std::vector<LValueTransactionManager*> managers;
  } failing;
  LValueContextMsgTo to(&failing);
  LValueTransactionManager manager;
  LValueMsg context(VALUE_MSG_INTERACTIVE | VALUE_MSG_QUIET);
  to.SendCommit();
  to.SendDiscard();
  to.SendDiscarded(context);
  to.SendCommitted(context);
  // Discarded and committed messages carry copies of the context, so the errors set on them stay
  // behind.
  EXPECT_FALSE(context.m_handled);
  // Sent last, because its error marks the context as handled and would spoil the check above.
  to.SendChanged(&manager, context);
  EXPECT_TRUE(context.m_handled);
  EXPECT_STREQ(context.m_error.GetErrorText().CStr(), "no");
  const uint32_t f = VALUE_MSG_INTERACTIVE | VALUE_MSG_QUIET;
  // In the order of the calls: commit 1, discard 2, discarded 3, committed 4, changed 0.
  EXPECT_EQ(failing.kinds, (std::vector<int32_t> { 1, 2, 3, 4, 0 }));
  // Commit and discard take no context and go out with flags 0; the other three repeat the flags
  // of the context.
  EXPECT_EQ(failing.flags, (std::vector<uint32_t> { 0, 0, f, f, f }));
  EXPECT_EQ(failing.managers, (std::vector<LValueTransactionManager*> { nullptr, nullptr, nullptr, nullptr, &manager }));
}
