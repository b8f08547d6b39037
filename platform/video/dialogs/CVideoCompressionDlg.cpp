/*
 * Runs the modal dialog in which the user picks a video compressor and sets its options. Each
 * compressor has an entry that holds its values, and the controls show the current one. Probe
 * fills an entry from its compressor when it is first needed, Show copies it to the controls, and
 * Keep reads the controls back before the selection moves, before the compressor's own window
 * opens and on OK. The caller's options are read at the start and assigned only in OnOK, so a
 * cancelled dialog leaves them alone.
 */
#include "platform/video/dialogs/CVideoCompressionDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/CodePage1252.h"
#include "platform/base/GlobalMemory.h"

namespace {

// In upper case, because IsUncompressed compares it with a folded code.
constexpr FOURCC kHandlerDib = make_fourcc('D', 'I', 'B', ' ');
// ICInfo is asked by index; the bound only guards against a table that never ends.
constexpr DWORD kMaxCompressors = 256;
// What the dialog offers before the compressor says otherwise.
constexpr DWORD kDefaultKeyFrameEvery = 15;
constexpr DWORD kDefaultKilobytesPerSecond = 300;
constexpr DWORD kMaxKeyFrameEvery = 100000;
// This times kBytesPerKilobyte has to fit a DWORD, as entries hold the rate in bytes per second.
constexpr DWORD kMaxKilobytesPerSecond = 1000000;
// Quality moves in whole percent per arrow key and ten percent per page.
constexpr int kQualityLine = 100;
constexpr int kQualityPage = 1000;
// Quality words run 0 .. 10000, so 100 units make one percent.
constexpr int kQualityPerPercent = 100;

// In a Win32 dialog the item order is the tab order, and a label's mnemonic goes to the next
// control that can take the focus, so each label has to stay ahead of its control.
const UiDialogItem kItems[] = {
  { WC_STATICA, "&Compressor:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 7, 100, 8 },
  { WC_COMBOBOXA, "", CVideoCompressionDlg::CompressorList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0,
    7, 17, 170, 120 },
  { WC_STATICA, "Compression &quality:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 38, 100, 8 },
  { WC_STATICA, "", CVideoCompressionDlg::QualityValue, WS_VISIBLE | SS_RIGHT, 0, 147, 38, 30, 8 },
  { TRACKBAR_CLASSA, "", CVideoCompressionDlg::QualitySlider, WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 0, 7,
    48, 170, 14 },
  { WC_BUTTONA, "&Key frame every", CVideoCompressionDlg::KeyFrameCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
    7, 69, 72, 10 },
  { WC_EDITA, "", CVideoCompressionDlg::KeyFrameEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER,
    0, 82, 68, 40, 12 },
  { WC_STATICA, "frames", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 126, 70, 50, 8 },
  { WC_BUTTONA, "&Data rate", CVideoCompressionDlg::DataRateCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 85,
    72, 10 },
  { WC_EDITA, "", CVideoCompressionDlg::DataRateEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER,
    0, 82, 84, 40, 12 },
  { WC_STATICA, "KB/sec", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 126, 86, 50, 8 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 186, 7, 58, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 186, 24, 58, 14 },
  { WC_BUTTONA, "Con&figure...", CVideoCompressionDlg::Configure, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 186, 48,
    58, 14 },
  { WC_BUTTONA, "&About...", CVideoCompressionDlg::About, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 186, 65, 58, 14 },
};

// The template only points at kItems, which lives as long as the program, so it can be returned by
// value.
UiDialogTemplate MakeTemplate()
{
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = 251;
  t.cy = 104;
  t.caption = "Video Compression";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}

// Handler 0 and "DIB " in either case both mean that no compressor is used.
bool IsUncompressed(FOURCC handler) { return handler == 0 || fold_fourcc(handler) == kHandlerDib; }

// Stops at the terminator or at capacity, so a field filled to its last unit is not overrun. A
// character outside code page 1252 becomes '?'.
std::string Narrow(const char16_t* text, std::size_t capacity)
{
  std::string out;
  for (std::size_t i = 0; i < capacity && text[i]; ++i) {
    const int c = unicode_to_cp1252(text[i]);
    out.push_back(c < 0 ? '?' : char(c));
  }
  return out;
}

// The number in an edit, clamped; text that is no number keeps the value it had.
DWORD ReadNumber(HWND dialog, int id, DWORD current, DWORD low, DWORD high)
{
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
  // A typed 0 is a number and is raised to low, while an empty edit leaves ok FALSE and keeps
  // current.
  return ok ? std::clamp<DWORD>(value, low, high) : current;
}

// Rounds to the nearest kilobyte. The sum is 64-bit because adding half a kilobyte to a rate near
// the top of a DWORD would wrap.
DWORD Kilobytes(DWORD bytes)
{
  return DWORD((std::uint64_t(bytes) + CVideoCompressionDlg::kBytesPerKilobyte / 2) /
               CVideoCompressionDlg::kBytesPerKilobyte);
}

// Returns the compressor's private state record, or an empty vector when it has none or fails to
// give it.
std::vector<std::uint8_t> CompressorState(HIC compressor)
{
  // Without a buffer the message answers the size of the record; the second call below fills the
  // buffer.
  const LRESULT size = ICSendMessage(compressor, ICM_GETSTATE, 0, 0);
  // A state record is a few bytes; anything beyond a megabyte is no answer to trust.
  constexpr LRESULT kMaxStateBytes = 1 << 20;
  if (size <= 0 || size > kMaxStateBytes)
    return {};
  std::vector<std::uint8_t> state(std::size_t(size), 0);
  if (ICSendMessage(compressor, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(state.data()), DWORD_PTR(size)) <= 0)
    return {};
  return state;
}

} // namespace

UiDialogTemplate CVideoCompressionDlg::Template() { return MakeTemplate(); }

CVideoCompressionDlg::CVideoCompressionDlg(CWnd* parent, UINT flags, AVICOMPRESSOPTIONS& options)
  : m_flags(flags), m_options(options), m_template(MakeTemplate())
{
  // The base class is given a pointer, so the template is a member and lasts as long as the
  // dialog.
  m_lpDialogTemplate = &m_template;
  m_pParentWnd = parent;
}

void CVideoCompressionDlg::DoDataExchange(CDataExchange* dx)
{
  DDX_Control(dx, CompressorList, m_list);
  DDX_Control(dx, QualitySlider, m_quality);
  DDX_Control(dx, KeyFrameCheck, m_keyFrameCheck);
  DDX_Control(dx, DataRateCheck, m_dataRateCheck);
}

// Rebuilds m_entries with the uncompressed choice at index 0, so there is always an entry to fall
// back on. The others get only a handler and a name here; Probe asks for the rest.
void CVideoCompressionDlg::ListCompressors()
{
  m_entries.clear();
  Entry raw;
  raw.handler = kHandlerDib;
  raw.name = kUncompressedName;
  // Marked as probed so that Probe never tries to open a compressor for it.
  raw.probed = true;
  m_entries.push_back(raw);
  for (DWORD i = 0; i < kMaxCompressors; ++i) {
    ICINFO info;
    // A number below the count of compressors is taken as an index, so the first FALSE marks the
    // end of the table.
    if (!ICInfo(0, i, &info))
      break;
    HIC compressor = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
    if (!compressor)
      continue;
    ICINFO details;
    if (ICGetInfo(compressor, &details, sizeof details) > 0) {
      // Handlers that differ only in letter case, such as "mjpg" and "MJPG", count as one
      // compressor, and the first one found stays.
      const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                      [&](const Entry& e) { return fold_fourcc(e.handler) == fold_fourcc(details.fccHandler); });
      if (!listed) {
        Entry entry;
        entry.handler = details.fccHandler;
        entry.name = Narrow(details.szDescription, kIcDescriptionChars);
        m_entries.push_back(std::move(entry));
      }
    }
    ICClose(compressor);
  }
}

// Asks the compressor for its abilities and starting values. This happens once per entry, so
// coming back to a compressor does not overwrite what the user has set.
void CVideoCompressionDlg::Probe(Entry& entry)
{
  if (entry.probed)
    return;
  // Set before the open, so a compressor that fails to open is not tried again and its entry keeps
  // its initial values.
  entry.probed = true;
  HIC compressor = ICOpen(ICTYPE_VIDEO, entry.handler, ICMODE_QUERY);
  if (!compressor)
    return;
  ICINFO info;
  if (ICGetInfo(compressor, &info, sizeof info) > 0) {
    entry.quality = (info.dwFlags & VIDCF_QUALITY) != 0;
    // An option is offered only when the compressor has it and the caller's flags ask for it.
    entry.keyFrames = (info.dwFlags & VIDCF_TEMPORAL) && (m_flags & ICMF_CHOOSE_KEYFRAME);
    entry.dataRate = (info.dwFlags & VIDCF_CRUNCH) && (m_flags & ICMF_CHOOSE_DATARATE);
  }
  // The query flag only asks whether the window exists; nothing is shown.
  entry.configure = ICSendMessage(compressor, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(kIcQueryWindow),
                                  ICMF_CONFIGURE_QUERY) == ICERR_OK;
  entry.about =
    ICSendMessage(compressor, ICM_ABOUT, reinterpret_cast<DWORD_PTR>(kIcQueryWindow), ICMF_ABOUT_QUERY) == ICERR_OK;
  DWORD value = 0;
  // A compressor with a quality setting that gives no default starts at the highest quality.
  if (entry.quality && ICSendMessage(compressor, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&value), 0) == ICERR_OK)
    entry.qualityValue = std::min<DWORD>(value, ICQUALITY_HIGH);
  else if (entry.quality)
    entry.qualityValue = ICQUALITY_HIGH;
  entry.keyFrameEvery = kDefaultKeyFrameEvery;
  // An interval of 0 is no usable default, so 15 stays in that case.
  if (ICSendMessage(compressor, ICM_GETDEFAULTKEYFRAMERATE, reinterpret_cast<DWORD_PTR>(&value), 0) == ICERR_OK &&
      value > 0)
    entry.keyFrameEvery = std::min<DWORD>(value, kMaxKeyFrameEvery);
  entry.bytesPerSecond = kDefaultKilobytesPerSecond * CVideoCompressionDlg::kBytesPerKilobyte;
  // This instance has just been opened and given no settings, so the record holds the state it
  // starts with.
  entry.state = CompressorState(compressor);
  ICClose(compressor);
}

// Applies the caller's options to the matching entry and returns its index. Without valid options,
// or when their compressor is not listed, the answer is 0, the uncompressed entry.
int CVideoCompressionDlg::TakeInitialOptions()
{
  const AVICOMPRESSOPTIONS& o = m_options;
  if (!(o.dwFlags & AVICOMPRESSF_VALID))
    return 0;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    Entry& e = m_entries[i];
    const bool same = IsUncompressed(o.fccHandler) ? IsUncompressed(e.handler)
                                                   : fold_fourcc(e.handler) == fold_fourcc(o.fccHandler);
    if (!same)
      continue;
    // Has to come first: the tests below need the abilities it finds, and a later probe would
    // replace the caller's values with defaults.
    Probe(e);
    // ICQUALITY_DEFAULT (0xFFFFFFFF) lies above the range, so it leaves the compressor's own
    // default in place.
    if (e.quality && o.dwQuality <= ICQUALITY_HIGH)
      e.qualityValue = o.dwQuality;
    if (e.keyFrames && (o.dwFlags & AVICOMPRESSF_KEYFRAMES) && o.dwKeyFrameEvery > 0) {
      e.keyFramesOn = true;
      e.keyFrameEvery = std::min<DWORD>(o.dwKeyFrameEvery, kMaxKeyFrameEvery);
    }
    if (e.dataRate && (o.dwFlags & AVICOMPRESSF_DATARATE) && o.dwBytesPerSecond > 0) {
      e.dataRateOn = true;
      e.bytesPerSecond = std::min<DWORD>(o.dwBytesPerSecond, kMaxKilobytesPerSecond * kBytesPerKilobyte);
    }
    if (!IsUncompressed(e.handler) && o.lpParms && o.cbParms > 0) {
      const auto* bytes = static_cast<const std::uint8_t*>(o.lpParms);
      // The bytes are copied; the caller's block is neither kept nor freed.
      e.state.assign(bytes, bytes + o.cbParms);
    }
    return int(i);
  }
  return 0;
}

BOOL CVideoCompressionDlg::OnInitDialog()
{
  // The base call runs DoDataExchange, which attaches the control members used from here on.
  CDialog::OnInitDialog();
  // A trackbar holds its position within its range, so the range is set before Show sets a
  // position.
  m_quality.SetRange(int(ICQUALITY_LOW), int(ICQUALITY_HIGH));
  m_quality.SetLineSize(kQualityLine);
  m_quality.SetPageSize(kQualityPage);
  ListCompressors();
  // Strings are added in entry order and the combo box has no sort style, so a list index is also
  // an index into m_entries.
  for (const Entry& e : m_entries)
    m_list.AddString(e.name.c_str());
  m_current = TakeInitialOptions();
  m_list.SetCurSel(m_current);
  // Does nothing when TakeInitialOptions has already probed this entry.
  Probe(m_entries[std::size_t(m_current)]);
  Show(m_entries[std::size_t(m_current)]);
  return TRUE;
}

// The pointer stays valid while the dialog runs, because m_entries is filled in OnInitDialog and
// not resized afterwards.
CVideoCompressionDlg::Entry* CVideoCompressionDlg::Current()
{
  return m_current >= 0 && m_current < int(m_entries.size()) ? &m_entries[std::size_t(m_current)] : nullptr;
}

// Copies an entry to the controls. m_current must already name this entry, since ShowQuality looks
// it up through Current.
void CVideoCompressionDlg::Show(const Entry& entry)
{
  m_quality.SetPos(entry.quality ? int(entry.qualityValue) : 0);
  ShowQuality();
  m_keyFrameCheck.SetCheck(entry.keyFrames && entry.keyFramesOn ? BST_CHECKED : BST_UNCHECKED);
  m_dataRateCheck.SetCheck(entry.dataRate && entry.dataRateOn ? BST_CHECKED : BST_UNCHECKED);
  // Options the compressor does not have show no value.
  if (entry.keyFrames)
    SetDlgItemInt(m_hWnd, KeyFrameEdit, entry.keyFrameEvery, FALSE);
  else
    SetDlgItemText(KeyFrameEdit, "");
  if (entry.dataRate)
    SetDlgItemInt(m_hWnd, DataRateEdit, Kilobytes(entry.bytesPerSecond), FALSE);
  else
    SetDlgItemText(DataRateEdit, "");
  // Comes last because it reads the check boxes set above.
  EnableOptionControls(entry);
}

// An edit is enabled only while its box is ticked. The box is read from the control and not from
// the entry, which does not learn of a click until Keep runs.
void CVideoCompressionDlg::EnableOptionControls(const Entry& entry)
{
  const struct {
    int id;
    bool on;
  } enables[] = {
    { QualitySlider, entry.quality },
    { QualityValue, entry.quality },
    { KeyFrameCheck, entry.keyFrames },
    { KeyFrameEdit, entry.keyFrames && m_keyFrameCheck.GetCheck() == BST_CHECKED },
    { DataRateCheck, entry.dataRate },
    { DataRateEdit, entry.dataRate && m_dataRateCheck.GetCheck() == BST_CHECKED },
    { Configure, entry.configure },
    { About, entry.about },
  };
  for (const auto& e : enables)
    ::EnableWindow(::GetDlgItem(m_hWnd, e.id), e.on);
}

void CVideoCompressionDlg::ShowQuality()
{
  char text[16] = "";
  // Rounds to whole percent: position 7449 shows 74 and 7450 shows 75. The text is empty when the
  // compressor has no quality setting.
  if (const Entry* e = Current(); e && e->quality)
    std::snprintf(text, sizeof text, "%d", (m_quality.GetPos() + kQualityPerPercent / 2) / kQualityPerPercent);
  SetDlgItemText(QualityValue, text);
}

// Reads the controls back into the entry. Options the compressor lacks are skipped, because their
// controls show blanks or zero and not the entry's values.
void CVideoCompressionDlg::Keep(Entry& entry)
{
  if (entry.quality)
    entry.qualityValue = DWORD(std::clamp(m_quality.GetPos(), int(ICQUALITY_LOW), int(ICQUALITY_HIGH)));
  if (entry.keyFrames) {
    entry.keyFramesOn = m_keyFrameCheck.GetCheck() == BST_CHECKED;
    entry.keyFrameEvery = ReadNumber(m_hWnd, KeyFrameEdit, entry.keyFrameEvery, 1, kMaxKeyFrameEvery);
  }
  if (entry.dataRate) {
    entry.dataRateOn = m_dataRateCheck.GetCheck() == BST_CHECKED;
    // The edit shows whole kilobytes: an untouched edit keeps the exact rate.
    const DWORD shown = Kilobytes(entry.bytesPerSecond);
    const DWORD kilobytes = ReadNumber(m_hWnd, DataRateEdit, shown, 1, kMaxKilobytesPerSecond);
    // Typing the number already shown counts as untouched too.
    if (kilobytes != shown)
      entry.bytesPerSecond = kilobytes * kBytesPerKilobyte;
  }
}

void CVideoCompressionDlg::OnCompressorChanged()
{
  const int selected = m_list.GetCurSel();
  // Choosing the same entry again must not go through Show, which would put back the stored values
  // over edits not yet kept.
  if (selected == m_current || selected < 0 || selected >= int(m_entries.size()))
    return;
  // The controls still hold the previous compressor's values here, so they are kept before
  // m_current moves on.
  if (Entry* previous = Current())
    Keep(*previous);
  m_current = selected;
  Entry& entry = m_entries[std::size_t(selected)];
  Probe(entry);
  Show(entry);
}

// Only enables or disables the edit; the tick itself reaches the entry through Keep.
void CVideoCompressionDlg::OnKeyFrameCheck()
{
  if (const Entry* e = Current())
    EnableOptionControls(*e);
}

void CVideoCompressionDlg::OnDataRateCheck()
{
  if (const Entry* e = Current())
    EnableOptionControls(*e);
}

// Moving the slider updates just the percentage; Keep reads the position later.
void CVideoCompressionDlg::OnHScroll(UINT, UINT, CScrollBar*) { ShowQuality(); }

void CVideoCompressionDlg::OnConfigure()
{
  Entry* entry = Current();
  if (!entry || !entry->configure)
    return;
  // Brings the entry up to date first, so the compressor gets the slider's present position.
  Keep(*entry);
  HIC compressor = ICOpen(ICTYPE_VIDEO, entry->handler, ICMODE_QUERY);
  if (!compressor)
    return;
  // The compressor's window starts from what this dialog holds, and its answer comes back here.
  if (!entry->state.empty())
    ICSendMessage(compressor, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(entry->state.data()), entry->state.size());
  // Sent after the state, whose record can carry an older quality than the slider shows.
  if (entry->quality)
    ICSendMessage(compressor, ICM_SETQUALITY, entry->qualityValue, 0);
  // Any other answer, such as a cancelled window, leaves the entry as it was.
  if (ICSendMessage(compressor, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(m_hWnd), 0) == ICERR_OK) {
    // The new state lives in this open instance, so it is read before ICClose.
    entry->state = CompressorState(compressor);
    DWORD quality = 0;
    if (entry->quality && ICSendMessage(compressor, ICM_GETQUALITY, reinterpret_cast<DWORD_PTR>(&quality), 0) == ICERR_OK)
      entry->qualityValue = std::min<DWORD>(quality, ICQUALITY_HIGH);
    Show(*entry);
  }
  ICClose(compressor);
}

void CVideoCompressionDlg::OnAbout()
{
  const Entry* entry = Current();
  if (!entry || !entry->about)
    return;
  if (HIC compressor = ICOpen(ICTYPE_VIDEO, entry->handler, ICMODE_QUERY)) {
    ICSendMessage(compressor, ICM_ABOUT, reinterpret_cast<DWORD_PTR>(m_hWnd), 0);
    ICClose(compressor);
  }
}

void CVideoCompressionDlg::OnOK()
{
  Entry* entry = Current();
  if (!entry)
    return;
  Keep(*entry);
  // Built apart from m_options, whose interleave settings are still needed below.
  AVICOMPRESSOPTIONS chosen;
  chosen.fccType = streamtypeVIDEO;
  chosen.fccHandler = entry->handler;
  // Without a quality setting the word asks for the compressor's default, which TakeInitialOptions
  // ignores when the options come back.
  chosen.dwQuality = entry->quality ? entry->qualityValue : ICQUALITY_DEFAULT;
  chosen.dwFlags = AVICOMPRESSF_VALID;
  if (entry->keyFrames && entry->keyFramesOn) {
    chosen.dwFlags |= AVICOMPRESSF_KEYFRAMES;
    chosen.dwKeyFrameEvery = entry->keyFrameEvery;
  }
  if (entry->dataRate && entry->dataRateOn) {
    chosen.dwFlags |= AVICOMPRESSF_DATARATE;
    // A rate of 0 stands for no data rate, so at least 1 goes with the flag.
    chosen.dwBytesPerSecond = std::max<DWORD>(entry->bytesPerSecond, 1);
  }
  // Interleaving is not offered here: the caller's choice stays.
  chosen.dwFlags |= m_options.dwFlags & AVICOMPRESSF_INTERLEAVE;
  chosen.dwInterleaveEvery = m_options.dwInterleaveEvery;
  // The parameter block is fixed global memory that AVISaveOptionsFree releases. Without
  // memory the compressor starts from its defaults.
  if (!IsUncompressed(entry->handler) && !entry->state.empty()) {
    // A fixed block's handle is its address, so it serves directly as the copy target and as
    // lpParms.
    if (HGLOBAL block = GlobalAlloc(GMEM_FIXED, entry->state.size())) {
      std::memcpy(block, entry->state.data(), entry->state.size());
      chosen.lpParms = block;
      chosen.cbParms = DWORD(entry->state.size());
    }
  }
  // This replaces the caller's lpParms without freeing the old block, which remains the caller's.
  m_options = chosen;
  EndDialog(IDOK);
}

// OK and Cancel need no entry, as the base dialog's own map routes them to OnOK and OnCancel.
BEGIN_MESSAGE_MAP(CVideoCompressionDlg, CDialog)
ON_CONTROL(CBN_SELCHANGE, CVideoCompressionDlg::CompressorList, OnCompressorChanged)
ON_BN_CLICKED(CVideoCompressionDlg::Configure, OnConfigure)
ON_BN_CLICKED(CVideoCompressionDlg::About, OnAbout)
ON_BN_CLICKED(CVideoCompressionDlg::KeyFrameCheck, OnKeyFrameCheck)
ON_BN_CLICKED(CVideoCompressionDlg::DataRateCheck, OnDataRateCheck)
ON_WM_HSCROLL()
END_MESSAGE_MAP()
