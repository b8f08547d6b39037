/*
 * Keeps one state, code and message together and decides which report may replace another.
 * SetError, SetInfo and Merge look at the held state first, while Assign and Clear change it
 * regardless. The system-error and out-of-memory setters end in SetError, and the static makers
 * run the same setters on an empty object.
 */
#include "system/modules/CError.h"

#include "platform/base/LastError.h"

namespace {
constexpr int kSystemTextBytes = 512;
}

CError& CError::Assign(const CError& other)
{
  m_state = other.m_state;
  m_code = other.m_code;
  m_message = other.m_message;
  return *this;
}

void CError::SetError(const XAString<char>& text, std::int32_t code)
{
  if (IsError())
    return;
  m_message = text;
  m_code = code;
  m_state = ErrorState::Error;
}

void CError::SetInfo(const XAString<char>& text, std::int32_t code)
{
  if (m_state != ErrorState::None)
    return;
  m_message = text;
  m_code = code;
  m_state = ErrorState::Information;
}

void CError::Merge(const CError& other)
{
  if (IsError())
    return;
  if (IsInfo() && !other.IsError())
    return;
  Assign(other);
}

void CError::SetOutOfMemory() { SetError("Out of memory!", 0); }

void CError::SetSystemError(std::uint32_t systemError)
{
  // SetError would refuse as well; asking here saves looking up the text.
  if (IsError())
    return;
  char text[kSystemTextBytes];
  // No arguments are passed, so inserts such as %1 must be left as they are. A result of 0 means
  // no text was had, and the number is shown instead.
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, systemError, 0, text, sizeof text, nullptr) == 0)
    SetError(XAString<char>::Format("System error %d!", int(systemError)), 0);
  else
    SetError(text, 0);
}

void CError::SetLastSystemError() { SetSystemError(GetLastError()); }

void CError::Clear()
{
  m_state = ErrorState::None;
  m_code = 0;
  m_message.Clear();
}

CError CError::FromText(const XAString<char>& text, std::int32_t code)
{
  CError e;
  e.SetError(text, code);
  return e;
}

CError CError::FromOutOfMemory()
{
  CError e;
  e.SetOutOfMemory();
  return e;
}

CError CError::FromLastSystemError()
{
  CError e;
  e.SetLastSystemError();
  return e;
}

CError cerror_from_text(const char* text, std::int32_t code) { return CError::FromText(text, code); }

XAString<char> CError::GetErrorText() const
{
  if (!IsError())
    return XAString<char>();
  if (m_state == ErrorState::FileSystem && m_message.IsEmpty())
    return XAString<char>::Format("Filesystem error (%d)!", int(m_code));
  return m_message;
}

XAString<char> CError::GetInfoText() const { return IsInfo() ? m_message : XAString<char>(); }

XAString<char> CError::GetAnyText() const { return IsError() ? GetErrorText() : GetInfoText(); }

// Not to be run twice on one message: DSP byte 132 becomes 0xE4, which a second pass would read as
// DSP code 228 and turn into 0xF5.
void CError::TextFromDsp() { m_message = m_message.FromDspCharset(); }
