#pragma once
// CDspListBox: a list box of the DSPs heard on the network. It polls the process-wide DSP
// directory every 100 ms (window timer 1) and rebuilds its rows when the directory changed in
// anything but the DSPs' last-heard ticks. Each row reads "name (a.b.c.d)"; the rows are sorted
// by Less, not by the list box itself, and a rebuild drops the selection. The owner, through
// its CDspListBoxParentInterface, may keep rows out and hears of every rebuild.
//
// UI thread only; the directory is read through copies, so polling never blocks on the
// discovery receiver for longer than the directory's own lock.

#include "beamscape/dialogs/CDspListBoxParentInterface.h"
#include "net/LDspEntry.h"
#include "platform/ui/framework/CListBox.h"
#include "system/defines/HArray.h"

class CDspListBox : public CListBox {
public:
  static constexpr UINT_PTR kPollTimerId = 1;
  static constexpr UINT kPollIntervalMs = 100;

  // parentInterface is not owned and may be null: then every row is accepted and nobody hears
  // of rebuilds.
  explicit CDspListBox(CDspListBoxParentInterface* parentInterface = nullptr) : m_parentInterface(parentInterface) {}

  // The first call starts the poll timer and fills the rows; later calls do nothing. The timer
  // goes with the window.
  void StartPolling();
  // Rebuilds the rows from a fresh copy of the directory.
  void Refresh();
  // The selected row's text; empty when no row is selected.
  XAString<char> GetSelectedText() const;
  // Selects the first row, from the top, that begins with the text regardless of case; no row
  // when none does or the text is empty. Returns GetSelectedText().
  XAString<char> SelectText(const char* text);

  // Row order: names in natural order (case-insensitive, digit runs by value), equal names by
  // the lower address (unsigned) first.
  static bool Less(const LDspEntry& a, const LDspEntry& b);
  // Quicksort of entries first..last (inclusive) by Less, in place.
  static void Sort(HArray<LDspEntry>& entries, int first, int last);
  // "name (a.b.c.d)" as one plain line.
  static XAString<char> RowText(const LDspEntry& entry);
  // Whether the lists differ in count, or at some index in name (bytes), address or info
  // word; the last-heard tick does not count.
  static bool Differs(const HArray<LDspEntry>& a, const HArray<LDspEntry>& b);

  void OnTimer(UINT_PTR id);

private:
  void Rebuild(const HArray<LDspEntry>& snapshot);

  CDspListBoxParentInterface* m_parentInterface { nullptr };
  bool m_polling { false };
  // The directory copy the rows were last built from, in the directory's order.
  HArray<LDspEntry> m_lastSnapshot;

  DECLARE_MESSAGE_MAP()
};
