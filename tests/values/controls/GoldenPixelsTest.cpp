// The owner-drawn controls pixel for pixel in their states, and a screenshot of an automatic
// value dialog. NZQ_UPDATE_GOLDEN=1 rewrites the stored images from the current output.

#include "platform/ui/core/UiScale.h"
#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/LAutoValueHandlerDialog.h"
#include "values/controls/LButton.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LDialogManager.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"
#include "values/controls/LSpinXY.h"

namespace {

// The controls are children of one page and are attached by path to registered value handlers. A
// test changes the handler or sends input to the control, then compares the picture under a name
// of its own.
class GoldenPixelsTest : public ControlsTest {
protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    MakePage(m_page);
  }
  // The caller must keep the returned handler for as long as controls are attached to its path.
  // The checks here are EXPECT because gtest's ASSERT cannot be used in a function that returns a
  // value.
  std::unique_ptr<IntHandler> MakeInt(const char* name, int value, int min = 0, int max = 2, bool marks = true)
  {
    auto h = std::make_unique<IntHandler>(LValueInt(value, min, max, 1.0, 0.0, marks, true));
    EXPECT_TRUE(h->Register(Path(name).c_str(), nullptr));
    return h;
  }
  // The pump comes first so that pending paint messages are handled before the pixels are read.
  // The text rectangles are in the control's own coordinates.
  void Expect(const CWnd& control, const std::string& name, const std::vector<RECT>& textRects = {})
  {
    Pump();
    int w = 0, h = 0;
    const std::vector<std::uint32_t> px = Pixels(control, w, h);
    EXPECT_TRUE(MatchesGolden(name, px, w, h, textRects));
  }

  LDialog m_page;
};

TEST_F(GoldenPixelsTest, CheckboxStates)
{
  auto value = MakeInt("v", 0);
  LCheckbox box;
  ASSERT_TRUE(box.Create("Fog", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 110, 30), &m_page, 0));
  box.SetFont(m_page.GetFont(), FALSE);
  box.Attach(Path("v").c_str(), nullptr);
  // The box itself is 13 px wide, so a rectangle from x = 15 covers the caption and leaves the box
  // outside.
  const std::vector<RECT> caption { { 15, 0, 100, 20 } };
  Expect(box, "checkbox_plain", caption);
  value->SetInt(1);
  Expect(box, "checkbox_changed", caption);
  value->SetInt(2);
  Expect(box, "checkbox_indeterminate", caption);
  // BM_SETSTATE shows the pressed look without a click, so the value is still 2 and this is the
  // pressed indeterminate box.
  box.SendMessage(BM_SETSTATE, TRUE);
  Expect(box, "checkbox_pressed", caption);
  box.SendMessage(BM_SETSTATE, FALSE);
  value->SetInt(1);
  box.SetFocus();
  Expect(box, "checkbox_focused", caption);
  // The focus leaves the box first, otherwise the disabled picture would show the focused look as
  // well.
  m_page.SetFocus();
  value->SetEnabled(false);
  Expect(box, "checkbox_disabled", caption);
}

TEST_F(GoldenPixelsTest, ButtonStates)
{
  auto value = MakeInt("v", 0, 0, 1);
  LButton toggle;
  ASSERT_TRUE(toggle.Create("Beam", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 10, 70, 32), &m_page, 0));
  toggle.SetFont(m_page.GetFont(), FALSE);
  toggle.Attach(Path("v").c_str(), nullptr);
  const std::vector<RECT> face { { 3, 3, 57, 19 } };
  Expect(toggle, "button_plain", face);
  value->SetInt(1);
  Expect(toggle, "button_checked", face);
  // Back to 0, so that the pressed, focused and disabled pictures all show the unchecked button.
  value->SetInt(0);
  toggle.SendMessage(BM_SETSTATE, TRUE);
  Expect(toggle, "button_pressed", face);
  toggle.SendMessage(BM_SETSTATE, FALSE);
  toggle.SetFocus();
  Expect(toggle, "button_focused", face);
  m_page.SetFocus();
  value->SetEnabled(false);
  Expect(toggle, "button_disabled", face);
}

TEST_F(GoldenPixelsTest, SpinStates)
{
  auto value = MakeInt("v", 5, 0, 10);
  LSpin spin;
  ASSERT_TRUE(spin.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 25, 30), &m_page, 0));
  spin.Attach(Path("v").c_str(), nullptr);
  Expect(spin, "spin_plain");
  // The spin is 20 px high: y = 3 hits the upper arrow, y = 17 the lower one, and y = 10 between
  // them starts a drag. Each press is released before the next so that its state does not run into
  // the following picture.
  Button(spin, 7, 3, true);
  Expect(spin, "spin_upper_pressed");
  Button(spin, 7, 3, false);
  Button(spin, 7, 17, true);
  Expect(spin, "spin_lower_pressed");
  Button(spin, 7, 17, false);
  Button(spin, 7, 10, true);
  Expect(spin, "spin_drag");
  Button(spin, 7, 10, false);
  value->SetEnabled(false);
  Expect(spin, "spin_disabled");
}

TEST_F(GoldenPixelsTest, PadModesAndStates)
{
  auto x = MakeInt("x", 5, 0, 10);
  auto y = MakeInt("y", 5, 0, 10);
  LSpinXY pad(0);
  ASSERT_TRUE(pad.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 30, 30), &m_page, 0));
  pad.Attach(Path("x").c_str(), Path("y").c_str(), nullptr);
  Expect(pad, "pad_mode0");
  pad.SetMode(1);
  Expect(pad, "pad_mode1");
  Button(pad, 10, 10, true);
  Expect(pad, "pad_drag");
  Button(pad, 10, 10, false);
  // Only y is disabled while x stays enabled, so these pictures show what one disabled axis does
  // to the pad in both modes.
  y->SetEnabled(false);
  Expect(pad, "pad_mode1_disabled");
  pad.SetMode(0);
  Expect(pad, "pad_mode0_disabled");
}

// At twice the text scale the check box, the spin's arrows and the pad's glyph are their 96-dpi
// figures with every pixel a 2 x 2 square, so that they grow with the text beside them.
TEST_F(GoldenPixelsTest, FiguresAtTwiceTheScaleArePixelsDoubled)
{
  auto value = MakeInt("v", 1);
  auto x = MakeInt("x", 5, 0, 10);
  auto y = MakeInt("y", 5, 0, 10);
  struct Shot {
    std::vector<std::uint32_t> px;
    int w { 0 }, h { 0 };
  };
  Shot box[2], spin[2], pad[2];
  for (int s = 1; s <= 2; ++s) {
    // The scale is set before the controls are created. Their sizes are multiplied by hand, while
    // the top left corners stay where they are.
    ui_set_text_scale(s);
    LCheckbox check;
    ASSERT_TRUE(check.Create("Fog", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + 100 * s, 10 + 20 * s), &m_page, 0));
    check.Attach(Path("v").c_str(), nullptr);
    LSpin arrows;
    ASSERT_TRUE(arrows.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 60, 10 + 15 * s, 60 + 20 * s), &m_page, 0));
    arrows.Attach(Path("v").c_str(), nullptr);
    LSpinXY glyph(0);
    ASSERT_TRUE(glyph.Create("", WS_CHILD | WS_VISIBLE, CRect(60, 60, 60 + 20 * s, 60 + 20 * s), &m_page, 0));
    glyph.Attach(Path("x").c_str(), Path("y").c_str(), nullptr);
    // The controls live for one pass of the loop only, so their pixels are copied into the shots
    // before the pass ends.
    Pump();
    Shot& b = box[s - 1];
    b.px = Pixels(check, b.w, b.h);
    Shot& a = spin[s - 1];
    a.px = Pixels(arrows, a.w, a.h);
    Shot& g = pad[s - 1];
    g.px = Pixels(glyph, g.w, g.h);
  }
  // The text scale is global and would otherwise carry over into the tests that follow.
  ui_set_text_scale(1.0);
  // Pixel (x, y) of the figure at 96 dpi against the square at to + 2 (x, y) at 192 dpi.
  const auto expectDoubled = [](const Shot& one, const RECT& figure, const Shot& two, POINT to, const char* what) {
    int wrong = 0;
    for (int fy = figure.top; fy < figure.bottom; ++fy)
      for (int fx = figure.left; fx < figure.right; ++fx)
        for (int k = 0; k < 4; ++k) {
          // k runs over the four pixels of a square: 0 and 1 are its upper row, 2 and 3 its lower
          // one. The upper arrow's first pixel (5, 4) is thus compared with (10, 8), (11, 8), (10,
          // 9) and (11, 9).
          const int tx = to.x + 2 * (fx - figure.left) + k % 2, ty = to.y + 2 * (fy - figure.top) + k / 2;
          wrong += one.px[std::size_t(fy * one.w + fx)] != two.px[std::size_t(ty * two.w + tx)];
        }
    EXPECT_EQ(wrong, 0) << what;
  };
  // The target is 7 and not twice 3, which fits a centred box: (20 - 13) / 2 = 3.5 is cut to 3,
  // while (40 - 26) / 2 is exactly 7. The other figures start at exactly doubled positions.
  expectDoubled(box[0], RECT { 0, 3, 13, 16 }, box[1], POINT { 0, 7 }, "the check box, frames and tick");
  expectDoubled(spin[0], RECT { 5, 4, 10, 7 }, spin[1], POINT { 10, 8 }, "the upper arrow");
  expectDoubled(spin[0], RECT { 5, 14, 10, 17 }, spin[1], POINT { 10, 28 }, "the lower arrow");
  expectDoubled(pad[0], RECT { 4, 4, 17, 17 }, pad[1], POINT { 8, 8 }, "the pad's arrowheads and plus");
}

TEST_F(GoldenPixelsTest, EditLooks)
{
  auto value = MakeInt("v", 10, 0, 100);
  LEditString edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 65, 30), &m_page, 0));
  edit.SetFont(m_page.GetFont(), FALSE);
  edit.Attach(Path("v").c_str(), nullptr);
  const std::vector<RECT> text { { 2, 2, 53, 18 } };
  Expect(edit, "edit_plain", text);
  // 42 differs from the initial 10, which gives the edit its changed look.
  value->SetInt(42);
  Expect(edit, "edit_changed", text);
}

TEST_F(GoldenPixelsTest, PageManagerHeadersAndFrames)
{
  CDialog host(kTestPageTemplate);
  ASSERT_TRUE(host.Create(kTestPageTemplate, nullptr));
  LDialogManager manager;
  ASSERT_TRUE(manager.Create(2006u, &host));
  manager.MoveWindow(0, 0, 260, 180);
  for (const char* caption : { "Expanded", "Collapsed", "Focused" }) {
    AMem<LDialog> page;
    page.New();
    ASSERT_TRUE(page->Create(caption, &manager));
    page->MoveWindow(0, 0, 220, 30, FALSE);
    // Index -1 appends, so the entries keep the order of the captions and GetEntry(2) below is
    // "Focused". The last argument opens every page but "Collapsed".
    ASSERT_TRUE(manager.AddPage(page, -1, caption, std::string(caption) != "Collapsed"));
  }
  manager.GetEntry(2).header->SetFocus();
  // One picture serves several states: the first header is pressed, the second closed and the
  // third focused.
  manager.GetEntry(0).header->SendMessage(BM_SETSTATE, TRUE);
  Pump();
  int w = 0, h = 0;
  std::vector<std::uint32_t> px = Pixels(manager, w, h);
  // The captions' text in the headers.
  const std::vector<RECT> captions { { 31, 6, 208, 22 }, { 31, 63, 208, 79 }, { 31, 90, 208, 106 } };
  // The caption rectangles follow the layout. From the first to the second is 57 px, a 27 px
  // header row plus the open page's 30, and from the second to the third only 27, since the closed
  // page takes no room.
  EXPECT_TRUE(MatchesGolden("page_manager", px, w, h, captions));
  // The host's window goes while the manager object still exists, and takes the child windows with
  // it.
  host.DestroyWindow();
}

TEST_F(GoldenPixelsTest, AutomaticValueDialogScreenshot)
{
  auto fog = MakeInt("Fog", 1, 0, 2);
  auto density = MakeInt("Density", 40, 0, 100);
  auto height = std::make_unique<DoubleHandler>(LValueDoubleFmt1(2.5, 0.0, 10.0, 0.1, 0.0, 3, 2, 0));
  ASSERT_TRUE(height->Register(Path("Height").c_str(), nullptr));
  auto name = std::make_unique<StringHandler>(LValueString("Hall", 30, true, true));
  ASSERT_TRUE(name->Register(Path("Name").c_str(), nullptr));
  auto passes = MakeInt("Passes", 3, 1, 8);
  density->SetInt(55); // differs from its default: marked
  // The entries hold bare pointers into these strings, so the strings are kept in an array that
  // outlives the dialog.
  const std::string p[] = { Path("Fog"), Path("Density"), Path("Height"), Path("Name"), Path("Passes") };
  const LAutoDialogEntry entries[] = { { AUTO_ENTRY_PAGE, "Room" }, { AUTO_ENTRY_BOOL, p[0].c_str() }, { AUTO_ENTRY_INT, p[1].c_str() },
    { AUTO_ENTRY_DOUBLE, p[2].c_str() }, { AUTO_ENTRY_SEPARATOR, "" }, { AUTO_ENTRY_STRING, p[3].c_str() },
    { AUTO_ENTRY_PAGE_COLLAPSED, "Advanced" }, { AUTO_ENTRY_INT, p[4].c_str() }, { AUTO_ENTRY_END, "" } };
  LAutoValueHandlerDialog dialog;
  ASSERT_TRUE(dialog.SetEntries(entries, "Test Values"));
  ASSERT_TRUE(dialog.Create(nullptr, 0));
  RECT frame;
  dialog.GetWindowRect(&frame);
  // The width stays as the dialog computed it. Only the height is fixed, at 320.
  dialog.MoveWindow(40, 40, frame.right - frame.left, 320);
  ASSERT_TRUE(dialog.Show());
  dialog.GetPageManager()->SetFocus(); // no caret in the picture
  Pump();
  int w = 0, h = 0;
  std::vector<std::uint32_t> px = Pixels(dialog, w, h);
  // Text: the caption bar, the labels, the edits, the check box caption and the headers.
  std::vector<RECT> text { { 0, 0, w, 30 } };
  RECT top;
  dialog.GetWindowRect(&top);
  // Turns a control's screen rectangle into one relative to the dialog's window, which is the
  // origin of the captured pixels. It is cut by 2 px at the top, right and bottom and by the inset
  // on the left, so that frames and figures stay outside: 15 px clears a check box's 13 px square.
  auto add = [&](const CWnd& c, int inset) {
    RECT r;
    c.GetWindowRect(&r);
    text.push_back({ r.left - top.left + inset, r.top - top.top + 2, r.right - top.left - 2, r.bottom - top.top - 2 });
  };
  for (int i = 0; i < dialog.GetStatics().GetSize(); ++i)
    add(*dialog.GetStatics()[i], 0);
  for (int i = 0; i < dialog.GetEdits().GetSize(); ++i)
    add(*dialog.GetEdits()[i], 2);
  for (int i = 0; i < dialog.GetCheckboxes().GetSize(); ++i)
    add(*dialog.GetCheckboxes()[i], 15);
  for (int i = 0; i < dialog.GetPageManager()->GetPageCount(); ++i)
    add(*dialog.GetPageManager()->GetEntry(i).header, 17);
  EXPECT_TRUE(MatchesGolden("auto_dialog", px, w, h, text));
  // The pages are destroyed while the value handlers they are attached to still exist.
  dialog.DestroyPages();
}

} // namespace
