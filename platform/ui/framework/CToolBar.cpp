/*
 * Fills a tool bar with buttons, measures it and places it inside its parent. LoadToolBar sets the
 * sizes before the bitmap, because SetBitmap cuts the strip by the image width that SetSizes
 * stored, and adds the buttons last. For layout, RepositionBars sends WM_SIZEPARENT to the bars in
 * turn with one shared rectangle; a visible bar cuts its strip off that rectangle, and the
 * left-over window gets what remains.
 */
#include "platform/ui/framework/CToolBar.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kEmptyBarHeight = 26; // a bar without buttons: the default button height and borders

// The state of one tool-bar button, applied to the button at once.
class CToolCmdUI : public CCmdUI {
public:
  // Must be set before DoUpdate: Enable and SetCheck use it without a test.
  CToolBar* m_bar { nullptr };
  void Enable(BOOL on = TRUE) override
  {
    CCmdUI::Enable(on);
    m_bar->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELPARAM(WORD(on ? 1 : 0), 0));
  }
  void SetCheck(int check = 1) override
  {
    CCmdUI::SetCheck(check);
    m_bar->SendMessage(TB_CHECKBUTTON, m_nID, MAKELPARAM(WORD(check ? 1 : 0), 0));
  }
};

} // namespace

CToolBar::~CToolBar() = default;

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect borders, UINT id)
{
  if (!parent)
    return FALSE;
  m_dwStyle = style & CBRS_ALL;
  m_borders = borders;
  // The low word of style holds bar styles, not the control's: the control places nothing itself.
  DWORD windowStyle = (style & ~CBRS_ALL) | ctrlStyle | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  if (style & CBRS_TOOLTIPS)
    windowStyle |= TBSTYLE_TOOLTIPS;
  return CWnd::CreateEx(0, TOOLBARCLASSNAMEA, nullptr, windowStyle, CRect(0, 0, 0, 0), parent, id);
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
  if (!m_hWnd || count < 0)
    return FALSE;
  // Deleting index 0 moves the later buttons down by one, so the loop ends when the bar is empty.
  while (GetCount() > 0)
    SendMessage(TB_DELETEBUTTON, 0);
  std::vector<TBBUTTON> buttons(static_cast<std::size_t>(count));
  int image = 0;
  for (int i = 0; i < count; ++i) {
    TBBUTTON& b = buttons[std::size_t(i)];
    const UINT command = ids ? ids[i] : 0;
    // A separator uses up no image: ids 100, 0, 200 give image 0, a separator, image 1. With null
    // ids a command of 0 still makes a button.
    if (ids && command == 0) {
      b.fsStyle = BYTE(TBSTYLE_SEP);
      continue;
    }
    b.idCommand = int(command);
    b.iBitmap = image++;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BYTE(TBSTYLE_BUTTON);
  }
  // A count of 0 sends nothing and succeeds, leaving the bar empty.
  return count == 0 || SendMessage(TB_ADDBUTTONSA, WPARAM(count), reinterpret_cast<LPARAM>(buttons.data())) ? TRUE : FALSE;
}

void CToolBar::SetSizes(SIZE button, SIZE image)
{
  m_image = image;
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(WORD(image.cx), WORD(image.cy)));
  SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(WORD(button.cx), WORD(button.cy)));
}

BOOL CToolBar::SetBitmap(HBITMAP bitmap)
{
  return m_hWnd && SendMessage(TB_SETIMAGESTRIP, WPARAM(m_image.cx), reinterpret_cast<LPARAM>(bitmap)) ? TRUE : FALSE;
}

BOOL CToolBar::LoadToolBar(UINT id)
{
  const UiToolbarTemplate* tmpl = ui_find_toolbar(id);
  if (!m_hWnd || !tmpl || tmpl->count < 0 || (tmpl->count > 0 && !tmpl->ids) || tmpl->buttonWidth <= 0 || tmpl->buttonHeight <= 0)
    return FALSE;
  HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(tmpl->bitmapId));
  if (!bitmap)
    return FALSE;
  // A button is 7 pixels larger than its image each way: a 16 x 15 image gives a 23 x 22 button.
  SetSizes(SIZE { tmpl->buttonWidth + 7, tmpl->buttonHeight + 7 }, SIZE { tmpl->buttonWidth, tmpl->buttonHeight });
  // When the bitmap is refused, SetButtons does not run and the old buttons stay.
  const BOOL ok = SetBitmap(bitmap) && SetButtons(tmpl->ids, tmpl->count);
  DeleteObject(bitmap);
  return ok;
}

UINT CToolBar::GetItemID(int index) const
{
  TBBUTTON b;
  if (!SendMessage(TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&b)))
    return 0;
  // 0 stands for a separator as well as for a bad index; OnUpdateCmdUI skips both.
  return (b.fsStyle & TBSTYLE_SEP) ? 0 : UINT(b.idCommand);
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL) const
{
  const int count = GetCount();
  if (count <= 0)
    return CSize(0, kEmptyBarHeight + m_borders.top + m_borders.bottom);
  RECT first {}, last {};
  GetItemRect(0, &first);
  // The last button's right edge gives the width and the first button the height: a first button
  // from 2 to 24 makes the bar 24 + 2 = 26 high, before m_borders.
  GetItemRect(count - 1, &last);
  // The buttons sit between equal borders above and below.
  return CSize(last.right + first.left + m_borders.left + m_borders.right, first.bottom + first.top + m_borders.top + m_borders.bottom);
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
  if (!target || !m_hWnd)
    return;
  CToolCmdUI state;
  state.m_bar = this;
  for (int i = 0; i < GetCount(); ++i) {
    const UINT id = GetItemID(i);
    if (id == 0)
      continue;
    state.m_nIndex = UINT(i);
    state.m_nID = id;
    state.DoUpdate(target, disableIfNoHandler);
  }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_SIZEPARENT)
    return CWnd::WindowProc(message, wParam, lParam);
  AFX_SIZEPARENTPARAMS* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
  // The bar's own visibility: a parent that is still hidden (a window laid out before it is
  // first shown) places its bars all the same.
  if (!layout || !(GetStyle() & WS_VISIBLE))
    return 0;
  RECT& r = layout->rect;
  const CSize size = CalcFixedLayout(FALSE, TRUE);
  const int width = std::max(0, int(r.right - r.left));
  if (m_dwStyle & CBRS_ALIGN_BOTTOM) {
    // The height is cut to the space left, never below 0. With r from 0 to 400 and a 26 high bar,
    // the bar sits at 374 and r.bottom becomes 374.
    const int h = std::min(int(size.cy), std::max(0, int(r.bottom - r.top)));
    MoveWindow(r.left, r.bottom - h, width, h);
    r.bottom -= h;
  } else if (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_ANY)) {
    const int h = std::min(int(size.cy), std::max(0, int(r.bottom - r.top)));
    MoveWindow(r.left, r.top, width, h);
    r.top += h;
  }
  return 0;
}

void CWnd::RepositionBars(UINT first, UINT last, UINT idLeftOver)
{
  if (!m_hWnd)
    return;
  AFX_SIZEPARENTPARAMS layout;
  ::GetClientRect(m_hWnd, &layout.rect);
  HWND leftOver = nullptr;
  // Bars are asked in z-order, so an earlier child gets the outer place on a shared edge.
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    const UINT id = UINT(::GetDlgCtrlID(c));
    // Tested before the id range, so the left-over window is not treated as a bar even when its id
    // lies in first..last. An idLeftOver of 0 means there is none.
    if (idLeftOver && id == idLeftOver)
      leftOver = c;
    else if (id >= first && id <= last)
      ::SendMessageA(c, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
  }
  if (leftOver)
    ::MoveWindow(leftOver, layout.rect.left, layout.rect.top, layout.rect.right - layout.rect.left,
      layout.rect.bottom - layout.rect.top, TRUE);
}
