// The parameter window and its pages, headless: opening with and without a visualisation
// window, the tool bars and their commands, the pages and what they bind, input through the
// window layer, and screenshots of the main page and of the whole window.

#include "beamscape/params/window/LBeamscapeParameterDlg.h"

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "beamscape/params/window/BeamscapeParamResources.h"
#include "beamscape/params/window/LBeamscapeParamBgBitmapDialog.h"
#include "beamscape/params/window/LBeamscapeParamFogDialog.h"
#include "beamscape/params/window/LBeamscapeParamMainDialog.h"
#include "beamscape/params/window/LBeamscapeParamOpenGlDialog.h"
#include "beamscape/params/LCurrentOBPPars.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiScale.h"
#include "tests/beamscape/params/ParamsTestSupport.h"
#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/LButton.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"
#include "values/controls/LSpinXY.h"

namespace {

// Registered while globals are initialised, so it is in place before the tests start, and the
// registry folder is redirected before a window can load or store settings. The test framework
// owns and deletes the object.
[[maybe_unused]] testing::Environment* const g_registryEnvironment = testing::AddGlobalTestEnvironment(new RegistryInTempFolder);

// Stands in for the visualisation window: records the tool bar's calls.
class StandInWindow : public LBeamscapeParameterOwner {
public:
  void ResetParameters(bool useFile, uint32_t mask) override
  {
    // The mask is written in decimal, so "reset 1 1" reads as useFile true, mask 1.
    calls.push_back("reset " + std::to_string(int(useFile)) + " " + std::to_string(mask));
  }
  bool LoadParameters(XAString<char> path) override
  {
    calls.push_back("load '" + Str(path) + "'");
    // Reports success, as a window that had loaded the file would.
    return true;
  }
  bool SaveParameters(XAString<char> path) override
  {
    calls.push_back("save '" + Str(path) + "'");
    return true;
  }
  std::vector<std::string> calls;
};

// Which handlers gained connections: a bound control connects to its parameter's handler.
class BindingCounter {
public:
  BindingCounter()
  {
    // Remembers the receiver counts as they are now. Other receivers may already be connected, so
    // only an increase over these numbers counts as a binding.
    for (int i = 0; i < kBeamscapeParamCount; ++i)
      m_before[i] = beamscape_param_handler(i)->GetReceiverCount();
  }
  std::set<std::string> Bound() const
  {
    std::set<std::string> names;
    for (int i = 0; i < kBeamscapeParamCount; ++i)
      if (beamscape_param_handler(i)->GetReceiverCount() > m_before[i])
        names.insert(BeamscapeParamRows[i].name);
    return names;
  }

private:
  int m_before[kBeamscapeParamCount] {};
};

// Opens the parameter window over a small parent window and drives it through simulated input.
// Open creates it on first use, At finds a control by page and identifier, and Int, Double and
// Text read the live values to compare with.
class ParameterWindowTest : public ControlsTest {
protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    // The built-in values go in before a window exists, so its controls start from known values.
    RestoreBuiltIn();
    register_beamscape_parameters(nullptr);
    m_parent.CreateEx(0, nullptr, "player", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    ASSERT_NE(m_parent.m_hWnd, nullptr);
    // Empties the log so that later checks for no message see only what this test caused.
    message_box_take_log();
  }
  void TearDown() override
  {
    // The dialog goes before its parent: the parent owns it, and destroying an owner window
    // destroys the windows it owns as well.
    m_window.Clear();
    if (m_parent.m_hWnd)
      m_parent.DestroyWindow();
    ControlsTest::TearDown();
    RestoreBuiltIn();
  }
  // Sets the defaults as well as the values, since a reset in the window goes back to the
  // defaults.
  static void RestoreBuiltIn()
  {
    const LBeamscapePars builtIn;
    builtIn.SetAsDefaults();
    builtIn.SendToHandlers(kBeamscapeMaskAll);
  }

  LBeamscapeParameterDlg& Open(LBeamscapeParameterOwner* owner = nullptr)
  {
    // Created once. A later call shows the same window again and ignores its owner argument.
    if (!m_window) {
      m_window.New();
      // The owner is set before opening because the tool bar depends on it: one button without an
      // owner, four with one.
      m_window->SetVisualizationWindow(owner);
    }
    EXPECT_TRUE(m_window->Open(&m_parent));
    Pump();
    return *m_window;
  }
  LDialogManager& Manager() const { return *m_window->GetPageManager(); }
  LDialog& PageAt(int index) const { return *Manager().GetEntry(index).page; }
  template <typename Control> Control& At(int page, UINT id) const
  {
    // GetDlgItem finds the window handle, FromHandlePermanent the C++ object attached to it, and
    // the cast checks that the page really uses the expected control class.
    Control* c = dynamic_cast<Control*>(CWnd::FromHandlePermanent(::GetDlgItem(PageAt(page).m_hWnd, int(id))));
    EXPECT_NE(c, nullptr) << "page " << page << ", control " << id;
    return *c;
  }
  static void SetDouble(const char* name, double value)
  {
    // Goes to the handler as a modify message instead of writing to the value, so that whatever is
    // connected to the handler hears of the change.
    LValueModifyMsgToReceiver(beamscape_param_handler(IndexOf(name))->AsReceiver()).SetDouble(0x10400, value, VALUE_ATTR_VALUE);
  }
  static double Double(const char* name) { return LiveValue(name)->GetDouble(VALUE_ATTR_VALUE); }
  static int Int(const char* name) { return LiveValue(name)->GetInt(VALUE_ATTR_VALUE); }
  static std::string Text(const char* name) { return Str(LiveValue(name)->GetText(VALUE_ATTR_VALUE)); }
  // The centre of a window in its client coordinates.
  static POINT Centre(const CWnd& w)
  {
    RECT r;
    // A client rectangle starts at 0, 0, so half of right and bottom is the centre.
    w.GetClientRect(&r);
    return { r.right / 2, r.bottom / 2 };
  }
  static void ClickCentre(const CWnd& w)
  {
    const POINT c = Centre(w);
    Click(w, c.x, c.y);
    AdvanceMs(600); // no double click with the next one
  }
  // Scrolls the control into view the way the keyboard does, then clicks it.
  static void FocusAndClick(CWnd& w)
  {
    w.SetFocus();
    Pump();
    ClickCentre(w);
  }
  void ClickToolButton(UINT id)
  {
    CToolBar* bar = m_window->GetToolBar();
    ASSERT_NE(bar, nullptr);
    // Looks the button up by command, so the click does not depend on its position in the bar.
    const int index = bar->CommandToIndex(id);
    ASSERT_GE(index, 0) << id;
    RECT r;
    bar->GetItemRect(index, &r);
    Click(*bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    AdvanceMs(600);
  }
  static void TypeInto(CEdit& edit, const std::string& text)
  {
    edit.SetFocus();
    // Selecting from 0 to -1 marks the whole text, so what is typed replaces it. Enter at the end
    // finishes the entry without moving the focus.
    edit.SendMessage(EM_SETSEL, 0, -1);
    Pump();
    Type(text);
    Key(VK_RETURN);
  }

  CWnd m_parent;
  LDialog m_host; // for pages on their own
  AMem<LBeamscapeParameterDlg> m_window;
};

TEST_F(ParameterWindowTest, WithoutAVisualisationWindowTheBarOnlyResets)
{
  // No owner is given, so the bar has just the reset button, and load and save have nothing to act
  // on.
  LBeamscapeParameterDlg& window = Open();
  EXPECT_EQ(window.GetWindowText(), "Beamscape Parameters");
  EXPECT_TRUE(window.IsWindowVisible());
  EXPECT_EQ(::GetWindow(window.m_hWnd, GW_OWNER), m_parent.m_hWnd);
  ASSERT_NE(window.GetToolBar(), nullptr);
  ASSERT_EQ(window.GetToolBar()->GetCount(), 1);
  EXPECT_EQ(window.GetToolBar()->GetItemID(0), UINT(IDM_PARAM_RESET_FILE));

  // The pages stack in order; the list's "OpenGL Setup" is collapsed, the window's expanded.
  const struct {
    const char* caption;
    bool expanded;
  } pages[] = { { "Main", true }, { "Fog", true }, { "OpenGL Setup", true }, { "Background 1", false }, { "Background 2", false },
    { "Background 3", false }, { "Background 4", false } };
  // Seven of the list's nine pages become dialogs here; "Test" and "Scanner Simulate Parameters"
  // have none.
  ASSERT_EQ(Manager().GetPageCount(), 7);
  // Starts above the first header; from then on each header must lie lower than the one before it.
  int lastTop = -1;
  for (int i = 0; i < 7; ++i) {
    const LDialogManager::Entry& e = Manager().GetEntry(i);
    EXPECT_EQ(e.header->GetWindowText(), pages[i].caption);
    EXPECT_EQ(e.header->IsExpanded(), pages[i].expanded) << pages[i].caption;
    EXPECT_EQ(e.page->IsWindowVisible() != FALSE, pages[i].expanded) << pages[i].caption;
    RECT r;
    e.header->GetWindowRect(&r);
    EXPECT_GT(r.top, lastTop) << pages[i].caption;
    lastTop = r.top;
  }
  // The built list has 82 entries, one of them the end.
  EXPECT_EQ(window.GetEntries().GetSize(), 81) << "the page list, without its end";
  // The three fixed pages take entries 0 to 2, so entry 5 is the background with index 5 - 3 = 2,
  // captioned "Background 3".
  EXPECT_EQ(dynamic_cast<LBeamscapeParamBgBitmapDialog&>(PageAt(5)).GetIndex(), 2);

  // Load and save without a visualisation window do nothing.
  window.SendMessage(WM_COMMAND, IDM_PARAM_LOAD);
  window.SendMessage(WM_COMMAND, IDM_PARAM_SAVE);
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(ParameterWindowTest, WithAVisualisationWindowTheFourButtonsReachIt)
{
  StandInWindow standIn;
  LBeamscapeParameterDlg& window = Open(&standIn);
  CToolBar* bar = window.GetToolBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetCount(), 4);
  // The order of the buttons from left to right; the clicks further down follow it too.
  const UINT order[] = { IDM_PARAM_RESET_FILE, IDM_PARAM_RESET_GENERIC, IDM_PARAM_LOAD, IDM_PARAM_SAVE };
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(bar->GetItemID(i), order[i]);

  const struct {
    UINT id;
    const char* tip;
  } tips[] = { { IDM_PARAM_RESET_GENERIC, "Reset all Parameters to Defaults  (Ignore Nzq Parameters)" },
    { IDM_PARAM_RESET_FILE, "Reset all Parameters to Defaults" }, { IDM_PARAM_LOAD, "Load Parameters from File" },
    { IDM_PARAM_SAVE, "Save current Parameters to File" } };
  for (const auto& t : tips) {
    NMTTDISPINFOA info;
    info.hdr.hwndFrom = nullptr;
    info.hdr.code = TTN_GETDISPINFOA;
    info.hdr.idFrom = t.id;
    // Empty beforehand, so a window that supplies no tip fails the comparison instead of passing
    // on leftover text.
    info.szText[0] = 0;
    window.SendMessage(WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(info.szText, t.tip);
  }

  for (UINT id : order)
    ClickToolButton(id);
  // The two resets differ in the useFile flag alone and share mask 1, which selects blocks A and
  // C. Load and save hand over an empty path, so the choice of a file is left to the owner.
  EXPECT_EQ(standIn.calls, std::vector<std::string>({ "reset 1 1", "reset 0 1", "load ''", "save ''" }));
}

TEST_F(ParameterWindowTest, EachPageBindsItsParameters)
{
  LDialog& host = m_host;
  MakePage(host);
  // The parameters of blocks A to C that no page offers. There are 7 of them, which leaves 72 - 7
  // = 65 for the window.
  const std::set<std::string> outside = { "o_no_blending", "o_draw_circle", "o_draw_plane", "o_sim_pos", "o_sim_intensity", "o_sim_freqf",
    "o_sim_color_delayf" };
  // Creates one page on its own and returns the names it binds. The first argument is a null
  // pointer that serves only to name the page class.
  auto bind = [&](auto* made, UINT templateId, int32_t index) {
    AMem<LDialog> page;
    auto* p = page.New<std::remove_pointer_t<decltype(made)>>();
    // The index has to be known before Create, because the controls connect to their parameters
    // while the page is being created.
    if constexpr (std::is_same_v<decltype(made), LBeamscapeParamBgBitmapDialog*>)
      p->SetIndex(index);
    // Taken just before Create, so the difference is what this page adds.
    BindingCounter counter;
    EXPECT_TRUE(page->Create(templateId, &host));
    std::set<std::string> bound = counter.Bound();
    page.Clear();
    EXPECT_EQ(BindingCounter().Bound().size(), 0u) << "the bindings go with the page";
    return bound;
  };
  const std::set<std::string> main = bind(static_cast<LBeamscapeParamMainDialog*>(nullptr), IDD_BEAMSCAPE_PARAM_MAIN, 0);
  const std::set<std::string> fog = bind(static_cast<LBeamscapeParamFogDialog*>(nullptr), IDD_BEAMSCAPE_PARAM_FOG, 0);
  const std::set<std::string> openGl = bind(static_cast<LBeamscapeParamOpenGlDialog*>(nullptr), IDD_BEAMSCAPE_PARAM_OPENGL, 0);
  const std::set<std::string> bg2 = bind(static_cast<LBeamscapeParamBgBitmapDialog*>(nullptr), IDD_BEAMSCAPE_PARAM_BG_BITMAP, 2);
  EXPECT_EQ(main.size(), 18u);
  EXPECT_EQ(fog.size(), 7u);
  EXPECT_EQ(openGl.size(), 9u);
  EXPECT_EQ(bg2, std::set<std::string>({ "o_bg2", "o_bg2_load", "o_bg2_filename", "o_bg2_intensity", "o_bg2_size_x", "o_bg2_size_y",
                   "o_bg2_pos_x", "o_bg2_pos_y" }));
  EXPECT_TRUE(main.count("o_simulate") && main.count("o_scanner_pos_x") && main.count("o_scanner_pos_y") && main.count("o_line_width"));
  // One parameter sits on two pages, which matters for the total below.
  EXPECT_TRUE(fog.count("o_fog_3d") && openGl.count("o_fog_3d"));

  // The whole window: 65 parameters of blocks A to C, each registered under its path.
  BindingCounter counter;
  Open();
  const std::set<std::string> all = counter.Bound();
  // The pages add up to 18 + 7 + 9 + 4 * 8 = 66, less one because o_fog_3d is on both the fog and
  // the OpenGL page.
  EXPECT_EQ(all.size(), 65u);
  for (const std::string& name : all) {
    const LBeamscapeParamRow* row = beamscape_param_row_by_name(name.c_str());
    ASSERT_NE(row, nullptr);
    EXPECT_LE(row->number, 72) << name << " is of block D";
    EXPECT_EQ(outside.count(name), 0u) << name;
    // The path must lead to the same handler that the table gives for the row. Row numbers start
    // at 1, handler indices at 0.
    EXPECT_EQ(HandlerAt(beamscape_value_path(XAString<char>(name.c_str())).CStr()), beamscape_param_handler(row->number - 1)) << name;
  }
  for (const std::string& name : main)
    EXPECT_EQ(all.count(name), 1u) << name;
}

TEST_F(ParameterWindowTest, ControlsChangeTheirParametersThroughInput)
{
  Open();
  // The three-state switch cycles from its default 2.
  LCheckbox& graphics = At<LCheckbox>(0, IDC_MAIN_GRAPHICS);
  ASSERT_EQ(Int("o_graphics_force"), 2);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    ClickCentre(graphics);
    seen.push_back(Int("o_graphics_force"));
  }
  // From 2 the next click wraps round to 0, then come 1 and 2 again.
  EXPECT_EQ(seen, std::vector<int>({ 0, 1, 2 }));

  // A line width above the maximum of 99 is clamped without a message; Enter keeps the window.
  LEditString& lineWidth = At<LEditString>(0, IDC_MAIN_LINE_WIDTH);
  TypeInto(lineWidth, "150");
  EXPECT_EQ(Double("o_line_width"), 99.0);
  // The box must show the clamped value as the parameter formats it, not the 150 that was typed.
  EXPECT_EQ(lineWidth.GetWindowText(), Text("o_line_width"));
  EXPECT_EQ(lineWidth.GetWindowText().substr(0, 3), "99.");
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_TRUE(m_window->IsWindowVisible());
  // IDOK is command 1, which Enter produces in a dialog. The window has to ignore it, or finishing
  // an entry with Enter would close it.
  m_window->SendMessage(WM_COMMAND, IDOK);
  EXPECT_TRUE(m_window->IsWindowVisible()) << "command 1 does not close it";

  // Both "True 3D Fog" boxes show o_fog_3d.
  LCheckbox& fogPage3d = At<LCheckbox>(1, IDC_FOG_3D);
  LCheckbox& openGl3d = At<LCheckbox>(2, IDC_OPENGL_FOG_3D);
  // Off to begin with, so the 1 seen after the click comes from the other page.
  ASSERT_EQ(openGl3d.GetShownValue(), 0);
  FocusAndClick(fogPage3d);
  EXPECT_EQ(Int("o_fog_3d"), 1);
  // The click went to the fog page. This box follows because both are connected to the same
  // handler.
  EXPECT_EQ(openGl3d.GetShownValue(), 1);

  // "Background 3", opened by its header, edits background 2.
  LCaptionButton& header = *Manager().GetEntry(5).header;
  // Background pages start collapsed, so the page must be opened before its controls can be
  // clicked.
  FocusAndClick(header);
  ASSERT_TRUE(header.IsExpanded());
  TypeInto(At<LEditString>(5, IDC_BG_INTENSITY), "3");
  EXPECT_EQ(Double("o_bg2_intensity"), 3.0);
  // The neighbour keeps its value, so the page works on its own index and not on the number in its
  // caption.
  EXPECT_EQ(Double("o_bg1_intensity"), 1.0);
  ClickCentre(At<LCheckbox>(5, IDC_BG_ON));
  // The same three-state cycle as above: from the default 2 a click leads to 0.
  EXPECT_EQ(Int("o_bg2"), 0);
  EXPECT_EQ(Int("o_bg1"), 2);
}

// The switch of a background page, beside Load, says what it is, and reached with Shift+Tab
// from Load it shows its focus: a frame round its caption, beside the box, in the composed
// pixels. Space then switches the background off.
TEST_F(ParameterWindowTest, TheBackgroundSwitchHasACaptionAndShowsItsFocus)
{
  LBeamscapeParameterDlg& window = Open();
  RECT frame;
  window.GetWindowRect(&frame);
  // A fixed height keeps the layout, and with it the scrolling, the same from run to run.
  window.MoveWindow(40, 40, frame.right - frame.left, 640);
  Manager().GetEntry(3).header->OnClicked();
  Pump();
  LCheckbox& box = At<LCheckbox>(3, IDC_BG_ON);
  EXPECT_EQ(box.GetWindowText(), "On");
  CWnd* load = CWnd::FromHandlePermanent(::GetDlgItem(PageAt(3).m_hWnd, IDC_BG_LOAD));
  ASSERT_NE(load, nullptr);
  // The focus starts on Load, so the first picture shows the switch without it and Shift+Tab has
  // one step to go back.
  load->SetFocus();
  Pump();
  int w = 0, h = 0;
  const std::vector<std::uint32_t> before = Pixels(box, w, h);
  // Shift is held down as separate input because Key sends just the one key.
  ui_input_key(VK_SHIFT, true);
  Key(VK_TAB);
  ui_input_key(VK_SHIFT, false);
  Pump();
  ASSERT_EQ(::GetFocus(), box.m_hWnd);
  const std::vector<std::uint32_t> focused = Pixels(box, w, h);
  ASSERT_EQ(focused.size(), before.size());
  ASSERT_GT(w, 0);
  const int boxWidth = 13 * ui_scale_unit(); // the square, frames included
  // The bounds start inverted so that the first changed pixel sets them. With no change at all the
  // height comes out negative and the checks below fail.
  int frameLeft = w, frameTop = h, frameBottom = -1, changed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (focused[std::size_t(y * w + x)] != before[std::size_t(y * w + x)]) {
        ++changed;
        frameLeft = std::min(frameLeft, x);
        frameTop = std::min(frameTop, y);
        frameBottom = std::max(frameBottom, y);
      }
  EXPECT_GT(changed, h) << "a dotted frame round the caption";
  EXPECT_GE(frameBottom - frameTop, h / 2);
  // The leftmost changed pixel lies to the right of the square, so the focus has not altered the
  // box itself.
  EXPECT_GT(frameLeft, boxWidth) << "beside the box, not on it";
  Key(VK_SPACE);
  EXPECT_EQ(Int("o_bg0"), 0);
}

TEST_F(ParameterWindowTest, TheSizePadKeepsTheRatioAndThePositionPadDoesNot)
{
  Open();
  LSpinXY& size = At<LSpinXY>(0, IDC_MAIN_GRAPHICS_SIZE_XY);
  LSpinXY& position = At<LSpinXY>(0, IDC_MAIN_GRAPHICS_POS_XY);
  // Mode 1 ties the two axes together, mode 0 leaves them independent; the drags below show the
  // effect.
  EXPECT_EQ(size.GetMode(), 1);
  EXPECT_EQ(position.GetMode(), 0);
  EXPECT_EQ(At<LSpinXY>(0, IDC_MAIN_SCANNER_POS_XY).GetMode(), 0);

  // Two ratios, 2:1 and 1:1, because a pad that simply added the same amount to both axes would
  // pass the second alone.
  const struct {
    double x, y;
  } starts[] = { { 2.0, 1.0 }, { 1.0, 1.0 } };
  for (const auto& s : starts) {
    SetDouble("o_graphics_size_x", s.x);
    SetDouble("o_graphics_size_y", s.y);
    const POINT c = Centre(size);
    Button(size, c.x, c.y, true);
    // A drag of three pixels upwards with the button held, which enlarges both values.
    Move(size, c.x, c.y - 3);
    Button(size, c.x, c.y, false);
    AdvanceMs(600);
    EXPECT_GT(Double("o_graphics_size_x"), s.x);
    // The new height is the new width times the old ratio: starting from 2 and 1, a width of 2.2
    // would need a height of 1.1.
    EXPECT_NEAR(Double("o_graphics_size_y"), Double("o_graphics_size_x") * s.y / s.x, 1e-9);
  }

  const POINT c = Centre(position);
  Button(position, c.x, c.y, true);
  // Purely sideways, so the vertical position must stay at exactly 0.
  Move(position, c.x + 2, c.y);
  Button(position, c.x, c.y, false);
  EXPECT_GT(Double("o_graphics_pos_x"), 0.0);
  EXPECT_EQ(Double("o_graphics_pos_y"), 0.0);
}

TEST_F(ParameterWindowTest, ASpinClickOnTheLineWidthReachesTheCache)
{
  Open();
  // The reference is taken before the click and read after it, so the cached record has to follow
  // the commit without another Get.
  const LBeamscapePars& current = CurrentOBPPars().Get();
  ASSERT_EQ(current.o_line_width, 2.0f);
  LSpin& spin = At<LSpin>(0, IDC_MAIN_LINE_WIDTH_SPIN);
  RECT r;
  spin.GetClientRect(&r);
  Click(spin, r.right / 2, r.bottom / 4); // the upper half steps up
  EXPECT_GT(Double("o_line_width"), 2.0);
  // The handler holds a double and the record a float, so the live value is narrowed before the
  // exact comparison.
  EXPECT_EQ(current.o_line_width, float(Double("o_line_width")));
  // The spin and the edit box are separate controls of one parameter, and the box must show the
  // new value too.
  EXPECT_EQ(At<LEditString>(0, IDC_MAIN_LINE_WIDTH).GetWindowText(), Text("o_line_width"));
}

TEST_F(ParameterWindowTest, ResetWithoutAVisualisationWindowRestoresBlocksAAndC)
{
  LBeamscapeParameterDlg& window = Open();
  LBeamscapePars changed;
  changed.o_fog_speed = 3.0f;      // block A
  changed.o_bg1_intensity = 5.0f;  // block C
  changed.o_fog_3d = true;         // block B
  changed.SendToHandlers(kBeamscapeMaskAll);
  // Confirms that the changes arrived; otherwise the reset would have nothing to undo and the
  // checks below would pass for nothing.
  ASSERT_EQ(CurrentOBPPars().Get().o_fog_speed, 3.0f);
  ClickToolButton(IDM_PARAM_RESET_FILE);
  // The default was sent from a float, and 0.05f is about 7e-10 away from 0.05, hence the small
  // tolerance.
  EXPECT_NEAR(Double("o_fog_speed"), 0.05, 1e-6);
  EXPECT_EQ(Double("o_bg1_intensity"), 1.0);
  // The reset uses mask 1, which covers A and C, so the change in block B survives it.
  EXPECT_EQ(Int("o_fog_3d"), 1) << "block B is not reset";
  EXPECT_EQ(At<LEditString>(1, IDC_FOG_SPEED).GetWindowText(), Text("o_fog_speed")) << "the page follows";

  // The generic reset by command, with nothing to reset, sends nothing.
  NoticeCounter notices;
  window.SendMessage(WM_COMMAND, IDM_PARAM_RESET_GENERIC);
  // Blocks A and C already equal their defaults. The remaining change is in block B, outside the
  // mask, so no transaction is committed.
  EXPECT_EQ(notices.committed, 0);
}

TEST_F(ParameterWindowTest, ClosingHidesAndOpeningAgainShowsTheSameWindow)
{
  LBeamscapeParameterDlg& window = Open();
  LDialogManager* manager = window.GetPageManager();
  std::vector<LDialog*> pages;
  for (int i = 0; i < manager->GetPageCount(); ++i)
    pages.push_back(manager->GetEntry(i).page.Data());
  window.SendMessage(WM_CLOSE);
  Pump();
  // The handle still exists after the close: the window was hidden, not destroyed.
  EXPECT_TRUE(::IsWindow(window.m_hWnd));
  EXPECT_FALSE(window.IsWindowVisible());
  Open();
  EXPECT_TRUE(window.IsWindowVisible());
  EXPECT_EQ(window.GetPageManager(), manager);
  ASSERT_EQ(manager->GetPageCount(), 7);
  // The same objects as before, so the pages were kept and not built anew.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(manager->GetEntry(i).page.Data(), pages[std::size_t(i)]);
}

TEST_F(ParameterWindowTest, ScrollingWithTheWheelPaintsWhatAFullRedrawPaints)
{
  LBeamscapeParameterDlg& window = Open();
  RECT frame;
  window.GetWindowRect(&frame);
  window.MoveWindow(40, 40, frame.right - frame.left, 640);
  Manager().GetEntry(3).header->OnClicked();
  Pump();
  const POINT c = Centre(Manager());
  int last = -1;
  // Runs until a wheel step no longer moves the position, 40 steps at most. The -1 lets the first
  // pass begin, as no position equals it.
  for (int step = 0; step < 40 && Manager().GetScrollPosition() != last; ++step) {
    last = Manager().GetScrollPosition();
    ui_input_mouse_wheel(-WHEEL_DELTA, Screen(Manager(), c.x, c.y));
    Pump();
    int w = 0, h = 0;
    const std::vector<std::uint32_t> scrolled = Pixels(window, w, h);
    // Repaints the frame, the background and the children at once. Any difference from the earlier
    // picture is a part that scrolling moved or left wrongly.
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    const std::vector<std::uint32_t> redrawn = Pixels(window, w, h);
    int differing = 0;
    for (std::size_t i = 0; i < scrolled.size(); ++i)
      differing += scrolled[i] != redrawn[i];
    ASSERT_EQ(differing, 0) << "at scroll position " << Manager().GetScrollPosition();
  }
  RECT client;
  Manager().GetClientRect(&client);
  // Shows that the loop scrolled at all; a window tall enough for its content would have compared
  // nothing but the starting position.
  EXPECT_GT(Manager().GetScrollPosition(), 0);
  EXPECT_GE(Manager().GetScrollPosition() + client.bottom, Manager().GetContentHeight()) << "scrolled to the end";
}

// Text areas of the descendants of root that show text, as rectangles in the window picture of
// of (the caption bar as well when of is a top-level window). Antialiased text may differ a
// little between font builds.
std::vector<RECT> TextRects(const CWnd& root, const CWnd& of)
{
  RECT o;
  of.GetWindowRect(&o);
  std::vector<RECT> rects;
  // Without WS_CHILD the window has a caption bar, and the top 30 pixels are taken as its text
  // area.
  if (!(of.GetStyle() & WS_CHILD))
    rects.push_back({ 0, 0, o.right - o.left, 30 });
  // Walks the tree with a stack instead of recursion. A window pushes its next sibling and its
  // first child, so each is visited once; null handles from the ends of the chains are skipped.
  std::vector<HWND> stack { ::GetWindow(root.m_hWnd, GW_CHILD) };
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    if (!h)
      continue;
    stack.push_back(::GetWindow(h, GW_HWNDNEXT));
    stack.push_back(::GetWindow(h, GW_CHILD));
    char cls[32] {};
    ::GetClassNameA(h, cls, int(sizeof cls));
    const std::string name(cls);
    // Tested after the pushes above, so the descendants of a skipped window are still looked at.
    if (!::IsWindowVisible(h) || (name != "Static" && name != "Edit" && name != "Button"))
      continue;
    // Eight bytes are enough, since only the presence of a text matters.
    char text[8] {};
    if (name == "Button" && ::GetWindowTextA(h, text, int(sizeof text)) == 0)
      continue; // spins and pads draw no text
    RECT r;
    ::GetWindowRect(h, &r);
    // Screen coordinates are shifted so that the top left corner of the pictured window is 0, 0,
    // as in its pixels.
    rects.push_back({ r.left - o.left, r.top - o.top, r.right - o.left, r.bottom - o.top });
  }
  return rects;
}

TEST_F(ParameterWindowTest, ScreenshotsOfTheMainPageAndTheWindow)
{
  StandInWindow standIn;
  LBeamscapeParameterDlg& window = Open(&standIn);
  RECT frame;
  window.GetWindowRect(&frame);
  // The stored pictures need a fixed window size, as the number of pixels depends on it.
  window.MoveWindow(40, 40, frame.right - frame.left, 640);
  SetDouble("o_fog_intensity", 2.5); // differs from its default: marked
  Manager().SetFocus(); // no caret in the picture
  Pump();
  int w = 0, h = 0;
  // The page is captured on its own first, so its text areas are measured from the page and not
  // from the window.
  std::vector<std::uint32_t> px = Pixels(PageAt(0), w, h);
  EXPECT_TRUE(MatchesGolden("parameter_main_page", px, w, h, TextRects(PageAt(0), PageAt(0))));
  px = Pixels(window, w, h);
  EXPECT_TRUE(MatchesGolden("parameter_window", px, w, h, TextRects(window, window)));

  // The lower end: the OpenGL page and the backgrounds, the first one opened.
  Manager().GetEntry(3).header->OnClicked();
  Pump();
  const POINT c = Centre(Manager());
  // Enough wheel steps to reach the lower end; steps beyond it change nothing.
  for (int i = 0; i < 40; ++i) {
    ui_input_mouse_wheel(-120, Screen(Manager(), c.x, c.y));
    Pump();
  }
  // Checked before the picture, so a page that failed to open is reported as such and not as a
  // mere difference in pixels.
  ASSERT_TRUE(Manager().GetEntry(3).header->IsExpanded());
  px = Pixels(window, w, h);
  EXPECT_TRUE(MatchesGolden("parameter_window_lower", px, w, h, TextRects(window, window)));
}

} // namespace
