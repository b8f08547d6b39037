#pragma once
// LOggVorbisEncoderDataSrcAud: the encoder's PCM source over an open LAudioFile (not owned).

#include "media/sound/LAudioFile.h"
#include "media/sound/LOggVorbisEncoderDataSrcInterface.h"

class LOggVorbisEncoderDataSrcAud : public LOggVorbisEncoderDataSrcInterface {
public:
  explicit LOggVorbisEncoderDataSrcAud(LAudioFile* file) : m_file(file) {}
  float GetProgress() override { return m_file->GetProgress(); }
  int Read(void* buffer, int length) override { return m_file->Read(buffer, length); }

private:
  LAudioFile* m_file { nullptr };
};
