// Type-ahead in a list box and in the list of a drop-down combo box: letters typed within a second
// of each other make one prefix, the same letter again steps on to the next row that begins with
// it, a pause begins afresh; rows that begin with the prefix as written (marks and all) come
// before those that begin with it as the list sorts.

#include <string>
#include <vector>

#include "platform/fs/NativeNames.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

enum : WORD { kList = 10, kCombo };

const UiDialogItem kItems[] = {
  { WC_LISTBOXA, "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 6, 6, 120, 80 },
  { WC_COMBOBOXA, "", kCombo, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 6, 92, 120, 80 },
};

const UiDialogTemplate kDialog = TestDialog(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 132, 112, "Type-ahead", kItems);

// The names in the order the file dialog lists them (Ǿre and Ørsted among the O names, Škoda
// after Skoda), as UTF-8.
const std::vector<std::string> kNames = {
  "Ocean.nzq", "\xC7\xBEre.nzq", "\xC3\x98rsted.nzq", "Skoda.nzq", "\xC5\xA0koda launch.nzq", "Sonne.nzq",
  "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0.nzq", // елка
  "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0.nzq", // ёлка
};

class ListBoxTypeAheadTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    ui_input_set_text_input(true);
  }
  void TearDown() override
  {
    ui_input_set_text_input(false);
    UiTest::TearDown();
  }

  // A dialog whose list and combo box hold the names, the Ørsted row left out when asked.
  HWND Dialog(bool withOrsted = true)
  {
    HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
    EXPECT_NE(dlg, nullptr);
    m_created.push_back(dlg);
    for (const std::string& name : kNames) {
      if (!withOrsted && name.rfind("\xC3\x98", 0) == 0)
        continue;
      const std::string held = cp1252_from_utf8(name.c_str());
      SendMessageA(GetDlgItem(dlg, kList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(held.c_str()));
      SendMessageA(GetDlgItem(dlg, kCombo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(held.c_str()));
    }
    return dlg;
  }

  // Types each text (UTF-8) into the focus window, gapMs of the clock after the one before.
  static void Type(const std::vector<std::string>& texts, int gapMs)
  {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0)
        clock_advance_us(std::uint64_t(gapMs) * 1000);
      ui_input_text(texts[i].c_str());
      Pump();
    }
  }

  static std::string Selected(HWND control, bool combo)
  {
    const int row = int(SendMessageA(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    if (row < 0)
      return "(none)";
    char text[256] {};
    SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
    return utf8_from_cp1252(text);
  }
};

TEST_F(ListBoxTypeAheadTest, LettersTypedInQuickSuccessionMakeOnePrefixWrittenMatchesFirst)
{
  struct Case {
    const char* what;
    std::vector<std::string> letters;
    int gapMs;
    bool withOrsted;
    std::string selected;
  };
  const Case cases[] = {
    { "so", { "s", "o" }, 300, true, "Sonne.nzq" },
    { "Sk", { "S", "k" }, 300, true, "Skoda.nzq" },
    { "s and s again: the second s-name", { "s", "s" }, 300, true, "Sonne.nzq" },
    { "s three times goes round", { "s", "s", "s" }, 300, true, "Skoda.nzq" },
    { "a pause begins afresh", { "s", "o" }, 1500, true, "Ocean.nzq" },
    { "\xC5\xA1 (s with caron)", { "\xC5\xA1" }, 0, true, "\xC5\xA0koda launch.nzq" },
    { "\xC3\xB8 (o with stroke)", { "\xC3\xB8" }, 0, true, "\xC3\x98rsted.nzq" },
    { "\xC3\xB8 with no such name: the first O name", { "\xC3\xB8" }, 0, false, "Ocean.nzq" },
    { "\xD1\x91 (Cyrillic io)", { "\xD1\x91" }, 0, true, "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0.nzq" },
    { "\xD0\xB5 (Cyrillic ie)", { "\xD0\xB5" }, 0, true, "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0.nzq" },
  };
  for (const bool combo : { false, true }) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(combo ? "combo box: " : "list box: ") + c.what);
      HWND dlg = Dialog(c.withOrsted);
      HWND control = GetDlgItem(dlg, combo ? kCombo : kList);
      SetFocus(control);
      Pump();
      // Well after any letter typed before.
      clock_advance_us(5'000'000);
      Type(c.letters, c.gapMs);
      EXPECT_EQ(Selected(control, combo), c.selected);
      DestroyWindow(dlg);
    }
  }
}

// A programmatic prefix search follows the same order: the row as written first.
TEST_F(ListBoxTypeAheadTest, FindStringLooksForTheRowAsWrittenFirst)
{
  HWND list = GetDlgItem(Dialog(), kList);
  const std::string s = cp1252_from_utf8("\xC5\xA1"); // š
  const std::string o = cp1252_from_utf8("\xC7\xBF"); // ǿ
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(s.c_str())), 4);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("s")), 3);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(o.c_str())), 1);
}

} // namespace
