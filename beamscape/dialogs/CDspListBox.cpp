/*
 * Each tick of the poll timer compares a fresh directory snapshot with the one kept from the last
 * rebuild, and only a difference leads on to Rebuild, which sorts a copy, formats it and lets the
 * owner filter it. Refresh takes the same path without the comparison. Polling begins with
 * StartPolling, which needs the window to exist already.
 */
#include "beamscape/dialogs/CDspListBox.h"

#include <cstring>

#include "net/NetDspComHandler.h"
#include "system/defines/StrFunctions.h"

void CDspListBox::StartPolling()
{
  if (m_polling)
    return;
  m_polling = true;
  SetTimer(kPollTimerId, kPollIntervalMs, nullptr);
  // Fills the rows at once instead of leaving them empty until the first tick.
  Refresh();
}

void CDspListBox::Refresh() { Rebuild(dsp_directory().GetSnapshot()); }

XAString<char> CDspListBox::GetSelectedText() const
{
  const int selected = GetCurSel();
  if (selected < 0)
    return XAString<char>();
  return XAString<char>(GetText(selected).c_str());
}

XAString<char> CDspListBox::SelectText(const char* text)
{
  // The list box's prefix search would take an empty text as a prefix of every row.
  if (!text || !*text || SelectString(-1, text) == LB_ERR)
    SetCurSel(-1);
  return GetSelectedText();
}

bool CDspListBox::Less(const LDspEntry& a, const LDspEntry& b)
{
  const int byName = str_compare_natural(a.name.CStr(), b.name.CStr());
  if (byName != 0)
    return byName < 0;
  return a.address < b.address;
}

void CDspListBox::Sort(HArray<LDspEntry>& entries, int first, int last)
{
  LDspEntry temp;
  HArray<LDspEntry>::Sort(entries, temp, first, last, &CDspListBox::Less);
}

XAString<char> CDspListBox::RowText(const LDspEntry& entry)
{
  // The top byte comes first: 0xC0A80105 reads 192.168.1.5.
  const std::uint32_t a = entry.address;
  const XAString<char> address =
    XAString<char>::Format("%d.%d.%d.%d", int((a >> 24) & 0xFF), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF), int(a & 0xFF));
  return XAString<char>::Format("%s (%s)", entry.name.CStr(), address.CStr()).ToPlainLine();
}

bool CDspListBox::Differs(const HArray<LDspEntry>& a, const HArray<LDspEntry>& b)
{
  if (a.GetSize() != b.GetSize())
    return true;
  for (int i = 0; i < a.GetSize(); ++i) {
    const LDspEntry& x = a[i];
    const LDspEntry& y = b[i];
    // Equal lengths are established before memcmp, so it stays within both names.
    if (x.address != y.address || x.info != y.info || x.name.Length() != y.name.Length() ||
        std::memcmp(x.name.CStr(), y.name.CStr(), std::size_t(x.name.Length())) != 0)
      return true;
  }
  return false;
}

void CDspListBox::Rebuild(const HArray<LDspEntry>& snapshot)
{
  // Kept in directory order, because Differs compares index by index; a sorted copy could look
  // changed at every tick.
  m_lastSnapshot = snapshot;
  HArray<LDspEntry> sorted(snapshot);
  Sort(sorted, 0, sorted.GetSize() - 1);
  ResetContent();
  for (int i = 0; i < sorted.GetSize(); ++i) {
    const XAString<char> text = RowText(sorted[i]);
    if (!m_parentInterface || m_parentInterface->AcceptEntry(text))
      AddString(text.CStr());
  }
  // Called once the rows are complete, so the owner can select again what ResetContent dropped.
  if (m_parentInterface)
    m_parentInterface->OnListRebuilt();
}

void CDspListBox::OnTimer(UINT_PTR id)
{
  if (id == kPollTimerId) {
    const HArray<LDspEntry> snapshot = dsp_directory().GetSnapshot();
    // Skipping an unchanged directory keeps the user's selection between ticks.
    if (Differs(snapshot, m_lastSnapshot))
      Rebuild(snapshot);
  }
  Default();
}

BEGIN_MESSAGE_MAP(CDspListBox, CListBox)
ON_WM_TIMER()
END_MESSAGE_MAP()
