#pragma once
// LValue: the abstract typed value of the value framework. A value holds a small set of
// numbered attributes (VALUE_ATTR_VALUE .. VALUE_ATTR_ENABLED) and answers two kinds of
// requests: reads by attribute id in any form (int, double, float, bool, narrow and wide text,
// slider position, formatted number), and modify messages, which reach it as a receiver and
// become typed stores. The data lives in the typed subclasses.
//
// A value is embedded in a value handler, which routes the modify messages to it (or to its
// working copy) inside the value transaction. Values are used on the user-interface thread only.
//
// The reads fall back on each other by attribute type (an int read of a double attribute
// truncates it, a text read formats the number); a subclass overrides the reads of the forms
// it holds. Reads of attributes a value does not hold fail with a zero, empty or unchanged
// result and never record an error.

#include <cstdint>

#include "system/defines/XAString.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueModifyMsgDecoder.h"

// Attribute types, as AttributeType answers them.
constexpr int32_t VALUE_TYPE_INT = 1; // signed 32 bits; flags read as 0 or 1
constexpr int32_t VALUE_TYPE_DOUBLE = 2;
constexpr int32_t VALUE_TYPE_TEXT = 5; // narrow text
constexpr int32_t VALUE_TYPE_WTEXT = 6; // 16-bit text

// Flags words with any of these bits re-clamp a value when its range (or maximum length) is
// stored: VALUE_MSG_QUIET and VALUE_MSG_PHASE_END, as every programmatic change has.
constexpr uint32_t VALUE_MSG_RECLAMP_MASK = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

class LValue : public LMsgReceiverInterface, public LValueModifyMsgDecoder {
public:
  LValue() = default;
  LValue(const LValue&) = default;
  LValue& operator=(const LValue&) = default;
  ~LValue() override = default;

  // Hands the message to the modify decoder; a query is taken and ignored.
  bool Receive(LMsg& message) override;

  // The type of the attribute; answered for every id, also for ids the value does not hold.
  virtual int32_t AttributeType(int32_t attribute) const = 0;
  // Maps the attribute onto [low, high] by its range (attributes 3 and 4). A failing read gives
  // low and false; a type without a range gives false and leaves the position.
  virtual bool SliderPosition(int32_t& position, int32_t low, int32_t high, int32_t attribute) const;
  virtual bool FormatNumberW(XAWString& out, int32_t intWidth, int32_t decimals, int32_t length, int32_t attribute) const;
  // The attribute as a number text: fixed notation with the given integer width, decimals and
  // length, borrowing integer digits from the decimals, or exponent notation when it does not fit.
  virtual bool FormatNumber(XAString<char>& out, int32_t intWidth, int32_t decimals, int32_t length, int32_t attribute) const;
  virtual bool QueryWText(XAWString& out, int32_t attribute) const;
  virtual bool QueryText(XAString<char>& out, int32_t attribute) const;
  virtual bool QueryDouble(double& out, int32_t attribute) const;
  virtual bool QueryFloat(float& out, int32_t attribute) const;
  virtual bool QueryInt(int32_t& out, int32_t attribute) const;
  virtual bool QueryBool(bool& out, int32_t attribute) const;
  // Whether bound controls mark the value while it differs from its default (attribute 7).
  virtual bool MarksChanges() const;
  // Whether the value equals its default, compared in the form of the given attribute's type;
  // false whenever the value does not mark changes.
  virtual bool IsDefault(int32_t attribute) const;
  // False only when attribute 8 is held and off.
  virtual bool IsEnabled() const;
  // Typed stores into the attribute the message names, with the message's flags deciding range
  // handling and error reports. They do nothing here.
  virtual void StoreInt(LValueModifyMsg& message, int32_t value);
  virtual void StoreDouble(LValueModifyMsg& message, double value);
  virtual void StoreText(LValueModifyMsg& message, const XAString<char>& text);
  virtual void StoreWText(LValueModifyMsg& message, const XAWString& text);

  // Modify kinds; each acts by the type of the attribute the message names.
  void OnSetBool(LValueModifyMsg& message) override;
  void OnSetInt(LValueModifyMsg& message) override;
  void OnSetDouble(LValueModifyMsg& message) override;
  void OnSetText(LValueModifyMsg& message) override;
  void OnSetPosition(LValueModifyMsg& message) override;
  // Moves by the message's step count (16.16 fixed point) times the step or fine step and
  // leaves the unused part of the count in the message.
  void OnStep(LValueModifyMsg& message) override;
  void OnStepToNext(LValueModifyMsg& message) override;
  void OnResetToDefault(LValueModifyMsg& message) override;

  // Conveniences for controls and parameter code: the read's result, or 0 / false / empty.
  bool GetBool(int32_t attribute) const;
  int32_t GetInt(int32_t attribute) const;
  float GetFloat(int32_t attribute) const;
  double GetDouble(int32_t attribute) const;
  XAString<char> GetText(int32_t attribute) const;
  XAString<char> GetNumberText(int32_t intWidth, int32_t decimals, int32_t length, int32_t attribute) const;
  // Whether the attribute is a number (types 0, 1 and 2): only such values are stepped.
  bool IsNumeric(int32_t attribute) const;

private:
  void StepInt(LValueModifyMsg& message, double step);
  void StepDouble(LValueModifyMsg& message, double step);
};
