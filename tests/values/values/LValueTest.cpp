/*
 * Exercises the value classes through their const queries and through modify messages, and checks
 * number formatting, range mapping, stepping, text parsing, type conversion, default marking and
 * re-clamping. Most tests build a value on the stack, wrap it with To and send it one message at a
 * time, then read the value back together with the returned error or the step count that was left.
 * The flags sent with a message decide whether errors are reported and whether a changed bound
 * pulls the value in. Within a test the order of messages matters, as later expectations build on
 * the value left by earlier ones.
 */
#include "values/values/LValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/values/values/ValuesTestSupport.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/values/LValueDouble.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueDummy.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"
#include "values/values/ValueFunctions.h"

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// With this flag the returned result carries no error text, though the value is still clamped or
// cut: a quiet "250" into [0, 100] stores 100 and reports nothing.
constexpr uint32_t kQuiet = VALUE_MSG_QUIET;
// The phase-end bit makes a store of a new bound re-clamp the value at once; the quiet bit keeps
// the result free of errors.
constexpr uint32_t kProgrammatic = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

// Sends modify messages straight to a value, without a handler or transaction.
LValueModifyMsgToReceiver To(LValue& value) { return LValueModifyMsgToReceiver(static_cast<LMsgReceiverInterface*>(&value)); }

// The 0.0 gives no fine step of its own, and the two flags turn change marking off and the enabled
// state on. A test that needs marking therefore has to switch it on by message first.
LValueDouble MakeDouble(double value, double min, double max, double step)
{
  LValueDouble v;
  v.Init(value, min, max, step, 0.0, false, true);
  return v;
}

} // namespace

TEST(LValue, FormatNumberChoosesFixedOrExponentForm)
{
  struct Case {
    double value;
    int32_t width, decimals, length;
    // Built with the same formatter, but from the width, decimals and length that FormatNumber
    // should arrive at. The cases thus check the choice of form and numbers, not the digits the
    // formatter prints.
    XAString<char> expected;
  };
  const Case cases[] = {
    // Three integer digits against width 1: two decimals are given up for them.
    { 123.456, 1, 4, 0, XAString<char>::Format("%.^f", 123.456, 3, 2, 0) },
    // Seven extra integer digits but only four decimals to give: exponent form with 4 decimals.
    { 12345678.9, 1, 4, 0, XAString<char>::Format("%.^e", 12345678.9, 4) },
    // 9.99999995 counts two integer digits (it rounds up to 10 at the shown decimals).
    { 9.99999995, 1, 4, 0, XAString<char>::Format("%.^f", 9.99999995, 2, 3, 0) },
    { -123.456, 1, 4, 0, XAString<char>::Format("%.^f", -123.456, 3, 2, 0) },
    // Above 2147483647 always the exponent form, whatever width, decimals and length.
    { 3e9, 12, 4, 20, XAString<char>::Format("%.^e", 3e9, 4) },
    // A length above 0 never widens the integer width.
    { 12345.678, 1, 4, 8, XAString<char>::Format("%.^f", 12345.678, 1, 4, 8) },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The huge bounds keep every sample inside the range, so that clamping cannot change the
    // number being formatted.
    const LValueDouble value = MakeDouble(c.value, -1e300, 1e300, 1.0);
    XAString<char> text;
    EXPECT_TRUE(value.FormatNumber(text, c.width, c.decimals, c.length, VALUE_ATTR_VALUE));
    EXPECT_EQ(Str(text), Str(c.expected));
    // The wide variant must make the same choices, so its text is narrowed and held against the
    // same expectation.
    XAWString wide;
    EXPECT_TRUE(value.FormatNumberW(wide, c.width, c.decimals, c.length, VALUE_ATTR_VALUE));
    EXPECT_EQ(Narrow(wide), Str(c.expected));
  }
  // An integer value has no double form of its own number: the text is empty.
  const LValueInt integer(5, 0, 10, 1.0, 0.0, false, true);
  // Filled beforehand, so that the empty text afterwards shows that a failed call clears its
  // output rather than leaving it alone.
  XAString<char> text("x");
  EXPECT_FALSE(integer.FormatNumber(text, 1, 4, 0, VALUE_ATTR_VALUE));
  EXPECT_TRUE(text.IsEmpty());
}

// An empty source range or an empty target range gives the low end of the target: 7 in [7, 7] onto
// [3, 9] is 3. This also covers the division by a zero-wide source.
TEST(LValue, RangeMappings)
{
  struct Case {
    int32_t x, a, b, lo, hi, expected;
  };
  const Case cases[] = {
    { 0, 0, 1000, 0, 100, 0 },
    { 1000, 0, 1000, 0, 100, 100 },
    { 500, 0, 1000, 0, 100, 50 },
    { 7, 7, 7, 3, 9, 3 }, // min = max
    { 5, 0, 10, 4, 4, 4 }, // low = high
    // The whole int32 range takes the 64-bit path and still ends at its bounds.
    { kIntMin, kIntMin, kIntMax, 0, 100, 0 },
    { kIntMax, kIntMin, kIntMax, 0, 100, 100 },
    { 0, kIntMin, kIntMax, 0, 100, 50 },
    { kIntMax, kIntMin, kIntMax, kIntMin, kIntMax, kIntMax },
    // A source range smaller than the target still maps its maximum onto the target's.
    { 10, 0, 10, 0, 100, 100 },
    { 5, 0, 10, 0, 100, 50 },
    { 3, 0, 3, -1000, 1000, 1000 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " in [" << c.a << ", " << c.b << "] onto [" << c.lo << ", " << c.hi << "]");
    EXPECT_EQ(value_map_int(c.x, c.a, c.b, c.lo, c.hi), c.expected);
  }
  // Buckets: every position of a wider source range stays within the target.
  for (int32_t x = 0; x <= 1000; ++x) {
    // 1001 positions share 100 results here, so many neighbours fall together; the checks hold
    // both ends, as a result of 100 or -1 would index outside a table of 100 entries.
    const int32_t p = value_map_int(x, 0, 1000, 0, 99);
    ASSERT_GE(p, 0);
    ASSERT_LE(p, 99);
  }

  EXPECT_EQ(value_map_double_to_int(0.25, 0.0, 1.0, 0, 100), 25);
  EXPECT_EQ(value_map_double_to_int(0.5, 1.0, 1.0, 7, 100), 7);
  // The result saturates at the int32 limit and is not clamped to the target's 100, so a caller
  // whose number may lie outside the source range must limit the position itself.
  EXPECT_EQ(value_map_double_to_int(1e300, 0.0, 1.0, 0, 100), kIntMax);
  EXPECT_DOUBLE_EQ(value_map_int_to_double(50, 0, 100, 0.0, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(value_map_int_to_double(kIntMax, kIntMin, kIntMax, -1.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(value_map_int_to_double(5, 10, 10, 3.0, 4.0), 3.0);
}

// Covers both directions: SliderPosition turns a value into a position on the control's scale, and
// a position request turns a position back into a value. For example, 25 in [0, 100] lies at 50 on
// a scale of 0 to 200.
TEST(LValue, SliderPositionAndPositionRequests)
{
  LValueInt integer(25, 0, 100, 1.0, 0.0, false, true);
  int32_t position = -1;
  EXPECT_TRUE(integer.SliderPosition(position, 0, 200, VALUE_ATTR_VALUE));
  EXPECT_EQ(position, 50);
  const LValueDouble real = MakeDouble(0.75, 0.0, 1.0, 0.1);
  EXPECT_TRUE(real.SliderPosition(position, 0, 1000, VALUE_ATTR_VALUE));
  EXPECT_EQ(position, 750);
  const LValueDummy dummy;
  position = 99;
  EXPECT_FALSE(dummy.SliderPosition(position, 10, 20, VALUE_ATTR_VALUE));
  // The dummy reports failure but still sets the position to the low end, 10, unlike the text
  // value below, which leaves the 99 in place.
  EXPECT_EQ(position, 10);
  const LValueString text("abc", 255, false, true);
  position = 99;
  EXPECT_FALSE(text.SliderPosition(position, 10, 20, VALUE_ATTR_VALUE));
  EXPECT_EQ(position, 99) << "a text has no range; the position is left";

  // The request carries the control's own scale in its low and high positions, so one message
  // serves values with different ranges: it is sent to the integer first and then, with a new
  // position, to the double.
  LValueModifyMsg request(VALUE_MODIFY_SET_POSITION, VALUE_ATTR_VALUE, kQuiet);
  request.m_intValue = 10;
  request.m_positionLow = 0;
  request.m_positionHigh = 10;
  integer.Receive(request);
  EXPECT_EQ(integer.Value(), 100) << "the last position reaches the maximum";
  LValueDouble target = MakeDouble(0.0, -1.0, 1.0, 0.1);
  request.m_intValue = 5;
  target.Receive(request);
  EXPECT_DOUBLE_EQ(target.Value(), 0.0);
}

// Step takes the count by reference and leaves in it what was not turned into whole units. The
// caller has to keep that count and add to it, or small steps on an integer would be lost.
TEST(LValue, IntStepsAccumulateSubStepCounts)
{
  // 0.01 per whole step: one click (a whole step count) is not yet a change.
  LValueInt value(10, 0, 100, 0.01, 0.0, false, true);
  auto to = To(value);
  int32_t auxiliary = 77;
  // One click is worth 0.01 here, less than a whole unit, so the integer cannot move and the full
  // count must come back.
  int32_t count = VALUE_STEP_ONE;
  to.Step(kQuiet, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_EQ(value.Value(), 10);
  EXPECT_EQ(count, VALUE_STEP_ONE) << "nothing used";
  EXPECT_EQ(auxiliary, 77);
  // The control adds every click to the count it keeps; the hundredth click makes one unit.
  for (int click = 2; click <= 100; ++click) {
    count += VALUE_STEP_ONE;
    to.Step(kQuiet, auxiliary, count, VALUE_ATTR_VALUE);
    if (click < 100) {
      ASSERT_EQ(value.Value(), 10) << click;
    }
  }
  // A hundred clicks of 0.01 make exactly one unit, so the value goes from 10 to 11 and the count
  // is used up.
  EXPECT_EQ(value.Value(), 11);
  EXPECT_EQ(count, 0);

  // Fine steps: a hundredth of the step unless one is given.
  LValueInt coarse(0, -1000, 1000, 100.0, 0.0, false, true);
  auto toCoarse = To(coarse);
  // With the fine flag the step is 100.0 / 100 = 1, so three steps give 3. The two normal steps
  // back that follow are worth -200 and end at 3 - 200 = -197.
  count = 3 * VALUE_STEP_ONE;
  toCoarse.Step(kQuiet | VALUE_MSG_FINE_STEP, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_EQ(coarse.Value(), 3);
  EXPECT_EQ(count, 0);
  count = -2 * VALUE_STEP_ONE;
  toCoarse.Step(kQuiet, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_EQ(coarse.Value(), -197);
  EXPECT_EQ(count, 0);
}

// A step that runs into a bound uses the whole count, so nothing is left over that a later step in
// the other direction would have to work off first.
TEST(LValue, StepsPastTheBoundsStopExactlyThere)
{
  struct Case {
    int32_t start, min, max, count, expected;
  };
  const Case cases[] = {
    { 5, 0, 10, -6 * VALUE_STEP_ONE, 0 },
    { 5, 0, 10, kIntMin, 0 }, // the product saturates
    { 5, 0, 10, kIntMax, 10 },
    { 0, kIntMin, kIntMax, kIntMin, kIntMin },
    { 0, kIntMin, kIntMax, kIntMax, kIntMax },
    { 5, 0, 10, 5 * VALUE_STEP_ONE, 10 }, // landing exactly on a bound uses the whole count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.count);
    // A million per whole step, so that the larger counts overflow the int32 product.
    LValueInt value(c.start, c.min, c.max, c.min == kIntMin ? 1e6 : 1.0, 0.0, false, true);
    int32_t auxiliary = 0;
    int32_t count = c.count;
    // Sent without the quiet flag on purpose: stopping at a bound is no error for a step, whereas
    // a typed number outside the range is reported.
    const LValueMsgResult result = To(value).Step(0, auxiliary, count, VALUE_ATTR_VALUE);
    EXPECT_EQ(value.Value(), c.expected);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result.m_error.State(), ErrorState::None);
  }

  LValueDouble real = MakeDouble(0.5, 0.0, 1.0, 0.25);
  int32_t auxiliary = 0;
  int32_t count = VALUE_STEP_ONE;
  To(real).Step(kQuiet, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), 0.75);
  EXPECT_EQ(count, 0);
  count = 5 * VALUE_STEP_ONE;
  To(real).Step(kQuiet, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), 1.0);
  EXPECT_EQ(count, 0);
  // A double takes part of a step at once: half of 0.25 is 0.125, so 1.0 goes to 0.875 and no
  // count is kept, where an integer would wait for a whole unit.
  count = -VALUE_STEP_ONE / 2;
  To(real).Step(kQuiet, auxiliary, count, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), 0.875);
  EXPECT_EQ(count, 0);
}

// An integer visits its maximum before wrapping, giving 1, 2, 3, 0, 1 in [0, 3]. The double in the
// same range wraps from 2.0 to 0.0, because the next step would land on 3.0.
TEST(LValue, StepToNextWrapsAround)
{
  LValueInt integer(0, 0, 3, 1.0, 0.0, false, true);
  std::vector<int32_t> seen;
  for (int i = 0; i < 5; ++i) {
    To(integer).StepToNext(kQuiet, VALUE_ATTR_VALUE);
    seen.push_back(integer.Value());
  }
  EXPECT_EQ(seen, (std::vector<int32_t> { 1, 2, 3, 0, 1 }));

  // A double never steps onto its maximum.
  LValueDouble real = MakeDouble(0.0, 0.0, 3.0, 1.0);
  std::vector<double> seenReal;
  for (int i = 0; i < 4; ++i) {
    To(real).StepToNext(kQuiet, VALUE_ATTR_VALUE);
    seenReal.push_back(real.Value());
  }
  EXPECT_EQ(seenReal, (std::vector<double> { 1.0, 2.0, 0.0, 1.0 }));
}

// Without the quiet flag, text after the number refuses the whole input; with it, the number is
// taken and the rest ignored. Columns count from 0 and include leading blanks, so the x in " 42 x"
// is at 4. A number outside the range is stored clamped and reported with position -1, since no
// single column is at fault.
TEST(LValue, TextInputParsesWithErrorColumns)
{
  struct Case {
    const char* text;
    uint32_t flags;
    int32_t expected; // the value afterwards (it starts at 7)
    const char* error; // full error text, or null
    int32_t position;
  };
  const Case cases[] = {
    { "  42  ", 0, 42, nullptr, -1 },
    { "42x", 0, 7, "At line 0, col 2: Nothing else expected!", 2 },
    { " 42 x", 0, 7, "At line 0, col 4: Nothing else expected!", 4 },
    { " 42 x", kQuiet, 42, nullptr, -1 },
    { "x", 0, 7, "At line 0, col 0: Integer value expected!", 0 },
    { "  x", kQuiet, 7, nullptr, -1 },
    { "", kQuiet, 7, nullptr, -1 },
    { "-1", 0, 0, "Value ($$c1-1$$c0) is not in range $$c1[0, 100]$$c0!", -1 },
    { "250", 0, 100, "Value ($$c1250$$c0) is not in range $$c1[0, 100]$$c0!", -1 },
    { "250", kQuiet, 100, nullptr, -1 },
    // Beyond int32 the number itself is not read: nothing changes, also when quiet.
    { "99999999999", kQuiet, 7, nullptr, -1 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LValueInt value(7, 0, 100, 1.0, 0.0, false, true);
    const LValueMsgResult result = To(value).SetTextSz(c.flags, c.text, VALUE_ATTR_VALUE);
    EXPECT_EQ(value.Value(), c.expected);
    EXPECT_EQ(Str(result.m_error.GetErrorText()), c.error ? c.error : "");
    EXPECT_EQ(result.m_errorPosition, c.position);
  }

  LValueDouble real = MakeDouble(1.0, -10.0, 10.0, 0.1);
  LValueMsgResult result = To(real).SetTextSz(0, "\t-2.5e0 ", VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), -2.5);
  EXPECT_EQ(result.m_error.State(), ErrorState::None);
  // The reported column is where the number starts, 2, not where its exponent breaks off, and the
  // value keeps the -2.5 of the previous input.
  result = To(real).SetTextSz(0, "  1.5e", VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), -2.5);
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "At line 0, col 2: Exponent syntax error!");
  EXPECT_EQ(result.m_errorPosition, 2);
}

TEST(LValue, SetKindsConvertByAttributeType)
{
  LValueInt integer(0, -100, 100, 1.0, 0.0, false, true);
  // Conversion to an integer cuts the fraction towards zero: -2.9 becomes -2, not -3.
  To(integer).SetDouble(kQuiet, -2.9, VALUE_ATTR_VALUE);
  EXPECT_EQ(integer.Value(), -2);
  To(integer).SetBool(kQuiet, true, VALUE_ATTR_VALUE);
  EXPECT_EQ(integer.Value(), 1);
  // Unlike the constructor, which divides its step by 65536, a message must already carry the step
  // per count unit.
  To(integer).SetDouble(kQuiet, 0.5, VALUE_ATTR_STEP);
  EXPECT_DOUBLE_EQ(integer.StepPerUnit(), 0.5) << "message stores keep the per-unit step as given";

  LValueDouble real = MakeDouble(0.0, -10.0, 10.0, 1.0);
  To(real).SetInt(kQuiet, 3, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), 3.0);
  // The value is 3.0 at this point, so ending at -10.0 shows that the store took place and was not
  // just ignored.
  To(real).SetDouble(kQuiet, std::numeric_limits<double>::quiet_NaN(), VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(real.Value(), -10.0) << "not a number clamps to the minimum";

  LValueString text("", 255, false, true);
  To(text).SetInt(kQuiet, -12, VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(text.Value()), "-12");
  To(text).SetDouble(kQuiet, 0.5, VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(text.Value()), Str(XAString<char>::Format("%^u", 0.5)));
  To(text).SetTextSz(kQuiet, "plain", VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(text.Value()), "plain");
  EXPECT_EQ(Narrow(text.Default()), "");
  To(text).ResetToDefault(kQuiet, VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(text.Value()), "");
}

// IsDefault compares the value with its default only while changes are marked, so a value that
// equals its default still answers false when marking is off.
TEST(LValue, DefaultAndEnabledFlags)
{
  LValueInt plain(5, 0, 10, 1.0, 0.0, false, true);
  EXPECT_FALSE(plain.MarksChanges());
  EXPECT_FALSE(plain.IsDefault(VALUE_ATTR_VALUE)) << "false whenever changes are not marked";

  LValueInt marked(5, 0, 10, 1.0, 0.0, true, true);
  EXPECT_TRUE(marked.IsDefault(VALUE_ATTR_VALUE));
  To(marked).SetInt(kQuiet, 6, VALUE_ATTR_VALUE);
  EXPECT_FALSE(marked.IsDefault(VALUE_ATTR_VALUE));
  To(marked).ResetToDefault(kQuiet, VALUE_ATTR_VALUE);
  EXPECT_EQ(marked.Value(), 5);

  LValueDouble real = MakeDouble(1.0, 0.0, 2.0, 0.1);
  // MakeDouble leaves marking off, and without this message the checks below would be false for
  // every value.
  To(real).SetBool(kQuiet, true, VALUE_ATTR_MARK_CHANGED);
  // A difference of 1e-9 still counts as the default, while the 0.1 further down does not.
  To(real).SetDouble(kQuiet, 1.0 + 1e-9, VALUE_ATTR_VALUE);
  EXPECT_TRUE(real.IsDefault(VALUE_ATTR_VALUE)) << "doubles compare nearly";
  To(real).SetDouble(kQuiet, 1.1, VALUE_ATTR_VALUE);
  EXPECT_FALSE(real.IsDefault(VALUE_ATTR_VALUE));

  LValueString text("abc", 255, true, true);
  EXPECT_TRUE(text.IsDefault(VALUE_ATTR_VALUE));
  To(text).SetTextSz(kQuiet, "abd", VALUE_ATTR_VALUE);
  EXPECT_FALSE(text.IsDefault(VALUE_ATTR_VALUE));

  EXPECT_TRUE(plain.IsEnabled());
  To(plain).SetBool(kQuiet, false, VALUE_ATTR_ENABLED);
  EXPECT_FALSE(plain.IsEnabled());
  const LValueDummy dummy;
  EXPECT_TRUE(dummy.IsEnabled()) << "a value without attribute 8 counts as enabled";
  EXPECT_FALSE(dummy.MarksChanges());
  EXPECT_TRUE(dummy.GetText(VALUE_ATTR_VALUE).IsEmpty());
  EXPECT_EQ(dummy.GetInt(VALUE_ATTR_VALUE), 0);
  double d = 1.0;
  EXPECT_FALSE(dummy.QueryDouble(d, VALUE_ATTR_VALUE));
  // Being numeric says nothing about holding a number: the dummy counts as numeric although the
  // double query just above failed.
  EXPECT_TRUE(dummy.IsNumeric(VALUE_ATTR_VALUE));
  EXPECT_FALSE(text.IsNumeric(VALUE_ATTR_VALUE));
}

// A new bound is stored in any case, but the value moves only when the flags ask for it. Code that
// narrows a range with other flags must expect a value outside it for a while.
TEST(LValue, ProgrammaticRangeChangesReclamp)
{
  LValueInt value(8, 0, 10, 1.0, 0.0, false, true);
  To(value).SetInt(VALUE_MSG_INTERACTIVE, 5, VALUE_ATTR_MAX);
  EXPECT_EQ(value.Value(), 8) << "without 0x10400 the value stays outside until the next check";
  To(value).SetInt(kProgrammatic, 5, VALUE_ATTR_MAX);
  EXPECT_EQ(value.Value(), 5);
  // A minimum of 6 is set while the maximum is 5, and the value ends at the minimum. The phase-end
  // bit alone is enough for the re-clamp; the quiet bit is not needed.
  To(value).SetInt(VALUE_MSG_PHASE_END, 6, VALUE_ATTR_MIN);
  EXPECT_EQ(value.Value(), 6);

  LValueDouble real = MakeDouble(0.5, 0.0, 1.0, 0.1);
  To(real).SetDouble(kProgrammatic, 0.25, VALUE_ATTR_MAX);
  EXPECT_DOUBLE_EQ(real.Value(), 0.25);
}
