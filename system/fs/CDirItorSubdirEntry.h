#pragma once
// One saved folder level of CDirItor: a copy of the parent's search record (its find handle
// included) and the parent's folder path, kept on the iterator's stack while a subfolder is
// listed. It lives in a reference-counted block whose destroy callback runs the virtual
// destructor; destroying it closes the saved find handle unless the iterator took it back.

#include "system/defines/GNodeList.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirSearch.h"

class CDirItorSubdirEntry : public GNode<CDirItorSubdirEntry> {
public:
  CDirItorSubdirEntry() = default;
  ~CDirItorSubdirEntry() override = default;

  CDirSearch m_search;
  XAFsName<char> m_dirPath;
};
