// The visualisation window's GL state on real GL with a recording call table: the viewport and
// its perspective, the renderer's quality defaults, the driver's description, the reactions to
// committed parameter changes and the beam profile.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "beamscape/params/BeamscapeRegistration.h"
#include "tests/beamscape/window/BeamscapeGlTestSupport.h"
#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueMsg.h"
#include "values/values/LValueHandlerBiRef.h"

namespace {

using LBeamscapeGlStateTest = GlWindowTest;

// A control's change of a parameter, committed: it carries the interactive flag.
void ChangeByControl(const char* name, int value)
{
  LValueHandlerBiRef ref;
  ASSERT_TRUE(ref.Bind(beamscape_value_path(name).CStr(), nullptr));
  ref.SetInt(VALUE_MSG_QUIET | VALUE_MSG_INTERACTIVE | VALUE_MSG_PHASE_END, value, VALUE_ATTR_VALUE);
}

TEST_F(LBeamscapeGlStateTest, ViewportSpansTheHalfExtentsAtEyeDistanceOne)
{
  struct Case {
    int width, height;
    float halfWidth, halfHeight, fieldOfView, pixelSize, offsetX, offsetY;
    int clientWidth, clientHeight;
  };
  const Case cases[] = {
    { 640, 480, 1.0f, 0.75f, 73.7398f, 1.0f / 320, 0, 0, 640, 480 },
    { 480, 640, 0.75f, 1.0f, 90.0f, 1.5f / 480, 0, 0, 480, 640 },
    { 641, 480, 1.0f, 480.0f / 641, 73.6539f, 2.0f / 641, 1.0f / 641, 0, 641, 480 },
    { 0, 0, 1.0f, 1.0f, 90.0f, 2.0f, 1.0f, 1.0f, 1, 1 },
  };
  PassMs(50); // the time base is past 0
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    W().paramChangeTick = 0;
    W().SetupViewport(c.width, c.height);
    EXPECT_EQ(W().clientWidth, c.clientWidth);
    EXPECT_EQ(W().clientHeight, c.clientHeight);
    EXPECT_FLOAT_EQ(W().halfWidth, c.halfWidth);
    EXPECT_FLOAT_EQ(W().halfHeight, c.halfHeight);
    EXPECT_FLOAT_EQ(W().pixelSize, c.pixelSize);
    EXPECT_FLOAT_EQ(W().pixelOffsetX, c.offsetX);
    EXPECT_FLOAT_EQ(W().pixelOffsetY, c.offsetY);
    EXPECT_NE(W().paramChangeTick, 0); // the overlay shows the new size

    // The driver's matrices: the plane at distance 1 spans exactly the half extents.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.clientWidth);
    EXPECT_EQ(viewport[3], c.clientHeight);
    GLdouble projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    EXPECT_NEAR(projection[0], 1.0 / c.halfWidth, 1e-5);
    EXPECT_NEAR(projection[5], 1.0 / c.halfHeight, 1e-5);
    EXPECT_NEAR(2.0 * std::atan(1.0 / projection[5]) * 180.0 / M_PI, c.fieldOfView, 1e-3);
    EXPECT_EQ(modelView[12], 0.0);
    EXPECT_EQ(modelView[0], 1.0);
  }
}

TEST_F(LBeamscapeGlStateTest, RendererNameAndWidestLineChooseTheQualityDefaults)
{
  struct Case {
    const char* renderer;
    float widestLine;
    bool fog3d, beamProfile, polygonSmooth, enhancedLines, enhancedLinesBeam;
  };
  const Case cases[] = {
    { "Mobility Radeon 7000 DDR x86/SSE2", 10.0f, false, false, true, true, false },
    { "RADEON 9800 PRO", 1.0f, true, false, true, true, false },
    { "GDI Generic", 10.0f, false, true, false, true, false },
    { "Microsoft Basic Render Driver", 1.0f, false, true, false, true, false },
    { "llvmpipe (LLVM 15.0.6, 256 bits)", 10.0f, false, true, true, false, false },
    { "llvmpipe (LLVM 15.0.6, 256 bits)", 1.49f, false, true, true, false, false },
    { "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f, false, true, true, true, true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.renderer) + " " + std::to_string(c.widestLine));
    W().glState.renderer = c.renderer;
    m_gl.lineWidthRangeSet = true;
    m_gl.lineWidthRange[0] = 1.0f;
    m_gl.lineWidthRange[1] = c.widestLine;
    // Every switch the defaults set starts the other way.
    LBeamscapePars record;
    record.o_force_generic_opengl = true;
    record.o_enhanced_lines = !c.enhancedLines;
    record.o_enhanced_lines_beam = !c.enhancedLinesBeam;
    record.o_beam_profile = !c.beamProfile;
    record.o_polygon_smooth = !c.polygonSmooth;
    record.o_fog_3d = !c.fog3d;
    LBeamscapePars expected(record);
    W().ApplyQualityDefaults(record);
    EXPECT_FALSE(record.o_force_generic_opengl);
    EXPECT_EQ(record.o_fog_3d, c.fog3d);
    EXPECT_EQ(record.o_beam_profile, c.beamProfile);
    EXPECT_EQ(record.o_polygon_smooth, c.polygonSmooth);
    EXPECT_EQ(record.o_enhanced_lines, c.enhancedLines);
    EXPECT_EQ(record.o_enhanced_lines_beam, c.enhancedLinesBeam);
    // Nothing else changes.
    expected.o_force_generic_opengl = false;
    expected.o_fog_3d = c.fog3d;
    expected.o_beam_profile = c.beamProfile;
    expected.o_polygon_smooth = c.polygonSmooth;
    expected.o_enhanced_lines = c.enhancedLines;
    expected.o_enhanced_lines_beam = c.enhancedLinesBeam;
    EXPECT_TRUE(record.Equals(expected, kBeamscapeMaskAll));
  }
}

TEST_F(LBeamscapeGlStateTest, ReadyWindowDescribesItsDriverAndBuiltItsTextures)
{
  const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  EXPECT_EQ(std::string(W().glState.infoLine.CStr()), vendor + " " + renderer + " " + version);
  EXPECT_EQ(std::string(W().glState.extensionText.CStr()), std::string(LBeamscape::WrapExtensionText(W().glState.extensions.CStr()).CStr()));
  EXPECT_FALSE(W().glState.extensionText.IsEmpty());
  EXPECT_TRUE(W().glReady);
  EXPECT_TRUE(W().qualityApplied);
  // One pass of quality defaults: the line-width range for the default and the current record.
  EXPECT_EQ(m_creationCalls["GetFloatv"], 2);
  // llvmpipe is none of the named drivers: no 3-D fog, the beam profile on; the new defaults
  // are the default parameters too.
  EXPECT_FALSE(W().pars.o_fog_3d);
  EXPECT_TRUE(W().pars.o_beam_profile);
  EXPECT_FALSE(BeamscapeDefaultPars().o_fog_3d);
  EXPECT_TRUE(BeamscapeDefaultPars().o_beam_profile);
  for (int slot : { 2, 3, 5 })
    EXPECT_TRUE(W().textures[slot].valid) << slot;
  EXPECT_EQ(W().textures[3].target, GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(W().textures[3].allocatedDepth, 1);
}

TEST_F(LBeamscapeGlStateTest, GlowRebuildsOnlyTheProfileAndTheState)
{
  W().displayInfos = false; // the overlay's texts set blend factors of their own
  LBeamscapePars p(W().pars);
  p.o_beam_glow = 0.4f;
  p.SendToHandlers(kBeamscapeMaskAll);
  EXPECT_EQ(W().pars.o_beam_glow, 0.4f);
  ASSERT_EQ(m_gl.UploadCount(), 1);
  EXPECT_EQ(m_gl.uploads[0].name, W().textures[5].name);
  EXPECT_EQ(m_gl.uploads[0].width, 512);
  EXPECT_EQ(m_gl.uploads[0].height, 256);
  EXPECT_EQ(m_gl.uploads[0].internalFormat, GL_ALPHA8);
  EXPECT_EQ(m_gl.Calls("ClearColor"), 1); // the GL state again
  EXPECT_EQ(m_gl.Calls("BlendFunc"), 1);
  EXPECT_TRUE(W().textures[5].valid);

  // A parameter that shapes no texture and no state: nothing.
  m_gl.ClearRecord();
  p.o_fog_speed = 3.0f;
  p.SendToHandlers(kBeamscapeMaskAll);
  EXPECT_EQ(m_gl.UploadCount(), 0);
  EXPECT_EQ(m_gl.Calls("ClearColor"), 0);
}

TEST_F(LBeamscapeGlStateTest, FilterSwitchesRebuildEverySlot)
{
  struct Case {
    bool bi, tri, mipmap;
    GLint minFilter, magFilter;
  };
  const Case cases[] = {
    { false, false, false, GL_NEAREST, GL_NEAREST },
    { true, false, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR },
    { false, true, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR },
    { false, false, true, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR },
    { true, false, false, GL_LINEAR, GL_LINEAR },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bi) + std::to_string(c.tri) + std::to_string(c.mipmap));
    m_gl.ClearRecord();
    LBeamscapePars p(W().pars);
    p.o_texture_bi_linear = c.bi;
    p.o_texture_tri_linear = c.tri;
    p.o_texture_mipmap = c.mipmap;
    p.SendToHandlers(kBeamscapeMaskAll);
    // Font, spot, fog and profile; no pictures are loaded. The font is always nearest.
    ASSERT_EQ(m_gl.UploadCount(GL_TEXTURE_2D), 4);
    for (const LBeamscapeGlRecorder::Upload& u : m_gl.uploads) {
      if (u.name == W().textures[1].name)
        continue;
      EXPECT_EQ(u.mipmaps, c.mipmap);
      EXPECT_EQ(u.minFilter, c.minFilter);
      EXPECT_EQ(u.magFilter, c.magFilter);
    }
    for (int slot : { 2, 3, 5 })
      EXPECT_TRUE(W().textures[slot].valid) << slot;
  }
}

TEST_F(LBeamscapeGlStateTest, OpenGlButtonsActOnlyForAControlsChange)
{
  set_beamscape_settings_path("Nzq Creator GL Test");
  // A stored group that differs from the window's parameters in its fog switch.
  const auto storeFog = [](bool fog3d) {
    LBeamscapePars stored;
    stored.o_fog_3d = fog3d;
    ASSERT_TRUE(stored.WriteOpenGlRegistry());
  };
  const auto storedFog = [] {
    LBeamscapePars read;
    read.o_fog_3d = false;
    EXPECT_TRUE(read.ReadOpenGlRegistry());
    return read.o_fog_3d;
  };
  ASSERT_FALSE(W().pars.o_fog_3d);
  // The 3-D fog the stored group switches on below comes from memory, not from a computation.
  LBeamscapePars small(W().pars);
  small.o_fog_3d_64 = true;
  small.SendToHandlers(kBeamscapeMaskAll);
  FillGlobalFog(64, 64, 64, [](std::int64_t i) { return static_cast<unsigned char>(i); });

  // Save as default, from the parameter window: stored whatever value the toggle ends on.
  storeFog(true);
  ChangeByControl("o_opengl_save_as_default", 1);
  EXPECT_FALSE(storedFog());
  storeFog(true);
  ChangeByControl("o_opengl_save_as_default", 0);
  EXPECT_FALSE(storedFog());

  // The same change from a parameter file (no interactive flag): nothing is stored.
  storeFog(true);
  LBeamscapePars fromFile(W().pars);
  fromFile.o_opengl_save_as_default = !fromFile.o_opengl_save_as_default;
  fromFile.SendToHandlers(kBeamscapeMaskAll);
  EXPECT_TRUE(storedFog());

  // Load defaults: the stored group becomes the current parameters.
  m_gl.lineWidthRangeSet = false;
  ChangeByControl("o_opengl_default", W().pars.o_opengl_default ? 0 : 1);
  EXPECT_TRUE(W().pars.o_fog_3d);
  EXPECT_EQ(W().textures[3].target, GLenum(GL_TEXTURE_3D));
  // Reset: the renderer's defaults again (llvmpipe: no 3-D fog).
  ChangeByControl("o_opengl_reset", W().pars.o_opengl_reset ? 0 : 1);
  EXPECT_FALSE(W().pars.o_fog_3d);

  set_beamscape_settings_path("");
}

TEST_F(LBeamscapeGlStateTest, BeamProfileIsOneInTheMiddleAndZeroAtTheEdges)
{
  EXPECT_FLOAT_EQ(W().BeamProfile(0.0f), 1.0f);
  EXPECT_EQ(W().BeamProfile(1.0f), 0.0f);
  EXPECT_EQ(W().BeamProfile(-1.0f), 0.0f);
  EXPECT_EQ(W().BeamProfileTexel(0.5f, 0.5f), 255);
  EXPECT_EQ(W().BeamProfileTexel(0.5f, 0.0f), 0);
  EXPECT_EQ(W().BeamProfileTexel(0.0f, 0.5f), 0); // the cap's far end
  // Exponents below 0 make the edge infinite: clamped, never converted.
  W().pars.o_beam_pow = -1.0f;
  EXPECT_EQ(W().BeamProfileTexel(0.5f, 0.0f), 255);

  // Slot 5 holds the profile as its texels.
  W().pars.o_beam_pow = 1.0f;
  W().pars.o_beam_glow = 0.25f;
  W().pars.o_texture_mipmap = false;
  ASSERT_TRUE(W().CreateTexture(5));
  const std::vector<unsigned char> texels = ReadBack(5, GL_ALPHA, 1);
  int wrong = 0;
  for (int row = 0; row < 256; ++row)
    for (int col = 0; col < 512; ++col)
      if (texels[std::size_t(row) * 512 + std::size_t(col)] != W().BeamProfileTexel(float(col) / 512, float(row) / 256))
        ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST_F(LBeamscapeGlStateTest, StateFollowsTheSmoothingAndBlendingParameters)
{
  W().pars.o_no_blending = true;
  W().pars.o_line_smooth = true;
  W().pars.o_point_smooth = false;
  W().pars.o_line_width = 3.0f;
  W().pars.o_enable_hints = true;
  W().pars.o_line_smooth_nicest = true;
  W().SetupGlState();
  GLint destination = 0, hint = 0;
  GLfloat width = 0;
  glGetIntegerv(GL_BLEND_DST, &destination);
  glGetIntegerv(GL_LINE_SMOOTH_HINT, &hint);
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(hint, GL_NICEST);
  EXPECT_EQ(width, 3.0f);
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));

  // Additive light by default; without hints they stay as they are.
  W().pars.o_no_blending = false;
  W().pars.o_enable_hints = false;
  W().pars.o_line_smooth_nicest = false;
  W().SetupGlState();
  glGetIntegerv(GL_BLEND_DST, &destination);
  glGetIntegerv(GL_LINE_SMOOTH_HINT, &hint);
  EXPECT_EQ(destination, GL_ONE);
  EXPECT_EQ(hint, GL_NICEST);
}

// A window whose creation asks for the generic renderer.
class GenericFirstTest : public GlWindowTest {
protected:
  void SetUp() override
  {
    LBeamscapePars generic;
    generic.o_force_generic_opengl = true;
    generic.SendToHandlers(kBeamscapeMaskAll);
    GlWindowTest::SetUp();
  }
};

TEST_F(GenericFirstTest, QualityDefaultsRunTwiceWhenTheGenericRendererWasForced)
{
  // The first pass switched the generic renderer off, which recreated the window; the second
  // pass saw the driver of the new context.
  EXPECT_FALSE(W().pars.o_force_generic_opengl);
  EXPECT_TRUE(W().glReady);
  EXPECT_NE(W().glContext, nullptr);
  EXPECT_TRUE(W().IsWindowVisible());
  EXPECT_TRUE(W().textures[5].valid);
  EXPECT_EQ(m_creationCalls["GetFloatv"], 4); // two passes of two records
  EXPECT_EQ(m_creationCalls["GetString"], 8); // the driver described by both contexts
}

} // namespace
