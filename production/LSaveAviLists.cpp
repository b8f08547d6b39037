/*
 * Fills the combo boxes for video compressors, sound tags and sound variants, and keeps the sound
 * choice in step with them. Each rebuild clears its combo and array, collects and sorts entries,
 * fills the combo in array order, preselects one and runs the code for a selection. On the sound
 * side this is a chain: the tag list leads to the variant list, which leads to the selected
 * format. ProbeAcmDriver serves both sound lists; m_listingTags and m_collectingFormats tell its
 * callbacks which one is being filled. Combo index and array index must agree, so the combos must
 * keep the order of insertion.
 */
#include "production/LSaveAviLists.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "media/sound/WaveFormatFunctions.h"
#include "platform/gdi/WinGdi.h"
#include "platform/ui/core/WinCtrl.h"
#include "system/defines/StrFunctions.h"
#include "system/modules/DspCharset.h"

namespace {

// ICInfo is asked by index; no system has this many compressors, and a manager that never
// says "no more" cannot keep the dialog in the loop.
constexpr DWORD kMaxCompressorIndex = 4096;
// A padded tag name never grows beyond this many characters, whatever the font measures.
constexpr int kMaxPaddedChars = 255;
// Bits per sample of 0 (compressed formats) count as this many when measuring closeness.
constexpr int kDefaultBits = 16;

// A text of a fixed-size field that may lack its terminator.
XAString<char> FieldText(const char* field, std::size_t size)
{
  // The search stops at the field's end, so a 32-character field filled without a zero gives
  // length 32 instead of running into the next member.
  const void* end = std::memchr(field, 0, size);
  const std::size_t length = end ? std::size_t(static_cast<const char*>(end) - field) : size;
  return XAString<char>(field, int(length));
}

template <std::size_t N> XAString<char> FieldText(const char (&field)[N]) { return FieldText(field, N); }

// std::less orders unrelated pointers consistently, which a plain < does not promise; the sort
// orders need that for their last tie-break.
bool PointerLess(const void* a, const void* b) { return std::less<const void*>()(a, b); }

// Codes are stored signed but ordered by their bits: -1 counts as 4294967295 and sorts last, not
// first.
std::uint32_t Unsigned(std::int32_t v) { return std::uint32_t(v); }

// The 64-bit parameters let two DWORD values be subtracted in either direction without wrapping.
std::int64_t Distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

int BitsOf(const WAVEFORMATEX& f) { return f.wBitsPerSample == 0 ? kDefaultBits : f.wBitsPerSample; }

} // namespace

// ---- entry orders

bool LSaveAviLists::CodecEntry::Less(const CodecEntry& a, const CodecEntry& b)
{
  if (const int c = str_compare_natural(a.name.CStr(), b.name.CStr()); c != 0)
    return c < 0;
  // Handler and type decide between names that compare equal, so the order does not depend on the
  // enumeration.
  if (a.fccHandler != b.fccHandler)
    return Unsigned(a.fccHandler) < Unsigned(b.fccHandler);
  return Unsigned(a.fccType) < Unsigned(b.fccType);
}

bool LSaveAviLists::AcmFormatTagEntry::Less(const AcmFormatTagEntry& a, const AcmFormatTagEntry& b)
{
  if (a.formatTag != b.formatTag) {
    // PCM goes to the top whatever its name. The tags differ here, so at most one of the two is
    // PCM; two PCM entries of different drivers fall through to the names.
    if (a.formatTag == WAVE_FORMAT_PCM)
      return true;
    if (b.formatTag == WAVE_FORMAT_PCM)
      return false;
  }
  if (const int c = str_compare_natural(a.name.CStr(), b.name.CStr()); c != 0)
    return c < 0;
  const XAString<char> longA = FieldText(a.driverDetails.szLongName);
  const XAString<char> longB = FieldText(b.driverDetails.szLongName);
  if (const int c = str_compare_natural(longA.CStr(), longB.CStr()); c != 0)
    return c < 0;
  if (a.formatTag != b.formatTag)
    return Unsigned(a.formatTag) < Unsigned(b.formatTag);
  return PointerLess(a.driverId, b.driverId);
}

bool LSaveAviLists::AcmFormatEntry::Less(const AcmFormatEntry& a, const AcmFormatEntry& b)
{
  const WAVEFORMATEX* fa = WaveFormatOf(a.format);
  const WAVEFORMATEX* fb = WaveFormatOf(b.format);
  if (!fa || !fb)
    return PointerLess(fa, fb); // entries without a record first
  // From here on larger values come first: 44100 Hz stands above 22050 Hz, and 16 bits above 8.
  // PreselectFormat keeps the earlier entry on a tie, so this order also settles which of two
  // equally close variants is preselected.
  if (fa->wFormatTag != fb->wFormatTag)
    return fa->wFormatTag > fb->wFormatTag;
  if (fa->nSamplesPerSec != fb->nSamplesPerSec)
    return fa->nSamplesPerSec > fb->nSamplesPerSec;
  if (fa->wBitsPerSample != fb->wBitsPerSample)
    return fa->wBitsPerSample > fb->wBitsPerSample;
  if (fa->nChannels != fb->nChannels)
    return fa->nChannels > fb->nChannels;
  if (fa->nAvgBytesPerSec != fb->nAvgBytesPerSec)
    return fa->nAvgBytesPerSec > fb->nAvgBytesPerSec;
  if (const int c = str_compare_natural(a.name.CStr(), b.name.CStr()); c != 0)
    return c < 0;
  return PointerLess(fa, fb);
}

// ---- helpers

void LSaveAviLists::TakeSelectedText(HWND combo)
{
  if (!combo)
    return;
  const LRESULT index = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (index < 0)
    return;
  const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
  if (length < 0)
    return;
  // The length excludes the terminator, hence the extra character. The buffer starts zeroed, so it
  // holds a valid empty string even if the combo copies nothing.
  std::unique_ptr<char[]> item(new (std::nothrow) char[std::size_t(length) + 1]());
  if (!item)
    return;
  ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(item.get()));
  // A drop-down list shows its selected item already; setting the same text again would
  // select the first item of that text instead, which may be another entry.
  const int shownLength = ::GetWindowTextLengthA(combo);
  std::unique_ptr<char[]> shown(new (std::nothrow) char[std::size_t(shownLength > 0 ? shownLength : 0) + 1]());
  if (!shown)
    return;
  ::GetWindowTextA(combo, shown.get(), shownLength + 1);
  if (std::strcmp(shown.get(), item.get()) != 0)
    ::SetWindowTextA(combo, item.get());
}

// Returns -1 for a missing control, for no selection and for an index outside the array, so
// callers can index with a result of 0 or more without another check.
int LSaveAviLists::SelectedIndex(int id, int count) const
{
  HWND combo = Control(id);
  if (!combo)
    return -1;
  const LRESULT index = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
  return index >= 0 && index < count ? int(index) : -1;
}

// The pointer refers into m_codecs and must not be kept across RebuildCodecList, which empties and
// refills that array.
const LSaveAviLists::CodecEntry* LSaveAviLists::SelectedCodec() const
{
  const int index = SelectedIndex(IDC_CODEC, m_codecs.GetSize());
  return index >= 0 ? &m_codecs[index] : nullptr;
}

// ---- video compressors

void LSaveAviLists::RebuildCodecList(const AVICOMPRESSOPTIONS& options)
{
  HWND combo = Control(IDC_CODEC);
  if (combo)
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  m_codecs.Reset(0, kListGrowth);

  ICINFO info;
  // Type 0 matches compressors of every type, and the handler argument carries the running index.
  for (DWORD i = 0; i < kMaxCompressorIndex && ICInfo(0, i, &info); ++i) {
    HIC compressor = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
    if (!compressor)
      continue;
    // The enumeration advances by i alone, so info can be cleared and refilled with the opened
    // compressor's own details.
    info = ICINFO {};
    if (ICGetInfo(compressor, &info, sizeof(info)) > 0) {
      // The description may fill its field completely, so the last character is forced to zero
      // before the conversion reads it.
      info.szDescription[kIcDescriptionChars - 1] = 0;
      CodecEntry entry;
      entry.fccType = std::int32_t(info.fccType);
      entry.fccHandler = std::int32_t(info.fccHandler);
      entry.name = XAString<char>::ConstructFromWide(info.szDescription, int(WideConversion::ActiveCodePage), '?');
      // The first compressor of a description stands for all of them.
      bool known = false;
      for (int k = 0; k < m_codecs.GetSize() && !known; ++k)
        known = str_equal(m_codecs[k].name.CStr(), entry.name.CStr());
      if (!known)
        m_codecs.Append(entry);
    }
    ICClose(compressor);
  }
  CodecEntry temp;
  HArray<CodecEntry>::Sort(m_codecs, temp, 0, m_codecs.GetSize() - 1, &CodecEntry::Less);

  // Added after the sort so that it stays at index 0 whatever its name, and before the combo is
  // filled so that the indices still agree.
  CodecEntry uncompressed;
  uncompressed.fccType = 0;
  uncompressed.fccHandler = std::int32_t(kDibHandler);
  uncompressed.name = kUncompressedName;
  m_codecs.Prepend(uncompressed);

  if (combo)
    for (int i = 0; i < m_codecs.GetSize(); ++i)
      ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_codecs[i].name.CStr()));

  // Index 0, the uncompressed entry, remains chosen when the options are not marked valid or their
  // handler is not in the list. Only the handler is compared, and the first match wins.
  int chosen = 0;
  if (options.dwFlags & AVICOMPRESSF_VALID)
    for (int i = 0; i < m_codecs.GetSize(); ++i)
      if (DWORD(m_codecs[i].fccHandler) == options.fccHandler) {
        chosen = i;
        break;
      }
  if (combo)
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(chosen), 0);
  // CB_SETCURSEL sends no selection notification, so the owner is told here.
  if (m_onCodecSelected)
    m_onCodecSelected();
}

// ---- sound-compression drivers

BOOL LSaveAviLists::ProbeAcmDriverCallback(HACMDRIVERID driverId, DWORD_PTR instance, DWORD)
{
  // The list object travels through the ACM as the instance value. Returning TRUE from these
  // callbacks continues an enumeration, FALSE ends it.
  return reinterpret_cast<LSaveAviLists*>(instance)->ProbeAcmDriver(driverId);
}

BOOL LSaveAviLists::OnAcmFormatCallback(HACMDRIVERID, ACMFORMATDETAILSA* details, DWORD_PTR instance, DWORD)
{
  return details ? reinterpret_cast<LSaveAviLists*>(instance)->OnAcmFormat(*details) : TRUE;
}

BOOL LSaveAviLists::OnAcmFormatTagCallback(HACMDRIVERID driverId, ACMFORMATTAGDETAILSA* details, DWORD_PTR instance,
                                           DWORD)
{
  return details ? reinterpret_cast<LSaveAviLists*>(instance)->OnAcmFormatTag(driverId, *details) : TRUE;
}

// Opens one driver and runs its formats, and while tags are listed also its tags, through the
// callbacks. It returns TRUE on failure too, so that acmDriverEnum passes over a driver that
// cannot be queried and goes on to the next. Once the driver is open, every way out has to close
// it.
BOOL LSaveAviLists::ProbeAcmDriver(HACMDRIVERID driverId)
{
  ACMDRIVERDETAILSA details;
  details.cbStruct = sizeof(details);
  if (acmDriverDetailsA(driverId, &details, 0) != MMSYSERR_NOERROR)
    return TRUE;
  HACMDRIVER driver = nullptr;
  if (acmDriverOpen(&driver, driverId, 0) != MMSYSERR_NOERROR)
    return TRUE;

  DWORD size = 0;
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) != MMSYSERR_NOERROR) {
    acmDriverClose(driver, 0);
    return TRUE;
  }
  const WAVEFORMATEX* source = WaveFormatOf(m_sound.sourceFormat);
  const DWORD sourceSize = DWORD(WaveFormatSize(source));
  // The buffer must hold both the largest format the ACM reports and the source record copied in
  // below: with a maximum of 50 bytes and a source of 60, it gets 60.
  if (source && sourceSize >= size)
    size = sourceSize;
  // No record is smaller than the base record or larger than its 16-bit extra size allows.
  size = std::clamp<DWORD>(size, sizeof(WAVEFORMATEX), DWORD(kWaveFormatMaxRecordBytes));
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]());
  if (!buffer) {
    acmDriverClose(driver, 0);
    return TRUE;
  }
  auto* format = reinterpret_cast<WAVEFORMATEX*>(buffer.get());
  // With the convert flag the enumeration reads this record as the format to convert from, so it
  // has to be in place before acmFormatEnum is called.
  if (source)
    WaveFormatCopy(source, format);

  ACMFORMATDETAILSA formatDetails;
  formatDetails.cbStruct = sizeof(formatDetails);
  formatDetails.dwFormatTag = 0;
  formatDetails.pwfx = format;
  formatDetails.cbwfx = size;
  // Reset for each driver; OnAcmFormat sets it during the enumeration and it is read right
  // afterwards.
  m_anyFormatFound = false;
  // A driver without converter support cannot convert between two formats of the same tag. Its PCM
  // formats are passed over, so PCM is not listed again for every codec that merely takes PCM as
  // input.
  m_skipPcm = (details.fdwSupport & ACMDRIVERDETAILS_SUPPORTF_CONVERTER) == 0;
  // With a source only the formats it can be converted to.
  acmFormatEnum(driver, &formatDetails, &OnAcmFormatCallback, reinterpret_cast<DWORD_PTR>(this),
                source ? ACM_FORMATENUMF_CONVERT : 0);

  // The test is per driver: one acceptable format is enough to list its tags. The details are
  // stored first because OnAcmFormatTag copies them into each entry, and m_skipPcm must keep its
  // value until this second enumeration is over.
  if (m_listingTags && m_anyFormatFound) {
    m_driverDetails = details;
    ACMFORMATTAGDETAILSA tagDetails;
    tagDetails.cbStruct = sizeof(tagDetails);
    acmFormatTagEnum(driver, &tagDetails, &OnAcmFormatTagCallback, reinterpret_cast<DWORD_PTR>(this), 0);
  }
  m_skipPcm = false;
  acmDriverClose(driver, 0);
  return TRUE;
}

BOOL LSaveAviLists::OnAcmFormat(const ACMFORMATDETAILSA& details)
{
  const WAVEFORMATEX* format = details.pwfx;
  if (!format)
    return TRUE;
  // Layer-3 records without their extra bytes cannot describe the stream to a player.
  if ((m_skipPcm && format->wFormatTag == WAVE_FORMAT_PCM) ||
      (format->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && format->cbSize == 0))
    return TRUE;
  m_anyFormatFound = true;
  // Tag 0 accepts every tag. RebuildFormatList sets the tag before it probes, so only the variants
  // of the selected tag are collected.
  if (m_collectingFormats && (m_sound.formatTag == 0 || m_sound.formatTag == format->wFormatTag)) {
    // A record must lie within the buffer the driver wrote it into.
    if (DWORD(WaveFormatSize(format)) > details.cbwfx)
      return TRUE;
    AcmFormatEntry entry;
    entry.format = WaveFormatToBlob(format);
    if (!entry.format)
      return TRUE;
    entry.name = FieldText(details.szFormat);
    m_formats.Append(entry);
  }
  // While tags are listed one acceptable format is enough.
  return m_collectingFormats ? TRUE : FALSE;
}

BOOL LSaveAviLists::OnAcmFormatTag(HACMDRIVERID driverId, const ACMFORMATTAGDETAILSA& details)
{
  if ((m_skipPcm && details.dwFormatTag == WAVE_FORMAT_PCM) || !m_listingTags)
    return TRUE;
  AcmFormatTagEntry entry;
  entry.driverId = driverId;
  entry.formatTag = std::int32_t(details.dwFormatTag);
  entry.name = FieldText(details.szFormatTag);
  entry.driverDetails = m_driverDetails;
  m_formatTags.Append(entry);
  return TRUE;
}

// ---- the "Format" list

void LSaveAviLists::PadTagNames()
{
  // Appends blanks to the shorter names until they are as wide as the widest, so that the driver
  // names behind them line up in a proportional font. With a widest name of 50 pixels and a blank
  // of 4, a name of 40 grows to 44, 48 and 52; the overshoot stays below one blank.
  if (!m_dialog || m_formatTags.GetSize() == 0)
    return;
  HDC dc = ::GetDC(m_dialog);
  if (!dc)
    return;
  // A fresh device context carries the system font, so the dialog's font is selected for the
  // widths to match what is displayed. Without a dialog font the system font is the right one.
  HFONT font = reinterpret_cast<HFONT>(::SendMessageA(m_dialog, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  auto width = [dc](const XAString<char>& text) {
    SIZE size {};
    ::GetTextExtentPoint32A(dc, text.CStr(), text.Length(), &size);
    return size.cx;
  };
  LONG widest = 0;
  for (int i = 0; i < m_formatTags.GetSize(); ++i)
    widest = std::max(widest, width(m_formatTags[i].name));
  for (int i = 0; i < m_formatTags.GetSize(); ++i) {
    XAString<char>& name = m_formatTags[i].name;
    LONG current = width(name);
    while (current < widest && name.Length() < kMaxPaddedChars) {
      name += " ";
      const LONG next = width(name);
      if (next <= current)
        break; // a blank without width would never get there
      current = next;
    }
  }
  // The dialog's font must not stay selected in a context that is given back.
  if (oldFont)
    ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_dialog, dc);
}

// Walks the list once and replaces the choice whenever a better entry turns up; an empty list
// gives -1. Example: the saved choice is tag 85 of driver C, the source is PCM, and the entries
// are PCM of A, 85 of B and 85 of C. Entry 0 is the start, entry 1 replaces it by its tag, and
// entry 2 replaces that by its driver, so the result is 2.
int LSaveAviLists::PreselectFormatTag() const
{
  const std::int32_t savedTag = m_sound.formatTag;
  const HACMDRIVERID savedDriver = m_sound.acmDriverId;
  const WAVEFORMATEX* source = WaveFormatOf(m_sound.sourceFormat);
  int chosen = -1;
  std::int32_t chosenTag = 0;
  HACMDRIVERID chosenDriver = nullptr;
  for (int i = 0; i < m_formatTags.GetSize(); ++i) {
    const AcmFormatTagEntry& e = m_formatTags[i];
    if (chosen < 0) {
      chosen = i;
      chosenTag = e.formatTag; // the driver stays as it was
    }
    bool take = false;
    bool bySource = false;
    if (savedTag != 0) {
      if (chosenTag != savedTag) {
        take = e.formatTag == savedTag;
        bySource = !take;
      } else {
        // The saved tag, preferably from the saved driver.
        take = e.formatTag == savedTag && e.driverId == savedDriver && chosenDriver != savedDriver;
      }
    } else if (chosenDriver != savedDriver) {
      // With no saved tag, the saved driver's first entry wins. With no saved driver either, this
      // branch is not entered and entry 0 stays.
      take = e.driverId == savedDriver;
      bySource = !take;
    }
    if (bySource) {
      if (source && chosenTag != source->wFormatTag)
        take = e.formatTag == source->wFormatTag;
      if (!source || (chosenTag != source->wFormatTag && !take))
        take = chosenTag != WAVE_FORMAT_PCM && e.formatTag == WAVE_FORMAT_PCM;
    }
    if (take) {
      chosen = i;
      chosenTag = e.formatTag;
      chosenDriver = e.driverId;
    }
  }
  return chosen;
}

void LSaveAviLists::RebuildFormatTagList()
{
  const BOOL enable = m_sound.audioEnabled ? TRUE : FALSE;
  for (int id : { IDC_AUDIO_GROUP, IDC_FORMAT_LABEL, IDC_VARIANT_LABEL, IDC_FORMAT_TAG, IDC_FORMAT })
    if (HWND control = Control(id))
      ::EnableWindow(control, enable);
  HWND combo = Control(IDC_FORMAT_TAG);
  if (combo)
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  m_formatTags.Reset(0, kListGrowth);

  // With sound switched off the index stays -1, and the calls that follow from OnFormatTagCombo
  // then clear the driver, the tag and the selected format as well.
  int chosen = -1;
  if (m_sound.audioEnabled) {
    m_listingTags = true;
    acmDriverEnum(&ProbeAcmDriverCallback, reinterpret_cast<DWORD_PTR>(this), 0);
    m_listingTags = false;
    AcmFormatTagEntry temp;
    HArray<AcmFormatTagEntry>::Sort(m_formatTags, temp, 0, m_formatTags.GetSize() - 1, &AcmFormatTagEntry::Less);

    // A driver remembered by name only (its id changes between runs) is found again.
    if (!m_sound.acmDriverId && !m_sound.acmDriverName.IsEmpty())
      for (int i = 0; i < m_formatTags.GetSize(); ++i) {
        const ACMDRIVERDETAILSA& d = m_formatTags[i].driverDetails;
        // The remembered name may be just a part of the driver's short or long name. The first
        // match in sorted order wins, and it must be found before PreselectFormatTag, which
        // compares ids.
        if (FieldText(d.szShortName).Find(m_sound.acmDriverName, 0) >= 0 ||
            FieldText(d.szLongName).Find(m_sound.acmDriverName, 0) >= 0) {
          m_sound.acmDriverId = m_formatTags[i].driverId;
          break;
        }
      }

    // Padding changes the stored names, so it comes after the sort, where trailing blanks could
    // affect the comparison, and before the combo texts are built from them.
    PadTagNames();
    if (combo)
      for (int i = 0; i < m_formatTags.GetSize(); ++i) {
        const AcmFormatTagEntry& e = m_formatTags[i];
        const XAString<char> text = e.name + "  " + FieldText(e.driverDetails.szLongName);
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.CStr()));
      }
    // This must read the saved tag and driver now, because RebuildFormatList, reached through
    // OnFormatTagCombo, overwrites both.
    chosen = PreselectFormatTag();
  }
  if (combo)
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(chosen), 0);
  OnFormatTagCombo();
}

void LSaveAviLists::OnFormatTagCombo()
{
  TakeSelectedText(Control(IDC_FORMAT_TAG));
  RebuildFormatList();
}

// ---- the "Variant" list

int LSaveAviLists::PreselectFormat() const
{
  // No driver id means that no tag is selected, so there is nothing to choose from.
  if (!m_sound.acmDriverId || m_formats.GetSize() == 0)
    return -1;
  const WAVEFORMATEX* source = WaveFormatOf(m_sound.sourceFormat);
  const WAVEFORMATEX* preferred = WaveFormatOf(m_sound.preferredFormat);
  const WORD tag = m_sound.formatTag;
  int chosen = 0;
  for (int i = 0; i < m_formats.GetSize(); ++i) {
    // b is the best entry so far and c the candidate; c replaces b only when it is strictly
    // better.
    const WAVEFORMATEX* b = WaveFormatOf(m_formats[chosen].format);
    const WAVEFORMATEX* c = WaveFormatOf(m_formats[i].format);
    if (!b || !c)
      continue;
    bool take = false;
    if (!source && tag == 0) {
      take = b->wFormatTag != WAVE_FORMAT_PCM && c->wFormatTag == WAVE_FORMAT_PCM;
    } else if (tag != 0 && b->wFormatTag != tag && c->wFormatTag == tag) {
      take = true;
    } else if (tag != 0 && b->wFormatTag == tag && c->wFormatTag != tag) {
      take = false;
    } else {
      // Closeness to the preferred format when it has the chosen one's tag, else to the
      // source: channels, then rate, bits and bytes per second decide.
      const WAVEFORMATEX* r = preferred && preferred->wFormatTag == b->wFormatTag ? preferred : source;
      // Without a record to measure against, the entry chosen so far stays.
      if (!r)
        continue;
      std::int64_t wantedBytes = r->nAvgBytesPerSec;
      // The source's own byte rate is no measure for Layer-3, so the nominal bit rate is used when
      // it is known: 128000 bits per second become 16000 bytes.
      if (r == source && m_sound.sourceBitRate > 0 && c->wFormatTag == WAVE_FORMAT_MPEGLAYER3)
        wantedBytes = m_sound.sourceBitRate / 8;
      const std::int64_t db[4] = { Distance(b->nChannels, r->nChannels), Distance(b->nSamplesPerSec, r->nSamplesPerSec),
                                   Distance(BitsOf(*b), BitsOf(*r)), Distance(b->nAvgBytesPerSec, wantedBytes) };
      const std::int64_t dc[4] = { Distance(c->nChannels, r->nChannels), Distance(c->nSamplesPerSec, r->nSamplesPerSec),
                                   Distance(BitsOf(*c), BitsOf(*r)), Distance(c->nAvgBytesPerSec, wantedBytes) };
      // The first measure that differs decides and later ones are ignored. For a stereo source at
      // 44100 Hz, a stereo variant at 22050 Hz beats a mono one at 44100 Hz, because channels are
      // compared first.
      for (int k = 0; k < 4; ++k)
        if (dc[k] != db[k]) {
          take = dc[k] < db[k];
          break;
        }
    }
    if (take)
      chosen = i;
  }
  return chosen;
}

void LSaveAviLists::RebuildFormatList()
{
  HWND combo = Control(IDC_FORMAT);
  if (combo)
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  m_formats.Reset(0, kListGrowth);
  // Cleared first, so that without a selected tag no earlier driver or tag remains. The preferred
  // format is left alone because PreselectFormat still needs it.
  m_sound.acmDriverId = nullptr;
  m_sound.acmDriverName.Clear();
  m_sound.formatTag = 0;

  const int selected = SelectedIndex(IDC_FORMAT_TAG, m_formatTags.GetSize());
  if (selected >= 0) {
    const AcmFormatTagEntry entry = m_formatTags[selected];
    m_sound.acmDriverId = entry.driverId;
    // This is the name RebuildFormatTagList searches for when the driver id is not known.
    m_sound.acmDriverName = FieldText(entry.driverDetails.szShortName);
    m_sound.formatTag = WORD(entry.formatTag);
    // The tag has to be stored before this probe, since OnAcmFormat filters by it. m_listingTags
    // is off here, so the tag list does not grow.
    m_collectingFormats = true;
    ProbeAcmDriver(entry.driverId);
    m_collectingFormats = false;
  }
  AcmFormatEntry temp;
  HArray<AcmFormatEntry>::Sort(m_formats, temp, 0, m_formats.GetSize() - 1, &AcmFormatEntry::Less);
  if (combo)
    for (int i = 0; i < m_formats.GetSize(); ++i)
      ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_formats[i].name.CStr()));
  const int chosen = PreselectFormat();
  if (combo)
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(chosen), 0);
  OnFormatCombo();
}

void LSaveAviLists::OnFormatCombo()
{
  TakeSelectedText(Control(IDC_FORMAT));
  OnFormatSelected();
}

void LSaveAviLists::OnFormatSelected()
{
  const int selected = SelectedIndex(IDC_FORMAT, m_formats.GetSize());
  m_sound.selectedFormat = selected >= 0 ? m_formats[selected].format : AMem<char>();
  const WAVEFORMATEX* format = WaveFormatOf(m_sound.selectedFormat);
  // The tag follows the selected record, so without a selected variant it becomes 0 even though a
  // driver may still be set.
  m_sound.formatTag = format ? format->wFormatTag : 0;
  // The preferred format serves one preselection only; after that, variants are measured against
  // the source until a new preference is set.
  m_sound.preferredFormat = AMem<char>();
}
