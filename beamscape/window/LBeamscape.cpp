// LBeamscape: construction, destruction and the link to the visualisation parameters.

#include "beamscape/window/LBeamscape.h"

#include "beamscape/window/BeamscapeResources.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "values/messages/LValueNotifyMsg.h"

bool LBeamscape::fogCancelled = false;

BEGIN_MESSAGE_MAP(LBeamscape, CWnd)
ON_WM_CREATE()
ON_WM_DROPFILES()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_ERASEBKGND()
ON_WM_MOVE()
ON_WM_NCHITTEST()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDBLCLK()
ON_WM_RBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_MESSAGE(LBeamscape::kMsgBuildFog, OnBuildFog)
ON_MESSAGE(LBeamscape::kMsgApplyClientSize, OnApplyClientSize)
END_MESSAGE_MAP()

LBeamscape::LBeamscape(bool dspSupport) : dspSupport(dspSupport)
{
  // The members start as declared: every flag false, no timer, no entry, both clocks reset,
  // 22 two-dimensional texture slots, the overlay switches as a first start has them, the
  // windowed rectangle at 64, 64, room for 256 playlist entries, no user backgrounds. Nothing
  // is attached yet. Last, the state in which nothing is open.
  register_beamscape_resources();
  sceneParameters = &pars;
  CloseAll(false);
}

LBeamscape::~LBeamscape()
{
  parameterWindow.Clear();
  CloseAll(false);
  soundDecoder.Close();
  if (m_hWnd)
    DestroyWindow();
}

void LBeamscape::RegisterWithParameters()
{
  if (registered)
    return;
  register_beamscape_parameters(nullptr);
  parameterLink.Attach(static_cast<LMsgReceiverMS*>(this), beamscape_value_path(XAString<char>()).CStr(), nullptr);
  registered = true;
  pars.ReadFromHandlers();
  InitProjectionTables();
}

bool LBeamscape::Receive(LMsg& message) { return LValueNotifyMsgDecoder::Receive(message); }

void LBeamscape::OnValueChanged(LValueNotifyMsg& notice)
{
  (void)notice;
  LBeamscapePars live;
  live.ReadFromHandlers();
  LBeamscapePars edited;
  edited.ReadDefaultsFromHandlers();
  // The generic renderer cannot smooth polygons: switching it on takes polygon smoothing off in
  // the same transaction. The change sent here comes back through this slot, where the test no
  // longer holds.
  if (!live.o_force_generic_opengl && edited.o_force_generic_opengl && edited.o_polygon_smooth) {
    edited.o_polygon_smooth = false;
    edited.SendToHandlers(kBeamscapeMaskAll);
  }
}
