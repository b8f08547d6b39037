// The quick adjusters of the visualisation window, the merge of a show's embedded parameters,
// the parameter resets (also from the parameter window's tool bar) and the live-view switch.
// Every change reaches the value handlers; the tests read the window's values back from them.

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/params/window/BeamscapeParamResources.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/window/LBeamscapeParameterDlg.h"
#include "beamscape/params/LBeamscapePars.h"
#include "beamscape/params/LCurrentOBPPars.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace {

constexpr float kEps = 1e-4f;

// Counts the parameter-file requests of the parameter window's tool bar.
class CountingBeamscape : public LBeamscapeDsp {
public:
  bool LoadParameters(XAString<char> path) override
  {
    loads.push_back(path.CStr());
    return false;
  }
  bool SaveParameters(XAString<char> path) override
  {
    saves.push_back(path.CStr());
    return false;
  }
  std::vector<std::string> loads;
  std::vector<std::string> saves;
};

// The parameters' built-in values and defaults in the handlers, and no settings path.
void RestoreBuiltIn()
{
  set_beamscape_settings_path(XAString<char>());
  const LBeamscapePars builtIn;
  builtIn.SetAsDefaults();
  builtIn.SendToHandlers(kBeamscapeMaskAll);
}

// The parameter text a show file embeds, with the fog intensity it sets.
XAString<char> ShowText(float fogIntensity)
{
  LBeamscapePars show;
  show.o_fog_intensity = fogIntensity;
  XAString<char> text;
  EXPECT_TRUE(show.ToText(text, kBeamscapeMaskShowFile));
  return text;
}

class LBeamscapeAdjustersTest : public testing::Test {
protected:
  void SetUp() override
  {
    RestoreBuiltIn();
    ASSERT_NE(m_window.New<CountingBeamscape>(), nullptr);
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    pin_driver_libraries(); // the driver stays mapped for the leak check at exit
    PumpMessages();
    Sync();
  }
  void TearDown() override
  {
    m_window.Clear();
    RestoreBuiltIn();
  }
  CountingBeamscape& W() { return *m_window; }
  // The window's copy follows the committed values.
  void Sync() { W().pars.ReadFromHandlers(); }
  void Do(const std::function<void()>& change)
  {
    change();
    Sync();
  }
  void SetFogIntensity(float value)
  {
    LBeamscapePars next(W().pars);
    next.o_fog_intensity = value;
    next.SendToHandlers(kBeamscapeMaskAll);
    Sync();
  }

  ParentWindow m_parent;
  AMem<CountingBeamscape> m_window;
};

TEST_F(LBeamscapeAdjustersTest, FogRisesNearThenFarThenReturnsToAutomatic)
{
  ASSERT_EQ(W().pars.o_fog_force, 2);
  Do([&] { W().StepFog(0.1f); });
  EXPECT_EQ(W().pars.o_fog_force, 1);
  EXPECT_NEAR(W().pars.o_fog_intensity, 0.1f, kEps);
  EXPECT_NEAR(W().pars.o_fog_min_int, 0.0f, kEps);
  for (int press = 2; press <= 10; ++press) {
    Do([&] { W().StepFog(0.1f); });
    EXPECT_NEAR(W().pars.o_fog_intensity, 0.1f * float(press), kEps) << press;
    EXPECT_NEAR(W().pars.o_fog_min_int, 0.0f, kEps) << press;
  }
  EXPECT_LE(W().pars.o_fog_intensity, 1.0f);
  for (int press = 1; press <= 10; ++press) {
    Do([&] { W().StepFog(0.1f); });
    EXPECT_NEAR(W().pars.o_fog_intensity, 1.0f, kEps) << press;
    EXPECT_NEAR(W().pars.o_fog_min_int, 0.1f * float(press), kEps) << press;
  }
  EXPECT_EQ(W().pars.o_fog_force, 1);
  Do([&] { W().StepFog(0.1f); });
  EXPECT_EQ(W().pars.o_fog_force, 2);
  EXPECT_NEAR(W().pars.o_fog_intensity, 1.0f, kEps);
  EXPECT_NEAR(W().pars.o_fog_min_int, 1.0f, kEps);
}

TEST_F(LBeamscapeAdjustersTest, FogFallsFarThenNearThenReturnsToAutomatic)
{
  Do([&] { W().StepFog(-0.1f); });
  EXPECT_EQ(W().pars.o_fog_force, 1);
  EXPECT_NEAR(W().pars.o_fog_intensity, 1.0f, kEps);
  EXPECT_NEAR(W().pars.o_fog_min_int, 1.0f, kEps);
  for (int press = 1; press <= 10; ++press) {
    Do([&] { W().StepFog(-0.1f); });
    EXPECT_NEAR(W().pars.o_fog_min_int, 1.0f - 0.1f * float(press), kEps) << press;
  }
  EXPECT_GE(W().pars.o_fog_min_int, 0.0f);
  for (int press = 1; press <= 10; ++press) {
    Do([&] { W().StepFog(-0.1f); });
    EXPECT_NEAR(W().pars.o_fog_intensity, 1.0f - 0.1f * float(press), kEps) << press;
    EXPECT_NEAR(W().pars.o_fog_min_int, 0.0f, kEps) << press;
  }
  EXPECT_GE(W().pars.o_fog_intensity, 0.0f);
  Do([&] { W().StepFog(-0.1f); });
  EXPECT_EQ(W().pars.o_fog_force, 2);
  EXPECT_NEAR(W().pars.o_fog_intensity, 1.0f, kEps);
  EXPECT_NEAR(W().pars.o_fog_min_int, 1.0f, kEps);

  // Ctrl+F: automatic at full intensity from anywhere.
  Do([&] { W().StepFog(0.1f); });
  Do([&] { W().ResetFogAdjuster(); });
  EXPECT_EQ(W().pars.o_fog_force, 2);
  EXPECT_NEAR(W().pars.o_fog_intensity, 1.0f, kEps);
  EXPECT_NEAR(W().pars.o_fog_min_int, 1.0f, kEps);
}

TEST_F(LBeamscapeAdjustersTest, GraphicsIntensityRunsBetweenAutomaticAndForced)
{
  ASSERT_EQ(W().pars.o_graphics_force, 2);
  Do([&] { W().StepGraphics(0.1f); });
  EXPECT_EQ(W().pars.o_graphics_force, 1);
  EXPECT_NEAR(W().pars.o_graphics_intensity, 0.1f, kEps);
  for (int press = 2; press <= 10; ++press)
    Do([&] { W().StepGraphics(0.1f); });
  EXPECT_NEAR(W().pars.o_graphics_intensity, 1.0f, kEps);
  Do([&] { W().StepGraphics(0.1f); });
  EXPECT_EQ(W().pars.o_graphics_force, 2);
  EXPECT_NEAR(W().pars.o_graphics_intensity, 1.0f, kEps);

  Do([&] { W().StepGraphics(-0.1f); });
  EXPECT_EQ(W().pars.o_graphics_force, 1);
  EXPECT_NEAR(W().pars.o_graphics_intensity, 1.0f, kEps);
  for (int press = 1; press <= 10; ++press)
    Do([&] { W().StepGraphics(-0.1f); });
  EXPECT_NEAR(W().pars.o_graphics_intensity, 0.0f, kEps);
  Do([&] { W().StepGraphics(-0.1f); });
  EXPECT_EQ(W().pars.o_graphics_force, 2);

  Do([&] { W().StepGraphics(-0.1f); });
  Do([&] { W().ResetGraphicsAdjuster(); });
  EXPECT_EQ(W().pars.o_graphics_force, 2);
  EXPECT_NEAR(W().pars.o_graphics_intensity, 1.0f, kEps);
}

TEST_F(LBeamscapeAdjustersTest, LineWidthAndCloudMixWrapAtTheEndsOfTheirRanges)
{
  struct Case {
    const char* what;
    float LBeamscapePars::*field;
    float start;
    float step;
    float expected;
  };
  const Case cases[] = {
    { "L at 9.8 passes 10.001", &LBeamscapePars::o_line_width, 9.8f, 0.5f, 0.5f },
    { "L at 9.5 reaches 10", &LBeamscapePars::o_line_width, 9.5f, 0.5f, 10.0f },
    { "Shift+L at 0.7 passes 0.499", &LBeamscapePars::o_line_width, 0.7f, -0.5f, 10.0f },
    { "Shift+L at 1 reaches 0.5", &LBeamscapePars::o_line_width, 1.0f, -0.5f, 0.5f },
    { "C at 1 passes 1.001", &LBeamscapePars::o_fog_cloud_mix, 1.0f, 0.1f, 0.0f },
    { "C at 0.9 reaches 1", &LBeamscapePars::o_fog_cloud_mix, 0.9f, 0.1f, 1.0f },
    { "Shift+C at 0 passes -0.001", &LBeamscapePars::o_fog_cloud_mix, 0.0f, -0.1f, 1.0f },
    { "Shift+C at 0.3", &LBeamscapePars::o_fog_cloud_mix, 0.3f, -0.1f, 0.2f },
  };
  for (const Case& c : cases) {
    LBeamscapePars start(W().pars);
    start.*c.field = c.start;
    start.SendToHandlers(kBeamscapeMaskAll);
    Sync();
    if (c.field == &LBeamscapePars::o_line_width)
      Do([&] { W().StepLineWidth(c.step); });
    else
      Do([&] { W().StepCloudMix(c.step); });
    EXPECT_NEAR(W().pars.*c.field, c.expected, kEps) << c.what;
  }

  // Ctrl+L and Ctrl+C: back to the defaults, whatever the defaults are now.
  LBeamscapePars defaults(BeamscapeDefaultPars());
  defaults.o_line_width = 3.5f;
  defaults.o_fog_cloud_mix = 0.6f;
  defaults.SetAsDefaults();
  Do([&] { W().ResetLineWidth(); });
  Do([&] { W().ResetCloudMix(); });
  EXPECT_NEAR(W().pars.o_line_width, 3.5f, kEps);
  EXPECT_NEAR(W().pars.o_fog_cloud_mix, 0.6f, kEps);
}

TEST_F(LBeamscapeAdjustersTest, AShowsParametersApplyOnlyWhereTheUserKeptTheDefault)
{
  const float builtIn = LBeamscapePars().o_fog_intensity;
  ASSERT_NEAR(W().pars.o_fog_intensity, builtIn, kEps);
  ASSERT_GT(std::abs(builtIn - 0.5f), 0.1f);
  struct Case {
    const char* what;
    float user;         // < 0: the default
    float whileOpen;    // expected with the show open
    float userDuring;   // < 0: no change while the show is open
    float afterClosing; // expected once the show is closed
  };
  const Case cases[] = {
    { "user's own value stays", 0.8f, 0.8f, -1, 0.8f },
    { "default takes the show's and gets it back", -1, 0.5f, -1, builtIn },
    { "a change while the show is open is kept", -1, 0.5f, 0.6f, 0.6f },
  };
  for (const Case& c : cases) {
    if (c.user >= 0)
      SetFogIntensity(c.user);
    Do([&] { W().SetFileParameters(ShowText(0.5f)); });
    EXPECT_NEAR(W().pars.o_fog_intensity, c.whileOpen, kEps) << c.what;
    if (c.userDuring >= 0)
      SetFogIntensity(c.userDuring);
    Do([&] { W().ClearFileParameters(); });
    EXPECT_NEAR(W().pars.o_fog_intensity, c.afterClosing, kEps) << c.what;
    EXPECT_TRUE(W().fileParsText.IsEmpty()) << c.what;
    SetFogIntensity(builtIn);
  }

  // One show after another: the first show's value gives way to the second's, and closing
  // brings back what the user had.
  Do([&] { W().SetFileParameters(ShowText(0.5f)); });
  Do([&] { W().SetFileParameters(ShowText(0.3f)); });
  EXPECT_NEAR(W().pars.o_fog_intensity, 0.3f, kEps);
  Do([&] { W().ClearFileParameters(); });
  EXPECT_NEAR(W().pars.o_fog_intensity, builtIn, kEps);
}

TEST_F(LBeamscapeAdjustersTest, ResetsGoToTheDefaultsWithOrWithoutTheShowsParameters)
{
  Do([&] { W().SetFileParameters(ShowText(0.5f)); });
  SetFogIntensity(0.8f);
  Do([&] { W().ResetParameters(true, kBeamscapeMaskParameterFile); });
  EXPECT_NEAR(W().pars.o_fog_intensity, 0.5f, kEps);
  Do([&] { W().ResetParameters(false, kBeamscapeMaskParameterFile); });
  EXPECT_NEAR(W().pars.o_fog_intensity, LBeamscapePars().o_fog_intensity, kEps);
  Do([&] { W().ClearFileParameters(); });

  // Without a show both go to the defaults; a group outside the mask keeps its values.
  LBeamscapePars changed(W().pars);
  changed.o_polygon_smooth = !changed.o_polygon_smooth;
  ASSERT_TRUE(changed.Equals(W().pars, kBeamscapeMaskParameterFile)) << "the switch lies outside the reset's groups";
  changed.o_fog_intensity = 0.8f;
  changed.SendToHandlers(kBeamscapeMaskAll);
  Sync();
  Do([&] { W().ResetParameters(true, kBeamscapeMaskParameterFile); });
  EXPECT_NEAR(W().pars.o_fog_intensity, LBeamscapePars().o_fog_intensity, kEps);
  EXPECT_EQ(W().pars.o_polygon_smooth, changed.o_polygon_smooth);
}

TEST_F(LBeamscapeAdjustersTest, AResetOfEveryGroupKeepsThisMachinesOpenGlSwitches)
{
  set_beamscape_settings_path("Nzq Creator Adjusters");
  LBeamscapePars machine;
  machine.o_polygon_smooth = !LBeamscapePars().o_polygon_smooth;
  ASSERT_TRUE(machine.WriteOpenGlRegistry());
  SetFogIntensity(0.8f);
  Do([&] { W().ResetParameters(false, kBeamscapeMaskAll); });
  EXPECT_NEAR(W().pars.o_fog_intensity, LBeamscapePars().o_fog_intensity, kEps);
  EXPECT_EQ(W().pars.o_polygon_smooth, machine.o_polygon_smooth);
}

TEST_F(LBeamscapeAdjustersTest, ToolBarResetsThroughTheWindowOrWithoutOne)
{
  CurrentOBPPars().Get(); // the cache follows the handlers from now on
  Do([&] { W().SetFileParameters(ShowText(0.5f)); });
  SetFogIntensity(0.8f);
  {
    LBeamscapeParameterDlg window(&W());
    ASSERT_TRUE(window.Open(&m_parent));
    window.SendMessage(WM_COMMAND, IDM_PARAM_RESET_FILE, 0);
    Sync();
    EXPECT_NEAR(W().pars.o_fog_intensity, 0.5f, kEps);
    window.SendMessage(WM_COMMAND, IDM_PARAM_RESET_GENERIC, 0);
    Sync();
    EXPECT_NEAR(W().pars.o_fog_intensity, LBeamscapePars().o_fog_intensity, kEps);
    // Loading and saving ask the window, which asks the user for a file.
    window.SendMessage(WM_COMMAND, IDM_PARAM_LOAD, 0);
    window.SendMessage(WM_COMMAND, IDM_PARAM_SAVE, 0);
    EXPECT_EQ(W().loads, std::vector<std::string>({ "" }));
    EXPECT_EQ(W().saves, std::vector<std::string>({ "" }));
    window.DestroyWindow();
  }
  Do([&] { W().ClearFileParameters(); });

  // Without a visualisation window the reset compares the defaults with the cached current
  // parameters and sends them when they differ.
  SetFogIntensity(0.8f);
  ASSERT_NEAR(CurrentOBPPars().Get().o_fog_intensity, 0.8f, kEps);
  LBeamscapeParameterDlg alone(nullptr);
  ASSERT_TRUE(alone.Open(&m_parent));
  alone.SendMessage(WM_COMMAND, IDM_PARAM_RESET_FILE, 0);
  Sync();
  EXPECT_NEAR(W().pars.o_fog_intensity, LBeamscapePars().o_fog_intensity, kEps);
  alone.SendMessage(WM_COMMAND, IDM_PARAM_LOAD, 0);
  EXPECT_EQ(W().loads.size(), 1u); // no window to ask
  alone.DestroyWindow();
}

TEST_F(LBeamscapeAdjustersTest, LiveViewSwitchSetsTheDefaultAndTheCurrentValue)
{
  for (bool on : { true, false, true, false }) {
    Do([&] { W().SetDrawFromDsp(on); });
    EXPECT_EQ(W().pars.o_draw_from_dsp, on);
    EXPECT_EQ(BeamscapeDefaultPars().o_draw_from_dsp, on);
  }
  // A current value that differs from the default already is brought in line too.
  LBeamscapePars current(W().pars);
  current.o_draw_from_dsp = true;
  current.SendToHandlers(kBeamscapeMaskAll);
  Do([&] { W().SetDrawFromDsp(false); });
  EXPECT_FALSE(W().pars.o_draw_from_dsp);
}

} // namespace
