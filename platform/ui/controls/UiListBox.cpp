// The "ListBox" class (and "ComboLBox", the drop-down list of a combo box): rows of text with
// item data, single, multiple and extended selection, sorting, owner-drawn rows, keyboard and
// mouse selection, prefix search and the vertical scroll bar.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <strings.h>

#include "platform/base/CodePage1252.h"
#include "platform/base/LetterOrder.h"
#include "platform/fs/NativeNames.h"
#include "platform/ui/controls/UiControls.h"
#include "platform/ui/core/UiRestingPointer.h"

namespace {

// Letters typed less than this apart (milliseconds, by their messages' times) make one prefix to
// look for; after a longer pause the next letter begins a new one. About a second, as a desktop's
// keys repeat.
constexpr DWORD kTypeAheadMs = 1000;
// The character the Backspace key types.
constexpr unsigned char kBackspace = 0x08;

// Capitals of the Latin, Greek and Cyrillic alphabets with marks over them (and a few with marks
// under them): a row is tall enough for the ink its font draws of them, which may reach beyond the
// font's ascent and descent (at 11 pixels the dialog face draws the marks of Й, Š and Ǿ a pixel
// above its ascent, the ring of Ů two).
const char kMarkedCapitalsUtf8[] = "\u00C5\u00C1\u00C2\u00C4\u00C3\u00C9\u00CA\u00D5\u00D6\u00DC\u00DD\u0102\u010C"
                                   "\u011A\u0150\u0158\u0160\u016E\u0170\u017D\u01FA\u01FC\u01E2\u01FE\u0401\u0407"
                                   "\u0419\u040E\u0386\u03AA\u03AB\u0104\u00C7\u015E\u0122\u0136\u0162\u0218";

// How far the ink of kMarkedCapitalsUtf8 in a font (its metrics tm) reaches above its ascent and
// below its descent, in pixels (0 where it stays within them), read from the letters drawn.
struct Overhang {
  int above { 0 };
  int below { 0 };
};
Overhang MarkOverhang(HFONT font, const TEXTMETRICA& tm)
{
  static const std::string letters = cp1252_from_utf8(kMarkedCapitalsUtf8);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(mem, font);
  SIZE extent {};
  GetTextExtentPoint32A(mem, letters.c_str(), int(letters.size()), &extent);
  // The line with a line's height free above and below it, on white.
  const int width = std::max<int>(extent.cx + tm.tmMaxCharWidth, 1), height = 3 * std::max<int>(tm.tmHeight, 1);
  BITMAPINFO info {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  Overhang ink;
  if (mem && bitmap && bits) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    RECT all { 0, 0, width, height };
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    RECT line { 0, tm.tmHeight, width, 2 * tm.tmHeight };
    DrawTextA(mem, letters.c_str(), int(letters.size()), &line, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    const auto* px = static_cast<const std::uint32_t*>(bits);
    int top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((px[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xFFFFFF) != 0xFFFFFF) {
          top = std::min(top, y);
          bottom = y;
        }
    if (bottom >= 0) {
      ink.above = std::max(0, int(tm.tmHeight) - top);
      ink.below = std::max(0, bottom + 1 - 2 * int(tm.tmHeight));
    }
    SelectObject(mem, oldBitmap);
  }
  SelectObject(mem, oldFont);
  if (bitmap)
    DeleteObject(bitmap);
  DeleteDC(mem);
  return ink;
}

struct Item {
  std::string text;
  ULONG_PTR data { 0 };
  bool selected { false };
};

class UiListBox : public UiCtl {
public:
  std::vector<Item> m_items;
  int m_cur { -1 };   // selection of a single-selection list; the caret row otherwise
  int m_anchor { -1 };
  int m_top { 0 };
  int m_itemHeight { 0 }; // 0 until measured
  // What the marks of the font's letters need beyond its height, above and below a row's line of
  // text: measured with the item height.
  Overhang m_overhang;
  bool m_tracking { false };
  bool m_comboList { false }; // the drop-down list of a combo box
  // Created with WS_VSCROLL: the bar comes and goes with the rows (the style bit follows it),
  // or stays disabled with LBS_DISABLENOSCROLL.
  bool m_scrollable { false };
  // A letter the code page lacks being typed: it comes as its carried form, a character for
  // each byte (CodePage1252.h), and is looked for once whole.
  std::string m_typedLetter;
  // The letters typed so far as one prefix (held text, a letter an entry), and the time of the
  // last one.
  std::vector<std::string> m_typed;
  DWORD m_typedMs { 0 };
  // A drop-down list opened from the keyboard keeps its entry under a resting pointer: only a
  // pointer that moves takes the row under it.
  UiRestingPointer m_pointer;

  bool Multi() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool Sorted() const { return (Style() & LBS_SORT) != 0; }
  bool OwnerDraw() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  bool HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }
  int Count() const { return int(m_items.size()); }
  // The row that shows the focus frame, from which the keys go on: the current row, or the first
  // one while there is none (as after a folder of the file dialog is listed).
  int CaretRow() const { return m_cur >= 0 ? m_cur : 0; }

  int ItemHeight()
  {
    if (m_itemHeight > 0)
      return m_itemHeight;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    m_overhang = MarkOverhang(Font(), tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    m_itemHeight = std::max<int>(tm.tmHeight + m_overhang.above + m_overhang.below, 1);
    if (OwnerDraw()) {
      MEASUREITEMSTRUCT mi;
      mi.CtlType = ODT_LISTBOX;
      mi.CtlID = UINT(Id());
      mi.itemHeight = UINT(m_itemHeight);
      if (HWND parent = GetParent(m_hwnd))
        SendMessageA(parent, WM_MEASUREITEM, WPARAM(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
      m_itemHeight = std::max<int>(int(mi.itemHeight), 1);
    }
    return m_itemHeight;
  }

  int Visible()
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    return std::max(1, int(c.bottom - c.top) / ItemHeight());
  }

  void NotifyIf(WORD code)
  {
    if ((Style() & LBS_NOTIFY) || m_comboList)
      Notify(code);
  }

  void UpdateScrollBar()
  {
    if (!m_scrollable)
      return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((Style() & LBS_DISABLENOSCROLL) ? UINT(SIF_DISABLENOSCROLL) : 0u);
    si.nMin = 0;
    si.nMax = std::max(0, Count() - 1);
    si.nPage = UINT(Visible());
    si.nPos = m_top;
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
  }

  void SetTop(int top)
  {
    top = std::clamp(top, 0, std::max(0, Count() - Visible()));
    if (top != m_top) {
      m_top = top;
      InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    UpdateScrollBar();
  }

  void EnsureVisible(int index)
  {
    if (index < 0)
      return;
    if (index < m_top)
      SetTop(index);
    else if (index >= m_top + Visible())
      SetTop(index - Visible() + 1);
  }

  void Changed()
  {
    m_top = std::clamp(m_top, 0, std::max(0, Count() - Visible()));
    UpdateScrollBar();
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  // The order of a sorted list: by letter, case aside.
  static int Compare(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

  // A text that reads as a number, blanks around it allowed.
  static bool ReadNumber(const std::string& text, double& value)
  {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
      return false;
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(text.data() + first, end, value);
    return error == std::errc() && stop == end;
  }

  // Where a text that no row equals stands among the rows: the first row that comes after it.
  // Numbers go by value where the text and every row read as one, as a reader takes a list of
  // frame rates ("25.0" after "25", "8" before "10", whatever order the list keeps); other texts
  // by the list's order when it is sorted. An unsorted list of texts gives them no place among its
  // rows: they stand before the first.
  int PlaceOf(const std::string& text) const
  {
    double value = 0;
    if (HasStrings() && ReadNumber(text, value)) {
      int place = -1;
      bool numbers = true;
      for (int i = 0; i < Count() && numbers; ++i) {
        double row = 0;
        numbers = ReadNumber(m_items[std::size_t(i)].text, row);
        if (numbers && place < 0 && row > value)
          place = i;
      }
      if (numbers)
        return place < 0 ? Count() : place;
    }
    if (!Sorted() || !HasStrings())
      return 0;
    int place = 0;
    while (place < Count() && Compare(m_items[std::size_t(place)].text, text) <= 0)
      ++place;
    return place;
  }

  int Insert(int index, const char* text, ULONG_PTR data)
  {
    Item item;
    if (HasStrings())
      item.text = text ? text : "";
    else
      item.data = reinterpret_cast<ULONG_PTR>(text);
    if (index < 0 || index > Count())
      index = Count();
    if (Sorted() && HasStrings() && index == Count()) {
      index = 0;
      while (index < Count() && Compare(m_items[std::size_t(index)].text, item.text) <= 0)
        ++index;
    }
    (void)data;
    m_items.insert(m_items.begin() + index, item);
    if (!Multi() && m_cur >= index)
      ++m_cur;
    Changed();
    return index;
  }

  // How a row may begin with a prefix: as written, case aside (every alphabet, the marks kept:
  // "е" finds "елка" but not "ёлка"); or as typed, where a letter without a mark also stands for
  // the letters the file dialog sorts under it ("е" finds "ёлка" and "Ёж", "æ" "Ǣlfred") and one
  // with a mark only for itself ("š" finds "Škoda" but not "Skoda").
  enum class Match { Whole, Written, Typed };

  // Whether a row begins with a prefix typed or asked for (with Whole, is the text). A row in
  // brackets is a folder of a listing ("[Shows]"): the prefix is looked for in its name as well.
  static bool Matches(const std::string& row, const char* prefix, Match match)
  {
    const auto begins = [prefix, match](const char* text) {
      return match == Match::Typed ? letters_begin_as_typed(text, prefix)
                                   : letters_begin_folded(text, prefix, match == Match::Whole);
    };
    if (begins(row.c_str()))
      return true;
    const bool folder = match != Match::Whole && row.size() > 2 && row.front() == '[' && row.back() == ']';
    return folder && begins(row.c_str() + 1);
  }

  // The next row after the given one, wrapping round, that matches the text.
  int FindMatch(int after, const char* text, Match match) const
  {
    const int n = Count();
    if (n == 0 || !text)
      return LB_ERR;
    int start = (after < 0 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
      const int i = (start + k) % n;
      if (Matches(m_items[std::size_t(i)].text, text, match))
        return i;
    }
    return LB_ERR;
  }

  // The next row after the given one, wrapping round, that is the text (exact) or begins with
  // it: as it is written where any row does, else as typed.
  int Find(int after, const char* text, bool exact) const
  {
    if (exact)
      return FindMatch(after, text, Match::Whole);
    const int written = FindMatch(after, text, Match::Written);
    return written != LB_ERR ? written : FindMatch(after, text, Match::Typed);
  }

  // A letter typed (held text, a carried letter whole) at the time of its message. Letters typed
  // within kTypeAheadMs of each other make one prefix:
  // - a single letter steps to the next row after the current one, wrapping round, that begins
  //   with it as typed; so the same letter typed again walks the rows the list shows under it,
  //   in the list's order ("е е е" walks Ёж, елка, ёлка; "s s s" Skoda, Škoda launch, Sonne);
  // - a longer prefix is looked for from the current row on, so that a row that still begins
  //   with it stays; a row that begins with it as written comes before one that begins with it
  //   as typed ("so" finds Sonne, "sk" Skoda before Škoda);
  // - one letter typed again and again is such a prefix where a row begins with it ("11" finds
  //   11 after 10, "aa" Aachen, "44" 44100 Hz), and steps as the single letter does only where
  //   none does ("ss").
  int TypeAhead(const std::string& letter, DWORD timeMs)
  {
    if (timeMs - m_typedMs > kTypeAheadMs)
      m_typed.clear();
    m_typedMs = timeMs;
    m_typed.push_back(letter);
    if (m_typed.size() > 1) {
      std::string prefix;
      for (const std::string& typed : m_typed)
        prefix += typed;
      const int found = Find(m_cur < 0 ? -1 : m_cur - 1, prefix.c_str(), false);
      const bool repeated = std::all_of(m_typed.begin(), m_typed.end(), [&](const std::string& typed) { return typed == letter; });
      if (found != LB_ERR || !repeated)
        return found;
    }
    return FindMatch(m_cur, letter.c_str(), Match::Typed);
  }

  // Backspace at the time of its message takes back the last letter of the prefix being typed;
  // the row it found stays.
  void TakeBackLetter(DWORD timeMs)
  {
    m_typedLetter.clear();
    if (m_typed.empty() || timeMs - m_typedMs > kTypeAheadMs) {
      m_typed.clear();
      return;
    }
    m_typed.pop_back();
    m_typedMs = timeMs;
  }

  // Moves the single selection (or the caret of a multiple selection); true when it changed.
  bool Select(int index)
  {
    index = Count() == 0 ? -1 : std::clamp(index, -1, Count() - 1);
    if (Multi()) {
      const bool changed = index != m_cur;
      m_cur = index;
      if (Style() & LBS_EXTENDEDSEL) {
        for (Item& it : m_items)
          it.selected = false;
        if (index >= 0)
          m_items[std::size_t(index)].selected = true;
      }
      EnsureVisible(index);
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return changed || (Style() & LBS_EXTENDEDSEL);
    }
    if (index == m_cur)
      return false;
    m_cur = index;
    EnsureVisible(index);
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return true;
  }

  int RowAt(POINT p)
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    if (p.y < c.top)
      return m_top - 1;
    return m_top + (p.y - c.top) / ItemHeight();
  }

  // keys: the mouse message's key state; in an extended selection Ctrl toggles a row and
  // Shift selects the rows from the anchor (the last row clicked) on.
  void Click(POINT p, bool dbl, WPARAM keys)
  {
    const int row = RowAt(p);
    if (row < 0 || row >= Count())
      return;
    if (Style() & LBS_MULTIPLESEL) {
      m_items[std::size_t(row)].selected = !m_items[std::size_t(row)].selected;
      m_cur = row;
      InvalidateRect(m_hwnd, nullptr, FALSE);
      NotifyIf(LBN_SELCHANGE);
    } else if ((Style() & LBS_EXTENDEDSEL) && (keys & (MK_CONTROL | MK_SHIFT))) {
      if (keys & MK_SHIFT) {
        const int anchor = m_anchor >= 0 && m_anchor < Count() ? m_anchor : row;
        if (!(keys & MK_CONTROL))
          for (Item& it : m_items)
            it.selected = false;
        for (int i = std::min(anchor, row); i <= std::max(anchor, row); ++i)
          m_items[std::size_t(i)].selected = true;
      } else {
        m_items[std::size_t(row)].selected = !m_items[std::size_t(row)].selected;
        m_anchor = row;
      }
      m_cur = row;
      InvalidateRect(m_hwnd, nullptr, FALSE);
      NotifyIf(LBN_SELCHANGE);
    } else {
      m_anchor = row;
      if (Select(row))
        NotifyIf(LBN_SELCHANGE);
    }
    if (dbl)
      NotifyIf(LBN_DBLCLK);
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (message == WM_SETFONT) {
      Common(message, wParam, lParam, r);
      m_itemHeight = 0;
      Changed();
      return 0;
    }
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_NCCREATE:
      m_comboList = ui_is_class(m_hwnd, "ComboLBox");
      m_scrollable = (Style() & WS_VSCROLL) != 0;
      return Default(message, wParam, lParam);
    case WM_CREATE:
    case WM_SIZE:
      Changed();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(m_hwnd, nullptr, FALSE);
      NotifyIf(message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
      if (m_comboList) {
        RECT c;
        GetClientRect(m_hwnd, &c);
        if (!PtInRect(&c, p)) {
          SendMessageA(m_notify, kComboListDone, 0, 0); // a press outside dismisses the list
          return 0;
        }
        const int row = RowAt(p);
        if (row >= 0 && row < Count())
          Select(row);
        return 0;
      }
      if (!Focused())
        SetFocus(m_hwnd);
      Click(p, message == WM_LBUTTONDBLCLK, wParam);
      // A drag selects like a plain click, which would undo a Ctrl or Shift choice.
      m_tracking = !(wParam & (MK_CONTROL | MK_SHIFT));
      if (m_tracking)
        SetCapture(m_hwnd);
      return 0;
    }
    case WM_SHOWWINDOW:
      if (m_comboList && wParam)
        m_pointer.Appear();
      return Default(message, wParam, lParam);
    case WM_MOUSEMOVE: {
      const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
      RECT c;
      GetClientRect(m_hwnd, &c);
      if (m_comboList) {
        POINT screen = p;
        ClientToScreen(m_hwnd, &screen);
        if (!m_pointer.Moved(screen))
          return 0;
        if (PtInRect(&c, p))
          Select(RowAt(p));
        return 0;
      }
      if (m_tracking && !(Style() & LBS_MULTIPLESEL) && (wParam & MK_LBUTTON)) {
        const int row = std::clamp(RowAt(p), 0, std::max(0, Count() - 1));
        if (Count() > 0 && Select(row))
          NotifyIf(LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (m_comboList) {
        RECT c;
        GetClientRect(m_hwnd, &c);
        const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        if (PtInRect(&c, p) && RowAt(p) < Count())
          SendMessageA(m_notify, kComboListDone, 1, 0);
        return 0;
      }
      if (m_tracking) {
        m_tracking = false;
        if (GetCapture() == m_hwnd)
          ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      m_tracking = false;
      return 0;
    case WM_MOUSEWHEEL:
      SetTop(m_top - (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA) * 3);
      return 0;
    case WM_VSCROLL: {
      int top = m_top;
      switch (LOWORD(DWORD(wParam))) {
      case SB_LINEUP:
        --top;
        break;
      case SB_LINEDOWN:
        ++top;
        break;
      case SB_PAGEUP:
        top -= Visible();
        break;
      case SB_PAGEDOWN:
        top += Visible();
        break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        top = int(std::int16_t(HIWORD(DWORD(wParam))));
        break;
      case SB_TOP:
        top = 0;
        break;
      case SB_BOTTOM:
        top = Count();
        break;
      default:
        break;
      }
      SetTop(top);
      return 0;
    }
    case WM_KEYDOWN: {
      const int from = CaretRow();
      int next = from;
      switch (int(wParam)) {
      case VK_UP:
        next = from - 1;
        break;
      case VK_DOWN:
        next = from + 1;
        break;
      case VK_PRIOR:
        next = from - Visible() + 1;
        break;
      case VK_NEXT:
        next = from + Visible() - 1;
        break;
      case VK_HOME:
        next = 0;
        break;
      case VK_END:
        next = Count() - 1;
        break;
      case VK_SPACE:
        if ((Style() & LBS_MULTIPLESEL) && m_cur >= 0) {
          m_items[std::size_t(m_cur)].selected = !m_items[std::size_t(m_cur)].selected;
          InvalidateRect(m_hwnd, nullptr, FALSE);
          NotifyIf(LBN_SELCHANGE);
        }
        return 0;
      default:
        return Default(message, wParam, lParam);
      }
      if (Count() > 0 && Select(std::clamp(next, 0, Count() - 1)))
        NotifyIf(LBN_SELCHANGE);
      return 0;
    }
    case WM_CHAR: {
      const unsigned char byte = static_cast<unsigned char>(wParam);
      if (byte == kBackspace)
        TakeBackLetter(DWORD(GetMessageTime()));
      if (byte < 0x20)
        return 0;
      std::string text(1, char(byte));
      if (byte == kCarriedMark || (cp1252_is_carried_digit(byte) && !m_typedLetter.empty())) {
        m_typedLetter += char(byte);
        if (cp1252_is_carried_start(m_typedLetter.data(), m_typedLetter.size()))
          return 0;
        text.swap(m_typedLetter);
        m_typedLetter.clear();
        if (cp1252_read_char(text.data(), text.size()).kind != Cp1252Char::Kind::Carried)
          return 0;
      } else {
        m_typedLetter.clear();
        if (cp1252_is_carried_digit(byte))
          return 0; // continues no letter: it stands for nothing
      }
      const int found = TypeAhead(text, DWORD(GetMessageTime()));
      if (found != LB_ERR && Select(found))
        NotifyIf(LBN_SELCHANGE);
      return 0;
    }
    case LB_ADDSTRING:
      return Insert(-1, reinterpret_cast<const char*>(lParam), 0);
    case LB_INSERTSTRING: {
      const int index = int(wParam);
      if (index > Count())
        return LB_ERR;
      // An explicit position is kept even in a sorted list.
      Item item;
      if (HasStrings())
        item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      else
        item.data = ULONG_PTR(lParam);
      const int at = index < 0 ? Count() : index;
      m_items.insert(m_items.begin() + at, item);
      if (!Multi() && m_cur >= at)
        ++m_cur;
      Changed();
      return at;
    }
    case LB_DELETESTRING: {
      const int index = int(wParam);
      if (index < 0 || index >= Count())
        return LB_ERR;
      m_items.erase(m_items.begin() + index);
      if (m_cur == index)
        m_cur = -1;
      else if (m_cur > index)
        --m_cur;
      Changed();
      return Count();
    }
    case LB_RESETCONTENT:
      m_items.clear();
      m_cur = -1;
      m_top = 0;
      Changed();
      return 0;
    case LB_GETCOUNT:
      return Count();
    case LB_SETCURSEL: {
      if (Multi())
        return LB_ERR;
      const int index = int(wParam);
      m_cur = (index < 0 || index >= Count()) ? -1 : index;
      EnsureVisible(m_cur);
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return index < 0 || index >= Count() ? LB_ERR : index;
    }
    case LB_GETCURSEL:
      return Multi() ? m_cur : (m_cur < 0 ? LB_ERR : m_cur);
    case LB_GETCARETINDEX:
      return m_cur;
    case LB_SETCARETINDEX:
      if (int(wParam) < 0 || int(wParam) >= Count())
        return LB_ERR;
      m_cur = int(wParam);
      EnsureVisible(m_cur);
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return LB_OKAY;
    case LB_GETTEXT: {
      const int index = int(wParam);
      char* buffer = reinterpret_cast<char*>(lParam);
      if (index < 0 || index >= Count() || !buffer)
        return LB_ERR;
      const Item& it = m_items[std::size_t(index)];
      if (!HasStrings()) {
        std::memcpy(buffer, &it.data, sizeof(it.data));
        return sizeof(it.data);
      }
      std::memcpy(buffer, it.text.c_str(), it.text.size() + 1);
      return LRESULT(it.text.size());
    }
    case LB_GETTEXTLEN: {
      const int index = int(wParam);
      if (index < 0 || index >= Count())
        return LB_ERR;
      return HasStrings() ? LRESULT(m_items[std::size_t(index)].text.size()) : LRESULT(sizeof(ULONG_PTR));
    }
    case kComboListPlace:
      return lParam ? PlaceOf(reinterpret_cast<const char*>(lParam)) : 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(int(wParam), reinterpret_cast<const char*>(lParam), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int found = Find(int(wParam), reinterpret_cast<const char*>(lParam), false);
      if (found == LB_ERR)
        return LB_ERR;
      if (Multi())
        return found;
      Select(found);
      return found;
    }
    case LB_GETTOPINDEX:
      return m_top;
    case LB_SETTOPINDEX:
      if (int(wParam) < 0 || (int(wParam) >= Count() && Count() > 0))
        return LB_ERR;
      SetTop(int(wParam));
      return LB_OKAY;
    case LB_GETITEMDATA: {
      const int index = int(wParam);
      return index < 0 || index >= Count() ? LB_ERR : LRESULT(m_items[std::size_t(index)].data);
    }
    case LB_SETITEMDATA: {
      const int index = int(wParam);
      if (index < 0 || index >= Count())
        return LB_ERR;
      m_items[std::size_t(index)].data = ULONG_PTR(lParam);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      const int index = int(wParam);
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (index < 0 || (index >= Count() && index != 0) || !out)
        return LB_ERR;
      RECT c;
      GetClientRect(m_hwnd, &c);
      *out = { c.left, (index - m_top) * ItemHeight(), c.right, (index - m_top + 1) * ItemHeight() };
      return LB_OKAY;
    }
    case LB_GETSEL: {
      const int index = int(wParam);
      if (index < 0 || index >= Count())
        return LB_ERR;
      return Multi() ? (m_items[std::size_t(index)].selected ? 1 : 0) : (index == m_cur ? 1 : 0);
    }
    case LB_SETSEL: {
      if (!Multi())
        return LB_ERR;
      const int index = int(lParam);
      if (index == -1) {
        for (Item& it : m_items)
          it.selected = wParam != 0;
      } else if (index >= 0 && index < Count()) {
        m_items[std::size_t(index)].selected = wParam != 0;
      } else {
        return LB_ERR;
      }
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
      if (!Multi())
        return LB_ERR;
      return LRESULT(std::count_if(m_items.begin(), m_items.end(), [](const Item& it) { return it.selected; }));
    }
    case LB_GETSELITEMS: {
      if (!Multi())
        return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      for (int i = 0; i < Count() && out && n < int(wParam); ++i)
        if (m_items[std::size_t(i)].selected)
          out[n++] = i;
      return n;
    }
    case LB_SETITEMHEIGHT:
      m_itemHeight = std::clamp(int(LOWORD(DWORD(lParam))), 1, 255);
      Changed();
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return ItemHeight();
    case LB_ITEMFROMPOINT: {
      const int row = RowAt(POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
      const bool outside = row < 0 || row >= Count();
      return MAKELONG(WORD(std::clamp(row, 0, std::max(0, Count() - 1))), WORD(outside ? 1 : 0));
    }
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
    HBRUSH bg = CtlColor(dc, WM_CTLCOLORLISTBOX);
    if (bg)
      FillRect(dc, &c, bg);
    const COLORREF text = Enabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    const int h = ItemHeight();
    // A focused list always shows where its keys go on from (CaretRow); an empty list is framed
    // whole.
    const int caretRow = CaretRow();
    if (Focused() && !m_comboList && Count() == 0 && !OwnerDraw())
      DrawFocusRect(dc, &c);
    for (int i = m_top; i < Count() && (i - m_top) * h < c.bottom; ++i) {
      RECT row { c.left, c.top + (i - m_top) * h, c.right, c.top + (i - m_top + 1) * h };
      const bool selected = Multi() ? m_items[std::size_t(i)].selected : i == m_cur;
      const bool caret = m_comboList ? i == m_cur : i == caretRow && Focused();
      if (OwnerDraw()) {
        DRAWITEMSTRUCT di;
        di.CtlType = ODT_LISTBOX;
        di.CtlID = UINT(Id());
        di.itemID = UINT(i);
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (selected ? UINT(ODS_SELECTED) : 0u) | (caret && Focused() ? UINT(ODS_FOCUS) : 0u) | (Enabled() ? 0u : UINT(ODS_DISABLED));
        di.hwndItem = m_hwnd;
        di.hDC = dc;
        di.rcItem = row;
        di.itemData = m_items[std::size_t(i)].data;
        if (HWND parent = GetParent(m_hwnd))
          SendMessageA(parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
        continue;
      }
      if (selected) {
        ui_fill(dc, row, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, text);
      }
      // The line of text goes where the marks over its capitals stay within the row (and its
      // highlight); its ink is clipped to the row, not to the line.
      RECT t { row.left + 2, row.top + m_overhang.above, row.right, row.bottom - m_overhang.below };
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, row.left, row.top, row.right, row.bottom);
      SelectObject(dc, Font());
      SetBkMode(dc, TRANSPARENT);
      const std::string& s = m_items[std::size_t(i)].text;
      DrawTextA(dc, s.c_str(), int(s.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP);
      RestoreDC(dc, saved);
      if (caret && Focused() && !m_comboList)
        DrawFocusRect(dc, &row);
    }
    EndPaint(m_hwnd, &ps);
  }
};

} // namespace

LRESULT ui_listbox_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiListBox>(hwnd, message, wParam, lParam);
}

void ui_listbox_set_notify(HWND list, HWND target)
{
  if (ui_is_class(list, WC_LISTBOXA) || ui_is_class(list, "ComboLBox"))
    ui_ctl_of<UiListBox>(list)->m_notify = target;
}
