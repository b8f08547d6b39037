/*
 * Checks what sets the integer, double, formatted double and text values apart: what their
 * constructors store, which attributes each can be read as, and how texts are kept and cut.
 * Changes go in as modify messages through To, and results are read back with the query and get
 * methods. Texts are held as bytes in which a character without a byte of its own is carried by a
 * longer sequence, so byte length and letter count differ. Held builds such texts for the
 * expectations, and the letter tests rely on that difference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/base/CodePage1252.h"
#include "tests/values/values/ValuesTestSupport.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/values/LValueDouble.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

// Stores with these flags re-clamp the value at once and report no error, which suits the steps
// that only prepare a state for the next check.
constexpr uint32_t kProgrammatic = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

LValueModifyMsgToReceiver To(LValue& value) { return LValueModifyMsgToReceiver(static_cast<LMsgReceiverInterface*>(&value)); }

// Held text of the characters given: a character with a byte of its own as that byte, any other
// carried.
std::string Held(std::initializer_list<char32_t> characters)
{
  std::string text;
  for (char32_t c : characters) {
    // Characters above 0xFFFF would be cut by the conversion to char16_t and could match a wrong
    // byte, so they go straight to the carried form.
    const int byte = c <= 0xFFFF ? unicode_to_cp1252(char16_t(c)) : -1;
    // Carrier bytes are kept out because on their own they would read as part of a carried
    // character. The backslash and the question mark have bytes of their own but are carried all
    // the same.
    if (byte >= 0 && !cp1252_is_carrier_byte(static_cast<unsigned char>(byte)) && c != U'\\' && c != U'?')
      text.push_back(char(byte));
    else
      cp1252_append_carried(text, c);
  }
  return text;
}

} // namespace

// The given step is divided by 65536 and held per count unit. A fine step of 0.0 stands for a
// hundredth of the step, while any other is divided in the same way, as 2.0 / 65536 below.
TEST(LValueInt, ConstructionStoresStepsPerUnitAndClamps)
{
  const LValueInt value(5, 0, 10, 0.5, 0.0, false, true);
  EXPECT_EQ(value.Value(), 5);
  EXPECT_EQ(value.Default(), 5);
  EXPECT_DOUBLE_EQ(value.StepPerUnit(), 0.5 / 65536);
  EXPECT_DOUBLE_EQ(value.FineStepPerUnit(), 0.5 / 65536 / 100);
  double step = 0.0;
  EXPECT_TRUE(value.QueryDouble(step, VALUE_ATTR_STEP));
  EXPECT_DOUBLE_EQ(step, 0.5 / 65536);

  // Only the value is clamped, 50 to 10; the default stays at 50, outside the range.
  const LValueInt outside(50, 0, 10, 1.0, 2.0, false, true);
  EXPECT_EQ(outside.Value(), 10);
  EXPECT_EQ(outside.Default(), 50) << "the default keeps the constructor's value";
  EXPECT_DOUBLE_EQ(outside.FineStepPerUnit(), 2.0 / 65536);

  const LValueInt whole;
  EXPECT_EQ(whole.Min(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(whole.Max(), std::numeric_limits<int32_t>::max());
  EXPECT_DOUBLE_EQ(whole.StepPerUnit(), 0.1 / 65536);
}

// A failed query returns false and also sets its output to zero or empty, so a caller cannot rely
// on a value it put there beforehand. The variables start at 3 to make that visible.
TEST(LValueTypes, ReadsOfAttributesAClassDoesNotHoldFail)
{
  const LValueInt integer(5, 0, 10, 1.0, 0.0, true, false);
  double d = 3.0;
  EXPECT_FALSE(integer.QueryDouble(d, VALUE_ATTR_VALUE)) << "an integer's own number is read with QueryInt";
  EXPECT_EQ(d, 0.0);
  int32_t i = 3;
  EXPECT_TRUE(integer.QueryInt(i, VALUE_ATTR_MARK_CHANGED));
  EXPECT_EQ(i, 1);
  EXPECT_FALSE(integer.QueryInt(i, 9));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(Str(integer.GetText(VALUE_ATTR_MAX)), "10");
  // The text shows the held step per count unit, not the 1.0 given to the constructor.
  EXPECT_EQ(Str(integer.GetText(VALUE_ATTR_STEP)), Str(XAString<char>::Format("%^u", 1.0 / 65536)));
  EXPECT_FALSE(integer.IsEnabled());

  LValueDouble real;
  real.Init(2.5, 0.0, 10.0, 1.0, 0.0, false, true);
  i = 3;
  EXPECT_FALSE(real.QueryInt(i, VALUE_ATTR_VALUE)) << "a double's own number is read with QueryDouble";
  EXPECT_EQ(i, 0);
  float f = 0.0f;
  EXPECT_TRUE(real.QueryFloat(f, VALUE_ATTR_VALUE));
  // 2.5 has an exact float form, so a plain comparison is enough.
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(Str(real.GetText(VALUE_ATTR_VALUE)), Str(XAString<char>::Format("%^u", 2.5)));
  EXPECT_EQ(Str(real.GetText(VALUE_ATTR_ENABLED)), "1");

  const LValueString text("a\xE9", 255, false, true);
  XAWString wide;
  EXPECT_FALSE(text.QueryWText(wide, VALUE_ATTR_MAX));
  EXPECT_TRUE(wide.IsEmpty());
  // The maximum length of a text value can be read as a number, although the wide text query for
  // the same attribute fails.
  EXPECT_EQ(text.GetInt(VALUE_ATTR_MAX), 255);
  EXPECT_EQ(text.GetDouble(VALUE_ATTR_MAX), 255.0);
  EXPECT_EQ(Str(text.GetText(VALUE_ATTR_VALUE)), "a\xE9") << "the wide text comes back as Windows text";
}

// The last three arguments are the integer width, decimals and length that GetText passes on to
// the number formatting. 314.159 has two digits more than the width of 1, so two of the four
// decimals are given up.
TEST(LValueDoubleFmt1, TextsUseTheDisplayNumbers)
{
  LValueDoubleFmt1 value(3.14159, 0.0, 1000.0, 0.1, 0.0, 1, 4, 0);
  EXPECT_EQ(Str(value.GetText(VALUE_ATTR_VALUE)), Str(XAString<char>::Format("%.^f", 3.14159, 1, 4, 0)));
  To(value).SetDouble(kProgrammatic, 314.159, VALUE_ATTR_VALUE);
  EXPECT_EQ(Str(value.GetText(VALUE_ATTR_VALUE)), Str(XAString<char>::Format("%.^f", 314.159, 3, 2, 0)));
  XAString<char> text("x");
  EXPECT_TRUE(value.QueryText(text, VALUE_ATTR_ENABLED)) << "true even without a double form";
  EXPECT_TRUE(text.IsEmpty());

  const LValueDoubleFmt1 copy(value);
  // The copy holds the configured 1 and 4, not the 3 and 2 that the last text was formatted with.
  EXPECT_EQ(copy.IntWidth(), 1);
  EXPECT_EQ(copy.Decimals(), 4);
  EXPECT_DOUBLE_EQ(copy.Value(), 314.159);
  const LValueDoubleFmt1 standard;
  EXPECT_EQ(standard.IntWidth(), 1);
  EXPECT_EQ(standard.Decimals(), 4);
  EXPECT_DOUBLE_EQ(standard.Min(), -2147483648.0);
}

// Every letter a name can hold comes back from a text value as it went in: each Windows-1252
// letter (about thirty of them the DSP character set lacks) and each carried character, bytes
// that are not UTF-8 and the '\\' and '?' of names among them, and stray carrier bytes.
TEST(LValueString, KeepsEveryLetterANameCanHold)
{
  std::string all;
  // Counts letters rather than bytes, as it becomes the value's maximum below; a carried character
  // adds several bytes but one letter.
  int32_t letters = 0;
  // Starts at the space, which leaves out the zero byte that would end the text early when it is
  // passed on as a C string.
  for (int byte = 0x20; byte <= 0xFF; ++byte)
    if (!cp1252_is_carrier_byte(static_cast<unsigned char>(byte))) {
      all.push_back(char(byte));
      ++letters;
    }
  auto carry = [&](char32_t c) {
    cp1252_append_carried(all, c);
    ++letters;
  };
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    const bool ownByte = c <= 0xFFFF && unicode_to_cp1252(char16_t(c)) >= 0 && !cp1252_is_carrier_byte(static_cast<unsigned char>(c));
    // Surrogates are no characters of their own and are left out here; the range 0xDC80 to 0xDCFF,
    // used for single raw bytes, is added by the next loop.
    if (!ownByte && (c < 0xD800 || c > 0xDFFF))
      carry(c);
  }
  for (char32_t c = 0xDC80; c <= 0xDCFF; ++c)
    carry(c);
  carry(U'\\');
  carry(U'?');
  all += "\x81x\x8D"; // a mark with no carried character after it and a stray digit
  // Each of the three stray bytes counts as a letter of its own, since they form no carried
  // character.
  letters += 3;

  // The maximum is exactly the number of letters, so counting a single one too many would cut the
  // text and show up as an error.
  LValueString value("", letters, false, true);
  const LValueMsgResult result = To(value).SetText(0, XAString<char>(all.c_str()), VALUE_ATTR_VALUE);
  EXPECT_EQ(result.m_error.State(), ErrorState::None) << "as many letters as the value takes";
  // Compared inside EXPECT_TRUE, so that a failure does not print both texts, each over a million
  // letters long.
  EXPECT_TRUE(Str(value.GetText(VALUE_ATTR_VALUE)) == all);
  const std::string name = Held({ U'Š', U'к', U'\U0001F3AC', U'?' });
  const LValueString constructed(name.c_str(), 4, false, true);
  EXPECT_EQ(Str(constructed.GetText(VALUE_ATTR_DEFAULT)), name);
}

// A text value's maximum counts letters, and a value cut to it keeps whole letters.
TEST(LValueString, ALimitCountsLettersAndNeverCutsOne)
{
  const std::string cyrillic40 = Held({ U'Д', U'о', U'к', U'у', U'м', U'е', U'н', U'т', U'ы', U'/', U'Л', U'а', U'з', U'е',
                                        U'р', U'н', U'ы', U'е', U' ', U'ш', U'о', U'у', U'/', U'Н', U'о', U'в', U'о', U'г',
                                        U'о', U'д', U'н', U'е', U'е', U' ', U'ш', U'о', U'у', U'/', U'Я', U'2' });
  struct Case {
    std::string text;
    int32_t max;
    std::string kept;
  };
  // At 39 the last letter, the 2, goes; it is a single byte, so cutting one byte gives the
  // expectation. At 38 the carried letter before it must go as a whole, which is why that text is
  // spelled out. The film symbol lies above 0xFFFF and still counts as one letter.
  const Case cases[] = {
    { Held({ U'Š', U'k', U'o', U'd', U'a' }), 5, Held({ U'Š', U'k', U'o', U'd', U'a' }) },
    { Held({ U'В', U'и', U'д', U'е', U'о' }), 5, Held({ U'В', U'и', U'д', U'е', U'о' }) },
    { cyrillic40, 40, cyrillic40 },
    { cyrillic40, 39, cyrillic40.substr(0, cyrillic40.size() - 1) },
    { cyrillic40, 38, Held({ U'Д', U'о', U'к', U'у', U'м', U'е', U'н', U'т', U'ы', U'/', U'Л', U'а', U'з', U'е', U'р', U'н', U'ы',
                             U'е', U' ', U'ш', U'о', U'у', U'/', U'Н', U'о', U'в', U'о', U'г', U'о', U'д', U'н', U'е', U'е',
                             U' ', U'ш', U'о', U'у', U'/' }) },
    { Held({ U'a', U'b', U'\U0001F3AC', U'Ж' }), 3, Held({ U'a', U'b', U'\U0001F3AC' }) },
    { Held({ U'?', U'x' }), 1, Held({ U'?' }) },
    { Held({ char32_t(0xDCE9), U'x' }), 1, Held({ char32_t(0xDCE9) }) },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << " letters of " << c.text.size() << " bytes");
    LValueString value("", c.max, false, true);
    const LValueMsgResult result = To(value).SetTextSz(0, c.text.c_str(), VALUE_ATTR_VALUE);
    EXPECT_EQ(Str(value.GetText(VALUE_ATTR_VALUE)), c.kept);
    // The error appears only when something was cut; a text of exactly the maximum length is
    // accepted silently.
    if (c.kept == c.text)
      EXPECT_EQ(result.m_error.State(), ErrorState::None);
    else
      EXPECT_EQ(Str(result.m_error.GetErrorText()), Str(XAString<char>::Format("Maximum of %d chars allowed!", int(c.max))));
  }
}

TEST(LValueString, LengthLimitCutsTexts)
{
  LValueString value("abcdef", 255, false, true);
  EXPECT_EQ(Narrow(value.Value()), "abcdef");
  // Lowering the maximum with the phase-end bit cuts the value already held, just as a new bound
  // re-clamps a number.
  To(value).SetInt(kProgrammatic, 3, VALUE_ATTR_MAX);
  EXPECT_EQ(Narrow(value.Value()), "abc");
  EXPECT_EQ(Narrow(value.Default()), "abcdef") << "defaults keep their length";

  // A text that is too long is not refused: its first three letters are stored and the error is
  // reported as well, with position -1. The quiet store below cuts in the same way without a
  // report.
  LValueMsgResult result = To(value).SetTextSz(0, "uvwxyz", VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(value.Value()), "uvw");
  EXPECT_EQ(Str(result.m_error.GetErrorText()), "Maximum of 3 chars allowed!");
  EXPECT_EQ(result.m_errorPosition, -1);
  result = To(value).SetTextSz(VALUE_MSG_QUIET, "123456", VALUE_ATTR_VALUE);
  EXPECT_EQ(Narrow(value.Value()), "123");
  EXPECT_EQ(result.m_error.State(), ErrorState::None);

  // Without a re-clamp bit a shorter maximum waits for the next store of the value.
  To(value).SetInt(VALUE_MSG_INTERACTIVE, 1, VALUE_ATTR_MAX);
  EXPECT_EQ(Narrow(value.Value()), "123");
  To(value).SetInt(kProgrammatic, -4, VALUE_ATTR_MAX);
  EXPECT_TRUE(value.Value().IsEmpty()) << "a negative maximum allows nothing";

  const LValueString one("x", 255, false, true);
  EXPECT_EQ(Narrow(one.Value()), "x");
  EXPECT_EQ(Narrow(one.Default()), "x");
  const LValueString empty;
  EXPECT_EQ(empty.MaxLength(), 255);
  EXPECT_TRUE(empty.Value().IsEmpty());
  // Copies share the text blocks.
  const LValueString copy(value);
  // Compares the blocks themselves, not the letters, so equal texts in separate storage would not
  // pass.
  EXPECT_TRUE(copy.Default().Block() == value.Default().Block());
}
