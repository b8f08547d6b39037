/*
 * Builds, measures, checks and describes the wave format records that the codec drivers exchange.
 * A record arrives as a WAVEFORMATEX reference that may have extra bytes behind it, so the size
 * rule in RecordSize decides how much ToBytes copies. ParsePcm and IsPcm16 share the rate and
 * channel limits and also verify the block align, which lets later code compute frame sizes from
 * an accepted record. Nothing here keeps state between calls.
 */
#include "platform/codec/AcmFormats.h"

#include <cstring>

namespace acm_formats {

namespace {

// The first word of the sub-format identifiers of integer PCM and IEEE float.
constexpr DWORD kSubFormatPcm = 1;
constexpr DWORD kSubFormatFloat = 3;
// Extra bytes of an extensible record.
constexpr WORD kExtensibleExtra = 22;

} // namespace

// The cbSize of a PCM record is ignored, whatever it holds. For other tags it is added as stated:
// 18 + 22 gives 40 for an extensible record.
std::size_t RecordSize(const WAVEFORMATEX& format)
{
  if (format.wFormatTag == WAVE_FORMAT_PCM)
    return sizeof(WAVEFORMATEX);
  return sizeof(WAVEFORMATEX) + format.cbSize;
}

// The caller must own all the bytes that RecordSize reports, because the copy reads past the
// WAVEFORMATEX itself. A PCM copy gets cbSize 0, so its bytes agree with its length.
LAcmFormatBytes ToBytes(const WAVEFORMATEX& format)
{
  const std::size_t size = RecordSize(format);
  LAcmFormatBytes bytes(size);
  std::memcpy(bytes.data(), &format, size);
  if (format.wFormatTag == WAVE_FORMAT_PCM)
    reinterpret_cast<WAVEFORMATEX*>(bytes.data())->cbSize = 0;
  return bytes;
}

// Bits round up to whole bytes per sample: 12 bits take 2 bytes. For 44100 Hz, 2 channels and 16
// bits the block align is 2 * 2 = 4 and the byte rate 176400.
WAVEFORMATEX MakePcm(DWORD rate, WORD channels, WORD bits)
{
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = WORD(channels * ((bits + 7) / 8));
  format.nAvgBytesPerSec = format.nBlockAlign * rate;
  format.cbSize = 0;
  return format;
}

bool SaneRateAndChannels(DWORD rate, WORD channels)
{
  return rate >= kMinRate && rate <= kMaxRate && channels >= 1 && channels <= kMaxChannels;
}

// Each mask has exactly as many bits as there are channels. Seven channels use a single back
// centre plus the side pair, not the back pair.
DWORD DefaultChannelMask(int channels)
{
  constexpr DWORD kFront = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  constexpr DWORD kBack = SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
  constexpr DWORD kSide = SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
  switch (channels) {
  case 1:
    return SPEAKER_FRONT_CENTER;
  case 2:
    return kFront;
  case 3:
    return kFront | SPEAKER_FRONT_CENTER;
  case 4:
    return kFront | kBack;
  case 5:
    return kFront | SPEAKER_FRONT_CENTER | kBack;
  case 6:
    return kFront | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY | kBack;
  case 7:
    return kFront | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_CENTER | kSide;
  case 8:
    return kFront | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY | kBack | kSide;
  default:
    return 0;
  }
}

// Callers must test kind first: an extensible record with an unknown sub-format keeps None, yet
// its other fields can still be filled when its sizes pass the checks.
PcmLayout ParsePcm(const WAVEFORMATEX& format)
{
  PcmLayout layout;
  if (!SaneRateAndChannels(format.nSamplesPerSec, format.nChannels))
    return layout;
  SampleKind kind = SampleKind::None;
  int bits = format.wBitsPerSample;
  DWORD mask = 0;
  switch (format.wFormatTag) {
  case WAVE_FORMAT_PCM:
    kind = SampleKind::Integer;
    break;
  case WAVE_FORMAT_IEEE_FLOAT:
    kind = SampleKind::Float;
    break;
  case WAVE_FORMAT_EXTENSIBLE: {
    // The cast below is valid only when the record states enough extra bytes to hold the mask and
    // the sub-format.
    if (format.cbSize < kExtensibleExtra)
      return layout;
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    DWORD subFormat = 0;
    std::memcpy(&subFormat, &extensible.SubFormat, sizeof(subFormat));
    mask = extensible.dwChannelMask;
    if (subFormat == kSubFormatPcm)
      kind = SampleKind::Integer;
    else if (subFormat == kSubFormatFloat)
      kind = SampleKind::Float;
    break;
  }
  default:
    return layout;
  }
  const bool sizeOk = kind == SampleKind::Integer ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                                  : (bits == 32 || bits == 64);
  // The block align must be exact, with no padding: 24-bit stereo needs 2 * 3 = 6, so a record
  // stating 8 is refused.
  if (!sizeOk || format.nBlockAlign != format.nChannels * (bits / 8))
    return layout;
  layout.kind = kind;
  layout.bytesPerSample = bits / 8;
  layout.channels = format.nChannels;
  layout.rate = format.nSamplesPerSec;
  // A mask of no speakers at all says nothing about the channels: the usual layout stands.
  layout.channelMask = mask != 0 ? mask : DefaultChannelMask(format.nChannels);
  return layout;
}

// An extensible record is refused even when it holds 16-bit integers, since the tag itself must be
// plain PCM.
bool IsPcm16(const WAVEFORMATEX& format)
{
  return format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16 &&
         SaneRateAndChannels(format.nSamplesPerSec, format.nChannels) && format.nBlockAlign == format.nChannels * 2;
}

std::string ChannelsText(int channels)
{
  if (channels == 1)
    return "Mono";
  if (channels == 2)
    return "Stereo";
  return std::to_string(channels) + " Channels";
}

std::string DescribePcm(DWORD rate, int bits, int channels)
{
  return std::to_string(rate) + " Hz, " + std::to_string(bits) + " Bit, " + ChannelsText(channels);
}

void CopyText(char* destination, std::size_t capacity, const std::string& text)
{
  // Without this exit, capacity - 1 would wrap to a huge size. With capacity 5, "Stereo" becomes
  // "Ster" plus the terminator.
  if (capacity == 0)
    return;
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(destination, text.data(), n);
  destination[n] = 0;
}

// Fields whose flag is not set are not compared, so flags of 0 accept any candidate.
bool SuggestFieldsMatch(const WAVEFORMATEX& candidate, const WAVEFORMATEX& wanted, DWORD flags)
{
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && candidate.wFormatTag != wanted.wFormatTag)
    return false;
  if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && candidate.nChannels != wanted.nChannels)
    return false;
  if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && candidate.nSamplesPerSec != wanted.nSamplesPerSec)
    return false;
  if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && candidate.wBitsPerSample != wanted.wBitsPerSample)
    return false;
  return true;
}

} // namespace acm_formats
