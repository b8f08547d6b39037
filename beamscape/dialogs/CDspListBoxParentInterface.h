#pragma once
// CDspListBoxParentInterface: what a CDspListBox asks of the window that owns it. The list box
// calls it on the UI thread, while it rebuilds its rows.

#include "system/defines/XAString.h"

class CDspListBoxParentInterface {
public:
  // After every rebuild of the rows.
  virtual void OnListRebuilt() = 0;
  // Whether the row with this text goes into the list; every row by default.
  virtual bool AcceptEntry(const XAString<char>& text)
  {
    (void)text;
    return true;
  }

protected:
  virtual ~CDspListBoxParentInterface() = default;
};
