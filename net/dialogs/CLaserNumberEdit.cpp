/*
 * Maps the value 0 to the word OFF in both directions and leaves other values and texts to
 * CFloatEdit.
 */
#include "net/dialogs/CLaserNumberEdit.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char kOffText[] = "OFF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool IsOff(const char* text)
{
  while (IsBlank(*text))
    ++text;
  const std::size_t n = std::strlen(kOffText);
  // A text shorter than OFF fails at its terminator, which matches no letter, so nothing past it
  // is read; " off " passes, "OFF1" does not.
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != kOffText[i])
      return false;
  text += n;
  while (IsBlank(*text))
    ++text;
  return *text == '\0';
}

} // namespace

CLaserNumberEdit::CLaserNumberEdit() { SetRange(kMinimum, kMaximum, kStep, kDigits); }

std::string CLaserNumberEdit::FormatValue(double value)
{
  if (value == 0.0)
    return kOffText;
  return CFloatEdit::FormatValue(value);
}

void CLaserNumberEdit::SetFromText(const char* text)
{
  if (text && IsOff(text)) {
    CFloatEdit::SetFromText("0");
    return;
  }
  CFloatEdit::SetFromText(text);
}
