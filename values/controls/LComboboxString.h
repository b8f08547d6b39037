#pragma once
// LComboboxString: the bound combo box over a value's text form. The value's text selects the
// list entry equal to it (ignoring case) or shows as free text; the chosen entry or the typed
// text goes back as text, so the value's own parsing decides what an entry means.
// UI thread only.

#include "values/controls/LCombobox.h"

class LComboboxString : public LCombobox {
public:
  LComboboxString() = default;
  void Refresh() override;
  void Commit() override;
};
