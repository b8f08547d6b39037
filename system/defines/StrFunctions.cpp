#include "system/defines/StrFunctions.h"

#include <array>

namespace {

// The letters of Windows-1252, in which the program holds its texts, that have a capital of
// their own besides 'a'-'z' (small, capital): the run from 0xE0 (à) to 0xFE (þ) except the
// division sign, and four more. The five bytes the code page leaves unassigned hold carried
// letters (platform/base/CodePage1252.h); no pair touches them, so a carried letter folds to
// itself and never to a letter of the code page.
constexpr unsigned char kLatinRunStart = 0xE0;
constexpr unsigned char kLatinRunEnd = 0xFE;
constexpr unsigned char kDivisionSign = 0xF7;
constexpr unsigned char kRunToCapital = 0x20;
constexpr unsigned char kMorePairs[][2] = {
  { 0x9A, 0x8A }, // š Š
  { 0x9C, 0x8C }, // œ Œ
  { 0x9E, 0x8E }, // ž Ž
  { 0xFF, 0x9F }, // ÿ Ÿ
};

constexpr std::array<unsigned char, 256> MakeTable(bool upper)
{
  std::array<unsigned char, 256> t {};
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<unsigned char>(i);
  auto pair = [&](int small, int capital) {
    if (upper)
      t[small] = static_cast<unsigned char>(capital);
    else
      t[capital] = static_cast<unsigned char>(small);
  };
  for (int c = 'a'; c <= 'z'; ++c)
    pair(c, c - 'a' + 'A');
  for (int c = kLatinRunStart; c <= kLatinRunEnd; ++c)
    if (c != kDivisionSign)
      pair(c, c - kRunToCapital);
  for (const auto& p : kMorePairs)
    pair(p[0], p[1]);
  return t;
}

const unsigned char* Bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s ? s : ""); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

// Constant-initialised: valid before any static constructor runs.
const std::array<unsigned char, 256> str_upper_table = MakeTable(true);
const std::array<unsigned char, 256> str_lower_table = MakeTable(false);

void case_tables_init() {}

int str_len(const char* s)
{
  int n = 0;
  if (s)
    while (s[n])
      ++n;
  return n;
}

int wide_len(const char16_t* s)
{
  int n = 0;
  if (s)
    while (s[n])
      ++n;
  return n;
}

void str_copy_max(const char* source, int n, char* destination)
{
  if (!destination)
    return;
  const char* s = source ? source : "";
  int i = 0;
  for (; i < n && s[i]; ++i)
    destination[i] = s[i];
  destination[i] = 0;
}

bool str_equal(const char* a, const char* b)
{
  const unsigned char* x = Bytes(a);
  const unsigned char* y = Bytes(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return *x == *y;
}

bool str_equal_nocase(const char* a, const char* b)
{
  const unsigned char* x = Bytes(a);
  const unsigned char* y = Bytes(b);
  while (*x && str_upper_table[*x] == str_upper_table[*y]) {
    ++x;
    ++y;
  }
  return str_upper_table[*x] == str_upper_table[*y];
}

bool compare_cstr(const char* a, const char* b) { return str_equal(a, b); }

int str_compare_nocase(const char* a, const char* b)
{
  if (!a)
    return b ? -1 : 0;
  if (!b)
    return 1;
  const unsigned char* x = Bytes(a);
  const unsigned char* y = Bytes(b);
  for (;; ++x, ++y) {
    unsigned char cx = str_upper_table[*x];
    unsigned char cy = str_upper_table[*y];
    if (cx != cy)
      return cx < cy ? -1 : 1;
    if (!cx)
      return 0;
  }
}

bool str_is_u_prefix(const char* s)
{
  return s && s[0] == '#' && (s[1] == 'u' || s[1] == 'U') && s[2] == '_';
}

int str_compare_natural(const char* a, const char* b)
{
  if (!a)
    return b ? -1 : 0;
  if (!b)
    return 1;
  if (str_is_u_prefix(a) && str_is_u_prefix(b))
    return str_compare_nocase(a, b);

  const unsigned char* pa = Bytes(a);
  const unsigned char* pb = Bytes(b);
  for (;;) {
    unsigned char x = str_upper_table[*pa++];
    unsigned char y = str_upper_table[*pb++];
    if (IsDigit(x) && IsDigit(y)) {
      std::uint32_t va = 0;
      std::uint32_t vb = 0;
      int na = 0;
      int nb = 0;
      while (IsDigit(x)) {
        va = va * 10u + std::uint32_t(x - '0');
        ++na;
        x = str_upper_table[*pa++];
      }
      while (IsDigit(y)) {
        vb = vb * 10u + std::uint32_t(y - '0');
        ++nb;
        y = str_upper_table[*pb++];
      }
      if (va != vb)
        return va < vb ? -1 : 1;
      if (na != nb)
        return na < nb ? -1 : 1;
    }
    if (x != y)
      return x < y ? -1 : 1;
    if ((x == '\\' || x == '/') && str_is_u_prefix(reinterpret_cast<const char*>(pa))
        && str_is_u_prefix(reinterpret_cast<const char*>(pb)))
      return str_compare_nocase(reinterpret_cast<const char*>(pa), reinterpret_cast<const char*>(pb));
    if (!x)
      return 0;
  }
}

bool str_less_natural(const char* a, const char* b) { return str_compare_natural(a, b) < 0; }
