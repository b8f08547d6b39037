#pragma once
// LAutoDialogEntry: one entry of the list an automatic value dialog is built from: a page start,
// a value row of a type, or a separator. For pages the text is the caption; for value rows the
// registry path of the value. Copies share the text.

#include <cstdint>

#include "system/defines/XAString.h"

enum : int32_t {
  AUTO_ENTRY_END = 0,
  AUTO_ENTRY_PAGE = 1,
  AUTO_ENTRY_PAGE_COLLAPSED = 2,
  AUTO_ENTRY_BOOL = 3,
  AUTO_ENTRY_INT = 4,
  AUTO_ENTRY_DOUBLE = 5,
  AUTO_ENTRY_STRING = 6,
  AUTO_ENTRY_SEPARATOR = 7,
};

struct LAutoDialogEntry {
  LAutoDialogEntry() = default;
  LAutoDialogEntry(int32_t type, const XAString<char>& text) : m_type(type), m_text(text) {}
  LAutoDialogEntry(int32_t type, const char* text) : m_type(type), m_text(text) {}

  int32_t m_type { AUTO_ENTRY_END };
  XAString<char> m_text;
};
