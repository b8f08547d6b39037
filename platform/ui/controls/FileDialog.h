#pragma once
// The open and save file dialogs: GetOpenFileNameA and GetSaveFileNameA with OPENFILENAMEA.
// Our own modal dialog built from the standard controls: the folder being shown (an edit that
// takes a typed path), a list of its folders and files (folders first, each group by letter for
// every alphabet with numbers by value, letters_compare_names; hidden entries left out, ".." to
// go up), the file types of the filter, the file name and OK/Cancel. A double click enters a
// folder or chooses a file; a letter typed in the list selects the next name that begins with it,
// in either case, a folder's as well as a file's.
//
// Names are Windows-1252 like every name of the system (platform/fs converts at the disk);
// folders are separated by '/' in what the dialog returns, as GetFullPathNameA writes them.
//
// The result in lpstrFile follows the platform's layout: one chosen file is its full path; with
// OFN_ALLOWMULTISELECT and several files, the folder, then each name, every one ended by a NUL,
// the whole ended by a second NUL (nFileOffset is then the offset of the first name).
// A choice that does not fit nMaxFile is refused with a message and the dialog stays open.
//
// Differences from the platform: the dialog never changes the process's current folder (so
// OFN_NOCHANGEDIR changes nothing), there is no read-only check box (OFN_HIDEREADONLY is
// implied), the multiple-selection layout is always the Explorer one, and there are no drives.
// UI thread only.

#include "platform/ui/core/WinUser.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAMEA {
  DWORD lStructSize { sizeof(OPENFILENAMEA) };
  HWND hwndOwner { nullptr };
  HINSTANCE hInstance { nullptr };
  // Pairs of label and pattern list ("*.jpg;*.jpeg"), each text ended by a NUL, the whole by a
  // second NUL.
  LPCSTR lpstrFilter { nullptr };
  LPSTR lpstrCustomFilter { nullptr };
  DWORD nMaxCustFilter { 0 };
  DWORD nFilterIndex { 0 }; // 1-based pair of lpstrFilter; 0 means the first
  LPSTR lpstrFile { nullptr }; // in: the initial name (may hold a folder); out: the result
  DWORD nMaxFile { 0 };        // size of lpstrFile in characters, the NULs included
  LPSTR lpstrFileTitle { nullptr };
  DWORD nMaxFileTitle { 0 };
  LPCSTR lpstrInitialDir { nullptr };
  LPCSTR lpstrTitle { nullptr }; // null: "Open" or "Save As"
  DWORD Flags { 0 };
  WORD nFileOffset { 0 };
  WORD nFileExtension { 0 };
  LPCSTR lpstrDefExt { nullptr }; // appended (with '.') to a name typed without an extension
  LPARAM lCustData { 0 };
  void* lpfnHook { nullptr };
  LPCSTR lpTemplateName { nullptr };
};
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAMEA = OPENFILENAMEA*;

// TRUE when the user chose a file (lpstrFile, nFileOffset, nFileExtension, nFilterIndex and
// lpstrFileTitle are filled in); FALSE when cancelled or when the arguments are unusable
// (no file buffer), with lpstrFile left as it was.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEA ofn) { return GetOpenFileNameA(ofn); }
inline BOOL GetSaveFileName(LPOPENFILENAMEA ofn) { return GetSaveFileNameA(ofn); }

// The dialog's items, for code that drives it (tests reach them with GetDlgItem).
enum class FileDialogItem : WORD {
  Folder = 1152,   // edit: the folder shown; Enter there goes to the folder typed
  List = 1120,     // list box: "[..]", then "[folder]" entries, then the files
  Types = 1136,    // drop-down list: the labels of the filter
  FileName = 1148, // edit: the name or names ("a" "b") chosen
  Up = 1153,       // button: to the parent folder
};

struct UiDialogTemplate;
// The dialog's template (its caption is set when it opens).
const UiDialogTemplate& ui_file_dialog_template();
