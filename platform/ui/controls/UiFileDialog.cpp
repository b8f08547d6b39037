// The open and save file dialogs (FileDialog.h): a modal dialog over the folder listing of
// platform/fs. The run's state lives in a FileDialogRun on the caller's stack, reached by the
// dialog procedure through DWLP_USER; nothing is shared between runs.

#include "platform/ui/controls/FileDialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/LetterOrder.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "platform/ui/controls/UiControls.h"

namespace {

// The three labels share this id, so GetDlgItem can't tell them apart. Relayout uses it to
// recognise a label and goes by its position instead.
constexpr WORD kLabelId = 0xFFFF;
constexpr int kMinFileBuffer = 2; // room for at least one character and its NUL
// Every bit is set, the directory bit too, so a caller must compare with this value before it
// tests any attribute bit.
constexpr DWORD kNoEntry = 0xFFFFFFFF;
constexpr const char* kAllFiles = "*";

WORD Id(FileDialogItem item) { return WORD(item); }

// Dialog units of the "MS Sans Serif" 8 font; the template's order is the tab order, so the
// file name comes first and has the focus when the dialog opens.
const UiDialogItem kItems[] = {
  { WC_STATICA, "File &name:", kLabelId, WS_VISIBLE | SS_LEFT, 0, 7, 143, 44, 8 },
  { WC_EDITA, "", Id(FileDialogItem::FileName), WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 52, 141, 168, 12 },
  { WC_STATICA, "Files of &type:", kLabelId, WS_VISIBLE | SS_LEFT, 0, 7, 161, 44, 8 },
  { WC_COMBOBOXA, "", Id(FileDialogItem::Types), WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 52, 159, 168, 100 },
  { WC_BUTTONA, "&Open", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 226, 140, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 226, 158, 50, 14 },
  { WC_STATICA, "Look &in:", kLabelId, WS_VISIBLE | SS_LEFT, 0, 7, 9, 44, 8 },
  { WC_EDITA, "", Id(FileDialogItem::Folder), WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 52, 7, 196, 12 },
  { WC_BUTTONA, "&Up", Id(FileDialogItem::Up), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 252, 6, 24, 14 },
  { WC_LISTBOXA, "", Id(FileDialogItem::List),
    WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 7, 24, 269, 110 },
};

// The template points into kItems, which must therefore stay above it and live as long as it does.
// The caption is left out here because Init sets it for each run, along with the text of the IDOK
// button.
const UiDialogTemplate kTemplate = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 283;
  t.cy = 178;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}();

// How each control follows a resize: moves with the right or bottom edge, or grows with it.
struct Anchor {
  // The moves and growths in a row must agree or controls overlap. Folder ends at 52 + 196 = 248
  // and grows by the width gained, Up starts at 252 and moves by the same amount, so the gap of 4
  // units stays.
  WORD id;
  bool moveX, moveY, growX, growY;
};
const Anchor kAnchors[] = {
  { Id(FileDialogItem::FileName), false, true, true, false },
  { Id(FileDialogItem::Types), false, true, true, false },
  { IDOK, true, true, false, false },
  { IDCANCEL, true, true, false, false },
  { Id(FileDialogItem::Folder), false, false, true, false },
  { Id(FileDialogItem::Up), true, false, false, false },
  { Id(FileDialogItem::List), false, false, true, true },
};

struct Entry {
  std::string name;
  bool folder { false };
};

// Run owns this for the length of the modal call. Init fills it, the command handlers change the
// folder, filter and pattern, and Accept is the one place that writes results back through ofn,
// which stays the caller's.
struct FileDialogRun {
  OPENFILENAMEA* ofn { nullptr };
  bool save { false };
  bool multi { false };
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters; // label, patterns
  // Counted from 0, while nFilterIndex counts from 1: Init subtracts one and Accept adds it back.
  int filter { 0 };
  std::string typedPattern; // a pattern typed as the file name; wins over the filter's until the type changes
  std::string folder;       // absolute
  // Row i of the list box is entries[i]. This holds because Fill adds the rows in this order and
  // the list has no LBS_SORT style; a sorting list would make a click choose the wrong entry.
  std::vector<Entry> entries; // in list order
  // Layout for resizing: the client size at the start and each control's first rectangle.
  SIZE startClient {};
  // Also the smallest size the user can drag to. A width of 0 means that Init has not measured the
  // dialog yet.
  SIZE startWindow {};
  // In client coordinates. Empty until the end of Init, which is how WM_SIZE knows that there is
  // nothing to lay out yet.
  std::vector<std::pair<HWND, RECT>> startRects;
};

// Null until WM_INITDIALOG has stored the pointer; the dialog procedure checks for that.
FileDialogRun* RunOf(HWND dlg) { return reinterpret_cast<FileDialogRun*>(GetWindowLongPtrA(dlg, DWLP_USER)); }
HWND Item(HWND dlg, FileDialogItem item) { return GetDlgItem(dlg, Id(item)); }

std::string ItemText(HWND h)
{
  // The length leaves out the NUL, so the buffer has one character more, and the count that
  // GetWindowTextA returns cuts it off again.
  const int n = GetWindowTextLengthA(h);
  if (n <= 0)
    return {};
  std::string s(std::size_t(n) + 1, '\0');
  const int got = GetWindowTextA(h, s.data(), n + 1);
  s.resize(std::size_t(std::max(got, 0)));
  return s;
}

std::string Trim(const std::string& s)
{
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t'))
    ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
    --b;
  return s.substr(a, b - a);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The absolute form of a name ("" when it has none), without separators at its end: a folder
// typed as "Shows/" is the folder "Shows".
std::string FullPath(const std::string& name)
{
  std::string out(MAX_PATH, '\0');
  // GetFullPathNameA returns the length without the NUL when the path fits, else the size needed
  // with the NUL. A path of 300 characters first gives 301, the buffer grows to that, and the
  // second call gives 300, which is less than 301 and so a success. The attempts are bounded
  // because the current folder can change between calls.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFullPathNameA(name.c_str(), DWORD(out.size()), out.data(), nullptr);
    if (n == 0)
      return {};
    if (n < out.size()) {
      out.resize(n);
      // The size test keeps the root "/" from being stripped to nothing.
      while (out.size() > 1 && IsSeparator(out.back()))
        out.pop_back();
      return out;
    }
    out.assign(n, '\0');
  }
  return {};
}

std::string Join(const std::string& folder, const std::string& name)
{
  // A name that starts with a separator is already absolute and replaces the folder. Otherwise the
  // name is relative to the folder shown, not to the process's current folder. The result is ""
  // when FullPath fails.
  if (!name.empty() && IsSeparator(name[0]))
    return FullPath(name);
  // The root ends in a separator already; adding another would give "//name".
  if (!folder.empty() && IsSeparator(folder.back()))
    return FullPath(folder + name);
  return FullPath(folder + "/" + name);
}

// Attributes of one entry, kNoEntry when it does not exist.
DWORD AttributesOf(const std::string& path)
{
  // FindFirstFileA takes wildcards as a pattern, so "*.nzq" would report the attributes of
  // whichever file matched first.
  if (path.empty() || HasWildcards(path))
    return kNoEntry;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(path.c_str(), &data);
  // The root is no entry of any folder, so a search for it may find nothing; it is still a folder.
  if (h == INVALID_HANDLE_VALUE)
    return path == "/" ? FILE_ATTRIBUTE_DIRECTORY : kNoEntry;
  FindClose(h);
  return data.dwFileAttributes;
}
bool IsFolder(const std::string& path)
{
  // The comparison with kNoEntry has to come first, since that value has the directory bit set as
  // well.
  const DWORD a = AttributesOf(path);
  return a != kNoEntry && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::string& path)
{
  const DWORD a = AttributesOf(path);
  return a != kNoEntry && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::size_t NameStart(const std::string& path)
{
  // Gives 6 for "Shows/a.nzq", 0 for "a.nzq", and the full length for "Shows/", whose name part is
  // empty.
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}
std::string FolderOf(const std::string& path)
{
  // "/m/a.nzq" gives "/m" and "a.nzq" gives "". With "/a.nzq" the name starts at 1 and the
  // separator itself is kept, so the result is "/" and not "", which callers read as no folder at
  // all.
  const std::size_t start = NameStart(path);
  if (start == 0)
    return {};
  return start == 1 ? path.substr(0, 1) : path.substr(0, start - 1);
}

// A list of patterns separated by ';'; "*.*" matches every name, also one without a dot.
bool MatchesAny(const std::string& patterns, const std::string& name)
{
  std::size_t pos = 0;
  // For "*.nzq;*.cue" (11 characters) the first pattern ends at 5 and the second starts at 6 and
  // ends at 11; pos then becomes 12 and the loop stops. Empty patterns, as between two semicolons,
  // match nothing.
  while (pos <= patterns.size()) {
    std::size_t end = patterns.find(';', pos);
    if (end == std::string::npos)
      end = patterns.size();
    const std::string p = Trim(patterns.substr(pos, end - pos));
    if (p == "*.*" || (!p.empty() && fs_name_matches(p.c_str(), name.c_str())))
      return true;
    pos = end + 1;
  }
  return false;
}

std::string CurrentPatterns(const FileDialogRun& run)
{
  // OnOk sets the typed pattern and a change of type clears it. With no filters at all, every file
  // is listed.
  if (!run.typedPattern.empty())
    return run.typedPattern;
  if (run.filter >= 0 && run.filter < int(run.filters.size()))
    return run.filters[std::size_t(run.filter)].second;
  return kAllFiles;
}

// Puts entries in the order of letters_compare_names, ".." first; each name's key is made once,
// as a folder may hold many thousands.
void SortByName(std::vector<Entry>& entries)
{
  std::vector<std::pair<std::u32string, Entry>> keyed;
  keyed.reserve(entries.size());
  // The key is made from a name that is still whole: std::move(e) is only a cast here, and the
  // entry is moved inside emplace_back, after both arguments are evaluated. The empty key of ".."
  // compares less than any other text.
  for (Entry& e : entries)
    keyed.emplace_back(e.name == ".." ? std::u32string() : letters_name_key(e.name.c_str()), std::move(e));
  // Only the keys are compared. std::sort is not stable, so names with equal keys may come out in
  // either order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i)
    entries[i] = std::move(keyed[i].second);
}

// Lists run.folder again and brings the list, the folder box and the Up button in line with it.
// Must be called after each change of the folder or the pattern. A folder that can't be read gives
// an empty list, without a message.
void Fill(HWND dlg, FileDialogRun& run)
{
  std::vector<Entry> folders, files;
  const bool root = run.folder == "/";
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((root ? std::string("/*") : run.folder + "/*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      // In a do-while loop, continue goes on to the condition, so FindNextFileA still advances
      // past the skipped entry.
      if (name == "." || (name == ".." && root) || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
        continue;
      // Folders are listed whatever the pattern is; otherwise "*.nzq" would leave no way into a
      // subfolder.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back(Entry { name, true });
      else if (MatchesAny(CurrentPatterns(run), name))
        files.push_back(Entry { name, false });
    } while (FindNextFileA(h, &data));
    FindClose(h);
  }
  SortByName(folders);
  SortByName(files);
  // Folders and files are sorted apart and then joined, so every folder stands above every file.
  run.entries = std::move(folders);
  run.entries.insert(run.entries.end(), files.begin(), files.end());
  HWND list = Item(dlg, FileDialogItem::List);
  // Drawing is off while the rows are added, so a large folder does not repaint the list for each
  // row; the InvalidateRect afterwards draws it once.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const Entry& e : run.entries) {
    // The brackets are for show. Code that needs the name takes it from run.entries by row, never
    // from the list's text.
    const std::string text = e.folder ? "[" + e.name + "]" : e.name;
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SetWindowTextA(Item(dlg, FileDialogItem::Folder), run.folder.c_str());
  EnableWindow(Item(dlg, FileDialogItem::Up), root ? FALSE : TRUE);
}

int Warn(HWND dlg, const FileDialogRun& run, const std::string& text, UINT type)
{
  return MessageBoxA(dlg, text.c_str(), run.title.c_str(), type);
}

// Says that a folder does not exist, by the name the user gave it.
void WarnNoFolder(HWND dlg, const FileDialogRun& run, const std::string& name)
{
  Warn(dlg, run, name + "\nThe folder does not exist.\nCheck the name and try again.", MB_OK | MB_ICONWARNING);
}

// The folder part of a name as typed, its separator kept ("Shows/" of "Shows/a.nzq"); "" when the
// name has none.
std::string TypedFolder(const std::string& name) { return name.substr(0, NameStart(name)); }

// Shows a folder; one that does not exist is named as typed when the user typed it.
bool GoTo(HWND dlg, FileDialogRun& run, const std::string& path, const std::string& typed = {})
{
  // The run changes only after the folder is found, so a failed move leaves the old folder and its
  // listing as they were.
  const std::string full = FullPath(path);
  if (!IsFolder(full)) {
    WarnNoFolder(dlg, run, typed.empty() ? path : typed);
    return false;
  }
  run.folder = full;
  Fill(dlg, run);
  return true;
}

std::vector<int> SelectedRows(HWND list, const FileDialogRun& run)
{
  std::vector<int> rows;
  if (run.multi) {
    // The count and the rows come from two messages, and either may return LB_ERR, which is
    // negative. The clamp turns that into no rows.
    const int n = int(SendMessageA(list, LB_GETSELCOUNT, 0, 0));
    if (n > 0) {
      rows.resize(std::size_t(n));
      const int got = int(SendMessageA(list, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(rows.data())));
      rows.resize(std::size_t(std::clamp(got, 0, n)));
    }
  } else {
    const int cur = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (cur >= 0)
      rows.push_back(cur);
  }
  // Callers index run.entries with these rows without checking them again.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= int(run.entries.size()); }), rows.end());
  return rows;
}

// The selected files of the list become the file name ("a" "b" for several).
void SelectionToName(HWND dlg, const FileDialogRun& run)
{
  std::vector<std::string> names;
  for (int r : SelectedRows(Item(dlg, FileDialogItem::List), run))
    if (!run.entries[std::size_t(r)].folder)
      names.push_back(run.entries[std::size_t(r)].name);
  // When only folders are selected, the name box keeps what it held, so a name typed for saving
  // survives a walk through the folders.
  if (names.empty())
    return;
  std::string text;
  // A single name goes in without quotes, even with spaces in it, because TypedNames takes a text
  // without quotes as one name.
  if (names.size() == 1) {
    text = names[0];
  } else {
    for (const std::string& n : names)
      text += (text.empty() ? "\"" : " \"") + n + "\"";
  }
  SetWindowTextA(Item(dlg, FileDialogItem::FileName), text.c_str());
}

// The names of the file name box: one name, or with multiple selection several in quotes.
std::vector<std::string> TypedNames(const std::string& text, bool multi)
{
  std::vector<std::string> names;
  const std::string t = Trim(text);
  if (t.empty())
    return names;
  if (t.find('"') == std::string::npos) {
    names.push_back(t);
    return names;
  }
  // Text outside quotes counts as a name too: a.nzq "b c.nzq" gives a.nzq and then b c.nzq.
  std::size_t pos = 0;
  while (pos < t.size()) {
    const std::size_t open = t.find('"', pos);
    if (open == std::string::npos) {
      const std::string rest = Trim(t.substr(pos));
      if (!rest.empty())
        names.push_back(rest);
      break;
    }
    const std::string before = Trim(t.substr(pos, open - pos));
    if (!before.empty())
      names.push_back(before);
    std::size_t close = t.find('"', open + 1);
    // A missing closing quote ends the name at the end of the text; pos then passes the end and
    // the loop stops.
    if (close == std::string::npos)
      close = t.size();
    const std::string quoted = t.substr(open + 1, close - open - 1);
    if (!quoted.empty())
      names.push_back(quoted);
    pos = close + 1;
  }
  if (!multi && names.size() > 1)
    names.resize(1);
  return names;
}

bool HasExtension(const std::string& path)
{
  // The dot must lie within the name, with something on both sides. "/m/a.nzq" has an extension;
  // "/m/.nzq", "/m/a." and "/m.x/a" have none.
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && dot >= NameStart(path) && dot + 1 < path.size() && dot > NameStart(path);
}

// Checks the chosen paths (the names typed, in their order, made whole) and writes them into the
// caller's buffer; false (the dialog stays) when the user has to correct something.
bool Accept(HWND dlg, FileDialogRun& run, std::vector<std::string> paths, const std::vector<std::string>& typed)
{
  OPENFILENAMEA& ofn = *run.ofn;
  const std::string defExt = ofn.lpstrDefExt ? ofn.lpstrDefExt : "";
  for (std::string& p : paths) {
    if (!defExt.empty() && !HasExtension(p)) {
      const std::string withExt = p + "." + defExt;
      // Opening takes the name as typed when such a file exists; saving always adds it.
      if (run.save || !IsFile(p))
        p = withExt;
    }
  }
  // Paths must not be empty; OnOk returns before this when no name was typed. The folder is taken
  // after the extensions are added, which doesn't change it.
  const std::string folder = FolderOf(paths[0]);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& p = paths[i];
    if (FolderOf(p) != folder) {
      Warn(dlg, run, "The files must be in one folder.\nChoose them again.", MB_OK | MB_ICONWARNING);
      return false;
    }
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(p))) {
      // typed[i] belongs to paths[i]. The message shows the folder as the user wrote it, or the
      // full path when the name was typed without one.
      const std::string typedFolder = i < typed.size() ? TypedFolder(typed[i]) : std::string();
      WarnNoFolder(dlg, run, typedFolder.empty() ? FolderOf(p) : typedFolder);
      return false;
    }
    if (IsFolder(p)) {
      Warn(dlg, run, p + "\nThis is a folder, not a file.", MB_OK | MB_ICONWARNING);
      return false;
    }
    if ((ofn.Flags & OFN_FILEMUSTEXIST) && !IsFile(p)) {
      Warn(dlg, run, p + "\nThe file does not exist.\nCheck the name and try again.", MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  // Looking at the first path is enough, since Run never allows several names when saving. This
  // comes last of the checks on the file, so the user is not asked about a path that would be
  // refused anyway.
  if (run.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && IsFile(paths[0]) &&
      Warn(dlg, run, paths[0] + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;

  // The platform's layout: one path alone, or the folder and the names.
  std::string out;
  // For "/m/Shows/a.nzq" the name starts at 9 and the dot is at 10, so the offsets are 9 and 11.
  // Without an extension the second offset points at the closing NUL. Both fields are WORDs, hence
  // the limit of 0xFFFF.
  WORD fileOffset = 0, extension = 0;
  if (paths.size() == 1) {
    out = paths[0];
    out.push_back('\0');
    fileOffset = WORD(std::min<std::size_t>(NameStart(paths[0]), 0xFFFF));
    const std::size_t dot = paths[0].rfind('.');
    extension = WORD(std::min<std::size_t>(HasExtension(paths[0]) ? dot + 1 : paths[0].size(), 0xFFFF));
  } else {
    // The files a.nzq and b.nzq in "/m" give "/m", "a.nzq" and "b.nzq", each with its NUL. The
    // file offset is 3, just past the folder's NUL, and the extension offset stays 0.
    out = folder;
    out.push_back('\0');
    fileOffset = WORD(std::min<std::size_t>(out.size(), 0xFFFF));
    for (const std::string& p : paths) {
      out += p.substr(NameStart(p));
      out.push_back('\0');
    }
  }
  // An empty string ends the list. A multiple-selection dialog writes it after a single path too,
  // so the caller can read both layouts the same way.
  if (run.multi)
    out.push_back('\0');
  // The size counts the NULs, so an exact fit is accepted. Nothing has been written to the
  // caller's structure up to here, and a refusal leaves it untouched.
  if (out.size() > ofn.nMaxFile) {
    Warn(dlg, run, "Too many files are selected.\nSelect fewer files and try again.", MB_OK | MB_ICONWARNING);
    return false;
  }
  std::memcpy(ofn.lpstrFile, out.data(), out.size());
  if (out.size() < ofn.nMaxFile)
    ofn.lpstrFile[out.size()] = '\0';
  ofn.nFileOffset = fileOffset;
  ofn.nFileExtension = extension;
  ofn.nFilterIndex = DWORD(run.filter + 1);
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
    const std::string title = paths[0].substr(NameStart(paths[0]));
    // The title is cut to fit with its NUL; the test for a size above 0 keeps the subtraction from
    // wrapping round. With several files it is the first one's name.
    const std::size_t n = std::min<std::size_t>(title.size(), ofn.nMaxFileTitle - 1);
    std::memcpy(ofn.lpstrFileTitle, title.data(), n);
    ofn.lpstrFileTitle[n] = '\0';
  }
  EndDialog(dlg, IDOK);
  return true;
}

void Enter(HWND dlg, FileDialogRun& run, const Entry& e)
{
  // From "/m/Shows" this goes to "/m". The entry may be an element of run.entries, which Fill
  // replaces during GoTo, so it must not be read once GoTo has been called.
  if (e.name == "..")
    GoTo(dlg, run, FolderOf(run.folder).empty() ? std::string("/") : FolderOf(run.folder));
  else
    GoTo(dlg, run, Join(run.folder, e.name));
}

// OK, Enter or a double click on a file.
void OnOk(HWND dlg, FileDialogRun& run)
{
  // The focus decides what Enter means: in the folder box it goes to that folder, on a single
  // selected folder row it opens it, and anywhere else it takes the file name box.
  HWND focus = GetFocus();
  HWND list = Item(dlg, FileDialogItem::List);
  if (focus == Item(dlg, FileDialogItem::Folder)) {
    const std::string typed = Trim(ItemText(focus));
    if (!typed.empty() && GoTo(dlg, run, Join(run.folder, typed), typed))
      SetFocus(list);
    return;
  }
  if (focus == list) {
    const std::vector<int> rows = SelectedRows(list, run);
    if (rows.size() == 1 && run.entries[std::size_t(rows[0])].folder) {
      Enter(dlg, run, run.entries[std::size_t(rows[0])]);
      return;
    }
  }
  HWND nameEdit = Item(dlg, FileDialogItem::FileName);
  const std::vector<std::string> names = TypedNames(ItemText(nameEdit), run.multi);
  if (names.empty()) {
    SetFocus(nameEdit);
    return;
  }
  if (names.size() == 1) {
    const std::string& name = names[0];
    if (HasWildcards(name)) {
      // A pattern: it filters the list (in its folder, when it names one).
      const std::string folder = FolderOf(name);
      if (!folder.empty() && !GoTo(dlg, run, Join(run.folder, folder), TypedFolder(name)))
        return;
      run.typedPattern = name.substr(NameStart(name));
      // GoTo has filled the list with the former pattern, so it is filled again with the new one.
      // The box then keeps the pattern alone, as its folder is now the current one and would
      // otherwise be applied twice.
      Fill(dlg, run);
      SetWindowTextA(nameEdit, run.typedPattern.c_str());
      return;
    }
    const std::string full = Join(run.folder, name);
    // A folder typed as the file name is opened instead of returned. This must come before Accept,
    // which would add the default extension to it.
    if (IsFolder(full)) {
      run.folder = full;
      Fill(dlg, run);
      SetWindowTextA(nameEdit, "");
      return;
    }
    // A separator at the end names a folder, never a file that would take the default extension.
    if (IsSeparator(name.back())) {
      WarnNoFolder(dlg, run, name);
      return;
    }
  }
  std::vector<std::string> paths;
  for (const std::string& n : names) {
    const std::string full = Join(run.folder, n);
    if (full.empty()) {
      Warn(dlg, run, n + "\nThe name is not valid.", MB_OK | MB_ICONWARNING);
      return;
    }
    paths.push_back(full);
  }
  Accept(dlg, run, std::move(paths), names);
}

void Relayout(HWND dlg, FileDialogRun& run)
{
  RECT c;
  GetClientRect(dlg, &c);
  // Never below 0, so the controls don't shrink or move closer than in the first layout.
  const int dx = std::max<int>(0, c.right - run.startClient.cx), dy = std::max<int>(0, c.bottom - run.startClient.cy);
  for (const auto& [h, r] : run.startRects) {
    const int id = GetDlgCtrlID(h);
    // Each layout starts from the first rectangle, not the present one, so repeated resizing adds
    // up no drift.
    RECT n = r;
    // Labels go with the row they name: the bottom rows move down.
    bool moveY = id == kLabelId && r.top > run.startClient.cy / 2;
    bool moveX = false, growX = false, growY = false;
    for (const Anchor& a : kAnchors)
      if (a.id == id) {
        moveX = a.moveX;
        moveY = a.moveY;
        growX = a.growX;
        growY = a.growY;
      }
    // With 40 pixels more width and 30 more height, the name box moves down 30 and widens by 40,
    // while the Open button moves by both and keeps its size.
    OffsetRect(&n, moveX ? dx : 0, moveY ? dy : 0);
    n.right += growX ? dx : 0;
    n.bottom += growY ? dy : 0;
    MoveWindow(h, n.left, n.top, n.right - n.left, n.bottom - n.top, TRUE);
  }
  InvalidateRect(dlg, nullptr, TRUE);
}

void Init(HWND dlg, FileDialogRun& run)
{
  OPENFILENAMEA& ofn = *run.ofn;
  SetWindowTextA(dlg, run.title.c_str());
  SetDlgItemTextA(dlg, IDOK, run.save ? "&Save" : "&Open");
  HWND list = Item(dlg, FileDialogItem::List);
  // UiListBox reads its style when a message comes, so extended selection can be switched on after
  // the control exists.
  if (run.multi)
    SetWindowLongPtrA(list, GWL_STYLE, GetWindowLongPtrA(list, GWL_STYLE) | LBS_EXTENDEDSEL);

  // Filters: label and patterns, each ended by a NUL, the list by a second NUL.
  if (ofn.lpstrFilter) {
    const char* p = ofn.lpstrFilter;
    while (*p) {
      const std::string label = p;
      p += label.size() + 1;
      if (!*p)
        break; // a label without patterns ends the list
      const std::string patterns = p;
      p += patterns.size() + 1;
      run.filters.emplace_back(label, patterns);
    }
  }
  HWND types = Item(dlg, FileDialogItem::Types);
  for (const auto& f : run.filters)
    SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  if (run.filters.empty())
    EnableWindow(types, FALSE);
  // An index of 0 becomes -1 and is raised to 0, the first filter; 5 with two filters becomes 4
  // and is lowered to 1.
  run.filter = run.filters.empty() ? 0 : std::clamp(int(ofn.nFilterIndex) - 1, 0, int(run.filters.size()) - 1);
  SendMessageA(types, CB_SETCURSEL, WPARAM(run.filter), 0);

  // Where to start: the folder of the initial name, else the initial folder, else the current one.
  std::string initial;
  // The length is bounded by the buffer's size in case the caller's text has no NUL within it.
  if (ofn.lpstrFile && ofn.nMaxFile > 0)
    initial = std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
  std::string name = initial;
  const std::string nameFolder = FolderOf(initial);
  if (!nameFolder.empty() && IsFolder(FullPath(nameFolder))) {
    run.folder = FullPath(nameFolder);
    name = initial.substr(NameStart(initial));
  } else if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir && IsFolder(FullPath(ofn.lpstrInitialDir))) {
    run.folder = FullPath(ofn.lpstrInitialDir);
  } else {
    run.folder = FullPath(".");
  }
  if (run.folder.empty())
    run.folder.assign(1, '/');
  SetWindowTextA(Item(dlg, FileDialogItem::FileName), name.c_str());
  Fill(dlg, run);

  if (ofn.Flags & OFN_ENABLESIZING) {
    // A sizing frame around the same client area.
    RECT before, after, window;
    // The thicker frame takes its space from the client area. If the width drops from 400 to 394,
    // the window is widened by those 6 pixels, so the template's layout still fits.
    GetClientRect(dlg, &before);
    SetWindowLongPtrA(dlg, GWL_STYLE, GetWindowLongPtrA(dlg, GWL_STYLE) | WS_THICKFRAME);
    SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    GetClientRect(dlg, &after);
    GetWindowRect(dlg, &window);
    SetWindowPos(dlg, nullptr, 0, 0, (window.right - window.left) + (before.right - after.right),
      (window.bottom - window.top) + (before.bottom - after.bottom), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Measured after the frame has changed, so the WM_SIZE messages sent by that change find
  // startRects empty and move nothing.
  RECT c, w;
  GetClientRect(dlg, &c);
  GetWindowRect(dlg, &w);
  run.startClient = SIZE { c.right, c.bottom };
  run.startWindow = SIZE { w.right - w.left, w.bottom - w.top };
  POINT origin { 0, 0 };
  ClientToScreen(dlg, &origin);
  for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(h, &r);
    // GetWindowRect gives screen coordinates, but MoveWindow takes a child's position relative to
    // its parent's client area.
    OffsetRect(&r, -origin.x, -origin.y);
    run.startRects.emplace_back(h, r);
  }
}

INT_PTR FileDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_INITDIALOG) {
    // Stored before Init runs, because Init changes the window and so causes messages that come
    // back here and need the run.
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    Init(dlg, *reinterpret_cast<FileDialogRun*>(lParam));
    return TRUE;
  }
  FileDialogRun* run = RunOf(dlg);
  // Some messages arrive before WM_INITDIALOG, when there is no run to work on.
  if (!run)
    return FALSE;
  switch (message) {
  case WM_COMMAND: {
    const WORD id = LOWORD(DWORD(wParam)), code = HIWORD(DWORD(wParam));
    if (id == IDOK) {
      OnOk(dlg, *run);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    }
    if (id == Id(FileDialogItem::Up) && code == BN_CLICKED) {
      const std::string up = FolderOf(run->folder);
      GoTo(dlg, *run, up.empty() ? std::string("/") : up);
      return TRUE;
    }
    if (id == Id(FileDialogItem::Types) && code == CBN_SELCHANGE) {
      const int sel = int(SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
      if (sel >= 0 && sel < int(run->filters.size())) {
        run->filter = sel;
        // Otherwise the typed pattern would still win and choosing a type would change nothing.
        run->typedPattern.clear();
        Fill(dlg, *run);
      }
      return TRUE;
    }
    if (id == Id(FileDialogItem::List) && code == LBN_SELCHANGE) {
      SelectionToName(dlg, *run);
      return TRUE;
    }
    if (id == Id(FileDialogItem::List) && code == LBN_DBLCLK) {
      HWND list = reinterpret_cast<HWND>(lParam);
      // With several rows selected there is no single current one; the caret is on the row last
      // clicked.
      const int row = int(SendMessageA(list, run->multi ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
      if (row < 0 || row >= int(run->entries.size()))
        return TRUE;
      // A copy, since entering a folder replaces run.entries.
      const Entry e = run->entries[std::size_t(row)];
      if (e.folder) {
        Enter(dlg, *run, e);
      } else {
        SetWindowTextA(Item(dlg, FileDialogItem::FileName), e.name.c_str());
        // The focus leaves the list first, so that OnOk takes the name just set and not a folder
        // row that may be selected there.
        SetFocus(Item(dlg, FileDialogItem::FileName));
        OnOk(dlg, *run);
      }
      return TRUE;
    }
    return FALSE;
  }
  case WM_SIZE:
    if (!run->startRects.empty())
      Relayout(dlg, *run);
    return TRUE;
  case WM_GETMINMAXINFO: {
    MINMAXINFO* mm = reinterpret_cast<MINMAXINFO*>(lParam);
    // Until Init has measured the window, the system's own minimum size applies.
    if (mm && run->startWindow.cx > 0) {
      mm->ptMinTrackSize.x = run->startWindow.cx;
      mm->ptMinTrackSize.y = run->startWindow.cy;
    }
    return TRUE;
  }
  default:
    return FALSE;
  }
}

BOOL Run(LPOPENFILENAMEA ofn, bool save)
{
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile < DWORD(kMinFileBuffer))
    return FALSE;
  FileDialogRun run;
  run.ofn = ofn;
  run.save = save;
  // Saving ignores the multiple-selection flag; Accept relies on that.
  run.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
  run.title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  // Returns when the dialog has ended, so the run on this stack outlives every message that uses
  // it.
  const INT_PTR result =
    DialogBoxIndirectParamA(nullptr, &kTemplate, ofn->hwndOwner, &FileDialogProc, reinterpret_cast<LPARAM>(&run));
  // A dialog that could not be opened gives 0 or -1, so the result is compared with IDOK and not
  // just tested for being nonzero.
  return result == IDOK ? TRUE : FALSE;
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return Run(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return Run(ofn, true); }

const UiDialogTemplate& ui_file_dialog_template() { return kTemplate; }
