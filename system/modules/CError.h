#pragma once
// CError: the error holder that every archive, stream, socket, encoder and value message
// carries. Operations return success or failure and record the reason here; the first error
// recorded wins, so later failures of the same object do not overwrite what the user is shown.
// A CError belongs to its object's owner thread; copies share the message text.

#include <cstdint>

#include "system/defines/XAString.h"

class LArchiveBase;

enum class ErrorState : std::int32_t {
  None = 0,
  Information = 1,
  Error = 2,
  // Arrives only in error records read from a DSP; its code is a file-system error number.
  FileSystem = 3,
};

class CError {
public:
  CError() = default;
  CError(const CError&) = default;
  CError& operator=(const CError& other) { return Assign(other); }
  virtual ~CError() = default;

  // Copies state, code and message as they are, without the first-error rule.
  CError& Assign(const CError& other);

  // Records an error unless one is held already.
  void SetError(const XAString<char>& text, std::int32_t code = 0);
  void SetError(const char* text, std::int32_t code = 0) { SetError(XAString<char>(text), code); }
  // Records information only while nothing at all is held.
  void SetInfo(const XAString<char>& text, std::int32_t code = 0);
  void SetInfo(const char* text, std::int32_t code = 0) { SetInfo(XAString<char>(text), code); }
  // Takes over other unless this one is in error; information gives way only to an error.
  void Merge(const CError& other);
  void SetOutOfMemory();
  // The operating system's message text for a Win32 error number, as an error with code 0.
  void SetSystemError(std::uint32_t systemError);
  // SetSystemError with the calling thread's last Win32 error.
  void SetLastSystemError();
  // Back to none: state, code and message cleared.
  void Clear();

  static CError FromText(const XAString<char>& text, std::int32_t code = 0);
  static CError FromText(const char* text, std::int32_t code = 0) { return FromText(XAString<char>(text), code); }
  static CError FromOutOfMemory();
  static CError FromLastSystemError();

  ErrorState State() const { return m_state; }
  std::int32_t Code() const { return m_code; }
  const XAString<char>& Message() const { return m_message; }
  // Error or file-system error.
  bool IsError() const { return m_state == ErrorState::Error || m_state == ErrorState::FileSystem; }
  bool IsInfo() const { return m_state == ErrorState::Information; }

  // The message when in error ("Filesystem error (<code>)!" for a file-system error without
  // one), else empty.
  XAString<char> GetErrorText() const;
  XAString<char> GetText() const { return GetErrorText(); }
  // The message when holding information, else empty.
  XAString<char> GetInfoText() const;
  XAString<char> GetAnyText() const;

  // Converts the message from the DSP to the Windows character set (errors from a DSP).
  void TextFromDsp();

  // Replaces this CError by the error record read from the archive: a count state, and for
  // states other than none a count code and the message. An invalid state becomes the error
  // "CError::Read () invalid!" here and on the archive. Defined with the archive encoding
  // (system/archive), which a caller of Read links anyway.
  void Read(LArchiveBase& archive);

private:
  ErrorState m_state { ErrorState::None };
  std::int32_t m_code { 0 };
  XAString<char> m_message;
};

// CError::FromText as a free function.
CError cerror_from_text(const char* text, std::int32_t code = 0);
