#pragma once
// The DSP image words of a laser picture: LDspImage::EncodePoints for an LPic. The image layer
// below knows nothing of pictures; this form reads the picture's points into the encoder's own
// point records and runs the point-array form, so both give the same words for the same points.
//
// What is read of each point: x and y, the colour (components clamped to 0 to 255) with the low
// 6 bits of its DSP colour index, flag 1 as the blanked flag, and the two blanking markers,
// which the encoder uses when ramps are given.

#include <cstdint>

class LDspImage;
class LPic;

// Replaces the image with the words for the picture's points. An empty picture, or one whose
// point records cannot be had for lack of memory, leaves an empty image.
void EncodePoints(LDspImage& image, const LPic& picture, std::int64_t timeUs, float scanRate, int colourDelay, float rampUp,
                  float rampDown, int ch, int subCh);
