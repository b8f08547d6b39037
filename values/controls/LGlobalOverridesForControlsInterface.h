#pragma once
// LGlobalOverridesForControlsInterface: where the owner-drawn controls and the page manager take
// their colours, by role (0 to 14, see LGlobalOverridesForControlsDefault). UI thread only.

#include "platform/gdi/WinGdi.h"

class LGlobalOverridesForControlsInterface {
public:
  virtual ~LGlobalOverridesForControlsInterface() = default;
  virtual COLORREF GetColor(int role) = 0;
};
