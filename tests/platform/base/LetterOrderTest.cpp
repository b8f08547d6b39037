#include "platform/base/LetterOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/CodePage1252.h"

namespace {

// A text as the program holds it: letters of code page 1252 as their bytes, others carried.
std::string Held(const std::u32string& text)
{
  std::string out;
  for (char32_t c : text) {
    const int byte = c < 0x10000 ? unicode_to_cp1252(char16_t(c)) : -1;
    if (byte >= 0 && !cp1252_is_carrier_byte(static_cast<unsigned char>(byte)))
      out += char(byte);
    else
      cp1252_append_carried(out, c);
  }
  return out;
}

} // namespace

TEST(LetterOrder, CaseFoldsInEveryAlphabet)
{
  const std::pair<char32_t, char32_t> cases[] = {
    { U'A', U'a' }, { U'z', U'z' }, { U'\u00C9', U'\u00E9' },  // É
    { U'\u0160', U'\u0161' }, { U'\u0152', U'\u0153' },         // Š, Œ
    { U'\u0130', U'i' },                                        // İ
    { U'\u041B', U'\u043B' }, { U'\u0401', U'\u0451' },         // Л, Ё
    { U'\u03A3', U'\u03C3' }, { U'\u03C2', U'\u03C3' },         // Σ, ς
    { U'\u0531', U'\u0561' }, { U'\uFF21', U'\uFF41' },         // Armenian Ա, fullwidth Ａ
    { U'\U00010400', U'\U00010428' },                           // Deseret
    { U'\u00DF', U'\u00DF' }, { U'5', U'5' }, { U'\u2013', U'\u2013' }, { U'\u82B1', U'\u82B1' }, // ß, –, 花
  };
  for (const auto& [letter, folded] : cases)
    EXPECT_EQ(letter_fold_case(letter), folded) << std::hex << unsigned(letter);
}

TEST(LetterOrder, APrefixIsFoundInEitherCase)
{
  const auto begins = [](const std::u32string& text, const std::u32string& prefix, bool whole) {
    return letters_begin_folded(Held(text).c_str(), Held(prefix).c_str(), whole);
  };
  // Лазерное шоу.nzq
  const std::u32string show = U"\u041B\u0430\u0437\u0435\u0440\u043D\u043E\u0435 \u0448\u043E\u0443.nzq";
  EXPECT_TRUE(begins(show, U"\u043B", false));               // л
  EXPECT_TRUE(begins(show, U"\u041B\u0410\u0417", false));   // ЛАЗ
  EXPECT_FALSE(begins(show, U"\u0448", false));              // ш
  EXPECT_FALSE(begins(show, U"\u043B", true));
  EXPECT_TRUE(begins(show, U"\u043B\u0430\u0437\u0435\u0440\u043D\u043E\u0435 \u0428\u041E\u0423.NZQ", true));
  EXPECT_TRUE(begins(U"\u03A3\u03BF\u03C6\u03AF\u03B1", U"\u03C3", false)); // Σοφία, σ
  EXPECT_TRUE(letters_begin_folded("\xC9t\xE9.nzq", "\xE9T", false)); // Été, éT: code page 1252 letters too
  EXPECT_FALSE(letters_begin_folded("\xC9t\xE9.nzq", "e", false));     // a mark is not a case
}

// A prefix as typed: a letter without a mark finds the letters sorted as it, marks and all, a
// letter with a mark only itself.
TEST(LetterOrder, ATypedLetterWithAMarkFindsOnlyItself)
{
  const struct {
    std::u32string text, prefix;
    bool found;
  } cases[] = {
    { U"\u0451\u043B\u043A\u0430", U"\u0435", true },   // ёлка, е
    { U"\u0435\u043B\u043A\u0430", U"\u0451", false },  // елка, ё
    { U"\u0386\u03BB\u03C6\u03B1", U"\u03B1", true },   // Άλφα, α
    { U"\u0160\u00E1rka", U"s\u00E1", true },             // Šárka, sá
    { U"\u0160\u00E1rka", U"\u0161a", true },             // Šárka, ša
    { U"Sarka", U"\u0161", false },                        // š
    { U"\u01E2lfred", U"\u00E6l", true },                  // Ǣlfred, æl
    { U"\u01E2lfred", U"\u01E3", true },                   // ǣ
    { U"\u00C6ble", U"\u01E3", false },                    // Æble, ǣ
    { U"\u00C6ble", U"aeb", true },                        // across the letter written as two
    { U"\u00C6ble", U"a\u00EB", false },                   // aë
    { U"\u00D8rsted", U"\u00F8", true },                   // Ørsted, ø
    { U"\u01FEre", U"\u00F8", false },                     // Ǿre, ø
    { U"\u0419\u043E\u0433\u0430", U"\u0438", false },  // Йога, и
  };
  for (const auto& c : cases)
    EXPECT_EQ(letters_begin_as_typed(Held(c.text).c_str(), Held(c.prefix).c_str()), c.found)
      << Held(c.text) << " / " << Held(c.prefix);
}

// A folder's names in every alphabet, in the order a desktop's file chooser gives, whatever the
// order they come in.
TEST(LetterOrder, NamesSortByLetterForEveryAlphabet)
{
  const std::u32string ordered[] = {
    U"_intro.nzq",
    U"2024.nzq",
    U"Adler.nzq",
    U"\u01E2cer.nzq", // Ǣcer: "ae", as Æ
    U"\u01FDgir.nzq", // ǽgir: "ae"
    U"Afra.nzq",
    U"gala.nzq",
    U"gala-1.nzq",
    U"gala\u20132.nzq", // gala–2: an en dash beside the hyphen
    U"Galaxy.nzq",
    U"Ocean.nzq",
    U"\u0152uvre.nzq", // Œuvre: "oe"
    U"Opera.nzq",
    U"\u00D8re.nzq",    // Øre: "o"
    U"\u01FErsted.nzq",    // Ǿrsted: "o", as Ø
    U"show2.nzq",
    U"show10.nzq",
    U"Skoda.nzq",
    U"\u0160koda.nzq", // Škoda: the same letters, the mark after
    U"stra\u00DFe.nzq", // straße: "ss"
    U"Sun.nzq",
    U"\u0391\u03B8\u03AE\u03BD\u03B1.nzq",                           // Αθήνα
    U"\u03AC\u03BB\u03C6\u03B1.nzq",                                 // άλφα
    U"\u0451\u043B\u043A\u0430.nzq",                                 // ёлка: ё as е
    U"\u0415\u043B\u044C.nzq",                                       // Ель
    U"\u0416\u0443\u043A.nzq",                                       // Жук
    U"\u0418\u0432\u0430\u043D.nzq",                                 // Иван
    U"\u0419\u043E\u0433\u0430.nzq",                                 // Йога: й after и
    U"\u3055\u304F\u3089.nzq",                                       // さくら
    U"\u30B5\u30AF\u30E9.nzq",                                       // サクラ
    U"\u82B1\u706B.nzq",                                             // 花火
  };
  std::vector<std::string> expected;
  for (const std::u32string& name : ordered)
    expected.push_back(Held(name));
  // Every rotation and the reverse of the list sort back into the order.
  std::vector<std::vector<std::string>> inputs;
  for (std::size_t r = 0; r < expected.size(); r += 5) {
    inputs.push_back(expected);
    std::rotate(inputs.back().begin(), inputs.back().begin() + std::ptrdiff_t(r), inputs.back().end());
  }
  inputs.emplace_back(expected.rbegin(), expected.rend());
  for (std::vector<std::string> names : inputs) {
    std::sort(names.begin(), names.end(),
      [](const std::string& a, const std::string& b) { return letters_compare_names(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(names, expected);
  }
  // Only equal names are equal: case, marks and leading zeros still decide.
  const std::pair<const char*, const char*> apart[] = {
    { "abc", "ABC" },
    { "show2", "show02" },
    { "cafe", "caf\xE9" },
  };
  for (const auto& [a, b] : apart) {
    EXPECT_NE(letters_compare_names(a, b), 0) << a << " " << b;
    EXPECT_EQ(letters_compare_names(a, b), -letters_compare_names(b, a)) << a << " " << b;
  }
  EXPECT_EQ(letters_compare_names("same", "same"), 0);
}
