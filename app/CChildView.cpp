#include "app/CChildView.h"

#include "app/COBPreviewApp.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/CWinApp.h"

namespace {

constexpr char kSettingsPath[] = "Nzq Creator";
constexpr char kTitle[] = "Nzq Creator";

// The one-time parameter set-up of the process.
bool g_parametersSetUp = false;

// What a user can do about a visualisation window that cannot be made (a missing display is
// found before, by the application object).
constexpr char kWhyNoVisualisation[] = "check that the display has a working OpenGL driver";

} // namespace

BEGIN_MESSAGE_MAP(CChildView, CWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CChildView::~CChildView() { beamscape.Clear(); }

BOOL CChildView::PreCreateWindow(CREATESTRUCT& cs)
{
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  cs.style &= ~LONG(WS_BORDER);
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW),
    reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1)), nullptr);
  return cs.lpszClass ? TRUE : FALSE;
}

BOOL CChildView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context)
{
  if (!CWnd::Create(className, windowName, style, rect, parent, id, context))
    return FALSE;

  if (!g_parametersSetUp) {
    g_parametersSetUp = true;
    set_beamscape_settings_path(kSettingsPath);
    register_beamscape_parameters(nullptr); // below the node "Beamscape" by their paths
  }

  if (LBeamscapeDsp* window = beamscape.New()) {
    window->SetTitle(kTitle);
    if (!window->CreateAsChild(this, nullptr)) {
      const char* failure = window->GetCreateFailure();
      COBPreviewApp::ReportStartFailure(failure ? failure : "the visualisation window could not be created", kWhyNoVisualisation);
      beamscape.Clear();
    }
  } else {
    COBPreviewApp::ReportStartFailure("the visualisation window could not be created", "out of memory");
  }

  // Without the visualisation there is nothing to show: the program closes.
  if (beamscape.IsNull()) {
    if (CWnd* main = AfxGetMainWnd())
      main->PostMessage(WM_CLOSE);
  }
  return TRUE;
}

bool CChildView::VisualisationIsChild() const
{
  return beamscape && beamscape->m_hWnd && (beamscape->GetStyle() & WS_CHILD);
}

void CChildView::OnSize(UINT type, int cx, int cy)
{
  CWnd::OnSize(type, cx, cy);
  if (VisualisationIsChild()) {
    beamscape->MoveWindow(0, 0, cx, cy, TRUE);
  }
}

void CChildView::OnDestroy()
{
  // The last reference: the visualisation closes its files, stops its sound and clients, and
  // destroys its window.
  beamscape.Clear();
  CWnd::OnDestroy();
}
