/*
 * Yields an empty pointer, on which LCvtCtx::InDataBlock skips OutData but still checks the limit.
 */
#include "convert/LCvtDataBlock.h"

LHMemPtr LCvtDataBlock::LockContents(bool bytes) const
{
  (void)bytes;
  return LHMemPtr();
}
