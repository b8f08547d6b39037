#include <gtest/gtest.h>

#include <cstdint>

#include "tests/values/values/ValuesTestSupport.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/values/LValueDouble.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

constexpr uint32_t kProgrammatic = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

LValueModifyMsgToReceiver To(LValue& value) { return LValueModifyMsgToReceiver(static_cast<LMsgReceiverInterface*>(&value)); }

} // namespace

TEST(LValueInt, ConstructionStoresStepsPerUnitAndClamps)
{
  const LValueInt value(5, 0, 10, 0.5, 0.0, false, true);
  EXPECT_EQ(value.Value(), 5);
  EXPECT_EQ(value.Default(), 5);
  EXPECT_DOUBLE_EQ(value.StepPerUnit(), 0.5 / 65536);
  EXPECT_DOUBLE_EQ(value.FineStepPerUnit(), 0.5 / 65536 / 100);
  double step = 0.0;
  EXPECT_TRUE(value.QueryDouble(step, VALUE_ATTR_STEP));
  EXPECT_DOUBLE_EQ(step, 0.5 / 65536);

  const LValueInt outside(50, 0, 10, 1.0, 2.0, false, true);
  EXPECT_EQ(outside.Value(), 10);
  EXPECT_EQ(outside.Default(), 50) << "the default keeps the constructor's value";
  EXPECT_DOUBLE_EQ(outside.FineStepPerUnit(), 2.0 / 65536);

  const LValueInt whole;
  EXPECT_EQ(whole.Min(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(whole.Max(), std::numeric_limits<int32_t>::max());
  EXPECT_DOUBLE_EQ(whole.StepPerUnit(), 0.1 / 65536);
}

TEST(LValueTypes, ReadsOfAttributesAClassDoesNotHoldFail)
{
  const LValueInt integer(5, 0, 10, 1.0, 0.0, true, false);
  double d = 3.0;
  EXPECT_FALSE(integer.QueryDouble(d, VALUE_ATTR_VALUE)) << "an integer's own number is read with QueryInt";
  EXPECT_EQ(d, 0.0);
  int32_t i = 3;
  EXPECT_TRUE(integer.QueryInt(i, VALUE_ATTR_MARK_CHANGED));
  EXPECT_EQ(i, 1);
  EXPECT_FALSE(integer.QueryInt(i, 9));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(Str(integer.GetText(VALUE_ATTR_MAX)), "10");
  EXPECT_EQ(Str(integer.GetText(VALUE_ATTR_STEP)), Str(XAString<char>::Format("%^u", 1.0 / 65536)));
  EXPECT_FALSE(integer.IsEnabled());

  LValueDouble real;
  real.Init(2.5, 0.0, 10.0, 1.0, 0.0, false, true);
  i = 3;
  EXPECT_FALSE(real.QueryInt(i, VALUE_ATTR_VALUE)) << "a double's own number is read with QueryDouble";
  EXPECT_EQ(i, 0);
  float f = 0.0f;
  EXPECT_TRUE(real.QueryFloat(f, VALUE_ATTR_VALUE));
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(Str(real.GetText(VALUE_ATTR_VALUE)), Str(XAString<char>::Format("%^u", 2.5)));
  EXPECT_EQ(Str(real.GetText(VALUE_ATTR_ENABLED)), "1");

  const LValueString text("a\xE9", 255, false, true);
  XAWString wide;
  EXPECT_FALSE(text.QueryWText(wide, VALUE_ATTR_MAX));
  EXPECT_TRUE(wide.IsEmpty());
  EXPECT_EQ(text.GetInt(VALUE_ATTR_MAX), 255);
  EXPECT_EQ(text.GetDouble(VALUE_ATTR_MAX), 255.0);
  EXPECT_EQ(Str(text.GetText(VALUE_ATTR_VALUE)), "a\xE9") << "the wide text comes back as Windows text";
}

TEST(LValueDoubleFmt1, TextsUseTheDisplayNumbers)
{
  LValueDoubleFmt1 value(3.14159, 0.0, 1000.0, 0.1, 0.0, 1, 4, 0);
  EXPECT_EQ(Str(value.GetText(VALUE_ATTR_VALUE)), Str(XAString<char>::Format("%.^f", 3.14159, 1, 4, 0)));
  To(value).SetDouble(kProgrammatic, 314.159, VALUE_ATTR_VALUE);
  EXPECT_EQ(Str(value.GetText(VALUE_ATTR_VALUE)), Str(XAString<char>::Format("%.^f", 314.159, 3, 2, 0)));
  XAString<char> text("x");
  EXPECT_TRUE(value.QueryText(text, VALUE_ATTR_ENABLED)) << "true even without a double form";
  EXPECT_TRUE(text.IsEmpty());

  const LValueDoubleFmt1 copy(value);
  EXPECT_EQ(copy.IntWidth(), 1);
  EXPECT_EQ(copy.Decimals(), 4);
  EXPECT_DOUBLE_EQ(copy.Value(), 314.159);
  const LValueDoubleFmt1 standard;
  EXPECT_EQ(standard.IntWidth(), 1);
  EXPECT_EQ(standard.Decimals(), 4);
  EXPECT_DOUBLE_EQ(standard.Min(), -2147483648.0);
}

TEST(LValueString, LengthLimitCutsTexts)
{
  LValueString value("abcdef", 255, false, true);
  EXPECT_EQ(Narrow(value.Value()), "abcdef");
  To(value).SetInt(kProgrammatic, 3, VALUE_ATTR_MAX);
  EXPECT_EQ(Narrow(value.Value()), "abc");
  EXPECT_EQ(Narrow(value.Default()), "abcdef") << "defaults keep their length";

  LValueMsgResult result = To(value).SetTextSz(0, "uvwxyz", VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(value.Value()), "uvw");
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "Maximum of 3 chars allowed!");
  EXPECT_EQ(result.m_errorPosition, -1);
  result = To(value).SetTextSz(VALUE_MSG_QUIET, "123456", VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(value.Value()), "123");
  EXPECT_EQ(result.m_error.State(), ErrorState::None);

  // Without a re-clamp bit a shorter maximum waits for the next store of the value.
  To(value).SetInt(VALUE_MSG_INTERACTIVE, 1, VALUE_ATTR_MAX);
  EXPECT_EQ(Narrow(value.Value()), "123");
  To(value).SetInt(kProgrammatic, -4, VALUE_ATTR_MAX);
  EXPECT_TRUE(value.Value().IsEmpty()) << "a negative maximum allows nothing";

  const LValueString one("x", 255, false, true);
  EXPECT_EQ(Narrow(one.Value()), "x");
  EXPECT_EQ(Narrow(one.Default()), "x");
  const LValueString empty;
  EXPECT_EQ(empty.MaxLength(), 255);
  EXPECT_TRUE(empty.Value().IsEmpty());
  // Copies share the text blocks.
  const LValueString copy(value);
  EXPECT_TRUE(copy.Default().Block() == value.Default().Block());
}
