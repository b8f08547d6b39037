/*
 * Passes focus notices and scroll requests up the chain of parent pages until a page overrides
 * them or has no parent. It also runs the background drag: a press of the left or middle button
 * starts it, mouse moves turn cursor travel into ScrollBy calls, and it ends when neither button
 * is held. A right click or the loss of the mouse capture lets go of both buttons at once.
 */
#include "values/controls/LDialog.h"

#include "values/controls/ControlResources.h"

LDialog::LDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

LDialog::~LDialog()
{
  // Destroyed here, while the members that the message handlers use still exist.
  if (m_hWnd)
    DestroyWindow();
  m_parentPage = nullptr;
  m_handCursor = nullptr;
  m_previousCursor = nullptr;
}

void LDialog::OnControlFocus(bool isEdit, CWnd* control)
{
  if (m_parentPage)
    m_parentPage->OnControlFocus(isEdit, control);
}

void LDialog::OnControlKillFocus(bool isEdit)
{
  if (m_parentPage)
    m_parentPage->OnControlKillFocus(isEdit);
}

void LDialog::ScrollBy(int dy)
{
  if (m_parentPage)
    m_parentPage->ScrollBy(dy);
}

void LDialog::PrepareCreate(CWnd* parent)
{
  // All of this precedes the creation of the window, so handlers that run during creation already
  // find the parent page and the cursor.
  RegisterControlResources();
  // The cast gives null for a parent that is not an LDialog, which makes this page the end of the
  // forwarding chain.
  m_parentPage = dynamic_cast<LDialog*>(parent);
  m_handCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(WORD(IDC_CONTROLS_HAND)));
}

BOOL LDialog::Create(UINT templateId, CWnd* parent)
{
  PrepareCreate(parent);
  return CDialog::Create(templateId, parent);
}

BOOL LDialog::Create(LPCSTR caption, CWnd* parent)
{
  PrepareCreate(parent);
  if (!CDialog::Create(IDD_CONTROLS_EMPTY_PAGE, parent))
    return FALSE;
  SetWindowText(caption ? caption : "");
  return TRUE;
}

void LDialog::PreSubclassWindow()
{
  // Keyboard navigation of the host dialog enters the page's controls.
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  CDialog::PreSubclassWindow();
}

BOOL LDialog::PreTranslateMessage(MSG* msg)
{
  // Enter and Escape go to the focused control as ordinary keys: no default or cancel button.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    return CWnd::PreTranslateMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

// Empty so that an OK command does not close the page.
void LDialog::OnOK() {}

void LDialog::EnsureVisible(int left, int top, int right, int bottom)
{
  (void)left;
  (void)right;
  if (m_parentPage) {
    m_parentPage->EnsureVisible(left, top, right, bottom);
    return;
  }
  RECT client;
  GetClientRect(&client);
  ClientToScreen(&client);
  const int wideTop = top - 2, wideBottom = bottom + 2;
  if (wideTop < client.top) {
    ScrollBy(wideTop - client.top);
  } else if (wideBottom > client.bottom) {
    // With a client area from 0 to 400, a control from 390 to 420 gives d = 422 - 400 = 22. A
    // control from 50 to 600 would give 202 and push its top out of view, so d becomes 48 and the
    // top edge stops at the client top.
    int d = wideBottom - client.bottom;
    if (wideTop - d < client.top)
      d = wideTop - client.top;
    if (d > 0)
      ScrollBy(d);
  }
}

void LDialog::BeginDragScroll()
{
  POINT p;
  if (m_dragging || !::GetCursorPos(&p))
    return;
  // Screen coordinates, because the page itself moves while scrolling and client coordinates would
  // shift with it.
  m_lastCursor = p;
  m_dragging = true;
  SetCapture();
  if (m_handCursor)
    m_previousCursor = ::SetCursor(m_handCursor);
}

void LDialog::DragScroll()
{
  POINT p;
  if (!m_dragging || !::GetCursorPos(&p))
    return;
  // The content follows the cursor: moving up from y 300 to 290 gives ScrollBy(10).
  ScrollBy(m_lastCursor.y - p.y);
  m_lastCursor = p;
}

void LDialog::EndDragScroll()
{
  if (m_leftHeld || m_middleHeld || !m_dragging)
    return;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
  // its handler calls back into EndDragScroll, which then returns early.
  m_dragging = false;
  ::ReleaseCapture();
  if (m_handCursor)
    ::SetCursor(m_previousCursor);
}

void LDialog::CancelDragScroll()
{
  m_leftHeld = false;
  m_middleHeld = false;
  EndDragScroll();
}

void LDialog::LeftPress()
{
  Default();
  m_leftHeld = true;
  BeginDragScroll();
}

void LDialog::MiddlePress()
{
  Default();
  m_middleHeld = true;
  BeginDragScroll();
}

void LDialog::OnLButtonDown(UINT, CPoint) { LeftPress(); }
void LDialog::OnLButtonDblClk(UINT, CPoint) { LeftPress(); }
void LDialog::OnMButtonDown(UINT, CPoint) { MiddlePress(); }
void LDialog::OnMButtonDblClk(UINT, CPoint) { MiddlePress(); }

void LDialog::OnLButtonUp(UINT, CPoint)
{
  // The button has to be marked as released first, or EndDragScroll would take the drag as still
  // held.
  m_leftHeld = false;
  EndDragScroll();
  Default();
}

void LDialog::OnMButtonUp(UINT, CPoint)
{
  m_middleHeld = false;
  EndDragScroll();
  Default();
}

void LDialog::OnRButtonDown(UINT, CPoint)
{
  Default();
  CancelDragScroll();
}

void LDialog::OnMouseMove(UINT, CPoint)
{
  DragScroll();
  Default();
}

void LDialog::OnCaptureChanged(CWnd* wnd)
{
  if (!wnd || wnd->m_hWnd != m_hWnd)
    CancelDragScroll();
  Default();
}

BEGIN_MESSAGE_MAP(LDialog, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()
