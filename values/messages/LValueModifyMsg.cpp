/*
 * Converts request text between narrow and wide on demand, and compares wide texts.
 */
#include "values/messages/LValueModifyMsg.h"

#include "values/messages/ValueText.h"

const XAString<char>& LValueModifyMsg::GetText()
{
  if (m_text.IsEmpty() && !m_wideText.IsEmpty())
    m_text = value_text_narrow(m_wideText.CStr());
  return m_text;
}

const XAWString& LValueModifyMsg::GetWideText()
{
  if (m_wideText.IsEmpty() && !m_text.IsEmpty())
    m_wideText = value_text_wide(m_text.CStr());
  return m_wideText;
}

bool wide_str_equal(const char16_t* a, const char16_t* b)
{
  if (!a)
    a = u"";
  if (!b)
    b = u"";
  // Testing only a is enough: for "abc" and "ab" the 'c' meets b's NUL and the loop stops, giving
  // false.
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
