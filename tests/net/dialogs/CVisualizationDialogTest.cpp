// The visualisation output dialog, run the way the menu runs it (EditSettings, modal, owned by
// the main window), driven by injected input from the owner's idle notifications: what it shows,
// the laser-number edits with "OFF", the refusal of shared laser numbers, the preview program's
// value, Cancel, and a screenshot.

#include "net/dialogs/CVisualizationDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/RegistryStore.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCtl.h"
#include "system/modules/LRegistryKey.h"
#include "tests/system/fs/TempTree.h"
#include "tests/values/controls/ControlsTestSupport.h"

namespace {

using Settings = LVisualizationOutput::Settings;

// EditSettings returns only when the dialog has closed, so a test cannot act on the dialog after
// calling it. It hands Run a list of steps instead, and the main window runs them one at a time
// from inside the modal loop. The settings, the message box log and the registry store outlive a
// test, so the fixture resets them.
class VisualizationDialogTest : public ControlsTest {
protected:
  // The main window: runs the next step of the script each time the dialog's loop goes idle.
  class MainWindow : public CWnd {
  public:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
      if (message == WM_ENTERIDLE && s_self) {
        HWND dlg = reinterpret_cast<HWND>(lParam);
        auto* dialog = dynamic_cast<CVisualizationDialog*>(CWnd::FromHandlePermanent(dlg));
        // The idle count caps a run at 99 steps. Once the steps are used up, or when the notice
        // comes from another kind of dialog, the branch below ends that dialog.
        if (dialog && s_self->m_step < s_self->m_steps.size() && ++s_self->m_idle < 100) {
          // m_step moves on before the step runs: a step that pumps messages may bring another
          // idle notice, which must not start the same step again.
          s_self->m_steps[s_self->m_step++](*dialog);
          // The loop waits for a message after an idle notice: one to come back for the next step.
          if (::IsWindow(dlg))
            ::PostMessageA(dlg, WM_NULL, 0, 0);
        } else {
          ::EndDialog(dlg, IDCANCEL); // the script is over: never hang
        }
        *result = 0;
        return TRUE;
      }
      return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
  };

  void SetUp() override
  {
    ControlsTest::SetUp();
    ASSERT_TRUE(m_tree.Ok());
    // The folder is set before the store forgets its values, so that what is read next comes from
    // the test's own folder.
    setenv("NZQ_REGISTRY_DIR", m_tree.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
    visualization_output().SetSettings(Settings {});
    m_app = std::make_unique<CWinApp>("Nzq Creator");
    ASSERT_TRUE(m_main.CreateEx(0, nullptr, "Nzq Creator", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    m_app->m_pMainWnd = &m_main;
    s_self = this;
    message_box_take_log();
  }
  void TearDown() override
  {
    // Cleared first, so that an idle notice during the teardown goes to the base class and not to
    // this fixture.
    s_self = nullptr;
    m_app->m_pMainWnd = nullptr; // its end is not the application's
    m_main.DestroyWindow();
    m_app.reset();
    visualization_output().SetSettings(Settings {});
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
    ControlsTest::TearDown();
  }

  // Runs the dialog through the menu's path with the script; true for OK.
  bool Run(std::vector<std::function<void(CVisualizationDialog&)>> steps)
  {
    m_steps = std::move(steps);
    m_step = 0;
    m_idle = 0;
    // Blocks until the dialog closes, which is why steps may capture a test's locals by reference.
    const bool ok = visualization_output().EditSettings();
    EXPECT_EQ(m_step, m_steps.size()) << "the dialog closed before the script ended";
    return ok;
  }

  static CWnd& Item(CVisualizationDialog& d, UINT id) { return *CWnd::FromHandle(::GetDlgItem(d.m_hWnd, int(id))); }
  // Projectors count from 1, the fields from 0: projector 7 is field 6.
  static CLaserNumberEdit& Edit(CVisualizationDialog& d, int projector) { return d.GetLaserNumberEdit(projector - 1); }
  // The live values, one below the number shown: 12 on screen is 11 here, and OFF is -1.
  static int* Lasers() { return visualization_output().LaserNumberFields(); }
  static void ClickItem(CVisualizationDialog& d, UINT id)
  {
    CWnd& w = Item(d, id);
    RECT r;
    w.GetClientRect(&r);
    Click(w, r.right / 2, r.bottom / 2);
  }
  // Selects the old text so that typing replaces it, then commits with Enter. The dialog stays
  // open after this, whereas Enter in a field where nothing was typed reaches OK, as the preview
  // program's test shows.
  static void TypeInto(CEdit& edit, const std::string& text)
  {
    edit.SetFocus();
    edit.SendMessage(EM_SETSEL, 0, -1);
    Pump();
    Type(text);
    Key(VK_RETURN);
  }
  // Drops the loaded values first, so that the answer comes from what was saved and not from
  // memory. False means that no such value was saved.
  static bool StoredValue(const char* name, std::uint32_t& value)
  {
    RegistryStore::Instance().ForgetLoaded();
    LRegistryKey key("Nzq Creator\\Visualization", false);
    return key.ReadDword(name, value);
  }

  TempTree m_tree;
  std::unique_ptr<CWinApp> m_app;
  MainWindow m_main;
  std::vector<std::function<void(CVisualizationDialog&)>> m_steps;
  std::size_t m_step { 0 };
  int m_idle { 0 };
  // Gives the nested window class its way to the running fixture; null outside a test.
  static inline VisualizationDialogTest* s_self = nullptr;
};

TEST_F(VisualizationDialogTest, ShowsTheSettingsEditsThemAtOnceAndCancelPutsThemBack)
{
  Settings start;
  start.software = 2;
  visualization_output().SetSettings(start);
  bool shown = false;
  std::string typedOff, wheeled;
  const bool ok = Run({
    [&](CVisualizationDialog& d) {
      EXPECT_EQ(d.GetWindowText(), "Visualization");
      EXPECT_EQ(::GetWindow(d.m_hWnd, GW_OWNER), m_main.m_hWnd) << "the main window owns it";
      EXPECT_FALSE(m_main.IsWindowEnabled()) << "modal";
      EXPECT_EQ(static_cast<CButton&>(Item(d, CVisualizationDialog::kEnableId)).GetCheck(), BST_UNCHECKED);
      CComboBox& combo = static_cast<CComboBox&>(Item(d, CVisualizationDialog::kSoftwareId));
      // A failed ASSERT leaves only this step, not the test; shown then stays false and is caught
      // after Run.
      ASSERT_EQ(combo.GetCount(), 5);
      EXPECT_EQ(combo.GetLBText(0), "LightConverse");
      EXPECT_EQ(combo.GetLBText(1), "Depence V:3D");
      EXPECT_EQ(combo.GetLBText(4), "wysiwyg");
      EXPECT_EQ(combo.GetCurSel(), 2);
      const char* expected[] = { "1", "2", "3", "4", "OFF" };
      for (int p = 1; p <= 5; ++p)
        EXPECT_EQ(Edit(d, p).GetWindowText(), expected[p - 1]) << "projector " << p;
      EXPECT_EQ(Edit(d, 16).GetWindowText(), "OFF");
      shown = true;
    },
    [&](CVisualizationDialog& d) {
      ClickItem(d, CVisualizationDialog::kEnableId);
      EXPECT_TRUE(visualization_output().IsEnabled()) << "written at once";
    },
    [&](CVisualizationDialog& d) {
      Item(d, CVisualizationDialog::kSoftwareId).SetFocus();
      // Moves the selection from entry 2 to entry 3; the setting follows without OK.
      Key(VK_DOWN);
      EXPECT_EQ(visualization_output().GetSoftware(), 3);
    },
    [&](CVisualizationDialog& d) {
      TypeInto(Edit(d, 2), "off");
      typedOff = Edit(d, 2).GetWindowText();
      EXPECT_EQ(Lasers()[1], -1);
      TypeInto(Edit(d, 3), "12");
      EXPECT_EQ(Lasers()[2], 11);
    },
    [&](CVisualizationDialog& d) {
      // One notch on projector 7 (off) makes it show 1: laser number 0, at once.
      CLaserNumberEdit& edit = Edit(d, 7);
      RECT r;
      edit.GetClientRect(&r);
      Click(edit, r.right / 2, r.bottom / 2); // the wheel turns the focused field
      ui_input_mouse_wheel(WHEEL_DELTA, Screen(edit, r.right / 2, r.bottom / 2));
      Pump();
      wheeled = edit.GetWindowText();
      EXPECT_EQ(Lasers()[6], 0);
    },
    [&](CVisualizationDialog& d) { ClickItem(d, IDCANCEL); },
  });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(ok);
  EXPECT_EQ(typedOff, "OFF");
  EXPECT_EQ(wheeled, "1");
  // The steps changed the enable flag, the program and three laser numbers in the live settings,
  // so equality here means that all of them were put back.
  EXPECT_TRUE(visualization_output().GetSettings() == start) << "Cancel puts the copy back";
  std::uint32_t value = 0;
  EXPECT_FALSE(StoredValue("Enable", value)) << "nothing saved";
  EXPECT_TRUE(m_main.IsWindowEnabled());
}

TEST_F(VisualizationDialogTest, SharedLaserNumbersAreRefusedAndProjectorsOffAreNot)
{
  Settings start;
  // With projector 4 off, laser number 3 (shown as 4) is free, so the only clash is the one typed
  // in below, between projectors 1 and 5.
  start.laserNumbers[3] = -1; // projectors 1 to 3 on
  visualization_output().SetSettings(start);
  // Answered in advance, so that the box does not wait for a click in the middle of a step.
  message_box_preset_answers({ IDOK });
  bool stayedOpen = false;
  const bool ok = Run({
    [&](CVisualizationDialog& d) {
      TypeInto(Edit(d, 1), "4");
      TypeInto(Edit(d, 5), "4");
      EXPECT_EQ(Lasers()[0], 3);
      EXPECT_EQ(Lasers()[4], 3);
      ClickItem(d, IDOK);
      INT_PTR result = 0;
      // EndDialog only marks a dialog as ended, and its window lives until the modal loop returns,
      // so IsWindow alone would not show that OK was refused.
      stayedOpen = ::IsWindow(d.m_hWnd) && !ui_dialog_ended(d.m_hWnd, &result);
      // Taking the log also empties it, so the check at the end of the test covers the second OK
      // alone.
      const std::vector<MessageBoxRecord> boxes = message_box_take_log();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Each Projector must use a different Laser Number!");
      EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_OK);
      std::uint32_t value = 0;
      EXPECT_FALSE(StoredValue("Projector 1", value)) << "nothing saved";
    },
    [&](CVisualizationDialog& d) {
      // Every projector off: many share "off", which is allowed.
      for (int p = 1; p <= 16; ++p)
        if (Edit(d, p).GetWindowText() != "OFF")
          TypeInto(Edit(d, p), "Off");
      ClickItem(d, IDOK);
    },
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(ok);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(visualization_output().GetLaserNumber(i), -1) << i;
  // Starts at 1 so that the 0 must come from the store: off is -1 in memory but saved as 0.
  std::uint32_t value = 1;
  ASSERT_TRUE(StoredValue("Projector 1", value));
  EXPECT_EQ(value, 0u) << "saved on OK: off";
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(VisualizationDialogTest, ThePreviewProgramKeepsItsValueThroughOk)
{
  Settings start;
  start.software = int(VisualizationSoftware::Preview);
  start.enabled = true;
  visualization_output().SetSettings(start);
  int selected = 0;
  const bool ok = Run({
    [&](CVisualizationDialog& d) {
      selected = static_cast<CComboBox&>(Item(d, CVisualizationDialog::kSoftwareId)).GetCurSel();
      EXPECT_EQ(static_cast<CButton&>(Item(d, CVisualizationDialog::kEnableId)).GetCheck(), BST_CHECKED);
      Edit(d, 1).SetFocus();
      Key(VK_RETURN); // Enter in an edit reaches OK
    },
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(selected, -1) << "no entry for the preview program";
  // OK must not write the empty selection, -1, over the setting: 99 has to survive in memory and
  // in the store.
  EXPECT_EQ(visualization_output().GetSoftware(), 99);
  std::uint32_t value = 0;
  ASSERT_TRUE(StoredValue("Software", value));
  EXPECT_EQ(value, 99u);
}

TEST_F(VisualizationDialogTest, Screenshot)
{
  Run({
    [&](CVisualizationDialog& d) {
      RECT r;
      d.GetWindowRect(&r);
      d.MoveWindow(20, 20, r.right - r.left, r.bottom - r.top);
      // Focus changes how a control is drawn, so it is put on the same one in each run.
      Item(d, IDOK).SetFocus();
      Pump();
      int w = 0, h = 0;
      const std::vector<std::uint32_t> px = Pixels(d, w, h);
      // Text may differ a little between font builds: every control with text, and the caption.
      std::vector<RECT> text { { 0, 0, w, 30 } };
      for (HWND c = ::GetWindow(d.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        RECT cr;
        ::GetWindowRect(c, &cr);
        // Control rectangles are in screen coordinates, while the picture starts at the dialog's
        // corner, moved to 20, 20 above: a control at screen x 120 lies at 100 in the picture.
        text.push_back({ cr.left - 20, cr.top - 20, cr.right - 20, cr.bottom - 20 });
      }
      EXPECT_TRUE(MatchesGolden("visualization_dialog", px, w, h, text));
    },
    [&](CVisualizationDialog& d) { ::EndDialog(d.m_hWnd, IDCANCEL); },
  });
}

} // namespace
