/*
 * Turns integers, floating-point values, times and calendar days into text, and dates into day
 * numbers and packed fields. The fmt functions write into the caller's buffer, which must have
 * room for the text and its terminator. General notation picks fixed or exponent form by
 * magnitude; both forms add half a unit of the last decimal first and then simply cut digits off.
 * Fixed notation writes the integer part and appends the fraction at its terminator. Dates go
 * through a Julian day number in both directions.
 */
#include "system/modules/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/TimeZone.h"

namespace {

constexpr int kMaxWidth = 255;

constexpr float kFloatPow10[kFloatMaxDecimals + 1] = { 1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f, 1e11f };
constexpr double kDoublePow10[kDoubleMaxDecimals + 1] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
  1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19 };

// Packed date fields.
constexpr int kPackedYearBase = 1990;
constexpr int kPackedYearShift = 9;
constexpr int kPackedMonthShift = 5;

// Calendar constants of the day-number arithmetic.
constexpr int kJulianEpochYear = -4714; // day 1 is 25 November -4714
constexpr int kJulianEpochMonth = 11;
constexpr int kJulianEpochDay = 25;

// Time texts.
constexpr std::uint32_t kHundredthsPerHour = 360000;
constexpr std::int32_t kFramesPerSecond = 25;
constexpr std::int32_t kFramesPerMinute = 1500;
constexpr std::int32_t kFramesPerHour = 90000;

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Writes "INF", "-INF" or "NAN" for a value that is not finite; false for a finite value.
template <typename T> bool WriteNonFinite(char* buffer, T x)
{
  if (std::isfinite(x))
    return false;
  // NaN is tested first, since x < 0 is false for it and it would otherwise read INF.
  std::strcpy(buffer, std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF"));
  return true;
}

// The integer magnitude (a whole, non-negative value) right-aligned in exactly width
// characters with the rules of fmt_int_right; works for integer parts beyond 64 bits.
void WriteIntPart(char* buffer, double magnitude, bool negative, int width)
{
  if (width <= 0) {
    buffer[0] = 0;
    return;
  }
  buffer[width] = 0;
  int pos = width - 1;
  // Below this limit the value fits 64 bits and integer division yields exact digits; larger
  // values are taken apart with fmod.
  if (magnitude < 9.0e18) {
    auto v = static_cast<std::uint64_t>(magnitude);
    // The body runs at least once, so 0 still gives a digit. When the width runs out, the high
    // digits and the sign are dropped: -1234 in width 3 reads 234.
    do {
      buffer[pos--] = char('0' + v % 10);
      v /= 10;
    } while (v != 0 && pos >= 0);
    magnitude = double(v);
  } else {
    do {
      double digit = std::fmod(magnitude, 10.0);
      buffer[pos--] = char('0' + Clamp(int(digit), 0, 9));
      magnitude = std::floor(magnitude / 10.0);
    } while (magnitude >= 1.0 && pos >= 0);
    if (magnitude < 1.0)
      magnitude = 0;
  }
  if (magnitude == 0 && negative && pos >= 0)
    buffer[pos--] = '-';
  while (pos >= 0)
    buffer[pos--] = ' ';
}

// count digits of value with leading zeros (value < 10^count).
char* PutDigits(char* out, std::uint64_t value, int count)
{
  // Filled from the right so that the count is kept: 7 with count 3 gives 007. No terminator is
  // written.
  for (int i = count - 1; i >= 0; --i) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
  return out + count;
}

// Puts a '-' directly before the single digit of a zero integer part ending at position last.
void PutMinusBeforeDigit(char* buffer, int last)
{
  if (last >= 1 && buffer[last - 1] == ' ') {
    buffer[last - 1] = '-';
    return;
  }
  // With no blank to overwrite, the text moves right and becomes one character longer than the
  // width asked for.
  std::memmove(buffer + 1, buffer, std::strlen(buffer) + 1);
  buffer[0] = '-';
}

template <typename T> int IntDigits(T x)
{
  double t = std::trunc(std::fabs(double(x)));
  int count = 1;
  double limit = 10.0;
  while (t >= limit && count < 400) {
    ++count;
    limit *= 10.0;
  }
  return count;
}

template <typename T> void IntDigitsForLength(T x, int length, int* count, int* decimals)
{
  int c = std::isfinite(x) ? IntDigits(x) : 1;
  // What remains for decimals after the integer digits, the point and a minus sign: -12.5 in
  // length 8 leaves 8 - 1 - 2 - 1 = 4. A negative result is reported as 0.
  int d = length - 1 - c - (x < 0 ? 1 : 0);
  if (count)
    *count = c;
  if (decimals)
    *decimals = std::max(d, 0);
}

// Fits width and decimals into length characters (fixed notation with a length above 0).
template <typename T, typename RoundFn> void FitLength(T x, int length, int* width, int* decimals, RoundFn round)
{
  int count = 0;
  int d = 0;
  IntDigitsForLength(x, length, &count, &d);
  *decimals = std::min(*decimals, d);
  *width = count;
  // Rounding can carry into a new integer digit, so the fit is checked again on the rounded value.
  // For 99.96 with 1 decimal in length 4, the first fit gives width 2 and 1 decimal; 99.96 + 0.05
  // passes 100, so the width becomes 3 and the decimals 0.
  int count2 = 0;
  int d2 = 0;
  IntDigitsForLength(round(x, *decimals), length, &count2, &d2);
  if (count2 > count) {
    *width = count2;
    *decimals = std::min(*decimals, d2);
  }
}

// The part of fixed notation the float and double forms share: clamps width, decimals and length,
// fits them into the length, writes the sign and integer part of x rounded to the decimals and
// answers the fraction's magnitude for the decimals. False when x is not finite: its text is
// then written whole.
template <typename T, typename RoundFn>
bool WriteFixedIntPart(char* buffer, T x, int* width, int* decimals, int length, int maxDecimals, RoundFn round, T* fraction)
{
  if (WriteNonFinite(buffer, x))
    return false;
  *width = Clamp(*width, 0, kMaxWidth);
  *decimals = Clamp(*decimals, 0, maxDecimals);
  length = Clamp(length, 0, kMaxWidth);
  if (length > 0)
    FitLength(x, length, width, decimals, round);

  T r = round(x, *decimals);
  T n = std::trunc(r);
  if (!std::isfinite(r)) { // rounding pushed the largest number over the edge
    r = x;
    n = std::trunc(x);
  }
  // One character more than the width is written, which leaves a place for the sign.
  WriteIntPart(buffer, std::fabs(double(n)), n < 0, *width + 1);
  T f = r - n;
  // A truncated zero does not compare below 0, so WriteIntPart left the sign out: -0.5 with width
  // 1 first gives a blank and 0, then -0.
  if (f < 0) {
    f = -f;
    if (n == 0)
      PutMinusBeforeDigit(buffer, *width);
  }
  *fraction = f;
  return true;
}

// Trailing part of the general notation: ".0" after a whole number, otherwise no trailing
// zeros but at least one decimal.
void TidyGeneral(char* text, int decimals)
{
  int n = int(std::strlen(text));
  // Text without decimals has no point to stop the stripping below, which would turn 100 into 1.
  if (decimals == 0) {
    std::strcpy(text + n, ".0");
    return;
  }
  while (n > 0 && text[n - 1] == '0')
    text[--n] = 0;
  // Stripping has reached the point, so one zero is put back: 3.000 becomes 3.0, while 2.500
  // stopped earlier at 2.5.
  if (n > 0 && text[n - 1] == '.') {
    text[n++] = '0';
    text[n] = 0;
  }
}

void DropLeadingBlanks(char* text)
{
  char* p = text;
  while (*p == ' ')
    ++p;
  if (p != text)
    std::memmove(text, p, std::strlen(p) + 1);
}

// Hours of a time text: two characters (a blank for a leading zero) below 100, else all digits.
char* PutHours(char* out, std::uint32_t hours)
{
  if (hours < 100)
    return put_2digits_blank(out, int(hours));
  char digits[16];
  int n = 0;
  // Digits come out lowest first, so they are collected here and copied out backwards.
  while (hours != 0) {
    digits[n++] = char('0' + hours % 10);
    hours /= 10;
  }
  while (n > 0)
    *out++ = digits[--n];
  return out;
}

// 10^e for the exponent notation, split so that the denormal range does not underflow.
double ScaleToMantissa(double x, int e)
{
  // For e = -320 this divides x * 1e300 by 1e-20, because 10^-320 itself would keep only a few
  // significant bits.
  if (e < -300)
    return (x * 1e300) / std::pow(10.0, double(e + 300));
  return x / std::pow(10.0, double(e));
}

} // namespace

void fmt_int_right(char* buffer, std::int32_t value, int width)
{
  // Widened before the negation, as the magnitude of the smallest 32-bit value does not fit 32
  // bits.
  std::int64_t v = value;
  WriteIntPart(buffer, double(v < 0 ? -v : v), v < 0, width);
}

void fmt_hex(char* buffer, std::int32_t value, int count)
{
  static const char kHexDigits[] = "0123456789ABCDEF";
  if (count <= 0) {
    buffer[0] = 0;
    return;
  }
  buffer[count] = 0;
  // Takes the low four bits for each digit, from the right: 0x12345 with count 4 gives 2345, and
  // -1 gives FFFF.
  for (int pos = count - 1; pos >= 0; --pos) {
    buffer[pos] = kHexDigits[value & 0xF];
    value >>= 4; // arithmetic shift: the sign spreads into the high digits
  }
}

// Only moves the value half a unit away from zero; the caller must cut the digits. 1.27 with 1
// decimal becomes 1.32, which is then written as 1.3.
float round_float(float x, int decimals)
{
  float half = 0.5f / kFloatPow10[Clamp(decimals, 0, kFloatMaxDecimals)];
  return x >= 0 ? x + half : x - half;
}

double round_double(double x, int decimals)
{
  double half = 0.5 / kDoublePow10[Clamp(decimals, 0, kDoubleMaxDecimals)];
  return x >= 0 ? x + half : x - half;
}

void float_int_digits(float x, int length, int* count, int* decimals) { IntDigitsForLength(x, length, count, decimals); }

void double_int_digits(double x, int length, int* count, int* decimals) { IntDigitsForLength(x, length, count, decimals); }

void fmt_float_fixed(char* buffer, float x, int width, int decimals, int length)
{
  float f = 0;
  if (!WriteFixedIntPart(buffer, x, &width, &decimals, length, kFloatMaxDecimals, round_float, &f))
    return;
  if (decimals >= 1) {
    char* out = buffer + std::strlen(buffer);
    *out++ = '.';
    float scaled = f * kFloatPow10[decimals];
    auto digits = static_cast<std::uint64_t>(std::max(scaled, 0.0f));
    // The scaled fraction may round up to a full 10^decimals, which has one digit more than
    // PutDigits writes, so it is capped.
    auto limit = static_cast<std::uint64_t>(kFloatPow10[decimals]) - 1;
    out = PutDigits(out, std::min(digits, limit), decimals);
    *out = 0;
  }
}

void fmt_double_fixed(char* buffer, double x, int width, int decimals, int length)
{
  double f = 0;
  if (!WriteFixedIntPart(buffer, x, &width, &decimals, length, kDoubleMaxDecimals, round_double, &f))
    return;
  if (decimals >= 1) {
    char* out = buffer + std::strlen(buffer);
    *out++ = '.';
    // Digits in chunks of at most 9, so that each chunk is exact in a double.
    for (int left = decimals; left > 0;) {
      // Each pass scales what the previous one left over: 12 decimals are written as a chunk of 9
      // and a chunk of 3.
      int k = std::min(9, left);
      double scaled = f * kDoublePow10[k];
      auto digits = static_cast<std::uint64_t>(std::max(scaled, 0.0));
      auto limit = static_cast<std::uint64_t>(kDoublePow10[k]) - 1;
      digits = std::min(digits, limit);
      out = PutDigits(out, digits, k);
      f = scaled - double(digits);
      left -= k;
    }
    *out = 0;
  }
}

void fmt_float_exp(char* buffer, float x, int decimals)
{
  if (WriteNonFinite(buffer, x))
    return;
  constexpr int kDecimals = 5;
  char* out = buffer;
  *out++ = x < 0 ? '-' : ' ';
  x = std::fabs(x);
  int e = x == 0 ? 0 : int(std::floor(std::log10(double(x))));
  float m = float(ScaleToMantissa(double(x), e)) + 0.000005f;
  // Brings the mantissa back into 1 to 10, as the added half unit can carry and log10 can land
  // beside a power of ten. 9.999999 becomes 10.000004 here, then 1.0000004 with exponent 1.
  if (m >= 10) {
    m /= 10;
    ++e;
  } else if (x != 0 && m < 1) {
    m *= 10;
    --e;
  }
  int digit = Clamp(int(m), 0, 9);
  *out++ = char('0' + digit);
  *out++ = '.';
  // A request outside 1 to 5 means all five decimals. Fewer are cut from the five digits without
  // rounding again: 1.28 with 1 decimal gives 1.2E+00.
  if (decimals <= 0 || decimals > kDecimals)
    decimals = kDecimals;
  auto fraction = static_cast<std::uint64_t>(std::max((m - float(digit)) * 100000.0f, 0.0f));
  char digits[kDecimals];
  PutDigits(digits, std::min<std::uint64_t>(fraction, 99999), kDecimals);
  std::memcpy(out, digits, std::size_t(decimals));
  out += decimals;
  *out++ = 'E';
  *out++ = e < 0 ? '-' : '+';
  // Float exponents lie between -45 and 38, so two digits hold them.
  out = put_2digits(out, std::abs(e));
  *out = 0;
}

void fmt_double_exp(char* buffer, double x, int decimals)
{
  if (WriteNonFinite(buffer, x))
    return;
  constexpr int kDecimals = 14;
  char* out = buffer;
  *out++ = x < 0 ? '-' : ' ';
  x = std::fabs(x);
  int e = x == 0 ? 0 : int(std::floor(std::log10(x)));
  double m = ScaleToMantissa(x, e) + 5e-15;
  if (m >= 10) {
    m /= 10;
    ++e;
  } else if (x != 0 && m < 1) {
    m *= 10;
    --e;
  }
  int digit = Clamp(int(m), 0, 9);
  *out++ = char('0' + digit);
  *out++ = '.';
  if (decimals <= 0 || decimals > kDecimals)
    decimals = kDecimals;
  double fraction = std::max(m - double(digit), 0.0);
  // The 14 decimals are made as 9 digits and then 5 from the remainder, each part capped at all
  // nines.
  double scaled = fraction * 1e9;
  auto high = std::min<std::uint64_t>(static_cast<std::uint64_t>(scaled), 999999999);
  auto low = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max((scaled - double(high)) * 100000.0, 0.0)), 99999);
  char digits[kDecimals];
  PutDigits(digits, high, 9);
  PutDigits(digits + 9, low, 5);
  std::memcpy(out, digits, std::size_t(decimals));
  out += decimals;
  *out++ = 'E';
  *out++ = e < 0 ? '-' : '+';
  // Double exponents reach from -324 to 308, so three digits are written: 1e-5 ends in E-005.
  int ae = std::abs(e);
  *out++ = char('0' + ae / 100 % 10);
  out = put_2digits(out, ae % 100);
  *out = 0;
}

void fmt_float_gen(char* buffer, float x)
{
  if (WriteNonFinite(buffer, x))
    return;
  float ax = std::fabs(x);
  // Zero lies under the lower limit but has no logarithm, so it is kept for fixed notation and
  // reads 0.0.
  if (x != 0 && (ax <= 0.000999999f || ax >= 1000000.0f)) {
    fmt_float_exp(buffer, x, 5);
    return;
  }
  int width = 1;
  int decimals = 0;
  if (x != 0) {
    int e = int(std::floor(std::log10(double(ax))));
    width = std::max(e + 1, 1);
    // Aims at six significant digits: 123.456 has e = 2 and gets width 3 with 3 decimals; 0.0123
    // has e = -2 and gets 7 decimals.
    decimals = Clamp(6 - (e + 1), 0, 9);
  }
  fmt_float_fixed(buffer, x, width, decimals, 0);
  // Removes the place kept for a sign, which is blank for a positive number.
  DropLeadingBlanks(buffer);
  TidyGeneral(buffer, decimals);
}

void fmt_double_gen(char* buffer, double x)
{
  if (WriteNonFinite(buffer, x))
    return;
  double ax = std::fabs(x);
  if (x != 0 && (ax <= 0.000999999999999999 || ax >= 1000000000.0)) {
    fmt_double_exp(buffer, x, 14);
    return;
  }
  int width = 1;
  int decimals = 0;
  if (x != 0) {
    int e = int(std::floor(std::log10(ax)));
    width = std::max(e + 1, 1);
    // The same split for 15 significant digits: 123.25 gets 12 decimals and 0.5 gets 15.
    decimals = Clamp(15 - (e + 1), 0, 19);
  }
  fmt_double_fixed(buffer, x, width, decimals, 0);
  DropLeadingBlanks(buffer);
  TidyGeneral(buffer, decimals);
}

// Answers the position after the digits and writes no terminator, so that calls can be chained.
char* put_2digits(char* buffer, int value)
{
  // Brings any value into 0 to 99, negative ones included: 123 gives 23 and -5 gives 95.
  value = ((value % 100) + 100) % 100;
  buffer[0] = char('0' + value / 10);
  buffer[1] = char('0' + value % 10);
  return buffer + 2;
}

char* put_2digits_blank(char* buffer, int value)
{
  value = ((value % 100) + 100) % 100;
  buffer[0] = value < 10 ? ' ' : char('0' + value / 10);
  buffer[1] = char('0' + value % 10);
  return buffer + 2;
}

void fmt_hms_cs(char* buffer, std::uint32_t hundredths)
{
  // Parts of a second are cut, not rounded: 366199 hundredths are 3661 whole seconds, so 61 remain
  // after the hour and the text reads 1:01:01 after a leading blank.
  std::uint32_t seconds = hundredths / 100 % 3600;
  char* out = PutHours(buffer, hundredths / kHundredthsPerHour);
  *out++ = ':';
  out = put_2digits(out, int(seconds / 60));
  *out++ = ':';
  out = put_2digits(out, int(seconds % 60));
  *out = 0;
}

// Per-thread buffers: the preview tasks and the user-interface thread both ask for these texts.
const char* time_text_hms(std::uint32_t hundredths)
{
  // The returned text lasts until the same thread calls this function again.
  thread_local char text[32];
  fmt_hms_cs(text, hundredths);
  return text;
}

void fmt_timecode25(char* buffer, std::int32_t frames)
{
  if (frames < 0) {
    std::strcpy(buffer, "--:--:--,--");
    return;
  }
  // 91526 frames are 1 hour and 1526 frames, which are 1 minute, 1 second and 1 frame. The last
  // field can use the whole count, as hours and minutes are multiples of 25 frames.
  std::int32_t inHour = frames % kFramesPerHour;
  char* out = PutHours(buffer, std::uint32_t(frames / kFramesPerHour));
  *out++ = ':';
  out = put_2digits(out, inHour / kFramesPerMinute);
  *out++ = ':';
  out = put_2digits(out, inHour % kFramesPerMinute / kFramesPerSecond);
  *out++ = ',';
  out = put_2digits(out, frames % kFramesPerSecond);
  *out = 0;
}

const char* timecode_text(std::int32_t frames)
{
  // Separate from the buffer of time_text_hms, so a thread can hold one text of each kind.
  thread_local char text[32];
  fmt_timecode25(text, frames);
  return text;
}

std::int32_t ymd_to_julian(int day, int month, int year)
{
  // 0 reports a rejected date; accepted dates start at day 1.
  if (year == 0 || year < kJulianEpochYear || month < 1 || month > 12 || day < 1 || day > 31)
    return 0;
  if (year == kJulianEpochYear && (month < kJulianEpochMonth || (month == kJulianEpochMonth && day < kJulianEpochDay)))
    return 0;
  std::int64_t y = year;
  // The calendar has no year 0, so years before 1 move up by one to count without a gap.
  if (y < 0)
    ++y;
  y += 4800;
  std::int64_t m = month;
  // Years start in March here, which puts the leap day at the end: January and February become
  // months 10 and 11 of the year before.
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    --y;
  }
  // Adds the days of whole centuries, of the remaining years and of the months since March. For 1
  // January 1601, y is 6400 and m is 10: 2337552 + 0 + 306 + 1 - 32045 = 2305814.
  std::int64_t j = (y / 100) * 146097 / 4 + (y % 100) * 1461 / 4 + (153 * m + 2) / 5 + day - 32045;
  // Years far beyond any file date would leave the 32-bit day numbers.
  return j > INT32_MAX ? 0 : std::int32_t(j);
}

void julian_to_ymd(std::int32_t julian, int* day, int* month, int* year)
{
  int d = 0;
  int m = 0;
  std::int64_t y = 0;
  if (julian > 0) {
    // Counts in quarter days, where a century has 146097 and a year 1461, so leap days need no
    // special case. Day 2305814 leads back to 1 January 1601; a day number of 0 or less leaves all
    // three results 0.
    std::int64_t t = 4 * std::int64_t(julian) + 128179;
    std::int64_t c = t / 146097;
    t = ((t % 146097) / 4) * 4 + 3;
    y = 100 * c + t / 1461;
    std::int64_t v = 5 * ((t % 1461) / 4 + 1) - 3;
    m = int(v / 153);
    d = int((v % 153) / 5 + 1);
    // Turns March-based months back: 0 to 9 are March to December, while 10 and 11 belong to the
    // next calendar year.
    if (m < 10) {
      m += 3;
    } else {
      m -= 9;
      ++y;
    }
    y -= 4800;
    // Leaves out year 0 again, as ymd_to_julian does.
    if (y <= 0)
      --y;
  }
  if (day)
    *day = d;
  if (month)
    *month = m;
  if (year)
    *year = int(y);
}

std::int32_t julian_to_packed_date(std::int32_t julian)
{
  int d = 0;
  int m = 0;
  int y = 0;
  julian_to_ymd(julian, &d, &m, &y);
  // The day takes bits 0 to 4, the month starts at bit 5 and the year at bit 9: 15 March 2000
  // packs as 10 * 512 + 3 * 32 + 15 = 5231.
  return ((y - kPackedYearBase) << kPackedYearShift) | (m << kPackedMonthShift) | d;
}

namespace {
// Computed before the entry function runs, as file-time conversions may come from any thread.
const std::int32_t g_julian1601 = ymd_to_julian(1, 1, 1601);
} // namespace

// A caller in another static initialiser may come before g_julian1601 is set; it then still reads
// 0 and the day is computed directly.
std::int32_t julian_day_1601() { return g_julian1601 != 0 ? g_julian1601 : ymd_to_julian(1, 1, 1601); }

std::int32_t tz_offset_init()
{
  // Read once, on the first call, so a later change of time zone does not alter the offset.
  static const std::int32_t offset = std::int32_t(runtime_timezone_seconds());
  return offset;
}

double tz_offset_seconds() { return double(tz_offset_init()); }
