/*
 * Opens a named file and runs the base decoder on it.
 */
#include "media/sound/LOggVorbisStreamFile.h"

// m_file is destroyed before the base class, so the decoder closes here.
LOggVorbisStreamFile::~LOggVorbisStreamFile() { LOggVorbisStreamFile::Close(); }

bool LOggVorbisStreamFile::Open(const char* name)
{
  Close();
  if (!m_file.Open(name))
    return false;
  return LOggVorbisStream::Open(&m_file);
}

void LOggVorbisStreamFile::Close()
{
  LOggVorbisStream::Close();
  m_file.Close();
}
