#pragma once
// LCvtDataBlock: a block of data handed to a converter's data-block input. The converter asks for
// its contents as a locked memory-manager pointer. The blocks of this program carry no
// memory-manager data, so the base answers with an empty pointer and nothing is passed on; a
// block that holds data overrides LockContents.

#include "system/modules/hmem/LHMemPtr.h"

class LCvtDataBlock {
public:
  LCvtDataBlock() = default;
  virtual ~LCvtDataBlock() = default;

  // The contents locked for as long as the pointer lives; bytes asks for byte-wise contents.
  // Empty here.
  virtual LHMemPtr LockContents(bool bytes) const;
};
