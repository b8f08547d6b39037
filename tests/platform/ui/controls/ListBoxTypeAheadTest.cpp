// Type-ahead in a list box and in the list of a drop-down combo box: letters typed within a second
// of each other make one prefix, a pause begins afresh, Backspace takes a letter back. A letter
// without a mark also finds the rows whose letter bears one, a letter with a mark only itself;
// the same letter again walks the rows under it in the list's order, unless a row begins with
// it doubled.

#include <string>
#include <vector>

#include "platform/ui/core/WinUser.h"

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

const std::string kAeble = "\xC3\x86" "ble.nzq";              // Æble
const std::string kAelfred = "\xC7\xA2lfred.nzq";              // Ǣlfred
const std::string kOre = "\xC7\xBEre.nzq";                     // Ǿre
const std::string kOrsted = "\xC3\x98rsted.nzq";               // Ørsted
const std::string kSkodaLaunch = "\xC5\xA0koda launch.nzq";    // Škoda launch
const std::string kAlfaMarked = "\xCE\x86\xCE\xBB\xCF\x86\xCE\xB1.nzq"; // Άλφα
const std::string kAlfa = "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1.nzq";       // αλφα
const std::string kHedgehog = "\xD0\x81\xD0\xB6.nzq";                       // Ёж
const std::string kElka = "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0.nzq";       // елка
const std::string kYolka = "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0.nzq";      // ёлка

// Names in the order the file dialog lists them (numbers by value, Æ and Ǣ as "ae", Ǿ and Ø
// among the O names, Š after S, Ά before α, Ё and ё with е), and rows of a list of sound formats,
// as UTF-8.
const std::vector<std::string> kNames = {
  "10.nzq", "11.nzq", "22050 Hz, Mono", "24000 Hz, Mono", "44100 Hz, Mono", "48000 Hz, Mono", "Aachen.nzq", "Aaron.nzq",
  kAeble, kAelfred, "Ocean.nzq", kOre, kOrsted, "Skoda.nzq", kSkodaLaunch, "Sonne.nzq", kAlfaMarked, kAlfa, kHedgehog,
  kElka, kYolka,
};

// Typed in a case: Backspace, where a letter would be.
const std::string kBackspace = "\b";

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

  // Types each text (UTF-8, or kBackspace) into the focus window, gapMs of the clock after the
  // one before, and gives what the control selected after each.
  static std::vector<std::string> Type(HWND control, bool combo, const std::vector<std::string>& texts, int gapMs)
  {
    std::vector<std::string> selected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0)
        clock_advance_us(std::uint64_t(gapMs) * 1000);
      if (texts[i] == kBackspace) {
        ui_input_key(VK_BACK, true);
        ui_input_key(VK_BACK, false);
      } else {
        ui_input_text(texts[i].c_str());
      }
      Pump();
      selected.push_back(Selected(control, combo));
    }
    return selected;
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

TEST_F(ListBoxTypeAheadTest, TypedLettersReachEveryRowOfALetter)
{
  const std::string e = "\xD0\xB5", alpha = "\xCE\xB1";
  struct Case {
    const char* what;
    std::vector<std::string> letters;
    int gapMs;
    bool withOrsted;
    std::vector<std::string> selected; // after each letter
  };
  const Case cases[] = {
    { "\xD0\xB5 walks Ёж, елка, ёлка", { e, e, e }, 300, true, { kHedgehog, kElka, kYolka } },
    { "\xCE\xB1 walks Άλφα, αλφα", { alpha, alpha }, 300, true, { kAlfaMarked, kAlfa } },
    { "s walks Skoda, Škoda launch, Sonne and round", { "s", "s", "s", "s" }, 300, true,
      { "Skoda.nzq", kSkodaLaunch, "Sonne.nzq", "Skoda.nzq" } },
    { "\xC3\xA6 walks Æble, Ǣlfred", { "\xC3\xA6", "\xC3\xA6" }, 300, true, { kAeble, kAelfred } },
    { "so", { "s", "o" }, 300, true, { "Skoda.nzq", "Sonne.nzq" } },
    { "Sk", { "S", "k" }, 300, true, { "Skoda.nzq", "Skoda.nzq" } },
    { "a pause begins afresh", { "s", "o" }, 1500, true, { "Skoda.nzq", "Ocean.nzq" } },
    { "so, Backspace, k", { "s", "o", kBackspace, "k" }, 300, true, { "Skoda.nzq", "Sonne.nzq", "Sonne.nzq", "Skoda.nzq" } },
    { "a doubled letter that begins a row: 11", { "1", "1" }, 300, true, { "10.nzq", "11.nzq" } },
    { "aa", { "a", "a" }, 300, true, { "Aachen.nzq", "Aachen.nzq" } },
    { "44", { "4", "4" }, 300, true, { "44100 Hz, Mono", "44100 Hz, Mono" } },
    { "22", { "2", "2" }, 300, true, { "22050 Hz, Mono", "22050 Hz, Mono" } },
    // A letter with a mark finds only itself.
    { "\xC5\xA1 (s with caron)", { "\xC5\xA1" }, 0, true, { kSkodaLaunch } },
    { "\xC7\xA3 (ae with macron)", { "\xC7\xA3" }, 0, true, { kAelfred } },
    { "\xC3\xB8 (o with stroke)", { "\xC3\xB8" }, 0, true, { kOrsted } },
    { "\xC3\xB8 with no such name: none", { "\xC3\xB8" }, 0, false, { "(none)" } },
    { "\xD1\x91 (Cyrillic io) walks Ёж, ёлка", { "\xD1\x91", "\xD1\x91" }, 300, true, { kHedgehog, kYolka } },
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
      EXPECT_EQ(Type(control, combo, c.letters, c.gapMs), c.selected);
      DestroyWindow(dlg);
    }
  }
}

// A programmatic prefix search follows the same rule: the row as written first, then as typed.
TEST_F(ListBoxTypeAheadTest, FindStringLooksForTheRowAsWrittenFirst)
{
  HWND list = GetDlgItem(Dialog(), kList);
  const auto find = [list](const char* utf8) {
    const std::string held = cp1252_from_utf8(utf8);
    return int(SendMessageA(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(held.c_str())));
  };
  EXPECT_EQ(find("\xC5\xA1"), 14);           // š: Škoda launch
  EXPECT_EQ(find("s"), 13);                   // Skoda
  EXPECT_EQ(find("\xC7\xBF"), 11);           // ǿ: Ǿre
  EXPECT_EQ(find("\xD0\xB5"), 19);           // е: елка, though Ёж comes first
  EXPECT_EQ(find("ae"), 8);                   // Æble, as typed
  EXPECT_EQ(find("\xC3\xA6r"), LB_ERR);       // ær
}

} // namespace
