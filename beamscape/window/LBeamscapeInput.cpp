// LBeamscape: the mouse, the wheel, the hiding of the cursor and the window's small messages
// (the keys are LBeamscapeKeys.cpp). Mouse gestures change the visualisation parameters through
// their handlers: the current values are read into a record, changed and sent back as one
// transaction, and the window sees the change like any other. UI thread only.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "beamscape/window/BeamscapeResources.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/params/LBeamscapePars.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"
#include "system/modules/SysTime.h"

namespace {

constexpr int kButtonLeft = 1;
constexpr int kButtonMiddle = 2;
constexpr int kButtonRight = 4;
// A press stays a click within this movement (pixels, exclusive) and time (milliseconds).
constexpr int kClickPixels = 16;
constexpr LONG kClickMs = 333;
// Right-button scrubbing: show time per pixel.
constexpr std::int64_t kScrubUsPerPixel = 10000;
// The cursor hides this many ticks after the last significant movement.
constexpr int kCursorHideTicks = 200;
// A hidden cursor comes back for a movement beyond this many pixels; a slower drift moves the
// reference point every kCursorDriftTicks.
constexpr int kCursorShowPixels = 32;
constexpr int kCursorDriftTicks = 25;
// A shown cursor counts a movement beyond this as activity.
constexpr int kCursorActivePixels = 2;
constexpr int kWheelNotch = 120;
constexpr float kWheelFactor = 1.1f;
constexpr float kWheelAdditive = 0.001f;
constexpr float kWheelSmall = 0.01f;
constexpr float kSizeFloor = 1e-6f;

// The first WM_ERASEBKGND of the process redraws the window (process-wide, UI thread).
bool firstErase = true;

std::int32_t NowTicks() { return std::int32_t(GetSysTicks()); }

bool AltHeld() { return GetKeyState(VK_MENU) < 0; }

// The step factor of a gesture: a tenth with Shift, a tenth more with Ctrl.
float StepFactor(UINT flags)
{
  float f = 1.0f;
  if (flags & MK_SHIFT)
    f *= 0.1f;
  if (flags & MK_CONTROL)
    f *= 0.1f;
  return f;
}

// Scales a size pair by c wheel steps, keeping its ratio; small sizes change additively.
void ScalePair(float& sx, float& sy, float c)
{
  const float a = c * kWheelAdditive;
  const float m = std::pow(kWheelFactor, c);
  const auto scale = [a, m](float& major, float& minor) {
    const float t = minor / major;
    if (std::fabs(major) < kWheelSmall)
      major += a;
    else if (major >= 0)
      major *= m;
    else
      major /= m;
    if (std::fabs(major) < kSizeFloor) {
      major = kSizeFloor;
      minor = t * kSizeFloor;
    } else {
      minor = major * t;
    }
  };
  if (std::fabs(sx) > std::fabs(sy)) {
    scale(sx, sy);
  } else if (std::fabs(sy) >= kSizeFloor) {
    scale(sy, sx);
  } else {
    sx += a;
    sy = sx;
  }
}

// The parameters of background n (0 ... 3) of a record.
struct BackgroundRefs {
  int32_t* mode;
  XAString<char>* filename;
  float* sizeX;
  float* sizeY;
  float* posX;
  float* posY;
};

BackgroundRefs Background(LBeamscapePars& p, int n)
{
  switch (n) {
  case 0:
    return { &p.o_bg0, &p.o_bg0_filename, &p.o_bg0_size_x, &p.o_bg0_size_y, &p.o_bg0_pos_x, &p.o_bg0_pos_y };
  case 1:
    return { &p.o_bg1, &p.o_bg1_filename, &p.o_bg1_size_x, &p.o_bg1_size_y, &p.o_bg1_pos_x, &p.o_bg1_pos_y };
  case 2:
    return { &p.o_bg2, &p.o_bg2_filename, &p.o_bg2_size_x, &p.o_bg2_size_y, &p.o_bg2_pos_x, &p.o_bg2_pos_y };
  default:
    return { &p.o_bg3, &p.o_bg3_filename, &p.o_bg3_size_x, &p.o_bg3_size_y, &p.o_bg3_pos_x, &p.o_bg3_pos_y };
  }
}

constexpr int kBackgrounds = 4;

} // namespace

// ---- the wheel

bool LBeamscape::OnWheel(UINT flags, short delta, int x, int y)
{
  if (!m_hWnd)
    return false;
  POINT point { x, y };
  ScreenToClient(&point);
  RECT client {};
  GetClientRect(&client);
  if (!PtInRect(&client, point))
    return false;
  LBeamscapePars current;
  current.ReadFromHandlers();
  const float c = float(delta) / float(kWheelNotch) * StepFactor(flags);
  ScalePair(current.o_graphics_size_x, current.o_graphics_size_y, c);
  if (AltHeld()) {
    for (int n = 0; n < kBackgrounds; ++n) {
      BackgroundRefs bg = Background(current, n);
      ScalePair(*bg.sizeX, *bg.sizeY, c);
    }
  }
  paramChangeTick = NowTicks();
  current.SendToHandlers(kBeamscapeMaskAll);
  return true;
}

// ---- mouse gestures

void LBeamscape::OnMouseButtonDown(int button, CPoint point, LONG time)
{
  if (dragMode == 0) {
    dragX = point.x;
    dragY = point.y;
    dragTime = int(time);
    dragStarted = false;
  }
  const int pointing = kButtonLeft | kButtonMiddle;
  if ((button & pointing) && !(dragMode & pointing))
    SetCapture();
  dragMode |= button;
}

void LBeamscape::OnMouseButtonUp(int button)
{
  const int pointing = kButtonLeft | kButtonMiddle;
  if ((dragMode & pointing) && !(dragMode & pointing & ~button))
    ::ReleaseCapture();
  // Cleared before the menu runs its own message loop, so that a press inside it starts afresh.
  dragMode &= ~button;
  if (button == kButtonRight) {
    // A scrub plays on after what its last place let be heard.
    if (dragStarted)
      PlayAfterPress();
    else
      ShowPopupMenu();
  }
}

void LBeamscape::OnMouseDoubleClick(int button, CPoint point)
{
  // Taken before the parameters are sent: their notices may run a message loop.
  const LONG time = ::GetMessageTime();
  if (button == kButtonLeft || button == kButtonMiddle) {
    LBeamscapePars current;
    current.ReadFromHandlers();
    LBeamscapePars defaults(BeamscapeDefaultPars());
    if (button == kButtonLeft) {
      current.o_graphics_size_x = defaults.o_graphics_size_x;
      current.o_graphics_size_y = defaults.o_graphics_size_y;
      current.o_graphics_pos_x = defaults.o_graphics_pos_x;
      current.o_graphics_pos_y = defaults.o_graphics_pos_y;
      if (AltHeld()) {
        for (int n = 0; n < kBackgrounds; ++n) {
          BackgroundRefs to = Background(current, n);
          BackgroundRefs from = Background(defaults, n);
          *to.sizeX = *from.sizeX;
          *to.sizeY = *from.sizeY;
          *to.posX = *from.posX;
          *to.posY = *from.posY;
        }
      }
    } else {
      current.o_scanner_pos_x = defaults.o_scanner_pos_x;
      current.o_scanner_pos_y = defaults.o_scanner_pos_y;
    }
    current.SendToHandlers(kBeamscapeMaskAll);
  }
  OnMouseButtonDown(button, point, time);
}

bool LBeamscape::PixelToBackground(int n, int dx, int dy, float& u, float& v)
{
  if (n < 0 || n >= 2 * kBackgrounds || clientWidth <= 0)
    return false;
  int slot = -1;
  if (n < kBackgrounds) {
    BackgroundRefs bg = Background(pars, n);
    if (*bg.mode == 0)
      return false;
    if (*bg.mode == 1 && !bg.filename->IsEmpty())
      slot = kUserPictureSlot + n;
  }
  if (slot < 0)
    slot = kShowPictureSlot + n;
  const Texture& t = textures[slot];
  if (!t.valid || t.usedWidth <= 0 || t.usedHeight <= 0)
    return false;
  const float w = float(t.usedWidth);
  const float h = float(t.usedHeight);
  const float big = std::max(w, h);
  const float q = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
  float unit = 0;
  float height = 0;
  float ux = 0;
  float uy = 0;
  if (q < 1.0f) {
    unit = halfWidth / w;
    height = h / q * unit;
    ux = big * unit;
    uy = big / q * unit;
  } else {
    unit = halfWidth / (w * q);
    height = h * unit;
    ux = q * big * unit;
    uy = big * unit;
  }
  if (height > halfHeight) {
    const float scale = halfHeight / height;
    ux *= scale;
    uy *= scale;
  }
  const float nu = 2.0f * float(dx) / std::fabs(ux) / float(clientWidth);
  const float nv = 2.0f * float(dy) / std::fabs(uy) / float(clientWidth);
  // A zero or non-finite size ratio moves nothing rather than sending an infinite position.
  if (!std::isfinite(nu) || !std::isfinite(nv))
    return false;
  u = nu;
  v = nv;
  return true;
}

void LBeamscape::OnMouseMove(UINT flags, CPoint point)
{
  const LONG time = ::GetMessageTime();
  const int x = point.x;
  const int y = point.y;
  const std::int32_t now = NowTicks();
  const int dx = std::abs(x - cursorMoveX);
  const int dy = std::abs(y - cursorMoveY);
  if (cursorHidden) {
    if (cursorMoveTick == 0)
      cursorMoveTick = now;
    if (dx > kCursorShowPixels || dy > kCursorShowPixels) {
      ShowCursorForAWhile();
      cursorMoveX = x;
      cursorMoveY = y;
      cursorMoveTick = now;
    } else if (now - cursorMoveTick > kCursorDriftTicks) {
      cursorMoveX = x;
      cursorMoveY = y;
      cursorMoveTick = now;
    }
  } else {
    if (dx > kCursorActivePixels || dy > kCursorActivePixels)
      ShowCursorForAWhile();
    else
      HideCursorWhenDue();
    cursorMoveX = x;
    cursorMoveY = y;
    cursorMoveTick = 0;
  }

  if (dragMode == 0)
    return;
  const int dxp = x - dragX;
  const int dyp = y - dragY;
  if (!dragStarted) {
    const LONG elapsed = time - LONG(dragTime);
    if (std::abs(dxp) < kClickPixels && std::abs(dyp) < kClickPixels && elapsed <= kClickMs) {
      CWnd::OnMouseMove(flags, point);
      return;
    }
    dragStarted = true;
  }
  dragX = x;
  dragY = y;

  const float f = StepFactor(flags);
  const float width = float(std::max(clientWidth, 1));
  const float height = float(std::max(clientHeight, 1));
  if (dragMode & (kButtonLeft | kButtonMiddle)) {
    LBeamscapePars current;
    current.ReadFromHandlers();
    paramChangeTick = now;
    if (dragMode & kButtonLeft) {
      current.o_graphics_pos_x += 2.0f * float(dxp) * f / width;
      current.o_graphics_pos_y -= 2.0f * float(dyp) * f / height;
      if (AltHeld()) {
        for (int n = 0; n < kBackgrounds; ++n) {
          float u = 0;
          float v = 0;
          if (!PixelToBackground(n, dxp, dyp, u, v))
            continue;
          BackgroundRefs bg = Background(current, n);
          *bg.posX += u;
          *bg.posY -= v;
        }
      }
    } else {
      current.o_scanner_pos_x += 2.0f * float(dxp) * f / width;
      current.o_scanner_pos_y -= 2.0f * float(dyp) * f / height;
    }
    current.SendToHandlers(kBeamscapeMaskAll);
  } else if (dragMode & kButtonRight) {
    Pause();
    SeekTo(std::int64_t(dxp) * kScrubUsPerPixel, false, true, false);
  }
  CWnd::OnMouseMove(flags, point);
}

void LBeamscape::OnLButtonDown(UINT, CPoint point) { OnMouseButtonDown(kButtonLeft, point, ::GetMessageTime()); }
void LBeamscape::OnMButtonDown(UINT, CPoint point) { OnMouseButtonDown(kButtonMiddle, point, ::GetMessageTime()); }
void LBeamscape::OnRButtonDown(UINT, CPoint point) { OnMouseButtonDown(kButtonRight, point, ::GetMessageTime()); }
void LBeamscape::OnLButtonUp(UINT, CPoint) { OnMouseButtonUp(kButtonLeft); }
void LBeamscape::OnMButtonUp(UINT, CPoint) { OnMouseButtonUp(kButtonMiddle); }
void LBeamscape::OnRButtonUp(UINT, CPoint) { OnMouseButtonUp(kButtonRight); }
void LBeamscape::OnLButtonDblClk(UINT, CPoint point) { OnMouseDoubleClick(kButtonLeft, point); }
void LBeamscape::OnMButtonDblClk(UINT, CPoint point) { OnMouseDoubleClick(kButtonMiddle, point); }
void LBeamscape::OnRButtonDblClk(UINT, CPoint point) { OnMouseDoubleClick(kButtonRight, point); }

BOOL LBeamscape::OnMouseWheel(UINT flags, short delta, CPoint point)
{
  if (OnWheel(flags, delta, point.x, point.y))
    return TRUE;
  return CWnd::OnMouseWheel(flags, delta, point);
}

void LBeamscape::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
  if (!OnKey(key, repeat, flags))
    CWnd::OnKeyDown(key, repeat, flags);
}

void LBeamscape::OnSysKeyDown(UINT key, UINT repeat, UINT flags)
{
  if (!OnSysKey(key, repeat, flags))
    CWnd::OnSysKeyDown(key, repeat, flags);
}

// ---- the cursor

bool LBeamscape::MayHideCursor()
{
  if (cursorHideSuspend != 0 || !fullScreen || !m_hWnd)
    return false;
  POINT point {};
  if (!::GetCursorPos(&point))
    return false;
  return ::GetFocus() == m_hWnd && ::WindowFromPoint(point) == m_hWnd;
}

void LBeamscape::ShowCursorForAWhile()
{
  if (cursorHidden) {
    ::ShowCursor(TRUE);
    cursorHidden = false;
  }
  cursorHideTick = NowTicks() + kCursorHideTicks;
  if (!timerId && MayHideCursor())
    StartTimer();
}

void LBeamscape::HideCursorWhenDue()
{
  if (!MayHideCursor()) {
    ShowCursorForAWhile();
    return;
  }
  if (!cursorHidden && NowTicks() - cursorHideTick >= 0) {
    ::ShowCursor(FALSE);
    cursorHidden = true;
  }
}

// ---- small window messages

void LBeamscape::SetWindowIcons()
{
  const LPCSTR id = MAKEINTRESOURCEA(IDI_BEAMSCAPE);
  if (HICON bigIcon = static_cast<HICON>(LoadImageA(nullptr, id, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)))
    SetIcon(bigIcon, TRUE);
  if (HICON smallIcon = static_cast<HICON>(LoadImageA(nullptr, id, IMAGE_ICON, 16, 16, 0)))
    SetIcon(smallIcon, FALSE);
}

void LBeamscape::OnClose()
{
  // Closing only hides the window: the visualisation keeps its state for the next showing.
  ShowWindow(SW_HIDE);
}

BOOL LBeamscape::OnEraseBkgnd(CDC* dc)
{
  if (firstErase) {
    firstErase = false;
    Redraw();
  }
  return CWnd::OnEraseBkgnd(dc);
}

void LBeamscape::RememberWindowedRect()
{
  if (!m_hWnd || fullScreen || IsIconic() || IsZoomed())
    return;
  RECT rect {};
  GetWindowRect(&rect);
  if (GetStyle() & WS_CHILD) {
    if (CWnd* parent = GetParent())
      parent->ScreenToClient(&rect);
  }
  windowedRect = rect;
}

void LBeamscape::OnMove(int x, int y)
{
  CWnd::OnMove(x, y);
  RememberWindowedRect();
}

LRESULT LBeamscape::OnNcHitTest(CPoint point)
{
  LRESULT hit = CWnd::OnNcHitTest(point);
  const DWORD style = GetStyle();
  if (!(style & WS_CHILD) && (style & WS_CAPTION) != WS_CAPTION && hit == HTTOP)
    hit = HTCAPTION;
  return hit;
}

void LBeamscape::OnSetFocus(CWnd* old)
{
  CWnd::OnSetFocus(old);
  HideCursorWhenDue();
}

void LBeamscape::OnKillFocus(CWnd* next)
{
  CWnd::OnKillFocus(next);
  ShowCursorForAWhile();
}
