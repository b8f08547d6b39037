#pragma once
// LValueString: a text value (16-bit text) with default, maximum length and the two flags. The
// texts are reference-counted strings: copies of a value share them until one changes.

#include <cstdint>

#include "values/values/LValue.h"
#include "values/values/LValueFlags.h"

class LValueString : public LValue {
public:
  // Empty value and default, maximum length 255.
  LValueString();
  // The narrow text becomes 16-bit text with every letter (values/messages/ValueText.h); a text
  // longer than the maximum length is kept as it is until the next store.
  LValueString(const char* text, int maxLength, bool markChanges, bool enabled);
  LValueString(const LValueString&) = default;
  LValueString& operator=(const LValueString&) = default;
  ~LValueString() override = default;

  virtual void Init(const XAWString& text, int32_t maxLength, bool markChanges, bool enabled);
  virtual void InitNarrow(const char* text, int32_t maxLength, bool markChanges, bool enabled);
  virtual void Reset();
  // Cuts the value; without VALUE_MSG_QUIET a cut records the length error in the message.
  virtual void CheckLength(LValueModifyMsg& message);
  // Keeps the first maximum-length letters of a longer value; true when nothing was cut.
  virtual bool Truncate();

  int32_t AttributeType(int32_t attribute) const override;
  bool QueryInt(int32_t& out, int32_t attribute) const override;
  bool QueryWText(XAWString& out, int32_t attribute) const override;
  void StoreInt(LValueModifyMsg& message, int32_t value) override;
  void StoreWText(LValueModifyMsg& message, const XAWString& text) override;

  const XAWString& Value() const { return m_value; }
  const XAWString& Default() const { return m_default; }
  int32_t MaxLength() const { return m_maxLength; }

private:
  XAWString m_value;
  XAWString m_default;
  // In letters (a surrogate pair or a carried character kept as its bytes is one).
  int32_t m_maxLength { 0 };
  LValueFlags m_flags;
};
