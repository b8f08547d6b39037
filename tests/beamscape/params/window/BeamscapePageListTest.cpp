// The page list of the parameter window: its pages, paths and row kinds, what it leaves out,
// and that every path leads to a handler of its kind.

#include "beamscape/params/window/BeamscapePageList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/beamscape/params/ParamsTestSupport.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

// One page header of the list, with the number of entries up to the next header; the end entry is
// not counted.
struct Page {
  std::string caption;
  int32_t type;
  int rows;
};

// Folds the flat list into pages. A header of either type opens a page and a later entry counts
// towards the page opened last, so entries ahead of the first header would be dropped.
std::vector<Page> PagesOf(const HArray<LAutoDialogEntry>& list)
{
  std::vector<Page> pages;
  for (int i = 0; i < list.GetSize(); ++i) {
    const LAutoDialogEntry& e = list[i];
    if (e.m_type == AUTO_ENTRY_PAGE || e.m_type == AUTO_ENTRY_PAGE_COLLAPSED)
      pages.push_back({ Str(e.m_text), e.m_type, 0 });
    else if (e.m_type != AUTO_ENTRY_END && !pages.empty())
      ++pages.back().rows;
  }
  return pages;
}

TEST(BeamscapePageList, PagesPathsAndKindsOfBlocksAToC)
{
  HArray<LAutoDialogEntry> list;
  // Whatever the list held goes.
  list.Append(LAutoDialogEntry(AUTO_ENTRY_SEPARATOR, "-"));
  list.Append(LAutoDialogEntry(AUTO_ENTRY_INT, "Beamscape.0x10010"));
  ASSERT_TRUE(build_beamscape_page_list(list));
  // 9 page headers, 72 parameter rows and the end entry make 82. The two entries appended above
  // are not among them, so the builder has emptied the list first.
  ASSERT_EQ(list.GetSize(), 82);
  EXPECT_EQ(list.GetCapacity(), 82) << "trimmed";

  // The row counts add up to 72: 17 + 6 + 10 + 2 + 5 for the first five pages and 4 * 8 for the
  // backgrounds. Captions count backgrounds from 1, value paths from 0.
  const std::vector<Page> expected = { { "Main", AUTO_ENTRY_PAGE, 17 }, { "Fog", AUTO_ENTRY_PAGE, 6 },
    { "OpenGL Setup", AUTO_ENTRY_PAGE_COLLAPSED, 10 }, { "Test", AUTO_ENTRY_PAGE_COLLAPSED, 2 },
    { "Scanner Simulate Parameters", AUTO_ENTRY_PAGE_COLLAPSED, 5 }, { "Background 1", AUTO_ENTRY_PAGE_COLLAPSED, 8 },
    { "Background 2", AUTO_ENTRY_PAGE_COLLAPSED, 8 }, { "Background 3", AUTO_ENTRY_PAGE_COLLAPSED, 8 },
    { "Background 4", AUTO_ENTRY_PAGE_COLLAPSED, 8 } };
  const std::vector<Page> pages = PagesOf(list);
  ASSERT_EQ(pages.size(), expected.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].caption, expected[i].caption) << i;
    EXPECT_EQ(pages[i].type, expected[i].type) << expected[i].caption;
    EXPECT_EQ(pages[i].rows, expected[i].rows) << expected[i].caption;
  }

  // Spot checks at the seams between pages. "Main" and its 17 rows fill 0 to 17, so 17 is its last
  // row; the header of "Background 1" falls on 45 and its first row, bg0, on 46.
  const struct {
    int index;
    int32_t type;
    const char* text;
  } known[] = {
    { 0, AUTO_ENTRY_PAGE, "Main" },
    { 1, AUTO_ENTRY_INT, "Beamscape.graphics.force" },
    { 2, AUTO_ENTRY_DOUBLE, "Beamscape.graphics.intensity" },
    { 17, AUTO_ENTRY_DOUBLE, "Beamscape.line.width" },
    { 40, AUTO_ENTRY_BOOL, "Beamscape.simulate" },
    { 46, AUTO_ENTRY_INT, "Beamscape.bg0" },
    { 48, AUTO_ENTRY_STRING, "Beamscape.bg0.filename" },
    { 79, AUTO_ENTRY_DOUBLE, "Beamscape.bg3.pos.x" },
    { 80, AUTO_ENTRY_DOUBLE, "Beamscape.bg3.pos.y" },
    { 81, AUTO_ENTRY_END, "" },
  };
  for (const auto& k : known) {
    EXPECT_EQ(list[k.index].m_type, k.type) << k.index;
    EXPECT_EQ(Str(list[k.index].m_text), k.text) << k.index;
  }

  // The rows are the 72 parameters of blocks A to C, in table order, each once; none of block D,
  // and no separator.
  std::vector<std::string> rows;
  // The range test relies on the row types from BOOL to STRING being consecutive numbers, with the
  // page, separator and end types outside them.
  for (int i = 0; i < list.GetSize(); ++i)
    if (list[i].m_type >= AUTO_ENTRY_BOOL && list[i].m_type <= AUTO_ENTRY_STRING)
      rows.push_back(Str(list[i].m_text));
    else
      EXPECT_NE(list[i].m_type, AUTO_ENTRY_SEPARATOR);
  ASSERT_EQ(rows.size(), 72u);
  // Comparing by position proves order and completeness at once: row i must carry the path made
  // from the name in table row i.
  for (int i = 0; i < 72; ++i)
    EXPECT_EQ(rows[std::size_t(i)], Str(beamscape_value_path(BeamscapeParamRows[i].name)));

  // Built again: the same list.
  HArray<LAutoDialogEntry> again;
  ASSERT_TRUE(build_beamscape_page_list(again));
  ASSERT_EQ(again.GetSize(), 82);
  for (int i = 0; i < 82; ++i)
    EXPECT_EQ(Str(again[i].m_text), Str(list[i].m_text));
}

TEST(BeamscapePageList, EveryPathReachesAHandlerOfItsKind)
{
  // Paths resolve only to registered handlers, and this test runs without the fixture that the
  // record tests use, so it registers them itself.
  register_beamscape_parameters(nullptr);
  HArray<LAutoDialogEntry> list;
  ASSERT_TRUE(build_beamscape_page_list(list));
  // Collects the distinct handlers. Two paths that led to the same one would leave fewer than 72
  // at the end.
  std::set<LValueHandler*> handlers;
  for (int i = 0; i < list.GetSize(); ++i) {
    const LAutoDialogEntry& e = list[i];
    if (e.m_type < AUTO_ENTRY_BOOL || e.m_type > AUTO_ENTRY_STRING)
      continue;
    LValueHandler* h = HandlerAt(e.m_text.CStr());
    ASSERT_NE(h, nullptr) << Str(e.m_text);
    handlers.insert(h);
    LValue* v = h->GetValue();
    switch (e.m_type) {
    case AUTO_ENTRY_BOOL:
      // Bools are ints of range 0 to 1.
      ASSERT_NE(dynamic_cast<LValueInt*>(v), nullptr) << Str(e.m_text);
      EXPECT_EQ(v->GetInt(VALUE_ATTR_MAX), 1) << Str(e.m_text);
      break;
    case AUTO_ENTRY_INT:
      ASSERT_NE(dynamic_cast<LValueInt*>(v), nullptr) << Str(e.m_text);
      // The maximum tells the two integer kinds apart, as both are held in an LValueInt: 1 for a
      // switch, more for a real number.
      EXPECT_GT(v->GetInt(VALUE_ATTR_MAX), 1) << Str(e.m_text);
      break;
    case AUTO_ENTRY_DOUBLE:
      EXPECT_NE(dynamic_cast<LValueDoubleFmt1*>(v), nullptr) << Str(e.m_text);
      break;
    case AUTO_ENTRY_STRING:
      EXPECT_NE(dynamic_cast<LValueString*>(v), nullptr) << Str(e.m_text);
      break;
    }
  }
  EXPECT_EQ(handlers.size(), 72u);
}

} // namespace
