/*
 * Holds a text under a letter limit and answers reads and stores by attribute form. Storing the
 * value cuts it and reports the cut through the message; storing the maximum cuts only when the
 * message carries a reclamp flag, and reports nothing. Init does not apply the limit.
 */
#include "values/values/LValueString.h"

#include "values/messages/ValueText.h"

namespace {

constexpr int32_t kDefaultMaxLength = 255;

} // namespace

LValueString::LValueString() { LValueString::Reset(); }

LValueString::LValueString(const char* text, int maxLength, bool markChanges, bool enabled)
{
  LValueString::InitNarrow(text, maxLength, markChanges, enabled);
}

void LValueString::Init(const XAWString& text, int32_t maxLength, bool markChanges, bool enabled)
{
  m_value = text;
  m_default = text;
  m_maxLength = maxLength;
  m_flags.m_markChanges = markChanges;
  m_flags.m_enabled = enabled;
}

void LValueString::InitNarrow(const char* text, int32_t maxLength, bool markChanges, bool enabled)
{
  LValueString::Init(value_text_wide(text), maxLength, markChanges, enabled);
}

void LValueString::Reset()
{
  m_value.Clear();
  m_default.Clear();
  m_maxLength = kDefaultMaxLength;
  m_flags = LValueFlags();
}

// Letters never outnumber units, so a unit length within the limit skips the letter count. With a
// limit of 3, four letters of two units each (8 units) are cut to 6 units.
bool LValueString::Truncate()
{
  // A negative maximum allows nothing, as 0 does.
  const int32_t limit = m_maxLength > 0 ? m_maxLength : 0;
  // Counted and cut by letter: a letter of two units or of a carried form's bytes stays whole.
  if (m_value.Length() <= limit || value_text_letters(m_value) <= limit)
    return true;
  m_value = m_value.Sub(0, value_text_units_of_letters(m_value, limit));
  return false;
}

void LValueString::CheckLength(LValueModifyMsg& message)
{
  // Truncate comes first in the test, so a quiet message still gets the cut and skips only the
  // error.
  if (Truncate() || (message.m_flags & VALUE_MSG_QUIET))
    return;
  const XAString<char> text = XAString<char>::Format("Maximum of %d chars allowed!", int(m_maxLength));
  message.SetErrorText(text.CStr(), -1);
}

int32_t LValueString::AttributeType(int32_t attribute) const
{
  return attribute == VALUE_ATTR_VALUE || attribute == VALUE_ATTR_DEFAULT ? VALUE_TYPE_WTEXT : VALUE_TYPE_INT;
}

bool LValueString::QueryInt(int32_t& out, int32_t attribute) const
{
  // The maximum attribute means the length here; the flags decide whether a read of another
  // attribute succeeds.
  if (attribute != VALUE_ATTR_MAX)
    return m_flags.Query(out, attribute);
  out = m_maxLength;
  return true;
}

bool LValueString::QueryWText(XAWString& out, int32_t attribute) const
{
  switch (attribute) {
  case VALUE_ATTR_VALUE:
    out = m_value;
    return true;
  case VALUE_ATTR_DEFAULT:
    out = m_default;
    return true;
  default:
    // A failed read leaves an empty text, not the caller's old one.
    out.Clear();
    return false;
  }
}

void LValueString::StoreInt(LValueModifyMsg& message, int32_t value)
{
  if (message.m_attribute != VALUE_ATTR_MAX) {
    m_flags.Store(message.m_attribute, value);
    return;
  }
  m_maxLength = value;
  // Without the flag, a value of 10 letters under a new maximum of 5 stays whole for now.
  if (message.m_flags & VALUE_MSG_RECLAMP_MASK)
    Truncate();
}

void LValueString::StoreWText(LValueModifyMsg& message, const XAWString& text)
{
  switch (message.m_attribute) {
  case VALUE_ATTR_VALUE:
    m_value = text;
    CheckLength(message);
    break;
  case VALUE_ATTR_DEFAULT:
    // Defaults are kept as given; the length does not apply to them.
    m_default = text;
    break;
  default:
    break;
  }
}
