/*
 * Keeps texts in shared blocks and derives new texts without writing to an operand. Building
 * operations work out the length, get a buffer from AllocBuffer, which also sets the length and
 * the final NUL, and then fill it. Where the outcome equals an operand, that operand is returned
 * and its block shared. Counting, splitting and replacing take their positions from Find, so they
 * share its rules on empty patterns and on the first NUL. A failed allocation shows as the empty
 * string, not as an error.
 */
#include "system/defines/XAString.h"

#include <cstring>

#include "platform/base/CodePage1252.h"
#include "system/defines/StrFunctions.h"

namespace {

template <typename CharT> int TextLength(const CharT* s)
{
  int n = 0;
  if (s)
    while (s[n])
      ++n;
  return n;
}

// The test on n lets callers pass a null source with a count of 0, as Sub does through Join.
template <typename CharT> void CopyChars(const CharT* src, int n, CharT* dst)
{
  if (n > 0)
    std::memcpy(dst, src, std::size_t(n) * sizeof(CharT));
}

} // namespace

template <typename CharT> XAString<CharT>::XAString(const CharT* chars)
{
  int n = TextLength(chars);
  if (CharT* buffer = AllocBuffer(n))
    CopyChars(chars, n, buffer);
}

// Reads no further than maxCount characters, so the source needs no NUL if it holds that many. An
// earlier NUL ends the text.
template <typename CharT> XAString<CharT>::XAString(const CharT* chars, int maxCount)
{
  if (!chars || maxCount <= 0)
    return;
  int n = 0;
  while (n < maxCount && chars[n])
    ++n;
  if (CharT* buffer = AllocBuffer(n))
    CopyChars(chars, n, buffer);
}

template <typename CharT> const CharT* XAString<CharT>::CStr() const
{
  static const CharT kEmpty[1] = { 0 };
  return m_length > 0 && m_block ? m_block.Data() : kEmpty;
}

// The old block is dropped before the new one is requested, so the text to be copied must not
// depend on this string alone; the operations here fill a fresh object. The length is set last,
// which leaves a valid empty string when the allocation fails.
template <typename CharT> CharT* XAString<CharT>::AllocBuffer(int n)
{
  m_block.Clear();
  m_length = 0;
  if (n <= 0)
    return nullptr;
  CharT* buffer = m_block.AllocRaw(n + 1);
  if (!buffer)
    return nullptr;
  buffer[n] = 0;
  m_length = n;
  return buffer;
}

template <typename CharT> XAString<CharT>& XAString<CharT>::Assign(const XAString& other)
{
  m_block = other.m_block;
  m_length = other.m_length;
  return *this;
}

// The new string is complete before it replaces the old one, so chars may point into this string's
// own text.
template <typename CharT> XAString<CharT>& XAString<CharT>::AssignChars(const CharT* chars)
{
  return *this = XAString(chars);
}

// Both runs are copied, so they may come from any block. The lengths must already be known, as no
// NUL is looked for.
template <typename CharT> XAString<CharT> XAString<CharT>::Join(const CharT* a, int lenA, const CharT* b, int lenB)
{
  XAString result;
  if (CharT* buffer = result.AllocBuffer(lenA + lenB)) {
    CopyChars(a, lenA, buffer);
    CopyChars(b, lenB, buffer + lenA);
  }
  return result;
}

template <typename CharT> XAString<CharT> XAString<CharT>::Concat(const XAString& a, const XAString& b)
{
  if (a.IsEmpty())
    return b;
  if (b.IsEmpty())
    return a;
  return Join(a.CStr(), a.m_length, b.CStr(), b.m_length);
}

// An empty side costs no joining: with nothing in b, null included, a is returned and its block
// shared.
template <typename CharT> XAString<CharT> XAString<CharT>::ConcatStringChars(const XAString& a, const CharT* b)
{
  if (a.IsEmpty())
    return XAString(b);
  int lenB = TextLength(b);
  if (lenB == 0)
    return a;
  return Join(a.CStr(), a.m_length, b, lenB);
}

template <typename CharT> XAString<CharT> XAString<CharT>::ConcatCharsString(const CharT* a, const XAString& b)
{
  int lenA = TextLength(a);
  if (lenA == 0)
    return b;
  if (b.IsEmpty())
    return XAString(a);
  return Join(a, lenA, b.CStr(), b.m_length);
}

// Out-of-range bounds are clamped: on "abcde", Sub(2, 9) gives "cde" and Sub(-3, 2) gives "ab".
// The first test also covers the empty string, and a range that is empty or reversed gives the
// empty string.
template <typename CharT> XAString<CharT> XAString<CharT>::Sub(int begin, int end) const
{
  if (begin >= m_length)
    return XAString();
  if (begin <= 0) {
    if (end >= m_length)
      return *this;
    begin = 0;
  }
  if (end <= begin)
    return XAString();
  if (end > m_length)
    end = m_length;
  return Join(CStr() + begin, end - begin, nullptr, 0);
}

// An empty pattern is never found, which keeps the loops of the callers from standing still.
template <typename CharT> int XAString<CharT>::Find(const CharT* pattern, int start) const
{
  if (!pattern || !pattern[0])
    return -1;
  if (start < 0)
    start = 0;
  if (start >= m_length)
    return -1;
  const CharT* s = CStr();
  for (int i = start; i < m_length && s[i]; ++i) {
    if (s[i] != pattern[0])
      continue;
    int k = 1;
    // Needs no length check: at the end of the text s[i + k] is the NUL, which differs from any
    // pattern character still left.
    while (pattern[k] && s[i + k] == pattern[k])
      ++k;
    if (!pattern[k])
      return i;
  }
  return -1;
}

template <typename CharT>
int XAString<CharT>::FindNoCase(const char* pattern, int start) const
  requires std::is_same_v<CharT, char>
{
  if (!pattern || !pattern[0])
    return -1;
  if (start < 0)
    start = 0;
  if (start >= m_length)
    return -1;
  const auto* s = reinterpret_cast<const unsigned char*>(CStr());
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  // Character by character: a carried letter (several bytes) is one character, so an occurrence
  // neither begins nor ends inside one ("шо" plus the lone mark of a cut letter is not found in
  // "шоу").
  auto next = [&](int at) { return at + cp1252_read_char(CStr() + at, std::size_t(m_length - at)).length; };
  for (int i = start; i < m_length && s[i]; i = next(i)) {
    if (str_upper(s[i]) != str_upper(p[0]))
      continue;
    int k = 1;
    while (p[k] && str_upper(s[i + k]) == str_upper(p[k]))
      ++k;
    if (p[k])
      continue;
    // Steps over whole characters from i until the match is covered. If end passes i + k, the
    // pattern stops inside a carried letter and the search goes on.
    int end = i;
    while (end < i + k)
      end = next(end);
    if (end == i + k)
      return i;
  }
  return -1;
}

// Counts separators plus one, so empty parts count: "a,,b" has three and "a," has two. The empty
// string has none.
template <typename CharT>
int XAString<CharT>::CountParts(const char* separator) const
  requires std::is_same_v<CharT, char>
{
  if (!separator || !separator[0] || IsEmpty())
    return 0;
  int sepLength = str_len(separator);
  int count = 1;
  for (int pos = Find(separator, 0); pos >= 0; pos = Find(separator, pos + sepLength))
    ++count;
  return count;
}

// On "a,b" with index 1, the first separator at 1 moves fieldStart to 2 and no further one is
// found, so the field runs to the end. The loop also stops when the separators run out, so a
// larger index gives the last field.
template <typename CharT>
XAString<CharT> XAString<CharT>::Token(int index, const char* separator) const
  requires std::is_same_v<CharT, char>
{
  if (index < 0 || !separator || !separator[0] || IsEmpty())
    return XAString();
  int sepLength = str_len(separator);
  int fieldStart = 0;
  int field = 0;
  int found = Find(separator, 0);
  while (found >= 0 && field < index) {
    ++field;
    fieldStart = found + sepLength;
    found = Find(separator, fieldStart);
  }
  return Sub(fieldStart, found >= 0 ? found : m_length);
}

// Both loops are bounded by the other end, so a text of blanks alone shrinks to the empty string.
template <typename CharT>
XAString<CharT> XAString<CharT>::Trim(bool leading, bool trailing) const
  requires std::is_same_v<CharT, char>
{
  const char* s = CStr();
  int begin = 0;
  int end = m_length;
  if (leading)
    while (begin < end && s[begin] == ' ')
      ++begin;
  if (trailing)
    while (end > begin && s[end - 1] == ' ')
      --end;
  return Sub(begin, end);
}

// Makes the text exactly n characters long, cutting as well as padding: "abcd" gives "ab" for 2
// and two added blanks for 6.
template <typename CharT>
XAString<CharT> XAString<CharT>::PadRight(int n) const
  requires std::is_same_v<CharT, char>
{
  if (n <= m_length)
    return Sub(0, n);
  XAString result;
  if (char* buffer = result.AllocBuffer(n)) {
    CopyChars(CStr(), m_length, buffer);
    std::memset(buffer + m_length, ' ', std::size_t(n - m_length));
  }
  return result;
}

// Both passes must find the same occurrences, as the first sizes the buffer that the second fills.
// The search resumes behind each one, in the original text, so matches do not overlap and
// replacements are not searched: "aaa" with "aa" replaced by "b" gives "ba". The upper limit
// leaves room in an int for the NUL that AllocBuffer adds.
template <typename CharT>
XAString<CharT> XAString<CharT>::Replace(const char* search, const char* replacement) const
  requires std::is_same_v<CharT, char>
{
  if (!search || !search[0])
    return *this;
  const int searchLength = str_len(search);
  const int replacementLength = str_len(replacement);

  // Count first, so that the result is allocated once at its final size.
  long long resultLength = 0;
  int position = 0;
  int occurrences = 0;
  for (int i = Find(search, 0); i >= 0; i = Find(search, position)) {
    resultLength += (i - position) + replacementLength;
    position = i + searchLength;
    ++occurrences;
  }
  if (occurrences == 0)
    return *this;
  resultLength += m_length - position;
  if (resultLength > 0x7FFFFFFE)
    return XAString();

  XAString result;
  char* out = result.AllocBuffer(int(resultLength));
  if (!out)
    return result;
  const char* s = CStr();
  position = 0;
  for (int i = Find(search, 0); i >= 0; i = Find(search, position)) {
    CopyChars(s + position, i - position, out);
    out += i - position;
    CopyChars(replacement, replacementLength, out);
    out += replacementLength;
    position = i + searchLength;
  }
  CopyChars(s + position, m_length - position, out);
  return result;
}

// Counting and writing use the same code, so the buffer always fits. "a", CR, LF, "b$$c1c" becomes
// "a bc".
template <typename CharT>
XAString<CharT> XAString<CharT>::ToPlainLine() const
  requires std::is_same_v<CharT, char>
{
  const char* s = CStr();
  const int n = m_length;

  // One pass writes the plain form; with out == null it only counts.
  auto run = [&](char* out) {
    int written = 0;
    bool inBreak = false;
    auto put = [&](char c) {
      if (out)
        out[written] = c;
      ++written;
    };
    for (int i = 0; i < n;) {
      char c = s[i];
      if (c == '\r' || c == '\n') {
        if (!inBreak)
          put(' ');
        inBreak = true;
        ++i;
      } else if (c == '$' && i + 1 < n && s[i + 1] == '$') {
        if (i + 2 >= n) {
          i += 2; // "$$" at the very end
        } else if (s[i + 2] == 'c') {
          // A colour escape cut off at the end of the text has only three characters to skip.
          // inBreak stays as it is, so line breaks on both sides of an escape still give one
          // blank.
          i += (i + 3 < n) ? 4 : 3;
        } else {
          // The character is taken as it stands, even a '$' or a line break.
          put(s[i + 2]);
          inBreak = false;
          i += 3;
        }
      } else {
        put(c);
        inBreak = false;
        ++i;
      }
    }
    return written;
  };

  bool changes = false;
  for (int i = 0; i < n && !changes; ++i)
    changes = s[i] == '\r' || s[i] == '\n' || (s[i] == '$' && i + 1 < n && s[i + 1] == '$');
  if (!changes)
    return *this;

  XAString result;
  int length = run(nullptr);
  if (char* buffer = result.AllocBuffer(length))
    run(buffer);
  return result;
}

// Null counts as the empty text, so it differs from every string that has characters.
template <typename CharT>
bool XAString<CharT>::NotEqualChars(const char* chars) const
  requires std::is_same_v<CharT, char>
{
  return !str_equal(CStr(), chars);
}

// The header declares these two instantiations extern, so the code of the members comes from here;
// they have to stand below the definitions. Members that require char are left out of the 16-bit
// one.
template class XAString<char>;
template class XAString<char16_t>;

bool operator==(const XAString<char>& a, const XAString<char>& b) { return str_equal(a.CStr(), b.CStr()); }
bool operator==(const XAString<char>& a, const char* b) { return str_equal(a.CStr(), b); }
bool operator==(const XAString<char16_t>& a, const XAString<char16_t>& b)
{
  const char16_t* x = a.CStr();
  const char16_t* y = b.CStr();
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  // The loop ends at the first difference or at the end of a, so both must stand on the NUL to be
  // equal; "ab" and "abc" differ at index 2.
  return *x == *y;
}
