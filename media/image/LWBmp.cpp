#include "media/image/LWBmp.h"

LWBmp::~LWBmp()
{
  // The base destructor releases once more; by then every handle is null and nothing happens.
  Release();
}

void LWBmp::Release() { LWBmpBase::Release(); }
