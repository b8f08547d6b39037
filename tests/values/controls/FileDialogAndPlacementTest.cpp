// The file dialog with its large name buffer and the choosers, the menu clean-up and the
// desktop placement rules.

#include <filesystem>
#include <functional>

#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CMenu.h"
#include "platform/ui/controls/FileDialog.h"
#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/DesktopPlacement.h"
#include "values/controls/FileChoosers.h"
#include "values/controls/LFileDialog.h"
#include "values/controls/MenuSeparators.h"

namespace {

// ---- menus

std::vector<std::string> Items(CMenu& menu)
{
  std::vector<std::string> out;
  for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
    const UINT id = menu.GetMenuItemID(int(i));
    // A separator reports id 0, while a submenu reports -1 instead of an id, so "Sub" takes the
    // text branch and shows under its caption.
    out.push_back(id == 0 ? "-" : menu.GetMenuString(i, MF_BYPOSITION));
  }
  return out;
}

TEST(MenuSeparators, LeadingTrailingAndDoubledSeparatorsGo)
{
  const struct {
    std::vector<std::string> before;
    std::vector<std::string> after;
  } cases[] = {
    { { "Open", "-", "-", "Close", "-" }, { "Open", "-", "Close" } },
    { { "-", "-", "-" }, {} },
    { { "-", "Open", "-", "Sub", "-", "-", "-", "Quit" }, { "Open", "-", "Sub", "-", "Quit" } },
    { { "Open" }, { "Open" } },
  };
  for (const auto& c : cases) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // Command ids start well above 0, because Items reads id 0 as a separator.
    UINT id = 100;
    for (const std::string& item : c.before) {
      if (item == "-") {
        menu.AppendMenu(MF_SEPARATOR);
      } else if (item == "Sub") {
        CMenu sub;
        sub.CreatePopupMenu();
        sub.AppendMenu(MF_STRING, 900, "Inner");
        // Detach gives up the handle without destroying it: the outer menu owns the submenu from
        // here on, and the local wrapper must not destroy it when it goes out of scope.
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "Sub");
      } else {
        menu.AppendMenu(MF_STRING, id++, item.c_str());
      }
    }
    RemoveRedundantMenuSeparators(&menu);
    EXPECT_EQ(Items(menu), c.after);
  }
  RemoveRedundantMenuSeparators(nullptr);
}

// ---- desktop placement

class PlacementTest : public ControlsTest {
protected:
  void TearDown() override
  {
    // Puts back the list that SetUp saved, so that a layout made by Desktop does not outlast its
    // test.
    m_backend->SetMonitors(m_saved);
    ControlsTest::TearDown();
  }
  void SetUp() override
  {
    ControlsTest::SetUp();
    // The base SetUp has to run first, since it is what sets m_backend.
    m_saved = m_backend->Monitors();
  }
  // Replaces the monitors with one per rectangle. Work area and full area are equal, as if there
  // were no taskbar, and the first one is primary because the list is still empty when it is
  // built.
  void Desktop(std::vector<RECT> works)
  {
    std::vector<UiMonitor> list;
    for (const RECT& w : works) {
      UiMonitor m;
      m.rect = w;
      m.work = w;
      m.primary = list.empty();
      m.device = "\\\\.\\DISPLAY" + std::to_string(list.size() + 1);
      list.push_back(m);
    }
    m_backend->SetMonitors(list);
  }
  std::vector<UiMonitor> m_saved;
};

TEST_F(PlacementTest, RectanglesStayOnTheDesktopWithinTheMargin)
{
  Desktop({ { 0, 0, 1920, 1080 } });
  // The size is kept and only the position changes. In the fourth case the right edge is 2300 -
  // 1920 = 380 too far and the bottom 1500 - 1080 = 420, so the left goes from 1500 to 1120 and
  // the top from 900 to 480.
  const struct {
    RECT rect;
    int margin;
    RECT expected;
    bool moved;
  } cases[] = {
    { { -300, 100, 500, 700 }, 0, { 0, 100, 800, 700 }, true },
    { { -300, 100, 500, 700 }, 100, { -100, 100, 700, 700 }, true },
    { { -300, 100, 500, 700 }, 1000, { -300, 100, 500, 700 }, false }, // half the width, 400, may stick out
    { { 1500, 900, 2300, 1500 }, 0, { 1120, 480, 1920, 1080 }, true },
    { { 100, 100, 500, 500 }, 0, { 100, 100, 500, 500 }, false },
    { { 100, -50, 2500, 300 }, 0, { 0, 0, 2400, 350 }, true }, // wider than the desktop: the left edge wins
  };
  for (const auto& c : cases) {
    RECT r = c.rect;
    EXPECT_EQ(KeepRectOnDesktop(r, c.margin), c.moved);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST_F(PlacementTest, TheDesktopIsTheUnionOfTheWorkAreas)
{
  Desktop({ { 0, 0, 1920, 1040 }, { 1920, -200, 3200, 824 } });
  // The union runs from 0 to 3200 across and from -200 to 1040 down. The rectangle sticks out by
  // 200 on the right and 100 at the top, which gives 2800 and -200.
  RECT r { 3000, -300, 3400, -100 };
  EXPECT_TRUE(KeepRectOnDesktop(r, 0));
  EXPECT_EQ(r.left, 2800);
  EXPECT_EQ(r.top, -200);
  // A first monitor without width is replaced by the next.
  Desktop({ { 0, 0, 0, 0 }, { 100, 100, 900, 700 } });
  // Were the empty monitor part of the union, the desktop would begin at 0, 0 and this rectangle
  // would stay where it is.
  RECT s { 0, 0, 200, 200 };
  EXPECT_TRUE(KeepRectOnDesktop(s, 0));
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.top, 100);
}

TEST_F(PlacementTest, WindowsMoveWithoutResizingAndChildrenStay)
{
  Desktop({ { 0, 0, 1024, 768 } });
  LDialog page;
  MakePage(page);
  RECT before;
  page.GetWindowRect(&before);
  EXPECT_FALSE(KeepWindowOnDesktop(page.m_hWnd, 0)) << "already inside";
  // Off the desktop at the left and at the bottom, so both axes have to be corrected in one call.
  page.MoveWindow(-50, 700, before.right - before.left, before.bottom - before.top);
  EXPECT_TRUE(KeepWindowOnDesktop(page.m_hWnd, 0));
  RECT after;
  page.GetWindowRect(&after);
  EXPECT_EQ(after.left, 0);
  EXPECT_EQ(after.bottom, 768);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  CButton child;
  // Lies far outside the desktop, yet a child window is refused, as is a null handle below.
  ASSERT_TRUE(child.Create("c", WS_CHILD | WS_VISIBLE, CRect(-500, 0, 10, 10), &page, 5));
  EXPECT_FALSE(KeepWindowOnDesktop(child.m_hWnd, 0));
  EXPECT_FALSE(KeepWindowOnDesktop(nullptr, 0));
  // The page is a local and is gone before TearDown walks m_windows, so its pointer must not stay
  // in the list.
  m_windows.clear();
}

// ---- file dialog

class FileChooserTest : public ControlsTest {
protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // m_dir is copied from it afterwards.
    char pattern[] = "/tmp/nzqchooserXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    for (const char* f : { "b.nzq", "a.nzq", "c.nzq" })
      std::ofstream(m_dir + "/" + f) << "x";
    m_owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    ASSERT_NE(m_owner.m_hWnd, nullptr);
    Keep(m_owner);
    s_self = this;
  }
  void TearDown() override
  {
    std::filesystem::remove_all(m_dir);
    // Cleared before the base TearDown destroys the owner and pumps, so that late messages take
    // the ordinary path in OnWndMsg.
    s_self = nullptr;
    ControlsTest::TearDown();
  }

  // The owner runs the script's steps from the dialog's idle notifications.
  class Owner : public CWnd {
  public:
    // DoModal does not return until the dialog ends, so the test acts from inside its loop: when
    // the dialog goes idle, its owner gets WM_ENTERIDLE with the dialog's handle in lParam. One
    // step runs per notice, and once the steps are used up the dialog is cancelled, so a script
    // that fails to close it cannot hang the test.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
      if (message == WM_ENTERIDLE && s_self) {
        HWND dlg = reinterpret_cast<HWND>(lParam);
        // The idle count rises only while steps remain, and the 40th such notice cancels instead
        // of running its step.
        if (s_self->m_step < s_self->m_steps.size() && ++s_self->m_idle < 40)
          s_self->m_steps[s_self->m_step++](dlg);
        else
          EndDialog(dlg, IDCANCEL);
        *result = 0;
        return TRUE;
      }
      return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
  };

  std::string m_dir;
  Owner m_owner;
  std::vector<std::function<void(HWND)>> m_steps;
  std::size_t m_step { 0 };
  int m_idle { 0 };
  // Lets the owner's message handler reach the running fixture; null outside a test.
  static inline FileChooserTest* s_self = nullptr;
};

TEST_F(FileChooserTest, AMultiSelectionComesBackInOrderThroughTheLargeBuffer)
{
  LFileDialog dialog(true, "nzq", nullptr, kFileDialogOpenManyFlags, kNzqFileFilter, &m_owner, true);
  EXPECT_EQ(dialog.m_ofn.nMaxFile, 32000u);
  // The structure holds only the pointer, so the string has to outlive DoModal; m_dir belongs to
  // the fixture and does.
  dialog.m_ofn.lpstrInitialDir = m_dir.c_str();
  m_steps = { [](HWND dlg) {
    // The names are deliberately not in alphabetical order, so a sorted result would fail the
    // checks below.
    SetWindowTextA(GetDlgItem(dlg, int(FileDialogItem::FileName)), "\"c.nzq\" \"a.nzq\" \"b.nzq\"");
    // Has the same effect as pressing the OK button.
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  } };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  HArray<XAString<char>> paths;
  ASSERT_TRUE(dialog.GetPathNames(paths));
  ASSERT_EQ(paths.GetSize(), 3);
  EXPECT_EQ(std::string(paths[0].CStr()), m_dir + "/c.nzq");
  EXPECT_EQ(std::string(paths[1].CStr()), m_dir + "/a.nzq");
  EXPECT_EQ(std::string(paths[2].CStr()), m_dir + "/b.nzq");
  EXPECT_EQ(paths.GetCapacity(), 3) << "trimmed to its count";
}

TEST_F(FileChooserTest, ChoosersStartInThePathsFolderAndKeepThePathWhenCancelled)
{
  XAString<char> path((m_dir + "/b.nzq").c_str());
  std::string folderShown, nameShown;
  m_steps = { [&](HWND dlg) {
    char text[MAX_PATH] {};
    GetWindowTextA(GetDlgItem(dlg, int(FileDialogItem::Folder)), text, MAX_PATH);
    folderShown = text;
    GetWindowTextA(GetDlgItem(dlg, int(FileDialogItem::FileName)), text, MAX_PATH);
    nameShown = text;
    EndDialog(dlg, IDCANCEL);
  } };
  EXPECT_FALSE(SelectNzqFile(path, false, &m_owner, "Select Nzq File to Convert"));
  EXPECT_EQ(std::string(path.CStr()), m_dir + "/b.nzq") << "a cancel leaves the path";
  EXPECT_EQ(folderShown, m_dir);
  EXPECT_NE(nameShown.find("b.nzq"), std::string::npos);

  // The first dialog left m_step at 1. Without this reset the new one-step script would count as
  // finished and the second dialog would be cancelled at its first idle notice.
  m_step = 0;
  m_idle = 0;
  m_steps = { [](HWND dlg) {
    // A bare name without a folder: the full path expected below shows that the dialog started in
    // the folder of the path passed in.
    SetWindowTextA(GetDlgItem(dlg, int(FileDialogItem::FileName)), "a.nzq");
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  } };
  EXPECT_TRUE(SelectParameterFile(path, false, &m_owner));
  EXPECT_EQ(std::string(path.CStr()), m_dir + "/a.nzq");
}

} // namespace
