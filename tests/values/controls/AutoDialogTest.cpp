// The automatic value dialog: rows and pages from an entry list, the frame's sizing rules, the
// hidden close, the tool bar's tips and the guard string.

#include <unistd.h>

#include <cstring>

#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/ControlResources.h"
#include "values/controls/LAutoValueHandlerDialog.h"

namespace {

// The dialog with the default hit test replaced by a table, so that the frame's own mapping
// shows whatever the backend's window frames are like.
class HitTestDialog : public LAutoValueHandlerDialog {
public:
  // Feeds a chosen raw code to the dialog's own hit test handling, as if the system had answered.
  // Other messages, and hit tests with no canned code, go to the real default.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_NCHITTEST && cannedHit != HTNOWHERE)
      return cannedHit;
    return LAutoValueHandlerDialog::DefWindowProc(message, wParam, lParam);
  }
  // HTNOWHERE doubles as "no canned answer", so it cannot itself be used as a raw code.
  LRESULT cannedHit { HTNOWHERE };
};

class AutoDialogTest : public ControlsTest {
protected:
  // The window and its bound controls go first, while the values they are bound to still exist.
  void TearDown() override
  {
    m_dialog.DestroyPages();
    m_handlers.clear();
    ControlsTest::TearDown();
  }
  // Registers an int value with the range 0 to 1000. The fixture keeps the handler, so the value
  // is still there when the dialog binds its rows.
  void AddInt(const char* name, int value)
  {
    auto h = std::make_unique<IntHandler>(LValueInt(value, 0, 1000, 1.0, 0.0, true, true));
    ASSERT_TRUE(h->Register(Path(name).c_str(), nullptr));
    m_handlers.push_back(std::move(h));
  }
  // y of a window relative to its parent's client area.
  static RECT InParent(const CWnd& w)
  {
    // GetWindowRect answers in screen coordinates. Mapping from the null window, which stands for
    // the screen, with a count of 2 converts both corners of the rectangle.
    RECT r;
    w.GetWindowRect(&r);
    ::MapWindowPoints(nullptr, ::GetParent(w.m_hWnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  HitTestDialog m_dialog;
  std::vector<std::unique_ptr<IntHandler>> m_handlers;
};

TEST_F(AutoDialogTest, APageOfThreeIntsHasItsRowsEvery25Pixels)
{
  AddInt("a", 1);
  AddInt("b", 2);
  AddInt("c", 3);
  // The entries hold bare pointers, so these strings must be named locals that live as long as the
  // entries are read, not temporaries.
  const std::string page = Path("Page");
  const std::string a = Path("a"), b = Path("b"), c = Path("c");
  const LAutoDialogEntry entries[] = { { AUTO_ENTRY_PAGE, page.c_str() }, { AUTO_ENTRY_INT, a.c_str() }, { AUTO_ENTRY_INT, b.c_str() },
    { AUTO_ENTRY_DOUBLE, c.c_str() }, { AUTO_ENTRY_END, "" }, { AUTO_ENTRY_INT, "never" } };
  ASSERT_TRUE(m_dialog.SetEntries(entries, "Values"));
  // The page and its three rows. The end mark and the entry after it are not taken over.
  EXPECT_EQ(m_dialog.GetEntries().GetSize(), 4);
  ASSERT_TRUE(m_dialog.Create(nullptr, 0));
  EXPECT_EQ(m_dialog.GetWindowText(), "Values");
  EXPECT_FALSE(m_dialog.IsWindowVisible()) << "hidden until shown";
  EXPECT_TRUE(m_dialog.GetStyle() & WS_THICKFRAME);
  EXPECT_TRUE(m_dialog.GetStyle() & WS_MINIMIZEBOX);
  LDialogManager* manager = m_dialog.GetPageManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->GetPageCount(), 1);
  RECT pageRect;
  manager->GetEntry(0).page->GetWindowRect(&pageRect);
  EXPECT_EQ(pageRect.right - pageRect.left, 310);
  // 8 pixels above the rows, 3 rows of 25 and 4 below: 8 + 75 + 4 = 87.
  EXPECT_EQ(pageRect.bottom - pageRect.top, 87);
  ASSERT_EQ(m_dialog.GetEdits().GetSize(), 3);
  ASSERT_EQ(m_dialog.GetSpins().GetSize(), 3);
  ASSERT_EQ(m_dialog.GetStatics().GetSize(), 3);
  const int rows[] = { 8, 33, 58 };
  for (int i = 0; i < 3; ++i) {
    const RECT edit = InParent(*m_dialog.GetEdits()[i]), spin = InParent(*m_dialog.GetSpins()[i]), label = InParent(*m_dialog.GetStatics()[i]);
    EXPECT_EQ(edit.top, rows[i]);
    EXPECT_EQ(edit.left, 168);
    // The edit is 55 wide and ends at 223, exactly where the 15 pixel wide spin begins.
    EXPECT_EQ(edit.right, 168 + 55);
    EXPECT_EQ(spin.left, 223);
    EXPECT_EQ(spin.right, 238);
    EXPECT_EQ(label.left, 33);
    EXPECT_EQ(label.top, rows[i]);
  }
  EXPECT_EQ(m_dialog.GetEdits()[1]->GetWindowText(), "2") << "bound to its value";
  EXPECT_EQ(m_dialog.GetStatics()[0]->GetWindowText(), "a") << "the path's part after the first dot";
  EXPECT_EQ(manager->GetEntry(0).header->GetWindowText(), page);
  EXPECT_FALSE(m_dialog.SetEntries(entries, "Again")) << "the window exists";
  EXPECT_EQ(m_dialog.GetTitle().CStr(), std::string("Values"));
}

TEST_F(AutoDialogTest, LabelsSeparatorsAndCollapsedPages)
{
  // Covers the odd cases in one list: a row ahead of the first page, a path with two dots, one
  // with none, and a kind (42) that the dialog does not know.
  const LAutoDialogEntry entries[] = { { AUTO_ENTRY_BOOL, "before.page" }, { AUTO_ENTRY_PAGE_COLLAPSED, "First" },
    { AUTO_ENTRY_BOOL, "a.b.c" }, { AUTO_ENTRY_SEPARATOR, "" }, { AUTO_ENTRY_STRING, "plain" }, { 42, "odd" },
    { AUTO_ENTRY_PAGE, "Second" }, { AUTO_ENTRY_END, "" } };
  ASSERT_TRUE(m_dialog.SetEntries(entries, "Rows"));
  ASSERT_TRUE(m_dialog.Create(nullptr, 0));
  LDialogManager* manager = m_dialog.GetPageManager();
  ASSERT_EQ(manager->GetPageCount(), 2);
  EXPECT_FALSE(manager->GetEntry(0).header->IsExpanded());
  EXPECT_TRUE(manager->GetEntry(1).header->IsExpanded());
  ASSERT_EQ(m_dialog.GetCheckboxes().GetSize(), 1) << "rows before the first page make nothing";
  // Only the part up to the first dot is cut off, so "a.b.c" keeps its second dot. A path without
  // a dot, such as "plain" below, is shown whole.
  EXPECT_EQ(m_dialog.GetCheckboxes()[0]->GetWindowText(), "b.c");
  RECT first;
  manager->GetEntry(0).page->GetWindowRect(&first);
  // Top margin, check box row, separator, string row and bottom margin: 70. Kind 42 adds no
  // height, and the page window keeps its full height although its header is collapsed.
  EXPECT_EQ(first.bottom - first.top, 8 + 25 + 8 + 25 + 4);
  ASSERT_EQ(m_dialog.GetStatics().GetSize(), 2); // the separator and the label
  EXPECT_EQ(InParent(*m_dialog.GetStatics()[0]).top, 33);
  EXPECT_EQ(m_dialog.GetStatics()[1]->GetWindowText(), "plain");
  // A string row gets a wider edit than the 55 pixels of a number row.
  EXPECT_EQ(InParent(*m_dialog.GetEdits()[0]).right - InParent(*m_dialog.GetEdits()[0]).left, 125);
  RECT second;
  manager->GetEntry(1).page->GetWindowRect(&second);
  EXPECT_EQ(second.bottom - second.top, 8 + 4) << "an empty page";
}

TEST_F(AutoDialogTest, TheFrameResizesVerticallyOnlyAndClosingHidesIt)
{
  const LAutoDialogEntry entries[] = { { AUTO_ENTRY_PAGE, "P" }, { AUTO_ENTRY_BOOL, "x" }, { AUTO_ENTRY_END, "" } };
  ASSERT_TRUE(m_dialog.SetEntries(entries, "Frame"));
  ASSERT_TRUE(m_dialog.Create(nullptr, 0));
  // Side edges turn into client area and corners into the plain top or bottom edge, so that
  // dragging the frame can change only the height. Codes without a sideways part pass unchanged.
  const struct {
    LRESULT raw, mapped;
  } hits[] = { { HTLEFT, HTCLIENT }, { HTRIGHT, HTCLIENT }, { HTTOPLEFT, HTTOP }, { HTTOPRIGHT, HTTOP },
    { HTBOTTOMLEFT, HTBOTTOM }, { HTBOTTOMRIGHT, HTBOTTOM }, { HTTOP, HTTOP }, { HTCAPTION, HTCAPTION } };
  for (const auto& h : hits) {
    m_dialog.cannedHit = h.raw;
    EXPECT_EQ(m_dialog.SendMessage(WM_NCHITTEST, 0, 0), h.mapped) << h.raw;
  }
  // Hands hit testing back to the real default for the rest of the case.
  m_dialog.cannedHit = HTNOWHERE;

  MINMAXINFO mmi {};
  m_dialog.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The expected width is the page manager's preferred client width plus the borders that the
  // window's styles add. The 100 is only a filler, as the height of this rectangle is never read.
  // Equal minimum and maximum widths are what pin the window's width.
  RECT frame { 0, 0, m_dialog.GetPageManager()->GetPreferredWidth(), 100 };
  AdjustWindowRectEx(&frame, m_dialog.GetStyle(), FALSE, m_dialog.GetExStyle());
  EXPECT_EQ(mmi.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(mmi.ptMaxTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(mmi.ptMaxSize.x, frame.right - frame.left);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 100);

  EXPECT_TRUE(m_dialog.Show());
  Pump();
  EXPECT_TRUE(m_dialog.IsWindowVisible());
  m_dialog.SendMessage(WM_CLOSE);
  EXPECT_TRUE(::IsWindow(m_dialog.m_hWnd)) << "closing only hides";
  EXPECT_FALSE(m_dialog.IsWindowVisible());
  m_dialog.SendMessage(WM_COMMAND, IDOK);
  EXPECT_TRUE(::IsWindow(m_dialog.m_hWnd)) << "Enter never closes it";
  EXPECT_TRUE(m_dialog.Show());
  EXPECT_TRUE(m_dialog.IsWindowVisible());

  // Destroys the dialog window as well as the pages. Show then fails for lack of a window, while
  // Create works again without a new SetEntries because the two entries were kept.
  m_dialog.DestroyPages();
  EXPECT_EQ(m_dialog.m_hWnd, nullptr);
  EXPECT_EQ(m_dialog.GetEntries().GetSize(), 2) << "the entries stay for a new window";
  EXPECT_FALSE(m_dialog.Show());
  EXPECT_TRUE(m_dialog.Create(nullptr, 0));
}

TEST_F(AutoDialogTest, ToolTipsComeFromTheStringTableCutTo79Characters)
{
  // Room for two images of 16 by 15 pixels. The resources are static because they are registered
  // by address, and those addresses must stay valid after this case ends.
  static std::uint32_t strip[16 * 15 * 2];
  static const UiImage bitmap { 32, 15, strip, {} };
  // The 0 between the two buttons is a separator. It needs no image in the strip but counts as an
  // item, hence the count of 3 below.
  static const UINT ids[] = { 9601, 0, 9602 };
  static const UiToolbarTemplate bar { 9610, 16, 15, ids, 3 };
  static const std::string longTip(100, 'x');
  ui_register_resource(UiResourceType::Bitmap, 9610, &bitmap);
  ui_register_resource(UiResourceType::Toolbar, 9611, &bar);
  // Only the first button gets a string; 9602 stays without one for the check further down.
  ui_register_string(9601, longTip.c_str());
  const LAutoDialogEntry entries[] = { { AUTO_ENTRY_PAGE, "P" }, { AUTO_ENTRY_END, "" } };
  ASSERT_TRUE(m_dialog.SetEntries(entries, "Bar"));
  // A failed Create leaves no window behind, so the same dialog object can be created again right
  // after.
  EXPECT_FALSE(m_dialog.Create(nullptr, 4711)) << "a missing tool bar resource";
  EXPECT_EQ(m_dialog.m_hWnd, nullptr);
  ASSERT_TRUE(m_dialog.Create(nullptr, 9611));
  ASSERT_NE(m_dialog.GetToolBar(), nullptr);
  EXPECT_EQ(m_dialog.GetToolBar()->GetDlgCtrlID(), 0xE800);
  EXPECT_EQ(m_dialog.GetToolBar()->GetCount(), 3);

  NMTTDISPINFOA narrow;
  narrow.hdr.code = TTN_GETDISPINFOA;
  narrow.hdr.idFrom = 9601;
  // The filler exposes a missing terminator: without one, question marks would follow the text.
  // The 100 characters are cut to 79, which leaves the last of the 80 places for the null.
  std::memset(narrow.szText, '?', sizeof(narrow.szText));
  m_dialog.SendMessage(WM_NOTIFY, 9601, reinterpret_cast<LPARAM>(&narrow));
  EXPECT_EQ(std::string(narrow.szText), std::string(79, 'x'));
  NMTTDISPINFOW wide;
  wide.hdr.code = TTN_GETDISPINFOW;
  wide.hdr.idFrom = 9601;
  m_dialog.SendMessage(WM_NOTIFY, 9601, reinterpret_cast<LPARAM>(&wide));
  EXPECT_EQ(wide.szText[78], u'x');
  EXPECT_EQ(wide.szText[79], 0);
  // Without a string, and for id 0, the notification is not handled.
  NMTTDISPINFOA none;
  none.hdr.code = TTN_GETDISPINFOA;
  none.hdr.idFrom = 9602;
  m_dialog.SendMessage(WM_NOTIFY, 9602, reinterpret_cast<LPARAM>(&none));
  EXPECT_EQ(none.szText[0], 0);

  // The tool bar, the etched line and the page manager share the client area.
  RECT barRect, line, manager, client;
  m_dialog.GetToolBar()->GetWindowRect(&barRect);
  m_dialog.GetPageManager()->GetWindowRect(&manager);
  m_dialog.GetClientRect(&client);
  // The client rectangle starts out relative to the dialog, while the others are in screen
  // coordinates. It has to be converted before the edges can be compared.
  m_dialog.ClientToScreen(&client);
  ::GetWindowRect(::GetDlgItem(m_dialog.m_hWnd, IDC_CONTROLS_FRAME_LINE), &line);
  EXPECT_EQ(line.top, barRect.bottom);
  EXPECT_EQ(manager.top, line.bottom + 3);
  EXPECT_EQ(manager.bottom, client.bottom);
}

// Runs in a fresh process: string 2132 says something else before the library registers its own.
void CreateWithoutTheGuardString()
{
  ui_register_string(IDS_CONTROLS_TEST_STRING, "Something else");
  LAutoValueHandlerDialog dialog;
  const LAutoDialogEntry entries[] = { { AUTO_ENTRY_PAGE, "P" }, { AUTO_ENTRY_END, "" } };
  dialog.SetEntries(entries, "Guarded");
  const bool made = dialog.Create(nullptr, 0);
  // Ends the child at once, without running destructors or exit handlers. Code 0 needs both a
  // refused Create and a null handle.
  _exit(!made && dialog.m_hWnd == nullptr ? 0 : 1);
}

TEST_F(AutoDialogTest, WithoutTheGuardStringThereIsNoWindow)
{
  // This style starts the program anew for the child. A plain fork would inherit strings that
  // earlier cases had already caused to be registered.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CreateWithoutTheGuardString(), ::testing::ExitedWithCode(0), "");
}

} // namespace
