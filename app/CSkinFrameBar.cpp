// The compact playback bar of CSkinFrame: 32 rows along the bottom of the client area, below the
// view, with Stop, Play/Pause, Mute/Sound On and the seek track. Everything is copied from the
// skin bitmap, which stays selected in skinDc; redraws outside WM_PAINT take a window device
// context for each redraw and release it at once. UI thread only.

#include <algorithm>
#include <cmath>

#include "app/CSkinFrame.h"
#include "platform/ui/framework/CClientDC.h"
#include "platform/ui/framework/CPaintDC.h"
#include "platform/ui/core/UiScale.h"

namespace {

// The bar pieces in the skin: the left piece, the middle tile (repeated) and the right piece.
constexpr int kLeftPieceWidth = 82;
constexpr int kLeftPieceX = 216;
constexpr int kMiddleTileX = 298;
constexpr int kMiddleTileWidth = 104;
constexpr int kRightPieceX = 402;
constexpr int kRightPieceWidth = 14;
constexpr int kPieceY = 328;
// The middle piece leaves the left piece's 82 columns and the right piece's 14.
constexpr int kMiddleMargin = kLeftPieceWidth + kRightPieceWidth;

// The track rows in the skin: 112 x 20 at x 294, filled at y 304, empty at y 334; their ends are
// 4-pixel caps, columns 4 to 107 repeat along the track.
constexpr int kRowX = 294;
constexpr int kFilledRowY = 304;
constexpr int kEmptyRowY = 334;
constexpr int kRowWidth = 112;
constexpr int kRowHeight = 20;
constexpr int kRowCap = 4;
constexpr int kRowMiddle = kRowWidth - 2 * kRowCap;

// The track's length is the client width less these (78 before it, 10 after).
constexpr int kTrackMargins = CSkinFrame::kTrackLeft + CSkinFrame::kTrackRightMargin;

} // namespace

const std::array<CSkinFrame::ButtonEntry, CSkinFrame::kButtonCount> CSkinFrame::kButtons = [] {
  std::array<ButtonEntry, kButtonCount> b {};
  b[kButtonStop] = { "Stop", 196, 664, 20, 20, true, 8 };
  b[kButtonPlay] = { "Play", 340, 664, 20, 20, true, 30 };
  b[kButtonPause] = { "Pause", 364, 664, 20, 20, false, 0 };
  b[kButtonMute] = { "Mute", 28, 664, 20, 20, true, 52 };
  b[kButtonSoundOn] = { "Sound On", 52, 664, 20, 20, false, 0 };
  // The thumb's place is its dx, set by DrawSeek.
  b[kButtonThumb] = { "Seek", 566, 664, kThumbWidth, 20, true, 0 };
  b[kButtonTrack] = { nullptr, 566, 664, kThumbWidth, 20, false, 0 };
  return b;
}();

bool CSkinFrame::BarVisible() const { return compactBar && m_hWnd && skinDc.m_hDC; }

int CSkinFrame::BarRows() const
{
  return kBarHeight + (view.m_hWnd && (view.GetExStyle() & WS_EX_CLIENTEDGE) ? kBarEdgeRows : 0);
}

int CSkinFrame::WindowBarRows() const { return barScale == 1.0 ? BarRows() : int(std::lround(BarRows() * barScale)); }

CPoint CSkinFrame::BarPoint(CPoint point) const
{
  if (barScale == 1.0)
    return point;
  // The bar's top row on the window is its top row in bar pixels.
  const int windowTop = windowHeight - WindowBarRows(), top = clientHeight - BarRows();
  return CPoint(int(std::floor(point.x / barScale)), top + int(std::floor((point.y - windowTop) / barScale)));
}

CDC& CSkinFrame::BarTarget(CDC& window)
{
  if (barScale == 1.0 || !barDc.m_hDC || !barOldBitmap)
    return window;
  barDc.SetViewportOrg(0, BarRows() - clientHeight);
  return barDc;
}

void CSkinFrame::ShowBar(CDC& window)
{
  if (barScale == 1.0 || !barDc.m_hDC || !barOldBitmap)
    return;
  barDc.SetViewportOrg(0, 0);
  window.StretchBlt(0, windowHeight - WindowBarRows(), windowWidth, WindowBarRows(), &barDc, 0, 0, clientWidth, BarRows(), SRCCOPY);
}

void CSkinFrame::ReleaseBarImage()
{
  if (barDc.m_hDC && barOldBitmap)
    ::SelectObject(barDc.m_hDC, barOldBitmap);
  barOldBitmap = nullptr;
  barDc.DeleteDC();
  barImage.DeleteObject();
}

LBeamscapePlaybackCallback* CSkinFrame::Transport()
{
  if (transport)
    return transport;
  return view.Beamscape();
}

// ---- drawing

void CSkinFrame::TileCopy(CDC& dc, int x, int y, int width, int height, int tileX, int tileY, int tileWidth, int tileHeight)
{
  if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0)
    return;
  if (x < 0)
    x += clientWidth;
  if (y < 0)
    y += clientHeight;
  for (int top = 0; top < height; top += tileHeight) {
    const int h = std::min(tileHeight, height - top);
    for (int left = 0; left < width; left += tileWidth) {
      const int w = std::min(tileWidth, width - left);
      dc.BitBlt(x + left, y + top, w, h, &skinDc, tileX, tileY, SRCCOPY);
    }
  }
}

void CSkinFrame::PaintBar(CDC& dc)
{
  if (!BarVisible())
    return;
  TileCopy(dc, 0, -kBarHeight, kLeftPieceWidth, kBarHeight, kLeftPieceX, kPieceY, kLeftPieceWidth, kBarHeight);
  for (int index : { kButtonStop, kButtonPlay, kButtonMute })
    DrawButton(dc, index);
  TileCopy(dc, kLeftPieceWidth, -kBarHeight, clientWidth - kMiddleMargin, kBarHeight, kMiddleTileX, kPieceY, kMiddleTileWidth, kBarHeight);
  TileCopy(dc, -kRightPieceWidth, -kBarHeight, kRightPieceWidth, kBarHeight, kRightPieceX, kPieceY, kRightPieceWidth, kBarHeight);
  DrawSeek(dc, position, playable, true);
  if (view.m_hWnd && (view.GetExStyle() & WS_EX_CLIENTEDGE)) {
    // The two rows between the edged view and the bar, and a sunken border around the bar.
    dc.FillSolidRect(0, clientHeight - kBarHeight - kBarEdgeRows, clientWidth, kBarEdgeRows, GetSysColor(COLOR_ACTIVEBORDER));
    dc.Draw3dRect(0, clientHeight - kBarHeight, clientWidth, kBarHeight, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
  }
}

void CSkinFrame::DrawButton(CDC& dc, int index)
{
  if (!BarVisible() || index <= 0 || index >= kButtonCount || !kButtons[std::size_t(index)].placed)
    return;
  const ButtonEntry& entry = kButtons[std::size_t(index)];
  const ButtonRecord& record = buttons[std::size_t(index)];
  const int x = entry.x + record.dx;
  const int y = clientHeight - kButtonTop + record.dy;
  const int imageIndex = record.image ? record.image : index;
  const ButtonEntry& image = kButtons[std::size_t(imageIndex)];
  int state = 0;
  if (index == hot)
    state = index == pressed ? 2 : 1;
  else if (record.disabled)
    state = 3;
  if (state == 1 && image.tooltip && tooltip.m_hWnd) {
    // The frame's one tool follows the hovered button.
    RECT rect { x, y, x + entry.width, y + entry.height };
    if (barScale != 1.0) {
      // From bar pixels to the window's.
      const int top = clientHeight - BarRows(), windowTop = windowHeight - WindowBarRows();
      rect = RECT { int(std::lround(rect.left * barScale)), windowTop + int(std::lround((rect.top - top) * barScale)),
                    int(std::lround(rect.right * barScale)), windowTop + int(std::lround((rect.bottom - top) * barScale)) };
    }
    tooltip.UpdateTipText(image.tooltip, this, kToolId);
    tooltip.SetToolRect(this, kToolId, &rect);
  }
  dc.BitBlt(x, y, image.width, image.height, &skinDc, image.sourceX, image.sourceY + state * (image.height + kImageGap), SRCCOPY);
}

// Part [from, to) of a track row laid as three slices over the span from kTrackLeft with the
// given length: the first caps copied one to one, the last caps ending on the row's last column,
// the middle columns repeated from the start of the drawn part.
void CSkinFrame::DrawTrackRow(CDC& dc, int sourceY, int spanLength, int from, int to)
{
  const int start = kTrackLeft;
  const int end = start + spanLength;
  from = std::max(from, start);
  to = std::min(to, end);
  if (from >= to)
    return;
  const int cap = std::min(kRowCap, spanLength / 2);
  const int y = clientHeight - kButtonTop;
  const int middleFrom = start + cap, middleTo = end - cap;
  // The left cap.
  if (from < middleFrom) {
    const int a = from, b = std::min(to, middleFrom);
    dc.BitBlt(a, y, b - a, kRowHeight, &skinDc, kRowX + (a - start), sourceY, SRCCOPY);
  }
  // The middle, tiled.
  {
    const int a = std::max(from, middleFrom), b = std::min(to, middleTo);
    for (int x = a; x < b; x += kRowMiddle) {
      const int w = std::min(kRowMiddle, b - x);
      dc.BitBlt(x, y, w, kRowHeight, &skinDc, kRowX + kRowCap, sourceY, SRCCOPY);
    }
  }
  // The right cap.
  if (to > middleTo) {
    const int a = std::max(from, middleTo), b = to;
    dc.BitBlt(a, y, b - a, kRowHeight, &skinDc, kRowX + kRowWidth - (end - a), sourceY, SRCCOPY);
  }
}

void CSkinFrame::DrawSeek(CDC& dc, float positionFraction, float playableFraction, bool force)
{
  if (!BarVisible())
    return;
  if (!force && positionFraction == position && playableFraction == playable)
    return;
  position = positionFraction;
  playable = playableFraction;
  const int length = clientWidth - kTrackMargins;
  const int travel = length - kThumbWidth;
  // Rounded to pixels; NaN and huge values end up at an end of the track.
  const auto pixels = [](float fraction, int range) {
    const double v = std::floor(double(fraction) * double(range) + 0.5);
    if (!(v > 0.0))
      return 0;
    return v >= double(range) ? std::max(range, 0) : int(v);
  };
  const int filled = pixels(playableFraction, length);
  const int thumb = pixels(positionFraction, travel);
  if (!force && filled == drawnFilled && thumb == drawnThumb)
    return;
  drawnFilled = filled;
  drawnThumb = thumb;
  buttons[kButtonThumb].dx = kTrackLeft + thumb;

  // Each pixel of the track once: the thumb, the filled part before the playable end, the empty
  // row elsewhere.
  const int thumbFrom = kTrackLeft + thumb, thumbTo = thumbFrom + kThumbWidth;
  const int filledTo = kTrackLeft + filled;
  const auto around = [&](int from, int to) {
    DrawTrackRow(dc, kFilledRowY, filled, from, std::min(to, filledTo));
    DrawTrackRow(dc, kEmptyRowY, length, std::max(from, filledTo), to);
  };
  around(kTrackLeft, thumbFrom);
  if (length >= kThumbWidth)
    DrawButton(dc, kButtonThumb);
  around(thumbTo, kTrackLeft + length);
}

void CSkinFrame::RedrawButton(int index)
{
  if (!BarVisible())
    return;
  CClientDC dc(this);
  DrawButton(BarTarget(dc), index);
  ShowBar(dc);
}

// ---- hit tests and hover

float CSkinFrame::FractionAt(int x, bool clamp) const
{
  const int offset = x - kTrackLeft;
  const int travel = clientWidth - kTrackMargins - kThumbWidth;
  if (clamp) {
    if (offset <= 0)
      return 0.0f;
    if (offset >= travel)
      return 1.0f;
  }
  if (travel == 0)
    return 0.0f;
  return float(offset) / float(travel);
}

int CSkinFrame::HitTest(CPoint point) const
{
  if (!m_hWnd || !IsWindowEnabled() || !BarVisible())
    return 0;
  for (int index = 0; index < kButtonCount; ++index) {
    const ButtonEntry& entry = kButtons[std::size_t(index)];
    const ButtonRecord& record = buttons[std::size_t(index)];
    if (!entry.placed || record.disabled)
      continue;
    // The ellipse that fills the button's box.
    const long rx = (entry.width + 1) / 2, ry = (entry.height + 1) / 2;
    const long px = point.x - (entry.x + record.dx), py = point.y - (clientHeight - kButtonTop + record.dy);
    if (ry * ry * rx * rx >= rx * rx * (py - ry) * (py - ry) + ry * ry * (px - rx) * (px - rx))
      return index;
  }
  // The bare track belongs to the thumb: while the thumb is disabled nothing can be sought.
  if (!buttons[kButtonThumb].disabled && point.x >= kTrackLeft && point.x <= clientWidth - kTrackRightMargin &&
      point.y >= clientHeight - kButtonTop && point.y < clientHeight - kTrackHitBottom)
    return kButtonTrack;
  return 0;
}

void CSkinFrame::SetHot(int index, bool force)
{
  // While a button is held only the pressed one lights up.
  if (heldButtons && index != pressed)
    index = 0;
  if (index == hot && !force)
    return;
  const int old = hot;
  hot = index;
  RedrawButton(index);
  if (old != index)
    RedrawButton(old);
}

void CSkinFrame::UpdateHot(CPoint point, bool force) { SetHot(HitTest(point), force); }

void CSkinFrame::UpdateHotFromCursor(bool force)
{
  POINT cursor {};
  ::GetCursorPos(&cursor);
  if (!m_hWnd || ::WindowFromPoint(cursor) != m_hWnd) {
    SetHot(0, force);
    return;
  }
  ScreenToClient(&cursor);
  UpdateHot(BarPoint(CPoint(cursor.x, cursor.y)), force);
}

// ---- button state

void CSkinFrame::SetButtonImage(int index, int image, bool enabled)
{
  if (index <= 0 || index >= kButtonCount)
    return;
  if (image == index)
    image = 0;
  ButtonRecord& record = buttons[std::size_t(index)];
  if (record.image == image && record.disabled == !enabled)
    return;
  record.image = image;
  record.disabled = !enabled;
  if (!m_hWnd)
    return;
  RedrawButton(index);
  UpdateHotFromCursor(false);
}

void CSkinFrame::SetButtonEnabled(int index, bool enabled)
{
  if (index <= 0 || index >= kButtonCount)
    return;
  SetButtonImage(index, buttons[std::size_t(index)].image, enabled);
}

// ---- painting and mouse

void CSkinFrame::OnPaint()
{
  CPaintDC dc(this);
  PaintBar(BarTarget(dc));
  ShowBar(dc);
}

void CSkinFrame::BarButtonDown(int flag, CPoint windowPoint, bool doubleClick)
{
  const CPoint point = BarPoint(windowPoint);
  if (heldButtons == 0) {
    downX = point.x;
    downY = point.y;
    startFraction = position;
    pressed = HitTest(point);
    SetCapture();
    resumeAfterDrag = false;
    dragged = false;
    // A press on the track goes to its place, the show playing on as it was; only a drag pauses
    // (OnMouseMove). The second press of a double click lands where the first went: it goes
    // nowhere, so that the place is heard once.
    if (pressed == kButtonTrack) {
      pressed = kButtonThumb;
      if (!doubleClick) {
        // Half the thumb's width before the pointer, so that the thumb centres on it.
        const float f = FractionAt(point.x - kThumbWidth / 2, true);
        startFraction = f;
        if (LBeamscapePlaybackCallback* commands = Transport())
          commands->SeekFraction(f);
      }
    }
  }
  heldButtons |= flag;
  UpdateHot(point, true);
}

void CSkinFrame::BarButtonUp(int flag, CPoint windowPoint)
{
  const CPoint point = BarPoint(windowPoint);
  heldButtons &= ~flag;
  if (heldButtons)
    return;
  int clicked = HitTest(point);
  if (clicked != pressed)
    clicked = 0;
  pressed = 0;
  dragged = false;
  if (resumeAfterDrag) {
    // Goes on after what the press let be heard of the place, however long it was held.
    resumeAfterDrag = false;
    if (LBeamscapePlaybackCallback* commands = Transport())
      commands->PlayAfterPress();
  }
  if (::GetCapture() == m_hWnd)
    ReleaseCapture();
  UpdateHot(point, true);
  if (clicked)
    RunClick(clicked);
}

void CSkinFrame::RunClick(int index)
{
  LBeamscapePlaybackCallback* commands = Transport();
  if (!commands)
    return;
  switch (index) {
  case kButtonStop:
    commands->Stop();
    break;
  case kButtonPlay:
  case kButtonPause:
    commands->TogglePlayPause();
    break;
  case kButtonMute:
  case kButtonSoundOn:
    commands->ToggleMute();
    break;
  default:
    break; // the thumb has no click
  }
}

void CSkinFrame::CancelPress()
{
  heldButtons = 0;
  pressed = 0;
  dragged = false;
  if (resumeAfterDrag) {
    resumeAfterDrag = false;
    if (LBeamscapePlaybackCallback* commands = Transport())
      commands->PlayAfterPress();
  }
  // Only the frame's own capture: the window that took it keeps it.
  if (m_hWnd && ::GetCapture() == m_hWnd)
    ReleaseCapture();
  UpdateHotFromCursor(true);
}

void CSkinFrame::OpenPopupFromBar(const CPoint* client)
{
  if (client)
    UpdateHot(BarPoint(*client), false);
  else
    UpdateHotFromCursor(false);
  if (heldButtons)
    CancelPress();
  if (LBeamscapeDsp* visualisation = view.Beamscape())
    visualisation->ShowPopupMenu();
}

void CSkinFrame::OnLButtonDown(UINT flags, CPoint point)
{
  BarButtonDown(kHeldLeft, point);
  CWnd::OnLButtonDown(flags, point);
}

void CSkinFrame::OnLButtonDblClk(UINT flags, CPoint point)
{
  BarButtonDown(kHeldLeft, point, true);
  CWnd::OnLButtonDblClk(flags, point);
}

void CSkinFrame::OnLButtonUp(UINT flags, CPoint point)
{
  BarButtonUp(kHeldLeft, point);
  CWnd::OnLButtonUp(flags, point);
}

void CSkinFrame::OnMButtonDown(UINT flags, CPoint point)
{
  BarButtonDown(kHeldMiddle, point);
  CWnd::OnMButtonDown(flags, point);
}

void CSkinFrame::OnMButtonDblClk(UINT flags, CPoint point)
{
  BarButtonDown(kHeldMiddle, point, true);
  CWnd::OnMButtonDblClk(flags, point);
}

void CSkinFrame::OnMButtonUp(UINT flags, CPoint point)
{
  BarButtonUp(kHeldMiddle, point);
  CWnd::OnMButtonUp(flags, point);
}

void CSkinFrame::OnRButtonDown(UINT flags, CPoint point)
{
  OpenPopupFromBar(&point);
  CWnd::OnRButtonDown(flags, point);
}

void CSkinFrame::OnRButtonDblClk(UINT flags, CPoint point)
{
  OpenPopupFromBar(&point);
  CWnd::OnRButtonDblClk(flags, point);
}

void CSkinFrame::OnRButtonUp(UINT flags, CPoint point)
{
  OpenPopupFromBar(&point);
  CWnd::OnRButtonUp(flags, point);
}

LRESULT CSkinFrame::OnNcRButtonDown(WPARAM, LPARAM)
{
  // Not passed on: the caption's system menu does not open, the visualisation's menu does.
  OpenPopupFromBar(nullptr);
  return 0;
}

void CSkinFrame::OnMouseMove(UINT flags, CPoint point)
{
  if (!trackingMouse) {
    TRACKMOUSEEVENT track {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    if (::TrackMouseEvent(&track))
      trackingMouse = true;
  }
  const CPoint barPoint = BarPoint(point);
  if (pressed == kButtonThumb) {
    // Nothing until the pointer moves along the track: a move that comes with the press (or
    // across it) would put the show back to where the thumb was drawn.
    LBeamscapePlaybackCallback* commands = Transport();
    if (commands && (dragged || barPoint.x != downX)) {
      if (!dragged) {
        // The drag pauses a playing show; its release plays on from where it let go.
        dragged = true;
        const LBeamscapeDsp* visualisation = view.Beamscape();
        if (!(visualisation && visualisation->paused) && commands->Pause())
          resumeAfterDrag = true;
      }
      commands->SeekFraction(startFraction + FractionAt(barPoint.x, false) - FractionAt(downX, false));
    }
  } else {
    UpdateHot(barPoint, false);
  }
  CWnd::OnMouseMove(flags, point);
}

void CSkinFrame::OnMouseLeave()
{
  trackingMouse = false;
  UpdateHotFromCursor(false);
}

void CSkinFrame::OnCaptureChanged(CWnd* other)
{
  (void)other;
  CancelPress();
}

void CSkinFrame::OnEnable(BOOL enable)
{
  CWnd::OnEnable(enable);
  UpdateHotFromCursor(false);
}

// ---- status notices that the bar shows

void CSkinFrame::OnStatusState(int state, bool several, bool open)
{
  if (state == playState && several == severalEntries && open == fileOpen)
    return;
  playState = state;
  severalEntries = several;
  fileOpen = open;
  switch (state) {
  case kStateNoShow:
  case kStatePausedAtStart:
    if (m_hWnd && BarVisible()) {
      CClientDC dc(this);
      DrawSeek(BarTarget(dc), 0.0f, state == kStateNoShow ? 0.0f : playable, false);
      ShowBar(dc);
    }
    SetButtonImage(kButtonPlay, 0, state != kStateNoShow);
    SetButtonEnabled(kButtonStop, false);
    SetButtonEnabled(kButtonThumb, state != kStateNoShow);
    break;
  case kStatePlaying:
  case kStatePausedLater:
    hasPlayed = true;
    SetButtonImage(kButtonPlay, state == kStatePlaying ? kButtonPause : 0, true);
    SetButtonEnabled(kButtonStop, true);
    SetButtonEnabled(kButtonThumb, open);
    break;
  default:
    break;
  }
}

void CSkinFrame::OnStatusPosition(float positionFraction, float playableFraction)
{
  if (!m_hWnd || !BarVisible())
    return;
  CClientDC dc(this);
  DrawSeek(BarTarget(dc), positionFraction, playableFraction, false);
  ShowBar(dc);
}

void CSkinFrame::OnStatusMuted(bool muted)
{
  SetButtonImage(kButtonMute, muted ? kButtonSoundOn : 0, !buttons[kButtonMute].disabled);
}
