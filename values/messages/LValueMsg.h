#pragma once
// LValueMsg: the base of every value message (requests, notices, transaction steps): a flags
// word given by the sender and an error slot that the receivers fill by the first-error rule.

#include <cstdint>

#include "system/modules/CError.h"
#include "values/messages/LMsg.h"

// The flags word. Bits not listed are 0.
constexpr uint32_t VALUE_MSG_FROM_SPIN = 0x1; // spin and drag input of a bound control
constexpr uint32_t VALUE_MSG_FROM_EDIT = 0x4; // input from an edit of a bound control
constexpr uint32_t VALUE_MSG_INTERACTIVE = 0x8; // every request of a bound control
// A three-bit field: the place of a request in a series of them (or a reset to the default).
constexpr uint32_t VALUE_MSG_PHASE_MASK = 0x700;
constexpr uint32_t VALUE_MSG_PHASE_UPDATE = 0x200;
constexpr uint32_t VALUE_MSG_PHASE_BEGIN = 0x300;
constexpr uint32_t VALUE_MSG_PHASE_END = 0x400;
constexpr uint32_t VALUE_MSG_PHASE_RESET = 0x700;
constexpr uint32_t VALUE_MSG_FINE_STEP = 0x1000;
// Values record no parse, range or length errors; every sender of this system sets it.
constexpr uint32_t VALUE_MSG_QUIET = 0x10000;

class LValueMsg : public LMsg {
public:
  LValueMsg() = default;
  explicit LValueMsg(uint32_t flags) : m_flags(flags) {}
  // Copies flags, error position and error (the text shared); handled and source start afresh.
  LValueMsg(const LValueMsg& other) : LMsg(), m_flags(other.m_flags), m_errorPosition(other.m_errorPosition), m_error(other.m_error) {}
  LValueMsg& operator=(const LValueMsg&) = delete;

  // Whether the given error may replace the held one: an error is never replaced, information
  // only by an error, nothing by anything but nothing.
  static bool MayReplace(const CError& held, const CError& given);
  // Records the error unless the message is handled or holds a stronger one; an error (not an
  // information) marks the message handled, which ends its delivery.
  void SetError(const CError& error, int32_t position);
  void SetErrorText(const char* text, int32_t position);

  uint32_t m_flags { 0 };
  // The text column of the sender's text where the error lies; -1 when none.
  int32_t m_errorPosition { -1 };
  CError m_error;
};

// What every modify sender returns: the message's error and its position after the delivery.
struct LValueMsgResult {
  CError m_error;
  int32_t m_errorPosition { -1 };
};
