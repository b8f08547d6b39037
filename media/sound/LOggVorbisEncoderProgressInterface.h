#pragma once
// LOggVorbisEncoderProgressInterface: told how far an encoding has come, on the encoding
// thread. An error in the returned CError (the user aborted, say) stops the encoding with it.

#include "system/modules/CError.h"

class LOggVorbisEncoderProgressInterface {
public:
  virtual ~LOggVorbisEncoderProgressInterface() = default;
  virtual CError Progress(float fraction) = 0;
};
