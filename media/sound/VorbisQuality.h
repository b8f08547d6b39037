#pragma once
// Estimates between a Vorbis quality value (the encoder's scale, -0.1 to 1) and a bit rate,
// over a table of measured encoder output per band of sample rates. The decoder reports the
// quality of existing sound with them; the audio file reader and the convert flow use both.

#include <cstdint>

// The quality whose estimated bit rate is bitsPerSecond. Coupled selects the coupled-stereo
// column, and only applies to two channels.
float VorbisQualityFromBitrate(std::int32_t bitsPerSecond, std::int32_t rate, std::int32_t channels, bool coupled);
// The estimated bit rate in bits per second of sound of this quality.
std::int32_t VorbisBitrateFromQuality(float quality, std::int32_t rate, std::int32_t channels, bool coupled);
