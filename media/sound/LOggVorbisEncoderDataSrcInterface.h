#pragma once
// LOggVorbisEncoderDataSrcInterface: the PCM source the Ogg Vorbis encoder pulls from, in the
// encoder's input format (interleaved, little-endian, 8 or 16 bits).

class LOggVorbisEncoderDataSrcInterface {
public:
  virtual ~LOggVorbisEncoderDataSrcInterface() = default;
  // Fraction of the source consumed, 0 to 1.
  virtual float GetProgress() = 0;
  // Up to length bytes into buffer; 0 at the end, negative on failure.
  virtual int Read(void* buffer, int length) = 0;
};
