// The six OpenGL switches in the registry group "OpenGL" below the settings path. Each test uses
// a settings path of its own, so that the groups of different tests never meet.

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "system/modules/LRegistryKey.h"
#include "tests/beamscape/params/ParamsTestSupport.h"

namespace {

class BeamscapeRegistryGroup : public ParamsTest {
protected:
  // Stores the path without loading anything: after the registration a new path would reload
  // the handlers, which these tests do not look at.
  static void UsePath(const char* path) { BeamscapeSettingsPath() = path; }

  static bool GroupExists(const char* settingsPath)
  {
    HKEY key = nullptr;
    const std::string full = std::string("Software\\Quorvane\\VeziVI\\") + settingsPath + "\\OpenGL";
    const bool exists = RegOpenKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key)
      RegCloseKey(key);
    return exists;
  }
};

// A record with the six switches opposite to the built-in defaults.
LBeamscapePars Flipped()
{
  LBeamscapePars p;
  p.o_force_generic_opengl = true;
  p.o_enhanced_lines = false;
  p.o_beam_profile = true;
  p.o_polygon_smooth = false;
  p.o_fog_3d = true;
  p.o_enhanced_lines_beam = true;
  return p;
}

} // namespace

TEST_F(BeamscapeRegistryGroup, FreshUserHasNoGroup)
{
  UsePath("Fresh User");
  EXPECT_FALSE(GroupExists("Fresh User"));
  LBeamscapePars p = Flipped();
  EXPECT_FALSE(p.ReadOpenGlRegistry());
  // Reading created the empty key and changed nothing.
  EXPECT_TRUE(GroupExists("Fresh User"));
  EXPECT_TRUE(p.Equals(Flipped(), kBeamscapeMaskAll));
}

TEST_F(BeamscapeRegistryGroup, WriteAndReadBack)
{
  UsePath("Round Trip");
  ASSERT_TRUE(Flipped().WriteOpenGlRegistry());
  LRegistryKey group("Round Trip\\OpenGL", false);
  uint32_t dword = 7;
  EXPECT_TRUE(group.ReadDword("EnhancedLines", dword));
  EXPECT_EQ(dword, 0u);
  EXPECT_TRUE(group.ReadDword("Fog3d", dword));
  EXPECT_EQ(dword, 1u);
  LBeamscapePars p;
  EXPECT_TRUE(p.LoadOpenGlRegistry());
  EXPECT_TRUE(p.Equals(Flipped(), kBeamscapeMaskAll));
  // The other six switches of block B stay outside the registry.
  LBeamscapePars q;
  q.o_draw_plane = true;
  ASSERT_TRUE(q.WriteOpenGlRegistry());
  XAString<char> none;
  EXPECT_FALSE(group.ReadBinary("DrawPlane", none));
}

TEST_F(BeamscapeRegistryGroup, PartialGroups)
{
  {
    // The first five without "EnhancedLinesBeam": a complete group that clears it.
    UsePath("Five");
    LRegistryKey group("Five\\OpenGL", true);
    group.WriteBool("ForceGeneric", true);
    group.WriteBool("EnhancedLines", false);
    group.WriteBool("BeamProfile", true);
    group.WriteBool("PolygonSmooth", false);
    group.WriteDword("Fog3d", 7);
    LBeamscapePars p;
    p.o_enhanced_lines_beam = true;
    EXPECT_TRUE(p.ReadOpenGlRegistry());
    EXPECT_TRUE(p.o_fog_3d) << "any non-zero value is set";
    EXPECT_FALSE(p.o_enhanced_lines_beam);
    // Written back as 1.
    ASSERT_TRUE(p.WriteOpenGlRegistry());
    uint32_t dword = 0;
    EXPECT_TRUE(group.ReadDword("Fog3d", dword));
    EXPECT_EQ(dword, 1u);
  }
  {
    // "BeamProfile" missing: the two before it are read, the rest kept.
    UsePath("No Profile");
    LRegistryKey group("No Profile\\OpenGL", true);
    group.WriteBool("ForceGeneric", true);
    group.WriteBool("EnhancedLines", false);
    group.WriteBool("PolygonSmooth", false);
    group.WriteBool("Fog3d", true);
    group.WriteBool("EnhancedLinesBeam", true);
    LBeamscapePars p;
    EXPECT_FALSE(p.ReadOpenGlRegistry());
    EXPECT_TRUE(p.o_force_generic_opengl);
    EXPECT_FALSE(p.o_enhanced_lines);
    EXPECT_FALSE(p.o_beam_profile);
    EXPECT_TRUE(p.o_polygon_smooth);
    EXPECT_FALSE(p.o_fog_3d);
    EXPECT_FALSE(p.o_enhanced_lines_beam);
  }
  {
    // A value of another size does not read.
    UsePath("Wide");
    LRegistryKey group("Wide\\OpenGL", true);
    group.WriteBinary("ForceGeneric", "\x01\x00", 2);
    LBeamscapePars p = Flipped();
    EXPECT_FALSE(p.ReadOpenGlRegistry());
    EXPECT_TRUE(p.Equals(Flipped(), kBeamscapeMaskAll));
  }
}

TEST_F(BeamscapeRegistryGroup, SettingsPathWithTrailingSeparator)
{
  UsePath("Trailing\\");
  ASSERT_TRUE(Flipped().WriteOpenGlRegistry());
  EXPECT_TRUE(GroupExists("Trailing"));
}

TEST_F(BeamscapeRegistryGroup, NewPathAfterRegistrationResetsEveryBlock)
{
  register_beamscape_parameters(nullptr);
  UsePath("Old Path");
  {
    LRegistryKey group("Reset Path\\OpenGL", true);
    group.WriteBool("ForceGeneric", true);
  }
  LBeamscapePars changed;
  changed.o_fog_speed = 3.0f;  // A
  changed.o_no_blending = true; // B, not in the group
  changed.o_bg0_filename = "x.png"; // C
  changed.o_raum_z = 2.0f;     // D
  changed.SendToHandlers(kBeamscapeMaskAll);
  NoticeCounter notices;
  set_beamscape_settings_path("Reset Path");
  EXPECT_EQ(notices.committed, 1);
  LBeamscapePars now;
  now.ReadFromHandlers();
  // The group could not be read past "EnhancedLines", so only the first switch is from it.
  LBeamscapePars expected;
  expected.o_force_generic_opengl = true;
  EXPECT_TRUE(now.Equals(expected, kBeamscapeMaskAll));
}
