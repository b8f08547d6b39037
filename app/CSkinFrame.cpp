#include "app/CSkinFrame.h"

#include "app/AppResourceIds.h"
#include "platform/ui/CWinApp.h"

namespace {

constexpr char kInitialTitle[] = "Beamscape";

} // namespace

BEGIN_MESSAGE_MAP(CSkinFrame, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinFrame::~CSkinFrame()
{
  if (m_hWnd)
    DestroyWindow();
}

BOOL CSkinFrame::PreCreateWindow(CREATESTRUCT& cs)
{
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_OWNDC, LoadCursorA(nullptr, IDC_ARROW), nullptr, nullptr);
  return cs.lpszClass ? TRUE : FALSE;
}

bool CSkinFrame::CreateFrame(CWnd* parent, const RECT* rect)
{
  RECT r = kDefaultRect;
  bool maximised = false;
  bool compact = true;
  if (rect)
    r = *rect;
  else
    LoadPlacement(r, maximised, compact);
  if (!CreateEx(0, nullptr, kInitialTitle, kStyle, r, parent, 0))
    return false;
  ShowWindow(SW_SHOW);
  if (maximised)
    ShowWindow(SW_SHOWMAXIMIZED);
  return true;
}

bool CSkinFrame::LoadPlacement(RECT& rect, bool& maximised, bool& compact)
{
  // Will read "Maximized", the four edges and "SkinMin" of "Nzq Creator\Window".
  (void)rect;
  (void)maximised;
  (void)compact;
  return false;
}

bool CSkinFrame::SavePlacementIfDirty()
{
  // Will write the placement to "Nzq Creator\Window" when it changed since it was last written.
  return false;
}

int CSkinFrame::OnCreate(LPCREATESTRUCT cs)
{
  if (CWnd::OnCreate(cs) == -1)
    return -1;
  // The view's creation makes the visualisation window (or, when it cannot, closes the program).
  if (!view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT {}, this, AFX_IDW_PANE_FIRST))
    return -1;
  // Attaching makes the visualisation send every notice: the title arrives at once.
  if (LBeamscapeDsp* visualisation = view.Beamscape())
    visualisation->SetStatusCallback(this);
  return 0;
}

void CSkinFrame::OnSize(UINT type, int cx, int cy)
{
  CWnd::OnSize(type, cx, cy);
  if (view.m_hWnd)
    view.MoveWindow(0, 0, cx, cy, TRUE);
}

void CSkinFrame::OnStatusTitle(const XAString<char>& title)
{
  if (m_hWnd)
    SetWindowText(title.CStr());
}

void CSkinFrame::OnClose()
{
  // A modal flow, dialog or file dialog of the visualisation is running: the user closes later.
  if (LBeamscapeDsp* visualisation = view.Beamscape(); visualisation && visualisation->busy)
    return;
  if (AfxGetMainWnd() != this) {
    CWnd::OnClose();
    return;
  }
  autoDelete = true;
  DestroyWindow();
  PostQuitMessage(0);
}

void CSkinFrame::OnDestroy()
{
  SavePlacementIfDirty();
  if (LBeamscapeDsp* visualisation = view.Beamscape())
    visualisation->SetStatusCallback(nullptr);
  CWnd::OnDestroy();
}

void CSkinFrame::PostNcDestroy()
{
  if (autoDelete)
    delete this;
}
