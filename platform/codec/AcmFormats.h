#pragma once
// Helpers over WAVEFORMATEX records shared by the codec drivers: record sizes, the layout of
// uncompressed sample formats, descriptions and the standard sample rates.

#include <cstddef>
#include <string>

#include "platform/codec/LAcmDriver.h"

namespace acm_formats {

// Sample encodings of uncompressed sound.
enum class SampleKind : int { None = 0, Integer = 1, Float = 2 };

// Lowest and highest sample rates and most channels the drivers accept.
constexpr DWORD kMinRate = 1000;
constexpr DWORD kMaxRate = 384000;
constexpr WORD kMaxChannels = 8;

// The sample rates offered in format lists.
constexpr DWORD kStandardRates[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };

// Uncompressed layout of a format: PCM (8-bit unsigned, 16, 24 and 32-bit signed integers),
// IEEE float (32 or 64 bits), or an extensible record with either sub-format.
struct PcmLayout {
  SampleKind kind { SampleKind::None };
  int bytesPerSample { 0 };
  int channels { 0 };
  DWORD rate { 0 };
  // The speaker of each channel in WAV order, SPEAKER_ bits from the lowest: an extensible
  // record's own mask, else the usual layout for the channel count.
  DWORD channelMask { 0 };
  int frameBytes() const { return bytesPerSample * channels; }
};

// The speakers a WAV file without a mask of its own has: mono centre, stereo, 3.0, quad, 5.0,
// 5.1, 6.1 and 7.1 in WAV channel order; 0 for other counts.
DWORD DefaultChannelMask(int channels);

// The record's size: 18 for PCM, 18 + cbSize otherwise.
std::size_t RecordSize(const WAVEFORMATEX& format);
// A copy of the record's bytes (PCM with cbSize 0).
LAcmFormatBytes ToBytes(const WAVEFORMATEX& format);
// Fills a PCM record.
WAVEFORMATEX MakePcm(DWORD rate, WORD channels, WORD bits);
// The uncompressed layout of format; kind None when it is not uncompressed or not consistent
// (block align, rate and channels within the limits above).
PcmLayout ParsePcm(const WAVEFORMATEX& format);
// True for a plain PCM record of 16 bits with a consistent block align.
bool IsPcm16(const WAVEFORMATEX& format);
// Rate and channels within the limits above.
bool SaneRateAndChannels(DWORD rate, WORD channels);

// "44100 Hz, 16 Bit, Stereo" and similar.
std::string DescribePcm(DWORD rate, int bits, int channels);
std::string ChannelsText(int channels);
// Copies text into a fixed character array, cut and terminated.
void CopyText(char* destination, std::size_t capacity, const std::string& text);

// True when the fields that ACM_FORMATSUGGESTF_ flags fix in wanted agree with candidate.
bool SuggestFieldsMatch(const WAVEFORMATEX& candidate, const WAVEFORMATEX& wanted, DWORD flags);

} // namespace acm_formats
