// A list box's pixels, read from the composed dialog: a list given the focus changes exactly the
// dotted frame that tells where its keys go, whatever its rows say; and a row holds the whole of
// its text, the mark over a capital (Й, Ǿ, Ǣ) that this face draws above its ascent showing in
// the row itself, selected or at the top of the list, at the text scale of 96 and of 192 dpi.
// NZQ_SCREENSHOT_DIR=<folder> also writes the pictures, to look at.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/NativeNames.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiScale.h"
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
  // The pixels of a rectangle of the picture, row by row.
  std::vector<std::uint32_t> Of(const RECT& r) const
  {
    std::vector<std::uint32_t> out;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, h); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, w); ++x)
        out.push_back(At(x, y));
    return out;
  }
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

class ListBoxRowTest : public UiTest {
protected:
  void TearDown() override
  {
    ui_set_text_scale(1.0);
    UiTest::TearDown();
  }

  HWND Dialog()
  {
    HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
    EXPECT_NE(dlg, nullptr);
    m_created.push_back(dlg);
    return dlg;
  }
};

// A text (UTF-8) drawn in black on white in a font, with a line's height free above and below it.
struct Drawn {
  std::vector<std::uint32_t> px;
  int width { 0 };
  int baseline { 0 }; // the row below the baseline
};
Drawn Draw(HFONT font, const std::string& utf8)
{
  const std::string text = cp1252_from_utf8(utf8.c_str());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  Drawn d;
  d.width = 8 * int(tm.tmMaxCharWidth);
  d.baseline = int(tm.tmHeight + tm.tmAscent);
  const int height = 3 * int(tm.tmHeight);
  BITMAPINFO info {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = d.width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_NE(bits, nullptr);
  if (bits) {
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all { 0, 0, d.width, height };
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, int(tm.tmHeight), text.c_str(), int(text.size()));
    const auto* px = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < d.width * height; ++i)
      d.px.push_back(px[i] & 0xFFFFFF);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return d;
}

// How far above the baseline the ink of a text drawn in a font reaches, in pixels.
int InkAboveBaseline(HFONT font, const std::string& utf8)
{
  const Drawn d = Draw(font, utf8);
  for (int y = 0; y < d.baseline; ++y)
    for (int x = 0; x < d.width; ++x)
      if (d.px[std::size_t(y) * std::size_t(d.width) + std::size_t(x)] != 0xFFFFFF)
        return d.baseline - y;
  return 0;
}

// The lines of pixels (a picture's rows, width pixels each) in which two pictures of the same
// size differ.
int DifferingLines(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width)
{
  int n = 0;
  for (std::size_t y = 0; (y + 1) * std::size_t(width) <= std::min(a.size(), b.size()); ++y)
    n += std::equal(a.begin() + std::ptrdiff_t(y * std::size_t(width)), a.begin() + std::ptrdiff_t((y + 1) * std::size_t(width)),
           b.begin() + std::ptrdiff_t(y * std::size_t(width)))
           ? 0
           : 1;
  return n;
}

TEST_F(ListBoxRowTest, ARowHoldsTheMarkOverACapitalAndADescender)
{
  for (const double scale : { 1.0, 2.0 }) {
    ui_set_text_scale(scale);
    HWND list = GetDlgItem(Dialog(), kList);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0));
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    const int rowHeight = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    for (const char* capital : { "\xD0\x99", "\xC7\xBE", "\xC7\xA2" }) { // Й, Ǿ, Ǣ
      const int above = InkAboveBaseline(font, capital);
      EXPECT_GE(above, 1) << capital;
      EXPECT_GE(rowHeight, above + int(tm.tmDescent)) << capital << " at scale " << scale;
    }
  }
}

// Each name beside its twin without the mark, in the middle row selected and in the top row: the
// row's picture tells them apart in every line of pixels that the two drawn on their own differ
// in, and the other rows are the same for both.
TEST_F(ListBoxRowTest, TheMarkOverACapitalShowsInItsRowSelectedOrAtTheTop)
{
  const std::pair<const char*, const char*> names[] = {
    { "\xD0\x99\xD0\xBE\xD0\xB4", "\xD0\x98\xD0\xBE\xD0\xB4" }, // Йод, Иод
    { "\xD0\x81\xD0\xB6", "\xD0\x95\xD0\xB6" },                 // Ёж, Еж
    { "\xC5\xA0koda", "Skoda" },
    { "\xC7\xBEre", "\xC3\x98re" },     // Ǿre, Øre
    { "\xC7\xA2lfred", "\xC3\x86lfred" }, // Ǣlfred, Ælfred
  };
  // The text at a row of the list and the row selected (-1: none); the picture of the list.
  const auto picture = [this](const std::string& utf8, int row, int selected, RECT& rowRect, RECT& listRect) {
    HWND dlg = Dialog();
    HWND list = GetDlgItem(dlg, kList);
    for (int i = 0; i < 3; ++i) {
      const std::string text = i == row ? cp1252_from_utf8(utf8.c_str()) : std::string("Wave");
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageA(list, LB_SETCURSEL, WPARAM(selected), 0);
    SetFocus(GetDlgItem(dlg, kButton));
    const Picture p = Compose(dlg);
    RECT window;
    GetWindowRect(dlg, &window);
    POINT origin { 0, 0 };
    ClientToScreen(list, &origin);
    SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&rowRect));
    OffsetRect(&rowRect, origin.x - window.left, origin.y - window.top);
    GetWindowRect(list, &listRect);
    OffsetRect(&listRect, -window.left, -window.top);
    DestroyWindow(dlg);
    return p;
  };
  struct Place {
    const char* what;
    int row;
    int selected;
  };
  for (const double scale : { 1.0, 2.0 }) {
    ui_set_text_scale(scale);
    for (const Place& place : { Place { "selected", 1, 1 }, Place { "top", 0, -1 } }) {
      for (std::size_t n = 0; n < std::size(names); ++n) {
        const auto& [marked, plain] = names[n];
        SCOPED_TRACE(std::string(marked) + ", " + place.what + " row at scale " + std::to_string(scale));
        RECT row {}, area {}, plainRow {}, plainArea {};
        const Picture a = picture(marked, place.row, place.selected, row, area);
        const Picture b = picture(plain, place.row, place.selected, plainRow, plainArea);
        ASSERT_TRUE(EqualRect(&row, &plainRow));
        Save(a, std::string("listbox_row_") + place.what + "_x" + std::to_string(int(scale)) + "_" + std::to_string(n));
        const HFONT font = ui_dialog_font("MS Sans Serif", 8);
        const Drawn alone = Draw(font, marked);
        const int lines = DifferingLines(alone.px, Draw(font, plain).px, alone.width);
        // As many lines of pixels tell them apart in the row as drawn on their own.
        EXPECT_GE(DifferingLines(a.Of(row), b.Of(row), int(row.right - row.left)), lines) << "the whole mark shows in its row";
        // The list outside the row, above it and below it.
        const RECT above { area.left, area.top, area.right, row.top }, below { area.left, row.bottom, area.right, area.bottom };
        EXPECT_TRUE(a.Of(above) == b.Of(above)) << "nothing of it in the row above";
        EXPECT_TRUE(a.Of(below) == b.Of(below)) << "nothing of it in the row below";
      }
    }
  }
}

} // namespace
