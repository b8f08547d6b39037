#include "values/controls/LGlobalOverridesForControls.h"

LGlobalOverridesForControls::LGlobalOverridesForControls() : m_provider(&GetDefaultOverridesForControls()) {}

LGlobalOverridesForControls::~LGlobalOverridesForControls() { m_provider = nullptr; }

COLORREF LGlobalOverridesForControls::GetColor(int role)
{
  // Only reachable after exit began, when the provider is gone: white, as for unknown roles.
  if (!m_provider)
    return RGB(255, 255, 255);
  return m_provider->GetColor(role);
}

LGlobalOverridesForControlsDefault& GetDefaultOverridesForControls()
{
  static LGlobalOverridesForControlsDefault provider;
  return provider;
}

LGlobalOverridesForControls& GetGlobalOverridesForControls()
{
  // The default provider first, so that it is destroyed after the forwarder.
  GetDefaultOverridesForControls();
  static LGlobalOverridesForControls forwarder;
  return forwarder;
}
