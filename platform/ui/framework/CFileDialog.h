#pragma once
// The framework's file dialog over GetOpenFileNameA / GetSaveFileNameA (FileDialog.h). The
// filter is given in the framework's form, "label|patterns|...||", and kept in the platform's
// form in the object; m_ofn points into the object's own buffers (a derived class may point
// lpstrFile at a larger one before DoModal), so the object is not copied. After DoModal gives
// IDOK the chosen paths are read with GetPathName, or one by one from GetStartPosition and
// GetNextPathName for a multiple selection. UI thread only.

#include <string>

#include "platform/fs/FileApi.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/controls/FileDialog.h"

struct AfxPosition;
using POSITION = AfxPosition*;

class CFileDialog : public CDialog {
public:
  // size: the structure size (0 for the current one); vistaStyle is accepted and changes nothing.
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
    DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parentWnd = nullptr,
    DWORD size = 0, BOOL vistaStyle = TRUE);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  OPENFILENAMEA m_ofn;
  BOOL m_bOpenFileDialog { TRUE };

  // IDOK when a file was chosen, IDCANCEL otherwise.
  INT_PTR DoModal() override;

  // The chosen path (for a multiple selection of several files, the folder).
  std::string GetPathName() const;
  // The name with its extension, the extension alone, the name without it, the folder.
  std::string GetFileName() const;
  std::string GetFileExt() const;
  std::string GetFileTitle() const;
  std::string GetFolderPath() const;
  // The first chosen path's position, null when nothing was chosen; GetNextPathName gives the
  // path there and moves on (null after the last).
  POSITION GetStartPosition() const;
  std::string GetNextPathName(POSITION& pos) const;

protected:
  char m_szFileName[MAX_PATH] {};
  char m_szFileTitle[64] {};
  std::string m_strFilter; // the platform's form: NUL-separated, ended by two NULs

private:
  // The text of lpstrFile from offset on, bounded by the buffer's size.
  std::string BufferText(std::size_t offset) const;
  bool MultiLayout() const;
};
