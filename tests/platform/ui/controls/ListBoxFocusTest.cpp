// Where a focused list box shows its focus, read from the composed pixels: a list given the focus
// changes exactly the dotted frame that tells where its keys go, whatever its rows say.
// NZQ_SCREENSHOT_DIR=<folder> also writes the pictures, to look at.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

enum : WORD { kList = 10, kButton };

const UiDialogItem kItems[] = {
  { WC_LISTBOXA, "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 6, 6, 90, 40 },
  { WC_BUTTONA, "OK", kButton, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 6, 52, 40, 14 },
};

const UiDialogTemplate kDialog = TestDialog(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 102, 72, "List", kItems);

struct Picture {
  std::vector<std::uint32_t> px;
  int w { 0 }, h { 0 };
  std::uint32_t At(int x, int y) const { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFF; }
};

Picture Compose(HWND dlg)
{
  MSG msg;
  for (int n = 0; n < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n)
    DispatchMessageA(&msg);
  Picture p;
  EXPECT_TRUE(ui_compose_window(dlg, p.px, p.w, p.h));
  return p;
}

void Save(const Picture& p, const std::string& name)
{
  const char* dir = std::getenv("NZQ_SCREENSHOT_DIR");
  if (!dir)
    return;
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << p.w << " " << p.h << "\n255\n";
  for (std::uint32_t v : p.px)
    out << char((v >> 16) & 0xFF) << char((v >> 8) & 0xFF) << char(v & 0xFF);
}

bool OnEdge(const RECT& r, int x, int y)
{
  const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  return inside && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1);
}

TEST_F(UiTest, AFocusedListShowsItsFocusWithoutACurrentRowAndWhenEmpty)
{
  struct Case {
    const char* name;
    int rows;
    int current; // -1: none
  };
  const Case cases[] = { { "empty", 0, -1 }, { "no_current_row", 3, -1 }, { "current_row", 3, 1 } };
  for (const Case& c : cases) {
    HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
    ASSERT_NE(dlg, nullptr);
    m_created.push_back(dlg);
    HWND list = GetDlgItem(dlg, kList);
    for (int i = 0; i < c.rows; ++i) {
      const std::string row = "Show " + std::to_string(i + 1);
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    SendMessageA(list, LB_SETCURSEL, WPARAM(c.current), 0);
    SetFocus(GetDlgItem(dlg, kButton));
    const Picture before = Compose(dlg);
    SetFocus(list);
    const Picture focused = Compose(dlg);
    Save(focused, std::string("listbox_focus_") + c.name);
    ASSERT_EQ(before.px.size(), focused.px.size());

    // The frame in the composed picture: the client area when empty, else the caret's row.
    RECT frame;
    GetClientRect(list, &frame);
    if (c.rows > 0) {
      const int row = c.current >= 0 ? c.current : 0;
      SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&frame));
    }
    POINT origin { 0, 0 };
    ClientToScreen(list, &origin);
    RECT window;
    GetWindowRect(dlg, &window);
    OffsetRect(&frame, origin.x - window.left, origin.y - window.top);

    // The button the focus came from changes too; the list's area changes only by the frame.
    RECT area;
    GetWindowRect(list, &area);
    OffsetRect(&area, -window.left, -window.top);
    int onFrame = 0, elsewhere = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (before.At(x, y) != focused.At(x, y))
          ++(OnEdge(frame, x, y) ? onFrame : elsewhere);
    const int perimeter = 2 * (frame.right - frame.left + frame.bottom - frame.top) - 4;
    // A dotted line: every other pixel of the edge.
    EXPECT_GE(onFrame, perimeter / 2 - 2) << c.name;
    EXPECT_EQ(elsewhere, 0) << c.name << ": the list changes only by the frame";
  }
}

} // namespace
