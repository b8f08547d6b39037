#include "beamscape/dialogs/CBeamscapePlaybackDlg.h"

#include <iterator>
#include <mutex>

namespace {

using Dlg = CBeamscapePlaybackDlg;

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Rectangles in dialog units; the order is the tab order.
const UiDialogItem kItems[] = {
  { TRACKBAR_CLASSA, "", WORD(Dlg::kSliderId), WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 0, 6, 5, 224, 16 },
  { WC_BUTTONA, "Play", WORD(Dlg::kPlayId), kButton, 0, 5, 25, 25, 15 },
  { WC_BUTTONA, "Stop", WORD(Dlg::kStopId), kButton, 0, 35, 25, 25, 15 },
  { WC_BUTTONA, "Back", WORD(Dlg::kBackId), kButton, 0, 80, 25, 30, 15 },
  { WC_BUTTONA, "Forward", WORD(Dlg::kForwardId), kButton, 0, 115, 25, 30, 15 },
  { WC_BUTTONA, "Prev", WORD(Dlg::kPrevId), kButton, 0, 165, 25, 30, 15 },
  { WC_BUTTONA, "Next", WORD(Dlg::kNextId), kButton, 0, 200, 25, 30, 15 },
};

// A caption and a sizing border, but no system menu and so no close box; hidden until the
// visualisation window shows it.
const UiDialogTemplate kTemplate = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME | DS_SETFONT;
  t.cx = 236;
  t.cy = 47;
  t.caption = "Beamscape";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}();

// The slider value of a position fraction: rounded to the nearest 1/1024 and kept in the
// slider's range. The range is applied before the conversion to an integer, so that a fraction
// far outside it (or not a number) cannot overflow the conversion.
std::int32_t SliderValueOf(float fraction)
{
  const double value = double(fraction) * Dlg::kSliderRange + 0.5;
  if (!(value > 0.0))
    return 0;
  if (value >= Dlg::kSliderRange)
    return Dlg::kSliderRange;
  return std::int32_t(value);
}

} // namespace

BEGIN_MESSAGE_MAP(CBeamscapePlaybackDlg, CDialog)
ON_BN_CLICKED(CBeamscapePlaybackDlg::kPlayId, OnPlay)
ON_BN_CLICKED(CBeamscapePlaybackDlg::kStopId, OnStop)
ON_BN_CLICKED(CBeamscapePlaybackDlg::kBackId, OnBack)
ON_BN_CLICKED(CBeamscapePlaybackDlg::kForwardId, OnForward)
ON_BN_CLICKED(CBeamscapePlaybackDlg::kPrevId, OnPrev)
ON_BN_CLICKED(CBeamscapePlaybackDlg::kNextId, OnNext)
ON_WM_HSCROLL()
ON_WM_TIMER()
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

void CBeamscapePlaybackDlg::RegisterTemplate()
{
  // Registered on first use rather than by a static initialiser, which the linker would drop
  // together with an otherwise unreferenced object of the library.
  static std::once_flag once;
  std::call_once(once, [] { ui_register_resource(UiResourceType::Dialog, kTemplateId, &kTemplate); });
}

const UiDialogTemplate& CBeamscapePlaybackDlg::Template() { return kTemplate; }

CBeamscapePlaybackDlg::CBeamscapePlaybackDlg() : CDialog(kTemplateId, nullptr) { RegisterTemplate(); }

CBeamscapePlaybackDlg::~CBeamscapePlaybackDlg()
{
  // Destroyed here, while the controls and this class's handlers still exist.
  if (m_hWnd && ::IsWindow(m_hWnd))
    DestroyWindow();
}

void CBeamscapePlaybackDlg::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kStopId, stopButton);
  DDX_Control(dx, kPrevId, prevButton);
  DDX_Control(dx, kPlayId, playButton);
  DDX_Control(dx, kNextId, nextButton);
  DDX_Control(dx, kForwardId, forwardButton);
  DDX_Control(dx, kBackId, backButton);
  DDX_Control(dx, kSliderId, slider);
}

BOOL CBeamscapePlaybackDlg::OnInitDialog()
{
  CDialog::OnInitDialog();

  // A missing icon leaves the window with the default one.
  if (HICON icon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(kIconId)))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }

  RECT window {};
  GetWindowRect(&window);
  minTrackWidth = lastWidth = window.right - window.left;
  minTrackHeight = lastHeight = window.bottom - window.top;
  minTrackValid = true;
  lastSizeValid = true;

  slider.SetRange(0, kSliderRange, FALSE);
  slider.SetPos(sliderValue);

  SetTimer(kRepeatTimerId, kRepeatTimerMs, nullptr);
  return TRUE;
}

void CBeamscapePlaybackDlg::OnStatusTitle(const XAString<char>& title)
{
  if (m_hWnd)
    SetWindowText(title.CStr());
}

void CBeamscapePlaybackDlg::OnStatusState(int newState, bool newSeveralEntries, bool newFileOpen)
{
  if (newState == state && newSeveralEntries == severalEntries && newFileOpen == fileOpen)
    return;
  state = newState;
  severalEntries = newSeveralEntries;
  fileOpen = newFileOpen;
  if (!m_hWnd)
    return;

  switch (state) {
  case kStateNoShow:
  case kStatePausedAtStart:
    OnStatusPosition(0.0f, 0.0f);
    // Enabled first, so that a control losing the focus has one to hand it to.
    EnableControl(playButton, state == kStatePausedAtStart);
    for (CWnd* control : { static_cast<CWnd*>(&stopButton), static_cast<CWnd*>(&backButton),
                           static_cast<CWnd*>(&forwardButton), static_cast<CWnd*>(&prevButton),
                           static_cast<CWnd*>(&nextButton), static_cast<CWnd*>(&slider) })
      EnableControl(*control, false);
    break;
  case kStatePlaying:
  case kStatePausedLater:
    EnableControl(stopButton, true);
    EnableControl(backButton, fileOpen);
    EnableControl(forwardButton, fileOpen);
    EnableControl(slider, fileOpen);
    EnableControl(prevButton, severalEntries);
    EnableControl(nextButton, severalEntries);
    EnableControl(playButton, state == kStatePausedLater);
    break;
  default:
    break;
  }
}

void CBeamscapePlaybackDlg::OnStatusPosition(float positionFraction, float playableFraction)
{
  (void)playableFraction;
  if (positionFraction == lastFraction)
    return;
  lastFraction = positionFraction;
  const std::int32_t value = SliderValueOf(positionFraction);
  if (value == sliderValue)
    return;
  sliderValue = value;
  if (slider.m_hWnd)
    slider.SendMessage(TBM_SETPOS, TRUE, value);
}

void CBeamscapePlaybackDlg::EnableControl(CWnd& control, bool enable)
{
  if (!control.m_hWnd)
    return;
  if (!enable && ::GetFocus() == control.m_hWnd) {
    HWND next = ::GetNextDlgTabItem(m_hWnd, control.m_hWnd, FALSE);
    if (next && next != control.m_hWnd)
      ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), 1);
  }
  control.EnableWindow(enable ? TRUE : FALSE);
}

void CBeamscapePlaybackDlg::OnPlay()
{
  if (playback)
    playback->Play();
}

void CBeamscapePlaybackDlg::OnStop()
{
  if (playback)
    playback->Stop();
}

void CBeamscapePlaybackDlg::OnBack()
{
  if (playback)
    playback->StepBack();
}

void CBeamscapePlaybackDlg::OnForward()
{
  if (playback)
    playback->StepForward();
}

void CBeamscapePlaybackDlg::OnPrev()
{
  if (playback)
    playback->PreviousFile();
}

void CBeamscapePlaybackDlg::OnNext()
{
  if (playback)
    playback->NextFile();
}

void CBeamscapePlaybackDlg::OnHScroll(UINT code, UINT position, CScrollBar* scrollBar)
{
  (void)code;
  (void)position; // 16 bits only; the slider is asked instead
  CWnd* control = reinterpret_cast<CWnd*>(scrollBar);
  // Every notification seeks, so that dragging the thumb seeks all the way.
  if (playback && control && control->GetDlgCtrlID() == kSliderId && slider.m_hWnd) {
    lastFraction = kFractionUserMoved;
    sliderValue = kSliderUserMoved;
    playback->SeekFraction(float(slider.GetPos()) / float(kSliderRange));
  }
  Default();
}

void CBeamscapePlaybackDlg::OnTimer(UINT_PTR id)
{
  (void)id;
  // A held button steps once per tick, besides the step of its click when it is released.
  if (playback) {
    if (backButton.m_hWnd && (backButton.GetState() & BST_PUSHED))
      playback->StepBack();
    if (forwardButton.m_hWnd && (forwardButton.GetState() & BST_PUSHED))
      playback->StepForward();
  }
  Default();
}

void CBeamscapePlaybackDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
  Default();
  // The window can only be made wider than it was made.
  if (info && minTrackValid) {
    info->ptMinTrackSize.x = minTrackWidth;
    info->ptMinTrackSize.y = minTrackHeight;
    info->ptMaxTrackSize.y = minTrackHeight;
  }
}

void CBeamscapePlaybackDlg::OnSize(UINT type, int cx, int cy)
{
  (void)type;
  (void)cx;
  (void)cy;
  Default();
  RECT window {};
  GetWindowRect(&window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  if (lastSizeValid) {
    const int dx = width - lastWidth;
    const int dy = height - lastHeight;
    // The slider stretches with the window; Prev and Next keep their distance to its right edge.
    MoveControlEdges(slider, 0, 0, dx, dy);
    MoveControlEdges(nextButton, dx, dy, dx, dy);
    MoveControlEdges(prevButton, dx, dy, dx, dy);
    Invalidate(FALSE);
  }
  lastWidth = width;
  lastHeight = height;
  lastSizeValid = true;
}

void CBeamscapePlaybackDlg::MoveControlEdges(CWnd& control, int dLeft, int dTop, int dRight, int dBottom)
{
  if (!control.m_hWnd)
    return;
  WINDOWPLACEMENT placement {};
  placement.length = sizeof(placement);
  if (!control.GetWindowPlacement(&placement))
    return;
  placement.rcNormalPosition.left += dLeft;
  placement.rcNormalPosition.top += dTop;
  placement.rcNormalPosition.right += dRight;
  placement.rcNormalPosition.bottom += dBottom;
  control.SetWindowPlacement(&placement);
}

void CBeamscapePlaybackDlg::OnClose()
{
  // Only hidden: the visualisation window keeps this object and shows it again when asked.
  ShowWindow(SW_HIDE);
}
