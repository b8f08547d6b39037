#pragma once
// LGlobalOverridesForControls: the colour provider every control asks. It forwards to the
// provider it holds, which is the default provider from its construction on; nothing in the
// system installs another.
//
// The two globals are made on first use, the default provider before the forwarder, so the
// forwarder goes first at exit and then forgets its provider; no control draws after that.

#include "values/controls/LGlobalOverridesForControlsDefault.h"

class LGlobalOverridesForControls : public LGlobalOverridesForControlsInterface {
public:
  // Forwards to the default provider.
  LGlobalOverridesForControls();
  ~LGlobalOverridesForControls() override;
  LGlobalOverridesForControls(const LGlobalOverridesForControls&) = delete;
  LGlobalOverridesForControls& operator=(const LGlobalOverridesForControls&) = delete;

  COLORREF GetColor(int role) override;

private:
  // Not owned: the default provider.
  LGlobalOverridesForControlsInterface* m_provider { nullptr };
};

// The default provider (constructed on the first call).
LGlobalOverridesForControlsDefault& GetDefaultOverridesForControls();
// The forwarder the controls ask (constructed on the first call, after the default provider).
LGlobalOverridesForControls& GetGlobalOverridesForControls();
// Shorthand of the controls: GetGlobalOverridesForControls().GetColor(role).
inline COLORREF ControlColor(ControlColorRole role) { return GetGlobalOverridesForControls().GetColor(int(role)); }
