#pragma once
// XAString<CharT>: the system's reference-counted string. XAString<char> holds texts, paths and
// names; XAString<char16_t> holds the 16-bit texts of the value framework.
//
// A string is a shared character block (the characters, then one NUL; element count length + 1)
// and a length. Copies share the block. A block is written only while its string is its sole
// owner, between AllocBuffer and the first copy; every operation that yields a different text
// builds a new block, so the operand never changes. The empty string has no block.
// Allocation failures give the empty string.

#include <cstdarg>
#include <type_traits>

#include "system/defines/amem/AMem.h"

template <typename CharT> class XAString {
public:
  XAString() = default;
  XAString(const CharT* chars);
  XAString(const CharT* chars, int maxCount);
  XAString(const XAString&) = default;
  XAString(XAString&& other) noexcept : m_block(std::move(other.m_block)), m_length(std::exchange(other.m_length, 0)) {}
  XAString& operator=(const XAString& other) { return Assign(other); }
  XAString& operator=(XAString&& other) noexcept
  {
    m_block.Take(other.m_block);
    m_length = std::exchange(other.m_length, 0);
    return *this;
  }
  XAString& operator=(const CharT* chars) { return AssignChars(chars); }

  // The characters; a static empty text when the string is empty, never null.
  const CharT* CStr() const;
  int Length() const { return m_length; }
  bool IsEmpty() const { return m_length <= 0; }
  const AMem<CharT>& Block() const { return m_block; }

  // Replaces the contents by a fresh block of n characters (the old block is dropped, not
  // copied), writes the NUL at n and returns the buffer for the caller to fill.
  // n <= 0 or an allocation failure empties the string and returns null.
  CharT* AllocBuffer(int n);

  XAString& Assign(const XAString& other);
  XAString& AssignChars(const CharT* chars);
  void Clear()
  {
    m_block.Clear();
    m_length = 0;
  }

  static XAString Concat(const XAString& a, const XAString& b);
  static XAString ConcatStringChars(const XAString& a, const CharT* b);
  static XAString ConcatCharsString(const CharT* a, const XAString& b);
  XAString& Append(const XAString& s) { return *this = Concat(*this, s); }
  XAString& AppendChars(const CharT* s) { return *this = ConcatStringChars(*this, s); }

  // Characters begin to end - 1, clamped to the string; the whole string is shared.
  XAString Sub(int begin, int end) const;
  // Index of the first occurrence at or after start, or -1. Scans stop at the first NUL.
  int Find(const CharT* pattern, int start = 0) const;
  int Find(const XAString& pattern, int start = 0) const { return Find(pattern.CStr(), start); }

  // Find ignoring case (StrFunctions.h); an occurrence begins and ends between characters, a
  // carried letter being one.
  int FindNoCase(const char* pattern, int start = 0) const
    requires std::is_same_v<CharT, char>;
  int CountParts(const char* separator) const
    requires std::is_same_v<CharT, char>;
  XAString Token(int index, const char* separator) const
    requires std::is_same_v<CharT, char>;
  // Drops leading and/or trailing blanks (0x20 only; tabs and line ends stay).
  XAString Trim(bool leading, bool trailing) const
    requires std::is_same_v<CharT, char>;
  XAString PadRight(int n) const
    requires std::is_same_v<CharT, char>;
  XAString Replace(const char* search, const char* replacement) const
    requires std::is_same_v<CharT, char>;
  // One plain line of a message text: line-break runs become one blank, colour escapes
  // ("$$c" and one character) go, "$$x" becomes x.
  XAString ToPlainLine() const
    requires std::is_same_v<CharT, char>;
  bool NotEqualChars(const char* chars) const
    requires std::is_same_v<CharT, char>;

  // Built by the system's formatter (system/modules/SysFormat.h): at most 255 characters; a
  // null format gives the empty string. Defined in system/modules.
  static XAString Format(const char* format, ...)
    requires std::is_same_v<CharT, char>;
  static XAString FormatV(const char* format, va_list args)
    requires std::is_same_v<CharT, char>;

  // Conversions between the Windows character set, the DSP character set and 16-bit text
  // (system/modules/DspCharset.h, where they are defined; the modes are WideConversion there).
  static XAString ConstructFromWide(const char16_t* text, int mode, char defaultChar)
    requires std::is_same_v<CharT, char>;
  static XAString ConstructFromWideAnsi(const char16_t* text, char defaultChar)
    requires std::is_same_v<CharT, char>;
  static XAString ConstructFromAnsi(const char* text, char16_t defaultUnit)
    requires std::is_same_v<CharT, char16_t>;
  // From the Windows to the DSP character set and back; raw stretches stay as they are. A text
  // that would not change is shared. Bytes without a counterpart become blanks: never for a
  // path (DspCharset.h).
  XAString ToDspCharset() const
    requires std::is_same_v<CharT, char>;
  XAString FromDspCharset() const
    requires std::is_same_v<CharT, char>;
  void ToDspCharsetCopy(XAString& out) const
    requires std::is_same_v<CharT, char>;
  void FromDspCharsetCopy(XAString& out) const
    requires std::is_same_v<CharT, char>;

  friend XAString operator+(const XAString& a, const XAString& b) { return Concat(a, b); }
  friend XAString operator+(const XAString& a, const CharT* b) { return ConcatStringChars(a, b); }
  friend XAString operator+(const CharT* a, const XAString& b) { return ConcatCharsString(a, b); }
  XAString& operator+=(const XAString& s) { return Append(s); }
  XAString& operator+=(const CharT* s) { return AppendChars(s); }

private:
  // A new string of the two character runs, one after the other.
  static XAString Join(const CharT* a, int lenA, const CharT* b, int lenB);

  AMem<CharT> m_block;
  int m_length { 0 };
};

using XAWString = XAString<char16_t>;

extern template class XAString<char>;
extern template class XAString<char16_t>;

// Byte comparison of the texts (scans stop at the first NUL).
bool operator==(const XAString<char>& a, const XAString<char>& b);
bool operator==(const XAString<char>& a, const char* b);
bool operator==(const XAString<char16_t>& a, const XAString<char16_t>& b);
