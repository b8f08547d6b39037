// The "Edit" class: single-line and multi-line text fields with caret, selection, clipboard
// keys, one level of undo, read-only and password modes, horizontal scrolling and, for
// multi-line fields, word wrap and the vertical scroll bar.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/base/GlobalMemory.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/ui/controls/UiControls.h"

namespace {

// Keeps a field's text as one byte string and derives from it a table of lines that measuring, hit
// testing and painting read. Messages enter at Proc, which passes keys to KeyDown and characters
// to Char; typing, pasting and deleting then meet in Replace, and Changed lays out the lines,
// scrolls to the caret and notifies. Positions are byte offsets into the text, while the length
// limit counts letters, and a carried letter takes several bytes. Code that changes the text must
// therefore keep the caret on letter boundaries and run Layout before it asks for lines or
// coordinates.
constexpr int kMargin = 2;           // text from the left and right edges
constexpr int kDefaultLimit = 30000; // characters, as the platform's default
constexpr int kWheelLines = 3;

// One displayed row as a byte range of the text. Where a long line is wrapped, the next row starts
// exactly where this one ends; after a line break it starts behind the break.
struct Line {
  int start { 0 };
  int length { 0 }; // without the line break
};

// Blanks and line breaks alone separate words, so punctuation belongs to the word it touches.
bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

// The letters of held text: a carried letter (CodePage1252.h) is one, and so is a mark whose
// letter is not yet whole; its digits are none.
int LetterCount(const std::string& text)
{
  int n = 0;
  cp1252_for_each_char(text.c_str(), [&n](const Cp1252Char& ch) { n += ch.kind != Cp1252Char::Kind::Digit; });
  return n;
}

// The bytes of the first letters of held text, at most letters of them.
std::size_t LettersPrefix(const std::string& text, int letters)
{
  std::size_t bytes = 0;
  while (bytes < text.size()) {
    const Cp1252Char ch = cp1252_read_char(text.data() + bytes, text.size() - bytes);
    // The count is spent on letters alone, so digits that follow the last admitted mark still come
    // along. With letters 1 and "ab", the 'a' lowers the count to 0 and the 'b' stops the loop,
    // giving 1 byte.
    if (ch.kind != Cp1252Char::Kind::Digit && letters-- <= 0)
      break;
    bytes += std::size_t(ch.length);
  }
  return bytes;
}

class UiEdit : public UiCtl {
public:
  // There is at least one line from the start, and Layout keeps it so. PosInLine and XOfPos index
  // the table without testing for an empty one.
  UiEdit() { m_lines.push_back(Line {}); }

  std::string m_text;
  int m_anchor { 0 }; // selection: from anchor to caret
  int m_caret { 0 };
  int m_scrollX { 0 };   // pixels, single-line
  int m_topLine { 0 };   // multi-line
  int m_limit { kDefaultLimit }; // letters
  bool m_modified { false };
  bool m_selecting { false }; // mouse drag
  std::string m_undoText;
  int m_undoCaret { 0 };
  // Set by the first recorded change and cleared by WM_SETTEXT; Undo leaves it set, since it can
  // be undone in turn.
  bool m_canUndo { false };
  std::vector<Line> m_lines;

  bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
  // The anchor may lie on either side of the caret, as after selecting leftwards, so code that
  // needs an ordered range goes through these two.
  int SelStart() const { return std::min(m_anchor, m_caret); }
  int SelEnd() const { return std::max(m_anchor, m_caret); }
  int Length() const { return int(m_text.size()); }

  std::string Shown(int start, int length) const
  {
    // A password shows one star for each letter, not for each byte, so a carried letter is one
    // star. The result can be shorter than length: use it for drawing and measuring, not for
    // finding byte offsets.
    if (Style() & ES_PASSWORD)
      return std::string(std::size_t(LetterCount(m_text.substr(std::size_t(start), std::size_t(length)))), '*');
    return m_text.substr(std::size_t(start), std::size_t(length));
  }

  int TextWidth(HDC dc, const std::string& s) const
  {
    if (s.empty())
      return 0;
    SIZE size {};
    GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
    return size.cx;
  }

  int LineHeight() const
  {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Callers divide by this height, hence the floor of 1.
    return std::max<int>(tm.tmHeight, 1);
  }

  RECT TextArea() const
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    InflateRect(&c, -kMargin, 0);
    if (Multi())
      c.top += 1;
    return c;
  }

  // Splits the text into lines: at line breaks, and for multi-line fields without horizontal
  // scrolling also at the last blank that fits the width.
  void Layout()
  {
    m_lines.clear();
    if (!Multi()) {
      // A single-line field is one line over the whole text, however wide; ScrollToCaret moves it
      // sideways instead.
      m_lines.push_back({ 0, Length() });
      return;
    }
    const bool wrap = !(Style() & ES_AUTOHSCROLL) && !(Style() & WS_HSCROLL);
    const RECT area = TextArea();
    const int width = std::max<int>(area.right - area.left, 1);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    int pos = 0;
    const int n = Length();
    while (true) {
      int end = pos;
      while (end < n && m_text[std::size_t(end)] != '\r' && m_text[std::size_t(end)] != '\n')
        ++end;
      int start = pos;
      // Suppose "hello world" fits up to "hello wor": fit is 9, the search back finds the blank at
      // offset 5, and cut becomes 6. The rows are then "hello " and "world", the blank staying on
      // the upper one. Without a blank the cut is at fit. Because fit starts one letter past
      // start, each round advances, even in a field narrower than a letter.
      while (wrap && end > start && TextWidth(dc, Shown(start, end - start)) > width) {
        // The longest prefix of whole letters that fits (at least one letter), broken after a
        // blank when there is one.
        int fit = Next(start);
        while (fit < end && TextWidth(dc, Shown(start, Next(fit) - start)) <= width)
          fit = Next(fit);
        int cut = fit;
        for (int i = fit; i > start; --i)
          if (m_text[std::size_t(i - 1)] == ' ') {
            cut = i;
            break;
          }
        m_lines.push_back({ start, cut - start });
        start = cut;
      }
      m_lines.push_back({ start, end - start });
      // Tested after the line is added, so a text that ends in a break gets a last empty line for
      // the caret: "a\r\n" gives the lines (0, 1) and (3, 0). An empty text gives one empty line.
      if (end >= n)
        break;
      pos = end + ((m_text[std::size_t(end)] == '\r' && end + 1 < n && m_text[std::size_t(end) + 1] == '\n') ? 2 : 1);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }

  int LineOf(int pos) const
  {
    // Searching from the end puts a position shared by two wrapped rows on the lower one: with
    // rows starting at 0 and 6, position 6 is on the second.
    for (std::size_t i = m_lines.size(); i-- > 0;)
      if (pos >= m_lines[i].start)
        return int(i);
    return 0;
  }

  int VisibleLines() const
  {
    const RECT a = TextArea();
    // Counts whole lines only, and at least one, so that paging moves even in a very low field.
    return std::max(1, int(a.bottom - a.top) / LineHeight());
  }

  // The caret position nearest to x (pixels from the line's text start) on a line.
  int PosInLine(int line, int x) const
  {
    const Line& l = m_lines[std::size_t(std::clamp(line, 0, int(m_lines.size()) - 1))];
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    int best = l.start, bestDist = 1 << 30;
    // Measures the prefix up to each letter boundary and keeps the closest. The strict comparison
    // lets the earlier position win a tie: with letters 10 pixels wide, x = 14 and x = 15 both
    // give the position after the first letter.
    for (int i = 0; i <= l.length; ++i) {
      if (InsideCarried(l.start + i))
        continue;
      const int w = TextWidth(dc, Shown(l.start, i));
      const int d = std::abs(w - x);
      if (d < bestDist) {
        bestDist = d;
        best = l.start + i;
      }
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return best;
  }

  int XOfPos(int pos) const
  {
    const Line& l = m_lines[std::size_t(LineOf(pos))];
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    // The result counts from the start of the line's text; horizontal scrolling and the margin are
    // left for the caller to apply.
    const int x = TextWidth(dc, Shown(l.start, pos - l.start));
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return x;
  }

  int PosFromPoint(POINT p) const
  {
    const RECT a = TextArea();
    if (!Multi())
      return PosInLine(0, p.x - a.left + m_scrollX);
    int line = m_topLine + (p.y - a.top) / LineHeight();
    // Division rounds towards zero, so a point 5 pixels above the text would still give the top
    // line. Naming the line before it lets a drag above the field scroll upwards.
    if (p.y < a.top)
      line = m_topLine - 1;
    return PosInLine(std::clamp(line, 0, int(m_lines.size()) - 1), p.x - a.left);
  }

  void UpdateScrollBar()
  {
    if (!Multi() || !(Style() & WS_VSCROLL))
      return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // With the page size set, the bar's last position is nMax - nPage + 1, which agrees with
    // maxTop in WM_VSCROLL: 100 lines with 10 visible give 99 - 10 + 1 = 90.
    si.nMax = std::max(0, int(m_lines.size()) - 1);
    si.nPage = UINT(VisibleLines());
    si.nPos = m_topLine;
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  }

  void ScrollToCaret()
  {
    if (Multi()) {
      const int line = LineOf(m_caret), visible = VisibleLines();
      if (line < m_topLine)
        m_topLine = line;
      else if (line >= m_topLine + visible)
        m_topLine = line - visible + 1;
      UpdateScrollBar();
    } else {
      const RECT a = TextArea();
      const int width = std::max<int>(a.right - a.left, 1);
      // Jumps by an extra third of the width so that the text does not shift with every letter at
      // the edge. At width 300 and scroll 0, a caret at 320 gives 320 - 300 + 1 + 100 = 121, which
      // puts it 199 pixels from the left.
      const int x = XOfPos(m_caret);
      if (x < m_scrollX)
        m_scrollX = std::max(0, x - width / 3);
      else if (x > m_scrollX + width - 1)
        m_scrollX = x - width + 1 + width / 3;
      if (!(Style() & ES_AUTOHSCROLL))
        m_scrollX = 0;
    }
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  void SetSelection(int anchor, int caret)
  {
    // Takes any numbers: both ends are brought into the text and moved back to the start of a
    // carried letter. It does not scroll; a program that wants the caret in view sends
    // EM_SCROLLCARET.
    m_anchor = LetterStart(std::clamp(anchor, 0, Length()));
    m_caret = LetterStart(std::clamp(caret, 0, Length()));
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  // Replaces the selection with text (filtered as the style asks); notifies when asked. Undo
  // goes back to the text before this change, or with undoStep false to where it went before.
  bool Replace(std::string text, bool notify, bool fromUser, bool undoStep = true)
  {
    // The cast to unsigned char matters: toupper and tolower are undefined for the negative values
    // that bytes from 0x80 on have in a signed char.
    if (Style() & ES_UPPERCASE)
      for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (Style() & ES_LOWERCASE)
      for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!Multi()) {
      // A single line ends at the first line break.
      const std::size_t br = text.find_first_of("\r\n");
      if (br != std::string::npos)
        text.resize(br);
    }
    // One character that is no digit refuses the whole input. The test comes after the cut at the
    // line break, so "12\r\nab" pasted into a single-line field passes as "12". Text set by the
    // program is not tested.
    if (fromUser && (Style() & ES_NUMBER))
      for (char c : text)
        if (c < '0' || c > '9') {
          MessageBeep(0);
          return false;
        }
    const int start = SelStart(), end = SelEnd();
    // Room is what the limit leaves once the selection is gone: with a limit of 10, a full field
    // and 3 letters selected, it is 3, and a paste of 5 letters keeps its first 3. It can be
    // negative, since EM_LIMITTEXT may set a limit below the present length.
    const int room = m_limit - (LetterCount(m_text) - LetterCount(m_text.substr(std::size_t(start), std::size_t(end - start))));
    if (LetterCount(text) > room) {
      text.resize(LettersPrefix(text, std::max(room, 0)));
      if (fromUser)
        Notify(EN_MAXTEXT);
      // With nothing to insert and nothing selected the text, the undo state and the modified flag
      // stay untouched. With a selection the change goes on and removes it.
      if (text.empty() && start == end)
        return false;
    }
    if (undoStep) {
      m_undoText = m_text;
      m_undoCaret = m_caret;
      m_canUndo = true;
    }
    m_text.replace(std::size_t(start), std::size_t(end - start), text);
    // Caret and anchor must be valid for the new text before Changed runs, because it scrolls to
    // the caret. The modified flag is set before the notifications too, so a handler that asks for
    // it gets the new state.
    m_anchor = m_caret = start + int(text.size());
    m_modified = true;
    Changed(notify);
    return true;
  }

  void Changed(bool notify)
  {
    // The order counts: scrolling looks the caret up in the lines, so these come first. EN_UPDATE
    // goes out before the repaint is requested and EN_CHANGE after it, as Win32 programs expect.
    Layout();
    if (notify)
      Notify(EN_UPDATE);
    ScrollToCaret();
    InvalidateRect(m_hwnd, nullptr, FALSE);
    if (notify)
      Notify(EN_CHANGE);
  }

  void Copy() const
  {
    // Leaving before the clipboard is opened keeps its present content when nothing is selected,
    // and keeps a password out of it.
    if (SelStart() == SelEnd() || (Style() & ES_PASSWORD))
      return;
    const std::string s = m_text.substr(std::size_t(SelStart()), std::size_t(SelEnd() - SelStart()));
    if (!OpenClipboard(m_hwnd))
      return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
    if (block) {
      char* p = static_cast<char*>(GlobalLock(block));
      std::memcpy(p, s.c_str(), s.size() + 1);
      GlobalUnlock(block);
      // Once SetClipboardData succeeds the block belongs to the clipboard and must not be freed
      // here; only after a failure is it still ours.
      if (!SetClipboardData(CF_TEXT, block))
        GlobalFree(block);
    }
    CloseClipboard();
  }

  void Paste()
  {
    if (ReadOnly() || !OpenClipboard(m_hwnd))
      return;
    std::string s;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
      const char* p = static_cast<const char*>(GlobalLock(block));
      const std::size_t size = GlobalSize(block);
      // The length is bounded by the block's size, since another program's block may lack the
      // closing zero.
      if (p)
        s.assign(p, strnlen(p, size));
      GlobalUnlock(block);
    }
    // Closed before the text goes in, so that the clipboard is not held open while Replace sends
    // its notifications.
    CloseClipboard();
    if (!s.empty())
      Replace(s, true, true);
  }

  void Undo()
  {
    if (!m_canUndo || ReadOnly())
      return;
    // Swapping keeps the text being left, so a second undo works as a redo: after "abc" goes back
    // to "ab", the next call brings "abc" again.
    std::swap(m_text, m_undoText);
    std::swap(m_caret, m_undoCaret);
    m_anchor = m_caret = std::clamp(m_caret, 0, Length());
    m_modified = true;
    Changed(true);
  }

  int WordLeft(int pos) const
  {
    // Passes the blanks first and then the word before them: in "one two  " position 9 goes to 7
    // and then to 4, the start of "two". WordRight passes the word first and then the blanks, so 0
    // goes to 4.
    while (pos > 0 && !IsWordChar(m_text[std::size_t(pos - 1)]))
      --pos;
    while (pos > 0 && IsWordChar(m_text[std::size_t(pos - 1)]))
      --pos;
    return pos;
  }
  int WordRight(int pos) const
  {
    const int n = Length();
    while (pos < n && IsWordChar(m_text[std::size_t(pos)]))
      ++pos;
    while (pos < n && !IsWordChar(m_text[std::size_t(pos)]))
      ++pos;
    return pos;
  }
  // A carried character (a name's letter the code page lacks, CodePage1252.h) is one character
  // to the caret: no position lies among its digits.
  bool InsideCarried(int pos) const
  {
    // The start and the end of the text count as outside, so both are positions the caret can
    // take.
    return pos > 0 && pos < Length() && cp1252_is_carried_digit(static_cast<unsigned char>(m_text[std::size_t(pos)]));
  }
  int LetterStart(int pos) const
  {
    while (InsideCarried(pos))
      --pos;
    return pos;
  }
  // The start of a carried character that ends at pos and is not yet whole, or -1.
  int OpenCarried(int pos) const
  {
    // Goes back over the digits before pos and needs the mark directly in front of them. Text
    // after pos plays no part.
    int start = pos;
    while (start > 0 && cp1252_is_carried_digit(static_cast<unsigned char>(m_text[std::size_t(start - 1)])))
      --start;
    if (start == 0 || static_cast<unsigned char>(m_text[std::size_t(start - 1)]) != kCarriedMark)
      return -1;
    --start;
    return cp1252_is_carried_start(m_text.data() + start, std::size_t(pos - start)) ? start : -1;
  }
  // A letter the code page lacks is typed as its carried form, a WM_CHAR for each byte: it is one
  // step to undo, and the parent hears of the change once the letter is whole.
  void Type(char c)
  {
    const bool digit = cp1252_is_carried_digit(static_cast<unsigned char>(c));
    // Must be worked out before Replace, which moves the caret. A mark starts an undo step; the
    // digits that continue it pass undoStep false and keep the text from before the mark as the
    // undo text.
    const bool continues = digit && SelStart() == SelEnd() && OpenCarried(m_caret) >= 0;
    // A digit that continues no letter (its mark was refused) stands for nothing.
    if (digit && !continues)
      return;
    const bool changed = Replace(std::string(1, c), false, true, !continues);
    // Replace is told not to notify, so the decision falls here. An ordinary letter leaves nothing
    // open and is reported at once, a mark is held back until its last digit. If a continuing
    // digit is refused, the part already inserted is still reported.
    if (changed ? OpenCarried(m_caret) < 0 : continues) {
      Notify(EN_UPDATE);
      Notify(EN_CHANGE);
    }
  }
  // Steps over a line break and a carried character as one position.
  int Prev(int pos) const
  {
    // In "ab\r\n" position 4 goes to 2, never between the two bytes of the break; Next makes the
    // same step forwards.
    if (pos >= 2 && m_text[std::size_t(pos - 1)] == '\n' && m_text[std::size_t(pos - 2)] == '\r')
      return pos - 2;
    pos = std::max(pos - 1, 0);
    while (InsideCarried(pos))
      --pos;
    return pos;
  }
  int Next(int pos) const
  {
    if (pos + 1 < Length() && m_text[std::size_t(pos)] == '\r' && m_text[std::size_t(pos) + 1] == '\n')
      return pos + 2;
    pos = std::min(pos + 1, Length());
    while (InsideCarried(pos))
      ++pos;
    return pos;
  }

  void MoveCaret(int pos, bool extend)
  {
    // Brings the position into the text but, unlike SetSelection, does not move it to a letter's
    // start, so callers must pass a letter boundary. Without extend the anchor follows and the
    // selection is gone.
    m_caret = std::clamp(pos, 0, Length());
    if (!extend)
      m_anchor = m_caret;
    ScrollToCaret();
  }

  bool KeyDown(int vk)
  {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
    case VK_LEFT:
      // A plain arrow key with a selection goes to the edge on its side and no further: with 2 to
      // 5 selected, Left gives 2 and Right gives 5. With Ctrl the caret moves by a word from where
      // it is.
      if (!shift && SelStart() != SelEnd() && !ctrl)
        MoveCaret(SelStart(), false);
      else
        MoveCaret(ctrl ? WordLeft(m_caret) : Prev(m_caret), shift);
      return true;
    case VK_RIGHT:
      if (!shift && SelStart() != SelEnd() && !ctrl)
        MoveCaret(SelEnd(), false);
      else
        MoveCaret(ctrl ? WordRight(m_caret) : Next(m_caret), shift);
      return true;
    case VK_TAB:
      // Tab moves on in a dialog; Ctrl+Tab, which gives no character, types the tab.
      if (!ctrl)
        return false;
      Char('\t');
      return true;
    case VK_HOME:
      MoveCaret(ctrl || !Multi() ? 0 : m_lines[std::size_t(LineOf(m_caret))].start, shift);
      return true;
    case VK_END: {
      const Line& l = m_lines[std::size_t(LineOf(m_caret))];
      MoveCaret(ctrl || !Multi() ? Length() : l.start + l.length, shift);
      return true;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!Multi())
        return false;
      const int step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines();
      const int line = LineOf(m_caret) + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step);
      // Finds the position on the target line closest to the caret's present x, which is measured
      // anew at each key. Beyond the first or last line the clamp keeps the caret on that line.
      MoveCaret(PosInLine(std::clamp(line, 0, int(m_lines.size()) - 1), XOfPos(m_caret)), shift);
      return true;
    }
    case VK_DELETE:
      if (ReadOnly())
        return true;
      if (shift) {
        Copy();
        Replace("", true, true);
        return true;
      }
      // Without a selection, moving the caret alone leaves the anchor behind and so selects the
      // next letter or line break for Replace to remove. Backspace in Char does the same by moving
      // the anchor back.
      if (SelStart() == SelEnd())
        m_caret = Next(m_caret);
      Replace("", true, true);
      return true;
    case VK_INSERT:
      if (ctrl)
        Copy();
      else if (shift)
        Paste();
      return true;
    default:
      return false;
    }
  }

  void Char(char c)
  {
    switch (c) {
    case 1: // Ctrl+A
      SetSelection(0, Length());
      return;
    case 3: // Ctrl+C
      Copy();
      return;
    case 22: // Ctrl+V
      Paste();
      return;
    case 24: // Ctrl+X
      Copy();
      if (!ReadOnly())
        Replace("", true, true);
      return;
    case 26: // Ctrl+Z
      Undo();
      return;
    case '\b':
      if (ReadOnly())
        return;
      if (SelStart() == SelEnd())
        m_anchor = Prev(m_caret);
      Replace("", true, true);
      return;
    case '\r':
    case '\n':
      // Enter is stored as the pair "\r\n", which Prev and Next treat as one position.
      if (Multi() && !ReadOnly())
        Replace("\r\n", true, true);
      return;
    case '\t':
      if (Multi() && !ReadOnly())
        Replace("\t", true, true);
      return;
    default:
      // The cast keeps bytes from 0x80 on, negative in a signed char, from being dropped along
      // with the control characters.
      if (static_cast<unsigned char>(c) < 0x20 || ReadOnly())
        return;
      Type(c);
      return;
    }
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    // Common goes first so that the message is handled before Layout measures with Font(); a new
    // font changes where lines wrap.
    if (message == WM_SETFONT) {
      Common(message, wParam, lParam, r);
      Layout();
      return 0;
    }
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_NCCREATE: {
      // The first text is taken over without notifications. Its lines are laid out later, at
      // WM_CREATE.
      const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName)
        m_text = cs->lpszName;
      if (!(DWORD(cs ? cs->style : 0) & ES_MULTILINE)) {
        const std::size_t br = m_text.find_first_of("\r\n");
        if (br != std::string::npos)
          m_text.resize(br);
      }
      return Default(message, wParam, lParam);
    }
    case WM_CREATE:
    case WM_SIZE:
      Layout();
      UpdateScrollBar();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      m_text = text ? text : "";
      if (!Multi()) {
        const std::size_t br = m_text.find_first_of("\r\n");
        if (br != std::string::npos)
          m_text.resize(br);
      }
      // The limit applies to the program's text as well, counted in letters. Selection, scroll
      // position and undo state refer to the old text and are reset before Changed uses the caret.
      m_text.resize(LettersPrefix(m_text, m_limit));
      m_anchor = m_caret = 0;
      m_scrollX = 0;
      m_topLine = 0;
      m_modified = false;
      m_canUndo = false;
      Changed(true);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0)
        return 0;
      // wParam is the buffer's size with the closing zero, and the result counts bytes without it:
      // "hello" with a size of 4 copies "hel" and returns 3.
      const std::size_t n = std::min<std::size_t>(m_text.size(), std::size_t(wParam) - 1);
      std::memcpy(buffer, m_text.data(), n);
      buffer[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(m_text.size());
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // A multi-line edit takes Enter and the rest, but Tab moves on from it (Ctrl+Tab types a
      // tab) and Escape leaves the dialog, so that the keyboard alone never gets stuck in it.
      const MSG* msg = reinterpret_cast<const MSG*>(lParam);
      const bool escape = msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE;
      if (Multi() && !ui_dlgcode_is_tab(lParam) && !escape)
        code |= DLGC_WANTALLKEYS;
      // Only the DLGC_WANTALLKEYS bit is taken from the combo box's answer; the rest of the code
      // stays the edit's own.
      if (m_notify) // the edit of a combo box: Enter and Escape close its open list
        code |= SendMessageA(m_notify, WM_GETDLGCODE, wParam, lParam) & DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      InvalidateRect(m_hwnd, nullptr, FALSE);
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      m_selecting = false;
      InvalidateRect(m_hwnd, nullptr, FALSE);
      Notify(EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (m_notify && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // The edit of a combo box: these keys work the list.
        SendMessageA(m_notify, message, wParam, lParam);
        return 0;
      }
      // Keys pressed with Alt arrive as WM_SYSKEYDOWN and go on to the default handling, so they
      // neither move the caret nor edit.
      if (message == WM_KEYDOWN && KeyDown(int(wParam)))
        return 0;
      return Default(message, wParam, lParam);
    case WM_CHAR:
      Char(char(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      if (!Focused())
        SetFocus(m_hwnd);
      const int pos = PosFromPoint(POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
      // A plain click puts the anchor here too, and the moves that follow extend from it; with
      // Shift the old anchor stays. The capture keeps those moves coming when the mouse leaves the
      // field.
      MoveCaret(pos, (wParam & MK_SHIFT) != 0);
      m_selecting = true;
      SetCapture(m_hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const int pos = PosFromPoint(POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
      int start = pos, end = pos;
      // Grows from the clicked position in both directions, so a click among blanks with no word
      // touching it selects nothing.
      while (start > 0 && IsWordChar(m_text[std::size_t(start - 1)]))
        --start;
      while (end < Length() && IsWordChar(m_text[std::size_t(end)]))
        ++end;
      SetSelection(start, end);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_selecting && (wParam & MK_LBUTTON))
        MoveCaret(PosFromPoint(POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }), true);
      return 0;
    case WM_LBUTTONUP:
      if (m_selecting) {
        // Cleared before the capture is released, because the release itself brings
        // WM_CAPTURECHANGED.
        m_selecting = false;
        if (GetCapture() == m_hwnd)
          ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      m_selecting = false;
      return 0;
    case WM_VSCROLL:
      if (Multi()) {
        // The furthest top line still fills the field: 100 lines with 10 visible give 90, and a
        // text that fits gives 0.
        const int visible = VisibleLines(), maxTop = std::max(0, int(m_lines.size()) - visible);
        int top = m_topLine;
        switch (LOWORD(DWORD(wParam))) {
        case SB_LINEUP:
          --top;
          break;
        case SB_LINEDOWN:
          ++top;
          break;
        case SB_PAGEUP:
          top -= visible;
          break;
        case SB_PAGEDOWN:
          top += visible;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          top = int(std::int16_t(HIWORD(DWORD(wParam))));
          break;
        case SB_TOP:
          top = 0;
          break;
        case SB_BOTTOM:
          top = maxTop;
          break;
        default:
          break;
        }
        // All cases share this clamp, so they may step past either end. Without a real change
        // there is no repaint and no EN_VSCROLL.
        top = std::clamp(top, 0, maxTop);
        if (top != m_topLine) {
          m_topLine = top;
          UpdateScrollBar();
          InvalidateRect(m_hwnd, nullptr, FALSE);
          Notify(EN_VSCROLL);
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (Multi()) {
        // A delta of 240 makes 2 notches and so 6 single steps up. They run through WM_VSCROLL for
        // its clamp and its notification.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        for (int i = 0; i < std::abs(notches) * kWheelLines; ++i)
          Proc(WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
      }
      return Default(message, wParam, lParam);
    case WM_CUT:
      Copy();
      if (!ReadOnly())
        Replace("", true, false);
      return 0;
    case WM_COPY:
      Copy();
      return 0;
    case WM_PASTE:
      Paste();
      return 0;
    case WM_CLEAR:
      if (!ReadOnly())
        Replace("", true, false);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      Undo();
      return TRUE;
    case EM_CANUNDO:
      return m_canUndo;
    case EM_GETSEL:
      // Either pointer may be null. The full offsets go through the pointers; the packed result
      // has 16 bits for each, so an offset of 70000 is returned there as 65535.
      if (wParam)
        *reinterpret_cast<DWORD*>(wParam) = DWORD(SelStart());
      if (lParam)
        *reinterpret_cast<DWORD*>(lParam) = DWORD(SelEnd());
      return MAKELONG(WORD(std::min(SelStart(), 0xFFFF)), WORD(std::min(SelEnd(), 0xFFFF)));
    case EM_SETSEL: {
      // A start of -1 drops the selection at the caret. An end that is negative or too large means
      // the end of the text, so 0 and -1 select everything, and 2 and 99 in a text of 5 select 2
      // to 5.
      int start = int(wParam), end = int(lParam);
      if (start == -1) {
        SetSelection(m_caret, m_caret); // no selection
        return 0;
      }
      if (end < 0 || end > Length())
        end = Length();
      if (start < 0 || start > Length())
        start = Length();
      SetSelection(start, end);
      return 0;
    }
    case EM_SCROLLCARET:
      ScrollToCaret();
      return TRUE;
    case EM_REPLACESEL:
      // Counts as the program's change: the digits-only test and EN_MAXTEXT are left out, but the
      // limit still cuts the text and EN_UPDATE and EN_CHANGE are sent.
      if (const char* text = reinterpret_cast<const char*>(lParam))
        Replace(text, true, false);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already in the field is not shortened; the limit
      // acts on later changes.
      m_limit = wParam ? int(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return m_limit;
    case EM_GETMODIFY:
      return m_modified;
    case EM_SETMODIFY:
      m_modified = wParam != 0;
      return 0;
    case EM_SETREADONLY: {
      // The state lives in the window style alone, where ReadOnly() reads it at each use.
      const DWORD style = wParam ? (Style() | ES_READONLY) : (Style() & ~DWORD(ES_READONLY));
      SetWindowLongPtrA(m_hwnd, GWL_STYLE, LONG_PTR(style));
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return TRUE;
    }
    case EM_GETLINECOUNT:
      return LRESULT(m_lines.size());
    case EM_LINEINDEX: {
      const int line = int(wParam) == -1 ? LineOf(m_caret) : int(wParam);
      return line >= 0 && line < int(m_lines.size()) ? m_lines[std::size_t(line)].start : -1;
    }
    case EM_LINEFROMCHAR:
      return LineOf(int(wParam) == -1 ? m_caret : std::clamp(int(wParam), 0, Length()));
    case EM_LINELENGTH: {
      // wParam is a character position here, not a line number; -1 stands for the caret's line.
      const int pos = int(wParam) == -1 ? m_caret : std::clamp(int(wParam), 0, Length());
      return m_lines[std::size_t(LineOf(pos))].length;
    }
    case EM_GETLINE: {
      const int line = int(wParam);
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || line < 0 || line >= int(m_lines.size()))
        return 0;
      // The first WORD of the buffer gives its size.
      WORD size = 0;
      // The size must be read before the text overwrites it, and memcpy does so whatever the
      // buffer's alignment. No closing zero is written, so the caller has to go by the returned
      // count.
      std::memcpy(&size, buffer, sizeof(size));
      const Line& l = m_lines[std::size_t(line)];
      const int n = std::min<int>(l.length, size);
      std::memcpy(buffer, m_text.data() + l.start, std::size_t(n));
      return n;
    }
    case EM_GETFIRSTVISIBLELINE:
      return Multi() ? m_topLine : 0;
    case EM_LINESCROLL:
      if (Multi()) {
        const int lines = int(lParam);
        for (int i = 0; i < std::abs(lines); ++i)
          Proc(WM_VSCROLL, lines < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      }
      return TRUE;
    case EM_GETRECT:
      if (RECT* out = reinterpret_cast<RECT*>(lParam))
        *out = TextArea();
      return 0;
    default:
      return Default(message, wParam, lParam);
    }
  }

  void Paint()
  {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT c;
    GetClientRect(m_hwnd, &c);
    // Read-only and disabled fields look like statics, as the platform's do.
    const bool staticLook = ReadOnly() || !Enabled();
    HBRUSH bg = CtlColor(dc, staticLook ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (bg)
      FillRect(dc, &c, bg);
    // Read after CtlColor, which gives the answering window the chance to set a text colour in dc.
    // A disabled field is grey whatever was set.
    const COLORREF textColor = Enabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    const RECT a = TextArea();
    const int lh = LineHeight();
    const bool showSel = Focused() || (Style() & ES_NOHIDESEL);
    IntersectClipRect(dc, a.left - 1, c.top, a.right + 1, c.bottom);
    const int first = Multi() ? m_topLine : 0;
    // One line more than fits whole, so that a line cut off at the bottom edge is drawn too.
    const int count = Multi() ? std::min<int>(int(m_lines.size()) - first, VisibleLines() + 1) : 1;
    // A read-only line that does not hold its text shows it shortened in the middle while the
    // user is not in it: the program's such fields hold paths, whose names stay in sight so.
    // In it, the user sees the whole text scroll as in any edit.
    const std::string whole = Multi() || !ReadOnly() || Focused() ? std::string() : Shown(0, Length());
    // The text is left empty where shortening does not apply; its width is then 0 and the test
    // fails.
    const bool shortened = TextWidth(dc, whole) > a.right - a.left;
    if (shortened) {
      RECT line { a.left, c.top, a.right, c.bottom };
      SetTextColor(dc, textColor);
      DrawTextA(dc, whole.c_str(), int(whole.size()), &line, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    }
    for (int i = 0; i < count && !shortened; ++i) {
      const Line& l = m_lines[std::size_t(first + i)];
      const int y = Multi() ? a.top + i * lh : (c.top + c.bottom - lh) / 2;
      const int x0 = a.left - (Multi() ? 0 : m_scrollX);
      // Limits the selection to this line. For a line from 6 to 11, a selection from 2 to 8 gives
      // 6 to 8; one from 0 to 3 gives 6 and 6, so the middle part is empty and the whole line is
      // drawn after it.
      const int s = std::clamp(SelStart(), l.start, l.start + l.length);
      const int e = std::clamp(SelEnd(), l.start, l.start + l.length);
      const std::string before = Shown(l.start, s - l.start), sel = Shown(s, e - s), after = Shown(e, l.start + l.length - e);
      const int wb = TextWidth(dc, before), ws = TextWidth(dc, sel);
      SetTextColor(dc, textColor);
      TextOutA(dc, x0, y, before.c_str(), int(before.size()));
      if (!sel.empty()) {
        // Without focus the selected part is drawn in the ordinary colour, unless the style asks
        // to keep the selection visible.
        if (showSel) {
          RECT hl { x0 + wb, y, x0 + wb + ws, y + lh };
          ui_fill(dc, hl, COLOR_HIGHLIGHT);
          SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        TextOutA(dc, x0 + wb, y, sel.c_str(), int(sel.size()));
        SetTextColor(dc, textColor);
      }
      TextOutA(dc, x0 + wb + ws, y, after.c_str(), int(after.size()));
    }
    // The caret is a bar one pixel wide that this method draws itself, so every change of caret or
    // focus has to invalidate the window to show.
    if (Focused() && Enabled()) {
      const int line = LineOf(m_caret);
      if (!Multi() || (line >= first && line < first + VisibleLines())) {
        const int y = Multi() ? a.top + (line - first) * lh : (c.top + c.bottom - lh) / 2;
        const int x = a.left - (Multi() ? 0 : m_scrollX) + XOfPos(m_caret);
        RECT caret { x, y, x + 1, y + lh };
        ui_fill_color(dc, caret, textColor);
      }
    }
    SelectObject(dc, old);
    EndPaint(m_hwnd, &ps);
  }
};

} // namespace

LRESULT ui_edit_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiEdit>(hwnd, message, wParam, lParam);
}

void ui_edit_set_notify(HWND edit, HWND target)
{
  // The class is tested first because the window's state is then used as a UiEdit, which another
  // class's window does not hold.
  if (ui_is_class(edit, WC_EDITA))
    ui_ctl_of<UiEdit>(edit)->m_notify = target;
}
