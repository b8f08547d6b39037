/*
 * Runs the platform's open or save dialog on one OPENFILENAMEA and reads the choice back from it.
 * The constructor points the structure at the object's own buffers, DoModal lets the platform fill
 * them, and the getters parse lpstrFile afresh on each call. They therefore describe the latest
 * contents of the buffer, and before DoModal they show the initial name. A multiple selection
 * changes the buffer's layout, which MultiLayout detects for the getters.
 */
#include "platform/ui/framework/CFileDialog.h"

#include <cstring>

#include "platform/ui/framework/CWinApp.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parentWnd,
  DWORD size, BOOL)
  : m_bOpenFileDialog(openFileDialog)
{
  m_pParentWnd = parentWnd;
  m_ofn.lStructSize = size ? size : DWORD(sizeof(OPENFILENAMEA));
  m_ofn.Flags = flags | OFN_EXPLORER;
  m_ofn.lpstrDefExt = defExt;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = DWORD(sizeof(m_szFileTitle));
  if (fileName) {
    // A name that fills the buffer gets no terminator from strncpy, so the last byte is set by
    // hand; longer names are cut.
    std::strncpy(m_szFileName, fileName, sizeof(m_szFileName) - 1);
    m_szFileName[sizeof(m_szFileName) - 1] = '\0';
  }
  if (filter) {
    // "label|patterns|...||": every '|' ends a text; the list ends with an empty one.
    m_strFilter = filter;
    for (char& c : m_strFilter)
      if (c == '|')
        c = '\0';
    // These two NULs end the list even if the caller left out the closing "||"; surplus ones are
    // harmless because reading stops at the first empty text.
    m_strFilter.push_back('\0');
    m_strFilter.push_back('\0');
    // Taken after the last push_back, since growing the string may move its storage.
    m_ofn.lpstrFilter = m_strFilter.c_str();
  }
}

INT_PTR CFileDialog::DoModal()
{
  CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  m_ofn.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
  m_modal = true;
  const BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  m_modal = false;
  // A failure of the platform call is reported as IDCANCEL too.
  return ok ? IDOK : IDCANCEL;
}

std::string CFileDialog::BufferText(std::size_t offset) const
{
  if (!m_ofn.lpstrFile || offset >= m_ofn.nMaxFile)
    return {};
  const char* p = m_ofn.lpstrFile + offset;
  // The length is capped at the rest of the buffer, so text without a terminator is not read past
  // its end.
  return std::string(p, strnlen(p, m_ofn.nMaxFile - offset));
}

// For "/docs", NUL, "a.txt", NUL, "b.txt", NUL, NUL the offset is 6 and byte 5 is NUL. For the
// single path "/docs/a.txt" byte 5 is '/', so the whole buffer is one path even with
// OFN_ALLOWMULTISELECT set.
bool CFileDialog::MultiLayout() const
{
  // Several files: the folder ends with a NUL just before the first name.
  return (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.lpstrFile && m_ofn.nFileOffset > 0 &&
         m_ofn.nFileOffset < m_ofn.nMaxFile && m_ofn.lpstrFile[m_ofn.nFileOffset - 1] == '\0';
}

std::string CFileDialog::GetPathName() const { return BufferText(0); }

std::string CFileDialog::GetFileName() const
{
  // Only the first of several names is given; the rest come from GetNextPathName.
  if (MultiLayout())
    return BufferText(m_ofn.nFileOffset);
  const std::string path = BufferText(0);
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string CFileDialog::GetFileExt() const
{
  const std::string name = GetFileName();
  // The last dot counts: "a.tar.gz" gives "gz" here and "a.tar" in GetFileTitle.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileDialog::GetFileTitle() const
{
  const std::string name = GetFileName();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileDialog::GetFolderPath() const
{
  if (MultiLayout())
    return BufferText(0);
  const std::string path = BufferText(0);
  const std::size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos)
    return {};
  // A file directly under the root keeps the separator: "/a.txt" gives "/", not an empty folder.
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

POSITION CFileDialog::GetStartPosition() const
{
  if (!m_ofn.lpstrFile || m_ofn.nMaxFile == 0 || m_ofn.lpstrFile[0] == '\0')
    return nullptr;
  // A position is the offset of a path or name in the buffer, plus one so that none is null.
  return reinterpret_cast<POSITION>(std::uintptr_t(1));
}

std::string CFileDialog::GetNextPathName(POSITION& pos) const
{
  std::size_t offset = reinterpret_cast<std::uintptr_t>(pos);
  // Cleared first so that every early return also ends the caller's loop.
  pos = nullptr;
  if (offset == 0 || !m_ofn.lpstrFile)
    return {};
  --offset;
  if (!MultiLayout())
    return BufferText(0);
  const std::string folder = BufferText(0);
  // Offset 0 is the folder, so the first call jumps to the first name. In the layout "/docs",
  // "a.txt", "b.txt", position 1 reads offset 6 and leaves position 13; that reads offset 12,
  // finds a NUL at 18 and leaves null.
  if (offset == 0)
    offset = m_ofn.nFileOffset;
  const std::string name = BufferText(offset);
  const std::size_t next = offset + name.size() + 1;
  if (next < m_ofn.nMaxFile && m_ofn.lpstrFile[next] != '\0')
    pos = reinterpret_cast<POSITION>(std::uintptr_t(next + 1));
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
    return folder + name;
  return folder + "/" + name;
}
