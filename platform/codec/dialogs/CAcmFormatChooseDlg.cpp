/*
 * Lets the user pick an audio format in a modal dialog with two drop-down lists, one for format
 * tags and one for the formats of the chosen tag. Choose checks the request, then Gather fills
 * m_tags from the ACM enumerations before the window opens, and the dialog works from that list
 * alone. A row number in either list is also the index into m_tags or into the tag's formats, so
 * rows must stay in insertion order. The request is written only in OnOK, so Cancel leaves it
 * unchanged.
 */
#include "platform/codec/dialogs/CAcmFormatChooseDlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "platform/codec/AcmFormats.h"
#include "platform/ui/core/MessageBox.h"

using namespace acm_formats;

namespace {

// Style flags the chooser knows; hooks and custom templates have nothing to work on here.
constexpr DWORD kKnownStyles = ACMFORMATCHOOSE_STYLEF_SHOWHELP | ACMFORMATCHOOSE_STYLEF_ENABLEHOOK |
                               ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE |
                               ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_CONTEXTHELP;
// These flags are also in kKnownStyles, so Choose answers them with MMSYSERR_NOTSUPPORTED, while a
// flag outside both sets gives MMSYSERR_INVALFLAG.
constexpr DWORD kUnsupportedStyles = ACMFORMATCHOOSE_STYLEF_ENABLEHOOK | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE |
                                     ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE;
// Enumeration filters that compare against pwfxEnum.
constexpr DWORD kEnumNeedsFormat = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS |
                                   ACM_FORMATENUMF_NSAMPLESPERSEC | ACM_FORMATENUMF_WBITSPERSAMPLE |
                                   ACM_FORMATENUMF_CONVERT;
constexpr int kBytesPerKilobyte = 1024;

// Neither combo box has CBS_SORT: sorted rows would no longer match the indices into m_tags and
// formats.
const UiDialogItem kItems[] = {
  { WC_STATICA, "&Format:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 9, 42, 8 },
  { WC_COMBOBOXA, "", CAcmFormatChooseDlg::TagList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 52, 7,
    181, 120 },
  { WC_STATICA, "&Attributes:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 27, 42, 8 },
  { WC_COMBOBOXA, "", CAcmFormatChooseDlg::FormatList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 52,
    25, 181, 120 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 129, 49, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 183, 49, 50, 14 },
};

// The items are not copied; the template points at the static kItems and so may outlive this call.
// The caption is left to the constructor, which takes it from the request.
UiDialogTemplate MakeTemplate()
{
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = 240;
  t.cy = 70;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}

// Travels through the enumeration's DWORD_PTR instance. It can live on Gather's stack because the
// callback is done with it when acmFormatTagEnum returns.
struct TagCollector {
  std::vector<CAcmFormatChooseDlg::Tag>* tags;
};

// Several drivers may report the same tag. The first report sets the name and the position, later
// ones are dropped, and TRUE keeps the enumeration going.
BOOL CollectTag(HACMDRIVERID, ACMFORMATTAGDETAILSA* details, DWORD_PTR instance, DWORD)
{
  auto& tags = *reinterpret_cast<TagCollector*>(instance)->tags;
  const WORD tag = WORD(details->dwFormatTag);
  const bool known = std::any_of(tags.begin(), tags.end(), [&](const auto& t) { return t.tag == tag; });
  if (!known) {
    CAcmFormatChooseDlg::Tag entry;
    entry.tag = tag;
    // strnlen bounds the read in case the name fills the whole array without a terminator.
    entry.name.assign(details->szFormatTag, strnlen(details->szFormatTag, sizeof(details->szFormatTag)));
    tags.push_back(std::move(entry));
  }
  return TRUE;
}

// tag points into m_tags, which must not grow or shrink while formats are being collected.
struct FormatCollector {
  CAcmFormatChooseDlg::Tag* tag;
  DWORD room; // the request's buffer
};

BOOL CollectFormat(HACMDRIVERID, ACMFORMATDETAILSA* details, DWORD_PTR instance, DWORD)
{
  auto& c = *reinterpret_cast<FormatCollector*>(instance);
  const WAVEFORMATEX& format = *details->pwfx;
  // A format the caller's buffer cannot take is no choice.
  if (format.wFormatTag != c.tag->tag || RecordSize(format) > c.room)
    return TRUE;
  // The bytes have to be copied, since the enumeration writes its next format into the same
  // buffer. Comparing whole records also drops a format that a second driver repeats.
  LAcmFormatBytes bytes = ToBytes(format);
  const bool known =
    std::any_of(c.tag->formats.begin(), c.tag->formats.end(), [&](const auto& f) { return f.bytes == bytes; });
  if (!known) {
    CAcmFormatChooseDlg::Format entry;
    entry.bytes = std::move(bytes);
    entry.description.assign(details->szFormat, strnlen(details->szFormat, sizeof(details->szFormat)));
    c.tag->formats.push_back(std::move(entry));
  }
  return TRUE;
}

// A view, not a copy: it is valid only while the bytes live unchanged.
const WAVEFORMATEX& AsFormat(const LAcmFormatBytes& bytes) { return *reinterpret_cast<const WAVEFORMATEX*>(bytes.data()); }

// Adding half a kilobyte rounds to the nearest: 16000 bytes per second gives 16512 / 1024 = 16
// KB/s, where plain division would give 15. The rate is for display only; OnOK returns the bare
// description.
std::string DisplayText(const CAcmFormatChooseDlg::Format& f)
{
  const DWORD rate = AsFormat(f.bytes).nAvgBytesPerSec;
  return f.description + "   " + std::to_string((rate + kBytesPerKilobyte / 2) / kBytesPerKilobyte) + " KB/s";
}

} // namespace

UiDialogTemplate CAcmFormatChooseDlg::Template() { return MakeTemplate(); }

// m_template.caption points into m_title and m_lpDialogTemplate at m_template, so the object must
// stay where it was built and m_title must not change afterwards. A null or empty title selects
// the default.
CAcmFormatChooseDlg::CAcmFormatChooseDlg(ACMFORMATCHOOSEA& request) : m_request(request), m_template(MakeTemplate())
{
  m_title = request.pszTitle && *request.pszTitle ? request.pszTitle : kAcmFormatChooseTitle;
  m_template.caption = m_title.c_str();
  m_lpDialogTemplate = &m_template;
}

// Relies on acmFormatChooseA having checked pwfx and cbwfx. Formats are gathered before the thread
// is asked for a window, so a request that matches nothing gives ACMERR_NOTPOSSIBLE even where
// nobody could answer.
MMRESULT CAcmFormatChooseDlg::Choose(ACMFORMATCHOOSEA& request)
{
  if (request.fdwStyle & ~kKnownStyles)
    return MMSYSERR_INVALFLAG;
  if (request.fdwStyle & kUnsupportedStyles)
    return MMSYSERR_NOTSUPPORTED;
  if ((request.fdwEnum & kEnumNeedsFormat) && !request.pwfxEnum)
    return MMSYSERR_INVALPARAM;
  // The record to start from must lie within the buffer it is read from.
  if ((request.fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) && RecordSize(*request.pwfx) > request.cbwfx)
    return MMSYSERR_INVALPARAM;

  CAcmFormatChooseDlg dialog(request);
  const MMRESULT gathered = dialog.Gather();
  if (gathered != MMSYSERR_NOERROR)
    return gathered;
  // A handle that is no longer a window counts as no owner.
  HWND owner = request.hwndOwner && IsWindow(request.hwndOwner) ? request.hwndOwner : nullptr;
  if (!ui_thread_can_ask(owner))
    return ACMERR_CANCELED;
  dialog.m_pParentWnd = owner ? CWnd::FromHandle(owner) : nullptr;
  // Any result other than IDOK, a failed dialog included, is reported as a cancel.
  return dialog.DoModal() == IDOK ? MMSYSERR_NOERROR : ACMERR_CANCELED;
}

// Collects the tags first, then the formats of each, and finally drops tags left without formats,
// so a tag shown in the dialog has at least one row below it.
MMRESULT CAcmFormatChooseDlg::Gather()
{
  m_tags.clear();
  ACMFORMATTAGDETAILSA tagDetails;
  tagDetails.cbStruct = sizeof(tagDetails);
  TagCollector tags { &m_tags };
  MMRESULT r = acmFormatTagEnum(nullptr, &tagDetails, &CollectTag, reinterpret_cast<DWORD_PTR>(&tags), 0);
  if (r != MMSYSERR_NOERROR)
    return r;

  DWORD largest = 0;
  r = acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest);
  if (r != MMSYSERR_NOERROR)
    return r;
  const WAVEFORMATEX* reference = m_request.pwfxEnum;
  const std::size_t referenceSize = reference ? RecordSize(*reference) : 0;
  // One size serves both uses of the buffer: it must hold the reference on entry and the largest
  // format a driver writes later.
  const std::size_t room = std::max<std::size_t>({ largest, sizeof(WAVEFORMATEX), referenceSize });

  for (Tag& tag : m_tags) {
    if ((m_request.fdwEnum & ACM_FORMATENUMF_WFORMATTAG) && reference && reference->wFormatTag != tag.tag)
      continue;
    // The enumeration reads the filters' reference from its buffer and then reuses the buffer.
    LAcmFormatBytes buffer(room, 0);
    if (reference)
      std::memcpy(buffer.data(), reference, referenceSize);
    else
      reinterpret_cast<WAVEFORMATEX*>(buffer.data())->wFormatTag = tag.tag;
    ACMFORMATDETAILSA details;
    details.cbStruct = sizeof(details);
    details.dwFormatTag = tag.tag;
    details.pwfx = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
    details.cbwfx = DWORD(room);
    FormatCollector formats { &tag, m_request.cbwfx };
    // ACM_FORMATENUMF_WFORMATTAG is added whatever the caller asked, to limit each pass to the tag
    // in hand.
    r = acmFormatEnum(nullptr, &details, &CollectFormat, reinterpret_cast<DWORD_PTR>(&formats),
                      m_request.fdwEnum | ACM_FORMATENUMF_WFORMATTAG);
    if (r != MMSYSERR_NOERROR)
      return r;
  }
  m_tags.erase(std::remove_if(m_tags.begin(), m_tags.end(), [](const Tag& t) { return t.formats.empty(); }),
               m_tags.end());
  return m_tags.empty() ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

// Gives -1 for both when there are no tags. Without the init style, or when the wanted tag is not
// offered, the first tag and its first format stand.
void CAcmFormatChooseDlg::InitialChoice(int& tag, int& format) const
{
  tag = m_tags.empty() ? -1 : 0;
  format = tag < 0 ? -1 : 0;
  if (!(m_request.fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT))
    return;
  const WAVEFORMATEX& wanted = *m_request.pwfx;
  for (std::size_t t = 0; t < m_tags.size(); ++t) {
    if (m_tags[t].tag != wanted.wFormatTag)
      continue;
    tag = int(t);
    // The record itself, or else the closest by channels, rate, sample size and data rate.
    const LAcmFormatBytes exact = ToBytes(wanted);
    // Tuples compare from left to right, so channels outweigh everything after them. For a wanted
    // 2 channels at 44100 Hz, 2 channels at 22050 Hz gives (0, 22050, ...) and beats 1 channel at
    // 44100 Hz with (1, 0, ...). The 64-bit casts keep the unsigned differences from wrapping.
    auto distance = [&](const WAVEFORMATEX& f) {
      return std::make_tuple(std::abs(int(f.nChannels) - int(wanted.nChannels)),
                             std::llabs(std::int64_t(f.nSamplesPerSec) - std::int64_t(wanted.nSamplesPerSec)),
                             std::abs(int(f.wBitsPerSample) - int(wanted.wBitsPerSample)),
                             std::llabs(std::int64_t(f.nAvgBytesPerSec) - std::int64_t(wanted.nAvgBytesPerSec)));
    };
    const auto& list = m_tags[t].formats;
    format = 0;
    for (std::size_t f = 0; f < list.size(); ++f) {
      if (list[f].bytes == exact) {
        format = int(f);
        break;
      }
      // The strict comparison keeps the earlier format on a tie.
      if (distance(AsFormat(list[f].bytes)) < distance(AsFormat(list[std::size_t(format)].bytes)))
        format = int(f);
    }
    return;
  }
}

void CAcmFormatChooseDlg::DoDataExchange(CDataExchange* dx)
{
  DDX_Control(dx, TagList, m_tagList);
  DDX_Control(dx, FormatList, m_formatList);
}

BOOL CAcmFormatChooseDlg::OnInitDialog()
{
  // The base call runs DoDataExchange, which attaches both list members to their controls; they
  // cannot be filled before it.
  CDialog::OnInitDialog();
  for (const Tag& t : m_tags)
    m_tagList.AddString(t.name.c_str());
  int format = -1;
  InitialChoice(m_tag, format);
  m_tagList.SetCurSel(m_tag);
  FillFormats(format);
  return TRUE;
}

// Keeps the list, m_format and the OK button in step. A select beyond the rows becomes -1, which
// clears the selection and disables OK; that happens for 0 on an empty list. m_format is set here
// because SetCurSel sends no CBN_SELCHANGE.
void CAcmFormatChooseDlg::FillFormats(int select)
{
  m_formatList.ResetContent();
  if (m_tag >= 0 && m_tag < int(m_tags.size()))
    for (const Format& f : m_tags[std::size_t(m_tag)].formats)
      m_formatList.AddString(DisplayText(f).c_str());
  m_format = select < m_formatList.GetCount() ? select : -1;
  m_formatList.SetCurSel(m_format);
  if (CWnd* ok = GetDlgItem(IDOK))
    ok->EnableWindow(m_format >= 0);
}

void CAcmFormatChooseDlg::OnTagChanged()
{
  const int tag = m_tagList.GetCurSel();
  // Picking the same tag again keeps the chosen format instead of jumping back to the first.
  if (tag == m_tag)
    return;
  m_tag = tag;
  FillFormats(0);
}

void CAcmFormatChooseDlg::OnFormatChanged()
{
  m_format = m_formatList.GetCurSel();
  if (CWnd* ok = GetDlgItem(IDOK))
    ok->EnableWindow(m_format >= 0);
}

// An index out of range leaves the dialog open and the request untouched. Otherwise just the
// chosen record's bytes are written, and any rest of the caller's buffer keeps its content.
void CAcmFormatChooseDlg::OnOK()
{
  if (m_tag < 0 || m_tag >= int(m_tags.size()))
    return;
  const Tag& tag = m_tags[std::size_t(m_tag)];
  if (m_format < 0 || m_format >= int(tag.formats.size()))
    return;
  const Format& chosen = tag.formats[std::size_t(m_format)];
  // Gather offered only records that fit the buffer.
  std::memcpy(m_request.pwfx, chosen.bytes.data(), chosen.bytes.size());
  CopyText(m_request.szFormatTag, sizeof(m_request.szFormatTag), tag.name);
  CopyText(m_request.szFormat, sizeof(m_request.szFormat), chosen.description);
  // Formats here have no saved names.
  if (m_request.pszName && m_request.cchName > 0)
    m_request.pszName[0] = '\0';
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CAcmFormatChooseDlg, CDialog)
ON_CONTROL(CBN_SELCHANGE, CAcmFormatChooseDlg::TagList, OnTagChanged)
ON_CONTROL(CBN_SELCHANGE, CAcmFormatChooseDlg::FormatList, OnFormatChanged)
END_MESSAGE_MAP()
