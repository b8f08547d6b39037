// The bound controls driven by injected input: the modify messages they send, as a recording
// handler at the bound path receives them, and how they follow the value.

#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/LButton.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LComboboxString.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"
#include "values/controls/LSpinXY.h"

namespace {

// The three differ in one hex digit, which gives the phase of a series: 3 begins it, 2 continues
// it, 4 ends it. The text messages of the edit carry the same digit in 0x1030C, 0x1020C and
// 0x1040C.
constexpr uint32_t kBegin = 0x10309, kUpdate = 0x10209, kEnd = 0x10409;

// The part of a step message that the tests compare, so that a whole series can be checked with
// one vector comparison.
struct Step {
  uint32_t flags;
  int32_t steps;
  bool operator==(const Step& o) const { return flags == o.flags && steps == o.steps; }
};
// Failure output shows the flags in hex, as the constants are written, and returns to decimal for
// the signed step count.
std::ostream& operator<<(std::ostream& out, const Step& s) { return out << std::hex << "{0x" << s.flags << std::dec << ", " << s.steps << "}"; }

// Keeps the step messages in their order and drops other kinds. An empty result therefore does not
// mean an empty log.
std::vector<Step> Steps(const std::vector<ModifyRecord>& log)
{
  std::vector<Step> out;
  for (const ModifyRecord& r : log)
    if (r.kind == VALUE_MODIFY_STEP)
      out.push_back({ r.flags, r.steps });
  return out;
}

class BoundControlsTest : public ControlsTest {
protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    MakePage(m_page);
  }
  // An int value 0..1000 with step 1 that marks changes, registered at a path of this test.
  std::unique_ptr<IntHandler> MakeInt(const char* name, int value = 500, int min = 0, int max = 1000, bool marks = true)
  {
    // The caller owns the handler and reads its log through it. The check is an EXPECT because a
    // fatal ASSERT cannot be used in a function that returns a value.
    auto h = std::make_unique<IntHandler>(LValueInt(value, min, max, 1.0, 0.0, marks, true));
    EXPECT_TRUE(h->Register(Path(name).c_str(), nullptr));
    return h;
  }
  template <typename T> void Own(T& control) { Keep(control); }

  LDialog m_page;
};

// ---- spin

class SpinTest : public BoundControlsTest {
protected:
  void SetUp() override
  {
    BoundControlsTest::SetUp();
    m_value = MakeInt("spin");
    // The spin is 15 wide and 40 high. The tests press at y 5 for the upper half, y 35 for the
    // lower half and y 20 for the middle rows.
    ASSERT_TRUE(m_spin.Create("", WS_CHILD | WS_VISIBLE, CRect(20, 20, 35, 60), &m_page, 0));
    Keep(m_spin);
    m_spin.Attach(Path("spin").c_str(), nullptr);
    // ShowCursor cannot be asked for the count without changing it. Raising it and subtracting one
    // gives the count as it was, and the FALSE call undoes the raise.
    m_cursorCount = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
  }
  int CursorCount()
  {
    const int n = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return n;
  }

  std::unique_ptr<IntHandler> m_value;
  LSpin m_spin;
  int m_cursorCount { 0 };
};

TEST_F(SpinTest, AClickOnAHalfIsOneBeginAndOneEndStep)
{
  EXPECT_FALSE(m_spin.GetStyle() & WS_TABSTOP);
  Button(m_spin, 7, 5, true);
  // Shorter than the delay before the repeat starts, so the press yields its one step only.
  AdvanceMs(100);
  Button(m_spin, 7, 5, false);
  // A click counts 100 steps, with the value's step of 1 that is 500 + 100 = 600. The end message
  // carries no steps and only closes the series.
  EXPECT_EQ(Steps(m_value->log), std::vector<Step>({ { kBegin, 100 }, { kEnd, 0 } }));
  EXPECT_EQ(m_value->Int(), 600);
}

TEST_F(SpinTest, HoldingAHalfRepeatsEvery40MsAfterHalfASecond)
{
  Button(m_spin, 7, 35, true);
  // The first repeat comes at 520 ms and the twelfth at 960. The release at 990 falls just before
  // the one due at 1000.
  AdvanceMs(990);
  Button(m_spin, 7, 35, false);
  std::vector<Step> expected { { kBegin, -100 } };
  for (int i = 0; i < 12; ++i) // at 520, 560, ... 960 ms
    expected.push_back({ kUpdate, -100 });
  expected.push_back({ kEnd, 0 });
  EXPECT_EQ(Steps(m_value->log), expected);
  // The 13 messages ask for 1300 down from 500. The spin goes on sending them after the value has
  // reached its minimum, which is why the log is longer than the change.
  EXPECT_EQ(m_value->Int(), 0) << "clamped at the minimum";
}

TEST_F(SpinTest, SevenPixelsTurnTheRepeatIntoADragThatStepsTenPerPixel)
{
  Button(m_spin, 7, 5, true);
  Move(m_spin, 7, 11);
  EXPECT_TRUE(m_spin.IsRepeating()) << "6 px keep the repeat";
  Move(m_spin, 7, 12);
  EXPECT_TRUE(m_spin.IsDragging());
  EXPECT_EQ(CursorCount(), m_cursorCount - 1) << "hidden once";
  // Three pixels up from y 12, where the drag began, at ten steps each make the 30 below. The
  // cursor is put back only after this move: counted from the centre it would have been 11 pixels
  // and 110 steps.
  Move(m_spin, 7, 9);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, Screen(m_spin, 7, 20).x);
  EXPECT_EQ(cursor.y, Screen(m_spin, 7, 20).y) << "back at the centre";
  // Released at the centre, where the cursor was put, so no further movement is added.
  Button(m_spin, 7, 20, false);
  EXPECT_EQ(Steps(m_value->log), std::vector<Step>({ { kBegin, 100 }, { kUpdate, 30 }, { kEnd, 0 } }));
  EXPECT_EQ(CursorCount(), m_cursorCount) << "shown again once";
  EXPECT_EQ(m_value->Int(), 630);
}

TEST_F(SpinTest, MiddleButtonOrCtrlMakesTheStepsFine)
{
  Button(m_spin, 7, 5, true, UiMouseButton::Middle);
  Button(m_spin, 7, 5, false, UiMouseButton::Middle);
  ui_input_key(VK_CONTROL, true);
  Button(m_spin, 7, 35, true);
  // Ctrl is still down at this release, and yet the end message comes without the fine flag.
  Button(m_spin, 7, 35, false);
  ui_input_key(VK_CONTROL, false);
  // The end steps carry no fine flag.
  EXPECT_EQ(Steps(m_value->log), std::vector<Step>({ { kBegin | 0x1000, 100 }, { kEnd, 0 }, { kBegin | 0x1000, -100 }, { kEnd, 0 } }));
  EXPECT_EQ(m_value->Int(), 500) << "a fine step of a hundredth: +1 and -1";
}

TEST_F(SpinTest, EscapeOrARightClickEndsADragFromTheMiddleRows)
{
  for (int ender = 0; ender < 2; ++ender) {
    m_value->log.clear();
    Button(m_spin, 7, 20, true); // the middle rows: a drag at once, no message
    EXPECT_TRUE(m_spin.IsDragging());
    EXPECT_TRUE(m_value->log.empty());
    // Two pixels above the centre give 20 steps. As the press sent nothing, the series opens with
    // an update and has no begin message.
    Move(m_spin, 7, 18);
    if (ender == 0) {
      Key(VK_ESCAPE);
    } else {
      Button(m_spin, 7, 20, true, UiMouseButton::Right);
      Button(m_spin, 7, 20, false, UiMouseButton::Right);
    }
    EXPECT_FALSE(m_spin.IsDragging());
    EXPECT_EQ(CursorCount(), m_cursorCount);
    // The drag is over by now, so this late release must not add a second end message.
    Button(m_spin, 7, 20, false);
    EXPECT_EQ(Steps(m_value->log), std::vector<Step>({ { kUpdate, 20 }, { kEnd, 0 } })) << "ender " << ender;
  }
}

TEST_F(SpinTest, ADisableDuringAHoldWaitsForTheRelease)
{
  Button(m_spin, 7, 5, true);
  // The spin hears of the change during the hold but keeps its window enabled until the button
  // comes up, then applies it. Without a hold, as with the enable at the end, the change shows at
  // once.
  m_value->SetEnabled(false);
  Pump();
  EXPECT_TRUE(m_spin.IsWindowEnabled());
  Button(m_spin, 7, 5, false);
  EXPECT_FALSE(m_spin.IsWindowEnabled());
  m_value->SetEnabled(true);
  EXPECT_TRUE(m_spin.IsWindowEnabled());
}

TEST_F(SpinTest, CtrlDResetsOnlyAValueThatMarksChanges)
{
  m_value->SetInt(700);
  Button(m_spin, 7, 20, true); // takes the focus
  Button(m_spin, 7, 20, false);
  // Drops what SetInt and the focusing click may have logged, so that the reset is the only
  // message counted.
  m_value->log.clear();
  CtrlKey('D');
  ASSERT_EQ(m_value->log.size(), 1u);
  EXPECT_EQ(m_value->log[0].kind, VALUE_MODIFY_RESET);
  EXPECT_EQ(m_value->log[0].flags, 0x10708u);
  EXPECT_EQ(m_value->Int(), 500);
}

// ---- XY pad

class SpinXYTest : public BoundControlsTest {
protected:
  void Make(int32_t mode, std::unique_ptr<IntHandler> x, std::unique_ptr<IntHandler> y)
  {
    // The handlers are stored, already registered, before the pad attaches to their paths. Mode 1
    // asks for a linked drag, mode 0 for independent axes.
    m_x = std::move(x);
    m_y = std::move(y);
    m_pad = std::make_unique<LSpinXY>(mode);
    ASSERT_TRUE(m_pad->Create("", WS_CHILD | WS_VISIBLE, CRect(20, 20, 50, 50), &m_page, 0));
    m_pad->Attach(Path("x").c_str(), Path("y").c_str(), nullptr);
  }
  void TearDown() override
  {
    // The pad goes before the base class takes down the page that is its parent.
    m_pad.reset();
    BoundControlsTest::TearDown();
  }
  std::unique_ptr<IntHandler> m_x, m_y;
  std::unique_ptr<LSpinXY> m_pad;
};

TEST_F(SpinXYTest, LinkedIntsKeepTheirRatioWithTheLargerLeading)
{
  Make(1, MakeInt("x", 200), MakeInt("y", 100));
  Button(*m_pad, 15, 15, true);
  EXPECT_TRUE(m_pad->IsLinkedDrag());
  EXPECT_TRUE(m_pad->XLeads());
  // The larger value leads and the ratio is follower over leader: 100 / 200. One pixel up then
  // moves x by ten to 210, and y is set to 210 * 0.5 = 105.
  EXPECT_EQ(m_pad->GetRatio(), 0.5);
  Move(*m_pad, 15, 14);
  EXPECT_EQ(m_x->Int(), 210);
  EXPECT_EQ(m_y->Int(), 105);
  Move(*m_pad, 25, 15); // horizontal movement is ignored
  EXPECT_EQ(m_x->Int(), 210);
  Button(*m_pad, 15, 15, false);
  ASSERT_FALSE(m_y->log.empty());
  // The follower is given a computed value rather than a step count, still flagged as part of a
  // running series.
  EXPECT_EQ(m_y->log[0].kind, VALUE_MODIFY_SET_INT);
  EXPECT_EQ(m_y->log[0].flags, kUpdate);
}

TEST_F(SpinXYTest, IndependentAxesStepRightAndUp)
{
  Make(0, MakeInt("x", 200), MakeInt("y", 100));
  Button(*m_pad, 15, 15, true);
  EXPECT_TRUE(m_x->log.empty()) << "no begin message";
  // Two pixels right add 20 to x. One pixel down takes 10 from y, since up is the positive
  // direction.
  Move(*m_pad, 17, 16);
  EXPECT_EQ(m_x->Int(), 220);
  EXPECT_EQ(m_y->Int(), 90);
  Button(*m_pad, 15, 15, false);
  EXPECT_EQ(Steps(m_x->log), std::vector<Step>({ { kUpdate, 20 }, { kEnd, 0 } }));
  EXPECT_EQ(Steps(m_y->log), std::vector<Step>({ { kUpdate, -10 }, { kEnd, 0 } }));
}

TEST_F(SpinXYTest, ALinkedDragOverAnIntAndADoubleIsIndependent)
{
  // Make accepts only IntHandlers, so this pad is put together by hand.
  m_x = MakeInt("x", 200);
  auto y = std::make_unique<DoubleHandler>(LValueDoubleFmt1(100.0, 0.0, 1000.0, 1.0, 0.0, 4, 2, 0));
  ASSERT_TRUE(y->Register(Path("y").c_str(), nullptr));
  m_pad = std::make_unique<LSpinXY>(1);
  ASSERT_TRUE(m_pad->Create("", WS_CHILD | WS_VISIBLE, CRect(20, 20, 50, 50), &m_page, 0));
  m_pad->Attach(Path("x").c_str(), Path("y").c_str(), nullptr);
  Button(*m_pad, 15, 15, true);
  // Mode 1 was asked for, but an int paired with a double is not linked. The vertical move then
  // changes y alone, from 100 to 110.
  EXPECT_FALSE(m_pad->IsLinkedDrag());
  Move(*m_pad, 15, 14);
  Button(*m_pad, 15, 15, false);
  EXPECT_EQ(m_x->Int(), 200);
  EXPECT_EQ(y->Double(), 110.0);
}

TEST_F(SpinXYTest, ADoubleClickResetsBothValues)
{
  Make(0, MakeInt("x", 200), MakeInt("y", 100));
  m_x->SetInt(300);
  m_y->SetInt(400);
  m_x->log.clear();
  m_y->log.clear();
  Click(*m_pad, 15, 15);
  Click(*m_pad, 15, 15);
  // The reset goes back to the values the handlers were made with, not to the minimum of their
  // range.
  EXPECT_EQ(m_x->Int(), 200);
  EXPECT_EQ(m_y->Int(), 100);
  for (IntHandler* h : { m_x.get(), m_y.get() }) {
    ASSERT_FALSE(h->log.empty());
    // Only the last message is checked, because the clicks can leave others ahead of the reset.
    EXPECT_EQ(h->log.back().kind, VALUE_MODIFY_RESET);
    EXPECT_EQ(h->log.back().flags, 0x10708u);
  }
}

// ---- edit

class EditTest : public BoundControlsTest {
protected:
  // The named value must be registered beforehand, as the edit shows its text on attaching. The
  // focus is needed for the injected keys to arrive here.
  void MakeEdit(const char* name)
  {
    ASSERT_TRUE(m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, CRect(20, 20, 120, 42), &m_page, 0));
    Keep(m_edit);
    m_edit.Attach(Path(name).c_str(), nullptr);
    m_edit.SetFocus();
    Pump();
  }
  std::vector<std::pair<std::string, uint32_t>> Texts(const std::vector<ModifyRecord>& log)
  {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const ModifyRecord& r : log)
      if (r.kind == VALUE_MODIFY_SET_TEXT)
        out.push_back({ r.text, r.flags });
    return out;
  }
  LEditString m_edit;
};

TEST_F(EditTest, TypingIsASeriesAndEnterShowsTheValuesText)
{
  auto value = MakeInt("v", 0);
  MakeEdit("v");
  EXPECT_EQ(m_edit.GetWindowText(), "0");
  EXPECT_TRUE(m_edit.GetExStyle() & WS_EX_CLIENTEDGE);
  // Selects the whole text, so that typing replaces the "0" instead of adding to it.
  m_edit.SetSel(0, -1);
  Type("12");
  EXPECT_EQ(value->Int(), 12);
  Key(VK_RETURN);
  // The first character begins the series, the next one continues it, and Enter ends it by sending
  // the full text once more.
  EXPECT_EQ(Texts(value->log), (std::vector<std::pair<std::string, uint32_t>>({ { "1", 0x1030C }, { "12", 0x1020C }, { "12", 0x1040C } })));
  EXPECT_EQ(m_edit.GetWindowText(), "12");

  // While typing, the value's clamped form does not overwrite the text; Enter shows it.
  value->log.clear();
  m_edit.SetSel(0, -1);
  Type("5000");
  EXPECT_EQ(value->Int(), 1000);
  EXPECT_EQ(m_edit.GetWindowText(), "5000");
  Key(VK_RETURN);
  EXPECT_EQ(m_edit.GetWindowText(), "1000");
}

TEST_F(EditTest, ALeadingNumberIsTakenAndEscapeRestoresTheCommittedText)
{
  auto value = MakeInt("v", 7);
  MakeEdit("v");
  m_edit.SetSel(0, -1);
  Type("5abc");
  Key(VK_RETURN);
  EXPECT_EQ(value->Int(), 5);
  // Enter replaces what was typed with the value's own form, so "abc" is gone.
  EXPECT_EQ(m_edit.GetWindowText(), "5");

  value->log.clear();
  Key(VK_ESCAPE);
  EXPECT_TRUE(value->log.empty()) << "Esc with nothing typed sends nothing";
  m_edit.SetSel(0, -1);
  Type("9");
  // The 9 has reached the value while typing, so restoring the display is not enough: the edit
  // also sends the committed "5" as the end of the series.
  Key(VK_ESCAPE);
  EXPECT_EQ(m_edit.GetWindowText(), "5");
  EXPECT_EQ(value->Int(), 5);
  EXPECT_EQ(Texts(value->log).back(), (std::pair<std::string, uint32_t>("5", 0x1040C)));
}

TEST_F(EditTest, PageKeysStepNumbersOnly)
{
  auto number = MakeInt("n", 10);
  MakeEdit("n");
  Key(VK_PRIOR);
  Key(VK_NEXT);
  Key(VK_NEXT);
  EXPECT_EQ(Steps(number->log), std::vector<Step>({ { 0x1040C, 100 }, { 0x1040C, -100 }, { 0x1040C, -100 } }));
  // 10 goes up to 110, back to 10, and the last step stops at the minimum instead of -90. A key
  // press is a complete change by itself, so it carries the end phase at once.
  EXPECT_EQ(number->Int(), 0);

  auto text = std::make_unique<StringHandler>(LValueString("abc", 50, true, true));
  ASSERT_TRUE(text->Register(Path("t").c_str(), nullptr));
  // Binds the same edit to another value, this time one holding text.
  m_edit.Attach(Path("t").c_str(), nullptr);
  EXPECT_EQ(m_edit.GetWindowText(), "abc");
  Key(VK_PRIOR);
  EXPECT_TRUE(text->log.empty()) << "a text is not stepped";
}

TEST_F(EditTest, AQuickVerticalMovementDragsAndASlowOneSelects)
{
  auto value = MakeInt("v", 100);
  MakeEdit("v");
  int counter = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  // Slow: 6 px, 0.3 s, 6 px more: the sample moved, no drag.
  Button(m_edit, 20, 10, true);
  Move(m_edit, 20, 4);
  AdvanceMs(300);
  // A move on the spot after the pause lets the edit take y 4 as its new starting point. The next
  // 6 pixels count from there; from the press they would add up to 12, enough for a drag.
  Move(m_edit, 20, 4);
  Move(m_edit, 20, -2);
  Button(m_edit, 20, -2, false);
  EXPECT_TRUE(Steps(value->log).empty());
  // Quick: 11 px at once.
  Button(m_edit, 20, 10, true);
  Move(m_edit, 20, -1);
  EXPECT_TRUE(m_edit.IsDragging());
  EXPECT_EQ(ShowCursor(TRUE) - 1, counter - 1);
  ShowCursor(FALSE);
  Move(m_edit, 20, -3);
  Button(m_edit, 20, 10, false);
  // The 11 pixels that start the drag change nothing, hence a begin with 0 steps. Only the 2
  // pixels after them count, ten steps each: 100 + 20.
  EXPECT_EQ(Steps(value->log), std::vector<Step>({ { kBegin, 0 }, { kUpdate, 20 }, { kEnd, 0 } }));
  EXPECT_EQ(value->Int(), 120);
  EXPECT_EQ(ShowCursor(TRUE) - 1, counter);
  ShowCursor(FALSE);
}

TEST_F(EditTest, EnterAndEscapeNeverReachTheHostsButtons)
{
  auto value = MakeInt("v", 3);
  MakeEdit("v");
  const MSG enter { m_edit.m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {} };
  // A dialog asks its control through this message whether it wants a key. Claiming Enter keeps it
  // from pressing the default button, while Tab is left alone so that it still moves the focus.
  EXPECT_EQ(m_edit.SendMessage(WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  const MSG tab { m_edit.m_hWnd, WM_KEYDOWN, VK_TAB, 0, 0, {} };
  EXPECT_EQ(m_edit.SendMessage(WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) & DLGC_WANTALLKEYS, 0);
}

// ---- check box, button, combo box

TEST_F(BoundControlsTest, CheckboxStepsThroughItsRangeAndCtrlDRespectsTheMark)
{
  auto three = MakeInt("three", 0, 0, 2, false);
  LCheckbox box;
  ASSERT_TRUE(box.Create("Three", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, CRect(10, 10, 160, 30), &m_page, 0));
  // The check box is created with an automatic style but turns itself into an owner drawn button.
  // The low four bits of the style hold the button type.
  EXPECT_EQ(box.GetStyle() & 0xF, DWORD(BS_OWNERDRAW));
  box.Attach(Path("three").c_str(), nullptr);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    Click(box, 20, 10);
    seen.push_back(box.GetShownValue());
  }
  // With the range 0 to 2 a click adds one, and the click after the maximum wraps to the minimum.
  EXPECT_EQ(seen, std::vector<int>({ 1, 2, 0, 1 }));
  EXPECT_EQ(three->log.back().flags, 0x10408u);
  EXPECT_EQ(three->log.back().kind, VALUE_MODIFY_NEXT);

  three->log.clear();
  CtrlKey('D');
  EXPECT_TRUE(three->log.empty()) << "attribute 7 off: the key is passed on";
  auto marked = MakeInt("marked", 0, 0, 1, true);
  box.Attach(Path("marked").c_str(), nullptr);
  Click(box, 20, 10);
  EXPECT_FALSE(box.GetLook()) << "changed from the default";
  CtrlKey('D');
  ASSERT_FALSE(marked->log.empty());
  EXPECT_EQ(marked->log.back().kind, VALUE_MODIFY_RESET);
  EXPECT_TRUE(box.GetLook());
  // The middle button clicks as the left one does.
  Click(box, 20, 10, UiMouseButton::Middle);
  EXPECT_EQ(marked->Int(), 1);
}

TEST_F(BoundControlsTest, ButtonTogglesFromACheckTemplateAndAdvancesFromAPushTemplate)
{
  auto toggled = MakeInt("t", 0, 0, 5);
  auto advanced = MakeInt("a", 4, 0, 5);
  LButton toggle, push;
  ASSERT_TRUE(toggle.Create("T", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 10, 60, 30), &m_page, 0));
  ASSERT_TRUE(push.Create("P", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(70, 10, 120, 30), &m_page, 0));
  // The style at creation decides how the button acts: a check style toggles, a push style
  // advances the value.
  EXPECT_TRUE(toggle.IsToggle());
  EXPECT_FALSE(push.IsToggle());
  toggle.Attach(Path("t").c_str(), nullptr);
  push.Attach(Path("a").c_str(), nullptr);
  Click(toggle, 5, 5);
  EXPECT_EQ(toggled->Int(), 1);
  Click(toggle, 5, 5);
  EXPECT_EQ(toggled->Int(), 0);
  // Any value other than 0 counts as on here, even though the toggle itself sets only 0 and 1 in a
  // range that goes up to 5.
  toggled->SetInt(3);
  EXPECT_TRUE(toggle.GetState());
  Click(toggle, 5, 5, UiMouseButton::Middle);
  EXPECT_EQ(toggled->Int(), 0) << "on whatever the value: off";
  Click(push, 5, 5);
  Click(push, 5, 5);
  EXPECT_EQ(advanced->Int(), 0) << "4, 5, then wrapped";
  // The toggle sends the number to set, where the check box asks for the next value. Both use the
  // flags of a single finished change.
  EXPECT_EQ(toggled->log.front().kind, VALUE_MODIFY_SET_INT);
  EXPECT_EQ(toggled->log.front().flags, 0x10408u);
}

TEST_F(BoundControlsTest, ComboboxMatchesIgnoringCaseAndARejectedChoiceComesBack)
{
  auto value = std::make_unique<StringHandler>(LValueString("beta", 50, true, true));
  ASSERT_TRUE(value->Register(Path("c").c_str(), nullptr));
  // The handler refuses this one text, which leaves the value as it was when the third entry is
  // chosen.
  value->rejectText = "Gamma";
  LComboboxString combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, CRect(10, 10, 150, 120), &m_page, 41));
  const char* const entries[] = { "Alpha", "Beta", "Gamma", nullptr, "Never" };
  ASSERT_TRUE(combo.SetStrings(entries, 0x7FFFFFFF));
  // The null entry ends the list, well before the very large limit passed along with it.
  EXPECT_EQ(combo.GetCount(), 3);
  combo.Attach(Path("c").c_str(), nullptr);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_TRUE(combo.IsFromList());

  auto choose = [&](int index) {
    // Setting the selection from code sends no notification, so the page is sent the one a user's
    // choice would cause. It must carry the combo box's id, 41.
    combo.SetCurSel(index);
    m_page.SendMessage(WM_COMMAND, MAKEWPARAM(41, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.m_hWnd));
    Pump();
  };
  choose(0);
  EXPECT_EQ(value->Text(), "Alpha");
  EXPECT_EQ(value->log.back().flags, 0x10408u);
  choose(2);
  EXPECT_EQ(value->Text(), "Alpha");
  EXPECT_EQ(combo.GetCurSel(), 0) << "the value's entry is back";

  // A text that matches no entry shows as free text.
  value->SetText("Delta");
  // -1 means no entry is selected.
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.GetWindowText(), "Delta");
  EXPECT_FALSE(combo.IsFromList());
  // A null array empties the list.
  EXPECT_TRUE(combo.SetStrings(nullptr, 3));
  EXPECT_EQ(combo.GetCount(), 0);
}

} // namespace
