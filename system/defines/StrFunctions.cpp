#include "system/defines/StrFunctions.h"

#include <array>

namespace {

// Letter pairs (small, capital) of code page 850; ð/Ð and þ/Þ are left out.
constexpr unsigned char kCp850Pairs[][2] = {
  { 132, 142 }, { 148, 153 }, { 129, 154 }, { 130, 144 }, { 131, 182 }, { 133, 183 }, { 134, 143 },
  { 135, 128 }, { 136, 210 }, { 137, 211 }, { 138, 212 }, { 139, 216 }, { 140, 215 }, { 141, 222 },
  { 145, 146 }, { 147, 226 }, { 149, 227 }, { 150, 234 }, { 151, 235 }, { 155, 157 }, { 160, 181 },
  { 161, 214 }, { 162, 224 }, { 163, 233 }, { 164, 165 }, { 198, 199 }, { 228, 229 }, { 236, 237 },
};

constexpr std::array<unsigned char, 256> MakeTable(bool upper)
{
  std::array<unsigned char, 256> t {};
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) {
    if (upper)
      t[c] = static_cast<unsigned char>(c - 'a' + 'A');
    else
      t[c - 'a' + 'A'] = static_cast<unsigned char>(c);
  }
  for (const auto& pair : kCp850Pairs) {
    if (upper)
      t[pair[0]] = pair[1];
    else
      t[pair[1]] = pair[0];
  }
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
