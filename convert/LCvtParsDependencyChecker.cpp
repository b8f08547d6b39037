/*
 * Turns an edit of one watched option into values for the options that depend on it. Receive
 * passes the message to the decoder, and OnValueChanged picks a rule by comparing the notice's
 * source with the links. The rule reads the edited value and sends its follow-ups through
 * SendBool, SendInt or SendDouble. Where a rule needs the state before the edit, it takes it from
 * the global record or from a handler's GetValue, while GetEdit gives the new state.
 */
#include "convert/LCvtParsDependencyChecker.h"

#include <cmath>

#include "convert/ConvertGlobals.h"
#include "convert/LCvtPars.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/values/LValue.h"
#include "values/values/LValueHandler.h"

namespace {

// Options that the rules read and set.
constexpr int kOffsetBase = 141;
constexpr int kOffsetFollower = 142;
constexpr int kProportionFollower = 143;
constexpr int kFirstPassFlag = 147;
constexpr int kFirstPassLength = 148;
constexpr int kFirstPassAngle = 149;
constexpr int kSecondPassFlag = 150;
constexpr int kSecondPassLength = 151;
constexpr int kSecondPassAngle = 152;
constexpr int kStageLengths[4] = { 208, 212, 216, 220 };
constexpr int kPairCounts[2] = { 227, 231 };
constexpr int kSwitch15 = 15;
constexpr int kSwitch17 = 17;
constexpr int kSwitch18 = 18;

// The second pass takes over the length from this length on; the first pass then keeps the
// shortest length.
constexpr double kSecondPassMinLength = 0.0002;
constexpr double kFirstPassShortLength = 0.0001;

// Follow-ups go straight to the option's global handler; their results are not needed.
void SendBool(int option, uint32_t flags, bool value)
{
  // An option without a handler is skipped silently, and the calling rule carries on with its
  // remaining options.
  if (LValueHandler* handler = cvt_option_handler(option))
    LValueModifyMsgToReceiver(handler->AsReceiver()).SetBool(flags, value, VALUE_ATTR_VALUE);
}

void SendInt(int option, uint32_t flags, int32_t value)
{
  if (LValueHandler* handler = cvt_option_handler(option))
    LValueModifyMsgToReceiver(handler->AsReceiver()).SetInt(flags, value, VALUE_ATTR_VALUE);
}

void SendDouble(int option, uint32_t flags, double value)
{
  if (LValueHandler* handler = cvt_option_handler(option))
    LValueModifyMsgToReceiver(handler->AsReceiver()).SetDouble(flags, value, VALUE_ATTR_VALUE);
}

// The edited value (the new value inside the open transaction) of a link's handler; the dummy
// handler's empty value while the link resolves to nothing.
const LValue* NewValueOf(LValueHandlerFromRef& link) { return link.GetHandler()->GetEdit(); }

} // namespace

bool LCvtParsDependencyChecker::Receive(LMsg& message) { return LValueNotifyMsgDecoder::Receive(message); }

void LCvtParsDependencyChecker::OnValueChanged(LValueNotifyMsg& notice)
{
  if (!m_active)
    return;
  if ((notice.m_flags & VALUE_MSG_INTERACTIVE) == 0)
    return;
  // Clears just the interactive bit, so the edit's other flags travel on with the follow-ups.
  const uint32_t flags = notice.m_flags & ~VALUE_MSG_INTERACTIVE;
  const LMsgSourceID* source = notice.m_source;
  if (!source)
    return;
  if (source == m_links[0].AsSourceID())
    ApplyProportion(notice, flags);
  else if (source == m_links[1].AsSourceID() || source == m_links[2].AsSourceID() || source == m_links[3].AsSourceID())
    ApplyPasses(flags);
  else if (source == m_links[4].AsSourceID())
    ApplyStageLengths(flags);
  else if (source == m_links[5].AsSourceID())
    ApplyPairCounts(flags);
  else if (source == m_exclusionLink.AsSourceID())
    ApplyExclusion(flags);
}

void LCvtParsDependencyChecker::ApplyProportion(const LValueNotifyMsg& notice, uint32_t flags)
{
  if (!notice.m_handler)
    return;
  const double x = notice.m_handler->GetEdit()->GetDouble(VALUE_ATTR_VALUE);
  const LCvtPars& current = cvt_global_pars();
  // All three old values are read before the first send, so that no follow-up can disturb the
  // offset or the ratio. With 141, 142 and 143 at 2, 5 and 4, a new value of 3 sends 3, then 3 +
  // (5 - 2) = 6, then 3 * 4 / 2 = 6.
  const double a = current.GetDouble(kOffsetBase);
  const double b = current.GetDouble(kOffsetFollower);
  const double c = current.GetDouble(kProportionFollower);
  SendDouble(kOffsetBase, flags, x);
  SendDouble(kOffsetFollower, flags, x + (b - a));
  // Without a base there is no proportion to keep: option 143 stays as it is rather than
  // receive an infinity or a NaN.
  if (a == 0.0)
    return;
  // A tiny base or a huge product can still overflow here. Option 143 then keeps its value,
  // although 141 and 142 have already been sent.
  const double proportional = x * c / a;
  if (std::isfinite(proportional))
    SendDouble(kProportionFollower, flags, proportional);
}

// Whichever of the three links changed, all three values are read again, so the result does not
// depend on which one was edited. A length of 0.0005 gives the first pass 0.0001 and the second
// 0.0005, both with the flag; a length of 0.0001 goes to the first pass alone. The angle goes to
// both passes in either case.
void LCvtParsDependencyChecker::ApplyPasses(uint32_t flags)
{
  const bool s = NewValueOf(m_links[1])->GetBool(VALUE_ATTR_VALUE);
  const double d = NewValueOf(m_links[2])->GetDouble(VALUE_ATTR_VALUE);
  const double t = NewValueOf(m_links[3])->GetDouble(VALUE_ATTR_VALUE);
  bool firstFlag = s;
  double firstLength = d;
  bool secondFlag = s;
  double secondLength = d;
  if (d >= kSecondPassMinLength) {
    firstLength = kFirstPassShortLength;
  } else {
    // Also for a length that is not a number: the second pass keeps what it has.
    const LCvtPars& current = cvt_global_pars();
    // The second pass is sent its own recorded flag and length, which lets the sends below run
    // without a condition.
    secondFlag = current.GetFlag(kSecondPassFlag);
    secondLength = current.GetDouble(kSecondPassLength);
  }
  SendBool(kFirstPassFlag, flags, firstFlag);
  SendBool(kSecondPassFlag, flags, secondFlag);
  SendDouble(kFirstPassLength, flags, firstLength);
  SendDouble(kSecondPassLength, flags, secondLength);
  SendDouble(kFirstPassAngle, flags, t);
  SendDouble(kSecondPassAngle, flags, t);
}

void LCvtParsDependencyChecker::ApplyStageLengths(uint32_t flags)
{
  const double v = NewValueOf(m_links[4])->GetDouble(VALUE_ATTR_VALUE);
  for (int option : kStageLengths)
    SendDouble(option, flags, v);
}

void LCvtParsDependencyChecker::ApplyPairCounts(uint32_t flags)
{
  const int32_t n = NewValueOf(m_links[5])->GetInt(VALUE_ATTR_VALUE);
  for (int option : kPairCounts)
    SendInt(option, flags, n);
}

// Finds the switch that was just turned on by comparing old and edited values, then turns the
// other two off. With 15 on and 17 newly on, the old values are 1, 0, 0 and the new ones 1, 1, 0;
// the result 0, 1, 0 sends false to 15. Turning a switch off changes no other.
void LCvtParsDependencyChecker::ApplyExclusion(uint32_t flags)
{
  constexpr int kSwitches[3] = { kSwitch15, kSwitch17, kSwitch18 };
  bool oldValue[3] = {};
  bool newValue[3] = {};
  for (int i = 0; i < 3; ++i) {
    LValueHandler* handler = cvt_option_handler(kSwitches[i]);
    // All three handlers are needed for the comparison, so a missing one ends the rule before
    // anything is sent.
    if (!handler)
      return;
    oldValue[i] = handler->GetValue()->GetBool(VALUE_ATTR_VALUE);
    newValue[i] = handler->GetEdit()->GetBool(VALUE_ATTR_VALUE);
  }
  // If several switches come on in one transaction, the order of the tests decides: 17 wins over
  // 18, and 18 over 15.
  bool result[3] = { newValue[0], newValue[1], newValue[2] };
  auto switchedOn = [&](int i) { return !oldValue[i] && newValue[i]; };
  if (switchedOn(1))
    result[0] = result[2] = false;
  else if (switchedOn(2))
    result[0] = result[1] = false;
  else if (switchedOn(0))
    result[1] = result[2] = false;
  for (int i = 0; i < 3; ++i)
    if (result[i] != newValue[i])
      SendBool(kSwitches[i], flags, result[i]);
}
