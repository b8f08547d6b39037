#pragma once
// LValueModifyMsgEncoder: a base class of everything that sends modify messages (handler
// references, the addressing classes). Each sender builds the request on the stack, transmits
// it, and returns the error the receivers recorded; the call returns when the whole value
// transaction of a single request has ended.

#include <cstdint>

#include "system/defines/XAString.h"
#include "values/messages/LValueMsg.h"

class LMsg;
class LValueHandler;

class LValueModifyMsgEncoder {
public:
  virtual ~LValueModifyMsgEncoder() = default;
  // Hands the message to wherever this encoder sends.
  virtual void Transmit(LMsg& message) = 0;

  // The handler that answers at this address, or null.
  LValueHandler* QueryHandler();
  LValueMsgResult SetBool(uint32_t flags, bool value, int32_t attribute);
  LValueMsgResult SetInt(uint32_t flags, int32_t value, int32_t attribute);
  // The int payload is the value truncated toward zero.
  LValueMsgResult SetDouble(uint32_t flags, double value, int32_t attribute);
  LValueMsgResult SetText(uint32_t flags, const XAString<char>& text, int32_t attribute);
  // Null sends the empty text.
  LValueMsgResult SetTextSz(uint32_t flags, const char* text, int32_t attribute);
  // Both words are written back from the message after the delivery.
  LValueMsgResult Step(uint32_t flags, int32_t& auxiliary, int32_t& count, int32_t attribute);
  LValueMsgResult StepToNext(uint32_t flags, int32_t attribute);
  LValueMsgResult ResetToDefault(uint32_t flags, int32_t attribute);
};
