// LBeamscape: the popup menu with its checks and greyed items, and the commands that change the
// window itself (caption and frame, always on top). UI thread only.

#include <initializer_list>

#include "beamscape/window/BeamscapePopupMenu.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "net/LNetTimecode.h"
#include "net/LVisualizationOutput.h"
#include "platform/ui/framework/CMenu.h"
#include "values/controls/MenuSeparators.h"

namespace {

// The window itself when it is top-level, else the first ancestor without the child style.
HWND TopLevelWindow(HWND hwnd)
{
  while (hwnd && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(hwnd);
    if (!parent)
      break;
    hwnd = parent;
  }
  return hwnd;
}

void Check(CMenu* menu, UINT id, bool on) { menu->CheckMenuItem(id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
void Grey(CMenu* menu, UINT id, bool grey) { menu->EnableMenuItem(id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED)); }

} // namespace

bool LBeamscape::ShowPopupMenu()
{
  if (!m_hWnd)
    return false;
  POINT cursor {};
  ::GetCursorPos(&cursor);
  RegisterBeamscapePopupMenu();
  CMenu menu;
  if (menu.LoadMenu(IDR_BEAMSCAPE_POPUP)) {
    CMenu* popup = menu.GetSubMenu(0);
    if (popup && UpdateMenu(popup)) {
      LBeamscapeCursorGuard cursorGuard(this);
      // In full screen the window keeps the focus; without this the menu would not get the keys.
      if (fullScreen)
        ::SetFocus(nullptr);
      popup->TrackPopupMenu(TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
      if (!::GetFocus() && m_hWnd)
        SetFocus();
    }
  }
  menu.DestroyMenu();
  return true;
}

bool LBeamscape::UpdateMenu(CMenu* menu)
{
  if (!menu)
    return false;
  const bool showOpen = IsShowOpen();
  Check(menu, IDM_POPUP_VISUALIZATION, IsVisualizationEnabled());
  Check(menu, IDM_POPUP_SEND_NET_TIMECODE, IsSendNetTimecode());
  Check(menu, IDM_POPUP_SYNC_NET_TIMECODE, IsSyncToNetTimecode());
  Check(menu, IDM_POPUP_FULL_SCREEN, fullScreen);
  Check(menu, IDM_POPUP_ALWAYS_ON_TOP, IsTopmost());
  Check(menu, IDM_POPUP_INFOS, displayInfos);
  Check(menu, IDM_POPUP_DISPLAY_PC_FPS, displayPcFps);
  Check(menu, IDM_POPUP_DISPLAY_LASER_FPS, displayLaserFps);
  Check(menu, IDM_POPUP_DISPLAY_TIMECODE, displayTimecode);
  Check(menu, IDM_POPUP_DISPLAY_DSP_TIMECODE, displayDspTimecode);
  Check(menu, IDM_POPUP_PLAY_PAUSE, showOpen && !paused);
  Check(menu, IDM_POPUP_MUTE, muted);

  for (UINT id : { IDM_POPUP_CLOSE, IDM_POPUP_CLOSE_ALL, IDM_POPUP_PLAY_PAUSE, IDM_POPUP_STOP, IDM_POPUP_MUTE, IDM_POPUP_BEGINNING,
         IDM_POPUP_END, IDM_POPUP_FORWARD, IDM_POPUP_BACKWARD })
    Grey(menu, id, !showOpen);
  Grey(menu, IDM_POPUP_NEXT_FILE, playlist.GetSize() < 2);
  Grey(menu, IDM_POPUP_PREVIOUS_FILE, playlist.GetSize() < 2);
  Grey(menu, IDM_POPUP_CUT, pars.o_bg0_filename.IsEmpty());

  // The playback window has its own key (E) and the frame's menu; "Clear" is not offered here.
  menu->DeleteMenu(IDM_POPUP_PLAYBACK_CONTROL, MF_BYCOMMAND);
  if (!dspSupport)
    menu->DeleteMenu(IDM_POPUP_SELECT_DSPS, MF_BYCOMMAND);
  menu->DeleteMenu(IDM_POPUP_CLEAR, MF_BYCOMMAND);
  RemoveRedundantMenuSeparators(menu);
  return true;
}

bool LBeamscape::ToggleCaptionFrame()
{
  if (!m_hWnd || (GetStyle() & WS_CHILD))
    return false;
  Invalidate(FALSE);
  const DWORD style = GetStyle();
  if ((style & WS_CAPTION) == WS_CAPTION)
    ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
  else if (style & WS_THICKFRAME)
    ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
  else
    ModifyStyle(0, WS_CAPTION | WS_THICKFRAME, SWP_FRAMECHANGED);
  Redraw();
  return true;
}

bool LBeamscape::IsTopmost()
{
  const HWND top = TopLevelWindow(m_hWnd);
  return top && (GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool LBeamscape::ToggleTopmost()
{
  const HWND top = TopLevelWindow(m_hWnd);
  if (!top)
    return false;
  const bool topmost = (GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  ::SetWindowPos(top, topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}
