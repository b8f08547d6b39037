#pragma once
// LFileDialog: the framework's file dialog with a name buffer of 32,001 bytes, large enough for
// a multi-selection of many files. UI thread only.

#include "platform/ui/framework/CFileDialog.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"

// The dialog flags of the choosers and of the player's multi-selection Open command.
constexpr DWORD kFileDialogOpenFlags = 0x88180C;
constexpr DWORD kFileDialogSaveFlags = 0x88080E;
constexpr DWORD kFileDialogOpenManyFlags = 0x88120C;

class LFileDialog : public CFileDialog {
public:
  static constexpr int kNameBufferBytes = 32001;
  static constexpr DWORD kNameBufferChars = 32000;

  // The framework's constructor; then the name buffer takes the initial name (at most 31,999
  // characters). Without the buffer (allocation failed) the framework's own stays in use.
  LFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter, CWnd* parent,
    bool newStyle);
  ~LFileDialog() override;

  // The chosen path; true when it is not empty.
  bool GetChosenPath(XAString<char>& path) const;
  // Every chosen path of a multi-selection, in the framework's order; false when the list
  // cannot grow (the paths appended so far stay).
  bool GetPathNames(HArray<XAString<char>>& paths) const;

private:
  AMem<char> m_names;
};
