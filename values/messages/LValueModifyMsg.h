#pragma once
// LValueModifyMsg: a request to a value. Values are never written directly; every change is
// one of these, sent to the value's handler (through a handler reference or straight to its
// receiver) and applied inside a value transaction.

#include <cstdint>

#include "system/defines/XAString.h"
#include "values/messages/LValueMsg.h"

class LValueHandler;

// Request kinds.
constexpr int32_t VALUE_MODIFY_QUERY = 0; // which handler answers here; it fills m_result
constexpr int32_t VALUE_MODIFY_SET_BOOL = 1;
constexpr int32_t VALUE_MODIFY_SET_INT = 2;
constexpr int32_t VALUE_MODIFY_SET_DOUBLE = 3;
constexpr int32_t VALUE_MODIFY_SET_TEXT = 4;
constexpr int32_t VALUE_MODIFY_SET_POSITION = 5;
constexpr int32_t VALUE_MODIFY_STEP = 6;
constexpr int32_t VALUE_MODIFY_NEXT = 7;
constexpr int32_t VALUE_MODIFY_RESET = 8;

// The attributes a request is about.
constexpr int32_t VALUE_ATTR_VALUE = 1;
constexpr int32_t VALUE_ATTR_DEFAULT = 2;
constexpr int32_t VALUE_ATTR_MIN = 3;
constexpr int32_t VALUE_ATTR_MAX = 4; // for a text value its maximum length in letters
constexpr int32_t VALUE_ATTR_STEP = 5;
constexpr int32_t VALUE_ATTR_FINE_STEP = 6;
constexpr int32_t VALUE_ATTR_MARK_CHANGED = 7;
constexpr int32_t VALUE_ATTR_ENABLED = 8;

// Step counts travel in 16.16 fixed point: this is one whole step.
constexpr int32_t VALUE_STEP_ONE = 65536;

class LValueModifyMsg : public LValueMsg {
public:
  LValueModifyMsg(int32_t kind, int32_t attribute, uint32_t flags) : LValueMsg(flags), m_kind(kind), m_attribute(attribute) {}

  // The narrow text; when it is empty and the wide text is not, it is made from the wide text
  // first and kept. Either way every letter comes through (ValueText.h).
  const XAString<char>& GetText();
  // The wide text; made from the narrow text first when only that is set, and kept.
  const XAWString& GetWideText();

  int32_t m_kind { 0 };
  int32_t m_attribute { 0 }; // 0 for a query
  int32_t m_intValue { 0 };
  double m_doubleValue { 0.0 };
  // The range of a position request.
  int32_t m_positionLow { 0 };
  int32_t m_positionHigh { 0 };
  // A second in/out word of a step request; values leave it as it is.
  int32_t m_stepAuxiliary { 0 };
  // Signed steps in 16.16 fixed point; the receiver leaves in it the part it did not use.
  int32_t m_stepCount { 0 };
  XAString<char> m_text;
  XAWString m_wideText;
  // The handler that answered a query; not owned.
  LValueHandler* m_result { nullptr };
};

// Equality of two NUL-terminated 16-bit texts; null counts as the empty text.
bool wide_str_equal(const char16_t* a, const char16_t* b);
