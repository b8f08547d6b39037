#pragma once
// The thread's locale identifier, taken from the environment as a POSIX program would: the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty names the language ("de_DE.UTF-8",
// "de"). The language code becomes the primary language number (German 7, English 9, ...) with
// the default sublanguage; an unknown code, "C" or "POSIX", or no setting at all gives English
// (United States). The environment is read at each call, so a test may change it.

#include "platform/base/Win32Types.h"

using LCID = DWORD;
using LANGID = WORD;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SORT_DEFAULT = 0x0;

constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return LANGID((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID lang) { return WORD(lang & 0x3ff); }
constexpr LCID MAKELCID(LANGID lang, WORD sort) { return (LCID(sort) << 16) | lang; }
constexpr LANGID LANGIDFROMLCID(LCID lcid) { return LANGID(lcid & 0xFFFF); }

LCID GetThreadLocale();
