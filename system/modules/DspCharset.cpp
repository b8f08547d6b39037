/*
 * Converts text between the DSP character set, Windows bytes and 16-bit characters with tables
 * built at compile time. The table from DSP to Windows comes first, and the others are derived
 * from it, so that both directions agree. A 0 in a table means that there is no counterpart; the
 * converters then write a space or the caller's default. The conversions between the two byte sets
 * copy raw stretches, which begin at an opening marker pair, without converting them. Wide text
 * that has no full DSP form can be packed into such a stretch, and the XAString members choose
 * between these ways and provide the buffers.
 */
#include "system/modules/DspCharset.h"

#include <cstring>

#include "platform/base/CodePage1252.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAString.h"

namespace {

// Code page 850, codes 128 to 255, as 16-bit characters.
constexpr char16_t kCodePage850High[128] = {
  0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
  0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
  0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
  0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
  0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
  0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// DSP codes that stay without a Windows character although Windows-1252 has one.
constexpr unsigned char kDspUnmapped[] = { 158, 159, 166, 167, 170, 207, 208, 209, 231, 232, 240, 241, 243, 246, 247, 249, 255 };

// One exception to code page 850: the DSP code and the Windows byte it stands for.
struct DspOverride {
  unsigned char dsp;
  unsigned char windows;
};
// DSP codes that carry other Windows characters than code page 850 has there (quotation
// marks, the euro sign and a few bytes the DSPs use for their own purposes).
constexpr DspOverride kDspOverrides[] = {
  { 176, 0x91 }, { 177, 0x92 }, { 242, 0x84 }, { 250, 0x85 }, { 251, 0x81 }, { 252, 0x82 }, { 253, 0x83 }, { 254, 0x80 },
};

// The order of the three steps matters: code page 850 fills the table, the unmapped codes are
// cleared, and the overrides are written last. Code 250 would be 0xB7 by the code page, but its
// override makes it 0x85.
constexpr std::array<unsigned char, 256> BuildDspCodeTable()
{
  std::array<unsigned char, 256> t {};
  for (int c = 0; c < 128; ++c)
    t[c] = static_cast<unsigned char>(c);
  for (int c = 128; c < 256; ++c) {
    char16_t u = kCodePage850High[c - 128];
    // Code page 1252 equals Unicode from 0xA0 on; the rest of code page 850 (box drawing,
    // dotless i, double low line) has no Windows byte, and its florin is left out below.
    t[c] = (u >= 0xA0 && u <= 0xFF) ? static_cast<unsigned char>(u) : 0;
  }
  for (unsigned char c : kDspUnmapped)
    t[c] = 0;
  for (const DspOverride& o : kDspOverrides)
    t[o.dsp] = o.windows;
  return t;
}

// Tables that follow from the DSP code table. windowsToDsp is its inverse, and dspToUnicode is
// that table followed by windowsToUnicode.
struct DerivedTables {
  std::array<unsigned char, 256> windowsToDsp {};
  std::array<char16_t, 256> windowsToUnicode {};
  std::array<char16_t, 256> dspToUnicode {};
};

constexpr char16_t kEuro = 0x20AC;
constexpr char16_t kLeftSingleQuote = 0x2018;
constexpr char16_t kRightSingleQuote = 0x2019;
// These three repeat the codes that kDspOverrides gives to 0x80, 0x91 and 0x92. Change both
// together, or dsp_char_from_unicode and the table will disagree.
constexpr unsigned char kDspEuro = 254;
constexpr unsigned char kDspLeftSingleQuote = 176;
constexpr unsigned char kDspRightSingleQuote = 177;

constexpr DerivedTables BuildDerivedTables(const std::array<unsigned char, 256>& code)
{
  DerivedTables d;
  // Codes without a Windows byte are skipped, or they would be entered as the DSP code of byte 0.
  // Code 132 stands for 0xE4, so windowsToDsp[0xE4] becomes 132.
  for (int c = 0; c < 256; ++c)
    if (code[c] != 0)
      d.windowsToDsp[code[c]] = static_cast<unsigned char>(c);
  // Apart from the three exceptions below, a byte becomes the unit of the same number, also
  // between 0x80 and 0x9F: 0x84 becomes 0x0084, which dsp_char_from_unicode takes back to DSP code
  // 242.
  for (int b = 0; b < 256; ++b)
    d.windowsToUnicode[b] = char16_t(b);
  d.windowsToUnicode[0x80] = kEuro;
  d.windowsToUnicode[0x91] = kLeftSingleQuote;
  d.windowsToUnicode[0x92] = kRightSingleQuote;
  for (int c = 0; c < 256; ++c)
    d.dspToUnicode[c] = d.windowsToUnicode[code[c]];
  return d;
}

} // namespace

// Both tables are constant data, complete before any code runs.
constexpr std::array<unsigned char, 256> kDspCodeTable = BuildDspCodeTable();
const std::array<unsigned char, 256> dsp_code_table = kDspCodeTable;

namespace {
constexpr DerivedTables kTables = BuildDerivedTables(kDspCodeTable);

// Writes exactly one byte for each byte read, so out may be text itself and needs room for the
// same length and the terminator. A raw stretch that is not closed runs to the end of the text.
template <typename Table> void ConvertWithRawStretches(const char* text, char* out, const Table& table)
{
  if (!out)
    return;
  if (!text) {
    out[0] = 0;
    return;
  }
  auto in = reinterpret_cast<const unsigned char*>(text);
  auto o = reinterpret_cast<unsigned char*>(out);
  bool raw = false;
  while (*in) {
    // Reading in[1] stays within the text: in[0] is not the terminator, so in[1] is the terminator
    // at the furthest.
    if (in[0] == kRawMarker && (in[1] == kRawOpen || in[1] == kRawClose)) {
      // The marker pair itself is copied too, so the result still shows a later conversion where
      // the raw stretches lie.
      raw = in[1] == kRawOpen;
      unsigned char second = in[1];
      o[0] = kRawMarker;
      o[1] = second;
      in += 2;
      o += 2;
    } else if (raw) {
      // The first byte is copied unasked, so a marker byte that begins no pair cannot stall the
      // loop. Copying stops at a byte not above kRawMarker, which may be the terminator or a new
      // marker, and the outer loop decides which.
      do
        *o++ = *in++;
      while (*in > kRawMarker);
    } else {
      unsigned char t = table[*in++];
      *o++ = t ? t : ' ';
    }
  }
  *o = 0;
}

// True when the conversion would change some byte (before the first NUL).
template <typename Table> bool ConversionChanges(const char* text, const Table& table)
{
  auto in = reinterpret_cast<const unsigned char*>(text);
  bool raw = false;
  while (*in) {
    if (in[0] == kRawMarker && (in[1] == kRawOpen || in[1] == kRawClose)) {
      raw = in[1] == kRawOpen;
      in += 2;
    } else if (raw) {
      ++in;
    } else {
      // A byte without a counterpart counts as a change: its entry is 0, *in is not, and the
      // conversion would write a space.
      if (table[*in] != *in)
        return true;
      ++in;
    }
  }
  return false;
}

// Text that would come out the same, plain ASCII for one, is returned as it is without a new
// buffer. Where the buffer cannot be had, the result is empty.
template <typename Table> XAString<char> ConvertString(const XAString<char>& s, const Table& table)
{
  if (!ConversionChanges(s.CStr(), table))
    return s;
  XAString<char> result;
  char* buffer = result.AllocBuffer(s.Length());
  if (!buffer)
    return result;
  // Bytes after an embedded NUL are not converted but must not be left undefined.
  std::memcpy(buffer, s.CStr(), std::size_t(s.Length()));
  // In place, which works because the length does not change. The copy above brings no terminator,
  // so this relies on AllocBuffer having ended the buffer.
  ConvertWithRawStretches(buffer, buffer, table);
  return result;
}

} // namespace

void dsp_charset_init() {}

// Gives 0 for a unit without a DSP code. Units below 256 are looked up as the Windows byte of the
// same number: 0x00E4 gives 132, while the euro sign 0x20AC is matched by name and gives 254.
int dsp_char_from_unicode(char16_t unit)
{
  if (unit < 256)
    return kTables.windowsToDsp[unit];
  switch (unit) {
  case kLeftSingleQuote:
    return kDspLeftSingleQuote;
  case kRightSingleQuote:
    return kDspRightSingleQuote;
  case kEuro:
    return kDspEuro;
  default:
    return 0;
  }
}

void ansi_to_dsp_str(const char* text, char* out) { ConvertWithRawStretches(text, out, kTables.windowsToDsp); }

void dsp_to_ansi_str(const char* text, char* out) { ConvertWithRawStretches(text, out, kDspCodeTable); }

void ansi_to_unicode_str(const char* text, char16_t* out, char16_t defaultUnit)
{
  if (!out)
    return;
  int n = 0;
  if (text)
    for (; text[n]; ++n) {
      // Raw stretches are not recognised here; markers and their contents go through the table
      // like other bytes.
      char16_t u = kTables.windowsToUnicode[static_cast<unsigned char>(text[n])];
      out[n] = u ? u : defaultUnit;
    }
  out[n] = 0;
}

void unicode_to_dsp_str(const char16_t* text, char* out, char defaultByte)
{
  if (!out)
    return;
  int n = 0;
  if (text)
    for (; text[n]; ++n) {
      int code = dsp_char_from_unicode(text[n]);
      // A character made of two surrogate units has no DSP code and gives defaultByte twice. With
      // a defaultByte of 0 the text ends, for its reader, at the first such unit.
      out[n] = code ? char(code) : defaultByte;
    }
  out[n] = 0;
}

void unicode_to_ansi_via_dsp_str(const char16_t* text, char* out, char defaultByte)
{
  if (!out)
    return;
  int n = 0;
  if (text)
    for (; text[n]; ++n) {
      // The way through the DSP code drops what the DSP set lacks: 0x00E4 goes to 132 and back to
      // 0xE4, but 0x00D0 has code 0, whose entry is 0 too, and ends as defaultByte.
      unsigned char windows = kDspCodeTable[dsp_char_from_unicode(text[n])];
      // The five bytes Windows-1252 leaves unassigned have no DSP code; they hold the carried
      // letters of names (platform/base/CodePage1252.h), which come back from 16-bit text made
      // by ansi_to_unicode_str as they went in. (Value texts convert without either table:
      // values/messages/ValueText.h.)
      if (text[n] < 0x100 && cp1252_is_carrier_byte(static_cast<unsigned char>(text[n])))
        windows = static_cast<unsigned char>(text[n]);
      out[n] = windows ? char(windows) : defaultByte;
    }
  out[n] = 0;
}

bool wide_needs_escape(const char16_t* text)
{
  if (!text)
    return false;
  for (; *text; ++text)
    if (dsp_char_from_unicode(*text) == 0)
      return true;
  return false;
}

// Counts the opening marker pair and 1 or 3 bytes a unit, without the terminator: an "a" and a
// euro sign take 2 + 1 + 3 = 6. Summed in 64 bits so that the limit below is applied to the true
// sum.
int wide_escape_size(const char16_t* text)
{
  if (!text || !*text)
    return 0;
  long long size = 2;
  for (; *text; ++text)
    size += *text < 128 ? 1 : 3;
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : int(size);
}

// Returns the bytes written without the terminator, or -1 for a null out or a negative size. out
// must have room for size + 1 bytes, as the terminator comes after up to size bytes.
int wide_escape_encode(const char16_t* text, char* out, int size)
{
  if (!out || size < 0)
    return -1;
  // The marker pair alone takes 2 bytes, so such a size has no room for a character and gives
  // empty text.
  if (!text || !*text || size <= 2) {
    out[0] = 0;
    return 0;
  }
  out[0] = char(kRawMarker);
  out[1] = char(kRawOpen);
  int n = 2;
  for (; *text; ++text) {
    char16_t c = *text;
    if (c < 128) {
      if (n >= size)
        break;
      out[n++] = char(c);
    } else {
      // Stops before a unit that does not fit whole, so no part of one is left at the end.
      if (size - n < 3)
        break;
      // The 16 bits are split into 2, 7 and 7, each with the top bit set, so that no byte is 0 or
      // looks like ASCII. The euro sign 0x20AC gives 0x80, 0xC1, 0xAC.
      out[n++] = char((c >> 14) | 0x80);
      out[n++] = char(((c >> 7) & 0x7F) | 0x80);
      out[n++] = char((c & 0x7F) | 0x80);
    }
  }
  // No closing pair is written, so the raw stretch lasts to the end of the string, and so would
  // anything appended to it.
  out[n] = 0;
  return n;
}

template <typename CharT>
XAString<CharT> XAString<CharT>::ConstructFromWide(const char16_t* text, int mode, char defaultChar)
  requires std::is_same_v<CharT, char>
{
  XAString result;
  const int units = wide_len(text);
  if (units <= 0)
    return result;
  if (mode == int(WideConversion::Default))
    mode = int(WideConversion::AnsiViaDsp);
  else if (mode == int(WideConversion::EscapedDefault))
    mode = int(WideConversion::EscapedAnsiViaDsp);

  if ((mode == int(WideConversion::EscapedDsp) || mode == int(WideConversion::EscapedAnsiViaDsp)) && wide_needs_escape(text)) {
    // The whole text is escaped once a single unit has no DSP code. Text without such a unit does
    // not get here and is converted by the switch like the unescaped modes.
    int size = wide_escape_size(text);
    if (char* buffer = result.AllocBuffer(size))
      wide_escape_encode(text, buffer, size);
    return result;
  }
  switch (WideConversion(mode)) {
  case WideConversion::Dsp:
  case WideConversion::EscapedDsp:
    if (char* buffer = result.AllocBuffer(units))
      unicode_to_dsp_str(text, buffer, defaultChar);
    return result;
  case WideConversion::AnsiViaDsp:
  case WideConversion::EscapedAnsiViaDsp:
    if (char* buffer = result.AllocBuffer(units))
      unicode_to_ansi_via_dsp_str(text, buffer, defaultChar);
    return result;
  case WideConversion::ActiveCodePage: {
    // Ask for the size first (terminator included), then convert; a different second answer
    // gives the empty string.
    int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 1 is the terminator alone and 0 a failure; both give the empty string.
    if (needed <= 1)
      return result;
    char* buffer = result.AllocBuffer(needed - 1);
    if (!buffer)
      return result;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, needed, nullptr, nullptr) != needed)
      result.Clear();
    return result;
  }
  default:
    return result;
  }
}

template <typename CharT>
XAString<CharT> XAString<CharT>::ConstructFromWideAnsi(const char16_t* text, char defaultChar)
  requires std::is_same_v<CharT, char>
{
  XAString result;
  if (char* buffer = result.AllocBuffer(wide_len(text)))
    unicode_to_ansi_via_dsp_str(text, buffer, defaultChar);
  return result;
}

template <typename CharT>
XAString<CharT> XAString<CharT>::ConstructFromAnsi(const char* text, char16_t defaultUnit)
  requires std::is_same_v<CharT, char16_t>
{
  XAString result;
  if (char16_t* buffer = result.AllocBuffer(str_len(text)))
    ansi_to_unicode_str(text, buffer, defaultUnit);
  return result;
}

// Bytes without a DSP code become spaces, so FromDspCharset does not bring them back.
template <typename CharT>
XAString<CharT> XAString<CharT>::ToDspCharset() const
  requires std::is_same_v<CharT, char>
{
  return ConvertString(*this, kTables.windowsToDsp);
}

template <typename CharT>
XAString<CharT> XAString<CharT>::FromDspCharset() const
  requires std::is_same_v<CharT, char>
{
  return ConvertString(*this, kDspCodeTable);
}

// The converted string is complete before out is assigned, so out may be this string itself.
template <typename CharT>
void XAString<CharT>::ToDspCharsetCopy(XAString& out) const
  requires std::is_same_v<CharT, char>
{
  out = ToDspCharset();
}

template <typename CharT>
void XAString<CharT>::FromDspCharsetCopy(XAString& out) const
  requires std::is_same_v<CharT, char>
{
  out = FromDspCharset();
}

// The member templates above are defined in a source file, so other sources can link only to what
// is instantiated here. A member added above needs its line here as well.
template XAString<char> XAString<char>::ConstructFromWide(const char16_t*, int, char);
template XAString<char> XAString<char>::ConstructFromWideAnsi(const char16_t*, char);
template XAString<char16_t> XAString<char16_t>::ConstructFromAnsi(const char*, char16_t);
template XAString<char> XAString<char>::ToDspCharset() const;
template XAString<char> XAString<char>::FromDspCharset() const;
template void XAString<char>::ToDspCharsetCopy(XAString<char>&) const;
template void XAString<char>::FromDspCharsetCopy(XAString<char>&) const;
