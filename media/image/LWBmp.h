#pragma once
// LWBmp: the off-screen drawing surface as the player uses it, built on the stack, drawn into,
// read as an image and destroyed. Everything it holds is released on destruction.

#include "media/image/LWBmpBase.h"

class LWBmp : public LWBmpBase {
public:
  LWBmp() = default;
  ~LWBmp() override;

  void Release() override;
};
