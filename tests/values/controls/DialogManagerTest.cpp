// Pages and the page manager: the stacking layout, collapsing, scrolling by wheel, bar, drag
// and scroll-into-view, the forwarding of nested pages, focus notices and the listener.

#include <memory>

#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/ControlResources.h"
#include "values/controls/LDialogManager.h"

namespace {

// A host that is no page, as the automatic value dialog is.
class Host : public CDialog {
public:
  Host() : CDialog(kTestPageTemplate) {}
  void OnOK() override {}
  void OnCancel() override {}
};

class Listener : public LDialogManagerListener {
public:
  void OnControlFocus(bool isEdit) override { events.push_back(isEdit ? "focus edit" : "focus"); }
  void OnControlKillFocus(bool isEdit) override { events.push_back(isEdit ? "kill edit" : "kill"); }
  void OnAttach(LDialogManager*) override { events.push_back("attach"); }
  void OnDetach(LDialogManager*) override { events.push_back("detach"); }
  std::vector<std::string> events;
};

// A page that counts the scroll and focus requests reaching it.
class CountingPage : public LDialog {
public:
  void ScrollBy(int dy) override { scrolls.push_back(dy); }
  void OnControlFocus(bool isEdit, CWnd*) override { focus.push_back(isEdit); }
  std::vector<int> scrolls;
  std::vector<bool> focus;
};

class DialogManagerTest : public ControlsTest {
protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    ASSERT_TRUE(m_host.Create(kTestPageTemplate, nullptr));
    Keep(m_host);
    m_manager = std::make_unique<LDialogManager>();
    ASSERT_TRUE(m_manager->Create(IDD_CONTROLS_PAGE_MANAGER, &m_host));
  }
  void TearDown() override
  {
    m_manager.reset();
    ControlsTest::TearDown();
  }

  AMem<LDialog> AddPage(int height, const char* caption, bool expanded = true, int width = 300)
  {
    AMem<LDialog> page;
    page.New();
    EXPECT_TRUE(page->Create(caption, m_manager.get()));
    page->MoveWindow(0, 0, width, height, FALSE);
    EXPECT_TRUE(m_manager->AddPage(page, -1, caption, expanded));
    return page;
  }
  // y of a child in the manager's client coordinates.
  int YOf(const CWnd& w) const
  {
    RECT r;
    w.GetWindowRect(&r);
    m_manager->ScreenToClient(&r);
    return r.top;
  }
  int HeaderY(int i) const { return YOf(*m_manager->GetEntry(i).header); }
  int PageY(int i) const { return YOf(*m_manager->GetEntry(i).page); }
  void SetViewHeight(int h)
  {
    RECT r;
    m_manager->GetClientRect(&r);
    m_manager->MoveWindow(0, 0, 340, h + 0, TRUE); // no frame: the client is the window
    Pump();
  }

  Host m_host;
  std::unique_ptr<LDialogManager> m_manager;
};

TEST_F(DialogManagerTest, PagesStackUnderTheirHeadersAndCollapse)
{
  AddPage(100, "First");
  AddPage(50, "Second");
  AddPage(80, "Third");
  EXPECT_EQ(m_manager->GetHeaderHeight(), 18);
  EXPECT_EQ(HeaderY(0), 5);
  EXPECT_EQ(HeaderY(1), 131);
  EXPECT_EQ(HeaderY(2), 207);
  EXPECT_EQ(PageY(0), 24);
  EXPECT_EQ(PageY(1), 150);
  EXPECT_EQ(PageY(2), 226);
  EXPECT_EQ(m_manager->GetContentHeight(), 308);
  RECT header;
  m_manager->GetEntry(0).header->GetWindowRect(&header);
  EXPECT_EQ(header.right - header.left, 300 - 12);
  RECT page;
  m_manager->GetEntry(0).page->GetWindowRect(&page);
  m_manager->ScreenToClient(&page);
  EXPECT_EQ(page.left, (300 + 8 - 300) / 2);
  EXPECT_EQ(m_manager->GetEntry(0).header->GetPageHeight(), 101);

  // A click on the middle header collapses its page.
  Click(*m_manager->GetEntry(1).header, 40, 5);
  EXPECT_FALSE(m_manager->GetEntry(1).header->IsExpanded());
  EXPECT_FALSE(m_manager->GetEntry(1).page->IsWindowVisible());
  EXPECT_EQ(HeaderY(2), 154);
  EXPECT_EQ(PageY(2), 173);
  EXPECT_EQ(m_manager->GetContentHeight(), 255);
  // The middle button clicks too.
  Click(*m_manager->GetEntry(1).header, 40, 5, UiMouseButton::Middle);
  EXPECT_TRUE(m_manager->GetEntry(1).header->IsExpanded());
  EXPECT_EQ(m_manager->GetContentHeight(), 308);
}

TEST_F(DialogManagerTest, AddPageRefusesANullPageOrAMissingTemplate)
{
  EXPECT_FALSE(m_manager->AddPage(AMem<LDialog>(), -1, "None", true));
  AMem<LDialog> page;
  page.New();
  EXPECT_FALSE(m_manager->AddPage(page, 4711, "Missing", true));
  EXPECT_EQ(m_manager->GetPageCount(), 0);
  // A template id creates the page as a child of the manager, which becomes its parent page.
  EXPECT_TRUE(m_manager->AddPage(page, IDD_CONTROLS_EMPTY_PAGE, "Made", true));
  EXPECT_EQ(page->GetParentPage(), m_manager.get());
  EXPECT_EQ(m_manager->GetPageCount(), 1);
}

TEST_F(DialogManagerTest, WheelScrollsWholeNotchesWithinTheContent)
{
  AddPage(100, "First");
  AddPage(50, "Second");
  AddPage(80, "Third");
  m_manager->SetFocus();
  const POINT at = Screen(*m_manager, 50, 50);
  ui_input_mouse_wheel(-240, at);
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 0) << "content shorter than the view";
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(m_manager->m_hWnd, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 0);

  SetViewHeight(200);
  ui_input_mouse_wheel(60, at);
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 0) << "less than a notch";
  ui_input_mouse_wheel(-240, at);
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 64);
  EXPECT_EQ(HeaderY(0), 5 - 64);
  EXPECT_EQ(PageY(2), 226 - 64);
  ui_input_mouse_wheel(-1200, at);
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 308 - 200) << "not beyond the content";
  ASSERT_TRUE(GetScrollInfo(m_manager->m_hWnd, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 108);
  EXPECT_EQ(si.nMax, 307);
  EXPECT_EQ(int(si.nPage), 200);
  ui_input_mouse_wheel(2400, at);
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 0);
}

TEST_F(DialogManagerTest, ScrollBarCodesMoveThePosition)
{
  AddPage(300, "First");
  AddPage(300, "Second");
  SetViewHeight(200);
  const int total = m_manager->GetContentHeight();
  const struct {
    UINT code;
    int expected;
  } steps[] = { { SB_LINEDOWN, 8 }, { SB_PAGEDOWN, 208 }, { SB_LINEUP, 200 }, { SB_BOTTOM, total - 200 }, { SB_PAGEDOWN, total - 200 },
    { SB_TOP, 0 }, { SB_LINEUP, 0 } };
  for (const auto& s : steps) {
    m_manager->SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(s.code), 0), 0);
    EXPECT_EQ(m_manager->GetScrollPosition(), s.expected) << "code " << s.code;
    EXPECT_EQ(HeaderY(0), 5 - s.expected);
  }
}

TEST_F(DialogManagerTest, EnsureVisibleScrollsTheTopFirstAndLeavesVisibleControlsAlone)
{
  AMem<LDialog> first = AddPage(100, "First");
  AddPage(400, "Second");
  SetViewHeight(200);
  RECT view;
  m_manager->GetClientRect(&view);
  m_manager->ClientToScreen(&view);
  // Inside the view with its margins: nothing.
  first->EnsureVisible(view.left, view.top + 30, view.left + 50, view.top + 60);
  EXPECT_EQ(m_manager->GetScrollPosition(), 0);
  // Below the view: its bottom (+2) comes to the view's bottom.
  first->EnsureVisible(view.left, view.top + 250, view.left + 50, view.top + 270);
  EXPECT_EQ(m_manager->GetScrollPosition(), 72);
  // Taller than the view: its top (-2) comes to the view's top.
  m_manager->GetClientRect(&view);
  m_manager->ClientToScreen(&view);
  first->EnsureVisible(view.left, view.top + 100, view.left + 50, view.top + 500);
  EXPECT_EQ(m_manager->GetScrollPosition(), 72 + 98);
  // Above the view: its top (-2) comes to the view's top.
  first->EnsureVisible(view.left, view.top - 30, view.left + 50, view.top - 10);
  EXPECT_EQ(m_manager->GetScrollPosition(), 72 + 98 - 32);
}

TEST_F(DialogManagerTest, ExpandingAPageFarBelowScrollsItsHeaderAndPageIntoView)
{
  AddPage(100, "First");
  AddPage(100, "Second");
  AddPage(150, "Third", false);
  SetViewHeight(200);
  // Below the view, out of the mouse's reach: clicked by the keyboard's way.
  m_manager->GetEntry(2).header->SendMessage(BM_CLICK);
  Pump();
  // The header at 2 x 126 + 5 = 257 with its page of 151 below: their bottom + 2 at the view's bottom.
  EXPECT_EQ(m_manager->GetContentHeight(), 2 * 126 + 5 + 18 + 150 + 3);
  EXPECT_EQ(m_manager->GetScrollPosition(), 257 + 18 + 151 + 2 - 200);
  // A header whose page does not fit comes first: collapse the first page, scroll to the
  // bottom and expand it again.
  m_manager->SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(SB_TOP), 0), 0);
  m_manager->GetEntry(0).header->SendMessage(BM_CLICK);
  m_manager->SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(SB_BOTTOM), 0), 0);
  EXPECT_EQ(m_manager->GetScrollPosition(), m_manager->GetContentHeight() - 200);
  m_manager->GetEntry(0).header->SendMessage(BM_CLICK);
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 3) << "the header's top, with its margin, at the view's top";
  EXPECT_LE(m_manager->GetScrollPosition() + 200, m_manager->GetContentHeight());
}

TEST_F(DialogManagerTest, NestedPagesForwardScrollingAndFocusToTheirParentPage)
{
  CountingPage outer;
  ASSERT_TRUE(outer.Create(kTestPageTemplate, nullptr));
  LDialog inner;
  ASSERT_TRUE(inner.Create("Inner", &outer));
  EXPECT_EQ(inner.GetParentPage(), &outer);
  inner.ScrollBy(12);
  inner.OnControlFocus(true, &inner);
  EXPECT_EQ(outer.scrolls, std::vector<int>({ 12 }));
  EXPECT_EQ(outer.focus, std::vector<bool>({ true }));
  // A page whose parent is no page ignores them.
  LDialog lone;
  ASSERT_TRUE(lone.Create("Lone", &m_host));
  EXPECT_EQ(lone.GetParentPage(), nullptr);
  lone.ScrollBy(12);
  lone.OnControlFocus(false, &lone);
}

TEST_F(DialogManagerTest, ListenerHearsFocusAndAttachAndRefocusReturnsWithoutScrolling)
{
  AMem<LDialog> first = AddPage(100, "First");
  AddPage(400, "Second");
  SetViewHeight(200);
  Listener listener;
  m_manager->NotifyDetach(); // not told yet: nothing
  m_manager->SetListener(&listener);
  m_manager->NotifyAttach();
  CButton button;
  ASSERT_TRUE(button.Create("b", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), first.Data(), 77));
  first->OnControlFocus(true, &button);
  first->OnControlKillFocus(true);
  EXPECT_EQ(m_manager->GetLastFocusedControl(), button.m_hWnd);
  m_manager->SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(SB_BOTTOM), 0), 0);
  const int scrolled = m_manager->GetScrollPosition();
  m_manager->Refocus();
  Pump();
  EXPECT_EQ(GetFocus(), button.m_hWnd);
  EXPECT_EQ(m_manager->GetScrollPosition(), scrolled) << "the view stays";
  m_manager->NotifyDetach();
  m_manager->NotifyDetach();
  EXPECT_EQ(listener.events, std::vector<std::string>({ "attach", "focus edit", "kill edit", "detach" }));
  EXPECT_EQ(m_manager->GetPreferredWidth(), 300 + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXVSCROLL) + 8);
}

TEST_F(DialogManagerTest, BackgroundDragScrollsWithTheHandWhileAnyButtonHoldsIt)
{
  AMem<LDialog> first = AddPage(100, "First");
  AddPage(400, "Second");
  SetViewHeight(200);
  m_manager->SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(SB_LINEDOWN), 0), 0);
  m_manager->SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(SB_LINEDOWN), 0), 0);
  ASSERT_EQ(m_manager->GetScrollPosition(), 16);
  const HCURSOR hand = LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CONTROLS_HAND));
  ASSERT_NE(hand, nullptr);
  Button(*first, 150, 80, true);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(m_backend->CursorImage(), UINT(IDC_CONTROLS_HAND));
  Button(*first, 150, 80, true, UiMouseButton::Middle);
  Button(*first, 150, 80, false); // the middle button still holds the drag
  ui_input_mouse_move(Screen(*first, 150, 70));
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 26) << "the content follows the hand up";
  ui_input_mouse_move(Screen(*first, 180, 80)); // horizontal movement is ignored
  Pump();
  EXPECT_EQ(m_manager->GetScrollPosition(), 26);
  Button(*first, 150, 80, false, UiMouseButton::Middle);
  EXPECT_NE(GetCursor(), hand) << "the cursor it replaced is back";
  EXPECT_EQ(GetCapture(), nullptr);
  Move(*first, 150, 30);
  EXPECT_EQ(m_manager->GetScrollPosition(), 26) << "the drag has ended";
}

} // namespace
