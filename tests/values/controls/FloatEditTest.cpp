// The numeric edit: typing, Enter and Esc, the vertical drag, the accelerated wheel and the
// rounding, on a dialog that records the edit's notifications.

#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/CFloatEdit.h"

namespace {

constexpr UINT kEditId = 300;

// Enter and Esc reach the dialog only when the edit does not consume them, so the counters show
// which of the two reacted. OnOK and OnCancel do not call the base, which would end the dialog,
// and the test can go on after them.
class NotifyHost : public CDialog {
public:
  NotifyHost() : CDialog(kTestPageTemplate) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
  {
    const WORD code = HIWORD(DWORD(wParam));
    // A control's notification carries its window in lParam, while a menu command has zero there.
    // The range test takes in begin, changed and end, and leaves out the standard edit codes that
    // arrive by the same message.
    if (lParam && LOWORD(DWORD(wParam)) == kEditId && code >= FLOATEDIT_NOTIFY_DRAG_BEGIN && code <= FLOATEDIT_NOTIFY_CHANGED)
      codes.push_back(code);
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }

  std::vector<WORD> codes;
  int oks { 0 };
  int cancels { 0 };
};

class FloatEditTest : public ControlsTest {
protected:
  // The host window must exist before the edit, which is created as its child. The edit gets the
  // focus so that Type and Key reach it.
  void SetUp() override
  {
    ControlsTest::SetUp();
    ASSERT_TRUE(m_host.Create(kTestPageTemplate, nullptr));
    Keep(m_host);
    ASSERT_TRUE(m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, CRect(20, 20, 120, 42), &m_host, kEditId));
    Keep(m_edit);
    m_edit.SetFocus();
    Pump();
  }
  std::string Text() const { return m_edit.GetWindowText(); }

  NotifyHost m_host;
  CFloatEdit m_edit;
};

TEST_F(FloatEditTest, TypedTextSetsTheClampedValueAndEnterShowsIt)
{
  m_edit.SetRange(100, 9999, 1, 0);
  m_edit.SetValue(500);
  EXPECT_EQ(Text(), "500");
  Type("12"); // replaces the selected text
  EXPECT_EQ(Text(), "12");
  // 12 lies below the minimum of 100, so the value is clamped to 100 while the text stays as
  // typed. Only Enter brings the two together.
  EXPECT_EQ(m_edit.GetValue(), 100.0);
  EXPECT_TRUE(m_host.codes.empty()) << "typing notifies nothing";

  Key(VK_RETURN);
  EXPECT_EQ(Text(), "100");
  EXPECT_EQ(m_host.codes, std::vector<WORD>({ FLOATEDIT_NOTIFY_CHANGED }));
  EXPECT_EQ(m_host.oks, 0) << "the first Enter formats and is consumed";
  Key(VK_RETURN);
  EXPECT_EQ(m_host.codes.size(), 2u);
  EXPECT_EQ(m_host.oks, 1) << "the second Enter goes on to the dialog";
}

TEST_F(FloatEditTest, TextIsReadAsANumberRoundedHalfAwayFromZero)
{
  const struct {
    const char* text;
    int digits;
    double expected;
  } cases[] = {
    { "3.14159", 2, 3.14 },
    { "-2.345", 2, -2.35 },
    { "2.345", 2, 2.35 },
    { "7.5 units", 0, 8.0 },
    { "  -7.5", 0, -8.0 },
    { "1e2", 1, 100.0 },
    { "abc", 2, 1.5 },
    { "", 2, 1.5 },
    { "nan", 2, 1.5 },
    { "inf", 2, 1.5 },
  };
  for (const auto& c : cases) {
    m_edit.SetRange(-1000, 1000, 1, c.digits);
    // 1.5 is the value that unreadable texts must leave in place. Trailing words are ignored, so
    // "7.5 units" reads as 7.5 and rounds to 8 with no digits.
    m_edit.SetValue(1.5);
    m_edit.SetWindowText(c.text);
    EXPECT_DOUBLE_EQ(m_edit.GetValue(), c.expected) << c.text;
    EXPECT_EQ(Text(), c.text) << "the typed text stays";
  }
}

TEST_F(FloatEditTest, RoundingWithNineDigitsStaysInDouble)
{
  // v x 10^9 is far beyond the int range: truncated in double, 5 stays 5.
  m_edit.SetRange(0, 10, 1, 9);
  m_edit.SetValue(5.0);
  EXPECT_EQ(m_edit.GetValue(), 5.0);
  EXPECT_EQ(Text(), "5.000000000");
  // RoundToDigits does not clamp: the result is negative although the range is 0 to 10. The tenth
  // digit, a 5, takes ...890 to ...891.
  EXPECT_DOUBLE_EQ(m_edit.RoundToDigits(-1.2345678905), -1.234567891);
  m_edit.SetRange(-1e12, 1e12, 1, 0);
  m_edit.SetValue(3e9 + 0.5);
  EXPECT_EQ(m_edit.GetValue(), 3000000001.0);
  EXPECT_EQ(m_edit.GetValueRounded(), INT32_MAX) << "beyond the int range the rounded value saturates";
  m_edit.SetValue(-2.5);
  EXPECT_EQ(m_edit.GetValueRounded(), -3);
}

TEST_F(FloatEditTest, EscapeRestoresTheLastCommittedValueOnlyWhenSomethingChanged)
{
  m_edit.SetRange(0, 1000, 1, 0);
  m_edit.SetValue(500);
  Type("7");
  // Typing moves the value at once, but 500 remains the committed value that Esc returns to.
  EXPECT_EQ(m_edit.GetValue(), 7.0);
  Key(VK_ESCAPE);
  EXPECT_EQ(m_edit.GetValue(), 500.0);
  EXPECT_EQ(Text(), "500");
  EXPECT_EQ(m_host.codes, std::vector<WORD>({ FLOATEDIT_NOTIFY_CHANGED }));
  EXPECT_EQ(m_host.cancels, 0);
  Key(VK_ESCAPE); // nothing to undo: the dialog's cancel reacts
  EXPECT_EQ(m_host.codes.size(), 1u);
  EXPECT_EQ(m_host.cancels, 1);
}

TEST_F(FloatEditTest, FocusLossCommitsAndNotifiesOnlyAChange)
{
  m_edit.SetRange(0, 1000, 1, 1);
  m_edit.SetValue(5);
  Type("8");
  m_host.SetFocus();
  Pump();
  EXPECT_EQ(Text(), "8.0");
  EXPECT_EQ(m_host.codes, std::vector<WORD>({ FLOATEDIT_NOTIFY_CHANGED }));
  // Gaining and losing the focus without typing leaves the count at one.
  m_edit.SetFocus();
  m_host.SetFocus();
  Pump();
  EXPECT_EQ(m_host.codes.size(), 1u);
}

TEST_F(FloatEditTest, VerticalDragStepsFromThePressPointAndHorizontalDragSelects)
{
  m_edit.SetRange(0, 100, 0.5, 1);
  m_edit.SetValue(10);
  // ShowCursor returns the counter after its change, so showing, hiding and subtracting one yields
  // the starting value without altering it.
  int counter = ShowCursor(TRUE);
  ShowCursor(FALSE);
  --counter;

  // Mostly horizontal: 20 px right and 6 up is no drag.
  Button(m_edit, 50, 10, true);
  Move(m_edit, 70, 4);
  EXPECT_EQ(m_edit.GetValue(), 10.0);
  Button(m_edit, 70, 4, false);
  EXPECT_TRUE(m_host.codes.empty());

  // 6 px up starts the drag with exactly one step; the cursor is hidden and held at the press.
  Button(m_edit, 50, 10, true);
  Move(m_edit, 50, 4);
  EXPECT_EQ(m_edit.GetValue(), 10.5);
  // While the edit hides the cursor, this probe returns less than it would from the starting
  // count. The hide that follows takes the probe back.
  EXPECT_LT(ShowCursor(TRUE), counter + 1);
  ShowCursor(FALSE);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, Screen(m_edit, 50, 10).x);
  EXPECT_EQ(cursor.y, Screen(m_edit, 50, 10).y);
  // Then one step per pixel: 3 px down.
  Move(m_edit, 50, 13);
  // The cursor is held at y = 10, so y = 13 means 3 px down: 10.5 - 3 x 0.5 = 9.0.
  EXPECT_EQ(m_edit.GetValue(), 9.0);
  Button(m_edit, 50, 10, false);
  // The value moved twice, to 10.5 and to 9.0, yet a single change is notified between begin and
  // end.
  EXPECT_EQ(m_host.codes,
    std::vector<WORD>({ FLOATEDIT_NOTIFY_DRAG_BEGIN, FLOATEDIT_NOTIFY_CHANGED, FLOATEDIT_NOTIFY_DRAG_END }));
  EXPECT_EQ(ShowCursor(TRUE), counter + 1) << "shown again";
  ShowCursor(FALSE);
}

TEST_F(FloatEditTest, FastWheelTurnsAreAccelerated)
{
  m_edit.SetRange(0, 100, 1, 0);
  m_edit.SetValue(50);
  // The pause keeps the first notch clear of any earlier one, so it counts as a single unit.
  AdvanceMs(100);
  const POINT at = Screen(m_edit, 10, 10);
  ui_input_mouse_wheel(120, at);
  Pump();
  EXPECT_EQ(m_edit.GetValue(), 51.0);
  clock_advance_us(5000);
  ui_input_mouse_wheel(120, at);
  Pump();
  EXPECT_EQ(m_edit.GetValue(), 56.0) << "within 10 ms: five units";
  clock_advance_us(5000);
  ui_input_mouse_wheel(-120, at);
  Pump();
  EXPECT_EQ(m_edit.GetValue(), 55.0) << "the other direction is not accelerated";
  clock_advance_us(20000);
  ui_input_mouse_wheel(-120, at);
  Pump();
  EXPECT_EQ(m_edit.GetValue(), 53.0) << "within 25 ms: two units";
  // Each of the four notches notified once, whatever number of units it moved.
  EXPECT_EQ(m_host.codes.size(), 4u);
  m_edit.SetRange(0, 100, 1, 1);
  AdvanceMs(100);
  ui_input_mouse_wheel(120, at);
  Pump();
  // With one digit the unit is 0.1, so 53 becomes 53.1. The step of 1 given to SetRange plays no
  // part in the wheel.
  EXPECT_DOUBLE_EQ(m_edit.GetValue(), 53.1) << "one unit of the last digit";
}

} // namespace
