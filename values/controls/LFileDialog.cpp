#include "values/controls/LFileDialog.h"

#include <cstring>

LFileDialog::LFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
  CWnd* parent, bool newStyle)
  : CFileDialog(open ? TRUE : FALSE, defaultExtension, fileName, flags, filter, parent, 0, newStyle ? TRUE : FALSE)
{
  char* names = m_names.AllocRaw(kNameBufferBytes);
  if (!names)
    return;
  // The name as given: the base's own buffer holds MAX_PATH bytes, fewer than a name with
  // carried letters may take.
  const char* initial = fileName ? fileName : "";
  const std::size_t n = strnlen(initial, kNameBufferBytes - 2);
  std::memcpy(names, initial, n);
  std::memset(names + n, 0, kNameBufferBytes - n);
  m_ofn.lpstrFile = names;
  m_ofn.nMaxFile = kNameBufferChars;
}

LFileDialog::~LFileDialog()
{
  // The dialog must not point at the buffer once it is gone.
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = MAX_PATH;
  m_names.Clear();
}

bool LFileDialog::GetChosenPath(XAString<char>& path) const
{
  const std::string chosen = GetPathName();
  path = XAString<char>(chosen.c_str(), int(chosen.size()));
  return !chosen.empty();
}

bool LFileDialog::GetPathNames(HArray<XAString<char>>& paths) const
{
  paths.SetSize(0);
  paths.SetGrowth(256);
  POSITION pos = GetStartPosition();
  while (pos) {
    const std::string next = GetNextPathName(pos);
    if (!paths.Append(XAString<char>(next.c_str(), int(next.size()))))
      return false;
  }
  paths.SetGrowth(0);
  return true;
}
