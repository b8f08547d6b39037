/*
 * Creates a top-level frame and ties it to its active view. Creation runs from LoadFrame through
 * Create to CreateEx, with PreCreateWindow supplying a window class when none was named.
 * Afterwards the message handlers pass size and focus on to the view, while OnCmdMsg routes
 * commands and menu state queries. The view pointer may be null or its window not yet made, so
 * layout and focus check both.
 */
#include "platform/ui/framework/CFrameWnd.h"

#include "platform/ui/framework/CMenu.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/UiResources.h"

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, LPCSTR, DWORD exStyle,
  void*)
{
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  // Only left is tested for the default marker; when it is set, the whole rectangle is ignored.
  // Otherwise the edges become a size: left 10 and right 310 give a width of 300.
  if (rect.left != CW_USEDEFAULT) {
    x = rect.left;
    y = rect.top;
    w = rect.right - rect.left;
    h = rect.bottom - rect.top;
  }
  return CreateEx(exStyle, className, windowName, style, x, y, w, h, parent ? parent->m_hWnd : nullptr, nullptr);
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, void* context)
{
  char title[256] = {};
  LoadStringA(nullptr, id, title, int(sizeof(title)));
  // A title resource may carry more fields after a line break; the first is the title.
  for (char* p = title; *p; ++p)
    if (*p == '\n') {
      *p = 0;
      break;
    }
  if (!Create(nullptr, title, style, rectDefault, parent, nullptr, 0, context))
    return FALSE;
  // A missing icon is not an error: the frame already exists and keeps its class icon.
  if (HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(id)))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
  // The system colour is passed as its index plus one, the Win32 convention that keeps index 0
  // distinct from a null brush.
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW),
      reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1)));
  return TRUE;
}

void CFrameWnd::ActivateFrame(int showCommand)
{
  ShowWindow(showCommand == -1 ? SW_SHOW : showCommand);
  BringWindowToTop();
}

void CFrameWnd::RecalcLayout(BOOL)
{
  if (!m_pViewActive || !m_pViewActive->m_hWnd || !m_hWnd)
    return;
  CRect client;
  GetClientRect(&client);
  m_pViewActive->MoveWindow(&client);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
  // The first target that handles the command ends the routing, so a view can override the frame
  // and the application.
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
  CWnd::OnSize(type, cx, cy);
  // A minimized frame has no useful client area; laying out then would shrink the view to nothing.
  if (type != SIZE_MINIMIZED)
    RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* old)
{
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(old);
}

// Destroying the window leads to PostNcDestroy, which deletes this object, so nothing may touch
// members after the call.
void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu)
{
  CWnd::OnInitMenuPopup(popup, index, systemMenu);
  // System menu items are not application commands; asking the routing about them could grey them
  // for want of a handler.
  if (systemMenu || !popup || popup->m_hMenu == ::GetSystemMenu(m_hWnd, FALSE))
    return;
  // The frame is the target, so each item's query takes the same route as its command, through
  // OnCmdMsg.
  AfxUpdateMenuPopup(this, popup, m_bAutoMenuEnable);
}

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_CLOSE()
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()
