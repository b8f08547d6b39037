#pragma once
// LValueFlags: the two flags every stored value holds, read and stored as integers (0 or 1):
// whether bound controls mark the value while it differs from its default (attribute 7) and
// whether it is enabled (attribute 8). Embedded by value in the typed values.

#include <cstdint>

#include "values/messages/LValueModifyMsg.h"

struct LValueFlags {
  // The flag as 0 or 1 and true; 0 and false for any other attribute.
  bool Query(int32_t& out, int32_t attribute) const
  {
    switch (attribute) {
    case VALUE_ATTR_MARK_CHANGED:
      out = m_markChanges ? 1 : 0;
      return true;
    case VALUE_ATTR_ENABLED:
      out = m_enabled ? 1 : 0;
      return true;
    default:
      out = 0;
      return false;
    }
  }

  // Any non-zero value sets the flag; other attributes are left alone.
  void Store(int32_t attribute, int32_t value)
  {
    switch (attribute) {
    case VALUE_ATTR_MARK_CHANGED:
      m_markChanges = value != 0;
      break;
    case VALUE_ATTR_ENABLED:
      m_enabled = value != 0;
      break;
    default:
      break;
    }
  }

  bool m_markChanges { false };
  bool m_enabled { true };
};
