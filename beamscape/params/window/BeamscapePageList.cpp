#include "beamscape/params/window/BeamscapePageList.h"

#include "beamscape/params/BeamscapeParamTable.h"
#include "beamscape/params/BeamscapeRegistration.h"

namespace {

struct PageLayout {
  const char* caption;
  int32_t type; // AUTO_ENTRY_PAGE or AUTO_ENTRY_PAGE_COLLAPSED
  int32_t first; // row numbers of the parameter table, both included
  int32_t last;
};

// The pages in list order. Each page lies inside one block, whose group word (taken from the
// table's run of its first row) decides whether it is written; block A comes twice.
constexpr PageLayout kPages[] = {
  { "Main", AUTO_ENTRY_PAGE, 1, 17 },
  { "Fog", AUTO_ENTRY_PAGE, 18, 23 },
  { "OpenGL Setup", AUTO_ENTRY_PAGE_COLLAPSED, 24, 33 },
  { "Test", AUTO_ENTRY_PAGE_COLLAPSED, 34, 35 },
  { "Scanner Simulate Parameters", AUTO_ENTRY_PAGE_COLLAPSED, 36, 40 },
  { "Background 1", AUTO_ENTRY_PAGE_COLLAPSED, 41, 48 },
  { "Background 2", AUTO_ENTRY_PAGE_COLLAPSED, 49, 56 },
  { "Background 3", AUTO_ENTRY_PAGE_COLLAPSED, 57, 64 },
  { "Background 4", AUTO_ENTRY_PAGE_COLLAPSED, 65, 72 },
  { "Advanced", AUTO_ENTRY_PAGE, 73, 82 },
  { "Test", AUTO_ENTRY_PAGE_COLLAPSED, 83, 86 },
  { "Scanner Simulate Parameters", AUTO_ENTRY_PAGE_COLLAPSED, 87, 95 },
  { "Fog Advanced", AUTO_ENTRY_PAGE_COLLAPSED, 96, 105 },
  { "Other Advanced Advanced", AUTO_ENTRY_PAGE_COLLAPSED, 106, 132 },
};

int32_t EntryTypeOf(BeamscapeParamKind kind)
{
  switch (kind) {
  case BeamscapeParamKind::Bool:
    return AUTO_ENTRY_BOOL;
  case BeamscapeParamKind::Int:
    return AUTO_ENTRY_INT;
  case BeamscapeParamKind::Double:
    return AUTO_ENTRY_DOUBLE;
  case BeamscapeParamKind::Text:
    return AUTO_ENTRY_STRING;
  }
  return AUTO_ENTRY_STRING;
}

} // namespace

bool build_beamscape_page_list(HArray<LAutoDialogEntry>& list)
{
  // A fresh block with room for the whole list; the growth is set to 0 again at the end.
  list.Reset(0, 96);
  bool ok = true;
  for (const PageLayout& page : kPages) {
    if (beamscape_param_run(page.first - 1).groupWord & kBeamscapeGroupHidden)
      continue;
    // A caption "-" would stand for a separator; none of the pages has one.
    const bool separator = page.caption[0] == '-' && page.caption[1] == '\0';
    ok = ok && list.Append(LAutoDialogEntry(separator ? AUTO_ENTRY_SEPARATOR : page.type, page.caption));
    for (int32_t number = page.first; number <= page.last; ++number) {
      const LBeamscapeParamRow& row = BeamscapeParamRows[number - 1];
      ok = ok && list.Append(LAutoDialogEntry(EntryTypeOf(row.kind), beamscape_value_path(XAString<char>(row.name))));
    }
  }
  ok = ok && list.Append(LAutoDialogEntry(AUTO_ENTRY_END, ""));
  if (!ok)
    list.SetSize(0); // no half list
  // A growth of 0 trims the capacity to the count.
  list.SetGrowth(0);
  return list.GetSize() > 0;
}
