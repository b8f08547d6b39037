// The keys of the visualisation window (the key table as data, then the entries that act on the
// window itself: sizes, full screen, caption, video presets, adjusters) and the routing of its
// popup menu's commands (listeners first, then the window's own table). Headless windows on the
// virtual clock.

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/BeamscapePopupMenu.h"
#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/window/LBeamscapeKeyTable.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapePars.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/core/UiInput.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace {

using Action = LBeamscapeKeyTable::Action;
// One-letter names keep the rows below narrow. The values are bits and are or-ed together, so C |
// A stands for Ctrl+Alt.
constexpr int C = LBeamscapeKeyTable::kCtrl;
constexpr int S = LBeamscapeKeyTable::kShift;
constexpr int A = LBeamscapeKeyTable::kAlt;

// ---- the key table as data

struct KeyCase {
  // Printed with every failed expectation, because all rows run in one test and a failure would
  // otherwise not tell which key it came from.
  const char* what;
  UINT key;
  // Handed to Lookup as an argument, so the table test needs no held keys; the window tests
  // further down need HeldKeys instead.
  int modifiers;
  // Decides whether the navigation keys do something: Up gives None with one entry and OpenNext
  // with two, and Ctrl+End with four entries opens index 3, the last one.
  int playlistSize;
  bool fullScreen;
  Action action;
  // Its meaning depends on the action: an index for OpenEntry (Ctrl+Down with three entries gives
  // 2), a width for ClientSize and FullScreenAt, a set of bits for DisplaySwitches and Step.
  int arg;
  // The height that goes with a width in arg; 0 in the rows of other actions.
  int arg2;
  // Signed amount for the adjusters. Shift turns the sign: C gives 0.1 and Shift+C gives -0.1.
  float step;
  // Independent of the action: the F rows name an operation and still expect false, so a caller
  // must run the action first and then pass this value on as its own result.
  bool handled;
};

// Lookup gets all its input through its arguments, so this runs without a window. Each field of
// the command is compared, which also holds the arguments an action does not use to zero.
TEST(LBeamscapeKeyTable, EveryKeyGivesItsOperationAndResult)
{
  constexpr int kOverlayOn = LBeamscapeKeyTable::kSwitchOverlayOn;
  // The Step rows combine bits: Left is 0x08 and Right 0x04, Ctrl adds 0x20, and Ctrl+Alt adds
  // 0x40 in place of 0x20. Ctrl+Alt+Left is therefore 0x08 | 0x40 = 0x48.
  const KeyCase cases[] = {
    { "Enter", VK_RETURN, 0, 0, false, Action::TogglePlayPause, 0, 0, 0, true },
    { "Alt+Enter windowed", VK_RETURN, A, 0, false, Action::None, 0, 0, 0, false },
    { "Alt+Enter full screen", VK_RETURN, A, 0, true, Action::ToggleFullScreen, 0, 0, 0, true },
    { "Esc windowed", VK_ESCAPE, 0, 0, false, Action::None, 0, 0, 0, false },
    { "Esc full screen", VK_ESCAPE, 0, 0, true, Action::ToggleFullScreen, 0, 0, 0, true },
    { "Space", VK_SPACE, 0, 0, false, Action::TogglePlayPause, 0, 0, 0, true },
    { "Up, one entry", VK_UP, 0, 1, false, Action::None, 0, 0, 0, false },
    { "Up, two entries", VK_UP, 0, 2, false, Action::OpenNext, 0, 0, 0, true },
    { "Ctrl+Page Up", VK_PRIOR, C, 3, false, Action::OpenEntry, 0, 0, 0, true },
    { "Page Down, one entry", VK_NEXT, 0, 1, false, Action::None, 0, 0, 0, false },
    { "Down", VK_DOWN, 0, 3, false, Action::OpenNext, 1, 0, 0, true },
    { "Ctrl+Down opens the last", VK_DOWN, C, 3, false, Action::OpenEntry, 2, 0, 0, true },
    { "Home, empty playlist", VK_HOME, 0, 0, false, Action::None, 0, 0, 0, false },
    { "Home, one entry", VK_HOME, 0, 1, false, Action::Step, 1, 0, 0, true },
    { "Ctrl+Home", VK_HOME, C, 4, false, Action::OpenEntry, 0, 0, 0, true },
    { "End, empty playlist", VK_END, C, 0, false, Action::None, 0, 0, 0, false },
    { "End", VK_END, 0, 1, false, Action::Step, 2, 0, 0, true },
    { "Ctrl+End", VK_END, C, 4, false, Action::OpenEntry, 3, 0, 0, true },
    { "Left", VK_LEFT, 0, 0, false, Action::Step, 0x08, 0, 0, true },
    { "Alt+Left", VK_LEFT, A, 0, false, Action::Step, 0x08, 0, 0, true },
    { "Ctrl+Left", VK_LEFT, C, 0, false, Action::Step, 0x28, 0, 0, true },
    { "Ctrl+Alt+Left", VK_LEFT, C | A, 0, false, Action::Step, 0x48, 0, 0, true },
    { "Right", VK_RIGHT, 0, 0, false, Action::Step, 0x04, 0, 0, true },
    { "Ctrl+Right", VK_RIGHT, C, 0, false, Action::Step, 0x24, 0, 0, true },
    { "Ctrl+Alt+Right", VK_RIGHT, C | A, 0, false, Action::Step, 0x44, 0, 0, true },
    { "Insert", VK_INSERT, 0, 0, false, Action::Open, 0, 0, 0, true },
    { "Ctrl+Insert appends", VK_INSERT, C, 0, false, Action::Open, 1, 0, 0, true },
    { "Delete", VK_DELETE, 0, 0, false, Action::CloseCurrent, 0, 0, 0, true },
    { "Ctrl+Delete", VK_DELETE, C, 0, false, Action::CloseAll, 0, 0, 0, true },
    { "A", 'A', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+A", 'A', C, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+Alt+A", 'A', C | A, 0, false, Action::Screenshot, 1, 0, 0, true },
    { "C", 'C', 0, 0, false, Action::StepCloudMix, 0, 0, 0.1f, true },
    { "Shift+C", 'C', S, 0, false, Action::StepCloudMix, 0, 0, -0.1f, true },
    { "Ctrl+C", 'C', C, 0, false, Action::CopyFrame, 0, 0, 0, true },
    { "Ctrl+Shift+C", 'C', C | S, 0, false, Action::ResetCloudMix, 0, 0, 0, true },
    { "Ctrl+Alt+C", 'C', C | A, 0, false, Action::ResetCloudMix, 0, 0, 0, true },
    { "E", 'E', 0, 0, false, Action::ShowPlaybackWindow, 0, 0, 0, true },
    { "F", 'F', 0, 0, false, Action::StepFog, 0, 0, 0.1f, false },
    { "Shift+F", 'F', S, 0, false, Action::StepFog, 0, 0, -0.1f, false },
    { "Ctrl+F", 'F', C, 0, false, Action::ResetFog, 0, 0, 0, false },
    { "Ctrl+Shift+Alt+F", 'F', C | S | A, 0, false, Action::ToggleFileInfo, 0, 0, 0, false },
    { "G", 'G', 0, 0, false, Action::StepGraphics, 0, 0, 0.1f, true },
    { "Shift+G", 'G', S, 0, false, Action::StepGraphics, 0, 0, -0.1f, true },
    { "Ctrl+G", 'G', C, 0, false, Action::ResetGraphics, 0, 0, 0, true },
    { "Ctrl+Alt+G", 'G', C | A, 0, false, Action::GlInfoCycle, 0, 0, 0, true },
    { "Ctrl+Alt+Shift+G", 'G', C | A | S, 0, false, Action::GlInfoRecreate, 0, 0, 0, true },
    { "H", 'H', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+H", 'H', C, 0, false, Action::ShowPopupMenu, 0, 0, 0, true },
    { "I", 'I', 0, 0, false, Action::DisplaySwitches, LBeamscapeKeyTable::kSwitchOverlayToggle, 0, 0, true },
    { "Ctrl+Shift+I", 'I', C | S, 0, false, Action::DisplaySwitches,
      LBeamscapeKeyTable::kSwitchPcFps | LBeamscapeKeyTable::kSwitchTimecode | kOverlayOn, 0, 0, true },
    { "Alt+I", 'I', A, 0, false, Action::DisplaySwitches, LBeamscapeKeyTable::kSwitchLaserFps | kOverlayOn, 0, 0, true },
    { "Alt+Shift+I", 'I', A | S, 0, false, Action::DisplaySwitches, LBeamscapeKeyTable::kSwitchDspTimecode | kOverlayOn, 0, 0,
      true },
    { "Ctrl+Alt+Shift+I", 'I', C | A | S, 0, false, Action::DisplaySwitches,
      LBeamscapeKeyTable::kSwitchDspTimecode | kOverlayOn, 0, 0, true },
    { "L", 'L', 0, 0, false, Action::StepLineWidth, 0, 0, 0.5f, true },
    { "Shift+L", 'L', S, 0, false, Action::StepLineWidth, 0, 0, -0.5f, true },
    { "Ctrl+L", 'L', C, 0, false, Action::ResetLineWidth, 0, 0, 0, true },
    { "M", 'M', 0, 0, false, Action::ToggleMute, 0, 0, 0, true },
    { "Ctrl+M", 'M', C, 0, false, Action::ToggleCaptionFrame, 0, 0, 0, true },
    { "O", 'O', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+O", 'O', C, 0, false, Action::Open, 0, 0, 0, true },
    { "P", 'P', 0, 0, false, Action::ShowParameters, 0, 0, 0, true },
    { "Q", 'Q', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+Q", 'Q', C, 0, false, Action::Quit, 0, 0, 0, true },
    { "R", 'R', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+R with the show's parameters", 'R', C, 0, false, Action::ResetParameters, 1, 0, 0, true },
    { "Ctrl+Alt+R generic", 'R', C | A, 0, false, Action::ResetParameters, 0, 0, 0, true },
    { "Ctrl+T (the frame's)", 'T', C, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+Shift+Alt+T", 'T', C | S | A, 0, false, Action::ToggleTopmost, 0, 0, 0, true },
    { "V", 'V', 0, 0, false, Action::ToggleSoundInfo, 0, 0, 0, true },
    { "Ctrl+V", 'V', C, 0, false, Action::PasteBackground, 0, 0, 0, true },
    { "W", 'W', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+W", 'W', C, 0, false, Action::CloseCurrent, 0, 0, 0, true },
    { "Ctrl+Alt+W", 'W', C | A, 0, false, Action::Screenshot, 0, 0, 0, true },
    { "X", 'X', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+X", 'X', C, 0, false, Action::CutFrame, 0, 0, 0, true },
    { "Z", 'Z', 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+Z", 'Z', C, 0, false, Action::CloseAll, 0, 0, 0, true },
    { "S (the live window's)", 'S', 0, 0, false, Action::None, 0, 0, 0, false },
    { "B", 'B', 0, 0, false, Action::None, 0, 0, 0, false },
    { "F1", VK_F1, 0, 0, false, Action::None, 0, 0, 0, false },
    { "Shift+F1", VK_F1, S, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+F1", VK_F1, C, 0, false, Action::FullScreenAt, 0, 0, 0, true },
    { "Alt+F1", VK_F1, A, 0, false, Action::PresetPal, 0, 0, 0, true },
    { "Alt+Shift+F1", VK_F1, A | S, 0, false, Action::PresetNtsc, 0, 0, 0, true },
    { "F2", VK_F2, 0, 0, false, Action::ClientSize, 320, 240, 0, true },
    { "F3", VK_F3, 0, 0, false, Action::ClientSize, 640, 480, 0, true },
    { "F4", VK_F4, 0, 0, false, Action::ClientSize, 800, 600, 0, true },
    { "F5", VK_F5, 0, 0, false, Action::ClientSize, 1024, 768, 0, true },
    { "Ctrl+F5", VK_F5, C, 0, false, Action::FullScreenAt, 1024, 768, 0, true },
    { "F6", VK_F6, 0, 0, false, Action::ClientSize, 1280, 800, 0, true },
    { "F7", VK_F7, 0, 0, false, Action::ClientSize, 1280, 1024, 0, true },
    { "F8", VK_F8, 0, 0, false, Action::ClientSize, 1440, 900, 0, true },
    { "F9", VK_F9, 0, 0, false, Action::ClientSize, 1600, 1200, 0, true },
    { "F10", VK_F10, 0, 0, false, Action::None, 0, 0, 0, false },
    { "Ctrl+F10", VK_F10, C, 0, false, Action::None, 0, 0, 0, false },
    { "F11", VK_F11, 0, 0, false, Action::ClientSize, 1920, 1080, 0, true },
    { "Ctrl+F11", VK_F11, C, 0, false, Action::FullScreenAt, 1920, 1080, 0, true },
    { "F12 (the view's)", VK_F12, 0, 0, false, Action::None, 0, 0, 0, false },
  };
  for (const KeyCase& c : cases) {
    // Built anew for each row; what is not set here keeps its initial value, so the rows do not
    // depend on their order.
    LBeamscapeKeyTable::State state;
    state.playlistSize = c.playlistSize;
    state.fullScreen = c.fullScreen;
    const LBeamscapeKeyTable::Command got = LBeamscapeKeyTable::Lookup(c.key, c.modifiers, state);
    // Compared as ints so that a failure prints the numbers of the two operations.
    EXPECT_EQ(int(got.action), int(c.action)) << c.what;
    EXPECT_EQ(got.arg, c.arg) << c.what;
    EXPECT_EQ(got.arg2, c.arg2) << c.what;
    EXPECT_FLOAT_EQ(got.step, c.step) << c.what;
    EXPECT_EQ(got.handled, c.handled) << c.what;
  }
}

// ---- keys on a real window

// Holds the modifier keys for as long as it lives, as the thread's key state sees them.
class HeldKeys {
public:
  // Presses the keys in the given order, then pumps: the thread's key state follows the key
  // messages as they are taken from the queue, so without the pump the next OnKey could still see
  // no modifier.
  explicit HeldKeys(std::initializer_list<int> keys) : m_keys(keys)
  {
    for (int vk : m_keys)
      ui_input_key(vk, true);
    PumpMessages();
  }
  // Releases and pumps again, so code after the enclosing block runs without modifiers. The tests
  // use inner blocks for this; a Shift left down would turn the next L into Shift+L.
  ~HeldKeys()
  {
    for (int vk : m_keys)
      ui_input_key(vk, false);
    PumpMessages();
  }
  // A copy would release the keys at its own end while the first object still counts on them being
  // down.
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

private:
  // A copy of the list, since the array behind an initializer_list is gone after the constructor
  // call while the destructor still needs the keys.
  std::vector<int> m_keys;
};

// The parameters' built-in values and defaults in the handlers, and no settings path.
void RestoreBuiltIn()
{
  // The handlers outlive a window and its test, so the fixture calls this on both sides of each
  // test; otherwise a changed fog or line width would reach the next one.
  set_beamscape_settings_path(XAString<char>());
  const LBeamscapePars builtIn;
  // Made the defaults as well as the current values, because the reset operations are checked
  // against BeamscapeDefaultPars().
  builtIn.SetAsDefaults();
  builtIn.SendToHandlers(kBeamscapeMaskAll);
}

// A listener answering the ids it is given and recording what it was offered.
class AnsweringListener : public LBeamscapeStatusCallback {
public:
  bool OnStatusCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override
  {
    (void)extra;
    (void)handlerInfo;
    // Recorded before the answer is given, so offers that are turned down show up in the list too.
    offered.push_back({ id, code });
    return answers.count(id) != 0;
  }
  // May be changed between two commands. Emptied, it leaves a listener that only watches, and the
  // window's own table gets its turn.
  std::set<UINT> answers;
  // Id and notification code in order of arrival; the code tells a command from an update request
  // for the same id.
  std::vector<std::pair<UINT, int>> offered;
};

// Gives each test a live window, created as a child of a plain parent, with built-in parameters.
// Tests about frames or client sizes replace the child by a popup first.
class LBeamscapeKeysTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Remembered so that TearDown goes back to the real clock only if this fixture was the one
    // that left it.
    m_clockWasVirtual = clock_is_virtual();
    // Starts at the present reading, so time does not jump for anything that already took a
    // timestamp.
    clock_set_virtual(clock_now_us());
    RestoreBuiltIn();
    ASSERT_NE(m_window.New<LBeamscapeDsp>(), nullptr);
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    PumpMessages();
    Sync();
  }
  void TearDown() override
  {
    // A listener is a local of its test and has ended by now, so the window must let go of it
    // before its destruction can send anything that way.
    W().SetStatusCallback(nullptr);
    // Destroyed before the parameters are restored, so the window does not take part in those
    // changes.
    m_window.Clear();
    RestoreBuiltIn();
    if (!m_clockWasVirtual)
      clock_set_real();
  }
  LBeamscapeDsp& W() { return *m_window; }
  // Keys and commands send their changes to the handlers. The tests call this before they compare
  // W().pars, so that the comparison does not use values from before the key.
  void Sync() { W().pars.ReadFromHandlers(); }
  SIZE Client()
  {
    RECT r {};
    W().GetClientRect(&r);
    return SIZE { r.right - r.left, r.bottom - r.top };
  }
  // Takes the same entry as a routed command but keeps its result: true when a listener or the
  // window took it, false when it is left to further routing.
  BOOL Command(UINT id) { return W().OnCmdMsg(id, int(CN_COMMAND), nullptr, nullptr); }

  bool m_clockWasVirtual { false };
  // Declared before the window, so it is destroyed after it; the window is its child.
  ParentWindow m_parent;
  AMem<LBeamscapeDsp> m_window;
};

TEST_F(LBeamscapeKeysTest, SizeKeysGoFullScreenInThatDisplayModeOrResizeTheWindow)
{
  // The backend's counter is not reset here, so only the difference to this reading says anything
  // about this test.
  const int modesBefore = TestBackend()->modeChanges;
  {
    // OnKey receives no modifiers, so Ctrl has to be down for the call and up again before the
    // steps that follow.
    HeldKeys ctrl { VK_CONTROL };
    EXPECT_TRUE(W().OnKey(VK_F5, 1, 0));
  }
  EXPECT_TRUE(W().fullScreen);
  EXPECT_EQ(W().fullScreenWidth, 1024);
  EXPECT_EQ(W().fullScreenHeight, 768);
  EXPECT_GT(TestBackend()->modeChanges, modesBefore) << "the display mode changes to the size";
  EXPECT_EQ(Client().cx, 1024);
  EXPECT_EQ(Client().cy, 768);

  // Alt+Enter (a system key) comes back into the parent.
  EXPECT_TRUE(W().OnSysKey(VK_RETURN, 1, 0));
  // Alt was not held for that call: for Enter in full screen, arriving as a system key is enough,
  // unlike A and C in the live window's test below.
  EXPECT_FALSE(W().fullScreen);
  EXPECT_NE(W().GetStyle() & WS_CHILD, 0u);
  EXPECT_EQ(::GetParent(W().m_hWnd), m_parent.m_hWnd);
  // The table has no operation for B, so the key stays with the default processing.
  EXPECT_FALSE(W().OnSysKey('B', 1, 0));

  // Without Ctrl the window takes the size; F10 has none.
  ASSERT_TRUE(W().CreateAsPopup(&m_parent, nullptr));
  // The size is that of the client area; the popup's frame comes on top of it.
  EXPECT_TRUE(W().OnKey(VK_F3, 1, 0));
  EXPECT_EQ(Client().cx, 640);
  EXPECT_EQ(Client().cy, 480);
  EXPECT_FALSE(W().OnKey(VK_F10, 1, 0));
  EXPECT_EQ(Client().cx, 640);
  EXPECT_FALSE(W().fullScreen);
}

TEST_F(LBeamscapeKeysTest, CtrlMLeavesAChildAloneAndCyclesAPopupsFrame)
{
  HeldKeys ctrl { VK_CONTROL };
  const DWORD childStyle = W().GetStyle();
  // The table marks Ctrl+M as handled, but the operation refuses a child window, and that refusal
  // becomes the result of OnKey.
  EXPECT_FALSE(W().OnKey('M', 1, 0));
  EXPECT_EQ(W().GetStyle(), childStyle);
  EXPECT_FALSE(W().muted) << "Ctrl+M is no mute";

  ASSERT_TRUE(W().CreateAsPopup(&m_parent, nullptr));
  struct Expect {
    bool caption;
    bool sizing;
  };
  // A new popup has caption and sizing border. The presses take away the caption, then the border,
  // and the third brings both back, so the cycle ends where it began.
  for (const Expect& e : { Expect { false, true }, Expect { false, false }, Expect { true, true } }) {
    EXPECT_TRUE(W().OnKey('M', 1, 0));
    const DWORD style = W().GetStyle();
    // WS_CAPTION consists of two bits, one of them WS_BORDER. Testing for non-zero would take a
    // plain border for a caption, so the whole mask is compared.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, e.caption);
    EXPECT_EQ((style & WS_THICKFRAME) != 0, e.sizing);
  }
}

TEST_F(LBeamscapeKeysTest, VideoPresetsSetTheFrameAndScaleTheGraphicsAgainAtEachPress)
{
  ASSERT_TRUE(W().CreateAsPopup(&m_parent, nullptr));
  W().pars.o_graphics_size_x = 0.8f;
  W().pars.o_graphics_size_y = 0.6f;
  W().pars.SendToHandlers(kBeamscapeMaskAll);
  Sync();

  struct Press {
    const char* what;
    std::initializer_list<int> held;
    // Applies to the width alone; both directions are then multiplied by 0.9.
    double widthScale;
    int height;
    float frameRate;
  };
  const Press presses[] = {
    { "PAL", { VK_MENU }, 0.91525424, 576, 25.0f },
    { "PAL again", { VK_MENU }, 0.91525424, 576, 25.0f },
    { "NTSC", { VK_MENU, VK_SHIFT }, 1.1, 480, 29.97f },
  };
  for (const Press& p : presses) {
    // Taken before the press. They hold the result of the previous round, because each round ends
    // its press with Sync.
    const float x = W().pars.o_graphics_size_x;
    const float y = W().pars.o_graphics_size_y;
    {
      HeldKeys held(p.held);
      EXPECT_TRUE(W().OnSysKey(VK_F1, 1, 0)) << p.what;
    }
    Sync();
    EXPECT_EQ(Client().cx, 720) << p.what;
    EXPECT_EQ(Client().cy, p.height) << p.what;
    // The width passes through two steps and is rounded to float after the first. The expected
    // value repeats both roundings, to stay within the few units in the last place that
    // EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ(W().pars.o_graphics_size_x, float(double(float(double(x) * p.widthScale)) * 0.9)) << p.what;
    EXPECT_FLOAT_EQ(W().pars.o_graphics_size_y, float(double(y) * 0.9)) << p.what;
    // Line width and frame rate are set outright, so they do not drift with repeated presses as
    // the size does.
    EXPECT_FLOAT_EQ(W().pars.o_line_width, 3.0f) << p.what;
    EXPECT_FLOAT_EQ(W().aviFrameRate, p.frameRate) << p.what;
  }
}

TEST_F(LBeamscapeKeysTest, AdjusterKeysReachTheParametersAndTheFogKeysStayUnhandled)
{
  // Read, not assumed, so the test holds whatever the built-in width is: L adds 0.5 and Shift+L
  // takes it away again.
  const float lineWidth = W().pars.o_line_width;
  EXPECT_TRUE(W().OnKey('L', 1, 0));
  Sync();
  EXPECT_NEAR(W().pars.o_line_width, lineWidth + 0.5f, 1e-4f);
  {
    HeldKeys shift { VK_SHIFT };
    EXPECT_TRUE(W().OnKey('L', 1, 0));
  }
  Sync();
  EXPECT_NEAR(W().pars.o_line_width, lineWidth, 1e-4f);

  // F moves the fog to forced and still leaves the key to the default processing.
  ASSERT_NE(W().pars.o_fog_force, 1);
  // False although the fog changes: the result comes from the table's handled flag, not from
  // whether something was done.
  EXPECT_FALSE(W().OnKey('F', 1, 0));
  Sync();
  EXPECT_EQ(W().pars.o_fog_force, 1);
  EXPECT_NEAR(W().pars.o_fog_intensity, 0.1f, 1e-4f);

  // Ctrl+R takes everything back.
  {
    HeldKeys ctrl { VK_CONTROL };
    EXPECT_TRUE(W().OnKey('R', 1, 0));
  }
  Sync();
  EXPECT_EQ(W().pars.o_fog_force, BeamscapeDefaultPars().o_fog_force);

  // M mutes and unmutes; V shows the sound format; Ctrl+Alt+G cycles the GL lines.
  EXPECT_TRUE(W().OnKey('M', 1, 0));
  EXPECT_TRUE(W().muted);
  EXPECT_TRUE(W().OnKey('M', 1, 0));
  EXPECT_FALSE(W().muted);
  EXPECT_TRUE(W().OnKey('V', 1, 0));
  EXPECT_TRUE(W().showSoundInfo);
  {
    HeldKeys ctrlAlt { VK_CONTROL, VK_MENU };
    // Both modifiers stay down through the loop; the third press returns to 0, so the cycle has
    // three states.
    for (int expected : { 1, 2, 0 }) {
      EXPECT_TRUE(W().OnKey('G', 1, 0));
      EXPECT_EQ(W().glInfoLines, expected);
    }
  }
}

// S has no operation in the shared table, so a true result here can only come from the live
// window's own handling.
TEST_F(LBeamscapeKeysTest, TheLiveWindowsOwnKeysAreTakenEvenWhenABusyWindowRefusesThem)
{
  // S needs a place to remember the selection; without one it is the base's (which ignores it).
  EXPECT_FALSE(W().OnKey('S', 1, 0));
  set_beamscape_settings_path("Nzq Creator");
  // Also keeps the test from stopping at a modal dialog. The true results show that refusing the
  // operation and leaving the key are different things.
  W().busy = true; // the selection dialog is refused, the key still taken
  EXPECT_TRUE(W().OnKey('S', 1, 0));
  {
    HeldKeys ctrl { VK_CONTROL };
    EXPECT_TRUE(W().OnKey('S', 1, 0));
  }
  set_beamscape_settings_path(XAString<char>());
  {
    HeldKeys alt { VK_MENU };
    EXPECT_TRUE(W().OnSysKey('A', 1, 0)) << "Write AVI refused while busy";
    EXPECT_TRUE(W().OnSysKey('C', 1, 0)) << "convert refused while busy";
  }
  // The block above released Alt, and the window is still busy: coming in as a system key is not
  // enough for A and C, the modifier itself must be down.
  EXPECT_FALSE(W().OnSysKey('A', 1, 0)) << "A without Alt is the base's";
  EXPECT_FALSE(W().OnSysKey('C', 1, 0));
  W().busy = false;
}

// ---- popup commands

TEST_F(LBeamscapeKeysTest, ListenersAnswerFirstAndTheWindowsTableOnlyWhenNoneDid)
{
  ASSERT_TRUE(W().CreateAsPopup(&m_parent, nullptr));
  AnsweringListener frame;
  frame.answers = { IDM_POPUP_FULL_SCREEN, IDM_POPUP_CAPTION_FRAME, IDM_POPUP_ALWAYS_ON_TOP };
  W().SetStatusCallback(&frame);
  // The commands below return true in either case, so only the unchanged style, full screen and
  // topmost state prove that the listener's answer kept the window's table from running.
  const DWORD style = W().GetStyle();
  for (UINT id : { IDM_POPUP_FULL_SCREEN, IDM_POPUP_CAPTION_FRAME, IDM_POPUP_ALWAYS_ON_TOP })
    EXPECT_TRUE(Command(id)) << id;
  EXPECT_FALSE(W().fullScreen);
  EXPECT_EQ(W().GetStyle(), style);
  EXPECT_FALSE(W().IsTopmost());

  // Nobody answers: the window's own entries run; always on top is not among them.
  frame.answers.clear();
  EXPECT_TRUE(Command(IDM_POPUP_CAPTION_FRAME));
  // Only one of the caption's two bits has to be missing for the caption to be gone, so the masked
  // style is compared with the full mask.
  EXPECT_NE(W().GetStyle() & WS_CAPTION, DWORD(WS_CAPTION));
  EXPECT_FALSE(Command(IDM_POPUP_ALWAYS_ON_TOP));
  EXPECT_FALSE(W().IsTopmost());
  EXPECT_TRUE(Command(IDM_POPUP_FULL_SCREEN));
  EXPECT_TRUE(W().fullScreen);
  // Exit in full screen only leaves it.
  EXPECT_TRUE(Command(IDM_POPUP_EXIT));
  // The same command has two outcomes: in full screen it is taken and leaves a visible window,
  // while the popup at the end of this test hides and returns false.
  EXPECT_FALSE(W().fullScreen);
  EXPECT_TRUE(W().IsWindowVisible());

  // Update requests are offered to the listener too, then go to the framework, which has no
  // handler for the popup's items; nothing runs.
  frame.offered.clear();
  CCmdUI item;
  item.m_nID = IDM_POPUP_MUTE;
  EXPECT_FALSE(W().OnCmdMsg(IDM_POPUP_MUTE, int(CN_UPDATE_COMMAND_UI), &item, nullptr));
  EXPECT_FALSE(W().muted);
  // The list was emptied just before, so one entry means the request was offered exactly once.
  ASSERT_EQ(frame.offered.size(), 1u);
  EXPECT_EQ(frame.offered[0].second, int(CN_UPDATE_COMMAND_UI));

  // A popup window that exits hides itself and leaves the command to the routing.
  EXPECT_FALSE(Command(IDM_POPUP_EXIT));
  EXPECT_FALSE(W().IsWindowVisible());
}

TEST_F(LBeamscapeKeysTest, PopupItemsArriveAsCommandsAndReachTheirOperations)
{
  // As the menu delivers it: a WM_COMMAND to the window.
  W().SendMessage(WM_COMMAND, IDM_POPUP_MUTE, 0);
  // The low word of the WM_COMMAND parameter is the id and the high word 0 marks a menu, so this
  // covers the way from message to routing that Command() skips.
  EXPECT_TRUE(W().muted);
  EXPECT_TRUE(Command(IDM_POPUP_MUTE));
  EXPECT_FALSE(W().muted);

  LBeamscapePars changed(W().pars);
  // Moved away from its default first, since a reset that did nothing would otherwise pass as
  // well.
  changed.o_fog_intensity = 0.3f;
  changed.SendToHandlers(kBeamscapeMaskAll);
  Sync();
  EXPECT_TRUE(Command(IDM_POPUP_RESET_PROPERTIES));
  Sync();
  EXPECT_FLOAT_EQ(W().pars.o_fog_intensity, BeamscapeDefaultPars().o_fog_intensity);

  // "Select DSPs..." belongs to the live window (refused here while busy, but taken); the player
  // leaves it to the routing.
  W().busy = true;
  EXPECT_TRUE(Command(IDM_POPUP_SELECT_DSPS));
  W().busy = false;
  // Created without DSP support, in contrast to the fixture's window, to show that the same id is
  // answered by the live class only.
  AMem<LBeamscape> player;
  ASSERT_NE(player.New<LBeamscape>(false), nullptr);
  ASSERT_TRUE(player->CreateAsChild(&m_parent, nullptr));
  EXPECT_FALSE(player->OnCmdMsg(IDM_POPUP_SELECT_DSPS, int(CN_COMMAND), nullptr, nullptr));
  EXPECT_FALSE(player->OnCmdMsg(42000, int(CN_COMMAND), nullptr, nullptr)) << "not a command of the window";
}

} // namespace
