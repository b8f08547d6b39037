#pragma once
// The shell calls the system uses: opening a document or folder with the desktop's program
// for it, the user's local application data folder and shortcut files. They need no window:
// files dropped on a window belong to the window layer (platform/ui/core/DropFiles.h).
//
// Names are in the Windows character set (code page 1252) and are converted at this boundary,
// as the file calls do (platform/fs/NativeNames.h).

#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/fs/FileApi.h"

struct HWND__;
struct HINSTANCE__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
// The HRESULT that carries a Win32 error.
constexpr HRESULT hresult_from_win32(DWORD error)
{
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

// ---- ShellExecuteA
// Results of 32 or less are failures.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// Opens file (a path, or a URL such as "https://...") with the desktop's program for it, through
// xdg-open, without waiting for it. operation "open" (or null, the same) is offered, and
// "explore" for folders; parameters are not passed on (a document takes none) and the show
// command is the desktop's to decide. A relative path is taken from directory when one is given,
// else from the current folder. Returns a value above 32 when the program was started;
// otherwise SE_ERR_FNF (no such file), SE_ERR_PNF (no such directory), SE_ERR_NOASSOC (another
// operation, or xdg-open is not installed) or SE_ERR_OOM, the last error set to match.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand);
inline HINSTANCE ShellExecute(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand)
{
  return ShellExecuteA(hwnd, operation, file, parameters, directory, showCommand);
}

// For tests: while recording, ShellExecuteA checks its arguments as always but runs nothing and
// records what it would have run; the log keeps the latest 64 calls.
struct ShellExecuteRecord {
  std::string operation;
  std::string file;
  std::string parameters;
  std::string directory;
  int showCommand { 0 };
  std::vector<std::string> command; // the program and its arguments, native ("xdg-open", path)
};
void shell_execute_set_recording(bool record);
std::vector<ShellExecuteRecord> shell_execute_take_log();

// ---- SHGetFolderPathA
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// The user's local application data folder (CSIDL_LOCAL_APPDATA): $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share, written to path (MAX_PATH characters) without a trailing
// separator. With CSIDL_FLAG_CREATE the folder is created when missing; without it the path is
// given whether or not the folder exists yet (the callers create what they write below it).
// S_OK; E_INVALIDARG for another folder or a null path; E_FAIL when no home folder is known;
// the Win32 error as an HRESULT when the path is too long or cannot be created. path is empty
// on failure.
HRESULT SHGetFolderPathA(HWND hwnd, int folder, HANDLE token, DWORD flags, LPSTR path);
// SHGetFolderPathA without its MAX_PATH limit, for the program's own folders below a home of
// any length (a name in another alphabet takes several characters a letter in the Windows
// character set): the same folder and results, the path of any length the file layer takes.
HRESULT shell_get_folder_path(int folder, std::string& path);

// ---- Shortcut files
// Resolves the shortcut file linkPath to the path of its target and writes it to target (at
// most size characters with the terminator). The target is the local path the shortcut names
// when that exists; otherwise its relative path taken from the shortcut's own folder when that
// exists (a shortcut moved together with its target). FALSE, with the last error, when the file
// cannot be read, is not a shortcut or is damaged (ERROR_BAD_FORMAT), names no target that
// exists here (ERROR_FILE_NOT_FOUND) or the path does not fit (ERROR_INSUFFICIENT_BUFFER).
// owner is the window a question would belong to; none is asked.
BOOL shell_resolve_shortcut(HWND owner, LPCSTR linkPath, LPSTR target, int size);
