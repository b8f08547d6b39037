/*
 * Stacks headers and pages from top to bottom and scrolls them as one column. AddPage and Relayout
 * compute the window positions and the content height, from which the scroll bar and the scroll
 * limits follow; OnPaint repeats the same walk to draw the frames. m_scrollPosition is the number
 * of pixels hidden above the client area, and every change to it goes with a ScrollWindow call
 * that shifts what is on screen. m_scrollingAllowed blocks ScrollBy while the focus is being
 * restored, so that the focus handlers of the controls do not move the view.
 */
#include "values/controls/LDialogManager.h"

#include <algorithm>

#include "platform/ui/framework/CPaintDC.h"
#include "values/controls/LGlobalOverridesForControls.h"

LDialogManager::LDialogManager() : LDialog(0, nullptr) {}

LDialogManager::~LDialogManager()
{
  // Destroying the window releases the pages through OnDestroy; the ReleasePages call below covers
  // a manager that has no window.
  if (m_hWnd)
    DestroyWindow();
  m_listener = nullptr;
  m_lastFocused = nullptr;
  ReleasePages();
}

void LDialogManager::ReleasePages()
{
  // Taken out first: releasing a page destroys its window, which may call back into the manager.
  HArray<Entry> pages(m_pages);
  m_pages.SetSize(0);
  pages.SetSize(0);
}

int LDialogManager::ClientHeight() const
{
  RECT c {};
  ::GetClientRect(m_hWnd, &c);
  return c.bottom - c.top;
}

bool LDialogManager::AddPage(const AMem<LDialog>& page, int templateId, const char* caption, bool expanded)
{
  if (page.IsNull() || !m_hWnd)
    return false;
  LOGFONTA lf {};
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // lfHeight is negative for a font given by character height: -11 gives 18, the starting height,
  // and -16 gives 23. The header height only grows, and all headers share it.
  if (font && ::GetObjectA(font, sizeof(lf), &lf) == int(sizeof(lf)) && 7 - lf.lfHeight > m_headerHeight)
    m_headerHeight = 7 - lf.lfHeight;
  // Read before the new entry is appended, while the count still tells whether the list is empty.
  const bool first = m_pages.GetSize() == 0;
  Entry entry;
  entry.page = page;
  if (!entry.header.New())
    return false;
  if (!entry.header->Create(caption ? caption : "", this, expanded, first))
    return false;
  if (templateId >= 0 && !page->Create(UINT(templateId), this))
    return false;
  if (!page->m_hWnd)
    return false;
  // The tab order runs from a header into its page.
  page->SetWindowPos(entry.header.Data(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RECT pr;
  page->GetWindowRect(&pr);
  entry.header->SetPageHeight(pr.bottom - pr.top + 1);
  // The entry joins the list only after both windows exist, so Relayout and OnPaint can use the
  // header and page without checking them.
  if (!m_pages.Append(entry))
    return false;
  m_widestPage = std::max(m_widestPage, int(pr.right - pr.left));
  Relayout();
  return true;
}

void LDialogManager::Relayout()
{
  // Positions are client coordinates, so the walk starts above the client area by the scrolled
  // amount, which is added back for the content height. One expanded page of 100 pixels under an
  // 18-pixel header takes 5 + 18 + 100 + 3 = 126; scrolled by 20, y runs from -20 to 106, and 106
  // + 20 is 126 again.
  int y = -m_scrollPosition;
  for (int i = 0; i < m_pages.GetSize(); ++i) {
    Entry& e = m_pages[i];
    y += kHeaderGap;
    e.header->MoveWindow(kHeaderLeft, y, m_widestPage - 12, m_headerHeight, TRUE);
    y += m_headerHeight;
    if (e.header->IsExpanded()) {
      RECT pr;
      e.page->GetWindowRect(&pr);
      const int pw = pr.right - pr.left, ph = pr.bottom - pr.top;
      // Narrower pages are centred: with a widest page of 200, a page of 180 is placed at x = (208
      // - 180) / 2 = 14 and the widest at 4.
      e.page->MoveWindow((m_widestPage + 8 - pw) / 2, y + 1, pw, ph, TRUE);
      e.page->ShowWindow(SW_SHOW);
      e.page->Invalidate(TRUE);
      y += ph + kPageGap;
    } else {
      e.page->ShowWindow(SW_HIDE);
    }
  }
  m_contentHeight = y + m_scrollPosition;
  Invalidate(TRUE);
  UpdateScrollBar();
}

void LDialogManager::UpdateScrollBar()
{
  const int c = ClientHeight();
  // Collapsing a page can leave the content shorter than the current position needs. The total is
  // then stretched to keep that position valid: client height 300, position 200 and content 350
  // give 500.
  const int total = std::max(m_contentHeight, c + m_scrollPosition);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(total - 1, c - 1);
  si.nPage = UINT(std::max(c, 0));
  si.nPos = m_scrollPosition;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void LDialogManager::ScrollBy(int dy)
{
  if (!m_scrollingAllowed)
    return;
  const int c = ClientHeight();
  if (dy > 0) {
    // With content 500, client height 300 and position 150, a request for 100 is cut to 50. When
    // nothing is left below, dy drops to 0 or less and the second test skips the move.
    if (m_scrollPosition + dy + c > m_contentHeight)
      dy = m_contentHeight - m_scrollPosition - c;
    if (dy > 0) {
      m_scrollPosition += dy;
      ScrollWindow(0, -dy);
      UpdateScrollBar();
    }
  } else if (dy < 0) {
    const int n = std::min(-dy, m_scrollPosition);
    if (n > 0) {
      m_scrollPosition -= n;
      ScrollWindow(0, n);
      UpdateScrollBar();
    }
  }
}

void LDialogManager::OnControlFocus(bool isEdit, CWnd* control)
{
  // Kept as a window handle because the control may be gone by the time of Refocus, which checks
  // it with IsWindow.
  m_lastFocused = control ? control->m_hWnd : nullptr;
  if (m_listener)
    m_listener->OnControlFocus(isEdit);
}

void LDialogManager::OnControlKillFocus(bool isEdit)
{
  if (m_listener)
    m_listener->OnControlKillFocus(isEdit);
}

void LDialogManager::NotifyAttach()
{
  if (m_listener)
    m_listener->OnAttach(this);
  m_listenerTold = true;
}

void LDialogManager::NotifyDetach()
{
  if (m_listener && m_listenerTold)
    m_listener->OnDetach(this);
  m_listenerTold = false;
}

void LDialogManager::Refocus()
{
  if (m_refocusing)
    return;
  // Setting the focus runs the control's focus handler, which asks for the control to be scrolled
  // into view; the cleared flag makes ScrollBy ignore that.
  m_refocusing = true;
  m_scrollingAllowed = false;
  if (m_lastFocused && ::IsWindow(m_lastFocused))
    ::SetFocus(m_lastFocused);
  else
    SetFocus();
  m_scrollingAllowed = true;
  m_refocusing = false;
}

int LDialogManager::GetPreferredWidth() const
{
  return m_widestPage + ::GetSystemMetrics(SM_CXDLGFRAME) + ::GetSystemMetrics(SM_CXVSCROLL) + 8;
}

void LDialogManager::OnVScroll(UINT code, UINT, CScrollBar*)
{
  const int c = ClientHeight();
  const int total = std::max(m_contentHeight, c + m_scrollPosition);
  int next = m_scrollPosition;
  switch (code) {
  case SB_LINEUP:
    next = m_scrollPosition - kLineStep;
    break;
  case SB_LINEDOWN:
    next = m_scrollPosition + kLineStep;
    break;
  case SB_PAGEUP:
    next = m_scrollPosition - c;
    break;
  case SB_PAGEDOWN:
    next = m_scrollPosition + c;
    break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK: {
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS;
    if (::GetScrollInfo(m_hWnd, SB_VERT, &si))
      next = si.nTrackPos;
    break;
  }
  case SB_TOP:
    next = 0;
    break;
  case SB_BOTTOM:
    next = total;
    break;
  default:
    break;
  }
  // SB_BOTTOM relies on this limit: it asks for total and ends at total - c. The lower limit
  // catches steps past the top, such as a line up from position 5, which gives -3 and becomes 0.
  if (next + c > total)
    next = total - c;
  if (next < 0)
    next = 0;
  if (code != SB_THUMBTRACK)
    UpdateScrollBar();
  if (next != m_scrollPosition) {
    const int old = m_scrollPosition;
    ScrollWindow(0, old - next);
    m_scrollPosition = next;
  }
  Default();
}

// Turning the wheel forward by one notch (delta 120) gives ScrollBy(-32), towards the top; a delta
// of -240 gives ScrollBy(64).
BOOL LDialogManager::OnMouseWheel(UINT, short delta, CPoint)
{
  // Whole notches only: a delta below 120 does nothing.
  ScrollBy((delta / WHEEL_DELTA) * -kWheelStep);
  return BOOL(Default());
}

void LDialogManager::OnSize(UINT, int, int)
{
  Default();
  UpdateScrollBar();
}

void LDialogManager::OnActivate(UINT, CWnd*, BOOL)
{
  // The default handling may give the focus back to a control, and that must not scroll the page
  // stack.
  m_scrollingAllowed = false;
  Default();
  m_scrollingAllowed = true;
}

void LDialogManager::OnDestroy()
{
  // A parent gets WM_DESTROY before its child windows are destroyed, so the pages are released
  // while their windows still exist.
  ReleasePages();
  Default();
}

void LDialogManager::OnPaint()
{
  CPaintDC dc(this);
  const COLORREF light = ControlColor(ControlColorRole::Highlight);
  const COLORREF dark = ControlColor(ControlColorRole::Shadow);
  // These steps must match Relayout, or the frames drift away from their pages.
  int y = -m_scrollPosition;
  const int c = ClientHeight();
  for (int i = 0; i < m_pages.GetSize(); ++i) {
    const Entry& e = m_pages[i];
    y += kHeaderGap;
    if (e.header->IsExpanded()) {
      RECT pr;
      e.page->GetWindowRect(&pr);
      const int a = m_headerHeight + (pr.bottom - pr.top) + kPageGap;
      if (y <= c && y + a >= 0) {
        // The frame starts at half the header height, so that the header interrupts its top edge.
        // With an 18-pixel header at y 5 and a page of 100, a is 121 and h is 9: the dark
        // rectangle runs from 14 to 125, and the light one, shifted by one pixel right and down,
        // gives the etched look.
        const int h = m_headerHeight / 2;
        dc.Draw3dRect(3, y + h + 1, m_widestPage + 5, a - h - 1, light, light);
        dc.Draw3dRect(2, y + h, m_widestPage + 5, a - h - 1, dark, dark);
      }
      y += a;
    } else {
      y += m_headerHeight;
    }
  }
}

BEGIN_MESSAGE_MAP(LDialogManager, LDialog)
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
ON_WM_ACTIVATE()
ON_WM_DESTROY()
ON_WM_PAINT()
END_MESSAGE_MAP()
