// The open and save file dialogs over a temporary folder, driven by injected input from the
// owner's idle notifications while the dialog's modal loop runs.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/fs/NativeNames.h"
#include "platform/ui/framework/CFileDialog.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

constexpr DWORD kOpenFlags = 0x88180C;
constexpr DWORD kSaveFlags = 0x88080E;
constexpr DWORD kOpenManyFlags = 0x88120C;
constexpr int kStepLimit = 40;

class FileDialogTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    char pattern[] = "/tmp/nzqfdXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    for (const char* f : { "show10.nzq", "show2.nzq", "A.NZQ", "b.wav", "readme.txt", ".hidden.nzq", "sub/inner.nzq" }) {
      std::filesystem::create_directories(std::filesystem::path(m_dir + "/" + f).parent_path());
      std::ofstream(m_dir + "/" + f) << "x";
    }
    std::filesystem::create_directory(m_dir + "/Alpha");
    m_owner = Make(WS_OVERLAPPED | WS_VISIBLE, 50, 50, 600, 450, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message != WM_ENTERIDLE)
          return false;
        HWND dlg = reinterpret_cast<HWND>(lParam);
        // Each idle moment runs the next step; a fault ends the dialog instead of hanging.
        if (m_step < m_steps.size() && ++m_idle < kStepLimit)
          m_steps[m_step++](dlg);
        else
          EndDialog(dlg, -2);
        return true;
      });
    ASSERT_NE(m_owner, nullptr);
    message_box_take_log();
  }
  void TearDown() override
  {
    message_box_preset_answers({});
    std::filesystem::remove_all(m_dir);
    UiTest::TearDown();
  }

  void Script(std::vector<std::function<void(HWND)>> steps)
  {
    m_steps = std::move(steps);
    m_step = 0;
    m_idle = 0;
  }
  bool AllStepsRan() const { return m_step == m_steps.size(); }

  static HWND ItemOf(HWND dlg, FileDialogItem item) { return GetDlgItem(dlg, int(item)); }
  static std::vector<std::string> ListTexts(HWND dlg)
  {
    HWND list = ItemOf(dlg, FileDialogItem::List);
    std::vector<std::string> out;
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      std::string text(std::size_t(std::max<LRESULT>(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0), 0)) + 1, '\0');
      SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
      out.push_back(text.c_str());
    }
    return out;
  }
  static std::string Text(HWND h)
  {
    char text[1024] {};
    GetWindowTextA(h, text, int(sizeof text));
    return text;
  }
  // Clicks a row of the list (twice quickly for a double click), with Ctrl held when asked.
  static void ClickRow(HWND dlg, const std::string& text, int clicks = 1, bool ctrl = false)
  {
    HWND list = ItemOf(dlg, FileDialogItem::List);
    const int row = int(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str())));
    ASSERT_GE(row, 0) << text;
    RECT r {};
    SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    POINT p { r.left + 5, (r.top + r.bottom) / 2 };
    ClientToScreen(list, &p);
    if (ctrl)
      ui_input_key(VK_CONTROL, true);
    ui_input_mouse_move(p);
    for (int i = 0; i < clicks; ++i) {
      ui_input_mouse_button(UiMouseButton::Left, true, p);
      ui_input_mouse_button(UiMouseButton::Left, false, p);
    }
    if (ctrl)
      ui_input_key(VK_CONTROL, false);
  }
  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
  }
  // Puts a text into one of the dialog's edits and gives it the focus, as typing there would.
  static void TypeInto(HWND control, const std::string& s)
  {
    SetFocus(control);
    SetWindowTextA(control, s.c_str());
  }

  OPENFILENAMEA Ofn(DWORD flags, const char* filter)
  {
    OPENFILENAMEA ofn;
    ofn.hwndOwner = m_owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = m_buffer;
    ofn.nMaxFile = DWORD(sizeof m_buffer);
    ofn.lpstrInitialDir = m_dir.c_str();
    ofn.lpstrDefExt = "nzq";
    ofn.Flags = flags;
    return ofn;
  }

  std::string m_dir;
  HWND m_owner { nullptr };
  std::vector<std::function<void(HWND)>> m_steps;
  std::size_t m_step { 0 };
  int m_idle { 0 };
  char m_buffer[4096] {}; // room for paths with long names in other alphabets
};

TEST_F(FileDialogTest, ListsFoldersFirstFiltersByTypeAndWalksFolders)
{
  static const char kFilter[] = "Shows and sound\0*.nzq;*.wav\0All Files (*.*)\0*.*\0";
  std::strcpy(m_buffer, "keep me");
  OPENFILENAMEA ofn = Ofn(kOpenFlags, kFilter);
  ofn.lpstrFile[0] = '\0';
  const std::vector<std::string> shows { "[..]", "[Alpha]", "[sub]", "A.NZQ", "b.wav", "show2.nzq", "show10.nzq" };
  Script({
    [&](HWND dlg) {
      EXPECT_EQ(Text(dlg), "Open");
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir);
      EXPECT_EQ(ListTexts(dlg), shows) << "folders first, natural order, hidden files left out";
      EXPECT_EQ(GetFocus(), ItemOf(dlg, FileDialogItem::FileName));
      SetFocus(ItemOf(dlg, FileDialogItem::Types));
      Key(VK_DOWN); // the second type
    },
    [&](HWND dlg) {
      EXPECT_EQ(ListTexts(dlg),
        std::vector<std::string>({ "[..]", "[Alpha]", "[sub]", "A.NZQ", "b.wav", "readme.txt", "show2.nzq", "show10.nzq" }));
      ClickRow(dlg, "[sub]", 2);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir + "/sub");
      EXPECT_EQ(ListTexts(dlg), std::vector<std::string>({ "[..]", "inner.nzq" }));
      ClickRow(dlg, "[..]", 2);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir);
      // A pattern typed as the name filters the list.
      TypeInto(ItemOf(dlg, FileDialogItem::FileName), "show*");
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      EXPECT_EQ(ListTexts(dlg), std::vector<std::string>({ "[..]", "[Alpha]", "[sub]", "show2.nzq", "show10.nzq" }));
      // A folder typed into the folder box (a separator at its end changes nothing), then the
      // Up button.
      TypeInto(ItemOf(dlg, FileDialogItem::Folder), "sub/");
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir + "/sub");
      SendMessageA(ItemOf(dlg, FileDialogItem::Up), BM_CLICK, 0, 0);
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir);
      Key(VK_ESCAPE);
    },
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_TRUE(AllStepsRan());
  EXPECT_STREQ(m_buffer, "") << "a cancelled dialog leaves the buffer alone";
  EXPECT_TRUE(IsWindowEnabled(m_owner));
}

TEST_F(FileDialogTest, MultipleSelectionGivesFolderAndNamesInThePlatformLayout)
{
  CFileDialog dialog(TRUE, "nzq", nullptr, kOpenManyFlags, "Nzq Files (*.nzq)|*.nzq|All Files (*.*)|*.*||",
    CWnd::FromHandle(m_owner));
  dialog.m_ofn.lpstrInitialDir = m_dir.c_str();
  Script({
    [&](HWND dlg) {
      // OFN_ENABLESIZING: a larger dialog gives the room to the list, the buttons keep their size.
      HWND list = ItemOf(dlg, FileDialogItem::List), ok = GetDlgItem(dlg, IDOK);
      RECT list0, ok0, wr, list1, ok1;
      GetWindowRect(list, &list0);
      GetWindowRect(ok, &ok0);
      GetWindowRect(dlg, &wr);
      SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left + 40, wr.bottom - wr.top + 30, SWP_NOMOVE | SWP_NOZORDER);
      GetWindowRect(list, &list1);
      GetWindowRect(ok, &ok1);
      EXPECT_EQ(list1.right - list1.left, list0.right - list0.left + 40);
      EXPECT_EQ(list1.bottom - list1.top, list0.bottom - list0.top + 30);
      EXPECT_EQ(ok1.left - ok0.left, 40);
      EXPECT_EQ(ok1.top - ok0.top, 30);
      EXPECT_EQ(ok1.right - ok1.left, ok0.right - ok0.left);
      ClickRow(dlg, "show2.nzq");
      ClickRow(dlg, "show10.nzq", 1, true);
      ClickRow(dlg, "[Alpha]", 1, true); // a folder in the selection is no file
    },
    [&](HWND dlg) {
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::FileName)), "\"show2.nzq\" \"show10.nzq\"");
      EXPECT_EQ(GetFocus(), ItemOf(dlg, FileDialogItem::List));
      Key(VK_RETURN);
    },
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(AllStepsRan());
  const OPENFILENAMEA& ofn = dialog.m_ofn;
  const std::string expected = m_dir + std::string("\0show2.nzq\0show10.nzq\0\0", 23);
  EXPECT_EQ(std::string(ofn.lpstrFile, expected.size()), expected);
  EXPECT_EQ(ofn.nFileOffset, m_dir.size() + 1);
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  std::vector<std::string> paths;
  for (POSITION pos = dialog.GetStartPosition(); pos && paths.size() < 10;)
    paths.push_back(dialog.GetNextPathName(pos));
  EXPECT_EQ(paths, std::vector<std::string>({ m_dir + "/show2.nzq", m_dir + "/show10.nzq" }));

  // One file of a multiple selection is its whole path.
  CFileDialog single(TRUE, "nzq", nullptr, kOpenManyFlags, "All|*.*||", CWnd::FromHandle(m_owner));
  single.m_ofn.lpstrInitialDir = m_dir.c_str();
  Script({ [&](HWND dlg) { ClickRow(dlg, "b.wav", 2); } });
  ASSERT_EQ(single.DoModal(), IDOK);
  EXPECT_EQ(single.GetPathName(), m_dir + "/b.wav");
  EXPECT_EQ(single.GetFileExt(), "wav");
  EXPECT_EQ(single.GetFileTitle(), "b");
  POSITION pos = single.GetStartPosition();
  EXPECT_EQ(single.GetNextPathName(pos), m_dir + "/b.wav");
  EXPECT_EQ(pos, nullptr);
}

TEST_F(FileDialogTest, FileMustExistRefusesAMissingFileAndAddsTheDefaultExtension)
{
  OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  message_box_preset_answers({ IDOK, IDOK });
  Script({
    [&](HWND dlg) {
      TypeInto(ItemOf(dlg, FileDialogItem::FileName), "missing");
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      EXPECT_TRUE(IsWindowVisible(dlg)) << "the dialog stays after the refusal";
      TypeInto(ItemOf(dlg, FileDialogItem::FileName), "nofolder/x.nzq");
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      TypeInto(ItemOf(dlg, FileDialogItem::FileName), "show2");
      Key(VK_RETURN);
    },
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_TRUE(AllStepsRan());
  EXPECT_EQ(std::string(m_buffer), m_dir + "/show2.nzq");
  EXPECT_EQ(ofn.nFileOffset, m_dir.size() + 1);
  EXPECT_EQ(std::string(m_buffer + ofn.nFileExtension), "nzq");
  const std::vector<MessageBoxRecord> log = message_box_take_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].text.find(m_dir + "/missing.nzq\nThe file does not exist."), std::string::npos) << log[0].text;
  EXPECT_EQ(log[1].text, "nofolder/\nThe folder does not exist.\nCheck the name and try again.");
  EXPECT_EQ(log[0].caption, "Open");
}

// A folder that does not exist is named as it was typed: a path that ends in a separator, as the
// file name (where it would otherwise become a file with the default extension) or in the folder
// box, whether its own folder is missing too or not.
TEST_F(FileDialogTest, AMissingFolderIsNamedAsTyped)
{
  const std::string shou = fs_ansi_from_utf8("\xD0\xA8\xD0\xBE\xD1\x83"); // Шоу
  const struct {
    FileDialogItem box;
    std::string typed;
  } cases[] = {
    { FileDialogItem::FileName, "missing/" + shou + "/" },
    { FileDialogItem::FileName, "sub/" + shou + "/" },
    { FileDialogItem::Folder, "missing/" + shou + "/" },
  };
  for (const auto& c : cases) {
    std::snprintf(m_buffer, sizeof m_buffer, "%s/", m_dir.c_str());
    OPENFILENAMEA ofn = Ofn(kSaveFlags, "Sound (*.wav)\0*.wav\0\0");
    ofn.lpstrDefExt = "wav";
    message_box_preset_answers({ IDOK });
    Script({
      [&](HWND dlg) {
        TypeInto(ItemOf(dlg, c.box), c.typed);
        Key(VK_RETURN);
      },
      [&](HWND) { Key(VK_ESCAPE); }, // the dialog stays after the refusal
    });
    EXPECT_FALSE(GetSaveFileNameA(&ofn)) << c.typed;
    EXPECT_TRUE(AllStepsRan()) << c.typed;
    const std::vector<MessageBoxRecord> log = message_box_take_log();
    ASSERT_EQ(log.size(), 1u) << c.typed;
    EXPECT_EQ(log[0].text, c.typed + "\nThe folder does not exist.\nCheck the name and try again.");
  }
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAnExistingFile)
{
  struct Case {
    const char* typed;
    std::vector<int> answers; // of the replace question, in turn
    const char* chosen;
    std::size_t questions;
  };
  const Case cases[] = {
    { "show2.nzq", { IDNO, IDYES }, "show2.nzq", 2 }, // No keeps the dialog open; Yes replaces
    { "fresh", {}, "fresh.nzq", 0 },                  // a new name: no question, the extension added
  };
  for (const Case& c : cases) {
    std::snprintf(m_buffer, sizeof m_buffer, "%s/%s", m_dir.c_str(), c.typed);
    OPENFILENAMEA ofn = Ofn(kSaveFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
    ofn.lpstrInitialDir = nullptr;
    ofn.lpstrTitle = "Specify Destination";
    message_box_preset_answers(c.answers);
    Script({
      [&](HWND dlg) {
        EXPECT_EQ(Text(dlg), "Specify Destination");
        EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::FileName)), c.typed) << "the initial name without its folder";
        EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir);
        Key(VK_RETURN);
      },
      [&](HWND) { Key(VK_RETURN); },
    });
    ASSERT_TRUE(GetSaveFileNameA(&ofn)) << c.typed;
    EXPECT_EQ(std::string(m_buffer), m_dir + "/" + c.chosen);
    const std::vector<MessageBoxRecord> log = message_box_take_log();
    ASSERT_EQ(log.size(), c.questions) << c.typed;
    for (const MessageBoxRecord& r : log) {
      EXPECT_EQ(r.text, m_dir + "/show2.nzq already exists.\nDo you want to replace it?");
      EXPECT_EQ(r.type & MB_TYPEMASK, MB_YESNO);
      EXPECT_EQ(r.caption, "Specify Destination");
    }
  }
}

TEST_F(FileDialogTest, AChoiceLargerThanTheBufferIsRefusedAndNothingIsWritten)
{
  OPENFILENAMEA ofn = Ofn(kOpenFlags, nullptr);
  std::strcpy(m_buffer, "");
  ofn.nMaxFile = 8;
  message_box_preset_answers({ IDOK });
  Script({
    [&](HWND dlg) {
      EXPECT_EQ(ListTexts(dlg).size(), 8u) << "no filter lists every file";
      TypeInto(ItemOf(dlg, FileDialogItem::FileName), "readme.txt");
      Key(VK_RETURN);
    },
    [&](HWND) { Key(VK_ESCAPE); },
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_TRUE(AllStepsRan());
  EXPECT_STREQ(m_buffer, "");
  const std::vector<MessageBoxRecord> log = message_box_take_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find("Too many files"), std::string::npos);
  // No buffer at all is refused without a dialog.
  OPENFILENAMEA none;
  none.hwndOwner = m_owner;
  EXPECT_FALSE(GetOpenFileNameA(&none));
}

} // namespace

// Two shows whose names differ only in letters the code page lacks both show as "???.nzq"; the
// entry picked is the file chosen, and a name typed with such letters is the name saved.
TEST_F(FileDialogTest, NamesWithLettersTheCodePageLacksStayApart)
{
  const std::string fon = "\xD1\x84\xD0\xBE\xD0\xBD", shou = "\xD1\x88\xD0\xBE\xD1\x83"; // фон, шоу
  std::ofstream(m_dir + "/" + fon + ".nzq") << "fon";
  std::ofstream(m_dir + "/" + shou + ".nzq") << "shou";
  const auto held = [](const std::string& utf8) { return fs_ansi_from_utf8(utf8.c_str()); };
  for (const std::string& name : { fon, shou }) {
    OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
    Script({ [&](HWND dlg) {
      const std::vector<std::string> rows = ListTexts(dlg);
      EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return cp1252_plain(r.c_str()) == "???.nzq"; }), 2);
      ClickRow(dlg, held(name + ".nzq"), 2);
    } });
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(m_buffer), m_dir + "/" + held(name + ".nzq"));
  }

  // Typed from the desktop's keyboard: a letter taken back with Backspace goes as a whole.
  struct TextInput {
    TextInput() { ui_input_set_text_input(true); }
    ~TextInput() { ui_input_set_text_input(false); }
  } on;
  std::snprintf(m_buffer, sizeof m_buffer, "%s/", m_dir.c_str());
  OPENFILENAMEA ofn = Ofn(kSaveFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  message_box_preset_answers({ IDYES });
  Script({ [&](HWND dlg) {
    SetFocus(ItemOf(dlg, FileDialogItem::FileName));
    ui_input_text((shou + "\xD0\xB6").c_str()); // шоуж
    Key(VK_BACK);
  },
    [&](HWND dlg) {
      EXPECT_EQ(cp1252_plain(Text(ItemOf(dlg, FileDialogItem::FileName)).c_str()), "???");
      Key(VK_RETURN);
    } });
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(m_buffer), m_dir + "/" + held(shou + ".nzq"));
  const std::vector<MessageBoxRecord> log = message_box_take_log();
  ASSERT_EQ(log.size(), 1u) << "the existing show is the one named";
}

// Letters the code page lacks typed from the desktop's keyboard reach exactly the file they
// name: typed in the list, a letter selects the name that begins with it (not the first name
// that begins with any such letter); typed as the name, a folder and a file in Cyrillic are
// the path given back.
TEST_F(FileDialogTest, TypedLettersTheCodePageLacksReachTheFileTheyName)
{
  const std::string fon = "\xD1\x84\xD0\xBE\xD0\xBD", shou = "\xD1\x88\xD0\xBE\xD1\x83"; // фон, шоу
  const std::string video = "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE";                  // Видео
  std::ofstream(m_dir + "/" + fon + ".nzq") << "fon";
  std::ofstream(m_dir + "/" + shou + ".nzq") << "shou";
  std::filesystem::create_directory(m_dir + "/" + video);
  const auto held = [](const std::string& utf8) { return fs_ansi_from_utf8(utf8.c_str()); };
  struct TextInput {
    TextInput() { ui_input_set_text_input(true); }
    ~TextInput() { ui_input_set_text_input(false); }
  } on;

  OPENFILENAMEA open = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  Script({ [&](HWND dlg) {
    SetFocus(ItemOf(dlg, FileDialogItem::List));
    ui_input_text("\xD1\x88"); // ш
  },
    [&](HWND) { Key(VK_RETURN); } });
  ASSERT_TRUE(GetOpenFileNameA(&open));
  EXPECT_EQ(std::string(m_buffer), m_dir + "/" + held(shou + ".nzq"));

  std::snprintf(m_buffer, sizeof m_buffer, "%s/", m_dir.c_str());
  OPENFILENAMEA save = Ofn(kSaveFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  Script({ [&](HWND dlg) {
    SetFocus(ItemOf(dlg, FileDialogItem::FileName));
    ui_input_text((video + "/" + shou).c_str());
  },
    [&](HWND) { Key(VK_RETURN); } });
  ASSERT_TRUE(GetSaveFileNameA(&save));
  EXPECT_EQ(std::string(m_buffer), m_dir + "/" + held(video + "/" + shou + ".nzq"));
  EXPECT_TRUE(message_box_take_log().empty());
}

namespace {

std::string Repeat(const std::string& letters, int count)
{
  std::string out;
  for (int i = 0; i < count; ++i)
    out += letters;
  return out;
}

} // namespace

// Names of 60 Cyrillic and 120 Greek letters (their carried forms take 420 and 840 bytes) are
// listed with every letter, and the one chosen is given back whole.
TEST_F(FileDialogTest, LongNamesInOtherAlphabetsAreListedAndChosenWhole)
{
  const std::string names[] = {
    Repeat("\xD0\x9B\xD0\xB0\xD0\xB7\xD0\xB5\xD1\x80", 12) + ".nzq", // "Лазер" 12 times
    Repeat("\xCE\xA6\xCF\x89\xCF\x84\xCE\xB1", 30) + ".nzq",         // "Φωτα" 30 times
  };
  for (const std::string& name : names)
    std::ofstream(m_dir + "/" + name) << name.size();
  char chosenTitle[1024] {};
  for (const std::string& name : names) {
    const std::string held = fs_ansi_from_utf8(name.c_str());
    ASSERT_GT(held.size(), std::size_t(MAX_PATH));
    std::vector<std::string> rows;
    OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
    ofn.lpstrFileTitle = chosenTitle;
    ofn.nMaxFileTitle = DWORD(sizeof chosenTitle);
    Script({ [&](HWND dlg) {
      rows = ListTexts(dlg);
      if (std::find(rows.begin(), rows.end(), held) != rows.end())
        ClickRow(dlg, held, 2);
      else
        Key(VK_ESCAPE);
    } });
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_NE(std::find(rows.begin(), rows.end(), held), rows.end()) << "listed with every letter";
    EXPECT_EQ(std::string(m_buffer), m_dir + "/" + held);
    EXPECT_EQ(utf8_from_cp1252(chosenTitle), name);
  }
}

// A letter typed in the list finds the name that begins with it in either case, in every
// alphabet: "л" finds "Лазерное шоу.nzq", "Σ" finds "σκηνή.nzq".
TEST_F(FileDialogTest, ATypedLetterFindsANameInEitherCase)
{
  const std::string laser = "\xD0\x9B\xD0\xB0\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB5 " // Лазерное шоу.nzq
                            "\xD1\x88\xD0\xBE\xD1\x83.nzq";
  const std::string scene = "\xCF\x83\xCE\xBA\xCE\xB7\xCE\xBD\xCE\xAE.nzq"; // σκηνή.nzq
  for (const std::string& name : { laser, scene, std::string("\xD0\xB0.nzq"), std::string("\xCE\xB1.nzq") }) // а, α
    std::ofstream(m_dir + "/" + name) << "x";
  struct TextInput {
    TextInput() { ui_input_set_text_input(true); }
    ~TextInput() { ui_input_set_text_input(false); }
  } on;
  const std::pair<const char*, std::string> cases[] = {
    { "\xD0\xBB", laser }, // л
    { "\xCE\xA3", scene }, // Σ
  };
  for (const auto& [typed, name] : cases) {
    OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
    Script({ [&](HWND dlg) {
      SetFocus(ItemOf(dlg, FileDialogItem::List));
      ui_input_text(typed);
    },
      [&](HWND) { Key(VK_RETURN); } });
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << name;
    EXPECT_EQ(std::string(m_buffer), m_dir + "/" + fs_ansi_from_utf8(name.c_str()));
  }
}

// A letter typed in the list finds the names the list sorts under it: "æ" finds "Ǣlfred.nzq"
// (sorted as "ae"), "o" finds "Ǿre.nzq", "a" finds "Æble.nzq", each beside "Bro.nzq".
TEST_F(FileDialogTest, ATypedLetterFindsTheNamesTheListSortsUnderIt)
{
  struct TextInput {
    TextInput() { ui_input_set_text_input(true); }
    ~TextInput() { ui_input_set_text_input(false); }
  } on;
  const std::pair<const char*, std::string> cases[] = {
    { "\xC3\xA6", "\xC7\xA2lfred.nzq" }, // æ, Ǣlfred
    { "o", "\xC7\xBEre.nzq" },           // Ǿre
    { "a", "\xC3\x86" "ble.nzq" },       // Æble
  };
  // Where a letter finds nothing, the box that refuses the name answers at once: the fault fails
  // the test instead of waiting.
  message_box_preset_answers({ IDOK, IDOK, IDOK });
  for (const auto& [typed, name] : cases) {
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directory(m_dir);
    for (const std::string& file : { name, std::string("Bro.nzq") })
      std::ofstream(m_dir + "/" + file) << "x";
    OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
    Script({ [&](HWND dlg) {
      SetFocus(ItemOf(dlg, FileDialogItem::List));
      ui_input_text(typed);
    },
      [&](HWND) { Key(VK_RETURN); } });
    EXPECT_TRUE(GetOpenFileNameA(&ofn)) << name;
    EXPECT_EQ(std::string(m_buffer), m_dir + "/" + fs_ansi_from_utf8(name.c_str()));
  }
}

// Letters typed together make one prefix, and a name that begins with it as written comes before
// those the list sorts under it: in a folder of Ocean, Sonne, Skoda, Škoda launch, Ørsted, Ǿre,
// елка and ёлка, "so" chooses Sonne, "Sk" Skoda, "š" Škoda launch, "ø" Ørsted, "ё" ёлка.
TEST_F(FileDialogTest, TypedLettersMakeOnePrefixAndANameAsWrittenComesFirst)
{
  struct TextInput {
    TextInput() { ui_input_set_text_input(true); }
    ~TextInput() { ui_input_set_text_input(false); }
  } on;
  std::filesystem::remove_all(m_dir);
  std::filesystem::create_directory(m_dir);
  for (const char* name : { "Ocean.nzq", "Sonne.nzq", "Skoda.nzq", "\xC5\xA0koda launch.nzq", "\xC3\x98rsted.nzq",
         "\xC7\xBEre.nzq", "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0.nzq", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0.nzq" })
    std::ofstream(m_dir + "/" + name) << "x";
  const std::pair<std::vector<const char*>, std::string> cases[] = {
    { { "s", "o" }, "Sonne.nzq" },
    { { "S", "k" }, "Skoda.nzq" },
    { { "\xC5\xA1" }, "\xC5\xA0koda launch.nzq" },                     // š
    { { "\xC3\xB8" }, "\xC3\x98rsted.nzq" },                           // ø
    { { "\xD1\x91" }, "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0.nzq" }, // ё
  };
  for (const auto& [typed, name] : cases) {
    OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
    Script({ [&](HWND dlg) {
      SetFocus(ItemOf(dlg, FileDialogItem::List));
      for (const char* letter : typed)
        ui_input_text(letter);
    },
      [&](HWND) { Key(VK_RETURN); } });
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << name;
    EXPECT_EQ(std::string(m_buffer), m_dir + "/" + fs_ansi_from_utf8(name.c_str()));
    // The next dialog's letters begin afresh.
    clock_advance_us(1'500'000);
  }
}

// A letter typed in the list finds a folder by its name, though the list shows it in brackets:
// "s" selects "[Shows]", then "[sub]", then the first show; Enter on a folder enters it.
TEST_F(FileDialogTest, ATypedLetterFindsAFolderByItsName)
{
  constexpr std::uint64_t kPauseUs = 1'500'000;
  std::filesystem::create_directory(m_dir + "/Shows");
  OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  std::vector<std::string> chosen;
  const auto selected = [](HWND dlg) {
    HWND list = ItemOf(dlg, FileDialogItem::List);
    const int row = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
    return row < 0 ? std::string() : ListTexts(dlg)[std::size_t(row)];
  };
  Script({
    [&](HWND dlg) {
      SetFocus(ItemOf(dlg, FileDialogItem::List));
      Key('S');
    },
    [&](HWND dlg) {
      chosen.push_back(selected(dlg));
      Key('S');
    },
    [&](HWND dlg) {
      chosen.push_back(selected(dlg));
      Key('S');
    },
    [&](HWND dlg) {
      chosen.push_back(selected(dlg));
      // After a pause, a letter begins a new search: the folder before the file of that letter.
      clock_advance_us(kPauseUs);
      Key('A');
    },
    [&](HWND dlg) {
      chosen.push_back(selected(dlg));
      clock_advance_us(kPauseUs);
      Key('S');
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir + "/Shows");
      Key(VK_ESCAPE);
    },
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_TRUE(AllStepsRan());
  EXPECT_EQ(chosen, std::vector<std::string>({ "[Shows]", "[sub]", "show2.nzq", "[Alpha]" }));
}

// Once a folder is opened, its first row, [..], shows the list's focus frame: the keys go on from
// there, so that Down selects the row after it and Return chooses that show (not the way back up).
TEST_F(FileDialogTest, DownAfterOpeningAFolderSelectsTheRowAfterTheParent)
{
  OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  Script({
    [&](HWND dlg) {
      SetFocus(ItemOf(dlg, FileDialogItem::List));
      Key('S'); // [sub]
      Key(VK_RETURN);
    },
    [&](HWND dlg) {
      EXPECT_EQ(Text(ItemOf(dlg, FileDialogItem::Folder)), m_dir + "/sub");
      EXPECT_EQ(ListTexts(dlg), std::vector<std::string>({ "[..]", "inner.nzq" }));
      EXPECT_EQ(GetFocus(), ItemOf(dlg, FileDialogItem::List));
      Key(VK_DOWN);
      Key(VK_RETURN);
    },
  });
  EXPECT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_TRUE(AllStepsRan());
  EXPECT_EQ(std::string(m_buffer), m_dir + "/sub/inner.nzq");
}

// The list orders a folder's names by letter for every alphabet, as a desktop's file chooser
// does: Š and Œ among the S and O names, a name with an en dash beside the one with a hyphen,
// Greek, Cyrillic and Japanese names after the Latin ones, each alphabet in its own order.
TEST_F(FileDialogTest, NamesAreListedByLetterInEveryAlphabet)
{
  std::filesystem::remove_all(m_dir);
  std::filesystem::create_directory(m_dir);
  const std::vector<std::string> ordered {
    "gala-1.nzq",
    "gala\xE2\x80\x93" "2.nzq", // gala–2
    "Galaxy.nzq",
    "Ocean.nzq",
    "\xC5\x92uvre.nzq", // Œuvre
    "Opera.nzq",
    "Skoda.nzq",
    "\xC5\xA0koda.nzq", // Škoda
    "Sun.nzq",
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1.nzq", // Αθήνα
    "\xCE\xAC\xCE\xBB\xCF\x86\xCE\xB1.nzq",         // άλφα
    "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0.nzq",         // ёлка
    "\xD0\x95\xD0\xBB\xD1\x8C.nzq",                 // Ель
    "\xD0\x96\xD1\x83\xD0\xBA.nzq",                 // Жук
    "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89.nzq",     // さくら
    "\xE8\x8A\xB1\xE7\x81\xAB.nzq",                 // 花火
  };
  for (const std::string& name : ordered)
    std::ofstream(m_dir + "/" + name) << "x";
  std::vector<std::string> expected { "[..]" };
  for (const std::string& name : ordered)
    expected.push_back(fs_ansi_from_utf8(name.c_str()));
  OPENFILENAMEA ofn = Ofn(kOpenFlags, "Nzq Files (*.nzq)\0*.nzq\0\0");
  std::vector<std::string> rows;
  Script({ [&](HWND dlg) {
    rows = ListTexts(dlg);
    Key(VK_ESCAPE);
  } });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(rows, expected);
}
