/*
 * Edits one LVideoCodecState in a modal window. The constructor builds the template and keeps a
 * reference to the caller's record, OnInitDialog copies the record into the controls and greys out
 * what the capability bits or the handler rule out, and ShowQuality repeats the slider as a
 * percentage. Only OnOK writes to the record, under the same conditions, so closing the window in
 * another way leaves it as it was. The record has to outlive the dialog.
 */
#include "platform/video/dialogs/CVideoConfigureDlg.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr DWORD kBitsPerKilobit = 1000;
// Quality moves in whole percent per arrow key and ten percent per page.
constexpr int kQualityLine = 100;
constexpr int kQualityPage = 1000;
constexpr int kQualityPerPercent = 100;
constexpr FOURCC kH264 = make_fourcc('H', '2', '6', '4');

// OnInitDialog adds the names in this order to an unsorted list and OnOK casts the chosen index
// back to Speed, so the order here must stay that of the enumerators.
const char* const kSpeedNames[] = { "Fast", "Medium", "Slow" }; // by LVideoCodecState::Speed

// The order of the items is the tab order, and a label's shortcut key moves to the next control
// that takes the focus, so each label stands right before its own control.
const UiDialogItem kItems[] = {
  { WC_STATICA, "&Quality:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 10, 58, 8 },
  { TRACKBAR_CLASSA, "", CVideoConfigureDlg::QualitySlider, WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 0, 68, 7,
    110, 14 },
  { WC_STATICA, "", CVideoConfigureDlg::QualityValue, WS_VISIBLE | SS_RIGHT, 0, 180, 10, 24, 8 },
  { WC_STATICA, "&Key frame every:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 29, 58, 8 },
  { WC_EDITA, "", CVideoConfigureDlg::KeyFrameEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 0,
    68, 27, 44, 12 },
  { WC_STATICA, "frames", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 116, 29, 88, 8 },
  { WC_STATICA, "&Bit rate:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 47, 58, 8 },
  { WC_EDITA, "", CVideoConfigureDlg::BitRateEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 0,
    68, 45, 44, 12 },
  { WC_STATICA, "kbit/s (0: by quality)", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 116, 47, 88, 8 },
  { WC_STATICA, "&Speed:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 65, 58, 8 },
  { WC_COMBOBOXA, "", CVideoConfigureDlg::SpeedList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 68, 63,
    70, 60 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 100, 86, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 154, 86, 50, 14 },
};

UiDialogTemplate MakeTemplate()
{
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = 211;
  t.cy = 107;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}

// The number in an edit, clamped; text that is no number keeps the value it had.
DWORD ReadNumber(HWND dialog, int id, DWORD current, DWORD low, DWORD high)
{
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
  // An empty edit, or a number too large for a UINT, clears ok and returns current unclamped. With
  // low at 1, as for the key-frame interval, a typed 0 becomes 1.
  return ok ? std::clamp<DWORD>(value, low, high) : current;
}

} // namespace

UiDialogTemplate CVideoConfigureDlg::Template() { return MakeTemplate(); }

CVideoConfigureDlg::CVideoConfigureDlg(CWnd* parent, const std::string& caption, DWORD capabilities,
                                       LVideoCodecState& state)
  : m_caption(caption), m_template(MakeTemplate()), m_capabilities(capabilities), m_state(state)
{
  // Taken from the member copy, since the argument may be a temporary that is gone before DoModal
  // runs, as in RunConfigure.
  m_template.caption = m_caption.c_str();
  m_lpDialogTemplate = &m_template;
  m_pParentWnd = parent;
}

// The whole code is compared, so a handler spelled in lower case gets no speed.
bool CVideoConfigureDlg::HasSpeed(FOURCC handler) { return handler == kH264; }

void CVideoConfigureDlg::DoDataExchange(CDataExchange* dx)
{
  DDX_Control(dx, QualitySlider, m_quality);
  DDX_Control(dx, SpeedList, m_speed);
}

BOOL CVideoConfigureDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  const bool quality = (m_capabilities & VIDCF_QUALITY) != 0;
  const bool keyFrames = (m_capabilities & VIDCF_TEMPORAL) != 0;
  const bool bitRate = (m_capabilities & VIDCF_CRUNCH) != 0;
  const bool speed = HasSpeed(m_state.handler);

  // The range goes first: a position set before it would be clamped to the trackbar's default
  // range of 0 to 100.
  m_quality.SetRange(int(ICQUALITY_LOW), int(ICQUALITY_HIGH));
  m_quality.SetLineSize(kQualityLine);
  m_quality.SetPageSize(kQualityPage);
  m_quality.SetPos(int(m_state.quality));
  ShowQuality();
  if (keyFrames)
    SetDlgItemInt(m_hWnd, KeyFrameEdit, m_state.keyFrameInterval, FALSE);
  // Rounded to the nearest kilobit: 1234567 bit/s shows as 1235.
  if (bitRate)
    SetDlgItemInt(m_hWnd, BitRateEdit, (m_state.bitRate + kBitsPerKilobit / 2) / kBitsPerKilobit, FALSE);
  for (const char* name : kSpeedNames)
    m_speed.AddString(name);
  // An index outside the list leaves nothing selected; OnOK then sees -1 and keeps the speed.
  m_speed.SetCurSel(int(m_state.speed));

  // What the compressor does not have stays greyed out.
  const struct {
    int id;
    bool on;
  } enables[] = { { QualitySlider, quality }, { QualityValue, quality }, { KeyFrameEdit, keyFrames },
                  { BitRateEdit, bitRate }, { SpeedList, speed } };
  for (const auto& e : enables)
    ::EnableWindow(::GetDlgItem(m_hWnd, e.id), e.on);
  return TRUE;
}

void CVideoConfigureDlg::ShowQuality()
{
  char text[16];
  // Adding half a percent rounds to the nearest: 7549 shows as 75, 7550 as 76.
  std::snprintf(text, sizeof text, "%d", (m_quality.GetPos() + kQualityPerPercent / 2) / kQualityPerPercent);
  SetDlgItemText(QualityValue, text);
}

void CVideoConfigureDlg::OnHScroll(UINT, UINT, CScrollBar*) { ShowQuality(); }

void CVideoConfigureDlg::OnOK()
{
  if (m_capabilities & VIDCF_QUALITY)
    m_state.quality = DWORD(std::clamp(m_quality.GetPos(), int(ICQUALITY_LOW), int(ICQUALITY_HIGH)));
  if (m_capabilities & VIDCF_TEMPORAL)
    m_state.keyFrameInterval =
      ReadNumber(m_hWnd, KeyFrameEdit, m_state.keyFrameInterval, 1, LVideoCodecState::kMaxKeyFrameInterval);
  if (m_capabilities & VIDCF_CRUNCH) {
    // The edit shows whole kilobits: an untouched edit keeps the exact rate.
    const DWORD shown = (m_state.bitRate + kBitsPerKilobit / 2) / kBitsPerKilobit;
    // With 1234567 stored, an edit still at 1235 changes nothing, while 1300 stores 1300000. The
    // upper bound is divided down to kilobits, so the multiplication below can't exceed
    // kMaxBitRate.
    const DWORD kilobits = ReadNumber(m_hWnd, BitRateEdit, shown, 0, LVideoCodecState::kMaxBitRate / kBitsPerKilobit);
    if (kilobits != shown)
      m_state.bitRate = kilobits * kBitsPerKilobit;
  }
  if (HasSpeed(m_state.handler) && m_speed.GetCurSel() >= 0)
    m_state.speed = LVideoCodecState::Speed(m_speed.GetCurSel());
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CVideoConfigureDlg, CDialog)
ON_WM_HSCROLL()
END_MESSAGE_MAP()
