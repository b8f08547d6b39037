#pragma once
// LChannelState: what a preview connection knows of one image channel: the parameter table of
// its DSP and the latest image. Both are shared blocks that are never changed once shared (a
// change builds a new block), so a state is copied by sharing.

#include "showfile/LChannelParamsTable.h"
#include "showfile/LDspImage.h"
#include "system/defines/amem/AMem.h"

struct LChannelState {
  AMem<LChannelParamsTable> params;
  AMem<LDspImage> image;

  void AssignParams(const AMem<LChannelParamsTable>& table) { params = table; }
  void AssignImage(const AMem<LDspImage>& latest) { image = latest; }
};
