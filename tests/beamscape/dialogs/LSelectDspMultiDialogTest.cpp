// The DSP selection dialog driven as a user drives it: its owner's idle notices run a script
// of clicks and keys, one step per idle turn of the modal loop, on the virtual clock.

#include "beamscape/dialogs/LSelectDspMultiDialog.h"

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/ui/core/UiCompose.h"
#include "tests/beamscape/dialogs/DspSelectionTestSupport.h"

namespace {

// The initialiser registers the environment before main runs the tests; the pointer exists to have
// something to initialise. googletest owns the object and deletes it.
const ::testing::Environment* const g_discovery = ::testing::AddGlobalTestEnvironment(new DspDiscoveryOnLoopback);

using Dlg = LSelectDspMultiDialog;
using Step = std::function<void(HWND dlg)>;

// Queued for the window that has the focus, and handled once the dialog's loop turns again, so a
// step sees the effect of its keys in the step after it.
void Key(int vk)
{
  ui_input_key(vk, true);
  ui_input_key(vk, false);
}

// Lower-case letters, digits, blanks and dots.
void Type(const char* text)
{
  // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so 's' is sent as
  // 'S', while a blank and a digit pass unchanged. The dot has a key code of its own.
  for (const char* c = text; *c; ++c)
    Key(*c == '.' ? VK_OEM_PERIOD : (*c >= 'a' && *c <= 'z') ? *c - 'a' + 'A' : *c);
}

void ClickAt(POINT p)
{
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  ui_input_mouse_button(UiMouseButton::Left, false, p);
}

POINT Centre(HWND window)
{
  RECT r;
  GetWindowRect(window, &r);
  return { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
}

void Click(HWND dlg, int id) { ClickAt(Centre(GetDlgItem(dlg, id))); }

// The list box reports the row in its client coordinates, but the mouse input wants screen
// coordinates. The row has to be in view, or the point lies outside the list.
POINT RowCentre(HWND list, int row)
{
  RECT r;
  SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
  POINT p { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
  ClientToScreen(list, &p);
  return p;
}

// The place of the row is worked out now, before clicks queued earlier have been handled. A step
// that queues several clicks must therefore pick rows that those clicks do not move.
void ClickRow(HWND dlg, int id, int row, bool twice = false)
{
  const POINT p = RowCentre(GetDlgItem(dlg, id), row);
  ClickAt(p);
  if (twice)
    ClickAt(p); // the clock stands still: within the double-click time
}

std::vector<std::string> Rows(HWND dlg, int id) { return Rows(GetDlgItem(dlg, id)); }
std::string EditText(HWND dlg)
{
  char text[256] = {};
  GetDlgItemTextA(dlg, Dlg::kNameEditId, text, int(sizeof text));
  return text;
}
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// Turns the dialog's list into standard strings so that googletest can compare and print it in one
// expectation.
std::vector<std::string> Texts(const HArray<XAString<char>>& names)
{
  std::vector<std::string> out;
  for (int i = 0; i < names.GetSize(); ++i)
    out.emplace_back(names[i].CStr());
  return out;
}

HArray<XAString<char>> Names(std::initializer_list<const char*> texts)
{
  HArray<XAString<char>> names;
  for (const char* t : texts)
    names.Append(XAString<char>(t));
  return names;
}

// With NZQ_SCREENSHOT_DIR set, the dialog as composed goes there as a binary PPM.
void Screenshot(HWND dlg, const char* name)
{
  // Unset in an ordinary run, in which case no picture is composed.
  const char* folder = std::getenv("NZQ_SCREENSHOT_DIR");
  if (!folder)
    return;
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(dlg, px, w, h));
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (std::uint32_t p : px)
    out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
}

// Runs the modal dialog under a script. When the dialog's loop has no messages left it sends
// WM_ENTERIDLE to the owner, whose handler here runs one step; the input queued by that step is
// handled before the next idle notice brings the next step.
class LSelectDspMultiDialogTest : public UiTest {
protected:
  // Cuts off a script longer than this, in the same way as one that has run out.
  static constexpr std::size_t kStepBound = 60;

  // The base class sets up the windows and the clock first. The directory is emptied before each
  // test because it is shared by the whole process.
  void SetUp() override
  {
    UiTest::SetUp();
    ClearDspDirectory();
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900, 600, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        // Other messages go on to the window's usual handling.
        if (message != WM_ENTERIDLE)
          return false;
        // With WM_ENTERIDLE, lParam carries the handle of the dialog that is idle.
        HWND dlg = reinterpret_cast<HWND>(lParam);
        // A script that does not end the dialog must not hang the test: every step posts a
        // message, so the loop turns until the script runs out and the dialog is ended here.
        if (m_step >= m_script.size() || m_step >= kStepBound) {
          // Tells a dialog ended here from one that the script ended; the tests expect it to stay
          // false.
          m_ranOut = true;
          EndDialog(dlg, IDABORT);
        } else {
          // The index moves on before the step runs, so an idle notice arriving during the step
          // would go to the next one and not repeat it.
          m_script[m_step++](dlg);
          // The message does nothing but wake the loop. Without it, a step that queues no input
          // would leave the loop waiting, and no further idle notice would come.
          PostMessageA(dlg, WM_NULL, 0, 0);
        }
        return true;
      });
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(m_owner.Attach(owner));
  }
  void TearDown() override
  {
    // Lets go of the handle without destroying the window, before the base class takes its own
    // things down.
    m_owner.Detach();
    ClearDspDirectory();
    UiTest::TearDown();
  }

  // Blocks until the dialog has ended, so steps may capture the caller's locals by reference. Step
  // index and flag start afresh, which lets one test run several dialogs. A null remember hides
  // the check box.
  bool Run(HArray<XAString<char>>& names, bool* remember, std::vector<Step> script)
  {
    m_script = std::move(script);
    m_step = 0;
    m_ranOut = false;
    return Dlg::Run(&m_owner, names, remember);
  }

  CWnd m_owner;
  std::vector<Step> m_script;
  std::size_t m_step { 0 };
  bool m_ranOut { false };
};

// Compares the child windows one by one with a table in template order, which is also the order of
// the Tab key, then checks what the dialog shows when it opens.
TEST_F(LSelectDspMultiDialogTest, ControlsStandWhereTheTemplatePutsThem)
{
  // In units, right and bottom hold a width and a height, not edges.
  struct Control {
    const char* cls;
    int id;
    const char* text;
    DWORD style; // bits that must be set
    RECT units;  // x, y, width, height
  };
  const DWORD list = WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  // The static texts share the id 0xFFFF and cannot be looked up by it, so the controls are
  // matched by their position in the sequence.
  const Control expected[] = {
    { "Static", 0xFFFF, "Available &Ombraxilon DSPs:", 0, { 7, 10, 89, 8 } },
    { "ListBox", 2192, "", list, { 5, 20, 140, 95 } },
    { "Static", 0xFFFF, "&Type name or address:", 0, { 5, 125, 73, 8 } },
    { "Edit", 2193, "", WS_BORDER | ES_AUTOHSCROLL, { 5, 135, 140, 12 } },
    { "Button", 2199, "&Add -->", BS_PUSHBUTTON, { 157, 48, 50, 14 } },
    { "Button", 2200, "<-- &Remove", BS_PUSHBUTTON, { 157, 72, 50, 14 } },
    { "Static", 0xFFFF, "&Selected Ombraxilon DSPs:", 0, { 221, 10, 88, 8 } },
    { "ListBox", 2196, "", list, { 220, 20, 140, 95 } },
    { "Button", 2195, "Re&member", BS_AUTOCHECKBOX, { 220, 120, 50, 10 } },
    { "Button", IDOK, "&OK", BS_DEFPUSHBUTTON, { 220, 135, 50, 14 } },
    { "Button", IDCANCEL, "&Cancel", BS_PUSHBUTTON, { 310, 135, 50, 14 } },
  };
  // Entered in the opposite order to the one expected in the list, so that the sorting shows.
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 0);
  dsp_directory().AddOrUpdate("Booth", Ip(10, 0, 0, 12), 0);
  HArray<XAString<char>> names = Names({ "Balcony (10.0.0.20)" });
  bool remember = true;
  const bool ok = Run(names, &remember, {
    [&](HWND dlg) {
      char caption[64] = {};
      GetWindowTextA(dlg, caption, int(sizeof caption));
      EXPECT_STREQ(caption, "Select Ombraxilon DSPs");
      const DWORD style = DWORD(GetWindowLongPtrA(dlg, GWL_STYLE));
      EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE), DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
      // The whole client area in dialog units; MapDialogRect turns it into pixels for the dialog's
      // font.
      RECT size { 0, 0, 367, 156 }, client;
      MapDialogRect(dlg, &size);
      GetClientRect(dlg, &client);
      EXPECT_EQ(client.right, size.right);
      EXPECT_EQ(client.bottom, size.bottom);
      std::size_t i = 0;
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i) {
        // A failed assertion leaves this step alone; the script carries on with the next one.
        ASSERT_LT(i, std::size(expected));
        const Control& e = expected[i];
        char cls[32] = {}, text[64] = {};
        GetClassNameA(c, cls, int(sizeof cls));
        GetWindowTextA(c, text, int(sizeof text));
        EXPECT_STREQ(cls, e.cls) << i;
        EXPECT_EQ(GetDlgCtrlID(c), e.id) << i;
        EXPECT_STREQ(text, e.text) << i;
        // Styles as made: a list box hides its scroll bar (and the style bit) while all rows fit.
        ASSERT_LT(int(i), Dlg::Template().itemCount);
        const DWORD s = Dlg::Template().items[i].style;
        // A button's type is a number in the low bits, not a set of flags. BS_PUSHBUTTON is 0, so
        // the flag test used for the other classes would accept any button.
        if (std::string(e.cls) == "Button") {
          EXPECT_EQ(s & BS_TYPEMASK, e.style) << i;
        } else {
          EXPECT_EQ(s & e.style, e.style) << i;
        }
        // The dialog puts the rows in order itself; sorting by the list box would place "Stage10"
        // before "Stage2".
        if (std::string(e.cls) == "ListBox") {
          EXPECT_EQ(s & LBS_SORT, 0u) << i;
        }
        // The size becomes edges before scaling: 220, 20, 140, 95 turns into left 220, top 20,
        // right 360, bottom 115.
        RECT want { e.units.left, e.units.top, e.units.left + e.units.right, e.units.top + e.units.bottom }, got;
        MapDialogRect(dlg, &want);
        GetWindowRect(c, &got);
        // Treats the rectangle as two points and moves them from screen coordinates, meant by the
        // null window, into the dialog's client area.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, want.left) << i;
        EXPECT_EQ(got.top, want.top) << i;
        EXPECT_EQ(got.right, want.right) << i;
        EXPECT_EQ(got.bottom, want.bottom) << i;
      }
      EXPECT_EQ(i, std::size(expected));
      // As it opens: the found DSPs, the selection, the box as the caller's flag, the focus in
      // the found list, nothing to add or remove yet.
      EXPECT_EQ(Rows(dlg, Dlg::kFoundListId), (std::vector<std::string> { "Booth (10.0.0.12)", "Stage (10.0.0.9)" }));
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "Balcony (10.0.0.20)" }));
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, Dlg::kRememberId)));
      EXPECT_EQ(IsDlgButtonChecked(dlg, Dlg::kRememberId), UINT(BST_CHECKED));
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, Dlg::kFoundListId));
      EXPECT_FALSE(Enabled(dlg, Dlg::kAddId));
      EXPECT_FALSE(Enabled(dlg, Dlg::kRemoveId));
      EXPECT_TRUE(net_dsp_com_handler().IsStarted());
      ClickRow(dlg, Dlg::kFoundListId, 1);
    },
    [&](HWND dlg) {
      // Selecting a found row copies its text into the edit, and that is what enables the Add
      // button.
      EXPECT_EQ(EditText(dlg), "Stage (10.0.0.9)");
      EXPECT_TRUE(Enabled(dlg, Dlg::kAddId));
      Screenshot(dlg, "select_dsps");
      Key(VK_ESCAPE);
    },
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(m_ranOut);
}

// A found DSP whose text is already chosen is left out of the found list and comes back when the
// choice is removed.
TEST_F(LSelectDspMultiDialogTest, ChosenTextsHideFoundRowsRegardlessOfCaseUntilRemoved)
{
  dsp_directory().AddOrUpdate("Stage10", Ip(10, 0, 1, 10), 0);
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 10), 0);
  dsp_directory().AddOrUpdate("Stage2", Ip(10, 0, 1, 2), 0);
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 0);
  HArray<XAString<char>> names = Names({ "", "STAGE (10.0.0.10)" });
  const bool ok = Run(names, nullptr, {
    [&](HWND dlg) {
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, Dlg::kRememberId)));
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "STAGE (10.0.0.10)" }));
      EXPECT_EQ(Rows(dlg, Dlg::kFoundListId),
        (std::vector<std::string> { "Stage (10.0.0.9)", "Stage2 (10.0.1.2)", "Stage10 (10.0.1.10)" }));
      ClickRow(dlg, Dlg::kSelectedListId, 0);
    },
    [&](HWND dlg) {
      EXPECT_TRUE(Enabled(dlg, Dlg::kRemoveId));
      Click(dlg, Dlg::kRemoveId);
    },
    [&](HWND dlg) {
      EXPECT_TRUE(Rows(dlg, Dlg::kSelectedListId).empty());
      EXPECT_EQ(Rows(dlg, Dlg::kFoundListId),
        (std::vector<std::string> { "Stage (10.0.0.9)", "Stage (10.0.0.10)", "Stage2 (10.0.1.2)", "Stage10 (10.0.1.10)" }));
      // The removal left no row selected, so the button has nothing to act on.
      EXPECT_FALSE(Enabled(dlg, Dlg::kRemoveId));
      EXPECT_NE(GetFocus(), nullptr); // not left on the disabled button
      // A double click moves a found DSP across.
      ClickRow(dlg, Dlg::kFoundListId, 3, true);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "Stage10 (10.0.1.10)" }));
      EXPECT_EQ(Rows(dlg, Dlg::kFoundListId),
        (std::vector<std::string> { "Stage (10.0.0.9)", "Stage (10.0.0.10)", "Stage2 (10.0.1.2)" }));
      EXPECT_EQ(EditText(dlg), "");
      // Puts the focus into the edit, where the next step's keys are to go.
      ClickAt(Centre(GetDlgItem(dlg, Dlg::kNameEditId)));
    },
    [&](HWND) {
      // Typing picks the first found row that begins with the text.
      Type("stage2");
    },
    [&](HWND dlg) {
      EXPECT_EQ(Selection(GetDlgItem(dlg, Dlg::kFoundListId)), 2);
      EXPECT_TRUE(Enabled(dlg, Dlg::kAddId));
      Click(dlg, Dlg::kAddId);
    },
    [&](HWND dlg) {
      // The found row's whole text was added, not what was typed.
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "Stage10 (10.0.1.10)", "Stage2 (10.0.1.2)" }));
      EXPECT_FALSE(Enabled(dlg, Dlg::kAddId));
      // The Add button is disabled after the click and cannot keep the focus; the edit gets it,
      // ready for the next name.
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, Dlg::kNameEditId));
      Click(dlg, IDOK);
    },
  });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(m_ranOut);
  // OK replaces the caller's list with the rows as they stand, so neither the empty name nor the
  // removed one comes back.
  EXPECT_EQ(Texts(names), (std::vector<std::string> { "Stage10 (10.0.1.10)", "Stage2 (10.0.1.2)" }));
}

// What Enter does depends on the focus: in a filled edit it adds the text, in the chosen list it
// removes the selected row, and in an empty edit it acts as OK.
TEST_F(LSelectDspMultiDialogTest, EnterAddsTypedTextsAndTheSameTextTwiceGivesTwoRows)
{
  // No DSP on the network: typed names and addresses still go through.
  HArray<XAString<char>> names = Names({ "Old" });
  bool remember = false;
  const bool ok = Run(names, &remember, {
    [&](HWND dlg) {
      EXPECT_TRUE(Rows(dlg, Dlg::kFoundListId).empty());
      ClickAt(Centre(GetDlgItem(dlg, Dlg::kNameEditId)));
    },
    [&](HWND dlg) {
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, Dlg::kNameEditId));
      Type("stage");
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "Old", "stage" }));
      EXPECT_EQ(EditText(dlg), "");
      // Several names can be queued in one step because each Enter empties the edit before the
      // next letters arrive.
      Type("stage");
      Key(VK_RETURN);
      Type("10.0.0.7");
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      // Rows keep the order in which they were added, and a text already chosen is not turned
      // away.
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "Old", "stage", "stage", "10.0.0.7" }));
      // Enter in the chosen list removes its selected row.
      ClickRow(dlg, Dlg::kSelectedListId, 0);
    },
    [&](HWND) { Key(VK_RETURN); },
    [&](HWND dlg) {
      EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "stage", "stage", "10.0.0.7" }));
      // The click takes the focus to the check box, so the edit has to be clicked again before
      // Enter can act on it.
      Click(dlg, Dlg::kRememberId);
      ClickAt(Centre(GetDlgItem(dlg, Dlg::kNameEditId)));
    },
    [&](HWND) {
      // Enter with the edit empty ends the dialog.
      Key(VK_RETURN);
    },
  });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(m_ranOut);
  EXPECT_EQ(Texts(names), (std::vector<std::string> { "stage", "stage", "10.0.0.7" }));
  // The flag is written back on OK: it went in as false, and the click set the box.
  EXPECT_TRUE(remember);
}

// The dialog works on its own copies, so after Escape or the Cancel button the caller's list and
// flag are as they were.
TEST_F(LSelectDspMultiDialogTest, CancelLeavesTheCallersListAndFlag)
{
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 0);
  for (int way = 0; way < 2; ++way) {
    HArray<XAString<char>> names = Names({ "A", "B" });
    bool remember = true;
    const bool ok = Run(names, &remember, {
      [&](HWND dlg) {
        // All three clicks are queued before any is handled. The found row is appended below "A"
        // and "B", so row 0 of the chosen list is still "A" when the second double click removes
        // it.
        ClickRow(dlg, Dlg::kFoundListId, 0, true);
        ClickRow(dlg, Dlg::kSelectedListId, 0, true);
        Click(dlg, Dlg::kRememberId);
      },
      [&](HWND dlg) {
        // Shows that the edits did take effect in the dialog, without which the unchanged result
        // would prove nothing.
        EXPECT_EQ(Rows(dlg, Dlg::kSelectedListId), (std::vector<std::string> { "B", "Stage (10.0.0.9)" }));
        EXPECT_EQ(IsDlgButtonChecked(dlg, Dlg::kRememberId), UINT(BST_UNCHECKED));
        if (way == 0)
          Key(VK_ESCAPE);
        else
          Click(dlg, IDCANCEL);
      },
    });
    EXPECT_FALSE(ok) << way;
    EXPECT_FALSE(m_ranOut) << way;
    EXPECT_EQ(Texts(names), (std::vector<std::string> { "A", "B" })) << way;
    EXPECT_TRUE(remember) << way;
  }
}

// The selection serves as the probe: rebuilding the found list drops it, leaving the list alone
// keeps it.
TEST_F(LSelectDspMultiDialogTest, TickOnlyAnnouncementsKeepTheListAChangedInfoWordRebuildsIt)
{
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 1);
  dsp_directory().AddOrUpdate("Booth", Ip(10, 0, 0, 12), 1);
  std::int32_t heard = 0;
  HArray<XAString<char>> names;
  const bool ok = Run(names, nullptr, {
    [&](HWND dlg) { ClickRow(dlg, Dlg::kFoundListId, 1); },
    [&](HWND) {
      // The clock must move before the announcement is repeated, or lastHeard would get the same
      // value again.
      clock_advance_us(1'000'000);
      heard = dsp_directory().GetSnapshot()[0].lastHeard;
      dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 1);
    },
    [&](HWND dlg) {
      // Makes sure that the entry did change in its time, so the selection kept below means
      // something.
      ASSERT_NE(dsp_directory().GetSnapshot()[0].lastHeard, heard);
      EXPECT_EQ(Selection(GetDlgItem(dlg, Dlg::kFoundListId)), 1);
      dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 2);
      // Makes the dialog's next tick due, at which it compares the directory with what it shows.
      clock_advance_us(100'000);
    },
    [&](HWND dlg) {
      // The rows read the same as before; the lost selection is what gives the rebuild away.
      EXPECT_EQ(Selection(GetDlgItem(dlg, Dlg::kFoundListId)), -1);
      EXPECT_EQ(Rows(dlg, Dlg::kFoundListId), (std::vector<std::string> { "Booth (10.0.0.12)", "Stage (10.0.0.9)" }));
      // A DSP heard for the first time shows at the next tick.
      dsp_directory().AddOrUpdate("Balcony", Ip(10, 0, 0, 20), 0);
      clock_advance_us(100'000);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Rows(dlg, Dlg::kFoundListId),
        (std::vector<std::string> { "Balcony (10.0.0.20)", "Booth (10.0.0.12)", "Stage (10.0.0.9)" }));
      Click(dlg, IDOK);
    },
  });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(m_ranOut);
  // OK with nothing chosen still counts as success and hands back an empty list.
  EXPECT_TRUE(names.GetSize() == 0);
}

} // namespace
