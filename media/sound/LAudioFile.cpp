#include "media/sound/LAudioFile.h"

#include "media/sound/VorbisQuality.h"
#include "media/sound/WaveFormatFunctions.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory!";
constexpr const char* kReadError = "Read error (audio file)!";
constexpr int kDecodedBits = 16;

} // namespace

LAudioFile::LAudioFile() { ResetState(); }

LAudioFile::~LAudioFile() { ResetState(); }

bool LAudioFile::Fail(const char* text)
{
  m_error.SetError(text);
  return false;
}

bool LAudioFile::FailOpen(const char* text)
{
  ResetState();
  return Fail(text);
}

int LAudioFile::FailRead()
{
  m_error.SetError(kReadError);
  return -1;
}

void LAudioFile::ResetState()
{
  // Codecs go before the readers whose data they convert.
  m_outputCodec.Clear();
  m_inputCodec.Clear();
  m_wavReader.Clear();
  m_oggDecoder.Clear();
  m_kind = LAudioFileKind::None;
  m_rate = m_channels = m_bits = m_blockAlign = 0;
  m_sourceRate = m_sourceChannels = m_sourceBits = 0;
  m_widen = false;
  m_averageBitrate = m_nominalBitrate = 0;
  m_sourceLength = m_decodedLength = 0;
}

void LAudioFile::Close()
{
  ResetState();
  m_error.Clear();
}

bool LAudioFile::Open(const char* name)
{
  const bool oggFirst = str_equal_nocase(XAFsName<char>(name).Extension().CStr(), "ogg");
  if (oggFirst ? OpenOggVorbis(name) : OpenWav(name))
    return true;
  if (oggFirst ? OpenWav(name) : OpenOggVorbis(name))
    return true;
  Close();
  return Fail("Unrecognized audio file format!");
}

bool LAudioFile::OpenWav(const char* name)
{
  Close();
  if (!m_wavReader.New())
    return FailOpen(kOutOfMemory);
  LWavFile& wav = *m_wavReader;
  if (!wav.Open(name, true, true))
    return FailOpen("Cannot open WAV file!");
  const WAVEFORMATEX* format = wav.Format();
  m_kind = LAudioFileKind::Pcm;
  m_rate = m_sourceRate = wav.SamplesPerSecond();
  m_channels = m_sourceChannels = wav.Channels();
  m_bits = kDecodedBits;
  m_sourceBits = wav.BitsPerSample();
  m_widen = m_sourceBits == 8;
  m_blockAlign = m_channels * 2;
  m_averageBitrate = m_nominalBitrate = std::int32_t(std::int64_t(format->nAvgBytesPerSec) * 8);
  m_sourceLength = wav.DataSize();
  // In 64 bits: an 8-bit file of more than 1 GiB decodes to more than 2 GiB.
  m_decodedLength = m_sourceLength;
  if (m_sourceBits != 0 && m_sourceBits != kDecodedBits)
    m_decodedLength = m_sourceLength * kDecodedBits / m_sourceBits;
  if (format->wFormatTag == WAVE_FORMAT_PCM && (m_sourceBits == 8 || m_sourceBits == 16))
    return true;

  WAVEFORMATEX pcm;
  WaveFormatSetPcm(&pcm, m_sourceRate, m_sourceChannels, kDecodedBits);
  if (!m_inputCodec.New())
    return FailOpen(kOutOfMemory);
  if (!m_inputCodec->Open(format, &pcm))
    return FailOpen("WAV file not recognized or unsupported! (codec missing?)");
  const WORD tag = format->wFormatTag;
  m_kind = tag == WAVE_FORMAT_PCM                                      ? LAudioFileKind::Pcm
           : (tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3) ? LAudioFileKind::Mpeg
                                                                       : LAudioFileKind::Compressed;
  m_widen = false;
  m_decodedLength = 0;
  return true;
}

bool LAudioFile::OpenOggVorbis(const char* name)
{
  Close();
  if (!m_oggDecoder.New())
    return FailOpen(kOutOfMemory);
  LOggVorbisStreamFile& ogg = *m_oggDecoder;
  if (!ogg.Open(name))
    return FailOpen("Cannot open OggVorbis file!");
  m_kind = LAudioFileKind::OggVorbis;
  m_rate = m_sourceRate = ogg.GetRate();
  m_channels = m_sourceChannels = ogg.GetChannels();
  m_bits = m_sourceBits = kDecodedBits;
  m_widen = false;
  m_blockAlign = m_channels * 2;
  m_averageBitrate = ogg.GetAverageBitrate();
  m_nominalBitrate = ogg.GetNominalBitrate();
  m_sourceLength = ogg.GetRawLength();
  m_decodedLength = ogg.GetLengthBytes();
  return true;
}

bool LAudioFile::SetOutputFormat(int rate, int channels, int bits)
{
  if (m_kind == LAudioFileKind::None || m_outputCodec)
    return false;
  if (rate < 1)
    rate = m_rate;
  if (channels < 1)
    channels = m_channels;
  if (bits < 1)
    bits = m_bits;
  if (rate == m_rate && channels == m_channels && bits == m_bits)
    return true;
  WAVEFORMATEX source, destination;
  WaveFormatSetPcm(&source, m_rate, m_channels, m_widen ? 8 : m_bits);
  WaveFormatSetPcm(&destination, rate, channels, bits);
  if (!m_outputCodec.New())
    return Fail(kOutOfMemory);
  if (!m_outputCodec->Open(&source, &destination)) {
    m_outputCodec.Clear();
    return Fail("Format conversion unsupported!");
  }
  m_rate = rate;
  m_channels = channels;
  m_bits = bits;
  m_blockAlign = channels * bits / 8;
  m_widen = false;
  return true;
}

int LAudioFile::ReadDecoded(void* buffer, int length)
{
  if (m_widen && length > 0)
    length /= 2;
  int count = -1;
  if (m_wavReader && m_inputCodec) {
    LAcmCodec& codec = *m_inputCodec;
    auto* out = static_cast<char*>(buffer);
    count = 0;
    int n = 0, r = 0;
    // Bounded by the file: every pass reads input or takes output, and both run out.
    do {
      n = 0;
      void* space = nullptr;
      int room = 0;
      if (codec.GetInputSpace(space, room)) {
        n = m_wavReader->Read(space, room);
        if (n < 0)
          return FailRead();
        if (!codec.CommitInput(n))
          return FailRead();
      }
      r = codec.ReadOutput(out + count, length - count);
      if (r < 0) {
        if (count <= 0)
          count = -1;
        break;
      }
      count += r;
    } while ((n > 0 || r > 0) && count < length);
  } else if (m_wavReader) {
    count = m_wavReader->Read(buffer, length);
  } else if (m_oggDecoder) {
    count = m_oggDecoder->Read(buffer, length);
  }
  if (count < 0)
    return FailRead();
  if (m_widen) {
    // From the last sample to the first, so that no byte is overwritten before it is read.
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int i = count - 1; i >= 0; --i) {
      const int s = int(bytes[i]) - 128;
      bytes[2 * i] = 0;
      bytes[2 * i + 1] = static_cast<unsigned char>(s);
    }
    count *= 2;
  }
  return count;
}

int LAudioFile::Read(void* buffer, int length)
{
  if (!m_outputCodec)
    return ReadDecoded(buffer, length);
  LAcmCodec& codec = *m_outputCodec;
  auto* out = static_cast<char*>(buffer);
  int count = 0;
  int n = 0, r = 0;
  // Bounded as in ReadDecoded.
  do {
    n = 0;
    void* space = nullptr;
    int room = 0;
    if (codec.GetInputSpace(space, room)) {
      n = ReadDecoded(space, room);
      if (n < 0)
        return count > 0 ? count : -1;
      if (!codec.CommitInput(n))
        return count > 0 ? count : FailRead();
    }
    r = codec.ReadOutput(out + count, length - count);
    if (r < 0) {
      if (count <= 0)
        count = -1;
      break;
    }
    count += r;
  } while ((n > 0 || r > 0) && count < length);
  if (count < 0)
    return FailRead();
  return count;
}

float LAudioFile::GetProgress()
{
  std::int64_t done = 0, total = 1;
  if (m_wavReader) {
    done = m_wavReader->ReadPosition();
    total = m_wavReader->DataSize();
  } else if (m_oggDecoder) {
    done = m_oggDecoder->TellRaw();
    total = m_oggDecoder->GetRawLength();
  }
  if (done <= 0)
    return 0.0f;
  if (done >= total)
    return 1.0f;
  return float(double(done) / double(total));
}

float LAudioFile::GetVorbisQuality() const
{
  if (m_kind == LAudioFileKind::None)
    return 0.0f;
  return VorbisQualityFromBitrate(m_nominalBitrate, m_rate, m_channels, true);
}
