/*
 * Runs the program's top-level window: it creates it at a given or stored placement, switches its
 * frame styles, routes keys and commands, and ends the program on close. The window mode has no
 * field of its own; SetWindowMode writes it into the window's styles and GetWindowMode reads it
 * back. Changes of size, mode or bar meet in Layout, which sizes the view and, through
 * NotePlacement, marks the placement for a later SavePlacementIfDirty. Closing the main window
 * passes through OnClose, OnDestroy and PostNcDestroy, where the object deletes itself.
 */
#include "app/CSkinFrame.h"

#include <algorithm>
#include <cmath>

#include "app/AppResourceIds.h"
#include "app/COBPreviewApp.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/UiScale.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/SysUtilities.h"
#include "values/controls/DesktopPlacement.h"
#include "values/controls/MenuSeparators.h"

namespace {

// GetKeyState sets the top bit of its SHORT for a key that is down, which makes the value
// negative. It tells the state as of the message being handled, not of this instant.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

// The sub-menus of menu 128 whose separators are cleaned: File and Help.
constexpr int kFileMenu = 0;
constexpr int kHelpMenu = 5;

} // namespace

BEGIN_MESSAGE_MAP(CSkinFrame, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_WINDOWPOSCHANGED()
ON_WM_GETMINMAXINFO()
ON_WM_SETFOCUS()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_WM_NCHITTEST()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONDBLCLK()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_MESSAGE(WM_NCRBUTTONDOWN, OnNcRButtonDown)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_CAPTURECHANGED()
ON_WM_ENABLE()
ON_MESSAGE(WM_SKINFRAME_FULLSCREEN, OnSkinFrameFullScreen)
ON_MESSAGE(WM_SKINFRAME_TOPMOST, OnSkinFrameTopmost)
ON_MESSAGE(WM_SKINFRAME_WINDOWMODE, OnSkinFrameWindowMode)
ON_MESSAGE(WM_SKINFRAME_ENABLE, OnSkinFrameEnable)
ON_COMMAND(IDM_VIEW_ALWAYS_ON_TOP, OnAlwaysOnTop)
ON_UPDATE_COMMAND_UI(IDM_VIEW_ALWAYS_ON_TOP, OnUpdateAlwaysOnTop)
ON_COMMAND(IDM_VIEW_FULL_SCREEN, OnFullScreen)
ON_COMMAND(IDM_VIEW_CAPTION_FRAME, OnCaptionFrame)
ON_COMMAND(IDM_VIEW_PLAYBACK_CONTROL, OnPlaybackControl)
ON_UPDATE_COMMAND_UI(IDM_VIEW_PLAYBACK_CONTROL, OnUpdatePlaybackControl)
END_MESSAGE_MAP()

CSkinFrame::~CSkinFrame()
{
  // autoDelete is still false for a frame that was not closed through OnClose, so destroying its
  // window here does not make PostNcDestroy delete the object a second time.
  if (m_hWnd)
    DestroyWindow();
  ReleaseSkin();
}

BOOL CSkinFrame::PreCreateWindow(CREATESTRUCT& cs)
{
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  // CS_DBLCLKS is what makes Windows send the double-click messages in the map above. Without a
  // background brush nothing is erased before painting.
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_OWNDC, LoadCursorA(nullptr, IDC_ARROW), nullptr, nullptr);
  return cs.lpszClass ? TRUE : FALSE;
}

BOOL CSkinFrame::DestroyWindow() { return CWnd::DestroyWindow(); }

bool CSkinFrame::CreateFrame(CWnd* parent, const RECT* rect)
{
  RECT r = kDefaultRect;
  bool maximised = false;
  bool compact = compactBar;
  if (rect) {
    r = *rect;
  } else {
    // The result is not needed: without a usable stored rectangle r keeps kDefaultRect, though
    // maximised may still have been read.
    LoadPlacement(r, maximised, compact);
    KeepRectOnDesktop(r, 0);
  }
  if (!CreateEx(0, nullptr, kInitialTitle, kStyle, r, parent, 0))
    return false;
  ShowWindow(SW_SHOW);
  SetWindowMode(0);
  SetCompactBar(compact);
  // Maximising comes last: by now Layout has noted the normal rectangle, which NotePlacement would
  // skip in a maximised window. A later save can then store both the flag and the size to restore
  // to.
  if (maximised)
    ShowWindow(SW_SHOWMAXIMIZED);
  return true;
}

// ---- placement

bool CSkinFrame::LoadPlacement(RECT& rect, bool& maximised, bool& compact)
{
  LRegistryKey key(kPlacementKey, false);
  key.ReadBool("Maximized", maximised);
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  // SkinMin is read after this test, so when an edge is missing the caller's bar setting stays,
  // while Maximized has already been read.
  if (!key.ReadInt("Left", left) || !key.ReadInt("Top", top) || !key.ReadInt("Right", right) || !key.ReadInt("Bottom", bottom))
    return false;
  key.ReadBool("SkinMin", compact);
  // The limit itself is refused: edges 100 and 116 are 16 apart and fail, 100 and 117 pass. An
  // inverted rectangle gives a negative size and fails too.
  if (right - left <= kMinStoredSize || bottom - top <= kMinStoredSize)
    return false;
  rect = RECT { left, top, right, bottom };
  return true;
}

void CSkinFrame::SavePlacement()
{
  placementDirty = false;
  if (!m_hWnd)
    return;
  LRegistryKey key(kPlacementKey, true);
  key.WriteBool("Maximized", IsZoomed() != FALSE);
  // Without a noted rectangle normalRect is not current; skipping the edges leaves the ones
  // already stored untouched.
  if (hasNormalRect) {
    key.WriteInt("Left", normalRect.left);
    key.WriteInt("Top", normalRect.top);
    key.WriteInt("Right", normalRect.right);
    key.WriteInt("Bottom", normalRect.bottom);
  }
  key.WriteBool("SkinMin", compactBar);
}

bool CSkinFrame::SavePlacementIfDirty()
{
  // Moving and sizing only set the flag. The registry is written from the application's OnIdle and
  // from OnDestroy, so a drag does not cause a write for each step.
  if (placementDirty)
    SavePlacement();
  return false;
}

void CSkinFrame::NotePlacement()
{
  // A minimised or maximised window's rectangle is not the one to restore to, so the last normal
  // one is kept.
  if (!m_hWnd || IsIconic() || IsZoomed())
    return;
  GetWindowRect(&normalRect);
  hasNormalRect = true;
  placementDirty = true;
}

// ---- creation and layout

int CSkinFrame::OnCreate(LPCREATESTRUCT cs)
{
  if (CWnd::OnCreate(cs) == -1)
    return -1;
  clientWidth = 0;
  clientHeight = 0;
  trackingMouse = false;
  hot = 0;
  heldButtons = 0;
  pressed = 0;
  dragged = false;
  resumeAfterDrag = false;

  SetIcon(LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME)), TRUE);
  // Icons are pictures of the resource table, scaled where they are drawn: the small one is the
  // same resource.
  SetIcon(LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME)), FALSE);

  if (menu.LoadMenu(IDR_MAINFRAME)) {
    SetMenu(&menu);
    RemoveRedundantMenuSeparators(menu.GetSubMenu(kFileMenu));
    RemoveRedundantMenuSeparators(menu.GetSubMenu(kHelpMenu));
  }

  // The skin is required: a failure here returns -1, which makes CreateEx and so CreateFrame fail.
  // A menu that does not load is tolerated.
  if (!skinBitmap.Attach(LoadBitmapA(nullptr, MAKEINTRESOURCEA(IDB_SKIN))) || !skinDc.CreateCompatibleDC(nullptr)) {
    ReleaseSkin();
    return -1;
  }
  // The bitmap that was selected before is kept, because ReleaseSkin has to put it back before the
  // skin can be deleted.
  skinOldBitmap = ::SelectObject(skinDc.m_hDC, skinBitmap.m_hObject);
  if (!skinOldBitmap) {
    ReleaseSkin();
    return -1;
  }

  // The view's creation makes the visualisation window and reads the command line.
  if (!view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT {}, this, AFX_IDW_PANE_FIRST))
    return -1;

  if (!tooltip.Create(this, 0))
    return -1;
  // An empty rectangle contains no point, so the tool does not show its initial text.
  const RECT none {};
  tooltip.AddTool(this, kInitialToolText, &none, kToolId);

  // Attaching makes the visualisation send every notice: title, mute, state, position, playlist.
  if (LBeamscapeDsp* visualisation = view.Beamscape())
    visualisation->SetStatusCallback(this);

  // Applying the mode just read looks idle but is needed: it gives the view its edge and ends in
  // Layout, which gives the view, created with an empty rectangle, its first size.
  SetWindowMode(GetWindowMode());
  return 0;
}

void CSkinFrame::Layout()
{
  if (!m_hWnd)
    return;
  RECT client {};
  GetClientRect(&client);
  windowWidth = client.right;
  windowHeight = client.bottom;
  barScale = ui_text_scale();
  if (barScale == 1.0) {
    clientWidth = client.right;
    clientHeight = client.bottom;
  } else {
    // The width is converted to 96-dpi pixels: 1000 window pixels at scale 1.5 give 667. At least
    // 1 is kept so that the bar image never gets a zero width.
    clientWidth = std::max(1, int(std::lround(client.right / barScale)));
    clientHeight = BarRows() + std::max(0, windowHeight - WindowBarRows());
    BITMAP bm {};
    if (!barImage.m_hObject || !barImage.GetBitmap(&bm) || bm.bmWidth != clientWidth || bm.bmHeight != BarRows()) {
      // The image is rebuilt when its width or row count no longer fits; a change of the window's
      // height alone keeps it.
      ReleaseBarImage();
      if (barDc.CreateCompatibleDC(nullptr) && barImage.CreateCompatibleBitmap(&barDc, clientWidth, BarRows()))
        barOldBitmap = ::SelectObject(barDc.m_hDC, barImage.m_hObject);
    }
  }
  if (view.m_hWnd) {
    // The bar lies below the view; a view with a client edge leaves two more rows, which the bar
    // draws as its border.
    const int height = windowHeight - (compactBar ? WindowBarRows() : 0);
    // A window lower than the bar would give a negative height, hence the floor of 0.
    view.MoveWindow(0, 0, windowWidth, std::max(height, 0), TRUE);
  }
  NotePlacement();
}

void CSkinFrame::OnSize(UINT type, int cx, int cy)
{
  Layout();
  Invalidate(FALSE);
  CWnd::OnSize(type, cx, cy);
}

void CSkinFrame::OnMove(int x, int y)
{
  NotePlacement();
  CWnd::OnMove(x, y);
}

void CSkinFrame::OnWindowPosChanged(WINDOWPOS* pos)
{
  NotePlacement();
  // NotePlacement skips a maximised window, but the Maximized flag must be saved as well, so the
  // placement is marked here whenever the window is not minimised.
  if (m_hWnd && !IsIconic())
    placementDirty = true;
  CWnd::OnWindowPosChanged(pos);
}

void CSkinFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
  info->ptMinTrackSize = POINT { kMinTrackSize, kMinTrackSize };
  CWnd::OnGetMinMaxInfo(info);
}

void CSkinFrame::OnSetFocus(CWnd* old)
{
  (void)old;
  if (view.m_hWnd)
    view.SetFocus();
}

// ---- window modes

int CSkinFrame::GetWindowMode() const
{
  if (!m_hWnd)
    return 0;
  const DWORD style = GetStyle();
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared. This
  // test precedes the next because mode 0 has WS_THICKFRAME too.
  if ((style & WS_CAPTION) == WS_CAPTION)
    return 0;
  if (style & WS_THICKFRAME)
    return 1;
  // Modes 2 and 3 have the same styles and differ by the maximised state alone: a frameless window
  // that is maximised by other means also reads as 3.
  return IsZoomed() ? 3 : 2;
}

void CSkinFrame::SetWindowMode(int mode)
{
  if (!m_hWnd)
    return;
  Invalidate();
  // Values outside 1 to 3, such as -1 or 4, mean the captioned window.
  if (mode < 1 || mode > 3)
    mode = 0;
  // The view's edge first; then, for mode 0, the menu before the caption, so that the window
  // never shows a menu without a caption; for the others the frame before the menu goes.
  if (view.m_hWnd) {
    if (mode <= 1)
      view.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    else
      view.ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
  }
  if (mode == 0) {
    if (::GetMenu(m_hWnd) != menu.m_hMenu)
      SetMenu(&menu);
    ModifyStyle(0, WS_CAPTION | WS_THICKFRAME, SWP_FRAMECHANGED);
  } else {
    if (mode == 1)
      ModifyStyle(WS_CAPTION, WS_THICKFRAME, SWP_FRAMECHANGED);
    else
      ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    if (::GetMenu(m_hWnd))
      SetMenu(nullptr);
    // Other modes do not restore a maximised window. A caller that wants the normal size calls
    // ShowWindow(SW_SHOWNORMAL) first, as SetFullScreen and the Escape key do.
    if (mode == 3)
      ShowWindow(SW_SHOWMAXIMIZED);
  }
  // New styles and a changed menu alter the client area, so the view and bar are fitted again.
  Layout();
}

void CSkinFrame::CycleWindowMode()
{
  const int mode = GetWindowMode();
  SetWindowMode(mode == 0 ? 1 : mode == 1 ? 2 : 0);
}

// ---- full screen, topmost, enabled, bar, close at end

bool CSkinFrame::IsFullScreen() const
{
  if (GetWindowMode() == 3)
    return true;
  const LBeamscapeDsp* visualisation = view.Beamscape();
  return visualisation && visualisation->fullScreen;
}

void CSkinFrame::SetFullScreen(bool on, bool maximiseFrame)
{
  const bool full = IsFullScreen();
  const int mode = GetWindowMode();
  // Also taken when the other kind is on. With the visualisation in full screen and maximiseFrame
  // true, full is true and mode is not 3: the visualisation leaves, then the frame goes to mode 3.
  if (!on || (full && maximiseFrame != (mode == 3))) {
    // Leave every kind that is on: the maximised frame of mode 3 is shown normally in mode 0, and
    // the visualisation leaves its own full screen. (A frame the user maximised in another mode
    // stays maximised.)
    if (mode == 3) {
      ShowWindow(SW_SHOWNORMAL);
      SetWindowMode(0);
    }
    if (LBeamscapeDsp* visualisation = view.Beamscape(); visualisation && visualisation->fullScreen)
      visualisation->SetFullScreen(false);
    if (!on)
      return;
  }
  if (maximiseFrame)
    SetWindowMode(3);
  else if (LBeamscapeDsp* visualisation = view.Beamscape())
    visualisation->SetFullScreen(true);
}

// While either kind is on, this leaves full screen whatever maximiseFrame says; the argument
// counts when switching on.
void CSkinFrame::ToggleFullScreen(bool maximiseFrame) { SetFullScreen(!IsFullScreen(), maximiseFrame); }

bool CSkinFrame::IsTopmost() const { return m_hWnd && (GetExStyle() & WS_EX_TOPMOST) != 0; }

bool CSkinFrame::SetTopmost(bool on)
{
  if (m_hWnd)
    SetWindowPos(on ? &wndTopMost : &wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

void CSkinFrame::ToggleTopmost() { SetTopmost(!IsTopmost()); }

bool CSkinFrame::MayTakeForeground(HWND window) const
{
  if (!::IsWindowVisible(window) || !::IsWindowEnabled(window))
    return false;
  const DWORD exStyle = DWORD(::GetWindowLongPtrA(window, GWL_EXSTYLE));
  if (GetWindowsVersionClass() >= std::int32_t(WindowsVersionClass::NtModern) && (exStyle & WS_EX_NOACTIVATE))
    return false;
  // A tool window is passed over unless it is also marked as an application window.
  if ((exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW))
    return false;
  // Its top owner: owner after owner (else parent after parent) up to an application window or
  // the end of the chain.
  HWND top = window;
  while (!(::GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_APPWINDOW)) {
    HWND next = ::GetWindow(top, GW_OWNER);
    if (!next)
      next = ::GetParent(top);
    if (!next)
      break;
    top = next;
  }
  // A dialog owned by the frame climbs to the frame itself and is refused. One with
  // WS_EX_APPWINDOW ends the climb at itself and is accepted.
  return top != m_hWnd;
}

void CSkinFrame::SetEnabled(bool enable)
{
  if (!m_hWnd)
    return;
  // The foreground is handed on before the window is disabled, as a disabled window takes no
  // keyboard or mouse input. If the frame has neither foreground nor focus, other windows are left
  // alone.
  if (!enable) {
    HWND focus = ::GetFocus();
    if (::GetForegroundWindow() == m_hWnd || (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus)))) {
      ::SetFocus(nullptr);
      // GW_HWNDNEXT walks down the Z order, so the nearest suitable window behind the frame is
      // chosen. If there is none, the frame is disabled all the same.
      for (HWND next = ::GetWindow(m_hWnd, GW_HWNDNEXT); next; next = ::GetWindow(next, GW_HWNDNEXT)) {
        if (MayTakeForeground(next)) {
          ::SetForegroundWindow(next);
          break;
        }
      }
    }
  }
  EnableWindow(enable ? TRUE : FALSE);
}

void CSkinFrame::SetCompactBar(bool on)
{
  if (on == compactBar)
    return;
  // Without a window just this field changes, since the calls below then do nothing; CreateFrame
  // and OnCreate use the value later.
  compactBar = on;
  SetWindowMode(GetWindowMode());
  if (m_hWnd)
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void CSkinFrame::SetCloseAtEnd()
{
  if (closeAtEnd)
    return;
  closeAtEnd = true;
  const LBeamscapeDsp* visualisation = view.Beamscape();
  // An empty playlist has no end to wait for, so the frame closes at once. The message is posted,
  // not sent, so the caller finishes before the window goes.
  if ((!visualisation || visualisation->playlist.GetSize() == 0) && m_hWnd)
    PostMessage(WM_CLOSE);
}

// ---- keys and commands

bool CSkinFrame::OnFrameKey(UINT key, UINT repeat, UINT flags)
{
  (void)repeat;
  (void)flags;
  const bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL), alt = KeyHeld(VK_MENU);
  switch (key) {
  case VK_RETURN:
    if (!alt)
      return false;
    // Ctrl chooses the kind: with it the frame is maximised in mode 3, without it the
    // visualisation uses its own full screen.
    ToggleFullScreen(ctrl);
    return true;
  case VK_ESCAPE:
    // This acts on any maximised frame, also a captioned one that the user maximised.
    if (!m_hWnd || !IsZoomed())
      return false;
    ShowWindow(SW_SHOWNORMAL);
    SetWindowMode(0);
    return true;
  case 'E':
    SetCompactBar(!compactBar);
    return true;
  case 'M':
    if (!ctrl)
      return false;
    CycleWindowMode();
    return true;
  case 'T':
    if (!ctrl)
      return false;
    ToggleTopmost();
    return true;
  case VK_F1:
    if (shift || ctrl || alt)
      return false;
    if (COBPreviewApp* app = dynamic_cast<COBPreviewApp*>(AfxGetApp()))
      app->OnHelpManual();
    return true;
  default:
    return false;
  }
}

BOOL CSkinFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
  if (view.OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  // Update queries and mere searches for a handler stop here; otherwise asking about an item would
  // carry it out.
  if (code != int(CN_COMMAND) || handlerInfo)
    return FALSE;
  // The visualisation's popup items that belong to the frame.
  switch (id) {
  case kPopupFullScreen:
    ToggleFullScreen(KeyHeld(VK_CONTROL));
    return TRUE;
  case kPopupExit:
    // Posting WM_CLOSE leads through OnClose, so a busy visualisation can still hold the exit
    // back.
    if (m_hWnd)
      PostMessage(WM_CLOSE);
    return TRUE;
  case kPopupCaptionFrame:
    // In its own full screen the visualisation toggles its own frame.
    if (const LBeamscapeDsp* visualisation = view.Beamscape(); visualisation && visualisation->fullScreen)
      return FALSE;
    CycleWindowMode();
    return TRUE;
  case kPopupPlaybackControl:
    SetCompactBar(!compactBar);
    return TRUE;
  case kPopupAlwaysOnTop:
    ToggleTopmost();
    return TRUE;
  default:
    return FALSE;
  }
}

BOOL CSkinFrame::PreTranslateMessage(MSG* msg)
{
  // The tool tip has no other view of the mouse messages meant for the frame, so they are relayed
  // before normal translation.
  if (tooltip.m_hWnd)
    tooltip.RelayEvent(msg);
  return CWnd::PreTranslateMessage(msg);
}

void CSkinFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu)
{
  CWnd::OnInitMenuPopup(popup, index, systemMenu);
  if (systemMenu || !popup || popup->m_hMenu == ::GetSystemMenu(m_hWnd, FALSE))
    return;
  // Items without an update handler stay as they are (enabled).
  AfxUpdateMenuPopup(this, popup, FALSE);
}

LRESULT CSkinFrame::OnNcHitTest(CPoint point)
{
  const LRESULT hit = CWnd::OnNcHitTest(point);
  // Mode 1 has no caption: its top border drags the window.
  const DWORD style = GetStyle();
  // Mode 0 also has WS_THICKFRAME, so the caption bits must be tested too; there the top border
  // goes on sizing the window.
  if (hit == HTTOP && (style & WS_THICKFRAME) && (style & WS_CAPTION) != WS_CAPTION)
    return HTCAPTION;
  return hit;
}

LRESULT CSkinFrame::OnSkinFrameFullScreen(WPARAM wParam, LPARAM)
{
  if (!m_hWnd)
    return 0;
  SetFullScreen(wParam != 0, KeyHeld(VK_CONTROL));
  return 1;
}

LRESULT CSkinFrame::OnSkinFrameTopmost(WPARAM wParam, LPARAM)
{
  if (!m_hWnd)
    return 0;
  SetTopmost(wParam != 0);
  return 1;
}

LRESULT CSkinFrame::OnSkinFrameWindowMode(WPARAM wParam, LPARAM)
{
  if (!m_hWnd)
    return 0;
  // Counts beyond the modes (four or more -m) give mode 0.
  SetWindowMode(wParam <= 3 ? int(wParam) : 0);
  return 1;
}

LRESULT CSkinFrame::OnSkinFrameEnable(WPARAM wParam, LPARAM)
{
  if (!m_hWnd)
    return 0;
  SetEnabled(wParam != 0);
  return 1;
}

void CSkinFrame::OnAlwaysOnTop() { ToggleTopmost(); }

void CSkinFrame::OnUpdateAlwaysOnTop(CCmdUI* item) { item->SetCheck(IsTopmost() ? 1 : 0); }

void CSkinFrame::OnFullScreen() { ToggleFullScreen(KeyHeld(VK_CONTROL)); }

void CSkinFrame::OnCaptionFrame() { CycleWindowMode(); }

void CSkinFrame::OnPlaybackControl() { SetCompactBar(!compactBar); }

void CSkinFrame::OnUpdatePlaybackControl(CCmdUI* item) { item->SetCheck(compactBar ? 1 : 0); }

// ---- status notices

bool CSkinFrame::OnStatusCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
  // The popup's two Help items have numbers of their own. Translated first, they reach the
  // application's handlers, for commands and update queries alike.
  if (id == kPopupAbout)
    id = IDM_HELP_ABOUT;
  else if (id == kPopupManual)
    id = IDM_HELP_MANUAL;
  return OnCmdMsg(id, code, extra, handlerInfo) != FALSE;
}

void CSkinFrame::OnStatusTitle(const XAString<char>& title)
{
  if (m_hWnd)
    SetWindowText(title.CStr());
}

void CSkinFrame::OnStatusPlaylistPosition(int index, int count, bool wrapped)
{
  // With 5 entries, index 0 at the start is not wrapped and closes nothing; index 0 with wrapped
  // set closes. Index -1 closes after playing has begun, but not before.
  if (!m_hWnd || !closeAtEnd)
    return;
  // Play once: the end comes when the playlist wraps to its first entry, or when after playing no
  // entry is current any more.
  if ((wrapped && index == 0) || (hasPlayed && (index < 0 || index >= count)))
    PostMessage(WM_CLOSE);
}

// ---- closing

void CSkinFrame::OnClose()
{
  // A modal flow, dialog or file dialog of the visualisation is running: the user closes later.
  if (const LBeamscapeDsp* visualisation = view.Beamscape(); visualisation && visualisation->busy)
    return;
  if (AfxGetMainWnd() != this) {
    CWnd::OnClose();
    return;
  }
  // Set before DestroyWindow, because PostNcDestroy runs inside that call and deletes the object.
  // No member may be touched afterwards; PostQuitMessage needs none.
  autoDelete = true;
  DestroyWindow();
  PostQuitMessage(0);
}

void CSkinFrame::OnDestroy()
{
  // Saving comes first, while the window still exists: SavePlacement writes nothing without one.
  SavePlacementIfDirty();
  // The visualisation is detached before the window goes, so that it sends no more notices to this
  // frame.
  if (LBeamscapeDsp* visualisation = view.Beamscape())
    visualisation->SetStatusCallback(nullptr);
  CWnd::OnDestroy();
  hasNormalRect = false;
}

void CSkinFrame::ReleaseSkin()
{
  // GDI does not delete a bitmap that is selected into a device context, so the old one goes back
  // first. Clearing skinOldBitmap lets this run again, as it does from PostNcDestroy and then the
  // destructor.
  if (skinDc.m_hDC && skinOldBitmap)
    ::SelectObject(skinDc.m_hDC, skinOldBitmap);
  skinOldBitmap = nullptr;
  skinDc.DeleteDC();
  skinBitmap.DeleteObject();
  ReleaseBarImage();
}

void CSkinFrame::PostNcDestroy()
{
  ReleaseSkin();
  // This must stay the last step. After a failed creation autoDelete is false, so the object
  // remains with its creator, and InitInstance deletes it itself.
  if (autoDelete)
    delete this;
}
