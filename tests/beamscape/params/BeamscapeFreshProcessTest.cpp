// What happens before and at the one registration of the parameters. The registration can run
// only once per process, so these checks live in one test, and this file comes first in the
// test program: nothing may have registered the parameters before it runs.

#include <gtest/gtest.h>

#include "beamscape/params/LCurrentOBPPars.h"
#include "system/modules/LRegistryKey.h"
#include "tests/beamscape/params/ParamsTestSupport.h"
#include "values/messages/LMsgRegistryNode.h"

namespace {

[[maybe_unused]] testing::Environment* const g_registryEnvironment = testing::AddGlobalTestEnvironment(new RegistryInTempFolder);

bool MarkOf(int index) { return beamscape_param_handler(index)->GetValue()->GetInt(VALUE_ATTR_MARK_CHANGED) != 0; }

} // namespace

TEST(BeamscapeFreshProcess, RegistrationAndFirstCacheRead)
{
  ASSERT_FALSE(BeamscapeParsRegistered) << "needs a process in which nothing registered the parameters yet";

  // Before the registration no path leads to a handler, the marks are off, and the record
  // operations reach the handlers all the same.
  EXPECT_EQ(HandlerAt("Beamscape.graphics.force"), nullptr);
  EXPECT_EQ(HandlerAt("Beamscape.0x10010"), nullptr);
  for (int i = 0; i < kBeamscapeParamCount; ++i) {
    EXPECT_FALSE(MarkOf(i)) << BeamscapeParamRows[i].name;
    EXPECT_TRUE(beamscape_param_handler(i)->GetValue()->IsEnabled()) << BeamscapeParamRows[i].name;
  }
  LBeamscapePars read;
  read.ReadFromHandlers();
  EXPECT_TRUE(read.Equals(LBeamscapePars(), kBeamscapeMaskAll));

  // A group whose switches all differ from the built-in defaults.
  {
    LRegistryKey group("Nzq Creator\\OpenGL", true);
    ASSERT_TRUE(group.WriteBool("ForceGeneric", true));
    ASSERT_TRUE(group.WriteBool("EnhancedLines", false));
    ASSERT_TRUE(group.WriteBool("BeamProfile", true));
    ASSERT_TRUE(group.WriteBool("PolygonSmooth", false));
    ASSERT_TRUE(group.WriteBool("Fog3d", true));
    ASSERT_TRUE(group.WriteBool("EnhancedLinesBeam", true));
  }

  // A path set before the registration is only stored.
  set_beamscape_settings_path("Nzq Creator");
  EXPECT_STREQ(BeamscapeSettingsPath().CStr(), "Nzq Creator");
  EXPECT_EQ(LiveValue("o_force_generic_opengl")->GetInt(VALUE_ATTR_VALUE), 0);
  set_beamscape_settings_path(XAString<char>());

  // A change committed before the cache's first read.
  LBeamscapePars changed;
  changed.o_fog_speed = 2.5f;
  changed.o_bg1_filename = "sky.png";
  changed.SendToHandlers(kBeamscapeMaskAll);

  // The cache's first read registers; with no settings path the registration sends no values
  // and reads no registry, so the change stays and the switches keep their built-in values.
  LCurrentOBPPars cache;
  EXPECT_FALSE(cache.IsAttached());
  const LBeamscapePars& current = cache.Get();
  EXPECT_TRUE(cache.IsAttached());
  ASSERT_TRUE(BeamscapeParsRegistered);
  EXPECT_FLOAT_EQ(current.o_fog_speed, 2.5f);
  EXPECT_EQ(Str(current.o_bg1_filename), "sky.png");
  EXPECT_FALSE(current.o_force_generic_opengl);
  EXPECT_TRUE(current.o_enhanced_lines);
  for (int i = 0; i < kBeamscapeParamCount; ++i) {
    EXPECT_TRUE(MarkOf(i)) << BeamscapeParamRows[i].name;
    EXPECT_TRUE(beamscape_param_handler(i)->GetValue()->IsEnabled()) << BeamscapeParamRows[i].name;
  }
  EXPECT_EQ(HandlerAt("Beamscape.graphics.force"), beamscape_param_handler(IndexOf("o_graphics_force")));

  // A second registration, with any node, changes nothing and sends nothing.
  {
    NoticeCounter notices;
    LMsgRegistryNode elsewhere;
    register_beamscape_parameters(&elsewhere);
    register_beamscape_parameters(nullptr);
    EXPECT_EQ(elsewhere.GetChildCount(), 0);
    EXPECT_EQ(notices.changed + notices.committed + notices.discarded, 0);
  }

  // After the registration a new path returns every parameter to its built-in default in one
  // transaction, the six switches taking the group's values; the cache follows.
  {
    NoticeCounter notices;
    set_beamscape_settings_path("Nzq Creator");
    EXPECT_EQ(notices.committed, 1);
    EXPECT_FLOAT_EQ(current.o_fog_speed, 0.05f);
    EXPECT_EQ(current.o_bg1_filename.Length(), 0);
    EXPECT_TRUE(current.o_force_generic_opengl);
    EXPECT_FALSE(current.o_enhanced_lines);
    EXPECT_TRUE(current.o_beam_profile);
    EXPECT_FALSE(current.o_polygon_smooth);
    EXPECT_TRUE(current.o_fog_3d);
    EXPECT_TRUE(current.o_enhanced_lines_beam);
    EXPECT_EQ(LiveValue("o_force_generic_opengl")->GetInt(VALUE_ATTR_VALUE), 1);
  }

  // The same path in other letter case, and then an empty path, send nothing.
  {
    NoticeCounter notices;
    set_beamscape_settings_path("NZQ CREATOR");
    EXPECT_STREQ(BeamscapeSettingsPath().CStr(), "Nzq Creator");
    set_beamscape_settings_path(XAString<char>());
    EXPECT_TRUE(BeamscapeSettingsPath().IsEmpty());
    EXPECT_EQ(notices.changed + notices.committed + notices.discarded, 0);
    LBeamscapePars pars;
    EXPECT_FALSE(pars.ReadOpenGlRegistry());
    EXPECT_FALSE(pars.WriteOpenGlRegistry());
  }

  const LBeamscapePars builtIn;
  builtIn.SendToHandlers(kBeamscapeMaskAll);
}
