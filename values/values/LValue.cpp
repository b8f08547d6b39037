/*
 * Answers reads of an attribute in whatever form the caller asks for and turns modify messages
 * into typed stores. AttributeType steers both directions: a read goes to the form the attribute
 * has and converts the result, while the On handlers convert the message's value to that form and
 * pass it to one of the Store methods. The calls between the forms are virtual, so a subclass that
 * overrides the reads and stores of its own form gets the conversions from here. A read that fails
 * during a modify leaves the attribute unstored.
 */
#include "values/values/LValue.h"

#include <cmath>
#include <limits>

#include "system/modules/SysUtilities.h"
#include "values/messages/ValueText.h"
#include "values/values/ValueFunctions.h"

namespace {

// Magnitudes above this are written in exponent notation whatever the display numbers say.
constexpr double kFixedNotationLimit = 2147483647.0;
// A magnitude from which one more integer digit is counted; just below 10 so that a value that
// rounds up to 10 at the shown decimals gets its second digit.
constexpr double kNextDigitThreshold = 9.9999999;

XAString<char> IntText(int32_t value) { return XAString<char>::Format("%d", int(value)); }
XAString<char> DoubleText(double value) { return XAString<char>::Format("%^u", value); }
XAWString ToWide(const XAString<char>& text) { return value_text_wide(text.CStr()); }
XAString<char> ToNarrow(const XAWString& text) { return value_text_narrow(text.CStr()); }

// count - used, kept within int32.
int32_t SubtractCount(int32_t count, int32_t used)
{
  // The difference is taken in 64 bits because it can leave int32: 2147483647 - (-1) is 2147483648
  // and comes back as 2147483647.
  const int64_t rest = int64_t(count) - int64_t(used);
  if (rest > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (rest < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return int32_t(rest);
}

} // namespace

bool LValue::Receive(LMsg& message) { return LValueModifyMsgDecoder::Receive(message); }

bool LValue::SliderPosition(int32_t& position, int32_t low, int32_t high, int32_t attribute) const
{
  // The value's own range is the source interval and low to high the target; OnSetPosition maps
  // with the two intervals exchanged. All three reads must succeed, so a value without a minimum
  // or maximum has no position.
  switch (AttributeType(attribute)) {
  case VALUE_TYPE_INT: {
    int32_t value = 0;
    int32_t min = 0;
    int32_t max = 0;
    if (!QueryInt(value, attribute) || !QueryInt(min, VALUE_ATTR_MIN) || !QueryInt(max, VALUE_ATTR_MAX)) {
      position = low;
      return false;
    }
    position = value_map_int(value, min, max, low, high);
    return true;
  }
  case VALUE_TYPE_DOUBLE: {
    double value = 0.0;
    double min = 0.0;
    double max = 0.0;
    if (!QueryDouble(value, attribute) || !QueryDouble(min, VALUE_ATTR_MIN) || !QueryDouble(max, VALUE_ATTR_MAX)) {
      position = low;
      return false;
    }
    position = value_map_double_to_int(value, min, max, low, high);
    return true;
  }
  default:
    return false;
  }
}

bool LValue::FormatNumberW(XAWString& out, int32_t intWidth, int32_t decimals, int32_t length, int32_t attribute) const
{
  // Goes through the virtual FormatNumber, so a subclass that overrides the narrow form changes
  // this one as well.
  XAString<char> text;
  const bool ok = FormatNumber(text, intWidth, decimals, length, attribute);
  out = ok ? ToWide(text) : XAWString();
  return ok;
}

bool LValue::FormatNumber(XAString<char>& out, int32_t intWidth, int32_t decimals, int32_t length, int32_t attribute) const
{
  // Read as a double, so integer attributes are formatted by the same path.
  double value = 0.0;
  if (!QueryDouble(value, attribute)) {
    out.Clear();
    return false;
  }
  double magnitude = std::fabs(value);
  // Deciding this first also keeps infinity out of the digit loop below, where dividing by 10
  // would not make it smaller. Magnitudes that do enter the loop have at most 10 integer digits.
  bool exponent = magnitude > kFixedNotationLimit;
  // A positive length skips the borrowing, and the caller's width and decimals are used as given.
  if (!exponent && length <= 0) {
    int32_t digits = 1;
    // Counts the integer digits by division: 123.4 becomes 12.34 and then 1.234, which makes 3
    // digits.
    while (magnitude >= kNextDigitThreshold) {
      ++digits;
      magnitude /= 10.0;
    }
    // With width 1 and 4 decimals, 123.4 has 2 extra digits and is written with width 3 and 2
    // decimals. With only 1 decimal to give up it goes to exponent notation.
    const int32_t extra = digits - intWidth;
    if (extra > 0) {
      // The text keeps its number of digits: the extra integer digits come out of the decimals,
      // or the number goes to exponent notation when there are not enough of them.
      if (decimals < extra) {
        exponent = true;
      } else {
        intWidth = digits;
        decimals -= extra;
      }
    }
  }
  if (exponent)
    out = XAString<char>::Format("%.^e", value, int(decimals));
  else
    out = XAString<char>::Format("%.^f", value, int(intWidth), int(decimals), int(length));
  return true;
}

bool LValue::QueryWText(XAWString& out, int32_t attribute) const
{
  // A wide-text attribute must be read by the class that holds it; the narrow read would come
  // straight back here.
  XAString<char> text;
  if (AttributeType(attribute) == VALUE_TYPE_WTEXT || !QueryText(text, attribute)) {
    out.Clear();
    return false;
  }
  out = ToWide(text);
  return true;
}

bool LValue::QueryText(XAString<char>& out, int32_t attribute) const
{
  // Narrow text has no case here, as there is no other form to derive it from: a class that holds
  // such attributes must override this read, or it ends in the empty result below.
  switch (AttributeType(attribute)) {
  case VALUE_TYPE_INT: {
    int32_t value = 0;
    if (QueryInt(value, attribute)) {
      out = IntText(value);
      return true;
    }
    break;
  }
  case VALUE_TYPE_DOUBLE: {
    double value = 0.0;
    if (QueryDouble(value, attribute)) {
      out = DoubleText(value);
      return true;
    }
    break;
  }
  case VALUE_TYPE_WTEXT: {
    XAWString wide;
    // This cannot loop, because the QueryWText of this class refuses attributes of wide type
    // instead of calling back.
    if (QueryWText(wide, attribute)) {
      out = ToNarrow(wide);
      return true;
    }
    break;
  }
  default:
    break;
  }
  out.Clear();
  return false;
}

bool LValue::QueryDouble(double& out, int32_t attribute) const
{
  // A double attribute must be read by the class that holds it; the int read would come
  // straight back here.
  int32_t value = 0;
  if (AttributeType(attribute) == VALUE_TYPE_DOUBLE || !QueryInt(value, attribute)) {
    out = 0.0;
    return false;
  }
  // Exact, since a double represents every int32.
  out = double(value);
  return true;
}

bool LValue::QueryFloat(float& out, int32_t attribute) const
{
  double value = 0.0;
  const bool ok = QueryDouble(value, attribute);
  out = float(value);
  return ok;
}

bool LValue::QueryInt(int32_t& out, int32_t attribute) const
{
  double value = 0.0;
  // Only double attributes are converted. An integer attribute that gets here is one the subclass
  // did not answer, so it fails; asking QueryDouble for it would lead back to this read.
  if (AttributeType(attribute) == VALUE_TYPE_DOUBLE && QueryDouble(value, attribute)) {
    out = value_truncate_int(value);
    return true;
  }
  out = 0;
  return false;
}

bool LValue::QueryBool(bool& out, int32_t attribute) const
{
  int32_t value = 0;
  const bool ok = QueryInt(value, attribute);
  // Any non-zero integer counts as true, negative ones included.
  out = value != 0;
  return ok;
}

bool LValue::MarksChanges() const
{
  bool marks = false;
  // An attribute that cannot be read counts as not marking, the opposite of the choice in
  // IsEnabled.
  return QueryBool(marks, VALUE_ATTR_MARK_CHANGED) && marks;
}

bool LValue::IsDefault(int32_t attribute) const
{
  // Asked first, so the values are not even compared when marking is off. Past this point a
  // failing read of either side also answers false.
  if (!MarksChanges())
    return false;
  // The attribute chooses the form only; the comparison is always value against default.
  switch (AttributeType(attribute)) {
  case VALUE_TYPE_INT: {
    int32_t value = 0;
    int32_t fallback = 0;
    return QueryInt(value, VALUE_ATTR_VALUE) && QueryInt(fallback, VALUE_ATTR_DEFAULT) && value == fallback;
  }
  case VALUE_TYPE_DOUBLE: {
    double value = 0.0;
    double fallback = 0.0;
    // Doubles are compared with a tolerance, unlike the exact comparisons of the other types.
    return QueryDouble(value, VALUE_ATTR_VALUE) && QueryDouble(fallback, VALUE_ATTR_DEFAULT) && double_nearly_equal(value, fallback);
  }
  case VALUE_TYPE_TEXT: {
    XAString<char> value;
    XAString<char> fallback;
    return QueryText(value, VALUE_ATTR_VALUE) && QueryText(fallback, VALUE_ATTR_DEFAULT) && value == fallback;
  }
  case VALUE_TYPE_WTEXT: {
    XAWString value;
    XAWString fallback;
    return QueryWText(value, VALUE_ATTR_VALUE) && QueryWText(fallback, VALUE_ATTR_DEFAULT) && wide_str_equal(value.CStr(), fallback.CStr());
  }
  default:
    return false;
  }
}

bool LValue::IsEnabled() const
{
  // Both the initial true and the failed read lead to enabled, so a value without this attribute
  // stays usable.
  bool enabled = true;
  return !QueryBool(enabled, VALUE_ATTR_ENABLED) || enabled;
}

// The four empty stores let a subclass override just the forms it holds; a modify message for
// another form then passes without effect.
void LValue::StoreInt(LValueModifyMsg& message, int32_t value)
{
  (void)message;
  (void)value;
}

void LValue::StoreDouble(LValueModifyMsg& message, double value)
{
  (void)message;
  (void)value;
}

void LValue::StoreText(LValueModifyMsg& message, const XAString<char>& text)
{
  (void)message;
  (void)text;
}

void LValue::StoreWText(LValueModifyMsg& message, const XAWString& text)
{
  (void)message;
  (void)text;
}

// A flag travels in m_intValue like any integer, so it is converted to the attribute's type in the
// same way.
void LValue::OnSetBool(LValueModifyMsg& message) { OnSetInt(message); }

void LValue::OnSetInt(LValueModifyMsg& message)
{
  const int32_t value = message.m_intValue;
  // The type of the target attribute decides which store runs, not the kind of message: setting 42
  // on a text attribute stores the text "42".
  switch (AttributeType(message.m_attribute)) {
  case VALUE_TYPE_INT:
    StoreInt(message, value);
    break;
  case VALUE_TYPE_DOUBLE:
    StoreDouble(message, double(value));
    break;
  case VALUE_TYPE_TEXT:
    StoreText(message, IntText(value));
    break;
  case VALUE_TYPE_WTEXT:
    StoreWText(message, ToWide(IntText(value)));
    break;
  default:
    break;
  }
}

void LValue::OnSetDouble(LValueModifyMsg& message)
{
  const double value = message.m_doubleValue;
  switch (AttributeType(message.m_attribute)) {
  case VALUE_TYPE_INT:
    StoreInt(message, value_truncate_int(value));
    break;
  case VALUE_TYPE_DOUBLE:
    StoreDouble(message, value);
    break;
  case VALUE_TYPE_TEXT:
    StoreText(message, DoubleText(value));
    break;
  case VALUE_TYPE_WTEXT:
    StoreWText(message, ToWide(DoubleText(value)));
    break;
  default:
    break;
  }
}

void LValue::OnSetText(LValueModifyMsg& message)
{
  // Text that does not parse as a number causes no store, so a numeric attribute keeps what it
  // had.
  switch (AttributeType(message.m_attribute)) {
  case VALUE_TYPE_INT: {
    int32_t value = 0;
    if (parse_msg_int(message, value))
      StoreInt(message, value);
    break;
  }
  case VALUE_TYPE_DOUBLE: {
    double value = 0.0;
    if (parse_msg_double(message, value))
      StoreDouble(message, value);
    break;
  }
  case VALUE_TYPE_TEXT:
    StoreText(message, message.GetText());
    break;
  case VALUE_TYPE_WTEXT:
    StoreWText(message, message.GetWideText());
    break;
  default:
    break;
  }
}

void LValue::OnSetPosition(LValueModifyMsg& message)
{
  // The reverse of SliderPosition: the message brings the position together with its own interval,
  // and the value's range is the target. Texts have no range and ignore the message.
  switch (AttributeType(message.m_attribute)) {
  case VALUE_TYPE_INT: {
    int32_t min = 0;
    int32_t max = 0;
    if (QueryInt(min, VALUE_ATTR_MIN) && QueryInt(max, VALUE_ATTR_MAX))
      StoreInt(message, value_map_int(message.m_intValue, message.m_positionLow, message.m_positionHigh, min, max));
    break;
  }
  case VALUE_TYPE_DOUBLE: {
    double min = 0.0;
    double max = 0.0;
    if (QueryDouble(min, VALUE_ATTR_MIN) && QueryDouble(max, VALUE_ATTR_MAX))
      StoreDouble(message, value_map_int_to_double(message.m_intValue, message.m_positionLow, message.m_positionHigh, min, max));
    break;
  }
  default:
    break;
  }
}

void LValue::OnStep(LValueModifyMsg& message)
{
  const bool fine = (message.m_flags & VALUE_MSG_FINE_STEP) != 0;
  double step = 0.0;
  double fineStep = 0.0;
  switch (AttributeType(message.m_attribute)) {
  case VALUE_TYPE_INT:
  case VALUE_TYPE_DOUBLE:
    // Both steps are read even though one is used, so a value must hold both to be stepped. They
    // are read as doubles for integer values too, which allows fractional steps.
    if (!QueryDouble(step, VALUE_ATTR_STEP) || !QueryDouble(fineStep, VALUE_ATTR_FINE_STEP))
      return;
    if (AttributeType(message.m_attribute) == VALUE_TYPE_INT)
      StepInt(message, fine ? fineStep : step);
    else
      StepDouble(message, fine ? fineStep : step);
    break;
  default:
    break;
  }
}

void LValue::StepInt(LValueModifyMsg& message, double step)
{
  int32_t value = 0;
  int32_t min = 0;
  int32_t max = 0;
  if (!QueryInt(value, message.m_attribute) || !QueryInt(min, VALUE_ATTR_MIN) || !QueryInt(max, VALUE_ATTR_MAX))
    return;
  // Whole units are applied and the unused count is handed back. With step 0.3, a count of 3 gives
  // 0.9, so delta is 0 and the count stays 3; a count of 7 gives delta 2, uses 2 / 0.3 = 6 counts
  // and leaves 1.
  int32_t count = message.m_stepCount;
  // The change saturates, so that huge counts still end exactly at a bound.
  const int32_t delta = value_truncate_int(double(count) * step);
  // A step of zero also ends here, which keeps the division by step below from dividing by zero.
  if (delta == 0) {
    // Less than one whole unit: the count stays for the sender to add to.
    StoreInt(message, value);
    return;
  }
  // Distances compared unsigned, as they may span the whole int32 range.
  if (delta < 0 && 0u - uint32_t(delta) >= uint32_t(value) - uint32_t(min)) {
    // Reaching a bound uses up the whole count, so no remainder builds up against it. The distance
    // test relies on min <= value <= max, as an unsigned difference wraps otherwise.
    value = min;
    count = 0;
  } else if (delta > 0 && uint32_t(delta) >= uint32_t(max) - uint32_t(value)) {
    value = max;
    count = 0;
  } else {
    // The tests above keep the sum inside the range; adding unsigned avoids signed overflow when
    // delta is large.
    value = int32_t(uint32_t(value) + uint32_t(delta));
    count = SubtractCount(count, value_truncate_int(double(delta) / step));
  }
  // The remainder is written before the store, so StoreInt receives the message with its count
  // already updated.
  message.m_stepCount = count;
  StoreInt(message, value);
}

void LValue::StepDouble(LValueModifyMsg& message, double step)
{
  double value = 0.0;
  double min = 0.0;
  double max = 0.0;
  if (!QueryDouble(value, message.m_attribute) || !QueryDouble(min, VALUE_ATTR_MIN) || !QueryDouble(max, VALUE_ATTR_MAX))
    return;
  int32_t count = message.m_stepCount;
  const double change = double(count) * step;
  // Covers a zero count and a zero step, so the division by step below has a non-zero divisor. The
  // unchanged value is still stored.
  if (change == 0.0) {
    StoreDouble(message, value);
    return;
  }
  value += change;
  // Only the bound in the direction of movement is tested. From 9.8 with maximum 10, a change of
  // 0.5 gives 10.3, which becomes 10 with no count left.
  if (change < 0.0 && value < min) {
    value = min;
    count = 0;
  } else if (change > 0.0 && value > max) {
    value = max;
    count = 0;
  } else {
    // Fractions can be stored, so normally nothing remains: a count of 4 with step 0.5 changes the
    // value by 2.0 and uses all 4.
    count = SubtractCount(count, value_truncate_int(change / step));
  }
  message.m_stepCount = count;
  StoreDouble(message, value);
}

void LValue::OnStepToNext(LValueModifyMsg& message)
{
  const int32_t attribute = message.m_attribute;
  switch (AttributeType(attribute)) {
  case VALUE_TYPE_INT: {
    int32_t value = 0;
    int32_t min = 0;
    int32_t max = 0;
    // Testing against max before adding also keeps value + 1 from overflowing. Over 0 to 2 the
    // values run 0, 1, 2, 0, so the maximum is included.
    if (QueryInt(value, attribute) && QueryInt(min, VALUE_ATTR_MIN) && QueryInt(max, VALUE_ATTR_MAX))
      StoreInt(message, value < max ? value + 1 : min);
    break;
  }
  // Over 0 to 2 this runs 0, 1, 0, one stop fewer than the integer case.
  case VALUE_TYPE_DOUBLE: {
    double value = 0.0;
    double min = 0.0;
    double max = 0.0;
    // A double never steps onto its maximum: from the last whole step below it, it wraps.
    if (QueryDouble(value, attribute) && QueryDouble(min, VALUE_ATTR_MIN) && QueryDouble(max, VALUE_ATTR_MAX))
      StoreDouble(message, value + 1.0 < max ? value + 1.0 : min);
    break;
  }
  default:
    break;
  }
}

void LValue::OnResetToDefault(LValueModifyMsg& message)
{
  // The default is read in the form of the attribute the message names and stored into that same
  // attribute. If it has no such form, nothing changes.
  switch (AttributeType(message.m_attribute)) {
  case VALUE_TYPE_INT: {
    int32_t value = 0;
    if (QueryInt(value, VALUE_ATTR_DEFAULT))
      StoreInt(message, value);
    break;
  }
  case VALUE_TYPE_DOUBLE: {
    double value = 0.0;
    if (QueryDouble(value, VALUE_ATTR_DEFAULT))
      StoreDouble(message, value);
    break;
  }
  case VALUE_TYPE_TEXT: {
    XAString<char> text;
    if (QueryText(text, VALUE_ATTR_DEFAULT))
      StoreText(message, text);
    break;
  }
  case VALUE_TYPE_WTEXT: {
    XAWString text;
    if (QueryWText(text, VALUE_ATTR_DEFAULT))
      StoreWText(message, text);
    break;
  }
  default:
    break;
  }
}

bool LValue::GetBool(int32_t attribute) const
{
  // In these getters a failed read looks the same as a real false, 0 or empty text; callers that
  // must tell them apart need the Query methods.
  bool value = false;
  return QueryBool(value, attribute) && value;
}

int32_t LValue::GetInt(int32_t attribute) const
{
  int32_t value = 0;
  return QueryInt(value, attribute) ? value : 0;
}

float LValue::GetFloat(int32_t attribute) const
{
  float value = 0.0f;
  return QueryFloat(value, attribute) ? value : 0.0f;
}

double LValue::GetDouble(int32_t attribute) const
{
  double value = 0.0;
  return QueryDouble(value, attribute) ? value : 0.0;
}

XAString<char> LValue::GetText(int32_t attribute) const
{
  XAString<char> text;
  // Drops anything an overriding read may have left in the text when it failed.
  if (!QueryText(text, attribute))
    text.Clear();
  return text;
}

XAString<char> LValue::GetNumberText(int32_t intWidth, int32_t decimals, int32_t length, int32_t attribute) const
{
  XAString<char> text;
  // The result can be ignored because FormatNumber empties the text when it fails.
  FormatNumber(text, intWidth, decimals, length, attribute);
  return text;
}

bool LValue::IsNumeric(int32_t attribute) const
{
  const int32_t type = AttributeType(attribute);
  // Judges by type alone: LValueDummy counts as numeric although its reads fail.
  return type == 0 || type == VALUE_TYPE_INT || type == VALUE_TYPE_DOUBLE;
}
