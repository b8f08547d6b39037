/*
 * Looks up the system colour of a role and then tints it for two roles. Both steps are virtual, so
 * a subclass can replace either one while GetColor keeps their order.
 */
#include "values/controls/LGlobalOverridesForControlsDefault.h"

namespace {

// The system colour behind each role 0 to 14.
constexpr int kSystemColorOfRole[15] = {
  COLOR_BTNTEXT, COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNFACE,
  COLOR_BTNTEXT, COLOR_BTNTEXT, COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_WINDOWTEXT,
  COLOR_WINDOW,
};

int Scale(int channel, int percent)
{
  // Multiplied before dividing to keep precision: 240 at 110 % gives 264, limited to 255, and 50 %
  // of 255 gives 127.
  const int v = channel * percent / 100;
  return v > 255 ? 255 : v;
}

} // namespace

COLORREF LGlobalOverridesForControlsDefault::GetColor(int role) { return Tint(role, BaseColor(role)); }

COLORREF LGlobalOverridesForControlsDefault::Tint(int role, COLORREF color)
{
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  if (role == int(ControlColorRole::HeaderFace))
    return RGB(Scale(r, 90), Scale(g, 110), Scale(b, 90));
  if (role == int(ControlColorRole::ChangedBack))
    return RGB(Scale(r, 110), Scale(g, 90), Scale(b, 50));
  return color;
}

COLORREF LGlobalOverridesForControlsDefault::BaseColor(int role)
{
  if (role < 0 || role > 14)
    return RGB(255, 255, 255);
  return GetSysColor(kSystemColorOfRole[role]);
}
