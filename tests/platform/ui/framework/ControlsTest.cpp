// The standard controls driven by injected mouse and keyboard input, dialogs from templates
// with their keyboard, modal loops and message boxes.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/gdi/GdiFace.h"
#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CEdit.h"
#include "platform/ui/framework/CListBox.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/ui/core/WinMenu.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

struct Note {
  int id;
  int code;
};

class ControlsTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    m_notes.clear();
    m_parent = Make(WS_OVERLAPPED | WS_VISIBLE, 100, 100, 400, 300, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
        if (message == WM_COMMAND)
          m_notes.push_back({ LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)) });
        return false;
      });
    ASSERT_NE(m_parent, nullptr);
  }

  HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id, DWORD exStyle = 0)
  {
    HWND c = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_parent,
      reinterpret_cast<HMENU>(std::uintptr_t(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr) << cls;
    return c;
  }

  static POINT Centre(HWND h)
  {
    RECT r;
    GetWindowRect(h, &r);
    return { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
  }
  static void Click(POINT p, int times = 1)
  {
    for (int i = 0; i < times; ++i) {
      ui_input_mouse_move(p);
      ui_input_mouse_button(UiMouseButton::Left, true, p);
      ui_input_mouse_button(UiMouseButton::Left, false, p);
    }
    Pump();
  }
  static void Key(int vk, bool shift = false, bool ctrl = false)
  {
    if (shift)
      ui_input_key(VK_SHIFT, true);
    if (ctrl)
      ui_input_key(VK_CONTROL, true);
    ui_input_key(vk, true);
    ui_input_key(vk, false);
    if (ctrl)
      ui_input_key(VK_CONTROL, false);
    if (shift)
      ui_input_key(VK_SHIFT, false);
  }
  static void Type(const std::string& s)
  {
    for (char c : s) {
      const bool upper = c >= 'A' && c <= 'Z';
      Key(upper || (c >= 'a' && c <= 'z') ? std::toupper(static_cast<unsigned char>(c)) : c, upper);
    }
    Pump();
  }
  std::vector<int> Codes(int id) const
  {
    std::vector<int> out;
    for (const Note& n : m_notes)
      if (n.id == id)
        out.push_back(n.code);
    return out;
  }

  HWND m_parent { nullptr };
  std::vector<Note> m_notes;
};

TEST_F(ControlsTest, ButtonsClickCheckAndRadioGroups)
{
  HWND push = Child(WC_BUTTONA, "Push", BS_PUSHBUTTON, 10, 10, 80, 24, 101);
  HWND check = Child(WC_BUTTONA, "Check", BS_AUTOCHECKBOX, 10, 40, 80, 20, 102);
  HWND tri = Child(WC_BUTTONA, "Three", BS_AUTO3STATE, 10, 60, 80, 20, 103);
  HWND r1 = Child(WC_BUTTONA, "One", BS_AUTORADIOBUTTON | WS_GROUP, 10, 80, 80, 20, 104);
  HWND r2 = Child(WC_BUTTONA, "Two", BS_AUTORADIOBUTTON, 10, 100, 80, 20, 105);
  HWND other = Child(WC_BUTTONA, "Other", BS_AUTORADIOBUTTON | WS_GROUP, 10, 120, 80, 20, 106);
  Pump();

  // Pressed while held, clicked at release inside.
  const POINT p = Centre(push);
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  Pump();
  EXPECT_TRUE(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(Codes(101).empty());
  ui_input_mouse_button(UiMouseButton::Left, false, p);
  Pump();
  EXPECT_FALSE(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(Codes(101), std::vector<int>({ BN_CLICKED }));
  EXPECT_EQ(GetFocus(), push);

  // A press released outside is no click.
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  Pump();
  ui_input_mouse_move(POINT { p.x + 300, p.y });
  Pump();
  EXPECT_FALSE(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED) << "not pushed while the mouse is outside";
  ui_input_mouse_button(UiMouseButton::Left, false, POINT { p.x + 300, p.y });
  Pump();
  EXPECT_EQ(Codes(101).size(), 1u);

  Click(Centre(check));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  Click(Centre(check));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(Codes(102), std::vector<int>({ BN_CLICKED, BN_CLICKED }));

  const UINT expected[] = { BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED };
  for (UINT e : expected) {
    Click(Centre(tri));
    EXPECT_EQ(UINT(SendMessageA(tri, BM_GETCHECK, 0, 0)), e);
  }

  SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
  Click(Centre(r1));
  Click(Centre(r2));
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group keeps its state";

  // Space clicks the focused button; a disabled button ignores the mouse.
  SetFocus(check);
  Key(VK_SPACE);
  Pump();
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EnableWindow(push, FALSE);
  Click(Centre(push));
  EXPECT_EQ(Codes(101).size(), 1u);
}

class COwnerButton : public CButton {
public:
  std::vector<UINT> states;
  void DrawItem(LPDRAWITEMSTRUCT di) override
  {
    states.push_back(di->itemState);
    EXPECT_EQ(di->CtlType, UINT(ODT_BUTTON));
    EXPECT_EQ(di->hwndItem, m_hWnd);
  }
};

TEST_F(ControlsTest, OwnerDrawnButtonDrawsThroughReflection)
{
  // The parent is a framework window, which reflects WM_DRAWITEM to the button object.
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
  HWND h = CreateWindowExA(0, WC_BUTTONA, "Owner", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, frame.m_hWnd,
    reinterpret_cast<HMENU>(std::uintptr_t(110)), nullptr, nullptr);
  COwnerButton button;
  ASSERT_TRUE(button.SubclassWindow(h));
  button.SetButtonStyle(BS_OWNERDRAW);
  Pump();
  ASSERT_FALSE(button.states.empty());
  const POINT p = Centre(h);
  ui_input_mouse_move(p);
  ui_input_mouse_button(UiMouseButton::Left, true, p);
  Pump();
  EXPECT_TRUE(button.states.back() & ODS_SELECTED);
  EXPECT_TRUE(button.states.back() & ODS_FOCUS);
  ui_input_mouse_button(UiMouseButton::Left, false, p);
  Pump();
  EXPECT_FALSE(button.states.back() & ODS_SELECTED);
  button.UnsubclassWindow();
  frame.DestroyWindow();
}

TEST_F(ControlsTest, EditTypingSelectionAndClipboard)
{
  HWND edit = Child(WC_EDITA, "", ES_AUTOHSCROLL | WS_BORDER, 10, 10, 200, 22, 201);
  Click(Centre(edit));
  ASSERT_EQ(GetFocus(), edit);
  m_notes.clear();
  Type("Hello");
  char text[64];
  GetWindowTextA(edit, text, int(sizeof(text)));
  EXPECT_STREQ(text, "Hello");
  // Every change: EN_UPDATE before EN_CHANGE.
  std::vector<int> codes = Codes(201);
  ASSERT_EQ(codes.size(), 10u);
  EXPECT_EQ(codes[0], EN_UPDATE);
  EXPECT_EQ(codes[1], EN_CHANGE);

  // Shift+Left twice selects "lo"; Ctrl+C copies, End, Ctrl+V pastes.
  Key(VK_LEFT, true);
  Key(VK_LEFT, true);
  Pump();
  DWORD s = 0, e = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, 3u);
  EXPECT_EQ(e, 5u);
  Key('C', false, true);
  Key(VK_END);
  Key('V', false, true);
  Pump();
  GetWindowTextA(edit, text, int(sizeof(text)));
  EXPECT_STREQ(text, "Hellolo");
  Key(VK_BACK);
  Key('Z', false, true);
  Pump();
  GetWindowTextA(edit, text, int(sizeof(text)));
  EXPECT_STREQ(text, "Hellolo") << "undo brings the deleted character back";

  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 7u);

  // Focus loss notifies; SetWindowText notifies as typing does.
  m_notes.clear();
  SetFocus(m_parent);
  SetWindowTextA(edit, "x");
  EXPECT_EQ(Codes(201), std::vector<int>({ EN_KILLFOCUS, EN_UPDATE, EN_CHANGE }));

  // Limits and styles.
  HWND number = Child(WC_EDITA, "", ES_NUMBER, 10, 40, 100, 22, 202);
  SendMessageA(number, EM_LIMITTEXT, 3, 0);
  SetFocus(number);
  Type("1a2345");
  GetWindowTextA(number, text, int(sizeof(text)));
  EXPECT_STREQ(text, "123");
  EXPECT_NE(std::find(m_notes.begin(), m_notes.end(), Note { 202, EN_MAXTEXT }) == m_notes.end(), true);
}

bool operator==(const Note& a, const Note& b) { return a.id == b.id && a.code == b.code; }

// A letter the code page lacks arrives as its carried form, a character for each byte; the edit
// takes it as one change: one step to undo, one notification with the whole letter in.
TEST_F(ControlsTest, EditTakesATypedLetterTheCodePageLacksAsOneChange)
{
  HWND edit = Child(WC_EDITA, "", ES_AUTOHSCROLL | WS_BORDER, 10, 10, 200, 22, 204);
  Click(Centre(edit));
  ASSERT_EQ(GetFocus(), edit);
  Type("ab");
  std::string zhe, she;
  cp1252_append_carried(zhe, 0x436);
  cp1252_append_carried(she, 0x448);
  auto text = [edit] {
    char buffer[64] = {};
    GetWindowTextA(edit, buffer, int(sizeof(buffer)));
    return std::string(buffer);
  };
  m_notes.clear();
  ui_input_text("\xD0\xB6"); // zhe
  Pump();
  EXPECT_EQ(text(), "ab" + zhe);
  EXPECT_EQ(Codes(204), std::vector<int>({ EN_UPDATE, EN_CHANGE }));
  Key('Z', false, true);
  Pump();
  EXPECT_EQ(text(), "ab");

  // Two letters in a row: undo takes back the last one whole.
  ui_input_text("\xD0\xB6\xD1\x88"); // zhe, sha
  Pump();
  EXPECT_EQ(text(), "ab" + zhe + she);
  Key('Z', false, true);
  Pump();
  EXPECT_EQ(text(), "ab" + zhe);
}

// An edit draws a letter the code page lacks as itself and counts it as one letter: the caret
// stands after its glyph, a selection of it is as wide as its glyph, a password shows one '*'
// for it, a line wraps before or after it and a limit of letters takes it whole or not at all.
TEST_F(ControlsTest, EditCountsALetterTheCodePageLacksAsOne)
{
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "MS Sans Serif");
  LOGFONTA lf {};
  GetObjectA(font, sizeof(lf), &lf);
  const std::shared_ptr<GdiFace> face = GdiFace::Resolve(lf);
  ASSERT_NE(face, nullptr);
  const int zheWidth = face->GetGlyph(0x416).advance, zhWidth = face->GetGlyph(0x436).advance;
  ASSERT_NE(zheWidth, face->GetGlyph('?').advance);
  std::string zhe, zh;
  cp1252_append_carried(zhe, 0x416);
  cp1252_append_carried(zh, 0x436);
  const int kZhe = int(zhe.size());

  HWND edit = Child(WC_EDITA, "", ES_AUTOHSCROLL, 10, 10, 200, 22, 205);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetFocus(edit);
  ui_input_text("\xD0\x96\xD0\xB6"); // Zhe, zhe
  Pump();
  RECT area {};
  SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  // The columns of the edit whose pixels are all of one colour in rows of the text's line: all
  // of them, or its top row only (above the letters, where a selection shows as it is).
  auto columns = [&edit, font](COLORREF colour, bool topRowOnly = false) {
    UpdateWindow(edit);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    RECT c;
    GetClientRect(edit, &c);
    const int top = (c.bottom - tm.tmHeight) / 2, bottom = topRowOnly ? top : top + tm.tmHeight - 1;
    std::vector<int> found;
    for (int x = 0; x < c.right; ++x) {
      bool all = true;
      for (int y = top; y <= bottom && all; ++y)
        all = GetPixel(dc, x, y) == colour;
      if (all)
        found.push_back(x);
    }
    ReleaseDC(edit, dc);
    return found;
  };
  EXPECT_EQ(columns(GetSysColor(COLOR_WINDOWTEXT)), std::vector<int>({ int(area.left) + zheWidth + zhWidth })) << "the caret";
  Key(VK_LEFT, true);
  Pump();
  DWORD s = 0, e = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, DWORD(kZhe));
  EXPECT_EQ(e, DWORD(2 * kZhe));
  // The caret at the selection's start, the highlight beside it up to the letter's end.
  EXPECT_EQ(columns(GetSysColor(COLOR_WINDOWTEXT)), std::vector<int>({ int(area.left) + zheWidth }));
  const std::vector<int> selected = columns(GetSysColor(COLOR_HIGHLIGHT), true);
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.front(), area.left + zheWidth + 1);
  EXPECT_EQ(selected.back(), area.left + zheWidth + zhWidth - 1);
  // A selection asked for inside a letter starts at the letter.
  SendMessageA(edit, EM_SETSEL, 3, WPARAM(kZhe + 2));
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, DWORD(kZhe));

  // A password shows a '*' a letter.
  HWND password = Child(WC_EDITA, "", ES_AUTOHSCROLL | ES_PASSWORD, 10, 40, 200, 22, 206);
  SendMessageA(password, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetFocus(password);
  ui_input_text("\xD0\x96\xD0\xB6");
  Pump();
  SendMessageA(password, EM_SETSEL, 0, -1);
  SendMessageA(password, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  edit = password;
  const std::vector<int> stars = columns(GetSysColor(COLOR_HIGHLIGHT), true);
  ASSERT_FALSE(stars.empty());
  EXPECT_EQ(stars.back() + 1 - stars.front(), 2 * face->GetGlyph('*').advance);

  // Wrapped at whole letters: three to a line, also where a '?' would fit beside them.
  HWND lines = Child(WC_EDITA, "", ES_MULTILINE, 10, 70, 4 + 3 * zheWidth + face->GetGlyph('?').advance, 60, 207);
  SendMessageA(lines, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  std::string eight;
  for (int i = 0; i < 8; ++i)
    eight += zhe;
  SetWindowTextA(lines, eight.c_str());
  EXPECT_EQ(SendMessageA(lines, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(lines, EM_LINEINDEX, 1, 0), 3 * kZhe);
  EXPECT_EQ(SendMessageA(lines, EM_LINEINDEX, 2, 0), 6 * kZhe);

  // A limit of three letters: the fourth is refused whole, as is text set beyond it.
  HWND limited = Child(WC_EDITA, "", ES_AUTOHSCROLL, 10, 140, 200, 22, 208);
  SendMessageA(limited, EM_LIMITTEXT, 3, 0);
  SetFocus(limited);
  ui_input_text("a\xD0\x96\xD0\x96\xD0\x96");
  Pump();
  char text[64] = {};
  GetWindowTextA(limited, text, int(sizeof(text)));
  EXPECT_EQ(std::string(text), "a" + zhe + zhe);
  SetWindowTextA(limited, eight.c_str());
  GetWindowTextA(limited, text, int(sizeof(text)));
  EXPECT_EQ(std::string(text), zhe + zhe + zhe);
  DeleteObject(font);
}

TEST_F(ControlsTest, MultiLineReadOnlyEditScrolls)
{
  HWND edit = Child(WC_EDITA, "", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 10, 10, 200, 60, 203);
  std::string text;
  for (int i = 0; i < 20; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  SetWindowTextA(edit, text.c_str());
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 21);
  EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(edit, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  EXPECT_GT(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
  EXPECT_EQ(si.nPos, SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Typing into a read-only field changes nothing.
  SetFocus(edit);
  Type("abc");
  EXPECT_EQ(GetWindowTextLengthA(edit), int(text.size()));
  // A click on the scroll bar's upper arrow scrolls one line.
  const LRESULT before = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  RECT wr;
  GetWindowRect(edit, &wr);
  Click(POINT { wr.right - 4, wr.top + 6 });
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), before - 1);
}

// A read-only line too narrow for the path it holds shows the path's start, "..." and its name
// while the user is not in it, as a shortened text that fits would show; in it, the user sees the
// whole text, as in any edit.
TEST_F(ControlsTest, ReadOnlyEditShowsALongPathsNameWhileTheUserIsNotInIt)
{
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "MS Sans Serif");
  const std::string path = "/home/show/Shows/2024/Gala 2024 final.nzq", shown = "/home/sh.../Gala 2024 final.nzq";
  // Read-only edits whose text area is exactly as wide as the shortened text.
  auto make = [&](const std::string& text, int id) {
    HWND edit = Child(WC_EDITA, text.c_str(), ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 10, 10 + 30 * (id - 210), 100, 22, id);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size {};
    GetTextExtentPoint32A(dc, shown.c_str(), int(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    RECT area {}, window {};
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    GetWindowRect(edit, &window);
    SetWindowPos(edit, nullptr, 0, 0, window.right - window.left + size.cx - (area.right - area.left), 22,
      SWP_NOMOVE | SWP_NOZORDER);
    return edit;
  };
  auto pixels = [](HWND edit) {
    UpdateWindow(edit);
    HDC dc = GetDC(edit);
    RECT c;
    GetClientRect(edit, &c);
    std::vector<COLORREF> all;
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x)
        all.push_back(GetPixel(dc, x, y));
    ReleaseDC(edit, dc);
    return all;
  };
  HWND full = make(path, 210), fitting = make(shown, 211);
  Pump();
  const std::vector<COLORREF> away = pixels(fitting);
  EXPECT_EQ(pixels(full), away);
  SetFocus(full);
  SendMessageA(full, EM_SETSEL, 0, -1);
  Pump();
  EXPECT_NE(pixels(full), away);
  SetFocus(m_parent);
  Pump();
  EXPECT_EQ(pixels(full), away);
  DeleteObject(font);
}

TEST_F(ControlsTest, ListBoxSelectsByMouseKeysAndPrefix)
{
  HWND list = Child(WC_LISTBOXA, "", LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 10, 10, 150, 100, 301);
  for (const char* s : { "delta", "Alpha", "charlie", "bravo", "echo", "foxtrot", "golf", "hotel", "india", "juliet" })
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10);
  char text[32];
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Alpha");
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "bravo");

  RECT item;
  SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  POINT p { (item.left + item.right) / 2, (item.top + item.bottom) / 2 };
  ClientToScreen(list, &p);
  Click(p);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(301), std::vector<int>({ LBN_SETFOCUS, LBN_SELCHANGE }));
  m_notes.clear();
  Click(p, 2);
  EXPECT_EQ(Codes(301), std::vector<int>({ LBN_DBLCLK }));

  m_notes.clear();
  Key(VK_DOWN);
  Key(VK_END);
  Pump();
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 9);
  EXPECT_EQ(Codes(301), std::vector<int>({ LBN_SELCHANGE, LBN_SELCHANGE }));
  EXPECT_GT(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0) << "the selection scrolled into view";

  EXPECT_EQ(SendMessageA(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("HO")), 7);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 7);
  EXPECT_EQ(SendMessageA(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("zulu")), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("ECHO")), 4);
  EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 7, 0), 9);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 42, reinterpret_cast<LPARAM>(text)), LB_ERR);
}

TEST_F(ControlsTest, ComboDropDownListChoosesAndCancels)
{
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 120, 401);
  for (const char* s : { "one", "two", "three" })
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT wr;
  GetWindowRect(combo, &wr);
  EXPECT_LT(wr.bottom - wr.top, 40) << "the closed height, not the list's";

  Click(Centre(combo));
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Codes(401), std::vector<int>({ CBN_SETFOCUS, CBN_DROPDOWN }));
  // The open list lies below the combo box; its second row is chosen.
  const POINT second { (wr.left + wr.right) / 2, wr.bottom + 1 + int(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0)) * 3 / 2 };
  m_notes.clear();
  Click(second);
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(401), std::vector<int>({ CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE }));
  char text[32];
  GetWindowTextA(combo, text, int(sizeof(text)));
  EXPECT_STREQ(text, "two");

  // Escape closes the list and restores the selection.
  m_notes.clear();
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  Pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(401), std::vector<int>({ CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP }));

  // Closed, the arrows step the selection.
  m_notes.clear();
  Key(VK_DOWN);
  Pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(401), std::vector<int>({ CBN_SELCHANGE }));
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("ONE")), 0);
}

// Alt+Down with the pointer resting where the list drops: the desktop reports a move as the list
// appears under the pointer, to where the pointer already was. The list shows the current entry
// and Return keeps it; only a real movement of the pointer moves the highlight.
TEST_F(ControlsTest, ComboListOpenedByKeyboardKeepsItsEntryUnderARestingPointer)
{
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 120, 405);
  for (const char* s : { "<Uncompressed DIB>", "H.264", "Motion JPEG", "FFV1" })
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  SetFocus(combo);
  RECT wr;
  GetWindowRect(combo, &wr);
  const int rowHeight = int(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  // Over the third row of the list to come.
  const POINT resting { (wr.left + wr.right) / 2, wr.bottom + 1 + rowHeight * 5 / 2 };
  ui_input_mouse_move(resting);
  Pump();
  m_notes.clear();

  ui_input_key(VK_MENU, true);
  Key(VK_DOWN);
  ui_input_key(VK_MENU, false);
  Pump();
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_EQ(WindowFromPoint(resting), GetCapture()) << "the list lies under the pointer";
  ui_input_mouse_move(resting);
  Pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  char text[32] {};
  GetWindowTextA(combo, text, int(sizeof(text)));
  EXPECT_STREQ(text, "H.264");
  Key(VK_RETURN);
  Pump();
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(405), std::vector<int>({ CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP })) << "no change";

  // Opened again, a move of the pointer by a pixel takes the row under it.
  ui_input_key(VK_MENU, true);
  Key(VK_DOWN);
  ui_input_key(VK_MENU, false);
  Pump();
  ui_input_mouse_move(resting);
  ui_input_mouse_move(POINT { resting.x + 1, resting.y });
  Pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  Key(VK_RETURN);
  Pump();
  GetWindowTextA(combo, text, int(sizeof(text)));
  EXPECT_STREQ(text, "Motion JPEG");
}

TEST_F(ControlsTest, ListBoxScrollBarComesAndGoesWithItsRows)
{
  // Five rows fit; the bar shows only while there are more, unless LBS_DISABLENOSCROLL keeps it.
  const int rowHeight = [&] {
    HWND probe = Child(WC_LISTBOXA, "", 0, 0, 0, 10, 10, 300);
    const int h = int(SendMessageA(probe, LB_GETITEMHEIGHT, 0, 0));
    DestroyWindow(probe);
    return h;
  }();
  ASSERT_GT(rowHeight, 0);
  struct Case {
    DWORD style;
    int rows;
    bool bar;
  };
  const Case cases[] = {
    { WS_VSCROLL, 0, false },
    { WS_VSCROLL, 5, false },
    { WS_VSCROLL, 7, true },
    { WS_VSCROLL | LBS_DISABLENOSCROLL, 0, true },
    { 0, 7, false },
  };
  for (const Case& c : cases) {
    HWND list = Child(WC_LISTBOXA, "", c.style | WS_BORDER | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 5 * rowHeight + 2, 310);
    for (int i = 0; i < c.rows; ++i)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
    Pump();
    RECT client;
    GetClientRect(list, &client);
    EXPECT_EQ(client.right, c.bar ? 148 - GetSystemMetrics(SM_CXVSCROLL) : 148) << c.style << " " << c.rows;
    DestroyWindow(list);
  }

  // Created empty, then filled past its height and emptied again: the bar follows.
  HWND list = Child(WC_LISTBOXA, "", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 5 * rowHeight + 2, 311);
  for (int i = 0; i < 7; ++i)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  Pump();
  RECT wr;
  GetWindowRect(list, &wr);
  const POINT downArrow { wr.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2, wr.bottom - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2 };
  ASSERT_EQ(SendMessageA(list, WM_NCHITTEST, 0, MAKELPARAM(downArrow.x, downArrow.y)), LRESULT(HTVSCROLL));
  Click(downArrow);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1) << "the bar's arrow scrolls one row";
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  Pump();
  RECT client;
  GetClientRect(list, &client);
  EXPECT_EQ(client.right, 148);
}

TEST_F(ControlsTest, ClosedComboBoxHasNoScrollBarButItsListHas)
{
  // WS_VSCROLL on a combo box is for its drop-down list.
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 80, 403);
  for (int i = 0; i < 20; ++i)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("item " + std::to_string(i)).c_str()));
  Pump();
  RECT wr, client;
  GetWindowRect(combo, &wr);
  GetClientRect(combo, &client);
  EXPECT_EQ(client.right, wr.right - wr.left);
  EXPECT_EQ(SendMessageA(combo, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 2, (wr.top + wr.bottom) / 2)), LRESULT(HTCLIENT));

  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  Pump();
  HWND list = WindowFromPoint(POINT { (wr.left + wr.right) / 2, wr.bottom + 5 });
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(GetAncestor(list, GA_PARENT), nullptr) << "the list is a pop-up of its own";
  RECT lw;
  GetWindowRect(list, &lw);
  EXPECT_EQ(SendMessageA(list, WM_NCHITTEST, 0, MAKELPARAM(lw.right - 3, (lw.top + lw.bottom) / 2)), LRESULT(HTVSCROLL));
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ControlsTest, ComboListStaysOpenWhenTheDesktopFocusesIt)
{
  // A desktop without a window manager gives the keyboard to every window shown, the drop-down
  // list too; the list must not take activation from the window of its combo box.
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST, 10, 10, 150, 80, 404);
  for (const char* s : { "one", "two", "three" })
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  Click(Centre(combo));
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  RECT wr;
  GetWindowRect(combo, &wr);
  HWND list = WindowFromPoint(POINT { (wr.left + wr.right) / 2, wr.bottom + 5 });
  ASSERT_NE(list, nullptr);
  m_notes.clear();
  ui_input_native_activate(list);
  Pump();
  EXPECT_EQ(GetActiveWindow(), m_parent);
  EXPECT_EQ(GetFocus(), combo);
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(Codes(404).empty());
  // Alt+Down closes it again, keeping the highlighted row.
  Key(VK_DOWN);
  ui_input_key(VK_MENU, true);
  Key(VK_DOWN);
  ui_input_key(VK_MENU, false);
  Pump();
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Codes(404), std::vector<int>({ CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE }));
}

TEST_F(ControlsTest, ComboDropDownEditNotifiesAndAsksForColours)
{
  int editColours = 0;
  Handlers()[m_parent] = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_COMMAND)
      m_notes.push_back({ LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)) });
    if (message == WM_CTLCOLOREDIT)
      ++editColours;
    return false;
  };
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWN | CBS_AUTOHSCROLL, 10, 10, 150, 120, 402);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
  HWND edit = GetDlgItem(combo, kComboEditId);
  ASSERT_NE(edit, nullptr);
  Click(Centre(edit));
  EXPECT_EQ(GetFocus(), edit);
  m_notes.clear();
  Type("ab");
  EXPECT_EQ(Codes(402), std::vector<int>({ CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE }));
  char text[32];
  GetWindowTextA(combo, text, int(sizeof(text)));
  EXPECT_STREQ(text, "ab");
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  GetWindowTextA(combo, text, int(sizeof(text)));
  EXPECT_STREQ(text, "first");
  editColours = 0;
  UpdateWindow(edit);
  InvalidateRect(edit, nullptr, TRUE);
  UpdateWindow(edit);
  EXPECT_GT(editColours, 0) << "the edit's colour request reaches the combo box's parent";
}

// An editable drop-down's current row is the row its field's text equals, none while no row
// does: set by the program or typed, the text decides where the list opens and where the arrows
// go. From a text no row equals a step goes to the nearest row: by value in a list of numbers, by
// the list's order in a sorted list of texts, to the first row of an unsorted one.
TEST_F(ControlsTest, EditableComboStepsFromTheRowItsTextEquals)
{
  const std::vector<const char*> rates { "10", "12", "15", "20", "25", "29.97", "30", "50", "60" };
  const std::vector<const char*> words { "Delta", "Alpha", "Echo" }; // sorted: Alpha, Delta, Echo
  const struct {
    DWORD sort;
    const std::vector<const char*>& rows;
    const char* text;
    int key;
    const char* chosen;
  } cases[] = {
    { CBS_SORT, rates, "25", VK_DOWN, "29.97" },
    { CBS_SORT, rates, "25.0", VK_DOWN, "29.97" },
    { CBS_SORT, rates, "25.0", VK_UP, "25" },
    { CBS_SORT, rates, "8", VK_DOWN, "10" }, // by value, though "8" sorts after "60" as a text
    { 0, rates, "75", VK_UP, "60" },
    { 0, rates, "75", VK_DOWN, "60" },
    { CBS_SORT, words, "charlie", VK_DOWN, "Delta" },
    { CBS_SORT, words, "charlie", VK_UP, "Alpha" },
    { CBS_SORT, words, "ECHO", VK_UP, "Delta" }, // equal to a row but for the case: that row
    { 0, words, "charlie", VK_DOWN, "Delta" },
  };
  int id = 410;
  for (const auto& c : cases) {
    HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | c.sort, 10, 10, 150, 120, ++id);
    for (const char* row : c.rows)
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    SetWindowTextA(combo, c.text);
    SetFocus(combo);
    m_notes.clear();
    Key(c.key);
    Pump();
    char text[32] = {};
    GetWindowTextA(combo, text, int(sizeof(text)));
    EXPECT_STREQ(text, c.chosen) << c.text << (c.key == VK_UP ? " Up" : " Down");
    EXPECT_EQ(Codes(id), std::vector<int>({ CBN_SELCHANGE })) << c.text;
    DestroyWindow(combo);
  }

  // Typed over a chosen rate, a rate the list lacks leaves no row current: the list opens with
  // none highlighted, and the field keeps the typed rate until a row is chosen.
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | CBS_SORT, 10, 10, 150, 120, 420);
  for (const char* row : rates)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  SetWindowTextA(combo, "15");
  SetFocus(combo);
  Key(VK_DOWN);
  Pump();
  ASSERT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
  SendMessageA(GetDlgItem(combo, kComboEditId), EM_SETSEL, 0, -1);
  for (int vk : { int('2'), int('5'), int(VK_OEM_PERIOD), int('0') })
    Key(vk);
  Pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  const auto field = [&] {
    char text[32] = {};
    GetWindowTextA(combo, text, int(sizeof(text)));
    return std::string(text);
  };
  const auto altDown = [] {
    ui_input_key(VK_MENU, true);
    Key(VK_DOWN);
    ui_input_key(VK_MENU, false);
    Pump();
  };
  altDown();
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "no row highlighted";
  Key(VK_DOWN);
  Pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 5) << "29.97";
  EXPECT_EQ(field(), "25.0");
  Key(VK_ESCAPE);
  Pump();
  EXPECT_EQ(field(), "25.0");
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  altDown();
  Key(VK_RETURN);
  Pump();
  EXPECT_EQ(field(), "25.0") << "closed without a choice";
  altDown();
  Key(VK_UP);
  Key(VK_RETURN);
  Pump();
  EXPECT_EQ(field(), "25");
}

// At 192 dpi on a screen of 1024 x 768 (a task bar of 40 below the work area) the open list of a
// drop-down stays inside the work area: below its box where it fits, above where it does not fit
// below (as at the bottom of the screen), and where it fits on neither side on the side with
// more room, as many whole rows as fit there, its scroll bar reaching the others.
TEST_F(ControlsTest, DropDownListStaysInsideTheWorkArea)
{
  const std::vector<UiMonitor> monitors = m_backend->Monitors();
  struct Restore {
    HeadlessBackend* backend;
    std::vector<UiMonitor> monitors;
    ~Restore()
    {
      backend->SetMonitors(monitors);
      ui_set_text_scale(1.0);
    }
  } restore { m_backend, monitors };
  UiMonitor screen = monitors.front();
  screen.rect = { 0, 0, 1024, 768 };
  screen.work = { 0, 0, 1024, 728 };
  m_backend->SetMonitors({ screen });
  ui_set_text_scale(2.0);
  HWND owner = Make(WS_POPUP | WS_VISIBLE, 0, 0, 1024, 728);
  ASSERT_NE(owner, nullptr);

  const struct {
    int top;  // the box's top on the screen
    int rows;
    int dropHeight; // asked for at creation, box and list
    bool above;
    bool whole; // all rows show
  } cases[] = {
    { 100, 8, 2000, false, true },
    { 100, 40, 300, false, false }, // as many rows as the height asked for holds
    { 640, 8, 2000, true, true },   // at the bottom
    { 300, 40, 2000, false, false }, // more room below
    { 450, 40, 2000, true, false },  // more room above
  };
  for (const auto& c : cases) {
    HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 200, c.top, 300, c.dropHeight,
      owner, reinterpret_cast<HMENU>(std::uintptr_t(430)), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(ui_dialog_font("MS Sans Serif", 8)), FALSE);
    for (int i = 0; i < c.rows; ++i) {
      const std::string row = "Variant " + std::to_string(i + 1);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    ui_input_key(VK_MENU, true);
    Key(VK_DOWN);
    ui_input_key(VK_MENU, false);
    Pump();
    HWND list = GetCapture();
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << c.top;
    ASSERT_NE(list, nullptr);
    RECT box, open, client;
    GetWindowRect(combo, &box);
    GetWindowRect(list, &open);
    GetClientRect(list, &client);
    const int rowHeight = int(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_GE(rowHeight, 20) << "twice the text size";
    EXPECT_GE(open.top, screen.work.top) << c.top;
    EXPECT_LE(open.bottom, screen.work.bottom) << c.top;
    EXPECT_EQ(c.above ? open.bottom : open.top, c.above ? box.top : box.bottom) << c.top;
    EXPECT_EQ(client.bottom % rowHeight, 0) << c.top << ": whole rows";
    EXPECT_EQ(client.bottom / rowHeight >= c.rows, c.whole) << c.top;
    Key(VK_END);
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.rows - 1) << c.top;
    DestroyWindow(combo);
  }
}

TEST_F(ControlsTest, DisabledDropDownComboTakesNoTyping)
{
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWN | CBS_AUTOHSCROLL, 10, 10, 150, 120, 403);
  HWND edit = GetDlgItem(combo, kComboEditId);
  ASSERT_NE(edit, nullptr);
  EnableWindow(combo, FALSE);
  EXPECT_FALSE(IsWindowEnabled(edit));
  Click(Centre(edit));
  Type("ab");
  char text[32];
  GetWindowTextA(combo, text, int(sizeof(text)));
  EXPECT_STREQ(text, "");
  EnableWindow(combo, TRUE);
  EXPECT_TRUE(IsWindowEnabled(edit));
}

// ---- dialogs

const UiDialogItem kItems[] = {
  { WC_STATICA, "&Name:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 7, 40, 8 },
  { WC_EDITA, "", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 5, 100, 12 },
  { WC_BUTTONA, "&Remember", 11, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 22, 80, 10 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 50, 40, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 104, 40, 50, 14 },
};
const UiDialogTemplate kDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 10;
  t.y = 10;
  t.cx = 160;
  t.cy = 60;
  t.caption = "Test";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = 5;
  return t;
}();

std::vector<int> g_commands;
bool g_endOnCancel = false;
INT_PTR RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
  if (message == WM_COMMAND && (LOWORD(DWORD(wParam)) == IDOK || LOWORD(DWORD(wParam)) == IDCANCEL))
    g_commands.push_back(LOWORD(DWORD(wParam)));
  if (message == WM_COMMAND && LOWORD(DWORD(wParam)) == IDCANCEL && g_endOnCancel)
    EndDialog(hwnd, IDCANCEL);
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogTest : public ControlsTest {
protected:
  // Dispatches with the dialog's keyboard, as a modeless dialog's owner loop does.
  static void PumpDialog(HWND dlg)
  {
    MSG msg;
    for (int n = 0; n < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n)
      if (!IsDialogMessageA(dlg, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
  }
  static void KeyIn(HWND dlg, int vk, bool shift = false)
  {
    Key(vk, shift);
    PumpDialog(dlg);
  }
};

TEST_F(DialogTest, TemplateUnitsBecomePixelsOfTheDialogFont)
{
  g_commands.clear();
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  const UiDialogUnits u = ui_dialog_units(ui_dialog_font("MS Sans Serif", 8));
  const SIZE base = ui_dialog_base_units(ui_dialog_font("MS Sans Serif", 8));
  EXPECT_GE(base.cx, 5);
  EXPECT_LE(base.cx, 7);
  EXPECT_GE(base.cy, 12);
  EXPECT_LE(base.cy, 15);
  // Units follow the unrounded average: 52 letters' width over 208 pixels per x unit.
  EXPECT_EQ(u.X(208), u.letters);
  EXPECT_EQ(u.Y(8), base.cy);
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, u.X(160));
  EXPECT_EQ(client.bottom, u.Y(60));
  struct Case {
    int id;
    RECT units;
  };
  const Case cases[] = { { 10, { 50, 5, 150, 17 } }, { 11, { 7, 22, 87, 32 } }, { IDOK, { 50, 40, 100, 54 } } };
  for (const Case& c : cases) {
    RECT r;
    HWND item = GetDlgItem(dlg, c.id);
    ASSERT_NE(item, nullptr);
    GetWindowRect(item, &r);
    POINT o { 0, 0 };
    ClientToScreen(dlg, &o);
    OffsetRect(&r, -o.x, -o.y);
    EXPECT_EQ(r.left, u.X(c.units.left)) << c.id;
    EXPECT_EQ(r.top, u.Y(c.units.top)) << c.id;
    EXPECT_EQ(r.right, u.X(c.units.right)) << c.id;
    EXPECT_EQ(r.bottom, u.Y(c.units.bottom)) << c.id;
    RECT mapped = c.units;
    MapDialogRect(dlg, &mapped);
    EXPECT_EQ(mapped.left, r.left);
  }
  // Relative to the owner's client area; the font reaches the controls.
  RECT wr, owner;
  GetWindowRect(dlg, &wr);
  GetWindowRect(m_parent, &owner);
  EXPECT_EQ(wr.left, owner.left + u.X(10));
  EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 10), WM_GETFONT, 0, 0), SendMessageA(dlg, WM_GETFONT, 0, 0));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, TabEnterEscapeAndMnemonics)
{
  g_commands.clear();
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND edit = GetDlgItem(dlg, 10), check = GetDlgItem(dlg, 11), ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
  EXPECT_EQ(GetFocus(), edit) << "the first tab stop";
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), check);
  KeyIn(dlg, VK_TAB);
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), cancel);
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), edit) << "wraps around";
  KeyIn(dlg, VK_TAB, true);
  EXPECT_EQ(GetFocus(), cancel);

  // Enter on a push button presses it; elsewhere it presses the default button.
  KeyIn(dlg, VK_RETURN);
  SetFocus(edit);
  KeyIn(dlg, VK_RETURN);
  KeyIn(dlg, VK_ESCAPE);
  EXPECT_EQ(g_commands, std::vector<int>({ IDCANCEL, IDOK, IDCANCEL }));

  // A mnemonic of a label focuses the control after it; of a check box, clicks it.
  g_commands.clear();
  SetFocus(ok);
  Key('R');
  PumpDialog(dlg);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  SetFocus(ok);
  Key('N');
  PumpDialog(dlg);
  EXPECT_EQ(GetFocus(), edit);

  // The default moves with DM_SETDEFID.
  SendMessageA(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(GetWindowLongPtrA(cancel, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtrA(ok, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  g_commands.clear();
  KeyIn(dlg, VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>({ IDCANCEL }));

  // A multi-line edit takes Enter itself.
  DestroyWindow(dlg);
}

// An editable combo box keeps the focus in its own edit: the dialog's keyboard counts the combo
// box as the control the focus is on, for Tab and for its group.
const UiDialogItem kComboItems[] = {
  { WC_EDITA, "", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 5, 5, 60, 12 },
  { WC_BUTTONA, "Before", 19, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, 5, 20, 60, 10 },
  { WC_COMBOBOXA, "", 20, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 70, 20, 60, 80 },
  { WC_BUTTONA, "After", 21, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 35, 60, 10 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 70, 40, 50, 14 },
};
// The test dialog with other controls.
template <std::size_t N> UiDialogTemplate DialogWith(const UiDialogItem (&items)[N])
{
  UiDialogTemplate t = kDialog;
  t.items = items;
  t.itemCount = int(N);
  return t;
}
const UiDialogTemplate kComboDialog = DialogWith(kComboItems);

TEST_F(DialogTest, TabAndGroupsLeaveTheEditOfAComboBox)
{
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kComboDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND combo = GetDlgItem(dlg, 20), edit = GetDlgItem(combo, kComboEditId);
  ASSERT_NE(edit, nullptr);
  struct Case {
    bool shift;
    int expected;
  };
  for (const Case& c : { Case { false, 21 }, Case { true, 19 } }) {
    SetFocus(combo);
    ASSERT_EQ(GetFocus(), edit);
    KeyIn(dlg, VK_TAB, c.shift);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.expected)) << (c.shift ? "Shift+Tab" : "Tab");
  }
  // Back into the combo box, from either side, the focus lands in its edit again.
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), edit);
  SetFocus(GetDlgItem(dlg, 21));
  KeyIn(dlg, VK_UP);
  EXPECT_EQ(GetFocus(), edit) << "the arrow keys within the group";
  // The edit takes the arrow keys itself; its group, asked for, is the combo box's.
  EXPECT_EQ(GetNextDlgGroupItem(dlg, edit, FALSE), GetDlgItem(dlg, 21));
  EXPECT_EQ(GetNextDlgGroupItem(dlg, edit, TRUE), GetDlgItem(dlg, 19));
  EXPECT_EQ(GetNextDlgTabItem(dlg, edit, FALSE), GetDlgItem(dlg, 21));
  DestroyWindow(dlg);
}

const UiDialogItem kNotesItems[] = {
  { WC_EDITA, "", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN, 0, 5, 5, 100, 30 },
  { WC_BUTTONA, "Remember", 11, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 40, 60, 10 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 50, 40, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 104, 40, 50, 14 },
};
const UiDialogTemplate kNotesDialog = DialogWith(kNotesItems);

// The keyboard alone never gets stuck: a multi-line edit takes Enter and types, but Tab and
// Shift+Tab move on from it and Escape leaves the dialog; an open drop-down list lets Tab go.
TEST_F(DialogTest, TabAndEscapeLeaveAMultiLineEditAndAnOpenList)
{
  g_commands.clear();
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kNotesDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND notes = GetDlgItem(dlg, 10);
  SetFocus(notes);
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11)) << "Tab";
  KeyIn(dlg, VK_TAB, true);
  EXPECT_EQ(GetFocus(), notes) << "Shift+Tab back into it";
  KeyIn(dlg, VK_TAB, true);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL)) << "Shift+Tab out of it";
  SetFocus(notes);
  Key(VK_TAB, false, true);
  KeyIn(dlg, VK_RETURN);
  EXPECT_EQ(GetFocus(), notes);
  char typed[16] = {};
  GetWindowTextA(notes, typed, int(sizeof(typed)));
  EXPECT_STREQ(typed, "\t\r\n") << "Ctrl+Tab types a tab, Enter a line break";
  EXPECT_TRUE(g_commands.empty());
  KeyIn(dlg, VK_ESCAPE);
  EXPECT_EQ(g_commands, std::vector<int>({ IDCANCEL }));
  DestroyWindow(dlg);

  dlg = CreateDialogIndirectParamA(nullptr, &kComboDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND combo = GetDlgItem(dlg, 20);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SetFocus(combo);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 21));
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  DestroyWindow(dlg);
}

const UiDialogItem kListComboItems[] = {
  { WC_BUTTONA, "Before", 19, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 20, 60, 10 },
  { WC_COMBOBOXA, "", 20, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 70, 20, 60, 80 },
  { WC_BUTTONA, "After", 21, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 35, 60, 10 },
};
const UiDialogTemplate kListComboDialog = DialogWith(kListComboItems);

// Tab from an open list takes the entry the arrows chose, as Enter does, with or without an
// edit; the focus going elsewhere otherwise (a click, a window) keeps the entry of before.
TEST_F(DialogTest, TabFromAnOpenListTakesTheEntryTheArrowsChose)
{
  for (const UiDialogTemplate* tmpl : { &kComboDialog, &kListComboDialog }) {
    const bool withEdit = tmpl == &kComboDialog;
    for (const bool byTab : { true, false }) {
      HWND dlg = CreateDialogIndirectParamA(nullptr, tmpl, m_parent, &RecordingProc, 0);
      ASSERT_NE(dlg, nullptr);
      ShowWindow(dlg, SW_SHOW);
      HWND combo = GetDlgItem(dlg, 20);
      for (const char* s : { "one", "two", "three" })
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendMessageA(combo, CB_SETCURSEL, 0, 0);
      SetFocus(combo);
      KeyIn(dlg, VK_F4);
      ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
      KeyIn(dlg, VK_DOWN);
      if (byTab)
        KeyIn(dlg, VK_TAB);
      else
        SetFocus(GetDlgItem(dlg, 21));
      const std::string what = std::string(withEdit ? "drop-down" : "drop-down list") + (byTab ? ", Tab" : ", focus elsewhere");
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 21)) << what;
      EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << what;
      EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), byTab ? 1 : 0) << what;
      char text[16] = {};
      GetWindowTextA(combo, text, int(sizeof(text)));
      EXPECT_STREQ(text, byTab ? "two" : "one") << what;
      DestroyWindow(dlg);
    }
  }
}

// A page: a dialog inside a dialog, whose own keyboard handling sees Tab first (as the
// framework's pre-translation from the focused control upwards does).
const UiDialogItem kPageItems[] = {
  { WC_EDITA, "", 30, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 5, 5, 60, 12 },
  { WC_EDITA, "", 31, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 5, 20, 60, 12 },
};
const UiDialogTemplate kPage = [] {
  UiDialogTemplate t;
  t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;
  t.y = 20;
  t.cx = 80;
  t.cy = 40;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kPageItems;
  t.itemCount = int(std::size(kPageItems));
  return t;
}();

TEST_F(DialogTest, TabLeavesAPageForTheControlsAroundIt)
{
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND page = CreateDialogIndirectParamA(nullptr, &kPage, dlg, &RecordingProc, 0);
  ASSERT_NE(page, nullptr);
  // The page comes after the dialog's own controls: edit, check box, OK, Cancel, then the page.
  SetFocus(GetDlgItem(page, 31));
  KeyIn(page, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10)) << "past the page's last control, round to the dialog's first";
  SetFocus(GetDlgItem(page, 30));
  KeyIn(page, VK_TAB, true);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(page, 30)) << "and from the dialog into the page";
  DestroyWindow(dlg);
}

TEST_F(DialogTest, EndDialogHidesAModelessDialogAndTheOwnerIsActiveAgain)
{
  g_commands.clear();
  g_endOnCancel = true;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, m_parent, &RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  ASSERT_EQ(GetActiveWindow(), dlg);
  KeyIn(dlg, VK_ESCAPE);
  g_endOnCancel = false;
  EXPECT_EQ(g_commands, std::vector<int>({ IDCANCEL }));
  EXPECT_TRUE(IsWindow(dlg)) << "the owner destroys it";
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(GetActiveWindow(), m_parent);
  // Shown again, it works as before.
  ShowWindow(dlg, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(dlg));
  KeyIn(dlg, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
  DestroyWindow(dlg);
}

// Ends a modal dialog at its first idle notice to its owner, as a user's cancel would.
int g_idleEnds = 0;
bool EndAtIdle(UINT message, LPARAM lParam)
{
  if (message != WM_ENTERIDLE)
    return false;
  if (++g_idleEnds == 1)
    EndDialog(reinterpret_cast<HWND>(lParam), IDCANCEL);
  return true;
}
INT_PTR EndAtIdleProc(HWND, UINT message, WPARAM, LPARAM lParam)
{
  return EndAtIdle(message, lParam) ? TRUE : message == WM_INITDIALOG ? TRUE : FALSE;
}

// A modeless window asks for a file with its button: the file dialog may belong to the window
// itself (it is then disabled meanwhile), or to another window that a flow keeps disabled while
// the asking window disables itself. Either way, once the file dialog ends the asking window is
// active again with the focus on the button, and the flow's disabled window stays disabled.
TEST_F(DialogTest, AFileDialogGivesTheActivationAndTheFocusBackToTheButtonThatAsked)
{
  Handlers()[m_parent] = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) { return EndAtIdle(message, lParam); };
  for (const bool ownedByTheAskingWindow : { true, false }) {
    const char* what = ownedByTheAskingWindow ? "owned by the asking window" : "owned by a disabled main window";
    HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, m_parent, &EndAtIdleProc, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    HWND button = GetDlgItem(dlg, 11);
    SetFocus(button);
    if (!ownedByTheAskingWindow) {
      EnableWindow(m_parent, FALSE);
      EnableWindow(dlg, FALSE);
    }
    g_idleEnds = 0;
    DialogBoxIndirectParamA(nullptr, &kDialog, ownedByTheAskingWindow ? dlg : m_parent, &RecordingProc, 0);
    EnableWindow(dlg, TRUE);
    PumpDialog(dlg);
    EXPECT_EQ(g_idleEnds, 1) << what;
    EXPECT_EQ(GetActiveWindow(), dlg) << what;
    EXPECT_EQ(GetFocus(), button) << what;
    EXPECT_EQ(IsWindowEnabled(m_parent) != FALSE, ownedByTheAskingWindow) << what;
    EnableWindow(m_parent, TRUE);
    DestroyWindow(dlg);
  }
  Handlers().erase(m_parent);
}

std::function<void(HWND)> g_idle; // the script of a modal test, run when a loop is idle

// A dialog of the framework: data exchange, OnInitDialog, OnOK.
class CNameDialog : public CDialog {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    // The idle notice of a dialog this one owns.
    if (message == WM_ENTERIDLE && g_idle) {
      g_idle(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  CNameDialog() : CDialog(&kDialog) {}
  CEdit m_edit;
  std::string m_name { "initial" };
  int m_remember { 1 };
  bool m_inited { false };
  void DoDataExchange(CDataExchange* dx) override
  {
    DDX_Control(dx, 10, m_edit);
    DDX_Text(dx, 10, m_name);
    DDX_Check(dx, 11, m_remember);
  }
  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    m_inited = true;
    return TRUE;
  }
};

TEST_F(DialogTest, ModalDialogInsideModalDialogKeepsOtherWindowsRunning)
{
  // The owner's idle notifications script the test: each step runs when the loops are idle.
  int step = 0, timerTicks = 0, posted = 0;
  HWND busy = Make(WS_OVERLAPPED | WS_VISIBLE, 600, 100, 100, 100, nullptr, "UiTestWnd",
    [&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
      if (message == WM_TIMER)
        ++timerTicks;
      if (message == WM_APP)
        ++posted;
      return false;
    });
  SetTimer(busy, 1, 50, nullptr);
  CNameDialog outer;
  outer.m_pParentWnd = CWnd::FromHandle(m_parent);
  INT_PTR innerResult = 0;
  g_endOnCancel = true;
  g_idle = [&](HWND dlg) {
    ++step;
    if (step > 50) {
      EndDialog(dlg, -2); // a fault must not hang the test
      return;
    }
    if (dlg == outer.m_hWnd && step == 1) {
      EXPECT_TRUE(outer.m_inited);
      EXPECT_FALSE(IsWindowEnabled(m_parent)) << "the owner is disabled";
      // A second modal dialog from inside the first.
      innerResult = DialogBoxIndirectParamA(nullptr, &kDialog, outer.m_hWnd, &RecordingProc, 0);
      return;
    }
    if (dlg != outer.m_hWnd) {
      // Inside the inner loop: time passes and messages are posted to another window.
      if (timerTicks < 3) {
        clock_advance_us(60'000);
        PostMessageA(busy, WM_APP, 0, 0);
        return;
      }
      EXPECT_FALSE(IsWindowEnabled(outer.m_hWnd));
      Key(VK_ESCAPE);
      return;
    }
    // Back in the outer loop: type a name and press Enter.
    EXPECT_TRUE(IsWindowEnabled(outer.m_hWnd));
    if (step < 40) {
      SetFocus(outer.m_edit.m_hWnd);
      SendMessageA(outer.m_edit.m_hWnd, EM_SETSEL, 0, -1);
      Type("Zed");
      Key(VK_RETURN);
      step = 40;
    }
  };
  Handlers()[m_parent] = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message == WM_ENTERIDLE)
      g_idle(reinterpret_cast<HWND>(lParam));
    return message == WM_ENTERIDLE;
  };
  const INT_PTR result = outer.DoModal();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(innerResult, IDCANCEL);
  EXPECT_GE(timerTicks, 3);
  EXPECT_GE(posted, 3);
  EXPECT_EQ(outer.m_name, "Zed");
  EXPECT_EQ(outer.m_remember, 1);
  EXPECT_EQ(outer.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowEnabled(m_parent)) << "the owner is enabled again";
  KillTimer(busy, 1);
  g_idle = nullptr;
  g_endOnCancel = false;
}

TEST_F(DialogTest, MessageBoxWithWindowAnswersByKeyboard)
{
  struct Case {
    UINT type;
    int key;
    int answer;
  };
  const Case cases[] = {
    { MB_OK | MB_ICONINFORMATION, VK_RETURN, IDOK },
    { MB_OK, VK_ESCAPE, IDOK },
    { MB_YESNO | MB_ICONQUESTION, VK_RETURN, IDYES },
    { MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO },
    { MB_YESNOCANCEL | MB_ICONEXCLAMATION, VK_ESCAPE, IDCANCEL },
    { MB_OKCANCEL | MB_ICONERROR, VK_TAB, IDCANCEL }, // Tab to Cancel, then Enter
  };
  message_box_take_log();
  for (const Case& c : cases) {
    int idle = 0;
    Handlers()[m_parent] = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
      if (message != WM_ENTERIDLE)
        return false;
      HWND box = reinterpret_cast<HWND>(lParam);
      ++idle;
      if (idle > 20) {
        EndDialog(box, -1);
        return true;
      }
      if (idle == 1) {
        EXPECT_TRUE(IsWindowVisible(box));
        Key(c.key);
        if (c.key == VK_TAB)
          Key(VK_RETURN);
      } else if (c.key == VK_ESCAPE && c.type == MB_YESNO) {
        EndDialog(box, IDNO);
      }
      return true;
    };
    EXPECT_EQ(MessageBoxA(m_parent, "Some text\r\nOn two lines", "Caption", c.type), c.answer) << c.type;
    EXPECT_TRUE(IsWindowEnabled(m_parent));
  }
  const std::vector<MessageBoxRecord> log = message_box_take_log();
  ASSERT_EQ(log.size(), std::size(cases));
  EXPECT_EQ(log[0].caption, "Caption");
  // Presets still answer without showing anything.
  message_box_preset_answers({ IDNO });
  Handlers()[m_parent] = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
    EXPECT_NE(message, UINT(WM_ENTERIDLE));
    return false;
  };
  EXPECT_EQ(MessageBoxA(m_parent, "q", "c", MB_YESNO), IDNO);
}

// A box is as wide as its text needs, up to a limit at which lines break, and it stays on the
// screen with the desktop's frame around it, also over an owner that is mostly off the screen.
// Where the screen cannot be read, lines break at the same limit.
TEST_F(DialogTest, MessageBoxIsAsWideAsItsTextAndStaysOnTheScreen)
{
  constexpr RECT kFrame { 4, 24, 4, 4 };
  m_backend->SetDesktopFrame(kFrame);
  SetWindowPos(m_parent, nullptr, -600, -250, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  std::string paragraph;
  for (int i = 0; i < 100; ++i)
    paragraph += "word ";
  const std::string texts[] = { "/home/user/Shows/show.nzq\r\n\r\nInvalid Nzq file!", paragraph, paragraph };
  const std::vector<UiMonitor> monitors = m_backend->Monitors();
  RECT boxes[3] {}, clients[3] {};
  for (int i = 0; i < 3; ++i) {
    if (i == 2)
      m_backend->SetMonitors({}); // no monitor: the screen's work area is not known
    Handlers()[m_parent] = [&, i](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
      if (message != WM_ENTERIDLE)
        return false;
      HWND box = reinterpret_cast<HWND>(lParam);
      GetWindowRect(box, &boxes[i]);
      GetClientRect(box, &clients[i]);
      EndDialog(box, IDOK);
      return true;
    };
    MessageBoxA(m_parent, texts[i].c_str(), "OpenNzq failed!", MB_OK | MB_ICONERROR);
  }
  m_backend->SetMonitors(monitors);
  m_backend->SetDesktopFrame(RECT {});
  MONITORINFO mi;
  GetMonitorInfoA(MonitorFromWindow(m_parent, MONITOR_DEFAULTTOPRIMARY), &mi);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(boxes[i].left - kFrame.left, mi.rcWork.left);
    EXPECT_GE(boxes[i].top - kFrame.top, mi.rcWork.top);
  }
  // Icon, margins and the longest line: far below the limit of 420 pixels of text.
  EXPECT_LT(clients[0].right, 300);
  EXPECT_GT(clients[1].right, 400) << "the paragraph fills the lines to the limit";
  EXPECT_LE(clients[1].right, 12 + 32 + 12 + 420 + 12);
  EXPECT_GT(clients[1].bottom, clients[0].bottom) << "and breaks into more lines";
  EXPECT_EQ(clients[2].right, clients[1].right) << "the usual limit without a screen";
  EXPECT_EQ(clients[2].bottom, clients[1].bottom);
}

// A box with a short text is still as wide as its caption needs on the desktop's title bar: the
// caption in a bold title font of 10 points with the window menu's icon and three title buttons
// beside it (squares of 20 pixels at 96 dpi, the smallest of the usual desktops), at 96 and at
// 192 dpi; a caption longer than any box gets the widest box and no more.
TEST_F(DialogTest, MessageBoxIsAtLeastAsWideAsItsCaption)
{
  const std::string longest(200, 'W');
  const char* const captions[] = { "OpenNzq failed!", "Write AVI: the destination cannot be written", longest.c_str() };
  for (const double scale : { 1.0, 2.0 }) {
    ui_set_text_scale(scale);
    const int unit = int(scale);
    HDC dc = GetDC(nullptr);
    HFONT title = CreateFontA(-13 * unit, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    HGDIOBJ old = SelectObject(dc, title);
    for (const char* caption : captions) {
      SCOPED_TRACE(std::string(caption).substr(0, 40) + (scale > 1 ? " at 192 dpi" : " at 96 dpi"));
      SIZE text {};
      GetTextExtentPoint32A(dc, caption, int(std::strlen(caption)), &text);
      RECT client {};
      Handlers()[m_parent] = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message != WM_ENTERIDLE)
          return false;
        GetClientRect(reinterpret_cast<HWND>(lParam), &client);
        EndDialog(reinterpret_cast<HWND>(lParam), IDOK);
        return true;
      };
      MessageBoxA(m_parent, "x", caption, MB_OK | MB_ICONERROR);
      const int widest = (12 + 32 + 12 + 420 + 12) * unit;
      EXPECT_GE(client.right, std::min<int>(text.cx + 4 * 20 * unit, widest));
      EXPECT_LE(client.right, widest);
    }
    SelectObject(dc, old);
    DeleteObject(title);
    ReleaseDC(nullptr, dc);
  }
  ui_set_text_scale(1.0);
}

TEST_F(DialogTest, YesNoBoxIgnoresEscapeAndGreysItsCloseBox)
{
  int idle = 0;
  Handlers()[m_parent] = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message != WM_ENTERIDLE)
      return false;
    HWND box = reinterpret_cast<HWND>(lParam);
    ++idle;
    if (idle == 1) {
      Key(VK_ESCAPE);
      SendMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (idle == 2) {
      EXPECT_TRUE(IsWindow(box)) << "neither Escape nor the close box ends a Yes/No box";
      EXPECT_TRUE(GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
      Key('N'); // the mnemonic-free label: the first letter is no shortcut; press No by Tab
      Key(VK_TAB);
      Key(VK_RETURN);
    } else if (idle > 10) {
      EndDialog(box, -1);
    }
    return true;
  };
  EXPECT_EQ(MessageBoxA(m_parent, "Really?", "Question", MB_YESNO), IDNO);
}

} // namespace
