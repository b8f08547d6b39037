#pragma once
// LOggVorbisStreamFile: a decoder that reads a file on disk through a data source it owns.

#include "media/sound/LOggVorbisDataFile.h"
#include "media/sound/LOggVorbisStream.h"

class LOggVorbisStreamFile : public LOggVorbisStream {
public:
  LOggVorbisStreamFile() = default;
  ~LOggVorbisStreamFile() override;

  // Closes, then opens the named file and the decoder on it; false when either fails.
  bool Open(const char* name);
  // Closes the decoder, then the own file.
  void Close() override;

private:
  LOggVorbisDataFile m_file;
};
