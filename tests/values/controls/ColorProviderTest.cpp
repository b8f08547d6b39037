// The colour roles: system colours, the two tints and white outside the roles.

#include <gtest/gtest.h>

#include "platform/gdi/WinGdi.h"
#include "values/controls/LGlobalOverridesForControls.h"

namespace {

class SysColorScope {
public:
  SysColorScope(int index, COLORREF color) : m_index(index), m_old(GetSysColor(index)) { SetSysColors(1, &m_index, &color); }
  ~SysColorScope() { SetSysColors(1, &m_index, &m_old); }

private:
  int m_index;
  COLORREF m_old;
};

TEST(ColorProvider, TintsRolesSixAndFourteenAndGivesWhiteOutsideTheRoles)
{
  const SysColorScope window(COLOR_WINDOW, RGB(255, 255, 255));
  const SysColorScope face(COLOR_BTNFACE, RGB(240, 240, 240));
  LGlobalOverridesForControls& provider = GetGlobalOverridesForControls();
  // Red 280 limited to 255, green 229, blue 127.
  EXPECT_EQ(provider.GetColor(14), COLORREF(0x007FE5FF));
  EXPECT_EQ(provider.GetColor(6), RGB(216, 255, 216));
  EXPECT_EQ(provider.GetColor(12), RGB(255, 255, 255));
  EXPECT_EQ(provider.GetColor(1), RGB(240, 240, 240));
  EXPECT_EQ(provider.GetColor(15), RGB(255, 255, 255));
  EXPECT_EQ(provider.GetColor(-1), RGB(255, 255, 255));
}

TEST(ColorProvider, EveryRoleFollowsItsSystemColour)
{
  const struct {
    int role;
    int sysColor;
  } cases[] = { { 0, COLOR_BTNTEXT }, { 1, COLOR_BTNFACE }, { 2, COLOR_BTNHIGHLIGHT }, { 3, COLOR_BTNSHADOW }, { 4, COLOR_3DLIGHT },
    { 5, COLOR_3DDKSHADOW }, { 7, COLOR_BTNTEXT }, { 8, COLOR_BTNTEXT }, { 9, COLOR_BTNTEXT }, { 10, COLOR_BTNSHADOW },
    { 11, COLOR_WINDOWTEXT }, { 12, COLOR_WINDOW }, { 13, COLOR_WINDOWTEXT } };
  for (const auto& c : cases) {
    // A colour no other system colour has, so that a wrong mapping shows.
    const SysColorScope scope(c.sysColor, RGB(1, 2, 3 + c.role));
    EXPECT_EQ(GetGlobalOverridesForControls().GetColor(c.role), RGB(1, 2, 3 + c.role)) << "role " << c.role;
  }
  // The default provider and the forwarder agree.
  EXPECT_EQ(GetDefaultOverridesForControls().GetColor(3), GetGlobalOverridesForControls().GetColor(3));
}

} // namespace
