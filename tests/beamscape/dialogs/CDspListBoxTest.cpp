/*
 * Checks the list box that shows the DSPs of the process-wide directory, from the order of two
 * entries up to timed polling. The first tests call the static helpers on hand-made entries and
 * need no window. The later ones subclass a real list box, fill the directory and compare the
 * resulting rows, with a recording owner that counts rebuilds and can refuse rows. The directory
 * outlives a single test, so the fixture empties it before and after each one. Polling is driven
 * by hand: a test first advances the clock, then pumps messages so that a due timer can act.
 */
#include "beamscape/dialogs/CDspListBox.h"

#include <algorithm>
#include <random>

#include "tests/beamscape/dialogs/DspSelectionTestSupport.h"

namespace {

LDspEntry Entry(const char* name, std::uint32_t address, std::int32_t info = 0, std::int32_t lastHeard = 0)
{
  LDspEntry e;
  e.name = name;
  e.address = address;
  e.info = info;
  e.lastHeard = lastHeard;
  return e;
}

TEST(CDspListBoxOrder, NamesInNaturalOrderThenAddressesUnsigned)
{
  struct Case {
    LDspEntry a, b;
    bool less;
  };
  // All but the last pair appear in both directions, so a comparison that answers true both ways
  // fails. The last compares equal entries, which must not be less than each other.
  const Case cases[] = {
    { Entry("Stage2", 1), Entry("Stage10", 0), true },
    { Entry("Stage10", 0), Entry("Stage2", 1), false },
    { Entry("alpha", 9), Entry("Beta", 1), true }, // case does not count
    { Entry("BETA", 1), Entry("alpha", 9), false },
    { Entry("Stage", Ip(10, 0, 0, 9)), Entry("Stage", Ip(10, 0, 0, 10)), true },
    { Entry("Stage", Ip(10, 0, 0, 10)), Entry("Stage", Ip(10, 0, 0, 9)), false },
    { Entry("stage", Ip(127, 0, 0, 1)), Entry("STAGE", Ip(192, 168, 0, 1)), true }, // unsigned: 192.x is above 127.x
    { Entry("STAGE", Ip(192, 168, 0, 1)), Entry("stage", Ip(127, 0, 0, 1)), false },
    { Entry("Stage", 5), Entry("Stage", 5), false },
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDspListBox::Less(c.a, c.b), c.less) << c.a.name.CStr() << " " << c.a.address << " / " << c.b.name.CStr() << " " << c.b.address;
}

TEST(CDspListBoxOrder, QuicksortOrdersEveryArrangementAndKeepsEveryEntry)
{
  const char* names[] = { "Stage", "stage", "Stage2", "Stage10", "Booth", "Booth 3", "" };
  // The fixed seed gives the same number sequence on every run, so a failing size can be
  // reproduced.
  std::mt19937 random(7);
  for (int size = 0; size <= 40; ++size) {
    HArray<LDspEntry> entries;
    std::vector<std::pair<std::string, std::uint32_t>> given;
    // Half the addresses get the top bit set, which would make them negative if they were compared
    // as signed numbers.
    for (int i = 0; i < size; ++i) {
      // Few distinct values, so that equal entries and equal names are common.
      const LDspEntry e = Entry(names[random() % std::size(names)], Ip(10, 0, 0, int(random() % 4)) | (random() % 2 ? 0x80000000u : 0u));
      entries.Append(e);
      given.emplace_back(e.name.CStr(), e.address);
    }
    // Both bounds are inclusive. Size 0 therefore passes 0 and -1, and an empty range has to be
    // accepted.
    CDspListBox::Sort(entries, 0, entries.GetSize() - 1);
    std::vector<std::pair<std::string, std::uint32_t>> sorted;
    for (int i = 0; i < entries.GetSize(); ++i) {
      sorted.emplace_back(entries[i].name.CStr(), entries[i].address);
      if (i > 0) {
        // Asking only that the later entry is not less than the earlier one lets ties stand in
        // either order.
        EXPECT_FALSE(CDspListBox::Less(entries[i], entries[i - 1])) << "size " << size << " at " << i;
      }
    }
    // Sorting both lists by plain pair order, independently of Less, compares them as multisets:
    // an entry lost or doubled by the sort shows up even if the result is in order.
    std::sort(given.begin(), given.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, given) << "size " << size;
  }
}

TEST(CDspListBoxRows, NameAndDottedAddressOnOneLine)
{
  EXPECT_STREQ(CDspListBox::RowText(Entry("Stage 2", Ip(10, 0, 0, 9))).CStr(), "Stage 2 (10.0.0.9)");
  EXPECT_STREQ(CDspListBox::RowText(Entry("Booth", Ip(192, 168, 200, 255))).CStr(), "Booth (192.168.200.255)");
  // The two characters of the line break become a single space, which keeps the row on one line.
  EXPECT_STREQ(CDspListBox::RowText(Entry("Left\r\nRight", Ip(127, 0, 0, 1))).CStr(), "Left Right (127.0.0.1)");
  // An empty name still leaves the space before the bracket.
  EXPECT_STREQ(CDspListBox::RowText(Entry("", 0)).CStr(), " (0.0.0.0)");
}

TEST(CDspListBoxRows, SnapshotsDifferInNameAddressOrInfoNotInTheTick)
{
  auto list = [](std::initializer_list<LDspEntry> entries) {
    HArray<LDspEntry> a;
    for (const LDspEntry& e : entries)
      a.Append(e);
    return a;
  };
  const HArray<LDspEntry> base = list({ Entry("A", 1, 5, 100), Entry("B", 2, 6, 100) });
  struct Case {
    const char* what;
    HArray<LDspEntry> other;
    bool differs;
  };
  // The comparison is stricter than the sort order: "a" and "A" tie in Less, yet count as a
  // difference here because the row text changes.
  const Case cases[] = {
    { "tick only", list({ Entry("A", 1, 5, 900), Entry("B", 2, 6, 901) }), false },
    { "info word", list({ Entry("A", 1, 5, 100), Entry("B", 2, 7, 100) }), true },
    { "address", list({ Entry("A", 3, 5, 100), Entry("B", 2, 6, 100) }), true },
    { "name case", list({ Entry("a", 1, 5, 100), Entry("B", 2, 6, 100) }), true },
    { "longer name", list({ Entry("A", 1, 5, 100), Entry("B2", 2, 6, 100) }), true },
    { "order", list({ Entry("B", 2, 6, 100), Entry("A", 1, 5, 100) }), true },
    { "count", list({ Entry("A", 1, 5, 100) }), true },
    { "empty", list({}), true },
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDspListBox::Differs(base, c.other), c.differs) << c.what;
    // The swapped call catches a comparison that walks only one list: in the "count" case the
    // shorter list matches the start of the longer one.
    EXPECT_EQ(CDspListBox::Differs(c.other, base), c.differs) << c.what;
  }
  EXPECT_FALSE(CDspListBox::Differs(list({}), list({})));
}

// Records what the list box asks of its owner; keeps out the rows it is told to.
class RecordingParent : public CDspListBoxParentInterface {
public:
  void OnListRebuilt() override { ++rebuilds; }
  bool AcceptEntry(const XAString<char>& text) override
  {
    // Recorded before the decision, so refused rows are counted too.
    offered.emplace_back(text.CStr());
    // A refusal needs the complete row text, address included, in exact case.
    return std::find(rejected.begin(), rejected.end(), text.CStr()) == rejected.end();
  }
  int rebuilds { 0 };
  std::vector<std::string> offered;
  std::vector<std::string> rejected;
};

// A list box of the dialog's kind, bound to a CDspListBox, over the process-wide directory.
class CDspListBoxTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    ClearDspDirectory();
    m_parent = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 300);
    ASSERT_NE(m_parent, nullptr);
    HWND list = CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
      10, 10, 200, 150, m_parent, reinterpret_cast<HMENU>(std::uintptr_t(2192)), nullptr, nullptr);
    ASSERT_TRUE(m_list.SubclassWindow(list));
  }
  void TearDown() override
  {
    // The handle can already be null here: SetUp may have stopped before subclassing, and the
    // polling test destroys the window itself.
    if (m_list.m_hWnd)
      m_list.UnsubclassWindow();
    ClearDspDirectory();
    UiTest::TearDown();
  }

  HWND m_parent { nullptr };
  RecordingParent m_owner;
  // Declared after m_owner, so it is destroyed first and its pointer to the owner stays valid
  // throughout its life.
  CDspListBox m_list { &m_owner };
};

TEST_F(CDspListBoxTest, RowsFollowTheSortOrderAndTheOwnersChoice)
{
  dsp_directory().AddOrUpdate("Stage10", Ip(10, 0, 1, 1), 0);
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 10), 0);
  dsp_directory().AddOrUpdate("Stage2", Ip(10, 0, 1, 2), 0);
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 0);
  dsp_directory().AddOrUpdate("booth", Ip(10, 0, 2, 1), 0);
  // Naturally sorted, this row would stand between the second "Stage" and "Stage10". Five entries
  // are offered, four remain, and the owner hears of one rebuild.
  m_owner.rejected = { "Stage2 (10.0.1.2)" };

  m_list.Refresh();
  EXPECT_EQ(Rows(m_list), (std::vector<std::string> { "booth (10.0.2.1)", "Stage (10.0.0.9)", "Stage (10.0.0.10)", "Stage10 (10.0.1.1)" }));
  EXPECT_EQ(m_owner.offered.size(), 5u);
  EXPECT_EQ(m_owner.rebuilds, 1);
  // The list box itself keeps the order it is given.
  EXPECT_EQ(m_list.GetStyle() & LBS_SORT, 0u);

  // Without an owner every row shows.
  CDspListBox alone;
  HWND other = CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | WS_VISIBLE, 0, 160, 200, 100, m_parent, nullptr, nullptr, nullptr);
  ASSERT_TRUE(alone.SubclassWindow(other));
  alone.Refresh();
  EXPECT_EQ(alone.GetCount(), 5);
  // The window belongs to m_parent and outlives this local object, so it must be detached before
  // the scope ends.
  alone.UnsubclassWindow();
}

TEST_F(CDspListBoxTest, SelectTextFindsTheFirstRowBeginningWithItRegardlessOfCase)
{
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 10), 0);
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 0);
  dsp_directory().AddOrUpdate("Booth", Ip(10, 0, 0, 1), 0);
  m_list.Refresh();
  struct Case {
    const char* text;
    int row;
    const char* selected;
  };
  const Case cases[] = {
    { "st", 1, "Stage (10.0.0.9)" },
    { "STAGE (10.0.0.10", 2, "Stage (10.0.0.10)" },
    { "booth (10.0.0.1)", 0, "Booth (10.0.0.1)" },
    { "Stage (10.0.0.2", -1, "" },
    { "", -1, "" },
    { "x", -1, "" },
  };
  for (const Case& c : cases) {
    m_list.SetCurSel(1); // a selection to lose when nothing matches
    EXPECT_STREQ(m_list.SelectText(c.text).CStr(), c.selected) << c.text;
    EXPECT_EQ(m_list.GetCurSel(), c.row) << c.text;
    EXPECT_STREQ(m_list.GetSelectedText().CStr(), c.selected) << c.text;
  }
}

TEST_F(CDspListBoxTest, PollingRebuildsOnlyWhenTheDirectoryChanged)
{
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 1);
  m_list.StartPolling();
  m_list.StartPolling(); // once only
  EXPECT_EQ(m_owner.rebuilds, 1);
  m_list.SetCurSel(0);

  // Heard again with nothing new: the tick moves, the rows and the selection stay.
  clock_advance_us(1'000'000);
  const std::int32_t before = dsp_directory().GetSnapshot()[0].lastHeard;
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 1);
  // Proves that the directory's entry really changed; otherwise the unchanged rebuild count below
  // would show nothing.
  ASSERT_NE(dsp_directory().GetSnapshot()[0].lastHeard, before);
  Pump();
  EXPECT_EQ(m_owner.rebuilds, 1);
  EXPECT_EQ(m_list.GetCurSel(), 0);

  // Another DSP: the next tick of the timer, not before.
  dsp_directory().AddOrUpdate("Booth", Ip(10, 0, 0, 1), 1);
  // The earlier pump used up the tick that was due, so the next comes 100 ms later: nothing at
  // 99,000 microseconds, a rebuild at 100,000.
  clock_advance_us(99'000);
  Pump();
  EXPECT_EQ(m_owner.rebuilds, 1);
  clock_advance_us(1'000);
  Pump();
  EXPECT_EQ(m_owner.rebuilds, 2);
  EXPECT_EQ(Rows(m_list), (std::vector<std::string> { "Booth (10.0.0.1)", "Stage (10.0.0.9)" }));
  // Booth pushes Stage from row 0 to row 1, and the rebuild does not carry the selection along.
  EXPECT_EQ(m_list.GetCurSel(), -1);

  // A changed info word rebuilds and drops the selection.
  m_list.SetCurSel(1);
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 2);
  clock_advance_us(100'000);
  Pump();
  EXPECT_EQ(m_owner.rebuilds, 3);
  EXPECT_EQ(m_list.GetCurSel(), -1);

  // The timer goes with the window.
  m_list.DestroyWindow();
  clock_advance_us(100'000);
  // The info word changes from 2 to 3, which would cause a fourth rebuild if the timer were still
  // running.
  dsp_directory().AddOrUpdate("Stage", Ip(10, 0, 0, 9), 3);
  Pump();
  EXPECT_EQ(m_owner.rebuilds, 3);
}

} // namespace
