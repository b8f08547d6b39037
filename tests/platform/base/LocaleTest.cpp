/*
 * Drives GetThreadLocale through the process environment: each row sets LC_ALL, LC_MESSAGES and
 * LANG, then compares the returned identifier. The environment is shared by the whole process, so
 * a guard object saves the three values first and puts them back when the test ends, even after a
 * failed check.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Locale.h"

namespace {

// Sets the three locale variables for the test and puts back what the process had.
class LocaleEnvironment {
public:
  LocaleEnvironment()
  {
    for (int i = 0; i < 3; ++i) {
      // The text is copied because the pointer from getenv may go stale once setenv or unsetenv
      // changes that variable.
      const char* v = std::getenv(kNames[i]);
      if (v)
        m_saved[i] = v;
    }
  }
  ~LocaleEnvironment()
  {
    for (int i = 0; i < 3; ++i)
      Set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
  }
  static void Set(const char* name, const char* value)
  {
    // Null removes the variable, while "" leaves it set but empty; the table needs both states.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kNames[3] = { "LC_ALL", "LC_MESSAGES", "LANG" };

private:
  // An empty optional records a variable that was absent, so the destructor unsets it instead of
  // leaving it empty.
  std::optional<std::string> m_saved[3];
};

TEST(GetThreadLocale, TakesTheLanguageOfTheFirstSetVariable)
{
  LocaleEnvironment keep;
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    LCID expected;
  };
  const Case cases[] = {
    { nullptr, nullptr, "de_DE.UTF-8", 0x0407 },
    { nullptr, nullptr, "de", 0x0407 },
    { nullptr, nullptr, "DE_at@euro", 0x0407 },
    { "fr_FR.UTF-8", "de_DE", "de_DE", 0x040c },      // LC_ALL wins
    { "", "de_CH.UTF-8", "en_GB.UTF-8", 0x0407 },      // an empty variable counts as unset
    { nullptr, nullptr, "en_US.UTF-8", 0x0409 },
    { nullptr, nullptr, "C.UTF-8", 0x0409 },           // no language: English
    { nullptr, nullptr, "POSIX", 0x0409 },
    { nullptr, nullptr, "deu_DE", 0x0409 },           // not a two-letter code
    { nullptr, nullptr, "xx_YY", 0x0409 },            // unknown language
    { nullptr, nullptr, nullptr, 0x0409 },
  };
  for (const Case& c : cases) {
    LocaleEnvironment::Set("LC_ALL", c.lcAll);
    LocaleEnvironment::Set("LC_MESSAGES", c.lcMessages);
    LocaleEnvironment::Set("LANG", c.lang);
    EXPECT_EQ(GetThreadLocale(), c.expected) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-")
                                             << " " << (c.lang ? c.lang : "-");
  }
  LocaleEnvironment::Set("LC_ALL", nullptr);
  LocaleEnvironment::Set("LC_MESSAGES", nullptr);
  LocaleEnvironment::Set("LANG", "de_DE.UTF-8");
  // The low ten bits hold the primary language: 0x0407 & 0x3ff is 0x07, without the sublanguage.
  EXPECT_EQ(GetThreadLocale() & 0x3ff, LANG_GERMAN);
}

} // namespace
