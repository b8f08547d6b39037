// LBeamscape: the Convert command. The convert dialog runs modally on the UI thread while the
// window is busy; its run reaches the window through LConvertPreviewWindow to close the show,
// collect the pictures and parameters a converted show carries, hold rendering while files are
// rewritten and play the result.

#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/window/LFlagGuard.h"
#include "platform/ui/framework/CWinApp.h"
#include "production/SaveNzqOptsDlg.h"

bool LBeamscape::OnConvert()
{
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  // Without a loaded show the dialog asks for one first.
  SaveNzqOptsDlg dialog(AfxGetMainWnd(), this, currentPath.CStr());
  dialog.DoModal();
  return true;
}

bool LBeamscape::HoldRendering()
{
  const bool wasHeld = renderHeld;
  renderHeld = true;
  return wasHeld;
}

void LBeamscape::ReleaseRendering(bool wasHeld)
{
  if (renderHeld && !wasHeld) {
    renderHeld = false;
    // The frames not drawn meanwhile: no erase, the next frame covers everything.
    if (m_hWnd && ::IsWindow(m_hWnd))
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
  } else {
    renderHeld = wasHeld;
  }
}
